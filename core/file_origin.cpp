// Origins of copied files (see file_origin.h): a small table under a lock, keyed by
// the copy's file identity, so that how a path is spelled does not matter.
#include "core/file_origin.h"

#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace {

// A file as it was right after the copy.
struct ACopyIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
};

struct AFileOrigin {
    ACopyIdentity copy;
    std::string copyName; // without folders: a reused inode elsewhere never matches
    std::string originPath;
};

std::mutex g_originMutex;
std::vector<AFileOrigin> g_origins; // guarded by g_originMutex

bool identify(const std::string& path, ACopyIdentity& identity)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    identity = ACopyIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
    return true;
}

bool isSameFile(const ACopyIdentity& a, const ACopyIdentity& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec
        && a.modified.tv_nsec == b.modified.tv_nsec;
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void noteFileOrigin(const std::string& copyPath, const std::string& originPath)
{
    AFileOrigin origin;
    if (!identify(copyPath, origin.copy))
        return;
    origin.copyName = nameOf(copyPath);
    origin.originPath = originPath;
    const std::lock_guard<std::mutex> lock(g_originMutex);
    for (AFileOrigin& known : g_origins) {
        if (known.copy.device == origin.copy.device && known.copy.inode == origin.copy.inode) {
            known = std::move(origin);
            return;
        }
    }
    g_origins.push_back(std::move(origin));
}

void forgetFileOrigins()
{
    const std::lock_guard<std::mutex> lock(g_originMutex);
    g_origins.clear();
}

std::string shownFileName(const std::string& path)
{
    ACopyIdentity file;
    if (!identify(path, file))
        return path;
    const std::string name = nameOf(path);
    const std::lock_guard<std::mutex> lock(g_originMutex);
    for (const AFileOrigin& known : g_origins) {
        if (isSameFile(known.copy, file) && known.copyName == name)
            return known.originPath;
    }
    return path;
}
