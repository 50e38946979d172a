// Worker threads that code entries while the calling thread writes the archive. Tasks are handed out
// in submission order; the caller waits for each in its own order, so the archive is the same whatever
// the number of threads. The caller bounds what is in flight; the pool only runs what it is given.
#pragma once

#include "EntryCoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zipdll {

struct CodeTask {
    CodeRequest request;
    // Set for a piece of a large file: its bytes, deflated at request.level, instead of the file.
    std::optional<EntryBuffer> chunk;
    CodedEntry result;
    bool done = false; // guarded by the pool's mutex
};

class CompressPool {
public:
    // `threads` 0 means one per processor; TOBOLAR_THREADS overrides both when set.
    explicit CompressPool(unsigned threads, const std::atomic<bool>& abortRequested);
    ~CompressPool();
    CompressPool(const CompressPool&) = delete;
    CompressPool& operator=(const CompressPool&) = delete;

    void Submit(std::shared_ptr<CodeTask> task);
    // Waits up to `timeout` for the task; true when it is done.
    bool WaitFor(const CodeTask& task, std::chrono::milliseconds timeout);

    static unsigned ThreadCount(unsigned requested);
    unsigned Threads() const { return static_cast<unsigned>(workers_.size()); }
    // Where the workers take their buffers from, and where written results go back.
    BufferStock& Stock() { return stock_; }

private:
    void Work();

    const std::atomic<bool>& abortRequested_;
    BufferStock stock_;
    std::mutex mutex_;
    std::condition_variable taskReady_;
    std::condition_variable taskDone_;
    std::deque<std::shared_ptr<CodeTask>> queue_;
    // The task the caller waits for: only its end wakes the caller, not the end of every task.
    const CodeTask* awaited_ = nullptr;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace zipdll
