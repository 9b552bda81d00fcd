// HuffmanCompressor::decompress on arbitrary payloads; the input also makes a
// round trip through compress.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codecs/huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vyn::ByteView input(data, size);
    try {
        (void)vyn::HuffmanCompressor::decompress(input, 1 << 20);
    } catch (const vyn::Error&) {
    }
    const vyn::Bytes payload = vyn::HuffmanCompressor::compress(input);
    if (vyn::HuffmanCompressor::decompress(payload, size) != vyn::Bytes(input.begin(), input.end())) {
        std::abort();
    }
    return 0;
}
