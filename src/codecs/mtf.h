// Move-to-front coding over a 256-entry table starting in identity order.
// Symbol sequences are bytes, since every index is 0..255.
#pragma once

#include "common/bytes.h"

namespace vyn {

Bytes mtf_encode(ByteView data);
Bytes mtf_decode(ByteView indices);
Bytes mtf_decode_to_list(ByteView indices);

}  // namespace vyn
