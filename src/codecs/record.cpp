// Tagged record encoding: writer and hostile-input reader.
//
// The reader runs the postfix program on a stack of indices into a node
// arena. Texts and byte strings stay views into the record until the end, and
// memo slots share nodes instead of copying them, so each tag costs O(1)
// whatever the record does with back-references. The value tree is only
// materialised at END, under two bounds: a nesting depth (the destructor and
// every consumer walk trees recursively) and a budget of values and string
// bytes proportional to the record length (back-references to containers
// could otherwise expand a small record into a huge or cyclic tree).
#include "codecs/record.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "common/utf8.h"

namespace vyn {

namespace {

// Each tag is one byte of the record's postfix program; the reader's step dispatches on these
// values and rejects any other byte with its hex value and offset.
enum Tag : uint8_t {
    TAG_FORM = 0x80,
    TAG_FRAME = 0x95,
    TAG_END = 0x2E,
    TAG_MAP = 0x7D,
    TAG_LIST = 0x5D,
    TAG_MARK = 0x28,
    TAG_MAP_ADD_ONE = 0x73,
    TAG_MAP_ADD_MARKED = 0x75,
    TAG_LIST_ADD_ONE = 0x61,
    TAG_LIST_ADD_MARKED = 0x65,
    TAG_PAIR = 0x86,
    TAG_TRIPLE = 0x87,
    TAG_UINT8 = 0x4B,
    TAG_UINT16 = 0x4D,
    TAG_INT32 = 0x4A,
    TAG_INT_LONG = 0x8A,
    TAG_TEXT8 = 0x8C,
    TAG_TEXT32 = 0x58,
    TAG_BYTES8 = 0x43,
    TAG_BYTES32 = 0x42,
    TAG_MEMO_NEXT = 0x94,
    TAG_MEMO8 = 0x71,
    TAG_MEMO32 = 0x72,
    TAG_REF8 = 0x68,
    TAG_REF32 = 0x6A,
};

// Lists and maps are written in runs of this many items.
constexpr size_t RUN_LENGTH = 1000;

// Deeper than any record of the system (a Huffman tree of 255 levels inside
// its map), shallow enough for recursive walks of the decoded tree.
constexpr size_t MAX_DEPTH = 600;

// ---------------------------------------------------------------- writer

class Writer {
public:
    // The form (3 or 4, checked by record_encode) decides how texts are tagged and whether memo
    // slots are numbered explicitly or implicitly.
    explicit Writer(int form) : form_(form) {}

    // Dispatches on the variant's alternative to the matching write overload; containers and
    // tuples call back here for their items, so the writer recurses as deep as the value nests.
    void value(const RecordValue& v) {
        std::visit([this](const auto& x) { write(x); }, v.value);
    }

    // record_encode writes the form header, the optional frame field and END around what value
    // appends here.
    Bytes out;

private:
    // Picks the shortest tag: 0..255 takes UINT8, 256..65535 takes UINT16 (300 becomes 4D 2C 01),
    // other values in the 32-bit range, negatives included, take INT32, and the rest take
    // INT_LONG. Integers never take a memo slot.
    void write(int64_t v) {
        if (v >= 0 && v <= 0xFF) {
            put_u8(out, TAG_UINT8);
            put_u8(out, static_cast<uint8_t>(v));
        } else if (v >= 0 && v <= 0xFFFF) {
            put_u8(out, TAG_UINT16);
            put_u16le(out, static_cast<uint16_t>(v));
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            put_u8(out, TAG_INT32);
            put_u32le(out, static_cast<uint32_t>(static_cast<int32_t>(v)));
        } else {
            // Shortest two's complement form whose top bit carries the sign.
            auto u = static_cast<uint64_t>(v);
            // Values reaching here lie outside the 32-bit range, so n ends at 5 or more: 2^32
            // needs five bytes because the five-byte range is -2^39..2^39-1. The bytes follow
            // least significant first, which read_long reverses.
            uint8_t n = 1;
            while (n < 8) {
                int64_t lo = -(int64_t{1} << (8 * n - 1));
                int64_t hi = (int64_t{1} << (8 * n - 1)) - 1;
                if (v >= lo && v <= hi) break;
                ++n;
            }
            put_u8(out, TAG_INT_LONG);
            put_u8(out, n);
            for (uint8_t i = 0; i < n; ++i) put_u8(out, static_cast<uint8_t>(u >> (8 * i)));
        }
    }

