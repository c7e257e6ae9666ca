// ".som" mesh reading (see mesh_file.h). The header is checked against the file's
// real size before anything is allocated, so a damaged file cannot make the reader
// take memory it never fills or read past what it was given.
#include "render/mesh_file.h"

#include "core/key_value_pair.h"
#include "core/log.h"
#include "core/paths.h"

#include <glm/geometric.hpp>

#include <cstdio>
#include <cstring>

namespace {

uint32_t readWord(const uint8_t* at)
{
    // Bytes are assembled little-endian whatever the host order: 01 00 00 00 gives 1.
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

float readFloat(const uint8_t* at)
{
    const uint32_t word = readWord(at);
    float value;
    // memcpy reinterprets the 32 bits as a float without a pointer cast.
    std::memcpy(&value, &word, sizeof value);
    return value;
}

} // namespace

XKMesh* parseSomBytes(const uint8_t* data, size_t size, const std::string& sourceName)
{
    // Anything shorter than the 20-byte header is refused before any word is read.
    if (data == nullptr || size < kSomHeaderSize) {
        logError("Mesh file %s is shorter than its header.\n", sourceName.c_str());
        return nullptr;
    }
    const uint32_t version = readWord(data);
    const uint32_t vertexCount = readWord(data + 4);
    const uint32_t triangleCount = readWord(data + 8);
    const uint32_t vertexRecordSize = readWord(data + 12);
    const uint32_t triangleRecordSize = readWord(data + 16);
    if (version != kSomVersion) {
        logError("File version not supported. Ignoring %s\n", sourceName.c_str());
        return nullptr;
    }
    if (vertexRecordSize != kSomRecordSize || triangleRecordSize != kSomRecordSize) {
        logError("Mesh file %s has record sizes %u and %u, expected 12.\n", sourceName.c_str(),
                 vertexRecordSize, triangleRecordSize);
        return nullptr;
    }
    // Worked in 64 bits so counts near 2^32 times 12 cannot wrap to a small value and pass. One
    // vertex and no triangles need 20 + 12 = 32 bytes.
    const uint64_t needed = kSomHeaderSize + (static_cast<uint64_t>(vertexCount) +
                                              static_cast<uint64_t>(triangleCount)) * kSomRecordSize;
    // This is only a lower bound: bytes after the last triangle are ignored.
    if (needed > size) {
        logError("Mesh file %s is too short for %u vertices and %u triangles.\n", sourceName.c_str(),
                 vertexCount, triangleCount);
        return nullptr;
    }

    auto* mesh = new XKMesh();
    mesh->vertices.resize(vertexCount);
    const uint8_t* at = data + kSomHeaderSize;
    for (uint32_t i = 0; i < vertexCount; ++i, at += kSomRecordSize)
        mesh->vertices[i] = glm::vec3(readFloat(at), readFloat(at + 4), readFloat(at + 8));
    // Triangle records follow the vertex records directly; at carries on from where the vertex
    // loop stopped.
    mesh->triangles.resize(triangleCount);
    for (uint32_t i = 0; i < triangleCount; ++i, at += kSomRecordSize) {
        const glm::ivec3 corners(static_cast<int32_t>(readWord(at)), static_cast<int32_t>(readWord(at + 4)),
                                 static_cast<int32_t>(readWord(at + 8)));
        for (int c = 0; c < 3; ++c) {
            // A word of 2^31 or more turns negative in the int32_t cast and is caught by the < 0
            // test. This check lets buildFlatTriangles index vertices without checks.
            if (corners[c] < 0 || static_cast<uint32_t>(corners[c]) >= vertexCount) {
                logError("Mesh file %s has triangle %u with vertex index %d outside its %u vertices.\n",
                         sourceName.c_str(), i, corners[c], vertexCount);
                // One bad index discards the whole mesh, not just that triangle.
                delete mesh;
                return nullptr;
            }
        }
        mesh->triangles[i] = corners;
    }
    return mesh;
}

XKMesh* loadSomFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    switch (readBoundedFile(path, kMaxSomFileBytes, bytes)) {
    case XKBoundedRead::kRead:
        return parseSomBytes(bytes.data(), bytes.size(), path);
    case XKBoundedRead::kMissing:
        logError("Failed to open file for loading: %s \n", path.c_str());
        return nullptr;
    case XKBoundedRead::kTooLarge:
        logRefusedFile(path, kMaxSomFileBytes);
        return nullptr;
    case XKBoundedRead::kFailed:
        // Nothing is logged on this path before returning null.
        return nullptr;
    }
    return nullptr;
}

void XKMesh::buildFlatTriangles(std::vector<XKFlatVertex>& output) const
{
    // Appends to what output already holds rather than replacing it.
    output.reserve(output.size() + triangles.size() * 3);
    for (const glm::ivec3& triangle : triangles) {
        const glm::vec3& a = vertices[static_cast<size_t>(triangle.x)];
        const glm::vec3& b = vertices[static_cast<size_t>(triangle.y)];
        const glm::vec3& c = vertices[static_cast<size_t>(triangle.z)];
        // The winding sets the side: a=(0,0,0), b=(1,0,0), c=(0,1,0) give (0,0,1).
        glm::vec3 normal = glm::cross(b - a, c - a);
        const float length = glm::length(normal);
        // A degenerate face keeps its zero or near-zero normal rather than being divided by about
        // 0.
        if (length > kMeshNormalEpsilon)
            normal /= length;
        output.push_back({a, normal});
        output.push_back({b, normal});
        output.push_back({c, normal});
    }
}

XKMeshSet::XKMeshSet() = default;

XKMeshSet::~XKMeshSet()
{
    // The set owns its meshes and deletes them with itself.
    for (XKMesh* mesh : meshes)
        delete mesh;
}

void destroyMeshSet(XKMeshSet* set)
{
    // Deleting null does nothing.
    delete set;
}
