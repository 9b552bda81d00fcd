// The folder walk shared by the window and the command line: files of a
// directory first in listing order, then each subdirectory the same way;
// links to directories are not followed; "/" separates path components.
#pragma once

#include <string>
#include <vector>

namespace vyn {

// Paths relative to `folder`. A folder that cannot be listed contributes
// nothing (a missing folder gives an empty list).
std::vector<std::string> walk_folder(const std::string& folder);

}  // namespace vyn
