// ARhetor, the storyteller (see rhetor.h).
#include "creatures/rhetor.h"

#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "creatures/rhetor_text_database.h"
#include "creatures/rhetor_visual.h"
#include "objects/avatar.h"
#include "objects/record_io.h"
#include "objects/state_machine.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "render/typeface.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using SpecialObject::kPi;
using SpecialObject::kTwoPi;

// init registers one callback under each name and starts in "rest"; startSpeech moves to
// "explosion", and the end message, finish() or a finished record move to "dead", whose callback
// does nothing.
constexpr const char* kStateRest = "rest";
constexpr const char* kStateExplosion = "explosion";
constexpr const char* kStateDead = "dead";
// Loaded in init through the segment and given back in releaseResources, so a re-run of init
// reloads it.
constexpr const char* kTextColors = "data/colors/rhetor_text.clr";

// loadAnimations turns each folder list into an animation list, skipping folders the resource
// manager cannot supply, so a list can be shorter than its folders or empty; pickAnimation then
// returns null and that particle is not spawned.
constexpr const char* kBurstFolders[] = {"data/particles/vaporize/07", "data/particles/vaporize/08",
    "data/particles/vaporize/09"};
// 03 once and 06 five times: a random pick is 06 five times in six.
constexpr const char* kLineFolders[] = {"data/particles/vaporizebig/03", "data/particles/vaporizebig/06",
    "data/particles/vaporizebig/06", "data/particles/vaporizebig/06", "data/particles/vaporizebig/06",
    "data/particles/vaporizebig/06"};
// Drawn from both in the burst phase and by the early line particles, always with a colour from
// the visual.
constexpr const char* kLargeBurstFolders[] = {"data/particles/vaporizebig/01", "data/particles/vaporizebig/02",
    "data/particles/vaporizebig/03", "data/particles/vaporizebig/04", "data/particles/vaporizebig/05"};
// The pool of the resting storyteller's fireflies, each spawned with m_fireflyColor.
constexpr const char* kFireflyFolders[] = {"data/particles/fireflies/01", "data/particles/fireflies/02",
    "data/particles/fireflies/03", "data/particles/fireflies/04"};

// Record offsets after the 52-byte head.
constexpr size_t kRecordFacing = 52;
// Each field from here is four bytes up to the flag byte at 76; the three reserved bytes after it
// are cleared, filling up to offset 80.
constexpr size_t kRecordType = 56;
constexpr size_t kRecordRewardMode = 60;
constexpr size_t kRecordVisualSeed = 64;
constexpr size_t kRecordState = 68;
constexpr size_t kRecordTextIndex = 72;
constexpr size_t kRecordSolvesScene = 76;
constexpr size_t kRecordReserved = 77;
constexpr size_t kRecordReservedBytes = 3;

// 0.4 pi either way, so a storyteller can face anywhere in a 0.8 pi arc about the facing of its
// type.
constexpr float kFacingSpread = 1.2566371f; // radians either way: 0.4 pi
// Strength is 3.8 t squared: it passes 1 and hides the body at about 0.513 s, and reaches 2, which
// ends the burst, at about 0.725 s.
constexpr float kBurstGrowth = 3.8f;        // burst strength per second squared
constexpr float kBurstHideBody = 1.0f;      // strength at which the body is gone
constexpr float kBurstFull = 2.0f;
// spawnBurst re-arms its timer to this on each pair, so an update spawns at most one pair, however
// long dt is.
constexpr float kBurstInterval = 0.01f;     // seconds between burst pairs
constexpr float kBurstHeight = 340.0f;      // above the storyteller
// The line appears, and its bob starts, only once the phase timer passes this.
constexpr float kLineShows = 0.9f;          // seconds into a line's phase
// While the phase timer is below this, each line particle may also bring a large burst higher up.
constexpr float kLineEarly = 1.1f;          // seconds: the early particles rise until then
// The line stays on screen until this far into its end phase.
constexpr float kLineHides = 0.24f;         // seconds into a line's end
constexpr float kLastLineDone = 1.0f;       // seconds after the last line's end began
// Eased each update, not each second: from 50 towards a width of 400 the first update adds 17.5.
constexpr float kSpreadEase = 0.05f;        // share of the way to the line width per update
constexpr float kLineHeight = 320.0f;       // particles' height above the storyteller
constexpr float kLineHighHeight = 365.0f;
constexpr float kLineImageHeight = 321.0f;  // the line's height above the storyteller
constexpr float kLineBob = 40.0f;           // world units of the line's bob
constexpr float kLineImageScale = 1.05f;
constexpr float kLineImageDrop = 20.0f;     // the line hangs this far below the storyteller's y
constexpr float kLinePadding = 100.0f;      // added to the image's width
// Both distances feed getLineBox, which fitLineIntoView uses to keep every line particle and
// sprite on screen.
constexpr float kLineFrameReach = 50.0f;    // line particles reach this far above the line, and below its extra
constexpr float kLineSpriteRoom = 100.0f;   // world units about the particles for their sprites
constexpr float kTypefaceHeight = 74.0f;
constexpr float kMaxLineHeightExtra = 370.0f;
// Bounds of the line particle budget before the active count is taken off.
constexpr int32_t kMinParticleBudget = 100;
constexpr int32_t kMaxParticleBudget = 400;
// Slots are a fifth of the spread, so 512 covers spreads up to 2560 without a reallocation.
constexpr size_t kLineSlotReserve = 512;    // slots of the widest line
constexpr uint32_t kLineParticleColor = 0xFF1F1F1Fu; // (31, 31, 31, 255)
// Rises by dt while speaking, then falls by kTintFade each update once the reveal is done.
constexpr float kTintRise = 10.0f;          // the tint level grows up to this
constexpr float kTintFade = 0.95f;          // per update in the last phase
// The level, on the way down, at which the reward is placed; kTintGone ends the storyteller.
constexpr float kTintReward = 0.2f;
constexpr float kTintGone = 0.001f;
constexpr float kFireflyLifetime = 20.0f;   // seconds
constexpr float kFireflySpeed = 2.0f;       // animation speed
// Only the two pools owned here run at half speed; particles in the segment's pool are not slowed.
constexpr float kParticleTimeScale = 0.5f;  // the pools run at half speed

