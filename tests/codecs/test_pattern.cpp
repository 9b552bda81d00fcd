// Pattern substitution: the worked table rows, tie rules against a naive
// insertion-ordered count, the replacement scan, and the PATTERN_LZMA payload.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "codecs/pattern_subst.h"
#include "codecs/record.h"
#include "codecs/s_lzma.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::failure_of;

using test::hex;
using test::random_bytes;
using test::sample_text;

// The definition: every substring counted in first-insertion order, then a
// stable sort by count.
std::vector<Bytes> naive_top(ByteView d, size_t minlen, size_t maxlen, size_t topn) {
    std::vector<std::pair<Bytes, size_t>> counted;
    std::map<Bytes, size_t> where;
    for (size_t l = minlen; l <= maxlen; ++l) {
        for (size_t i = 0; i + l <= d.size(); ++i) {
            Bytes key(d.begin() + i, d.begin() + i + l);
            auto [it, fresh] = where.emplace(key, counted.size());
            if (fresh) counted.emplace_back(key, 0);
            ++counted[it->second].second;
        }
    }
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<Bytes> top;
    for (size_t i = 0; i < counted.size() && i < topn; ++i) top.push_back(counted[i].first);
    return top;
}

std::vector<Bytes> patterns_of(const SubstTable& t) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].first, 240 + i);
        out.push_back(t[i].second);
    }
    return out;
}

TEST(PatternEncode, WorkedRows) {
    struct Case {
        const char* input;
        std::vector<const char*> table;
        Bytes substituted;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"q", {}, to_bytes("q")},
        {"ab", {"ab"}, {240}},
        {"abab", {"ab", "ba", "aba", "bab", "abab"}, {240, 240}},
        {"aaaa", {"aa", "aaa", "aaaa"}, {240, 240}},
        {"abcabcabc", {"ab", "bc", "abc", "ca", "bca", "cab", "abca", "bcab"}, {240, 243, 241, 240, 99}},
        {"the cat and the hat",
         {"th", "he", "e ", "at", "the", "he ", "the ", " c"},
         {240, 242, 99, 243, 32, 97, 110, 100, 32, 240, 242, 104, 243}},
    };
    for (const Case& c : cases) {
        PatternResult r = pattern_encode(to_bytes(c.input));
        std::vector<Bytes> want;
        for (const char* p : c.table) want.push_back(to_bytes(p));
        EXPECT_EQ(patterns_of(r.subst_table), want) << c.input;
        EXPECT_EQ(r.substituted, c.substituted) << c.input;
        EXPECT_EQ(pattern_decode(r.substituted, r.subst_table), to_bytes(c.input)) << c.input;
    }
}

// Inputs built for ties: small alphabets, repeated words, runs.
TEST(PatternEncode, SelectionMatchesNaiveCounting) {
    std::mt19937 rng(3);
    struct Shape {
        int alphabet;
        size_t max_len;
        size_t minlen, maxlen, topn;
    };
    const Shape shapes[] = {{1, 20, 2, 8, 8},  {2, 60, 2, 8, 8}, {3, 80, 2, 8, 8},
                            {5, 120, 2, 8, 8}, {26, 200, 2, 8, 8}, {256, 50, 2, 8, 8},
                            {3, 60, 1, 4, 16}, {2, 60, 3, 12, 5}};
    for (const Shape& s : shapes) {
        for (int trial = 0; trial < 150; ++trial) {
            Bytes in(rng() % s.max_len);
            for (auto& b : in) b = static_cast<uint8_t>(s.alphabet == 256 ? rng() : 'a' + rng() % s.alphabet);
            if (trial % 3 == 0 && !in.empty()) {  // a periodic input
                Bytes word(in.begin(), in.begin() + 1 + rng() % std::min<size_t>(in.size(), 5));
                in.clear();
                for (int r = 0; r < 7; ++r) append(in, word);
            }
            PatternResult r = pattern_encode(in, s.minlen, s.maxlen, s.topn);
            ASSERT_EQ(patterns_of(r.subst_table), naive_top(in, s.minlen, s.maxlen, s.topn))
                << "alphabet " << s.alphabet << " length " << in.size();
        }
    }
}

TEST(PatternEncode, ReplacementTakesFirstCodeThatFits) {
    // "abcabcabc" ends with "abc" although "abca" is also in the table: a
    // pattern running past the end does not match.
    PatternResult r = pattern_encode(to_bytes("xyxyx"));
    EXPECT_EQ(patterns_of(r.subst_table).front(), to_bytes("xy"));
    EXPECT_EQ(r.substituted.back(), 'x');
    Bytes text = sample_text(20000, 8);
    PatternResult t = pattern_encode(text);
    EXPECT_EQ(t.subst_table.size(), 8u);
    EXPECT_LT(t.substituted.size(), text.size());
    EXPECT_EQ(pattern_decode(t.substituted, t.subst_table), text);
    EXPECT_EQ(pattern_decode(t.substituted, t.subst_table, 100), Bytes(text.begin(), text.begin() + 100));
}

