// The static object base and the helpers the scenery classes share (see
// static_object.h).
#include "scenery/static_object.h"

#include "core/color_grid.h"
#include "core/log.h"
#include "core/paths.h"
#include "gameflow/audio_mgr.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/object_helpers.h"
#include "platform/analytics.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "render/static_group.h"
#include "scenery/scenery_codes.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The morph.
constexpr const char* kMorphAnimation = "data/particles/vaporize/09";
// onMessage adds an independent draw in [-1, 1] to x and to y, so the replacement lands at most
// one unit off in each axis.
constexpr float kMorphJitter = 1.0f;        // units: the replacement's offset in x and y, +- this
constexpr float kMorphPuffRadius = 50.0f;   // units around the object
constexpr float kMorphPuffHeight = 150.0f;  // depth of the puffs
constexpr int32_t kMorphPuffs = 2;
// Descriptor names that morphTarget hands to createGameObjectByName: a large or medium rock
// becomes the first, and a bush whose colour table name holds "bushround3" becomes the second.
constexpr const char* kRockToBush = "bushround_pink";
constexpr const char* kBushToRock = "rocklarge";

// The rock look.
constexpr float kRockScaleMin = 0.9f;
constexpr float kRockScaleMax = 1.0f;

// Colours and heights.
constexpr Color kNoPaletteAtHeight = kColorMagenta; // answer of getColorAtHeight without a look

// Fades.
constexpr float kFadeEndDistance = 0.001f;  // the fade ends when the value was this near its target
// With speed 0.05 and dt 1/60, a fade in from 0.1 has d = 0.9, so it moves 0.9 x 0.05 = 0.045;
// once within 0.5 of the target it moves a constant 0.025 (half the speed) per 1/60 s until it is
// clamped onto the target.
constexpr float kFadeFastDistance = 0.5f;   // farther than this the step is proportional
constexpr float kFadeStepsPerSecond = 60.0f;
constexpr float kFadeLowerBelow = 0.25f;    // value below which a fading body lets movers through
// fadeOut draws its speed from the global generator, while fadeIn draws from the segment's
// generator when there is a segment.
constexpr float kFadeOutSpeedMin = 0.015f;
constexpr float kFadeOutSpeedMax = 0.075f;
constexpr float kFadeInSpeedMin = 0.055f;
constexpr float kFadeInSpeedMax = 0.075f;
// A fade in starts at a tenth, so the object reappears at a tenth of its full radius and scale.
constexpr float kFadeInStart = 0.1f;

// Jump objects.
constexpr float kJumpClearSoftRadius = 300.0f;  // units
constexpr float kJumpClearCylinderDrop = 20.0f; // the cylinder starts this far below the object
constexpr float kJumpClearCylinderRadius = 80.0f;
constexpr float kJumpClearCylinderHeight = 200.0f;

// The music tracks during which objects make no sound.
constexpr uint32_t kSilentTrackCredits = 14;
constexpr uint32_t kSilentTrackMainMenu = 15;

// Each call asks for the singleton again, and every caller checks it for null before use.
XKResourceMgr* resources()
{
    return XKResourceMgr::instance();
}

} // namespace

// [SECTION] Shared helpers

std::string twoDigitString(int32_t n)
{
    // Only 0..9 are padded, so negative numbers keep their sign unpadded (-3 gives "-3").
    std::string text = std::to_string(n);
    return n >= 0 && n <= 9 ? "0" + text : text;
}

int32_t randomVariant(XKRandom& random, int32_t lo, int32_t hi)
{
    // The span is formed in unsigned arithmetic; lo = 3, hi = 5 gives span 3, and a word of 10
    // yields 3 + 10 % 3 = 4. Span 0 occurs only when hi - lo + 1 wraps, the full 2^32 range.
    const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
    const uint32_t word = random.nextUInt32();
    return static_cast<int32_t>(static_cast<uint32_t>(lo) + (span == 0 ? word : word % span));
}

XKStaticGroup* loadRandomStaticGroup(const std::string& name, int32_t lo, int32_t hi, AWorldSegment* segment)
{
    if (segment == nullptr || resources() == nullptr)
        return nullptr;
    // Exactly one word of the segment's generator is drawn, so each load shifts every later draw
    // from that generator.
    const int32_t n = randomVariant(segment->m_random, lo, hi);
    return resources()->getStaticGroup(name + twoDigitString(n));
}

