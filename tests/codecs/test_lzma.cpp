// LZMA stream: header layout, byte-for-byte agreement with a fresh liblzma
// encoder, decoder limits and failures, the 64 MiB dictionary field of long
// preset-9 inputs, and the BWT-LZMA block codec around its block boundary.
#include <gtest/gtest.h>
#include <lzma.h>

#include "codecs/bwt.h"
#include "codecs/rle.h"
#include "codecs/s_lzma.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::failure_of;

using test::hex;
using test::random_bytes;
using test::sample_text;

// The raw data a freshly made liblzma encoder gives at a preset.
Bytes fresh_raw(ByteView data, int preset) {
    lzma_options_lzma opt{};
    EXPECT_FALSE(lzma_lzma_preset(&opt, static_cast<uint32_t>(preset)));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(data.size() + data.size() / 2 + 1024);
    size_t pos = 0;
    EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &pos,
                                     out.size()),
              LZMA_OK);
    out.resize(pos);
    return out;
}

Bytes header(uint32_t dict, uint64_t length) {
    Bytes h{0x5D};
    put_u32le(h, dict);
    put_u64le(h, length);
    return h;
}

TEST(LzmaStream, EmptyInputHeaderAndRoundTrip) {
    Bytes s = LZMACompressor::compress({}, 9);
    ASSERT_GE(s.size(), 13u);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 13), hex("5D 00 00 80 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(Bytes(s.begin() + 13, s.end()), fresh_raw({}, 9));
    EXPECT_TRUE(LZMACompressor::decompress(s, 0).empty());
}

// The per-thread encoders are reused across inputs; each stream must still
// be exactly what a fresh encoder writes, whatever ran before it.
TEST(LzmaStream, MatchesFreshEncoderAcrossReuse) {
    const std::vector<Bytes> inputs = {
        sample_text(60000, 1), {}, to_bytes("a"), random_bytes(5000, 2),
        sample_text(3000, 3),   Bytes(70000, 0x41), sample_text(60000, 1),
    };
    for (int preset : {3, 6, 9}) {
        for (const Bytes& in : inputs) {
            Bytes s = LZMACompressor::compress(in, preset);
            Bytes expected = header(8388608, in.size());
            append(expected, fresh_raw(in, preset));
            ASSERT_EQ(s, expected) << "preset " << preset << ", " << in.size() << " bytes";
            EXPECT_EQ(LZMACompressor::decompress(s, in.size()), in);
        }
    }
}

TEST(LzmaStream, HeaderIsTheSameAtEveryPreset) {
    Bytes in = sample_text(10000, 4);
    for (int preset : {3, 6, 9}) {
        Bytes s = LZMACompressor::compress(in, preset);
        EXPECT_EQ(Bytes(s.begin(), s.begin() + 13), header(8388608, in.size()));
        EXPECT_EQ(LZMACompressor::decompress(s, in.size()), in);
    }
}

TEST(LzmaStream, MemoComputesOnceUnderPresetKey) {
    Memo memo;
    Bytes in = sample_text(5000, 5);
    Bytes a = LZMACompressor::compress(in, 9, &memo);
    const Bytes& cached = memo.get<Bytes>("lzma:9", [] { return Bytes{1}; });
    EXPECT_EQ(cached, a);
    EXPECT_EQ(LZMACompressor::compress(in, 9, &memo), a);
}

TEST(LzmaStream, InputLengthFieldIsNotTrusted) {
    Bytes in = sample_text(4000, 6);
    Bytes s = LZMACompressor::compress(in, 6);
    for (uint64_t lie : {uint64_t{0}, uint64_t{1}, UINT64_MAX}) {
        Bytes t = s;
        for (int i = 0; i < 8; ++i) t[5 + i] = static_cast<uint8_t>(lie >> (8 * i));
        EXPECT_EQ(LZMACompressor::decompress(t, in.size()), in);
    }
}

