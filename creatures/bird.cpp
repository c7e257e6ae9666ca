// The bird (see bird.h): set-up and record, rest, flight, landing, the path guide,
// the pattern bird's reports and the hunt.
#include "creatures/bird.h"

#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "segment/named_path.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Reserved once in the constructor, so restLook's clear and refill of m_found does not have to
// grow the vector while no more than 32 objects are found.
constexpr size_t kFoundReserve = 32;
constexpr size_t kNameReserve = 32;
// Spot coordinates read from a record must lie within plus or minus this value; any other value
// reads as the bird's current coordinate on that axis.
constexpr float kRecordCoordinateLimit = 1.0e8f;
// Bounds for the scale read from a record; a value outside them reads as 1.0.
constexpr float kRecordScaleMin = 0.01f;
constexpr float kRecordScaleMax = 100.0f;
// Opaque black, the colour of the puffs that mark a hunted prey.
constexpr Color kBlack{0, 0, 0, 255};

// A unit vector, since cos² + sin² = 1; callers scale it to get offsets of a chosen length.
glm::vec2 randomDirection()
{
    const float a = randomAngle();
    return {std::cos(a), std::sin(a)};
}

// Drops the height so that distances and bearings are measured on the ground plane only.
glm::vec2 flat(const glm::vec3& v)
{
    return {v.x, v.y};
}

// The chance of an event that has `chance` per 1/60 s, over dt.
bool chanceOverStep(float chance, float dt)
{
    return randomFloat01() < shareOverStep(chance, dt);
}

// Gives the counted reference back and nulls the pointer, so calling it twice on the same field
// does nothing the second time.
void releaseEffect(XKImageAnimation*& effect)
{
    if (effect != nullptr)
        effect->release();
    effect = nullptr;
}

} // namespace

// Heading in radians from a path's first point to its last, or from its from/to positions when it
// has fewer than two points. Example: from (0, 0) to (0, 10) gives atan2(10, 0) = π/2.
float birdPathDirection(const ANamedPath& path)
{
    glm::vec2 from = path.fromPosition;
    glm::vec2 to = path.toPosition;
    if (path.points.size() >= 2) {
        from = path.points.front();
        to = path.points.back();
    }
    return std::atan2(to.y - from.y, to.x - from.x);
}

// [SECTION] Construction and set-up

ABird::ABird()
{
    // The base class reaches the state machine and the cursor through these pointers, which point
    // at this bird's own members.
    m_stateMachine = &m_states;
    m_cursor = &m_cursorStore;
    m_found.reserve(kFoundReserve);
    m_homeNodeName.reserve(kNameReserve);
    // Each callback is bound to `this`, so the state machine runs the bird's own state methods on
    // every update.
    m_states.addState(BirdState::kRest, AStateCallback::bind(this, &ABird::stateRest));
    m_states.addState(BirdState::kFly, AStateCallback::bind(this, &ABird::stateFly));
    m_states.addState(BirdState::kLand, AStateCallback::bind(this, &ABird::stateLand));
    m_states.addState(BirdState::kAttack, AStateCallback::bind(this, &ABird::stateAttack));
    m_states.addState(BirdState::kDead, AStateCallback::bind(this, &ABird::stateDead));
}

ABird::~ABird()
{
    // m_animation is nulled before the pairs it may point at are released. The prey goes back
    // through releasePrey, which returns the counted reference. The home node is never retained in
    // this file, so it is only cleared.
    m_animation = nullptr;
    for (ShadowedAnimation* pair :
        {&m_flapAnimation, &m_glideAnimation, &m_takeoffAnimation, &m_lookLeftAnimation, &m_lookRightAnimation})
        pair->release();
    releaseEffect(m_burstEffect);
    releaseEffect(m_puffEffect);
    m_cursorStore.animation = nullptr;
    releasePrey();
    m_homeNode = nullptr;
}

void ABird::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // Runs the base set-up before anything else, because the flags, the type id and m_spot below
    // overwrite or read what it sets. m_spot becomes the perch that a landing flies back to.
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagCreature;
    m_typeId = kTypeId;
    m_spot = m_position;
    // Scale is 0.35 to 0.5, drawn from the segment's generator (0.8 gives 0.4). Without a segment
    // the scale keeps the value the base set-up gave it.
    if (segment != nullptr)
        m_scale = segment->m_random.floatRange(0.7f, 1.0f) * 0.5f;
    choosePalette(desc);
    // Any colour table whose name contains "attack" makes the bird hostile, so it hunts rabbits
    // while in flight.
    if (m_colorTable != nullptr && m_colorTable->getName().find("attack") != std::string::npos)
        m_mode = ABirdMode::kHostile;
    m_heading = randomAngle();
    init();
}

void ABird::init()
{
    // A pair is loaded only while its group is still null, so init may run again (deserialize
    // calls it) without loading any animation twice.
    for (auto [pair, folder] : {std::pair{&m_flapAnimation, kBirdFlapAnimation},
             std::pair{&m_glideAnimation, kBirdGlideAnimation}, std::pair{&m_takeoffAnimation, kBirdTakeoffAnimation},
             std::pair{&m_lookLeftAnimation, kBirdLookLeftAnimation},
             std::pair{&m_lookRightAnimation, kBirdLookRightAnimation}}) {
        if (pair->group == nullptr)
            pair->load(folder);
    }
    // Without a resource manager the effects stay null, and emitScatter then draws nothing.
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        if (m_burstEffect == nullptr)
            m_burstEffect = resources->getImageAnimation(kBirdBurstEffect);
        if (m_puffEffect == nullptr)
            m_puffEffect = resources->getImageAnimation(kBirdPuffEffect);
    }
    m_baseColor = kColorWhite; // the shared default colour, as every query without a palette
    m_animation = nullptr;
    // Motion is reset before takeOff, because flyStep eases from m_speed and aims from
    // m_lastPosition.
    m_cursorStore = XKAnimationCursor{};
    m_speed = 0.0f;
    m_lastPosition = glm::vec3(0.0f);
    m_lastDirection = glm::vec3(0.0f);
    takeOff();
}

void ABird::parseExtraArg(const XKKeyValueMap& args)
{
    // setPath runs before the scale lines, so its own random scale is replaced by 1.4. The body,
    // height and bounding radius are widened by the same factor, and the bounds are then rebuilt.
    const std::string path = args.getString("cv_path");
    if (!path.empty()) {
        setPath(path, true);
        constexpr float kGuideScale = 1.4f;
        m_scale = kGuideScale;
        m_body.radius *= kGuideScale;
        m_body.height *= kGuideScale;
        m_aabbRadius *= kGuideScale;
        updateBounds();
    }
    const std::string state = args.getString("cv_state");
    // Only "hostile" is known. It also overrides the path mode that a cv_path set just above, and
    // an empty value keeps the current mode without a log.
    if (state == "hostile")
        m_mode = ABirdMode::kHostile;
    else if (!state.empty())
        logError("Bird %s: cv_state \"%s\" is not known; the bird keeps its mode.\n", getName(), state.c_str());
}

