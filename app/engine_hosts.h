// The engine root's side of the hooks that the game's objects and screens call: the
// avatar's and the scenery's looks (post-effect grade, blend, camera), the front
// end's window and render settings, and what the loader thread asks of the root. The
// root installs them once its parts exist and removes them before it lets go of them.
#pragma once

class XKEngine;

namespace EngineHosts {

// Installs every host service that is not installed yet (a test may have installed
// its own) and the world manager's engine hooks; remembers which it made.
void install(XKEngine& engine);
// Destroys the hosts that install made.
void remove();

} // namespace EngineHosts
