// Job control as the user sees it, with scripted jobs that stop at known
// steps: start texts, progress texts, the end states, cancel, the empty-entry
// messages, the pickers and the refusal of a second job on the same target.
#include <filesystem>
#include <set>

#include "support/test_support.h"
#include "window_fixture.h"

namespace vyn::app::test {
namespace {
namespace fs = std::filesystem;

// The cases show truncating integer division onto the 350-pixel bar. For 1/3, 350*1/3 = 116 px and
// 100*1/3 = 33%; 2/3 gives 233 and 66, not 67; 999/1000 gives 349 and 99. A current above the
// total is clamped to full, and a total of 0 gives an empty bar.
TEST(ProgressView, WidthsAndPercents) {
    struct Case {
        uint64_t current, total;
        int width, percent;
    };
    const Case cases[] = {{1, 3, 116, 33}, {2, 3, 233, 66}, {3, 3, 350, 100}, {1, 7, 50, 14},
                          {0, 5, 0, 0},    {1, 1, 350, 100}, {999, 1000, 349, 99},
                          // Out-of-range reports stay inside the bar.
                          {5, 3, 350, 100}, {1, 0, 0, 0}};
    for (const Case& c : cases) {
        ProgressView v = progress_view(c.current, c.total);
        EXPECT_EQ(v.width, c.width) << c.current << "/" << c.total;
        EXPECT_EQ(v.percent, c.percent) << c.current << "/" << c.total;
    }
}

// tm_year counts from 1900 and tm_mon from 0, so tm_mon 6 prints as "07". Every field after the
// year is zero-padded to two digits.
TEST(ExtractionFolder, NameFromLocalTime) {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 6;
    t.tm_mday = 8;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(extraction_folder_name(t), "vyn_2025-07-08-09-05-03");
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(extraction_folder_name(t), "vyn_2025-12-31-23-59-59");
}

// Runs the window with scripted jobs. script_compress and script_extract set the (current, total)
// reports a job posts. In these tests a Gate holds the worker at report n until open(n) or
// open_all is called.
class JobsTest : public WindowTest {
protected:
    void start(bool compress) { tk((compress ? app->compress_widgets[3] : app->decompress_widgets[3]) + " invoke"); }
    void cancel(bool compress) { tk((compress ? app->compress_cancel_btn : app->decompress_cancel_btn) + " invoke"); }
    // Sets the pane's Tk variables as if typed. Nothing is checked until start.
    void fill_compress(const std::string& folder, const std::string& out) {
        set_var(app->compress_folder, folder);
        set_var(app->compress_out, out);
    }
    void fill_extract(const std::string& file, const std::string& out) {
        set_var(app->decomp_file, file);
        set_var(app->decomp_out, out);
    }
    // Waits for this exact text only, so an unexpected end state waits until pump_until gives up.
    bool wait_status(bool compress, const std::string& text) {
        return pump_until([&] { return status(compress) == text; });
    }
    // A fixed local time makes the extraction folder name known in advance.
    std::tm fixed_time() {
        std::tm t{};
        t.tm_year = 2025 - 1900;
        t.tm_mon = 6;
        t.tm_mday = 8;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 3;
        return t;
    }
    vyn::test::TempDir tmp;
};

// Every pair leaves at least one entry empty. Each start must show a single error box and leave
// the status, bar and cancel button at rest.
TEST_F(JobsTest, EmptyEntriesShowTheMessageAndChangeNothing) {
    script_compress({}, nullptr);
    script_extract({}, nullptr);
    const std::pair<std::string, std::string> cases[] = {{"", ""}, {"x", ""}, {"", "y"}};
    for (const auto& [a, b] : cases) {
        SCOPED_TRACE(a + "|" + b);
        for (bool compress : {true, false}) {
            clear_dialog_calls();
            if (compress)
                fill_compress(a, b);
            else
                fill_extract(a, b.empty() ? "" : (tmp / b).string());
            start(compress);
            std::vector<std::string> calls = dialog_calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], compress ? "tk_messageBox -icon error -type ok -title エラー -message "
                                           "フォルダと出力先を指定してください"
                                         : "tk_messageBox -icon error -type ok -title エラー -message "
                                           "アーカイブと出力先を指定してください");
            EXPECT_EQ(status(compress), "準備完了");
            EXPECT_EQ(bar_width(compress), 0);
            EXPECT_EQ(bar_text(compress), "");
            EXPECT_FALSE(cancel_shown(compress));
        }
    }
    // Gives any job that had wrongly started time to reach the scripted call lists before they are
    // checked.
    pump_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(compress_calls->empty());
    EXPECT_TRUE(extract_calls->empty());
    // This includes the {"", "y"} case: the entries are checked before any extraction folder is
    // made.
    EXPECT_TRUE(fs::is_empty(tmp.path()));  // no extraction folder was made
}