TEST(PatternEncode, LargeInputMatchesNaiveTopOnSample) {
    // 1 MiB of text: compare with a naive count over a prefix where the two
    // agree by construction, and check the round trip of the whole.
    Bytes text = sample_text(1048576, 9);
    PatternResult r = pattern_encode(text);
    EXPECT_EQ(pattern_decode(r.substituted, r.subst_table), text);
    Bytes head(text.begin(), text.begin() + 3000);
    EXPECT_EQ(patterns_of(pattern_encode(head).subst_table), naive_top(head, 2, 8, 8));
}

TEST(PatternLzma, PayloadRoundTrips) {
    for (const Bytes& in : {Bytes{}, to_bytes("a"), to_bytes("the cat and the hat"),
                            sample_text(50000, 10), Bytes(8192, 'z')}) {
        Bytes p = pattern_lzma_compress(in);
        ByteReader r(p);
        uint32_t t = r.u32le();
        RecordValue table = record_decode(r.bytes(t));
        EXPECT_TRUE(table.is_map());
        uint32_t s = r.u32le();
        r.skip(s);
        EXPECT_TRUE(r.at_end());
        EXPECT_EQ(pattern_lzma_decompress(p, static_cast<uint32_t>(in.size())), in);
    }
}

TEST(PatternLzma, PayloadLayoutForAWorkedRow) {
    Bytes in = to_bytes("the cat and the hat");
    PatternResult pr = pattern_encode(in);
    RecordValue map = RecordMap{};
    for (const auto& [code, pattern] : pr.subst_table) map.add(int64_t{code}, pattern);
    Bytes table = record_encode(map, 3);
    Bytes stream = LZMACompressor::compress(pr.substituted, 9);
    Bytes want;
    put_u32le(want, static_cast<uint32_t>(table.size()));
    append(want, table);
    put_u32le(want, static_cast<uint32_t>(stream.size()));
    append(want, stream);
    EXPECT_EQ(pattern_lzma_compress(in), want);
    // Expanded bytes are cut to the entry's size; substituted bytes longer
    // than the entry cannot come from the writer and are refused.
    EXPECT_EQ(pattern_lzma_decompress(want, 15), to_bytes("the cat and the"));
    EXPECT_EQ(pattern_lzma_decompress(want, 40), in);
    EXPECT_THROW(pattern_lzma_decompress(want, 12), Error);
}

// An input that holds a code its own table assigns would not restore, so the
// candidate is refused instead of stored.
TEST(PatternLzma, RefusesInputHoldingItsOwnCodes) {
    Bytes in = to_bytes("abababab");
    in.push_back(241);
    EXPECT_EQ(failure_of([&] { pattern_lzma_compress(in); }),
              "input holds byte 241, which its pattern table assigns as a code");
    // Codes beyond the table's size are ordinary bytes.
    Bytes ok = to_bytes("ab");
    ok.push_back(250);
    EXPECT_EQ(pattern_lzma_decompress(pattern_lzma_compress(ok), 3), ok);
    Bytes all = random_bytes(3000, 11);
    EXPECT_THROW(pattern_lzma_compress(all), Error);
}

TEST(PatternLzma, MalformedPayloadsFail) {
    Bytes good = pattern_lzma_compress(to_bytes("the cat and the hat"));
    for (size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_THROW(pattern_lzma_decompress(ByteView(good).first(cut), 19), Error) << cut;
    }
    Bytes lying = good;
    lying[0] = 0xFF, lying[3] = 0x7F;
    EXPECT_THROW(pattern_lzma_decompress(lying, 19), Error);

    // A table that is not a map of numbers to byte strings.
    auto with_table = [](const RecordValue& v) {
        Bytes t = record_encode(v, 3);
        Bytes p;
        put_u32le(p, static_cast<uint32_t>(t.size()));
        append(p, t);
        Bytes s = LZMACompressor::compress(to_bytes("x"), 9);
        put_u32le(p, static_cast<uint32_t>(s.size()));
        append(p, s);
        return p;
    };
    RecordValue text_values = RecordMap{};
    text_values.add(int64_t{240}, RecordValue::text("ab"));
    EXPECT_THROW(pattern_lzma_decompress(with_table(text_values), 10), Error);
    EXPECT_THROW(pattern_lzma_decompress(with_table(RecordList{}), 10), Error);
    RecordValue empty = RecordMap{};
    EXPECT_EQ(pattern_lzma_decompress(with_table(empty), 10), to_bytes("x"));

    // The table is read before the stream: a bad stream behind a good table
    // reports the LZMA failure.
    Bytes short_stream;
    Bytes t = record_encode(empty, 3);
    put_u32le(short_stream, static_cast<uint32_t>(t.size()));
    append(short_stream, t);
    put_u32le(short_stream, 3);
    append(short_stream, hex("5D 00 00"));
    EXPECT_EQ(failure_of([&] { pattern_lzma_decompress(short_stream, 10); }),
              "Invalid LZMA data: too short");
}

}  // namespace
}  // namespace vyn
