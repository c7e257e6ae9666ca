// AGameObjectDesc: one object descriptor, a small key=value file (".ohh") that names
// an object's class and gives its collision body, list kind, graphics, colours and a
// few class parameters. The registry (AObjectDescManager) reads each descriptor once
// and keeps it; the factory copies it into every object it makes from it.
#pragma once

#include "core/key_value_map.h"
#include "objects/quad_tree_item.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Descriptors are a few hundred bytes; a file beyond this is refused before it is read.
constexpr size_t kMaxObjectDescBytes = 64 * 1024; // bytes

// Degrees as given in descriptors to the radians the objects keep.
constexpr float kObjectDescDegreesToRadians = 0.017453292f;

// The collision kinds by the names descriptors give them ("coll_type").
struct ACollisionKindName {
    const char* name;
    ACollisionKind kind;
};
inline constexpr ACollisionKindName kCollisionKindNames[] = {
    {"kStatic", kStatic}, {"kStaticSoft", kStaticSoft}, {"kMovable", kMovable},
    {"kStaticSoftSmall", kStaticSoftSmall}, {"kParticles", kParticles}, {"kMovableAir", kMovableAir},
    {"kTrigger", kTrigger}, {"kPatch", kPatch}, {"kMeta", kMeta},
};

// The value of a collision-kind name; -1 for a name that is not a kind (every
// collision reaction ignores kind -1).
int32_t findCollisionKind(const std::string& kindName);

class AGameObjectDesc {
public:
    AGameObjectDesc();

    // Reads the descriptor file at path (relative to the data root, as
    // "data/world/objects/" + name + ".ohh") into the fields. A file that cannot be
    // read, or is larger than kMaxObjectDescBytes, logs "Couldn't load game object
    // desc: <path>" and answers false, leaving the fields at their defaults (an
    // empty class name, which the registry refuses).
    bool load(const std::string& path);

    // Fills the fields from the text of a descriptor file; sourceName names the file
    // in error lines. Every field starts from its default. A number key whose value
    // is not a number, and a missing or empty "coll_type", log one line naming the
    // file and the key and keep the default; nothing is refused here.
    void parse(const std::string& text, const std::string& sourceName);

    std::string m_name;           // the descriptor's name (the file name without ".ohh")
    std::string m_path;           // the file it was read from
    std::string m_className;      // "class"
    int32_t m_classId = 0;        // from the class table, once the registry accepted it
    uint16_t m_agot = 0;          // "type": "dynamic" gives 1, anything else 0
    std::string m_graphics;       // "graphics": static group, folder or descriptor name
    std::string m_colors;         // "colors": colour table
    ACollisionBody m_collision;   // the body every object made from it starts with
    float m_aabbRadius = 0.0f;    // "aabb_radius"
    int32_t m_p1 = 0;             // "p1", "p2": class parameters
    int32_t m_p2 = 0;
    float m_scale = 1.0f;         // "scale"
    int32_t m_rotType = 0;        // "rot_type"
    float m_rotBase = 0.0f;       // "rot_base", radians (given in degrees)
    float m_rotOffset = 0.0f;     // "rot_offset", radians (given in degrees)
    float m_shadowScale = 1.0f;   // "shadow_scale"
    bool m_sparse = false;        // "obj_sparse": true when the value is the integer 1
    XKKeyValueMap m_keys;         // the whole file, for the keys of the classes
};
