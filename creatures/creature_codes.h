// The message codes that the creatures answer and send, and the state names that
// every animal registers. A sender stores itself as the segment's message sender
// (and, for the codes that carry a number, the segment's message value) before it
// calls onMessage.
#pragma once

#include <cstdint>

namespace CreatureCode {
constexpr int32_t kDie = 32;         // die at once
constexpr int32_t kExposure = 33;    // an exposure tick; its amount is the segment's message value
constexpr int32_t kFreeze = 34;      // stand frozen for a while, then go on
constexpr int32_t kTransform = 35;   // vanish and leave another animal in its place
constexpr int32_t kTransformed = 80; // to the animal a transform left: it arose from one
} // namespace CreatureCode

// The shared states of every animal.
namespace CreatureState {
constexpr const char* kFreeze = "freeze";
constexpr const char* kDie = "die";
constexpr const char* kDead = "dead";
} // namespace CreatureState
