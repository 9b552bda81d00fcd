// Static Huffman coder.
//
// Encoding counts the symbols, builds the tree with the array min-heap whose
// tie rules fix the tree shape, and packs the codes through a 64-bit
// accumulator into an output sized exactly in advance. Decoding checks the
// tree read from the payload (kinds, symbol range, size, depth), then decodes
// with an 11-bit lookup table; codes longer than the table resolve the rest
// of their bits by walking the flattened tree, which only rare symbols need.
#include "codecs/huffman.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vyn {

namespace huffman {

namespace {

using NodePtr = std::unique_ptr<Node>;

// The array min-heap by `freq`. Its exact moves decide how equal counts are
// ordered and therefore the tree shape that reaches the payload.
class MinHeap {
public:
    explicit MinHeap(std::vector<NodePtr> nodes) : h_(std::move(nodes)) {
        for (size_t p = h_.size() / 2; p-- > 0;) settle(p);
    }

    size_t size() const { return h_.size(); }

    NodePtr pop() {
        NodePtr last = std::move(h_.back());
        h_.pop_back();
        if (h_.empty()) return last;
        NodePtr top = std::move(h_[0]);
        h_[0] = std::move(last);
        settle(0);
        return top;
    }

    void push(NodePtr node) {
        h_.push_back(std::move(node));
        raise(0, h_.size() - 1);
    }

private:
    void raise(size_t start, size_t p) {
        NodePtr x = std::move(h_[p]);
        while (p > start) {
            const size_t parent = (p - 1) / 2;
            if (!(*x < *h_[parent])) break;
            h_[p] = std::move(h_[parent]);
            p = parent;
        }
        h_[p] = std::move(x);
    }

    // Moves the smaller child up all the way to a leaf position (the right
    // child on equal counts), then raises the displaced node from there.
    void settle(size_t p) {
        const size_t end = h_.size();
        const size_t start = p;
        NodePtr x = std::move(h_[p]);
        size_t c = 2 * p + 1;
        while (c < end) {
            if (c + 1 < end && !(*h_[c] < *h_[c + 1])) ++c;
            h_[p] = std::move(h_[c]);
            p = c;
            c = 2 * p + 1;
        }
        h_[p] = std::move(x);
        raise(start, p);
    }

