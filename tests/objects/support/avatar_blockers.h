// What stops the avatar's body, as its collision step decides it: bodies of the
// collision kind kStatic, in the scene (not hidden, not taken out), whose top lies
// above the avatar's step height over the ground it stands on and whose foot lies
// below its top. Header only: the game session, which benchmarks use without the
// test support library, walks by it too.
#pragma once

#include "objects/avatar.h"
#include "objects/game_object.h"

namespace avatarblockers {

// Whether the object's body can stop the avatar at all.
inline bool canStopTheAvatar(const AGameObject& object)
{
    return object.m_body.kind == kStatic && (object.m_flags & (kObjectFlagHidden | kObjectFlagRemoved)) == 0;
}

// Whether the body stops the avatar standing on ground of the height.
inline bool stopsTheAvatarAt(const ACollisionBody& body, float groundHeight)
{
    return body.z + body.height > groundHeight + kAvatarStepHeight && body.z - groundHeight <= kAvatarBodyHeight;
}

} // namespace avatarblockers
