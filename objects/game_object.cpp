// The game-object root class (see game_object.h).
#include "objects/game_object.h"

#include "core/log.h"
#include "objects/game_object_desc.h"
#include "objects/record_io.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Record-head offsets (bytes) of the base block.
constexpr size_t kRecordNameIndexOffset = 40;
// The base block follows the 40-byte body block: the name index at 40, the aabb radius at 44, then
// the type id and AGOT, two bytes each, at 48 and 50, ending at 52.
constexpr size_t kRecordAabbRadiusOffset = 44;
constexpr size_t kRecordTypeIdOffset = 48;
constexpr size_t kRecordAgotOffset = 50;

// Positions and sizes in a record lie far inside this (world units); beyond it, or
// not a number, the record is damaged.
constexpr float kMaxRecordExtent = 1.0e8f;

using recordio::load;
using recordio::store;

// |v| truncated toward zero, limited to the 32-bit range (not a number gives 0),
// so that a position gone wild still makes a name instead of undefined behaviour.
long long truncatedMagnitude(float v)
{
    const double magnitude = std::fabs(static_cast<double>(v));
    // For -123.7 this gives 123; not a number fails the comparison and is not above 0, so it gives
    // 0; 3e9 gives 2147483647.
    if (!(magnitude < 2147483647.0))
        return magnitude > 0.0 ? 2147483647LL : 0LL;
    return static_cast<long long>(magnitude);
}

bool checkRecordSize(size_t size, const char* operation)
{
    // Only the head is checked here; the class's own record size is checked by the class, as
    // AEntrance does with its own size.
    if (size >= kObjectRecordHeadSize)
        return true;
    logError("Object record of %zu bytes is too short for its head, %s skipped.\n", size, operation);
    return false;
}

struct TypePair {
    uint16_t own;
    uint16_t other;
};

// Who hunts or attacks whom.
constexpr TypePair kReactions[] = {
    {kTypeIdWolf, kTypeIdAvatar}, {kTypeIdWolf, kTypeIdDeer}, {kTypeIdWolf, kTypeIdRabbit},
    {kTypeIdWolf, kTypeIdSheep}, {kTypeIdWolf, kTypeIdWolfBoss}, {kTypeIdWolf, kTypeIdWolfMoon},
    {kTypeIdSnake, kTypeIdAvatar}, {kTypeIdSnake, kTypeIdWolf}, {kTypeIdSnake, kTypeIdDeer},
    {kTypeIdSnake, kTypeIdTurtle}, {kTypeIdSnake, kTypeIdSheep},
    {kTypeIdBeeSwarm, kTypeIdAvatar}, {kTypeIdBeeSwarm, kTypeIdWolf}, {kTypeIdBeeSwarm, kTypeIdDeer},
    {kTypeIdBeeSwarm, kTypeIdSheep},
    {kTypeIdTurtle, kTypeIdAvatar},
    {kTypeIdBird, kTypeIdAvatar}, {kTypeIdBird, kTypeIdDeer}, {kTypeIdBird, kTypeIdSheep},
};

// Who flees from whom.
constexpr TypePair kFears[] = {
    {kTypeIdDeer, kTypeIdAvatar}, {kTypeIdDeer, kTypeIdWolf}, {kTypeIdDeer, kTypeIdSnake},
    {kTypeIdDeer, kTypeIdSnakeSpit}, {kTypeIdDeer, kTypeIdBeeSwarm}, {kTypeIdDeer, kTypeIdTurtle},
    {kTypeIdSheep, kTypeIdWolf}, {kTypeIdSheep, kTypeIdSnake}, {kTypeIdSheep, kTypeIdSnakeSpit},
    {kTypeIdSheep, kTypeIdBeeSwarm}, {kTypeIdSheep, kTypeIdTurtle},
    {kTypeIdTurtle, kTypeIdWolf}, {kTypeIdTurtle, kTypeIdSnake}, {kTypeIdTurtle, kTypeIdSnakeSpit},
    {kTypeIdTurtle, kTypeIdBeeSwarm},
    {kTypeIdBird, kTypeIdAvatar}, {kTypeIdBird, kTypeIdWolf}, {kTypeIdBird, kTypeIdSnake},
    {kTypeIdBird, kTypeIdSnakeSpit}, {kTypeIdBird, kTypeIdBeeSwarm},
    {kTypeIdFish, kTypeIdSnake}, {kTypeIdFish, kTypeIdSnakeSpit}, {kTypeIdFish, kTypeIdTurtle},
};

