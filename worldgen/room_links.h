// What the room links read from and write into the placed objects that lead from
// scene to scene: gates, sub-entrances and spheres. The world manager copies these
// fields from the object and its world segment, lets the zone's generator link
// them (AWorldGenerator::connectGate and friends), and copies the results back, so
// the generator never depends on the object classes.
#pragma once

#include <cstdint>
#include <string>

// The scene an object stands in: its segment's names.
struct ALinkSource {
    std::string sceneName;           // the segment's scene name
    std::string levelDefinitionName; // the segment's level file (for messages)
    std::string zoneName;            // the segment's zone (for messages)
};

// A gate ("cv_dest" is its destination kind).
struct AGateLink {
    ALinkSource source;
    std::string destinationKind;     // only "normal" is linked
    std::string destinationScene;    // written with the chosen room's scene name
    std::string destinationEntrance; // a gate with scene and entrance set is left alone
};

// A sub-entrance ("se_dest" is its kind: "secret", "sub...", "none" or empty).
struct ASubEntranceLink {
    ALinkSource source;
    std::string kind;
    std::string targetScene;         // read when set; written with the special scene's name
};

// A sphere of kind 1 takes its target from the zone's sphere lists; kinds 3..9 are
// decided by the world manager.
struct ASphereLink {
    ALinkSource source;
    std::string objectName;          // the sphere's object name
    int32_t kind = 0;
    std::string destinationScene;
    std::string destinationZone;
};
