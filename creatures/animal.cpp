// The animal base (see animal.h): construction and set-up, the palette and colour
// queries, effects and sounds, the record head and the bent body.
#include "creatures/animal.h"

#include "core/geometry_2d.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/animal_proxy.h"
#include "creatures/creature_codes.h"
#include "gameflow/audio_mgr.h"
#include "objects/data_name.h"
#include "objects/game_object_desc.h"
#include "objects/object_classes.h"
#include "objects/state_machine.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "scenery/static_object.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Record positions lie far inside this (world units); beyond it, or not a number,
// the field is damaged.
constexpr float kRecordCoordinateLimit = 1.0e8f;
// The scale read back from a record is held within [0.01, 100]; a value outside that range, or not
// a number, is read as 1 in deserializePalette.
constexpr float kRecordScaleMin = 0.01f;
constexpr float kRecordScaleMax = 100.0f;

// The class table's name of the animal's class, for error lines.
const char* classNameOf(int32_t classId)
{
    // An id with no entry in the class table yields "Animal", so every error line still names
    // something.
    const AObjectClassEntry* entry = findObjectClass(classId);
    return entry != nullptr ? entry->name : "Animal";
}

} // namespace

// [SECTION] Bent body

AAnimalBend bendAnimalBody(glm::vec2 position, float heading, float neckBend, bool mirrored, float length)
{
    // A mirrored body bends the other way, so the bend is negated before it is clamped to 0.375 pi
    // either side. At the full limit the body shortens to cos(0.65 x 1.178), about 0.72 of its
    // length.
    const float e = clampFloat(mirrored ? -neckBend : neckBend, -kAnimalNeckDrawLimit, kAnimalNeckDrawLimit);
    const float a = heading;
    const float k = std::cos(kAnimalNeckBodyShare * e) * length;
    const glm::vec2 along{std::cos(a), std::sin(a)};
    // The neck direction is the heading turned back by the bend, and the turned direction by twice
    // the bend. The turned direction becomes the direction of the far end.
    const glm::vec2 neck{std::cos(a - e), std::sin(a - e)};
    const glm::vec2 turned{std::cos(a - 2.0f * e), std::sin(a - 2.0f * e)};
    AAnimalBend bend;
    bend.bodyLength = length;
    // Unmirrored, the front stays at the position and the back hangs behind it along the neck.
    // Mirrored, the back is placed a full length behind along the heading and the front is reached
    // from it, so the other end stays fixed.
    if (!mirrored) {
        bend.front = position;
        bend.frontDirection = along;
        bend.back = position - k * neck;
        bend.backDirection = turned;
    } else {
        bend.back = position - length * along;
        bend.backDirection = along;
        bend.front = bend.back + k * neck;
        bend.frontDirection = turned;
    }
    // The midpoint is the control point for a straight body, and it is kept when the intersection
    // reports no hit.
    bend.control = 0.5f * (bend.front + bend.back);
    // The two end lines are intersected only when they differ by more than about 1.8 degrees (dot
    // 0.9995). Nearly parallel lines would meet very far away or not at all.
    if (glm::dot(bend.frontDirection, bend.backDirection) <= kAnimalParallelDot) {
        // The intersection works in its arguments: it gets copies.
        glm::vec2 origin = bend.front;
        glm::vec2 ahead = bend.front + bend.frontDirection;
        glm::vec2 tail = bend.back;
        glm::vec2 tailAhead = bend.back + bend.backDirection;
        glm::vec2 hit{0.0f};
        // The control point becomes the place where the front's line, through its point and one
        // step ahead, meets the back's line.
        if (intersectRaySegment(origin, ahead, tail, tailAhead, hit))
            bend.control = hit;
    }
    return bend;
}

// [SECTION] Construction and set-up

AAnimal::AAnimal()
{
    // Each animal draws its own offset in [-0.1, 0.1) from the global generator. It is added to z
    // for the body, its shadow and the walk particles.
    m_depthJitter = randomFloatRange(-kAnimalDepthJitter, kAnimalDepthJitter);
    m_threatCandidates.reserve(kAnimalThreatReserve);
}

AAnimal::~AAnimal()
{
    // The second body is not owned here; it is only told that it no longer has an animal.
    if (m_proxyBody != nullptr)
        m_proxyBody->attachTo(nullptr);
    releaseColorTable();
    // The loop covers both effect pointers. Each one held is released once, and both end up null.
    for (XKImageAnimation** effect : {&m_freezeEffect, &m_vaporizeEffect}) {
        if (*effect != nullptr)
            (*effect)->release();
        *effect = nullptr;
    }
}

