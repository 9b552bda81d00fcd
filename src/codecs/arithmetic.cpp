// Static 32-bit arithmetic coder.
//
// Both sides work from a 256-entry table of cumulative counts in ascending
// symbol order, with 64-bit products (r times a cumulative count reaches
// 2^62). The decoder validates the model before coding: the counts must be
// positive, keyed by distinct symbols 0..255 and sum to "total", which must
// lie within the coder's capacity; otherwise the interval arithmetic could
// leave [low, high] or divide by zero. Its symbol search starts from a
// bucket table over the cumulative range and steps forward, which finds the
// same symbol as a linear search because the intervals are disjoint.
#include "codecs/arithmetic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace vyn {

using namespace arithmetic;

namespace {

// Division by the fixed total as a multiply and shift, exact for every
// numerator below 2^62 (r times a cumulative count): with l = ceil(log2 d),
// k = 62 + l and M = ceil(2^k / d), the error of n * M / 2^k against n / d
// stays below 2^(62 - k) <= 1 / d, too small to reach the next integer.
class TotalDivider {
public:
    explicit TotalDivider(uint64_t d) {
        if (d == 0) return;  // nothing is divided by an empty model's total
        unsigned l = 0;
        while ((uint64_t{1} << l) < d) ++l;
        shift_ = 62 + l;
        const unsigned __int128 one = 1;
        multiplier_ = static_cast<uint64_t>(((one << shift_) + d - 1) / d);
    }
    uint64_t divide(uint64_t n) const {
        return static_cast<uint64_t>((static_cast<unsigned __int128>(n) * multiplier_) >> shift_);
    }

private:
    uint64_t multiplier_ = 0;
    unsigned shift_ = 0;
};

// Cumulative counts per symbol value: [lo[s], hi[s]) is symbol s's interval.
struct CumTable {
    std::array<uint64_t, 256> lo{};
    std::array<uint64_t, 256> hi{};
};

CumTable cumulate(const std::array<uint64_t, 256>& count) {
    CumTable t;
    uint64_t cum = 0;
    for (int s = 0; s < 256; ++s) {
        t.lo[s] = cum;
        cum += count[s];
        t.hi[s] = cum;
    }
    return t;
}

inline void narrow(uint64_t& low, uint64_t& high, uint64_t lo, uint64_t hi, const TotalDivider& total) {
    const uint64_t r = high - low + 1;
    high = low + total.divide(r * hi) - 1;
    low = low + total.divide(r * lo);
}

RecordValue make_model(const std::array<uint64_t, 256>& count, const std::vector<uint8_t>& order,
                       uint64_t total) {
    RecordMap freq;
    freq.entries.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        freq.entries[i].first.value = int64_t{order[i]};
        freq.entries[i].second.value = static_cast<int64_t>(count[order[i]]);
    }
    RecordValue model = RecordValue(RecordMap{});
    model.add(RecordValue::text("freq"), RecordValue(std::move(freq)));
    model.add(RecordValue::text("total"), RecordValue(static_cast<int64_t>(total)));
    model.add(RecordValue::text("precision"), RecordValue(int64_t{PRECISION}));
    model.add(RecordValue::text("len"), RecordValue(static_cast<int64_t>(total)));
    return model;
}

// A validated model ready for decoding.
struct DecodeModel {
    CumTable cum;
    std::vector<uint8_t> symbols;  // present symbols, ascending
    uint64_t total = 0;
    uint64_t len = 0;
};

DecodeModel read_model(const RecordValue& model, size_t max_output) {
    const RecordMap& freq = model.at("freq").as_map("arithmetic model \"freq\"");
    const int64_t total = model.at("total").as_int("arithmetic model \"total\"");
    model.at("precision");  // must be present; the coder always works at 32 bits
    const int64_t len = model.at("len").as_int("arithmetic model \"len\"");

    if (len < 0 || static_cast<uint64_t>(len) > max_output) {
        throw Error("arithmetic model \"len\" " + std::to_string(len) + " exceeds the expected " +
                    std::to_string(max_output) + " symbols");
    }
    if (total < 0 || static_cast<uint64_t>(total) > CAPACITY) {
        throw Error("arithmetic model \"total\" " + std::to_string(total) + " is outside 0.." +
                    std::to_string(CAPACITY));
    }
    std::array<uint64_t, 256> count{};
    uint64_t sum = 0;
    for (const auto& [key, value] : freq.entries) {
        const int64_t s = key.as_int("arithmetic model \"freq\" key");
        if (s < 0 || s > 255) throw Error("arithmetic model symbol " + std::to_string(s) + " is outside 0..255");
        if (count[s] != 0) throw Error("arithmetic model lists symbol " + std::to_string(s) + " twice");
        const int64_t c = value.as_int("arithmetic model count");
        if (c < 1 || static_cast<uint64_t>(c) > CAPACITY) {
            throw Error("arithmetic model count " + std::to_string(c) + " of symbol " + std::to_string(s) +
                        " is outside 1.." + std::to_string(CAPACITY));
        }
        count[s] = static_cast<uint64_t>(c);
        sum += count[s];  // at most 256 * 2^30: no overflow
    }
    if (sum != static_cast<uint64_t>(total)) {
        throw Error("arithmetic model counts sum to " + std::to_string(sum) + ", not to \"total\" " +
                    std::to_string(total));
    }
    DecodeModel m;
    m.cum = cumulate(count);
    for (int s = 0; s < 256; ++s) {
        if (count[s] != 0) m.symbols.push_back(static_cast<uint8_t>(s));
    }
    m.total = static_cast<uint64_t>(total);
    m.len = static_cast<uint64_t>(len);
    return m;
}

