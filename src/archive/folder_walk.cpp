#include "archive/folder_walk.h"

#include <filesystem>
#include <system_error>

namespace vyn {
namespace fs = std::filesystem;

namespace {

void walk(const fs::path& dir, const std::string& prefix, std::vector<std::string>& out) {
    // A directory whose listing fails, even part way, contributes nothing.
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        entries.push_back(*it);
    }
    if (ec) return;

    std::vector<fs::directory_entry> subdirs;
    for (const auto& entry : entries) {
        std::error_code type_ec;
        // is_directory follows links: a link to a directory counts as one,
        // but is not descended into below.
        if (entry.is_directory(type_ec)) {
            subdirs.push_back(entry);
        } else {
            out.push_back(prefix + entry.path().filename().string());
        }
    }
    for (const auto& sub : subdirs) {
        std::error_code link_ec;
        if (sub.is_symlink(link_ec)) continue;
        walk(sub.path(), prefix + sub.path().filename().string() + "/", out);
    }
}

}  // namespace

std::vector<std::string> walk_folder(const std::string& folder) {
    std::vector<std::string> files;
    walk(fs::path(folder), "", files);
    return files;
}

}  // namespace vyn