    // Texts alone are deduplicated: a text already written becomes a REF to the slot it was
    // memoised in, so a map key repeated across many entries costs a few bytes after its first
    // use.
    void write(const RecordText& t) {
        auto it = texts_.find(t.text);
        if (it != texts_.end()) {
            ref(it->second);
            return;
        }
        // Form 3 has no TEXT8, so even short texts take the four-byte length there.
        if (form_ == 4 && t.text.size() <= 0xFF) {
            put_u8(out, TAG_TEXT8);
            put_u8(out, static_cast<uint8_t>(t.text.size()));
        } else {
            put_u8(out, TAG_TEXT32);
            put_u32le(out, checked_u32(t.text.size(), "text"));
        }
        // The raw bytes go out unchecked; the reader rejects text that is not UTF-8.
        out.insert(out.end(), t.text.begin(), t.text.end());
        texts_.emplace(t.text, memo());
    }

    // Byte strings are never looked up again, but each still takes a memo slot so that the
    // writer's slot numbers stay in step with the reader's count of stored slots.
    void write(const Bytes& b) {
        if (b.size() <= 0xFF) {
            put_u8(out, TAG_BYTES8);
            put_u8(out, static_cast<uint8_t>(b.size()));
        } else {
            put_u8(out, TAG_BYTES32);
            put_u32le(out, checked_u32(b.size(), "byte string"));
        }
        append(out, b);
        memo();
    }

    // Postfix: the items are written first and PAIR or TRIPLE then gathers them from the stack;
    // only those two sizes have a tag, so any other size throws.
    void write(const RecordTuple& t) {
        if (t.items.size() != 2 && t.items.size() != 3) {
            throw Error("cannot write a tuple of " + std::to_string(t.items.size()) + " values");
        }
        for (const auto& item : t.items) value(item);
        put_u8(out, t.items.size() == 2 ? TAG_PAIR : TAG_TRIPLE);
        memo();
    }

    // The memo comes right after LIST, so the slot names the container itself while items are
    // still being added. An empty list is just LIST and its memo; one item uses LIST_ADD_ONE; two
    // or more go in MARK ... LIST_ADD_MARKED runs of RUN_LENGTH, so 2500 items make runs of 1000,
    // 1000 and 500.
    void write(const RecordList& l) {
        put_u8(out, TAG_LIST);
        memo();
        const size_t n = l.items.size();
        if (n == 1) {
            value(l.items[0]);
            put_u8(out, TAG_LIST_ADD_ONE);
            return;
        }
        for (size_t start = 0; start < n && n >= 2; start += RUN_LENGTH) {
            put_u8(out, TAG_MARK);
            for (size_t i = start; i < std::min(n, start + RUN_LENGTH); ++i) value(l.items[i]);
            put_u8(out, TAG_LIST_ADD_MARKED);
        }
    }

    // Same layout as lists, with each entry written as key then value, so a run of 1000 entries
    // puts 2000 values above its mark.
    void write(const RecordMap& m) {
        put_u8(out, TAG_MAP);
        memo();
        const size_t n = m.entries.size();
        if (n == 1) {
            value(m.entries[0].first);
            value(m.entries[0].second);
            put_u8(out, TAG_MAP_ADD_ONE);
            return;
        }
        for (size_t start = 0; start < n && n >= 2; start += RUN_LENGTH) {
            put_u8(out, TAG_MARK);
            for (size_t i = start; i < std::min(n, start + RUN_LENGTH); ++i) {
                value(m.entries[i].first);
                value(m.entries[i].second);
            }
            put_u8(out, TAG_MAP_ADD_MARKED);
        }
    }

