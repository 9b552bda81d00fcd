// Placeholder until this codec lands: every operation fails cleanly.
#include "codecs/record.h"

namespace vyn {

Bytes record_encode(const RecordValue&, int) {
    throw Error("codec not built");
}
RecordValue record_decode(ByteView) {
    throw Error("codec not built");
}

}  // namespace vyn
