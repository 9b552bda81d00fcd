// Static Huffman coder over byte symbols. Payload: u32 BE record length, the
// tree record (form 4: "tree", "padding"), then the code bits MSB first.
//
// The tree comes from a binary min-heap whose exact tie handling shapes the
// tree, and the tree travels in the payload, so the heap rules are part of
// the format. Codes are not length-limited: up to 255 bits with 256 symbols.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "codecs/record.h"
#include "common/bytes.h"

namespace vyn {

namespace huffman {

// One node of a code tree. Less-than compares `freq` alone; a node is a leaf
// exactly when `symbol` is present, and an internal node has both children.
struct Node {
    std::optional<uint8_t> symbol;
    uint64_t freq = 0;
    std::unique_ptr<Node> left;   // reached by a 0 bit
    std::unique_ptr<Node> right;  // reached by a 1 bit

    bool is_leaf() const { return symbol.has_value(); }
    bool operator<(const Node& other) const { return freq < other.freq; }
};

// A code of 1..255 bits (0 for a symbol that does not occur), bit i stored at
// bit 63 - i % 64 of words[i / 64].
struct Code {
    uint32_t length = 0;
    std::array<uint64_t, 4> words{};
    int bit(uint32_t i) const { return static_cast<int>((words[i / 64] >> (63 - i % 64)) & 1); }
};
using CodeTable = std::array<Code, 256>;

// Limits a decoder enforces on a tree read from a payload.
inline constexpr size_t MAX_TREE_NODES = 511;
inline constexpr size_t MAX_CODE_LENGTH = 255;

// Null for an empty sequence.
std::unique_ptr<Node> build_huffman_tree(ByteView symbols);
CodeTable build_code_table(const Node& root);
// The tree as nested tuples: ("L", symbol) and ("I", left, right).
RecordValue serialize_tree(const Node& root);
// Fails on a malformed tree, one deeper than MAX_CODE_LENGTH or with more
// than MAX_TREE_NODES nodes.
std::unique_ptr<Node> deserialize_tree(const RecordValue& tree);

}  // namespace huffman

struct HuffmanEncoded {
    Bytes code;                          // packed code bits, zero-padded
    RecordValue record;                  // {"tree", "padding"}
    std::unique_ptr<huffman::Node> root;  // null for an empty input
};

HuffmanEncoded huffman_encode(ByteView symbols);
// Packs the codes of `symbols` MSB first, zero-filling the last byte; every
// symbol must have a code in `table`.
Bytes huffman_pack(ByteView symbols, const huffman::CodeTable& table);
// Fails when the record is malformed or the bits decode to more than
// `max_output` symbols.
Bytes huffman_decode(ByteView code, const RecordValue& record, size_t max_output);

class HuffmanCompressor {
public:
    static Bytes compress(ByteView symbols);
    // Fails when the payload is malformed or would decode to more than
    // `max_output` symbols.
    static Bytes decompress(ByteView payload, size_t max_output);
};

}  // namespace vyn
