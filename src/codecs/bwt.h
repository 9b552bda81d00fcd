// Burrows-Wheeler transform of a block (rotation order from a suffix array,
// equal rotations in ascending start order), its linear inverse, and the BWT
// block stream in single- and multi-block form (big-endian fields).
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace vyn {

struct BwtResult {
    Bytes last_column;
    uint32_t primary_index = 0;
};

BwtResult bwt_encode(ByteView data);
BwtResult bwt_encode_simple(ByteView data);
Bytes bwt_decode(ByteView last_column, uint32_t index);

inline constexpr size_t BWT_STREAM_BLOCK_SIZE = 8192;
Bytes bwt_encode_block(ByteView data, size_t block_size = BWT_STREAM_BLOCK_SIZE);
Bytes bwt_decode_block(ByteView stream, bool multi_block);

}  // namespace vyn
