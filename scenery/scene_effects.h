// What the special scenery objects (gates, spheres, pyramids, the change object, the
// death hole) ask of the game around them that lies above their layer, through the
// scene-effects host (objects/scene_effects_host.h): the sun angle, the post-effect
// parameters of the frame render and the camera's snap to the avatar. Without a host
// the objects act as usual and the picture is untouched. Also the small helpers these
// objects share (sounds, rumble, map markers, blockers).
#pragma once

#include "core/color.h"
#include "objects/scene_effects_host.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

class AAvatar;
class AGameObject;
class AWorldSegment;
class XKColorTable;

namespace SceneEffects {

float getSunAngle();
void setSunAngle(float radians);
void setHsvGrade(float hueAngle, float saturation, float value);
void setHueBlend(const Color& color, float amount, float saturation, float value);
void setBlurAmount(float amount);
void resetPostEffects();
void snapCameraToAvatar();

} // namespace SceneEffects

namespace SpecialObject {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr int32_t kRumbleStrong = 255; // controller strengths of a gameplay exit
constexpr int32_t kRumbleWeak = 128;

// Into [-pi, pi] by one step of a full turn.
float wrapOnce(float angle);
// Into [0, 2 pi) by whole turns.
float wrapPositive(float angle);
// Plays a sound without position (2-D); nothing without an audio manager or while
// the credits' or the main menu's music plays.
void playSound2D(const char* name, float volume);
void rumble(int32_t left, int32_t right);
// The segment's avatar, or null.
AAvatar* avatarOf(const AWorldSegment* segment);
// Retains the object and queues it as a marker on the world map of the segment's
// zone; nothing without a zone or a map.
void queueMapMarker(AWorldSegment* segment, AGameObject* object);
// The current save slot records the segment's level file as solved.
void markSceneSolved(AWorldSegment* segment);
// The current save slot's count of activated pyramids; 0 without a slot.
int32_t currentPyramidCount();
// The object becomes the segment's message sender with the message value.
void becomeSender(AWorldSegment* segment, AGameObject* sender, float value);
// An "object_blocker" at the point with the radius (collision; the bounding radius
// grows to it): the scenery it touches is cleared, the cells under it unblocked and it
// is queued for its list (put into it at once with immediate). Null when it cannot be
// made. Blockers are never written to a scene cache: an object read back from one
// places its blocker again.
AGameObject* placeBlocker(AWorldSegment& segment, glm::vec2 point, float radius, bool immediate = false);
// Adds a new object to the list of its AGOT; another AGOT is logged and the object
// deleted. False when not added.
bool addByAgot(AWorldSegment& segment, AGameObject* object, bool immediate);

// A palette row of a colour table inside the segment's colour scheme: the pyramids'
// and spheres' colours. Releases its table when it goes.
struct APaletteRow {
    APaletteRow() = default;
    ~APaletteRow() { release(); }
    APaletteRow(const APaletteRow&) = delete;
    APaletteRow& operator=(const APaletteRow&) = delete;

    // Gets the table; with pickRow the row is one draw of the segment's generator
    // modulo the table's rows, else `row` is kept. The palette is null without a scheme.
    void load(const std::string& tableName, AWorldSegment* segment, bool pickRow, uint32_t row);
    void release();
    // Entry i of the row; `fallback` without a palette or past the row.
    Color color(int32_t i, const Color& fallback) const;
    const std::string& tableName() const;

    XKColorTable* table = nullptr; // retained
    const uint32_t* palette = nullptr;
    uint32_t row = 0;
};

} // namespace SpecialObject
