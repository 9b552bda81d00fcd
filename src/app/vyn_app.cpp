#include "app/vyn_app.h"

#include <tk.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/browser.h"
#include "app/settings.h"
#include "archive/decompressor.h"
#include "archive/folder_walk.h"
#include "common/error.h"

namespace vyn::app {
namespace fs = std::filesystem;

namespace {

constexpr const char* FONT_FAMILY = "Segoe UI";
constexpr const char* WINDOW_BG = "#ededed";
constexpr const char* PANE_BG = "#e5e5e5";

Word font(int size) { return tcl_list({FONT_FAMILY, size}); }
Word font(int size, const char* weight) { return tcl_list({FONT_FAMILY, size, weight}); }
Word pad(int before, int after) { return tcl_list({before, after}); }

const char* const USAGE_TEXT =
    "【圧縮】\n"
    "1. 左の「圧縮」を選択\n"
    "2. 「参照」で圧縮したいフォルダを選択\n"
    "3. 「参照」で出力先を指定\n"
    "4. 「圧縮開始」をクリック\n"
    "\n"
    "【解凍】\n"
    "1. 左の「解凍」を選択\n"
    "2. 「参照」で.vynファイルを選択\n"
    "3. 「参照」で出力先フォルダを指定\n"
    "4. 「解凍開始」をクリック";

std::string info_text() {
    std::string text = "製作者: ";
    text += MAKER_NAME;
    text += "\nWebサイト: ";
    text += PRODUCT_PAGE_URL;
    text +=
        "\nVersion: 0.0.3\n"
        "\n"
        "【リリースノート】\n"
        "v0.0.3 2025/10/18\n"
        "• MacOSに対応(64bitのみ)\n"
        "\n"
        "v0.0.2 2025/07/20\n"
        "• LZMA圧縮をRAW形式に変更し、Web版との完全互換性を実現\n"
        "• 圧縮率を維持しながら、ブラウザでの解凍が可能に\n"
        "• 日本語ファイル名の正しい処理を改善\n"
        "• ファイル構造解析の精度向上\n"
        "• 解凍時に出力フォルダ名を指定できるように\n"
        "\n"
        "v0.0.1 2025/07/8\n"
        "• 初回リリース\n"
        "• 基本的な圧縮・解凍機能\n"
        "• GUIインターフェース\n"
        "• 複数の圧縮アルゴリズム対応";
    return text;
}

// One spelling per file or folder, so that two jobs on the same target are
// recognised whatever relative or linked path each was given.
std::string path_key(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) return path;
    fs::path canon = fs::weakly_canonical(abs, ec);
    return (ec ? abs.lexically_normal() : canon).string();
}

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

ProgressView progress_view(uint64_t current, uint64_t total) {
    // A job never reports zero steps or more steps than it has; clamp anyway
    // so that a stray report cannot draw outside the bar.
    if (total == 0) return {};
    if (current > total) current = total;
    ProgressView v;
    v.percent = static_cast<int>(static_cast<double>(current) / static_cast<double>(total) * 100.0);
    v.width = static_cast<int>(static_cast<double>(PROGRESS_WIDTH * current) / static_cast<double>(total));
    return v;
}

std::string extraction_folder_name(const std::tm& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "vyn_%04d-%02d-%02d-%02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

VYNApp::VYNApp()
    : compress_job([](const std::vector<std::string>& files, const std::string& out, const std::string& root,
                      const ProgressCallback& progress) { compress_to_vyn(files, out, root, progress); }),
      extract_job([](const std::string& vyn_path, const std::string& out_dir, const ProgressCallback& progress) {
          decompress_from_vyn(vyn_path, out_dir, progress);
      }),
      url_opener(open_in_browser),
      local_clock(local_now),
      ui_(UiPoster::create()) {
    register_commands();
    interp_.eval({"wm", "title", ".", "VYN Archiver"});
    interp_.eval({"wm", "geometry", ".", "700x500"});
    interp_.eval({"wm", "resizable", ".", 0, 0});
    interp_.eval({".", "configure", "-background", WINDOW_BG});
    interp_.eval({"bind", ".", "<Destroy>", "::vyn::window_destroyed %W"});
    interp_.set_var(mode_var, "compress");
    for (const std::string* var : {&compress_folder, &compress_out, &decomp_file, &decomp_out})
        interp_.set_var(*var, "");
    create_widgets();
}

VYNApp::~VYNApp() {
    ui_->close();
    if (Tk_GetNumMainWindows() > 0) {
        try {
            interp_.eval({"destroy", "."});
        } catch (const std::exception&) {
            // The window is going away either way.
        }
    }
}

void VYNApp::run() { Tk_MainLoop(); }

void VYNApp::register_commands() {
    auto bind = [this](const char* name, std::function<void()> fn) {
        interp_.create_command(name, [fn = std::move(fn)](std::span<Tcl_Obj* const>) -> std::string {
            fn();
            return {};
        });
    };
    interp_.eval({"namespace", "eval", "::vyn", ""});
    bind("::vyn::switch_mode", [this] { switch_mode(); });
    bind("::vyn::add_folder", [this] { add_folder(); });
    bind("::vyn::select_compress_out", [this] { select_compress_out(); });
    bind("::vyn::select_vyn", [this] { select_vyn(); });
    bind("::vyn::select_decomp_out", [this] { select_decomp_out(); });
    bind("::vyn::start_compress", [this] { start_compress(); });
    bind("::vyn::start_decompress", [this] { start_decompress(); });
    bind("::vyn::cancel_compress", [this] { cancel_compress(); });
    bind("::vyn::cancel_decompress", [this] { cancel_decompress(); });
    bind("::vyn::show_usage", [this] { show_usage(); });
    bind("::vyn::show_info", [this] { show_info(); });
    // Bound to clicks on the link; the event's details are not needed.
    bind("::vyn::open_url", [this] { open_url(); });
    // Once the main window is gone, workers' updates have nowhere to go.
    interp_.create_command("::vyn::window_destroyed", [this](std::span<Tcl_Obj* const> args) -> std::string {
        if (!args.empty() && to_string(args[0]) == ".") ui_->close();
        return {};
    });
}

void VYNApp::create_widgets() {
    Interp& tk = interp_;

    menubar = ".menubar";
    file_menu = menubar + ".file";
    help_menu = menubar + ".help";
    tk.eval({"menu", menubar, "-tearoff", 0});
    tk.eval({"menu", file_menu, "-tearoff", 0});
    tk.eval({file_menu, "add", "command", "-label", "退出", "-command", tcl_list({"destroy", "."})});
    tk.eval({"menu", help_menu, "-tearoff", 0});
    tk.eval({help_menu, "add", "command", "-label", "使い方", "-command", "::vyn::show_usage"});
    tk.eval({help_menu, "add", "command", "-label", "情報", "-command", "::vyn::show_info"});
    tk.eval({menubar, "add", "cascade", "-label", "File", "-menu", file_menu});
    tk.eval({menubar, "add", "cascade", "-label", "Help", "-menu", help_menu});
    tk.eval({".", "configure", "-menu", menubar});

    main_frame = ".main";
    left_frame = main_frame + ".left";
    right_frame = main_frame + ".right";
    center_frame = right_frame + ".center";
    tk.eval({"frame", main_frame, "-background", WINDOW_BG});
    tk.eval({"pack", main_frame, "-fill", "both", "-expand", 1});
    tk.eval({"frame", left_frame, "-width", 200, "-background", PANE_BG});
    tk.eval({"pack", left_frame, "-side", "left", "-fill", "y"});
    tk.eval({"pack", "propagate", left_frame, 0});
    tk.eval({"frame", right_frame, "-background", WINDOW_BG});
    tk.eval({"pack", right_frame, "-side", "left", "-fill", "both", "-expand", 1});
    tk.eval({"frame", center_frame, "-background", WINDOW_BG});
    tk.eval({"place", center_frame, "-relx", 0.5, "-rely", 0.4, "-anchor", "center"});

    const std::string logo = left_frame + ".logo";
    tk.eval({"label", logo, "-text", "VYN Archiver", "-font", font(20, "bold"), "-foreground", "#2563eb",
             "-background", PANE_BG});
    tk.eval({"pack", logo, "-anchor", "nw", "-padx", 16, "-pady", 18});
    const std::string menu_label = left_frame + ".menu_label";
    tk.eval({"label", menu_label, "-text", "メニュー", "-font", font(12), "-background", PANE_BG});
    tk.eval({"pack", menu_label, "-anchor", "nw", "-padx", 16});
    const std::string radio_c = left_frame + ".compress";
    tk.eval({"radiobutton", radio_c, "-text", "圧縮", "-variable", mode_var, "-value", "compress", "-font", font(11),
             "-background", PANE_BG, "-command", "::vyn::switch_mode"});
    tk.eval({"pack", radio_c, "-anchor", "nw", "-padx", 24, "-pady", pad(8, 0)});
    const std::string radio_d = left_frame + ".decompress";
    tk.eval({"radiobutton", radio_d, "-text", "解凍", "-variable", mode_var, "-value", "decompress", "-font",
             font(11), "-background", PANE_BG, "-command", "::vyn::switch_mode"});
    tk.eval({"pack", radio_d, "-anchor", "nw", "-padx", 24});

    compress_widgets.clear();
    decompress_widgets.clear();
    create_compress_ui();
    create_decompress_ui();
    show_mode("compress");
}

std::string VYNApp::create_pane(const PaneSpec& pane, std::vector<std::string>& widgets, std::string& canvas,
                                std::string& bar, std::string& text, std::string& status) {
    Interp& tk = interp_;
    const std::string base = center_frame + "." + pane.prefix;

    const std::string head = base + "heading";
    tk.eval({"label", head, "-text", pane.heading, "-font", font(13), "-background", WINDOW_BG});
    widgets.push_back(head);

    auto row = [&](const std::string& path, const char* label_text, const std::string& var, const char* command) {
        tk.eval({"frame", path, "-background", WINDOW_BG});
        tk.eval({"label", path + ".label", "-text", label_text, "-font", font(11), "-background", WINDOW_BG});
        tk.eval({"pack", path + ".label", "-side", "left", "-padx", pad(0, 3)});
        tk.eval({"entry", path + ".entry", "-font", font(11), "-width", 28, "-textvariable", var});
        tk.eval({"pack", path + ".entry", "-side", "left", "-padx", pad(0, 5)});
        tk.eval({"button", path + ".browse", "-text", "参照", "-font", font(10), "-command", command});
        tk.eval({"pack", path + ".browse", "-side", "left"});
        widgets.push_back(path);
    };
    row(base + "path_row", pane.path_label, pane.path_var, pane.path_cmd);
    row(base + "out_row", "出力先パス:", pane.out_var, pane.out_cmd);

    const std::string start = base + "start";
    tk.eval({"button", start, "-text", pane.start_text, "-font", font(12), "-command", pane.start_cmd});
    widgets.push_back(start);

    canvas = base + "progress";
    tk.eval({"canvas", canvas, "-width", PROGRESS_WIDTH, "-height", PROGRESS_HEIGHT, "-background", "#f7fff7",
             "-highlightthickness", 1, "-highlightbackground", "black", "-highlightcolor", "black"});
    bar = tk.eval({canvas, "create", "rectangle", 0, 0, 0, PROGRESS_HEIGHT, "-fill", "#3a8fff", "-outline", ""});
    text = tk.eval({canvas, "create", "text", PROGRESS_WIDTH / 2, PROGRESS_HEIGHT / 2, "-text", "", "-fill", "#222",
                    "-font", font(12, "bold")});
    widgets.push_back(canvas);

    status = base + "status";
    tk.eval({"label", status, "-text", "準備完了", "-font", font(12), "-background", WINDOW_BG});
    widgets.push_back(status);

    const std::string cancel = base + "cancel";
    tk.eval({"button", cancel, "-text", "キャンセル", "-font", font(11), "-command", pane.cancel_cmd});
    widgets.push_back(cancel);
    return cancel;
}

void VYNApp::create_compress_ui() {
    const PaneSpec pane{"c_", "圧縮するフォルダを選択", "フォルダパス:", compress_folder, "::vyn::add_folder",
                        compress_out, "::vyn::select_compress_out", "圧縮開始", "::vyn::start_compress",
                        "::vyn::cancel_compress"};
    compress_cancel_btn =
        create_pane(pane, compress_widgets, progress1, progress1_bar, progress1_text, compress_status);
}

void VYNApp::create_decompress_ui() {
    const PaneSpec pane{"d_", "解凍するアーカイブを選択", "アーカイブパス:", decomp_file, "::vyn::select_vyn",
                        decomp_out, "::vyn::select_decomp_out", "解凍開始", "::vyn::start_decompress",
                        "::vyn::cancel_decompress"};
    decompress_cancel_btn =
        create_pane(pane, decompress_widgets, progress2, progress2_bar, progress2_text, decompress_status);
}

void VYNApp::show_mode(const std::string& mode) {
    for (const auto* list : {&compress_widgets, &decompress_widgets})
        for (const std::string& w : *list) interp_.eval({"pack", "forget", w});
    const bool compress = mode == "compress";
    const auto& widgets = compress ? compress_widgets : decompress_widgets;
    const std::string& cancel = compress ? compress_cancel_btn : decompress_cancel_btn;
    for (const std::string& w : widgets)
        if (w != cancel) interp_.eval({"pack", w});
}

void VYNApp::switch_mode() { show_mode(interp_.get_var(mode_var)); }

void VYNApp::add_folder() {
    std::string dir = interp_.eval({"tk_chooseDirectory", "-title", "圧縮するフォルダを選択"});
    if (!dir.empty()) interp_.set_var(compress_folder, dir);
}

void VYNApp::select_compress_out() {
    std::string path = interp_.eval({"tk_getSaveFile", "-defaultextension", ".vyn", "-filetypes",
                                     tcl_list({tcl_list({"VYN Archive", "*.vyn"})})});
    if (!path.empty()) interp_.set_var(compress_out, path);
}

void VYNApp::select_vyn() {
    std::string path =
        interp_.eval({"tk_getOpenFile", "-filetypes", tcl_list({tcl_list({"VYN Archive", "*.vyn"})})});
    if (!path.empty()) interp_.set_var(decomp_file, path);
}

void VYNApp::select_decomp_out() {
    std::string dir = interp_.eval({"tk_chooseDirectory"});
    if (!dir.empty()) interp_.set_var(decomp_out, dir);
}

VYNApp::Pane VYNApp::pane(Mode mode) const {
    if (mode == Mode::compress)
        return {progress1, progress1_bar, progress1_text, compress_status, _compress_cancelled};
    return {progress2, progress2_bar, progress2_text, decompress_status, _decompress_cancelled};
}

void VYNApp::set_bar(Mode mode, int width) {
    Pane p = pane(mode);
    interp_.eval({p.canvas, "coords", p.bar, 0, 0, width, PROGRESS_HEIGHT});
}

void VYNApp::set_bar_text(Mode mode, const std::string& text) {
    Pane p = pane(mode);
    interp_.eval({p.canvas, "itemconfigure", p.text, "-text", text});
}

void VYNApp::set_status(Mode mode, const std::string& text) {
    interp_.eval({pane(mode).status, "configure", "-text", text});
}

void VYNApp::show_cancel(Mode mode, bool show) {
    const std::string& btn = mode == Mode::compress ? compress_cancel_btn : decompress_cancel_btn;
    if (show)
        interp_.eval({"pack", btn, "-pady", pad(15, 5)});
    else
        interp_.eval({"pack", "forget", btn});
}

void VYNApp::show_compress_cancel(bool show) { show_cancel(Mode::compress, show); }
void VYNApp::show_decompress_cancel(bool show) { show_cancel(Mode::extract, show); }

void VYNApp::show_error(const std::string& message) {
    interp_.eval({"tk_messageBox", "-icon", "error", "-type", "ok", "-title", "エラー", "-message", message});
}

void VYNApp::start_compress() {
    const std::string folder = interp_.get_var(compress_folder);
    const std::string out_path = interp_.get_var(compress_out);
    if (folder.empty() || out_path.empty()) {
        show_error("フォルダと出力先を指定してください");
        return;
    }
    // Two jobs writing one archive would leave neither intact.
    std::string key = path_key(out_path);
    if (running_outputs_.count(key)) {
        show_error("この出力先への圧縮はすでに実行中です。完了するまでお待ちください");
        return;
    }
    set_status(Mode::compress, "圧縮中...");
    set_bar(Mode::compress, 0);
    _compress_cancelled->store(false);
    show_compress_cancel(true);
    std::vector<std::string> file_list = walk_folder(folder);

    running_outputs_.insert(key);
    JobLink link{ui_, _compress_cancelled, this, key};
    try {
        std::thread(&VYNApp::do_compress, link, compress_job, folder, out_path, std::move(file_list)).detach();
    } catch (const std::system_error& e) {
        finish_job(Mode::compress, false, e.what(), key);
    }
}

void VYNApp::start_decompress() {
    const std::string vyn_path = interp_.get_var(decomp_file);
    const std::string out_dir = interp_.get_var(decomp_out);
    if (vyn_path.empty() || out_dir.empty()) {
        show_error("アーカイブと出力先を指定してください");
        return;
    }
    const std::string extract_dir = (fs::path(out_dir) / extraction_folder_name(local_clock())).string();
    std::string key = path_key(extract_dir);
    if (running_extract_dirs_.count(key)) {
        show_error("このフォルダへの解凍はすでに実行中です。完了するまでお待ちください");
        return;
    }
    fs::create_directories(extract_dir);

    set_status(Mode::extract, "解凍中...");
    set_bar(Mode::extract, 0);
    _decompress_cancelled->store(false);
    show_decompress_cancel(true);

    running_extract_dirs_.insert(key);
    JobLink link{ui_, _decompress_cancelled, this, key};
    try {
        std::thread(&VYNApp::do_decompress, link, extract_job, vyn_path, extract_dir).detach();
    } catch (const std::system_error& e) {
        finish_job(Mode::extract, false, e.what(), key);
    }
}

ProgressCallback VYNApp::progress_callback(const JobLink& link, Mode mode) {
    return [link, mode](uint64_t current, uint64_t total) {
        if (link.cancelled->load()) throw Error("キャンセルされました");
        link.ui->post([app = link.app, mode, current, total] { app->apply_progress(mode, current, total); });
    };
}

void VYNApp::apply_progress(Mode mode, uint64_t current, uint64_t total) {
    // An update posted before cancel was pressed must not hide "キャンセル中...".
    if (pane(mode).cancelled->load()) return;
    ProgressView v = progress_view(current, total);
    set_bar(mode, v.width);
    set_bar_text(mode, std::to_string(v.percent) + "%");
    const char* label = mode == Mode::compress ? "圧縮中...（" : "解凍中...（";
    set_status(mode, label + std::to_string(current) + "/" + std::to_string(total) + "）");
}

void VYNApp::report_end(const JobLink& link, Mode mode, bool ok, std::string error_text) {
    link.ui->post([app = link.app, mode, ok, error_text = std::move(error_text), key = link.running_key] {
        app->finish_job(mode, ok, error_text, key);
    });
}

void VYNApp::finish_job(Mode mode, bool ok, const std::string& error_text, const std::string& running_key) {
    (mode == Mode::compress ? running_outputs_ : running_extract_dirs_).erase(running_key);
    set_bar(mode, PROGRESS_WIDTH);
    if (ok) {
        set_bar_text(mode, "完了!");
        set_status(mode, mode == Mode::compress ? "圧縮完了" : "解凍完了");
    } else {
        set_bar_text(mode, "エラー");
        set_status(mode, "エラー: " + error_text);
    }
    show_cancel(mode, false);
}

void VYNApp::do_compress(JobLink link, CompressJob job, std::string folder, std::string out_path,
                         std::vector<std::string> file_list) {
    try {
        job(file_list, out_path, folder, progress_callback(link, Mode::compress));
        report_end(link, Mode::compress, true, {});
    } catch (const std::exception& e) {
        report_end(link, Mode::compress, false, e.what());
    } catch (...) {
        report_end(link, Mode::compress, false, "unknown failure");
    }
}

void VYNApp::do_decompress(JobLink link, ExtractJob job, std::string vyn_path, std::string out_dir) {
    try {
        job(vyn_path, out_dir, progress_callback(link, Mode::extract));
        report_end(link, Mode::extract, true, {});
    } catch (const std::exception& e) {
        report_end(link, Mode::extract, false, e.what());
    } catch (...) {
        report_end(link, Mode::extract, false, "unknown failure");
    }
}

void VYNApp::cancel_compress() {
    _compress_cancelled->store(true);
    set_status(Mode::compress, "キャンセル中...");
}

void VYNApp::cancel_decompress() {
    _decompress_cancelled->store(true);
    set_status(Mode::extract, "キャンセル中...");
}

std::string VYNApp::open_dialog_window(const char* kind, const std::string& title, const std::string& text,
                                       bool mark_links) {
    Interp& tk = interp_;
    const std::string win = "." + std::string(kind) + std::to_string(++dialog_count_);
    tk.eval({"toplevel", win});
    tk.eval({"wm", "title", win, title});
    tk.eval({"wm", "geometry", win, "500x380"});
    tk.eval({"wm", "resizable", win, 0, 0});

    tk.eval({"label", win + ".heading", "-text", title, "-font", font(15, "bold")});
    tk.eval({"pack", win + ".heading", "-side", "top", "-pady", pad(15, 10)});

    const std::string box = win + ".text";
    tk.eval({"text", box, "-font", font(12), "-wrap", "word", "-height", 12, "-width", 54, "-background", "#f7f7f7"});
    tk.eval({box, "insert", "1.0", text});
    if (mark_links) {
        const std::string url(PRODUCT_PAGE_URL);
        const std::string length = "+" + tk.eval({"string", "length", url}) + " chars";
        std::string from = "1.0";
        for (;;) {
            std::string at = tk.eval({box, "search", "-forwards", "-exact", "--", url, from, "end"});
            if (at.empty()) break;
            std::string to = tk.eval({box, "index", at + " " + length});
            tk.eval({box, "tag", "add", "url", at, to});
            from = to;
        }
        tk.eval({box, "tag", "configure", "url", "-foreground", "blue", "-underline", 1});
        tk.eval({box, "tag", "bind", "url", "<Button-1>", "::vyn::open_url"});
    }
    tk.eval({box, "configure", "-state", "disabled"});
    tk.eval({"pack", box, "-padx", 15, "-pady", 5, "-fill", "both", "-expand", 1});

    tk.eval({"button", win + ".close", "-text", "閉じる", "-font", font(12), "-width", 16, "-command",
             tcl_list({"destroy", win})});
    tk.eval({"pack", win + ".close", "-pady", 10});
    return win;
}

std::string VYNApp::show_usage() { return open_dialog_window("usage", "使い方", USAGE_TEXT, false); }

std::string VYNApp::show_info() { return open_dialog_window("info", "情報", info_text(), true); }

void VYNApp::open_url() {
    if (url_opener) url_opener(std::string(PRODUCT_PAGE_URL));
}

}  // namespace vyn::app
