// ".som" meshes: a good file reads back exactly; wrong versions, record sizes, short
// files and triangle indices outside the vertex list are refused with one error line;
// flat triangles carry their face normal; a mesh folder gives its meshes and pairs.
#include "render/mesh_file.h"

#include "render/resource_mgr.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds ".som" bytes: header words, then raw vertex floats and triangle ints.
struct SomBuilder {
    // Little-endian byte image of the file being built; somFile trims its tail to make short
    // files.
    std::string bytes;
    // Appends the four bytes of value lowest first, so 0x01020304 is stored as 04 03 02 01.
    void word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    // Stores a float by its raw bits through word, so the loaded value can be compared exactly,
    // with no decimal rounding.
    void real(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        word(bits);
    }
};

// The header is five words: version, vertex count, triangle count, vertex record size and triangle
// record size. The counts are the vector sizes divided by three, so the 12 floats of kSquare give
// 4 vertices. dropBytes removes that many bytes from the end to imitate a truncated file, and it
// must be no larger than the built size.
std::string somFile(uint32_t version, uint32_t vertexSize, uint32_t triangleSize, const std::vector<float>& vertices,
                    const std::vector<int32_t>& triangles, int dropBytes = 0)
{
    SomBuilder b;
    b.word(version);
    b.word(static_cast<uint32_t>(vertices.size() / 3));
    b.word(static_cast<uint32_t>(triangles.size() / 3));
    b.word(vertexSize);
    b.word(triangleSize);
    for (float v : vertices)
        b.real(v);
    for (int32_t t : triangles)
        b.word(static_cast<uint32_t>(t));
    b.bytes.resize(b.bytes.size() - static_cast<size_t>(dropBytes));
    return b.bytes;
}

// Four corners of a unit square in the z = 0 plane, three floats each; kSquareTriangles splits the
// square into two triangles along the 0-2 diagonal.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<int32_t> kSquareTriangles = {0, 1, 2, 0, 2, 3};

} // namespace

TEST(SomMesh, goodFileReadsBackExactly)
{
    fixtures::writeText("good.som", somFile(1, 12, 12, kSquare, kSquareTriangles));
    XKMesh* mesh = loadSomFile("good.som");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->name.empty());
    ASSERT_EQ(mesh->vertices.size(), 4u);
    EXPECT_EQ(mesh->vertices[2], glm::vec3(1, 1, 0));
    ASSERT_EQ(mesh->triangles.size(), 2u);
    EXPECT_EQ(mesh->triangles[1], glm::ivec3(0, 2, 3));
    delete mesh;

    // A header with both counts zero and nothing after it still loads, as an empty mesh and not a
    // failure.
    fixtures::writeText("empty.som", somFile(1, 12, 12, {}, {}));
    XKMesh* empty = loadSomFile("empty.som");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->vertices.empty());
    EXPECT_TRUE(empty->triangles.empty());
    delete empty;
}

