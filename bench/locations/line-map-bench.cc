// Location encoding on the preprocessor's hot path: every line of a
// synthetic 1,000,000-line file is started with linemap_line_start and
// handed out token locations with linemap_position_for_column; the reader
// side looks locations up again and expands them.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "line-map.h"
#include "utility/checked-alloc.h"

namespace
{

const unsigned kLines = 1000000;
// Token columns of a typical line; every 64th line is long.
const unsigned kColumns[] = {1, 5, 9, 14, 20, 27, 33, 41};

size_t
round_to_itself (size_t size)
{
  return size;
}

struct bench_set
{
  line_map_set set;
  explicit bench_set (unsigned range_bits)
  {
    linemap_set_init (&set, BUILTINS_LOCATION);
    set.round_size_hook = round_to_itself;
    set.default_range_bits = range_bits;
    linemap_add (&set, LC_ENTER, 0, "synthetic.c", 1);
  }
  ~bench_set ()
  {
    free (set.ordinary_maps.maps);
    free (set.adhoc_table.entries);
  }
};

// Writes the whole file; returns the number of locations handed out.
size_t
write_file (line_map_set *set, std::vector<location_t> *sample)
{
  size_t count = 0;
  for (unsigned line = 1; line <= kLines; line++)
    {
      bool long_line = (line % 64) == 0;
      benchmark::DoNotOptimize (
        linemap_line_start (set, line, long_line ? 300 : 80));
      count++;
      for (unsigned col : kColumns)
        {
          location_t loc = linemap_position_for_column (set, col);
          benchmark::DoNotOptimize (loc);
          count++;
        }
      if (long_line)
        {
          location_t loc = linemap_position_for_column (set, 250);
          benchmark::DoNotOptimize (loc);
          count++;
        }
      if (sample && line % 10 == 0)
        sample->push_back (linemap_position_for_column (set, 9));
    }
  return count;
}

void
BM_LineStartAndColumns (benchmark::State &state)
{
  unsigned range_bits = (unsigned) state.range (0);
  size_t locations = 0;
  for (auto _ : state)
    {
      state.PauseTiming ();
      bench_set b (range_bits);
      state.ResumeTiming ();
      locations += write_file (&b.set, nullptr);
      state.PauseTiming ();
      state.counters["maps"] = LINEMAPS_ORDINARY_USED (&b.set);
      state.counters["highest"] = b.set.highest_location;
      state.ResumeTiming ();
    }
  state.SetItemsProcessed ((int64_t) locations);
}
BENCHMARK (BM_LineStartAndColumns)
  ->Arg (0)
  ->Arg (5)
  ->Unit (benchmark::kMillisecond);

void
BM_LookupAndExpand (benchmark::State &state)
{
  bench_set b ((unsigned) state.range (0));
  std::vector<location_t> sample;
  write_file (&b.set, &sample);
  // Visit the sample in a scrambled order so the lookup cache rarely hits.
  std::vector<location_t> order (sample);
  unsigned seed = 1;
  for (size_t i = order.size (); i > 1; i--)
    {
      seed = seed * 1103515245 + 12345;
      std::swap (order[i - 1], order[(seed >> 8) % i]);
    }
  size_t done = 0;
  for (auto _ : state)
    for (location_t loc : order)
      {
        const ordinary_line_map *map
          = linemap_ordinary_map_lookup (&b.set, loc);
        expanded_location x = linemap_expand_location (&b.set, map, loc);
        benchmark::DoNotOptimize (x);
        done++;
      }
  state.SetItemsProcessed ((int64_t) done);
}
BENCHMARK (BM_LookupAndExpand)
  ->Arg (0)
  ->Arg (5)
  ->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();