// The screen tint of a kind: colour, the most blend, and how saturation and value
// move with the tint level.
struct TintStyle {
    Color color;
    float maxBlend;
    float saturationRate;
    float valueRate;
    float maxValue;
};

// The default style covers every type not named, including the wolves; a large type shares its
// small type's style, and the cat's negative saturation rate lowers saturation as the level rises.
TintStyle tintStyleOf(int32_t type)
{
    switch (type) {
    case kRhetorTypeDeer:
    case kRhetorTypeLargeDeer:
        return {{255, 167, 51, 255}, 0.9f, 0.2f, 0.2f, 1.3f};
    case kRhetorTypeCat:
    case kRhetorTypeLargeCat:
        return {{206, 10, 250, 255}, 0.8f, -0.5f, 0.2f, 1.2f};
    case kRhetorTypeRabbit:
        return {{0, 255, 12, 255}, 0.9f, 0.1f, 0.2f, 1.25f};
    default:
        return {{255, 10, 10, 255}, 1.0f, 0.0f, -0.3f, 1.2f};
    }
}

// True for the types numbered from kRhetorTypeLargeWolf through kRhetorTypeLargeCat inclusive.
bool isLargeType(int32_t type)
{
    return type >= kRhetorTypeLargeWolf && type <= kRhetorTypeLargeCat;
}

// Clears first, so a repeated init does not append; with no resource manager the list stays empty.
template <size_t N>
void loadAnimations(std::vector<XKImageAnimation*>& into, const char* const (&folders)[N])
{
    into.clear();
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return;
    for (const char* folder : folders) {
        if (XKImageAnimation* animation = resources->getImageAnimation(folder))
            into.push_back(animation);
    }
}

// Hands the list back to the resource manager, or only clears it when there is none.
void releaseAnimations(std::vector<XKImageAnimation*>& animations)
{
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->releaseAnimations(animations);
    else
        animations.clear();
}

// A uniform pick of the list; null for an empty one.
const XKImageAnimation* pickAnimation(const std::vector<XKImageAnimation*>& animations)
{
    if (animations.empty())
        return nullptr;
    // The draw modulo the size gives the index.
    return animations[randomUInt32() % animations.size()];
}

} // namespace

// The low two bits pick one of the four types starting at kRhetorTypeWolf.
int32_t randomSmallStorytellerType()
{
    return kRhetorTypeWolf + static_cast<int32_t>(randomUInt32() & 3u);
}

int32_t randomLargeStorytellerType()
{
    // One of the three types starting at kRhetorTypeLargeWolf.
    return kRhetorTypeLargeWolf + static_cast<int32_t>(randomUInt32() % 3u);
}

int32_t randomMixedStorytellerType()
{
    // A draw of at least 0.7 gives a large type: about three in ten are large.
    return randomFloat01() >= 0.7f ? randomLargeStorytellerType() : randomSmallStorytellerType();
}

// [SECTION] Life

ARhetor::ARhetor()
{
    // Room for the slots of the widest line, so spawnLineParticles does not reallocate while
    // speaking.
    m_lineSlots.reserve(kLineSlotReserve);
}

ARhetor::~ARhetor()
{
    // Only a resting storyteller hands its text back; once it has spoken, startSpeech has marked
    // the text solved in the database.
    if (isResting()) {
        if (ARhetorTextDatabase* texts = ARhetorTextDatabase::instance())
            texts->returnText(m_text);
    }
    m_text = nullptr;
    releaseResources();
}

