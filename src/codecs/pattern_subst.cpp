// Pattern substitution: the most frequent substrings of minlen..maxlen bytes
// become one-byte codes from 240 up, and the result is LZMA-coded.
//
// Counting every substring of every length in a map would hold up to seven
// keys per input byte. Instead the suffix array groups equal substrings: the
// occurrences of one l-byte substring are a contiguous run of suffixes whose
// neighbours share at least l bytes. One pass over the suffix array closes
// the runs of all lengths at once, each giving a count and the first
// occurrence (the smallest start in the run). Ties on count go to the
// substring counted first: shorter before longer, then earlier first
// occurrence. Memory is the suffix array, four bytes per input byte.
#include "codecs/pattern_subst.h"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "codecs/record.h"
#include "codecs/s_lzma.h"

namespace vyn {
namespace {

struct Ranked {
    uint64_t count;
    size_t length;
    size_t first;
};

// Higher count first; equal counts in the order they were first counted.
bool ranks_before(const Ranked& a, const Ranked& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.length != b.length) return a.length < b.length;
    return a.first < b.first;
}

// The best `limit` candidates seen so far, best first.
class TopList {
public:
    explicit TopList(size_t limit) : limit_(limit) {}
    void offer(const Ranked& r) {
        if (limit_ == 0) return;
        if (items_.size() == limit_ && !ranks_before(r, items_.back())) return;
        auto at = std::upper_bound(items_.begin(), items_.end(), r, ranks_before);
        items_.insert(at, r);
        if (items_.size() > limit_) items_.pop_back();
    }
    const std::vector<Ranked>& items() const { return items_; }

private:
    size_t limit_;
    std::vector<Ranked> items_;
};

std::vector<Ranked> most_frequent(ByteView data, size_t minlen, size_t maxlen, size_t limit) {
    size_t n = data.size();
    maxlen = std::min(maxlen, n);
    TopList top(limit);
    if (n < minlen || maxlen < minlen || limit == 0) return {};
    if (n > static_cast<size_t>(INT32_MAX)) throw Error("PATTERN_LZMA: input too large");

    std::vector<saidx_t> sa(n);
    if (divsufsort(data.data(), sa.data(), static_cast<saidx_t>(n)) != 0) {
        throw Error("PATTERN_LZMA: suffix sorting failed");
    }
    // Open run per length: its count and smallest start.
    std::vector<uint64_t> count(maxlen + 1, 0);
    std::vector<size_t> first(maxlen + 1, 0);
    auto close = [&](size_t l) {
        if (count[l] > 0) top.offer({count[l], l, first[l]});
    };
    size_t prev = 0;
    for (size_t k = 0; k < n; ++k) {
        auto p = static_cast<size_t>(sa[k]);
        size_t common = 0;
        if (k > 0) {
            size_t bound = std::min({maxlen, n - p, n - prev});
            while (common < bound && data[p + common] == data[prev + common]) ++common;
        }
        for (size_t l = minlen; l <= std::min(common, maxlen); ++l) {
            ++count[l];
            first[l] = std::min(first[l], p);
        }
        for (size_t l = std::max(common + 1, minlen); l <= maxlen; ++l) {
            close(l);
            count[l] = n - p >= l ? 1 : 0;
            first[l] = p;
        }
        prev = p;
    }
    for (size_t l = minlen; l <= maxlen; ++l) close(l);
    return top.items();
}

// Reading the pattern table: a map from whole numbers to byte strings. Keys
// outside 0..255 can never match a byte and are kept out of the lookup.
SubstTable table_from_record(const RecordValue& value) {
    if (!value.is_map()) throw Error("Invalid pattern table: not a map");
    SubstTable table;
    for (const auto& [key, pattern] : value.as_map().entries) {
        if (!key.is_int() || !pattern.is_bytes()) {
            throw Error("Invalid pattern table: entries must map whole numbers to byte strings");
        }
        int64_t code = key.as_int();
        if (code >= 0 && code <= 255) table.emplace_back(static_cast<uint8_t>(code), pattern.as_bytes());
    }
    return table;
}

}  // namespace

