// The job pool (see job_pool.h). Hand-over of job lists: the batch's thread fills a
// worker's list while the worker sleeps; posting the worker's semaphore (a mutex)
// passes the list to the worker, and the worker's post of the done semaphore
// passes the emptied list and every job's results back.
#include "core/job_pool.h"

#include <cassert>

// The count is raised under the lock and the waiter is notified after the lock is released. A
// single notify_one is enough because each semaphore here has one waiter: a worker on its own
// semaphore, or the batch thread on the done semaphore.
void XKSemaphore::post()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
    }
    m_condition.notify_one();
}

void XKSemaphore::wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate makes a spurious wakeup go back to waiting, so the wait returns only once a
    // count is really there.
    m_condition.wait(lock, [this] { return m_count >= 1; });
    --m_count;
}

void XKSemaphore::reset()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_count = 0;
}

// runAndWait passes the worker count here. Each worker posts once per wake, so with 16 workers
// this returns only after 16 posts, and it takes all of them at once.
void XKSemaphore::waitForAtLeast(int32_t count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait(lock, [this, count] { return m_count >= count; });
    m_count -= count;
}

XKJobWorker::XKJobWorker(int32_t index, XKSemaphore* doneSemaphore)
    : m_index(index)
    , m_doneSemaphore(doneSemaphore)
{
    m_jobs.reserve(64);
    m_thread = std::thread(&XKJobWorker::threadMain, this);
}

XKJobWorker::~XKJobWorker()
{
    // The flag is stored before the post, so the woken thread sees it and returns instead of
    // running its list again.
    m_stop.store(true);
    m_semaphore.post();
    if (m_thread.joinable())
        m_thread.join();
}

void XKJobWorker::addJob(std::unique_ptr<XKJob> job)
{
    m_jobs.push_back(std::move(job));
}

// Every job of the list runs before any is deleted. Each job is then destroyed on this thread, and
// the done post comes only afterwards, so job destructors have finished by the time runAndWait
// returns. clear keeps the vector's reserved capacity for the next batch.
void XKJobWorker::threadMain(XKJobWorker* worker)
{
    for (;;) {
        worker->m_semaphore.wait();
        if (worker->m_stop.load())
            return;
        for (const std::unique_ptr<XKJob>& job : worker->m_jobs)
            job->run();
        for (std::unique_ptr<XKJob>& job : worker->m_jobs)
            job.reset();
        worker->m_jobs.clear();
        worker->m_doneSemaphore->post();
    }
}

XKJobPool::XKJobPool() = default;

XKJobPool::~XKJobPool()
{
    assert(!m_batchOpen && "job pool destroyed during a batch");
    // Each worker's destructor posts its semaphore and joins its thread before the next worker is
    // destroyed.
    m_workers.clear(); // each worker stops and joins its thread
}

void XKJobPool::startWorkers()
{
    assert(m_workers.empty() && "job pool workers started twice");
    m_workers.reserve(kJobWorkerCount);
    for (int32_t index = 0; index < kJobWorkerCount; ++index)
        m_workers.push_back(std::make_unique<XKJobWorker>(index, &m_doneSemaphore));
}

void XKJobPool::beginBatch()
{
    // This lock stays held until runAndWait unlocks it, so both calls must come from the same
    // thread.
    m_batchMutex.lock();
    m_batchOpen = true;
    m_batchOwner = std::this_thread::get_id();
    m_nextWorker = 0;
}

void XKJobPool::submit(std::unique_ptr<XKJob> job)
{
    assert(m_batchOpen && m_batchOwner == std::this_thread::get_id()
           && "job submitted outside the caller's own batch");
    assert(!m_workers.empty() && "job pool has no workers");
    m_workers[static_cast<size_t>(m_nextWorker)]->addJob(std::move(job));
    // Round robin: with 16 workers, jobs 0 and 16 both go to worker 0, and the 17th submission
    // wraps back to it.
    m_nextWorker = (m_nextWorker + 1) % getWorkerCount();
}

void XKJobPool::runAndWait()
{
    assert(m_batchOpen && m_batchOwner == std::this_thread::get_id()
           && "runAndWait without the caller's own batch");
    // The reset comes before any worker is woken, so only this batch's posts count toward the
    // total.
    m_doneSemaphore.reset();
    for (const std::unique_ptr<XKJobWorker>& worker : m_workers)
        worker->wake();
    // A worker with an empty list still posts once, so the count reaches exactly the worker count.
    m_doneSemaphore.waitForAtLeast(getWorkerCount());
    m_batchOpen = false;
    m_batchOwner = std::thread::id();
    m_batchMutex.unlock();
}
