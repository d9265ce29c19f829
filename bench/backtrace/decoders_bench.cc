// Throughput of the backtrace library's decoders (zlib, Zstandard, xz) on
// one input, BT_BENCH_INPUT or by default the C library's debug file or
// the C library itself.  The streams are made with the gzip, zstd and xz
// tools; bench/backtrace-decoders.sh times those tools on the same data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backtrace/decoders.h"

namespace
{

using Bytes = std::vector<unsigned char>;

// Runs the command through popen and gathers its standard output in 64 KiB reads until fread
// returns 0. If popen fails the result is empty. The pclose status is not checked, so a command
// that fails still returns whatever it printed before failing, which may be nothing.
Bytes
command_output (const std::string &command)
{
  Bytes out;
  FILE *p = popen (command.c_str (), "r");
  if (p == nullptr)
    return out;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, p)) > 0)
    out.insert (out.end (), buf, buf + n);
  pclose (p);
  return out;
}

std::string
input_path ()
{
  const char *env = getenv ("BT_BENCH_INPUT");
  if (env != nullptr && *env != '\0')
    return env;
  return "/usr/lib/x86_64-linux-gnu/libc.so.6";
}

// Holds the raw input and its three compressed forms. Every benchmark shares one instance through
// streams(), so the external tools run only once per process.
struct Streams
{
  Bytes raw, zlib, zstd, xz;
  Streams ()
  {
    std::string in = input_path ();
    raw = command_output ("cat '" + in + "'");
    // gzip -n writes a 10-byte header and an 8-byte trailer around the
    // DEFLATE data; a zlib header and the Adler-32 make it a zlib stream.
    Bytes gz = command_output ("gzip -n -6 -c '" + in + "'");
    // The 18 bytes are the gzip header plus trailer that get stripped. A shorter result, such as
    // empty output from a failed gzip, leaves zlib empty, and BM_Zlib then reports its error.
    if (gz.size () > 18)
      {
        // 0x78 selects DEFLATE with a 32 KiB window. 0x789c is a multiple of 31 (31 × 996), which
        // satisfies the zlib header check.
        zlib = {0x78, 0x9c};
        zlib.insert (zlib.end (), gz.begin () + 10, gz.end () - 8);
        uint32_t a = bt_adler32 (raw.data (), raw.size ());
        // Appends the Adler-32 of the uncompressed data in big-endian order, as zlib requires. For
        // example, a = 0x11223344 emits 11 22 33 44.
        for (int i = 3; i >= 0; --i)
          zlib.push_back (static_cast<unsigned char> (a >> (8 * i)));
      }
    zstd = command_output ("zstd -q -c -3 --single-thread --zstd=wlog=27 '" + in
                           + "'");
    xz = command_output ("xz -c -T1 -6 '" + in + "'");
  }
};

const Streams &
streams ()
{
  // The function-local static is built on the first call, before any timed loop starts. This keeps
  // the input reading and compression out of the measurements.
  static Streams s;
  return s;
}

void
BM_Zlib (benchmark::State &st)
{
  const Streams &s = streams ();
  // The output buffer is sized to exactly the uncompressed length, and the decoders are given that
  // size as their limit.
  Bytes out (s.raw.size ());
  // Allocating uint64_t gives the work area 8-byte alignment while still providing
  // BT_COMPRESSED_WORK_SIZE bytes.
  std::vector<uint64_t> work (BT_COMPRESSED_WORK_SIZE / 8);
  for (auto _ : st)
    {
      int ok = bt_zlib_expand (s.zlib.data (), s.zlib.size (),
                               reinterpret_cast<unsigned char *> (work.data ()),
                               out.data (), out.size ());
      // The full comparison against the raw bytes runs inside the timed loop, so its cost is part
      // of each result.
      if (!ok || out != s.raw)
        st.SkipWithError ("zlib stream did not expand");
    }
  // Bytes are counted on the uncompressed side, so the reported rate is decoded output per second.
  st.SetBytesProcessed (
    static_cast<int64_t> (st.iterations () * s.raw.size ()));
}

void
BM_Adler32 (benchmark::State &st)
{
  const Streams &s = streams ();
  for (auto _ : st)
    benchmark::DoNotOptimize (bt_adler32 (s.raw.data (), s.raw.size ()));
  st.SetBytesProcessed (
    static_cast<int64_t> (st.iterations () * s.raw.size ()));
}

void
BM_Crc32 (benchmark::State &st)
{
  const Streams &s = streams ();
  for (auto _ : st)
    benchmark::DoNotOptimize (bt_crc32 (0, s.raw.data (), s.raw.size ()));
  st.SetBytesProcessed (
    static_cast<int64_t> (st.iterations () * s.raw.size ()));
}

void
BM_Zstd (benchmark::State &st)
{
  const Streams &s = streams ();
  Bytes out (s.raw.size ());
  std::vector<uint64_t> work (BT_COMPRESSED_WORK_SIZE / 8);
  for (auto _ : st)
    {
      int ok = bt_zstd_expand (s.zstd.data (), s.zstd.size (),
                               reinterpret_cast<unsigned char *> (work.data ()),
                               out.data (), out.size ());
      if (!ok || out != s.raw)
        st.SkipWithError ("zstd frame did not expand");
    }
  st.SetBytesProcessed (
    static_cast<int64_t> (st.iterations () * s.raw.size ()));
}

void
BM_Xz (benchmark::State &st)
{
  const Streams &s = streams ();
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  for (auto _ : st)
    {
      unsigned char *out = nullptr;
      size_t size = 0;
      if (!bt_xz_expand (state, s.xz.data (), s.xz.size (), nullptr, nullptr,
                         &out, &size)
          || size != s.raw.size ())
        {
          st.SkipWithError ("xz stream did not expand");
          // Leaving the loop keeps the failed iteration from reaching bt_page_free with an out
          // that may still be nullptr.
          break;
        }
      // Each iteration frees its output, so memory use stays flat across iterations.
      bt_page_free (state, out, bt_whole_page_size (size), nullptr, nullptr);
    }
  st.SetBytesProcessed (
    static_cast<int64_t> (st.iterations () * s.raw.size ()));
}

BENCHMARK (BM_Zlib)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Zstd)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Xz)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Adler32)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Crc32)->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();