PatternResult pattern_encode(ByteView data, size_t minlen, size_t maxlen, size_t topn) {
    if (minlen == 0) throw Error("pattern length must be at least 1");
    PatternResult result;
    std::vector<Ranked> chosen = most_frequent(data, minlen, maxlen, std::min(topn, SUBST_CODES.size()));
    for (size_t i = 0; i < chosen.size(); ++i) {
        ByteView pattern = data.subspan(chosen[i].first, chosen[i].length);
        result.subst_table.emplace_back(SUBST_CODES[i], Bytes(pattern.begin(), pattern.end()));
    }

    // Entries that can start at a byte value, as a bit set in code order.
    std::array<uint32_t, 256> starts_with{};
    const SubstTable& table = result.subst_table;
    for (size_t e = 0; e < table.size(); ++e) starts_with[table[e].second[0]] |= uint32_t{1} << e;

    Bytes& out = result.substituted;
    out.reserve(data.size());
    size_t i = 0;
    while (i < data.size()) {
        uint32_t candidates = starts_with[data[i]];
        bool replaced = false;
        for (size_t e = 0; candidates; ++e, candidates >>= 1) {
            if (!(candidates & 1)) continue;
            const Bytes& pattern = table[e].second;
            if (pattern.size() <= data.size() - i &&
                std::memcmp(data.data() + i, pattern.data(), pattern.size()) == 0) {
                out.push_back(table[e].first);
                i += pattern.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out.push_back(data[i++]);
    }
    return result;
}

Bytes pattern_decode(ByteView substituted, const SubstTable& table, size_t max_output) {
    std::array<const Bytes*, 256> expansion{};
    for (const auto& [code, pattern] : table) expansion[code] = &pattern;
    Bytes out;
    out.reserve(std::min(substituted.size(), max_output));
    for (uint8_t b : substituted) {
        if (out.size() >= max_output) break;
        if (const Bytes* p = expansion[b]) {
            size_t take = std::min(p->size(), max_output - out.size());
            out.insert(out.end(), p->begin(), p->begin() + static_cast<std::ptrdiff_t>(take));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

Bytes pattern_lzma_compress(ByteView data, Memo* memo) {
    PatternResult pr = pattern_encode(data);

    // The decoder expands every byte equal to an assigned code, so an input
    // that already holds one of them would not come back.
    std::array<bool, 256> present{};
    for (uint8_t b : data) present[b] = true;
    for (const auto& entry : pr.subst_table) {
        if (present[entry.first]) {
            throw Error("input holds byte " + std::to_string(entry.first) +
                        ", which its pattern table assigns as a code");
        }
    }

    // Without substitutions the bytes are the input, whose preset-9 stream
    // the LZMA candidate already made.
    Bytes stream = LZMACompressor::compress(pr.substituted, 9, pr.subst_table.empty() ? memo : nullptr);
    RecordValue map = RecordMap{};
    for (const auto& [code, pattern] : pr.subst_table) map.add(int64_t{code}, pattern);
    Bytes table = record_encode(map, 3);

    Bytes out;
    out.reserve(8 + table.size() + stream.size());
    put_u32le(out, static_cast<uint32_t>(table.size()));
    append(out, table);
    put_u32le(out, static_cast<uint32_t>(stream.size()));
    append(out, stream);
    return out;
}

Bytes pattern_lzma_decompress(ByteView payload, uint32_t original_size) {
    ByteReader in(payload);
    uint32_t table_len = in.u32le();
    SubstTable table = table_from_record(record_decode(in.bytes(table_len)));
    uint32_t stream_len = in.u32le();
    ByteView stream = in.bytes(stream_len);
    // Each code stands for at least one byte, so the substituted bytes are
    // never longer than the entry.
    Bytes substituted = LZMACompressor::decompress(stream, original_size);
    return pattern_decode(substituted, table, original_size);
}

}  // namespace vyn
