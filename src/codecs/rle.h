// Pair run-length coding: (value, count) byte pairs, count 1..255 written.
#pragma once

#include "common/bytes.h"

namespace vyn {

Bytes rle_encode(ByteView data);
// Fails with "RLEデータ長が不正です" on odd length, and when the output would
// exceed `max_output` bytes.
Bytes rle_decode(ByteView data, size_t max_output = SIZE_MAX);

}  // namespace vyn
