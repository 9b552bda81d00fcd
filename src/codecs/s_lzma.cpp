// LZMA stream over liblzma's raw LZMA1 coder, and the BWT-LZMA block codec.
//
// The encoder of a preset is kept alive per thread: liblzma's preset-9 match
// finder allocates a 64 MiB hash table and a 64 MiB window, and setting them
// up again for every small file costs more than the coding itself.
// Re-initialising an existing lzma_stream with lzma_raw_encoder keeps those
// allocations and resets their contents, so the output is the same as a fresh
// encoder's.
//
// The dictionary field is 8 MiB for every stream whose encoder could not have
// looked further back than that (inputs up to 8 MiB, presets up to 6). Only a
// longer input at a larger preset gets the window the encoder really used, so
// its matches beyond 8 MiB still decode.
#include "codecs/s_lzma.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "codecs/bwt.h"
#include "codecs/rle.h"

namespace vyn {
namespace {

constexpr uint8_t PROPERTY_BYTE = 93;  // lc = 3, lp = 0, pb = 2
constexpr uint32_t CLASSIC_DICT_SIZE = 8388608;
constexpr size_t HEADER_SIZE = 13;
// The largest dictionary the decoder accepts, liblzma's own limit for LZMA1.
constexpr uint32_t MAX_DICT_SIZE = (UINT32_C(1) << 30) + (UINT32_C(1) << 29);

std::string lzma_failure(lzma_ret ret) {
    switch (ret) {
        case LZMA_MEM_ERROR: return "Invalid LZMA data: out of memory";
        case LZMA_MEMLIMIT_ERROR: return "Invalid LZMA data: memory limit exceeded";
        case LZMA_OPTIONS_ERROR: return "Invalid LZMA data: unsupported options";
        case LZMA_DATA_ERROR: return "Invalid LZMA data: corrupt data";
        case LZMA_BUF_ERROR: return "Invalid LZMA data: stream is cut short";
        default: return "Invalid LZMA data: liblzma error " + std::to_string(static_cast<int>(ret));
    }
}

lzma_options_lzma preset_options(int preset) {
    lzma_options_lzma opt{};
    if (preset < 0 || preset > 9 || lzma_lzma_preset(&opt, static_cast<uint32_t>(preset))) {
        throw Error("LZMA preset " + std::to_string(preset) + " is not supported");
    }
    return opt;
}

// One encoder per preset and thread, re-initialised for every input.
struct CachedEncoder {
    lzma_stream strm = LZMA_STREAM_INIT;
    CachedEncoder() = default;
    CachedEncoder(const CachedEncoder&) = delete;
    CachedEncoder& operator=(const CachedEncoder&) = delete;
    ~CachedEncoder() { lzma_end(&strm); }
};

lzma_stream& encoder_for(int preset) {
    thread_local std::array<std::unique_ptr<CachedEncoder>, 10> encoders;
    auto& slot = encoders[static_cast<size_t>(preset)];
    if (!slot) slot = std::make_unique<CachedEncoder>();
    return slot->strm;
}

// Runs an initialised stream over the whole input; the output grows as
// needed, since the raw encoder has no bound to size it by.
void run_encoder(lzma_stream& strm, ByteView data, Bytes& out) {
    size_t start = out.size();
    out.resize(start + data.size() / 2 + 4096);
    strm.next_in = data.data();
    strm.avail_in = data.size();
    strm.next_out = out.data() + start;
    strm.avail_out = out.size() - start;
    for (;;) {
        lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
        if (ret == LZMA_STREAM_END) break;
        if (ret != LZMA_OK) throw Error("LZMA encoding failed: " + lzma_failure(ret));
        if (strm.avail_out == 0) {
            size_t used = out.size();
            out.resize(used + used / 2 + 4096);
            strm.next_out = out.data() + used;
            strm.avail_out = out.size() - used;
        }
    }
    out.resize(out.size() - strm.avail_out);
}

Bytes encode_stream(ByteView data, int preset) {
    lzma_options_lzma opt = preset_options(preset);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream& strm = encoder_for(preset);
    lzma_ret ret = lzma_raw_encoder(&strm, filters);
    if (ret != LZMA_OK) throw Error("LZMA encoder could not start: " + lzma_failure(ret));

    uint32_t dict_field = CLASSIC_DICT_SIZE;
    if (data.size() > CLASSIC_DICT_SIZE && opt.dict_size > CLASSIC_DICT_SIZE) dict_field = opt.dict_size;

    Bytes out;
    out.reserve(HEADER_SIZE + data.size() / 2 + 4096);
    put_u8(out, PROPERTY_BYTE);
    put_u32le(out, dict_field);
    put_u64le(out, data.size());
    run_encoder(strm, data, out);
    return out;
}

}  // namespace

Bytes LZMACompressor::compress(ByteView data, int preset, Memo* memo) {
    if (!memo) return encode_stream(data, preset);
    return memo->get<Bytes>("lzma:" + std::to_string(preset),
                            [&] { return encode_stream(data, preset); });
}

Bytes LZMACompressor::decompress(ByteView data, uint64_t max_output) {
    if (data.size() < HEADER_SIZE) throw Error("Invalid LZMA data: too short");
    ByteReader header(data);
    uint8_t props = header.u8();
    uint32_t dict_size = header.u32le();
    if (dict_size > MAX_DICT_SIZE) {
        throw Error("Invalid LZMA data: dictionary size " + std::to_string(dict_size) +
                    " is too large");
    }
    lzma_options_lzma opt{};
    opt.lc = props % 9;
    opt.lp = (props / 9) % 5;
    opt.pb = (props / 45) % 5;
    if (opt.lc + opt.lp > 4) throw Error(lzma_failure(LZMA_OPTIONS_ERROR));
    // No match reaches further back than the output is long, so a smaller
    // window decodes exactly what the declared one would, with less memory.
    uint64_t needed = std::max<uint64_t>(max_output, LZMA_DICT_SIZE_MIN);
    opt.dict_size = static_cast<uint32_t>(std::min<uint64_t>(dict_size, needed));
    opt.dict_size = std::max<uint32_t>(opt.dict_size, LZMA_DICT_SIZE_MIN);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_raw_decoder(&strm, filters);
    if (ret != LZMA_OK) {
        lzma_end(&strm);
        throw Error(lzma_failure(ret));
    }
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&strm, lzma_end);

