// Fuzz target: the PATTERN_LZMA decoder (method 6), and the encoder's round
// trip on inputs it accepts.
#include <cstdint>
#include <cstdlib>

#include "codecs/pattern_subst.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes are the little-endian original size (0 to 65535), and the rest is the
    // payload.
    uint32_t original = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8);
    vyn::ByteView rest(data + 2, size - 2);
    try {
        // A result longer than the declared size aborts, while a thrown Error counts as an
        // accepted outcome.
        if (vyn::pattern_lzma_decompress(rest, original).size() > original) std::abort();
    } catch (const vyn::Error&) {
    }
    vyn::PatternResult r = vyn::pattern_encode(rest);
    // The round trip is checked only when no input byte equals a code in the substitution table;
    // inputs that already hold a code are skipped.
    bool holds_code = false;
    for (uint8_t b : rest) {
        for (const auto& entry : r.subst_table) holds_code |= b == entry.first;
    }
    if (!holds_code && vyn::pattern_decode(r.substituted, r.subst_table) != vyn::Bytes(rest.begin(), rest.end())) {
        std::abort();
    }
    return 0;
}
