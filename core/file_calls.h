// The system calls beneath the game's file layer (file_system.h, atomic_file.h):
// the renames, links and syncs that decide whether a file or folder reaches its
// place and the disk. They are reached through one table so that a test can make a
// call answer as a file system, a full disk or a failing device would (a rename that
// cannot refuse to replace, a sync that fails) or stop the process inside one, as a
// kill or a power cut does. The game itself never changes the table.
#pragma once

struct XKFileCalls {
    // renameat2 with RENAME_NOREPLACE: fails with EEXIST on an existing destination,
    // with EINVAL or ENOSYS where the file system or kernel cannot refuse.
    int (*renameNoReplace)(const char* from, const char* to);
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*fsync)(int fd);
};

// The calls in use; the system's own unless a test scope replaced them.
const XKFileCalls& fileCalls();
// The system's own calls, for a test's table to pass on to.
const XKFileCalls& systemFileCalls();

// While it lives, the given table (which must outlive it) serves every file
// operation of the process; the table before comes back when it ends. For tests:
// it must not begin or end while another thread works on files.
class XKFileCallsScope {
public:
    explicit XKFileCallsScope(const XKFileCalls& calls);
    ~XKFileCallsScope();
    XKFileCallsScope(const XKFileCallsScope&) = delete;
    XKFileCallsScope& operator=(const XKFileCallsScope&) = delete;

private:
    const XKFileCalls* m_previous;
};