void AAnimal::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // The root set-up runs first. The spawn point recorded next is the height check's fallback.
    AMovingObject::setup(desc, position, segment);
    m_spawnPoint = position;
    m_flags |= kObjectFlagCreature;
    // loadEffects fetches only effects not held yet, so calling set-up again takes no second
    // reference.
    loadEffects();
}

void AAnimal::loadEffects()
{
    // Without a resource manager the effects stay null, and emitParticle then does nothing.
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return;
    if (m_freezeEffect == nullptr)
        m_freezeEffect = resources->getImageAnimation(kAnimalFreezeEffect);
    if (m_vaporizeEffect == nullptr)
        m_vaporizeEffect = resources->getImageAnimation(kAnimalVaporizeEffect);
}

std::string AAnimal::graphicsFolder(const AGameObjectDesc& desc, const char* fallback)
{
    if (desc.m_graphics.empty()) {
        logError("Animal descriptor %s gives no graphics, %s taken.\n", desc.m_name.c_str(), fallback);
        return fallback;
    }
    // A name leading out of the data folder is refused like an empty one, and the caller's
    // fallback folder is used instead.
    if (!isConfinedDataName(desc.m_graphics)) {
        logError("Animal descriptor %s gives graphics outside the data folder, %s taken.\n", desc.m_name.c_str(),
            fallback);
        return fallback;
    }
    return desc.m_graphics;
}

// [SECTION] Palette and colours

void AAnimal::releaseColorTable()
{
    // The table goes back through the resource manager when one exists, and is otherwise released
    // directly. The palette pointed into that table, so it is cleared too.
    if (m_colorTable != nullptr) {
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            resources->releaseColorTable(m_colorTable);
        else
            m_colorTable->release();
    }
    m_colorTable = nullptr;
    m_palette = nullptr;
}

void AAnimal::choosePalette(const AGameObjectDesc& desc)
{
    // Any earlier table is given back first, and the row is reset so that every early return
    // leaves row 0 and no palette.
    releaseColorTable();
    m_paletteRow = 0;
    if (desc.m_colors.empty() || !isConfinedDataName(desc.m_colors)) {
        logError("Animal descriptor %s names no usable colour table (colors=%s); it stays uncoloured.\n",
            desc.m_name.c_str(), desc.m_colors.c_str());
        return;
    }
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return;
    m_colorTable = resources->getColorTable(desc.m_colors);
    if (m_colorTable == nullptr)
        return;
    // A table reporting a height of 0 or less counts as one row, so the modulo below never divides
    // by zero. For example, 4 rows and a draw of 11 give row 3.
    const uint32_t rows = m_colorTable->getH() > 0 ? static_cast<uint32_t>(m_colorTable->getH()) : 1u;
    // The row comes from the segment's own generator; without a segment it is row 0.
    m_paletteRow = m_segment != nullptr ? static_cast<int32_t>(m_segment->m_random.nextUInt32() % rows) : 0;
    updatePalette();
}

void AAnimal::updatePalette()
{
    // The palette is looked up again in the current segment's scheme, so this is called again
    // whenever the segment changes.
    m_palette = m_colorTable != nullptr
        ? findPaletteRow(*m_colorTable, static_cast<uint32_t>(m_paletteRow), m_segment)
        : nullptr;
}

std::span<const uint32_t> AAnimal::paletteRow() const
{
    // A table width of 0 or less is treated as no row at all, which makes the colour queries
    // answer white.
    if (m_colorTable == nullptr || m_palette == nullptr || m_colorTable->getW() <= 0)
        return {};
    return {m_palette, static_cast<size_t>(m_colorTable->getW())};
}

Color AAnimal::getLastColor() const
{
    const std::span<const uint32_t> row = paletteRow();
    // For a row of 5 colours this is entry 4.
    return row.empty() ? kColorWhite : Color::fromPacked(row[row.size() - 1]);
}

Color AAnimal::getSecondLastColor() const
{
    const std::span<const uint32_t> row = paletteRow();
    return row.size() < 2 ? kColorWhite : Color::fromPacked(row[row.size() - 2]);
}

