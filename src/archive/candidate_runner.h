// Runs the candidate builders of one file on a small pool of threads.
//
// Builders are pure functions of the file's bytes, so they can run side by
// side; their results and their log lines are put back in slot order, and the
// archive and the log are exactly what running them one after another gives.
// The pool lives as long as the job, so per-thread encoder state (liblzma's
// match finders) is reused from file to file.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vyn {

class CandidateRunner {
public:
    // `threads` counts the calling thread; 1 runs everything on the caller.
    explicit CandidateRunner(unsigned threads);
    ~CandidateRunner();
    CandidateRunner(const CandidateRunner&) = delete;
    CandidateRunner& operator=(const CandidateRunner&) = delete;

    // Runs every task once and returns when all have finished. Tasks must not
    // throw.
    void run_all(const std::vector<std::function<void()>>& tasks);

    static unsigned default_threads();

private:
    void worker_loop();
    void drain();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::vector<std::function<void()>>* tasks_ = nullptr;
    size_t next_ = 0;
    size_t finished_ = 0;
    unsigned generation_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vyn
