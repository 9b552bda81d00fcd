// A large folder through the window (skipped unless VYN_STRESS_FOLDER names
// one, e.g. a copy of /usr/include): the event loop keeps answering while
// the worker compresses, the bar moves, cancel stops a run, and a full run
// extracts to the same tree. Prints the figures it measured.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "support/test_support.h"
#include "window_fixture.h"

namespace vyn::app::test {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class StressTest : public WindowTest {
protected:
    void start(bool compress) { tk((compress ? app->compress_widgets[3] : app->decompress_widgets[3]) + " invoke"); }
    bool finished(bool compress) {
        std::string s = status(compress);
        return s.rfind("エラー:", 0) == 0 || s.ends_with("完了");
    }
    // Runs the loop until the pane's job ends; returns the worst delay of a
    // 10 ms timer (how long the window could not answer) and the number of
    // distinct progress texts seen.
    std::pair<double, size_t> watch(bool compress, const std::function<void(size_t)>& on_progress = {}) {
        std::set<std::string> seen;
        double worst_ms = 0;
        auto expected = Clock::now() + std::chrono::milliseconds(10);
        bool fired = false;
        tk("proc ::tick {} { set ::ticked 1 }");
        tk("set ::ticked 0; after 10 ::tick");
        pump_until(
            [&] {
                if (tk("set ::ticked") == "1") {
                    auto now = Clock::now();
                    worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(now - expected).count());
                    tk("set ::ticked 0; after 10 ::tick");
                    expected = now + std::chrono::milliseconds(10);
                    fired = true;
                }
                seen.insert(status(compress));
                if (on_progress) on_progress(seen.size());
                return finished(compress);
            },
            std::chrono::minutes(30));
        EXPECT_TRUE(fired);
        return {worst_ms, seen.size()};
    }
    static std::map<std::string, Bytes> tree(const fs::path& root) {
        std::map<std::string, Bytes> out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && !e.is_symlink())
                out[fs::relative(e.path(), root).generic_string()] = vyn::test::read_file(e.path());
        return out;
    }
    vyn::test::TempDir tmp;
};

TEST_F(StressTest, LargeFolderStaysResponsive) {
    const char* folder = std::getenv("VYN_STRESS_FOLDER");
    if (!folder) GTEST_SKIP() << "set VYN_STRESS_FOLDER to a folder of a few thousand files";
    count_real_jobs();

    // Cancel part way: the run stops with the cancel message.
    set_var(app->compress_folder, folder);
    set_var(app->compress_out, (tmp / "cancelled.vyn").string());
    start(true);
    bool cancelled = false;
    auto [cancel_worst, cancel_seen] = watch(true, [&](size_t seen) {
        if (!cancelled && seen > 20) {
            tk(app->compress_cancel_btn + " invoke");
            cancelled = true;
        }
    });
    EXPECT_EQ(status(true), "エラー: キャンセルされました");
    std::printf("cancel run: %zu progress texts before cancel, worst loop delay %.1f ms\n", cancel_seen,
                cancel_worst);

    auto t0 = Clock::now();
    set_var(app->compress_out, (tmp / "all.vyn").string());
    start(true);
    auto [worst, seen] = watch(true);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    ASSERT_EQ(status(true), "圧縮完了");
    EXPECT_GT(seen, 100u);
    std::printf("compress: %.1f s, %zu progress texts, worst loop delay %.1f ms, archive %ju bytes\n", secs, seen,
                worst, static_cast<uintmax_t>(fs::file_size(tmp / "all.vyn")));

    t0 = Clock::now();
    set_var(app->decomp_file, (tmp / "all.vyn").string());
    set_var(app->decomp_out, (tmp / "x").string());
    start(false);
    auto [xworst, xseen] = watch(false);
    secs = std::chrono::duration<double>(Clock::now() - t0).count();
    ASSERT_EQ(status(false), "解凍完了");
    std::printf("extract: %.1f s, %zu progress texts, worst loop delay %.1f ms\n", secs, xseen, xworst);
    fs::path out = fs::directory_iterator(tmp / "x")->path();
    auto original = tree(folder), restored = tree(out);
    EXPECT_EQ(original.size(), restored.size());
    EXPECT_TRUE(original == restored);
    std::printf("files compared: %zu\n", original.size());
}

}  // namespace
}  // namespace vyn::app::test
