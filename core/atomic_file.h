// Files that must never be left half-written (settings, saves, caches, statistics):
// the bytes go into a temporary file in the same folder, which is flushed to disk
// and then renamed over the target, so a reader finds either the old file or the
// new one, whole, whatever happens in between (a crash, a full disk, a kill).
#pragma once

#include <string>
#include <string_view>

// Writes the bytes to path as described. False, with one error line naming the file
// and the reason, when any step fails; the old file is then left as it was and no
// temporary file stays behind.
bool writeFileAtomically(const std::string& path, std::string_view bytes);
