// The serializer registry: for every saveable class id, the one writer and the one
// reader of its records in the scene cache files. A process-wide service: the
// engine root creates it during start-up, before the loader thread starts, and it
// is only read afterwards. So far no class is saveable, so the maps stay empty; the
// writers and readers come with the scene cache.
#pragma once

#include "core/service.h"

#include <cstdint>
#include <map>

class ASceneSerializer;
class ASceneDeserializer;

class ASerializerRegistry : public XKService<ASerializerRegistry> {
public:
    // Fills both maps.
    ASerializerRegistry();
    ASerializerRegistry(const ASerializerRegistry&) = delete;
    ASerializerRegistry& operator=(const ASerializerRegistry&) = delete;

    // The writer or reader of a class id; null when the id has none.
    ASceneSerializer* findSerializer(uint32_t classId) const;
    ASceneDeserializer* findDeserializer(uint32_t classId) const;

private:
    std::map<uint32_t, ASceneSerializer*> m_serializers;
    std::map<uint32_t, ASceneDeserializer*> m_deserializers;
};
