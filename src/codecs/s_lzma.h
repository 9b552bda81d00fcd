// LZMA stream: the 13-byte header (property byte 93, u32 LE dictionary size,
// u64 LE input length) followed by liblzma's raw LZMA1 data with its end
// marker. Also the BWT-LZMA block codec, which wraps LZMA streams.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "common/memo.h"

namespace vyn {

class LZMACompressor {
public:
    // LZMA stream of `data` at `preset` (3, 6 or 9 in the writer). With a memo,
    // the stream of one input and preset is computed once.
    static Bytes compress(ByteView data, int preset = 9, Memo* memo = nullptr);
    // Decodes a stream; fails when the output would exceed `max_output`.
    static Bytes decompress(ByteView data, uint64_t max_output);

    static constexpr size_t BWT_LZMA_BLOCK_SIZE = 1048576;
    static Bytes bwt_lzma_compress(ByteView data, size_t bwt_block_size = BWT_LZMA_BLOCK_SIZE,
                                   int lzma_preset = 9, Memo* memo = nullptr);
    static Bytes bwt_lzma_decompress(ByteView payload, uint32_t original_size);
};

}  // namespace vyn
