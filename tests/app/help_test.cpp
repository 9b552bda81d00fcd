// The Help dialogs: texts, read-only boxes, the link on the address only,
// and any number of windows at once.
#include "app/settings.h"
#include "window_fixture.h"

namespace vyn::app::test {
namespace {

// The exact usage text the 使い方 dialog must show. It is compared with the box content up to end-1c,
// so it carries no trailing newline.
const char* const USAGE =
    "【圧縮】\n1. 左の「圧縮」を選択\n2. 「参照」で圧縮したいフォルダを選択\n3. 「参照」で出力先を指定\n"
    "4. 「圧縮開始」をクリック\n\n【解凍】\n1. 左の「解凍」を選択\n2. 「参照」で.vynファイルを選択\n"
    "3. 「参照」で出力先フォルダを指定\n4. 「解凍開始」をクリック";

std::string info_text() {
    return "製作者: " + std::string(MAKER_NAME) + "\nWebサイト: " + std::string(PRODUCT_PAGE_URL) +
           "\nVersion: 0.0.3\n\n【リリースノート】\nv0.0.3 2025/10/18\n• MacOSに対応(64bitのみ)\n\n"
           "v0.0.2 2025/07/20\n• LZMA圧縮をRAW形式に変更し、Web版との完全互換性を実現\n"
           "• 圧縮率を維持しながら、ブラウザでの解凍が可能に\n• 日本語ファイル名の正しい処理を改善\n"
           "• ファイル構造解析の精度向上\n• 解凍時に出力フォルダ名を指定できるように\n\n"
           "v0.0.1 2025/07/8\n• 初回リリース\n• 基本的な圧縮・解凍機能\n• GUIインターフェース\n"
           "• 複数の圧縮アルゴリズム対応";
}

// Checks the Help dialogs by asking Tk for their titles, geometry, widget options and pack layout.
class HelpTest : public WindowTest {
protected:
    // The open dialogs are the root's children whose class is Toplevel. The tests index them in
    // the order winfo children returns.
    std::vector<std::string> toplevels() {
        std::vector<std::string> out;
        for (const std::string& w : split(tk("winfo children .")))
            if (tk("winfo class " + w) == "Toplevel") out.push_back(w);
        return out;
    }
    // Splits a Tcl list with llength and lindex, so braces and spaces inside elements are
    // honoured. The list is wrapped in braces, so it must be brace-balanced.
    std::vector<std::string> split(const std::string& list) {
        std::vector<std::string> out;
        int n = std::stoi(tk("llength {" + list + "}"));
        for (int i = 0; i < n; ++i) out.push_back(tk("lindex {" + list + "} " + std::to_string(i)));
        return out;
    }
    // Each dialog has exactly three packed children in order: a title label, a Text box and a
    // close button. Each is checked for font, size and pack options.
    void expect_dialog(const std::string& win, const std::string& title, const std::string& text) {
        SCOPED_TRACE(win);
        tk("update");
        EXPECT_EQ(tk("wm title " + win), title);
        // Only the size part of the geometry is compared. The position after the first "+" depends
        // on where the window was placed.
        EXPECT_EQ(tk("lindex [split [wm geometry " + win + "] +] 0"), "500x380");
        EXPECT_EQ(tk("wm resizable " + win), "0 0");
        // The dialog's parent belongs to the main window ".".
        EXPECT_EQ(tk("winfo toplevel [winfo parent " + win + "]"), ".");
        std::vector<std::string> parts = split(tk("pack slaves " + win));
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(tk(parts[0] + " cget -text"), title);
        EXPECT_EQ(tk(parts[0] + " cget -font"), "{Segoe UI} 15 bold");
        EXPECT_EQ(tk("pack info " + parts[0]),
                  "-in " + win + " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 -pady {15 10} -side top");
        const std::string& box = parts[1];
        EXPECT_EQ(tk("winfo class " + box), "Text");
        EXPECT_EQ(tk(box + " get 1.0 end-1c"), text);
        EXPECT_EQ(tk(box + " cget -font"), "{Segoe UI} 12");
        EXPECT_EQ(tk(box + " cget -wrap"), "word");
        EXPECT_EQ(tk(box + " cget -height"), "12");
        EXPECT_EQ(tk(box + " cget -width"), "54");
        EXPECT_EQ(tk(box + " cget -background"), "#f7f7f7");
        EXPECT_EQ(tk(box + " cget -state"), "disabled");
        EXPECT_EQ(tk("pack info " + box),
                  "-in " + win + " -anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx 15 -pady 5 -side top");
        // No typing gets in.
        tk(box + " insert end typed");
        EXPECT_EQ(tk(box + " get 1.0 end-1c"), text);
        EXPECT_EQ(tk(parts[2] + " cget -text"), "閉じる");
        EXPECT_EQ(tk(parts[2] + " cget -font"), "{Segoe UI} 12");
        EXPECT_EQ(tk(parts[2] + " cget -width"), "16");
        EXPECT_EQ(tk("pack info " + parts[2]),
                  "-in " + win + " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 -pady 10 -side top");
    }
};

// Invoking menu entry 0 twice gives two separate usage windows; the second does not reuse the
// first.
TEST_F(HelpTest, UsageWindowsFromTheMenu) {
    tk(app->help_menu + " invoke 0");
    tk(app->help_menu + " invoke 0");
    std::vector<std::string> wins = toplevels();
    ASSERT_EQ(wins.size(), 2u);
    for (const std::string& w : wins) expect_dialog(w, "使い方", USAGE);
    // Closing one leaves the other.
    tk(wins[0] + ".close invoke");
    // The .close button destroys only its own window.
    EXPECT_EQ(toplevels(), std::vector<std::string>{wins[1]});
    // The main window stays usable while dialogs are open.
    tk(app->file_menu + " entrycget 0 -label");
    tk(app->decompress_widgets[0] + " cget -text");
}

// Opens the info window from the menu and the usage window directly. Only the address in the info
// text may carry the url tag and react to clicks.
TEST_F(HelpTest, InfoWindowMarksOnlyTheAddress) {
    tk(app->help_menu + " invoke 1");
    app->show_usage();
    std::vector<std::string> wins = toplevels();
    ASSERT_EQ(wins.size(), 2u);
    const std::string info = wins[0];
    expect_dialog(info, "情報", info_text());
    expect_dialog(wins[1], "使い方", USAGE);

    const std::string box = info + ".text";
    const std::string url(PRODUCT_PAGE_URL);
    // Text indices count characters, so the end column is 8 plus the address length. Because the
    // address is ASCII, its character count equals the byte count from size().
    const std::string end = "2." + std::to_string(8 + url.size());  // the address is ASCII
    EXPECT_EQ(tk(box + " tag ranges url"), "2.8 " + end);
    EXPECT_EQ(tk(box + " get 2.8 " + end), url);
    EXPECT_EQ(tk(box + " tag cget url -foreground"), "blue");
    EXPECT_EQ(tk(box + " tag cget url -underline"), "1");
    // Button-1 is the only binding on the url tag.
    EXPECT_EQ(tk(box + " tag bind url"), "<Button-1>");
    EXPECT_EQ(tk(wins[1] + ".text tag ranges url"), "");

    // Clicks as a person makes them: on the address, then elsewhere.
    tk("update");
    ASSERT_EQ(tk("winfo viewable " + box), "1");
    // Sends motion, press and release to the centre of the character's bounding box, then
    // processes the queued events. The bbox has four parts: x, y, width and height.
    auto click = [&](const std::string& index) {
        std::vector<std::string> bbox = split(tk(box + " bbox {" + index + "}"));
        ASSERT_EQ(bbox.size(), 4u) << index;
        int x = std::stoi(bbox[0]) + std::stoi(bbox[2]) / 2, y = std::stoi(bbox[1]) + std::stoi(bbox[3]) / 2;
        tk("event generate " + box + " <Motion> -x " + std::to_string(x) + " -y " + std::to_string(y));
        tk("event generate " + box + " <ButtonPress-1> -x " + std::to_string(x) + " -y " + std::to_string(y));
        tk("event generate " + box + " <ButtonRelease-1> -x " + std::to_string(x) + " -y " + std::to_string(y));
        tk("update");
    };
    click("1.2");
    click("2.3");
    click("3.1");
    EXPECT_TRUE(opened_urls.empty());
    // Column 12 falls inside the address, so one click records exactly one open, with the full
    // address.
    click("2.12");
    EXPECT_EQ(opened_urls, std::vector<std::string>{url});
    // The last character of the address is still inside the tag range, so it opens the address a
    // second time.
    click(end + " -1 chars");
    EXPECT_EQ(opened_urls.size(), 2u);
}

}  // namespace
}  // namespace vyn::app::test
