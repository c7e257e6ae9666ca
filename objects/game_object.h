// AGameObject: the root class of every object placed in a world segment. It is a
// quad-tree item (collision body, flags, box), a reference-counted object (the
// segment's lists hold it through the count) and the object's identity and place.
// Its virtual operations are the whole protocol between the segment and its objects.
#pragma once

#include "core/color.h"
#include "core/ref_counted.h"
#include "objects/object_classes.h"
#include "objects/quad_tree_item.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class AGameObjectDesc;
class ASceneStringTable;
class AVoronoiCell;
class AWorldSegment;
class XKKeyValueMap;

// The object list of a segment that holds an object (AGameObject::m_agot); stored
// in descriptors and scene caches.
constexpr uint16_t kAgotStatic = 0;   // the static list
constexpr uint16_t kAgotDynamic = 1;  // the dynamic list
constexpr uint16_t kAgotEntrance = 2; // an entrance, kept in the segment's entrance list

// Gameplay type ids (AGameObject::m_typeId) that the framework's tables use.
constexpr uint16_t kTypeIdSceneryFirst = 100; // scenery: plants, rocks, stones, ground objects
constexpr uint16_t kTypeIdSceneryLast = 511;
constexpr uint16_t kTypeIdAvatar = 1024;
constexpr uint16_t kTypeIdWolf = 1125;
constexpr uint16_t kTypeIdDeer = 1126;
constexpr uint16_t kTypeIdRabbit = 1127;
constexpr uint16_t kTypeIdCat = 1128;
constexpr uint16_t kTypeIdSnake = 1129;
constexpr uint16_t kTypeIdSnakeSpit = 1130;
constexpr uint16_t kTypeIdBeeSwarm = 1131;
constexpr uint16_t kTypeIdTurtle = 1132;
constexpr uint16_t kTypeIdSheep = 1133;
constexpr uint16_t kTypeIdFish = 1134;
constexpr uint16_t kTypeIdWolfBoss = 1200;
constexpr uint16_t kTypeIdBird = 1600;
constexpr uint16_t kTypeIdWolfMoon = 2052;
constexpr uint16_t kTypeIdEntrance = 4096;
constexpr uint16_t kTypeIdBlocker = 4097; // cell blocker and object blocker
constexpr uint16_t kTypeIdTriggerPoint = 4098;
constexpr uint16_t kTypeIdOneWaySlope = 4204;
constexpr uint16_t kTypeIdSlopeBlocker = 8192;
constexpr uint16_t kTypeIdSlopeBottom = 8193;

// Message codes that the framework's own classes send.
constexpr int32_t kMessageHideAndLeave = 1;      // any object to a cell blocker
constexpr int32_t kMessageNearEntrance = 245;    // entrance to the avatar: near its link line
constexpr int32_t kMessageGoDownSlope = 517;     // one-way slope (the sender) to the avatar

// Every object's record in a scene cache starts with this head, little-endian: the
// collision body (36 bytes) and the flags (4), which each class's writer copies,
// then the base block that serializeBase writes (name index, aabb radius, type id,
// AGOT). The class's own fields follow from kObjectRecordHeadSize (52 bytes, given
// with the class table).
constexpr uint32_t kObjectRecordBodySize = 40; // bytes: body and flags
static_assert(kObjectRecordBodySize == sizeof(ACollisionBody) + sizeof(uint32_t), "body block layout");
static_assert(kObjectRecordHeadSize == kObjectRecordBodySize + 12, "the base block is 12 bytes");

constexpr float kDefaultObjectHeight = 45.0f; // world units: the visual height of getHeight
constexpr float kDefaultNoiseMargin = 0.3f;   // ground-noise units around an object's band

// True when a creature of type `ownType` reacts to (hunts, attacks, pecks at) one of
// type `otherType`; never for equal types. Keyed by the gameplay type ids.
bool reactsToType(uint16_t ownType, uint16_t otherType);
// True when a creature of type `ownType` flees from one of type `otherType`; never
// for equal types.
bool fearsType(uint16_t ownType, uint16_t otherType);

class AGameObject : public AQuadTreeItem, public XKRefCounted {
public:
    AGameObject() = default;
    // Frees the name; the quad-tree item's destructor then leaves the node.
    ~AGameObject() override;

    // The virtual protocol, in slot order after the quad-tree item's operations
    // (draw, drawShadow, applyImpulse, applyImpulseTop, onMessage; all do nothing).

