// Static Huffman coder over byte symbols. Payload: u32 BE record length, the
// tree record (form 4: "tree", "padding"), then the code bits MSB first.
#pragma once

#include "common/bytes.h"

namespace vyn {

class HuffmanCompressor {
public:
    static Bytes compress(ByteView symbols);
    // Fails when the payload is malformed or would decode to more than
    // `max_output` symbols.
    static Bytes decompress(ByteView payload, size_t max_output);
};

}  // namespace vyn
