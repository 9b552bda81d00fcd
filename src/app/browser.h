// Opens a web address with the desktop's standard opener.
#pragma once

#include <string>

namespace vyn::app {

// Starts `xdg-open <url>` from an argument vector (no shell, so the address
// is never interpreted) and reaps it in the background. The outcome is not
// looked at: a missing opener leaves everything unchanged.
void open_in_browser(const std::string& url);

}  // namespace vyn::app
