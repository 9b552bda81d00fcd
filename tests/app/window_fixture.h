// Drives the real window under a virtual X server. The modal dialogs are
// replaced in the interpreter by recorders that log their arguments and
// return a chosen answer; the jobs can be replaced by scripted ones that
// stop at chosen steps (Gate), so a test knows exactly where the worker is.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/vyn_app.h"

namespace vyn::app::test {

// A worker side waits at step k until the test side opens it.
class Gate {
public:
    // Worker: record that step `step` is reached, then wait until opened.
    void arrive(int step);
    // Test: wait (without running the event loop) until `step` is reached.
    bool wait_reached(int step, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void open(int step);
    void open_all() { open(1 << 30); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int reached_ = 0;
    int opened_ = 0;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static int main_windows();
    std::string tk(const std::string& script) { return app->interp().eval_script(script); }
    std::string var(const std::string& name) { return app->interp().get_var(name); }
    void set_var(const std::string& name, const std::string& value) { app->interp().set_var(name, value); }

    // Runs the event loop until `done` holds; false on timeout.
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Runs the event loop for a short while (lets queued updates land).
    void pump_for(std::chrono::milliseconds time);

    // The recorded dialog calls, each as a Tcl list "command arg...".
    std::vector<std::string> dialog_calls();
    void clear_dialog_calls() { tk("set ::test_calls {}"); }
    void set_dialog_answer(const std::string& answer) { set_var("::test_answer", answer); }

    std::vector<std::string> packed(const std::string& parent);
    std::string status(bool compress) { return tk(compress ? app->compress_status + " cget -text" : app->decompress_status + " cget -text"); }
    std::string bar_text(bool compress);
    int bar_width(bool compress);
    bool cancel_shown(bool compress);

    // Scripted jobs: report each (k, n) in turn, stopping at the gate after
    // each report (the gate step is the index of the report, from 1).
    using Steps = std::vector<std::pair<uint64_t, uint64_t>>;
    void script_compress(Steps steps, std::shared_ptr<Gate> gate, std::string fail = {});
    void script_extract(Steps steps, std::shared_ptr<Gate> gate, std::string fail = {});
    // Wraps the window's own jobs so that tests can hold them at a step
    // (before the k-th progress report) and count them.
    void count_real_jobs(std::shared_ptr<Gate> compress_gate = nullptr, std::shared_ptr<Gate> extract_gate = nullptr);

    std::unique_ptr<VYNApp> app;
    std::shared_ptr<std::atomic<int>> live_jobs = std::make_shared<std::atomic<int>>(0);
    std::vector<std::shared_ptr<Gate>> gates;
    std::vector<std::string> opened_urls;

    struct CompressCall {
        std::vector<std::string> files;
        std::string out, root;
    };
    struct ExtractCall {
        std::string vyn, dir;
    };
    std::shared_ptr<std::mutex> calls_mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<CompressCall>> compress_calls = std::make_shared<std::vector<CompressCall>>();
    std::shared_ptr<std::vector<ExtractCall>> extract_calls = std::make_shared<std::vector<ExtractCall>>();
};

}  // namespace vyn::app::test
