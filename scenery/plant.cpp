// Swaying plants (see plant.h).
#include "scenery/plant.h"

#include "core/random.h"
#include "gameflow/achievements.h"
#include "objects/moving_object.h"
#include "render/static_group.h"
#include "scenery/scenery_codes.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kLowLayers = 3;            // layers that a push on the lower part moves
constexpr size_t kTopLayers = 5;            // layers that a push on the upper part moves
constexpr float kTopWeightStep = 0.1f;      // the top push grows by this per layer upwards
constexpr float kSpringCoupling = 3.0f;     // weight of a layer's bend against the one below
constexpr float kSpringFactor = 0.25f;
constexpr float kSwingDamping = 0.8f;       // per swing step, whatever the step's length
constexpr float kSwingRestEnergy = 1.0f;    // both energy sums below this: at rest

constexpr float kFadePushStrength = 400000.0f;  // the push a growing or shrinking plant gets
constexpr float kFadePushInAbove = 0.35f;       // fading in, once the value passes this
constexpr float kFadePushOutAbove = 0.7f;       // fading out, while the value is above this
constexpr float kFadeOutSpeedMin = 0.015f;
constexpr float kFadeOutSpeedMax = 0.075f;
constexpr float kFadeInSpeedMin = 0.055f;
constexpr float kFadeInSpeedMax = 0.075f;
constexpr float kFadeInStart = 0.1f;

constexpr float kGrowBackEatenMin = 24.0f;  // seconds
constexpr float kGrowBackEatenMax = 32.0f;
constexpr float kGrowBackBees = 5.0f;
constexpr float kGrowBackMin = 4.0f;
constexpr float kGrowBackMax = 16.0f;

constexpr float kTouchStrength = 2e7f;      // message 4: strength x distance
constexpr float kTouchMinDistance = 20.0f;
constexpr float kShakeStrength = 500000.0f;
constexpr float kLightShakeStrength = 200000.0f;

constexpr float kAnimalChance = 0.25f;      // percent
constexpr float kAnimalChanceEaten = 0.05f;
constexpr float kAnimalBehind = 25.0f;      // units behind the destroyer
constexpr const char* kBeeSound = "bee_destroy";

// The hidden animal of a plant type, and the factor on its chance.
struct HiddenAnimal {
    uint16_t plantType;
    float chanceFactor;
};
// Factors multiply kAnimalChance: a fern gets 0.25 x 5 = 1.25 percent and grass 0.0025 percent,
// while unlisted types use 1.
constexpr HiddenAnimal kHiddenAnimals[] = {
    {SceneryType::kTree, 1.0f}, {SceneryType::kBush, 6.0f}, {SceneryType::kFern, 5.0f},
    {SceneryType::kGrass, 0.01f}, {SceneryType::kGroundObject, 1.0f},
};

float chanceFactorOf(uint16_t plantType)
{
    for (const HiddenAnimal& animal : kHiddenAnimals) {
        if (animal.plantType == plantType)
            return animal.chanceFactor;
    }
    return 1.0f;
}

const char* hiddenAnimalOf(uint16_t plantType)
{
    switch (plantType) {
    case SceneryType::kTree: return "rabbit_black";
    case SceneryType::kBush: return "sheep";
    // The fern's animal is picked between the two at random on each call.
    case SceneryType::kFern: return randomBool() ? "deerfemale" : "deermale";
    case SceneryType::kGrass: return "collectable";
    // Ground objects and every other type fall through to here.
    default: return "rabbit";
    }
}

glm::vec2 randomDirection()
{
    const float angle = randomAngle();
    return {std::cos(angle), std::sin(angle)};
}

} // namespace

APlant::APlant()
{
    m_flags |= kObjectFlagPlant;
    // A plant starts at full size; while it fades, the fade value is its size factor.
    m_fade.value = 1.0f;
}

APlant::~APlant()
{
    // A plant waiting to grow back is on the list too, neither swinging nor fading.
    if ((isSwinging() || isFading() || (m_fade.flags & kPlantFlagGrowBack) != 0) && m_segment != nullptr)
        m_segment->cancelPostLoadUpdate(this);
}