// Puts the storyteller back to nothing loaded; init calls it first, so init can run again, as
// parseExtraArg and deserialize both call it.
void ARhetor::releaseResources()
{
    m_lineVisible = false;
    m_bodyVisible = false;
    m_visual.reset();
    m_textColors.release();
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (!m_lineImages.empty()) {
        // The images leave the static layer before they are deleted, so the layer keeps none of
        // them.
        if (resources != nullptr)
            resources->removeImagesFromStaticLayer(m_lineImages);
        for (XKImage* image : m_lineImages)
            delete image;
        m_lineImages.clear();
    }
    // -1 means no line; makeLineImages sets 0 once it has made images.
    m_currentLine = -1;
    releaseAnimations(m_burstAnimations);
    releaseAnimations(m_lineAnimations);
    releaseAnimations(m_largeBurstAnimations);
    releaseAnimations(m_fireflyAnimations);
    m_states.reset();
    // Both pools are emptied to no capacity; init sizes them again.
    m_lineParticles.reset(0);
    m_fireflies.reset(0);
}

void ARhetor::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // The visual seed is one draw from the segment's sequence, so a storyteller's look follows the
    // segment's random state; without a segment it is 0.
    AMovingObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_visualSeed = segment != nullptr ? segment->m_random.nextUInt32() : 0u;
}

void ARhetor::parseExtraArg(const XKKeyValueMap& args)
{
    // "solv" must be exactly 1; "rt" picks the type family and "rs" is passed on when the reward
    // is spawned.
    m_solvesScene = args.getInt("solv") == 1;
    const int32_t choice = args.getInt("rt");
    m_rewardMode = args.getInt("rs");
    // The type is chosen before the text, since the database hands out texts by type.
    chooseType(choice);
    ARhetorTextDatabase* texts = ARhetorTextDatabase::instance();
    m_text = texts != nullptr ? texts->getRandomText(m_storytellerType) : nullptr;
    // Large types grow their collision radius and mass by kRhetorLargeFactor before init builds
    // the visual.
    if (isLargeType(m_storytellerType)) {
        setCollisionRadius(m_body.radius * kRhetorLargeFactor);
        m_body.mass *= kRhetorLargeFactor;
    }
    setFacingByType();
    init();
}

void ARhetor::chooseType(int32_t choice)
{
    // Any choice outside the three known ones falls back to the segment's flags.
    switch (choice) {
    case kRhetorChoiceSmall:
        m_storytellerType = randomSmallStorytellerType();
        break;
    case kRhetorChoiceLarge:
        m_storytellerType = randomLargeStorytellerType();
        break;
    case kRhetorChoiceMixed:
        m_storytellerType = randomMixedStorytellerType();
        break;
    default: {
        // Caves and secret rooms keep the large storytellers.
        const bool large = m_segment != nullptr && (m_segment->m_flags & (kSceneFlagSub | kSceneFlagSecret)) != 0;
        m_storytellerType = large ? randomLargeStorytellerType() : randomSmallStorytellerType();
        break;
    }
    }
}

void ARhetor::setFacingByType()
{
    // The facing of wolves and of any type not named: -pi/2.
    float facing = -kPi * 0.5f;
    switch (m_storytellerType) {
    case kRhetorTypeDeer:
    case kRhetorTypeLargeDeer:
        facing = kPi;
        break;
    case kRhetorTypeCat:
    case kRhetorTypeLargeCat:
        facing = 3.3415927f; // pi + 0.2
        break;
    case kRhetorTypeRabbit:
        facing = 3.5342917f; // 1.125 pi
        break;
    default:
        break;
    }
    // Unlike the visual set-up in init, this draw advances the segment's own sequence.
    if (m_segment != nullptr)
        facing += m_segment->m_random.floatRange(-kFacingSpread, kFacingSpread);
    m_heading = SpecialObject::wrapOnce(facing);
}

void ARhetor::init()
{
    // Everything from a previous run is given back before the new visual and states are built.
    releaseResources();
    m_visual = makeRhetorVisual(*this, m_storytellerType);
    if (m_segment != nullptr) {
        // The body's rows follow the visual seed; the segment's own sequence is
        // left as it was.
        m_segment->m_random.pushState();
        // The same stored seed gives the same look again after a record is loaded.
        m_segment->m_random.seed(m_visualSeed);
        m_visual->setup(m_segment);
        m_segment->m_random.popState();
    } else {
        m_visual->setup(nullptr);
    }
    m_bodyVisible = true;

    m_states = std::make_unique<AStateMachine>();
    m_states->addState(kStateRest, AStateCallback::bind(this, &ARhetor::stateRest));
    m_states->addState(kStateExplosion, AStateCallback::bind(this, &ARhetor::stateExplosion));
    m_states->addState(kStateDead, AStateCallback::bind(this, &ARhetor::stateDead));

    // Text and fireflies take the visual's colour.
    m_textColor = m_visual->getColor();
    m_fireflyColor = m_visual->getColor();
    m_textColors.load(kTextColors, m_segment, true, 0);
    m_states->setCurrentState(kStateRest);

    // Needs m_text, so parseExtraArg and deserialize choose the text before calling init.
    makeLineImages();

    loadAnimations(m_burstAnimations, kBurstFolders);
    loadAnimations(m_lineAnimations, kLineFolders);
    loadAnimations(m_largeBurstAnimations, kLargeBurstFolders);
    loadAnimations(m_fireflyAnimations, kFireflyFolders);
    m_burstTimer = 0.0f;
    // The line particle pool gets its full capacity back after releaseResources emptied it.
    m_lineParticles.reset(kRhetorLineParticles);
    // The same 50 that startSpeech and the end of the burst give the spread.
    m_spread = m_lineWidth = m_lineHeightExtra = 50.0f;
    m_bobTime = 0.0f;
    m_revealPhase = kRevealNone;
    m_phaseTimer = 0.0f;
    m_tintLevel = 0.0f;
    m_rewardPlaced = false;
    m_fireflies.reset(kRhetorFireflies);
    updateBounds();
}

