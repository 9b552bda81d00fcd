// Transform pipelines over the 8192-byte BWT block stream.
//
// Methods 2 and 3 code mtf(rle(stream)) of the whole file with Huffman or the
// arithmetic coder; method 8 codes each block record on its own and puts a
// block table in front. The writer tries all of them on every text file, so
// the shared steps are kept in the file's memo: the block stream, its
// RLE+MTF form (also method 8's only block when the file fits one block),
// and method 8's coded blocks with their log lines. The four method-8
// candidates differ only in the order recorded in the table: each replays
// the same log lines and writes its own table around the same code bytes.
#include "codecs/pipelines.h"

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/arithmetic.h"
#include "codecs/bwt.h"
#include "codecs/huffman.h"
#include "codecs/mtf.h"
#include "codecs/record.h"
#include "codecs/rle.h"

namespace vyn {
namespace {

constexpr size_t STREAM_BLOCK = BWT_STREAM_BLOCK_SIZE;
// mtf(rle(stream)) stays within the arithmetic coder's 2^30 symbols up to here.
constexpr size_t CHAINED_ARITHMETIC_LIMIT = 536347124;
// The largest block record content: primary index and a full block.
constexpr size_t MAX_BLOCK_CONTENT = 4 + STREAM_BLOCK;

// Words of the method-8 log for what was measured and for an empty range.
constexpr const char* KIND_BYTES = "bytes";
constexpr const char* KIND_ITEMS = "items";
constexpr const char* NO_VALUE = "None";

std::string length_line(const char* label, size_t length, const char* kind) {
    return std::string(label) + " " + std::to_string(length) + " " + kind;
}

std::string first_line(const char* label, ByteView values) {
    return std::string(label) + " " + format_first(values);
}

std::string range_line(const char* label, ByteView values) {
    if (values.empty()) return std::string(label) + " " + NO_VALUE + " " + NO_VALUE;
    auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return std::string(label) + " " + std::to_string(*lo) + " " + std::to_string(*hi);
}

uint32_t u32be_at(ByteView b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | static_cast<uint32_t>(b[at + 3]);
}

// Block-stream length of an n-byte input: the bound for the decoders'
// intermediate results, which never trust counts from the payload.
uint64_t stream_length_bound(uint64_t n) {
    uint64_t blocks = (n + STREAM_BLOCK - 1) / STREAM_BLOCK;
    return n + 4 + 8 * blocks;
}

const Bytes& block_stream(ByteView data, Memo& memo) {
    return memo.get<Bytes>("bwt8192", [&] { return bwt_encode_block(data, STREAM_BLOCK); });
}

const Bytes& block_stream_symbols(ByteView data, Memo& memo) {
    return memo.get<Bytes>("bwt8192:rle_mtf", [&] { return mtf_encode(rle_encode(block_stream(data, memo))); });
}

// Method 8's blocks, coded once per file, with the log lines E1-E15.
struct PpmBlocks {
    struct Block {
        Bytes code;
        RecordValue model;
        size_t mtf_len = 0;
    };
    std::vector<Block> blocks;
    std::vector<std::string> log_lines;
};

PpmBlocks build_ppm_blocks(ByteView data, Memo& memo) {
    PpmBlocks out;
    auto& log = out.log_lines;
    log.push_back("圧縮開始 - 元データ長: " + std::to_string(data.size()));
    const Bytes& stream = block_stream(data, memo);
    log.push_back("全BWTブロックデータ長: " + std::to_string(stream.size()));

    auto code_block = [&](ByteView content, const Bytes* known_symbols) {
        Bytes runs = rle_encode(content);
        log.push_back(length_line("RLE後データ長:", runs.size(), KIND_BYTES));
        log.push_back(first_line("RLE後データ内容（最初の20バイト）:", runs));
        Bytes symbols = known_symbols ? *known_symbols : mtf_encode(runs);
        log.push_back(length_line("MTF後データ長:", symbols.size(), KIND_ITEMS));
        log.push_back(first_line("MTF後データ内容（最初の20要素）:", symbols));
        log.push_back(range_line("MTF後データ値域:", symbols));
        // The order is recorded in the table, not in the code bytes.
        PpmCode coded = ppm_encode(symbols, 0);
        log.push_back(length_line("PPM圧縮後データ長:", coded.code.size(), KIND_BYTES));
        log.push_back(first_line("PPM圧縮後データ内容（最初の20バイト）:", coded.code));
        out.blocks.push_back({std::move(coded.code), std::move(coded.model), symbols.size()});
    };

    if (data.size() <= STREAM_BLOCK) {
        log.push_back("小さいデータ形式（1ブロック）として処理");
        // The single block is the whole stream: its symbols are method 2's.
        code_block(stream, &block_stream_symbols(data, memo));
        return out;
    }
    ByteReader in(stream);
    uint32_t count = in.u32be();
    log.push_back("BWTブロック数: " + std::to_string(count));
    for (uint32_t i = 1; i <= count; ++i) {
        uint32_t len = in.u32be();
        size_t offset = in.offset();
        ByteView content = in.bytes(len);
        log.push_back("ブロック" + std::to_string(i) + ": 開始位置=" + std::to_string(offset) +
                      ", サイズ=" + std::to_string(len));
        log.push_back("ブロック" + std::to_string(i) + "のBWTインデックス: " +
                      std::to_string(u32be_at(content, 0)));
        log.push_back(length_line("BWTブロックデータ長:", len, KIND_BYTES));
        log.push_back(first_line("BWTブロックデータ内容（最初の20バイト）:", content));
        code_block(content, nullptr);
    }
    return out;
}

RecordValue order_map(int order) {
    RecordValue m = RecordMap{};
    m.add(RecordValue::text("order"), int64_t{order});
    return m;
}

const RecordValue& entry(const RecordValue& map, const char* key) {
    try {
        return map.at(key);
    } catch (const Error&) {
        throw Error(std::string("Invalid PPM block table: missing \"") + key + "\"");
    }
}

}  // namespace

Bytes bwt_rle_mtf_huffman_compress(ByteView data, Memo* memo) {
    if (data.empty()) return {};
    Memo local;
    Memo& m = memo ? *memo : local;
    // Below one block this is the HUFFMAN candidate's payload: computed once.
    if (data.size() < STREAM_BLOCK) {
        return m.get<Bytes>("huffman", [&] { return HuffmanCompressor::compress(data); });
    }
    return HuffmanCompressor::compress(block_stream_symbols(data, m));
}

Bytes bwt_rle_mtf_arithmetic_compress(ByteView data, Memo* memo) {
    if (data.empty()) return {};
    if (data.size() < BWT_BLOCK_SIZE) return ArithmeticCompressor::compress(data);
    if (data.size() > CHAINED_ARITHMETIC_LIMIT) {
        throw Error("BWT_RLE_MTF_ARITHMETIC: input of " + std::to_string(data.size()) +
                    " bytes exceeds the " + std::to_string(CHAINED_ARITHMETIC_LIMIT) +
                    "-byte limit of the arithmetic coder's chained path");
    }
    Memo local;
    return ArithmeticCompressor::compress(block_stream_symbols(data, memo ? *memo : local));
}

Bytes bwt_rle_mtf_ppm_compress(ByteView data, int order, Log& log, Memo* memo) {
    Memo local;
    Memo& m = memo ? *memo : local;
    const PpmBlocks& built = m.get<PpmBlocks>("ppm_blocks", [&] { return build_ppm_blocks(data, m); });
    for (const std::string& line : built.log_lines) log.line(line);

    RecordList infos;
    infos.items.reserve(built.blocks.size());
    size_t code_total = 0;
    for (const auto& block : built.blocks) {
        RecordValue info = RecordMap{};
        info.add(RecordValue::text("data_len"), static_cast<int64_t>(block.code.size()));
        info.add(RecordValue::text("model_info"), block.model);
        info.add(RecordValue::text("ppm_model"), order_map(order));
        info.add(RecordValue::text("mtf_len"), static_cast<int64_t>(block.mtf_len));
        infos.items.push_back(std::move(info));
        code_total += block.code.size();
    }
    RecordValue table = RecordMap{};
    table.add(RecordValue::text("num_blocks"), static_cast<int64_t>(built.blocks.size()));
    table.add(RecordValue::text("block_infos"), std::move(infos));
    Bytes record = record_encode(table, 3);

    Bytes out = begin_framed_payload(record, code_total);
    for (const auto& block : built.blocks) append(out, block.code);
    return out;
}

Bytes bwt_rle_mtf_huffman_decompress(ByteView payload, uint32_t original_size) {
    if (original_size < STREAM_BLOCK) return HuffmanCompressor::decompress(payload, original_size);
    uint64_t stream_max = stream_length_bound(original_size);
    Bytes symbols = HuffmanCompressor::decompress(payload, static_cast<size_t>(2 * stream_max));
    Bytes stream = rle_decode(mtf_decode(symbols), static_cast<size_t>(stream_max));
    return bwt_decode_block(stream, original_size > STREAM_BLOCK);
}

Bytes bwt_rle_mtf_arithmetic_decompress(ByteView payload, uint32_t original_size) {
    if (original_size < BWT_BLOCK_SIZE) return ArithmeticCompressor::decompress(payload, original_size);
    uint64_t stream_max = stream_length_bound(original_size);
    Bytes symbols = ArithmeticCompressor::decompress(payload, static_cast<size_t>(2 * stream_max));
    Bytes stream = rle_decode(mtf_decode(symbols), static_cast<size_t>(stream_max));
    return bwt_decode_block(stream, true);
}

Bytes bwt_rle_mtf_ppm_decompress_from_bytes(ByteView payload, uint32_t original_size, Log& log) {
    log.line("解凍開始 - 圧縮データ長: " + std::to_string(payload.size()));
    const FramedPayload framed = read_framed_payload(payload);
    const RecordValue& table = framed.record;
    ByteReader codes(framed.code);
    const RecordList& infos = entry(table, "block_infos").as_list("block_infos");
    int64_t num_blocks = entry(table, "num_blocks").as_int("num_blocks");
    if (num_blocks < 0 || num_blocks > UINT32_MAX) {
        throw Error("Invalid PPM block table: num_blocks " + std::to_string(num_blocks) + " is out of range");
    }
    if (num_blocks == 1 && infos.items.empty()) throw Error("Invalid PPM block table: no blocks");

    // The restored blocks can never hold more than the block stream of the
    // entry's original size; each one at most a full record.
    uint64_t budget = stream_length_bound(original_size) + 8 * infos.items.size();
    uint64_t used = 0;
    std::vector<Bytes> restored;
    restored.reserve(std::min<size_t>(infos.items.size(), budget / 4 + 1));
    size_t i = 0;
    for (const RecordValue& info : infos.items) {
        ++i;
        int64_t data_len = entry(info, "data_len").as_int("data_len");
        const RecordValue& model = entry(info, "model_info");
        const RecordValue& ppm_model = entry(info, "ppm_model");
        entry(info, "mtf_len");
        if (data_len < 0) throw Error("Invalid PPM block table: negative data_len");
        ByteView code = codes.bytes_at_most(static_cast<uint64_t>(data_len) > SIZE_MAX
                                                ? SIZE_MAX
                                                : static_cast<size_t>(data_len));
        log.line("--- ブロック" + std::to_string(i) + "/" + std::to_string(num_blocks) + " ---");

        size_t block_max = static_cast<size_t>(std::min<uint64_t>(MAX_BLOCK_CONTENT, budget - used));
        Bytes symbols = ppm_decode_to_list(code, model, ppm_model, 2 * block_max);
        log.line(length_line("PPMデコード後MTFデータ長:", symbols.size(), KIND_ITEMS));
        log.line(first_line("PPMデコード後MTFデータ内容（最初の20要素）:", symbols));
        log.line(range_line("PPMデコード後MTFデータ値域:", symbols));
        Bytes runs = mtf_decode_to_list(symbols);
        log.line(length_line("MTFデコード後RLEデータ長:", runs.size(), KIND_ITEMS));
        log.line(first_line("MTFデコード後RLEデータ内容（最初の20要素）:", runs));
        Bytes content = rle_decode(runs, block_max);
        log.line(length_line("RLEデコード後BWTデータ長:", content.size(), KIND_BYTES));
        log.line(first_line("RLEデコード後BWTデータ内容（最初の20バイト）:", content));
        used += content.size();
        restored.push_back(std::move(content));
    }

    Bytes stream;
    if (num_blocks == 1) {
        stream = std::move(restored.front());
    } else {
        stream.reserve(static_cast<size_t>(4 + used + 4 * restored.size()));
        put_u32be(stream, static_cast<uint32_t>(num_blocks));
        for (const Bytes& block : restored) {
            put_u32be(stream, static_cast<uint32_t>(block.size()));
            append(stream, block);
        }
    }
    log.line(first_line("BWTデコード直前データ（最初の20バイト）:", stream));
    Bytes out = bwt_decode_block(stream, num_blocks != 1);
    log.line("BWTデコード後元データ長: " + std::to_string(out.size()) + " 期待値: " +
             std::to_string(original_size));
    log.line(first_line("BWTデコード後元データ内容（最初の20バイト）:", out));
    if (out.size() > original_size) out.resize(original_size);
    return out;
}

}  // namespace vyn
