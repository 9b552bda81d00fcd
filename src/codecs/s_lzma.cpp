// Placeholder until this codec lands: every operation fails cleanly.
#include "codecs/s_lzma.h"

namespace vyn {

Bytes LZMACompressor::compress(ByteView, int, Memo*) {
    throw Error("codec not built");
}
Bytes LZMACompressor::decompress(ByteView, uint64_t) {
    throw Error("codec not built");
}
Bytes LZMACompressor::bwt_lzma_compress(ByteView, size_t, int, Memo*) {
    throw Error("codec not built");
}
Bytes LZMACompressor::bwt_lzma_decompress(ByteView, uint32_t) {
    throw Error("codec not built");
}

}  // namespace vyn
