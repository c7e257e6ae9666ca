// The serializer registry: for every saveable class id, the one writer and the one
// reader of its records in the scene cache files. Both maps exist, empty, before
// start-up; registerSerializers fills them once, before the loader thread starts,
// and they are only read afterwards. So far no class is saveable, so the maps stay
// empty; the writers and readers come with the scene cache.
#pragma once

#include <cstdint>
#include <map>

class ASceneSerializer;
class ASceneDeserializer;

// Fills both maps; a done flag makes every later call return at once. Main thread,
// during start-up.
void registerSerializers();
bool areSerializersRegistered();

// The writer or reader of a class id; null when the id has none.
ASceneSerializer* getSerializer(uint32_t classId);
ASceneDeserializer* getDeserializer(uint32_t classId);