// The lines are rendered on the CPU into images that the static layer packs and
// uploads on the main thread, so this runs on the loader thread without GL.
void ARhetor::makeLineImages()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    // Without a text or a resource manager no images are made, m_currentLine stays -1, and the
    // reveal ends right after the burst.
    if (m_text == nullptr || resources == nullptr)
        return;
    XKTypeface* typeface = resources->getTypeface(kRhetorTypeface, kRhetorTypefaceSize);
    if (typeface == nullptr)
        return;
    const uint32_t white = kColorWhite.packed();
    // One image per text line: narrower than kRhetorWrapLimit it is rendered as it is, otherwise
    // centred and wrapped at kRhetorWrapLimit when it is at least kRhetorWideLine wide, else at
    // kRhetorNarrowWrap.
    for (const std::string& line : m_text->lines) {
        const float width = typeface->measureText(line).width;
        XKImage* image = nullptr;
        if (width < kRhetorWrapLimit) {
            image = typeface->renderTextImage(line, white, true);
        } else {
            const float wrap = width >= kRhetorWideLine ? kRhetorWrapLimit : kRhetorNarrowWrap;
            int32_t lineCount = 0;
            image = typeface->renderCenteredTextImage(line, white, static_cast<int32_t>(wrap), lineCount);
        }
        // A line that fails to render is left out, so the image count can be below the line count;
        // the reveal goes by images.
        if (image != nullptr)
            m_lineImages.push_back(image);
    }
    resources->releaseTypeface(typeface);
    // All images go to the static layer in one call after the typeface is handed back.
    resources->addImagesToStaticLayer(m_lineImages);
    m_currentLine = 0;
    m_lineVisible = false;
}

bool ARhetor::isResting() const
{
    // False while no state machine exists, before init or after releaseResources.
    return m_states != nullptr && m_states->isInState(kStateRest);
}

const std::string& ARhetor::getStateName() const
{
    // A static empty name lets a reference be returned when there is no state machine.
    static const std::string kNone;
    return m_states != nullptr ? m_states->getCurrentStateName() : kNone;
}

// [SECTION] Touch and messages

bool ARhetor::canPassMovable(AGameObject* other, float /*dt*/)
{
    // The only start of a speech: the segment's avatar touching a resting storyteller with no
    // reveal running; it returns false in every case, so nothing passes through.
    if (m_segment != nullptr && other != nullptr && other == m_segment->m_avatar && isResting() &&
        m_revealPhase == kRevealNone)
        startSpeech();
    return false;
}

void ARhetor::startSpeech()
{
    // The burst phase starts from a zero timer and a spread of 50, and the tint from nothing.
    m_revealPhase = kRevealBurst;
    m_phaseTimer = 0.0f;
    m_spread = 50.0f;
    m_states->setCurrentState(kStateExplosion);
    m_tintLevel = 0.0f;
    m_segment->queueMapMarkerUpdate(this);
    // The text is marked solved here, which is how deserialize later tells whether a speaking
    // storyteller's text was told.
    if (m_solvesScene)
        SpecialObject::markSceneSolved(m_segment);
    if (m_text != nullptr) {
        if (ARhetorTextDatabase* texts = ARhetorTextDatabase::instance())
            texts->setTextSolved(m_text);
    }
    if (AAvatar* avatar = m_segment->m_avatar) {
        // The sender is set before the avatar gets the message, so the avatar can see who spoke.
        m_segment->setMessageSender(this);
        avatar->onMessage(kMessageRhetorToAvatar);
    }
}

void ARhetor::onMessage(int32_t code)
{
    // Only the end message acts, and only after init has built the states.
    if (code != kMessageRhetorEnd || m_states == nullptr)
        return;
    // Ends at once: dead state, no more reveal or tint updates, and the secret counted as found.
    m_states->setCurrentState(kStateDead);
    m_revealPhase = kRevealDone;
    m_bodyVisible = false;
    if (m_segment != nullptr)
        m_segment->markSecretFound(this);
}

// [SECTION] States

void ARhetor::update(float dt)
{
    // The state callbacks run first, then both own pools at half of dt.
    if (m_states != nullptr)
        m_states->update(dt);
    m_lineParticles.update(dt * kParticleTimeScale);
    m_fireflies.update(dt * kParticleTimeScale);
    if (m_segment == nullptr)
        return;
    // It never moves; the step only finds who touches it.
    const glm::vec3 kept = m_position;
    // With zero speed the collision step moves nothing; it only finds touches, which reach
    // canPassMovable, and the position is put back after it.
    m_speed = 0.0f;
    moveAndCollide(dt, 0.0f, glm::vec2(std::cos(m_heading), std::sin(m_heading)), false, nullptr);
    setPosition(kept);
}

