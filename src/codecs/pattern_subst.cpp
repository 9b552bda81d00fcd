// Placeholder until this codec lands: every operation fails cleanly.
#include "codecs/pattern_subst.h"

namespace vyn {

PatternResult pattern_encode(ByteView, size_t, size_t, size_t) {
    throw Error("codec not built");
}
Bytes pattern_decode(ByteView, const SubstTable&, size_t) {
    throw Error("codec not built");
}
Bytes pattern_lzma_compress(ByteView, Memo*) {
    throw Error("codec not built");
}
Bytes pattern_lzma_decompress(ByteView, uint32_t) {
    throw Error("codec not built");
}

}  // namespace vyn