void ABird::setPath(const std::string& name, bool withBushes)
{
    // Needs a group whose first path has at least one point. Otherwise the error is logged and the
    // bird's mode, state and position stay untouched.
    const ANamedPathGroup* group = m_segment != nullptr ? m_segment->findPath(name) : nullptr;
    if (group == nullptr || group->paths.empty() || group->paths.front().points.empty()) {
        logError("Bird %s: no path group \"%s\" in its segment; it stays as it was.\n", getName(), name.c_str());
        return;
    }
    // The cursor starts at the first node of the first path, not yet finished, and the path
    // progress restarts at zero.
    m_pathCursor = AWorldPathCursor{group, 0, 0, false};
    m_cruiseTimer = 0.0f;
    const glm::vec2 start = group->paths.front().points.front();
    setPositionOnGround(start.x, start.y);
    m_pathProgress = 0;
    // Plants one bush at the start and one at the last point of each non-empty path. The bird then
    // perches on the first bush: for ground 100 and bush height 40, z is 100 + 40 - 5 = 135.
    if (withBushes) {
        float bushHeight = 0.0f;
        AObjectDescManager* registry = AObjectDescManager::instance();
        const AGameObjectDesc* desc = registry != nullptr ? registry->getObjectDesc(kBirdPathBush) : nullptr;
        auto plant = [&](glm::vec2 at) -> AGameObject* {
            AGameObject* bush = desc != nullptr ? registry->createGameObject(desc, at, m_segment, std::string()) : nullptr;
            if (bush == nullptr)
                return nullptr;
            bush->m_flags |= kObjectFlagKeepWhenFaded;
            m_segment->addStaticObject(bush, false);
            return bush;
        };
        if (AGameObject* first = plant(start))
            bushHeight = first->getHeight();
        for (const ANamedPath& path : group->paths) {
            if (!path.points.empty())
                plant(path.points.back());
        }
        m_position.z = m_segment->getGroundHeight(start.x, start.y) + bushHeight - 5.0f;
        // The perch is moved 5 units in a random direction from the start point. The heading is
        // set along the first path, and both spot and target are put on the perch so the bird
        // rests where it now sits.
        const glm::vec2 hop = start + randomDirection() * 5.0f;
        m_position.x = hop.x;
        m_position.y = hop.y;
        updateBounds();
        m_heading = birdPathDirection(group->paths.front());
        m_spot = m_position;
        m_target.x = m_position.x;
        m_target.y = m_position.y;
        // Path birds with bushes get scale 0.63 to 0.77.
        m_scale = m_segment->m_random.floatRange(0.9f, 1.1f) * 0.7f;
    }
    // Both branches end in path mode and rest. deserialize calls this without bushes and
    // afterwards restores the mode it read.
    m_mode = ABirdMode::kPath;
    enterRest();
}

// [SECTION] Root operations

bool ABird::isState(const char* name) const
{
    // False whenever the machine has no current state.
    return m_states.hasCurrentState() && m_states.getCurrentStateName() == name;
}

void ABird::update(float dt)
{
    // A pattern bird restored from a record knows only its home's name, so the node is looked up
    // on each update until it is found.
    if (m_mode == ABirdMode::kPattern && m_homeNode == nullptr && !m_homeNodeName.empty() && m_segment != nullptr)
        m_homeNode = m_segment->findObject(m_homeNodeName);
    // The state runs first. The position and heading stored afterwards become the origin that the
    // next update's flyStep aims from.
    m_states.update(dt);
    m_lastPosition = m_position;
    m_lastDirection = {std::cos(m_heading), std::sin(m_heading), 0.0f};
    updateBounds();
    refile();
}

// Only kMakePattern is handled, and its argument is ignored. Any other code returns false and
// leaves the bird unchanged.
bool ABird::request(AGameObject* sender, int32_t code, int32_t /*argument*/)
{
    if (code != BirdCode::kMakePattern)
        return false;
    m_mode = ABirdMode::kPattern;
    enterRest();
    // The current position becomes the perch that the pattern flight lands back on. The sender
    // becomes the home node without being retained, and its name is kept so the home can be found
    // again after a load.
    m_spot = m_position;
    m_homeNode = sender;
    m_homeNodeName.clear();
    if (sender != nullptr)
        m_homeNodeName = sender->getName();
    return true;
}

void ABird::onMessage(int32_t code)
{
    switch (code) {
    case BirdCode::kAppear: {
        // The angle is the segment's current message value, or a random one without a segment. The
        // heading lies within ±0.5 rad of it, and resetting the flight time restarts a free bird's
        // outbound leg.
        const float a = m_segment != nullptr ? m_segment->m_messageValue : randomAngle();
        m_flightDirection = {std::cos(a), std::sin(a)};
        m_flightTime = 0.0f;
        m_heading = a + randomFloatRange(-0.5f, 0.5f);
        return;
    }
    case BirdCode::kSetFree:
        // A bird set free has no home any more: a saved home name would make it a
        // pattern bird again after a load.
        m_mode = ABirdMode::kFree;
        m_homeNode = nullptr;
        m_homeNodeName.clear();
        if (!isState(BirdState::kFly))
            takeOff();
        return;
    case BirdCode::kTouch: {
        // The toucher is whoever the segment names as the current sender. A hostile bird that is
        // attacking drops its hunt, and the toucher gets kTouchCooldown back unless it is the bird
        // itself.
        AGameObject* toucher = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
        if (m_mode == ABirdMode::kHostile && isState(BirdState::kAttack))
            giveUpHunt();
        if (toucher != nullptr && toucher != this)
            sendAsSender(toucher, BirdCode::kTouchCooldown);
        return;
    }
    default: return;
    }
}

// Sets the segment's sender to this bird before delivery, so the receiver can ask who sent the
// message. A null target is ignored, and without a segment the message goes out with no sender
// set.
void ABird::sendAsSender(AGameObject* target, int32_t code)
{
    if (target == nullptr)
        return;
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    target->onMessage(code);
}

void ABird::reportHome(int32_t code)
{
    // Only a bird with a known home node reports; every other bird sends nothing.
    if (m_homeNode != nullptr)
        sendAsSender(m_homeNode, code);
}

void ABird::playBirdSound(const char* name) const
{
    playSound(name);
}

// [SECTION] Drawing

