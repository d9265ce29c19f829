// Benchmark of finding option rows by their text: every one of the table's
// texts is looked up by halving over the sorted table, as the decoder does.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "tovra/opts.h"

namespace
{

size_t
find_option (const char *text)
{
  size_t lo = 0, hi = option_table_size;
  while (lo < hi)
    {
      size_t mid = (lo + hi) / 2;
      int c = strcmp (text, option_table[mid].text);
      if (c == 0)
        return mid;
      if (c < 0)
        hi = mid;
      else
        lo = mid + 1;
    }
  return OPTCODE_UNKNOWN;
}

// Copies of the texts, so that no lookup can compare pointers.
std::vector<std::string>
all_texts ()
{
  std::vector<std::string> texts;
  for (unsigned i = 0; i < option_table_size; i++)
    texts.push_back (option_table[i].text);
  return texts;
}

void
BM_LookupEveryOption (benchmark::State &state)
{
  std::vector<std::string> texts = all_texts ();
  for (auto _ : state)
    for (const std::string &t : texts)
      benchmark::DoNotOptimize (find_option (t.c_str ()));
  state.SetItemsProcessed (state.iterations () * texts.size ());
}
BENCHMARK (BM_LookupEveryOption);

void
BM_LookupUnknownWords (benchmark::State &state)
{
  std::vector<std::string> texts = all_texts ();
  for (std::string &t : texts)
    t += "~";
  for (auto _ : state)
    for (const std::string &t : texts)
      benchmark::DoNotOptimize (find_option (t.c_str ()));
  state.SetItemsProcessed (state.iterations () * texts.size ());
}
BENCHMARK (BM_LookupUnknownWords);

void
BM_EnumArgToValue (benchmark::State &state)
{
  const char *args[] = {"tpidrro_el0", "el0", "tpidr_el3", "EL0"};
  for (auto _ : state)
    for (const char *a : args)
      {
        int value;
        benchmark::DoNotOptimize (
          opt_enum_arg_to_value (OPT_mtp_, a, &value, 0));
      }
  state.SetItemsProcessed (state.iterations () * 4);
}
BENCHMARK (BM_EnumArgToValue);

} // namespace

BENCHMARK_MAIN ();
