// The error message box of the start-up failures that leave nothing to run. The box
// waits for the player to close it; where nobody can answer it (no display, or the
// environment variable VELDRUNE_NO_MESSAGE_BOXES set, as automated runs do) the
// message goes to the error log and the console instead, so the process never waits
// on a dialog that no one will see.
#pragma once

constexpr const char* kNoMessageBoxesVariable = "VELDRUNE_NO_MESSAGE_BOXES";

// Shows the box (or logs "<title> <text>" when it cannot be shown or answered);
// returns once it is closed.
void showErrorMessageBox(const char* title, const char* text);

// Whether message boxes are shown to a player rather than logged.
bool areMessageBoxesInteractive();
