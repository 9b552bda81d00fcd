// Substitution of the eight most frequent 2..8-byte substrings by the codes
// 240.. and the PATTERN_LZMA payload: u32 LE table length, the pattern table
// (form 3 map code -> bytes), u32 LE stream length, LZMA stream at preset 9.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/memo.h"

namespace vyn {

inline constexpr std::array<uint8_t, 16> SUBST_CODES = {240, 241, 242, 243, 244, 245, 246, 247,
                                                        248, 249, 250, 251, 252, 253, 254, 255};

using SubstTable = std::vector<std::pair<uint8_t, Bytes>>;  // ascending code order

struct PatternResult {
    Bytes substituted;
    SubstTable subst_table;
};

PatternResult pattern_encode(ByteView data, size_t minlen = 2, size_t maxlen = 8, size_t topn = 8);
Bytes pattern_decode(ByteView substituted, const SubstTable& table, size_t max_output = SIZE_MAX);

// The candidate payload; fails when the input holds a byte that its own table
// assigns as a code, since such input would not restore.
Bytes pattern_lzma_compress(ByteView data, Memo* memo = nullptr);
Bytes pattern_lzma_decompress(ByteView payload, uint32_t original_size);

}  // namespace vyn
