// Fuzz target: ".som" mesh bytes through the reader and, when accepted, the flat
// triangle builder, which indexes the vertex list with every triangle corner.
#include "render/mesh_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XKMesh* mesh = parseSomBytes(data, size, "fuzz input");
    if (mesh != nullptr) {
        std::vector<XKFlatVertex> flat;
        mesh->buildFlatTriangles(flat);
        delete mesh;
    }
    return 0;
}
