/*
 * Tests the record codec, where record_encode writes a RecordValue tree of ints, texts, byte
 * strings, tuples, lists and maps in form 3 or 4, and record_decode parses those bytes back. Small
 * builders make values, same() compares them structurally, and expect_round_trip checks that
 * decoding and then re-encoding gives the exact bytes in both forms. The cases pin exact encodings
 * for Huffman tree records and pattern tables. They also cover the width boundaries of integers,
 * texts and lists, the switch of memo slot width at 256, inputs the reader accepts but the writer
 * never emits, many malformed records, and the limits on expansion and nesting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "codecs/record.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::hex;

RecordValue T(std::string s) { return RecordValue::text(std::move(s)); }
RecordValue I(int64_t v) { return RecordValue(v); }
RecordValue pair(RecordValue a, RecordValue b) {
    return RecordValue(RecordTuple{{std::move(a), std::move(b)}});
}
RecordValue triple(RecordValue a, RecordValue b, RecordValue c) {
    return RecordValue(RecordTuple{{std::move(a), std::move(b), std::move(c)}});
}
// A Huffman leaf is the tuple ("L", symbol) and an inner node is the triple ("I", left, right);
// the trees below are built only from these two shapes.
RecordValue leaf(int64_t s) { return pair(T("L"), I(s)); }
RecordValue node(RecordValue l, RecordValue r) { return triple(T("I"), std::move(l), std::move(r)); }
RecordValue map_of(std::vector<std::pair<RecordValue, RecordValue>> entries) {
    return RecordValue(RecordMap{std::move(entries)});
}

// Structural equality, so round trips can be checked without operator==.
bool same(const RecordValue& a, const RecordValue& b) {
    // Values of different alternatives never match, so below this point b holds the same kind as a
    // and can be read with the same accessor.
    if (a.value.index() != b.value.index()) return false;
    if (a.is_int()) return a.as_int() == b.as_int();
    if (a.is_text()) return a.as_text() == b.as_text();
    if (a.is_bytes()) return a.as_bytes() == b.as_bytes();
    // Shared by tuples and lists: both sizes must match, then the items are compared recursively
    // in order.
    auto same_items = [](const std::vector<RecordValue>& x, const std::vector<RecordValue>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i])) return false;
        return true;
    };
    if (a.is_tuple()) return same_items(a.as_tuple().items, b.as_tuple().items);
    if (a.is_list()) return same_items(a.as_list().items, b.as_list().items);
    // Any value that is not an int, text, byte string, tuple or list is handled as a map, and
    // entries are compared pairwise in order, so the same entries in another order count as
    // different.
    const auto& x = a.as_map().entries;
    const auto& y = b.as_map().entries;
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (!same(x[i].first, y[i].first) || !same(x[i].second, y[i].second)) return false;
    return true;
}

void expect_round_trip(const RecordValue& v) {
    for (int form : {3, 4}) {
        Bytes rec = record_encode(v, form);
        EXPECT_TRUE(same(record_decode(rec), v)) << "form " << form;
        // Re-encoding the decoded value must give the very same bytes, so a value has one encoding
        // per form whatever bytes it was read from.
        EXPECT_EQ(record_encode(record_decode(rec), form), rec) << "form " << form;
    }
}

TEST(Record, HuffmanTreeRecordOfAbc) {
    // The tree for "abc": 97 sits alone under the root, and 99 and 98 share the second node. The
    // map keeps its entry order, tree before padding.
    RecordValue v = map_of({{T("tree"), node(leaf(97), node(leaf(99), leaf(98)))}, {T("padding"), I(3)}});
    Bytes expected = hex(
        "80 04 95 36 00 00 00 00 00 00 00 7D 94 28 8C 04 74 72 65 65 94 8C 01 49 94 8C 01 4C 94"
        "4B 61 86 94 68 02 68 03 4B 63 86 94 68 03 4B 62 86 94 87 94 87 94"
        "8C 07 70 61 64 64 69 6E 67 94 4B 03 75 2E");
    // The literal's own length is checked first, so a mistyped hex string is reported apart from
    // an encoding mismatch.
    ASSERT_EQ(expected.size(), 65u);
    EXPECT_EQ(record_encode(v, 4), expected);
    RecordValue back = record_decode(expected);
    EXPECT_TRUE(same(back, v));
    // at() looks up a map value by its text key.
    EXPECT_EQ(back.at("padding").as_int(), 3);
}

TEST(Record, OneSymbolHuffmanRecord) {
    RecordValue v = map_of({{T("tree"), leaf(0x41)}, {T("padding"), I(4)}});
    EXPECT_EQ(record_encode(v, 4),
              hex("80 04 95 20 00 00 00 00 00 00 00 7D 94 28 8C 04 74 72 65 65 94 8C 01 4C 94 4B 41 86 94"
                  "8C 07 70 61 64 64 69 6E 67 94 4B 04 75 2E"));
}

TEST(Record, PatternTableForm3) {
    RecordValue v = map_of({{I(240), RecordValue(hex("61 62"))}, {I(241), RecordValue(hex("62 61"))}});
    Bytes expected = hex("80 03 7D 71 00 28 4B F0 43 02 61 62 71 01 4B F1 43 02 62 61 71 02 75 2E");
    ASSERT_EQ(expected.size(), 24u);
    EXPECT_EQ(record_encode(v, 3), expected);
    EXPECT_TRUE(same(record_decode(expected), v));
    // An empty map still takes its memo slot, with no run of entries.
    EXPECT_EQ(record_encode(map_of({}), 3), hex("80 03 7D 71 00 2E"));
}

TEST(Record, HuffmanRecordWith256LeavesIs2595Bytes) {
    // Any tree shape over 256 leaves gives the same length.
    std::vector<RecordValue> level;
    // The 256 leaves are paired level by level (256, 128, …, 2, 1). Each level has an even count
    // until the last, so level[i + 1] always exists.
    for (int s = 0; s < 256; ++s) level.push_back(leaf(s));
    while (level.size() > 1) {
        std::vector<RecordValue> up;
        for (size_t i = 0; i < level.size(); i += 2) up.push_back(node(level[i], level[i + 1]));
        level = std::move(up);
    }
    RecordValue v = map_of({{T("tree"), level[0]}, {T("padding"), I(0)}});
    Bytes rec = record_encode(v, 4);
    EXPECT_EQ(rec.size(), 2595u);
    EXPECT_TRUE(same(record_decode(rec), v));
}

TEST(Record, IntegerAndTextBoundaries) {
    // Each operand width is tested at its edges: one byte up to 255, two up to 65535, and four
    // signed little-endian bytes up to 2^31 − 1 and for −1. Beyond that comes a length byte and
    // minimal two's complement bytes, so 2^31 needs five, the fifth a zero that keeps the value
    // positive.
    struct Case {
        int64_t v;
        const char* bytes;
    } cases[] = {
        {0, "4B 00"},
        {255, "4B FF"},
        {256, "4D 00 01"},
        {65535, "4D FF FF"},
        {65536, "4A 00 00 01 00"},
        {2147483647, "4A FF FF FF 7F"},
        {2147483648LL, "8A 05 00 00 00 80 00"},
        {4294967295LL, "8A 05 FF FF FF FF 00"},
        {INT64_MAX, "8A 08 FF FF FF FF FF FF FF 7F"},
        {-1, "4A FF FF FF FF"},
        {INT64_MIN, "8A 08 00 00 00 00 00 00 00 80"},
    };
    for (const auto& c : cases) {
        // Each expected record is the form 3 header, the integer's own encoding and the single end
        // byte 0x2E.
        Bytes rec = hex("80 03");
        append(rec, hex(c.bytes));
        rec.push_back(0x2E);
        EXPECT_EQ(record_encode(I(c.v), 3), rec) << c.v;
        EXPECT_EQ(record_decode(rec).as_int(), c.v) << c.v;
    }

    std::string t255(255, 'x'), t256(256, 'x');
    Bytes r255 = record_encode(T(t255), 4), r256 = record_encode(T(t256), 4);
    // Form 4 records begin with 11 bytes (header plus frame), so the text's tag is at offset 11.
    // Up to 255 bytes it takes a one-byte length, and from 256 it takes a four-byte length.
    EXPECT_EQ(Bytes(r255.begin() + 11, r255.begin() + 13), hex("8C FF"));
    EXPECT_EQ(Bytes(r256.begin() + 11, r256.begin() + 16), hex("58 00 01 00 00"));
    EXPECT_EQ(record_encode(T("ab"), 3), hex("80 03 58 02 00 00 00 61 62 71 00 2E"));
    Bytes b256(256, 7);
    Bytes rb = record_encode(RecordValue(b256), 3);
    // In form 3 the byte string follows the 2-byte header directly, and 256 bytes already need a
    // four-byte length.
    EXPECT_EQ(Bytes(rb.begin() + 2, rb.begin() + 7), hex("42 00 01 00 00"));
    // The 255/256 edges and the empty text must also survive both forms.
    for (const auto& v : {T(t255), T(t256), RecordValue(b256), RecordValue(Bytes(255, 1)), T("")})
        expect_round_trip(v);
}

TEST(Record, ListRunsOfAThousand) {
    auto list_of = [](size_t n) {
        RecordList l;
        // Items cycle through 0..199, so each stays in the one-byte integer form of 2 bytes.
        for (size_t i = 0; i < n; ++i) l.items.push_back(I(static_cast<int64_t>(i % 200)));
        return RecordValue(std::move(l));
    };
    // No items need no run, one item is added on its own, and two or more go in a marked run.
    EXPECT_EQ(record_encode(list_of(0), 3), hex("80 03 5D 71 00 2E"));
    EXPECT_EQ(record_encode(list_of(1), 3), hex("80 03 5D 71 00 4B 00 61 2E"));
    EXPECT_EQ(record_encode(list_of(2), 3), hex("80 03 5D 71 00 28 4B 00 4B 01 65 2E"));

    Bytes r1000 = record_encode(list_of(1000), 3);
    // 2 header bytes, 3 for the list and its memo slot, 1 mark, 1000 items of 2 bytes, 1 byte
    // closing the run and 1 end byte.
    EXPECT_EQ(r1000.size(), 2 + 3 + 1 + 2000 + 1 + 1u);
    Bytes r1001 = record_encode(list_of(1001), 3);
    // One run of 1,000, then MARK, the last item (1000 % 200 = 0), LIST_ADD_MARKED.
    EXPECT_EQ(Bytes(r1001.end() - 6, r1001.end()), hex("65 28 4B 00 65 2E"));
    // The extra item costs a second mark, its own 2 bytes and a second byte closing the run.
    EXPECT_EQ(r1001.size(), r1000.size() + 4);
    // 2500 items give two full runs of 1000 and a final run of 500.
    for (size_t n : {0, 1, 2, 999, 1000, 1001, 2500}) expect_round_trip(list_of(n));
}

// The PPM block table: block 61's "ppm_model" map is the first value to take
// slot 256, so it is the first MEMO32; key words keep REF8.
TEST(Record, Memo32FromSlot256) {
    RecordList infos;
    // Every block has the same shape, so each key text is memoized once and later blocks only
    // reference it, while every new map still takes a fresh slot.
    for (int b = 0; b < 61; ++b) {
        RecordValue model = map_of({{T("freq"), map_of({{I(1), I(5)}})},
                                    {T("total"), I(5)},
                                    {T("precision"), I(32)},
                                    {T("len"), I(5)}});
        infos.items.push_back(map_of({{T("data_len"), I(3)},
                                      {T("model_info"), std::move(model)},
                                      {T("ppm_model"), map_of({{T("order"), I(0)}})},
                                      {T("mtf_len"), I(5)}}));
    }
    RecordValue table = map_of({{T("num_blocks"), I(61)}, {T("block_infos"), RecordValue(std::move(infos))}});
    Bytes rec = record_encode(table, 3);
    // REF8 to "ppm_model" (slot 13), MAP, MEMO32 256, and MEMO8 255 before it.
    Bytes memo32 = hex("68 0D 7D 72 00 01 00 00");
    Bytes memo255 = hex("71 FF");
    auto it = std::search(rec.begin(), rec.end(), memo32.begin(), memo32.end());
    ASSERT_NE(it, rec.end());
    // A MEMO8 for slot 255 must come before the MEMO32 for slot 256, so the wider form starts only
    // when the slot number needs it.
    EXPECT_NE(std::search(rec.begin(), it, memo255.begin(), memo255.end()), it);
    RecordValue back = record_decode(rec);
    EXPECT_TRUE(same(back, table));
    EXPECT_EQ(back.at("block_infos").as_list().items.size(), 61u);
}

TEST(Record, NestedValuesRoundTrip) {
    // inner is used twice and "a" repeats, so shared and memoized values are checked too; "é" is a
    // two-byte UTF-8 text.
    RecordValue inner = map_of({{I(3), RecordValue(RecordList{{T("a"), T("a"), RecordValue(hex("00 FF"))}})},
                                {T("k"), triple(I(1), I(70000), T("é"))}});
    expect_round_trip(map_of({{T("x"), inner}, {T("y"), RecordValue(RecordList{})}, {T("k"), inner}}));
    // Empty containers nested inside a list.
    expect_round_trip(RecordValue(RecordList{{map_of({}), RecordValue(RecordList{}), I(0)}}));
}

TEST(Record, ReaderAcceptsWhatTheWriterDoesNotUse) {
    struct Case {
        const char* bytes;
        int64_t want;
    } ints[] = {
        {"80 03 4B 05 2E FF FF", 5},                     // bytes after END are not read
        {"80 04 4B 05 2E", 5},                           // form 4 without FRAME
        {"80 03 95 02 00 00 00 00 00 00 00 4B 05 2E", 5},  // FRAME in form 3
        {"80 03 8A 00 2E", 0},
        {"80 03 8A 01 FF 2E", -1},
        {"80 03 8A 09 FF FF FF FF FF FF FF FF FF 2E", -1},
        {"80 03 8A 0A 01 00 00 00 00 00 00 00 00 00 2E", 1},
        {"80 04 4B 07 94 68 00 2E", 7},                  // REF to an integer
        {"80 03 4B 07 72 00 00 01 00 6A 00 00 01 00 2E", 7},
    };
    for (const auto& c : ints) EXPECT_EQ(record_decode(hex(c.bytes)).as_int(), c.want) << c.bytes;
    // The short text form is read in form 3 too.
    EXPECT_EQ(record_decode(hex("80 03 8C 02 68 69 2E")).as_text(), "hi");
}

TEST(Record, MalformedRecordsFailWithAMessage) {
    // Covers empty and cut headers, unknown forms and a second header, unknown tags, and operands
    // or lengths past the end. Further cases are misused stack items and marks, wrong container
    // kinds, odd key/value counts, byte string and list keys, empty memo or reference slots,
    // invalid UTF-8 and integers wider than 64 bits.
    const char* bad[] = {
        "", "80", "80 05 2E", "81 04 2E", "80 04", "80 03",
        "80 03 80 03 2E",              // FORM later
        "80 03 FF 2E",                 // unknown tag
        "80 03 4D 01",                 // operand cut short
        "80 03 58 05 00 00 00 61 2E",  // text past the end
        "80 03 43 05 61 2E",           // bytes past the end
        "80 04 95 10 00 00 00 00 00 00 00 4B 01 2E",  // frame past the end
        "80 03 2E",                    // END with nothing
        "80 03 4B 01 28 2E",           // END: the value is below the open mark
        "80 03 73 2E", "80 03 7D 4B 01 73 2E", "80 03 61 2E", "80 03 4B 01 86 2E",
        "80 03 4B 01 4B 01 87 2E",
        "80 03 4B 01 28 4B 02 86 2E",  // PAIR reaching below the mark
        "80 03 7D 4B 01 75 2E",        // MAP_ADD_MARKED without a mark
        "80 03 5D 4B 01 65 2E",        // LIST_ADD_MARKED without a mark
        "80 03 7D 28 28 4B 01 4B 02 75 2E",  // the map lies below a still open mark
        "80 03 28 4B 01 4B 02 75 2E",  // nothing to add to
        "80 03 5D 28 4B 01 4B 02 75 2E",  // MAP tag on a list
        "80 03 7D 4B 01 61 2E",        // LIST tag on a map
        "80 03 4B 01 4B 01 4B 02 73 2E",  // MAP_ADD_ONE on an integer
        "80 03 7D 28 4B 01 75 2E",     // odd number of values
        "80 03 7D 43 00 4B 01 73 2E",  // byte string key
        "80 03 7D 5D 4B 01 73 2E",     // list key
        "80 03 71 00 2E", "80 04 94 2E", "80 03 4B 01 28 94 2E",  // memo with nothing
        "80 03 68 00 2E", "80 03 4B 01 71 00 68 01 2E",   // empty slots
        "80 03 58 01 00 00 00 FF 71 00 2E",  // invalid UTF-8
        "80 03 8C 02 C3 28 2E",
        "80 03 8A 09 00 00 00 00 00 00 00 00 01 2E",  // wider than 64 bits
        "80 03 8A 09 00 00 00 00 00 00 00 80 00 2E",
        "80 03 8A 02 01",
    };
    for (const char* b : bad) {
        try {
            record_decode(hex(b));
            ADD_FAILURE() << "accepted: " << b;
        } catch (const Error& e) {
            // The test checks only that an Error with a message longer than five characters is
            // thrown, not its wording.
            EXPECT_GT(std::string(e.what()).size(), 5u) << b;
        }
    }
}

TEST(Record, TruncationAtEveryOffsetFails) {
    Bytes rec = hex(
        "80 04 95 36 00 00 00 00 00 00 00 7D 94 28 8C 04 74 72 65 65 94 8C 01 49 94 8C 01 4C 94"
        "4B 61 86 94 68 02 68 03 4B 63 86 94 68 03 4B 62 86 94 87 94 87 94"
        "8C 07 70 61 64 64 69 6E 67 94 4B 03 75 2E");
    // Every proper prefix must be rejected, from the empty one to the one just short of the end
    // byte, including those that stop right after a complete value.
    for (size_t n = 0; n < rec.size(); ++n) {
        EXPECT_THROW(record_decode(ByteView(rec).first(n)), Error) << n;
    }
}

// The given reason only has to appear somewhere in the error message.
void expect_failure(const Bytes& record, const std::string& reason) {
    try {
        record_decode(record);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
}

// Shared memo slots must not let a short record expand into a huge or deep tree.
TEST(Record, ExpansionAndNestingAreBounded) {
    // Each step pairs the previous value with itself: 2^60 leaves from 600 bytes.
    Bytes doubling = hex("80 03 4B 00 71 00");
    // Each step references slot i twice, pairs the two and memoizes the pair in slot i + 1, so
    // every slot holds twice the leaves of the slot before it. The decoder must stop on its value
    // count rather than build the tree.
    for (uint32_t i = 0; i < 60; ++i) {
        append(doubling, hex("6A"));
        put_u32le(doubling, i);
        append(doubling, hex("6A"));
        put_u32le(doubling, i);
        append(doubling, hex("86 72"));
        put_u32le(doubling, i + 1);
    }
    doubling.push_back(0x2E);
    expect_failure(doubling, "too many values");

    Bytes deep = hex("80 03 4B 00");
    // 3000 pairs, each wrapping the previous value, nest 3000 levels deep.
    for (int i = 0; i < 3000; ++i) append(deep, hex("4B 00 86"));
    deep.push_back(0x2E);
    expect_failure(deep, "deeper than");

    Bytes lists = hex("80 03");
    // After 3000 empty lists are opened, each of the 2999 single adds puts the top list into the
    // one below it.
    for (int i = 0; i < 3000; ++i) append(lists, hex("5D"));
    for (int i = 0; i < 2999; ++i) append(lists, hex("61"));
    lists.push_back(0x2E);
    expect_failure(lists, "deeper than");

    // A long text referenced many times costs its bytes each time.
    Bytes texts = hex("80 03 5D 28 58 FF FF 00 00");
    texts.insert(texts.end(), 0xFFFF, 'a');
    append(texts, hex("71 00"));
    for (int i = 0; i < 20000; ++i) append(texts, hex("68 00"));
    append(texts, hex("65 2E"));
    expect_failure(texts, "too many bytes");

    // A map that holds itself: the shared memo slot makes a cycle.
    expect_failure(hex("80 03 7D 71 00 4B 01 68 00 73 2E"), "too many values");
}

TEST(Record, Accessors) {
    RecordValue m = map_of({});
    // add works on a map value and takes keys of any kind.
    m.add(T("a"), I(1));
    m.add(I(2), T("two"));
    // The name passed to as_int is used in the error message when the kind is wrong.
    EXPECT_EQ(m.at("a").as_int("a"), 1);
    EXPECT_THROW(m.at("b"), Error);
    EXPECT_THROW(I(1).at("a"), Error);
    EXPECT_THROW(I(1).add(T("a"), I(1)), Error);
    EXPECT_THROW(m.at("a").as_text("a"), Error);
    try {
        m.as_list("block_infos");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "block_infos is not a list");
    }
    // A one-item tuple cannot be encoded, and form 2 is refused.
    EXPECT_THROW(record_encode(RecordValue(RecordTuple{{I(1)}}), 4), Error);
    EXPECT_THROW(record_encode(I(1), 2), Error);
}

}  // namespace
}  // namespace vyn