    ByteView raw = data.subspan(HEADER_SIZE);
    strm.next_in = raw.data();
    strm.avail_in = raw.size();
    // One byte beyond the limit tells an overlong stream from one that ends
    // exactly there. The buffer grows with the output actually produced.
    uint64_t cap = max_output == UINT64_MAX ? max_output : max_output + 1;
    Bytes out(static_cast<size_t>(std::min<uint64_t>(cap, raw.size() * 4 + 4096)));
    strm.next_out = out.data();
    strm.avail_out = out.size();
    for (;;) {
        ret = lzma_code(&strm, LZMA_FINISH);
        size_t produced = out.size() - strm.avail_out;
        if (produced > max_output) {
            throw Error("Invalid LZMA data: decodes to more than " + std::to_string(max_output) +
                        " bytes");
        }
        if (ret == LZMA_STREAM_END) {
            out.resize(produced);
            return out;
        }
        if (ret != LZMA_OK) throw Error(lzma_failure(ret));
        if (strm.avail_out == 0) {
            size_t grown = static_cast<size_t>(std::min<uint64_t>(cap, out.size() * 2));
            out.resize(grown);
            strm.next_out = out.data() + produced;
            strm.avail_out = out.size() - produced;
        }
    }
}

Bytes LZMACompressor::bwt_lzma_compress(ByteView data, size_t bwt_block_size, int lzma_preset,
                                        Memo* memo) {
    if (data.empty()) return {};
    if (bwt_block_size == 0) throw Error("BWT block size must be positive");
    // Below one block the payload is the plain stream, shared with the
    // LZMA candidate of the same preset.
    if (data.size() < bwt_block_size) return compress(data, lzma_preset, memo);

    size_t blocks = (data.size() + bwt_block_size - 1) / bwt_block_size;
    if (blocks > UINT32_MAX) throw Error("BWT_LZMA: too many blocks");
    Bytes out;
    put_u32be(out, static_cast<uint32_t>(blocks));
    for (size_t pos = 0; pos < data.size(); pos += bwt_block_size) {
        ByteView block = data.subspan(pos, std::min(bwt_block_size, data.size() - pos));
        BwtResult bwt = bwt_encode(block);
        Bytes stream = compress(rle_encode(bwt.last_column), lzma_preset);
        if (stream.size() > UINT32_MAX - 4) throw Error("BWT_LZMA: block record too large");
        put_u32be(out, static_cast<uint32_t>(4 + stream.size()));
        put_u32be(out, bwt.primary_index);
        append(out, stream);
    }
    return out;
}

Bytes LZMACompressor::bwt_lzma_decompress(ByteView payload, uint32_t original_size) {
    if (payload.empty()) return {};
    if (original_size < BWT_LZMA_BLOCK_SIZE) return decompress(payload, original_size);

    const Error invalid("Invalid compressed data");
    if (payload.size() < 4) throw invalid;
    ByteReader in(payload);
    uint32_t count = in.u32be();
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        if (in.remaining() < 4) throw invalid;
        uint32_t len = in.u32be();
        if (in.remaining() < len) throw invalid;
        ByteView body = in.bytes(len);
        if (body.size() < 4 + HEADER_SIZE) throw Error("Invalid LZMA data: too short");
        ByteReader rec(body);
        uint32_t index = rec.u32be();
        // A block never decodes to more than what is left of the entry, and
        // its run-length form to at most twice that.
        size_t left = original_size - out.size();
        Bytes runs = decompress(rec.rest(), 2 * static_cast<uint64_t>(left));
        Bytes column = rle_decode(runs, left);
        Bytes block = bwt_decode(column, index);
        append(out, block);
    }
    return out;
}

}  // namespace vyn
