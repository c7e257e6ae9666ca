// Files that must never be left half-written (settings, saves, caches, statistics):
// the bytes go into a temporary file in the same folder, which is flushed to disk
// and then renamed over the target, so a reader finds either the old file or the
// new one, whole, whatever happens in between (a crash, a full disk, a kill).
#pragma once

#include <string>
#include <string_view>

// Writes the bytes to path as described. False, with one error line naming the file
// and the reason, when any step fails (errno then tells the reason too); the old
// file is then left as it was and no temporary file stays behind. The one
// exception is the last step: when the folder cannot be synced after the rename,
// the new file is in place but may not survive a power cut, and that is reported
// as the failure it is.
bool writeFileAtomically(const std::string& path, std::string_view bytes);
