// Bit streams for the arithmetic coder: bits packed most significant first,
// the last byte completed with zero bits; reading past the end yields zeros.
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace vyn {

class BitWriter {
public:
    void write(int bit) {
        buffer = (buffer << 1) | static_cast<uint32_t>(bit & 1);
        if (++nbits == 8) {
            bytes.push_back(static_cast<uint8_t>(buffer));
            buffer = 0;
            nbits = 0;
        }
    }

    // The low n bits of `bits` (n <= 32), most significant first.
    void write_bits(uint32_t bits, int n) {
        uint64_t acc = (static_cast<uint64_t>(buffer) << n) | bits;
        int held = nbits + n;
        while (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<uint8_t>(acc >> held));
        }
        buffer = static_cast<uint32_t>(acc & ((uint64_t{1} << held) - 1));
        nbits = held;
    }

    // `count` copies of one bit; whole bytes go out in one step.
    void write_run(int bit, uint64_t count) {
        while (count > 0 && nbits != 0) {
            write(bit);
            --count;
        }
        if (count >= 8) {
            bytes.insert(bytes.end(), static_cast<size_t>(count / 8), bit ? 0xFF : 0x00);
            count %= 8;
        }
        while (count-- > 0) write(bit);
    }

    // Completes a partial byte with zero bits.
    void flush() {
        if (nbits > 0) {
            bytes.push_back(static_cast<uint8_t>(buffer << (8 - nbits)));
            buffer = 0;
            nbits = 0;
        }
    }

    const Bytes& get_bytes() const { return bytes; }

    uint32_t buffer = 0;  // bits of the byte being filled
    int nbits = 0;        // 0..7
    Bytes bytes;          // finished bytes
};

class BitReader {
public:
    explicit BitReader(ByteView bytes) : data(bytes) {}

    int read() {
        if (nbits == 0) {
            if (pos >= data.size()) return 0;
            buffer = data[pos++];
            nbits = 8;
        }
        --nbits;
        return static_cast<int>((buffer >> nbits) & 1);
    }

    ByteView data;
    size_t pos = 0;       // next byte to load
    int nbits = 0;        // bits of `buffer` not yet read
    uint32_t buffer = 0;  // the current byte
};

}  // namespace vyn
