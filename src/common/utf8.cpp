/*
 * Validates UTF-8 strictly, renders raw bytes as an escaped b'...' literal, and lower-cases paths
 * for extension matching. The three functions share no state. utf8_error walks the sequences from
 * left to right and returns at the first fault, so its message always names the earliest bad
 * position.
 */
#include "common/utf8.h"

namespace vyn {

std::optional<std::string> utf8_error(ByteView b) {
    size_t i = 0;
    const size_t n = b.size();
    while (i < n) {
        const uint8_t c = b[i];
        size_t len;
        uint32_t cp;
        uint32_t min;
        // ASCII bytes are complete code points and need no further checks.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // The lead byte fixes the sequence length, its payload bits and the smallest value
            // that length may encode. min is what catches overlong forms: C0 80 decodes to 0,
            // which is below 0x80.
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            // Stray continuation bytes 0x80–0xBF and the bytes 0xF8–0xFF all end up here.
            return "invalid start byte 0x" + std::string(1, "0123456789abcdef"[c >> 4]) +
                   "0123456789abcdef"[c & 15] + " in position " + std::to_string(i);
        }
        // This is checked before any continuation byte is read, so a sequence cut off at the end
        // names the lead byte's position.
        if (i + len > n) return "unexpected end of data in position " + std::to_string(i);
        for (size_t k = 1; k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                return "invalid continuation byte in position " + std::to_string(i + k);
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Range faults name the lead byte, while continuation faults name the bad byte itself.
        if (cp < min) return "overlong encoding in position " + std::to_string(i);
        if (cp >= 0xD800 && cp <= 0xDFFF) return "surrogate in position " + std::to_string(i);
        if (cp > 0x10FFFF) return "code point above U+10FFFF in position " + std::to_string(i);
        i += len;
    }
    return std::nullopt;
}

std::string escaped_bytes_text(ByteView bytes) {
    bool has_single = false, has_double = false;
    for (uint8_t c : bytes) {
        has_single |= c == '\'';
        has_double |= c == '"';
    }
    // Double quotes are used only when the bytes hold a single quote and no double quote.
    // Otherwise single quotes are used, and only the chosen quote gets a backslash.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    static const char hex[] = "0123456789abcdef";
    std::string out = "b";
    out += quote;
    for (uint8_t c : bytes) {
        if (c == '\\' || c == static_cast<uint8_t>(quote)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out += quote;
    return out;
}

std::string lower_for_extension(std::string_view path) {
    static constexpr std::string_view kelvin = "\xE2\x84\xAA";  // U+212A
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        // U+212A is matched as a whole three-byte sequence. All of its bytes are at or above 0x80,
        // so the byte loop would otherwise copy them through unchanged.
        if (path.substr(i, kelvin.size()) == kelvin) {
            out += 'k';
            i += kelvin.size();
            continue;
        }
        char c = path[i++];
        // Only ASCII A–Z change. Every other byte, including those of multi-byte characters, is
        // copied as it is.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out += c;
    }
    return out;
}

}  // namespace vyn
