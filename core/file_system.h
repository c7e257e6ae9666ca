// The few folder and file operations the game needs: create, list, copy, move and
// delete. Paths are UTF-8 and are checked as such first: an invalid one logs
// "Invalid UTF8 string in copyUTF8ToWChar()" and the operation fails. No
// operation throws; each answers whether it succeeded.
#pragma once

#include <string>
#include <vector>

// Creates every missing folder of the path ("/"-separated). True when the folder
// exists afterwards, also when it existed before; false (one error line) when it
// cannot be made or a file of that name is in the way.
bool createDirectories(const std::string& path);

// Deletes the folder with everything in it. Symbolic links inside are removed as
// links, never followed, and a path that is itself a link is refused. False when
// the folder cannot be opened (nothing is removed) or when anything in it could
// not be removed (the rest is still removed; one error line names the first).
bool deleteDirectory(const std::string& path);

// Appends the names of the folder's entries that do not begin with "." in the
// order the system lists them. False when the folder cannot be opened.
bool listDirectory(const std::string& path, std::vector<std::string>& names);

// Copies a file, replacing the destination. The copy is written beside the
// destination and renamed over it once complete, so a failed copy leaves the old
// destination as it was.
bool copyFile(const std::string& from, const std::string& to);

// Moves a file or folder; never replaces an existing destination (that fails and
// leaves both as they were). Across file systems a file is copied, synced to disk
// and then removed from its old place. Returns once the move is on disk.
bool moveFile(const std::string& from, const std::string& to);

// Deletes one file.
bool removeFile(const std::string& path);
