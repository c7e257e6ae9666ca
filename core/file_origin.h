// Where a copied file came from, for the error lines about it. A save slot's cache
// copies are put into the live cache folder and read there, but the file a player
// or maintainer looks for when one is damaged is the slot's. A copy keeps its
// origin while it is the very file the copy made (same file, size and modification
// time); a writer that replaces it (writes are atomic: a new file) ends that.
#pragma once

#include <string>

// Remembers that the file now at copyPath is a copy of originPath. Nothing is
// remembered when copyPath cannot be looked at.
void noteFileOrigin(const std::string& copyPath, const std::string& originPath);
// Forgets every origin (the folder of the copies is replaced).
void forgetFileOrigins();
// The file to name in an error line about path: the origin when path is still the
// unchanged copy of one, else path itself. Safe from any thread.
std::string shownFileName(const std::string& path);
