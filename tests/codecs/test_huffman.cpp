/*
 * Tests the Huffman codec. huffman_encode builds a tree from byte counts and returns the code
 * bytes, the root, and a record holding the serialized tree plus the count of padding bits. Tree
 * nodes are tuples tagged "L" (leaf, symbol) or "I" (inner, left, right). HuffmanCompressor frames
 * the record behind a 4-byte big-endian length, followed by the code. The helpers build trees and
 * records by hand, so decoding can be driven with exact, long-code or malformed input. Exact
 * bytes, tie-breaking, the output bound, leftover bits and a shared-subtree record are all
 * checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "codecs/huffman.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::hex;

// The record bytes "abc" must produce; WorkedExampleAbc places them between the length prefix and
// the code byte.
const char* ABC_RECORD =
    "80 04 95 36 00 00 00 00 00 00 00 7D 94 28 8C 04 74 72 65 65 94 8C 01 49 94 8C 01 4C 94"
    "4B 61 86 94 68 02 68 03 4B 63 86 94 68 03 4B 62 86 94 87 94 87 94"
    "8C 07 70 61 64 64 69 6E 67 94 4B 03 75 2E";

RecordValue T(std::string s) { return RecordValue::text(std::move(s)); }
RecordValue leaf(int64_t s) { return RecordValue(RecordTuple{{T("L"), RecordValue(s)}}); }
RecordValue inner(RecordValue l, RecordValue r) {
    return RecordValue(RecordTuple{{T("I"), std::move(l), std::move(r)}});
}
// Keys go in the order tree, then padding, matching the encoder so record_encode output compares
// byte for byte.
RecordValue tree_record(RecordValue tree, int64_t padding) {
    RecordValue m = RecordValue(RecordMap{});
    m.add(T("tree"), std::move(tree));
    m.add(T("padding"), RecordValue(padding));
    return m;
}
Bytes payload_of(const RecordValue& record, ByteView code) {
    Bytes rec = record_encode(record, 4);
    Bytes out;
    put_u32be(out, static_cast<uint32_t>(rec.size()));
    append(out, rec);
    append(out, code);
    return out;
}

// A chain: symbol k < 255 is k ones and a zero, symbol 255 is 255 ones.
RecordValue chain_tree(int leaves) {
    RecordValue t = leaf(leaves - 1);
    for (int s = leaves - 2; s >= 0; --s) t = inner(leaf(s), std::move(t));
    return t;
}

// Also checks that compressing the same data twice gives identical bytes.
void expect_round_trip(const Bytes& data) {
    Bytes payload = HuffmanCompressor::compress(data);
    EXPECT_EQ(HuffmanCompressor::decompress(payload, data.size()), data) << data.size();
    EXPECT_EQ(HuffmanCompressor::compress(data), payload);
}

// The expected payload is the 4-byte prefix, the record and one code byte, 70 bytes in all.
TEST(Huffman, WorkedExampleAbc) {
    Bytes payload = HuffmanCompressor::compress(to_bytes("abc"));
    Bytes expected = hex("00 00 00 41");
    append(expected, hex(ABC_RECORD));
    expected.push_back(0x70);
    ASSERT_EQ(expected.size(), 70u);
    EXPECT_EQ(payload, expected);
    EXPECT_EQ(HuffmanCompressor::decompress(payload, 3), to_bytes("abc"));
}

// Four equal counts: the heap yields c, a, then d, b, so the codes are
// c=00 a=01 d=10 b=11 and "abcd" packs to 01 11 00 10.
TEST(Huffman, EqualCountsFollowTheHeapRules) {
    HuffmanEncoded enc = huffman_encode(to_bytes("abcd"));
    EXPECT_EQ(enc.code, hex("72"));
    EXPECT_EQ(record_encode(enc.record, 4),
              record_encode(tree_record(inner(inner(leaf('c'), leaf('a')), inner(leaf('d'), leaf('b'))), 0), 4));
    // The root's freq is the input length. A symbol absent from the input gets length 0 in the
    // table, and bit(0) is the first bit written.
    ASSERT_TRUE(enc.root);
    EXPECT_EQ(enc.root->freq, 4u);
    huffman::CodeTable table = huffman::build_code_table(*enc.root);
    EXPECT_EQ(table['c'].length, 2u);
    EXPECT_EQ(table['b'].bit(0), 1);
    EXPECT_EQ(table['b'].bit(1), 1);
    EXPECT_EQ(table['x'].length, 0u);
}

// A single leaf gets a one-bit code: eight symbols fill exactly one byte with padding 0, and four
// fill half of one.
TEST(Huffman, SingleSymbolInputs) {
    Bytes four = to_bytes("AAAA");
    Bytes payload = HuffmanCompressor::compress(four);
    Bytes expected = hex(
        "00 00 00 2B 80 04 95 20 00 00 00 00 00 00 00 7D 94 28 8C 04 74 72 65 65 94 8C 01 4C 94 4B 41 86 94"
        "8C 07 70 61 64 64 69 6E 67 94 4B 04 75 2E 00");
    EXPECT_EQ(payload, expected);
    EXPECT_EQ(HuffmanCompressor::decompress(payload, 4), four);

    Bytes eight(8, 'A');
    HuffmanEncoded enc = huffman_encode(eight);
    EXPECT_EQ(enc.code, hex("00"));
    EXPECT_EQ(enc.record.at("padding").as_int(), 0);
    EXPECT_EQ(HuffmanCompressor::decompress(HuffmanCompressor::compress(eight), 8), eight);
}

TEST(Huffman, EmptyInputAndPayload) {
    EXPECT_TRUE(HuffmanCompressor::compress({}).empty());
    EXPECT_TRUE(HuffmanCompressor::decompress({}, 0).empty());
    // No symbols means no tree: build_huffman_tree returns an empty pointer, and compress returns
    // an empty payload.
    EXPECT_FALSE(huffman::build_huffman_tree({}));
}

TEST(Huffman, AllByteValuesGiveA2595ByteRecord) {
    Bytes data;
    for (int rep = 0; rep < 3; ++rep)
        for (int s = 0; s < 256; ++s) data.push_back(static_cast<uint8_t>((s * 7 + rep) & 0xFF));
    Bytes payload = HuffmanCompressor::compress(data);
    ByteReader in(payload);
    EXPECT_EQ(in.u32be(), 2595u);
    expect_round_trip(data);
}

TEST(Huffman, RoundTrips) {
    Bytes skewed;
    for (int i = 0; i < 5000; ++i) skewed.push_back(static_cast<uint8_t>(i % 97 == 0 ? i % 13 : 0));
    // Counts 1, 1, 2, 3, 5, 8 ... give codes of up to 24 bits.
    Bytes fib;
    uint64_t a = 1, b = 1;
    for (int s = 0; s < 25; ++s) {
        // Symbol s appears a times, following the Fibonacci counts. The rarest symbol, 0, ends up
        // 24 levels deep.
        fib.insert(fib.end(), a, static_cast<uint8_t>(s));
        uint64_t c = a + b;
        a = b;
        b = c;
    }
    for (const Bytes& data : {to_bytes("a"), to_bytes("ab"), to_bytes("zz"), Bytes(1000, 0), skewed, fib,
                              test::random_bytes(100000, 1), test::sample_text(200000, 2)}) {
        expect_round_trip(data);
    }
    HuffmanEncoded enc = huffman_encode(fib);
    EXPECT_EQ(huffman::build_code_table(*enc.root)[0].length, 24u);
}

// Codes of up to 255 bits decode through the fallback walk and pack through
// the long-code path.
TEST(Huffman, LongCodesUpTo255Bits) {
    const RecordValue tree = chain_tree(256);
    auto root = huffman::deserialize_tree(tree);
    huffman::CodeTable table = huffman::build_code_table(*root);
    // The last inner node splits 254 from 255, so both take 255 bits; symbol 10 takes ten ones and
    // a zero.
    EXPECT_EQ(table[255].length, 255u);
    EXPECT_EQ(table[254].length, 255u);
    EXPECT_EQ(table[10].length, 11u);

    Bytes data;
    // 37 is odd, so the 600 values cycle through all 256 symbols, and 255 is appended at the end.
    for (int i = 0; i < 600; ++i) data.push_back(static_cast<uint8_t>((i * 37) % 256));
    data.push_back(255);
    Bytes code = huffman_pack(data, table);
    uint64_t bits = 0;
    for (uint8_t s : data) bits += table[s].length;
    ASSERT_EQ(code.size(), (bits + 7) / 8);
    // Spot-check symbol 12 at the front: twelve 1 bits and a 0.
    Bytes head = huffman_pack(Bytes{12}, table);
    // Thirteen bits, 1111 1111 1111 0, padded with zeros to two bytes.
    EXPECT_EQ(head, hex("FF F0"));

    // Padding completes the last byte: for example, bits%8 = 5 gives 3, and 0 gives 0.
    const int64_t pad = static_cast<int64_t>((8 - bits % 8) % 8);
    EXPECT_EQ(HuffmanCompressor::decompress(payload_of(tree_record(tree, pad), code), data.size()), data);
    EXPECT_EQ(huffman::serialize_tree(*root).as_tuple().items.size(), 3u);
}

TEST(Huffman, OutputIsBoundedByMaxOutput) {
    Bytes abc = HuffmanCompressor::compress(to_bytes("abc"));
    // The bound counts symbols: "abc" under a bound of 2, or "AAAA" under 3, must throw.
    EXPECT_THROW(HuffmanCompressor::decompress(abc, 2), Error);
    Bytes four = HuffmanCompressor::compress(to_bytes("AAAA"));
    EXPECT_THROW(HuffmanCompressor::decompress(four, 3), Error);
    // A one-leaf tree over 1 MiB of code bytes would expand to 8 Mi symbols.
    Bytes big = payload_of(tree_record(leaf(1), 0), Bytes(1 << 20, 0));
    // 2^20 code bytes at one bit per symbol would yield 8,388,608 symbols, far over 1000, so
    // decompress must throw.
    EXPECT_THROW(HuffmanCompressor::decompress(big, 1000), Error);
}

TEST(Huffman, LeftoverBitsAndPadding) {
    // a=0 c=10 b=11; the bits 0 1 leave an incomplete code, which is ignored.
    RecordValue rec = tree_record(inner(leaf('a'), inner(leaf('c'), leaf('b'))), 6);
    EXPECT_EQ(HuffmanCompressor::decompress(payload_of(rec, hex("40")), 10), to_bytes("a"));
    // Padding 7 of 8 bits leaves the single bit 1: nothing complete.
    rec = tree_record(inner(leaf('a'), inner(leaf('c'), leaf('b'))), 7);
    EXPECT_EQ(HuffmanCompressor::decompress(payload_of(rec, hex("80")), 10), Bytes{});
    // Padding larger than the bits present leaves no bits.
    rec = tree_record(leaf('a'), 5);
    // Padding 5 with no code bytes leaves no bits at all, and the result is empty without an
    // error.
    EXPECT_EQ(HuffmanCompressor::decompress(payload_of(rec, {}), 10), Bytes{});
}

TEST(Huffman, MalformedPayloadsFail) {
    auto ok_tree = inner(leaf(1), leaf(2));
    RecordValue no_tree = RecordValue(RecordMap{});
    no_tree.add(T("padding"), RecordValue(int64_t{0}));
    RecordValue no_padding = RecordValue(RecordMap{});
    no_padding.add(T("tree"), ok_tree);
    // Covers missing keys, padding outside 0..7, a node that is not a tuple, an inner node with
    // one child, symbols outside 0..255 or non-integer, a 257-leaf chain whose codes would reach
    // 256 bits, and a list where a map is expected.
    const RecordValue bad_records[] = {
        no_tree,
        no_padding,
        tree_record(ok_tree, 8),
        tree_record(ok_tree, -1),
        tree_record(RecordValue(int64_t{3}), 0),                      // not a tuple
        tree_record(RecordValue(RecordTuple{{T("I"), leaf(1)}}), 0),  // internal node without right
        tree_record(inner(leaf(256), leaf(1)), 0),                    // symbol out of range
        tree_record(inner(leaf(-1), leaf(1)), 0),
        tree_record(inner(leaf(1), RecordValue(RecordTuple{{T("L"), T("x")}})), 0),
        tree_record(chain_tree(257), 0),                              // 257 leaves, depth 256
        tree_record(RecordValue(RecordList{}), 0),
    };
    for (const auto& rec : bad_records) {
        EXPECT_THROW(HuffmanCompressor::decompress(payload_of(rec, hex("55 55")), 100), Error);
    }
    // Too short for the prefix, a zero-length record, and a prefix far larger than the bytes that
    // follow.
    EXPECT_THROW(HuffmanCompressor::decompress(hex("00 00"), 100), Error);
    EXPECT_THROW(HuffmanCompressor::decompress(hex("00 00 00 00 55"), 100), Error);
    EXPECT_THROW(HuffmanCompressor::decompress(hex("FF FF FF FF 80 04"), 100), Error);

    // A record cut anywhere fails; with the record whole and no code bytes
    // the result is simply empty.
    Bytes abc = HuffmanCompressor::compress(to_bytes("abc"));
    // Every cut from 1 up to size-2 lands in the prefix or record and must throw; size-1 drops
    // only the single code byte.
    for (size_t n = 1; n < abc.size() - 1; ++n) {
        EXPECT_THROW(HuffmanCompressor::decompress(ByteView(abc).first(n), 3), Error) << n;
    }
    EXPECT_TRUE(HuffmanCompressor::decompress(ByteView(abc).first(abc.size() - 1), 3).empty());
}

// Shared subtrees through memo references: a 600-byte record that would name
// 2^40 nodes.
TEST(Huffman, SharedSubtreesAreBounded) {
    Bytes rec = hex("80 03 7D 28 58 04 00 00 00 74 72 65 65 8C 01 4C 4B 01 86 71 00");
    // Each pass writes index i twice and then i+1. This is how 40 passes reach the 2^40 nodes
    // named above, and decompress must throw rather than expand them.
    for (uint32_t i = 0; i < 40; ++i) {
        append(rec, hex("8C 01 49 6A"));
        put_u32le(rec, i);
        append(rec, hex("6A"));
        put_u32le(rec, i);
        append(rec, hex("87 72"));
        put_u32le(rec, i + 1);
    }
    append(rec, hex("8C 07 70 61 64 64 69 6E 67 4B 00 75 2E"));
    Bytes payload;
    put_u32be(payload, static_cast<uint32_t>(rec.size()));
    append(payload, rec);
    payload.push_back(0);
    EXPECT_THROW(HuffmanCompressor::decompress(payload, 100), Error);
}

}  // namespace
}  // namespace vyn
