#include "archive/file_detector.h"
#include "common/error.h"
namespace vyn {
FileType FileTypeDetector::detect_file_type(const std::string&) { throw Error("not yet"); }
std::string FileTypeDetector::extension_of(std::string_view) { return ""; }
}  // namespace vyn
