// Atomic file replacement (see atomic_file.h) on POSIX calls: mkstemp beside the
// target, write, fsync, rename, then fsync of the folder so the rename itself is
// on disk. The syncs and the rename go through the table of file_calls.h.
#include "core/atomic_file.h"

#include "core/file_calls.h"
#include "core/file_system.h"
#include "core/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes everything, retrying after interruptions and short writes.
bool writeAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int openError = errno;
        logError("Failed to write file: %s (%s)\n", path.c_str(), std::strerror(openError));
        errno = openError;
        return false;
    }
    const bool written = writeAll(fd, bytes) && fileCalls().fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int failure = written ? errno : writeError;
        ::unlink(temporary.c_str());
        logError("Failed to write file: %s (%s)\n", path.c_str(), std::strerror(failure));
        errno = failure;
        return false;
    }
    // mkstemp makes the file for its owner alone; the target gets the usual mode.
    ::chmod(temporary.c_str(), 0644);
    if (fileCalls().rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        logError("Failed to write file: %s (%s)\n", path.c_str(), std::strerror(renameError));
        errno = renameError;
        return false;
    }
    // Until the folder is synced the rename may be undone by a power cut: the file
    // is not safely written before then.
    if (!syncFolder(folderOf(path))) {
        const int syncError = errno;
        logError("Failed to write file: %s (written, but its folder could not be synced: %s)\n", path.c_str(),
            std::strerror(syncError));
        errno = syncError;
        return false;
    }
    return true;
}