bool linesCross(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c)
{
    // s1 and s2 are signed areas giving the sides of c and b relative to the line through p and a;
    // a product of at most zero puts them on opposite sides.
    const float s1 = (p.x - c.x) * (a.y - c.y) - (a.x - c.x) * (p.y - c.y);
    const float s2 = (p.x - b.x) * (a.y - b.y) - (a.x - b.x) * (p.y - b.y);
    // s3 is the side of p relative to the line b-c, and s4, formed from the other three, equals
    // the side of a (p=(0,0), a=(2,0), b=(1,-1), c=(1,1) gives s3 = 2, s4 = -2).
    const float s3 = (b.x - p.x) * (c.y - p.y) - (b.y - p.y) * (c.x - p.x);
    const float s4 = s3 + s2 - s1;
    // The 1e-8 bound instead of zero lets a zero area, that is touching or collinear ends, count
    // as crossing.
    return s1 * s2 < 1e-8f && s3 * s4 < 1e-8f;
}

float randomSign()
{
    // Uses the global generator, so the segment's sequence is untouched.
    return randomFloat01() >= 0.5f ? 1.0f : -1.0f;
}

bool segmentRandomBool(AWorldSegment& segment)
{
    return segment.m_random.float01() < 0.5f;
}

bool getSegmentColorScheme(const AWorldSegment* segment, XKColorGrid& out)
{
    if (segment == nullptr)
        return false;
    const XKImage* image = segment->m_colorScheme.image;
    if (image == nullptr || !image->hasPixels() || image->m_width <= 0 || image->m_height <= 0)
        return false;
    // The pixel buffer is read as 32-bit colours with a row stride equal to the width.
    out.set(reinterpret_cast<const uint32_t*>(image->m_pixels), image->m_width, image->m_height, image->m_width);
    return true;
}

const uint32_t* findPaletteRow(const XKColorTable& table, uint32_t row, const AWorldSegment* segment)
{
    XKColorGrid scheme;
    if (!getSegmentColorScheme(segment, scheme))
        return nullptr;
    // The whole row must lie in the image: the table's rectangle comes from a file.
    return getPaletteRow(table, static_cast<int32_t>(row), &scheme);
}

void playScenerySound(const char* name, float volume, glm::vec2 position, float height, bool useAvatarHeight)
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    // Sounds are dropped while either silent track plays, before the sound name is looked at.
    if (audio == nullptr || audio->getTrack() == kSilentTrackCredits || audio->getTrack() == kSilentTrackMainMenu)
        return;
    audio->playSfxAt(name, volume, position, height, useAvatarHeight);
}

void addSceneryDesignEvent(const std::string& a, const std::string& b, const std::string& c)
{
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent(a, b, c);
}

std::string segmentLevelName(const AWorldSegment* segment)
{
    return segment != nullptr ? getFileBaseName(segment->getLevelDefinitionName()) : std::string();
}

AGameObject* spawnSceneryObject(AWorldSegment& segment, const std::string& descName, glm::vec2 position,
    AGameObject* sender, int32_t message)
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr)
        return nullptr;
    AGameObject* object = registry->createGameObjectByName(descName, position, &segment, "");
    if (object == nullptr)
        return nullptr;
    if (!segment.addObject(object, false)) {
        delete object; // no list holds it
        return nullptr;
    }
    // The sender is stored on the segment before onMessage, so the new object can read it back
    // (JumpObject::touchSender does so through getMessageSender).
    if (message != 0) {
        segment.setMessageSender(sender);
        object->onMessage(message);
    }
    return object;
}

// [SECTION] Jump objects

