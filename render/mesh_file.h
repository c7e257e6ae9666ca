// Static 3D meshes read from ".som" files (the shapes the shadow and lit-mesh
// renderers draw) and mesh sets, the meshes of one folder with its ".amf" pairs.
// A ".som" file is little-endian: five 32-bit header words, then the vertices and the
// triangles as 12-byte records.
#pragma once

#include "core/key_value_pair.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kSomVersion = 1;
constexpr uint32_t kSomRecordSize = 12;  // bytes, both vertex and triangle records
constexpr size_t kSomHeaderSize = 20;    // bytes
constexpr uint64_t kMaxSomFileBytes = 64u << 20; // bytes of one mesh file
constexpr float kMeshNormalEpsilon = 1e-8f; // normals shorter than this are not divided

// One vertex of the flat-shaded output: the corner's position and its face's normal.
struct XKFlatVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

// A triangle mesh; a plain object deleted by its owner. Every triangle index lies
// inside the vertex list (the reader refuses files where one does not).
struct XKMesh {
    std::string name;
    std::vector<glm::vec3> vertices;
    std::vector<glm::ivec3> triangles;

    // Appends three vertices per triangle, corners a, b, c in order, each carrying
    // the normalised (b - a) x (c - a); a degenerate triangle keeps its zero normal.
    void buildFlatTriangles(std::vector<XKFlatVertex>& output) const;
};

// The meshes of a folder in listing order and the pairs of its ".amf" files; the
// caller owns the set and frees it with destroyMeshSet.
struct XKMeshSet {
    std::vector<XKMesh*> meshes;
    std::vector<XKKeyValuePair> pairs;

    XKMeshSet();
    ~XKMeshSet();
    XKMeshSet(const XKMeshSet&) = delete;
    XKMeshSet& operator=(const XKMeshSet&) = delete;
};

// Reads a ".som" file. Null with one error line when the file cannot be read whole, has
// another version, record sizes other than 12, counts larger than the file holds,
// or a triangle index outside the vertex list.
XKMesh* loadSomFile(const std::string& path);

// The same over bytes in memory; sourceName only appears in error lines.
XKMesh* parseSomBytes(const uint8_t* data, size_t size, const std::string& sourceName);

// Deletes a set with its meshes and pairs; null is allowed.
void destroyMeshSet(XKMeshSet* set);