Color AAnimal::getRandomColor()
{
    const std::span<const uint32_t> row = paletteRow();
    if (row.empty())
        return kColorWhite;
    // The global generator is used here, not the segment's, which is why this query is not const.
    return Color::fromPacked(row[randomUInt32() % static_cast<uint32_t>(row.size())]);
}

// [SECTION] Animation, facing and shared states

void AAnimal::switchAnimation(ShadowedAnimation* animation)
{
    m_animation = animation;
    if (m_cursor == nullptr)
        return;
    const XKAnimationGroup* group = animation != nullptr ? animation->group : nullptr;
    m_cursor->animation = group;
    // A group with no frames gives a last index of 0 through max, so the frame is never pushed
    // below zero.
    const int32_t last = group != nullptr ? std::max(group->getFrameCount() - 1, 0) : 0;
    if (m_cursor->frame > last)
        m_cursor->frame = static_cast<uint16_t>(last);
}

bool AAnimal::isFacing(glm::vec2 point, float halfAngle) const
{
    const float bearing = std::atan2(point.y - m_position.y, point.x - m_position.x);
    // The bearing is measured relative to the heading. The bounds are strict, so a point exactly
    // at halfAngle does not count as faced.
    const float off = wrapAngleOnce(bearing - m_heading);
    return off > -halfAngle && off < halfAngle;
}

AStateCallback AAnimal::freezeState()
{
    return AStateCallback::bind(this, &AAnimal::stateFreeze);
}

AStateCallback AAnimal::dieState()
{
    return AStateCallback::bind(this, &AAnimal::stateDie);
}

AStateCallback AAnimal::deadState()
{
    return AStateCallback::bind(this, &AAnimal::stateDead);
}

void AAnimal::addSharedStates(AStateMachine& machine)
{
    // These three codes are shared by every species; the species adds its own states to the same
    // machine.
    machine.addState(CreatureState::kFreeze, freezeState());
    machine.addState(CreatureState::kDie, dieState());
    machine.addState(CreatureState::kDead, deadState());
}

// [SECTION] Update and effects

void AAnimal::update(float dt)
{
    // The state runs before exposure decays. Exposure falls at 0.5 per second and stops at zero,
    // so an exposure of 2 runs out after 4 seconds without new messages.
    if (m_stateMachine != nullptr)
        m_stateMachine->update(dt);
    m_exposure = maxZero(m_exposure - kAnimalExposureDecay * dt);
    refile();
}

void AAnimal::spawnEffect(int32_t code)
{
    // Only the freeze and transform codes produce a particle; every other code is ignored.
    if (code == CreatureCode::kFreeze)
        emitParticle(m_freezeEffect, 1.0f);
    else if (code == CreatureCode::kTransform)
        emitParticle(m_vaporizeEffect, 1.0f);
}

void AAnimal::emitParticle(const XKImageAnimation* effect, float scale)
{
    // The particle takes the base colour and is placed 88 above z.
    emitParticleAt(effect, m_baseColor, m_position.z + kAnimalEffectDepth, scale);
}

void AAnimal::emitParticleAt(const XKImageAnimation* effect, Color color, float depth, float scale)
{
    // An effect without frames is skipped just like a missing one.
    if (effect == nullptr || effect->getFrameCount() <= 0 || m_segment == nullptr)
        return;
    m_segment->m_particles.spawnAnimationRandomMirror(effect, {m_position.x, m_position.y}, depth, color.packed(),
        scale, 1.0f);
}