TEST_F(JobsTest, CompressStartWalksTheFolderAndShowsProgress) {
    auto gate = std::make_shared<Gate>();
    // The fourth report moves backwards, and the bar follows it down to 50 px, so each report is
    // drawn as given.
    const Steps steps = {{1, 3}, {2, 3}, {3, 3}, {1, 7}};
    script_compress(steps, gate);
    vyn::test::write_file(tmp / "src/b.txt", "b");
    vyn::test::write_file(tmp / "src/a/x.txt", "x");
    vyn::test::write_file(tmp / "src/a/c/y.txt", "y");
    fs::create_directories(tmp / "src/empty/deeper");
    // The folder text is handed on as typed (here with a trailing "/").
    const std::string folder = (tmp / "src").string() + "/";
    // Spaces, braces and "$" in the output path check that the value reaches the job unchanged
    // through Tcl.
    const std::string out = (tmp / "out dir {x} $y.vyn").string();
    fill_compress(folder, out);
    // The bar text of an earlier job stays until the first report.
    tk(app->progress1 + " itemconfigure " + app->progress1_text + " -text 完了!");
    // A full bar left from an earlier job. Starting resets the width to 0 but keeps that job's
    // text until the first report.
    tk(app->progress1 + " coords " + app->progress1_bar + " 0 0 350 28");

    start(true);
    EXPECT_EQ(status(true), "圧縮中...");
    EXPECT_EQ(bar_width(true), 0);
    EXPECT_EQ(bar_text(true), "完了!");
    EXPECT_TRUE(cancel_shown(true));
    // While a job runs, the cancel button is the last widget packed in the centre frame.
    EXPECT_EQ(packed(app->center_frame).back(), app->compress_cancel_btn);

    const std::pair<int, std::string> expected[] = {
        {116, "33%"}, {233, "66%"}, {350, "100%"}, {50, "14%"}};
    const char* texts[] = {"圧縮中...（1/3）", "圧縮中...（2/3）", "圧縮中...（3/3）", "圧縮中...（1/7）"};
    for (int i = 0; i < 4; ++i) {
        // For each step: wait until the worker is held at report i+1, wait for the posted status,
        // check the bar and the text, then release that report.
        ASSERT_TRUE(gate->wait_reached(i + 1));
        ASSERT_TRUE(wait_status(true, texts[i])) << status(true);
        EXPECT_EQ(bar_width(true), expected[i].first);
        EXPECT_EQ(bar_text(true), expected[i].second);
        EXPECT_TRUE(cancel_shown(true));
        gate->open(i + 1);
    }
    ASSERT_TRUE(wait_status(true, "圧縮完了"));
    EXPECT_EQ(bar_width(true), 350);
    EXPECT_EQ(bar_text(true), "完了!");
    EXPECT_FALSE(cancel_shown(true));

    // The job is called once, with the folder text as typed and the files relative to it. Empty
    // directories add no entries.
    ASSERT_EQ(compress_calls->size(), 1u);
    const CompressCall& call = compress_calls->front();
    EXPECT_EQ(call.root, folder);
    EXPECT_EQ(call.out, out);
    EXPECT_EQ(std::set<std::string>(call.files.begin(), call.files.end()),
              (std::set<std::string>{"b.txt", "a/x.txt", "a/c/y.txt"}));
    EXPECT_EQ(call.files.front(), "b.txt");  // a folder's files before its subfolders
    // The extract pane was not touched.
    EXPECT_EQ(status(false), "準備完了");
}

