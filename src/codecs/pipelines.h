// Transform pipelines: BWT block stream (8192-byte blocks), RLE and MTF
// feeding Huffman (method 2), the arithmetic coder (method 3) or per-block
// PPM coding with a block table (method 8).
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "common/log.h"
#include "common/memo.h"

namespace vyn {

inline constexpr size_t BWT_BLOCK_SIZE = 1048576;  // method 3's threshold for the chained path

// With a memo, the work shared between pipelines of one file (the block
// stream, its RLE/MTF form, the PPM blocks) is computed once.
Bytes bwt_rle_mtf_huffman_compress(ByteView data, Memo* memo = nullptr);
Bytes bwt_rle_mtf_arithmetic_compress(ByteView data, Memo* memo = nullptr);
Bytes bwt_rle_mtf_ppm_compress(ByteView data, int order, Log& log, Memo* memo = nullptr);

Bytes bwt_rle_mtf_huffman_decompress(ByteView payload, uint32_t original_size);
Bytes bwt_rle_mtf_arithmetic_decompress(ByteView payload, uint32_t original_size);
Bytes bwt_rle_mtf_ppm_decompress_from_bytes(ByteView payload, uint32_t original_size, Log& log);

}  // namespace vyn
