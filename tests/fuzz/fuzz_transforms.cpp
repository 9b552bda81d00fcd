// Fuzz target: the block transform decoders (BWT block stream in both forms,
// RLE, MTF) and the BWT round trip on the input itself.
#include <cstdint>
#include <cstdlib>

#include "codecs/bwt.h"
#include "codecs/mtf.h"
#include "codecs/rle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vyn::ByteView in(data, size);
    for (bool multi : {false, true}) {
        try {
            vyn::bwt_decode_block(in, multi);
        } catch (const vyn::Error&) {
        }
    }
    try {
        vyn::rle_decode(in, 1 << 20);
    } catch (const vyn::Error&) {
    }
    vyn::mtf_decode(in);
    vyn::BwtResult r = vyn::bwt_encode(in);
    if (vyn::bwt_decode(r.last_column, r.primary_index) != vyn::Bytes(in.begin(), in.end())) std::abort();
    if (vyn::bwt_decode_block(vyn::bwt_encode_block(in, 64), size > 64) !=
        vyn::Bytes(in.begin(), in.end())) {
        std::abort();
    }
    return 0;
}
