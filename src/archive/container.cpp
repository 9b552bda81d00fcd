/*
 * Maps version 2 method codes and file-type codes to the names used in listings and logs. Any code
 * outside the enums gets a fallback name: "UNKNOWN" for a method, "?" for a file type.
 */
#include "archive/container.h"

namespace vyn {

// Names follow version 2 numbering. A raw version 1 method byte would be misnamed: 6, which is
// stored in version 1, prints as PATTERN_LZMA. Translating the byte to version 2 first gives the
// right name.
std::string_view method_name(uint8_t method) {
    switch (method) {
        case METHOD_STORE: return "STORE";
        case METHOD_HUFFMAN: return "HUFFMAN";
        case METHOD_BWT_RLE_MTF_HUFFMAN: return "BWT_RLE_MTF_HUFFMAN";
        case METHOD_BWT_RLE_MTF_ARITHMETIC: return "BWT_RLE_MTF_ARITHMETIC";
        case METHOD_LZMA: return "LZMA";
        case METHOD_BWT_LZMA: return "BWT_LZMA";
        case METHOD_PATTERN_LZMA: return "PATTERN_LZMA";
        case METHOD_DUP_REF: return "DUP_REF";
        case METHOD_BWT_RLE_MTF_PPM: return "BWT_RLE_MTF_PPM";
        default: return "UNKNOWN";
    }
}

std::string_view file_type_name(uint8_t file_type) {
    switch (file_type) {
        case FILE_TYPE_COMPRESSED: return "COMPRESSED";
        case FILE_TYPE_TEXT: return "TEXT";
        case FILE_TYPE_BINARY: return "BINARY";
        // A declared FILE_TYPE_UNKNOWN prints "UNKNOWN", while an out-of-range byte prints "?", so
        // the two cases stay distinguishable.
        case FILE_TYPE_UNKNOWN: return "UNKNOWN";
        default: return "?";
    }
}

}  // namespace vyn
