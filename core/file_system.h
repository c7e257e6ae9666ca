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
// leaves both as they were). Where the file system cannot rename without replacing,
// a file is hard-linked into place and a folder renamed after a check that the
// destination is free, made under a lock that every such move of the process takes.
// Across file systems a file is copied, synced to disk and then removed from its
// old place (see isMoveTemporaryName). True once the move is on disk; false with one
// error line when it could not be made, and also when it was made but the folders
// could not be synced (the destination then exists and the source is gone, but
// either may not survive a power cut).
bool moveFile(const std::string& from, const std::string& to);

// Makes the folder's entries durable: files and folders made, renamed or deleted in
// it survive a power cut once this is true. False when the folder cannot be opened
// or synced (errno tells why); nothing is logged.
bool syncFolder(const std::string& path);
// The folder that holds the path's last entry ("a/b/" is entry b of folder a; "."
// for a bare name).
std::string folderOf(const std::string& path);

// A move across file systems copies the file first into the destination's name +
// "." + six letters or digits, beside the destination; a process killed during the
// copy leaves that file behind. Whether a name (without folders) is such a temporary
// of the destination's name, for the start-up code that removes them.
bool isMoveTemporaryName(const std::string& name, const std::string& destinationName);

// A file is written by way of a temporary beside it: the atomic writer's
// (atomic_file.h) is the target's name + "." + six letters or digits, copyFile's
// the target's name + ".part" + six. A process killed before the rename leaves it
// behind. The target's name of such a temporary (names without folders), or empty
// for any other name.
std::string writerTemporaryTarget(const std::string& name);

// Deletes one file.
bool removeFile(const std::string& path);
