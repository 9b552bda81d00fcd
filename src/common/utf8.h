// Strict UTF-8 for entry names: overlong forms, surrogates and code points
// above U+10FFFF are rejected, as are truncated sequences.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace vyn {

// Empty when the bytes are valid UTF-8; otherwise the reason, naming the
// offending byte's position.
std::optional<std::string> utf8_error(ByteView bytes);
inline bool is_valid_utf8(ByteView bytes) { return !utf8_error(bytes).has_value(); }

// The escaped text form of an undecodable name: b'...' with printable ASCII as
// itself, \t \n \r, \\ and the quote escaped, and \xNN for every other byte.
std::string escaped_bytes_text(ByteView bytes);

// Lower-cases a path for the extension lookup: ASCII letters, and U+212A
// (KELVIN SIGN), whose lower-case form is the ASCII "k". Every other character
// is kept, since no other lower-case mapping can produce an ASCII letter and
// the extension sets are ASCII.
std::string lower_for_extension(std::string_view path);

}  // namespace vyn
