// Folder and file operations on POSIX calls (see file_system.h). Deletion works
// through folder descriptors with O_NOFOLLOW so that a symbolic link can never lead
// it out of the folder it was asked to empty. Renames, links and syncs go through the
// table of file_calls.h.
#include "core/file_system.h"

#include "core/file_calls.h"
#include "core/log.h"
#include "core/utf8_convert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0777;      // before the umask
constexpr size_t kCopyBlockSize = 65536;  // bytes per read while copying
constexpr const char* kMoveTemporarySuffix = ".XXXXXX"; // mkostemp's pattern after the destination
constexpr size_t kMoveTemporaryLetters = 6;
constexpr const char* kCopyPartialMarker = ".part";     // copyFile's partial copy: destination + marker + six

// Serialises the checked renames below, so that no two moves of this process find
// the same destination free and both take it.
std::mutex g_checkedRenameMutex;

bool isFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool createFolderRecursive(const std::string& path)
{
    if (::mkdir(path.c_str(), kFolderMode) == 0)
        return true;
    if (errno == EEXIST)
        return isFolder(path);
    if (errno != ENOENT)
        return false;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    if (!createFolderRecursive(path.substr(0, slash)))
        return false;
    if (::mkdir(path.c_str(), kFolderMode) == 0)
        return true;
    return errno == EEXIST && isFolder(path);
}

// Remembers the first thing that went wrong, for the one error line.
void noteFailure(std::string& firstFailure, const std::string& path)
{
    if (firstFailure.empty())
        firstFailure = path + ": " + std::strerror(errno);
}

// Removes everything inside the open folder; takes over (and closes) folderFd.
bool deleteFolderContents(int folderFd, const std::string& shownPath, std::string& firstFailure)
{
    DIR* folder = ::fdopendir(folderFd);
    if (folder == nullptr) {
        noteFailure(firstFailure, shownPath);
        ::close(folderFd);
        return false;
    }
    // Names are gathered first: removing entries while reading the listing may make
    // the listing skip or repeat entries.
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    bool ok = true;
    if (errno != 0) {
        noteFailure(firstFailure, shownPath);
        ok = false;
    }
    for (const std::string& name : names) {
        const std::string shownEntry = shownPath + "/" + name;
        struct stat status {};
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            noteFailure(firstFailure, shownEntry);
            ok = false;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            // O_NOFOLLOW: should the entry have been swapped for a link since the
            // check above, the open fails instead of following it.
            const int childFd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0) {
                noteFailure(firstFailure, shownEntry);
                ok = false;
                continue;
            }
            if (!deleteFolderContents(childFd, shownEntry, firstFailure))
                ok = false;
            if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) {
                noteFailure(firstFailure, shownEntry);
                ok = false;
            }
        } else if (::unlinkat(folderFd, name.c_str(), 0) != 0) {
            noteFailure(firstFailure, shownEntry);
            ok = false;
        }
    }
    ::closedir(folder);
    return ok;
}

