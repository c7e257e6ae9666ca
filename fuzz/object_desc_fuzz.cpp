// Fuzzes the ".ohh" object descriptor reader from memory: whatever the text, the
// reader never throws, every number it keeps is finite, and the list kind is 0 or 1.
#include "fuzz/fuzz_input_file.h"
#include "objects/game_object_desc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxObjectDescBytes)
        return 0; // the file reader refuses such files before parsing them
    AGameObjectDesc desc;
    desc.parse(fuzzText(data, size), "fuzz input");
    fuzzCheck(desc.m_agot == 0 || desc.m_agot == 1);
    fuzzCheck(desc.m_classId == 0);
    const ACollisionBody& body = desc.m_collision;
    for (const float value : {body.x, body.y, body.z, body.radius, body.height, body.mass, body.spring,
             body.friction, desc.m_aabbRadius, desc.m_scale, desc.m_rotBase, desc.m_rotOffset, desc.m_shadowScale})
        fuzzCheck(std::isfinite(value));
    fuzzCheck(body.x == 0.0f && body.y == 0.0f && body.z == 0.0f);
    // A second parse of the same text gives the same descriptor.
    AGameObjectDesc again;
    again.parse(fuzzText(data, size), "fuzz input");
    fuzzCheck(again.m_className == desc.m_className && again.m_collision.kind == desc.m_collision.kind &&
        again.m_p1 == desc.m_p1 && again.m_sparse == desc.m_sparse);
    return 0;
}
