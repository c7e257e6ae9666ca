// Reference counts: what release answers, that the count never goes below zero, the
// error line of a release at zero, and counting from several threads at once.
#include "core/ref_counted.h"

#include "core/log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using fixtures::errorLog;

// The message part of the only line in the error log (after the time stamp and
// the "Error: " prefix).
std::string loggedMessage()
{
    const std::string text = errorLog();
    const std::string prefix = "] Error: ";
    const size_t at = text.find(prefix);
    return at == std::string::npos ? std::string() : text.substr(at + prefix.size());
}

struct Tracked : XKRefCounted {
    explicit Tracked(bool* deleted) : m_deleted(deleted) {}
    ~Tracked() override { *m_deleted = true; }
    bool* m_deleted;
};

} // namespace

TEST(RefCounted, releaseAnswersWhetherNoHolderIsLeft)
{
    struct Case { int retains; int releases; std::vector<bool> answers; int finalCount; };
    const Case kCases[] = {
        {1, 1, {true}, 0},
        {3, 1, {false}, 2},
        {2, 2, {false, true}, 0},
        {0, 0, {}, 0},
        {5, 5, {false, false, false, false, true}, 0},
    };
    for (const Case& c : kCases) {
        bool deleted = false;
        Tracked object(&deleted);
        for (int i = 0; i < c.retains; ++i)
            object.retain();
        for (int i = 0; i < c.releases; ++i)
            EXPECT_EQ(object.release(), c.answers[i]) << c.retains << " retains, release " << i;
        EXPECT_EQ(object.getRetainCount(), c.finalCount) << c.retains;
        EXPECT_FALSE(deleted) << "release must never delete";
    }
}

TEST(RefCounted, releaseAtZeroIsLoggedAndStaysAtZero)
{
    std::remove(kErrorLogFileName);
    testing::internal::CaptureStdout();
    XKRefCounted object;
    EXPECT_TRUE(object.release());
    EXPECT_EQ(object.getRetainCount(), 0);
    testing::internal::GetCapturedStdout();
    // No world manager, hence no current segment: both names are empty.
    EXPECT_EQ(loggedMessage(), "Release on an object that has retainCount==0 already.  \n");

    // The count does not go negative: one retain gives one holder again.
    object.retain();
    EXPECT_EQ(object.getRetainCount(), 1);
    EXPECT_TRUE(object.release());
}

TEST(RefCounted, releaseAtZeroNamesWhatTheLogContextGives)
{
    setRefCountLogContext([](std::string& level, std::string& zone) {
        level = "data/world/levels/forest_03.lvl";
        zone = "forest";
    });
    std::remove(kErrorLogFileName);
    testing::internal::CaptureStdout();
    XKRefCounted object;
    EXPECT_TRUE(object.release());
    testing::internal::GetCapturedStdout();
    setRefCountLogContext(nullptr);
    EXPECT_EQ(loggedMessage(),
        "Release on an object that has retainCount==0 already. data/world/levels/forest_03.lvl forest\n");
}

TEST(RefPtr, holdsOneReferenceAndDeletesWithTheLastHolder)
{
    bool deleted = false;
    auto* object = new Tracked(&deleted);
    object->retain(); // another holder
    {
        XKRefPtr<Tracked> held(object);
        EXPECT_EQ(object->getRetainCount(), 2);
    }
    EXPECT_FALSE(deleted);
    EXPECT_EQ(object->getRetainCount(), 1);
    {
        XKRefPtr<Tracked> held(object);
        object->release(); // the other holder leaves first
        held.reset();
        EXPECT_TRUE(deleted);
        EXPECT_EQ(held.get(), nullptr);
    }
}

TEST(RefCounted, deleteThroughBaseRunsTheDerivedDestructor)
{
    bool deleted = false;
    std::unique_ptr<XKRefCounted> object = std::make_unique<Tracked>(&deleted);
    object->retain();
    if (object->release())
        object.reset();
    EXPECT_TRUE(deleted);
}

TEST(RefCounted, copyStartsWithoutHolders)
{
    XKRefCounted original;
    original.retain();
    original.retain();
    XKRefCounted copy(original);
    EXPECT_EQ(copy.getRetainCount(), 0);
    copy.retain();
    copy = original;
    EXPECT_EQ(copy.getRetainCount(), 1);
    EXPECT_EQ(original.getRetainCount(), 2);
}

TEST(RefCounted, countsFromSeveralThreadsAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRoundsPerThread = 20000;
    XKRefCounted object;
    object.retain(); // the test's own hold keeps the count above zero throughout
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&object] {
            for (int i = 0; i < kRoundsPerThread; ++i) {
                object.retain();
                object.retain();
                object.release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(object.getRetainCount(), 1 + kThreads * kRoundsPerThread);

    // Releasing every hold from several threads: exactly one release sees zero.
    std::atomic<int> lastHolders{0};
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&object, &lastHolders] {
            for (int i = 0; i < kRoundsPerThread; ++i)
                if (object.release())
                    lastHolders.fetch_add(1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(object.getRetainCount(), 1);
    EXPECT_EQ(lastHolders.load(), 0);
    EXPECT_TRUE(object.release());
}
