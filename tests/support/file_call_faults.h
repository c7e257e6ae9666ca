// File system calls that misbehave on purpose (see core/file_calls.h), for tests of
// what the game does on a file system that cannot rename without replacing or has
// no hard links, across file systems, when a folder or a file in it cannot be synced
// and when the process is killed while it syncs a file; and a record of the folders
// synced.
#pragma once

#include "core/file_calls.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fixtures {

struct FileCallFaultPlan {
    int renameNoReplaceError = 0;                // renameat2(RENAME_NOREPLACE) fails so (EINVAL, EXDEV); 0: not
    bool noHardLinks = false;                    // link fails with EPERM
    std::vector<std::string> failingFolderSyncs; // folders whose sync fails with EIO
    std::vector<std::string> failingFileSyncsIn; // folders whose regular files' syncs fail with EIO
    bool killAtFileSync = false;                 // SIGKILL when the process syncs a regular file
};

// While it lives, the plan's faults apply to every file operation of the process.
class FileCallFaults {
public:
    explicit FileCallFaults(FileCallFaultPlan plan)
        : m_plan(std::move(plan))
    {
        s_active = this;
    }
    ~FileCallFaults() { s_active = nullptr; }
    FileCallFaults(const FileCallFaults&) = delete;
    FileCallFaults& operator=(const FileCallFaults&) = delete;

    // Whether the folder was synced (successfully or not) since the faults began.
    bool wasSynced(const std::string& folder) const
    {
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0)
            return false;
        for (const auto& [device, inode] : m_syncedFolders) {
            if (device == status.st_dev && inode == status.st_ino)
                return true;
        }
        return false;
    }

private:
    static int renameNoReplace(const char* from, const char* to)
    {
        if (s_active != nullptr && s_active->m_plan.renameNoReplaceError != 0) {
            errno = s_active->m_plan.renameNoReplaceError;
            return -1;
        }
        return systemFileCalls().renameNoReplace(from, to);
    }
    static int rename(const char* from, const char* to) { return systemFileCalls().rename(from, to); }
    static int link(const char* from, const char* to)
    {
        if (s_active != nullptr && s_active->m_plan.noHardLinks) {
            errno = EPERM;
            return -1;
        }
        return systemFileCalls().link(from, to);
    }
    static int fsync(int fd)
    {
        struct stat status {};
        if (s_active == nullptr || ::fstat(fd, &status) != 0)
            return systemFileCalls().fsync(fd);
        if (S_ISREG(status.st_mode) && s_active->m_plan.killAtFileSync)
            ::kill(::getpid(), SIGKILL);
        if (S_ISREG(status.st_mode) && isInFailingFolder(fd)) {
            errno = EIO;
            return -1;
        }
        if (S_ISDIR(status.st_mode)) {
            s_active->m_syncedFolders.emplace_back(status.st_dev, status.st_ino);
            for (const std::string& folder : s_active->m_plan.failingFolderSyncs) {
                struct stat failing {};
                if (::stat(folder.c_str(), &failing) == 0 && failing.st_dev == status.st_dev
                    && failing.st_ino == status.st_ino) {
                    errno = EIO;
                    return -1;
                }
            }
        }
        return systemFileCalls().fsync(fd);
    }

    // Whether the open file lies in one of the folders whose files fail their sync.
    static bool isInFailingFolder(int fd)
    {
        char path[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = ::readlink(link.c_str(), path, sizeof(path) - 1);
        if (length <= 0)
            return false;
        std::string folder(path, static_cast<size_t>(length));
        folder.erase(folder.rfind('/'));
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0)
            return false;
        for (const std::string& failing : s_active->m_plan.failingFileSyncsIn) {
            struct stat named {};
            if (::stat(failing.c_str(), &named) == 0 && named.st_dev == status.st_dev && named.st_ino == status.st_ino)
                return true;
        }
        return false;
    }

    static constexpr XKFileCalls kCalls{renameNoReplace, rename, link, fsync};
    static inline FileCallFaults* s_active = nullptr;

    FileCallFaultPlan m_plan;
    std::vector<std::pair<dev_t, ino_t>> m_syncedFolders;
    XKFileCallsScope m_scope{kCalls};
};

} // namespace fixtures
