// Takes the documentation screenshots: the main window in each mode and the
// two Help dialogs. Run under a virtual X server (scripts/screenshots.sh).
// There is no window manager there and the menu bar sits above the main
// window's client area, so each shot grabs the root window and crops it to
// the window's own geometry (menu bar included).
//   usage: vyn_screenshots OUTPUT_FOLDER
#include <spawn.h>
#include <sys/wait.h>
#include <tcl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/vyn_app.h"

extern char** environ;

namespace {

using vyn::app::VYNApp;

void settle() {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end)
        if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int grab(const std::string& crop, const std::string& file) {
    std::string args[] = {"import", "-window", "root", "-crop", crop, "+repage", file};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), args[6].data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int shoot(VYNApp& app, const std::string& window, const std::string& file) {
    settle();
    auto& tk = app.interp();
    int x = std::stoi(tk.eval({"winfo", "rootx", window}));
    int y = std::stoi(tk.eval({"winfo", "rooty", window}));
    int w = std::stoi(tk.eval({"winfo", "width", window}));
    int h = std::stoi(tk.eval({"winfo", "height", window}));
    if (window == ".") {
        // The menu bar is drawn by a clone of the menu above the client area.
        std::string clone = ".#menubar";
        if (tk.eval({"winfo", "exists", clone}) == "1") {
            int top = std::stoi(tk.eval({"winfo", "rooty", clone}));
            if (top < y) {
                h += y - top;
                y = top;
            }
        }
    }
    std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    std::printf("%s %s\n", file.c_str(), crop.c_str());
    return grab(crop, file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    VYNApp app;
    auto& tk = app.interp();
    int rc = 0;
    rc |= shoot(app, ".", out + "/compress.png");
    tk.set_var(app.mode_var, "decompress");
    app.switch_mode();
    rc |= shoot(app, ".", out + "/extract.png");
    tk.set_var(app.mode_var, "compress");
    app.switch_mode();
    std::string usage = app.show_usage();
    rc |= shoot(app, usage, out + "/usage.png");
    tk.eval({"destroy", usage});
    std::string info = app.show_info();
    rc |= shoot(app, info, out + "/info.png");
    tk.eval({"destroy", info});

    // A finished compress job on a small sample folder.
    namespace fs = std::filesystem;
    const fs::path sample = fs::temp_directory_path() / "vyn-screenshot-sample";
    fs::remove_all(sample);
    fs::create_directories(sample / "docs");
    for (int i = 0; i < 3; ++i) std::ofstream(sample / "docs" / ("note" + std::to_string(i) + ".txt")) << "VYN Archiver\n";
    tk.set_var(app.compress_folder, sample.string());
    tk.set_var(app.compress_out, (sample.string() + ".vyn"));
    tk.eval({app.compress_widgets[3], "invoke"});
    for (int i = 0; i < 150 && tk.eval({app.compress_status, "cget", "-text"}) != "圧縮完了"; ++i) settle();
    rc |= shoot(app, ".", out + "/compress-done.png");
    fs::remove_all(sample);
    fs::remove(sample.string() + ".vyn");
    std::fflush(stdout);
    return rc;
}

// Xft and fontconfig caches live as long as the process; not this program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libXft.so\n";
}