void APlant::allocateBendArrays()
{
    // Sized to the current static group's layers; with no group both arrays are empty and every
    // push is ignored.
    const size_t layers = m_staticGroup != nullptr ? m_staticGroup->getEntries().size() : 0;
    m_bendOffsets.assign(layers, glm::vec2(0.0f));
    m_bendVelocities.assign(layers, glm::vec2(0.0f));
}

void APlant::zeroBendArrays()
{
    std::fill(m_bendOffsets.begin(), m_bendOffsets.end(), glm::vec2(0.0f));
    std::fill(m_bendVelocities.begin(), m_bendVelocities.end(), glm::vec2(0.0f));
}

glm::vec2 APlant::bendOffset(size_t layer) const
{
    // A layer past the arrays gets no offset, so callers can ask for any layer.
    return layer < m_bendOffsets.size() ? m_bendOffsets[layer] : glm::vec2(0.0f);
}

float APlant::bodyMass() const
{
    // A zero or negative mass counts as 1, keeping the divisions in pushes and springs finite and
    // of the right sign.
    return m_body.mass > 0.0f ? m_body.mass : 1.0f;
}

// [SECTION] Drawing

void APlant::draw()
{
    if (m_staticGroup == nullptr || (m_flags & kObjectFlagHidden) != 0)
        return;
    DrawStyle style;
    style.scale = m_fade.value;
    if (isSwinging())
        style.bend = m_bendOffsets;
    drawGroup(*m_staticGroup, m_palette, paletteWidth(), glm::vec2(m_position), m_position.z, style);
}

void APlant::drawShadow()
{
    if (m_staticGroup == nullptr || (m_flags & kObjectFlagHidden) != 0)
        return;
    DrawStyle style;
    style.scale = m_fade.value;
    style.white = true;
    if (isSwinging())
        style.bend = m_bendOffsets;
    drawGroup(*m_staticGroup, nullptr, 0, glm::vec2(m_position), m_position.z, style);
}

// [SECTION] Pushes and the swing

void APlant::addImpulse(size_t first, size_t last, float strength, glm::vec2 direction, float weightStep)
{
    if ((m_flags & kObjectFlagHidden) != 0 || m_bendVelocities.empty())
        return;
    // A new swing joins the segment's post-load list unless a fade already put it there, and it
    // starts from zero velocities.
    if (!isSwinging()) {
        if (!isFading() && m_segment != nullptr)
            m_segment->requestPostLoadUpdate(this);
        std::fill(m_bendVelocities.begin(), m_bendVelocities.end(), glm::vec2(0.0f));
    }
    // Example: a top push on an 8-layer plant covers layers 3 to 7 with weights 1, 1.1, 1.2, 1.3
    // and 1.4; a lower push on a 2-layer plant is cut to layers 0 and 1.
    last = std::min(last, m_bendVelocities.size());
    const float perMass = strength / bodyMass();
    float weight = 1.0f;
    for (size_t i = first; i < last; ++i) {
        m_bendVelocities[i] += perMass * weight * direction;
        weight += weightStep;
    }
    m_fade.flags |= kPlantFlagSwinging;
}

void APlant::applyImpulse(float strength, glm::vec2 direction)
{
    addImpulse(0, kLowLayers, strength, direction, 0.0f);
}

void APlant::applyImpulseTop(float strength, glm::vec2 direction)
{
    const size_t layers = m_bendVelocities.size();
    // The top five layers, or all of them when there are five or fewer.
    addImpulse(layers > kTopLayers ? layers - kTopLayers : 0, layers, strength, direction, kTopWeightStep);
}

void APlant::shake(float strength)
{
    if (m_segment != nullptr)
        m_segment->setImpulseSource(nullptr);
    applyImpulse(strength, randomDirection());
}

