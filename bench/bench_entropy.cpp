// Throughput of the entropy coders on 1 MiB of text-like and of random data.
#include <benchmark/benchmark.h>

#include <random>

#include "codecs/arithmetic.h"
#include "codecs/huffman.h"

namespace {

using vyn::Bytes;

constexpr size_t SIZE = 1 << 20;

// Word-like text with a skewed word distribution.
Bytes text_data() {
    static const char* words[] = {"the ",    "archive ", "of ",   "compress ", "a ",      "block ",
                                  "and ",    "text\n",   "symbol ", "tree ",   "is ",     "data, ",
                                  "Huffman ", "range ",   "model ", "(count) ", "Zeta ",  "42 "};
    std::mt19937 rng(1);
    std::geometric_distribution<int> pick(0.25);
    Bytes out;
    while (out.size() < SIZE) {
        for (const char* p = words[pick(rng) % 18]; *p && out.size() < SIZE; ++p) {
            out.push_back(static_cast<uint8_t>(*p));
        }
    }
    return out;
}

Bytes random_data() {
    std::mt19937 rng(2);
    Bytes out(SIZE);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

const Bytes& input(int which) {
    static const Bytes text = text_data();
    static const Bytes random = random_data();
    return which == 0 ? text : random;
}

void finish(benchmark::State& state, int which) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SIZE));
    state.SetLabel(which == 0 ? "text" : "random");
}

void BM_HuffmanEncode(benchmark::State& state) {
    const Bytes& data = input(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vyn::HuffmanCompressor::compress(data));
    finish(state, static_cast<int>(state.range(0)));
}

void BM_HuffmanDecode(benchmark::State& state) {
    const Bytes& data = input(static_cast<int>(state.range(0)));
    const Bytes payload = vyn::HuffmanCompressor::compress(data);
    for (auto _ : state) benchmark::DoNotOptimize(vyn::HuffmanCompressor::decompress(payload, data.size()));
    finish(state, static_cast<int>(state.range(0)));
}

void BM_ArithmeticEncode(benchmark::State& state) {
    const Bytes& data = input(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vyn::ArithmeticCompressor::compress(data));
    finish(state, static_cast<int>(state.range(0)));
}

void BM_ArithmeticDecode(benchmark::State& state) {
    const Bytes& data = input(static_cast<int>(state.range(0)));
    const Bytes payload = vyn::ArithmeticCompressor::compress(data);
    for (auto _ : state) benchmark::DoNotOptimize(vyn::ArithmeticCompressor::decompress(payload, data.size()));
    finish(state, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_HuffmanEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArithmeticEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArithmeticDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