    std::vector<NodePtr> h_;
};

void fill_codes(const Node& node, Code& path, uint32_t depth, CodeTable& table) {
    if (node.is_leaf()) {
        Code code = path;
        code.length = depth;
        table[*node.symbol] = code;
        return;
    }
    if (depth >= MAX_CODE_LENGTH) throw Error("Huffman tree deeper than " + std::to_string(MAX_CODE_LENGTH));
    uint64_t& word = path.words[depth / 64];
    const uint64_t bit = uint64_t{1} << (63 - depth % 64);
    word &= ~bit;
    fill_codes(*node.left, path, depth + 1, table);
    word |= bit;
    fill_codes(*node.right, path, depth + 1, table);
    word &= ~bit;
}

// Items are moved in: a braced list would copy every subtree once per level.
RecordValue serialize(const Node& node) {
    RecordTuple t;
    if (node.is_leaf()) {
        t.items.reserve(2);
        t.items.push_back(RecordValue::text("L"));
        t.items.emplace_back(int64_t{*node.symbol});
    } else {
        t.items.reserve(3);
        t.items.push_back(RecordValue::text("I"));
        t.items.push_back(serialize(*node.left));
        t.items.push_back(serialize(*node.right));
    }
    return RecordValue(std::move(t));
}

NodePtr parse_tree(const RecordValue& value, size_t depth, size_t& nodes) {
    if (++nodes > MAX_TREE_NODES) {
        throw Error("Huffman tree has more than " + std::to_string(MAX_TREE_NODES) + " nodes");
    }
    if (depth > MAX_CODE_LENGTH) throw Error("Huffman tree deeper than " + std::to_string(MAX_CODE_LENGTH));
    const auto& items = value.as_tuple("Huffman tree node").items;
    if (items.size() < 2) throw Error("Huffman tree node has fewer than two elements");
    auto node = std::make_unique<Node>();
    if (items[0].is_text() && items[0].as_text() == "L") {
        const int64_t s = items[1].as_int("Huffman leaf symbol");
        if (s < 0 || s > 255) throw Error("Huffman leaf symbol " + std::to_string(s) + " is outside 0..255");
        node->symbol = static_cast<uint8_t>(s);
        return node;
    }
    if (items.size() < 3) throw Error("Huffman internal node lacks its right subtree");
    node->left = parse_tree(items[1], depth + 1, nodes);
    node->right = parse_tree(items[2], depth + 1, nodes);
    return node;
}

}  // namespace

std::unique_ptr<Node> build_huffman_tree(ByteView symbols) {
    if (symbols.empty()) return nullptr;
    // Four count tables break the store-to-load chain on runs of one symbol.
    std::array<std::array<uint64_t, 256>, 4> lane{};
    size_t i = 0;
    for (; i + 4 <= symbols.size(); i += 4) {
        ++lane[0][symbols[i]];
        ++lane[1][symbols[i + 1]];
        ++lane[2][symbols[i + 2]];
        ++lane[3][symbols[i + 3]];
    }
    for (; i < symbols.size(); ++i) ++lane[0][symbols[i]];
    std::array<uint64_t, 256> count{};
    size_t distinct = 0;
    for (int s = 0; s < 256; ++s) {
        count[s] = lane[0][s] + lane[1][s] + lane[2][s] + lane[3][s];
        distinct += count[s] != 0;
    }

    // Leaves in order of first occurrence; the scan stops once all are seen.
    std::vector<NodePtr> leaves;
    leaves.reserve(distinct);
    std::array<bool, 256> seen{};
    for (size_t j = 0; j < symbols.size() && leaves.size() < distinct; ++j) {
        const uint8_t s = symbols[j];
        if (seen[s]) continue;
        seen[s] = true;
        auto leaf = std::make_unique<Node>();
        leaf->symbol = s;
        leaf->freq = count[s];
        leaves.push_back(std::move(leaf));
    }

    MinHeap heap(std::move(leaves));
    while (heap.size() > 1) {
        auto parent = std::make_unique<Node>();
        parent->left = heap.pop();
        parent->right = heap.pop();
        parent->freq = parent->left->freq + parent->right->freq;
        heap.push(std::move(parent));
    }
    return heap.pop();
}

CodeTable build_code_table(const Node& root) {
    CodeTable table{};
    if (root.is_leaf()) {
        table[*root.symbol].length = 1;  // the one-bit code 0
        return table;
    }
    Code path;
    fill_codes(root, path, 0, table);
    return table;
}

RecordValue serialize_tree(const Node& root) { return serialize(root); }

std::unique_ptr<Node> deserialize_tree(const RecordValue& tree) {
    size_t nodes = 0;
    return parse_tree(tree, 0, nodes);
}

}  // namespace huffman

namespace {

using huffman::Node;

inline void store_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint64_t load_be64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Packs bit strings MSB first into a buffer that has 8 bytes of slack.
class BitPacker {
public:
    explicit BitPacker(uint8_t* out) : out_(out) {}

    // len <= 32
    void put(uint32_t bits, uint32_t len) {
        acc_ = (acc_ << len) | bits;
        nbits_ += len;
        if (nbits_ >= 32) {
            nbits_ -= 32;
            store_be32(out_, static_cast<uint32_t>(acc_ >> nbits_));
            out_ += 4;
        }
    }

    void put_long(const huffman::Code& code) {
        for (uint32_t at = 0; at < code.length; at += 32) {
            const uint32_t len = std::min<uint32_t>(32, code.length - at);
            const uint64_t word = code.words[at / 64];
            const uint32_t chunk = static_cast<uint32_t>((word << (at % 64)) >> (64 - len));
            put(chunk, len);
        }
    }

    // Writes the remaining bits, zero-filled to a whole byte.
    void finish() {
        while (nbits_ > 0) {
            const uint32_t take = std::min<uint32_t>(8, nbits_);
            nbits_ -= take;
            *out_++ = static_cast<uint8_t>(((acc_ >> nbits_) & ((1u << take) - 1)) << (8 - take));
        }
    }

private:
    uint8_t* out_;
    uint64_t acc_ = 0;
    uint32_t nbits_ = 0;
};

constexpr unsigned TABLE_BITS = 11;
constexpr uint32_t ENTRY_LEAF = 0x10000;

// The decoded tree in arrays: node indices, sym < 0 for internal nodes.
struct FlatTree {
    std::vector<int16_t> left, right, sym;
    unsigned shortest = ~0u;  // length of the shortest code

