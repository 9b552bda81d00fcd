// Fuzz target: the LZMA stream and BWT-LZMA decoders (methods 4 and 5).
// The first four bytes choose the entry's original size, the rest is the
// payload; any outcome but a vyn::Error or a result within the size is a bug.
#include <cstdint>
#include <cstdlib>

#include "codecs/s_lzma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Sizes up to 2 MiB reach both forms of method 5 without huge outputs.
    uint32_t original = (static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                         (static_cast<uint32_t>(data[2]) << 16)) & 0x1FFFFF;
    vyn::ByteView payload(data + 4, size - 4);
    try {
        if (vyn::LZMACompressor::decompress(payload, original).size() > original) std::abort();
    } catch (const vyn::Error&) {
    }
    try {
        if (vyn::LZMACompressor::bwt_lzma_decompress(payload, original).size() > original) std::abort();
    } catch (const vyn::Error&) {
    }
    return 0;
}
