// Static 32-bit arithmetic coder over byte symbols, its framed payload
// (u32 BE record length, model record in form 4, code bytes), and the ppm
// operations, which code exactly the same way and record an order beside it.
#pragma once

#include <cstdint>

#include "codecs/bit_io.h"
#include "codecs/record.h"
#include "common/bytes.h"

namespace vyn {

namespace arithmetic {
inline constexpr int PRECISION = 32;
inline constexpr uint64_t MAX_RANGE = uint64_t{1} << 32;
inline constexpr uint64_t MASK = MAX_RANGE - 1;
inline constexpr uint64_t HALF = uint64_t{1} << 31;
inline constexpr uint64_t QUARTER = uint64_t{1} << 30;
// The largest total the coder can code: up to it every symbol keeps a
// non-empty interval after renormalisation.
inline constexpr uint64_t CAPACITY = QUARTER;
}  // namespace arithmetic

struct ArithmeticCode {
    Bytes code;
    RecordValue model;  // {"freq", "total", "precision", "len"}
};

// Fails when the sequence is longer than the coder's capacity (2^30).
// The model's "freq" lists the symbols in order of first occurrence.
ArithmeticCode arithmetic_encode(ByteView symbols);
// Fails when the model is malformed or declares more than `max_output`
// symbols. A damaged code stream does not fail: decoding stops early when the
// code leaves every symbol's interval, so the result may be short.
Bytes arithmetic_decode(ByteView code, const RecordValue& model, size_t max_output);

class ArithmeticCompressor {
public:
    static Bytes compress(ByteView symbols);
    static Bytes decompress(ByteView payload, size_t max_output);
};

struct PpmCode {
    Bytes code;
    RecordValue model;      // as arithmetic_encode
    RecordValue order_map;  // {"order": k}
};
PpmCode ppm_encode(ByteView symbols, int order = 0);
Bytes ppm_decode(ByteView code, const RecordValue& model, const RecordValue& order_map,
                 size_t max_output);
Bytes ppm_decode_to_list(ByteView code, const RecordValue& model, const RecordValue& order_map,
                         size_t max_output);

}  // namespace vyn
