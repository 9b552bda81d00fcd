#include "app/ui_poster.h"

#include <cstdio>
#include <exception>

namespace vyn::app {

// Tcl frees the event block with ckfree and runs no destructors, so the C++
// payload lives behind pointers that run_event / drop_event delete.
struct UiPoster::Event {
    Tcl_Event header;
    std::function<void()>* fn;
    std::shared_ptr<UiPoster>* owner;
};

std::shared_ptr<UiPoster> UiPoster::create() {
    std::shared_ptr<UiPoster> poster(new UiPoster());
    poster->ui_thread_ = Tcl_GetCurrentThread();
    return poster;
}

void UiPoster::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (!open_.load()) return;
    auto* ev = reinterpret_cast<Event*>(ckalloc(sizeof(Event)));
    ev->header.proc = &UiPoster::run_event;
    ev->header.nextPtr = nullptr;
    ev->fn = new std::function<void()>(std::move(fn));
    ev->owner = new std::shared_ptr<UiPoster>(shared_from_this());
    Tcl_ThreadQueueEvent(ui_thread_, &ev->header, TCL_QUEUE_TAIL);
    // Without the alert a loop sleeping in select() is not woken.
    Tcl_ThreadAlert(ui_thread_);
}

int UiPoster::run_event(Tcl_Event* header, int /*flags*/) {
    auto* ev = reinterpret_cast<Event*>(header);
    std::unique_ptr<std::function<void()>> fn(ev->fn);
    std::unique_ptr<std::shared_ptr<UiPoster>> owner(ev->owner);
    // Runs on the UI thread, where close() also runs: no race on open_.
    if (!(*owner)->open_.load()) return 1;
    try {
        (*fn)();
    } catch (const std::exception& e) {
        // Nothing may unwind into Tcl's C code.
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

int UiPoster::drop_event(Tcl_Event* header, ClientData self) {
    if (header->proc != &UiPoster::run_event) return 0;
    auto* ev = reinterpret_cast<Event*>(header);
    if (ev->owner->get() != self) return 0;
    delete ev->fn;
    delete ev->owner;
    return 1;
}

void UiPoster::close() {
    {
        std::lock_guard lock(mutex_);
        open_.store(false);
    }
    // Nothing of ours is queued after this point (post() sees closed).
    Tcl_DeleteEvents(&UiPoster::drop_event, this);
}

}  // namespace vyn::app
