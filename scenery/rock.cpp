// ARock (see rock.h).
#include "scenery/rock.h"

#include "core/log.h"
#include "objects/game_object_desc.h"
#include "scenery/scenery_codes.h"
#include "scenery/scenery_record.h"
#include "segment/world_segment.h"

namespace {

// A rock record is 68 bytes: the shared head and look come first, then the seed as four bytes at
// 60 and the mirror byte at 64; bytes 65 to 67 are left as padding.
constexpr size_t kSeedAt = 60;
constexpr size_t kMirrorAt = 64;
constexpr uint8_t kMirrored = 1;

} // namespace

// Both direction flags are cleared first so no fade counts as running, then the segment drops its
// pending post-load call for this object; without a segment only the flags change.
ARock::~ARock()
{
    if (isFading()) {
        m_fade.flags &= ~(kFadeFlagIn | kFadeFlagOut);
        if (m_segment != nullptr)
            m_segment->cancelPostLoadUpdate(this);
    }
}

void ARock::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    // On a failed load the rock keeps no group and is not removed: draw and drawShadow return
    // early on a null group, so it stays invisible.
    if (loadStaticGroup(desc) == nullptr) {
        logMissingAssets("Couldn't load graphics assets. Aborting.", desc.m_graphics);
        return;
    }
    // The seed is one draw of the segment's generator, or 0 without a segment, so rocks set up
    // without a segment all get the same look; the seeded set-up also decides the mirror.
    m_seed = segment != nullptr ? segment->m_random.nextUInt32() : 0u;
    m_mirrored = setupGraphicsSeeded(m_seed);
    pickPaletteRow(desc);
}

void ARock::draw()
{
    if (m_staticGroup == nullptr)
        return;
    DrawStyle style;
    // While a fade runs the drawn scale follows the fade value, so the rock shrinks out or grows
    // in; otherwise it is drawn at full size.
    style.scale = isFading() ? m_fade.value : 1.0f;
    style.mirrored = m_mirrored;
    drawGroup(*m_staticGroup, m_palette, paletteWidth(), glm::vec2(m_position), m_position.z, style);
}

void ARock::drawShadow()
{
    if (m_staticGroup == nullptr)
        return;
    DrawStyle style;
    style.scale = isFading() ? m_fade.value : 1.0f;
    style.mirrored = m_mirrored;
    style.white = true;
    // The shadow pass draws the same group in white with no palette and a width of 0.
    drawGroup(*m_staticGroup, nullptr, 0, glm::vec2(m_position), m_position.z, style);
}

void ARock::onMessage(int32_t code)
{
    switch (code) {
    case SceneryMessage::kFadeAway:
    case SceneryMessage::kDestroyed:
        if ((m_flags & kObjectFlagNoFade) != 0)
            return;
        // Clearing keep-hidden makes codes 1 and 2 fade the rock out of the scene; code 10 below
        // sets the flag instead, so the rock stays in the scene, hidden.
        m_fade.flags &= ~kFadeFlagKeepHidden;
        fadeOut();
        return;
    case SceneryMessage::kAppear:
        // The hidden flag is cleared before the fade starts, so the rock is drawn while it fades
        // in.
        m_flags &= ~kObjectFlagHidden;
        fadeIn();
        return;
    case SceneryMessage::kFadeAndHide:
        if ((m_flags & kObjectFlagNoFade) != 0)
            return;
        m_fade.flags |= kFadeFlagKeepHidden;
        fadeOut();
        return;
    default:
        AStaticObject::onMessage(code);
        return;
    }
}

bool ARock::postLoadUpdate(float dt)
{
    // The result is read after the step, so the call that finishes a fade already reports true.
    if (isFading())
        updateFade(dt);
    return !isFading();
}

bool ARock::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kRockRecordSize, strings) || !serializeLook(record, strings))
        return false;
    SceneryRecord::store<uint32_t>(record, kSeedAt, m_seed);
    SceneryRecord::store<uint8_t>(record, kMirrorAt, m_mirrored ? kMirrored : 0);
    return true;
}

bool ARock::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRockRecordSize, strings) || !deserializeLook(record, strings))
        return false;
    m_seed = SceneryRecord::load<uint32_t>(record, kSeedAt);
    // The look is rebuilt from the stored seed, but its own mirror result is thrown away: the
    // stored byte decides, and any value other than 1 reads as not mirrored.
    setupGraphicsSeeded(m_seed);
    m_mirrored = SceneryRecord::load<uint8_t>(record, kMirrorAt) == kMirrored;
    return true;
}
