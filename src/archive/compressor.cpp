// The compress job.
//
// The archive is written to a temporary file beside the output and renamed
// into place at the end, so an interrupted job never destroys an earlier file
// of that name. Each entry's record is assembled in memory and written only
// once it is complete; a failing entry writes nothing, and the header's count
// is corrected to the records actually written. A digest is recorded only
// after its entry is written, so no reference points at a failed entry.
#include "archive/compressor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <random>

#include "archive/candidate_runner.h"
#include "archive/candidate_slots.h"
#include "archive/container.h"
#include "codecs/pipelines.h"
#include "common/memo.h"
#include "common/utf8.h"

namespace vyn {
namespace {

// The largest value a record's u32 size field holds. read_source_file refuses larger files, so the
// later cast to uint32_t never truncates.
constexpr uint64_t MAX_FILE_SIZE = 0xFFFFFFFFull;

// Must run right after the failing call, before errno can change. For ENOENT on 'a.txt' it gives
// "No such file or directory: 'a.txt'".
std::string system_error_text(const std::string& path) {
    return std::string(std::strerror(errno)) + ": '" + path + "'";
}

// Loops because write may take fewer bytes than asked. EINTR retries at the same offset, and any
// other error throws with the path in the message.
void write_all(int fd, ByteView data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error(system_error_text(path));
        done += static_cast<size_t>(n);
    }
}

// Reads a whole regular file of less than 4 GiB. The size is checked before
// any byte is read, and a FIFO or device is refused instead of blocking.
Bytes read_source_file(const std::string& path) {
    // O_NONBLOCK stops open from waiting on a FIFO with no writer, and the S_ISREG check then
    // refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Error(system_error_text(path));
    // Closes the descriptor on every exit, including each throw below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) throw Error(system_error_text(path));
    if (!S_ISREG(st.st_mode)) throw Error("not a regular file: '" + path + "'");
    if (static_cast<uint64_t>(st.st_size) > MAX_FILE_SIZE) {
        throw Error("file too large for the archive: " + std::to_string(st.st_size) +
                    " bytes (at most 4294967295): '" + path + "'");
    }
    // Sized from fstat. If the file shrank, read returns 0 early and the final resize trims the
    // buffer; if it grew, the loop extends the buffer.
    Bytes data(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            // The file may have grown since fstat; keep reading within the limit.
            if (data.size() >= MAX_FILE_SIZE) {
                uint8_t probe;
                ssize_t n = ::read(fd, &probe, 1);
                if (n > 0) throw Error("file too large for the archive: '" + path + "'");
                break;
            }
            // Grows by half plus 64 KiB, capped at the limit. For example, an empty buffer becomes
            // 65536, then 163840.
            data.resize(std::min<uint64_t>(MAX_FILE_SIZE, data.size() + (data.size() / 2) + 65536));
        }
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error(system_error_text(path));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // Trims the unused tail left by growth or by a file that shrank.
    data.resize(got);
    return data;
}

// Any other name becomes FILE_TYPE_UNKNOWN, which choose_candidate treats like BINARY because only
// TEXT unlocks the text_only slots.
uint8_t file_type_code(const std::string& type_name) {
    if (type_name == "TEXT") return FILE_TYPE_TEXT;
    if (type_name == "BINARY") return FILE_TYPE_BINARY;
    if (type_name == "COMPRESSED") return FILE_TYPE_COMPRESSED;
    return FILE_TYPE_UNKNOWN;
}

// An absolute path, or a missing or empty root, is returned unchanged. Otherwise the two are
// joined with one slash: root "docs/" or "docs" with "a.txt" both give "docs/a.txt".
std::string source_path_of(const std::string& path, const std::optional<std::string>& root_dir) {
    if (!root_dir || root_dir->empty() || (!path.empty() && path[0] == '/')) return path;
    if (root_dir->back() == '/') return *root_dir + path;
    return *root_dir + "/" + path;
}

// Collects a builder's own log lines so they can be written in slot order.
class BufferLog final : public Log {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Percent saved: 250 of 1000 bytes gives 75.0. An empty original gives 0 instead of dividing by
// zero, and an output larger than its input gives a negative value.
double ratio(uint64_t compressed, uint64_t original) {
    if (original == 0) return 0.0;
    return (1.0 - static_cast<double>(compressed) / static_cast<double>(original)) * 100.0;
}

// The archive being written: a temporary file beside the output, renamed
// into place by commit().
class PendingArchive {
public:
    // Tries random suffixes until O_EXCL creates a new file, so an existing file is never opened.
    // It throws after more than 100 collisions or on any other error.
    explicit PendingArchive(const std::string& output_path) : output_path_(output_path) {
        std::random_device rd;
        for (int attempt = 0;; ++attempt) {
            temp_path_ = output_path + ".tmp-" + std::to_string(rd() % 1000000000u);
            fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) break;
            if (errno != EEXIST || attempt > 100) throw Error(system_error_text(output_path));
        }
    }
    // Without commit, the temporary file is closed and removed, so a failed job leaves nothing
    // beside the output.
    ~PendingArchive() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_path_.c_str());
        }
    }

    // Appends a complete record; on failure the file is cut back so that it
    // still ends at a record boundary.
    void append(ByteView record) {
        try {
            write_all(fd_, record, output_path_);
        } catch (...) {
            // Cuts off the partial record and moves the write offset back, so the file still ends
            // after the last complete record.
            if (::ftruncate(fd_, static_cast<off_t>(size_)) == 0) ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET);
            throw;
        }
        // size_ counts only complete records; it is the cut-back point if a later append fails.
        size_ += record.size();
    }

    // When some entries failed, patches the header's file count, which sits at byte offset 8.
    // pwrite leaves the file offset alone.
    void commit(uint32_t declared_count, uint32_t written_count) {
        if (declared_count != written_count) {
            Bytes count;
            put_u32le(count, written_count);
            if (::pwrite(fd_, count.data(), count.size(), 8) != 4) throw Error(system_error_text(output_path_));
        }
        // A failing close may mean written data was lost, so the temporary file is removed rather
        // than renamed.
        if (::close(fd_) != 0) {
            fd_ = -1;
            ::unlink(temp_path_.c_str());
            throw Error(system_error_text(output_path_));
        }
        fd_ = -1;
        // rename replaces any existing output in one step, and until this point an earlier file of
        // that name is untouched.
        if (::rename(temp_path_.c_str(), output_path_.c_str()) != 0) {
            const std::string text = system_error_text(output_path_);
            ::unlink(temp_path_.c_str());
            throw Error(text);
        }
    }

