#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server::accounts {

// A few threads for work too slow for an I/O thread (password hashing, sending mail). The
// queue is bounded, so a flood of requests is refused at once instead of waiting for minutes.
class WorkerPool {
public:
    WorkerPool(int threads, std::size_t maxQueued);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Runs what is queued, then joins the threads.
    ~WorkerPool();

    // False when the queue is full or the pool is stopping: the task was not taken.
    bool Post(std::function<void()> task);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t maxQueued_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace server::accounts
