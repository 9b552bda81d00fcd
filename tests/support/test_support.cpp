/*
 * Implements the shared test helpers. TempDir claims a uniquely named folder under the system
 * temporary folder and removes it recursively on destruction. The file helpers read and write
 * whole files and throw std::runtime_error on failure. hex, random_bytes and sample_text build
 * input bytes, the last two repeatable from a seed.
 */
#include "support/test_support.h"

#include "common/error.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vyn::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        // create_directory returns false if the name already exists, so the loop keeps retrying
        // with a new random value and counter until it creates a fresh folder.
        path_ = base / ("vyn-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, ByteView data) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Checked after the write, so a failed open and a failed write both end up here.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    write_file(path, ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes hex(std::string_view text) {
    Bytes out;
    int high = -1;
    // Non-hex characters are skipped. The first digit of a pair waits in high, so "5D" gives
    // 5*16+13 = 93.
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw std::runtime_error("odd number of hex digits");
    return out;
}

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

std::string failure_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        // Only vyn::Error is caught; any other exception reaches the caller.
        return e.what();
    }
    return "(no failure)";
}

Bytes sample_text(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "archive ", "of ", "compress ", "a ", "block ",
                                  "and ", "text\n", "symbol ", "tree ", "is ", "data, "};
    std::mt19937 rng(seed);
    std::geometric_distribution<int> pick(0.3);
    Bytes out;
    out.reserve(n + 16);
    while (out.size() < n) {
        // The geometric pick favours small indices, and values of 12 or more wrap by modulo, so
        // early words dominate.
        const char* w = words[pick(rng) % 12];
        // The last word may be cut short so the output is exactly n bytes.
        for (const char* p = w; *p && out.size() < n; ++p) out.push_back(static_cast<uint8_t>(*p));
    }
    return out;
}

}  // namespace vyn::test
