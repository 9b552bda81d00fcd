// Block transforms: BWT against a naive rotation sort (periodic inputs
// included), the block stream forms and their sizes, RLE and MTF rows, and
// round trips around the 8192-byte block boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "codecs/bwt.h"
#include "codecs/mtf.h"
#include "codecs/rle.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::failure_of;

using test::hex;
using test::random_bytes;
using test::sample_text;

// The definition itself: stable sort of the start positions by rotation.
BwtResult naive_bwt(ByteView d) {
    size_t n = d.size();
    if (n == 0) return {};
    std::vector<size_t> starts(n);
    std::iota(starts.begin(), starts.end(), 0);
    // The rotations are compared byte by byte over their full length n, and equal rotations
    // compare false, so stable_sort keeps them in start order; this fixes primary_index for
    // periodic inputs.
    std::stable_sort(starts.begin(), starts.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < n; ++k) {
            uint8_t x = d[(a + k) % n], y = d[(b + k) % n];
            if (x != y) return x < y;
        }
        return false;
    });
    BwtResult r;
    for (size_t i = 0; i < n; ++i) {
        // primary_index is the row holding the unrotated input. Each row's last-column byte is the
        // byte before its start, wrapping to d[n − 1] for start 0.
        if (starts[i] == 0) r.primary_index = static_cast<uint32_t>(i);
        r.last_column.push_back(d[(starts[i] + n - 1) % n]);
    }
    return r;
}

TEST(Bwt, WorkedExamples) {
    struct Case {
        const char* input;
        const char* column;
        uint32_t index;
    };
    // For "banana" the sorted rotations start at 5, 3, 1, 0, 4, 2, their preceding bytes are n, n,
    // b, a, a, a, and start 0 is row 3. For "abab" rotations 0 and 2 are equal and stay in start
    // order, so the index is 0.
    const Case cases[] = {
        {"banana", "nnbaaa", 3}, {"abab", "bbaa", 0}, {"aaaa", "aaaa", 0},
        {"x", "x", 0},           {"", "", 0},
    };
    for (const Case& c : cases) {
        BwtResult r = bwt_encode(to_bytes(c.input));
        EXPECT_EQ(r.last_column, to_bytes(c.column)) << c.input;
        EXPECT_EQ(r.primary_index, c.index) << c.input;
        EXPECT_EQ(bwt_decode(r.last_column, r.primary_index), to_bytes(c.input)) << c.input;
        // The simple encoder must give the same column and index.
        BwtResult s = bwt_encode_simple(to_bytes(c.input));
        EXPECT_EQ(s.last_column, r.last_column);
        EXPECT_EQ(s.primary_index, r.primary_index);
    }
    // An empty column decodes to nothing whatever the index, even one out of range.
    EXPECT_TRUE(bwt_decode({}, 99).empty());
}

// Small alphabets make equal rotations and long common prefixes likely;
// repeated words make whole inputs periodic.
TEST(Bwt, MatchesNaiveRotationSort) {
    std::mt19937 rng(7);
    struct Shape {
        int alphabet;
        size_t max_len;
        bool periodic;
    };
    const Shape shapes[] = {{1, 12, false}, {2, 40, false}, {3, 40, false}, {256, 40, false},
                            {2, 6, true},   {3, 5, true},   {256, 4, true}};
    for (const Shape& s : shapes) {
        for (int trial = 0; trial < 300; ++trial) {
            // len is 1 to max_len, and a periodic input adds 1 to 6 more copies of the word.
            size_t len = 1 + rng() % s.max_len;
            Bytes word(len);
            // For alphabet 256 the whole random byte is used, otherwise letters from 'a'.
            for (auto& b : word) b = static_cast<uint8_t>(s.alphabet == 256 ? rng() : 'a' + rng() % s.alphabet);
            Bytes in = word;
            if (s.periodic) {
                for (size_t r = 1 + rng() % 6; r > 0; --r) append(in, word);
            }
            BwtResult got = bwt_encode(in);
            BwtResult want = naive_bwt(in);
            ASSERT_EQ(got.last_column, want.last_column) << "alphabet " << s.alphabet;
            ASSERT_EQ(got.primary_index, want.primary_index) << "alphabet " << s.alphabet;
            ASSERT_EQ(bwt_decode(got.last_column, got.primary_index), in);
        }
    }
}

