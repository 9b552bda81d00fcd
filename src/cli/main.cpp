// The vyn command: the archive jobs for scripts and terminals.
//
//   vyn compress FOLDER ARCHIVE   vyn extract ARCHIVE DIR
//   vyn list ARCHIVE              vyn test ARCHIVE
//
// By default it prints a short summary (and a progress line on a terminal);
// --log prints the job's full running log on standard output instead.
// Exit status: 0 every entry succeeded, 1 some entry failed, 2 the job could
// not run.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "archive/compressor.h"
#include "archive/container.h"
#include "archive/decompressor.h"
#include "archive/folder_walk.h"
#include "common/error.h"
#include "common/log.h"

namespace {

using namespace vyn;

constexpr int EXIT_OK = 0;
constexpr int EXIT_SOME_FAILED = 1;
constexpr int EXIT_CANNOT_RUN = 2;

const char* USAGE =
    "usage: vyn [--log] COMMAND ARGS\n"
    "\n"
    "commands:\n"
    "  compress FOLDER ARCHIVE   store every file below FOLDER in ARCHIVE (.vyn)\n"
    "  extract ARCHIVE DIR       recreate the archived files below DIR (created if missing)\n"
    "  list ARCHIVE              show each entry: name, file type, method, sizes\n"
    "  test ARCHIVE              decode every entry without writing files\n"
    "\n"
    "options:\n"
    "  --log        print the job's full running log on standard output\n"
    "  -h, --help   show this help\n"
    "  --version    show the version\n"
    "\n"
    "exit status: 0 all entries succeeded, 1 some entries failed, 2 the job could not run\n";

// Set only by on_interrupt and read by each progress callback, which turns it into a cancellation
// error at the job's next progress report.
std::atomic<bool> interrupted{false};

// Names come from archives: control characters are shown as escapes so that
// a hostile name cannot drive the terminal.
std::string printable(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void on_interrupt(int) { interrupted.store(true); }

// Without --log, failure lines still reach the user, on standard error.
class FailureLog final : public Log {
public:
    // Every other line of the job's log is dropped; only lines starting with one of these two
    // prefixes are shown, escaped through printable.
    void line(std::string_view text) override {
        if (text.starts_with("エラー: ") || text.starts_with("ファイル名デコードエラー: ")) {
            // Clears a progress line first, so the two never run together.
            if (::isatty(STDERR_FILENO)) std::cerr << "\r\033[K";
            std::cerr << printable(text) << '\n';
        }
    }
};

// The callback captures this, so the Progress object must outlive every call the job makes through
// it; each run function keeps it on its stack across the job.
class Progress {
public:
    Progress(const char* verb, bool enabled) : verb_(verb), enabled_(enabled) {}
    ~Progress() { clear(); }
    ProgressCallback callback() {
        return [this](uint64_t current, uint64_t total) {
            // The interrupt check comes before the enabled test, so cancellation works with --log
            // and when standard error is not a terminal.
            if (interrupted.load()) throw Error("キャンセルされました");
            if (!enabled_) return;
            // A total of zero shows 100%; otherwise integer division truncates, so 3 of 8 shows
            // 37%.
            const int percent = total ? static_cast<int>(current * 100 / total) : 100;
            std::fprintf(stderr, "\r%s %llu/%llu (%d%%)\033[K", verb_, static_cast<unsigned long long>(current),
                         static_cast<unsigned long long>(total), percent);
            std::fflush(stderr);
            // Records that a line is on screen, so clear writes its erase sequence only then and
            // only once, whether called directly or from the destructor.
            shown_ = true;
        };
    }
    void clear() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

private:
    const char* verb_;
    bool enabled_;
    bool shown_ = false;
};

std::string ratio_text(uint64_t stored, uint64_t original) {
    // No original bytes gives "0.0%" instead of dividing by zero; otherwise 250 stored of 1000
    // gives "75.0%", and output larger than input comes out negative: 1200 of 1000 gives "-20.0%".
    if (original == 0) return "0.0%";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f%%", (1.0 - static_cast<double>(stored) / static_cast<double>(original)) * 100.0);
    return buf;
}

int run_compress(const std::string& folder, const std::string& archive, bool full_log) {
    std::error_code ec;
    // The error_code form keeps an unreadable path from throwing; anything that is not a directory
    // ends the job with status 2 before compress_to_vyn is called.
    if (!std::filesystem::is_directory(folder, ec)) {
        std::cerr << "vyn: not a folder: " << folder << '\n';
        return EXIT_CANNOT_RUN;
    }
    const std::vector<std::string> files = walk_folder(folder);
    FailureLog quiet;
    Log& log = full_log ? stdout_log() : quiet;
    Progress progress("compressing", !full_log && ::isatty(STDERR_FILENO));
    const CompressStats stats = compress_to_vyn(files, archive, folder, progress.callback(), log);
    progress.clear();
    // The entries the compressor reported are the successes, so their difference from total_files
    // is the number of files that failed.
    const uint64_t failed = stats.total_files - stats.file_stats.size();
    uint64_t duplicates = 0;
    // Entries stored as references to earlier content (METHOD_DUP_REF) are counted here and still
    // included among the compressed files.
    for (const auto& f : stats.file_stats) duplicates += f.method == METHOD_DUP_REF;
    if (!full_log) {
        std::cout << "compressed " << stats.file_stats.size() << " of " << stats.total_files << " files ("
                  << duplicates << " duplicates): " << stats.total_original_size << " -> "
                  << stats.total_compressed_size << " bytes payload, "
                  << ratio_text(stats.total_compressed_size, stats.total_original_size) << " smaller; archive "
                  << std::filesystem::file_size(archive, ec) << " bytes";
        if (failed) std::cout << "; " << failed << " failed";
        std::cout << '\n';
    }
    return failed ? EXIT_SOME_FAILED : EXIT_OK;
}

int report_extract(const ExtractStats& stats, const char* verb, bool full_log) {
    // An entry with an error counts as failed; one without an error whose restored flag is false
    // was decoded to a length other than its original size and is reported on standard error even
    // with --log.
    uint64_t failed = 0, short_entries = 0;
    for (const auto& f : stats.file_stats) {
        if (f.error) {
            ++failed;
        } else if (f.restored && !*f.restored) {
            ++short_entries;
            std::cerr << "vyn: " << printable(f.filename.value_or("?")) << ": decoded " << f.decompressed_size.value_or(0)
                      << " bytes, expected " << f.original_size.value_or(0) << '\n';
        }
    }
    // Declared entries that never got a stat; the guard keeps the subtraction from wrapping when
    // the stats hold more entries than total_files.
    const uint64_t missing =
        stats.total_files > stats.file_stats.size() ? stats.total_files - stats.file_stats.size() : 0;
    if (!full_log) {
        std::cout << verb << ' ' << (stats.file_stats.size() - failed) << " of " << stats.total_files
                  << " entries: " << stats.total_decompressed_size << " bytes";
        if (failed) std::cout << "; " << failed << " failed";
        if (short_entries) std::cout << "; " << short_entries << " with a wrong length";
        if (missing) std::cout << "; " << missing << " not read";
        std::cout << '\n';
    }
    return (failed || short_entries || missing) ? EXIT_SOME_FAILED : EXIT_OK;
}

int run_extract(const std::string& archive, const std::string& dir, bool full_log) {
    list_vyn(archive);  // an archive that cannot be read leaves no empty folder behind
    std::error_code ec;
    // create_directories succeeds quietly on an existing folder; the is_directory check then
    // catches both a failed creation and a path that exists as something else, adding the error
    // text only when creation reported one.
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir)) {
        std::cerr << "vyn: cannot create folder " << dir << (ec ? ": " + ec.message() : "") << '\n';
        return EXIT_CANNOT_RUN;
    }
    FailureLog quiet;
    Log& log = full_log ? stdout_log() : quiet;
    Progress progress("extracting", !full_log && ::isatty(STDERR_FILENO));
    const ExtractStats stats = VYNDecompressor(log).decompress_from_vyn(archive, dir, progress.callback());
    progress.clear();
    return report_extract(stats, "extracted", full_log);
}