void APlant::updateSwing(float dt)
{
    const size_t layers = std::min(m_bendOffsets.size(), m_bendVelocities.size());
    // Offsets move with the old velocities first. The springs then act on the new offsets, each
    // layer also pulled toward the layer below, whose offset has already moved.
    for (size_t i = 0; i < layers; ++i)
        m_bendOffsets[i] += dt * m_bendVelocities[i];
    // With a positive spring constant the pull is negative, so the force points back toward rest.
    const float pull = kSpringFactor * -m_body.spring * (dt / bodyMass());
    float offsetEnergy = 0.0f;
    float velocityEnergy = 0.0f;
    for (size_t i = 0; i < layers; ++i) {
        const glm::vec2 below = i > 0 ? m_bendOffsets[i - 1] : glm::vec2(0.0f);
        const glm::vec2 d = m_bendOffsets[i] - below;
        m_bendVelocities[i] += (kSpringCoupling * d + m_bendOffsets[i]) * pull;
        // Damping is applied per call, not per second, so how fast a swing dies down depends on
        // how often this runs.
        m_bendVelocities[i] *= kSwingDamping;
        offsetEnergy += glm::dot(m_bendOffsets[i], m_bendOffsets[i]);
        velocityEnergy += glm::dot(m_bendVelocities[i], m_bendVelocities[i]);
    }
    // Example: final offsets (0.5, 0) and (0.6, 0) sum to 0.61; if the velocity sum is also under
    // 1, the swing ends and both arrays go to zero.
    if (offsetEnergy < kSwingRestEnergy && velocityEnergy < kSwingRestEnergy) {
        m_fade.flags &= ~kPlantFlagSwinging;
        zeroBendArrays();
    }
}

// [SECTION] Fades

