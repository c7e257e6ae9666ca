// Names of the game's folders and files: the data root and shader folder, the
// user's preference folder and the temporary folder inside it, whole-file reads,
// line splitting, path-string surgery and a file-name time stamp. Paths are UTF-8
// with "/" as separator; the path helpers accept "\" as a separator as well.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr const char* kDataRoot = ".";                  // prefix of every data path
constexpr const char* kShaderFolder = "data/shaders/";  // shader sources
constexpr const char* kPreferenceOrganisation = "hollowlark";
constexpr const char* kPreferenceApplication = "Veldrune";
constexpr const char* kTempFolderName = "tmp";          // inside the preference folder

std::string getDataRoot();
std::string getShaderFolder();
// Data root + "/" + name.
std::string getDataFilePath(const char* name);
// Empty for an empty name, the name itself when it begins with "/", otherwise
// data root + "/" + name.
std::string makeDataPath(const std::string& name);

// The user's preference folder: $XDG_DATA_HOME (or $HOME/.local/share) +
// "/hollowlark/Veldrune/", created for the user alone when missing. Resolved on
// first use and kept; when neither variable names a folder or it cannot be made,
// logs "Can't initialize save-game path!" and gives an empty text (the next call
// asks again). Safe from any thread.
const std::string& getSaveGamePath();
std::string copySaveGamePath();
// The preference folder + "tmp/", created on disk by the first call that resolves
// it and again by the first call that finds it gone (after clearTempFolder, or
// removed by another process); empty (with "Can't
// initialize temp path!" logged) when the preference folder is unknown. Safe from
// any thread.
const std::string& getTempPath();
std::string copyTempPath();
// Forgets the preference and temporary folders resolved so far: the next call
// resolves them again from the environment. For a process whose environment has
// changed (the tests of the resolution).
void forgetResolvedFolders();
// Deletes the temporary folder with everything in it (the game does at shut-down).
// Safe to call when it does not exist or was deleted already.
void clearTempFolder();

constexpr uint64_t kMaxTextFileBytes = 16u << 20; // bytes of one text-data file

// Reads the whole file and appends its non-empty lines (see splitLines). False,
// with the list untouched, when the file cannot be opened or not read in full, or
// when it is no regular file of at most kMaxTextFileBytes (one error line names it;
// a missing file is left to the caller to report).
bool readTextLines(const std::string& path, std::vector<std::string>& lines);
// Appends every non-empty piece between line feeds. Carriage returns are kept, so
// CR LF files give lines that end in "\r".
void splitLines(const std::string& text, std::vector<std::string>& lines);
// True when the line holds a character other than spaces and \t \n \v \f \r.
bool hasNonWhitespace(const std::string& line);
// Read an open file whole from its start into the buffer or string and close the
// file, in every case. False, with the output empty and one error line naming
// nameForLog and the reason, when it is a folder or no regular file, the size
// cannot be found, the file is 4 GiB or more, or fewer bytes arrive than the file
// holds; errno then tells the reason (EISDIR for a folder).
bool readFileToBuffer(FILE* file, std::vector<uint8_t>& buffer, const char* nameForLog = "");
bool readFileToString(FILE* file, std::string& text, const char* nameForLog = "");

// How a bounded whole-file read ended.
enum class XKBoundedRead {
    kRead,     // the bytes are in the output
    kMissing,  // the file could not be opened (errno tells why); nothing logged
    kTooLarge, // no regular file, or more than the bound; nothing logged (the caller
               // says what that means for its file), nothing allocated; errno is
               // EISDIR for a folder, EINVAL for anything else that is no regular
               // file, EFBIG for a file over the bound
    kFailed,   // the read itself failed; logged as readFileToBuffer does
};
// The one way the game reads a file by its path: whole, when it is a regular file
// of at most maxBytes, checked before anything is allocated or read. The open never
// waits (a named pipe or a device of that name is refused, not waited on). The
// output is empty unless kRead.
XKBoundedRead readBoundedFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& buffer);
XKBoundedRead readBoundedFile(const std::string& path, uint64_t maxBytes, std::string& text);
// Why readBoundedFile refused a file (kTooLarge), from the errno it left: "is a
// folder", "not a regular file" or "larger than <maxBytes> bytes".
std::string describeRefusedFile(int error, uint64_t maxBytes);
// The one error line for a refused file: "Failed to read file: <path> (<why>)".
void logRefusedFile(const std::string& path, uint64_t maxBytes);

// The text before the last "." (which may lie in a folder name); the whole text
// when it has none.
std::string removeExtension(const std::string& path);
// The text after the last separator; the whole text when it has none.
std::string getFileName(const std::string& path);
// The text before the last separator; the whole text when it has none.
std::string getFolder(const std::string& path);
// The file name without its extension.
std::string getFileBaseName(const std::string& path);

// Local time as "YYYYMMDD_hhmmss" (15 characters), for file names.
std::string getTimeStamp();
