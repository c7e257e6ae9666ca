// The game's main function: prepares the process (crash handlers), creates the
// save-slot manager with the settings and the application with its window, runs
// the main loop and tears the application down. Reads no command-line options.
#pragma once

constexpr int kExitNormal = 0;
constexpr int kExitStartFailed = 2; // no window or GL context could be made

// Returns the process exit code: 0 after a normal quit, 2 when the window could
// not be opened. Crashes never return here (they end the process with code 1).
int veldruneMain();
