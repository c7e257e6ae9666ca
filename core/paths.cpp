// Folder names, whole-file reads and path strings (see paths.h). The preference
// folder follows the XDG base-directory rule; the two cached folder names are filled under a lock since
// the loader thread may be the first to ask for the temporary folder. Once filled
// they never change, so a reference to them stays valid and safe to read.
#include "core/paths.h"

#include "core/file_system.h"
#include "core/log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSeparators = "/\\";

std::mutex s_folderMutex;
std::string s_saveGamePath;  // "" until resolved, then never changed
std::string s_tempPath;      // "" until resolved, then never changed
bool s_tempFolderMade = false; // the folder exists as far as this process knows
const std::string s_noPath;  // what a failed resolve hands out

// $XDG_DATA_HOME (or $HOME/.local/share) + "/hollowlark/Veldrune/", each missing
// folder on the way created for the user alone; empty when neither variable names
// a folder or one cannot be made.
std::string makePreferenceFolder()
{
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] != '\0')
        base = data;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        base = std::string(home) + "/.local/share";
    else
        return {};
    if (base.back() != '/')
        base += '/';
    std::string path = base + kPreferenceOrganisation + "/" + kPreferenceApplication + "/";
    // Every folder from the first one below the root, so that a missing base is made too.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        struct stat info{};
        if (::mkdir(folder.c_str(), 0700) != 0 && (errno != EEXIST || ::stat(folder.c_str(), &info) != 0 ||
                                                    !S_ISDIR(info.st_mode)))
            return {};
    }
    return path;
}

// Fills the preference folder when it is still unknown; false when it cannot be
// named or made. Nothing is logged under the lock, so that logging may ask for
// folders too.
bool resolveSaveGamePath()
{
    const std::lock_guard<std::mutex> lock(s_folderMutex);
    if (!s_saveGamePath.empty())
        return true;
    s_saveGamePath = makePreferenceFolder();
    return !s_saveGamePath.empty();
}

// Closes the file and logs one line naming it and the reason; errno is left
// telling the reason, so a caller can repeat it in its own words.
bool failWholeFileRead(FILE* file, int reason, const char* failure, const char* nameForLog, const char* detail)
{
    std::fclose(file);
    logError("%s: %s (%s)\n", failure, nameForLog, detail);
    errno = reason;
    return false;
}

template <typename Container>
bool readWholeFile(FILE* file, Container& out, const char* nameForLog)
{
    out.clear();
    if (file == nullptr)
        return false;
    // Only a regular file has a size to read up to: a folder opens on POSIX systems,
    // and seeking to its end reports an absurd size (some file systems say 2^63 - 1).
    struct stat info{};
    if (::fstat(fileno(file), &info) != 0) {
        const int reason = errno;
        return failWholeFileRead(file, reason, "Failed to find the size of file", nameForLog,
                                 std::strerror(reason));
    }
    if (S_ISDIR(info.st_mode))
        return failWholeFileRead(file, EISDIR, "Failed to read file", nameForLog, "is a folder");
    if (!S_ISREG(info.st_mode))
        return failWholeFileRead(file, EINVAL, "Failed to read file", nameForLog,
                                 "not a regular file");
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        const int reason = errno;
        return failWholeFileRead(file, reason, "Failed to find the size of file", nameForLog,
                                 std::strerror(reason));
    }
    // Sizes are kept in 32 bits by the callers.
    if (static_cast<unsigned long>(length) > std::numeric_limits<uint32_t>::max()) {
        const std::string detail = std::to_string(length) + " bytes, the limit is 4 GiB";
        return failWholeFileRead(file, EFBIG, "File too large to read", nameForLog, detail.c_str());
    }
    out.resize(static_cast<size_t>(length));
    errno = 0;
    const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), file);
    if (got != out.size()) {
        // A read error says why; a file that shrank while it was read ends early.
        const int reason = std::ferror(file) && errno != 0 ? errno : EIO;
        const std::string detail = std::to_string(got) + " of " + std::to_string(out.size()) + " bytes: "
            + (std::ferror(file) ? std::strerror(reason) : "the file ended early");
        out.clear();
        return failWholeFileRead(file, reason, "Short read of file", nameForLog, detail.c_str());
    }
    std::fclose(file);
    return true;
}

size_t lastSeparator(const std::string& path)
{
    return path.find_last_of(kSeparators);
}

} // namespace

std::string getDataRoot()
{
    return kDataRoot;
}

std::string getShaderFolder()
{
    return kShaderFolder;
}

std::string getDataFilePath(const char* name)
{
    return std::string(kDataRoot) + "/" + (name != nullptr ? name : "");
}

std::string makeDataPath(const std::string& name)
{
    if (name.empty())
        return std::string();
    if (name[0] == '/')
        return name;
    return std::string(kDataRoot) + "/" + name;
}

