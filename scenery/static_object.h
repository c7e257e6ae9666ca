// AStaticObject: the base of every placed object that does not walk about and is
// drawn from a static group (stacked images): rocks and stones directly, the plants
// through APlant. It owns the look (one static-group instance and one palette row of
// a colour table inside the segment's colour scheme, one colour per layer), answers
// the colour and height queries, turns rocks into bushes and bushes into rocks on the
// morph message, and keeps the fade that shrinks rocks (and plants) away and back.
// Also here: what several scenery classes share (random variants, seeded looks, the
// jump-object protocol, sounds and small helpers other subsystems call).
#pragma once

#include "core/random.h"
#include "objects/game_object.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>

class AGameObjectDesc;
class ASceneStringTable;
class AWorldSegment;
class XKColorGrid;
class XKColorTable;
class XKRandom;
class XKStaticGroup;

// [SECTION] Shared helpers

// The decimal text of n, with a leading "0" for 0..9 (7 gives "07", 123 "123").
std::string twoDigitString(int32_t n);
// lo + (the next word of the generator mod (hi - lo + 1)), in unsigned arithmetic;
// a span of 2^32 takes the word as it is.
int32_t randomVariant(XKRandom& random, int32_t lo, int32_t hi);
// The static group `name` followed by the two-digit text of a random variant lo..hi
// drawn from the segment's generator (one word); null when it does not exist or
// without a segment (nothing drawn then).
XKStaticGroup* loadRandomStaticGroup(const std::string& name, int32_t lo, int32_t hi, AWorldSegment* segment);
// Whether the segment p-a and the segment b-c cross or touch (single precision).
bool linesCross(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c);
// +1 or -1 by one draw of the global generator (+1 for 0.5 and above).
float randomSign();
// True when a draw of the segment's generator is below 0.5.
bool segmentRandomBool(AWorldSegment& segment);
// The whole colour-scheme image of the segment as a grid; false (grid untouched)
// without a segment or a scheme image.
bool getSegmentColorScheme(const AWorldSegment* segment, XKColorGrid& out);
// The first colour of a row of the table in the segment's scheme; null without one.
const uint32_t* findPaletteRow(const XKColorTable& table, uint32_t row, const AWorldSegment* segment);
// Plays a scenery sound through the audio manager, 3-D at the position and height
// (at the avatar's height with useAvatarHeight); nothing without an audio manager
// or while the credits or the main menu's music plays.
void playScenerySound(const char* name, float volume, glm::vec2 position, float height, bool useAvatarHeight);
// Queues an analytics design event; nothing without an analytics client.
void addSceneryDesignEvent(const std::string& a, const std::string& b, const std::string& c);
// The base name of the segment's level file (analytics names scenes so).
std::string segmentLevelName(const AWorldSegment* segment);
// Creates an object of the named descriptor at the point, adds it to the list of its
// AGOT in the segment (queued) and sends it `message` with `sender` as the message
// sender (no message for 0). Null when the descriptor or its class is missing or the
// AGOT fits no list ("AGOT not defined, object ignored.\n"; the object is deleted).
AGameObject* spawnSceneryObject(AWorldSegment& segment, const std::string& descName, glm::vec2 position,
    AGameObject* sender, int32_t message);
// Runs `draws` on a generator seeded with `seed`: the seeded looks. The result is
// what the segment's generator gives after being reseeded, and the segment's own
// sequence is not touched.
// Logs "<message> <name>" the first time the assets of that name fail to load in this
// run: every object of a kind fails alike, and one line per file is enough.
void logMissingAssets(const char* message, const std::string& name);

template <typename Draws>
void drawSeededLook(uint32_t seed, Draws&& draws);

// [SECTION] Jump objects

// The jump bush, fern and rock (and the teleport bush's flags): protected from fading
// and from clearing, and cleared around after the scene is built.
namespace JumpObject {
// Object flags 0x200 and 0x400, and a place on the segment's post-load list.
void markAtSetup(AGameObject& object);
// The first post-load update: the segment clears the scenery around the object
// (the cylinder at its foot first when asked, then the soft scenery within 300).
void clearAround(AGameObject& object, bool withCylinder);
// The sender of a touch (the segment's message sender), or null.
AGameObject* touchSender(const AGameObject& object);
// Asks the sender for the jump (request 147) with the object as sender; its answer.
bool requestJump(AGameObject& object, AGameObject& sender);
// The jump is made: the object goes (retained) to the zone's world map as a used
// jump object and the analytics design event is queued.
void reportJump(AGameObject& object, const std::string& a, const std::string& b, const std::string& c);
} // namespace JumpObject

// [SECTION] Fades

