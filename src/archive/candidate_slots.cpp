// Candidates in the order they are tried; the earliest of equally short
// payloads wins, so the order is part of the format's behaviour.
#include "archive/candidate_slots.h"

#include <array>

#include "archive/compressor.h"
#include "archive/container.h"
#include "codecs/huffman.h"
#include "codecs/pattern_subst.h"
#include "codecs/pipelines.h"
#include "codecs/s_lzma.h"

namespace vyn {
namespace {

// Captures the preset by value so each slot has its own builder. The log is not used.
CandidateBuilder lzma_at(int preset) {
    return [preset](ByteView data, Memo& memo, Log&) {
        return LZMACompressor::compress(data, preset, &memo);
    };
}

// Captures the PPM order, so orders 0 to 3 each make a separate slot and candidate, tried in that
// order.
CandidateBuilder ppm_at(int order) {
    return [order](ByteView data, Memo& memo, Log& log) {
        return bwt_rle_mtf_ppm_compress(data, order, log, &memo);
    };
}

// Thirteen slots. STORE and the three LZMA presets are tried for every file; the nine marked
// text_only are tried only for files detected as TEXT. A slot's position decides ties between
// equal sizes, because the chooser keeps the first smallest candidate.
const std::array<CandidateSlot, 13> slots = {{
    {"STORE", false, METHOD_STORE, nullptr},
    {"LZMA(preset=3)", false, METHOD_LZMA, lzma_at(3)},
    {"LZMA(preset=6)", false, METHOD_LZMA, lzma_at(6)},
    {"LZMA(preset=9)", false, METHOD_LZMA, lzma_at(9)},
    {"BWT_RLE_MTF_PPM(order=0)", true, METHOD_BWT_RLE_MTF_PPM, ppm_at(0)},
    {"BWT_RLE_MTF_PPM(order=1)", true, METHOD_BWT_RLE_MTF_PPM, ppm_at(1)},
    {"BWT_RLE_MTF_PPM(order=2)", true, METHOD_BWT_RLE_MTF_PPM, ppm_at(2)},
    {"BWT_RLE_MTF_PPM(order=3)", true, METHOD_BWT_RLE_MTF_PPM, ppm_at(3)},
    {"BWT_RLE_MTF_HUFFMAN", true, METHOD_BWT_RLE_MTF_HUFFMAN,
     [](ByteView data, Memo& memo, Log&) { return bwt_rle_mtf_huffman_compress(data, &memo); }},
    {"BWT_RLE_MTF_ARITHMETIC", true, METHOD_BWT_RLE_MTF_ARITHMETIC,
     [](ByteView data, Memo& memo, Log&) { return bwt_rle_mtf_arithmetic_compress(data, &memo); }},
    {"BWT_LZMA", true, METHOD_BWT_LZMA,
     [](ByteView data, Memo& memo, Log&) {
         // Uses the class's fixed block size and preset 9, so this slot has no setting of its own.
         return LZMACompressor::bwt_lzma_compress(data, LZMACompressor::BWT_LZMA_BLOCK_SIZE, 9,
                                                  &memo);
     }},
    {"PATTERN_LZMA", true, METHOD_PATTERN_LZMA,
     [](ByteView data, Memo& memo, Log&) { return pattern_lzma_compress(data, &memo); }},
    {"HUFFMAN", true, METHOD_HUFFMAN,
     [](ByteView data, Memo& memo, Log&) {
         // Below one stream block, method 2's payload is this very payload.
         return memo.get<Bytes>("huffman", [&] { return HuffmanCompressor::compress(data); });
     }},
}};

}  // namespace

// The span refers to the static table, so it stays valid for the whole run and copies nothing.
std::span<const CandidateSlot> candidate_slots() { return slots; }

}  // namespace vyn