    int add(const Node& node, unsigned depth = 0) {
        const int index = static_cast<int>(sym.size());
        sym.push_back(node.is_leaf() ? *node.symbol : -1);
        left.push_back(-1);
        right.push_back(-1);
        if (node.is_leaf()) {
            shortest = std::min(shortest, depth);
        } else {
            const int l = add(*node.left, depth + 1);
            const int r = add(*node.right, depth + 1);
            left[index] = static_cast<int16_t>(l);
            right[index] = static_cast<int16_t>(r);
        }
        return index;
    }
};

// Entry: a leaf within TABLE_BITS bits (symbol, length, ENTRY_LEAF), or the
// index of the node reached after TABLE_BITS bits.
void fill_table(const FlatTree& t, int node, unsigned depth, uint32_t prefix, std::vector<uint32_t>& table) {
    if (t.sym[node] >= 0) {
        const uint32_t entry = ENTRY_LEAF | (depth << 8) | static_cast<uint32_t>(t.sym[node]);
        const unsigned free_bits = TABLE_BITS - depth;
        std::fill_n(table.begin() + (prefix << free_bits), size_t{1} << free_bits, entry);
        return;
    }
    if (depth == TABLE_BITS) {
        table[prefix] = static_cast<uint32_t>(node);
        return;
    }
    fill_table(t, t.left[node], depth + 1, prefix << 1, table);
    fill_table(t, t.right[node], depth + 1, (prefix << 1) | 1, table);
}

// The leaves carry their counts, so the output size needs no second count.
uint64_t coded_bits(const Node& node, const huffman::CodeTable& table) {
    if (node.is_leaf()) return node.freq * table[*node.symbol].length;
    return coded_bits(*node.left, table) + coded_bits(*node.right, table);
}

// Appends the packed codes, exactly ceil(total_bits / 8) bytes, to `out`.
void pack_codes(ByteView symbols, const huffman::CodeTable& table, uint64_t total_bits, Bytes& out) {
    // Short codes right-aligned in 32 bits for the hot loop.
    std::array<uint32_t, 256> short_code{};
    std::array<uint32_t, 256> length{};
    bool all_short = true;
    for (int s = 0; s < 256; ++s) {
        length[s] = table[s].length;
        if (length[s] > 32) {
            all_short = false;
        } else if (length[s] > 0) {
            short_code[s] = static_cast<uint32_t>(table[s].words[0] >> (64 - length[s]));
        }
    }
    const size_t nbytes = static_cast<size_t>((total_bits + 7) / 8);
    const size_t start = out.size();
    out.resize(start + nbytes + 8);  // slack for the 4-byte stores
    BitPacker packer(out.data() + start);
    if (all_short) {
        for (uint8_t s : symbols) packer.put(short_code[s], length[s]);
    } else {
        for (uint8_t s : symbols) {
            if (length[s] <= 32) {
                packer.put(short_code[s], length[s]);
            } else {
                packer.put_long(table[s]);
            }
        }
    }
    packer.finish();
    out.resize(start + nbytes);
}

struct Model {
    std::unique_ptr<Node> root;
    huffman::CodeTable table{};
    uint64_t total_bits = 0;
    RecordValue record;  // {"tree", "padding"}
};

Model build_model(ByteView symbols) {
    Model m;
    m.root = huffman::build_huffman_tree(symbols);
    m.record = RecordValue(RecordMap{});
    if (!m.root) {
        // No tree: the record still carries its two entries.
        m.record.add(RecordValue::text("tree"), RecordValue(RecordTuple{}));
        m.record.add(RecordValue::text("padding"), RecordValue(int64_t{0}));
        return m;
    }
    m.table = huffman::build_code_table(*m.root);
    m.total_bits = coded_bits(*m.root, m.table);
    const uint64_t pad = (8 - m.total_bits % 8) % 8;
    m.record.add(RecordValue::text("tree"), huffman::serialize_tree(*m.root));
    m.record.add(RecordValue::text("padding"), RecordValue(static_cast<int64_t>(pad)));
    return m;
}

[[noreturn]] void too_long(size_t max_output) {
    throw Error("Huffman data decodes to more than the expected " + std::to_string(max_output) + " bytes");
}

}  // namespace