// Bits of AFadeState::flags shared by the rock family and the plants.
constexpr uint32_t kFadeFlagIn = 0x02;        // fading in
constexpr uint32_t kFadeFlagOut = 0x04;       // fading out (wins while both are set)
constexpr uint32_t kFadeFlagKeepHidden = 0x08; // stays in the scene, hidden, when the fade out ends
constexpr uint32_t kRockFadeFlagLowered = 0x20; // the rock's fade lowered its collision kind

// The fade of a rock or plant. A plant keeps its other state bits (swinging, grow
// back, ...) in the same word.
struct AFadeState {
    uint32_t flags = 0;
    float value = 1.0f;      // 1 at rest; the scale of the drawn object and its radius while fading
    float speed = 0.0f;      // per 1/60 s step
    float fullRadius = 0.0f; // the collision radius when fully shown
};

// How a fade changes the collision kind: the kind of the shown object, and the bit
// that records that the fade lowered it to kStaticSoftSmall.
struct AFadeRules {
    ACollisionKind shownKind;
    uint32_t loweredFlag;
};

// [SECTION] The static object

class AStaticObject : public AGameObject {
public:
    AStaticObject() = default;
    // Releases the static group and the colour table and clears the palette.
    ~AStaticObject() override;

    // The morph on message 36; every other code is ignored.
    void onMessage(int32_t code) override;
    // Code 36: two puffs of the morph animation in the object's last colour.
    void spawnEffect(int32_t code) override;
    Color getColorAtHeight(float height) const override;
    Color getLastColor() const override;
    Color getRandomColor() override;
    float getHeight() const override;
    // Ends a running rock fade at once before the scene is cached.
    bool finishFade() override;

    // The descriptor's static group, a random variant when "p1" or "p2" is set (the
    // segment's generator); sets and returns m_staticGroup (null when missing).
    XKStaticGroup* loadStaticGroup(const AGameObjectDesc& desc);
    // The descriptor's colour table, a palette row drawn from the segment's generator
    // and the palette in the segment's scheme.
    void pickPaletteRow(const AGameObjectDesc& desc);
    // The rock look drawn from the seed: one scale in [0.9, 1.0), then one angle and
    // that scale for every layer, then the mirror draw, which is returned.
    bool setupGraphicsSeeded(uint32_t seed);

    // The rock fade (the plants override these with their own rules).
    virtual void fadeOut();
    virtual void fadeIn();
    virtual void updateFade(float dt);
    bool isFading() const { return (m_fade.flags & (kFadeFlagIn | kFadeFlagOut)) != 0; }
    bool isFadingOut() const { return (m_fade.flags & kFadeFlagOut) != 0; }
    bool isFadingIn() const { return (m_fade.flags & (kFadeFlagIn | kFadeFlagOut)) == kFadeFlagIn; }

    // The 8-byte look block at offset 52 of a record: static group name index,
    // colour table name index (16 bits), palette row.
    bool serializeLook(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // Reads the look block: group and table by name, the row and the palette.
    bool deserializeLook(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The colour of layer i of the palette row; white without a palette or past the row.
    uint32_t paletteColor(size_t layer) const;
    int32_t paletteWidth() const;

    XKStaticGroup* m_staticGroup = nullptr; // an instance, owned
    const uint32_t* m_palette = nullptr;    // the row's first colour in the scheme (or a blend buffer)
    XKColorTable* m_colorTable = nullptr;   // retained
    uint32_t m_paletteRow = 0;              // stored as 16 bits
    AFadeState m_fade;

protected:
    // One step of the value toward its target, then the radius and the collision
    // kind; true when the fade has ended (the value had reached its target).
    bool stepFade(float dt, const AFadeRules& rules);
    // Hides the object and queues its removal from the list of its AGOT (the static
    // list when alwaysStatic is set); nothing more while the segment is torn down.
    void hideAndRemove(bool alwaysStatic);
    // How drawGroup draws the layers of a group.
    struct DrawStyle {
        float scale = 1.0f;                  // of every layer's scale, depth offset and bend offset
        float turn = 0.0f;                   // radians added to every layer's angle
        bool mirrored = false;
        bool white = false;                  // the shadow pass
        std::span<const glm::vec2> bend{};   // per-layer offsets of the position (none past the span)
    };
    // Draws the group's layers at the position: depth base + scale x the layer's
    // depth offset, palette colours (white past the row or without a palette).
    void drawGroup(const XKStaticGroup& group, const uint32_t* palette, int32_t paletteWidth, glm::vec2 position,
        float depthBase, const DrawStyle& style) const;

private:
    // The descriptor a morph turns this object into, or null.
    const char* morphTarget() const;
};

template <typename Draws>
void drawSeededLook(uint32_t seed, Draws&& draws)
{
    XKRandom random(seed);
    draws(random);
}
