// The error message box of the start-up failures that leave nothing to run. The box
// waits for the player to close it; where nobody can answer it (no display, or the
// environment variable VELDRUNE_NO_MESSAGE_BOXES set, as automated runs do) the
// message goes to the error log and the console instead, so the process never waits
// on a dialog that no one will see.
//
// The box is shown by a helper process of the game's own, the leader of a process
// group that holds everything it starts for the box (SDL runs a dialog program or
// a copy of the process for it). So the game can always end it:
// - SIGINT or SIGTERM while the box is up ends the game at once with the caller's
//   exit status (there is nothing left to save) and kills the helper's group;
// - when the game ends in any other way, even by SIGKILL, the system tells the
//   helper (its parent-death signal), which then kills its group.
#pragma once

constexpr const char* kNoMessageBoxesVariable = "VELDRUNE_NO_MESSAGE_BOXES";

// Shows the box (or logs "<title> <text>" when it cannot be shown or answered);
// returns once it is closed. A quit signal while it is shown ends the process with
// exitCodeOnQuit; one that arrived before the call (still waiting to be taken by
// the event pump) skips the box, and the message is logged instead. One box at a
// time: only the main thread shows them.
void showErrorMessageBox(const char* title, const char* text, int exitCodeOnQuit);

// Whether message boxes are shown to a player rather than logged.
bool areMessageBoxesInteractive();
