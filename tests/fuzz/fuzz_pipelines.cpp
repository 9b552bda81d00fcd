// Fuzz target: the pipeline decoders of methods 2, 3 and 8. The first two
// bytes choose the entry's original size (up to 64 KiB, so both the direct
// and the chained path of method 2 are reached), the rest is the payload.
#include <cstdint>
#include <cstdlib>

#include "codecs/pipelines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint32_t original = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8);
    vyn::ByteView payload(data + 2, size - 2);
    vyn::NullLog log;
    try {
        if (vyn::bwt_rle_mtf_ppm_decompress_from_bytes(payload, original, log).size() > original) std::abort();
    } catch (const vyn::Error&) {
    }
    try {
        vyn::bwt_rle_mtf_huffman_decompress(payload, original);
    } catch (const vyn::Error&) {
    }
    try {
        vyn::bwt_rle_mtf_arithmetic_decompress(payload, original);
    } catch (const vyn::Error&) {
    }
    return 0;
}