void ABird::draw()
{
    if ((m_flags & kObjectFlagHidden) != 0 || m_animation == nullptr || m_animation->group == nullptr)
        return;
    // Low birds are drawn darker. shade = clamp(0.005 × z, 0.8, 1): z = 100 gives 0.8, z = 180
    // gives 0.9, and any z of 200 or more gives 1.
    const float shade = clampFloat(0.005f * m_position.z, 0.8f, 1.0f);
    uint32_t colors[4];
    // Each of the four colours comes from the palette row only while the table is wider than its
    // index, otherwise white. Its RGB is scaled by the shade, and alpha is left as it is.
    for (size_t i = 0; i < 4; ++i) {
        Color c = kColorWhite; // the shared default colour without a palette or a wide enough row
        if (m_palette != nullptr && m_colorTable != nullptr && m_colorTable->getW() > static_cast<int32_t>(i))
            c = Color::fromPacked(m_palette[i]);
        c.r = static_cast<uint8_t>(static_cast<float>(c.r) * shade);
        c.g = static_cast<uint8_t>(static_cast<float>(c.g) * shade);
        c.b = static_cast<uint8_t>(static_cast<float>(c.b) * shade);
        colors[i] = c.packed();
    }
    // The frame is rotated by the heading less a quarter turn.
    m_animation->group->drawFrame(m_cursorStore.frame, {m_position.x, m_position.y}, m_heading - kPi * 0.5f, m_scale,
        m_position.z, colors);
}

void ABird::drawShadow()
{
    if ((m_flags & kObjectFlagHidden) != 0 || m_animation == nullptr || m_animation->shadow == nullptr)
        return;
    // Without a shadow manager or renderer, nothing goes into the shadow pass.
    XKShadowMgr* shadows = XKShadowMgr::instance();
    XKShadowMapRenderer* renderer = shadows != nullptr ? shadows->getRenderer() : nullptr;
    if (renderer == nullptr)
        return;
    float scale = m_scale;
    // Only the flap shadow shrinks with height above ground: factor = clamp(1 - (h - 150) × 0.005,
    // 0.7, 1). h = 150 gives 1, h = 210 gives 0.7, h = 250 is clamped to 0.7, and h below 150 is
    // clamped to 1.
    if (m_animation == &m_flapAnimation) {
        const float ground = m_segment != nullptr ? m_segment->getGroundHeight(m_position.x, m_position.y) : 0.0f;
        scale *= clampFloat(1.0f - (m_position.z - ground - 150.0f) * 0.005f, 0.7f, 1.0f);
    }
    m_animation->shadow->drawShadow(*renderer, m_cursorStore.frame, m_position, m_heading, scale);
}

// [SECTION] Flight

void ABird::startPair(ShadowedAnimation* pair, int32_t frame)
{
    m_animation = pair;
    // The cursor restarts on the pair's group. A start frame is applied only when it is above 0
    // and below the frame count; otherwise the cursor stays where start put it.
    m_cursorStore.start(pair->group);
    const int32_t frames = pair->group != nullptr ? pair->group->getFrameCount() : 0;
    if (frame > 0 && frames > frame)
        m_cursorStore.frame = static_cast<uint16_t>(frame);
}

void ABird::flyStep(float dt, bool hard, float turnRate)
{
    // The fast-flap flag is rebuilt on every step from the hard mode and the gaps below, and
    // animateWings reads it afterwards.
    m_fastFlap = false;
    // The vector from last update's position to the target is capped at kBirdFlightStepLimit. This
    // keeps the climb term 0.5 × v.z below small for far targets.
    glm::vec3 v = m_target - m_lastPosition;
    const float length = glm::length(v);
    if (length > kBirdFlightStepLimit)
        v *= kBirdFlightStepLimit / length;
    // Gliding turns at the glide rate and flapping at the flap rate. A hard step uses the caller's
    // rate and always flaps fast.
    float rate = m_glideTime > 0.0f ? kBirdGlideTurnRate : kBirdFlapTurnRate;
    if (hard) {
        rate = turnRate;
        m_fastFlap = true;
    }
    // The heading eases toward the target's bearing. Both angles are wrapped once, so a turn takes
    // the short way round.
    m_heading = wrapAngleOnce(easeAngleOverStep(wrapAngleOnce(std::atan2(v.y, v.x)), m_heading, rate, dt));
    const float d = m_maxSpeed - m_speed;
    // m_speed closes the gap d to m_maxSpeed by the per-1/60 s share carried over to dt.
    m_speed += shareOverStep(kBirdSpeedShare, dt) * d;
    // Height gap to the target; a soft step adds half the capped vertical offset. The climb speed
    // then eases toward this value, faster on hard steps.
    float h = m_target.z - m_position.z;
    if (!hard)
        h += 0.5f * v.z;
    m_climbSpeed += (h - m_climbSpeed) * shareOverStep(hard ? kBirdClimbShareHard : kBirdClimbShare, dt);
    // A climb need above 50, or a speed gap above 0.3, ends any glide and forces fast flaps.
    // Example: max 300 against speed 299.8 leaves d = 0.2, so only the height gap can force it.
    if (h > 50.0f || d > 0.3f) {
        m_glideTime = 0.0f;
        m_fastFlap = true;
    }
    // Speeds here are world units per second (the fly state multiplies by 60), so the move scales
    // with dt.
    m_position.x += std::cos(m_heading) * m_speed * dt;
    m_position.y += std::sin(m_heading) * m_speed * dt;
    m_position.z += m_climbSpeed * dt;
    updateBounds();
}

void ABird::animateWings(float dt)
{
    // The takeoff plays once, with a flap sound on frames 5, 9 and 12. m_lastTakeoffFrame keeps a
    // frame that lasts several updates from sounding twice. When the takeoff ends, flapping goes
    // on from frame 7.
    if (m_animation == &m_takeoffAnimation) {
        m_cursorStore.advance(dt);
        const uint32_t frame = m_cursorStore.frame;
        if (frame != m_lastTakeoffFrame && (frame == 5 || frame == 9 || frame == 12))
            playBirdSound("bird_flap");
        m_lastTakeoffFrame = frame;
        if (m_cursorStore.isFinished())
            startPair(&m_flapAnimation, 7);
        return;
    }
    if (m_animation == &m_glideAnimation) {
        m_cursorStore.advance(dt);
        m_glideTime -= dt;
        // A glide ends when its time runs out or a fast flap is forced, and 3 to 8 flaps follow
        // (randomUInt32() % 6 gives 0 to 5, plus 3).
        if (m_glideTime <= 0.0f || m_fastFlap) {
            startPair(&m_flapAnimation, 1);
            m_glideTime = 0.0f;
            m_flapCount = static_cast<int32_t>(randomUInt32() % 6u) + 3;
            m_flapEdge = false;
        }
        return;
    }
    // Any other animation, such as a look from rest, gives way to flapping from the start.
    if (m_animation != &m_flapAnimation)
        startPair(&m_flapAnimation, 0);
    // m_flapEdge makes each pass through frame 1 count once: one sound and one flap. When the
    // count reaches zero, a 1.6 to 3.5 s glide starts. Example: takeOff's count of 0 drops to -1
    // on the first flap, so the bird glides at once.
    if (!m_flapEdge && m_cursorStore.frame == 1) {
        playBirdSound("bird_flap");
        m_flapEdge = true;
        m_flapCount -= 1;
        if (m_flapCount <= 0) {
            m_glideTime = randomFloatRange(1.6f, 3.5f);
            startPair(&m_glideAnimation, 0);
            return;
        }
    } else if (m_flapEdge && m_cursorStore.frame != 1) {
        m_flapEdge = false;
    }
    // Fast flapping plays the wing animation at 1.5 times its speed.
    m_cursorStore.advance(m_fastFlap ? 1.5f * dt : dt);
}

