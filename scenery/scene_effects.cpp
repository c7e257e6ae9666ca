// The scene-effects host calls and the special objects' shared helpers (see scene_effects.h).
#include "scenery/scene_effects.h"

#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "platform/input_state.h"
#include "render/color_table.h"
#include "render/resource_mgr.h"
#include "scenery/static_object.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <algorithm>
#include <cmath>

namespace SceneEffects {

// The angle reads as 0 without a host.
float getSunAngle()
{
    const ASceneEffectsHost* host = ASceneEffectsHost::instance();
    return host != nullptr ? host->getSunAngle() : 0.0f;
}

// This and each call below forward to the host only when one exists; without one they do nothing.
void setSunAngle(float radians)
{
    if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
        host->setSunAngle(radians);
}

void setHsvGrade(float hueAngle, float saturation, float value)
{
    if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
        host->setHsvGrade(hueAngle, saturation, value);
}

void setHueBlend(const Color& color, float amount, float saturation, float value)
{
    if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
        host->setHueBlend(color, amount, saturation, value);
}

void setBlurAmount(float amount)
{
    if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
        host->setBlurAmount(amount);
}

void resetPostEffects()
{
    if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
        host->resetPostEffects();
}

void resetPostEffectsKeepBlur()
{
    if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
        host->resetPostEffectsKeepBlur();
}

void snapCameraToAvatar()
{
    if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
        host->snapCameraToAvatar();
}

} // namespace SceneEffects

namespace SpecialObject {

float wrapOnce(float angle)
{
    if (angle > kPi)
        return angle - kTwoPi;
    if (angle < -kPi)
        return angle + kTwoPi;
    return angle;
}

float wrapPositive(float angle)
{
    // NaN and infinities give 0 rather than passing on through fmod.
    if (!std::isfinite(angle))
        return 0.0f;
    angle = std::fmod(angle, kTwoPi);
    // fmod keeps the sign of its input, so a negative result is moved up one turn: -1.0 becomes
    // about 5.283.
    return angle < 0.0f ? angle + kTwoPi : angle;
}

void playSound2D(const char* name, float volume)
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    // Sounds are not played while the credits' or the main menu's track is current.
    if (audio == nullptr || audio->getTrack() == kTrackCredits || audio->getTrack() == kTrackMainMenu)
        return;
    audio->playSfx2D(name, volume);
}

void rumble(int32_t left, int32_t right)
{
    rumbleGamepad(left, right);
}

AAvatar* avatarOf(const AWorldSegment* segment)
{
    return segment != nullptr ? segment->m_avatar : nullptr;
}

void queueMapMarker(AWorldSegment* segment, AGameObject* object)
{
    if (segment == nullptr || object == nullptr || segment->m_zone == nullptr ||
        segment->m_zone->m_worldMap == nullptr)
        return;
    segment->m_zone->m_worldMap->queueMarker(object);
}

void markSceneSolved(AWorldSegment* segment)
{
    if (segment != nullptr)
        segment->markSolved();
}

int32_t currentPyramidCount()
{
    const ASaveSlotManager* slots = ASaveSlotManager::instance();
    const ASaveSlot* slot = slots != nullptr ? slots->currentSlot() : nullptr;
    return slot != nullptr ? slot->m_playState.m_pyramidCount : 0;
}

void becomeSender(AWorldSegment* segment, AGameObject* sender, float value)
{
    if (segment == nullptr)
        return;
    segment->setMessageSender(sender);
    segment->m_messageValue = value;
}

// Ownership passes in: an object the segment refuses is deleted here, so after false the caller
// must not use the pointer.
bool addByAgot(AWorldSegment& segment, AGameObject* object, bool immediate)
{
    if (object == nullptr)
        return false;
    if (!segment.addObject(object, immediate)) {
        delete object; // refused: no list holds it
        return false;
    }
    return true;
}

AGameObject* placeBlocker(AWorldSegment& segment, glm::vec2 point, float radius, bool immediate)
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr)
        return nullptr;
    AGameObject* blocker = registry->createGameObjectByName("object_blocker", point, &segment, "");
    if (blocker == nullptr)
        return nullptr;
    // The radius is set before the bounds are updated so they reflect it; the bounding radius only
    // ever grows to meet it.
    blocker->m_body.radius = radius;
    blocker->m_aabbRadius = std::max(blocker->m_aabbRadius, radius);
    blocker->updateBounds();
    // The clearing and unblocking happen before the add, so when the add fails and null comes
    // back, the scenery under the point is already gone.
    segment.clearSceneryInBody(blocker->m_body);
    segment.m_voronoiGraph.unblockCellsUnder(*blocker);
    return addByAgot(segment, blocker, immediate) ? blocker : nullptr;
}

void APaletteRow::load(const std::string& tableName, AWorldSegment* segment, bool pickRow, uint32_t keptRow)
{
    // Any earlier table is released first; each early return then leaves no table and no palette,
    // but `row` keeps its old value.
    release();
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr || tableName.empty())
        return;
    table = resources->getColorTable(tableName);
    if (table == nullptr)
        return;
    const uint32_t rows = static_cast<uint32_t>(std::max(table->getH(), 1));
    // Without a segment, pickRow is ignored and the kept row is used.
    if (pickRow && segment != nullptr)
        row = segment->m_random.nextUInt32() % rows;
    else
        row = keptRow;
    // A kept row past the table's rows gives a null palette; for example, row 5 in a 3-row table.
    palette = row < rows ? findPaletteRow(*table, row, segment) : nullptr;
}

void APaletteRow::release()
{
    if (table != nullptr) {
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            resources->releaseColorTable(table);
    }
    table = nullptr;
    palette = nullptr;
}

Color APaletteRow::color(int32_t i, const Color& fallback) const
{
    // Indices outside the table's width, or a row with no palette, fall back rather than read past
    // the row.
    if (palette == nullptr || table == nullptr || i < 0 || i >= table->getW())
        return fallback;
    return Color::fromPacked(palette[i]);
}

const std::string& APaletteRow::tableName() const
{
    // A function-local static gives a reference that stays valid when no table is held.
    static const std::string kNone;
    return table != nullptr ? table->getName() : kNone;
}

} // namespace SpecialObject