void AAnimal::emitWalkParticles(float dt, float spread, float forward, std::span<XKImageAnimation* const> effects)
{
    m_walkPhase += dt * kAnimalWalkPhaseRate;
    m_walkParticleShare += amountOverStep(static_cast<float>(kAnimalWalkParticles), dt);
    // Whole particles only; a share a hair below a whole one counts as whole, so
    // that 1/60 s gives exactly four.
    const int32_t count = static_cast<int32_t>(m_walkParticleShare + 1e-4f);
    // The whole particles are taken from the share and the remainder is carried to the next
    // update. The share never drops below zero.
    m_walkParticleShare = std::max(m_walkParticleShare - static_cast<float>(count), 0.0f);
    // The share has already been settled by this point, so particles owed while there is no
    // segment or no effect are dropped rather than piling up.
    if (effects.empty() || m_segment == nullptr)
        return;
    // s runs from -1 to 1, so the sideways reach swings between 0 and twice the spread. At phase
    // 0, s is -1 and every particle lies on the centre line.
    const float s = std::sin(m_walkPhase - kPi * 0.5f);
    const float reach = (s + 1.0f) * spread;
    const glm::vec2 along{std::cos(m_heading), std::sin(m_heading)};
    // This is the perpendicular at heading + pi/2; particles are scattered along it and then moved
    // `forward` along the heading.
    const glm::vec2 side{std::cos(m_heading + kPi * 0.5f), std::sin(m_heading + kPi * 0.5f)};
    const glm::vec2 at{m_position.x, m_position.y};
    for (int32_t i = 0; i < count; ++i) {
        const float offset = randomFloatRange(-reach, reach);
        const glm::vec2 position = at + side * offset + along * forward;
        // The effect and all the random values are drawn before the null check, so a null entry
        // still uses up draws from the global generator.
        const XKImageAnimation* effect = effects[randomUInt32() % static_cast<uint32_t>(effects.size())];
        const float depth = m_position.z + m_depthJitter + kAnimalWalkParticleDepth + randomFloatRange(-1.0f, 1.0f);
        const float scale = kAnimalWalkParticleScale * (1.0f + randomFloatRange(0.0f, kAnimalWalkParticleGrowth));
        const float speed = kAnimalWalkParticleSpeed + randomFloatRange(0.0f, kAnimalWalkParticleSpeedSpread);
        if (effect == nullptr || effect->getFrameCount() <= 0)
            continue;
        m_segment->m_particles.spawnWithVelocity(kParticleAnimLifetime | kParticleCastsShadow, position, depth,
            m_heading + kPi * 0.5f, scale, {0.0f, 0.0f}, 0.0f, kAnimalWalkParticleLifetime, speed,
            m_baseColor.packed(), effect);
    }
}

void AAnimal::playSound(const char* name) const
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    // No sound plays while the credits or main-menu track is playing, or when there is no audio
    // manager.
    if (audio == nullptr || audio->getTrack() == kTrackCredits || audio->getTrack() == kTrackMainMenu)
        return;
    audio->playSfx(name, 1.0f, {m_position.x, m_position.y}, true, m_position.z);
}

// [SECTION] Record head

bool AAnimal::serializeHead(std::span<uint8_t> record, uint32_t recordSize, ASceneStringTable& strings) const
{
    const char* name = classNameOf(m_classId);
    // The size is checked before anything is written: recordSize must cover the head, and the span
    // must hold recordSize bytes.
    if (recordSize < kAnimalRecordHeadSize || record.size() < recordSize) {
        logError("%s record needs %u bytes and its head %u, got %zu; not written.\n", name,
            static_cast<unsigned>(recordSize), static_cast<unsigned>(kAnimalRecordHeadSize), record.size());
        return false;
    }
    // The whole record is zeroed first, so bytes that no writer touches read as zero. The body and
    // base parts are written before the head's own fields.
    std::memset(record.data(), 0, recordSize);
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    AAnimalRecordWriter out(record, strings, name);
    out.write<float>(kAnimalRecordHeading, m_heading);
    out.write<float>(kAnimalRecordSpawnX, m_spawnPoint.x);
    out.write<float>(kAnimalRecordSpawnY, m_spawnPoint.y);
    out.write<float>(kAnimalRecordScale, m_scale);
    // Without a table an empty name is written.
    out.writeName(kAnimalRecordColorTable, m_colorTable != nullptr ? m_colorTable->getName() : std::string(),
        ARecordIndexWidth::k16);
    // The row is clamped to [0, 65535] so that it fits the 16-bit field.
    out.write<uint16_t>(kAnimalRecordPaletteRow,
        static_cast<uint16_t>(std::clamp(m_paletteRow, 0, static_cast<int32_t>(std::numeric_limits<uint16_t>::max()))));
    return true;
}

bool AAnimal::deserializeHead(std::span<const uint8_t> record, uint32_t recordSize, const ASceneStringTable& strings)
{
    const char* name = classNameOf(m_classId);
    if (recordSize < kAnimalRecordHeadSize || record.size() < recordSize) {
        logError("%s record needs %u bytes, got %zu; record skipped.\n", name, static_cast<unsigned>(recordSize),
            record.size());
        return false;
    }
    // The body and the base record are restored before the heading; if either is refused, the
    // whole record is rejected.
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    const AAnimalRecordReader in(record, strings, name);
    // The heading must lie within two turns either way; otherwise it is read as 0.
    m_heading = in.read<float>(kAnimalRecordHeading, -kTwoPi, kTwoPi, 0.0f, "heading");
    deserializePalette(record, strings);
    return true;
}

