#include "archive/compressor.h"
namespace vyn {
CompressStats VYNCompressor::compress_to_vyn(const std::vector<std::string>&, const std::string&,
                                             const std::optional<std::string>&, const ProgressCallback&) {
    throw Error("not yet");
}
CompressStats compress_to_vyn(const std::vector<std::string>& f, const std::string& o,
                              const std::optional<std::string>& r, const ProgressCallback& p, Log& log) {
    return VYNCompressor(log).compress_to_vyn(f, o, r, p);
}
}  // namespace vyn