void ABird::takeOff()
{
    // A bird already taking off or flapping keeps its animation, so taking off again in the air
    // does not replay the takeoff frames.
    if (m_animation != &m_takeoffAnimation && m_animation != &m_flapAnimation)
        startPair(&m_takeoffAnimation, 0);
    m_states.setCurrentState(BirdState::kFly);
    m_glideTime = 0.0f;
    m_flapCount = static_cast<int32_t>(randomUInt32() % 7u);
    m_flapEdge = false;
    m_fastFlap = false;
    m_lastTakeoffFrame = 0;
    m_cruiseTimer = 0.0f;
    m_flightTime = 0.0f;
    // The first hunt scan comes 1 to 2 s after takeoff; giveUpHunt and a kill override this
    // afterwards.
    m_scanTimer = 1.0f + randomFloat01();
    // A zero target and maximum speed, with the cruise timer at 0, make the first fly update pick
    // a new speed and height. Each mode then sets its own ground target.
    m_target = glm::vec3(0.0f);
    m_maxSpeed = 0.0f;
    m_climbSpeed = 0.0f;
    reportHome(BirdCode::kTookOff);
}

void ABird::enterRest()
{
    m_states.setCurrentState(BirdState::kRest);
    // The first look animation waits 0 to 1 s, and the first threat look waits kBirdLookInterval.
    m_cruiseTimer = randomFloat01();
    m_scanTimer = kBirdLookInterval;
    m_lookingBack = false;
    startPair(randomBool() ? &m_lookLeftAnimation : &m_lookRightAnimation, 0);
}

void ABird::enterLand()
{
    m_states.setCurrentState(BirdState::kLand);
    // A zero timer leaves no delay left over from an earlier state.
    m_cruiseTimer = 0.0f;
}

void ABird::enterAttack()
{
    m_states.setCurrentState(BirdState::kAttack);
    m_cruiseTimer = 0.0f;
}

void ABird::setPrey(AGameObject* prey)
{
    // Re-setting the same prey is a no-op, so its one counted reference is never released and
    // retaken. A new prey is retained before it is stored.
    if (prey == m_prey)
        return;
    releasePrey();
    if (prey != nullptr)
        prey->retain();
    m_prey = prey;
}

void ABird::releasePrey()
{
    // The field is cleared before the reference goes back. A prey in a segment that is not being
    // torn down is returned through the segment; otherwise it is deleted when its release()
    // returns true.
    AGameObject* prey = m_prey;
    m_prey = nullptr;
    if (prey == nullptr)
        return;
    if (prey->m_segment != nullptr && !prey->m_segment->isTearingDown())
        prey->m_segment->releaseObject(prey);
    else if (prey->release())
        delete prey;
}

// [SECTION] Particles

void ABird::emitScatter(glm::vec2 point, float depth, const XKImageAnimation* effect, Color color, float radius,
    float scale)
{
    // Needs both an effect and a segment. One of two flag words is picked at random, and the
    // offset is a random direction with a length uniform in [0, radius). The particle is turned a
    // quarter turn from that direction and has no velocity.
    if (effect == nullptr || m_segment == nullptr)
        return;
    constexpr uint32_t kMirrored = 0x21;
    constexpr uint32_t kPlain = 0x01;
    const uint32_t flags = randomBool() ? kMirrored : kPlain;
    const float a = randomAngle();
    const glm::vec2 at = point + glm::vec2(std::cos(a), std::sin(a)) * randomFloatRange(0.0f, radius);
    m_segment->m_particles.spawnWithVelocity(flags, at, depth, a + kPi * 0.5f, scale, {0.0f, 0.0f}, 0.0f, 1.0f,
        randomFloatRange(0.7f, 1.0f), color.packed(), effect);
}

void ABird::emitScatterAround(const XKImageAnimation* effect, float radius, float scale)
{
    // Particles start 15 to 45 units above the bird, in one of the bird's random colours.
    emitScatter(flat(m_position), m_position.z + 15.0f + 30.0f * randomFloat01(), effect, getRandomColor(), radius,
        scale);
}

void ABird::emitPreyMark(float dt)
{
    // At kBirdPreyMarkChance per 1/60 s, a small black puff appears 5 units above the prey.
    if (m_prey != nullptr && chanceOverStep(kBirdPreyMarkChance, dt))
        emitScatter(flat(m_prey->m_position), m_prey->m_position.z + 5.0f, m_puffEffect, kBlack, 20.0f, 0.3f);
}

// [SECTION] Rest

float ABird::spotHeightAt(glm::vec2 point, float oldHeightAboveGround) const
{
    // Keeps the perch's height above ground when it moves to a new point. Example: 40 above a
    // ground of 100 moved to ground 250 gives 290.
    return (m_segment != nullptr ? m_segment->getGroundHeight(point.x, point.y) : 0.0f) + oldHeightAboveGround;
}

void ABird::stateRest(float dt)
{
    // When the timer runs out it restarts before the look. If the look changed the state (a
    // takeoff or rabbits), the rest handling below is skipped for this update.
    m_scanTimer -= dt;
    if (m_scanTimer <= 0.0f) {
        m_scanTimer = kBirdLookInterval;
        restLook();
        if (!isState(BirdState::kRest))
            return;
    }
    // A path bird turns toward its current path's heading by at most 0.2 to 0.6 rad per second,
    // hopping within 0.5 of its perch, and holds its look animation until aligned. Example: w =
    // 1.0 and dt = 0.1 allow at most 0.02 to 0.06.
    if (m_mode == ABirdMode::kPath && m_pathCursor.m_path != nullptr &&
        m_pathCursor.m_segmentIndex < m_pathCursor.m_path->paths.size()) {
        const float along = birdPathDirection(m_pathCursor.m_path->paths[m_pathCursor.m_segmentIndex]);
        const float w = wrapAngleOnce(along - m_heading);
        if (w > kBirdFacingSlack || w < -kBirdFacingSlack) {
            const float limit = randomFloatRange(0.2f, 0.6f) * dt;
            m_heading = wrapAngleOnce(m_heading + std::clamp(w, -limit, limit));
            const glm::vec2 hop = flat(m_spot) + randomDirection() * randomFloatRange(0.0f, 0.5f);
            m_position.x = hop.x;
            m_position.y = hop.y;
            updateBounds();
            m_cruiseTimer = 0.0f;
        }
    }
    m_cruiseTimer -= dt;
    if (m_cruiseTimer > 0.0f)
        return;
    // The look animation plays forward to its end, waits 0.1 to 4 s, then plays back to frame 0. A
    // new side is then chosen and the bird waits again.
    if (m_lookingBack) {
        const float left = dt;
        m_cursorStore.advanceBackward(left);
        if (m_cursorStore.frame == 0 && m_cursorStore.time <= 0.0f) {
            m_lookingBack = false;
            startPair(randomBool() ? &m_lookLeftAnimation : &m_lookRightAnimation, 0);
            m_cruiseTimer = randomFloatRange(0.1f, 4.0f);
        }
    } else {
        m_cursorStore.advance(dt);
        if (m_cursorStore.isFinished()) {
            m_lookingBack = true;
            m_cruiseTimer = randomFloatRange(0.1f, 4.0f);
        }
    }
}

