/*
 * Tests compress_to_vyn from end to end. Each test writes source files into a TempDir and
 * compresses them against a root folder. It then checks some mix of the exact archive bytes, the
 * returned CompressStats, the captured log lines and the progress calls. Several tests read the
 * result back with list_vyn or VYNDecompressor to prove the archive stays readable after
 * duplicates, failed entries, a cancel, or a change in thread count.
 */
#include <sys/stat.h>

#include <algorithm>
#include <gtest/gtest.h>

#include "archive/compressor.h"
#include "archive/container.h"
#include "archive/decompressor.h"
#include "common/error.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::hex;
using test::read_file;
using test::TempDir;
using test::write_file;

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Compressor, TwoIdenticalFilesGiveTheFiftyByteArchive) {
    TempDir dir;
    write_file(dir / "src/a.txt", "hi");
    write_file(dir / "src/b/c.txt", "hi");
    CaptureLog log;
    const auto out = (dir / "x.vyn").string();
    // A null progress callback is accepted.
    const CompressStats stats = compress_to_vyn({"a.txt", "b/c.txt"}, out, (dir / "src").string(), nullptr, log);

    EXPECT_EQ(read_file(out), hex("56594E32 02000000 02000000"
                                  "0500 612E747874 01 00 02000000 02000000 6869"
                                  "0700 622F632E747874 01 07 02000000 00000000"));
    EXPECT_EQ(stats.total_files, 2u);
    EXPECT_EQ(stats.total_original_size, 4u);
    // Only the first file's two payload bytes count as compressed size, since the duplicate's
    // reference carries no payload.
    EXPECT_EQ(stats.total_compressed_size, 2u);
    ASSERT_EQ(stats.file_stats.size(), 2u);
    EXPECT_EQ(stats.file_stats[0].method, METHOD_STORE);
    // Ratios are the percentage saved. STORE of 2 bytes into 2 gives 0, the reference of 2 bytes
    // into 0 gives 100, and overall (4 − 2) / 4 gives 50.
    EXPECT_EQ(stats.file_stats[0].compression_ratio, 0.0);
    EXPECT_EQ(stats.file_stats[1].method, METHOD_DUP_REF);
    EXPECT_EQ(stats.file_stats[1].compressed_size, 0u);
    EXPECT_EQ(stats.file_stats[1].compression_ratio, 100.0);
    EXPECT_EQ(stats.overall_compression_ratio, 50.0);

    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 4u);
    // The first file's log opens with a fixed sequence: name, a preview of up to 20 bytes as
    // decimal values, size, and type.
    EXPECT_EQ(lines[0], "VYNに書き込むファイル: a.txt");
    EXPECT_EQ(lines[1], "元ファイル内容（最初の20バイト）: [104, 105] ファイル名: a.txt");
    EXPECT_EQ(lines[2], "ファイルサイズ: 2");
    EXPECT_EQ(lines[3], "ファイル種別: TEXT → 全方式を試します");
    EXPECT_TRUE(has_line(lines, "STORE: 2 bytes"));
    EXPECT_TRUE(has_line(lines, "Selected: STORE, size=2 bytes (original=2)"));
    EXPECT_TRUE(has_line(lines, "Final: STORE selected (圧縮後サイズ >= 元サイズ)"));
    // The duplicate is recognised before any candidate work.
    EXPECT_EQ(lines.back(), "ファイルサイズ: 2");
}