constexpr unsigned BUCKET_BITS = 12;

// One renormalisation, as counts of its steps. Doubling while high < HALF or
// low >= HALF shifts out the leading bits that low and high share; once they
// differ in the top bit, no such step can follow a middle-half step (which
// keeps low below HALF and high above it), so the middle-half steps come
// last: one per position, from bit 30 down, where low has 1 and high has 0.
struct Renorm {
    unsigned shared = 0;  // lower- and upper-half steps
    unsigned middle = 0;  // middle-half steps

    void apply(uint64_t& low, uint64_t& high) const {
        if (shared > 0) {
            low = (low << shared) & MASK;
            high = ((high << shared) & MASK) | ((uint64_t{1} << shared) - 1);
        }
        if (middle > 0) {
            low = ((low << middle) & MASK) ^ HALF;
            high = (((high << middle) & MASK) ^ HALF) | ((uint64_t{1} << middle) - 1);
        }
    }
};

inline Renorm renorm_steps(uint64_t low, uint64_t high) {
    Renorm r;
    const auto diff = static_cast<uint32_t>(low ^ high);
    r.shared = diff == 0 ? 32 : static_cast<unsigned>(__builtin_clz(diff));
    const uint64_t l = (low << r.shared) & MASK;
    const uint64_t h = ((high << r.shared) & MASK) | ((uint64_t{1} << r.shared) - 1);
    // Bit 0 of the shifted run mask is 0, so the count stops by bit 30.
    const auto run = static_cast<uint32_t>(((l & ~h) << 1) & MASK);
    r.middle = static_cast<unsigned>(__builtin_clz(~run));
    return r;
}

// Code bits n at a time (n <= 32), zeros past the end.
class CodeReader {
public:
    explicit CodeReader(ByteView data) : data_(data) {}

    uint64_t read(unsigned n) {
        if (n == 0) return 0;
        const size_t byte = static_cast<size_t>(pos_ >> 3);
        uint64_t window = 0;
        if (byte + 8 <= data_.size()) {
            std::memcpy(&window, data_.data() + byte, 8);
            window = __builtin_bswap64(window);
        } else {
            for (size_t k = 0; k < 8; ++k) window = (window << 8) | (byte + k < data_.size() ? data_[byte + k] : 0);
        }
        window <<= (pos_ & 7);
        pos_ += n;
        return window >> (64 - n);
    }

private:
    ByteView data_;
    uint64_t pos_ = 0;
};

}  // namespace

ArithmeticCode arithmetic_encode(ByteView symbols) {
    const uint64_t total = symbols.size();
    if (total > CAPACITY) {
        throw Error("arithmetic coder capacity exceeded: " + std::to_string(total) + " symbols, at most " +
                    std::to_string(CAPACITY));
    }
    std::array<uint64_t, 256> count{};
    for (uint8_t s : symbols) ++count[s];
    std::vector<uint8_t> order;
    {
        size_t distinct = 0;
        for (uint64_t c : count) distinct += c != 0;
        std::array<bool, 256> seen{};
        for (size_t i = 0; i < symbols.size() && order.size() < distinct; ++i) {
            if (!seen[symbols[i]]) {
                seen[symbols[i]] = true;
                order.push_back(symbols[i]);
            }
        }
    }
    const CumTable cum = cumulate(count);
    const TotalDivider divider(total);

    BitWriter out;
    out.bytes.reserve(symbols.size() / 2 + 16);
    uint64_t low = 0, high = MASK, pending = 0;
    for (uint8_t d : symbols) {
        narrow(low, high, cum.lo[d], cum.hi[d], divider);
        // Renormalise in two batches (see Renorm): the bits low and high
        // share go out, the first followed by the pending opposite bits;
        // then every middle-half step adds a pending bit.
        const Renorm step = renorm_steps(low, high);
        if (step.shared > 0 && pending == 0) {
            out.write_bits(static_cast<uint32_t>(low >> (32 - step.shared)), static_cast<int>(step.shared));
        } else if (step.shared > 0) {
            const int first = static_cast<int>(low >> 31);
            out.write(first);
            out.write_run(first ^ 1, pending);
            pending = 0;
            if (step.shared > 1) {
                const unsigned rest = step.shared - 1;  // the shared bits after the first
                const uint64_t bits = (low >> (32 - step.shared)) & ((uint64_t{1} << rest) - 1);
                out.write_bits(static_cast<uint32_t>(bits), static_cast<int>(rest));
            }
        }
        pending += step.middle;
        step.apply(low, high);
    }
    ++pending;
    if (low < QUARTER) {
        out.write(0);
        out.write_run(1, pending);
    } else {
        out.write(1);
        out.write_run(0, pending);
    }
    out.flush();
    return {std::move(out.bytes), make_model(count, order, total)};
}

