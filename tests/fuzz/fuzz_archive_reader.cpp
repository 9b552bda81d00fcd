// Feeds arbitrary bytes to the archive reader as an archive file and decodes
// every entry without writing files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/decompressor.h"
#include "common/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/vyn-fuzz-archive-" + std::to_string(::getpid()) + ".vyn";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    vyn::NullLog quiet;
    try {
        vyn::VYNDecompressor(quiet).decompress_from_vyn(path, "", nullptr, vyn::ExtractMode::verify_only);
    } catch (const vyn::Error&) {
    }
    try {
        vyn::list_vyn(path);
    } catch (const vyn::Error&) {
    }
    return 0;
}
