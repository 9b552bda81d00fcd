// Helpers shared by the tests: temporary folders, whole-file I/O, byte
// literals and deterministic random data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace vyn::test {

// A fresh folder below the system's temporary folder, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, ByteView data);
void write_file(const std::filesystem::path& path, std::string_view text);
Bytes read_file(const std::filesystem::path& path);

// "5D 00 00 80 00" -> bytes; spaces are ignored.
Bytes hex(std::string_view text);
Bytes random_bytes(size_t n, uint32_t seed);

// The message of the vyn::Error that f throws, or "(no failure)".
std::string failure_of(const std::function<void()>& f);
// Word-like text with a skewed distribution, for codecs that need redundancy.
Bytes sample_text(size_t n, uint32_t seed);

}  // namespace vyn::test
