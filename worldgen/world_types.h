// The shared vocabulary of the world generator: grid directions and their exit
// bits, node types, the data folders and default colour schemes, and the turning of
// a direction by a room's rotation and mirror. Level files name exits by the same
// directions, so the room info of the segments uses this too.
#pragma once

#include <cstdint>
#include <string>

// Grid directions; "up" is +y.
enum ExitDirection : int32_t {
    kExitRight = 0, // (x + 1, y), exit bit 1
    kExitUp = 1,    // (x, y + 1), exit bit 2
    kExitLeft = 2,  // (x - 1, y), exit bit 4
    kExitDown = 3,  // (x, y - 1), exit bit 8
};

constexpr int32_t kExitDirectionCount = 4;

// The exit-mask bits (ARoomDef::m_exitMask and friends).
enum ExitMaskBit : int32_t {
    kExitBitRight = 1,
    kExitBitUp = 2,
    kExitBitLeft = 4,
    kExitBitDown = 8,
};

constexpr int32_t exitBit(int32_t direction)
{
    return 1 << direction;
}

constexpr int32_t oppositeDirection(int32_t direction)
{
    return (direction + 2) % 4;
}

constexpr int32_t directionStepX(int32_t direction)
{
    return direction == kExitRight ? 1 : (direction == kExitLeft ? -1 : 0);
}

constexpr int32_t directionStepY(int32_t direction)
{
    return direction == kExitUp ? 1 : (direction == kExitDown ? -1 : 0);
}

// "right" 0, "up" 1, "left" 2, "down" 3; any other text 0.
int32_t exitDirectionIndex(const std::string& name);
// The level-file name of a direction 0..3 ("right" ...); "" otherwise.
const char* exitDirectionName(int32_t direction);

// A room's own (local) direction that faces world direction d: d with 0 and 2
// exchanged when mirrored, then (d - rotation + 4) mod 4. Outside 0..3 for a negative
// direction or a rotation outside 0..3 (the callers treat that as invalid).
constexpr int32_t localDirection(int32_t worldDirection, int32_t rotation, bool mirror)
{
    int32_t d = worldDirection;
    if (mirror && (d == 0 || d == 2))
        d = 2 - d;
    return (d - rotation + 4) % 4;
}

// The world direction of a room's local direction k: (k + rotation) mod 4, then 0
// and 2 exchanged when mirrored.
constexpr int32_t worldDirection(int32_t localDir, int32_t rotation, bool mirror)
{
    int32_t d = ((localDir + rotation) % 4 + 4) % 4;
    if (mirror && (d == 0 || d == 2))
        d = 2 - d;
    return d;
}

// Node types of the grid (AWorldGridNode::m_type). Room types are 4..256.
enum GridNodeType : int32_t {
    kNodeEmpty = 0,     // free during generation
    kNodeBlocked = 1,   // a placed obstacle or an enclosed hole
    kNodeUnusable = 2,  // outside the ellipse, or left empty at the end
    kNodeStart = 4,
    kNodeNormal = 8,
    kNodeMinor = 16,
    kNodeMajor = 32,
    kNodeSpecial = 256, // secret room or sub-room behind a sub-entrance, outside the grid
};

constexpr bool isRoomType(int32_t type)
{
    return type >= kNodeStart && type <= kNodeSpecial;
}

constexpr bool isWallType(int32_t type)
{
    return type == kNodeBlocked || type == kNodeUnusable;
}

constexpr const char* kWorldDataPath = "data/world/";
constexpr const char* kDefaultColorScheme = "afternoon_sunny";
constexpr const char* kDefaultCaveColorScheme = "cave_dark";
constexpr const char* kStartSceneName = ".start";
constexpr const char* kEditorSceneName = "editor";