void ABird::restLook()
{
    if (m_segment == nullptr)
        return;
    const glm::vec2 own = flat(m_position);
    // The avatar is added only when the animal query missed it and it stands within the look
    // radius.
    m_found.clear();
    m_segment->getAnimalsInRadius(own, kBirdLookRadius, m_found);
    AAvatar* avatar = m_segment->m_avatar;
    if (avatar != nullptr && std::find(m_found.begin(), m_found.end(), avatar) == m_found.end() &&
        glm::length(flat(avatar->m_position) - own) < kBirdLookRadius)
        m_found.push_back(avatar);
    const glm::vec2 facing{std::cos(m_heading), std::sin(m_heading)};
    for (AGameObject* other : m_found) {
        if (other == this || other == nullptr)
            continue;
        const glm::vec2 toOther = flat(other->m_position) - own;
        const float distance = glm::length(toOther);
        const auto* mover = dynamic_cast<const AMovingObject*>(other);
        // Objects that are not moving objects count as still, so only their nearness can alarm the
        // bird.
        const float speed = mover != nullptr ? std::fabs(mover->m_speed) : 0.0f;
        // Only objects at least kBirdLookFast in speed, or nearer than kBirdLookNear, are looked
        // at; the first one that acts ends the look.
        if (!(speed >= kBirdLookFast || distance < kBirdLookNear))
            continue;
        // A path bird reacts only to the avatar or a bee swarm. On a finished path it turns into
        // rabbits. Otherwise its perch moves to the end of the current path, keeping its height
        // above ground, and the node index is advanced, capped at the last node.
        if (m_mode == ABirdMode::kPath) {
            if (other->m_typeId != kTypeIdAvatar && other->m_typeId != kTypeIdBeeSwarm)
                continue;
            if (m_pathCursor.m_finished) {
                turnIntoBlackRabbits();
                return;
            }
            const ANamedPathGroup* group = m_pathCursor.m_path;
            if (group != nullptr && m_pathCursor.m_segmentIndex < group->paths.size()) {
                const ANamedPath& path = group->paths[m_pathCursor.m_segmentIndex];
                if (!path.points.empty()) {
                    const float above = m_spot.z - (m_segment->getGroundHeight(m_spot.x, m_spot.y));
                    const glm::vec2 end = path.points.back();
                    m_spot = {end.x, end.y, spotHeightAt(end, above)};
                    const int32_t last = static_cast<int32_t>(path.points.size()) - 1;
                    m_pathCursor.m_pointIndex = std::min(m_pathCursor.m_pointIndex + 1, last);
                }
            }
            playBirdSound("bird_scream");
            takeOff();
            return;
        }
        if (!fearsType(other->m_typeId))
            continue;
        // At distance 0 the direction is zero and the dot is 0, so only the nearness test can
        // start a takeoff.
        const glm::vec2 direction = distance > 0.0f ? toOther / distance : glm::vec2(0.0f);
        if (distance < kBirdThreatNear || glm::dot(direction, facing) > kBirdBehindDot) {
            takeOff();
            return;
        }
    }
}

void ABird::turnIntoBlackRabbits()
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    const AGameObjectDesc* desc = registry != nullptr ? registry->getObjectDesc(kBirdBlackRabbit) : nullptr;
    // The count comes from randomIntRange(1, 3). Each rabbit appears 3 units from the bird and
    // joins the segment by its m_agot.
    const uint32_t count = randomIntRange(1, 3);
    for (uint32_t i = 0; i < count; ++i) {
        const glm::vec2 at = flat(m_position) + randomDirection() * 3.0f;
        AGameObject* rabbit = desc != nullptr ? registry->createGameObject(desc, at, m_segment, std::string()) : nullptr;
        if (rabbit == nullptr)
            continue;
        if (rabbit->m_agot == kAgotStatic) {
            m_segment->addStaticObject(rabbit, false);
        } else if (rabbit->m_agot == kAgotDynamic) {
            m_segment->addDynamicObject(rabbit, false);
        } else {
            logError("AGOT not defined, object ignored.\n");
            delete rabbit;
            continue;
        }
        // Each placed rabbit gets kAppear with the bird named as sender.
        sendAsSender(rabbit, BirdCode::kAppear);
    }
    // Seven particles, each a puff or a burst with equal odds.
    for (int32_t i = 0; i < 7; ++i) {
        if (randomFloat01() >= 0.5f)
            emitScatterAround(m_puffEffect, 100.0f, 2.6f);
        else
            emitScatterAround(m_burstEffect, 60.0f, 0.6f);
    }
    // The bird leaves the segment unless the segment is being torn down. It is then hidden and put
    // into the dead state, which ends its rest look.
    if (m_segment != nullptr && !m_segment->isTearingDown())
        m_segment->removeObject(this);
    m_flags |= kObjectFlagHidden;
    m_states.setCurrentState(BirdState::kDead);
}

// [SECTION] Fly and land

glm::vec2 ABird::cursorTarget() const
{
    const glm::vec2* point = m_pathCursor.getCurrentPoint();
    // The origin when the cursor has no current point.
    return point != nullptr ? *point : glm::vec2(0.0f);
}

