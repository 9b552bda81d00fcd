// Placeholder until this codec lands: every operation fails cleanly.
#include "codecs/arithmetic.h"

namespace vyn {

ArithmeticCode arithmetic_encode(ByteView) {
    throw Error("codec not built");
}
Bytes arithmetic_decode(ByteView, const RecordValue&, size_t) {
    throw Error("codec not built");
}
Bytes ArithmeticCompressor::compress(ByteView) {
    throw Error("codec not built");
}
Bytes ArithmeticCompressor::decompress(ByteView, size_t) {
    throw Error("codec not built");
}
PpmCode ppm_encode(ByteView, int) {
    throw Error("codec not built");
}
Bytes ppm_decode(ByteView, const RecordValue&, const RecordValue&, size_t) {
    throw Error("codec not built");
}
Bytes ppm_decode_to_list(ByteView, const RecordValue&, const RecordValue&, size_t) {
    throw Error("codec not built");
}

}  // namespace vyn
