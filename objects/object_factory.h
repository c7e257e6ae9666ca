// The class-id factory: constructs the class of a class id from the one class table
// (object_classes.h). The switch is generated from the table and names every class,
// so each class is linked in and none can be missing from it.
#pragma once

#include <cstdint>

class AGameObject;

// A new object of the class with that id, made with the class's default
// constructor, its class id set (the scene-cache reader and the factory both want
// it); not set up, not retained, not in any segment. Null for an id that is not in
// the class table; nothing is logged, the caller reports in its own words.
AGameObject* constructGameObject(int32_t classId);