void ARhetor::stateRest(float dt)
{
    if (m_visual != nullptr)
        m_visual->update(dt);
    // One firefly per update until kRhetorFireflies are active, as long as the pool has a free
    // slot.
    if (m_fireflies.getActiveCount() < kRhetorFireflies && m_fireflies.getFreeCount() > 0)
        spawnFirefly();
}

void ARhetor::stateExplosion(float dt)
{
    if (m_visual != nullptr)
        m_visual->update(dt);
    // Reveal first, so tint sees the phase this update ended in.
    reveal(dt);
    tint(dt);
}

void ARhetor::stateDead(float /*dt*/) {}

void ARhetor::spawnFirefly()
{
    // Somewhere within kRhetorFireflyReach, 50 to 400 above the storyteller, drifting 1 to 50
    // units a second in a random direction, mirrored half the time.
    const glm::vec2 at = glm::vec2(m_position) + randomPointInCircle(kRhetorFireflyReach);
    const float height = m_position.z + randomFloatRange(50.0f, 400.0f);
    const float rotation = randomAngle();
    const float scale = randomFloatRange(0.8f, 1.0f) * 1.3f;
    const float direction = randomAngle();
    const float speed = randomFloatRange(1.0f, 50.0f);
    const glm::vec2 velocity = speed * glm::vec2(std::cos(direction), std::sin(direction));
    const uint32_t flags = kParticleMove | (randomBool() ? kParticleMirror : 0u);
    const XKImageAnimation* animation = pickAnimation(m_fireflyAnimations);
    if (animation == nullptr)
        return;
    m_fireflies.spawnWithVelocity(flags, at, height, rotation, scale, velocity, 0.0f, kFireflyLifetime, kFireflySpeed,
        m_fireflyColor.packed(), animation);
}

// [SECTION] The reveal

void ARhetor::reveal(float dt)
{
    // The phases run Burst, then Line and LineEnd for each image in turn, then Done; Done leaves
    // the rest to tint.
    switch (m_revealPhase) {
    case kRevealBurst: {
        m_phaseTimer += dt;
        float strength = kBurstGrowth * m_phaseTimer * m_phaseTimer;
        if (strength > kBurstHideBody)
            m_bodyVisible = false;
        if (strength > kBurstFull) {
            strength = kBurstFull;
            m_spread = 50.0f;
            computeLineMetrics();
            m_lineSlots.clear();
            m_phaseTimer = 0.0f;
            // Without a text the storyteller only bursts.
            m_revealPhase = m_lineImages.empty() ? kRevealDone : kRevealLine;
        }
        spawnBurst(strength, dt);
        break;
    }
    case kRevealLine: {
        // Recomputed each update, since the camera can move while the line shows.
        m_lineShift = fitLineIntoView();
        m_spread += (m_lineWidth - m_spread) * kSpreadEase;
        spawnLineParticles(m_phaseTimer < kLineEarly);
        m_phaseTimer += dt;
        if (m_phaseTimer > kLineShows) {
            m_lineVisible = true;
            m_bobTime += dt * 0.5f;
        }
        // m_lineWidth includes the padding: an image 600 wide gives a width of 700 and, with no
        // extra height, 1.7 + 2.8 = 4.5 s; an extra of 74 adds 0.9 s.
        const float shown = 1.7f + 2.8f * m_lineWidth / 700.0f + 0.9f * m_lineHeightExtra / kTypefaceHeight;
        if (m_phaseTimer > shown) {
            m_phaseTimer = 0.0f;
            m_revealPhase = kRevealLineEnd;
        }
        break;
    }
    case kRevealLineEnd: {
        m_lineShift = fitLineIntoView();
        m_spread += (m_lineWidth - m_spread) * kSpreadEase;
        spawnLineParticles(m_phaseTimer < kLineEarly);
        m_phaseTimer += dt;
        // Until 0.24 s into the end the line stays visible and particles keep coming.
        if (m_phaseTimer <= kLineHides)
            break;
        m_lineVisible = false;
        // The spread and any unused slots carry over to the next line; the timer is not reset, so
        // the next line appears about 0.66 s later, once the timer passes kLineShows.
        if (m_currentLine + 1 < static_cast<int32_t>(m_lineImages.size())) {
            // The next line shows once the running timer passes the showing time.
            m_bobTime = 0.0f;
            ++m_currentLine;
            computeLineMetrics();
            m_revealPhase = kRevealLine;
        } else if (m_phaseTimer > kLastLineDone) {
            m_revealPhase = kRevealDone;
        }
        break;
    }
    default:
        break;
    }
}

// Width is the image width plus 100; extra is (height - 74 + 5) x 1.2 kept within 0 to 370: a
// 74-high image gives 6, a 148-high one 94.8.
void ARhetor::computeLineMetrics()
{
    if (m_currentLine < 0 || m_currentLine >= static_cast<int32_t>(m_lineImages.size()))
        return;
    const XKImage* image = m_lineImages[static_cast<size_t>(m_currentLine)];
    m_lineWidth = static_cast<float>(image->m_width) + kLinePadding;
    m_lineHeightExtra = std::clamp((static_cast<float>(image->m_height) - kTypefaceHeight + 5.0f) * 1.2f, 0.0f,
        kMaxLineHeightExtra);
}

