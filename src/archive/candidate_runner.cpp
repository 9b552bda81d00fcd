/*
 * Implements the pool. The constructor starts threads-1 workers that sleep until run_all raises
 * generation_. Then every thread, the caller included, takes task indices from next_ under the
 * mutex and runs each task with the lock released. run_all waits on done_ until finished_ equals
 * the task count and then clears tasks_. The destructor sets stopping_ and joins the workers.
 */
#include "archive/candidate_runner.h"

#include <algorithm>

namespace vyn {

CandidateRunner::CandidateRunner(unsigned threads) {
    // The loop starts at 1 because the caller of run_all is the remaining thread, so 0 or 1
    // creates no workers.
    for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { worker_loop(); });
}

CandidateRunner::~CandidateRunner() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

unsigned CandidateRunner::default_threads() {
    // Each thread keeps its own encoders (a preset-9 match finder is large),
    // so a few threads are enough to use a desktop's cores.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void CandidateRunner::drain() {
    std::unique_lock lock(mutex_);
    while (tasks_ && next_ < tasks_->size()) {
        const size_t index = next_++;
        const auto* tasks = tasks_;
        lock.unlock();
        (*tasks)[index]();
        lock.lock();
        if (++finished_ == tasks->size()) done_.notify_all();
    }
}

void CandidateRunner::worker_loop() {
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Each worker takes a generation only once. A worker that wakes after the others have
            // emptied the list finds no index left and waits again.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        drain();
    }
}

void CandidateRunner::run_all(const std::vector<std::function<void()>>& tasks) {
    if (tasks.empty()) return;
    {
        std::lock_guard lock(mutex_);
        tasks_ = &tasks;
        next_ = 0;
        finished_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    drain();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return finished_ == tasks.size(); });
    tasks_ = nullptr;
}

}  // namespace vyn
