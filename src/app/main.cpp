// VYNArchiver: the desktop program. It takes no arguments and reads no
// configuration; it opens the main window and runs until the window closes.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/vyn_app.h"

int main() {
    // The jobs' running log goes to standard output line by line.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        auto* app = new vyn::app::VYNApp();
        app->run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::fflush(stderr);
        return 1;
    }
    // Running jobs are not waited for: end at once, without tearing down
    // state that a still-running worker may be using.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