// A linear scan of the pair table; pairs are ordered, so (wolf, deer) does not imply (deer, wolf).
template <size_t N>
bool containsPair(const TypePair (&table)[N], uint16_t own, uint16_t other)
{
    // Equal types return false before the scan, whatever the table holds.
    if (own == other)
        return false;
    for (const TypePair& pair : table) {
        if (pair.own == own && pair.other == other)
            return true;
    }
    return false;
}

} // namespace

bool reactsToType(uint16_t ownType, uint16_t otherType)
{
    // Reacting is one-way: a wolf reacts to a deer, while the deer only fears the wolf, through
    // kFears.
    return containsPair(kReactions, ownType, otherType);
}

bool fearsType(uint16_t ownType, uint16_t otherType)
{
    return containsPair(kFears, ownType, otherType);
}

AGameObject::~AGameObject()
{
    // A holder that kept the object past its removal may delete it itself.
    if (m_segment != nullptr && (m_flags & kObjectFlagRemoved) != 0)
        m_segment->forgetRemovedObject(this);
    delete[] m_name;
    m_name = nullptr;
}

void AGameObject::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // The body, its centre included, comes from the descriptor; updateBounds at the end replaces
    // the centre with the placed position.
    m_body = desc.m_collision;
    m_aabbRadius = desc.m_aabbRadius;
    m_classId = desc.m_classId;
    m_agot = desc.m_agot;
    // The sparse flag is only added and never cleared, so flags set before setup are kept.
    if (desc.m_sparse)
        m_flags |= kObjectFlagSparse;
    m_segment = segment;
    // Without a segment the object stands at z 0.
    const float z = segment != nullptr ? segment->getGroundHeight(position.x, position.y) : 0.0f;
    m_position = glm::vec3(position, z);
    updateBounds();
}

bool AGameObject::isActive() const
{
    // Any one of the three flags makes the object inactive.
    return (m_flags & (kObjectFlagRemoved | kObjectFlagHidden | kObjectFlagDying)) == 0;
}

void AGameObject::updateBounds()
{
    m_box.minX = m_position.x - m_aabbRadius;
    m_box.minY = m_position.y - m_aabbRadius;
    m_box.maxX = m_position.x + m_aabbRadius;
    m_box.maxY = m_position.y + m_aabbRadius;
    m_body.x = m_position.x;
    m_body.y = m_position.y;
    m_body.z = m_position.z;
}

void AGameObject::setZ(float z)
{
    m_position.z = z;
    updateBounds();
}

void AGameObject::setPositionKeepZ(float x, float y)
{
    m_position.x = x;
    m_position.y = y;
    updateBounds();
    // refile comes after updateBounds, so the quad tree files the new box.
    refile();
}

void AGameObject::setPositionOnGround(float x, float y)
{
    m_position.x = x;
    m_position.y = y;
    m_position.z = m_segment != nullptr ? m_segment->getGroundHeight(x, y) : 0.0f;
    updateBounds();
}

void AGameObject::moveTo(float x, float y)
{
    setPositionOnGround(x, y);
    refile();
}

void AGameObject::setCollisionRadius(float radius)
{
    m_body.radius = radius;
    // The box only grows: with an aabb radius of 50, a radius of 80 makes it 80, while a radius of
    // 30 leaves it at 50.
    if (radius > m_aabbRadius) {
        m_aabbRadius = radius;
        updateBounds();
    }
}

void AGameObject::refile()
{
    // An object with no node is not filed, and is left alone.
    if (m_segment != nullptr && m_node != nullptr)
        m_segment->m_quadTree.updateObject(this);
}

void AGameObject::setPosition(const glm::vec3& position)
{
    m_position = position;
    updateBounds();
}

const char* AGameObject::getName()
{
    if (m_name == nullptr) {
        char made[64];
        // Built once from the class id and the magnitudes of the position, so class 12 at (-35.6,
        // 200.2) gets "ou_12_35_200", the same name as at (35.2, 200.9).
        std::snprintf(made, sizeof(made), "ou_%d_%lld_%lld", static_cast<int>(m_classId),
            truncatedMagnitude(m_position.x), truncatedMagnitude(m_position.y));
        setName(made);
    }
    return m_name;
}

