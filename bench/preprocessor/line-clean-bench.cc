// Line cleaning over a synthetic 4 MB source file, once with the vector
// scan and once with the plain byte scan: text with the line lengths of
// ordinary code (argument 0) or with long comment lines (argument 1), and an
// escaped newline every few hundred lines.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "libprevex/internal.h"
#include "utility/checked-alloc.h"

namespace
{

// Appends randomly chosen code fragments, each ended by a newline, until the text reaches SIZE
// bytes, so the result can exceed SIZE by up to one line.
std::string
synthetic_source (size_t size, bool long_lines)
{
  static const char *const fragments[] = {
    "  if (value > limit)",
    "    return compute(first, second);",
    "static int counter = 0;",
    "  for (int i = 0; i < n; i++)",
    "    total += table[i] * weight;",
    "  /* adjust the running total */",
    "#define MAX(a, b) ((a) > (b) ? (a) : (b))",
    "}",
    "{",
    "",
    "  const char *name = \"a string literal with some words in it\";",
    ("          nested->field.member = other_function(argument_one, "
     "argument_two);"),
  };
  // The fixed seed gives every run, and both scan variants, the same text.
  std::mt19937 random (7);
  std::string text;
  while (text.size () < size)
    {
      text += fragments[random () % (sizeof fragments / sizeof fragments[0])];
      if (long_lines)
        text
          += "  // a longer remark that explains what the line above does and"
             " why it is written this way rather than another";
      // About one line in 300 ends in a backslash before its newline, giving the cleaner an
      // escaped newline to join.
      if (random () % 300 == 0)
        text += " \\";
      text += '\n';
    }
  return text;
}

void
clean_everything (benchmark::State &state, line_search_fn search)
{
  // 4 << 20 is 4,194,304 bytes; any nonzero argument selects the long comment lines.
  std::string source = synthetic_source (4 << 20, state.range (0) != 0);
  size_t length = source.size ();
  std::vector<unsigned char> pristine (source.begin (), source.end ());
  // A final newline and 16 zero bytes follow the text; they are copied back before each pass but
  // lie beyond the LENGTH handed to push_input_buffer.
  pristine.push_back ('\n');
  pristine.resize (pristine.size () + 16, 0);
  std::vector<unsigned char> text = pristine;

  line_map_set maps;
  linemap_set_init (&maps, BUILTINS_LOCATION);
  cpp_instance *instance
    = cpp_create_instance (CPP_LANG_CXX17, nullptr, &maps, nullptr);
  size_t lines = 0;
  for (auto _ : state)
    {
      state.PauseTiming ();
      // Cleaning writes into the buffer, so the pristine bytes are restored before every pass,
      // outside the timed region.
      memcpy (text.data (), pristine.data (), pristine.size ());
      input_buffer *buffer
        = push_input_buffer (instance, text.data (), length, false);
      state.ResumeTiming ();
      // Runs until unclean_start reaches the text end, counting one line per call.
      while (buffer->unclean_start < buffer->text_end)
        {
          clean_line_using (instance, search);
          lines++;
        }
      state.PauseTiming ();
      pop_input_buffer (instance);
      state.ResumeTiming ();
    }
  state.SetBytesProcessed ((int64_t) state.iterations () * (int64_t) length);
  // LINES accumulates across all iterations, so dividing gives lines per pass.
  state.counters["lines"] = (double) lines / (double) state.iterations ();
  cpp_destroy_instance (instance);
  free (maps.ordinary_maps.maps);
}

void
BM_CleanLinesVector (benchmark::State &state)
{
  clean_everything (state, search_line_vector);
}

void
BM_CleanLinesPlain (benchmark::State &state)
{
  clean_everything (state, search_line_plain);
}

} // namespace

// Each variant runs with argument 0 for ordinary lines and 1 for long comment lines.
BENCHMARK (BM_CleanLinesVector)
  ->Arg (0)
  ->Arg (1)
  ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CleanLinesPlain)
  ->Arg (0)
  ->Arg (1)
  ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN ();