void ARhetor::getLineBox(glm::vec2& low, glm::vec2& high) const
{
    // The particles about the line: across its width, from the frame's reach above it
    // to its extra below, each sprite with room about its centre.
    low = {-0.5f * m_lineWidth - kLineSpriteRoom, -kLineFrameReach - m_lineHeightExtra - kLineSpriteRoom};
    high = {0.5f * m_lineWidth + kLineSpriteRoom, kLineFrameReach + kLineSpriteRoom};
    if (m_currentLine < 0 || m_currentLine >= static_cast<int32_t>(m_lineImages.size()))
        return;
    // The image as draw() puts it: its left edge half its width left of the storyteller,
    // hanging from kLineImageDrop below it, scaled about that point.
    const XKImage* image = m_lineImages[static_cast<size_t>(m_currentLine)];
    const float width = static_cast<float>(image->m_width);
    const float height = static_cast<float>(image->m_height);
    const glm::vec2 at(-0.5f * width, -kLineImageDrop);
    // The union with the particle box makes the shift cover both the image and its particles.
    low = glm::min(low, at + glm::vec2(image->m_offsetX, -(image->m_offsetY + height)) * kLineImageScale);
    high = glm::max(high, at + glm::vec2(image->m_offsetX + width, -image->m_offsetY) * kLineImageScale);
}

// Returns how far to move the line so its box lies inside the view at the height of the highest
// particles; reach is the camera's height above that point times each slope.
glm::vec2 ARhetor::fitLineIntoView() const
{
    if (m_segment == nullptr)
        return glm::vec2(0.0f);
    const ViewFootprint& view = m_segment->m_viewFootprint;
    // The highest the line's particles rise: what lies there is the most enlarged.
    const float below = view.cameraHeight - (m_position.z + kLineHighHeight);
    // Negated comparisons also return no shift when a value is NaN.
    if (!(below > 0.0f) || !(view.slopeX > 0.0f) || !(view.slopeY > 0.0f))
        return glm::vec2(0.0f); // no frame drawn yet
    const glm::vec2 reach(below * view.slopeX, below * view.slopeY);
    const glm::vec2 centre(view.cameraX, view.cameraY);
    glm::vec2 low;
    glm::vec2 high;
    getLineBox(low, high);
    low += glm::vec2(m_position);
    high += glm::vec2(m_position);
    glm::vec2 shift(0.0f);
    for (int axis = 0; axis < 2; ++axis) {
        const float viewLow = centre[axis] - reach[axis];
        const float viewHigh = centre[axis] + reach[axis];
        // On each axis: a box wider than the view is centred; otherwise only the overflowing side
        // is pulled in. A view from 0 to 1000 and a box from 900 to 1200 give -200.
        if (high[axis] - low[axis] >= viewHigh - viewLow)
            shift[axis] = centre[axis] - 0.5f * (low[axis] + high[axis]); // larger than the view: centred
        else if (low[axis] < viewLow)
            shift[axis] = viewLow - low[axis];
        else if (high[axis] > viewHigh)
            shift[axis] = viewHigh - high[axis];
    }
    return shift;
}

void ARhetor::spawnBurst(float strength, float dt)
{
    m_burstTimer -= dt;
    if (m_burstTimer >= 0.0f)
        return;
    m_burstTimer = kBurstInterval;
    if (m_segment == nullptr)
        return;
    const glm::vec2 at(m_position);
    const float height = m_position.z + kBurstHeight;
    // The spread radius follows strength: at full strength 300 for large bursts and 500 for the
    // others.
    if (const XKImageAnimation* large = pickAnimation(m_largeBurstAnimations)) {
        const float scale = randomFloatRange(0.75f, 1.25f);
        const float speed = randomFloatRange(0.65f, 0.75f);
        const uint32_t color = m_visual != nullptr ? m_visual->getRandomColor().packed() : kColorWhite.packed();
        m_segment->m_particles.spawnAnimationInCircle(large, at, height, color, 0.0f, strength * 150.0f, scale,
            speed);
    }
    if (const XKImageAnimation* burst = pickAnimation(m_burstAnimations)) {
        const float scale = randomFloatRange(0.75f, 1.25f);
        const float speed = randomFloatRange(0.65f, 0.95f);
        const uint32_t color = m_visual != nullptr ? m_visual->getRandomColor().packed() : kColorWhite.packed();
        m_segment->m_particles.spawnAnimationInCircle(burst, at, height, color, 0.0f, strength * 250.0f, scale,
            speed);
    }
}

