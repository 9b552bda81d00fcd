// Transform pipelines: the worked method-8 payloads and their log lines,
// the direct/chained switch of methods 2 and 3 at their thresholds, work
// shared through the memo, and malformed method-8 payloads.
#include <gtest/gtest.h>

#include "codecs/arithmetic.h"
#include "codecs/bwt.h"
#include "codecs/huffman.h"
#include "codecs/mtf.h"
#include "codecs/pipelines.h"
#include "codecs/record.h"
#include "codecs/rle.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::failure_of;

using test::hex;
using test::random_bytes;
using test::sample_text;

// Runs method 8 with its log thrown away, so tests that only need the payload bytes skip log
// capture; the memo is optional and defaults to none.
Bytes ppm(ByteView data, int order, Memo* memo = nullptr) {
    NullLog log;
    return bwt_rle_mtf_ppm_compress(data, order, log, memo);
}

// Decodes with a discarded log; `size` is the entry's length, and a longer decoded result is cut
// to it, as the last check of MalformedPayloadsFail shows.
Bytes unppm(ByteView payload, uint32_t size) {
    NullLog log;
    return bwt_rle_mtf_ppm_decompress_from_bytes(payload, size, log);
}

// The payload opens with a 4-byte big-endian length and then that many bytes of record-encoded
// block table; this reads both, reports the length through `t` when asked, and leaves the code
// bytes unread.
RecordValue table_of(ByteView payload, uint32_t* t = nullptr) {
    ByteReader r(payload);
    uint32_t len = r.u32be();
    if (t) *t = len;
    return record_decode(r.bytes(len));
}

// Even empty input yields one block: 206 = 4 length bytes + 201 table bytes + 1 code byte (0x40),
// with data_len 1 and mtf_len 0. Orders 0 and 3 give the same sizes, since only the stored order
// differs.
TEST(PpmPipeline, EmptyInputPayload) {
    for (int order : {0, 3}) {
        Bytes p = ppm({}, order);
        uint32_t t = 0;
        RecordValue table = table_of(p, &t);
        EXPECT_EQ(p.size(), 206u);
        EXPECT_EQ(t, 201u);
        EXPECT_EQ(p.back(), 0x40);
        EXPECT_EQ(table.at("num_blocks").as_int(), 1);
        const auto& infos = table.at("block_infos").as_list().items;
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(infos[0].at("data_len").as_int(), 1);
        EXPECT_EQ(infos[0].at("model_info").at("total").as_int(), 0);
        EXPECT_EQ(infos[0].at("model_info").at("precision").as_int(), 32);
        EXPECT_EQ(infos[0].at("model_info").at("len").as_int(), 0);
        EXPECT_EQ(infos[0].at("ppm_model").at("order").as_int(), order);
        EXPECT_EQ(infos[0].at("mtf_len").as_int(), 0);
        EXPECT_TRUE(unppm(p, 0).empty());
    }
    // Unlike method 8, methods 2 and 3 write nothing at all for empty input.
    EXPECT_TRUE(bwt_rle_mtf_huffman_compress({}).empty());
    EXPECT_TRUE(bwt_rle_mtf_arithmetic_compress({}).empty());
}