private:
    std::string output_path_;
    std::string temp_path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace

// A count of 0 takes the default, which is the hardware thread count clamped to between 1 and 4.
VYNCompressor::VYNCompressor(Log& log, unsigned threads)
    : log_(log), threads_(threads ? threads : CandidateRunner::default_threads()) {}

VYNCompressor::~VYNCompressor() = default;

CompressStats VYNCompressor::compress_to_vyn(const std::vector<std::string>& file_paths,
                                             const std::string& output_path,
                                             const std::optional<std::string>& root_dir,
                                             const ProgressCallback& progress_callback) {
    CompressStats stats;
    stats.total_files = file_paths.size();
    // The header stores the count as u32, so larger lists are refused before anything is created.
    if (file_paths.size() > 0xFFFFFFFFull) throw Error("too many files for one archive");
    const auto n = static_cast<uint32_t>(file_paths.size());

    // The header goes out first with the declared count n; commit corrects it if fewer records are
    // written.
    PendingArchive archive(output_path);
    Bytes header(MAGIC.begin(), MAGIC.end());
    put_u32le(header, VERSION);
    put_u32le(header, n);
    archive.append(header);

    uint32_t written = 0;
    try {
        for (uint32_t i = 0; i < n; ++i) {
            const std::string& path = file_paths[i];
            // Reports the 1-based index before the entry's work starts. The call sits outside the
            // inner try, so a throwing callback ends the whole job through the outer catch.
            if (progress_callback) progress_callback(i + 1, n);
            try {
                // Every throw inside this inner try skips only this entry: the error is logged and
                // the loop goes on.
                if (auto bad = utf8_error(as_view(path))) {
                    throw Error("name is not valid UTF-8 (" + *bad + ")");
                }
                log_.line("VYNに書き込むファイル: " + path);
                if (path.size() > MAX_NAME_LENGTH) {
                    throw Error("name too long: " + std::to_string(path.size()) +
                                " bytes (at most 65535)");
                }
                const std::string source = source_path_of(path, root_dir);
                const uint8_t file_type = file_type_code(file_detector.detect_file_type(source).type_name);
                const Bytes data = read_source_file(source);
                // read_source_file caps the size at MAX_FILE_SIZE, so the value fits in u32.
                const uint32_t size = static_cast<uint32_t>(data.size());

                log_.line("元ファイル内容（最初の20バイト）: " + format_first(data) + " ファイル名: " + path);
                log_.line("ファイルサイズ: " + std::to_string(size));

                // The digest comes first: a repeated content skips the candidate work.
                const Digest digest = sha256(data);
                const auto known = hash_map.find(digest);

                // Record layout: u16 name length, name bytes, type byte, method byte, u32 original
                // size. After that comes either the u32 index of an earlier entry with the same
                // content, or a u32 payload length followed by the payload.
                Bytes record;
                put_u16le(record, static_cast<uint16_t>(path.size()));
                append(record, as_view(path));
                put_u8(record, file_type);

                uint8_t method;
                uint64_t compressed_size = 0;
                // Repeated content stores only a reference. compressed_size stays 0, so duplicates
                // count as fully saved in the totals.
                if (known != hash_map.end()) {
                    method = METHOD_DUP_REF;
                    put_u8(record, method);
                    put_u32le(record, size);
                    put_u32le(record, known->second);
                } else {
                    const Candidate chosen = choose_candidate(data, file_type);
                    method = chosen.method;
                    compressed_size = chosen.size;
                    // STORE candidates carry no payload of their own, so the file's bytes are
                    // written directly.
                    const ByteView payload = chosen.method == METHOD_STORE ? ByteView(data) : ByteView(chosen.payload);
                    put_u8(record, method);
                    put_u32le(record, size);
                    put_u32le(record, static_cast<uint32_t>(payload.size()));
                    if (method == METHOD_LZMA) {
                        log_.line("VYN書き込み直前のLZMAデータ先頭20バイト: " + format_first(payload));
                    }
                    append(record, payload);
                }

                // The record reaches the file only as a whole. If the write fails, append cuts the
                // file back before throwing, and written stays unchanged.
                archive.append(record);
                ++written;
                if (method != METHOD_DUP_REF) {
                    // Only entries written with their own payload get an index, numbered 0, 1, 2
                    // in writing order. Duplicates and failed entries take none, so the index
                    // counts among stored payloads, not positions in file_paths.
                    hash_map.emplace(digest, static_cast<uint32_t>(hash_map.size()));
                }
                stats.total_original_size += size;
                stats.total_compressed_size += compressed_size;
                stats.file_stats.push_back(
                    {path, file_type, method, size, compressed_size, ratio(compressed_size, size)});
            } catch (const std::exception& e) {
                log_.line("エラー: " + path + " - " + e.what());
            }
        }
    } catch (...) {
        // The callback ended the job: keep what was completed as a valid archive.
        archive.commit(n, written);
        throw;
    }
    archive.commit(n, written);

    // Uses the summed sizes, so large files weigh more than small ones in the overall ratio.
    stats.overall_compression_ratio = ratio(stats.total_compressed_size, stats.total_original_size);
    return stats;
}