void ARhetor::spawnLineParticles(bool early)
{
    const float spread = m_spread;
    const float extra = m_lineHeightExtra;
    // Slots are built once per clear, a fifth of the spread in count, evenly spaced across it: a
    // spread of 500 gives 100 offsets from -250 to 245, 5 apart.
    if (m_lineSlots.empty()) {
        const int32_t count = static_cast<int32_t>(spread * 0.2f);
        for (int32_t i = 0; i < count; ++i)
            m_lineSlots.push_back(static_cast<float>(i) * spread / static_cast<float>(count) - spread * 0.5f);
    }
    // A spread of 700 with no extra gives 140, kept within 100 to 400, less the active line
    // particles; a negative result spawns nothing.
    const int32_t budget = std::clamp(static_cast<int32_t>(spread / 700.0f * 140.0f * (extra / kTypefaceHeight + 1.0f)),
                               kMinParticleBudget, kMaxParticleBudget) -
        m_lineParticles.getActiveCount();
    // 3 particles per update with no extra, 5 at an extra of 74, and 6 from about 111 up.
    const int32_t cap = std::clamp(static_cast<int32_t>(extra / kTypefaceHeight * 2.0f + 3.0f), 3, 6);
    const int32_t count = std::min(budget, cap);
    for (int32_t k = 0; k < count; ++k) {
        if (m_lineSlots.empty())
            return;
        const size_t slot = randomUInt32() % m_lineSlots.size();
        const float offset = m_lineSlots[slot];
        // Each slot is used once and removed, so offsets do not repeat until the slots are
        // cleared.
        m_lineSlots.erase(m_lineSlots.begin() + static_cast<std::ptrdiff_t>(slot));
        const float x = m_position.x + m_lineShift.x + offset;
        const float y = m_position.y + m_lineShift.y;
        if (const XKImageAnimation* animation = pickAnimation(m_lineAnimations)) {
            // The vertical scatter reaches extra further down, so taller lines are covered to
            // their bottom.
            const glm::vec2 at(x, y + randomFloatRange(-35.0f - extra, 35.0f));
            const float scale = randomFloatRange(1.44f, 2.16f);
            const float speed = randomFloatRange(0.9f, 1.1f);
            m_lineParticles.spawnAnimationInCircle(animation, at, m_position.z + kLineHeight, kLineParticleColor,
                0.0f, 5.0f, scale, speed);
        }
        // The other two kinds go to the segment's pool, which needs a segment.
        if (m_segment == nullptr)
            continue;
        if (randomBool()) {
            if (const XKImageAnimation* animation = pickAnimation(m_burstAnimations)) {
                const glm::vec2 at(x, y + randomFloatRange(-50.0f - extra, 50.0f));
                const float scale = randomFloatRange(0.5f, 1.2f);
                const float speed = randomFloatRange(0.5f, 0.6f);
                m_segment->m_particles.spawnAnimationInCircle(animation, at, m_position.z + kLineHeight,
                    kLineParticleColor, 0.0f, 5.0f, scale, speed);
            }
        }
        // Early on, seven in ten slots also get a large burst, coloured from the visual and higher
        // than the line.
        if (early && randomFloat01() < 0.7f) {
            if (const XKImageAnimation* animation = pickAnimation(m_largeBurstAnimations)) {
                const glm::vec2 at(x, y + randomFloatRange(-28.0f - extra, 28.0f));
                const float scale = randomFloatRange(1.25f, 1.5f);
                const float speed = randomFloatRange(0.9f, 1.1f);
                const uint32_t color = m_visual != nullptr ? m_visual->getRandomColor().packed() : kColorWhite.packed();
                m_segment->m_particles.spawnAnimationInCircle(animation, at, m_position.z + kLineHighHeight, color,
                    0.0f, 5.0f, scale, speed);
            }
        }
    }
}

// [SECTION] The tint and the end

void ARhetor::tint(float dt)
{
    // From 10 the fade passes 0.2 after 77 updates and 0.001 after 180.
    if (m_revealPhase == kRevealDone)
        m_tintLevel *= kTintFade;
    else if (m_tintLevel < kTintRise)
        m_tintLevel += dt;
    const TintStyle style = tintStyleOf(m_storytellerType);
    const float m = m_tintLevel;
    // Blend is 0.6 x level up to the style's most; saturation and value are 1 + level x rate kept
    // within 0.8 to 1.2 and 0.8 to the style's most. A deer at level 10 gets 0.9, 1.2 and 1.3.
    SceneEffects::setHueBlend(style.color, std::clamp(0.6f * m, 0.0f, style.maxBlend),
        std::clamp(1.0f + m * style.saturationRate, 0.8f, 1.2f), std::clamp(1.0f + m * style.valueRate, 0.8f,
        style.maxValue));
    if (m_revealPhase != kRevealDone)
        return;
    // The reward is placed once, on the way down; the flag also stops it after a record load.
    if (m < kTintReward && !m_rewardPlaced) {
        m_rewardPlaced = true;
        if (m_segment != nullptr)
            m_segment->spawnStorytellerReward(m_position, m_storytellerType, m_rewardMode);
    }
    if (m < kTintGone)
        finish();
}

void ARhetor::finish()
{
    // The blur belongs to whoever set it; only the tint goes.
    SceneEffects::resetPostEffectsKeepBlur();
    // Dead and hidden, so draw and drawShadow skip it from now on.
    m_states->setCurrentState(kStateDead);
    m_flags |= kObjectFlagHidden;
}

