// The window with the real jobs: a folder compressed and extracted through
// the buttons, a cancelled job, and a file that is not an archive.
#include <filesystem>
#include <map>

#include "support/test_support.h"
#include "window_fixture.h"

namespace vyn::app::test {
namespace {
namespace fs = std::filesystem;

// Drives the real compress and extract jobs through the window's widgets and reads each job's end
// from the status label of its pane.
class EndToEndTest : public WindowTest {
protected:
    // Invokes index 3 of the pane's widget list, which is the start button here, through Tk, as a
    // click would.
    void start(bool compress) { tk((compress ? app->compress_widgets[3] : app->decompress_widgets[3]) + " invoke"); }
    // Waits for the job's end state (or `text`), then compares.
    bool wait_status(bool compress, const std::string& text) {
        // Stops on the wanted text, on any text starting with "エラー:", or on one ending in "完了". A
        // failure or a different end therefore ends the wait early instead of pumping on.
        pump_until([&] {
            std::string s = status(compress);
            return s == text || s.rfind("エラー:", 0) == 0 || s.ends_with("完了");
        });
        // Reads the status again rather than relying on pump_until's result, so both a timeout and
        // a wrong end state give false.
        return status(compress) == text;
    }
    // Relative path -> content of every file below `root`.
    static std::map<std::string, Bytes> tree(const fs::path& root) {
        std::map<std::string, Bytes> out;
        // Keys are generic forward-slash paths relative to the root, so trees under two roots
        // compare equal. Directories, empty ones included, are skipped, so only files and their
        // contents are compared.
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = vyn::test::read_file(e.path());
        return out;
    }
    // Extraction writes into a single new folder below the chosen output. This expects exactly one
    // entry whose name starts with "vyn_", and returns an empty path when there is none.
    fs::path only_extraction_folder(const fs::path& out) {
        std::vector<fs::path> dirs;
        for (const auto& e : fs::directory_iterator(out)) dirs.push_back(e.path());
        EXPECT_EQ(dirs.size(), 1u);
        if (dirs.empty()) return {};
        EXPECT_EQ(dirs[0].filename().string().rfind("vyn_", 0), 0u);
        return dirs[0];
    }
    vyn::test::TempDir tmp;
};

// The source mixes non-ASCII names, a space in a folder name, two files with the same content, an
// empty file and a tree of empty directories. The round trip is judged by file contents alone.
TEST_F(EndToEndTest, CompressAndExtractAFolder) {
    count_real_jobs();
    const fs::path src = tmp / "源 folder";
    vyn::test::write_file(src / "readme.txt", "hello, archive\n");
    vyn::test::write_file(src / "日本語.txt", "こんにちは\n");
    vyn::test::write_file(src / "sub dir/data.bin", vyn::test::random_bytes(5000, 7));
    vyn::test::write_file(src / "sub dir/copy.txt", "hello, archive\n");
    vyn::test::write_file(src / "sub dir/deep/empty.txt", "");
    fs::create_directories(src / "nothing/here");

    set_var(app->compress_folder, src.string());
    set_var(app->compress_out, (tmp / "out.vyn").string());
    start(true);
    ASSERT_TRUE(wait_status(true, "圧縮完了")) << status(true);
    // 350 is the full bar width, the same value progress_view gives when current equals total.
    EXPECT_EQ(bar_width(true), 350);
    EXPECT_EQ(bar_text(true), "完了!");
    EXPECT_FALSE(cancel_shown(true));
    ASSERT_TRUE(fs::exists(tmp / "out.vyn"));

    set_var(app->mode_var, "decompress");
    app->switch_mode();
    set_var(app->decomp_file, (tmp / "out.vyn").string());
    set_var(app->decomp_out, (tmp / "extracted").string());
    start(false);
    ASSERT_TRUE(wait_status(false, "解凍完了")) << status(false);
    EXPECT_EQ(bar_width(false), 350);
    EXPECT_EQ(bar_text(false), "完了!");
    EXPECT_FALSE(cancel_shown(false));
    // The extracted files sit inside the time-stamped vyn_ folder, not directly in tmp/extracted.
    EXPECT_EQ(tree(only_extraction_folder(tmp / "extracted")), tree(src));
}

// Covers two inputs: a folder that holds only empty directories, and a path that does not exist.
// Both must still end in "圧縮完了".
TEST_F(EndToEndTest, EmptyOrMissingFolderGivesAnEmptyArchive) {
    count_real_jobs();
    fs::create_directories(tmp / "only/empty/dirs");
    for (const fs::path& folder : {tmp / "only", tmp / "missing"}) {
        set_var(app->compress_folder, folder.string());
        set_var(app->compress_out, (tmp / (folder.filename().string() + ".vyn")).string());
        start(true);
        ASSERT_TRUE(wait_status(true, "圧縮完了")) << status(true);
        EXPECT_EQ(bar_width(true), 350);
        EXPECT_EQ(bar_text(true), "完了!");
        // Clears the status. Otherwise the next pass's wait_status would stop at once on the
        // previous "圧縮完了", because it stops on any text ending in "完了".
        tk(app->compress_status + " configure -text {}");
    }
}

// With open(1), the first report goes through and the worker is held at the second, so the cancel
// arrives while the job is partway through the folder.
TEST_F(EndToEndTest, CancelledCompressJob) {
    auto gate = std::make_shared<Gate>();
    gate->open(1);
    count_real_jobs(gate);
    for (int i = 0; i < 5; ++i) vyn::test::write_file(tmp / "src" / ("f" + std::to_string(i) + ".txt"), "text");
    set_var(app->compress_folder, (tmp / "src").string());
    set_var(app->compress_out, (tmp / "out.vyn").string());
    start(true);
    ASSERT_TRUE(gate->wait_reached(2));  // held before the second file's report
    tk(app->compress_cancel_btn + " invoke");
    // The status changes the moment cancel is pressed, before the worker has seen the request.
    EXPECT_EQ(status(true), "キャンセル中...");
    // Releasing every held report lets the worker reach its next report, where it stops with the
    // cancel error.
    gate->open_all();
    ASSERT_TRUE(wait_status(true, "エラー: キャンセルされました")) << status(true);
    EXPECT_EQ(bar_text(true), "エラー");
    // An error fills the bar to the full 350 as well, but labels it "エラー" instead of "完了!".
    EXPECT_EQ(bar_width(true), 350);
    EXPECT_FALSE(cancel_shown(true));
}

// The archive is first built with ungated real jobs. The gate is then passed only on the
// extraction side, as the second argument of count_real_jobs.
TEST_F(EndToEndTest, CancelledExtractJob) {
    count_real_jobs();
    for (int i = 0; i < 5; ++i) vyn::test::write_file(tmp / "src" / ("f" + std::to_string(i) + ".txt"), "text " + std::to_string(i));
    set_var(app->compress_folder, (tmp / "src").string());
    set_var(app->compress_out, (tmp / "out.vyn").string());
    start(true);
    ASSERT_TRUE(wait_status(true, "圧縮完了")) << status(true);

    auto gate = std::make_shared<Gate>();
    gate->open(1);
    count_real_jobs(nullptr, gate);
    set_var(app->decomp_file, (tmp / "out.vyn").string());
    set_var(app->decomp_out, (tmp / "x").string());
    start(false);
    ASSERT_TRUE(gate->wait_reached(2));  // the second entry is written, its report held
    tk(app->decompress_cancel_btn + " invoke");
    gate->open_all();
    ASSERT_TRUE(wait_status(false, "エラー: キャンセルされました")) << status(false);
    EXPECT_EQ(bar_text(false), "エラー");
    EXPECT_EQ(bar_width(false), 350);
    EXPECT_FALSE(cancel_shown(false));
}

// A plain text file given as the archive ends with the decoder's message shown after "エラー: ".
TEST_F(EndToEndTest, NotAnArchive) {
    count_real_jobs();
    vyn::test::write_file(tmp / "fake.vyn", "this is plain text, not an archive");
    set_var(app->decomp_file, (tmp / "fake.vyn").string());
    set_var(app->decomp_out, (tmp / "out").string());
    start(false);
    ASSERT_TRUE(wait_status(false, "エラー: Not a valid VYN file")) << status(false);
    EXPECT_EQ(bar_text(false), "エラー");
    EXPECT_EQ(bar_width(false), 350);
    EXPECT_FALSE(cancel_shown(false));
    // The extraction folder was made before the job failed.
    only_extraction_folder(tmp / "out");
}

}  // namespace
}  // namespace vyn::app::test