TEST(Compressor, NoPathsGiveTheBareHeader) {
    TempDir dir;
    CaptureLog log;
    int calls = 0;
    // A root of std::nullopt is allowed here since no path needs resolving. The callback is never
    // called and nothing is logged.
    const auto stats = compress_to_vyn({}, (dir / "e.vyn").string(), std::nullopt,
                                       [&](uint64_t, uint64_t) { ++calls; }, log);
    EXPECT_EQ(read_file(dir / "e.vyn"), hex("56594E32 02000000 00000000"));
    EXPECT_EQ(stats.total_files, 0u);
    EXPECT_EQ(stats.overall_compression_ratio, 0.0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(Compressor, ReferencesCountOnlyNonDuplicateEntries) {
    TempDir dir;
    write_file(dir / "A", "first content");
    write_file(dir / "A2", "first content");
    write_file(dir / "B", "second content");
    write_file(dir / "B2", "second content");
    write_file(dir / "E1", "");
    write_file(dir / "E2", "");
    CaptureLog log;
    const auto out = (dir / "r.vyn").string();
    const auto stats = compress_to_vyn({"A", "A2", "B", "B2", "E1", "E2", "A"}, out, dir.path().string(), nullptr, log);
    const ArchiveListing listing = list_vyn(out);
    ASSERT_EQ(listing.entries.size(), 7u);
    // Ordinals count only non-duplicate entries: A is 0, B is 1 and E1 is 2. So A2 points to 0, B2
    // to 1, E2 to 2, and the repeated A to 0 again.
    const std::vector<std::optional<uint32_t>> refs = {std::nullopt, 0u, std::nullopt, 1u, std::nullopt, 2u, 0u};
    for (size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(listing.entries[i].reference, refs[i]) << i;
    // An empty file is stored with an empty payload; the second is a reference.
    EXPECT_EQ(stats.file_stats[4].method, METHOD_STORE);
    EXPECT_EQ(stats.file_stats[4].compressed_size, 0u);
    EXPECT_EQ(stats.file_stats[4].compression_ratio, 0.0);
    EXPECT_EQ(stats.file_stats[5].method, METHOD_DUP_REF);
    // A duplicate of an empty file gets ratio 0, not 100, because its original size is zero.
    EXPECT_EQ(stats.file_stats[5].compression_ratio, 0.0);
}

TEST(Compressor, FailedEntriesLeaveAReadableArchive) {
    TempDir dir;
    write_file(dir / "ok1.txt", "one");
    write_file(dir / "ok2.txt", "two");
    write_file(dir / "same.txt", "two");
    // The FIFO is a path that exists but is not a regular file. Together with the missing file,
    // the 65536-byte name and the invalid UTF-8 name it makes four different failures.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string long_name(65536, 'n');
    const std::string bad_utf8 = "bad\xff";
    CaptureLog log;
    const auto out = (dir / "f.vyn").string();
    const std::string root = dir.path().string();
    const auto stats =
        compress_to_vyn({"ok1.txt", "gone.txt", "pipe", long_name, bad_utf8, "ok2.txt", "same.txt"}, out, root, nullptr, log);

    EXPECT_EQ(stats.total_files, 7u);
    ASSERT_EQ(stats.file_stats.size(), 3u);
    // total_files counts all seven paths, but only the three written files have stats: 3 + 3 + 3
    // bytes gives 9.
    EXPECT_EQ(stats.total_original_size, 9u);
    const auto lines = log.lines();
    EXPECT_TRUE(has_line(lines, "エラー: gone.txt - ファイルが見つかりません: " + root + "/gone.txt"));
    EXPECT_TRUE(has_line(lines, "エラー: pipe - not a regular file: '" + root + "/pipe'"));
    EXPECT_TRUE(has_line(lines, "VYNに書き込むファイル: " + long_name));
    EXPECT_TRUE(has_line(lines, "エラー: " + long_name + " - name too long: 65536 bytes (at most 65535)"));
    // The bad UTF-8 name fails before its "writing" line is logged, while the over-long name is
    // logged first and fails afterwards.
    EXPECT_FALSE(has_line(lines, "VYNに書き込むファイル: " + bad_utf8));

    // The header counts the records actually written, and the reference of
    // same.txt points at ok2.txt's ordinal among the written entries.
    const ArchiveListing listing = list_vyn(out);
    EXPECT_EQ(listing.declared_count, 3u);
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[2].reference, 1u);
    TempDir outdir;
    NullLog quiet;
    const auto extracted = VYNDecompressor(quiet).decompress_from_vyn(out, outdir.path().string());
    EXPECT_EQ(extracted.file_stats.size(), 3u);
    EXPECT_EQ(read_file(outdir / "same.txt"), to_bytes("two"));
}

TEST(Compressor, CancelKeepsCompletedEntriesAsAValidArchive) {
    TempDir dir;
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) write_file(dir / n, n);
    write_file(dir / "x.vyn", "an earlier archive");
    CaptureLog log;
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    const auto out = (dir / "x.vyn").string();
    try {
        compress_to_vyn({"a.txt", "b.txt", "c.txt"}, out, dir.path().string(),
                        [&](uint64_t k, uint64_t n) {
                            calls.emplace_back(k, n);
                            // Progress is reported before each path, so throwing at k = 2 stops
                            // the job before b.txt is written.
                            if (k == 2) throw Error("キャンセルされました");
                        },
                        log);
        FAIL() << "the callback's failure must end the job";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "キャンセルされました");
    }
    EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 3}, {2, 3}}));
    // The ending is not logged as a per-file error.
    for (const auto& line : log.lines()) EXPECT_FALSE(line.starts_with("エラー:")) << line;
    const ArchiveListing listing = list_vyn(out);
    // The earlier x.vyn is replaced by a valid archive whose header counts only a.txt.
    EXPECT_EQ(listing.declared_count, 1u);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].name, "a.txt");
}