Bytes arithmetic_decode(ByteView code, const RecordValue& model, size_t max_output) {
    const DecodeModel m = read_model(model, max_output);
    const uint64_t total = m.total;
    const TotalDivider divider(total);

    // bucket[b]: the smallest symbol whose interval reaches x = b << shift.
    unsigned shift = 0;
    while ((total >> shift) >= (uint64_t{1} << BUCKET_BITS)) ++shift;
    std::vector<uint8_t> bucket(total == 0 ? 0 : static_cast<size_t>(((total - 1) >> shift) + 1));
    {
        size_t k = 0;
        for (size_t b = 0; b < bucket.size(); ++b) {
            const uint64_t x = uint64_t{b} << shift;
            while (m.cum.hi[m.symbols[k]] <= x) ++k;
            bucket[b] = m.symbols[k];
        }
    }

    // "len" is only a declared bound; reserve what the code bytes plausibly
    // hold and let genuine output grow the buffer.
    Bytes out;
    out.reserve(static_cast<size_t>(std::min<uint64_t>(m.len, 64 * (uint64_t{code.size()} + 64))));
    CodeReader in(code);
    uint64_t value = in.read(PRECISION);
    uint64_t low = 0, high = MASK;

    for (uint64_t n = 0; n < m.len; ++n) {
        const uint64_t r = high - low + 1;
        // ((value - low + 1) * total - 1) / r, rounded toward minus infinity;
        // a negative numerator means the code lies outside every interval.
        const int64_t num = (static_cast<int64_t>(value) - static_cast<int64_t>(low) + 1) *
                                static_cast<int64_t>(total) - 1;
        if (num < 0) break;
        const uint64_t x = static_cast<uint64_t>(num) / r;
        if (x >= total) break;
        unsigned s = bucket[static_cast<size_t>(x >> shift)];
        while (m.cum.hi[s] <= x) ++s;  // absent symbols have empty intervals and are skipped
        out.push_back(static_cast<uint8_t>(s));
        narrow(low, high, m.cum.lo[s], m.cum.hi[s], divider);
        // Subtracting HALF or QUARTER before doubling changes value modulo
        // 2^32 only in bit 31 after the middle-half steps.
        const Renorm step = renorm_steps(low, high);
        if (step.shared > 0) value = ((value << step.shared) | in.read(step.shared)) & MASK;
        if (step.middle > 0) value = (((value << step.middle) | in.read(step.middle)) & MASK) ^ HALF;
        step.apply(low, high);
    }
    return out;
}

Bytes ArithmeticCompressor::compress(ByteView symbols) {
    if (symbols.empty()) return {};
    ArithmeticCode enc = arithmetic_encode(symbols);
    const Bytes record = record_encode(enc.model, 4);
    Bytes payload = begin_framed_payload(record, enc.code.size());
    append(payload, enc.code);
    return payload;
}

Bytes ArithmeticCompressor::decompress(ByteView payload, size_t max_output) {
    if (payload.empty()) return {};
    const FramedPayload framed = read_framed_payload(payload);
    return arithmetic_decode(framed.code, framed.record, max_output);
}

PpmCode ppm_encode(ByteView symbols, int order) {
    ArithmeticCode enc = arithmetic_encode(symbols);
    RecordValue order_map = RecordValue(RecordMap{});
    order_map.add(RecordValue::text("order"), RecordValue(int64_t{order}));
    return {std::move(enc.code), std::move(enc.model), std::move(order_map)};
}

// The order map only records the order the writer chose; it does not affect
// the coding.
Bytes ppm_decode(ByteView code, const RecordValue& model, const RecordValue&, size_t max_output) {
    return arithmetic_decode(code, model, max_output);
}

Bytes ppm_decode_to_list(ByteView code, const RecordValue& model, const RecordValue&, size_t max_output) {
    return arithmetic_decode(code, model, max_output);
}

}  // namespace vyn
