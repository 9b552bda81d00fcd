/*
 * Exercises the real window under test: SetUp builds a VYNApp, swaps the Tk modal dialogs for Tcl
 * procs that log their arguments, and routes opened URLs into a vector. The jobs can be replaced
 * by scripted ones (script_compress, script_extract) or wrapped (count_real_jobs); either way each
 * run raises the shared live_jobs count while it runs and can stop at a Gate until the test opens
 * it. Tests drive the window by pumping the Tcl event loop with pump_until or pump_for, and read
 * widget state back through tk(). TearDown opens every registered gate, then pumps until no job is
 * live before it destroys the app.
 */
#include "window_fixture.h"

#include <tcl.h>
#include <tk.h>

#include <sstream>
#include <thread>

#include "common/error.h"

namespace vyn::app::test {

// Called from the worker, and it blocks that worker. It stores the step, wakes any wait_reached
// caller, and then sleeps on the same condition variable until open() has raised opened_ to at
// least this step.
void Gate::arrive(int step) {
    std::unique_lock lock(mutex_);
    reached_ = step;
    cv_.notify_all();
    // The predicate is checked under the lock, so an open() that came before arrive() lets the
    // worker pass straight through.
    cv_.wait(lock, [&] { return opened_ >= step; });
}

// Blocks the test thread without running the event loop. It returns false only when the timeout
// ends before reached_ is at least step. Because reached_ is overwritten on each arrive, waiting
// for step 2 also succeeds once step 3 is reached.
bool Gate::wait_reached(int step, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return reached_ >= step; });
}

void Gate::open(int step) {
    std::lock_guard lock(mutex_);
    // opened_ only rises, so opening a lower step after open_all() (1 << 30) never closes the gate
    // again.
    if (step > opened_) opened_ = step;
    cv_.notify_all();
}

int WindowTest::main_windows() { return Tk_GetNumMainWindows(); }

// Evaluated before the test body runs. Inside each recorder proc, string map puts the command's
// own name in place of CMD. tk_messageBox therefore always answers "ok", while the file and folder
// choosers return whatever set_dialog_answer last stored, which is empty by default.
void WindowTest::SetUp() {
    app = std::make_unique<VYNApp>();
    // Recorders in place of the modal dialogs.
    tk(R"tcl(
        set ::test_calls {}
        set ::test_answer {}
        foreach cmd {tk_messageBox tk_chooseDirectory tk_getOpenFile tk_getSaveFile} {
            proc ::$cmd {args} [string map [list CMD $cmd] {
                lappend ::test_calls [list CMD {*}$args]
                if {"CMD" eq "tk_messageBox"} { return ok }
                return $::test_answer
            }]
        }
    )tcl");
    app->url_opener = [this](const std::string& url) { opened_urls.push_back(url); };
    // Runs the pending events and idle work so the window is fully built before the test starts.
    tk("update");
}

void WindowTest::TearDown() {
    // Free any worker still held, and let it finish before the window goes.
    for (auto& g : gates) g->open_all();
    // It pumps only while a main window still exists, because a test may already have destroyed
    // it. It waits for both the fixture's count and the app's own count to reach zero. If the 60 s
    // default runs out, the false result is ignored and teardown goes on.
    if (app && main_windows() > 0)
        pump_until([&] { return live_jobs->load() == 0 && app->running_job_count() == 0; });
    // The app is destroyed only after the workers have left, so no job can report into a window
    // that is gone.
    app.reset();
}

// The predicate is tested before each event, so a condition that already holds returns true
// without pumping. The timeout is checked only between events, so one long event can run past it.
bool WindowTest::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // With TCL_DONT_WAIT the call returns 0 when nothing is pending. The 1 ms sleep keeps the
        // loop from spinning at full speed while it waits for a worker.
        if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void WindowTest::pump_for(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    // The extra second on the timeout makes the clock predicate end the loop first, so the ignored
    // result is always true.
    pump_until([&] { return std::chrono::steady_clock::now() > end; }, time + std::chrono::seconds(1));
}

std::vector<std::string> WindowTest::dialog_calls() {
    std::vector<std::string> out;
    // Each element is fetched with lindex, so a call with braced arguments comes back as one Tcl
    // list string rather than split on spaces.
    int n = std::stoi(tk("llength $::test_calls"));
    for (int i = 0; i < n; ++i) out.push_back(tk("lindex $::test_calls " + std::to_string(i)));
    return out;
}

std::vector<std::string> WindowTest::packed(const std::string& parent) {
    std::vector<std::string> out;
    // pack slaves returns the managed window paths in packing order. Tk paths contain no spaces,
    // so splitting on whitespace recovers them.
    std::istringstream in(tk("pack slaves " + parent));
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// true reads the compress bar (progress1), false the decompress bar (progress2).
std::string WindowTest::bar_text(bool compress) {
    return compress ? tk(app->progress1 + " itemcget " + app->progress1_text + " -text")
                    : tk(app->progress2 + " itemcget " + app->progress2_text + " -text");
}

int WindowTest::bar_width(bool compress) {
    std::string coords = compress ? tk(app->progress1 + " coords " + app->progress1_bar)
                                  : tk(app->progress2 + " coords " + app->progress2_bar);
    std::istringstream in(coords);
    double x0, y0, x1, y1;
    in >> x0 >> y0 >> x1 >> y1;
    // The bar rectangle must stay anchored at the canvas origin with a fixed height. Only its
    // right edge moves, so x1 is returned as the filled width, truncated to an int.
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 28);
    return static_cast<int>(x1);
}