TEST(Bwt, LargeBlocksRoundTrip) {
    Bytes periodic;
    while (periodic.size() < 1048576) append(periodic, to_bytes("abcab"));
    periodic.resize(1048575);  // not a whole number of periods
    Bytes exact;
    while (exact.size() < 1048576) append(exact, to_bytes("abcd"));
    for (const Bytes& in : {sample_text(1048576, 3), exact, periodic, Bytes(1048576, 0)}) {
        BwtResult r = bwt_encode(in);
        ASSERT_EQ(r.last_column.size(), in.size());
        EXPECT_EQ(bwt_decode(r.last_column, r.primary_index), in);
    }
    // A whole number of periods: each class of equal rotations in start order.
    BwtResult r = bwt_encode(exact);
    EXPECT_EQ(r.primary_index, 0u);
    EXPECT_EQ(r.last_column[0], 'd');
    EXPECT_EQ(r.last_column[262144], 'a');
}

TEST(Bwt, DecodeRejectsIndexPastColumn) {
    // An index equal to the length is already out of range.
    EXPECT_THROW(bwt_decode(to_bytes("abc"), 3), Error);
    EXPECT_THROW(bwt_decode(to_bytes("a"), UINT32_MAX), Error);
    // Any index below the length decodes to some bytes of the same length.
    Bytes column = random_bytes(300, 5);
    // Indices 0, 37, …, 296 are tried, nine in all.
    for (uint32_t i = 0; i < column.size(); i += 37) EXPECT_EQ(bwt_decode(column, i).size(), 300u);
}

TEST(BwtBlockStream, SizesAtTheBlockBoundary) {
    EXPECT_TRUE(bwt_encode_block({}).empty());
    Bytes single = bwt_encode_block(sample_text(8192, 1));
    // One block of 8192 bytes is a 4-byte index and then the 8192-byte column, with no count or
    // length fields.
    EXPECT_EQ(single.size(), 8196u);

    Bytes in = sample_text(8193, 2);
    Bytes multi = bwt_encode_block(in);
    // 8213 = 4 (block count) + 4 + 8196 (first block) + 4 + 5 (second block: index and one byte).
    ASSERT_EQ(multi.size(), 8213u);
    ByteReader r(multi);
    EXPECT_EQ(r.u32be(), 2u);
    EXPECT_EQ(r.u32be(), 8196u);
    r.skip(8196);
    EXPECT_EQ(r.u32be(), 5u);
    EXPECT_EQ(r.u32be(), 0u);
    EXPECT_EQ(r.u8(), in.back());
    EXPECT_TRUE(r.at_end());
}

TEST(BwtBlockStream, RoundTripsAroundTheBoundary) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{8191}, size_t{8192}, size_t{8193},
                     size_t{3 * 8192}, size_t{3 * 8192 + 5}}) {
        Bytes periodic(n);
        for (size_t i = 0; i < n; ++i) periodic[i] = "xyz"[i % 3];
        for (const Bytes& in : {random_bytes(n, 1), sample_text(n, 2), Bytes(n, 0x20), periodic}) {
            Bytes s = bwt_encode_block(in);
            // The decoder must be told the form: multi-block only past 8192 bytes, as
            // bwt_encode_block wrote it.
            EXPECT_EQ(bwt_decode_block(s, n > 8192), in) << n;
        }
    }
    // Another block size, as the multi-block form allows.
    Bytes in = sample_text(1000, 9);
    // A block size of 64 splits the 1000 bytes into 16 blocks.
    EXPECT_EQ(bwt_decode_block(bwt_encode_block(in, 64), true), in);
}

