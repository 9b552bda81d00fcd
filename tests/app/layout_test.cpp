// The window as it appears: root window, menu bar, left pane, the two panes
// and what the packer and placer hold after start and after mode switches.
#include "window_fixture.h"

namespace vyn::app::test {
namespace {

// Tk's `pack info` output for a widget packed with no options. Tk lists the options in this order.
const char* const DEFAULT_PACK = "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 -pady 0 -side top";

class LayoutTest : public WindowTest {
protected:
    // Tk's `pack info` always starts with "-in PARENT". The check uses `rfind(..., 0) == 0` as a
    // starts-with test. Then everything before the first " -" is cut away. For "-in .f -anchor
    // center ...", find(" -") returns 6, so substr(7) yields "-anchor center ...".
    std::string pack_info(const std::string& w) {
        // Drop the leading "-in parent" pair; the parent is checked apart.
        std::string info = tk("pack info " + w);
        EXPECT_EQ(info.rfind("-in ", 0), 0u) << info;
        return info.substr(info.find(" -") + 1);
    }
    std::string cget(const std::string& w, const std::string& option) { return tk(w + " cget " + option); }
    // Returns every widget but the last. In each pane list the last widget is the cancel button,
    // which is not packed until shown. So seven widgets give the six that are normally visible.
    std::vector<std::string> shown(const std::vector<std::string>& widgets) {
        return {widgets.begin(), widgets.end() - 1};
    }
};

// `index end` returns the index of the last entry. So "1" means exactly two entries and "0" means
// exactly one.
TEST_F(LayoutTest, RootWindowAndMenus) {
    EXPECT_EQ(tk("wm title ."), "VYN Archiver");
    // `wm geometry` returns "WxH+X+Y". Splitting on "+" and taking element 0 checks the size
    // whatever the window's position.
    EXPECT_EQ(tk("lindex [split [wm geometry .] +] 0"), "700x500");
    EXPECT_EQ(tk("winfo width ."), "700");
    EXPECT_EQ(tk("winfo height ."), "500");
    EXPECT_EQ(tk("wm resizable ."), "0 0");
    EXPECT_EQ(cget(".", "-background"), "#ededed");

    EXPECT_EQ(cget(".", "-menu"), app->menubar);
    EXPECT_EQ(cget(app->menubar, "-tearoff"), "0");
    EXPECT_EQ(tk(app->menubar + " index end"), "1");
    EXPECT_EQ(tk(app->menubar + " entrycget 0 -label"), "File");
    EXPECT_EQ(tk(app->menubar + " entrycget 0 -menu"), app->file_menu);
    EXPECT_EQ(tk(app->menubar + " entrycget 1 -label"), "Help");
    EXPECT_EQ(tk(app->menubar + " entrycget 1 -menu"), app->help_menu);
    for (const std::string& m : {app->file_menu, app->help_menu}) EXPECT_EQ(cget(m, "-tearoff"), "0");
    EXPECT_EQ(tk(app->file_menu + " index end"), "0");
    EXPECT_EQ(tk(app->file_menu + " entrycget 0 -label"), "退出");
    EXPECT_EQ(tk(app->help_menu + " index end"), "1");
    EXPECT_EQ(tk(app->help_menu + " entrycget 0 -label"), "使い方");
    EXPECT_EQ(tk(app->help_menu + " entrycget 1 -label"), "情報");
}

TEST_F(LayoutTest, FramesAndLeftPane) {
    EXPECT_EQ(cget(app->main_frame, "-background"), "#ededed");
    EXPECT_EQ(pack_info(app->main_frame),
              "-anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx 0 -pady 0 -side top");
    EXPECT_EQ(cget(app->left_frame, "-background"), "#e5e5e5");
    EXPECT_EQ(cget(app->left_frame, "-width"), "200");
    // With propagation off, the left frame keeps its configured width of 200 instead of shrinking
    // to its labels. That is why its real width is 200 and the right frame gets the remaining 700
    // - 200 = 500.
    EXPECT_EQ(tk("pack propagate " + app->left_frame), "0");
    EXPECT_EQ(pack_info(app->left_frame),
              "-anchor center -expand 0 -fill y -ipadx 0 -ipady 0 -padx 0 -pady 0 -side left");
    EXPECT_EQ(cget(app->right_frame, "-background"), "#ededed");
    EXPECT_EQ(pack_info(app->right_frame),
              "-anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx 0 -pady 0 -side left");
    // Both frames are packed with -side left, so this order puts the left pane at the window's
    // left edge.
    EXPECT_EQ(packed(app->main_frame), (std::vector<std::string>{app->left_frame, app->right_frame}));
    EXPECT_EQ(tk("winfo width " + app->left_frame), "200");
    EXPECT_EQ(tk("winfo width " + app->right_frame), "500");

    EXPECT_EQ(cget(app->center_frame, "-background"), "#ededed");
    // The center frame is placed, not packed. relx 0.5 / rely 0.4 with -anchor center puts its
    // middle halfway across and 40% down the right frame. The empty width and height options leave
    // it at its requested size.
    EXPECT_EQ(tk("place info " + app->center_frame),
              "-in " + app->right_frame +
                  " -x 0 -relx 0.5 -y 0 -rely 0.4 -width {} -relwidth {} -height {} -relheight {} -anchor center "
                  "-bordermode inside");

    // Expected text, font and pack options for each left-pane widget, listed in pack order.
    struct Item {
        const char* text;
        const char* font;
        const char* pack;
    };
    // The two mode items use padx 24 rather than 16, which indents them. pady {8 0} adds 8 pixels
    // above the first one only.
    const Item items[] = {
        {"VYN Archiver", "{Segoe UI} 20 bold",
         "-anchor nw -expand 0 -fill none -ipadx 0 -ipady 0 -padx 16 -pady 18 -side top"},
        {"メニュー", "{Segoe UI} 12", "-anchor nw -expand 0 -fill none -ipadx 0 -ipady 0 -padx 16 -pady 0 -side top"},
        {"圧縮", "{Segoe UI} 11", "-anchor nw -expand 0 -fill none -ipadx 0 -ipady 0 -padx 24 -pady {8 0} -side top"},
        {"解凍", "{Segoe UI} 11", "-anchor nw -expand 0 -fill none -ipadx 0 -ipady 0 -padx 24 -pady 0 -side top"},
    };
    std::vector<std::string> left = packed(app->left_frame);
    // ASSERT stops the test here so the loop never reads `items` past its four entries if the
    // count differs.
    ASSERT_EQ(left.size(), 4u);
    for (size_t i = 0; i < left.size(); ++i) {
        SCOPED_TRACE(items[i].text);
        EXPECT_EQ(cget(left[i], "-text"), items[i].text);
        EXPECT_EQ(cget(left[i], "-font"), items[i].font);
        EXPECT_EQ(cget(left[i], "-background"), "#e5e5e5");
        EXPECT_EQ(pack_info(left[i]), items[i].pack);
    }
    EXPECT_EQ(cget(left[0], "-foreground"), "#2563eb");
    // Widgets 2 and 3 are the mode radiobuttons. They share mode_var, and each sets it to its own
    // -value before calling switch_mode. The initial value selects compress.
    for (int i : {2, 3}) {
        EXPECT_EQ(cget(left[i], "-variable"), app->mode_var);
        EXPECT_EQ(cget(left[i], "-command"), "::vyn::switch_mode");
    }
    EXPECT_EQ(cget(left[2], "-value"), "compress");
    EXPECT_EQ(cget(left[3], "-value"), "decompress");
    EXPECT_EQ(var(app->mode_var), "compress");
}

// Each pane list is ordered: heading, two path rows, start button, progress canvas, status label,
// cancel button.
TEST_F(LayoutTest, PanesHoldSevenWidgetsEach) {
    // Holds references into the app for one mode, so a single loop checks both panes. The two
    // variable names are copied as strings.
    struct Pane {
        const std::vector<std::string>& widgets;
        const char* heading;
        const char* path_label;
        std::string path_var, out_var;
        const char* start;
        const std::string& canvas;
        const std::string& status;
        const std::string& cancel;
    };
    const Pane panes[] = {
        {app->compress_widgets, "圧縮するフォルダを選択", "フォルダパス:", app->compress_folder, app->compress_out,
         "圧縮開始", app->progress1, app->compress_status, app->compress_cancel_btn},
        {app->decompress_widgets, "解凍するアーカイブを選択", "アーカイブパス:", app->decomp_file, app->decomp_out,
         "解凍開始", app->progress2, app->decompress_status, app->decompress_cancel_btn},
    };
    for (const Pane& p : panes) {
        SCOPED_TRACE(p.heading);
        ASSERT_EQ(p.widgets.size(), 7u);
        EXPECT_EQ(p.widgets[4], p.canvas);
        EXPECT_EQ(p.widgets[5], p.status);
        EXPECT_EQ(p.widgets[6], p.cancel);
        // All seven are children of center_frame, so a mode switch can pack and unpack them there.
        for (const std::string& w : p.widgets) EXPECT_EQ(tk("winfo parent " + w), app->center_frame);

        EXPECT_EQ(cget(p.widgets[0], "-text"), p.heading);
        EXPECT_EQ(cget(p.widgets[0], "-font"), "{Segoe UI} 13");
        EXPECT_EQ(cget(p.widgets[0], "-background"), "#ededed");

        // Pairs each row's label text with its entry's -textvariable. The two rows are widgets[1]
        // and widgets[2].
        const std::pair<const char*, std::string> rows[] = {{p.path_label, p.path_var}, {"出力先パス:", p.out_var}};
        for (int r = 0; r < 2; ++r) {
            const std::string& row = p.widgets[1 + r];
            EXPECT_EQ(cget(row, "-background"), "#ededed");
            std::vector<std::string> parts = packed(row);
            // Each row frame packs label, entry and browse button from left to right.
            ASSERT_EQ(parts.size(), 3u);
            EXPECT_EQ(cget(parts[0], "-text"), rows[r].first);
            EXPECT_EQ(cget(parts[0], "-font"), "{Segoe UI} 11");
            EXPECT_EQ(cget(parts[0], "-background"), "#ededed");
            // padx {0 3} pads only the right side; the entry below uses {0 5}.
            EXPECT_EQ(pack_info(parts[0]),
                      "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx {0 3} -pady 0 -side left");
            EXPECT_EQ(tk("winfo class " + parts[1]), "Entry");
            EXPECT_EQ(cget(parts[1], "-font"), "{Segoe UI} 11");
            EXPECT_EQ(cget(parts[1], "-width"), "28");
            EXPECT_EQ(cget(parts[1], "-textvariable"), rows[r].second);
            EXPECT_EQ(pack_info(parts[1]),
                      "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx {0 5} -pady 0 -side left");
            EXPECT_EQ(cget(parts[2], "-text"), "参照");
            EXPECT_EQ(cget(parts[2], "-font"), "{Segoe UI} 10");
            EXPECT_EQ(pack_info(parts[2]),
                      "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 -pady 0 -side left");
        }
        EXPECT_EQ(cget(p.widgets[3], "-text"), p.start);
        EXPECT_EQ(cget(p.widgets[3], "-font"), "{Segoe UI} 12");

        EXPECT_EQ(cget(p.canvas, "-width"), "350");
        EXPECT_EQ(cget(p.canvas, "-height"), "28");
        EXPECT_EQ(cget(p.canvas, "-background"), "#f7fff7");
        EXPECT_EQ(cget(p.canvas, "-highlightthickness"), "1");
        EXPECT_EQ(cget(p.canvas, "-highlightbackground"), "black");
        EXPECT_EQ(cget(p.canvas, "-highlightcolor"), "black");
        // `find all` lists item ids in stacking order, so the bar comes first and the text is
        // drawn over it. Bracing the list lets llength count it.
        std::string items = tk(p.canvas + " find all");
        ASSERT_EQ(tk("llength {" + items + "}"), "2");
        std::string bar = tk("lindex {" + items + "} 0"), text = tk("lindex {" + items + "} 1");
        EXPECT_EQ(tk(p.canvas + " type " + bar), "rectangle");
        // At start the bar has zero width: x runs from 0 to 0, over the full 28-pixel height.
        EXPECT_EQ(tk(p.canvas + " coords " + bar), "0.0 0.0 0.0 28.0");
        EXPECT_EQ(tk(p.canvas + " itemcget " + bar + " -fill"), "#3a8fff");
        EXPECT_EQ(tk(p.canvas + " itemcget " + bar + " -outline"), "");
        EXPECT_EQ(tk(p.canvas + " type " + text), "text");
        // 175,14 is the middle of the 350x28 canvas (350/2, 28/2). With -anchor center, the text
        // is centred there.
        EXPECT_EQ(tk(p.canvas + " coords " + text), "175.0 14.0");
        EXPECT_EQ(tk(p.canvas + " itemcget " + text + " -text"), "");
        EXPECT_EQ(tk(p.canvas + " itemcget " + text + " -fill"), "#222");
        EXPECT_EQ(tk(p.canvas + " itemcget " + text + " -font"), "{Segoe UI} 12 bold");
        EXPECT_EQ(tk(p.canvas + " itemcget " + text + " -anchor"), "center");

        EXPECT_EQ(cget(p.status, "-text"), "準備完了");
        EXPECT_EQ(cget(p.status, "-font"), "{Segoe UI} 12");
        EXPECT_EQ(cget(p.status, "-background"), "#ededed");
        EXPECT_EQ(cget(p.cancel, "-text"), "キャンセル");
        EXPECT_EQ(cget(p.cancel, "-font"), "{Segoe UI} 11");
        // An empty manager means no geometry manager holds the button, so it is hidden at start.
        EXPECT_EQ(tk("winfo manager " + p.cancel), "");
    }
    EXPECT_EQ(cget(app->compress_widgets[3], "-command"), "::vyn::start_compress");
    EXPECT_EQ(cget(app->decompress_widgets[3], "-command"), "::vyn::start_decompress");
    EXPECT_EQ(cget(app->compress_cancel_btn, "-command"), "::vyn::cancel_compress");
    EXPECT_EQ(cget(app->decompress_cancel_btn, "-command"), "::vyn::cancel_decompress");
}

TEST_F(LayoutTest, ModeSwitchRepacksWithDefaults) {
    // Checks that center_frame packs exactly the pane's first six widgets, in list order, each
    // with no pack options. Stopping at i + 1 < size skips the cancel button.
    auto expect_layout = [&](const std::vector<std::string>& widgets) {
        EXPECT_EQ(packed(app->center_frame), shown(widgets));
        for (size_t i = 0; i + 1 < widgets.size(); ++i) EXPECT_EQ(pack_info(widgets[i]), DEFAULT_PACK) << widgets[i];
    };
    expect_layout(app->compress_widgets);

    // Left-pane pack order is title, heading, compress radio, decompress radio. So index 3 is
    // decompress and index 2 is compress.
    const std::string radio_d = packed(app->left_frame)[3];
    const std::string radio_c = packed(app->left_frame)[2];
    // Invoking a radiobutton sets mode_var to its value and runs its -command, switch_mode.
    tk(radio_d + " invoke");
    EXPECT_EQ(var(app->mode_var), "decompress");
    expect_layout(app->decompress_widgets);

    // A cancel button shown and then a switch back and forth: it is gone,
    // and nothing keeps its spacing.
    app->show_decompress_cancel(true);
    // Showing the cancel button packs it after the six visible widgets.
    EXPECT_EQ(packed(app->center_frame).back(), app->decompress_cancel_btn);
    tk(radio_c + " invoke");
    expect_layout(app->compress_widgets);
    tk(radio_d + " invoke");
    expect_layout(app->decompress_widgets);
    EXPECT_EQ(tk("winfo manager " + app->decompress_cancel_btn), "");

    // The widgets stack from the top with no space between them.
    tk("update");
    int y = std::stoi(tk("winfo y " + app->decompress_widgets[0]));
    EXPECT_EQ(y, 0);
    // Each widget must start exactly where the previous one ended. The final sum must equal
    // center_frame's height, so there is no padding or gap, and the frame shrinks to fit its
    // contents.
    for (size_t i = 0; i + 1 < app->decompress_widgets.size(); ++i) {
        const std::string& w = app->decompress_widgets[i];
        EXPECT_EQ(std::stoi(tk("winfo y " + w)), y) << w;
        y += std::stoi(tk("winfo height " + w));
    }
    EXPECT_EQ(std::stoi(tk("winfo height " + app->center_frame)), y);
}

TEST_F(LayoutTest, CancelButtonGoesUnderTheStatusLine) {
    // Once shown, all seven widgets are packed in list order, with the cancel button last.
    app->show_compress_cancel(true);
    std::vector<std::string> expected = app->compress_widgets;
    EXPECT_EQ(packed(app->center_frame), expected);
    EXPECT_EQ(pack_info(app->compress_cancel_btn),
              "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 -pady {15 5} -side top");
    app->show_compress_cancel(false);
    EXPECT_EQ(packed(app->center_frame), shown(app->compress_widgets));
}

// With no `send` command in the interpreter, other Tk programs on the display cannot run scripts
// in it.
TEST_F(LayoutTest, OtherProgramsCannotSendCommands) { EXPECT_EQ(tk("info commands send"), ""); }

TEST_F(LayoutTest, QuitEndsTheMainLoop) {
    // Entry 0 of the File menu is the quit item. After it runs, the fixture must report no main
    // windows left.
    tk(app->file_menu + " invoke 0");
    EXPECT_EQ(main_windows(), 0);
}

}  // namespace
}  // namespace vyn::app::test