HuffmanEncoded huffman_encode(ByteView symbols) {
    Model m = build_model(symbols);
    HuffmanEncoded result;
    if (m.root) pack_codes(symbols, m.table, m.total_bits, result.code);
    result.record = std::move(m.record);
    result.root = std::move(m.root);
    return result;
}

Bytes huffman_decode(ByteView code, const RecordValue& record, size_t max_output) {
    const RecordValue& tree_value = record.at("tree");
    const int64_t padding = record.at("padding").as_int("Huffman padding");
    if (padding < 0 || padding > 7) {
        throw Error("Huffman padding " + std::to_string(padding) + " is outside 0..7");
    }
    const std::unique_ptr<Node> root = huffman::deserialize_tree(tree_value);

    const uint64_t all_bits = uint64_t{code.size()} * 8;
    const uint64_t total = all_bits >= static_cast<uint64_t>(padding) ? all_bits - padding : 0;

    if (root->is_leaf()) {
        if (total > max_output) too_long(max_output);
        return Bytes(static_cast<size_t>(total), *root->symbol);
    }

    FlatTree tree;
    tree.add(*root);
    std::vector<uint32_t> table(size_t{1} << TABLE_BITS);
    fill_table(tree, 0, 0, 0, table);

    // No symbol takes fewer bits than the shortest code.
    Bytes out(static_cast<size_t>(std::min<uint64_t>(total / tree.shortest, max_output)));
    size_t produced = 0;
    const uint8_t* data = code.data();
    const size_t nbytes = code.size();
    uint64_t pos = 0;

    auto peek = [&](uint64_t at) -> uint64_t {
        const size_t byte = static_cast<size_t>(at >> 3);
        uint64_t window;
        if (byte + 8 <= nbytes) {
            window = load_be64(data + byte);
        } else {
            window = 0;
            for (size_t k = 0; k < 8; ++k) {
                window = (window << 8) | (byte + k < nbytes ? data[byte + k] : 0);
            }
        }
        return window << (at & 7);
    };
    auto bit_at = [&](uint64_t at) { return (data[at >> 3] >> (7 - (at & 7))) & 1; };

    while (pos < total) {
        const uint32_t entry = table[peek(pos) >> (64 - TABLE_BITS)];
        uint8_t symbol;
        if (entry & ENTRY_LEAF) {
            const uint32_t len = (entry >> 8) & 0xFF;
            if (pos + len > total) break;  // an incomplete last code is ignored
            pos += len;
            symbol = static_cast<uint8_t>(entry);
        } else {
            if (pos + TABLE_BITS > total) break;
            uint64_t at = pos + TABLE_BITS;
            int node = static_cast<int>(entry);
            while (tree.sym[node] < 0 && at < total) {
                node = bit_at(at) ? tree.right[node] : tree.left[node];
                ++at;
            }
            if (tree.sym[node] < 0) break;
            pos = at;
            symbol = static_cast<uint8_t>(tree.sym[node]);
        }
        if (produced == out.size()) too_long(max_output);
        out[produced++] = symbol;
    }
    out.resize(produced);
    return out;
}

Bytes huffman_pack(ByteView symbols, const huffman::CodeTable& table) {
    std::array<uint64_t, 256> count{};
    for (uint8_t s : symbols) ++count[s];
    uint64_t total_bits = 0;
    for (int s = 0; s < 256; ++s) {
        if (count[s] != 0 && table[s].length == 0) {
            throw Error("symbol " + std::to_string(s) + " has no Huffman code");
        }
        total_bits += count[s] * table[s].length;
    }
    Bytes code;
    pack_codes(symbols, table, total_bits, code);
    return code;
}

Bytes HuffmanCompressor::compress(ByteView symbols) {
    if (symbols.empty()) return {};
    const Model m = build_model(symbols);
    const Bytes record = record_encode(m.record, 4);
    // The codes are packed straight behind the record.
    Bytes payload = begin_framed_payload(record, static_cast<size_t>(m.total_bits / 8) + 9);
    pack_codes(symbols, m.table, m.total_bits, payload);
    return payload;
}

Bytes HuffmanCompressor::decompress(ByteView payload, size_t max_output) {
    if (payload.empty()) return {};
    const FramedPayload framed = read_framed_payload(payload);
    return huffman_decode(framed.code, framed.record, max_output);
}

}  // namespace vyn
