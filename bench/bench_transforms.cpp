// Benchmarks of the LZMA stream, the block transforms, the pattern counting
// and the text candidates.
//
// TextCorpus runs the text candidates of the writer's slot table, in slot
// order with one memo per file as the writer does, over every text file
// below $VYN_BENCH_CORPUS (default /usr/include/c++). It reports the time
// per MB of text, each candidate's share of the time, and how often each
// candidate gives the smallest payload (ties to the earlier slot, STORE
// when nothing is smaller).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "archive/candidate_slots.h"
#include "archive/file_detector.h"
#include "codecs/bwt.h"
#include "codecs/pattern_subst.h"
#include "codecs/pipelines.h"
#include "codecs/s_lzma.h"

namespace {

using namespace vyn;

Bytes text_like(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "archive ", "of ", "compress ", "a ", "block ",
                                  "and ", "text\n", "symbol ", "tree ", "is ", "data, "};
    std::mt19937 rng(seed);
    std::geometric_distribution<int> pick(0.3);
    Bytes out;
    while (out.size() < n) {
        for (const char* p = words[pick(rng) % 12]; *p && out.size() < n; ++p) out.push_back(static_cast<uint8_t>(*p));
    }
    return out;
}

void BM_LzmaCompress(benchmark::State& state) {
    Bytes in = text_like(static_cast<size_t>(state.range(1)), 1);
    for (auto _ : state) benchmark::DoNotOptimize(LZMACompressor::compress(in, static_cast<int>(state.range(0))));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_LzmaCompress)->ArgsProduct({{3, 6, 9}, {4096, 1 << 20}})->Unit(benchmark::kMillisecond);

void BM_LzmaDecompress(benchmark::State& state) {
    Bytes in = text_like(1 << 20, 2);
    Bytes s = LZMACompressor::compress(in, 9);
    for (auto _ : state) benchmark::DoNotOptimize(LZMACompressor::decompress(s, in.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_LzmaDecompress)->Unit(benchmark::kMillisecond);

void BM_BwtEncode(benchmark::State& state) {
    Bytes in = text_like(static_cast<size_t>(state.range(0)), 3);
    for (auto _ : state) benchmark::DoNotOptimize(bwt_encode(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_BwtEncode)->Arg(8192)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_BwtDecode(benchmark::State& state) {
    Bytes in = text_like(1 << 20, 4);
    BwtResult r = bwt_encode(in);
    for (auto _ : state) benchmark::DoNotOptimize(bwt_decode(r.last_column, r.primary_index));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_BwtDecode)->Unit(benchmark::kMillisecond);

void BM_BwtBlockStream(benchmark::State& state) {
    Bytes in = text_like(1 << 20, 5);
    for (auto _ : state) benchmark::DoNotOptimize(bwt_encode_block(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_BwtBlockStream)->Unit(benchmark::kMillisecond);

void BM_PatternEncode(benchmark::State& state) {
    Bytes in = text_like(1 << 20, 6);
    for (auto _ : state) benchmark::DoNotOptimize(pattern_encode(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_PatternEncode)->Unit(benchmark::kMillisecond);

std::vector<Bytes> text_corpus() {
    const char* env = std::getenv("VYN_BENCH_CORPUS");
    std::filesystem::path root = env && *env ? env : "/usr/include/c++";
    std::vector<Bytes> files;
    std::error_code ec;
    std::vector<std::filesystem::path> paths;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        try {
            if (FileTypeDetector::detect_file_type(p.string()).type_name != "TEXT") continue;
        } catch (const Error&) {
            continue;
        }
        std::ifstream f(p, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return files;
}

void BM_TextCorpus(benchmark::State& state) {
    std::vector<Bytes> files = text_corpus();
    auto slots = candidate_slots();
    std::vector<double> seconds(slots.size(), 0);
    std::vector<int64_t> wins(slots.size(), 0);
    double total_bytes = 0;
    NullLog log;
    for (auto _ : state) {
        for (const Bytes& data : files) {
            Memo memo;
            size_t best = 0, best_size = data.size();  // STORE
            for (size_t k = 0; k < slots.size(); ++k) {
                if (!slots[k].build) continue;
                auto t0 = std::chrono::steady_clock::now();
                size_t size = SIZE_MAX;
                try {
                    size = slots[k].build(data, memo, log).size();
                } catch (const Error&) {
                }
                seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (size < best_size) best = k, best_size = size;
            }
            ++wins[best];
            total_bytes += static_cast<double>(data.size());
        }
    }
    double all = 0;
    for (double s : seconds) all += s;
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["MB"] = total_bytes / 1e6 / static_cast<double>(state.iterations());
    state.counters["s_per_MB"] = total_bytes > 0 ? all / (total_bytes / 1e6) : 0;
    for (size_t k = 0; k < slots.size(); ++k) {
        std::string name(slots[k].name);
        if (slots[k].build) state.counters["share% " + name] = all > 0 ? 100 * seconds[k] / all : 0;
        state.counters["wins " + name] = static_cast<double>(wins[k]) / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_TextCorpus)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
