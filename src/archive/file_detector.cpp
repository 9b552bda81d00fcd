// Classification by extension, then signature, then a sample of the first
// kilobyte. Only regular files are opened, so a FIFO or a device path never
// blocks the job; such paths fall through to UNKNOWN and the writer fails the
// entry when it tries to read them.
#include "archive/file_detector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <set>

#include "common/bytes.h"
#include "common/error.h"
#include "common/utf8.h"

namespace vyn {
namespace {

// Checked before TEXT_EXTENSIONS and BINARY_EXTENSIONS, so the names listed both here and in the
// binary set (".exe", ".dll", ".so", ".dylib", ".app") classify as COMPRESSED.
const std::set<std::string, std::less<>> COMPRESSED_EXTENSIONS = {
    ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tiff", ".webp", ".mp3", ".mp4", ".avi", ".mkv",
    ".mov", ".wmv",  ".flv", ".zip", ".rar", ".7z",   ".tar",  ".gz",  ".bz2", ".xz",  ".pdf",
    ".docx", ".xlsx", ".pptx", ".odt", ".ods", ".odp", ".exe", ".dll", ".so", ".dylib", ".app"};

// Matched against the whole value extension_of returns, which for a name that is only a leading
// dot and text is the full name; that is how ".gitignore" can match here.
const std::set<std::string, std::less<>> TEXT_EXTENSIONS = {
    ".txt", ".md", ".py",  ".js",   ".html", ".css", ".xml", ".json", ".csv", ".log",
    ".ini", ".cfg", ".conf", ".sh", ".bat",  ".ps1", ".cpp", ".c",    ".h",   ".java",
    ".php", ".rb", ".go",  ".rs",   ".sql",  ".yaml", ".yml", ".toml", ".lock", ".gitignore"};

const std::set<std::string, std::less<>> BINARY_EXTENSIONS = {
    ".exe", ".dll", ".so", ".dylib", ".app", ".bin", ".dat",
    ".obj", ".o",   ".a",  ".lib",   ".pdb", ".map", ".elf"};

struct MagicHeader {
    std::string_view signature;
    std::string_view label;
    bool compressed;  // otherwise BINARY
};

using namespace std::string_view_literals;
// Tried in table order, and the first signature that is a prefix of the file's first 16 bytes
// decides, so a signature longer than 16 bytes could never match.
const std::array<MagicHeader, 21> MAGIC_HEADERS = {{
    {"\xFF\xD8\xFF"sv, "JPEG", true},
    {"\x89PNG\r\n\x1A\n"sv, "PNG", true},
    {"GIF87a"sv, "GIF", true},
    {"GIF89a"sv, "GIF", true},
    {"BM"sv, "BMP", true},
    {"II*\0"sv, "TIFF", true},
    {"MM\0*"sv, "TIFF", true},
    {"ID3"sv, "MP3", true},
    {"\0\0\0\x20" "ftyp"sv, "MP4", true},
    {"RIFF"sv, "AVI", true},
    {"\x1A\x45\xDF\xA3"sv, "MKV", true},
    {"PK\x03\x04"sv, "ZIP", true},
    {"Rar!\x1A\x07"sv, "RAR", true},
    {"7z\xBC\xAF\x27\x1C"sv, "7ZIP", true},
    {"\x1F\x8B\x08"sv, "GZIP", true},
    {"BZ"sv, "BZIP2", true},
    {"\xFD" "7zXZ\0"sv, "XZ", true},
    {"%PDF"sv, "PDF", true},
    {"MZ"sv, "EXE", false},
    {"\x7F" "ELF"sv, "ELF", false},
    {"\xFE\xED\xFA"sv, "MACHO", false},
}};

const FileType COMPRESSED{"COMPRESSED", "STORE"};
const FileType TEXT{"TEXT", "BWT_RLE_MTF_HUFFMAN"};
const FileType BINARY{"BINARY", "LZMA"};
const FileType UNKNOWN{"UNKNOWN", "LZMA"};

// Reads up to `limit` bytes from the start of a regular file; nothing when it
// is not one or cannot be read.
std::optional<std::string> read_head(const std::string& path, size_t limit) {
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; the regular-file test then runs
    // on the opened descriptor itself, so the file checked is the file read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // A short or empty file ends the loop at end of file and yields a shorter string, possibly
    // empty, rather than nothing; a read interrupted by a signal is retried.
    std::string buf(limit, '\0');
    size_t got = 0;
    while (got < limit) {
        ssize_t n = ::read(fd, buf.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    buf.resize(got);
    return buf;
}

}  // namespace

std::string FileTypeDetector::extension_of(std::string_view file_path) {
    const std::string lower = lower_for_extension(file_path);
    const size_t slash = lower.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last component is searched, so a dot in a directory is ignored: "v1.2/readme" gives
    // "", and "notes." gives ".", which no set contains.
    if (dot == std::string_view::npos) return "";
    // The last dot must follow at least one character other than a dot.
    if (name.substr(0, dot).find_first_not_of('.') != std::string_view::npos) {
        return std::string(name.substr(dot));
    }
    if (dot == 0) return std::string(name);  // ".gitignore": a leading dot and no other
    return "";
}

FileType FileTypeDetector::detect_file_type(const std::string& file_path) {
    struct stat st{};
    // stat follows links, so a link to a regular file is classified by its target, and a dangling
    // link throws.
    if (::stat(file_path.c_str(), &st) != 0) {
        throw Error("ファイルが見つかりません: " + file_path);
    }
    const bool regular = S_ISREG(st.st_mode);

    const std::string ext = extension_of(file_path);
    // Extensions are looked up before the file kind is checked, so a FIFO named "pipe.txt" is
    // still TEXT without being opened.
    if (!ext.empty()) {
        if (COMPRESSED_EXTENSIONS.count(ext)) return COMPRESSED;
        if (TEXT_EXTENSIONS.count(ext)) return TEXT;
        if (BINARY_EXTENSIONS.count(ext)) return BINARY;
    }

    if (!regular) return UNKNOWN;

    // A head that cannot be read skips the signatures; the sample below opens the file again and,
    // if that fails too, the result is UNKNOWN.
    if (auto head = read_head(file_path, 16)) {
        for (const auto& magic : MAGIC_HEADERS) {
            if (head->size() >= magic.signature.size() &&
                std::string_view(*head).substr(0, magic.signature.size()) == magic.signature) {
                return magic.compressed ? COMPRESSED : BINARY;
            }
        }
    }

    if (auto sample = read_head(file_path, 1024)) {
        const double n = static_cast<double>(sample->size());
        size_t zeros = 0, printable = 0;
        for (unsigned char b : *sample) {
            zeros += b == 0;
            printable += (b >= 32 && b <= 126) || b == 9 || b == 10 || b == 13;
        }
        // Text needs fewer than 10% zero bytes and more than 70% tab, newline, carriage return or
        // ASCII printable bytes: in a 1000-byte sample, 99 zeros and 701 printable is TEXT. Bytes
        // above 126 count as neither, so mostly non-ASCII UTF-8 text comes out BINARY, and an
        // empty file (n = 0) fails both tests and is BINARY.
        const bool text = static_cast<double>(zeros) < n * 0.1 && static_cast<double>(printable) > n * 0.7;
        return text ? TEXT : BINARY;
    }
    return UNKNOWN;
}

}  // namespace vyn