TEST(LzmaStream, MalformedStreamsFail) {
    EXPECT_EQ(failure_of([] { LZMACompressor::decompress(Bytes(12, 0), 100); }),
              "Invalid LZMA data: too short");
    EXPECT_EQ(failure_of([] { LZMACompressor::decompress(header(8388608, 0), 100); }),
              "Invalid LZMA data: stream is cut short");

    Bytes in = sample_text(3000, 7);
    Bytes s = LZMACompressor::compress(in, 9);
    for (size_t cut = 13; cut < s.size(); ++cut) {
        EXPECT_THROW(LZMACompressor::decompress(ByteView(s).first(cut), in.size()), Error) << cut;
    }
    // lc = 4, lp = 1 exceeds what LZMA1 accepts.
    Bytes bad = s;
    bad[0] = 13;
    EXPECT_EQ(failure_of([&] { LZMACompressor::decompress(bad, in.size()); }),
              "Invalid LZMA data: unsupported options");
    Bytes huge = s;
    huge[1] = huge[2] = huge[3] = huge[4] = 0xFF;
    EXPECT_THROW(LZMACompressor::decompress(huge, in.size()), Error);
    Bytes garbage = header(8388608, 0);
    append(garbage, random_bytes(200, 8));
    EXPECT_THROW(LZMACompressor::decompress(garbage, 1000), Error);
}

TEST(LzmaStream, OutputIsBoundedByTheCaller) {
    Bytes in(100000, 0x61);
    Bytes s = LZMACompressor::compress(in, 9);
    EXPECT_EQ(LZMACompressor::decompress(s, in.size()), in);
    EXPECT_EQ(failure_of([&] { LZMACompressor::decompress(s, in.size() - 1); }),
              "Invalid LZMA data: decodes to more than 99999 bytes");
    EXPECT_THROW(LZMACompressor::decompress(s, 0), Error);
}

// Presets up to 6 never look back further than 8 MiB, and no input of up to
// 8 MiB can; only longer preset-9 input declares its 64 MiB window.
TEST(LzmaStream, DictionaryFieldFollowsTheWindowInUse) {
    struct Case {
        size_t size;
        int preset;
        uint32_t field;
    };
    const Case cases[] = {
        {8388608, 9, 8388608}, {8388609, 9, 67108864}, {8388609, 6, 8388608}, {8388609, 3, 8388608}};
    for (const Case& c : cases) {
        Bytes in(c.size, 0);
        Bytes s = LZMACompressor::compress(in, c.preset);
        EXPECT_EQ(Bytes(s.begin(), s.begin() + 13), header(c.field, c.size))
            << c.size << " bytes at preset " << c.preset;
        EXPECT_EQ(LZMACompressor::decompress(s, c.size), in);
    }
}

// 1 MiB of random bytes, 9 MiB of other random bytes, the first 1 MiB again:
// preset 9 matches the repeat 10 MiB back, beyond an 8 MiB window.
TEST(LzmaStream, LongPreset9InputWithFarMatchesRoundTrips) {
    Bytes head = random_bytes(1 << 20, 11);
    Bytes in = head;
    append(in, random_bytes(9 << 20, 12));
    append(in, head);
    Bytes s = LZMACompressor::compress(in, 9);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 13), header(67108864, in.size()));
    EXPECT_LT(s.size(), in.size() - (1 << 19));  // the repeat was matched
    EXPECT_EQ(LZMACompressor::decompress(s, in.size()), in);

    // With the classic field the same data cannot decode: the fault mended.
    Bytes classic = s;
    classic[1] = 0x00, classic[2] = 0x00, classic[3] = 0x80, classic[4] = 0x00;
    EXPECT_THROW(LZMACompressor::decompress(classic, in.size()), Error);
}

TEST(BwtLzma, FormsAroundTheBlockBoundary) {
    EXPECT_TRUE(LZMACompressor::bwt_lzma_compress({}).empty());
    EXPECT_TRUE(LZMACompressor::bwt_lzma_decompress({}, 12345).empty());

    // Below one block: the short form is the preset-9 stream, shared through
    // the memo with the LZMA(preset=9) candidate.
    Bytes just_below = sample_text(1048575, 21);
    Memo memo;
    Bytes short_form = LZMACompressor::bwt_lzma_compress(just_below, 1048576, 9, &memo);
    EXPECT_EQ(short_form, memo.get<Bytes>("lzma:9", [] { return Bytes{}; }));
    EXPECT_EQ(short_form, LZMACompressor::compress(just_below, 9));
    EXPECT_EQ(LZMACompressor::bwt_lzma_decompress(short_form, 1048575), just_below);

    for (size_t size : {size_t{1048576}, size_t{1048577}}) {
        Bytes in = sample_text(size, 22);
        Bytes p = LZMACompressor::bwt_lzma_compress(in);
        ByteReader r(p);
        uint32_t count = r.u32be();
        EXPECT_EQ(count, size == 1048576 ? 1u : 2u);
        BwtResult first = bwt_encode(ByteView(in).first(1048576));
        uint32_t len = r.u32be();
        EXPECT_EQ(r.u32be(), first.primary_index);
        r.skip(len - 4);
        if (count == 2) {
            // The 1-byte last block: its column is that byte, index 0.
            uint32_t len2 = r.u32be();
            EXPECT_EQ(r.u32be(), 0u);
            ByteView s2 = r.bytes(len2 - 4);
            EXPECT_EQ(LZMACompressor::decompress(s2, 2), rle_encode(Bytes{in.back()}));
        }
        EXPECT_TRUE(r.at_end());
        EXPECT_EQ(LZMACompressor::bwt_lzma_decompress(p, static_cast<uint32_t>(size)), in);
    }
}

