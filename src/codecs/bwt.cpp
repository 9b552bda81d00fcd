// Burrows-Wheeler transform by whole rotations, and the BWT block stream.
//
// Rotation order comes from the suffix array of the input written twice: for
// a start i < n the first n bytes of suffix i of the doubled input are
// rotation i, so distinct rotations sort exactly as their suffixes do. Equal
// rotations only occur when the input is a power u^r of a shorter primitive
// word u; there the suffix order would put them in descending start order,
// so such inputs are transformed through u instead: every rotation of u
// stands for r equal rotations in ascending start order, which repeats each
// byte of u's last column r times and multiplies its primary index by r.
//
// The inverse is the usual LF walk: linear time, one table of n positions.
#include "codecs/bwt.h"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vyn {
namespace {

// Largest block the 32-bit suffix sorter handles once doubled.
constexpr size_t MAX_BWT_BLOCK = size_t{1} << 30;

// Length of the shortest word whose repetition gives `data` (data.size() when
// it is primitive), from the prefix function.
size_t primitive_root_length(ByteView data) {
    size_t n = data.size();
    std::vector<uint32_t> border(n, 0);
    for (size_t i = 1; i < n; ++i) {
        uint32_t k = border[i - 1];
        while (k > 0 && data[i] != data[k]) k = border[k - 1];
        if (data[i] == data[k]) ++k;
        border[i] = k;
    }
    size_t period = n - border[n - 1];
    return n % period == 0 ? period : n;
}

// BWT of a primitive word: all its rotations differ.
BwtResult bwt_of_primitive(ByteView word) {
    size_t n = word.size();
    if (n == 1) return {Bytes{word[0]}, 0};
    Bytes doubled(2 * n);
    std::copy(word.begin(), word.end(), doubled.begin());
    std::copy(word.begin(), word.end(), doubled.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<saidx_t> sa(2 * n);
    if (divsufsort(doubled.data(), sa.data(), static_cast<saidx_t>(2 * n)) != 0) {
        throw Error("BWT: suffix sorting failed");
    }
    BwtResult result;
    result.last_column.reserve(n);
    for (saidx_t s : sa) {
        auto start = static_cast<size_t>(s);
        if (start >= n) continue;
        if (start == 0) result.primary_index = static_cast<uint32_t>(result.last_column.size());
        result.last_column.push_back(word[(start + n - 1) % n]);
    }
    return result;
}

uint32_t read_u32be(ByteView b) {
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

}  // namespace

BwtResult bwt_encode_simple(ByteView data) {
    size_t n = data.size();
    if (n == 0) return {};
    if (n > MAX_BWT_BLOCK) {
        throw Error("BWT block of " + std::to_string(n) + " bytes is larger than " +
                    std::to_string(MAX_BWT_BLOCK));
    }
    size_t root = primitive_root_length(data);
    BwtResult result = bwt_of_primitive(data.first(root));
    if (root == n) return result;

    size_t repeats = n / root;
    Bytes column;
    column.reserve(n);
    for (uint8_t b : result.last_column) column.insert(column.end(), repeats, b);
    result.last_column = std::move(column);
    result.primary_index = static_cast<uint32_t>(result.primary_index * repeats);
    return result;
}

BwtResult bwt_encode(ByteView data) { return bwt_encode_simple(data); }

Bytes bwt_decode(ByteView last_column, uint32_t index) {
    size_t n = last_column.size();
    if (n == 0) return {};
    if (index >= n) {
        throw Error("BWT primary index " + std::to_string(index) + " is not below the block length " +
                    std::to_string(n));
    }
    std::array<uint32_t, 256> next{};  // first[c], then advanced as c is seen
    for (uint8_t c : last_column) ++next[c];
    uint32_t sum = 0;
    for (auto& slot : next) {
        uint32_t count = slot;
        slot = sum;
        sum += count;
    }
    std::vector<uint32_t> lf(n);
    for (size_t j = 0; j < n; ++j) lf[j] = next[last_column[j]]++;

    Bytes out(n);
    size_t p = index;
    for (size_t j = n; j-- > 0;) {
        out[j] = last_column[p];
        p = lf[p];
    }
    return out;
}

Bytes bwt_encode_block(ByteView data, size_t block_size) {
    if (block_size == 0) throw Error("BWT block size must be positive");
    Bytes out;
    if (data.empty()) return out;
    if (data.size() <= block_size) {
        BwtResult r = bwt_encode(data);
        out.reserve(4 + data.size());
        put_u32be(out, r.primary_index);
        append(out, r.last_column);
        return out;
    }
    size_t blocks = (data.size() + block_size - 1) / block_size;
    if (blocks > UINT32_MAX || block_size > UINT32_MAX - 4) throw Error("BWT: too many blocks");
    out.reserve(4 + 8 * blocks + data.size());
    put_u32be(out, static_cast<uint32_t>(blocks));
    for (size_t pos = 0; pos < data.size(); pos += block_size) {
        ByteView block = data.subspan(pos, std::min(block_size, data.size() - pos));
        BwtResult r = bwt_encode(block);
        put_u32be(out, static_cast<uint32_t>(4 + block.size()));
        put_u32be(out, r.primary_index);
        append(out, r.last_column);
    }
    return out;
}

Bytes bwt_decode_block(ByteView stream, bool multi_block) {
    if (stream.empty()) return {};
    const Error invalid("Invalid BWT block data");
    if (stream.size() < 4) throw invalid;
    if (!multi_block) return bwt_decode(stream.subspan(4), read_u32be(stream));

    ByteReader in(stream);
    uint32_t count = in.u32be();
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        if (in.remaining() < 4) throw invalid;
        uint32_t len = in.u32be();
        if (in.remaining() < len) throw invalid;
        ByteView record = in.bytes(len);
        if (record.size() <= 4) continue;
        append(out, bwt_decode(record.subspan(4), read_u32be(record)));
    }
    return out;
}

}  // namespace vyn