void AGameObject::setName(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        delete[] m_name;
        m_name = nullptr;
        return;
    }
    // Setting the same text again, m_name itself included, keeps the current buffer.
    if (m_name != nullptr && std::strcmp(m_name, name) == 0)
        return;
    const size_t length = std::strlen(name);
    // The copy is made before the old buffer is freed, so text that points into the old name is
    // still read whole.
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    delete[] m_name;
    m_name = copy;
}

bool AGameObject::serializeBody(std::span<uint8_t> record) const
{
    if (!checkRecordSize(record.size(), "writing"))
        return false;
    // The body is copied byte for byte (36 bytes), so the record's layout follows
    // ACollisionBody's; the flags go right after it.
    std::memcpy(record.data(), &m_body, sizeof(ACollisionBody));
    store<uint32_t>(record, sizeof(ACollisionBody), m_flags);
    return true;
}

bool AGameObject::deserializeBody(std::span<const uint8_t> record)
{
    if (!checkRecordSize(record.size(), "reading"))
        return false;
    // Read into a local, so that a refused body leaves m_body and m_flags unchanged.
    ACollisionBody body;
    std::memcpy(&body, record.data(), sizeof(ACollisionBody));
    // A cache file can be damaged or edited: a body that is not a number, or lies
    // beyond any scene, would poison the quad tree and every distance the collision
    // step takes.
    const float extents[] = {body.x, body.y, body.z, body.radius, body.height};
    // Mass, spring and friction have no range check, only the finiteness test.
    const float factors[] = {body.mass, body.spring, body.friction};
    bool usable = true;
    for (const float value : extents)
        usable = usable && std::fabs(value) <= kMaxRecordExtent; // false for not a number too
    for (const float value : factors)
        usable = usable && std::isfinite(value);
    if (!usable) {
        logError("Object record holds a collision body that is not a number or lies beyond any scene, record skipped.\n");
        return false;
    }
    m_body = body;
    m_flags = load<uint32_t>(record, sizeof(ACollisionBody));
    return true;
}

bool AGameObject::serializeBase(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!checkRecordSize(record.size(), "writing"))
        return false;
    // An unnamed object writes index 0, which deserializeBase reads back as no name; getName is
    // not called, so no name is made here.
    const uint32_t nameIndex = m_name != nullptr ? strings.getIndex(m_name) : 0u;
    store<uint32_t>(record, kRecordNameIndexOffset, nameIndex);
    store<float>(record, kRecordAabbRadiusOffset, m_aabbRadius);
    store<uint16_t>(record, kRecordTypeIdOffset, m_typeId);
    store<uint16_t>(record, kRecordAgotOffset, m_agot);
    return true;
}

bool AGameObject::deserializeBase(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!checkRecordSize(record.size(), "reading"))
        return false;
    const float aabbRadius = load<float>(record, kRecordAabbRadiusOffset);
    // Written as !(x <= max), so not a number is refused; a negative radius within the range
    // passes.
    if (!(std::fabs(aabbRadius) <= kMaxRecordExtent)) {
        logError("Object record holds an aabb radius that is not a number or lies beyond any scene, record skipped.\n");
        return false;
    }
    m_aabbRadius = aabbRadius;
    m_typeId = load<uint16_t>(record, kRecordTypeIdOffset);
    m_agot = load<uint16_t>(record, kRecordAgotOffset);
    bool ok = true;
    const uint32_t nameIndex = load<uint32_t>(record, kRecordNameIndexOffset);
    // Index 0 is kept for no name, so the table's string 0 is never taken as a name here.
    if (nameIndex == 0) {
        setName(nullptr);
    } else if (const std::string* name = strings.getString(nameIndex)) {
        setName(name->c_str());
    } else {
        logError("Object record names string %u of a table of %zu, object left unnamed.\n",
            static_cast<unsigned>(nameIndex), strings.size());
        setName(nullptr);
        // The rest of the base block is already restored, so a false return leaves an object that
        // is restored but unnamed.
        ok = false;
    }
    // The position comes from m_body, so deserializeBody must run first, as AEntrance::deserialize
    // does; otherwise the old body centre becomes the position.
    m_position = glm::vec3(m_body.x, m_body.y, m_body.z);
    updateBounds();
    return ok;
}