bool WindowTest::cancel_shown(bool compress) {
    const std::string& btn = compress ? app->compress_cancel_btn : app->decompress_cancel_btn;
    // winfo manager gives "pack" while the button is packed and an empty string after pack forget,
    // so a hidden button reads false.
    return tk("winfo manager " + btn) == "pack";
}

namespace {

// Counts a job as live while it runs, whichever way it leaves.
struct LiveCount {
    // Both the increment and the decrement happen in this object, so a job that throws (a scripted
    // failure or a cancel) still drops the count that TearDown waits on.
    explicit LiveCount(std::atomic<int>& n) : n_(n) { ++n_; }
    ~LiveCount() { --n_; }
    std::atomic<int>& n_;
};

// Gate steps count reports from 1. With steps {{0,10},{5,10}}, the worker reports (0,10) and stops
// at step 1, then reports (5,10) and stops at step 2. After its last report it raises fail, unless
// fail is empty.
void run_steps(const std::vector<std::pair<uint64_t, uint64_t>>& steps, Gate* gate, const ProgressCallback& progress, const std::string& fail) {
    int index = 0;
    for (auto [k, n] : steps) {
        progress(k, n);
        if (gate) gate->arrive(++index);
    }
    if (!fail.empty()) throw Error(fail);
}

}  // namespace

void WindowTest::script_compress(Steps steps, std::shared_ptr<Gate> gate, std::string fail) {
    // Keeping the gate here lets TearDown open it, so a test that never opens it cannot leave the
    // worker blocked forever.
    if (gate) gates.push_back(gate);
    // The counter, the call log and its mutex are captured as shared_ptr copies. The job thus
    // holds its own references to them, apart from the fixture's members.
    app->compress_job = [steps, gate, fail, live = live_jobs, calls = compress_calls, m = calls_mutex](
                            const std::vector<std::string>& files, const std::string& out,
                            const std::string& root, const ProgressCallback& progress) {
        LiveCount count(*live);
        {
            // The job records its arguments under calls_mutex because it may run while the test
            // thread reads compress_calls.
            std::lock_guard lock(*m);
            calls->push_back({files, out, root});
        }
        run_steps(steps, gate.get(), progress, fail);
    };
}

void WindowTest::script_extract(Steps steps, std::shared_ptr<Gate> gate, std::string fail) {
    if (gate) gates.push_back(gate);
    app->extract_job = [steps, gate, fail, live = live_jobs, calls = extract_calls, m = calls_mutex](
                           const std::string& vyn_path, const std::string& dir, const ProgressCallback& progress) {
        LiveCount count(*live);
        {
            std::lock_guard lock(*m);
            calls->push_back({vyn_path, dir});
        }
        run_steps(steps, gate.get(), progress, fail);
    };
}

}  // namespace vyn::app::test

namespace vyn::app::test {

// Unlike the scripted jobs, the app's own compress and extract work runs here. The gate step is
// the k value of each progress report, not a count of reports, so a gate opened at 3 lets every
// report with k up to 3 through.
void WindowTest::count_real_jobs(std::shared_ptr<Gate> compress_gate, std::shared_ptr<Gate> extract_gate) {
    for (auto& g : {compress_gate, extract_gate})
        if (g) gates.push_back(g);
    auto hold = [](std::shared_ptr<Gate> gate, const ProgressCallback& progress) -> ProgressCallback {
        // Without a gate the progress callback passes through unchanged.
        if (!gate) return progress;
        return [gate, progress](uint64_t k, uint64_t n) {
            // arrive comes before the report is forwarded, so at step k the window has not yet
            // seen the k-th report.
            gate->arrive(static_cast<int>(k));
            progress(k, n);
        };
    };
    // The current job is captured before it is overwritten. Calling this twice would therefore
    // wrap the first wrapper and count each job twice.
    app->compress_job = [real = app->compress_job, live = live_jobs, gate = compress_gate, hold](
                            const std::vector<std::string>& files, const std::string& out, const std::string& root,
                            const ProgressCallback& progress) {
        LiveCount count(*live);
        real(files, out, root, hold(gate, progress));
    };
    app->extract_job = [real = app->extract_job, live = live_jobs, gate = extract_gate, hold](
                           const std::string& vyn_path, const std::string& dir, const ProgressCallback& progress) {
        LiveCount count(*live);
        real(vyn_path, dir, hold(gate, progress));
    };
}

}  // namespace vyn::app::test

// Xft and fontconfig keep caches for the life of the process that Tk never
// frees; those are not leaks of this program.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads one "leak:" pattern per line from this string.
    return "leak:libfontconfig.so\n"
           "leak:libXft.so\n";
}
