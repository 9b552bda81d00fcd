/*
 * Tests VYNDecompressor and sanitize_filename against archives built byte by byte with
 * ArchiveBuilder or from codec output. The extract helper writes the archive into its own TempDir,
 * decompresses into the given folder, and collects the stats, log lines and progress calls. The
 * cases cover both format versions, references between entries, truncated or hostile input, and
 * names that must not escape the output folder. They also pin which failures skip one entry and
 * which end reading or the whole job.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <gtest/gtest.h>

#include "archive/archive_builder.h"
#include "archive/container.h"
#include "archive/decompressor.h"
#include "codecs/pattern_subst.h"
#include "codecs/s_lzma.h"
#include "common/error.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::ArchiveBuilder;
using test::read_file;
using test::TempDir;
using test::write_file;

// Leading slashes, empty components and ".." components are dropped. The listed punctuation, tab
// and control bytes become '_', and leading and trailing spaces and dots are trimmed. A trailing
// slash, 0x7f and multibyte UTF-8 pass unchanged. A backslash is not a separator: "..\\..\\x"
// becomes ".._.._x", and trimming its leading dots leaves "_.._x".
TEST(SanitizeFilename, KeepsEveryNameInsideTheOutputFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"docs/a.txt", "docs/a.txt"},
        {"/a", "a"},
        {"a//b", "a/b"},
        {"a/../b", "a/b"},
        {"../../etc/passwd", "etc/passwd"},
        {"..", ""},
        {"a/", "a/"},
        {"/a/", "a/"},
        {"C:", "C_"},
        {" .a. ", "a"},
        {"a:b/c*d?e", "a_b/c_d_e"},
        {"x\ty", "x_y"},
        {"..\\..\\x", "_.._x"},
        {"", ""},
        {"<|>\"\x7f", "____\x7f"},
        {"\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.txt", "\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.txt"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(sanitize_filename(name), expected) << name;
}

struct Extraction {
    ExtractStats stats;
    std::vector<std::string> log;
    std::vector<std::pair<uint64_t, uint64_t>> calls;
};

// The archive's own TempDir is removed on return, while out belongs to the caller. The callback
// writes into result, which is returned only after decompression has finished.
Extraction extract(const Bytes& archive, const std::filesystem::path& out) {
    TempDir dir;
    write_file(dir / "a.vyn", archive);
    CaptureLog log;
    Extraction result;
    result.stats = VYNDecompressor(log).decompress_from_vyn(
        (dir / "a.vyn").string(), out.string(),
        [&](uint64_t k, uint64_t n) { result.calls.emplace_back(k, n); });
    result.log = log.lines();
    return result;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Decompressor, RestoresStoredEntriesAndReferences) {
    TempDir out;
    const auto archive = ArchiveBuilder(5)
                             .stored("A", "alpha")
                             .reference("A2", 0, 5)
                             .stored("dir/B", "beta")
                             .reference("B2", 1, 4)
                             .stored("empty", "")
                             .bytes();
    const Extraction r = extract(archive, out.path());
    EXPECT_EQ(r.stats.total_files, 5u);
    // 5 + 5 + 4 + 4 + 0 = 18. The references count toward both totals.
    EXPECT_EQ(r.stats.total_original_size, 18u);
    EXPECT_EQ(r.stats.total_decompressed_size, 18u);
    EXPECT_EQ(read_file(out / "A2"), to_bytes("alpha"));
    EXPECT_EQ(read_file(out / "B2"), to_bytes("beta"));
    EXPECT_EQ(read_file(out / "dir/B"), to_bytes("beta"));
    EXPECT_TRUE(read_file(out / "empty").empty());
    // One progress call per entry, including the references and the empty file.
    EXPECT_EQ(r.calls.size(), 5u);
    ASSERT_EQ(r.stats.file_stats.size(), 5u);
    // The empty entry logs a warning but still counts as restored.
    EXPECT_EQ(r.stats.file_stats[4].restored, true);

    EXPECT_EQ(r.log[0], "VYNファイル内のファイル数: 5");
    EXPECT_EQ(r.log[1], "解凍するファイル: A");
    EXPECT_EQ(r.log[2], "書き出しデータ長: 5 ファイル名: A");
    EXPECT_EQ(r.log[3], "書き出しデータ内容（最初の20バイト）: [97, 108, 112, 104, 97] ファイル名: A");
    EXPECT_EQ(r.log[4], "書き出しファイル絶対パス: " + (out / "A").string());
    EXPECT_TRUE(has_line(r.log, "警告: 書き出しデータが空です: empty"));
}

TEST(Decompressor, EmptyArchiveLogsOnlyTheCount) {
    TempDir out;
    const Extraction r = extract(ArchiveBuilder(0).bytes(), out.path());
    EXPECT_EQ(r.log, std::vector<std::string>{"VYNファイル内のファイル数: 0"});
    EXPECT_TRUE(r.stats.file_stats.empty());
    EXPECT_TRUE(r.calls.empty());
}

TEST(Decompressor, BadHeadersEndTheJob) {
    TempDir dir;
    // An empty, short or wrong magic is rejected as a whole. A good header cut inside a field
    // names that field and gives the bytes wanted and the bytes left.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Not a valid VYN file"},
        {"VYN", "Not a valid VYN file"},
        {"ZIP2\2\0\0\0\0\0\0\0", "Not a valid VYN file"},
        {std::string("VYN2\2\0\0\0\1\0", 10), "archive ends inside the header's entry count (wanted 4 bytes, 2 left)"},
        {"VYN2\2", "archive ends inside the header's version field (wanted 4 bytes, 1 left)"},
    };
    for (const auto& [content, message] : cases) {
        write_file(dir / "bad.vyn", content);
        NullLog quiet;
        try {
            VYNDecompressor(quiet).decompress_from_vyn((dir / "bad.vyn").string(), dir.path().string());
            ADD_FAILURE() << "accepted " << content.size() << " bytes";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    NullLog quiet;
    // A missing archive file also throws.
    EXPECT_THROW(VYNDecompressor(quiet).decompress_from_vyn((dir / "none.vyn").string(), dir.path().string()), Error);
}

TEST(Decompressor, PayloadPastTheEndIsWrittenShortAndLaterEntriesFailWithoutName) {
    TempDir out;
    // The third record declares 10 payload bytes, but only 3 follow and nothing comes after them.
    Bytes archive = ArchiveBuilder(3).stored("ok", "fine").name("cut").fields(1, METHOD_STORE, 10).bytes();
    put_u32le(archive, 10);
    append(archive, as_view(std::string("abc")));
    const Extraction r = extract(archive, out.path());
    ASSERT_EQ(r.stats.file_stats.size(), 3u);
    // The cut entry is written with the bytes that exist and marked not restored. The last entry
    // has nothing left to read, so it fails with no name and no progress call.
    EXPECT_EQ(read_file(out / "cut"), to_bytes("abc"));
    EXPECT_EQ(r.stats.file_stats[1].restored, false);
    EXPECT_FALSE(r.stats.file_stats[2].filename.has_value());
    EXPECT_TRUE(r.stats.file_stats[2].error.has_value());
    EXPECT_EQ(r.calls, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 3}, {2, 3}}));
}

TEST(Decompressor, UnknownMethodsAndBadNamesAreSkippedInVersion2) {
    TempDir out;
    const auto archive = ArchiveBuilder(5)
                             .stored("first", "1")
                             .name("odd").fields(1, 9, 3).payload("xyz")
                             .name("bad\xff\x01'").fields(1, METHOD_STORE, 2).payload("zz")
                             .reference("ref-to-first", 0, 1)
                             .stored("last", "L")
                             .bytes();
    const Extraction r = extract(archive, out.path());
    ASSERT_EQ(r.stats.file_stats.size(), 5u);
    EXPECT_EQ(r.stats.file_stats[1].error, "未知の圧縮方式: 9");
    EXPECT_EQ(r.stats.file_stats[1].filename, "odd");
    // An undecodable name is shown in b"..." form with hex escapes, and its type is left unset.
    EXPECT_EQ(r.stats.file_stats[2].filename, "b\"bad\\xff\\x01'\"");
    EXPECT_FALSE(r.stats.file_stats[2].file_type.has_value());
    EXPECT_TRUE(has_line(r.log, "エラー: odd - 未知の圧縮方式: 9"));
    EXPECT_EQ(read_file(out / "ref-to-first"), to_bytes("1"));
    EXPECT_EQ(read_file(out / "last"), to_bytes("L"));
    // Only entries 1, 4 and 5 report progress; the two skipped entries produce none.
    EXPECT_EQ(r.calls, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 5}, {4, 5}, {5, 5}}));
    bool decode_line = false;
    for (const auto& l : r.log) decode_line |= l.starts_with("ファイル名デコードエラー: b\"bad\\xff\\x01'\" - ");
    EXPECT_TRUE(decode_line);
}

TEST(Decompressor, ReferencesToMissingOrFailedEntriesFail) {
    TempDir out;
    const auto archive = ArchiveBuilder(5)
                             .name("broken").fields(1, METHOD_LZMA, 5).payload("not an lzma stream")
                             .reference("to-broken", 0, 5)
                             .reference("dangling", 7, 5)
                             .name("..").fields(1, METHOD_STORE, 3).payload("dot")
                             .reference("to-unwritable", 1, 3)
                             .bytes();
    const Extraction r = extract(archive, out.path());
    ASSERT_EQ(r.stats.file_stats.size(), 5u);
    EXPECT_TRUE(r.stats.file_stats[0].error.has_value());
    EXPECT_EQ(r.stats.file_stats[1].error, "参照ファイルが見つかりません: 0");
    EXPECT_EQ(r.stats.file_stats[2].error, "参照ファイルが見つかりません: 7");
    // A name that sanitizes to nothing cannot be written, but its content
    // still serves later references.
    EXPECT_TRUE(r.stats.file_stats[3].error.has_value());
    EXPECT_EQ(r.stats.file_stats[3].filename, "");
    EXPECT_EQ(read_file(out / "to-unwritable"), to_bytes("dot"));
}

TEST(Decompressor, HostileNamesStayInsideTheOutputFolder) {
    TempDir root;
    const auto out = root / "out";
    std::filesystem::create_directories(out);
    write_file(root / "outside.txt", "untouched");
    std::filesystem::create_directories(root / "elsewhere");
    // A symlinked folder, a symlinked file, a hard link and a FIFO sit in the output before
    // extraction.
    std::filesystem::create_symlink(root / "elsewhere", out / "linkdir");
    std::filesystem::create_symlink(root / "outside.txt", out / "linkfile");
    std::filesystem::create_hard_link(root / "outside.txt", out / "hardlink");
    ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0600), 0);
    const auto archive = ArchiveBuilder(9)
                             .stored("../../x", "1")
                             .stored("/abs/y", "2")
                             .stored("C:", "3")
                             .stored("linkdir/z", "4")
                             .stored("linkfile", "5")
                             .stored("a/", "6")
                             .stored("ctl\x01name", "7")
                             .stored("hardlink", "8")
                             .stored("fifo", "9")
                             .bytes();
    const Extraction r = extract(archive, out);
    EXPECT_EQ(read_file(out / "x"), to_bytes("1"));
    EXPECT_EQ(read_file(out / "abs/y"), to_bytes("2"));
    EXPECT_EQ(read_file(out / "C_"), to_bytes("3"));
    EXPECT_EQ(read_file(out / "ctl_name"), to_bytes("7"));
    // linkdir/z and "a/" fail. "a/" still leaves a folder named a.
    EXPECT_TRUE(r.stats.file_stats[3].error.has_value());
    EXPECT_TRUE(r.stats.file_stats[5].error.has_value());
    // Links and FIFOs already in the output folder are replaced, never
    // written through or opened.
    for (const char* name : {"linkfile", "hardlink", "fifo"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out / name))) << name;
    }
    EXPECT_EQ(read_file(out / "linkfile"), to_bytes("5"));
    EXPECT_EQ(read_file(out / "hardlink"), to_bytes("8"));
    EXPECT_EQ(read_file(out / "fifo"), to_bytes("9"));
    EXPECT_TRUE(std::filesystem::is_directory(out / "a"));
    // Nothing is written through linkdir, and outside.txt keeps its content although hardlink
    // shared it.
    EXPECT_TRUE(std::filesystem::is_empty(root / "elsewhere"));
    EXPECT_EQ(read_file(root / "outside.txt"), to_bytes("untouched"));
}

TEST(Decompressor, Version1UsesItsOwnFieldOrderAndMethodCodes) {
    TempDir out;
    const auto archive = ArchiveBuilder(4, 1)
                             .stored("one.txt", "v1 data")
                             .reference("two.txt", 0, 7)
                             .name("three").fields(TYPE_BINARY, 2, 1).payload("q")
                             .stored("never", "read")
                             .bytes();
    const Extraction r = extract(archive, out.path());
    EXPECT_EQ(read_file(out / "one.txt"), to_bytes("v1 data"));
    EXPECT_EQ(read_file(out / "two.txt"), to_bytes("v1 data"));
    // An unknown version 1 method leaves the rest of the entry without a
    // known length, so reading stops there.
    ASSERT_EQ(r.stats.file_stats.size(), 3u);
    EXPECT_EQ(r.stats.file_stats[2].error, "未知の圧縮方式: 2");
    // The stats keep the raw version 1 method code.
    EXPECT_EQ(r.stats.file_stats[0].method, METHOD_STORE_V1);
}

TEST(Decompressor, Version1CodecMethodsUseTheirOwnMeanings) {
    TempDir out;
    const std::string text = "version one text, version one text, version one text";
    // The payloads come straight from the codecs, so the test checks only that version 1 codes 5
    // and 8 map to them.
    const Bytes bwt_lzma = LZMACompressor::bwt_lzma_compress(as_view(text));
    const Bytes pattern = pattern_lzma_compress(as_view(text));
    const auto size = static_cast<uint32_t>(text.size());
    const auto archive = ArchiveBuilder(2, 1)
                             .name("five").fields(TYPE_TEXT, METHOD_BWT_RLE_LZMA, size).payload(bwt_lzma)
                             .name("eight").fields(TYPE_TEXT, METHOD_PATTERN_LZMA_V1, size).payload(pattern)
                             .bytes();
    const Extraction r = extract(archive, out.path());
    EXPECT_EQ(read_file(out / "five"), to_bytes(text));
    EXPECT_EQ(read_file(out / "eight"), to_bytes(text));
}

TEST(Decompressor, LaterEntryOfTheSameNameReplacesTheEarlier) {
    TempDir out;
    // "./f" sanitizes to "f", so the second write replaces the first, and both entries keep their
    // stats.
    const Extraction r = extract(ArchiveBuilder(2).stored("f", "old").stored("./f", "new").bytes(), out.path());
    EXPECT_EQ(read_file(out / "f"), to_bytes("new"));
    EXPECT_EQ(r.stats.file_stats.size(), 2u);
}

TEST(Decompressor, AHugeCountOverAShortArchiveEndsWithOneFailure) {
    TempDir out;
    // The header claims 4294967295 entries but holds one.
    Bytes archive = ArchiveBuilder(0xFFFFFFFFu).stored("only", "1").bytes();
    const Extraction r = extract(archive, out.path());
    ASSERT_EQ(r.stats.file_stats.size(), 2u);
    // Reading stops at the first missing entry, so there are two records, not billions of
    // failures.
    EXPECT_EQ(r.stats.file_stats[1].error, "archive ends before entry 2 of 4294967295");
    EXPECT_EQ(read_file(out / "only"), to_bytes("1"));
}

TEST(Decompressor, UndecodableNameCutShortGivesOneRecord) {
    TempDir out;
    // Only a name length and 2 name bytes follow the header.
    const Extraction r = extract(ArchiveBuilder(1).name("a\xff").bytes(), out.path());
    ASSERT_EQ(r.stats.file_stats.size(), 1u);
    // The b'' form uses single quotes here and double quotes in the test above, where the bytes
    // contain a single quote.
    EXPECT_EQ(r.stats.file_stats[0].filename, "b'a\\xff'");
}

TEST(Decompressor, CreatesAMissingOutputFolder) {
    TempDir root;
    // Both levels of the missing output folder are created.
    const Extraction r = extract(ArchiveBuilder(1).stored("d/f", "x").bytes(), root / "new/deep");
    EXPECT_EQ(read_file(root / "new/deep/d/f"), to_bytes("x"));
}

TEST(Decompressor, CallbackFailureEndsTheJob) {
    TempDir dir;
    write_file(dir / "a.vyn", ArchiveBuilder(3).stored("a", "1").stored("b", "2").stored("c", "3").bytes());
    NullLog quiet;
    EXPECT_THROW(VYNDecompressor(quiet).decompress_from_vyn((dir / "a.vyn").string(), dir.path().string(),
                                                            [](uint64_t k, uint64_t) {
                                                                // Unlike compression, the report for an entry comes
                                                                // after it is written: b exists when k = 2 throws,
                                                                // and c is never written.
                                                                if (k == 2) throw Error("キャンセルされました");
                                                            }),
                 Error);
    EXPECT_TRUE(std::filesystem::exists(dir / "b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c"));
}

}  // namespace
}  // namespace vyn
