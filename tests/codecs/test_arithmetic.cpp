/*
 * Tests the arithmetic coder. arithmetic_encode produces code bytes plus a model record (freq,
 * total, precision, len), and arithmetic_decode reverses it. ArithmeticCompressor frames these as
 * a length-prefixed record followed by the code. The Reference struct is a bit-at-a-time coder
 * built from cumulative counts; it is the oracle that the batched coder must match bit for bit, on
 * damaged code streams too. Other tests pin exact bytes, empty and single-symbol input,
 * BitWriter/BitReader packing, the PPM wrappers, the input size limit, and the rejection of
 * malformed models and truncated payloads.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <random>
#include <string>

#include "codecs/arithmetic.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::hex;

RecordValue T(std::string s) { return RecordValue::text(std::move(s)); }
RecordValue I(int64_t v) { return RecordValue(v); }

// Builds a model in the same key order the encoder uses, with precision fixed at 32, so
// record_encode bytes can be compared directly.
RecordValue model_of(std::vector<std::pair<RecordValue, RecordValue>> freq, int64_t total, int64_t len) {
    RecordValue m = RecordValue(RecordMap{});
    m.add(T("freq"), RecordValue(RecordMap{std::move(freq)}));
    m.add(T("total"), I(total));
    m.add(T("precision"), I(32));
    m.add(T("len"), I(len));
    return m;
}

// Frames a payload as a 4-byte big-endian record length, the encoded record, then the code bytes.
// Tests use this to feed hand-made models through ArithmeticCompressor::decompress.
Bytes payload_of(const RecordValue& model, ByteView code) {
    Bytes rec = record_encode(model, 4);
    Bytes out;
    put_u32be(out, static_cast<uint32_t>(rec.size()));
    append(out, rec);
    append(out, code);
    return out;
}

// The exact length is passed as the output bound, so any overrun would throw.
void expect_round_trip(const Bytes& data) {
    Bytes payload = ArithmeticCompressor::compress(data);
    EXPECT_EQ(ArithmeticCompressor::decompress(payload, data.size()), data) << data.size();
}

// The coder step by step, one renormalisation step and one bit at a time,
// as the format defines it; the batched coder must match it bit for bit.
struct Reference {
    // The coder keeps 32-bit bounds in 64-bit words. HALF and QUARTER are the renormalisation
    // thresholds, and MASK keeps value within 32 bits after each shift.
    static constexpr uint64_t MASK = 0xFFFFFFFF, HALF = 1ull << 31, QUARTER = 1ull << 30;
    // After construction, cum[s] counts the symbols below s and cum[256] is the total. For "abc",
    // cum['a']=0, cum['b']=1, cum['c']=2 and cum['c'+1]=3.
    uint64_t cum[257] = {};

    explicit Reference(ByteView data) {
        for (uint8_t s : data) ++cum[s + 1];
        for (int s = 0; s < 256; ++s) cum[s + 1] += cum[s];
    }
    // Shrinks [low, high] to the symbol's share. Starting from [0, 2^32-1] with "abc" and s='b',
    // r=2^32 gives high = 2^32*2/3-1 = 2863311529 and low = 2^32/3 = 1431655765.
    void narrow(uint64_t& low, uint64_t& high, int s) const {
        const uint64_t r = high - low + 1, total = cum[256];
        high = low + r * cum[s + 1] / total - 1;
        low = low + r * cum[s] / total;
    }
    // Each case emits or defers one bit, subtracts its offset, then doubles the range. "pending"
    // counts middle-straddling steps, whose bits come out as the opposite of the next decided bit.
    Bytes encode(ByteView data) const {
        BitWriter w;
        uint64_t low = 0, high = MASK, pending = 0;
        auto emit = [&](int bit) {
            w.write(bit);
            for (; pending > 0; --pending) w.write(!bit);
        };
        for (uint8_t d : data) {
            narrow(low, high, d);
            for (;;) {
                if (high < HALF) {
                    emit(0);
                } else if (low >= HALF) {
                    emit(1);
                    low -= HALF, high -= HALF;
                } else if (low >= QUARTER && high < 3 * QUARTER) {
                    ++pending;
                    low -= QUARTER, high -= QUARTER;
                } else {
                    break;
                }
                low = 2 * low, high = 2 * high + 1;
            }
        }
        // The final bit picks the half of the last interval, and the extra pending bit settles it.
        // For "AAAA" the range never narrows, so low 0 writes 0 then 1, and flush pads this to one
        // byte.
        ++pending;
        emit(low < QUARTER ? 0 : 1);
        w.flush();
        return w.get_bytes();
    }
    // BitReader yields zeros past the end of the code, which lets truncated streams still fill the
    // first 32-bit window.
    Bytes decode(ByteView code, size_t len) const {
        BitReader in(code);
        uint64_t value = 0, low = 0, high = MASK;
        for (int i = 0; i < 32; ++i) value = 2 * value + static_cast<uint64_t>(in.read());
        Bytes out;
        const auto total = static_cast<int64_t>(cum[256]);
        for (size_t n = 0; n < len; ++n) {
            const auto r = static_cast<int64_t>(high - low + 1);
            // x = floor(((value-low+1)*total-1)/r). Floor division is written out because value
            // can sit below low on damaged input, which makes num negative.
            const int64_t num = (static_cast<int64_t>(value) - static_cast<int64_t>(low) + 1) * total - 1;
            const int64_t x = num >= 0 ? num / r : -((-num + r - 1) / r);
            int s = 0;
            while (s < 256 && !(static_cast<int64_t>(cum[s]) <= x && x < static_cast<int64_t>(cum[s + 1]))) ++s;
            // If x falls outside [0, total), no symbol matches and decoding stops early. This is
            // how damaged code yields fewer than len symbols.
            if (s == 256) break;
            out.push_back(static_cast<uint8_t>(s));
            narrow(low, high, s);
            for (;;) {
                // Both bounds already lie in the lower half, so only the shift below is needed.
                if (high < HALF) {
                } else if (low >= HALF) {
                    value -= HALF, low -= HALF, high -= HALF;
                } else if (low >= QUARTER && high < 3 * QUARTER) {
                    value -= QUARTER, low -= QUARTER, high -= QUARTER;
                } else {
                    break;
                }
                low = 2 * low, high = 2 * high + 1;
                value = ((2 * value) & MASK) + static_cast<uint64_t>(in.read());
            }
        }
        return out;
    }
};

// 60 rounds with lengths from 1 to 3000 and an alphabet of 1 to 256 symbols; every third round is
// heavily skewed. ASSERT on the code bytes keeps the decode checks from running on a mismatch.
TEST(Arithmetic, MatchesTheStepByStepCoder) {
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        const size_t n = 1 + rng() % 3000;
        const int alphabet = 1 + static_cast<int>(rng() % 256);
        std::geometric_distribution<int> skew(round % 3 == 0 ? 0.5 : 0.02);
        Bytes data(n);
        for (auto& b : data) b = static_cast<uint8_t>(skew(rng) % alphabet);
        const Reference ref(data);
        ArithmeticCode enc = arithmetic_encode(data);
        ASSERT_EQ(enc.code, ref.encode(data)) << round;
        EXPECT_EQ(arithmetic_decode(enc.code, enc.model, n), data);
        // Damaged code streams decode to exactly what the step-by-step
        // decoder makes of them.
        Bytes damaged = enc.code;
        // The code is never empty, since the final bit is always emitted. Each XOR is nonzero, so
        // every hit changes a byte. Every fourth round also halves the stream.
        for (int k = 0; k < 3; ++k) damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        if (round % 4 == 0) damaged.resize(damaged.size() / 2);
        EXPECT_EQ(arithmetic_decode(damaged, enc.model, n), ref.decode(damaged, n)) << round;
    }
}

// The whole framed payload for "abc" is pinned at 76 bytes.
TEST(Arithmetic, WorkedExampleAbc) {
    Bytes expected = hex(
        "00 00 00 47 80 04 95 3C 00 00 00 00 00 00 00 7D 94 28 8C 04 66 72 65 71 94 7D 94 28"
        "4B 61 4B 01 4B 62 4B 01 4B 63 4B 01 75 8C 05 74 6F 74 61 6C 94 4B 03"
        "8C 09 70 72 65 63 69 73 69 6F 6E 94 4B 20 8C 03 6C 65 6E 94 4B 03 75 2E 30");
    ASSERT_EQ(expected.size(), 76u);
    EXPECT_EQ(ArithmeticCompressor::compress(to_bytes("abc")), expected);
    EXPECT_EQ(ArithmeticCompressor::decompress(expected, 3), to_bytes("abc"));
}

// Empty input still runs the final step, so its code is the same single byte as "AAAA".
// ArithmeticCompressor instead maps empty input to an empty payload and back.
TEST(Arithmetic, EmptyAndSingleSymbolSequences) {
    ArithmeticCode empty = arithmetic_encode({});
    EXPECT_EQ(empty.code, hex("40"));
    EXPECT_EQ(record_encode(empty.model, 4), record_encode(model_of({}, 0, 0), 4));
    EXPECT_TRUE(arithmetic_decode(empty.code, empty.model, 0).empty());
    EXPECT_TRUE(ArithmeticCompressor::compress({}).empty());
    EXPECT_TRUE(ArithmeticCompressor::decompress({}, 0).empty());

    ArithmeticCode four = arithmetic_encode(to_bytes("AAAA"));
    EXPECT_EQ(four.code, hex("40"));
    EXPECT_EQ(record_encode(four.model, 4), record_encode(model_of({{I(65), I(4)}}, 4, 4), 4));
    EXPECT_EQ(arithmetic_decode(four.code, four.model, 4), to_bytes("AAAA"));
}

// Code bytes cross-checked against a straightforward model of the coder;
// "aabbaaaa" ends with low exactly at QUARTER, which writes 1 then 0s.
TEST(Arithmetic, KnownCodeBytes) {
    struct Case {
        const char* input;
        const char* code;
    } cases[] = {
        {"aabbaaaa", "88"},
        {"abab", "54"},
        {"bbda aaaab acdaaaacbacaaa aaaaaaaabbadaa", "D3 72 2E 34 71 6A A5 52 A0"},
    };
    for (const auto& c : cases) {
        ArithmeticCode enc = arithmetic_encode(to_bytes(c.input));
        EXPECT_EQ(enc.code, hex(c.code)) << c.input;
        EXPECT_EQ(arithmetic_decode(enc.code, enc.model, 100), to_bytes(c.input)) << c.input;
    }
    // "freq" in order of first occurrence, cumulative counts by symbol value.
    ArithmeticCode enc = arithmetic_encode(to_bytes("cab"));
    const auto& freq = enc.model.at("freq").as_map().entries;
    ASSERT_EQ(freq.size(), 3u);
    EXPECT_EQ(freq[0].first.as_int(), 'c');
    EXPECT_EQ(freq[2].first.as_int(), 'b');
}

// Every order, including 0, gives the plain arithmetic code and model; the order is kept only in
// order_map.
TEST(Arithmetic, PpmOrdersCodeAlike) {
    Bytes data = test::sample_text(3000, 9);
    PpmCode base = ppm_encode(data, 0);
    ArithmeticCode plain = arithmetic_encode(data);
    EXPECT_EQ(base.code, plain.code);
    for (int order : {0, 1, 2, 3}) {
        PpmCode p = ppm_encode(data, order);
        EXPECT_EQ(p.code, base.code);
        EXPECT_EQ(record_encode(p.model, 4), record_encode(base.model, 4));
        EXPECT_EQ(p.order_map.at("order").as_int(), order);
        EXPECT_EQ(ppm_decode(p.code, p.model, p.order_map, data.size()), data);
        EXPECT_EQ(ppm_decode_to_list(p.code, p.model, p.order_map, data.size()), data);
    }
    PpmCode empty = ppm_encode({}, 2);
    EXPECT_EQ(empty.code, hex("40"));
    EXPECT_TRUE(ppm_decode_to_list(empty.code, empty.model, empty.order_map, 0).empty());
}

// "all" holds every byte value in descending order, 1 to 5 times each. "skewed" is zeros with one
// marker every 211 bytes.
TEST(Arithmetic, RoundTrips) {
    Bytes all;
    for (int s = 255; s >= 0; --s) all.insert(all.end(), static_cast<size_t>(s % 5 + 1), static_cast<uint8_t>(s));
    Bytes skewed(20000, 0);
    for (size_t i = 0; i < skewed.size(); i += 211) skewed[i] = static_cast<uint8_t>(i % 251);
    for (const Bytes& data : {to_bytes("a"), to_bytes("ab"), to_bytes("ba"), Bytes(5000, 0xFF), all, skewed,
                              test::random_bytes(100000, 3), test::sample_text(200000, 4)}) {
        expect_round_trip(data);
    }
}

// Bits pack most-significant first. 3+13+2 = 18 bits leave 2 in the partial byte, and flush pads
// it, giving 1011 1111, 1111 1111, 00 plus padding. A second flush adds nothing, and the 4 bits
// read past the 24 written come back as 0.
TEST(Arithmetic, BitWriterAndReader) {
    BitWriter w;
    for (int b : {1, 0, 1}) w.write(b);
    w.write_run(1, 13);
    w.write_run(0, 2);
    EXPECT_EQ(w.nbits, 2);
    w.flush();
    w.flush();
    EXPECT_EQ(w.get_bytes(), hex("BF FF 00"));
    BitReader r(w.get_bytes());
    std::string bits;
    for (int i = 0; i < 28; ++i) bits += static_cast<char>('0' + r.read());
    EXPECT_EQ(bits, "1011111111111111000000000000");
}

// A sequence beyond the coder's capacity is refused before any work; the
// pages of the mapping are never touched.
TEST(Arithmetic, RefusesSequencesBeyondCapacity) {
    // One byte over 2^30. The mapping is read-only and reserves no memory, so the size check must
    // come before any pass over the data. The message must name the 2^30 limit, and compress and
    // ppm_encode refuse too.
    const size_t n = (size_t{1} << 30) + 1;
    void* p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    ByteView huge(static_cast<const uint8_t*>(p), n);
    try {
        arithmetic_encode(huge);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("1073741824"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ArithmeticCompressor::compress(huge), Error);
    EXPECT_THROW(ppm_encode(huge, 1), Error);
    munmap(p, n);
}

TEST(Arithmetic, MalformedModelsFail) {
    // Builds a model missing just the named key, with valid values for the rest, so each failure
    // is due to that key alone.
    auto without = [](const char* key) {
        RecordValue m = RecordValue(RecordMap{});
        for (const char* k : {"freq", "total", "precision", "len"}) {
            if (std::string(k) == key) continue;
            m.add(T(k), std::string(k) == "freq" ? RecordValue(RecordMap{{{I(1), I(2)}}}) : I(2));
        }
        return m;
    };
    // Covers symbols outside 0..255, non-integer keys or counts, repeated symbols, zero counts,
    // counts that disagree with total, a count of 2^31, a len above the bound of 100 or below 0,
    // and a model that is not a map.
    const RecordValue bad[] = {
        without("freq"), without("total"), without("precision"), without("len"),
        model_of({{I(256), I(2)}}, 2, 2),
        model_of({{I(-1), I(2)}}, 2, 2),
        model_of({{T("a"), I(2)}}, 2, 2),
        model_of({{I(1), I(1)}, {I(1), I(1)}}, 2, 2),  // symbol listed twice
        model_of({{I(1), I(0)}, {I(2), I(2)}}, 2, 2),  // zero count
        model_of({{I(1), T("x")}}, 1, 1),
        model_of({{I(1), I(2)}, {I(2), I(2)}}, 3, 2),  // counts sum to 4, total 3
        model_of({{I(1), I(2)}}, 5, 2),                // total larger than the sum
        model_of({{I(1), I(int64_t{1} << 31)}}, int64_t{1} << 31, 2),  // beyond capacity
        model_of({{I(1), I(2)}}, 2, 101),              // len above the expected size
        model_of({{I(1), I(2)}}, 2, -1),
        RecordValue(RecordList{}),
    };
    for (const auto& m : bad) {
        EXPECT_THROW(arithmetic_decode(hex("12 34"), m, 100), Error);
        EXPECT_THROW(ArithmeticCompressor::decompress(payload_of(m, hex("12 34")), 100), Error);
    }
    // Three bytes cannot hold the 4-byte length prefix. The next payload has a zero-length record,
    // which is not a model. The last is a valid 3-symbol payload decoded under a bound of 2.
    EXPECT_THROW(ArithmeticCompressor::decompress(hex("00 00 01"), 100), Error);
    EXPECT_THROW(ArithmeticCompressor::decompress(hex("00 00 00 00 30"), 100), Error);
    EXPECT_THROW(ArithmeticCompressor::decompress(ArithmeticCompressor::compress(to_bytes("abc")), 2), Error);
}

TEST(Arithmetic, TruncatedAndDamagedPayloads) {
    Bytes data = test::sample_text(2000, 7);
    Bytes payload = ArithmeticCompressor::compress(data);
    // Offset of the first code byte: the 4-byte prefix plus the record length.
    const size_t code_at = 4 + ByteReader(payload).u32be();
    // Any cut inside the prefix or record throws; a cut in the code bytes decodes, but never past
    // len.
    for (size_t n = 1; n < payload.size(); ++n) {
        ByteView cut = ByteView(payload).first(n);
        if (n < code_at) {
            EXPECT_THROW(ArithmeticCompressor::decompress(cut, data.size()), Error) << n;
        } else {
            // Missing code bits read as zeros: never more than "len" symbols.
            EXPECT_LE(ArithmeticCompressor::decompress(cut, data.size()).size(), data.size()) << n;
        }
    }
    // Garbage code bytes under a valid model end early or run to "len".
    for (uint32_t seed = 0; seed < 50; ++seed) {
        Bytes damaged = payload;
        Bytes noise = test::random_bytes(damaged.size() - code_at, seed);
        std::copy(noise.begin(), noise.end(), damaged.begin() + static_cast<std::ptrdiff_t>(code_at));
        EXPECT_LE(ArithmeticCompressor::decompress(damaged, data.size()).size(), data.size());
    }
    // An empty model with a positive "len" decodes nothing.
    EXPECT_TRUE(arithmetic_decode(hex("FF"), model_of({}, 0, 5), 5).empty());
}

}  // namespace
}  // namespace vyn
