// The serializer registry (see serializer_registry.h).
#include "streaming/serializer_registry.h"

ASerializerRegistry::ASerializerRegistry() = default;

ASceneSerializer* ASerializerRegistry::findSerializer(uint32_t classId) const
{
    const auto it = m_serializers.find(classId);
    return it == m_serializers.end() ? nullptr : it->second;
}

ASceneDeserializer* ASerializerRegistry::findDeserializer(uint32_t classId) const
{
    const auto it = m_deserializers.find(classId);
    return it == m_deserializers.end() ? nullptr : it->second;
}