// 234 = 4 + 227 table bytes + 3 code bytes, and those last three bytes are the PPM output logged
// below as [19, 117, 76].
TEST(PpmPipeline, AbcPayloadAndLogs) {
    CaptureLog enc;
    Bytes p = bwt_rle_mtf_ppm_compress(to_bytes("abc"), 0, enc);
    uint32_t t = 0;
    table_of(p, &t);
    EXPECT_EQ(p.size(), 234u);
    EXPECT_EQ(t, 227u);
    EXPECT_EQ(Bytes(p.end() - 3, p.end()), hex("13 75 4C"));
    // The BWT block is 7 bytes, four zero index bytes plus the 3-byte column, and RLE turns it
    // into (value, count) pairs such as 0 x4, then 99, 97, 98 once each.
    const std::vector<std::string> encoder_lines = {
        "圧縮開始 - 元データ長: 3",
        "全BWTブロックデータ長: 7",
        "小さいデータ形式（1ブロック）として処理",
        "RLE後データ長: 8 bytes",
        "RLE後データ内容（最初の20バイト）: [0, 4, 99, 1, 97, 1, 98, 1]",
        "MTF後データ長: 8 items",
        "MTF後データ内容（最初の20要素）: [0, 4, 99, 3, 98, 1, 99, 1]",
        "MTF後データ値域: 0 99",
        "PPM圧縮後データ長: 3 bytes",
        "PPM圧縮後データ内容（最初の20バイト）: [19, 117, 76]",
    };
    EXPECT_EQ(enc.lines(), encoder_lines);

    CaptureLog dec;
    EXPECT_EQ(bwt_rle_mtf_ppm_decompress_from_bytes(p, 3, dec), to_bytes("abc"));
    const std::vector<std::string> decoder_lines = {
        "解凍開始 - 圧縮データ長: 234",
        "--- ブロック1/1 ---",
        "PPMデコード後MTFデータ長: 8 items",
        "PPMデコード後MTFデータ内容（最初の20要素）: [0, 4, 99, 3, 98, 1, 99, 1]",
        "PPMデコード後MTFデータ値域: 0 99",
        "MTFデコード後RLEデータ長: 8 items",
        "MTFデコード後RLEデータ内容（最初の20要素）: [0, 4, 99, 1, 97, 1, 98, 1]",
        "RLEデコード後BWTデータ長: 7 bytes",
        "RLEデコード後BWTデータ内容（最初の20バイト）: [0, 0, 0, 0, 99, 97, 98]",
        "BWTデコード直前データ（最初の20バイト）: [0, 0, 0, 0, 99, 97, 98]",
        "BWTデコード後元データ長: 3 期待値: 3",
        "BWTデコード後元データ内容（最初の20バイト）: [97, 98, 99]",
    };
    EXPECT_EQ(dec.lines(), decoder_lines);
}

// With no symbols, the MTF range line prints "None None" instead of a minimum and maximum.
TEST(PpmPipeline, EmptyRangeAndMultiBlockLogs) {
    CaptureLog empty;
    bwt_rle_mtf_ppm_compress({}, 1, empty);
    EXPECT_EQ(empty.lines().at(7), "MTF後データ値域: None None");
    EXPECT_EQ(empty.lines().at(4), "RLE後データ内容（最初の20バイト）: []");

    Bytes in = sample_text(8193, 4);
    CaptureLog log;
    Bytes p = bwt_rle_mtf_ppm_compress(in, 2, log);
    std::vector<std::string> lines = log.lines();
    // Three header lines, then 11 per block. The offsets agree with 8213 = 4 + 4 + 8196 + 4 + 5:
    // block 1 starts at 8 and block 2 at 8208.
    ASSERT_EQ(lines.size(), 3u + 2 * 11);
    EXPECT_EQ(lines[1], "全BWTブロックデータ長: 8213");
    EXPECT_EQ(lines[2], "BWTブロック数: 2");
    // Block 1 is the first 8192 bytes, so its index must equal that of a standalone bwt_encode of
    // them.
    BwtResult first = bwt_encode(ByteView(in).first(8192));
    EXPECT_EQ(lines[3], "ブロック1: 開始位置=8, サイズ=8196");
    EXPECT_EQ(lines[4], "ブロック1のBWTインデックス: " + std::to_string(first.primary_index));
    EXPECT_EQ(lines[5], "BWTブロックデータ長: 8196 bytes");
    EXPECT_EQ(lines[14], "ブロック2: 開始位置=8208, サイズ=5");
    EXPECT_EQ(lines[15], "ブロック2のBWTインデックス: 0");
    // The 1-byte last block is four zero index bytes followed by that byte.
    EXPECT_EQ(lines[17], "BWTブロックデータ内容（最初の20バイト）: [0, 0, 0, 0, " +
                             std::to_string(in.back()) + "]");
    EXPECT_EQ(table_of(p).at("num_blocks").as_int(), 2);
    CaptureLog dec;
    EXPECT_EQ(bwt_rle_mtf_ppm_decompress_from_bytes(p, 8193, dec), in);
    EXPECT_EQ(dec.lines().at(1), "--- ブロック1/2 ---");
    EXPECT_EQ(dec.lines().at(dec.lines().size() - 2), "BWTデコード後元データ長: 8193 期待値: 8193");
}