namespace JumpObject {

void markAtSetup(AGameObject& object)
{
    // These flags make fadeOut-style clearing and fading leave the object alone; the post-load
    // request later calls back to clearAround.
    object.m_flags |= kObjectFlagNoFade | kObjectFlagKeepWhenFaded;
    if (object.m_segment != nullptr)
        object.m_segment->requestRunOncePostLoad(&object);
}

void clearAround(AGameObject& object, bool withCylinder)
{
    AWorldSegment* segment = object.m_segment;
    if (segment == nullptr)
        return;
    // The vec2 drops z, which is used separately as the cylinder's reference height.
    const glm::vec2 position(object.m_position);
    if (withCylinder) {
        segment->clearSceneryInCircle(position, object.m_position.z - kJumpClearCylinderDrop,
            kJumpClearCylinderRadius, kJumpClearCylinderHeight);
    }
    segment->clearSoftSceneryInRadius(position, kJumpClearSoftRadius);
}

AGameObject* touchSender(const AGameObject& object)
{
    return object.m_segment != nullptr ? object.m_segment->getMessageSender() : nullptr;
}

bool requestJump(AGameObject& object, AGameObject& sender)
{
    return sender.request(&object, SceneryMessage::kJump);
}

void reportJump(AGameObject& object, const std::string& a, const std::string& b, const std::string& c)
{
    if (object.m_segment != nullptr)
        object.m_segment->addTrackedObject(&object);
    addSceneryDesignEvent(a, b, c);
}

} // namespace JumpObject

// [SECTION] The static object

AStaticObject::~AStaticObject()
{
    // The group and table are released only when the manager exists; the pointers are nulled
    // either way.
    if (XKResourceMgr* manager = resources()) {
        manager->releaseStaticGroup(m_staticGroup);
        manager->releaseColorTable(m_colorTable);
    }
    m_staticGroup = nullptr;
    m_colorTable = nullptr;
    m_palette = nullptr;
}

void logMissingAssets(const char* message, const std::string& name)
{
    XKResourceMgr* manager = resources();
    // Without a manager every failure is logged; otherwise reportFailedLoad decides, once per
    // name.
    if (manager == nullptr || manager->reportFailedLoad(name))
        logError("%s %s\n", message, printableForLog(name).c_str());
}

XKStaticGroup* AStaticObject::loadStaticGroup(const AGameObjectDesc& desc)
{
    if (resources() == nullptr)
        return nullptr;
    // The previous instance is released first, so repeated loads do not hold two groups.
    resources()->releaseStaticGroup(m_staticGroup);
    // With p1 = 1 and p2 = 3 and graphics "rock", one of "rock01".."rock03" is loaded; with no
    // segment the random path yields null.
    if (desc.m_p1 != 0 || desc.m_p2 != 0)
        m_staticGroup = loadRandomStaticGroup(desc.m_graphics, desc.m_p1, desc.m_p2, m_segment);
    else
        m_staticGroup = resources()->getStaticGroup(desc.m_graphics);
    return m_staticGroup;
}

void AStaticObject::pickPaletteRow(const AGameObjectDesc& desc)
{
    if (resources() == nullptr || m_segment == nullptr)
        return;
    resources()->releaseColorTable(m_colorTable);
    m_colorTable = resources()->getColorTable(desc.m_colors);
    m_palette = nullptr;
    if (m_colorTable == nullptr)
        return;
    // Clamping the row count to at least 1 keeps the modulo from dividing by zero; with 4 rows and
    // a word of 10 the row is 2. No word is drawn when the table is missing.
    const uint32_t rows = static_cast<uint32_t>(std::max(m_colorTable->getH(), 1));
    m_paletteRow = m_segment->m_random.nextUInt32() % rows;
    m_palette = findPaletteRow(*m_colorTable, m_paletteRow, m_segment);
}

bool AStaticObject::setupGraphicsSeeded(uint32_t seed)
{
    bool mirrored = false;
    // The draw order is fixed: scale, then the group's angle and scale draws, then the mirror; the
    // same seed therefore gives the same look.
    drawSeededLook(seed, [&](XKRandom& random) {
        const float scale = random.floatRange(kRockScaleMin, kRockScaleMax);
        if (m_staticGroup != nullptr) {
            m_staticGroup->randomizeAngleAndScale(scale, scale, random);
        } else {
            random.nextUInt32(); // the angle and the scale, so that the mirror draw stays fourth
            random.nextUInt32();
        }
        mirrored = random.float01() < 0.5f;
    });
    return mirrored;
}

int32_t AStaticObject::paletteWidth() const
{
    // Zero whenever the table or the palette is missing, which makes every palette lookup fall
    // back to white.
    return m_colorTable != nullptr && m_palette != nullptr ? m_colorTable->getW() : 0;
}

