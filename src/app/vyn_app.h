// The main window: a left pane that picks the mode (compress or extract) and
// a centre pane per mode with its entries, start button, progress bar,
// status line and cancel button; a menu bar with "File" and "Help".
//
// Jobs run on worker threads that are never joined and never touch Tk:
// every widget change they cause is posted to the UI thread (UiPoster) and
// applied there in posting order. The only state the workers share with the
// window is one atomic cancel flag per mode.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/tcl_interp.h"
#include "app/ui_poster.h"
#include "archive/compressor.h"

namespace vyn::app {

inline constexpr int PROGRESS_WIDTH = 350;
inline constexpr int PROGRESS_HEIGHT = 28;

// Bar width in pixels and whole percent for the current-th of total steps.
struct ProgressView {
    int width = 0;
    int percent = 0;
};
ProgressView progress_view(uint64_t current, uint64_t total);

// "vyn_2025-07-08-09-05-03" for that local time.
std::string extraction_folder_name(const std::tm& local);

class VYNApp {
public:
    using CompressJob = std::function<void(const std::vector<std::string>& file_paths,
                                           const std::string& output_path, const std::string& root_dir,
                                           const ProgressCallback& progress)>;
    using ExtractJob = std::function<void(const std::string& vyn_path, const std::string& output_dir,
                                          const ProgressCallback& progress)>;
    using UrlOpener = std::function<void(const std::string& url)>;
    using LocalClock = std::function<std::tm()>;

    // Builds the root window and every widget; the UI thread is the caller's.
    VYNApp();
    ~VYNApp();
    VYNApp(const VYNApp&) = delete;
    VYNApp& operator=(const VYNApp&) = delete;

    Interp& interp() { return interp_; }
    // Jobs started and not yet shown as ended, of both modes.
    size_t running_job_count() const { return running_outputs_.size() + running_extract_dirs_.size(); }
    // Runs the Tk main loop until the main window is gone.
    void run();

    void create_widgets();
    void create_compress_ui();
    void create_decompress_ui();
    void show_mode(const std::string& mode);
    void switch_mode();

    void add_folder();
    void select_compress_out();
    void select_vyn();
    void select_decomp_out();

    void start_compress();
    void start_decompress();
    void cancel_compress();
    void cancel_decompress();
    void show_compress_cancel(bool show = true);
    void show_decompress_cancel(bool show = true);

    // The Help dialogs; each call opens a new window and returns its path.
    std::string show_usage();
    std::string show_info();
    void open_url();

    // What a worker needs to report back. `app` is only dereferenced inside
    // closures run by `ui`, which delivers nothing once the window is gone.
    struct JobLink {
        std::shared_ptr<UiPoster> ui;
        std::shared_ptr<std::atomic<bool>> cancelled;
        VYNApp* app = nullptr;
        std::string running_key;
    };
    // Worker bodies.
    static void do_compress(JobLink link, CompressJob job, std::string folder, std::string out_path,
                            std::vector<std::string> file_list);
    static void do_decompress(JobLink link, ExtractJob job, std::string vyn_path, std::string out_dir);

    // The jobs, the browser opener and the clock; tests replace them.
    CompressJob compress_job;
    ExtractJob extract_job;
    UrlOpener url_opener;
    LocalClock local_clock;

    // Names of the Tk text variables.
    const std::string mode_var = "::mode_var";
    const std::string compress_folder = "::compress_folder";
    const std::string compress_out = "::compress_out";
    const std::string decomp_file = "::decomp_file";
    const std::string decomp_out = "::decomp_out";

    // Widget paths and canvas item ids.
    std::vector<std::string> compress_widgets;
    std::vector<std::string> decompress_widgets;
    std::string progress1, progress1_bar, progress1_text;
    std::string progress2, progress2_bar, progress2_text;
    std::string compress_status, decompress_status;
    std::string compress_cancel_btn, decompress_cancel_btn;
    std::string menubar, file_menu, help_menu;
    std::string main_frame, left_frame, right_frame, center_frame;

    std::shared_ptr<std::atomic<bool>> _compress_cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> _decompress_cancelled = std::make_shared<std::atomic<bool>>(false);

private:
    enum class Mode { compress, extract };
    struct Pane {
        const std::string& canvas;
        const std::string& bar;
        const std::string& text;
        const std::string& status;
        const std::shared_ptr<std::atomic<bool>>& cancelled;
    };
    Pane pane(Mode mode) const;

    void register_commands();
    // The texts and commands that tell the two panes apart.
    struct PaneSpec {
        const char* prefix;
        const char* heading;
        const char* path_label;
        const std::string& path_var;
        const char* path_cmd;
        const std::string& out_var;
        const char* out_cmd;
        const char* start_text;
        const char* start_cmd;
        const char* cancel_cmd;
    };
    // Creates the seven widgets in order; returns the cancel button's path.
    std::string create_pane(const PaneSpec& pane, std::vector<std::string>& widgets, std::string& canvas,
                            std::string& bar, std::string& text, std::string& status);

    void set_bar(Mode mode, int width);
    void set_bar_text(Mode mode, const std::string& text);
    void set_status(Mode mode, const std::string& text);
    void show_cancel(Mode mode, bool show);
    void show_error(const std::string& message);
    void apply_progress(Mode mode, uint64_t current, uint64_t total);
    void finish_job(Mode mode, bool ok, const std::string& error_text, const std::string& running_key);
    static ProgressCallback progress_callback(const JobLink& link, Mode mode);
    static void report_end(const JobLink& link, Mode mode, bool ok, std::string error_text);

    std::string open_dialog_window(const char* kind, const std::string& title, const std::string& text,
                                   bool mark_links);

    Interp interp_;  // its commands call into this object; deleted with it
    std::shared_ptr<UiPoster> ui_;
    std::set<std::string> running_outputs_;       // compress jobs' output files
    std::set<std::string> running_extract_dirs_;  // extract jobs' folders
    unsigned dialog_count_ = 0;
};

}  // namespace vyn::app
