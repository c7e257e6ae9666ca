// Object descriptors and their ".ohh" reader (see game_object_desc.h).
#include "objects/game_object_desc.h"

#include "core/log.h"
#include "core/paths.h"

#include <cstdio>
#include <utility>


namespace {

constexpr uint16_t kDescAgotStatic = 0;  // "type" values: the list an object joins
constexpr uint16_t kDescAgotDynamic = 1;

// The collision template of a fresh descriptor: everything 0 but the friction, so a
// descriptor that leaves out mass or spring gives 0 for them.
ACollisionBody emptyCollisionTemplate()
{
    ACollisionBody body;
    body.mass = 0.0f;
    body.spring = 0.0f;
    body.friction = 1.0f;
    body.kind = kStatic;
    return body;
}

// Reads the whole file when it is a regular file of at most kMaxObjectDescBytes.
bool readDescFile(const std::string& path, std::string& text)
{
    return readBoundedFile(path, kMaxObjectDescBytes, text) == XKBoundedRead::kRead;
}

void readCollisionKind(const XKKeyValueMap& keys, const std::string& sourceName, ACollisionKind& kind)
{
    const auto& entries = keys.entries();
    const auto it = entries.find("coll_type");
    if (it == entries.end()) {
        logError("Key 'coll_type' missing in %s, kind kStatic used\n", sourceName.c_str());
        return;
    }
    const std::string& value = it->second;
    if (!value.empty() && value.front() == 'k') {
        kind = static_cast<ACollisionKind>(findCollisionKind(value));
        return;
    }
    // A number, or (empty or not a number) one logged line and the default.
    int32_t number = kind;
    keys.readInt("coll_type", number);
    kind = static_cast<ACollisionKind>(number);
}

} // namespace

int32_t findCollisionKind(const std::string& kindName)
{
    for (const ACollisionKindName& entry : kCollisionKindNames) {
        if (kindName == entry.name)
            return entry.kind;
    }
    return -1;
}

AGameObjectDesc::AGameObjectDesc() : m_collision(emptyCollisionTemplate()) {}

bool AGameObjectDesc::load(const std::string& path)
{
    std::string text;
    if (!readDescFile(makeDataPath(path), text)) {
        logError("Couldn't load game object desc: %s\n", path.c_str());
        m_path = path;
        return false;
    }
    parse(text, path);
    m_path = path;
    return true;
}

void AGameObjectDesc::parse(const std::string& text, const std::string& sourceName)
{
    // Start from the defaults, keeping only the name the registry gave.
    std::string name = std::move(m_name);
    *this = AGameObjectDesc();
    m_name = std::move(name);
    m_path = sourceName;

    XKKeyValueMap& keys = m_keys;
    keys.loadFromMemory(text, true, sourceName);

    keys.readString("class", m_className);
    const std::string type = keys.getString("type");
    m_agot = type == "dynamic" ? kDescAgotDynamic : kDescAgotStatic;
    keys.readString("graphics", m_graphics);
    keys.readString("colors", m_colors);

    readCollisionKind(keys, sourceName, m_collision.kind);
    keys.readFloat("coll_height", m_collision.height);
    keys.readFloat("coll_radius", m_collision.radius);
    keys.readFloat("coll_mass", m_collision.mass);
    keys.readFloat("coll_spring", m_collision.spring);
    keys.readFloat("coll_friction", m_collision.friction);

    keys.readFloat("aabb_radius", m_aabbRadius);
    keys.readInt("p1", m_p1);
    keys.readInt("p2", m_p2);
    keys.readFloat("scale", m_scale);
    keys.readInt("rot_type", m_rotType);
    keys.readFloat("rot_base", m_rotBase);
    keys.readFloat("rot_offset", m_rotOffset);
    m_rotBase *= kObjectDescDegreesToRadians;
    m_rotOffset *= kObjectDescDegreesToRadians;
    keys.readFloat("shadow_scale", m_shadowScale);
    keys.readBool("obj_sparse", m_sparse);
}
