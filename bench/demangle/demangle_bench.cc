// Demangler speed against llvm-cxxfilt on the corpus of tests/demangle/
// make_corpus.sh (names from the symbol tables of the installed libraries).
// Set TOVRA_DEMANGLE_CORPUS to a directory made by that script to reuse it;
// otherwise it is built in a temporary directory first.
#include "utility/demangle.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string corpus_dir;
std::vector<std::string> names;
size_t total_bytes = 0;
bool owns_dir = false;

bool
load_corpus ()
{
  if (const char *env = getenv ("TOVRA_DEMANGLE_CORPUS"))
    {
      corpus_dir = env;
    }
  else
    {
      char tmpl[] = "/tmp/tovra-demangle-bench-XXXXXX";
      if (!mkdtemp (tmpl))
        return false;
      corpus_dir = tmpl;
      owns_dir = true;
      std::string cmd = std::string ("sh '") + TOVRA_SOURCE_DIR
                        + "/tests/demangle/make_corpus.sh' '" + corpus_dir
                        + "' >/dev/null";
      if (system (cmd.c_str ()) != 0)
        return false;
    }
  std::ifstream in (corpus_dir + "/names.txt");
  std::string line;
  while (std::getline (in, line))
    {
      total_bytes += line.size () + 1;
      names.push_back (line);
    }
  return !names.empty ();
}

void
BM_DemangleCorpus (benchmark::State &state)
{
  const int options = int (state.range (0));
  for (auto _ : state)
    {
      size_t out = 0;
      for (const std::string &n : names)
        {
          char *r = demangle_symbol (n.c_str (), options);
          if (r)
            out += strlen (r);
          free (r);
        }
      benchmark::DoNotOptimize (out);
    }
  state.SetItemsProcessed (int64_t (state.iterations ())
                           * int64_t (names.size ()));
  state.SetBytesProcessed (int64_t (state.iterations ())
                           * int64_t (total_bytes));
}
BENCHMARK (BM_DemangleCorpus)
  ->Arg (DM_PARAMS | DM_QUALIFIERS | DM_V3)
  ->Arg (DM_PARAMS | DM_QUALIFIERS | DM_VERBOSE | DM_V3)
  ->Unit (benchmark::kMillisecond);

// The same names through the callback entry point (no result buffer).
void
BM_DemangleCorpusCallback (benchmark::State &state)
{
  for (auto _ : state)
    {
      size_t out = 0;
      for (const std::string &n : names)
        demangle_symbol_to_callback (
          n.c_str (), DM_PARAMS | DM_QUALIFIERS | DM_V3,
          [] (const char *, size_t len, void *o) {
            *static_cast<size_t *> (o) += len;
          },
          &out);
      benchmark::DoNotOptimize (out);
    }
  state.SetItemsProcessed (int64_t (state.iterations ())
                           * int64_t (names.size ()));
}
BENCHMARK (BM_DemangleCorpusCallback)->Unit (benchmark::kMillisecond);

// llvm-cxxfilt reading the whole corpus from a file, output discarded (one
// process start per iteration, which is small against 70,000 names).
void
BM_LlvmCxxfiltCorpus (benchmark::State &state)
{
  std::string cmd = "llvm-cxxfilt < '" + corpus_dir + "/names.txt' > /dev/null";
  for (auto _ : state)
    {
      if (system (cmd.c_str ()) != 0)
        {
          state.SkipWithError ("llvm-cxxfilt failed");
          return;
        }
    }
  state.SetItemsProcessed (int64_t (state.iterations ())
                           * int64_t (names.size ()));
  state.SetBytesProcessed (int64_t (state.iterations ())
                           * int64_t (total_bytes));
}
BENCHMARK (BM_LlvmCxxfiltCorpus)
  ->Unit (benchmark::kMillisecond)
  ->UseRealTime ();

} // namespace

int
main (int argc, char **argv)
{
  benchmark::Initialize (&argc, argv);
  if (!load_corpus ())
    {
      fprintf (
        stderr,
        "demangle_bench: no corpus (llvm-nm or llvm-cxxfilt missing?)\n");
      return 1;
    }
  fprintf (stderr, "corpus: %zu names, %zu bytes\n", names.size (),
           total_bytes);
  benchmark::RunSpecifiedBenchmarks ();
  benchmark::Shutdown ();
  if (owns_dir)
    system (("rm -rf '" + corpus_dir + "'").c_str ());
  return 0;
}
