// The extract job.
//
// The archive is read strictly forwards and no declared length is trusted:
// payloads are read in growing chunks, so a length past the end yields only
// the bytes that are there. Output files are created through directory file
// descriptors with O_NOFOLLOW, so links already present below the output
// folder can never lead a write outside it.
#include "archive/decompressor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include "archive/container.h"
#include "archive/decoders.h"
#include "codecs/pipelines.h"
#include "common/utf8.h"

namespace vyn {
namespace {

// Smallest read step. read_up_to grows its steps beyond this, so a declared length costs memory
// only as fast as bytes actually arrive.
constexpr size_t READ_CHUNK = size_t{1} << 20;
// Placeholder in error logs for an entry that failed before its name was decoded.
const std::string NO_NAME = "(名前なし)";

// Must run right after the failing call, since anything in between may overwrite errno. The result
// looks like "No such file or directory: 'a.vyn'".
std::string errno_text(const std::string& path) {
    return std::string(std::strerror(errno)) + ": '" + path + "'";
}

}  // namespace

// Forward-only reader over the archive file.
class ArchiveStream {
public:
    explicit ArchiveStream(const std::string& path) : path_(path) {
        // The trailing "e" in the mode is the glibc close-on-exec flag.
        file_ = std::fopen(path.c_str(), "rbe");
        if (!file_) throw Error(errno_text(path));
        struct stat st{};
        // fopen can succeed on a directory, so fstat catches that case and reports it as EISDIR.
        if (::fstat(::fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fclose(file_);
            errno = EISDIR;
            throw Error(errno_text(path));
        }
        // size_ is set only for regular files. Pipes and devices leave it empty, which makes skip
        // read instead of seek.
        if (S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
    }
    ~ArchiveStream() { std::fclose(file_); }
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Up to n bytes; fewer only at the end of the file. Memory grows with
    // the bytes actually read, never with n alone.
    Bytes read_up_to(uint64_t n) {
        Bytes out;
        while (out.size() < n) {
            // Each step is at least READ_CHUNK and at most the bytes already held, so growth
            // roughly doubles. For n of 5 MiB the steps are 1, 1, 2, then 1 MiB. A declared 4 GiB
            // on a 10-byte file allocates only one chunk.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(n - out.size(), std::max(READ_CHUNK, out.size())));
            const size_t old = out.size();
            out.resize(old + want);
            const size_t got = std::fread(out.data() + old, 1, want, file_);
            // Shrinking to what fread delivered before any break or throw means out never holds
            // unread zero bytes.
            out.resize(old + got);
            if (got < want) {
                // A short read is either end of file, which just ends the loop, or an I/O error,
                // which throws.
                if (std::ferror(file_)) throw Error(errno_text(path_));
                break;
            }
        }
        return out;
    }

    // Builds on read_up_to so allocation stays bounded. A short result throws with the field name
    // and both counts, e.g. "archive ends inside an entry's name (wanted 12 bytes, 5 left)".
    Bytes read_exact(size_t n, const char* what) {
        Bytes b = read_up_to(n);
        if (b.size() < n) {
            throw Error(std::string("archive ends inside ") + what + " (wanted " + std::to_string(n) +
                        " bytes, " + std::to_string(b.size()) + " left)");
        }
        return b;
    }
    uint8_t u8(const char* what) { return read_exact(1, what)[0]; }
    // Multi-byte fields are little-endian and decoded from exactly the bytes just read.
    uint16_t u16le(const char* what) { return ByteReader(read_exact(2, what)).u16le(); }
    uint32_t u32le(const char* what) { return ByteReader(read_exact(4, what)).u32le(); }

    // Skips up to n bytes and returns how many were there.
    uint64_t skip(uint64_t n) {
        // Seeking is used only when the file size is known. The step is clamped to the bytes left,
        // so the position never passes the end and the return value is what was really there. For
        // example, skipping 100 with 30 left seeks 30 and returns 30.
        if (size_) {
            const off_t pos = ::ftello(file_);
            if (pos >= 0) {
                const uint64_t left = *size_ > static_cast<uint64_t>(pos) ? *size_ - static_cast<uint64_t>(pos) : 0;
                const uint64_t step = std::min(n, left);
                if (::fseeko(file_, static_cast<off_t>(static_cast<uint64_t>(pos) + step), SEEK_SET) == 0) return step;
            }
        }
        // Fallback for pipes or failed seeks: reads and discards chunk by chunk, stopping at the
        // first short chunk.
        uint64_t done = 0;
        while (done < n) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n - done, READ_CHUNK));
            const size_t got = read_up_to(chunk).size();
            done += got;
            if (got < chunk) break;
        }
        return done;
    }