    // Marks the value just written with the next slot and returns the slot.
    uint32_t memo() {
        // Form 4 writes MEMO_NEXT and leaves the number implicit: the reader takes its count of
        // distinct slots stored so far, which equals next_slot_ because the writer numbers slots
        // consecutively from 0 and never reuses one.
        const uint32_t slot = next_slot_++;
        if (form_ == 4) {
            put_u8(out, TAG_MEMO_NEXT);
        } else if (slot <= 0xFF) {
            put_u8(out, TAG_MEMO8);
            put_u8(out, static_cast<uint8_t>(slot));
        } else {
            put_u8(out, TAG_MEMO32);
            put_u32le(out, slot);
        }
        return slot;
    }

    // Slots up to 255 fit the one-byte form; later slots take four bytes, little-endian.
    void ref(uint32_t slot) {
        if (slot <= 0xFF) {
            put_u8(out, TAG_REF8);
            put_u8(out, static_cast<uint8_t>(slot));
        } else {
            put_u8(out, TAG_REF32);
            put_u32le(out, slot);
        }
    }

    // Text and byte lengths are stored in 32 bits, so longer ones throw instead of being
    // truncated.
    static uint32_t checked_u32(size_t n, const char* what) {
        if (n > UINT32_MAX) throw Error(std::string(what) + " too long for a record");
        return static_cast<uint32_t>(n);
    }

    int form_;
    uint32_t next_slot_ = 0;
    // Each text already written mapped to its slot; a Writer serves one record, since slots
    // restart at 0 for each.
    std::map<std::string, uint32_t, std::less<>> texts_;
};

// ---------------------------------------------------------------- reader

enum class Kind : uint8_t { Int, Text, Bytes, Tuple, List, Map };

// An arena node; kids hold indices into nodes_, so a memoised node fetched several times becomes a
// child of several parents, and a container can even hold itself. Only materialise turns this
// graph into a tree, one copy per path.
struct Node {
    explicit Node(Kind k) : kind(k) {}
    Kind kind;
    int64_t number = 0;         // Int
    uint32_t offset = 0;        // Text, Bytes: view into the record
    uint32_t length = 0;
    std::vector<uint32_t> kids;  // Tuple, List; Map as key, value, key, value ...
};

class Reader {
public:
    // The budgets scale with the record length: a 100-byte record may materialise at most 264
    // values and 4896 text and byte-string bytes, however many back-references it holds.
    explicit Reader(ByteView record)
        : rec_(record),
          in_(record),
          value_budget_(2 * record.size() + 64),
          byte_budget_(8 * record.size() + 4096) {}