// The time-stamped folder and its missing parents exist right after start, before any report. The
// archive path is not checked at start.
TEST_F(JobsTest, ExtractStartMakesTheTimeStampedFolder) {
    auto gate = std::make_shared<Gate>();
    script_extract({{1, 3}, {2, 3}}, gate);
    // Replacing local_clock fixes the folder name as vyn_ followed by fixed_time's fields.
    app->local_clock = [this] { return fixed_time(); };
    const std::string out = (tmp / "new/parent").string();
    fill_extract("/no/such/archive.vyn", out);
    start(false);
    const fs::path dir = tmp / "new/parent/vyn_2025-07-08-09-05-03";
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(status(false), "解凍中...");
    EXPECT_EQ(bar_width(false), 0);
    EXPECT_TRUE(cancel_shown(false));
    ASSERT_TRUE(gate->wait_reached(1));
    ASSERT_TRUE(wait_status(false, "解凍中...（1/3）"));
    EXPECT_EQ(bar_text(false), "33%");
    gate->open(1);
    ASSERT_TRUE(gate->wait_reached(2));
    ASSERT_TRUE(wait_status(false, "解凍中...（2/3）"));
    EXPECT_EQ(bar_width(false), 233);
    gate->open(2);
    ASSERT_TRUE(wait_status(false, "解凍完了"));
    EXPECT_EQ(bar_text(false), "完了!");
    EXPECT_EQ(bar_width(false), 350);
    EXPECT_FALSE(cancel_shown(false));
    ASSERT_EQ(extract_calls->size(), 1u);
    EXPECT_EQ(extract_calls->front().vyn, "/no/such/archive.vyn");
    EXPECT_EQ(fs::path(extract_calls->front().dir), dir);
    EXPECT_EQ(status(true), "準備完了");
}

// Runs the same cancel sequence for both panes, each with its own gate and scripted reports.
TEST_F(JobsTest, CancelStopsTheJobAtItsNextReport) {
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compress" : "extract");
        auto gate = std::make_shared<Gate>();
        if (compress) {
            script_compress({{1, 3}, {2, 3}, {3, 3}}, gate);
            fill_compress((tmp / "none").string(), (tmp / "o.vyn").string());
        } else {
            script_extract({{1, 3}, {2, 3}, {3, 3}}, gate);
            fill_extract((tmp / "a.vyn").string(), tmp.path().string());
        }
        start(compress);
        // The worker has posted (1, 3) and stops; cancel lands before the
        // posted update is applied, which must not hide "キャンセル中...".
        ASSERT_TRUE(gate->wait_reached(1));
        cancel(compress);
        EXPECT_EQ(status(compress), "キャンセル中...");
        // 100 ms is enough for the already posted (1, 3) update to be applied, and the status is
        // checked again after it.
        pump_for(std::chrono::milliseconds(100));
        EXPECT_EQ(status(compress), "キャンセル中...");
        // The cancel button stays shown until the job has actually ended.
        EXPECT_TRUE(cancel_shown(compress));
        // Once released, the worker stops at its next report with the cancel error.
        gate->open_all();
        ASSERT_TRUE(wait_status(compress, "エラー: キャンセルされました")) << status(compress);
        EXPECT_EQ(bar_text(compress), "エラー");
        EXPECT_EQ(bar_width(compress), 350);
        EXPECT_FALSE(cancel_shown(compress));
    }
}

// After the final report the job does not check for cancel again, so it ends with "圧縮完了" even
// though cancel was pressed.
TEST_F(JobsTest, CancelAfterTheLastReportLetsTheJobFinish) {
    auto gate = std::make_shared<Gate>();
    script_compress({{1, 2}, {2, 2}}, gate);
    fill_compress(tmp.path().string(), (tmp / "o.vyn").string());
    start(true);
    gate->open(1);
    ASSERT_TRUE(gate->wait_reached(2));
    cancel(true);
    gate->open_all();
    ASSERT_TRUE(wait_status(true, "圧縮完了"));
    EXPECT_EQ(bar_text(true), "完了!");
    // A new start clears the flag: the next job runs normally.
    script_compress({{1, 1}}, nullptr);
    start(true);
    // Waits for both the second call and zero running jobs, so the status read afterwards is the
    // second job's end.
    ASSERT_TRUE(pump_until([&] { return compress_calls->size() == 2 && app->running_job_count() == 0; }));
    EXPECT_EQ(status(true), "圧縮完了");
}

