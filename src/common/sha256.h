// SHA-256 over a byte string, through OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"

namespace vyn {

using Digest = std::array<uint8_t, 32>;
Digest sha256(ByteView data);

}  // namespace vyn
