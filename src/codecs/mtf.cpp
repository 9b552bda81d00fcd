// Move-to-front coding over a 256-entry table that starts in identity order.
// The table is searched and shifted in place; no allocation per symbol.
#include "codecs/mtf.h"

#include <array>
#include <cstring>
#include <numeric>

namespace vyn {
namespace {

std::array<uint8_t, 256> identity_table() {
    std::array<uint8_t, 256> table;
    std::iota(table.begin(), table.end(), 0);
    return table;
}

}  // namespace

Bytes mtf_encode(ByteView data) {
    auto table = identity_table();
    Bytes out(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        uint8_t b = data[i];
        size_t k = 0;
        while (table[k] != b) ++k;
        std::memmove(table.data() + 1, table.data(), k);
        table[0] = b;
        out[i] = static_cast<uint8_t>(k);
    }
    return out;
}

// Indices are bytes, so every one lies in 0..255 and decoding cannot fail.
Bytes mtf_decode(ByteView indices) {
    auto table = identity_table();
    Bytes out(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        size_t k = indices[i];
        uint8_t b = table[k];
        std::memmove(table.data() + 1, table.data(), k);
        table[0] = b;
        out[i] = b;
    }
    return out;
}

Bytes mtf_decode_to_list(ByteView indices) { return mtf_decode(indices); }

}  // namespace vyn
