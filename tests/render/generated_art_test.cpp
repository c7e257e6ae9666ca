// The generated data set as a whole: every metadata file reads without an error
// line, the numeric keys hold numbers and the layer names name layers, and the
// generated shadow meshes are closed, outward-facing solids the mesh reader accepts.
#include "core/file_system.h"
#include "core/key_value_pair.h"
#include "render/animation_metadata.h"
#include "render/mesh_file.h"
#include "render/resource_mgr.h"

#include "support/image_folder_fixtures.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every file under data/ whose name holds `extension`.
std::vector<std::string> dataFiles(const std::string& extension)
{
    // Paths come back as the walk produced them, starting with "data/", so callers can hand them
    // straight to the loaders.
    std::vector<std::string> files;
    // The walk is relative to the working directory, and the iterator throws if "data" does not
    // exist there; its visiting order is unspecified, so nothing below may depend on file order.
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data")) {
        // Only the file name is matched, and as a substring, so "x.clr.bak" would also count as a
        // ".clr" file.
        if (entry.is_regular_file() && entry.path().filename().string().find(extension) != std::string::npos)
            files.push_back(entry.path().string());
    }
    return files;
}

} // namespace

TEST(GeneratedArt, everyMetadataValueReads)
{
    // Each set says how a key's value must parse; keys in none of the sets are not type-checked
    // here, though reading them still must not log an error.
    const std::set<std::string> kFloatKeys{"frame_time", "anchor_pos_x", "anchor_pos_y", "anchor_pos_y2",
                                           "anchor_pos_z", "offset_z", "scale2d", "scale3d"};
    const std::set<std::string> kIntKeys{"loop", "allow_bend", "anchor_center", "type", "x", "y", "w", "h"};
    const std::set<std::string> kListKeys{"times", "z_list", "heights"};
    const std::set<std::string> kLayers{"main_char", "static", "ground", "water", "map", "gui"};
    // Animation metadata and colour tables share one key-value format, so they are checked in one
    // pass.
    std::vector<std::string> files = dataFiles(".amf");
    const std::vector<std::string> tables = dataFiles(".clr");
    files.insert(files.end(), tables.begin(), tables.end());
    // A floor on the count keeps a nearly empty data folder from passing with nothing checked.
    ASSERT_GE(files.size(), 10u);
    // The log is cleared once for all files, so the check at the end fails if any single file
    // logged anything.
    fixtures::clearErrorLog();
    for (const std::string& file : files) {
        XKKeyValuePairList pairs;
        loadKeyValuePairs(file, pairs);
        // The result of loadKeyValuePairs is not checked; an empty list is what flags an
        // unreadable or empty file.
        EXPECT_FALSE(pairs.empty()) << file;
        for (const XKKeyValuePair& pair : pairs) {
            float f = 0.0f;
            int32_t i = 0;
            std::vector<float> list;
            if (kFloatKeys.count(pair.key()) != 0) {
                EXPECT_TRUE(amf::readFloat(pair, f)) << file << " " << pair.key();
            } else if (kIntKeys.count(pair.key()) != 0) {
                EXPECT_TRUE(amf::readInt(pair, i)) << file << " " << pair.key();
            } else if (kListKeys.count(pair.key()) != 0) {
                EXPECT_TRUE(amf::readFloatList(pair, amf::EmptyPieces::reject, list)) << file << " " << pair.key();
            } else if (pair.key() == "image_layer") {
                // The layer value must be exactly one of the six names, compared case-sensitively
                // as a set lookup.
                EXPECT_EQ(kLayers.count(pair.value()), 1u) << file;
            }
        }
    }
    EXPECT_EQ(fixtures::errorLog(), "");
}

TEST(GeneratedArt, shadowMeshesAreClosedOutwardSolids)
{
    XKResourceMgr manager;
    XKMeshSet* set = manager.loadMeshSet("data/animations/fishshadow/export/swim");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->meshes.size(), 8u);
    for (const XKMesh* mesh : set->meshes) {
        ASSERT_GT(mesh->triangles.size(), 0u);
        // Closed: every directed edge is matched by the same edge the other way round.
        std::map<std::pair<int, int>, int> edges;
        // Summing det(v0, v1, v2) / 6 over the triangles gives the enclosed volume, positive when
        // every triangle winds counter-clockwise seen from outside.
        double volume = 0.0;
        for (const glm::ivec3& t : mesh->triangles) {
            for (int k = 0; k < 3; ++k)
                ++edges[{t[k], t[(k + 1) % 3]}];
            // Example: triangle (1,0,0), (0,1,0), (0,0,1): the cross product of the last two is
            // (1,0,0), its dot with the first is 1, adding 1/6.
            volume += glm::dot(mesh->vertices[static_cast<size_t>(t[0])],
                               glm::cross(mesh->vertices[static_cast<size_t>(t[1])],
                                          mesh->vertices[static_cast<size_t>(t[2])])) / 6.0;
        }
        for (const auto& [edge, count] : edges) {
            // A count above 1 means two triangles run the same edge the same way, which a
            // consistently wound closed surface never does.
            EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
            // A missing reverse edge is a hole in the surface or a neighbour wound the wrong way.
            EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
        }
        EXPECT_GT(volume, 0.0); // outward-facing triangles enclose a positive volume
    }
    destroyMeshSet(set);
}