// The four candidates of one file share their blocks through the memo, yet
// each logs and writes exactly what it would have on its own.
TEST(PpmPipeline, OrdersShareWorkAndDifferOnlyInTheOrder) {
    // Sizes straddle the 8192-byte block boundary on both sides.
    for (size_t n : {size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{20000}}) {
        Bytes in = sample_text(n, 5);
        Memo memo;
        std::vector<std::string> alone_lines;
        for (int order = 0; order < 4; ++order) {
            CaptureLog alone, shared;
            Bytes a = bwt_rle_mtf_ppm_compress(in, order, alone);
            // The memo must not change either the payload or the log of the run that reads from
            // it.
            Bytes b = bwt_rle_mtf_ppm_compress(in, order, shared, &memo);
            EXPECT_EQ(a, b) << n;
            EXPECT_EQ(alone.lines(), shared.lines()) << n;
            if (order == 0) alone_lines = alone.lines();
            // The log lines carry no order, so every order must log exactly what order 0 did.
            EXPECT_EQ(alone.lines(), alone_lines);
            EXPECT_EQ(a.size(), ppm(in, 0).size());
            // The order only shows up in the first block's ppm_model entry.
            EXPECT_EQ(table_of(a).at("block_infos").as_list().items[0].at("ppm_model").at("order").as_int(),
                      order);
            EXPECT_EQ(unppm(a, static_cast<uint32_t>(n)), in) << n;
        }
    }
}

// A period of 5 over three letters, so runs and repeats both occur.
Bytes periodic(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = "abcab"[i % 5];
    return out;
}

TEST(PpmPipeline, RoundTripsAroundTheBlockBoundary) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{16385}}) {
        for (const Bytes& in : {random_bytes(n, 12), Bytes(n, 0), periodic(n)}) {
            Bytes p = ppm(in, 1);
            // There is one block up to 8192 bytes, counting empty input, and otherwise ceil(n /
            // 8192) blocks; for example, 16385 gives (16385 + 8191) / 8192 = 3.
            EXPECT_EQ(table_of(p).at("num_blocks").as_int(), n <= 8192 ? 1 : static_cast<int64_t>((n + 8191) / 8192));
            EXPECT_EQ(unppm(p, static_cast<uint32_t>(n)), in) << n;
        }
    }
}

// Below 8192 bytes, method 2 is plain Huffman of the input, stored under the "huffman" key; from
// 8192 on, it is Huffman over MTF(RLE(BWT)) of the input.
TEST(HuffmanPipeline, DirectBelowOneBlockChainedFromIt) {
    for (size_t n : {size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{30000}}) {
        for (const Bytes& in : {sample_text(n, 6), random_bytes(n, 7), Bytes(n, 'q'), periodic(n)}) {
            Memo memo;
            Bytes p = bwt_rle_mtf_huffman_compress(in, &memo);
            if (n < 8192) {
                EXPECT_EQ(p, HuffmanCompressor::compress(in));
                // The HUFFMAN candidate's payload, made once.
                EXPECT_EQ(&memo.get<Bytes>("huffman", [] { return Bytes{}; }).front(),
                          &memo.get<Bytes>("huffman", [] { return Bytes{1}; }).front());
                EXPECT_EQ(memo.get<Bytes>("huffman", [] { return Bytes{}; }), p);
            } else {
                EXPECT_EQ(p, HuffmanCompressor::compress(mtf_encode(rle_encode(bwt_encode_block(in)))));
            }
            EXPECT_EQ(bwt_rle_mtf_huffman_decompress(p, static_cast<uint32_t>(n)), in) << n;
        }
    }
}

// Method 3 switches at 1048576 bytes rather than at method 2's 8192.
TEST(ArithmeticPipeline, SwitchesAtOneMebibyte) {
    Bytes below = sample_text(1048575, 8);
    Bytes p = bwt_rle_mtf_arithmetic_compress(below);
    EXPECT_EQ(p, ArithmeticCompressor::compress(below));
    EXPECT_EQ(bwt_rle_mtf_arithmetic_decompress(p, 1048575), below);

    Bytes at = sample_text(1048576, 8);
    Memo memo;
    Bytes q = bwt_rle_mtf_arithmetic_compress(at, &memo);
    EXPECT_EQ(q, ArithmeticCompressor::compress(mtf_encode(rle_encode(bwt_encode_block(at)))));
    EXPECT_EQ(bwt_rle_mtf_arithmetic_decompress(q, 1048576), at);
    // Method 2 reuses the same symbols from the memo.
    EXPECT_EQ(bwt_rle_mtf_huffman_decompress(bwt_rle_mtf_huffman_compress(at, &memo), 1048576), at);

    Bytes small = to_bytes("x");
    EXPECT_EQ(bwt_rle_mtf_arithmetic_decompress(bwt_rle_mtf_arithmetic_compress(small), 1), small);
}

