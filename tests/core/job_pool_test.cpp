// The job pool: how jobs are dealt to the 16 workers, that every job runs once and
// is deleted on a worker thread, that results are visible after the batch, and
// that batches from several threads run one after the other.
#include "core/job_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// What the jobs of one test saw, written by the jobs under its own lock.
struct Record {
    std::mutex mutex;
    std::map<int, std::thread::id> ranOn;                  // job number -> thread
    std::map<std::thread::id, std::vector<int>> order;     // thread -> job numbers in run order
    std::map<int, std::thread::id> deletedOn;              // job number -> thread
};

class RecordingJob : public XKJob {
public:
    RecordingJob(Record* record, int number) : m_record(record), m_number(number) {}
    ~RecordingJob() override
    {
        const std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->deletedOn[m_number] = std::this_thread::get_id();
    }
    void run() override
    {
        const std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->ranOn[m_number] = std::this_thread::get_id();
        m_record->order[std::this_thread::get_id()].push_back(m_number);
    }

private:
    Record* m_record;
    int m_number;
};

// Writes a plain (unsynchronised) result that the batch's thread reads afterwards.
class SquareJob : public XKJob {
public:
    SquareJob(int64_t* out, int64_t value, std::atomic<int>* runs) : m_out(out), m_value(value), m_runs(runs) {}
    void run() override
    {
        *m_out = m_value * m_value;
        m_runs->fetch_add(1);
    }

private:
    int64_t* m_out;
    int64_t m_value;
    std::atomic<int>* m_runs;
};

} // namespace

TEST(JobPool, dealsJobsInTurn)
{
    XKJobPool pool;
    pool.startWorkers();
    ASSERT_EQ(pool.getWorkerCount(), kJobWorkerCount);

    struct Case { int jobs; };
    const Case kCases[] = {{20}, {16}, {1}, {33}, {0}};
    for (const Case& c : kCases) {
        Record record;
        pool.beginBatch();
        for (int k = 0; k < c.jobs; ++k)
            pool.submit(std::make_unique<RecordingJob>(&record, k));
        pool.runAndWait();

        ASSERT_EQ(static_cast<int>(record.ranOn.size()), c.jobs) << c.jobs;
        ASSERT_EQ(static_cast<int>(record.deletedOn.size()), c.jobs) << c.jobs;
        for (int k = 0; k < c.jobs; ++k) {
            // Job k and job k + 16 share a worker; jobs of different workers do not.
            if (k + kJobWorkerCount < c.jobs) {
                EXPECT_EQ(record.ranOn[k], record.ranOn[k + kJobWorkerCount]) << c.jobs << " jobs, job " << k;
            }
            if (k >= 1 && k < kJobWorkerCount) {
                EXPECT_NE(record.ranOn[k], record.ranOn[k - 1]) << c.jobs << " jobs, job " << k;
            }
            EXPECT_EQ(record.deletedOn[k], record.ranOn[k]) << "deleted on the thread that ran it";
            EXPECT_NE(record.ranOn[k], std::this_thread::get_id());
        }
        // A worker runs its share in submission order.
        for (const auto& [thread, numbers] : record.order) {
            for (size_t i = 1; i < numbers.size(); ++i)
                EXPECT_EQ(numbers[i], numbers[i - 1] + kJobWorkerCount);
        }
        EXPECT_EQ(static_cast<int>(record.order.size()), std::min(c.jobs, static_cast<int>(kJobWorkerCount)));
    }
}

TEST(JobPool, resultsAreVisibleAfterTheBatch)
{
    XKJobPool pool;
    pool.startWorkers();
    for (int round = 0; round < 20; ++round) {
        constexpr int kJobs = 100;
        std::vector<int64_t> results(kJobs, -1);
        std::atomic<int> runs{0};
        pool.beginBatch();
        for (int k = 0; k < kJobs; ++k)
            pool.submit(std::make_unique<SquareJob>(&results[static_cast<size_t>(k)], k + round, &runs));
        pool.runAndWait();
        EXPECT_EQ(runs.load(), kJobs);
        for (int k = 0; k < kJobs; ++k)
            ASSERT_EQ(results[static_cast<size_t>(k)], int64_t(k + round) * (k + round)) << round;
    }
}

