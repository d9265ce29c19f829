// Memory-use records by site and the statistics table.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tovra/mem-stats.h"

namespace
{

std::string
dump_to_string (mem_stats_registry &r, mem_alloc_origin origin)
{
  char *text = nullptr;
  size_t size = 0;
  // open_memstream collects everything dumped into a malloc'd buffer whose pointer and size are
  // final only after fclose, and the buffer is freed once copied.
  FILE *f = open_memstream (&text, &size);
  r.dump (origin, f);
  fclose (f);
  std::string s (text, size);
  free (text);
  return s;
}

// The format attribute lets the compiler check each line_of call's arguments against its format.
std::string line_of (const char *format, ...)
  __attribute__ ((format (printf, 1, 2)));
std::string
line_of (const char *format, ...)
{
  // vsnprintf cuts anything longer than 399 characters, which is more than any table line here.
  char buf[400];
  va_list ap;
  va_start (ap, format);
  vsnprintf (buf, sizeof buf, format, ap);
  va_end (ap);
  return buf;
}

TEST (MemStats, RecordsBySiteAndDumpsTable)
{
  static const char file1[] = "/src/tovra/tovra/foo.cc";
  static const char file2[] = "tovra/bar.h";
  int a = 0, b = 0, c = 0;
  mem_stats_registry r;
  usage_record *u1
    = r.register_descriptor (&a, VEC_ORIGIN, false, file1, 10, "make");
  // 4 items of 8 bytes: 32 bytes, the same amount released for &a below.
  r.register_overhead (u1, 4, 8);
  // Same file, line and function as u1 but another block: the existing record is returned and its
  // instance count goes to 2.
  usage_record *u1b
    = r.register_descriptor (&b, VEC_ORIGIN, false, file1, 10, "make");
  EXPECT_EQ (u1, u1b);
  // 2000 items of 8 bytes bring u1 to 16032 bytes and 2004 items, which become the peaks.
  r.register_overhead (u1, 2000, 8);
  EXPECT_EQ (u1->instances, 2u);
  usage_record *u2
    = r.register_descriptor (&c, VEC_ORIGIN, false, file2, 20, "grow");
  // 3 items of 4 bytes: 12 bytes for the bar.h record.
  r.register_overhead (u2, 3, 4);
  // Releasing a's 32 bytes and 4 items drops u1 to 16000 bytes and 2000 items without lowering its
  // peaks, and removes only a's entry.
  r.release_overhead (&a, 32, 4, true, VEC_ORIGIN, file1, 10, "make");
  EXPECT_EQ (r.find (&a), nullptr);
  EXPECT_EQ (r.find (&b), u1);
  EXPECT_EQ (u1->allocated, 16000u);
  EXPECT_EQ (u1->peak, 16032u);
  EXPECT_EQ (u1->items, 2000u);
  EXPECT_EQ (u1->peak_items, 2004u);
  EXPECT_EQ (u1->times, 2u);

  std::string dashes (140, '-');
  std::string header
    = line_of ("%-48s %10s%11s%16s%10s%17s%11s\n", "Heap vectors", "sizeof(T)",
               "Leak", "Peak", "Times", "Leak items", "Peak items");
  // Per site: element size, leak, percent of total leak, peak, times with percent, leak items and
  // peak items; each size is followed by a suffix character, blank or k.
  const char *entry
    = "%-48s %10lu%10lu%c:%4.1f%%%9lu%c%10lu:%4.1f%%%10lu%c%10lu%c\n";
  // Smallest first; file names from the last "tovra/" on; sizes of 10240
  // bytes and more in kilobytes.
  std::string expected
    = "\n" + dashes + "\n" + header + dashes + "\n"
      + line_of (entry, "bar.h:20 (grow)", 4ul, 12ul, ' ', 12 * 100.0 / 16012,
                 12ul, ' ', 1ul, 100.0 / 3, 3ul, ' ', 3ul, ' ')
      + line_of (entry, "foo.cc:10 (make)", 8ul, 15ul, 'k',
                 16000 * 100.0 / 16012, 15ul, 'k', 2ul, 200.0 / 3, 2000ul, ' ',
                 2004ul, ' ')
      + dashes + "\n" + header + dashes + "\n"
      + line_of ("%s%64lu%c%25lu%c%16lu%c\n", "Total", 15ul, 'k', 3ul, ' ',
                 2003ul, ' ')
      + dashes + "\n\n";
  // Percentages use the total leak 16000 + 12 = 16012 bytes and total times 2 + 1 = 3; 16000 bytes
  // print as 15k since 16000 / 1024 truncates to 15.
  EXPECT_EQ (dump_to_string (r, VEC_ORIGIN), expected);

  // Another kind has no entries.
  std::string empty = dump_to_string (r, HASH_MAP_ORIGIN);
  // The header line for hash maps is printed even when that kind has no records.
  EXPECT_NE (empty.find ("Hash maps"), std::string::npos);
  EXPECT_EQ (empty.find ("foo.cc"), std::string::npos);
}

TEST (MemStats, LongLocationsAreCutAndMegabytesScale)
{
  mem_stats_registry r;
  int a = 0;
  usage_record *u = r.register_descriptor (
    &a, VEC_ORIGIN, false, "tovra/a-very-long-file-name-for-a-vector-site.cc",
    123456, "some_function_name");
  // 3 << 20 items of 8 bytes are 25165824 bytes, exactly 24 megabytes, so the table shows 24M.
  r.register_overhead (u, 3 << 20, 8);
  std::string s = dump_to_string (r, VEC_ORIGIN);
  std::string where
    = "a-very-long-file-name-for-a-vector-site.cc:123456 (some_function_name)";
  // The location text is longer than 48 characters, so only its first 48 appear, followed by the
  // column gap.
  EXPECT_NE (s.find (where.substr (0, 48) + " "), std::string::npos) << s;
  EXPECT_NE (s.find ("24M"), std::string::npos) << s;
}

TEST (MemStatsDeathTest, ReleasingMoreThanAllocated)
{
  // One 8-byte item is registered and 9 bytes are released, so release_overhead must stop with a
  // message naming itself and its source file.
  EXPECT_DEATH (({
                  mem_stats_registry r;
                  int a = 0;
                  r.register_overhead (
                    r.register_descriptor (&a, VEC_ORIGIN, false, "f", 1, "g"),
                    1, 8);
                  r.release_overhead (&a, 9, 1, true, VEC_ORIGIN, "f", 1, "g");
                }),
                "in release_overhead, at tovra/mem-stats\\.cc:[0-9]+");
}

TEST (MemStats, GlobalVectorRegistry)
{
  int block = 0;
  // 10 items of 4 bytes are 40 bytes, and all 40 bytes and 10 items are released.
  register_vec_overhead (&block, 10, 4, "tovra/x.cc", 5, "fill");
  release_vec_overhead (&block, 40, 10, true, "tovra/x.cc", 5, "fill");
  // A block never registered is registered on release.
  int other = 0;
  register_vec_overhead (&other, 1, 4, "tovra/x.cc", 6, "fill");
  release_vec_overhead (&other, 0, 0, false, "tovra/x.cc", 6, "fill");
  ASSERT_NE (vec_stats_registry, nullptr);
  EXPECT_NE (vec_stats_registry->find (&other), nullptr);
  EXPECT_NE (hash_table_stats_registry (), nullptr);
  // Each call gives the same registry, so records from different callers gather in one place.
  EXPECT_EQ (hash_table_stats_registry (), hash_table_stats_registry ());
}

} // namespace