void AAnimal::deserializePalette(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    const AAnimalRecordReader in(record, strings, classNameOf(m_classId));
    // The body has already been restored, so a damaged spawn point falls back to the animal's
    // current position.
    m_spawnPoint.x = in.read<float>(kAnimalRecordSpawnX, -kRecordCoordinateLimit, kRecordCoordinateLimit,
        m_position.x, "spawn point x");
    m_spawnPoint.y = in.read<float>(kAnimalRecordSpawnY, -kRecordCoordinateLimit, kRecordCoordinateLimit,
        m_position.y, "spawn point y");
    m_scale = in.read<float>(kAnimalRecordScale, kRecordScaleMin, kRecordScaleMax, 1.0f, "scale");
    // Any table held before is given back before the named one is fetched.
    releaseColorTable();
    const std::string& tableName = in.readName(kAnimalRecordColorTable, ARecordIndexWidth::k16, true, "colour table");
    if (!tableName.empty()) {
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            m_colorTable = resources->getColorTable(tableName);
    }
    // Without a table the row picks nothing and is kept as it was written.
    const int32_t lastRow = m_colorTable != nullptr ? std::clamp(m_colorTable->getH() - 1, 0, 65535) : 65535;
    // With a table, the row is bounded by its last row. For example, a height of 3 allows rows 0
    // to 2, and a written 7 is read as 0.
    m_paletteRow = in.read<uint16_t>(kAnimalRecordPaletteRow, 0, static_cast<uint16_t>(lastRow), 0, "palette row");
    updatePalette();
}

// [SECTION] Drawing

void AAnimal::draw()
{
    // The body is drawn with the animal's own current animation, cursor and palette.
    drawBody(m_animation, m_cursor, m_palette);
}

void AAnimal::drawShadow()
{
    drawBodyShadow(m_animation, m_cursor);
}

void AAnimal::drawBody(const ShadowedAnimation* animation, const XKAnimationCursor* cursor, const uint32_t* palette)
{
    if ((m_flags & kObjectFlagHidden) != 0 || animation == nullptr || animation->group == nullptr)
        return;
    const XKAnimationGroup& group = *animation->group;
    // The body length is the distance between the two anchors times the scale; anchors at 10 and
    // 60 with scale 2 give 100.
    const float length = (group.getAnchorY2() - group.getAnchorY()) * m_scale;
    const AAnimalBend bend = bendAnimalBody({m_position.x, m_position.y}, m_heading, m_neckBend, m_mirrored, length);
    const int32_t frame = cursor != nullptr ? cursor->frame : 0;
    // The frame is bent between the two anchors in m_bendSegments steps and rotated by heading -
    // pi/2.
    group.drawFrameBent(frame, bend.front, bend.frontDirection, bend.back, bend.backDirection, bend.control,
        group.getAnchorY(), group.getAnchorY2(), m_bendSegments, m_scale, m_position.z + m_depthJitter,
        m_heading - kPi * 0.5f, palette);
}

void AAnimal::drawBodyShadow(const ShadowedAnimation* animation, const XKAnimationCursor* cursor)
{
    // A shadow is needed here, not a group; without a group the length is 0.
    if ((m_flags & kObjectFlagHidden) != 0 || animation == nullptr || animation->shadow == nullptr)
        return;
    XKShadowMgr* shadows = XKShadowMgr::instance();
    XKShadowMapRenderer* renderer = shadows != nullptr ? shadows->getRenderer() : nullptr;
    if (renderer == nullptr)
        return;
    const XKAnimationGroup* group = animation->group;
    const float length = group != nullptr ? (group->getAnchorY2() - group->getAnchorY()) * m_scale : 0.0f;
    const AAnimalBend bend = bendAnimalBody({m_position.x, m_position.y}, m_heading, m_neckBend, m_mirrored, length);
    const int32_t frame = cursor != nullptr ? cursor->frame : 0;
    // The points are in the world already: the shadow is placed at the origin, at
    // the body's height.
    animation->shadow->drawShadowBent(*renderer, frame, {0.0f, 0.0f, m_position.z + m_depthJitter}, bend.front,
        bend.frontDirection, bend.back, bend.backDirection, bend.control, bend.bodyLength, m_scale);
}
