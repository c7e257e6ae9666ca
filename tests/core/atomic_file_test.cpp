// Atomic file replacement: the new bytes in place, no temporary left behind, and a
// failure that leaves the old file alone and names the file.
#include "core/atomic_file.h"

#include "core/log.h"
#include "support/file_call_faults.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

int countEntries(const std::string& folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST(AtomicFile, replacesTheFileAndLeavesNothingElse)
{
    fs::remove_all("atomic");
    fs::create_directory("atomic");
    struct Case { const char* label; std::string bytes; };
    const Case kCases[] = {
        {"new file", "first"},
        {"replaced", std::string("second\0with a zero", 17)},
        {"emptied", ""},
        {"large", std::string(3 * 1024 * 1024, 'x')},
    };
    for (const Case& c : kCases) {
        ASSERT_TRUE(writeFileAtomically("atomic/file.bin", c.bytes)) << c.label;
        EXPECT_EQ(fixtures::readFile("atomic/file.bin"), c.bytes) << c.label;
        EXPECT_EQ(countEntries("atomic"), 1) << c.label;
    }
    EXPECT_EQ(fs::status("atomic/file.bin").permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

TEST(AtomicFile, failureKeepsTheOldFileAndNamesIt)
{
    fs::remove_all("atomic_fail");
    fs::create_directory("atomic_fail");
    fixtures::writeFile("atomic_fail/keep.bin", "old");
    struct Case { const char* label; std::string path; };
    const Case kCases[] = {
        {"missing folder", "atomic_fail/nowhere/file.bin"},
        {"a folder is in the way", "atomic_fail"},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(writeFileAtomically(c.path, "new")) << c.label;
        testing::internal::GetCapturedStdout();
        EXPECT_NE(fixtures::errorLog().find("Failed to write file: " + c.path), std::string::npos) << c.label;
    }
    EXPECT_EQ(fixtures::readFile("atomic_fail/keep.bin"), "old");
    EXPECT_EQ(countEntries("atomic_fail"), 1);

    // A disk that fills up in the middle of the write.
    {
        const fixtures::FileSizeLimit full(1024);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(writeFileAtomically("atomic_fail/keep.bin", std::string(4096, 'n')));
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(fixtures::readFile("atomic_fail/keep.bin"), "old");
    EXPECT_EQ(countEntries("atomic_fail"), 1) << "the temporary file is removed";
}

TEST(AtomicFile, aFolderThatCannotBeSyncedFailsTheWrite)
{
    // The rename is on disk only once the folder is synced: until then a power cut
    // may bring the old file back, so a failed sync is a failed write.
    fs::remove_all("atomic_sync");
    fs::create_directory("atomic_sync");
    const fixtures::FileCallFaults faults({.failingFolderSyncs = {"atomic_sync"}});
    fixtures::clearErrorLog();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writeFileAtomically("atomic_sync/file.bin", "new"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fixtures::countInErrorLog("Failed to write file: atomic_sync/file.bin"), 1) << fixtures::errorLog();
    EXPECT_TRUE(faults.wasSynced("atomic_sync"));
    EXPECT_EQ(countEntries("atomic_sync"), 1) << "no temporary stays behind";
}