uint32_t AStaticObject::paletteColor(size_t layer) const
{
    const int32_t width = paletteWidth();
    // A negative width clamps to 0, so the index test cannot pass.
    return layer < static_cast<size_t>(std::max(width, 0)) ? m_palette[layer] : kColorWhite.packed();
}

Color AStaticObject::getColorAtHeight(float height) const
{
    if (m_staticGroup == nullptr || m_palette == nullptr || m_staticGroup->getEntries().empty())
        return kNoPaletteAtHeight;
    const auto& entries = m_staticGroup->getEntries();
    // The top layer is the default, used for heights at or below zero and for heights above every
    // layer.
    size_t layer = entries.size() - 1;
    if (height > 0.0f) {
        for (size_t i = 0; i < entries.size(); ++i) {
            // Picks the first layer whose depth offset exceeds the height: offsets 0, 10, 20 give
            // layer 1 for height 5, layer 2 for 25, and layer 2 for 0.
            if (entries[i].depthOffset > height) {
                layer = i;
                break;
            }
        }
    }
    return Color::fromPacked(paletteColor(layer));
}

Color AStaticObject::getLastColor() const
{
    const int32_t width = paletteWidth();
    // A row of one colour counts as no colour here and gives white.
    return width >= 2 ? Color::fromPacked(m_palette[width - 1]) : kColorWhite;
}

Color AStaticObject::getRandomColor()
{
    const int32_t width = paletteWidth();
    if (width <= 0 || width == 1)
        return kColorWhite;
    return Color::fromPacked(m_palette[randomIntMod(static_cast<uint32_t>(width))]);
}

float AStaticObject::getHeight() const
{
    // Groups of fewer than two layers report the default height instead of a layer offset.
    if (m_staticGroup == nullptr || m_staticGroup->getEntries().size() < 2)
        return kDefaultObjectHeight;
    return m_staticGroup->getEntries().back().depthOffset;
}

// [SECTION] Morph

const char* AStaticObject::morphTarget() const
{
    // Rocks are tested by the name of the first layer's image, bushes by the colour table's name.
    if (m_typeId == SceneryType::kRock && m_staticGroup != nullptr && !m_staticGroup->getEntries().empty()) {
        const XKImage* image = m_staticGroup->getEntries().front().getImage();
        if (image != nullptr &&
            (image->m_name.find("rocks/large") != std::string::npos ||
                image->m_name.find("rocks/medium") != std::string::npos))
            return kRockToBush;
    }
    if (m_typeId == SceneryType::kBush && m_colorTable != nullptr &&
        m_colorTable->getName().find("bushround3") != std::string::npos)
        return kBushToRock;
    return nullptr;
}

void AStaticObject::onMessage(int32_t code)
{
    if (code != SceneryMessage::kMorph || m_segment == nullptr)
        return;
    // Removed, hidden or protected objects do not morph, which also stops a second morph of the
    // same object.
    if ((m_flags & (kObjectFlagRemoved | kObjectFlagHidden | kObjectFlagsProtected)) != 0)
        return;
    const char* target = morphTarget();
    if (target == nullptr)
        return;
    // Hidden at once so it stops drawing before its removal is processed.
    m_flags |= kObjectFlagHidden;
    const float x = m_position.x + randomFloatRange(-kMorphJitter, kMorphJitter);
    const float y = m_position.y + randomFloatRange(-kMorphJitter, kMorphJitter);
    if (AObjectDescManager* registry = AObjectDescManager::instance()) {
        if (AGameObject* replacement = registry->createGameObjectByName(target, {x, y}, m_segment, "")) {
            if (!m_segment->addObject(replacement, false))
                delete replacement; // the AGOT fits no list (logged)
            // The puffs follow whenever a replacement was created, even when it could not be
            // added.
            spawnEffect(SceneryMessage::kMorph);
        }
    }
    // Removal happens even when no replacement was made, except while the segment is torn down.
    if (!m_segment->isTearingDown())
        m_segment->removeObject(this);
}

