// The serializer registry (see serializer_registry.h).
#include "streaming/serializer_registry.h"

namespace {

// Constructed before main runs, so a registration can never meet an unbuilt map.
std::map<uint32_t, ASceneSerializer*> s_serializers;
std::map<uint32_t, ASceneDeserializer*> s_deserializers;
bool s_registered = false;

} // namespace

void registerSerializers()
{
    if (s_registered)
        return;
    s_registered = true;
}

bool areSerializersRegistered()
{
    return s_registered;
}

ASceneSerializer* getSerializer(uint32_t classId)
{
    const auto it = s_serializers.find(classId);
    return it == s_serializers.end() ? nullptr : it->second;
}

ASceneDeserializer* getDeserializer(uint32_t classId)
{
    const auto it = s_deserializers.find(classId);
    return it == s_deserializers.end() ? nullptr : it->second;
}
