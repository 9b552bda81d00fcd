// Hands closures from worker threads to the UI thread. Each closure travels
// as a Tcl event queued on the UI thread's own event queue and is run there
// by the main loop, in posting order. Workers are never joined, so they may
// outlive the window: once the window closes the poster, posting is a no-op
// and closures still queued are dropped unrun.
#pragma once

#include <tcl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace vyn::app {

class UiPoster : public std::enable_shared_from_this<UiPoster> {
public:
    // Must be created on the UI thread: it records that thread's id.
    static std::shared_ptr<UiPoster> create();

    // Any thread. Queues `fn` to run on the UI thread and wakes its loop.
    void post(std::function<void()> fn);

    // UI thread. Stops delivery for good and frees the closures still queued.
    void close();

    bool open() const { return open_.load(); }

private:
    UiPoster() = default;
    struct Event;
    static int run_event(Tcl_Event* ev, int flags);
    static int drop_event(Tcl_Event* ev, ClientData self);

    Tcl_ThreadId ui_thread_ = nullptr;
    std::mutex mutex_;  // orders post() against close()
    std::atomic<bool> open_{true};
};

}  // namespace vyn::app
