// The message and request codes that scenery objects handle and send, and the
// gameplay type ids they test other objects by. A sender stores itself as the
// segment's message sender before it calls onMessage or request.
#pragma once

#include <cstdint>

namespace SceneryMessage {
constexpr int32_t kFadeAway = 1;        // fade out and leave the scene (kept with flag 0x400)
constexpr int32_t kDestroyed = 2;       // destroyed: fade out, grow back later
constexpr int32_t kTouch = 4;           // touched by the avatar or pushed by the sender
constexpr int32_t kDormant = 6;         // a thorny tree stops giving off particles
constexpr int32_t kShake = 7;           // shaken (or lit)
constexpr int32_t kAppear = 8;          // grow in, fade in, take off
constexpr int32_t kFadeAndHide = 10;    // fade out and stay in the scene, hidden
constexpr int32_t kShakeLightly = 11;
constexpr int32_t kExposure = 33;       // an exposure tick; its strength is the segment's message value
constexpr int32_t kMorph = 36;          // a "transform_static" pattern completed nearby
constexpr int32_t kTeleport = 143;      // request and message: a teleport bush carries the sender
constexpr int32_t kJump = 147;          // request: the avatar may leap off a jump object
constexpr int32_t kTeleported = 149;    // to the avatar: it has been moved by a teleport
constexpr int32_t kStoneRegister = 163; // a stones pattern makes itself a stone's owner
constexpr int32_t kStoneShoot = 164;    // pattern to stone: shot away; stone to pattern: left the marked ground
constexpr int32_t kFernDestroyed = 165; // pattern fern to its owner: destroyed by the avatar
constexpr int32_t kFernCleared = 166;   // destroy pattern to fern and back: destroyed by the pattern
} // namespace SceneryMessage

// Gameplay type ids of the scenery classes (their class-table rows give the same).
namespace SceneryType {
constexpr uint16_t kTree = 102;
constexpr uint16_t kBush = 103;
constexpr uint16_t kFern = 104;
constexpr uint16_t kGrass = 105;
constexpr uint16_t kGroundObject = 106;
constexpr uint16_t kStone = 107;
constexpr uint16_t kRock = 108;
constexpr uint16_t kRockSquare = 109;
constexpr uint16_t kPatternFern = 110;
constexpr uint16_t kJumpFern = 111;
constexpr uint16_t kJumpRock = 112;
constexpr uint16_t kJumpBush = 113;
constexpr uint16_t kTeleportBush = 114;
constexpr uint16_t kSparseBush = 115;
constexpr uint16_t kPatch = 16;
constexpr uint16_t kStoryteller = 1400;
constexpr uint16_t kComplexPatternPart = 4100;
} // namespace SceneryType