void ABird::stateFly(float dt)
{
    // During the first three takeoff frames the bird only animates, without moving or steering.
    if (m_animation == &m_takeoffAnimation && m_cursorStore.frame < 3) {
        m_cursorStore.advance(dt);
        return;
    }
    const AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    bool done = false;
    switch (m_mode) {
    // A pattern bird follows the avatar for kBirdPatternFlight seconds, then lands on the perch
    // that request stored.
    case ABirdMode::kPattern:
        m_flightTime += dt;
        if (m_flightTime >= kBirdPatternFlight) {
            enterLand();
            return;
        }
        if (avatar != nullptr) {
            m_target.x = avatar->m_position.x;
            m_target.y = avatar->m_position.y;
        }
        break;
    case ABirdMode::kPath:
        // The path and hunt helpers set done after entering another state; returning skips this
        // update's flight step.
        pathFlight(dt, done);
        if (done)
            return;
        break;
    case ABirdMode::kHostile:
        huntInFlight(dt, done);
        if (done)
            return;
        break;
    default: {
        m_flightTime += dt;
        const glm::vec2 own = flat(m_position);
        glm::vec2 target{m_target.x, m_target.y};
        // A free bird flies out along its flight direction for 2.3 s, then chases the avatar until
        // 8 s; without an avatar it keeps its old target. After that it flies back opposite.
        if (m_flightTime < 2.3f) {
            target = own + 3000.0f * m_flightDirection;
        } else if (m_flightTime < 8.0f) {
            if (avatar != nullptr)
                target = flat(avatar->m_position);
        } else {
            target = own - 5000.0f * m_flightDirection;
            const glm::vec4 view = m_segment != nullptr ? m_segment->getViewRect() : glm::vec4(0.0f);
            // The view rect is read as x, y for the minimum and z, w for the maximum. The bird is
            // removed only once its box lies wholly outside that rect.
            const bool outside = m_box.maxX < view.x || m_box.minX > view.z || m_box.maxY < view.y ||
                m_box.minY > view.w;
            if (outside) {
                m_states.setCurrentState(BirdState::kDead);
                m_flags |= kObjectFlagHidden;
                if (m_segment != nullptr)
                    m_segment->removeDynamicObject(this);
                return;
            }
        }
        m_target.x = target.x;
        m_target.y = target.y;
        break;
    }
    }
    m_cruiseTimer -= dt;
    // Every 1 to 4 s a new top speed is drawn. Example: 6 × 60 = 360 per second, or 540 when
    // hostile. A new cruise height is also drawn above the ground under the bird, with a range set
    // by mode.
    if (m_cruiseTimer <= 0.0f) {
        m_cruiseTimer = randomFloatRange(1.0f, 4.0f);
        m_maxSpeed = randomFloatRange(4.5f, 7.5f) * 60.0f * (m_mode == ABirdMode::kHostile ? 1.5f : 1.0f);
        const float ground = m_segment != nullptr ? m_segment->getGroundHeight(m_position.x, m_position.y) : 0.0f;
        if (m_mode == ABirdMode::kPath)
            m_target.z = ground + randomFloatRange(600.0f, 700.0f);
        else if (m_mode == ABirdMode::kHostile)
            m_target.z = ground + randomFloatRange(800.0f, 1000.0f);
        else
            m_target.z = ground + randomFloatRange(600.0f, 1400.0f);
    }
    flyStep(dt, false, 0.0f);
    animateWings(dt);
}

void ABird::pathFlight(float /*dt*/, bool& done)
{
    const ANamedPathGroup* group = m_pathCursor.m_path;
    if (group == nullptr || group->paths.empty())
        return;
    const glm::vec2 own = flat(m_position);
    const AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    const glm::vec2 watcher = avatar != nullptr ? flat(avatar->m_position) : own;
    auto spotAt = [this](glm::vec2 point) {
        const float above = m_spot.z - (m_segment != nullptr ? m_segment->getGroundHeight(m_spot.x, m_spot.y) : 0.0f);
        m_spot = {point.x, point.y, spotHeightAt(point, above)};
    };
    // Without an avatar the watcher is the bird itself, so this skip-ahead runs only while an
    // avatar is farther than kBirdAvatarFar. The bird jumps its cursor to the path nearest it and
    // lands at that path's end.
    if (glm::length(watcher - own) > kBirdAvatarFar) {
        int32_t pathIndex = static_cast<int32_t>(m_pathCursor.m_segmentIndex);
        int32_t nodeIndex = m_pathCursor.m_pointIndex;
        group->findNearestPath(own, pathIndex, nodeIndex);
        m_pathCursor.m_segmentIndex = static_cast<uint32_t>(pathIndex);
        m_pathCursor.m_pointIndex = nodeIndex;
        // Progress bookkeeping. Example: progress 1 and nearest path 3 raise progress to 3, then
        // 4. A nearest path behind the progress moves the cursor one segment on first.
        if (pathIndex < m_pathProgress)
            m_pathCursor.nextSegment();
        else if (pathIndex > m_pathProgress)
            m_pathProgress = pathIndex;
        m_pathProgress += 1;
        if (m_pathCursor.m_segmentIndex < group->paths.size() &&
            !group->paths[m_pathCursor.m_segmentIndex].points.empty())
            spotAt(group->paths[m_pathCursor.m_segmentIndex].points.back());
        m_pathCursor.nextSegment();
        enterLand();
        done = true;
        return;
    }
    // A looping group whose every node lies within reach never lets the cursor
    // finish: at most one lap of advances per update, then the bird heads for the
    // node it has come to.
    size_t advancesLeft = 1;
    // One advance per node of each path (at least one for an empty path), plus one. Example: paths
    // of 4 and 0 points allow 1 + 4 + 1 = 6.
    for (const ANamedPath& path : group->paths)
        advancesLeft += std::max<size_t>(path.points.size(), 1);
    glm::vec2 target = cursorTarget();
    // Nodes within kBirdPathReach are passed at once. When the cursor finishes, the bird lands on
    // the last node it reached.
    while (glm::length(target - own) < kBirdPathReach && advancesLeft-- > 0) {
        m_pathCursor.advance();
        target = cursorTarget();
        if (m_pathCursor.m_finished) {
            spotAt(target);
            enterLand();
            done = true;
            return;
        }
    }
    m_target.x = target.x;
    m_target.y = target.y;
}

void ABird::stateLand(float dt)
{
    // Landing is capped at 330 per second. The target height follows the perch only within 1000,
    // and turning is tighter (rate 1.0) within 500.
    m_maxSpeed = 330.0f;
    m_target.x = m_spot.x;
    m_target.y = m_spot.y;
    const glm::vec2 own = flat(m_position);
    const float c = glm::length(flat(m_spot) - own);
    if (c < 1000.0f)
        m_target.z = m_spot.z;
    float rate = c < 500.0f ? 1.0f : 0.3f;
    if (c >= 50.0f) {
        // Between 50 and 300 the speed is 0.825 × c, clamped to 120 to 330, so 200 gives 165.
        // Under 60 the turn rate rises to 1.2.
        if (c < 300.0f) {
            m_maxSpeed = clampFloat(0.825f * c, 120.0f, 330.0f);
            rate = c < 60.0f ? 1.2f : 1.0f;
        }
        flyStep(dt, true, rate);
    } else {
        const float dz = m_spot.z - m_position.z;
        // The bird has landed when it is within 3 horizontally and within 3 in height. It then
        // rests and reports kLanded.
        if (c < 3.0f && dz > -3.0f && dz < 3.0f) {
            enterRest();
            reportHome(BirdCode::kLanded);
            return;
        }
        // Under 50 the bird moves straight at the perch, and min(maxSpeed × dt, c) never
        // overshoots. Example: c = 40 gives 33, clamped up to 140.
        m_maxSpeed = clampFloat(0.825f * c, 140.0f, 330.0f);
        const float step = std::min(m_maxSpeed * dt, c);
        if (c > 0.0f) {
            const glm::vec2 moved = own + (flat(m_spot) - own) * (step / c);
            m_position.x = moved.x;
            m_position.y = moved.y;
        }
        // Height eases toward the perch by the approach share.
        m_position.z += shareOverStep(kBirdApproachShare, dt) * dz;
        updateBounds();
    }
    animateWings(dt);
}

