// Byte strings and the one bounds-checked reader every decoder uses.
//
// Decoders never do pointer arithmetic on payloads: they pull fields through
// ByteReader, which throws vyn::Error naming the offset and the wanted and
// available counts when the data runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"

namespace vyn {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView as_view(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

class ByteReader {
public:
    explicit ByteReader(ByteView data) : data_(data) {}

    uint8_t u8() { return take(1)[0]; }
    uint16_t u16le() {
        auto b = take(2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    uint32_t u32le() {
        auto b = take(4);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    uint32_t u32be() {
        auto b = take(4);
        return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
               (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
    }
    uint64_t u64le() {
        uint64_t lo = u32le();
        uint64_t hi = u32le();
        return lo | (hi << 32);
    }
    // A view of the next n bytes; fails unless all of them are present.
    ByteView bytes(size_t n) { return take(n); }
    // Up to n bytes: what remains when fewer are there.
    ByteView bytes_at_most(size_t n) { return take(n < remaining() ? n : remaining()); }
    ByteView rest() { return take(remaining()); }
    void skip(size_t n) { take(n); }

    size_t remaining() const { return data_.size() - pos_; }
    size_t offset() const { return pos_; }
    bool at_end() const { return pos_ == data_.size(); }

private:
    ByteView take(size_t n) {
        if (n > remaining()) {
            throw Error("unexpected end of data at offset " + std::to_string(pos_) + ": wanted " +
                        std::to_string(n) + " bytes, " + std::to_string(remaining()) + " available");
        }
        ByteView v = data_.subspan(pos_, n);
        pos_ += n;
        return v;
    }

    ByteView data_;
    size_t pos_ = 0;
};

inline void put_u8(Bytes& out, uint8_t v) { out.push_back(v); }
inline void put_u16le(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_u32le(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put_u32be(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put_u64le(Bytes& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void append(Bytes& out, ByteView v) { out.insert(out.end(), v.begin(), v.end()); }

}  // namespace vyn