// [SECTION] Drawing

void ARhetor::draw()
{
    // A hidden storyteller draws nothing, its own pools included.
    if ((m_flags & kObjectFlagHidden) != 0)
        return;
    if (m_bodyVisible && m_visual != nullptr)
        m_visual->draw();
    if (m_lineVisible && m_currentLine >= 0 && m_currentLine < static_cast<int32_t>(m_lineImages.size())) {
        const XKImage* image = m_lineImages[static_cast<size_t>(m_currentLine)];
        // Where it belongs, or moved by as much as brings it and its frame into the view.
        const glm::vec2 at = glm::vec2(m_position.x - static_cast<float>(image->m_width) * 0.5f,
                                 m_position.y - kLineImageDrop) + m_lineShift;
        // The bob is |40 sin t| with t growing at half of dt once the line shows, so it repeats
        // every 2 pi seconds.
        const float height = m_position.z + kLineImageHeight + std::fabs(kLineBob * std::sin(m_bobTime));
        image->draw(at, 0.0f, kLineImageScale, height, m_textColor.packed());
    }
    m_lineParticles.draw();
    m_fireflies.draw();
}

void ARhetor::drawShadow()
{
    if ((m_flags & kObjectFlagHidden) != 0)
        return;
    if (m_bodyVisible && m_visual != nullptr)
        m_visual->drawShadow();
    m_lineParticles.drawShadows();
}

// [SECTION] Record

bool ARhetor::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The record is cleared first, so every byte not stored below is zero.
    if (record.size() < kRecordSize) {
        logError("ARhetor record needs %u bytes, got %zu; not written.\n", kRecordSize, record.size());
        return false;
    }
    std::memset(record.data(), 0, kRecordSize);
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    // A storyteller still in "explosion" after its reward was placed is saved as finished.
    uint32_t state = kRhetorStateFinished;
    if (isResting())
        state = kRhetorStateResting;
    else if (m_states != nullptr && m_states->isInState(kStateExplosion) && !m_rewardPlaced)
        state = kRhetorStateSpeaking;
    // The text id is saved only for a speaking storyteller.
    const uint32_t textIndex = state == kRhetorStateSpeaking && m_text != nullptr ? strings.getIndex(m_text->id) : 0u;
    recordio::store<float>(record, kRecordFacing, m_heading);
    recordio::store<int32_t>(record, kRecordType, m_storytellerType);
    recordio::store<int32_t>(record, kRecordRewardMode, m_rewardMode);
    recordio::store<uint32_t>(record, kRecordVisualSeed, m_visualSeed);
    recordio::store<uint32_t>(record, kRecordState, state);
    recordio::store<uint32_t>(record, kRecordTextIndex, textIndex);
    recordio::store<uint8_t>(record, kRecordSolvesScene, m_solvesScene ? 1 : 0);
    recordio::clear(record, kRecordReserved, kRecordReservedBytes);
    return true;
}

bool ARhetor::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!recordio::checkSize(record.size(), kRecordSize, "ARhetor"))
        return false;
    const float facing = recordio::load<float>(record, kRecordFacing);
    const uint32_t state = recordio::load<uint32_t>(record, kRecordState);
    // Facing and state are checked before the body and base are read.
    if (!std::isfinite(facing) || state > kRhetorStateFinished) {
        logError("ARhetor record with facing %g and state %u is damaged, record skipped.\n",
            static_cast<double>(facing), state);
        return false;
    }
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    m_heading = facing;
    m_storytellerType = recordio::load<int32_t>(record, kRecordType);
    m_rewardMode = recordio::load<int32_t>(record, kRecordRewardMode);
    m_visualSeed = recordio::load<uint32_t>(record, kRecordVisualSeed);
    ARhetorTextDatabase* texts = ARhetorTextDatabase::instance();
    m_text = nullptr;
    // A resting storyteller draws a new text of its type; none was saved.
    if (texts != nullptr && state == kRhetorStateResting) {
        m_text = texts->getRandomText(m_storytellerType);
    } else if (texts != nullptr && state == kRhetorStateSpeaking) {
        // Caught while speaking: it rests again with its text, unless that was told
        // meanwhile (then another).
        const std::string* id = recordio::loadString(record, kRecordTextIndex, strings, "ARhetor");
        m_text = id != nullptr ? texts->takeTextById(m_storytellerType, *id) : nullptr;
        if (m_text == nullptr || texts->isTextSolved(m_text->id))
            m_text = texts->getRandomText(m_storytellerType);
    }
    m_solvesScene = recordio::load<uint8_t>(record, kRecordSolvesScene) != 0;
    // init rebuilds everything from the loaded type, seed and text and leaves it resting; a
    // speaking storyteller therefore comes back resting.
    init();
    // A finished one is made dead with no body and its reward marked placed, so it is not given
    // again.
    if (state == kRhetorStateFinished) {
        m_states->setCurrentState(kStateDead);
        m_revealPhase = kRevealDone;
        m_bodyVisible = false;
        m_rewardPlaced = true;
    }
    return true;
}