TEST(SomMesh, damagedFilesAreRefusedWithOneLine)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Each case must log exactly one line with its message and exactly one "Error: " prefix, so a
    // loader that logs twice also fails.
    const Case cases[] = {
        {"version2", somFile(2, 12, 12, kSquare, kSquareTriangles), "File version not supported. Ignoring"},
        {"vertex_record_16", somFile(1, 16, 12, kSquare, kSquareTriangles), "expected 12"},
        {"triangle_record_8", somFile(1, 12, 8, kSquare, kSquareTriangles), "expected 12"},
        {"short_triangles", somFile(1, 12, 12, kSquare, kSquareTriangles, 4), "is too short"},
        {"short_header", somFile(1, 12, 12, {}, {}).substr(0, 12), "shorter than its header"},
        // A header that promises far more than the file holds must not be allocated.
        {"huge_counts", [] {
             std::string b = somFile(1, 12, 12, kSquare, kSquareTriangles);
             // Bytes 4 to 7 hold the vertex count. Setting the low three bytes to 0xFF makes it
             // 0x00FFFFFF, which is 16777215 vertices, or about 201 MB of 12-byte records, far
             // beyond the bytes the file holds.
             b[4] = b[5] = b[6] = static_cast<char>(0xFF);
             return b;
         }(),
         "is too short"},
        {"index_past_end", somFile(1, 12, 12, kSquare, {0, 1, 4}), "outside its 4 vertices"},
        {"negative_index", somFile(1, 12, 12, kSquare, {0, -1, 2}), "outside its 4 vertices"},
    };
    for (const Case& c : cases) {
        // Clearing the log before each case keeps the one-line counts free of earlier cases.
        fixtures::clearErrorLog();
        const std::string path = std::string(c.name) + ".som";
        fixtures::writeText(path, c.bytes);
        EXPECT_EQ(loadSomFile(path), nullptr) << c.name;
        EXPECT_EQ(fixtures::countInErrorLog(c.message), 1) << c.name << "\n" << fixtures::errorLog();
        EXPECT_EQ(fixtures::countInErrorLog("Error: "), 1) << c.name;
    }
    fixtures::clearErrorLog();
    EXPECT_EQ(loadSomFile("missing.som"), nullptr);
    EXPECT_EQ(fixtures::countInErrorLog("Failed to open file for loading: missing.som \n"), 1);
}

TEST(SomMesh, flatTrianglesCarryTheirFaceNormal)
{
    XKMesh mesh;
    mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {1, 0, 0}, {3, 0, 0}};
    // The second triangle lists the first one's corners in reverse winding, so its normal flips.
    // The third has all corners on the x axis, a zero-area face whose normal is expected to be the
    // zero vector. For the first triangle, the edges (2,0,0) and (0,3,0) cross to (0,0,6), which
    // normalises to (0,0,1).
    mesh.triangles = {{0, 1, 2}, {0, 2, 1}, {0, 3, 4}}; // up, down, corners on one line
    std::vector<XKFlatVertex> out;
    mesh.buildFlatTriangles(out);
    // There is one flat vertex per triangle corner, not a shared vertex list, so three triangles
    // give nine entries.
    ASSERT_EQ(out.size(), 9u);
    const glm::vec3 expected[3] = {{0, 0, 1}, {0, 0, -1}, {0, 0, 0}};
    for (int t = 0; t < 3; ++t)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out[static_cast<size_t>(t * 3 + c)].normal, expected[t]) << t << "," << c;
    // out[1] is the second corner of triangle 0, vertex 1; out[4] is the second corner of triangle
    // 1, vertex 2.
    EXPECT_EQ(out[1].position, glm::vec3(2, 0, 0));
    EXPECT_EQ(out[4].position, glm::vec3(0, 3, 0)); // corners keep the triangle's order
}

TEST(SomMesh, meshFolderGivesItsMeshesAndPairs)
{
    // The folder mixes one good mesh, one with unsupported version 3, a text file and a key=value
    // file. Only a.som counts as a mesh, and broken.som does not fail the whole set. The two .amf
    // lines become the two pairs, with the first line's key first.
    fixtures::writeText("meshes/a.som", somFile(1, 12, 12, kSquare, kSquareTriangles));
    fixtures::writeText("meshes/broken.som", somFile(3, 12, 12, kSquare, kSquareTriangles));
    fixtures::writeText("meshes/b.txt", "not a mesh");
    fixtures::writeText("meshes/anim.amf", "frame_time=0.25\nloop=0\n");
    XKResourceMgr manager;
    XKMeshSet* set = manager.loadMeshSet("meshes");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->meshes.size(), 1u);
    ASSERT_EQ(set->pairs.size(), 2u);
    EXPECT_EQ(set->pairs[0].key(), "frame_time");
    destroyMeshSet(set);
    // A missing folder gives nullptr, and destroyMeshSet is then called with nullptr.
    EXPECT_EQ(manager.loadMeshSet("no_such_folder"), nullptr);
    destroyMeshSet(nullptr);
}
