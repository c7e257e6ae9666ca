// The table of file system calls (see file_calls.h) and the system's own entries.
#include "core/file_calls.h"

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// AT_FDCWD resolves relative paths as rename does.
int systemRenameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int systemRename(const char* from, const char* to)
{
    return ::rename(from, to);
}

int systemLink(const char* from, const char* to)
{
    return ::link(from, to);
}

int systemFsync(int fd)
{
    return ::fsync(fd);
}

// The entries are in the field order of XKFileCalls.
constexpr XKFileCalls kSystemCalls{systemRenameNoReplace, systemRename, systemLink, systemFsync};

// The pointer is atomic so a thread reading it always sees a whole table address.
std::atomic<const XKFileCalls*> g_calls{&kSystemCalls};

} // namespace

const XKFileCalls& fileCalls()
{
    // Acquire pairs with the scopes' release, so a table stored before it was installed is seen
    // complete.
    return *g_calls.load(std::memory_order_acquire);
}

const XKFileCalls& systemFileCalls()
{
    return kSystemCalls;
}

// The exchange installs the table and keeps the old one in one step. Scopes nest when they end in
// reverse order.
XKFileCallsScope::XKFileCallsScope(const XKFileCalls& calls)
    : m_previous(g_calls.exchange(&calls, std::memory_order_acq_rel))
{
}

XKFileCallsScope::~XKFileCallsScope()
{
    g_calls.store(m_previous, std::memory_order_release);
}
