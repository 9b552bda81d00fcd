/*
 * Writes log lines to standard output and formats short previews of number arrays for log
 * messages. stdout_log hands out one StdoutLog kept in a function-local static, and both
 * format_first overloads share one template.
 */
#include "common/log.h"

#include <cstdio>

namespace vyn {

void StdoutLog::line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Log& stdout_log() {
    static StdoutLog log;
    return log;
}

namespace {
template <class T>
std::string format_values(std::span<const T> values, size_t limit) {
    std::string out = "[";
    // Clamps to the limit: 30 values with the default 20 print only the first 20, and nothing
    // marks the cut.
    size_t n = values.size() < limit ? values.size() : limit;
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        // A uint8_t is promoted to int for to_string, so bytes print as numbers such as 104, not
        // as characters.
        out += std::to_string(values[i]);
    }
    out += ']';
    return out;
}
}  // namespace

std::string format_first(std::span<const uint8_t> values, size_t limit) {
    return format_values(values, limit);
}
std::string format_first(std::span<const int> values, size_t limit) {
    return format_values(values, limit);
}

}  // namespace vyn
