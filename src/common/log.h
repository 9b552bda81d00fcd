// The job log: plain lines, no levels or timestamps. Jobs take a Log& so that
// tests capture it and the command line can silence it; the default writes
// to standard output.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vyn {

class Log {
public:
    virtual ~Log() = default;
    virtual void line(std::string_view text) = 0;
};

// Writes each line to standard output and flushes it, so a running job's log
// appears as it happens.
class StdoutLog final : public Log {
public:
    void line(std::string_view text) override;
};

class NullLog final : public Log {
public:
    void line(std::string_view) override {}
};

class CaptureLog final : public Log {
public:
    void line(std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

Log& stdout_log();

// "[104, 105]": the first `limit` values, decimal, comma and space between.
std::string format_first(std::span<const uint8_t> values, size_t limit = 20);
std::string format_first(std::span<const int> values, size_t limit = 20);

}  // namespace vyn