int run_test(const std::string& archive, bool full_log) {
    FailureLog quiet;
    Log& log = full_log ? stdout_log() : quiet;
    Progress progress("testing", !full_log && ::isatty(STDERR_FILENO));
    const ExtractStats stats =
        VYNDecompressor(log).decompress_from_vyn(archive, "", progress.callback(), ExtractMode::verify_only);
    progress.clear();
    return report_extract(stats, "tested", full_log);
}

int run_list(const std::string& archive) {
    const ArchiveListing listing = list_vyn(archive);
    std::printf("%-24s %-11s %12s %12s  %s\n", "METHOD", "TYPE", "ORIGINAL", "STORED", "NAME");
    uint64_t original = 0, stored = 0;
    bool failed = false;
    for (const auto& e : listing.entries) {
        // Version 1 entries show their raw method number and file type, since names are looked up
        // only for version 2; a reference adds its target ordinal, as in "-> #3".
        std::string method(method_name(e.method));
        if (listing.version == 1) method = "v1 method " + std::to_string(e.method);
        if (e.reference) method += " -> #" + std::to_string(*e.reference);
        std::string type = listing.version == 2 ? std::string(file_type_name(e.file_type)) : std::to_string(e.file_type);
        std::string original = std::to_string(e.original_size);
        // An entry whose fields could not be read shows "-" in all three columns but still shows
        // its stored size, name and any error.
        if (!e.fields_read) method = type = original = "-";
        std::printf("%-24s %-11s %12s %12llu  %s", method.c_str(), type.c_str(), original.c_str(),
                    static_cast<unsigned long long>(e.stored_size), printable(e.name).c_str());
        if (e.error) {
            std::printf("  [%s]", printable(*e.error).c_str());
            failed = true;
        }
        std::printf("\n");
        original += e.original_size;
        stored += e.stored_size;
    }
    std::printf("%zu of %u entries, %llu bytes in %llu bytes stored (%s smaller)\n", listing.entries.size(),
                listing.declared_count, static_cast<unsigned long long>(original),
                static_cast<unsigned long long>(stored), ratio_text(stored, original).c_str());
    // Status 1 when any entry had an error or fewer entries were listed than the header declared.
    return (failed || listing.entries.size() != listing.declared_count) ? EXIT_SOME_FAILED : EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes standard output flush at each newline even when redirected, so log and
    // summary lines appear as they are written rather than at exit.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool full_log = false;
    std::vector<std::string> args;
    bool options_done = false;
    // Options are recognised anywhere among the arguments until "--", after which every argument
    // is taken literally; a lone "-" is an argument, and -h or --version returns at once even when
    // given after a command.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_done) {
            args.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (a == "--log") {
            full_log = true;
        } else if (a == "-h" || a == "--help") {
            std::cout << USAGE;
            return EXIT_OK;
        } else if (a == "--version") {
            std::cout << "vyn " << VYN_VERSION << '\n';
            return EXIT_OK;
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << "vyn: unknown option " << a << "\n" << USAGE;
            return EXIT_CANNOT_RUN;
        } else {
            args.push_back(a);
        }
    }
    // The first signal lets a job finish its current entry and keep what it
    // wrote; a second one ends the program at once.
    struct sigaction action{};
    action.sa_handler = on_interrupt;
    // No SA_RESTART is set, so a system call interrupted by the signal fails with EINTR; read_head
    // in the file detector retries its reads on that.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    try {
        // A command with the wrong number of arguments falls through to the usage text and status
        // 2.
        const std::string command = args.empty() ? "" : args[0];
        if (command == "compress" && args.size() == 3) return run_compress(args[1], args[2], full_log);
        if (command == "extract" && args.size() == 3) return run_extract(args[1], args[2], full_log);
        if (command == "list" && args.size() == 2) return run_list(args[1]);
        if (command == "test" && args.size() == 2) return run_test(args[1], full_log);
        std::cerr << USAGE;
        return EXIT_CANNOT_RUN;
    } catch (const std::exception& e) {
        std::cerr << "vyn: " << e.what() << '\n';
        return EXIT_CANNOT_RUN;
    }
}