    // The result is the topmost value at END; need(1) only requires it to lie above the innermost
    // open mark, and anything below it is dropped.
    RecordValue run() {
        if (rec_.size() < 2 || rec_[0] != TAG_FORM || (rec_[1] != 3 && rec_[1] != 4)) {
            throw Error("not a record: it must start with 80 03 or 80 04");
        }
        in_.skip(2);
        for (;;) {
            if (in_.at_end()) throw Error("record ends before its END tag");
            const size_t at = in_.offset();
            const uint8_t tag = in_.u8();
            if (tag == TAG_END) break;
            step(tag, at);
        }
        need(1, "END");
        return materialise(stack_.back(), 1);
    }

private:
    void step(uint8_t tag, size_t at) {
        switch (tag) {
            case TAG_FORM:
                throw Error("record has a FORM tag at offset " + std::to_string(at));
            // The frame length is only checked against the bytes that remain and then ignored;
            // reading goes on with the tag right after the length field.
            case TAG_FRAME: {
                const uint64_t len = in_.u64le();
                if (len > in_.remaining()) {
                    throw Error("record frame of " + std::to_string(len) + " bytes at offset " +
                                std::to_string(at) + " reaches past the end of the record");
                }
                return;
            }
            // Containers start empty on the stack; ADD tags fill them in later.
            case TAG_MAP: push(Node{Kind::Map}); return;
            case TAG_LIST: push(Node{Kind::List}); return;
            // A mark records the current stack height; values pushed after it form the run that
            // the next ADD_MARKED takes.
            case TAG_MARK: marks_.push_back(stack_.size()); return;
            // The top three values must be map, key and value, all above the innermost mark; the
            // stack is cut back to the map, which stays there for further adds.
            case TAG_MAP_ADD_ONE: {
                need(3, "MAP_ADD_ONE");
                const size_t base = stack_.size() - 3;
                add_entries(stack_[base], base + 1, "MAP_ADD_ONE");
                stack_.resize(base + 1);
                return;
            }
            case TAG_LIST_ADD_ONE: {
                need(2, "LIST_ADD_ONE");
                const size_t base = stack_.size() - 2;
                add_items(stack_[base], base + 1, "LIST_ADD_ONE");
                stack_.resize(base + 1);
                return;
            }
            case TAG_MAP_ADD_MARKED:
            case TAG_LIST_ADD_MARKED: {
                const bool map = tag == TAG_MAP_ADD_MARKED;
                const char* name = map ? "MAP_ADD_MARKED" : "LIST_ADD_MARKED";
                if (marks_.empty()) throw Error(std::string(name) + " without an open mark");
                const size_t mark = marks_.back();
                marks_.pop_back();
                // The receiving container sits just below the mark and must
                // itself lie above the mark that is still open.
                if (mark == 0 || mark - 1 < floor()) {
                    throw Error(std::string(name) + " finds no container to add to");
                }
                if (map) {
                    add_entries(stack_[mark - 1], mark, name);
                } else {
                    add_items(stack_[mark - 1], mark, name);
                }
                stack_.resize(mark);
                return;
            }
            // The kids keep stack order, so the deepest of the n values becomes the tuple's first
            // item.
            case TAG_PAIR:
            case TAG_TRIPLE: {
                const size_t n = tag == TAG_PAIR ? 2 : 3;
                need(n, tag == TAG_PAIR ? "PAIR" : "TRIPLE");
                Node t{Kind::Tuple};
                t.kids.assign(stack_.end() - static_cast<std::ptrdiff_t>(n), stack_.end());
                stack_.resize(stack_.size() - n);
                push(std::move(t));
                return;
            }
            // UINT16 is read little-endian; INT32 goes through int32_t, so its top bit makes the
            // value negative, as the writer's cast expects.
            case TAG_UINT8: push_int(in_.u8()); return;
            case TAG_UINT16: push_int(in_.u16le()); return;
            case TAG_INT32: push_int(static_cast<int32_t>(in_.u32le())); return;
            case TAG_INT_LONG: push_int(read_long()); return;
            case TAG_TEXT8: push_run(Kind::Text, in_.u8()); return;
            case TAG_TEXT32: push_run(Kind::Text, in_.u32le()); return;
            case TAG_BYTES8: push_run(Kind::Bytes, in_.u8()); return;
            case TAG_BYTES32: push_run(Kind::Bytes, in_.u32le()); return;
            // The implicit slot equals the number of distinct slots stored so far; see store.
            case TAG_MEMO_NEXT: store(static_cast<uint32_t>(memo_count_)); return;
            case TAG_MEMO8: store(in_.u8()); return;
            case TAG_MEMO32: store(in_.u32le()); return;
            case TAG_REF8: fetch(in_.u8()); return;
            case TAG_REF32: fetch(in_.u32le()); return;
            // Builds the two hex digits of the unknown tag for the message, so 0xFF reads as FF.
            default: {
                static const char digits[] = "0123456789ABCDEF";
                std::string hex = {digits[tag >> 4], digits[tag & 15]};
                throw Error("unknown record tag " + hex + " at offset " + std::to_string(at));
            }
        }
    }

    // Stack height below which the innermost open mark forbids access.
    size_t floor() const { return marks_.empty() ? 0 : marks_.back(); }