void APlant::fadeOut()
{
    if ((m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0 || isFadingOut())
        return;
    // The plant then shrinks from its current size rather than from full size.
    if (isFadingIn()) {
        // Turned around; the fade in's bit stays, the fade out's wins.
        m_fade.flags |= kPlantFlagFadingOut;
        m_fade.speed = randomFloatRange(kFadeOutSpeedMin, kFadeOutSpeedMax);
        return;
    }
    // A fresh fade out starts at full size and saves the collision radius, which is put back when
    // the fade ends.
    m_fade.flags |= kPlantFlagFadingOut;
    m_fade.value = 1.0f;
    m_fade.speed = randomFloatRange(kFadeOutSpeedMin, kFadeOutSpeedMax);
    m_fade.fullRadius = m_body.radius;
    // A swinging plant is already on the post-load list, so it is not asked for again.
    if (!isSwinging() && m_segment != nullptr)
        m_segment->requestPostLoadUpdate(this);
}

void APlant::fadeIn()
{
    // A hidden plant may fade in; kAppear and the grow-back path both unhide before calling this.
    if ((m_flags & kObjectFlagRemoved) != 0 || isFadingIn())
        return;
    if (isFadingOut()) {
        // Turned around: the plant grows back from where it has shrunk to.
        m_fade.flags = (m_fade.flags & ~kPlantFlagFadingOut) | kPlantFlagFadingIn;
        m_fade.speed = randomFloatRange(kFadeInSpeedMin, kFadeInSpeedMax);
        return;
    }
    m_fade.flags |= kPlantFlagFadingIn;
    // A fresh fade in starts at a tenth of full size.
    m_fade.value = kFadeInStart;
    m_fade.speed = randomFloatRange(kFadeInSpeedMin, kFadeInSpeedMax);
    m_fade.fullRadius = m_body.radius;
    if (!isSwinging() && m_segment != nullptr)
        m_segment->requestPostLoadUpdate(this);
}

void APlant::updateFade(float dt)
{
    const bool out = isFadingOut();
    const bool ended = stepFade(dt, {kStaticSoft, kPlantFlagKindLowered});
    // A growing plant past 0.35 of its size, or a shrinking one still above 0.7, gets a 400000
    // shake when not already swinging, so it wobbles as it changes size.
    if (!isSwinging() && m_fade.value > (out ? kFadePushOutAbove : kFadePushInAbove))
        shake(kFadePushStrength);
    if (!ended)
        return;
    m_body.radius = m_fade.fullRadius;
    if (!out) {
        m_fade.value = 1.0f;
        m_fade.flags &= ~(kPlantFlagFadingIn | kPlantFlagFadingOut);
        return;
    }
    m_flags |= kObjectFlagHidden;
    m_fade.value = 0.0f;
    m_fade.flags &= ~(kPlantFlagSwinging | kPlantFlagFadingIn | kPlantFlagFadingOut);
    // Without stay-hidden the plant leaves the scene; with it, the plant stays hidden and may grow
    // back.
    if ((m_fade.flags & kPlantFlagStayHidden) == 0)
        hideAndRemove(false);
    if ((m_fade.flags & kPlantFlagGrowBack) != 0) {
        // The delay before growing back is kept in the fade value.
        if ((m_fade.flags & kPlantFlagEaten) != 0) {
            m_fade.flags &= ~kPlantFlagEaten;
            m_fade.value = randomFloatRange(kGrowBackEatenMin, kGrowBackEatenMax);
        } else if ((m_fade.flags & kPlantFlagBees) != 0) {
            m_fade.flags &= ~kPlantFlagBees;
            m_fade.value = kGrowBackBees;
        } else {
            m_fade.value = randomFloatRange(kGrowBackMin, kGrowBackMax);
        }
        zeroBendArrays();
    }
}

// Returns true only when nothing is left to do: no fade, no swing and no grow-back wait.
bool APlant::postLoadUpdate(float dt)
{
    if (isFading())
        updateFade(dt);
    if (isSwinging()) {
        updateSwing(dt);
        if (isSwinging())
            return false;
    }
    if (isFading())
        return false;
    if ((m_fade.flags & kPlantFlagGrowBack) == 0)
        return true;
    // The wait counts down in the fade value, so a 5 s wait at dt 0.5 ends on the tenth call.
    m_fade.value -= dt;
    if (m_fade.value > 0.0f)
        return false;
    zeroBendArrays();
    m_fade.flags &= ~kPlantFlagGrowBack;
    m_flags &= ~kObjectFlagHidden;
    // Swinging for the moment, so that the fade in does not ask for the list the
    // plant is on already.
    m_fade.flags |= kPlantFlagSwinging;
    // fadeIn then starts fresh from a tenth of full size, and returning false keeps the plant on
    // the list for that fade.
    m_fade.value = 0.0f;
    fadeIn();
    m_fade.flags &= ~kPlantFlagSwinging;
    return false;
}

bool APlant::finishFade()
{
    // Ends any fade or grow-back wait at once: a growing or waiting plant is shown at full size,
    // and a shrinking one is hidden.
    if ((m_fade.flags & kPlantFlagGrowBack) != 0 || isFadingIn()) {
        m_flags &= ~kObjectFlagHidden;
        // A saved radius of 0 is not applied.
        if (m_fade.fullRadius > 0.0f)
            m_body.radius = m_fade.fullRadius;
        m_fade.flags &= ~(kPlantFlagFadingIn | kPlantFlagFadingOut | kPlantFlagGrowBack);
        m_fade.value = 1.0f;
        // A plant whose fade lowered its body kind gets the soft kind back.
        if ((m_fade.flags & kPlantFlagKindLowered) != 0 && m_body.kind == kStaticSoftSmall)
            m_body.kind = kStaticSoft;
        return !isSwinging();
    }
    if (isFadingOut()) {
        m_fade.flags &= ~(kPlantFlagFadingIn | kPlantFlagFadingOut);
        m_fade.value = 0.0f;
        m_body.radius = m_fade.fullRadius;
        m_flags |= kObjectFlagHidden;
        if ((m_fade.flags & kPlantFlagStayHidden) == 0)
            hideAndRemove(false);
    }
    return false;
}

// [SECTION] Messages

void APlant::onMessage(int32_t code)
{
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    switch (code) {
    case SceneryMessage::kFadeAway:
        // Objects marked not to fade ignore this message. The keep-when-faded flag decides whether
        // the plant stays in the scene hidden or is removed after fading.
        if ((m_flags & kObjectFlagNoFade) != 0)
            return;
        if ((m_flags & kObjectFlagKeepWhenFaded) != 0)
            m_fade.flags |= kPlantFlagStayHidden;
        else
            m_fade.flags &= ~kPlantFlagStayHidden;
        fadeOut();
        return;
    case SceneryMessage::kDestroyed:
        onDestroyed();
        return;
    case SceneryMessage::kTouch: {
        if (sender == nullptr)
            return;
        const glm::vec2 d = glm::vec2(m_position) - glm::vec2(sender->m_position);
        const float distance = glm::length(d);
        // Example: a sender 100 units away gives 2e7/100 = 2e5, and one 10 units away counts as 20
        // and gives 1e6, pushing straight away from the sender. A sender on the same spot gives no
        // push.
        if (distance > 0.0f) {
            m_segment->setImpulseSource(nullptr);
            applyImpulse(kTouchStrength / std::max(distance, kTouchMinDistance), d / distance);
        }
        return;
    }
    case SceneryMessage::kShake:
    case SceneryMessage::kShakeLightly:
        if ((m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0 || isFading())
            return;
        shake(code == SceneryMessage::kShake ? kShakeStrength : kLightShakeStrength);
        return;
    // Appear unhides first, so the fade in is seen from its start.
    case SceneryMessage::kAppear:
        m_flags &= ~kObjectFlagHidden;
        fadeIn();
        return;
    case SceneryMessage::kFadeAndHide:
        if ((m_flags & kObjectFlagNoFade) != 0)
            return;
        // The plant always stays in the scene after this fade.
        m_fade.flags |= kPlantFlagStayHidden;
        fadeOut();
        return;
    default:
        AStaticObject::onMessage(code);
        return;
    }
}

void APlant::onDestroyed()
{
    if ((m_flags & kObjectFlagNoFade) != 0) {
        // Jump objects only shake.
        if (!isSwinging() && (m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) == 0 && !isFading())
            shake(kShakeStrength);
        return;
    }
    if ((m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0 || isFading())
        return;
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    if (sender != nullptr) {
        // A bee swarm plays the bee sound and makes the wait before growing back 5 s, unless the
        // plant was eaten.
        if (sender->m_typeId == kTypeIdBeeSwarm) {
            m_fade.flags |= kPlantFlagBees;
            playScenerySound(kBeeSound, 1.0f, glm::vec2(m_position), getHeight(), false);
        }
        // A ground object flattened by the avatar passes its position to the achievements' circle
        // tracking.
        if (m_typeId == SceneryType::kGroundObject && sender->m_typeId == kTypeIdAvatar) {
            if (ASaveSlotManager* slots = ASaveSlotManager::instance())
                slots->achievements().trackCircles(glm::vec2(m_position));
        }
        releaseHiddenAnimal(*sender);
    }
    // A destroyed plant always stays in the scene, hidden, and grows back after its wait.
    m_fade.flags |= kPlantFlagStayHidden | kPlantFlagGrowBack;
    fadeOut();
}

void APlant::releaseHiddenAnimal(AGameObject& sender)
{
    const float base = (m_fade.flags & kPlantFlagEaten) != 0 ? kAnimalChanceEaten : kAnimalChance;
    const float chance = base * chanceFactorOf(m_typeId);
    // The chance is in percent, and an animal is placed only when there is a segment to spawn it
    // in.
    if (!(randomPercent() < chance) || m_segment == nullptr)
        return;
    const char* animal = hiddenAnimalOf(m_typeId);
    // A destroyer that is not a mover leaves the animal at the plant's own spot.
    glm::vec2 at(m_position);
    // Behind the destroyer: against its heading (movers have one).
    if (const auto* mover = dynamic_cast<const AMovingObject*>(&sender))
        at -= kAnimalBehind * glm::vec2(std::cos(mover->m_heading), std::sin(mover->m_heading));
    spawnSceneryObject(*m_segment, animal, at, this, SceneryMessage::kAppear);
}