// Copies the whole content of one open file to another.
bool copyContents(int fromFd, int toFd)
{
    std::vector<char> block(kCopyBlockSize);
    for (;;) {
        const ssize_t got = ::read(fromFd, block.data(), block.size());
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        ssize_t written = 0;
        while (written < got) {
            const ssize_t put = ::write(toFd, block.data() + written, static_cast<size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            written += put;
        }
    }
}

// Renames to a destination that must not exist yet, where the system cannot refuse
// to replace one itself: the destination is checked and the rename made under one
// lock that every such move of this process takes. Another process could still slip
// in between; the game's own folders are made only by this process, and its slot
// folders only by moves.
bool renameIfFree(const std::string& from, const std::string& to)
{
    const std::lock_guard<std::mutex> lock(g_checkedRenameMutex);
    struct stat status {};
    if (::lstat(to.c_str(), &status) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;
    return fileCalls().rename(from.c_str(), to.c_str()) == 0;
}

// Whether a link failed only because the file system makes no hard links.
bool linksUnsupported(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// Puts a file in place without replacing an existing destination: a hard link
// refuses one just as RENAME_NOREPLACE does, even against another process; where
// the file system makes no hard links, the checked rename. True when `from` is at
// `to`; `linked` tells whether `from` is still there as well (the caller removes it).
bool placeFile(const std::string& from, const std::string& to, bool& linked)
{
    linked = fileCalls().link(from.c_str(), to.c_str()) == 0;
    if (linked)
        return true;
    return linksUnsupported(errno) && renameIfFree(from, to);
}

// A move where the system cannot rename without replacing (renameat2 answered
// EINVAL or ENOSYS). A folder cannot be linked: it takes the checked rename.
bool moveWithoutReplacing(const std::string& from, const std::string& to)
{
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
        return renameIfFree(from, to);
    bool linked = false;
    if (!placeFile(from, to, linked))
        return false;
    if (!linked || ::unlink(from.c_str()) == 0)
        return true;
    const int savedErrno = errno;
    ::unlink(to.c_str()); // ours: the link made it
    errno = savedErrno;
    return false;
}

// Copies a regular file to a destination that must not exist yet, syncs the copy
// and removes the source. The copy is made in a temporary file beside the
// destination (see isMoveTemporaryName) and put in place whole, so a process killed
// on the way leaves no part-written destination, only that temporary; killed after
// the copy is in place and before the source is gone, it leaves the file whole in
// both places: across file systems the source can only go once the copy is on disk.
// On failure everything is left as it was.
bool copyAcrossAndRemove(const std::string& from, const std::string& to)
{
    const int fromFd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fromFd < 0)
        return false;
    struct stat status {};
    const bool statusKnown = ::fstat(fromFd, &status) == 0;
    if (!statusKnown || !S_ISREG(status.st_mode)) {
        if (statusKnown)
            errno = EXDEV; // only files are copied across file systems
        ::close(fromFd);
        return false;
    }
    std::string temporary = to + kMoveTemporarySuffix;
    const int toFd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (toFd < 0) {
        ::close(fromFd);
        return false;
    }
    bool ok = copyContents(fromFd, toFd) && ::fchmod(toFd, status.st_mode & 07777) == 0
        && fileCalls().fsync(toFd) == 0;
    ok = ::close(toFd) == 0 && ok;
    ::close(fromFd);
    bool placed = false;
    bool linked = false;
    if (ok)
        placed = placeFile(temporary, to, linked);
    int savedErrno = errno;
    if (!placed || linked)
        ::unlink(temporary.c_str());
    errno = savedErrno;
    if (!placed)
        return false;
    // The source goes only once the copy is on disk; should it refuse to go, the
    // copy is taken back so that the file is not left in two places.
    if (syncFolder(folderOf(to)) && ::unlink(from.c_str()) == 0)
        return true;
    savedErrno = errno;
    ::unlink(to.c_str()); // ours: placed just now
    errno = savedErrno;
    return false;
}

} // namespace

std::string folderOf(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const size_t slash = path.rfind('/', end - 1);
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool createDirectories(const std::string& path)
{
    if (!isValidUtf8Text(path))
        return false;
    if (createFolderRecursive(path))
        return true;
    logError("Failed to create folder: %s (%s)\n", path.c_str(),
             errno == EEXIST ? "a file is in the way" : std::strerror(errno));
    return false;
}

bool deleteDirectory(const std::string& path)
{
    if (!isValidUtf8Text(path))
        return false;
    const int folderFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        // A missing folder is a normal answer (nothing to delete), not an error.
        if (errno != ENOENT)
            logError("Failed to open folder for deletion: %s (%s)\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::string firstFailure;
    bool ok = deleteFolderContents(folderFd, path, firstFailure);
    if (::rmdir(path.c_str()) != 0) {
        noteFailure(firstFailure, path);
        ok = false;
    }
    if (!ok)
        logError("Failed to delete folder: %s (%s)\n", path.c_str(), firstFailure.c_str());
    return ok;
}

bool listDirectory(const std::string& path, std::vector<std::string>& names)
{
    if (!isValidUtf8Text(path))
        return false;
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr)
        return false;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    return true;
}

bool copyFile(const std::string& from, const std::string& to)
{
    if (!isValidUtf8Text(from) || !isValidUtf8Text(to))
        return false;
    // O_NONBLOCK: a named pipe opens at once (and is refused below) instead of
    // waiting for a writer; reads of a regular file are not changed by it.
    const int fromFd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fromFd < 0) {
        logError("Failed to copy file: %s to %s (%s)\n", from.c_str(), to.c_str(), std::strerror(errno));
        return false;
    }
    struct stat status {};
    std::string partial = to + kCopyPartialMarker + "XXXXXX";
    int toFd = -1;
    bool ok = ::fstat(fromFd, &status) == 0;
    if (ok && !S_ISREG(status.st_mode)) {
        errno = EISDIR; // only files are copied
        ok = false;
    }
    if (ok) {
        toFd = ::mkstemp(partial.data());
        ok = toFd >= 0;
    }
    if (ok) {
        ok = copyContents(fromFd, toFd) && ::fchmod(toFd, status.st_mode & 07777) == 0
            && fileCalls().fsync(toFd) == 0;
        ok = ::close(toFd) == 0 && ok;
        ok = ok && fileCalls().rename(partial.c_str(), to.c_str()) == 0;
    }
    const int savedErrno = errno;
    ::close(fromFd);
    if (!ok) {
        if (toFd >= 0)
            ::unlink(partial.c_str());
        logError("Failed to copy file: %s to %s (%s)\n", from.c_str(), to.c_str(), std::strerror(savedErrno));
    }
    return ok;
}

bool moveFile(const std::string& from, const std::string& to)
{
    if (!isValidUtf8Text(from) || !isValidUtf8Text(to))
        return false;
    bool ok = fileCalls().renameNoReplace(from.c_str(), to.c_str()) == 0;
    if (!ok && (errno == EINVAL || errno == ENOSYS))
        ok = moveWithoutReplacing(from, to);
    if (!ok && errno == EXDEV)
        ok = copyAcrossAndRemove(from, to);
    if (!ok) {
        logError("Failed to move file: %s to %s (%s)\n", from.c_str(), to.c_str(), std::strerror(errno));
        return false;
    }
    // The new name and the old name's removal, both on disk.
    const std::string toFolder = folderOf(to);
    const std::string fromFolder = folderOf(from);
    if (!syncFolder(toFolder) || (fromFolder != toFolder && !syncFolder(fromFolder))) {
        logError("Failed to move file: %s to %s (moved, but not synced to disk: %s)\n", from.c_str(), to.c_str(),
            std::strerror(errno));
        return false;
    }
    return true;
}

bool syncFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fileCalls().fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return ok;
}

namespace {

// Whether the name ends in the marker and mkstemp's six letters or digits after a
// target name of at least one byte.
bool endsInTemporaryLetters(const std::string& name, std::string_view marker)
{
    if (name.size() <= marker.size() + kMoveTemporaryLetters)
        return false;
    const size_t letters = name.size() - kMoveTemporaryLetters;
    if (name.compare(letters - marker.size(), marker.size(), marker) != 0)
        return false;
    for (size_t i = letters; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

} // namespace

bool isMoveTemporaryName(const std::string& name, const std::string& destinationName)
{
    if (name.size() != destinationName.size() + 1 + kMoveTemporaryLetters
        || name.compare(0, destinationName.size(), destinationName) != 0 || name[destinationName.size()] != '.')
        return false;
    for (size_t i = destinationName.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

std::string writerTemporaryTarget(const std::string& name)
{
    for (const std::string_view marker : {std::string_view(kCopyPartialMarker), std::string_view(".")}) {
        if (endsInTemporaryLetters(name, marker))
            return name.substr(0, name.size() - marker.size() - kMoveTemporaryLetters);
    }
    return std::string();
}

bool removeFile(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}
