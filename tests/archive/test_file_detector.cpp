/*
 * Tests how FileTypeDetector pulls the extension from a path and sorts real files into TEXT,
 * COMPRESSED, BINARY or UNKNOWN, together with a recommended method. Each case is written into a
 * TempDir and classified by its path, so the result comes from the extension, from leading
 * signature bytes, or from a statistic over the sample. A missing path throws Error. A FIFO or a
 * directory path reports UNKNOWN and must not block.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "archive/file_detector.h"
#include "common/error.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::TempDir;
using test::write_file;

TEST(FileTypeDetector, ExtensionOfFinalComponent) {
    // The extension comes from the final path component only, from its last dot, and is
    // lower-cased. A name whose only dot leads it keeps the whole name (".gitignore"). "..txt"
    // gives nothing, a trailing dot gives ".", and a dot in the directory ("dir.d") is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"b.tar.gz", ".gz"},       {".b.txt", ".txt"},    {"a.", "."},
        {"readme", ""},            {"..txt", ""},         {".gitignore", ".gitignore"},
        {"dir.d/readme", ""},      {"notes.TXT", ".txt"}, {"x/.bashrc", ".bashrc"},
        {"Cargo.LOC\xE2\x84\xAA", ".lock"},  // KELVIN SIGN lower-cases to "k"
        {"caf\xC3\x89.TXT", ".txt"},
    };
    for (const auto& [path, ext] : cases) EXPECT_EQ(FileTypeDetector::extension_of(path), ext) << path;
}

struct Case {
    const char* name;
    std::string content;
    const char* expected;
};

// A listed extension wins over content: "notes.TXT" full of zeros is still TEXT, and ".bashrc" is
// not listed, so its zeros make it BINARY. Unlisted names fall to signatures. The "ftyp" check
// needs all 8 bytes, so a 7-byte cut becomes BINARY, as does an empty file.
TEST(FileTypeDetector, ClassifiesByExtensionSignatureAndSample) {
    const std::string plain(200, 'x');
    // The threshold pairs trace the cut: 10 zeros in 100 bytes fail. With 9 zeros, 71 printable
    // bytes pass and 70 fail.
    const Case cases[] = {
        {"notes.TXT", std::string("\0\0\0\0", 4), "TEXT"},
        {"photo.JPG", plain, "COMPRESSED"},
        {"backup.tar.gz", plain, "COMPRESSED"},
        {"setup.exe", plain, "COMPRESSED"},
        {"libx.so", plain, "COMPRESSED"},
        {"data.bin", plain, "BINARY"},
        {"kernel.elf", plain, "BINARY"},
        {".gitignore", std::string(50, '\0'), "TEXT"},
        {".bashrc", std::string(50, '\0'), "BINARY"},
        {"Cargo.LOC\xE2\x84\xAA", std::string(50, '\0'), "TEXT"},
        {"report", "BM" + plain, "COMPRESSED"},
        {"prog", "MZ" + plain, "BINARY"},
        {"bundle", std::string("PK\x03\x04", 4) + plain, "COMPRESSED"},
        {"sound", "RIFF" + plain, "COMPRESSED"},
        {"elf", std::string("\x7F" "ELF", 4) + plain, "BINARY"},
        {"mp4", std::string("\0\0\0\x20" "ftyp", 8) + plain, "COMPRESSED"},
        {"short-sig", std::string("\0\0\0\x20" "fty", 7), "BINARY"},
        {"empty", "", "BINARY"},
        {"readme", plain, "TEXT"},
        // 100-byte samples around the zero and printable thresholds.
        {"z10", std::string(10, '\0') + std::string(90, 'a'), "BINARY"},
        {"z9p71", std::string(9, '\0') + std::string(71, 'a') + std::string(20, '\x80'), "TEXT"},
        {"z9p70", std::string(9, '\0') + std::string(70, 'a') + std::string(21, '\x80'), "BINARY"},
        // 90 x 0.7 is just below 63 in double precision, so 63 printable pass.
        {"p63of90", std::string(63, 'a') + std::string(27, '\x80'), "TEXT"},
        {"p62of90", std::string(62, 'a') + std::string(28, '\x80'), "BINARY"},
        // Only the first kilobyte counts.
        {"long", std::string(1024, 'a') + std::string(4000, '\0'), "TEXT"},
    };
    // One directory holds every case; each name is distinct, so no file overwrites another.
    TempDir dir;
    for (const auto& c : cases) {
        write_file(dir / c.name, c.content);
        EXPECT_EQ(FileTypeDetector::detect_file_type((dir / c.name).string()).type_name, c.expected) << c.name;
    }
}

// Each file holds one byte, so the class here comes from the extension alone, and each class maps
// to a fixed method.
TEST(FileTypeDetector, RecommendedMethodFollowsClass) {
    TempDir dir;
    write_file(dir / "a.txt", "x");
    write_file(dir / "a.zip", "x");
    write_file(dir / "a.bin", "x");
    EXPECT_EQ(FileTypeDetector::detect_file_type((dir / "a.txt").string()),
              (FileType{"TEXT", "BWT_RLE_MTF_HUFFMAN"}));
    EXPECT_EQ(FileTypeDetector::detect_file_type((dir / "a.zip").string()), (FileType{"COMPRESSED", "STORE"}));
    EXPECT_EQ(FileTypeDetector::detect_file_type((dir / "a.bin").string()), (FileType{"BINARY", "LZMA"}));
}

// The existence check runs before the extension lookup, so a ".txt" name cannot produce TEXT for a
// file that is not there.
TEST(FileTypeDetector, MissingPathFailsEvenWithListedExtension) {
    TempDir dir;
    const std::string path = (dir / "gone.txt").string();
    try {
        FileTypeDetector::detect_file_type(path);
        FAIL() << "expected a failure";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "ファイルが見つかりません: " + path);
    }
}

TEST(FileTypeDetector, SpecialFilesAreNotOpened) {
    TempDir dir;
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading would block until a writer appears.
    EXPECT_EQ(FileTypeDetector::detect_file_type(fifo.string()).type_name, "UNKNOWN");
    // Joining an empty component yields the directory path with a trailing separator.
    EXPECT_EQ(FileTypeDetector::detect_file_type((dir / "").string()).type_name, "UNKNOWN");
}

}  // namespace
}  // namespace vyn
