// Placeholder until this codec lands: every operation fails cleanly.
#include "codecs/pipelines.h"

namespace vyn {

Bytes bwt_rle_mtf_huffman_compress(ByteView, Memo*) {
    throw Error("codec not built");
}
Bytes bwt_rle_mtf_arithmetic_compress(ByteView, Memo*) {
    throw Error("codec not built");
}
Bytes bwt_rle_mtf_ppm_compress(ByteView, int, Log&, Memo*) {
    throw Error("codec not built");
}
Bytes bwt_rle_mtf_huffman_decompress(ByteView, uint32_t) {
    throw Error("codec not built");
}
Bytes bwt_rle_mtf_arithmetic_decompress(ByteView, uint32_t) {
    throw Error("codec not built");
}
Bytes bwt_rle_mtf_ppm_decompress_from_bytes(ByteView, uint32_t, Log&) {
    throw Error("codec not built");
}

}  // namespace vyn
