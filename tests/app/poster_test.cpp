// Closures posted from worker threads run on the UI thread in posting order;
// after close() nothing runs and nothing queued is leaked.
#include <thread>

#include "window_fixture.h"

namespace vyn::app::test {
namespace {

using PosterTest = WindowTest;

// The worker posts all 2000 closures and is joined before any pumping. So the whole queue exists
// before the first closure runs on this test thread.
TEST_F(PosterTest, RunsInPostingOrderOnTheUiThread) {
    auto poster = UiPoster::create();
    const auto ui_thread = std::this_thread::get_id();
    std::vector<int> seen;
    bool all_on_ui = true;
    constexpr int N = 2000;
    std::thread worker([&] {
        for (int i = 0; i < N; ++i)
            poster->post([&, i] {
                seen.push_back(i);
                all_on_ui = all_on_ui && std::this_thread::get_id() == ui_thread;
            });
    });
    worker.join();
    // ASSERT stops the test before `seen` is indexed if not every closure arrived.
    ASSERT_TRUE(pump_until([&] { return seen.size() == N; }));
    EXPECT_TRUE(all_on_ui);
    for (int i = 0; i < N; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    poster->close();
}

TEST_F(PosterTest, ClosedPosterDropsQueuedAndLaterClosures) {
    auto poster = UiPoster::create();
    // A second poster shows the loop still runs other closures. Once it has run, 20 ms more
    // pumping gives any wrongly kept closure of `poster` the chance to show.
    auto other = UiPoster::create();
    int ran = 0, other_ran = 0;
    for (int i = 0; i < 10; ++i) poster->post([&] { ++ran; });
    other->post([&] { ++other_ran; });
    poster->close();  // frees the ten queued closures unrun
    poster->post([&] { ++ran; });
    EXPECT_FALSE(poster->open());
    ASSERT_TRUE(pump_until([&] { return other_ran == 1; }));
    pump_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran, 0);
    other->close();
}

TEST_F(PosterTest, AFailingClosureDoesNotStopTheLoop) {
    auto poster = UiPoster::create();
    int ran = 0;
    // The thrown error must be reported on stderr, and the next closure must still run.
    testing::internal::CaptureStderr();
    poster->post([] { throw std::runtime_error("closure failed"); });
    poster->post([&] { ++ran; });
    ASSERT_TRUE(pump_until([&] { return ran == 1; }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("closure failed"), std::string::npos);
    poster->close();
}

}  // namespace
}  // namespace vyn::app::test