// [SECTION] Hunt

void ABird::giveUpHunt()
{
    // Twelve puffs mark the escape. The 5 to 8 s scan timer replaces takeOff's 1 to 2 s, so the
    // bird does not pick a new prey at once.
    for (int32_t i = 0; i < 12; ++i)
        emitScatterAround(m_puffEffect, 250.0f, 0.4f);
    releasePrey();
    takeOff();
    m_scanTimer = randomFloatRange(5.0f, 8.0f);
}

void ABird::huntInFlight(float dt, bool& done)
{
    // A removed or hidden prey is dropped before anything else reads it.
    if (m_prey != nullptr && (m_prey->m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0)
        releasePrey();
    if (m_prey == nullptr) {
        m_flightTime -= dt;
        // Without prey the bird wanders within 600 of its perch, picking a new point every 5 to 6
        // s. takeOff zeroes the flight time, so the first point comes at once.
        if (m_flightTime <= 0.0f) {
            const glm::vec2 wander = flat(m_spot) + randomPointInCircle(600.0f);
            m_target.x = wander.x;
            m_target.y = wander.y;
            m_flightTime = randomFloatRange(5.0f, 6.0f);
        }
    }
    m_scanTimer -= dt;
    if (m_scanTimer <= 0.0f) {
        m_scanTimer = randomFloatRange(1.0f, 2.0f);
        if (m_segment != nullptr) {
            // Each scan replaces the prey with the nearest rabbit within kBirdHuntRadius. A rabbit
            // found this way normally passes the distance test below, so the attack starts in the
            // same update.
            if (AGameObject* rabbit = m_segment->findNearestObjectOfType(flat(m_position), kBirdHuntRadius,
                    kTypeIdRabbit))
                setPrey(rabbit);
        }
    }
    if (m_prey == nullptr)
        return;
    m_target.x = m_prey->m_position.x;
    m_target.y = m_prey->m_position.y;
    if (glm::length(flat(m_prey->m_position) - flat(m_position)) < kBirdHuntRadius) {
        enterAttack();
        done = true;
        return;
    }
    emitPreyMark(dt);
}

void ABird::stateAttack(float dt)
{
    // An attack whose prey is gone or no longer valid ends in a takeoff.
    if (m_prey == nullptr) {
        takeOff();
        return;
    }
    if ((m_prey->m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0) {
        releasePrey();
        takeOff();
        return;
    }
    m_maxSpeed = 500.0f;
    const glm::vec2 prey = flat(m_prey->m_position);
    m_target.x = prey.x;
    m_target.y = prey.y;
    // h is taken against the target height from before this update's change below.
    const float h = m_target.z - m_position.z;
    const glm::vec2 own = flat(m_position);
    const float c = glm::length(prey - own);
    float rate = 0.3f;
    // More than 500 above or below the prey, the bird aims 500 behind it along its heading. Prey
    // that is not a moving object counts as heading along +x.
    if (h < -500.0f || h > 500.0f) {
        const auto* mover = dynamic_cast<const AMovingObject*>(m_prey);
        const float preyHeading = mover != nullptr ? mover->m_heading : 0.0f;
        const glm::vec2 behind = prey - 500.0f * glm::vec2(std::cos(preyHeading), std::sin(preyHeading));
        m_target.x = behind.x;
        m_target.y = behind.y;
    } else {
        const AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
        // The hunt is dropped when the bird is within 100 of its prey and the avatar stands within
        // 200 of that prey.
        if (c < 100.0f && avatar != nullptr && glm::length(flat(avatar->m_position) - prey) < 200.0f) {
            giveUpHunt();
            return;
        }
        if (c < 1000.0f)
            m_target.z = m_prey->m_position.z + (c < 600.0f ? 100.0f : 200.0f);
        rate = c < 500.0f ? 1.0f : 0.3f;
        emitPreyMark(dt);
    }
    // From 150 on, the bird flies hard; between 150 and 400 it slows to 200 and turns at rate 3.
    if (c >= 150.0f) {
        if (c < 400.0f) {
            m_maxSpeed = 200.0f;
            rate = 3.0f;
        }
        flyStep(dt, true, rate);
    } else {
        // A strike needs the bird within 10 horizontally and within 10 in height. The sound plays
        // unless the credits or main-menu track is on. The prey gets kDie with the bird as sender
        // and is released, and the next scan waits 5 to 8 s.
        if (c < 10.0f && h > -10.0f && h < 10.0f) {
            if (XKAudioMgr* audio = XKAudioMgr::instance()) {
                if (audio->getTrack() != kTrackCredits && audio->getTrack() != kTrackMainMenu)
                    audio->playSfx("unfreeze", 1.0f, own, true, m_position.z);
            }
            sendAsSender(m_prey, BirdCode::kDie);
            releasePrey();
            for (int32_t i = 0; i < 7; ++i)
                emitScatterAround(m_burstEffect, 200.0f, 0.75f);
            for (int32_t i = 0; i < 3; ++i)
                emitScatterAround(m_puffEffect, 60.0f, 2.6f);
            takeOff();
            m_scanTimer = randomFloatRange(5.0f, 8.0f);
            return;
        }
        // Closer than 150, the bird moves straight toward the target at 400 per second without
        // overshooting. Its height and heading ease by the approach share.
        m_maxSpeed = 400.0f;
        const glm::vec2 goal{m_target.x, m_target.y};
        const float distance = glm::length(goal - own);
        const float step = std::min(400.0f * dt, distance);
        if (distance > 0.0f) {
            const glm::vec2 moved = own + (goal - own) * (step / distance);
            m_position.x = moved.x;
            m_position.y = moved.y;
        }
        const float share = shareOverStep(kBirdApproachShare, dt);
        m_position.z += share * (m_target.z - m_position.z);
        const float toward = std::atan2(goal.y - own.y, goal.x - own.x);
        m_heading = wrapAngleOnce(m_heading + share * wrapAngleOnce(toward - m_heading));
        updateBounds();
    }
    animateWings(dt);
}

// [SECTION] Record

bool ABird::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // A record shorter than kBirdRecordSize is refused with a log, and nothing in it is written.
    if (record.size() < kBirdRecordSize) {
        logError("ABird record needs %u bytes, got %zu; not written.\n", static_cast<unsigned>(kBirdRecordSize),
            record.size());
        return false;
    }
    // The first kBirdRecordSize bytes are zeroed, so every byte that no write below touches reads
    // as zero. The body and base are then written first.
    std::fill(record.begin(), record.begin() + kBirdRecordSize, uint8_t{0});
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "ABird");
    float heading = m_heading;
    uint32_t pathIndex = 0;
    uint32_t nodeIndex = 0;
    const ANamedPathGroup* group = m_pathCursor.m_path;
    // Example: a bird at node 2 of path 0 in a 3-path group is saved at path 1, node 0, with path
    // 1's heading. A bird on the last path keeps its node.
    if (group != nullptr) {
        pathIndex = m_pathCursor.m_segmentIndex;
        nodeIndex = static_cast<uint32_t>(std::max(m_pathCursor.m_pointIndex, 0));
        // A bird between two stages comes back at the start of the next one.
        if (nodeIndex != 0 && pathIndex + 1 < group->paths.size()) {
            pathIndex += 1;
            nodeIndex = 0;
        }
        if (pathIndex < group->paths.size())
            heading = birdPathDirection(group->paths[pathIndex]);
    }
    out.write<float>(kBirdRecordHeading, heading);
    out.write<int32_t>(kBirdRecordMode, static_cast<int32_t>(m_mode));
    out.write<float>(kBirdRecordSpot, m_spot.x);
    out.write<float>(kBirdRecordSpot + 4, m_spot.y);
    out.write<float>(kBirdRecordSpot + 8, m_spot.z);
    out.writeName(kBirdRecordColorTable, m_colorTable != nullptr ? m_colorTable->getName() : std::string(),
        ARecordIndexWidth::k16);
    // The palette row is clamped to 0 to 65535, and the path and node indices are capped at
    // 0xffff.
    out.write<uint16_t>(kBirdRecordPaletteRow, static_cast<uint16_t>(std::clamp(m_paletteRow, 0, 0xffff)));
    out.write<float>(kBirdRecordScale, m_scale);
    out.write<uint32_t>(kBirdRecordPathName, strings.getIndex(group != nullptr ? group->name : std::string()));
    out.write<uint16_t>(kBirdRecordPathIndex, static_cast<uint16_t>(std::min(pathIndex, 0xffffu)));
    out.write<uint16_t>(kBirdRecordPathNode, static_cast<uint16_t>(std::min(nodeIndex, 0xffffu)));
    out.write<uint32_t>(kBirdRecordReserved, 0);
    // The live node's name wins over the stored one; without either, the empty string is indexed.
    std::string home = m_homeNodeName;
    if (m_homeNode != nullptr && m_homeNode->hasName())
        home = const_cast<AGameObject*>(m_homeNode)->getName();
    out.write<uint32_t>(kBirdRecordHomeNode, strings.getIndex(home));
    return true;
}