// The third argument of script_compress is the failure text. It appears after "エラー: " with a full
// bar labelled "エラー".
TEST_F(JobsTest, JobFailureShowsItsText) {
    script_compress({{1, 1}}, nullptr, "cannot create /x/y.vyn");
    fill_compress(tmp.path().string(), (tmp / "o.vyn").string());
    start(true);
    ASSERT_TRUE(wait_status(true, "エラー: cannot create /x/y.vyn"));
    EXPECT_EQ(bar_text(true), "エラー");
    EXPECT_EQ(bar_width(true), 350);
    EXPECT_FALSE(cancel_shown(true));
}

// Switching modes away and back while a job is held does not stop it. Its later reports and its
// end still reach the compress pane.
TEST_F(JobsTest, ModeSwitchLeavesARunningJobAlone) {
    auto gate = std::make_shared<Gate>();
    script_compress({{1, 2}, {2, 2}}, gate);
    fill_compress(tmp.path().string(), (tmp / "o.vyn").string());
    start(true);
    ASSERT_TRUE(gate->wait_reached(1));
    set_var(app->mode_var, "decompress");
    app->switch_mode();
    set_var(app->mode_var, "compress");
    app->switch_mode();
    EXPECT_FALSE(cancel_shown(true));
    gate->open(1);
    ASSERT_TRUE(gate->wait_reached(2));
    ASSERT_TRUE(wait_status(true, "圧縮中...（2/2）"));
    gate->open_all();
    ASSERT_TRUE(wait_status(true, "圧縮完了"));
}

TEST_F(JobsTest, SecondJobOnTheSameTargetIsRefused) {
    auto gate = std::make_shared<Gate>();
    script_compress({{1, 1}}, gate);
    fs::create_directories(tmp / "d");
    fill_compress(tmp.path().string(), (tmp / "o.vyn").string());
    start(true);
    ASSERT_TRUE(gate->wait_reached(1));
    // The same file under another spelling.
    fill_compress(tmp.path().string(), (tmp / "d/../o.vyn").string());
    clear_dialog_calls();
    start(true);
    // The second spelling points at the running job's output file, so the start is refused with
    // exactly one error box.
    ASSERT_EQ(dialog_calls().size(), 1u);
    EXPECT_EQ(dialog_calls()[0],
              "tk_messageBox -icon error -type ok -title エラー -message "
              "この出力先への圧縮はすでに実行中です。完了するまでお待ちください");
    // Another output file is fine.
    fill_compress(tmp.path().string(), (tmp / "p.vyn").string());
    start(true);
    // A different output file runs alongside the first, so two jobs are counted.
    EXPECT_EQ(app->running_job_count(), 2u);
    // Once both have ended, the first one's file is free again.
    gate->open_all();
    // After both jobs end, o.vyn is free again. Its next start runs without a dialog, and the
    // dialog count stays at 1.
    ASSERT_TRUE(pump_until([&] { return app->running_job_count() == 0; }));
    EXPECT_EQ(compress_calls->size(), 2u);
    fill_compress(tmp.path().string(), (tmp / "o.vyn").string());
    start(true);
    ASSERT_TRUE(pump_until([&] { return app->running_job_count() == 0; }));
    EXPECT_EQ(compress_calls->size(), 3u);
    EXPECT_EQ(dialog_calls().size(), 1u);

    // Two extract starts in the same second share one folder: refused.
    auto egate = std::make_shared<Gate>();
    script_extract({{1, 1}}, egate);
    // With a fixed clock, both extract starts compute the same vyn_ folder within one second, and
    // that shared folder is what makes them collide.
    app->local_clock = [this] { return fixed_time(); };
    fill_extract((tmp / "a.vyn").string(), (tmp / "x").string());
    start(false);
    ASSERT_TRUE(egate->wait_reached(1));
    clear_dialog_calls();
    start(false);
    ASSERT_EQ(dialog_calls().size(), 1u);
    EXPECT_EQ(dialog_calls()[0],
              "tk_messageBox -icon error -type ok -title エラー -message "
              "このフォルダへの解凍はすでに実行中です。完了するまでお待ちください");
    egate->open_all();
    ASSERT_TRUE(pump_until([&] { return app->running_job_count() == 0; }));
    EXPECT_EQ(status(false), "解凍完了");
    // Only the first extract reached the scripted job.
    EXPECT_EQ(extract_calls->size(), 1u);
}

