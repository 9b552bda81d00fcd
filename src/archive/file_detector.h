// File classification: extension first, then a start-of-file signature, then
// a sample of the first kilobyte. Decides which candidates the writer tries.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vyn {

struct FileType {
    std::string type_name;           // "COMPRESSED", "TEXT", "BINARY" or "UNKNOWN"
    std::string recommended_method;  // "STORE", "BWT_RLE_MTF_HUFFMAN" or "LZMA"
    bool operator==(const FileType&) const = default;
};

class FileTypeDetector {
public:
    // Fails with "ファイルが見つかりません: {file_path}" when the path has no
    // status. Reads at most 16 and then 1024 bytes, and only from a regular
    // file, so a FIFO or device never blocks classification.
    static FileType detect_file_type(const std::string& file_path);

    // The extension of a path as the lookup sees it (lower-cased, last
    // component), exposed for tests: "b.tar.gz" -> ".gz", ".gitignore" ->
    // ".gitignore", "readme" -> "".
    static std::string extension_of(std::string_view file_path);
};

}  // namespace vyn