TEST(JobPool, batchesFromSeveralThreadsRunOneAfterTheOther)
{
    XKJobPool pool;
    pool.startWorkers();
    constexpr int kThreads = 4;
    constexpr int kBatchesPerThread = 25;
    constexpr int kMaxJobs = 40; // jobs per batch vary from 0 to kMaxJobs - 1

    std::atomic<int> activeBatch{-1}; // the batch whose jobs may run now
    std::atomic<int> overlaps{0};
    std::atomic<int> unfinished{0};
    // counts[thread][batch][job]: how often that job ran.
    std::vector<std::vector<std::vector<std::atomic<int>>>> counts(kThreads);
    for (auto& perThread : counts) {
        perThread = std::vector<std::vector<std::atomic<int>>>(kBatchesPerThread);
        for (auto& perBatch : perThread)
            perBatch = std::vector<std::atomic<int>>(kMaxJobs);
    }

    class CountingJob : public XKJob {
    public:
        CountingJob(std::atomic<int>* count, std::atomic<int>* active, int batchId, std::atomic<int>* overlaps)
            : m_count(count), m_active(active), m_batchId(batchId), m_overlaps(overlaps) {}
        void run() override
        {
            if (m_active->load() != m_batchId)
                m_overlaps->fetch_add(1);
            m_count->fetch_add(1);
        }

    private:
        std::atomic<int>* m_count;
        std::atomic<int>* m_active;
        int m_batchId;
        std::atomic<int>* m_overlaps;
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int b = 0; b < kBatchesPerThread; ++b) {
                const int batchId = t * kBatchesPerThread + b;
                const int jobs = (batchId * 7) % kMaxJobs;
                pool.beginBatch();
                // Should a job of an earlier batch still run, it sees another id.
                activeBatch.store(batchId);
                for (int k = 0; k < jobs; ++k)
                    pool.submit(std::make_unique<CountingJob>(&counts[t][b][k], &activeBatch, batchId, &overlaps));
                pool.runAndWait();
                // Every job of the batch has run by now.
                for (int k = 0; k < jobs; ++k) {
                    if (counts[t][b][k].load() != 1)
                        unfinished.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(unfinished.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        for (int b = 0; b < kBatchesPerThread; ++b) {
            const int jobs = ((t * kBatchesPerThread + b) * 7) % kMaxJobs;
            for (int k = 0; k < kMaxJobs; ++k)
                EXPECT_EQ(counts[t][b][k].load(), k < jobs ? 1 : 0) << t << "/" << b << "/" << k;
        }
    }
}

TEST(JobPool, secondBatchWaitsInBeginBatch)
{
    XKJobPool pool;
    pool.startWorkers();
    pool.beginBatch();
    std::atomic<bool> secondOpened{false};
    std::thread second([&] {
        pool.beginBatch();
        secondOpened.store(true);
        pool.runAndWait();
    });
    // Give the second thread ample time to get past beginBatch if it wrongly could.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondOpened.load());
    pool.runAndWait();
    second.join();
    EXPECT_TRUE(secondOpened.load());
}

TEST(JobPool, processPoolRunsFromCreationToDestruction)
{
    EXPECT_EQ(XKJobPool::instance(), nullptr);
    {
        const XKServiceScope<XKJobPool> pool;
        pool->startWorkers();
        EXPECT_EQ(XKJobPool::instance(), pool.get());
        EXPECT_EQ(pool->getWorkerCount(), kJobWorkerCount);
        std::atomic<int> runs{0};
        int64_t result = 0;
        pool->beginBatch();
        pool->submit(std::make_unique<SquareJob>(&result, 12, &runs));
        pool->runAndWait();
        EXPECT_EQ(result, 144);
    }
    // Destroyed with its workers stopped and joined; a new pool may follow.
    EXPECT_EQ(XKJobPool::instance(), nullptr);
}