    // True when no byte is left; an entry that would start here does not exist.
    bool at_end() {
        // Peeks one byte and pushes it back, so the next field read still sees it.
        const int c = std::fgetc(file_);
        if (c == EOF) return true;
        std::ungetc(c, file_);
        return false;
    }

private:
    std::string path_;
    FILE* file_ = nullptr;
    std::optional<uint64_t> size_;
};

namespace {

struct Header {
    int version;
    uint32_t count;
};

Header read_header(ArchiveStream& in) {
    // read_up_to rather than read_exact, so a file shorter than four bytes ends in "Not a valid
    // VYN file" rather than a length error.
    const Bytes magic = in.read_up_to(4);
    const std::string_view m(reinterpret_cast<const char*>(magic.data()), magic.size());
    if (m == MAGIC) {
        // The version field is read and discarded; the magic alone selects the layout.
        in.u32le("the header's version field");
        return {2, in.u32le("the header's entry count")};
    }
    // A version 1 header has no version field, only the count after the magic.
    if (m == MAGIC_V1) return {1, in.u32le("the header's entry count")};
    throw Error("Not a valid VYN file");
}

// What a method byte means: version 1 archives number their methods
// differently (6 stored, 7 reference, 5 BWT-LZMA, 8 pattern substitution).
uint8_t effective_method(int version, uint8_t method) {
    // Version 2 bytes pass through unchanged. Version 1 bytes outside the four listed become 0xFF,
    // which neither find_decoder nor the STORE/DUP_REF checks accept, so they count as unknown.
    if (version == 2) return method;
    switch (method) {
        case METHOD_STORE_V1: return METHOD_STORE;
        case METHOD_DUP_REF_V1: return METHOD_DUP_REF;
        case METHOD_BWT_RLE_LZMA: return METHOD_BWT_LZMA;
        case METHOD_PATTERN_LZMA_V1: return METHOD_PATTERN_LZMA;
        default: return 0xFF;
    }
}

bool is_known_method(uint8_t method) {
    // STORE and DUP_REF have no table decoder but are handled in decompress_file. Together with
    // the table this accepts exactly codes 0 to 8.
    return method == METHOD_STORE || method == METHOD_DUP_REF || find_decoder(method) != nullptr;
}

struct FixedFields {
    uint8_t file_type;
    uint8_t method;  // as stored in the archive
    uint32_t original_size;
};

FixedFields read_fixed_fields(ArchiveStream& in, int version) {
    FixedFields f{};
    f.file_type = in.u8("an entry's file type");
    // Both layouts read the file type first. Version 2 then reads method before size; version 1
    // reads size before method.
    if (version == 2) {
        f.method = in.u8("an entry's method code");
        f.original_size = in.u32le("an entry's original size");
    } else {
        f.original_size = in.u32le("an entry's original size");
        f.method = in.u8("an entry's method code");
    }
    return f;
}

// Unique file descriptor.
struct Fd {
    // -1 means no descriptor is owned.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    // Swapping instead of closing hands the old descriptor to the source, whose destructor closes
    // it. So `dir = std::move(sub)` closes the parent directory when sub leaves scope.
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
};

// Splits on every '/' and keeps empty parts: "a//b/" gives "a", "", "b", "", and "" gives one
// empty part.
std::vector<std::string> split_components(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = relative.find('/', start);
        parts.push_back(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Writes `content` at `relative` (a sanitized name) below `output_dir`,
// creating missing folders. No component below the output folder is followed
// if it is a symbolic link.
void write_below(const std::string& output_dir, const std::string& relative, ByteView content,
                 const std::string& display_path) {
    // O_DIRECTORY makes the open fail unless output_dir is a directory.
    Fd dir(::open(output_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 && errno == ENOENT) {
        // The output folder itself, chosen by the user, may be created.
        std::error_code ec;
        // The error code is ignored; if creation failed, the reopen below fails and reports errno.
        std::filesystem::create_directories(output_dir, ec);
        dir = Fd(::open(output_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (dir.fd < 0) throw Error(errno_text(output_dir));
    const std::vector<std::string> parts = split_components(relative);
    // Every part but the last names a directory. Empty parts from doubled or leading slashes are
    // skipped.
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        if (parts[k].empty()) continue;
        // EEXIST is accepted because the folder may already be there. If that name is not a
        // directory, the openat below rejects it.
        if (::mkdirat(dir.fd, parts[k].c_str(), 0777) != 0 && errno != EEXIST) throw Error(errno_text(display_path));
        // With O_NOFOLLOW, a symbolic link at this component makes the open fail, so the walk
        // stays inside the output folder.
        Fd sub(::openat(dir.fd, parts[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.fd < 0) throw Error(errno_text(display_path));
        dir = std::move(sub);
    }
    const std::string& leaf = parts.back();
    // A trailing slash leaves an empty leaf with no file name to write, reported as EISDIR.
    if (leaf.empty()) {
        errno = EISDIR;
        throw Error(errno_text(display_path));
    }
    // The content goes to a new file beside the leaf, which then replaces the
    // name: whatever stood there (a hard link to a file elsewhere, a FIFO, a
    // symbolic link) is never opened or written through.
    std::string temp;
    Fd out(-1);
    std::random_device rd;
    for (int attempt = 0; out.fd < 0; ++attempt) {
        // O_EXCL fails on any existing name, so a collision only retries with a new random number.
        // After about a hundred collisions it gives up.
        temp = ".vyn-" + std::to_string(rd()) + ".part";
        out = Fd(::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (out.fd < 0 && (errno != EEXIST || attempt > 100)) throw Error(errno_text(display_path));
    }
    try {
        size_t done = 0;
        while (done < content.size()) {
            // write may accept fewer bytes than asked; the loop resumes from where it stopped and
            // retries after EINTR.
            ssize_t n = ::write(out.fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw Error(errno_text(display_path));
            done += static_cast<size_t>(n);
        }
        // Closing before the rename lets a write error reported only by close stop the
        // replacement. Clearing fd keeps Fd from closing it twice.
        const int closed = ::close(out.fd);
        out.fd = -1;
        if (closed != 0) throw Error(errno_text(display_path));
        // The rename uses the same directory descriptor for both names, replacing the leaf in one
        // step.
        if (::renameat(dir.fd, temp.c_str(), dir.fd, leaf.c_str()) != 0) throw Error(errno_text(display_path));
    } catch (...) {
        ::unlinkat(dir.fd, temp.c_str(), 0);
        // The unlink of the temporary file is attempted before rethrowing, so a failed write does
        // not leave its .part file beside the leaf.
        throw;
    }
}

// ("out", "a/b") gives "out/a/b", ("out/", "a") gives "out/a", and an empty base returns the name
// alone.
std::string join_path(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (name.empty()) return base;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

// Used only for the log line. It falls back to the path as given when absolute fails, and trims
// trailing slashes except a lone "/".
std::string absolute_normalized(const std::string& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) abs = path;
    std::string text = abs.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

// Each component has reserved characters and control bytes replaced by '_' and outer spaces and
// dots trimmed, then components rejoin with single slashes. So "/etc/x" becomes "etc/x", ".."
// becomes empty, and "a/../b" becomes "a/b". "a/" stays "a/", which write_below rejects.
std::string sanitize_filename(const std::string& name) {
    std::string result;
    for (const std::string& part : split_components(name)) {
        std::string comp;
        comp.reserve(part.size());
        for (char c : part) {
            const auto u = static_cast<unsigned char>(c);
            const bool reserved = c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                                  c == '>' || c == '|' || c == '\\' || u < 0x20;
            comp += reserved ? '_' : c;
        }
        const size_t first = comp.find_first_not_of(" .");
        // Example: " .hidden. " trims to "hidden", and a component of only dots or spaces becomes
        // "".
        comp = first == std::string::npos ? "" : comp.substr(first, comp.find_last_not_of(" .") - first + 1);
        if (!result.empty() && result.back() != '/') result += '/';
        result += comp;
    }
    return result;
}

ExtractStats VYNDecompressor::decompress_from_vyn(const std::string& vyn_path, const std::string& output_dir,
                                                  const ProgressCallback& progress_callback,
                                                  ExtractMode mode) {
    ExtractStats stats;
    ArchiveStream in(vyn_path);
    const Header header = read_header(in);
    log_.line("VYNファイル内のファイル数: " + std::to_string(header.count));
    stats.total_files = header.count;

    // Only contents that a later reference asks for are kept; a first pass
    // over the entry headers tells which. When that pass cannot finish, every
    // content is kept, as references beyond its end are unknown.
    struct stat archive_stat{};
    // The planning pass reopens the archive by path, so it runs only for a regular file; a pipe's
    // bytes could not be read twice.
    const bool plannable = ::stat(vyn_path.c_str(), &archive_stat) == 0 && S_ISREG(archive_stat.st_mode);
    const ArchiveListing plan = plannable ? list_vyn(vyn_path) : ArchiveListing{};
    std::set<uint32_t> referenced;
    for (const auto& e : plan.entries)
        if (e.reference) referenced.insert(*e.reference);
    // If references name ordinals 0 and 3, only those two contents stay in memory. With an
    // incomplete plan every content is kept.
    const auto keep_content = [&](uint32_t ordinal) { return !plan.complete || referenced.count(ordinal) > 0; };

    // Ordinals number the entries that carry content, in archive order, with references excluded.
    // Entries skipped for a bad name or unknown method still take their ordinal, so later
    // references keep pointing at the right content.
    uint32_t next_ordinal = 0;
    for (uint32_t i = 0; i < header.count; ++i) {
        ExtractFileStat stat;
        bool written = false;
        bool stop = false;
        try {
            if (in.at_end()) {
                // A count far beyond the entries present must not turn into
                // billions of failures: one is recorded and reading ends.
                stop = true;
                throw Error("archive ends before entry " + std::to_string(i + 1) + " of " +
                            std::to_string(header.count));
            }
            const uint16_t name_length = in.u16le("an entry's name length");
            const Bytes raw_name = in.read_exact(name_length, "an entry's name");
            // utf8_error returns the reason when the name is invalid. The entry is then recorded
            // under an escaped form of the bytes.
            if (auto bad = utf8_error(raw_name)) {
                const std::string escaped = escaped_bytes_text(raw_name);
                const std::string e = "name is not valid UTF-8: " + *bad;
                log_.line("ファイル名デコードエラー: " + escaped + " - " + e);
                stats.file_stats.push_back({escaped, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, e});
                // The rest of a version 1 entry has no known length; a version
                // 2 entry does, and is skipped whole. An entry cut short ends
                // reading without a second record.
                if (header.version == 1 || !skip_entry_rest(in, next_ordinal)) break;
                // The entry's ordinal was already counted by skip_entry_rest, so the loop moves on
                // to the next entry.
                continue;
            }
            const std::string name(raw_name.begin(), raw_name.end());
            // The sanitized name serves as both the output path and the recorded name.
            stat.filename = sanitize_filename(name);
            log_.line("解凍するファイル: " + *stat.filename);

            const FixedFields f = read_fixed_fields(in, header.version);
            const uint8_t method = effective_method(header.version, f.method);
            if (!is_known_method(method)) {
                // A version 2 entry's payload length is known, so it is skipped and reading
                // continues. In version 1 the layout after an unknown method is unknown, so
                // reading stops.
                if (header.version == 2) {
                    ++next_ordinal;
                    in.skip(in.u32le("an entry's payload length"));
                } else {
                    stop = true;
                }
                // Thrown into the shared handler so the entry is recorded as failed like any other
                // error.
                throw Error("未知の圧縮方式: " + std::to_string(f.method));
            }
            std::optional<uint32_t> ordinal;
            // References take no ordinal of their own.
            if (method != METHOD_DUP_REF) ordinal = next_ordinal++;

            const std::shared_ptr<const Bytes> content = decompress_file(in, method, f.original_size);
            // The map and this entry share one Bytes object through the pointer, so keeping
            // content for later references copies nothing.
            if (ordinal && keep_content(*ordinal)) decompressed_files[*ordinal] = content;

            const std::string output_path = join_path(output_dir, *stat.filename);
            log_.line("書き出しデータ長: " + std::to_string(content->size()) + " ファイル名: " + *stat.filename);
            log_.line("書き出しデータ内容（最初の20バイト）: " + format_first(*content) + " ファイル名: " +
                      *stat.filename);
            if (content->empty()) log_.line("警告: 書き出しデータが空です: " + *stat.filename);
            // Other modes decode and count without touching the disk.
            if (mode == ExtractMode::write_files) {
                write_below(output_dir, *stat.filename, *content, output_path);
                log_.line("書き出しファイル絶対パス: " + absolute_normalized(output_path));
            }

            // Declared and actual sizes are summed separately. restored is true only when they
            // match, so a truncated payload is counted but marked as not restored.
            stats.total_original_size += f.original_size;
            stats.total_decompressed_size += content->size();
            stat.file_type = f.file_type;
            stat.method = f.method;
            stat.original_size = f.original_size;
            stat.decompressed_size = content->size();
            stat.restored = f.original_size == content->size();
            stats.file_stats.push_back(stat);
            written = true;
        } catch (const std::exception& e) {
            // Reading, decoding and writing errors all land here. The entry is recorded with
            // whatever name was known and the loop continues unless stop is set.
            log_.line("エラー: " + stat.filename.value_or(NO_NAME) + " - " + e.what());
            stats.file_stats.push_back(
                {stat.filename, std::nullopt, std::nullopt, std::nullopt, 0, false, std::string(e.what())});
        }
        // stop is set only when the stream position no longer marks an entry start.
        if (stop) break;
        // Progress is reported only for entries that succeeded.
        if (written && progress_callback) progress_callback(i + 1, header.count);
    }
    return stats;
}

// Called only for version 2 entries whose name was invalid. It returns false when the fixed fields
// or the length are cut off. A short skip still counts as success, and the next iteration's at_end
// check then ends the loop.
bool VYNDecompressor::skip_entry_rest(ArchiveStream& in, uint32_t& next_ordinal) {
    try {
        const FixedFields f = read_fixed_fields(in, 2);
        if (f.method == METHOD_DUP_REF) {
            in.u32le("an entry's reference");
        } else {
            ++next_ordinal;
            in.skip(in.u32le("an entry's payload length"));
        }
        return true;
    } catch (const Error&) {
        return false;
    }
}

std::shared_ptr<const Bytes> VYNDecompressor::decompress_file(ArchiveStream& in, uint8_t method,
                                                              uint32_t original_size) {
    if (method == METHOD_DUP_REF) {
        // The reference resolves by ordinal to earlier kept content. An ordinal not yet seen, or
        // one that was not kept, fails the entry.
        const uint32_t ref = in.u32le("an entry's reference");
        auto it = decompressed_files.find(ref);
        if (it == decompressed_files.end()) throw Error("参照ファイルが見つかりません: " + std::to_string(ref));
        return it->second;
    }
    const uint32_t length = in.u32le("an entry's payload length");
    // A length past the end yields a shorter payload. STORE returns it as is, so the mismatch
    // shows up as restored being false.
    Bytes payload = in.read_up_to(length);
    if (method == METHOD_STORE) return std::make_shared<const Bytes>(std::move(payload));
    const PayloadDecoder* decoder = find_decoder(method);
    if (!decoder) throw Error("未知の圧縮方式: " + std::to_string(method));
    // The decoder receives the declared original size as the bound on its output.
    return std::make_shared<const Bytes>((*decoder)(payload, original_size, log_));
}

// Thin forwards to the pipeline functions, kept as members of the decompressor.
Bytes VYNDecompressor::_bwt_rle_mtf_huffman_decompress(ByteView payload, uint32_t original_size) {
    return bwt_rle_mtf_huffman_decompress(payload, original_size);
}
Bytes VYNDecompressor::_bwt_rle_mtf_arithmetic_decompress(ByteView payload, uint32_t original_size) {
    return bwt_rle_mtf_arithmetic_decompress(payload, original_size);
}
Bytes VYNDecompressor::_bwt_rle_mtf_ppm_decompress_from_bytes(ByteView payload, uint32_t original_size,
                                                              Log& log) {
    return bwt_rle_mtf_ppm_decompress_from_bytes(payload, original_size, log);
}

ExtractStats decompress_from_vyn(const std::string& vyn_path, const std::string& output_dir,
                                 const ProgressCallback& progress_callback, Log& log) {
    // A fresh decompressor per call means references never reach content from an earlier archive.
    return VYNDecompressor(log).decompress_from_vyn(vyn_path, output_dir, progress_callback);
}

// Walks the same forward path as extraction but decodes nothing: payloads are skipped, and only
// headers and reference ordinals are collected.
ArchiveListing list_vyn(const std::string& vyn_path) {
    ArchiveStream in(vyn_path);
    const Header header = read_header(in);
    // complete stays false unless the loop gets through every counted entry.
    ArchiveListing listing{header.version, header.count, {}, false};
    for (uint32_t i = 0; i < header.count; ++i) {
        EntryInfo info;
        try {
            const uint16_t name_length = in.u16le("an entry's name length");
            const Bytes raw = in.read_exact(name_length, "an entry's name");
            const bool valid_name = is_valid_utf8(raw);
            info.name = valid_name ? std::string(raw.begin(), raw.end()) : escaped_bytes_text(raw);
            // As in extraction, a version 1 entry with a bad name ends the listing. A version 2
            // entry is listed under its escaped name and reading goes on.
            if (!valid_name && header.version == 1) {
                info.error = "name is not valid UTF-8";
                listing.entries.push_back(info);
                return listing;
            }
            const FixedFields f = read_fixed_fields(in, header.version);
            info.file_type = f.file_type;
            info.method = f.method;
            info.original_size = f.original_size;
            info.fields_read = true;
            const uint8_t method = effective_method(header.version, f.method);
            if (method == METHOD_DUP_REF) {
                info.reference = in.u32le("an entry's reference");
            } else if (is_known_method(method) || header.version == 2) {
                const uint32_t length = in.u32le("an entry's payload length");
                // stored_size is the number of payload bytes actually present, which can be fewer
                // than the declared length.
                info.stored_size = in.skip(length);
                if (info.stored_size < length) info.error = "payload cut short";
                if (!is_known_method(method)) info.error = "未知の圧縮方式: " + std::to_string(f.method);
            } else {
                info.error = "未知の圧縮方式: " + std::to_string(f.method);
                listing.entries.push_back(info);
                return listing;
            }
        } catch (const std::exception& e) {
            // Any read error ends the listing as incomplete. fields_read tells whether the entry's
            // fixed fields were read before the failure.
            info.error = e.what();
            listing.entries.push_back(info);
            return listing;
        }
        listing.entries.push_back(info);
    }
    // Reached only when every counted entry was read, which lets extraction keep just the
    // referenced contents.
    listing.complete = true;
    return listing;
}

}  // namespace vyn