void AStaticObject::spawnEffect(int32_t code)
{
    if (code != SceneryMessage::kMorph || m_segment == nullptr || resources() == nullptr)
        return;
    // The pre-loader of the always-needed objects holds the animation; this only
    // borrows it for the spawns.
    XKImageAnimation* animation = resources()->getImageAnimation(kMorphAnimation);
    if (animation == nullptr)
        return;
    // The puffs take the palette's last colour, or white with fewer than two colours.
    const uint32_t color = getLastColor().packed();
    for (int32_t i = 0; i < kMorphPuffs; ++i) {
        m_segment->m_particles.spawnAnimationInCircle(animation, glm::vec2(m_position), kMorphPuffHeight, color, 0.0f,
            kMorphPuffRadius, 1.0f, 1.0f);
    }
    animation->release();
}

// [SECTION] Fades

bool AStaticObject::stepFade(float dt, const AFadeRules& rules)
{
    const bool out = isFadingOut();
    const float target = out ? 0.0f : 1.0f;
    // d is taken before the step, so the fade reports its end on the call after the value came
    // within 0.001 of the target.
    const float d = target - m_fade.value;
    float step = std::fabs(d) >= kFadeFastDistance ? d * m_fade.speed * dt * kFadeStepsPerSecond
                                                   : std::copysign(m_fade.speed * 0.5f * dt * kFadeStepsPerSecond, d);
    // Clamping keeps a large dt from overshooting: the value lands exactly on 0 or 1.
    if (std::fabs(step) > std::fabs(d))
        step = d; // stops at the target
    m_fade.value += step;
    // The collision radius follows the value, shrinking with the drawn object.
    m_body.radius = m_fade.fullRadius * m_fade.value;
    // The kind is lowered only from the shown kind, and restored only when the lowered bit says
    // the fade did it; the bit stays set after restoring.
    if (out && m_fade.value < kFadeLowerBelow && m_body.kind == rules.shownKind) {
        m_body.kind = kStaticSoftSmall;
        m_fade.flags |= rules.loweredFlag;
    } else if (!out && m_fade.value > kFadeLowerBelow && (m_fade.flags & rules.loweredFlag) != 0 &&
               m_body.kind == kStaticSoftSmall) {
        m_body.kind = rules.shownKind;
    }
    return std::fabs(d) < kFadeEndDistance;
}

void AStaticObject::hideAndRemove(bool alwaysStatic)
{
    m_flags |= kObjectFlagHidden;
    if (m_segment == nullptr || m_segment->isTearingDown())
        return;
    // m_agot decides the list unless the caller insists on the static one.
    if (alwaysStatic || m_agot == kAgotStatic)
        m_segment->removeStaticObject(this);
    else
        m_segment->removeDynamicObject(this);
}