VYNCompressor::Candidate VYNCompressor::choose_candidate(const Bytes& data, uint8_t file_type) {
    // Only TEXT gets the text_only slots. BINARY, COMPRESSED and unknown types try only STORE and
    // the three LZMA presets.
    const bool text = file_type == FILE_TYPE_TEXT;
    log_.line(text ? "ファイル種別: TEXT → 全方式を試します"
                   : "ファイル種別: BINARY/COMPRESSED/OTHER → LZMA/STOREのみを試します");

    struct SlotRun {
        const CandidateSlot* slot;
        BufferLog log;
        std::optional<Bytes> payload;
        std::string failure;
    };
    std::vector<SlotRun> runs;
    for (const CandidateSlot& slot : candidate_slots()) {
        // runs keeps table order. It sets the order of results and log lines, whatever order the
        // tasks run in.
        if (!slot.text_only || text) runs.push_back({&slot, {}, std::nullopt, {}});
    }

    // The builders run side by side; the longest-running start first so the
    // threads finish together. Results and log lines are taken in slot order.
    static constexpr std::string_view start_first[] = {"LZMA(preset=9)", "PATTERN_LZMA", "LZMA(preset=6)",
                                                       "LZMA(preset=3)"};
    // A name not in start_first ranks 4, after all four listed names, and stable_sort keeps those
    // in table order.
    auto rank = [](const SlotRun& run) {
        const auto* it = std::find(std::begin(start_first), std::end(start_first), run.slot->name);
        return static_cast<size_t>(it - std::begin(start_first));
    };
    std::vector<SlotRun*> built;
    for (auto& run : runs)
        if (run.slot->build) built.push_back(&run);
    std::stable_sort(built.begin(), built.end(), [&](const SlotRun* x, const SlotRun* y) { return rank(*x) < rank(*y); });

    // One memo per file is shared by all tasks running at once, so it must be usable from several
    // threads.
    Memo memo;
    std::vector<std::function<void()>> tasks;
    for (SlotRun* run : built) {
        // A builder's exception is stored as its failure rather than thrown, because run_all
        // requires tasks that do not throw. Each task writes only its own SlotRun.
        tasks.push_back([run, &data, &memo] {
            try {
                run->payload = run->slot->build(data, memo, run->log);
            } catch (const std::exception& e) {
                run->failure = e.what();
            }
        });
    }
    // Created on first use and kept for the compressor's lifetime, so worker threads and their
    // encoder state carry over from file to file.
    if (!runner_) runner_ = std::make_unique<CandidateRunner>(threads_);
    runner_->run_all(tasks);

    std::vector<Candidate> candidates;
    for (auto& run : runs) {
        // Each slot's buffered lines are replayed in table order, so the log matches a one-by-one
        // run.
        for (const auto& line : run.log.lines) log_.line(line);
        if (!run.slot->build) {
            candidates.push_back({run.slot->name, run.slot->method, {}, data.size()});
        } else if (run.payload) {
            const size_t size = run.payload->size();
            candidates.push_back({run.slot->name, run.slot->method, std::move(*run.payload), size});
        } else {
            // A failed slot is logged and left out. STORE is present for every file type, so
            // candidates is never empty and candidates[best] is valid.
            log_.line(std::string(run.slot->name) + " failed: " + run.failure);
        }
    }

    size_t best = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        log_.line(std::string(candidates[k].name) + ": " + std::to_string(candidates[k].size) + " bytes");
        // Strict less-than keeps the earliest slot among equal sizes.
        if (candidates[k].size < candidates[best].size) best = k;
    }
    log_.line("Selected: " + std::string(candidates[best].name) + ", size=" +
              std::to_string(candidates[best].size) + " bytes (original=" + std::to_string(data.size()) + ")");
    // A winner no smaller than the input falls back to STORE. For example, a 100-byte file whose
    // best result is 100 bytes is stored as is; this also covers STORE winning outright.
    if (candidates[best].size >= data.size()) {
        log_.line("Final: STORE selected (圧縮後サイズ >= 元サイズ)");
        return {"STORE", METHOD_STORE, {}, data.size()};
    }
    return std::move(candidates[best]);
}

// These wrappers call the pipelines without a memo, so nothing is shared between calls.
Bytes VYNCompressor::_bwt_rle_mtf_ppm_compress(ByteView data, int order, Log& log) {
    return bwt_rle_mtf_ppm_compress(data, order, log);
}
Bytes VYNCompressor::_bwt_rle_mtf_huffman_compress(ByteView data) {
    return bwt_rle_mtf_huffman_compress(data);
}
Bytes VYNCompressor::_bwt_rle_mtf_arithmetic_compress(ByteView data) {
    return bwt_rle_mtf_arithmetic_compress(data);
}

CompressStats compress_to_vyn(const std::vector<std::string>& file_paths, const std::string& output_path,
                              const std::optional<std::string>& root_dir,
                              const ProgressCallback& progress_callback, Log& log) {
    // A temporary compressor serves one call, so its digest table and thread pool last only for
    // this archive.
    return VYNCompressor(log).compress_to_vyn(file_paths, output_path, root_dir, progress_callback);
}

}  // namespace vyn
