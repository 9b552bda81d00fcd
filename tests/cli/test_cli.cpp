// Drives the vyn program as a script would: arguments in, output and exit
// status out.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <gtest/gtest.h>

#include "archive/archive_builder.h"
#include "support/test_support.h"

namespace vyn {
namespace {

using test::TempDir;
using test::write_file;

// "out" holds stdout and stderr mixed, because the command adds 2>&1. "status" is -1 when the
// child did not exit normally.
struct CliRun {
    int status;
    std::string out;
};

// Single-quotes the argument and turns each embedded quote into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s', so the shell passes the argument through
// unchanged.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs through popen's shell. All output is read to EOF before pclose, so the child never stalls
// on a full pipe. A signal death maps to -1.
CliRun vyn(const std::vector<std::string>& args) {
    std::string cmd = quoted(VYN_CLI_PATH);
    for (const auto& a : args) cmd += " " + quoted(a);
    cmd += " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    CliRun r{-1, {}};
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Usage errors (no arguments, a missing operand, an unknown option) all exit 2, and help exits 0.
TEST(Cli, HelpVersionAndBadArguments) {
    EXPECT_EQ(vyn({"--help"}).status, 0);
    EXPECT_NE(vyn({"--help"}).out.find("usage: vyn"), std::string::npos);
    EXPECT_EQ(vyn({"--version"}).out, "vyn 0.0.3\n");
    EXPECT_EQ(vyn({}).status, 2);
    EXPECT_EQ(vyn({"compress", "only-one"}).status, 2);
    EXPECT_EQ(vyn({"--bogus", "list", "x"}).status, 2);
}

// copy.txt matches readme.txt byte for byte, so one of them is stored as a duplicate reference.
// The empty file in a nested directory must survive, and extraction must create the missing
// "new/out" path.
TEST(Cli, CompressExtractListAndTestRoundTrip) {
    TempDir dir;
    write_file(dir / "src/readme.txt", "hello hello hello hello\n");
    write_file(dir / "src/copy.txt", "hello hello hello hello\n");
    write_file(dir / "src/sub/data.bin", test::random_bytes(3000, 1));
    write_file(dir / "src/sub/deeper/empty", "");
    const std::string archive = (dir / "a.vyn").string();

    const CliRun c = vyn({"compress", (dir / "src").string(), archive});
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("compressed 4 of 4 files (1 duplicates)"), std::string::npos) << c.out;

    const CliRun l = vyn({"list", archive});
    EXPECT_EQ(l.status, 0) << l.out;
    EXPECT_NE(l.out.find("sub/deeper/empty"), std::string::npos);
    EXPECT_NE(l.out.find("DUP_REF"), std::string::npos);
    EXPECT_NE(l.out.find("4 of 4 entries"), std::string::npos);

    EXPECT_EQ(vyn({"test", archive}).status, 0);

    const CliRun x = vyn({"extract", archive, (dir / "new/out").string()});
    EXPECT_EQ(x.status, 0) << x.out;
    for (const char* f : {"readme.txt", "copy.txt", "sub/data.bin", "sub/deeper/empty"}) {
        EXPECT_EQ(test::read_file(dir / "new/out" / f), test::read_file(dir / "src" / f)) << f;
    }

    // A global --log flag placed before the subcommand adds log lines, including the entry count.
    const CliRun logged = vyn({"--log", "extract", archive, (dir / "again").string()});
    EXPECT_EQ(logged.status, 0);
    EXPECT_NE(logged.out.find("VYNファイル内のファイル数: 4"), std::string::npos);
}

// Exit 2 means the job cannot run at all (not an archive, or no file). Exit 1 means the archive
// opened but some entries failed.
TEST(Cli, ExitStatusTellsFailedEntriesFromJobsThatCannotRun) {
    TempDir dir;
    write_file(dir / "not.vyn", "plain text");
    EXPECT_EQ(vyn({"test", (dir / "not.vyn").string()}).status, 2);
    const CliRun bad = vyn({"extract", (dir / "not.vyn").string(), (dir / "o").string()});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("Not a valid VYN file"), std::string::npos);
    EXPECT_EQ(vyn({"list", (dir / "missing.vyn").string()}).status, 2);

    // A two-entry archive whose second entry refers to entry 9, which the message checked below
    // reports as not found.
    write_file(dir / "partial.vyn", test::ArchiveBuilder(2).stored("good", "g").reference("bad", 9, 1).bytes());
    const CliRun t = vyn({"test", (dir / "partial.vyn").string()});
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.out.find("参照ファイルが見つかりません: 9"), std::string::npos) << t.out;
    EXPECT_EQ(vyn({"extract", (dir / "partial.vyn").string(), (dir / "p").string()}).status, 1);
}

}  // namespace
}  // namespace vyn
