// Archive container constants, shared by the writer and the reader.
//
// Version 2 ("VYN2"): u32 LE version, u32 LE entry count, then entries of
// u16 LE name length, name, u8 file type, u8 method, u32 LE original size,
// u32 LE payload length (or reference ordinal for method 7), payload.
// Version 1 ("VYN1", read only): u32 LE count; entries carry the original size
// before the method byte, and the method bytes have their own meanings.
#pragma once

#include <cstdint>
#include <string_view>

namespace vyn {

inline constexpr std::string_view MAGIC = "VYN2";
inline constexpr uint32_t VERSION = 2;

// Method codes are the wire format: never renumber them.
enum MethodCode : uint8_t {
    METHOD_STORE = 0,
    METHOD_HUFFMAN = 1,
    METHOD_BWT_RLE_MTF_HUFFMAN = 2,
    METHOD_BWT_RLE_MTF_ARITHMETIC = 3,
    METHOD_LZMA = 4,
    METHOD_BWT_LZMA = 5,
    METHOD_PATTERN_LZMA = 6,
    METHOD_DUP_REF = 7,
    METHOD_BWT_RLE_MTF_PPM = 8,
};

enum FileTypeCode : uint8_t {
    FILE_TYPE_COMPRESSED = 0,
    FILE_TYPE_TEXT = 1,
    FILE_TYPE_BINARY = 2,
    FILE_TYPE_UNKNOWN = 3,
};

inline constexpr std::string_view MAGIC_V1 = "VYN1";
inline constexpr uint8_t TYPE_TEXT = 1;
inline constexpr uint8_t TYPE_UNCOMP_IMG = 2;
inline constexpr uint8_t TYPE_COMP_IMG = 3;
inline constexpr uint8_t TYPE_BINARY = 4;
inline constexpr uint8_t METHOD_BWT_RLE_LZMA = 5;
inline constexpr uint8_t METHOD_STORE_V1 = 6;
inline constexpr uint8_t METHOD_DUP_REF_V1 = 7;
inline constexpr uint8_t METHOD_PATTERN_LZMA_V1 = 8;

inline constexpr uint32_t MAX_NAME_LENGTH = 65535;

// Human names for listings.
std::string_view method_name(uint8_t method);
std::string_view file_type_name(uint8_t file_type);

}  // namespace vyn
