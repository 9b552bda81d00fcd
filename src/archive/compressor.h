// The compress job: one version 2 archive from a list of files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/file_detector.h"
#include "common/bytes.h"
#include "common/log.h"
#include "common/sha256.h"

namespace vyn {

// Called with (current, total); may throw to end the job (cancel).
using ProgressCallback = std::function<void(uint64_t current, uint64_t total)>;

struct CompressFileStat {
    std::string filename;
    uint8_t file_type = 0;
    uint8_t method = 0;
    uint64_t original_size = 0;
    uint64_t compressed_size = 0;
    double compression_ratio = 0;
};

struct CompressStats {
    uint64_t total_files = 0;
    uint64_t total_original_size = 0;
    uint64_t total_compressed_size = 0;
    std::vector<CompressFileStat> file_stats;
    double overall_compression_ratio = 0;
};

class CandidateRunner;

class VYNCompressor {
public:
    // `threads` bounds how many candidate builders run at once (0: one per
    // core, up to four); the archive and the log do not depend on it.
    explicit VYNCompressor(Log& log = stdout_log(), unsigned threads = 0);
    ~VYNCompressor();

    CompressStats compress_to_vyn(const std::vector<std::string>& file_paths,
                                  const std::string& output_path,
                                  const std::optional<std::string>& root_dir = std::nullopt,
                                  const ProgressCallback& progress_callback = nullptr);

    // The transform pipelines that fill candidate slots.
    static Bytes _bwt_rle_mtf_ppm_compress(ByteView data, int order, Log& log);
    static Bytes _bwt_rle_mtf_huffman_compress(ByteView data);
    static Bytes _bwt_rle_mtf_arithmetic_compress(ByteView data);

    FileTypeDetector file_detector;
    std::map<Digest, uint32_t> hash_map;

private:
    struct Candidate {
        std::string_view name;
        uint8_t method;
        Bytes payload;  // empty for STORE, whose payload is the data itself
        size_t size;
    };
    // Builds the candidates the file's class takes and returns the smallest,
    // the earliest slot winning ties; STORE when nothing is smaller.
    Candidate choose_candidate(const Bytes& data, uint8_t file_type);

    Log& log_;
    unsigned threads_;
    std::unique_ptr<CandidateRunner> runner_;
};

CompressStats compress_to_vyn(const std::vector<std::string>& file_paths,
                              const std::string& output_path,
                              const std::optional<std::string>& root_dir = std::nullopt,
                              const ProgressCallback& progress_callback = nullptr,
                              Log& log = stdout_log());

}  // namespace vyn