TEST(Compressor, UncreatableOutputFailsWithoutWriting) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    CaptureLog log;
    // The output's parent folder does not exist. The call throws before any log line, and the
    // folder is not created.
    EXPECT_THROW(compress_to_vyn({"a.txt"}, (dir / "missing/x.vyn").string(), dir.path().string(), nullptr, log),
                 Error);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(Compressor, ReplacesAnExistingArchiveAndLeavesNoTemporaryFile) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    write_file(dir / "x.vyn", std::string(100, 'z'));
    NullLog quiet;
    compress_to_vyn({"a.txt"}, (dir / "x.vyn").string(), dir.path().string(), nullptr, quiet);
    // 30 bytes in all: 12 header bytes, a 2-byte name length, the 5 bytes of "a.txt", 10 bytes of
    // type, method, size and payload length (1 + 1 + 4 + 4), and the one content byte.
    EXPECT_EQ(read_file(dir / "x.vyn").size(), 12u + 2 + 5 + 10 + 1);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    // Only a.txt and x.vyn remain, so no temporary file is left next to the output.
    EXPECT_EQ(files, 2u);
}

TEST(Compressor, AbsolutePathsIgnoreTheRootAndProgressPrecedesEachPath) {
    TempDir dir;
    write_file(dir / "abs.txt", "absolute");
    CaptureLog log;
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    const auto abs = (dir / "abs.txt").string();
    // The root does not exist. The absolute path still resolves, and the missing relative path
    // still gets a progress report: one call per path, (1,2) then (2,2).
    const auto stats = compress_to_vyn({abs, "nothing-here"}, (dir / "p.vyn").string(), "/nonexistent-root",
                                       [&](uint64_t k, uint64_t n) { calls.emplace_back(k, n); }, log);
    EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}, {2, 2}}));
    ASSERT_EQ(stats.file_stats.size(), 1u);
    EXPECT_EQ(stats.file_stats[0].filename, abs);
}

}  // namespace
}  // namespace vyn

namespace vyn {
namespace {

TEST(Compressor, ArchiveAndLogDoNotDependOnTheNumberOfThreads) {
    TempDir dir;
    write_file(dir / "words.txt", test::sample_text(20000, 3));
    write_file(dir / "small.txt", "the cat and the hat");
    write_file(dir / "noise.bin", test::random_bytes(5000, 4));
    // Written with the same sample_text arguments as words.txt, so the duplicate path is also
    // covered under threading.
    write_file(dir / "again.txt", test::sample_text(20000, 3));
    const std::vector<std::string> files = {"words.txt", "small.txt", "noise.bin", "again.txt"};
    Bytes archives[2];
    std::vector<std::string> logs[2];
    const unsigned threads[2] = {1, 3};
    for (int k = 0; k < 2; ++k) {
        CaptureLog log;
        const auto out = (dir / ("t" + std::to_string(k) + ".vyn")).string();
        // Runs once with 1 thread and once with 3; both the bytes and the log must come out
        // identical.
        VYNCompressor(log, threads[k]).compress_to_vyn(files, out, dir.path().string());
        archives[k] = read_file(out);
        logs[k] = log.lines();
    }
    EXPECT_EQ(archives[0], archives[1]);
    EXPECT_EQ(logs[0], logs[1]);
    TempDir out;
    NullLog quiet;
    const auto stats = VYNDecompressor(quiet).decompress_from_vyn((dir / "t1.vyn").string(), out.path().string());
    // Extracting t1 checks that the threaded archive restores every file byte for byte.
    for (const auto& f : stats.file_stats) EXPECT_EQ(f.restored, true) << f.filename.value_or("?");
    for (const auto& f : files) EXPECT_EQ(read_file(out / f), read_file(dir / f)) << f;
}

}  // namespace
}  // namespace vyn
