// The decoder dispatch table: method code -> payload decoder. STORE and
// references are handled by the reader itself.
#pragma once

#include <cstdint>
#include <functional>

#include "common/bytes.h"
#include "common/log.h"

namespace vyn {

// Decodes a payload; the result never exceeds what `original_size` allows.
using PayloadDecoder = std::function<Bytes(ByteView payload, uint32_t original_size, Log& log)>;

// The decoder registered for a version 2 method code, or nullptr.
const PayloadDecoder* find_decoder(uint8_t method);

}  // namespace vyn