TEST(ArithmeticPipeline, RefusesInputBeyondTheCoderCapacity) {
    // Only the length is looked at before the refusal; the bytes are never read.
    Bytes one(1);
    // The view claims 536347125 bytes over a 1-byte buffer, one past the named limit, so any read
    // of the data would overrun; the refusal has to come from the length alone.
    ByteView huge(one.data(), size_t{536347125});
    EXPECT_EQ(failure_of([&] { bwt_rle_mtf_arithmetic_compress(huge); }),
              "BWT_RLE_MTF_ARITHMETIC: input of 536347125 bytes exceeds the 536347124-byte "
              "limit of the arithmetic coder's chained path");
}

TEST(PpmPipeline, MalformedPayloadsFail) {
    Bytes good = ppm(to_bytes("hello, hello"), 0);
    // Every prefix shorter than 104 bytes fails; each cuts into the length field, the table, or
    // the codes.
    for (size_t cut = 0; cut < 4 + 100; ++cut) {
        EXPECT_THROW(unppm(ByteView(good).first(cut), 12), Error) << cut;
    }
    // Code bytes cut short decode to something or fail, never crash.
    for (size_t cut = good.size() - 3; cut < good.size(); ++cut) {
        try {
            unppm(ByteView(good).first(cut), 12);
        } catch (const Error&) {
        }
    }

    // Rebuilds the payload layout by hand (big-endian length, record table, raw codes), so a test
    // can swap in a crafted table.
    auto payload = [](const RecordValue& table, ByteView codes) {
        Bytes r = record_encode(table, 3);
        Bytes p;
        put_u32be(p, static_cast<uint32_t>(r.size()));
        append(p, r);
        append(p, codes);
        return p;
    };
    RecordValue real = table_of(good);
    // The codes start right after the table, which assumes that re-encoding the decoded table
    // reproduces its bytes; the round trip on the next line confirms it.
    Bytes codes(good.begin() + 4 + static_cast<std::ptrdiff_t>(record_encode(real, 3).size()), good.end());
    EXPECT_EQ(unppm(payload(real, codes), 12), to_bytes("hello, hello"));

    RecordValue no_infos = RecordMap{};
    no_infos.add(RecordValue::text("num_blocks"), int64_t{1});
    EXPECT_EQ(failure_of([&] { unppm(payload(no_infos, codes), 12); }),
              "Invalid PPM block table: missing \"block_infos\"");

    RecordValue empty_infos = RecordMap{};
    empty_infos.add(RecordValue::text("num_blocks"), int64_t{1});
    empty_infos.add(RecordValue::text("block_infos"), RecordList{});
    // A block_infos list with no entries fails even though num_blocks says 1.
    EXPECT_THROW(unppm(payload(empty_infos, codes), 12), Error);

    RecordValue missing_key = RecordMap{};
    RecordValue info = RecordMap{};
    // A copy of the real block info with every key except mtf_len.
    const RecordValue& orig = real.at("block_infos").as_list().items[0];
    info.add(RecordValue::text("data_len"), orig.at("data_len"));
    info.add(RecordValue::text("model_info"), orig.at("model_info"));
    info.add(RecordValue::text("ppm_model"), orig.at("ppm_model"));
    missing_key.add(RecordValue::text("num_blocks"), int64_t{1});
    RecordList one_info;
    one_info.items.push_back(info);
    missing_key.add(RecordValue::text("block_infos"), one_info);
    EXPECT_EQ(failure_of([&] { unppm(payload(missing_key, codes), 12); }),
              "Invalid PPM block table: missing \"mtf_len\"");

    // More blocks announced than restored: the block stream runs out.
    RecordValue more = RecordMap{};
    more.add(RecordValue::text("num_blocks"), int64_t{3});
    more.add(RecordValue::text("block_infos"), real.at("block_infos"));
    // Three blocks are announced but only one info is given.
    EXPECT_THROW(unppm(payload(more, codes), 12), Error);

    // A decoded result longer than the entry is cut to it.
    EXPECT_EQ(unppm(good, 5), to_bytes("hello"));
}

}  // namespace
}  // namespace vyn
