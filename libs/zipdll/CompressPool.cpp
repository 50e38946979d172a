/*
 * Runs entry coding on worker threads. Submit queues a shared task; each worker has its own
 * EntryCoder over the shared stock_, codes one task at a time and stores the result and done flag
 * under the mutex. WaitFor blocks on one task with a timeout. The destructor stops the workers and
 * drops queued tasks, which then never become done.
 */
#include "CompressPool.h"

#include "ZipCallbacks.h"

#include <cstdlib>
#include <new>

namespace zipdll {

unsigned CompressPool::ThreadCount(unsigned requested) {
    // The environment variable wins over the argument: "8" gives 8, "1000" gives 256, and "0" or
    // text that is not a number falls through.
    if (const char* text = getenv("TOBOLAR_THREADS")) {
        int fromEnv = atoi(text);
        if (fromEnv > 0)
            return static_cast<unsigned>(std::min(fromEnv, 256));
    }
    if (requested > 0)
        return requested;
    // hardware_concurrency may return 0, hence the fallback to one thread.
    unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

CompressPool::CompressPool(unsigned threads, const std::atomic<bool>& abortRequested)
    : abortRequested_(abortRequested) {
    unsigned count = ThreadCount(threads);
    try {
        // If creating a thread throws, the threads already started are kept.
        for (unsigned i = 0; i < count; ++i)
            workers_.emplace_back([this] { Work(); });
    } catch (...) {
        // Fewer threads than asked still work; none at all is the caller's failure.
        if (workers_.empty())
            throw;
    }
}

CompressPool::~CompressPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    taskReady_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void CompressPool::Submit(std::shared_ptr<CodeTask> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    taskReady_.notify_one();
}

bool CompressPool::WaitFor(const CodeTask& task, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // awaited_ lets Work notify only when the task being waited for finishes.
    awaited_ = &task;
    // done is set under this mutex, so the predicate cannot miss it, and a task already done
    // returns at once.
    const bool done = taskDone_.wait_for(lock, timeout, [&] { return task.done; });
    awaited_ = nullptr;
    return done;
}

void CompressPool::Work() {
    EntryCoder coder(stock_);
    for (;;) {
        std::shared_ptr<CodeTask> task;
        {
            std::unique_lock lock(mutex_);
            taskReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        CodedEntry result;
        // After an abort, queued tasks are still finished, with a cancel note instead of coding,
        // so a waiter sees done.
        if (abortRequested_.load(std::memory_order_relaxed)) {
            result.errorCode = kErrNothing;
            result.error = ziplib::Note(KVZ_NOTE_CANCELLED);
        } else {
            try {
                // A task carrying a chunk codes just that chunk at the request's level; otherwise
                // the whole request is coded.
                result = task->chunk ? coder.CodeChunk(std::move(*task->chunk), task->request.level)
                                     : coder.Code(task->request);
            } catch (const std::bad_alloc&) {
                result.errorCode = kErrMemory;
                result.error = ziplib::Note(KVZ_NOTE_OUT_OF_MEMORY_FOR, task->request.diskPath);
            } catch (...) {
                result.errorCode = kErrOpen;
                result.error = ziplib::Note(KVZ_NOTE_CANNOT_CODE, task->request.diskPath);
            }
        }
        bool awaited;
        {
            std::lock_guard lock(mutex_);
            task->result = std::move(result);
            task->done = true;
            awaited = awaited_ == task.get();
        }
        if (awaited)
            taskDone_.notify_all();
    }
}

} // namespace zipdll
