// A pool of worker threads that runs batches of independent jobs, used to decode
// the images of a folder in parallel. One thread at a time fills a batch and waits
// for all of it; another thread that wants a batch meanwhile waits its turn.
#pragma once

#include "core/service.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

constexpr int32_t kJobWorkerCount = 16; // threads, whatever the processor count

// A counting semaphore: wait() takes one count, blocking until there is one.
class XKSemaphore {
public:
    void post();
    void wait();
    // Sets the count to zero.
    void reset();
    // Blocks until the count reaches `count`, then takes that many.
    void waitForAtLeast(int32_t count);

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    int32_t m_count = 0;
};

// One unit of work. A submitted job is owned by the worker that runs it and is
// deleted on that worker's thread right after its batch share has run. Jobs of one
// batch run side by side: what they share they must lock themselves.
class XKJob {
public:
    virtual ~XKJob() = default;
    virtual void run() {}
};

class XKJobWorker {
public:
    // Starts the worker's thread at once.
    XKJobWorker(int32_t index, XKSemaphore* doneSemaphore);
    // Stops and joins the thread; only between batches.
    ~XKJobWorker();

    XKJobWorker(const XKJobWorker&) = delete;
    XKJobWorker& operator=(const XKJobWorker&) = delete;

    int32_t getIndex() const { return m_index; }
    // Only by the thread that holds the batch, while the worker sleeps.
    void addJob(std::unique_ptr<XKJob> job);
    // Wakes the worker to run its list.
    void wake() { m_semaphore.post(); }

    static void threadMain(XKJobWorker* worker);

private:
    int32_t m_index = 0;
    std::thread m_thread;
    XKSemaphore m_semaphore;
    std::vector<std::unique_ptr<XKJob>> m_jobs;
    std::atomic<bool> m_stop{false};
    XKSemaphore* m_doneSemaphore = nullptr;
};

// The process's pool is a service (created and started by the engine root); other
// pools may be made for a task of their own.
class XKJobPool : public XKService<XKJobPool> {
public:
    // A pool without workers; startWorkers() starts them. Destroying a pool stops
    // and joins its workers.
    XKJobPool();
    ~XKJobPool();

    XKJobPool(const XKJobPool&) = delete;
    XKJobPool& operator=(const XKJobPool&) = delete;

    void startWorkers();

    // Opens a batch, waiting while another thread's batch runs. The same thread
    // then submits jobs and ends the batch with runAndWait().
    void beginBatch();
    // Job k of a batch goes to worker k mod 16; a worker runs its share in order.
    void submit(std::unique_ptr<XKJob> job);
    // Wakes every worker (also those without jobs), waits until all have finished
    // and closes the batch. What the jobs wrote is visible to the caller afterwards.
    void runAndWait();

    int32_t getWorkerCount() const { return static_cast<int32_t>(m_workers.size()); }

private:
    std::vector<std::unique_ptr<XKJobWorker>> m_workers;
    int32_t m_nextWorker = 0;
    XKSemaphore m_doneSemaphore;
    // Held by the batch's thread from beginBatch() to the end of runAndWait(). It is
    // locked and unlocked directly: a lock object shared by the pool would let a
    // second thread see it owned and fail instead of waiting.
    std::mutex m_batchMutex;
    bool m_batchOpen = false;              // written only by the thread holding m_batchMutex
    std::thread::id m_batchOwner;          // for the check that one thread runs a batch
};
