// Placeholder until this codec lands: every operation fails cleanly.
#include "codecs/bwt.h"

namespace vyn {

BwtResult bwt_encode(ByteView) {
    throw Error("codec not built");
}
BwtResult bwt_encode_simple(ByteView) {
    throw Error("codec not built");
}
Bytes bwt_decode(ByteView, uint32_t) {
    throw Error("codec not built");
}
Bytes bwt_encode_block(ByteView, size_t) {
    throw Error("codec not built");
}
Bytes bwt_decode_block(ByteView, bool) {
    throw Error("codec not built");
}

}  // namespace vyn
