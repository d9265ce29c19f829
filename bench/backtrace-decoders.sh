#!/bin/sh
# Decoder throughput of the backtrace library against the gzip, zstd and
# xz tools on the same input (default: the C library).  Run after
# `make bench`:  sh bench/backtrace-decoders.sh [FILE]
set -eu
input=${1:-/usr/lib/x86_64-linux-gnu/libc.so.6}
bench=${BENCH_DIR:-build-bench/bench}/backtrace_decoders_bench
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
size=$(wc -c < "$input")
gzip -n -6 -c "$input" > "$tmp/in.gz"
zstd -q -c -3 --single-thread --zstd=wlog=27 "$input" > "$tmp/in.zst"
xz -c -T1 -6 "$input" > "$tmp/in.xz"

# Best of five runs of a tool's decompression to /dev/null, in MB/s of
# the child's processor time (user + system), so that a busy machine
# distorts the figures less; the benchmark's own rates are processor time
# as well.
tool_rate() {
  python3 - "$size" "$@" <<'PY'
import resource, subprocess, sys
size = int(sys.argv[1])
best = None
for _ in range(5):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    d = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    best = d if best is None or d < best else best
print("%.0f MB/s" % (size / max(best, 1e-6) / 1e6))
PY
}
echo "input: $input ($size bytes)"
echo "gzip -d:  $(tool_rate gzip -d -c "$tmp/in.gz")"
echo "zstd -d:  $(tool_rate zstd -q -d -c "$tmp/in.zst")"
echo "xz -d:    $(tool_rate xz -d -c -T1 "$tmp/in.xz")"
BT_BENCH_INPUT=$input "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
