/*
 * Maps each version 2 method code to a payload decoder by using the code itself as the table
 * index. Each lambda adapts one codec's decompress call to the common PayloadDecoder signature.
 * Only the PPM pipeline uses the log. The STORE and DUP_REF slots are null, so find_decoder
 * reports no decoder for them.
 */
#include "archive/decoders.h"

#include <array>

#include "archive/container.h"
#include "codecs/huffman.h"
#include "codecs/pattern_subst.h"
#include "codecs/pipelines.h"
#include "codecs/s_lzma.h"

namespace vyn {
namespace {

// Slot order is the wire code, so index 8 must stay the PPM decoder. Adding a method code means
// enlarging the array and placing its lambda at that code's index.
const std::array<PayloadDecoder, 9> table = {
    nullptr,  // STORE: handled by the reader
    [](ByteView p, uint32_t size, Log&) { return HuffmanCompressor::decompress(p, size); },
    [](ByteView p, uint32_t size, Log&) { return bwt_rle_mtf_huffman_decompress(p, size); },
    [](ByteView p, uint32_t size, Log&) { return bwt_rle_mtf_arithmetic_decompress(p, size); },
    [](ByteView p, uint32_t size, Log&) { return LZMACompressor::decompress(p, size); },
    [](ByteView p, uint32_t size, Log&) { return LZMACompressor::bwt_lzma_decompress(p, size); },
    [](ByteView p, uint32_t size, Log&) { return pattern_lzma_decompress(p, size); },
    nullptr,  // DUP_REF: handled by the reader
    [](ByteView p, uint32_t size, Log& log) {
        return bwt_rle_mtf_ppm_decompress_from_bytes(p, size, log);
    },
};

}  // namespace

// Codes past the table and the two null slots both yield nullptr. That includes the 0xFF produced
// for untranslatable version 1 bytes. Callers treat nullptr as an unknown method.
const PayloadDecoder* find_decoder(uint8_t method) {
    if (method >= table.size() || !table[method]) return nullptr;
    return &table[method];
}

}  // namespace vyn