const std::string& getSaveGamePath()
{
    if (resolveSaveGamePath())
        return s_saveGamePath;
    logError("Can't initialize save-game path!\n");
    return s_noPath;
}

std::string copySaveGamePath()
{
    return getSaveGamePath();
}

const std::string& getTempPath()
{
    {
        // Made before and still there: another process of the game (or a user) may
        // have removed it since.
        const std::lock_guard<std::mutex> lock(s_folderMutex);
        struct stat info{};
        if (!s_tempPath.empty() && s_tempFolderMade && ::stat(s_tempPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return s_tempPath;
    }
    if (!resolveSaveGamePath()) {
        logError("Can't initialize temp path!\n");
        return s_noPath;
    }
    // Two threads asking at once may both create the folder; that is harmless.
    const std::string folder = s_saveGamePath + kTempFolderName;
    const bool made = createDirectories(folder);
    const std::lock_guard<std::mutex> lock(s_folderMutex);
    if (s_tempPath.empty())
        s_tempPath = folder + "/";
    s_tempFolderMade = made;
    return s_tempPath;
}

void forgetResolvedFolders()
{
    const std::lock_guard<std::mutex> lock(s_folderMutex);
    s_saveGamePath.clear();
    s_tempPath.clear();
    s_tempFolderMade = false;
}

void clearTempFolder()
{
    if (!resolveSaveGamePath())
        return;
    {
        const std::lock_guard<std::mutex> lock(s_folderMutex);
        s_tempFolderMade = false;
    }
    deleteDirectory(s_saveGamePath + kTempFolderName);
}

std::string copyTempPath()
{
    return getTempPath();
}

bool readTextLines(const std::string& path, std::vector<std::string>& lines)
{
    std::string text;
    switch (readBoundedFile(path, kMaxTextFileBytes, text)) {
    case XKBoundedRead::kRead:
        splitLines(text, lines);
        return true;
    case XKBoundedRead::kTooLarge:
        logRefusedFile(path, kMaxTextFileBytes);
        return false;
    case XKBoundedRead::kMissing:
    case XKBoundedRead::kFailed:
        return false;
    }
    return false;
}

bool hasNonWhitespace(const std::string& line)
{
    for (const char c : line) {
        if (c != ' ' && (c < '\t' || c > '\r'))
            return true;
    }
    return false;
}

void splitLines(const std::string& text, std::vector<std::string>& lines)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

bool readFileToBuffer(FILE* file, std::vector<uint8_t>& buffer, const char* nameForLog)
{
    return readWholeFile(file, buffer, nameForLog);
}

bool readFileToString(FILE* file, std::string& text, const char* nameForLog)
{
    return readWholeFile(file, text, nameForLog);
}

namespace {

template <typename Output>
XKBoundedRead readBounded(const std::string& path, uint64_t maxBytes, Output& out)
{
    out.clear();
    // Opened without waiting: a named pipe or a device would block an ordinary open
    // until someone writes to it. What the path is decides before a byte is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return XKBoundedRead::kMissing; // errno tells why
    struct stat info{};
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode) || info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        errno = known && S_ISDIR(info.st_mode) ? EISDIR : (known && S_ISREG(info.st_mode) ? EFBIG : EINVAL);
        return XKBoundedRead::kTooLarge;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    FILE* file = flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? nullptr : ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int reason = errno;
        ::close(fd);
        logError("Failed to read file: %s (%s)\n", path.c_str(), std::strerror(reason));
        return XKBoundedRead::kFailed;
    }
    return readWholeFile(file, out, path.c_str()) ? XKBoundedRead::kRead : XKBoundedRead::kFailed;
}

} // namespace

XKBoundedRead readBoundedFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& buffer)
{
    return readBounded(path, maxBytes, buffer);
}

XKBoundedRead readBoundedFile(const std::string& path, uint64_t maxBytes, std::string& text)
{
    return readBounded(path, maxBytes, text);
}

std::string describeRefusedFile(int error, uint64_t maxBytes)
{
    if (error == EISDIR)
        return "is a folder";
    if (error == EFBIG)
        return "larger than " + std::to_string(maxBytes) + " bytes";
    return "not a regular file";
}

void logRefusedFile(const std::string& path, uint64_t maxBytes)
{
    const std::string why = describeRefusedFile(errno, maxBytes);
    logError("Failed to read file: %s (%s)\n", path.c_str(), why.c_str());
}

std::string removeExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string getFileName(const std::string& path)
{
    const size_t separator = lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string getFolder(const std::string& path)
{
    const size_t separator = lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(0, separator);
}

std::string getFileBaseName(const std::string& path)
{
    return removeExtension(getFileName(path));
}

std::string getTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d_%H%M%S", &local);
    return text;
}