    // Counts only the values above the innermost open mark, so a tag inside a run cannot consume
    // values that belong outside it.
    void need(size_t n, const char* tag) const {
        if (stack_.size() - floor() < n) {
            throw Error(std::string(tag) + " needs " + std::to_string(n) +
                        (n == 1 ? " value" : " values") + " on the record stack");
        }
    }

    // The stack holds arena indices, never nodes, so a value moves between stack and container at
    // constant cost.
    void push(Node node) {
        stack_.push_back(static_cast<uint32_t>(nodes_.size()));
        nodes_.push_back(std::move(node));
    }

    void push_int(int64_t v) {
        Node n{Kind::Int};
        n.number = v;
        push(std::move(n));
    }

    // Stores only an offset and length into the record; the bytes are copied at materialise time.
    // Text is checked for UTF-8 here, as each tag is read.
    void push_run(Kind kind, uint32_t len) {
        const size_t offset = in_.offset();
        ByteView data = in_.bytes(len);
        if (kind == Kind::Text) {
            if (auto why = utf8_error(data)) throw Error("record text is not valid UTF-8: " + *why);
        }
        Node n{kind};
        n.offset = static_cast<uint32_t>(offset);
        n.length = len;
        push(std::move(n));
    }

    // Reads n bytes least significant first; n == 0 yields 0. Example: n = 5 with bytes 00 00 00
    // 00 FF has its sign bit set, so the three upper bytes fill with FF, giving -2^32.
    int64_t read_long() {
        const uint8_t n = in_.u8();
        ByteView b = in_.bytes(n);
        if (n == 0) return 0;
        // Bytes past the eighth must only repeat the sign of the eighth.
        const size_t keep = std::min<size_t>(n, 8);
        const uint8_t sign = (b[keep - 1] & 0x80) ? 0xFF : 0x00;
        for (size_t i = keep; i < n; ++i) {
            if (b[i] != sign) throw Error("record integer does not fit in 64 bits");
        }
        uint64_t u = 0;
        for (size_t i = 0; i < keep; ++i) u |= static_cast<uint64_t>(b[i]) << (8 * i);
        if (keep < 8 && sign) u |= ~uint64_t{0} << (8 * keep);
        return static_cast<int64_t>(u);
    }

    // Slots below the record length (every slot a writer numbers) live in
    // a vector; others, only possible in hostile records, in a hash map.
    void store(uint32_t slot) {
        // Memoises the top value above the floor; the stack itself is left unchanged.
        need(1, "memo");
        uint32_t* cell;
        if (slot < rec_.size()) {
            if (slot >= memo_dense_.size()) memo_dense_.resize(slot + 1, NO_NODE);
            cell = &memo_dense_[slot];
        } else {
            cell = &memo_sparse_.try_emplace(slot, NO_NODE).first->second;
        }
        // The count grows only when an empty slot is filled, so storing into a slot twice does not
        // move the next MEMO_NEXT number; the slot then names the newer node.
        memo_count_ += *cell == NO_NODE;
        *cell = stack_.back();
    }

    // Pushes the same arena index again, sharing the node rather than copying it, which keeps each
    // REF at constant cost.
    void fetch(uint32_t slot) {
        uint32_t node = NO_NODE;
        if (slot < memo_dense_.size()) {
            node = memo_dense_[slot];
        } else if (auto it = memo_sparse_.find(slot); it != memo_sparse_.end()) {
            node = it->second;
        }
        if (node == NO_NODE) throw Error("record refers to empty memo slot " + std::to_string(slot));
        stack_.push_back(node);
    }

