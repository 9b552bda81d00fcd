#include "archive/decompressor.h"
namespace vyn {
ExtractStats VYNDecompressor::decompress_from_vyn(const std::string&, const std::string&,
                                                  const ProgressCallback&, ExtractMode) {
    throw Error("not yet");
}
std::string sanitize_filename(const std::string& name) { return name; }
ExtractStats decompress_from_vyn(const std::string& v, const std::string& o, const ProgressCallback& p, Log& log) {
    return VYNDecompressor(log).decompress_from_vyn(v, o, p);
}
ArchiveListing list_vyn(const std::string&) { throw Error("not yet"); }
}  // namespace vyn
