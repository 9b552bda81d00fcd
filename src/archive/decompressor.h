// The extract job: every entry of a version 2 or version 1 archive, written
// below an output folder under a sanitized relative name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/compressor.h"
#include "common/bytes.h"
#include "common/log.h"

namespace vyn {

class ArchiveStream;

struct ExtractFileStat {
    std::optional<std::string> filename;
    std::optional<uint8_t> file_type;
    std::optional<uint8_t> method;
    std::optional<uint32_t> original_size;
    std::optional<uint64_t> decompressed_size;
    std::optional<bool> restored;
    std::optional<std::string> error;
};

struct ExtractStats {
    uint64_t total_files = 0;
    uint64_t total_original_size = 0;
    uint64_t total_decompressed_size = 0;
    std::vector<ExtractFileStat> file_stats;
};

// Where decoded entries go. The extract job writes files; `vyn test` only
// checks them.
enum class ExtractMode { write_files, verify_only };

class VYNDecompressor {
public:
    explicit VYNDecompressor(Log& log = stdout_log()) : log_(log) {}

    ExtractStats decompress_from_vyn(const std::string& vyn_path, const std::string& output_dir,
                                     const ProgressCallback& progress_callback = nullptr,
                                     ExtractMode mode = ExtractMode::write_files);

    // The transform pipeline decoders of methods 2, 3 and 8.
    static Bytes _bwt_rle_mtf_huffman_decompress(ByteView payload, uint32_t original_size);
    static Bytes _bwt_rle_mtf_arithmetic_decompress(ByteView payload, uint32_t original_size);
    static Bytes _bwt_rle_mtf_ppm_decompress_from_bytes(ByteView payload, uint32_t original_size,
                                                        Log& log);

    // Reads what the method needs from the archive (a reference, or a payload
    // length and the payload) and returns the entry's content.
    std::shared_ptr<const Bytes> decompress_file(ArchiveStream& in, uint8_t method, uint32_t original_size);

    // Decoded contents by reference ordinal, shared with the entries that
    // repeat them; only contents that some later reference names are kept.
    std::map<uint32_t, std::shared_ptr<const Bytes>> decompressed_files;

private:
    // Skips the fields and payload of a version 2 entry whose name was not
    // read; false when the archive ends inside them.
    static bool skip_entry_rest(ArchiveStream& in, uint32_t& next_ordinal);

    Log& log_;
};

// A relative path that always lands inside the output folder: components
// split at "/", reserved characters and controls replaced by "_", spaces and
// dots stripped from both ends, empty components dropped.
std::string sanitize_filename(const std::string& name);

ExtractStats decompress_from_vyn(const std::string& vyn_path, const std::string& output_dir,
                                 const ProgressCallback& progress_callback = nullptr,
                                 Log& log = stdout_log());

// One entry as a listing sees it, without decoding its payload.
struct EntryInfo {
    std::string name;  // raw name, or its escaped form when it is not UTF-8
    uint8_t file_type = 0;
    uint8_t method = 0;
    uint32_t original_size = 0;
    uint64_t stored_size = 0;  // payload bytes present (0 for references)
    std::optional<uint32_t> reference;
    std::optional<std::string> error;  // set when the entry could not be parsed
    bool fields_read = false;          // file type, method and size are known
};

struct ArchiveListing {
    int version = 2;
    uint32_t declared_count = 0;
    std::vector<EntryInfo> entries;
    bool complete = false;  // every declared entry was parsed
};

// Reads the archive's headers and entry fields only. Throws vyn::Error when
// the archive cannot be opened or its header is bad.
ArchiveListing list_vyn(const std::string& vyn_path);

}  // namespace vyn