// Each picker leaves its variable alone when the dialog returns an empty answer. It stores a
// non-empty answer exactly, spaces, braces, "$" and brackets included.
TEST_F(JobsTest, PickersFillTheEntries) {
    struct Case {
        // Pointer to the VYNApp member that opens the picker, called through app.get().
        void (VYNApp::*pick)();
        std::string var;
        const char* expected_call;
    };
    const Case cases[] = {
        {&VYNApp::add_folder, app->compress_folder, "tk_chooseDirectory -title 圧縮するフォルダを選択"},
        {&VYNApp::select_compress_out, app->compress_out,
         "tk_getSaveFile -defaultextension .vyn -filetypes {{{VYN Archive} *.vyn}}"},
        {&VYNApp::select_vyn, app->decomp_file, "tk_getOpenFile -filetypes {{{VYN Archive} *.vyn}}"},
        {&VYNApp::select_decomp_out, app->decomp_out, "tk_chooseDirectory"},
    };
    const std::string answer = "/tmp/フォルダ {a} $b [c]";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_call);
        clear_dialog_calls();
        set_var(c.var, "before");
        set_dialog_answer("");
        (app.get()->*c.pick)();
        EXPECT_EQ(var(c.var), "before");  // dismissed: nothing changes
        set_dialog_answer(answer);
        (app.get()->*c.pick)();
        EXPECT_EQ(var(c.var), answer);
        std::vector<std::string> calls = dialog_calls();
        // Each case makes two dialog calls, one dismissed and one answered. The first call must be
        // the expected Tk command.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0], c.expected_call);
    }
    // The "参照" buttons run the pickers.
    set_dialog_answer("/picked");
    // The 参照 buttons are children named ".browse" of the row widgets.
    tk(app->compress_widgets[1] + ".browse invoke");
    tk(app->decompress_widgets[2] + ".browse invoke");
    EXPECT_EQ(var(app->compress_folder), "/picked");
    EXPECT_EQ(var(app->decomp_out), "/picked");
}

// A file sits where the output folder should go, so the folder cannot be made. Called directly,
// the start handler throws. Called from the event loop, its message goes to the error output. In
// both cases the pane stays at rest and no job runs.
TEST_F(JobsTest, HandlerFailureKeepsThePaneAndTheProgramRunning) {
    script_extract({}, nullptr);
    // A file where the output folder should be: the folder cannot be made.
    vyn::test::write_file(tmp / "file", "x");
    fill_extract((tmp / "a.vyn").string(), (tmp / "file").string());
    EXPECT_THROW(start(false), std::exception);
    EXPECT_EQ(status(false), "準備完了");
    // From the event loop, the failure's text goes to the error output.
    testing::internal::CaptureStderr();
    // "after 0" runs the invoke from the Tcl event loop instead of the test's direct call, so the
    // failure does not throw into the test.
    tk("after 0 [list " + app->decompress_widgets[3] + " invoke]");
    pump_for(std::chrono::milliseconds(50));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("file"), std::string::npos) << err;
    EXPECT_EQ(status(false), "準備完了");
    EXPECT_FALSE(cancel_shown(false));
    pump_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(extract_calls->empty());
}

}  // namespace
}  // namespace vyn::app::test

namespace vyn::app::test {
namespace {

// Destroying "." while a job is held leaves it with no window. Once released, the job must finish
// without writing anything to the error output.
TEST_F(JobsTest, ClosingTheWindowLeavesRunningJobsWithNowhereToPost) {
    auto gate = std::make_shared<Gate>();
    script_compress({{1, 2}, {2, 2}}, gate);
    fill_compress(tmp.path().string(), (tmp / "o.vyn").string());
    start(true);
    ASSERT_TRUE(gate->wait_reached(1));
    tk("destroy .");  // what the window manager's close does
    EXPECT_EQ(main_windows(), 0);
    testing::internal::CaptureStderr();
    gate->open_all();
    // live_jobs reaching 0 means every worker has returned.
    ASSERT_TRUE(pump_until([&] { return live_jobs->load() == 0; }));
    // Extra pumping lets any late post run before the captured error output is checked.
    pump_for(std::chrono::milliseconds(50));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vyn::app::test
