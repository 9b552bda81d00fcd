// Placeholder until this codec lands: every operation fails cleanly.
#include "codecs/huffman.h"

namespace vyn {

Bytes HuffmanCompressor::compress(ByteView) {
    throw Error("codec not built");
}
Bytes HuffmanCompressor::decompress(ByteView, size_t) {
    throw Error("codec not built");
}

}  // namespace vyn