    // Takes the collision body, aabb radius, class id, AGOT and the sparse flag from
    // the descriptor, stores the segment and puts the object on the ground at the
    // position. Does not file the object anywhere and leaves the type id to the class.
    virtual void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment);
    // The placed object's own keys from the level file.
    virtual void parseExtraArg(const XKKeyValueMap& /*args*/) {}
    // Fits the object to the ground cell it was created for.
    virtual void placeInCell(AVoronoiCell* /*cell*/) {}
    // dt in seconds.
    virtual void update(float /*dt*/) {}
    // Called each frame while the object waits in the segment's pending post-load
    // list; true takes it off. Also called once with 1/60 after a scene is built.
    virtual bool postLoadUpdate(float /*dt*/) { return true; }
    // A request from another object; true when accepted.
    virtual bool request(AGameObject* /*sender*/, int32_t /*code*/, int32_t /*argument*/ = 0) { return false; }
    // A visual effect for a code.
    virtual void spawnEffect(int32_t /*code*/) {}
    // Called after the segment moved the object to another list or segment.
    virtual void onTransfer() {}
    // Read by the music from objects near the avatar.
    virtual int32_t getAmbienceCode() const { return 0; }
    // The height the camera and the music follow: the position's z by default.
    virtual float getZ() const { return m_position.z; }
    // None of removed, hidden and dying is set.
    virtual bool isActive() const;
    virtual bool isSpecialMode() const { return false; }
    virtual Color getColorAtHeight(float /*height*/) const { return kColorWhite; }
    virtual Color getLastColor() const { return kColorWhite; }
    virtual Color getRandomColor() { return kColorWhite; }
    virtual Color getBaseColor() const { return kColorWhite; }
    // The visual height in world units.
    virtual float getHeight() const { return kDefaultObjectHeight; }
    // Re-picks the object's colours from the segment's palette.
    virtual void updatePalette() {}
    // Object placement keeps the ground noise within plus and minus this value
    // around the object's band (objects with kObjectFlagNoiseBound).
    virtual float getNoiseMargin() const { return kDefaultNoiseMargin; }
    // Finishes a running transition at once before the segment is saved; true takes
    // the object off the pending post-load list.
    virtual bool finishFade() { return false; }

    // Placement. Each keeps the invariants: the box is the position's x, y plus and
    // minus the aabb radius, and the body centre is the position.

    // Recomputes the box and copies the position into the body centre.
    void updateBounds();
    void setZ(float z);
    // Keeps z; re-files the object in the segment's quad tree.
    void setPositionKeepZ(float x, float y);
    // z becomes the segment's ground height there (0 without a segment); not re-filed.
    void setPositionOnGround(float x, float y);
    // As setPositionOnGround, then re-files the object in the segment's quad tree.
    void moveTo(float x, float y);
    // Sets the body radius; a radius beyond the aabb radius also grows the box.
    void setCollisionRadius(float radius);

    // Re-files the object in its segment's quad tree after its box changed; nothing
    // while the object has no segment or is not filed.
    void refile();

    // The instance name. An unnamed object makes one from its class id and position
    // ("ou_<class id>_<|x|>_<|y|>") and keeps it; later moves do not change it.
    const char* getName();
    bool hasName() const { return m_name != nullptr; }
    // Copies the text as the new name; null or empty text leaves the object unnamed.
    // Nothing happens when the text equals the current name.
    void setName(const char* name);
    void setName(const std::string& name) { setName(name.c_str()); }

    // Whether this object's kind of creature flees from the other type.
    bool fearsType(uint16_t otherType) const { return ::fearsType(m_typeId, otherType); }

    // Scene-cache record head. The body block (first 40 bytes: body and flags) is
    // copied by every class's writer; the base block (the next 12) is written by
    // serializeBase. The record must hold at least kObjectRecordHeadSize bytes;
    // a shorter one is refused (false, logged). A read body whose position or size
    // is not a number or lies beyond any scene (1e8 units), or whose mass, spring
    // or friction is not a number, is refused and leaves the object unchanged.
    bool serializeBody(std::span<uint8_t> record) const;
    bool deserializeBody(std::span<const uint8_t> record);
    bool serializeBase(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // Restores the aabb radius, type id, AGOT and name (index 0: none; an index past
    // the table is logged and leaves the object unnamed), then puts the position on
    // the body centre already restored and recomputes the box.
    bool deserializeBase(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Kept for the code that reads and sets the place directly.
    const glm::vec3& getPosition() const { return m_position; }
    // Sets the position and refreshes the box and the body centre (not re-filed).
    void setPosition(const glm::vec3& position);
    AWorldSegment* getSegment() const { return m_segment; }
    void setSegment(AWorldSegment* segment) { m_segment = segment; }

    glm::vec3 m_position{0.0f};          // z is normally the ground height at (x, y)
    float m_aabbRadius = 1.0f;           // half size of the bounding box
    int32_t m_classId = 0;               // the class table's id of the object's class
    uint16_t m_typeId = 0;               // gameplay type (kTypeId...), set by the class
    uint16_t m_agot = kAgotStatic;       // the list that holds the object (kAgot...)
    AWorldSegment* m_segment = nullptr;  // owning segment, not owned

private:
    char* m_name = nullptr; // owned, zero-terminated; null when the object has none
};