bool ABird::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (record.size() < kBirdRecordSize) {
        logError("ABird record needs %u bytes, got %zu; record skipped.\n", static_cast<unsigned>(kBirdRecordSize),
            record.size());
        return false;
    }
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    // The type id and creature flag are forced after the base has been read, whatever the record
    // held.
    m_typeId = kTypeId;
    m_flags |= kObjectFlagCreature;
    const AAnimalRecordReader in(record, strings, "ABird");
    m_heading = in.read<float>(kBirdRecordHeading, -kTwoPi, kTwoPi, 0.0f, "heading");
    // Read within 0 to 4, with 0 as the default. Example: 2 lies in range but has no case, so it
    // is logged and read as free.
    const int32_t modeValue = in.read<int32_t>(kBirdRecordMode, 0, 4, 0, "mode");
    ABirdMode savedMode = ABirdMode::kFree;
    switch (modeValue) {
    case 1: savedMode = ABirdMode::kPath; break;
    case 3: savedMode = ABirdMode::kPattern; break;
    case 4: savedMode = ABirdMode::kHostile; break;
    case 0: break;
    default: logError("ABird record: mode %d is not known; read as free.\n", modeValue); break;
    }
    m_mode = savedMode;
    for (int32_t i = 0; i < 3; ++i) {
        m_spot[i] = in.read<float>(kBirdRecordSpot + 4 * static_cast<size_t>(i), -kRecordCoordinateLimit,
            kRecordCoordinateLimit, m_position[i], "spot");
    }
    // The old colour table is released before the saved one is loaded; an empty name leaves the
    // bird without one.
    if (m_colorTable != nullptr) {
        m_colorTable->release();
        m_colorTable = nullptr;
    }
    const std::string& tableName = in.readName(kBirdRecordColorTable, ARecordIndexWidth::k16, true, "colour table");
    if (!tableName.empty()) {
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            m_colorTable = resources->getColorTable(tableName);
    }
    // With a table, the row is limited to its last row; without one, any 16-bit row is accepted.
    // updatePalette then uses the row.
    const int32_t lastRow = m_colorTable != nullptr ? std::clamp(m_colorTable->getH() - 1, 0, 0xffff) : 0xffff;
    m_paletteRow = in.read<uint16_t>(kBirdRecordPaletteRow, 0, static_cast<uint16_t>(lastRow), 0, "palette row");
    updatePalette();
    m_scale = in.read<float>(kBirdRecordScale, kRecordScaleMin, kRecordScaleMax, 1.0f, "scale");
    // init loads only missing animations and puts the bird into flight. Its home report goes
    // nowhere here, since the home node is only set further down.
    init();
    const std::string& pathName = in.readName(kBirdRecordPathName, ARecordIndexWidth::k32, false, "path group");
    if (!pathName.empty()) {
        // setPath(false) moves the bird to the path start and sets path mode and rest. setPath
        // keeps only a group with at least one path, so size() - 1 does not wrap. The saved
        // indices are read within the group's bounds, and the bird is then put back on its saved
        // perch.
        setPath(pathName, false);
        if (m_pathCursor.m_path != nullptr) {
            const ANamedPathGroup& group = *m_pathCursor.m_path;
            const uint16_t lastPath = static_cast<uint16_t>(std::min<size_t>(group.paths.size() - 1, 0xffff));
            const uint16_t pathIndex = in.read<uint16_t>(kBirdRecordPathIndex, 0, lastPath, 0, "path index");
            const size_t points = group.paths[pathIndex].points.size();
            const uint16_t lastNode = static_cast<uint16_t>(std::min<size_t>(points > 0 ? points - 1 : 0, 0xffff));
            m_pathCursor.m_segmentIndex = pathIndex;
            m_pathCursor.m_pointIndex = in.read<uint16_t>(kBirdRecordPathNode, 0, lastNode, 0, "path node");
            m_pathProgress = pathIndex;
            setPosition(m_spot);
        }
    }
    // The mode is restored because setPath forced path mode. A saved home name makes the bird a
    // pattern bird again, and update finds its node later.
    m_mode = savedMode;
    m_homeNodeName = in.readName(kBirdRecordHomeNode, ARecordIndexWidth::k32, false, "home node");
    m_homeNode = nullptr;
    if (!m_homeNodeName.empty())
        m_mode = ABirdMode::kPattern;
    return true;
}
