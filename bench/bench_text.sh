#!/usr/bin/env bash
# Compress a folder of text with the vyn command and report the time per MB,
# how often each candidate wins on text files, and (when vyn_bench is built)
# each candidate's share of the coding time.
#
#   usage: bench/bench_text.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to /usr/include/c++ (or make one with
# ../shared/bench/make_corpus.sh OUT and pass OUT/text). BUILD_DIR defaults to
# build-rel; configure it with -DCMAKE_BUILD_TYPE=Release, and add
# -DVYN_BUILD_BENCH=ON for the time shares.
set -euo pipefail
export LC_ALL=C.UTF-8

FOLDER=${1:-/usr/include/c++}
BUILD=${2:-build-rel}
VYN=$BUILD/vyn
[ -x "$VYN" ] || { echo "no $VYN: build it first (ninja -C $BUILD vyn)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

start=$(date +%s.%N)
"$VYN" --log compress "$FOLDER" "$WORK/out.vyn" > "$WORK/log" || true
end=$(date +%s.%N)
"$VYN" test "$WORK/out.vyn" > "$WORK/test" 2>&1 || { echo "archive does not test clean:" >&2; cat "$WORK/test" >&2; }
tested=$(date +%s.%N)

awk -v start="$start" -v end="$end" -v tested="$tested" \
    -v archive="$(stat -c %s "$WORK/out.vyn")" '
  /^ファイル種別: TEXT/ { text = 1; files++; next }
  /^ファイル種別: /     { text = 0; others++; next }
  /^Selected: / {
    name = $2; sub(/,$/, "", name)
    match($0, /original=[0-9]+/); size = substr($0, RSTART + 9, RLENGTH - 9)
    if (text) { wins[name]++; text_bytes += size } else other_bytes += size
  }
  / failed: / { split($0, f, " failed: "); failures[f[1]]++ }
  END {
    elapsed = end - start; test_elapsed = tested - end
    mb = (text_bytes + other_bytes) / 1e6
    printf "text files: %d (%.2f MB), other files: %d (%.2f MB)\n", files, text_bytes / 1e6, others, other_bytes / 1e6
    if (mb == 0) mb = 1e-9
    printf "compress: %.1f s, %.2f s per MB, archive %.1f%% of the input\n", elapsed, elapsed / mb, 100 * archive / 1e6 / mb
    printf "test (decode every entry): %.1f s, %.3f s per MB\n", test_elapsed, test_elapsed / mb
    print "wins on text files:"
    for (n in wins) printf "  %-28s %6d  %5.1f%%\n", n, wins[n], 100 * wins[n] / files
    for (n in failures) printf "  %s failed %d times\n", n, failures[n]
  }' "$WORK/log"

if [ -x "$BUILD/bench/vyn_bench" ]; then
  echo "time share per candidate (vyn_bench TextCorpus, same folder):"
  VYN_BENCH_CORPUS=$FOLDER "$BUILD/bench/vyn_bench" --benchmark_filter=BM_TextCorpus \
      --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
print("  %.2f s per MB of text over %d files" % (b["s_per_MB"], b["files"]))
for k, v in sorted(((k, v) for k, v in b.items() if k.startswith("share% ")), key=lambda kv: -kv[1]):
    print("  %-28s %5.1f%%" % (k[7:], v))'
fi
