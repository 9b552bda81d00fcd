// Placeholder until this codec lands: every operation fails cleanly.
#include "codecs/mtf.h"

namespace vyn {

Bytes mtf_encode(ByteView) {
    throw Error("codec not built");
}
Bytes mtf_decode(ByteView) {
    throw Error("codec not built");
}
Bytes mtf_decode_to_list(ByteView) {
    throw Error("codec not built");
}

}  // namespace vyn
