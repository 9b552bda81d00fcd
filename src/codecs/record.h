// The tagged record encoding that carries codec models inside payloads
// (Huffman trees, arithmetic models, PPM block tables, pattern tables).
//
// A record is a postfix program over a value stack. Form 4 is framed (80 04,
// FRAME with the body length), uses TEXT8 and MEMO_NEXT; form 3 is unframed,
// always TEXT32 and numbered MEMO8/MEMO32. Texts repeated within one record
// are written as back-references to their memo slot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/bytes.h"

namespace vyn {

struct RecordValue;

struct RecordText {
    std::string text;
    bool operator==(const RecordText&) const = default;
};
struct RecordTuple {
    std::vector<RecordValue> items;  // 2 or 3 values
};
struct RecordList {
    std::vector<RecordValue> items;
};
struct RecordMap {
    std::vector<std::pair<RecordValue, RecordValue>> entries;  // insertion order
};

struct RecordValue {
    std::variant<int64_t, RecordText, Bytes, RecordTuple, RecordList, RecordMap> value;

    RecordValue() : value(int64_t{0}) {}
    RecordValue(int64_t v) : value(v) {}  // NOLINT: integers read naturally in model code
    RecordValue(RecordText v) : value(std::move(v)) {}
    RecordValue(Bytes v) : value(std::move(v)) {}
    RecordValue(RecordTuple v) : value(std::move(v)) {}
    RecordValue(RecordList v) : value(std::move(v)) {}
    RecordValue(RecordMap v) : value(std::move(v)) {}

    static RecordValue text(std::string s) { return RecordValue(RecordText{std::move(s)}); }

    bool is_int() const { return std::holds_alternative<int64_t>(value); }
    bool is_text() const { return std::holds_alternative<RecordText>(value); }
    bool is_bytes() const { return std::holds_alternative<Bytes>(value); }
    bool is_tuple() const { return std::holds_alternative<RecordTuple>(value); }
    bool is_list() const { return std::holds_alternative<RecordList>(value); }
    bool is_map() const { return std::holds_alternative<RecordMap>(value); }

    // Accessors throw vyn::Error naming `what` when the kind differs.
    int64_t as_int(std::string_view what = "value") const;
    const std::string& as_text(std::string_view what = "value") const;
    const Bytes& as_bytes(std::string_view what = "value") const;
    const RecordTuple& as_tuple(std::string_view what = "value") const;
    const RecordList& as_list(std::string_view what = "value") const;
    const RecordMap& as_map(std::string_view what = "value") const;

    // Map lookup by text key; throws vyn::Error when this is not a map or the
    // key is missing.
    const RecordValue& at(std::string_view key) const;
    // Appends an entry to a map value (the caller keeps keys unique).
    RecordValue& add(RecordValue key, RecordValue item);
};

Bytes record_encode(const RecordValue& value, int form);
RecordValue record_decode(ByteView record);

// The frame of the Huffman, arithmetic and PPM payloads: the record's length
// as u32 BE, the record, then the code bytes. begin_framed_payload returns the
// first two parts with room reserved for `code_size` more bytes.
Bytes begin_framed_payload(ByteView record, size_t code_size);
struct FramedPayload {
    RecordValue record;
    ByteView code;  // everything after the record
};
FramedPayload read_framed_payload(ByteView payload);

}  // namespace vyn