    // Requires an even number of values from `from` up, and checks every key at an even position
    // to be an integer or a text; values may be of any kind.
    void add_entries(uint32_t target, size_t from, const char* tag) {
        Node& map = nodes_[target];
        if (map.kind != Kind::Map) throw Error(std::string(tag) + " adds to a value that is not a map");
        if ((stack_.size() - from) % 2 != 0) throw Error(std::string(tag) + " finds an odd number of values");
        for (size_t i = from; i < stack_.size(); i += 2) {
            const Kind k = nodes_[stack_[i]].kind;
            if (k != Kind::Int && k != Kind::Text) throw Error("record map key is neither an integer nor a text");
        }
        // `map` may alias nothing on the stack range: nodes_ is not resized here.
        map.kids.insert(map.kids.end(), stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
    }

    // List items may be of any kind, and the list itself may be among them.
    void add_items(uint32_t target, size_t from, const char* tag) {
        Node& list = nodes_[target];
        if (list.kind != Kind::List) throw Error(std::string(tag) + " adds to a value that is not a list");
        list.kids.insert(list.kids.end(), stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
    }

    // Depth is 1 at the root. Each node visited costs one value and each text or byte string its
    // length, charged again on every path that reaches it; a self-containing list therefore stops
    // at the depth limit or when the budget runs out.
    RecordValue materialise(uint32_t index, size_t depth) {
        if (depth > MAX_DEPTH) throw Error("record nests deeper than " + std::to_string(MAX_DEPTH) + " levels");
        if (value_budget_ == 0) throw Error("record expands to too many values for its length");
        --value_budget_;
        const Node& n = nodes_[index];
        switch (n.kind) {
            case Kind::Int: return RecordValue(n.number);
            case Kind::Text:
            case Kind::Bytes: {
                if (n.length > byte_budget_) throw Error("record expands to too many bytes for its length");
                byte_budget_ -= n.length;
                ByteView data = rec_.subspan(n.offset, n.length);
                if (n.kind == Kind::Bytes) return RecordValue(Bytes(data.begin(), data.end()));
                return RecordValue::text(std::string(data.begin(), data.end()));
            }
            case Kind::Tuple: {
                RecordTuple t;
                t.items.reserve(n.kids.size());
                for (uint32_t kid : n.kids) t.items.push_back(materialise(kid, depth + 1));
                return RecordValue(std::move(t));
            }
            case Kind::List: {
                RecordList l;
                // Capping the reservation at the remaining budget keeps a huge kid count from
                // forcing a large allocation before the budget check fails.
                l.items.reserve(std::min<size_t>(n.kids.size(), value_budget_));
                for (uint32_t kid : n.kids) l.items.push_back(materialise(kid, depth + 1));
                return RecordValue(std::move(l));
            }
            case Kind::Map: {
                RecordMap m;
                m.entries.reserve(std::min<size_t>(n.kids.size() / 2, value_budget_));
                // add_entries keeps the kid count even, so the loop pairs every key with its
                // value.
                for (size_t i = 0; i + 1 < n.kids.size(); i += 2) {
                    RecordValue key = materialise(n.kids[i], depth + 1);
                    RecordValue item = materialise(n.kids[i + 1], depth + 1);
                    m.entries.emplace_back(std::move(key), std::move(item));
                }
                return RecordValue(std::move(m));
            }
        }
        // Reached only if a Kind value outside the switch were stored.
        throw Error("record holds a value of unknown kind");
    }

    ByteView rec_;
    ByteReader in_;
    std::vector<Node> nodes_;
    std::vector<uint32_t> stack_;
    std::vector<size_t> marks_;
    static constexpr uint32_t NO_NODE = UINT32_MAX;
    std::vector<uint32_t> memo_dense_;
    std::unordered_map<uint32_t, uint32_t> memo_sparse_;
    size_t memo_count_ = 0;  // distinct slots stored so far
    size_t value_budget_;
    size_t byte_budget_;
};

// Shared by the as_ accessors: the message names the caller's label for the value and the kind it
// expected.
[[noreturn]] void wrong_kind(std::string_view what, const char* kind) {
    throw Error(std::string(what) + " is not " + kind);
}

}  // namespace

// ---------------------------------------------------------------- RecordValue

int64_t RecordValue::as_int(std::string_view what) const {
    // Each accessor returns the held alternative by reference and otherwise throws through
    // wrong_kind with the label `what`.
    if (auto* v = std::get_if<int64_t>(&value)) return *v;
    wrong_kind(what, "an integer");
}
const std::string& RecordValue::as_text(std::string_view what) const {
    if (auto* v = std::get_if<RecordText>(&value)) return v->text;
    wrong_kind(what, "a text");
}
const Bytes& RecordValue::as_bytes(std::string_view what) const {
    if (auto* v = std::get_if<Bytes>(&value)) return *v;
    wrong_kind(what, "a byte string");
}
const RecordTuple& RecordValue::as_tuple(std::string_view what) const {
    if (auto* v = std::get_if<RecordTuple>(&value)) return *v;
    wrong_kind(what, "a tuple");
}
const RecordList& RecordValue::as_list(std::string_view what) const {
    if (auto* v = std::get_if<RecordList>(&value)) return *v;
    wrong_kind(what, "a list");
}
const RecordMap& RecordValue::as_map(std::string_view what) const {
    if (auto* v = std::get_if<RecordMap>(&value)) return *v;
    wrong_kind(what, "a map");
}

// A linear scan over the entries; integer keys are skipped, the first equal text key wins, and a
// missing key throws.
const RecordValue& RecordValue::at(std::string_view key) const {
    const auto* map = std::get_if<RecordMap>(&value);
    if (!map) throw Error("record value is not a map (looking up \"" + std::string(key) + "\")");
    for (const auto& [k, v] : map->entries) {
        const auto* text = std::get_if<RecordText>(&k.value);
        if (text && text->text == key) return v;
    }
    throw Error("record has no \"" + std::string(key) + "\" entry");
}

// Appends without checking for an equal key, so duplicates are kept and at returns the first. The
// returned reference stays valid only until the next add.
RecordValue& RecordValue::add(RecordValue key, RecordValue item) {
    auto* map = std::get_if<RecordMap>(&value);
    if (!map) throw Error("cannot add an entry to a value that is not a map");
    map->entries.emplace_back(std::move(key), std::move(item));
    return map->entries.back().second;
}

// ---------------------------------------------------------------- records

Bytes record_encode(const RecordValue& value, int form) {
    // Form 4 reserves an eight-byte frame field after its header and patches it once the body is
    // known: the count of bytes after the field, END included.
    if (form != 3 && form != 4) throw Error("record form must be 3 or 4, not " + std::to_string(form));
    Writer w(form);
    put_u8(w.out, TAG_FORM);
    put_u8(w.out, static_cast<uint8_t>(form));
    size_t frame_at = 0;
    if (form == 4) {
        put_u8(w.out, TAG_FRAME);
        frame_at = w.out.size();
        put_u64le(w.out, 0);
    }
    w.value(value);
    put_u8(w.out, TAG_END);
    if (form == 4) {
        const uint64_t body = w.out.size() - (frame_at + 8);
        for (int i = 0; i < 8; ++i) w.out[frame_at + i] = static_cast<uint8_t>(body >> (8 * i));
    }
    return std::move(w.out);
}

// Records over 2^32-1 bytes are refused because the reader stores offsets and lengths as uint32_t.
RecordValue record_decode(ByteView record) {
    if (record.size() > UINT32_MAX) throw Error("record too long");
    return Reader(record).run();
}

// Writes the u32 big-endian record length and the record; the caller appends the code bytes, whose
// size here only sizes the reservation.
Bytes begin_framed_payload(ByteView record, size_t code_size) {
    Bytes payload;
    payload.reserve(4 + record.size() + code_size);
    put_u32be(payload, static_cast<uint32_t>(record.size()));
    append(payload, record);
    return payload;
}

// Everything after the record is returned as the code bytes, unchecked; a bad record length or
// record throws through ByteReader or record_decode.
FramedPayload read_framed_payload(ByteView payload) {
    ByteReader in(payload);
    const uint32_t record_length = in.u32be();
    RecordValue record = record_decode(in.bytes(record_length));
    return {std::move(record), in.rest()};
}

}  // namespace vyn
