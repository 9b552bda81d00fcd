// Placeholder until this codec lands: every operation fails cleanly.
#include "codecs/rle.h"

namespace vyn {

Bytes rle_encode(ByteView) {
    throw Error("codec not built");
}
Bytes rle_decode(ByteView, size_t) {
    throw Error("codec not built");
}

}  // namespace vyn