void AStaticObject::fadeOut()
{
    // A fade out is ignored while any fade runs or once hidden; fadeIn below accepts hidden
    // objects, which is how they return.
    if (isFading() || (m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0)
        return;
    m_fade.flags |= kFadeFlagOut;
    m_fade.value = 1.0f;
    m_fade.speed = randomFloatRange(kFadeOutSpeedMin, kFadeOutSpeedMax);
    // The full radius is captured now, so the body must be at its full radius when a fade starts.
    m_fade.fullRadius = m_body.radius;
    if (m_segment != nullptr)
        m_segment->requestPostLoadUpdate(this);
}

void AStaticObject::fadeIn()
{
    if (isFading() || (m_flags & kObjectFlagRemoved) != 0)
        return;
    m_fade.flags |= kFadeFlagIn;
    m_fade.value = kFadeInStart;
    m_fade.speed = m_segment != nullptr ? m_segment->m_random.floatRange(kFadeInSpeedMin, kFadeInSpeedMax)
                                        : kFadeInSpeedMin;
    m_fade.fullRadius = m_body.radius;
    if (m_segment != nullptr)
        m_segment->requestPostLoadUpdate(this);
}

void AStaticObject::updateFade(float dt)
{
    const bool out = isFadingOut();
    // The rock rules: the shown kind is kStatic and the lowered bit is kRockFadeFlagLowered.
    if (!stepFade(dt, {kStatic, kRockFadeFlagLowered}))
        return;
    // The full radius is restored at either end; after a fade out the object is hidden, so its
    // size no longer shows.
    m_body.radius = m_fade.fullRadius;
    m_fade.flags &= ~(kFadeFlagIn | kFadeFlagOut);
    if (out) {
        m_fade.value = 0.0f;
        m_flags |= kObjectFlagHidden;
        if ((m_fade.flags & kFadeFlagKeepHidden) == 0)
            hideAndRemove(true);
    } else {
        m_fade.value = 1.0f;
    }
}

bool AStaticObject::finishFade()
{
    if (isFadingIn()) {
        // Only a fade in returns true; a finished fade out and no fade at all both return false.
        m_flags &= ~kObjectFlagHidden;
        m_fade.flags &= ~(kFadeFlagIn | kFadeFlagOut);
        m_fade.value = 1.0f;
        m_body.radius = m_fade.fullRadius;
        if ((m_fade.flags & kRockFadeFlagLowered) != 0 && m_body.kind == kStaticSoftSmall)
            m_body.kind = kStatic;
        return true;
    }
    if (isFadingOut()) {
        // Ends as the fade would: hidden, and out of the scene unless it was asked to stay.
        m_fade.flags &= ~(kFadeFlagIn | kFadeFlagOut);
        m_fade.value = 0.0f;
        m_body.radius = m_fade.fullRadius;
        m_flags |= kObjectFlagHidden;
        if ((m_fade.flags & kFadeFlagKeepHidden) == 0)
            hideAndRemove(false);
    }
    return false;
}

// [SECTION] Drawing

void AStaticObject::drawGroup(const XKStaticGroup& group, const uint32_t* palette, int32_t paletteWidth,
    glm::vec2 position, float depthBase, const DrawStyle& style) const
{
    const auto& entries = group.getEntries();
    // Without a palette every layer is drawn white.
    const size_t colors = palette != nullptr ? static_cast<size_t>(std::max(paletteWidth, 0)) : 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const XKImage* image = entries[i].getImage();
        if (image == nullptr)
            continue;
        // Bend offsets are scaled like the layers; layers past the bend span sit at the plain
        // position.
        const glm::vec2 at = i < style.bend.size() ? position + style.scale * style.bend[i] : position;
        const float angle = style.turn + entries[i].angle;
        const float scale = style.scale * entries[i].scale;
        const float depth = depthBase + style.scale * entries[i].depthOffset;
        // The white pass ignores the palette entirely.
        if (style.white) {
            if (style.mirrored)
                image->drawMirroredWhite(at, angle, scale, depth);
            else
                image->drawWhite(at, angle, scale, depth);
            continue;
        }
        const uint32_t color = i < colors ? palette[i] : kColorWhite.packed();
        if (style.mirrored)
            image->drawMirrored(at, angle, scale, depth, color);
        else
            image->draw(at, angle, scale, depth, color);
    }
}

// [SECTION] Look block

bool AStaticObject::serializeLook(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The record must reach past the end of the look block (offset 52 plus 8 bytes).
    if (resources() == nullptr || record.size() < kLookRecordOffset + kLookRecordSize)
        return false;
    ASceneryLook look;
    look.staticGroup = m_staticGroup;
    look.colorTable = m_colorTable;
    // The row is cut to 16 bits: row 70000 would be stored as 4464.
    look.paletteRow = static_cast<uint16_t>(m_paletteRow);
    return ::serializeLook(look, record.subspan(kLookRecordOffset, kLookRecordSize), strings, *resources());
}

bool AStaticObject::deserializeLook(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (resources() == nullptr || record.size() < kLookRecordOffset + kLookRecordSize)
        return false;
    ASceneryLook look;
    // The current group and table go in, and the members take back whatever the reader leaves in
    // the look, even when reading fails.
    look.staticGroup = m_staticGroup;
    look.colorTable = m_colorTable;
    XKColorGrid scheme;
    const bool hasScheme = getSegmentColorScheme(m_segment, scheme);
    const bool read = ::deserializeLook(look, record.subspan(kLookRecordOffset, kLookRecordSize), strings,
        hasScheme ? &scheme : nullptr, *resources());
    m_staticGroup = look.staticGroup;
    m_colorTable = look.colorTable;
    if (!read)
        return false;
    // The row and palette change only after a successful read; without a scheme findPaletteRow
    // gives a null palette.
    m_paletteRow = look.paletteRow;
    m_palette = m_colorTable != nullptr ? findPaletteRow(*m_colorTable, m_paletteRow, m_segment) : nullptr;
    return true;
}
