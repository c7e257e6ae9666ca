// The temporary folder of the running game (scene, zone and pattern caches) lives
// inside the preference folder and is removed when the game shuts down.
#pragma once

// Deletes the temporary folder with everything in it. Safe to call when it does
// not exist or was deleted already.
void clearTempFolder();