TEST(BwtBlockStream, MalformedStreams) {
    struct Case {
        const char* stream;
        bool multi;
        const char* result;  // hex of the result, or null when it fails
    };
    // Bytes after the declared blocks are ignored, and a block of length 4 holds only an index, so
    // it adds nothing even with an index as large as 0xAABBCCDD. An index not below its column's
    // length fails.
    const Case cases[] = {
        {"", false, ""},
        {"", true, ""},
        {"00", false, nullptr},
        {"00 00 00", true, nullptr},
        {"00 00 00 00", false, ""},
        {"00 00 00 00", true, ""},
        {"00 00 00 01", true, nullptr},
        {"00 00 00 01 00 00 00 05 00 00 00 00", true, nullptr},
        {"00 00 00 02 00 00 00 04 AA BB CC DD 00 00 00 05 00 00 00 00 7A", true, "7A"},
        {"00 00 00 01 00 00 00 05 00 00 00 00 7A FF FF FF", true, "7A"},
        {"00 00 00 00 63 61 62", false, "61 62 63"},
        {"00 00 00 03 63 61 62", false, nullptr},
        {"00 00 00 01 00 00 00 06 00 00 00 02 62 61", true, nullptr},
    };
    for (const Case& c : cases) {
        if (c.result) {
            EXPECT_EQ(bwt_decode_block(hex(c.stream), c.multi), hex(c.result)) << c.stream;
        } else {
            EXPECT_THROW(bwt_decode_block(hex(c.stream), c.multi), Error) << c.stream;
        }
    }
    // Both a cut stream and a too-short single block fail with this exact message.
    EXPECT_EQ(failure_of([] { bwt_decode_block(hex("00 00 00 01"), true); }),
              "Invalid BWT block data");
    EXPECT_EQ(failure_of([] { bwt_decode_block(hex("01 02"), false); }), "Invalid BWT block data");
}

TEST(Rle, Rows) {
    struct Case {
        Bytes input;
        Bytes runs;
    };
    // Runs are (byte, count) pairs with counts up to 255, and longer runs split, so 300 zeros
    // become 255 + 45 (0x2D).
    const Case cases[] = {
        {{}, {}},
        {hex("61 61 61 62"), hex("61 03 62 01")},
        {Bytes(255, 0), hex("00 FF")},
        {Bytes(256, 0), hex("00 FF 00 01")},
        {Bytes(300, 0), hex("00 FF 00 2D")},
        {hex("61 62"), hex("61 01 62 01")},
        {Bytes(510, 7), hex("07 FF 07 FF")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rle_encode(c.input), c.runs);
        EXPECT_EQ(rle_decode(c.runs), c.input);
    }
    // A pair with count zero adds nothing.
    EXPECT_EQ(rle_decode(hex("61 00 62 02")), hex("62 62"));
    // An odd-length input fails with this exact message.
    EXPECT_EQ(failure_of([] { rle_decode(hex("61 02 62")); }), "RLEデータ長が不正です");
    // The second argument caps the output size: 255 + 2 = 257 fits a cap of 257, while a cap of
    // 256 throws.
    EXPECT_EQ(rle_decode(hex("61 FF 62 02"), 257).size(), 257u);
    EXPECT_THROW(rle_decode(hex("61 FF 62 02"), 256), Error);
    Bytes text = sample_text(5000, 4);
    EXPECT_EQ(rle_decode(rle_encode(text)), text);
}

TEST(Mtf, Rows) {
    struct Case {
        Bytes input;
        Bytes indices;
    };
    // The list starts as 0..255. In "banana", b gives 98, then a gives 98 because b moved ahead of
    // it, and n still gives 110. After that, a, n and a each sit at index 1.
    const Case cases[] = {
        {{}, {}},
        {hex("62 62 63"), Bytes{98, 0, 99}},
        {to_bytes("banana"), Bytes{98, 98, 110, 1, 1, 1}},
        {hex("FF FF 00"), Bytes{255, 0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mtf_encode(c.input), c.indices);
        EXPECT_EQ(mtf_decode(c.indices), c.input);
        // Both decoders must agree with the input.
        EXPECT_EQ(mtf_decode_to_list(c.indices), c.input);
    }
    Bytes all = random_bytes(20000, 6);
    EXPECT_EQ(mtf_decode(mtf_encode(all)), all);
}

}  // namespace
}  // namespace vyn