TEST(BwtLzma, RandomAndPeriodicBlocksRoundTrip) {
    Bytes periodic(1048576);
    for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = "abcab"[i % 5];
    for (const Bytes& in : {random_bytes(1048577, 23), periodic}) {
        Bytes p = LZMACompressor::bwt_lzma_compress(in);
        EXPECT_EQ(LZMACompressor::bwt_lzma_decompress(p, static_cast<uint32_t>(in.size())), in);
    }
}

TEST(BwtLzma, SameByteBlockIsRunsOf255) {
    Bytes in(1048576, 'x');
    Bytes p = LZMACompressor::bwt_lzma_compress(in);
    ByteReader r(p);
    ASSERT_EQ(r.u32be(), 1u);
    uint32_t len = r.u32be();
    EXPECT_EQ(r.u32be(), 0u);
    Bytes runs = LZMACompressor::decompress(r.bytes(len - 4), 1 << 22);
    ASSERT_EQ(runs.size(), 2 * (1048576 / 255 + 1));
    EXPECT_EQ(runs[0], 'x');
    EXPECT_EQ(runs[1], 255);
    EXPECT_EQ(runs.back(), 1048576 % 255);
    EXPECT_EQ(LZMACompressor::bwt_lzma_decompress(p, 1048576), in);
}

TEST(BwtLzma, MalformedBlockFormsFail) {
    const uint32_t big = 1048576;
    EXPECT_TRUE(LZMACompressor::bwt_lzma_decompress(hex("00 00 00 00"), big).empty());
    struct Case {
        const char* payload;
        const char* failure;
    };
    const Case cases[] = {
        {"00 00 01", "Invalid compressed data"},
        {"00 00 00 01", "Invalid compressed data"},
        {"00 00 00 01 00 00", "Invalid compressed data"},
        {"00 00 00 01 00 00 00 05 00 00 00", "Invalid compressed data"},
        {"FF FF FF FF 00 00 00 04 00 00 00 00", "Invalid LZMA data: too short"},
        {"00 00 00 01 00 00 00 10 00 00 00 00 5D 00 00 80 00 00 00 00 00 00 00 00",
         "Invalid LZMA data: too short"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure_of([&] { LZMACompressor::bwt_lzma_decompress(hex(c.payload), big); }),
                  c.failure)
            << c.payload;
    }

    // A record whose run-length data has odd length, and one whose primary
    // index lies past its block.
    auto record = [](uint32_t index, ByteView runs) {
        Bytes s = LZMACompressor::compress(runs, 3);
        Bytes p;
        put_u32be(p, 1);
        put_u32be(p, static_cast<uint32_t>(4 + s.size()));
        put_u32be(p, index);
        append(p, s);
        return p;
    };
    EXPECT_EQ(failure_of([&] { LZMACompressor::bwt_lzma_decompress(record(0, hex("61 02 62")), big); }),
              "RLEデータ長が不正です");
    EXPECT_THROW(LZMACompressor::bwt_lzma_decompress(record(2, hex("61 02")), big), Error);
    EXPECT_EQ(LZMACompressor::bwt_lzma_decompress(record(1, hex("62 01 61 01")), big),
              to_bytes("ba"));
    // Blocks that together exceed the entry's size are refused.
    Bytes long_runs;
    for (int i = 0; i < 4200; ++i) append(long_runs, hex("61 FF"));
    EXPECT_THROW(LZMACompressor::bwt_lzma_decompress(record(0, long_runs), big), Error);
}

}  // namespace
}  // namespace vyn
