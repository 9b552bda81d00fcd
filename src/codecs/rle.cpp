// Pair run-length coding: each run becomes (value, count) with count at most
// 255; longer runs are split. The decoder accepts count 0 (emits nothing).
#include "codecs/rle.h"

#include <string>

namespace vyn {

Bytes rle_encode(ByteView data) {
    Bytes out;
    if (data.empty()) return out;
    out.reserve(data.size() / 2 + 16);
    uint8_t value = data[0];
    unsigned count = 1;
    for (size_t i = 1; i < data.size(); ++i) {
        if (data[i] == value && count < 255) {
            ++count;
        } else {
            out.push_back(value);
            out.push_back(static_cast<uint8_t>(count));
            value = data[i];
            count = 1;
        }
    }
    out.push_back(value);
    out.push_back(static_cast<uint8_t>(count));
    return out;
}

Bytes rle_decode(ByteView data, size_t max_output) {
    if (data.size() % 2 != 0) throw Error("RLEデータ長が不正です");
    Bytes out;
    for (size_t i = 0; i < data.size(); i += 2) {
        size_t count = data[i + 1];
        if (count > max_output - out.size()) {
            throw Error("RLE data decodes to more than " + std::to_string(max_output) + " bytes");
        }
        out.insert(out.end(), count, data[i]);
    }
    return out;
}

}  // namespace vyn
