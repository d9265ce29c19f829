// Location expansion and the source-file cache.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test-support.h"
#include "tovra/input.h"
#include "utility/checked-alloc.h"

namespace
{

std::string
span_text (text_span s)
{
  return s.get_buffer () ? std::string (s.get_buffer (), s.length ())
                         : "<none>";
}

TEST (FileCache, LinesInAnyOrderAndPastTheEnd)
{
  // Lines of 20, 21 and 20 bytes, the last with no newline after it.
  temp_source_file tmp (
    "01234567890123456789\nThis is the test text\nThis is the 3rd line");
  file_cache fc;
  text_span l3 = fc.read_source_line (tmp.path (), 3);
  EXPECT_EQ ("This is the 3rd line", span_text (l3));
  EXPECT_EQ (20u, l3.length ());
  text_span l2 = fc.read_source_line (tmp.path (), 2);
  EXPECT_EQ ("This is the test text", span_text (l2));
  EXPECT_EQ (21u, l2.length ());
  // Past the last line the span is null with length 0.
  text_span l4 = fc.read_source_line (tmp.path (), 4);
  EXPECT_EQ (nullptr, l4.get_buffer ());
  EXPECT_EQ (0u, l4.length ());
  EXPECT_TRUE (fc.missing_trailing_newline_p (tmp.path ()));
  EXPECT_EQ ("01234567890123456789",
             span_text (fc.read_source_line (tmp.path (), 1)));
  EXPECT_EQ (nullptr, fc.read_source_line (tmp.path (), 0).get_buffer ());
  EXPECT_EQ (nullptr, fc.read_source_line (nullptr, 1).get_buffer ());
  EXPECT_EQ (nullptr,
             fc.read_source_line ("/nonexistent/file.c", 1).get_buffer ());
}

// One file's content, the lines it must split into, and whether its last byte is not a line
// terminator.
struct line_end_case
{
  const char *name;
  std::string content;
  std::vector<std::string> lines;
  bool missing_trailing_newline;
};

TEST (FileCache, LineEnds)
{
  // A lone CR ends a line, CR LF ends one but leaves the CR in it, and a file ending in CR counts
  // as terminated; "x\r\r\ny" splits into "x", "\r" and "y". An empty file counts as missing its
  // trailing newline.
  const line_end_case cases[] = {
    {"LF", "a\nbc\n", {"a", "bc"}, false},
    {"CR LF keeps the CR", "a\r\nbc\r\n", {"a\r", "bc\r"}, false},
    {"lone CR", "a\rbc\rd", {"a", "bc", "d"}, true},
    {"ends in CR", "x\ry\r", {"x", "y"}, false},
    {"mixed", "1\r\n2\r3\n\n5", {"1\r", "2", "3", "", "5"}, true},
    {"a CR before a CR LF", "x\r\r\ny", {"x", "\r", "y"}, true},
    {"an empty line ended by a lone CR after a CR LF",
     "a\r\n\rb\r\n",
     {"a\r", "", "b\r"},
     false},
    {"empty file", "", {}, true},
    {"only a newline", "\n", {""}, false},
  };
  for (const auto &tc : cases)
    {
      SCOPED_TRACE (tc.name);
      temp_source_file tmp (tc.content);
      file_cache fc;
      for (size_t i = 0; i < tc.lines.size (); i++)
        EXPECT_EQ (tc.lines[i],
                   span_text (fc.read_source_line (tmp.path (), (int) i + 1)));
      // One past the last expected line must be null, so no extra line follows a final terminator.
      EXPECT_EQ (nullptr,
                 fc.read_source_line (tmp.path (), (int) tc.lines.size () + 1)
                   .get_buffer ());
      EXPECT_EQ (tc.missing_trailing_newline,
                 fc.missing_trailing_newline_p (tmp.path ()));
      text_span whole = fc.get_whole_file (tmp.path ());
      // The whole-file span has the raw size, every terminator and CR included.
      EXPECT_EQ (tc.content.size (), whole.length ());
      // From the last line to the first, each line found by walking back
      // over the terminator before it.
      file_cache backwards;
      // A separate cache, so the last line is found with nothing scanned before it.
      for (size_t i = tc.lines.size (); i > 0; i--)
        EXPECT_EQ (tc.lines[i - 1], span_text (backwards.read_source_line (
                                      tmp.path (), (int) i)))
          << "line " << i;
    }
}

// Lines of a file larger than the first read block, read in a scrambled
// order, with and without line-record sampling.
TEST (FileCache, ScrambledOrderInALargeFile)
{
  ensure_host_line_table ();
  const int n = 3000;
  std::string content;
  std::vector<std::string> lines;
  for (int i = 1; i <= n; i++)
    {
      lines.push_back ("line " + std::to_string (i) + std::string (i % 7, 'x'));
      content += lines.back () + (i % 3 ? "\n" : "\r\n");
      if (i % 3 == 0)
        lines.back () += "\r";
    }
  temp_source_file tmp (content);
  // Each pass uses a fresh line table and cache: first the file is unknown to the table, then it
  // has n lines.
  for (bool known_to_line_table : {false, true})
    {
      SCOPED_TRACE (known_to_line_table ? "with records" : "without records");
      line_table_test ltt;
      if (known_to_line_table)
        {
          linemap_add (line_table, LC_ENTER, false, tmp.path (), 1);
          // Starting line n tells the table the file has n lines, which get_total_lines reports
          // below.
          linemap_line_start (line_table, n, 80);
        }
      file_cache fc;
      unsigned seed = 12345;
      for (int k = 0; k < 400; k++)
        {
          seed = seed * 1103515245 + 12345;
          int line = 1 + (int) ((seed >> 8) % n);
          ASSERT_EQ (lines[line - 1],
                     span_text (fc.read_source_line (tmp.path (), line)))
            << "line " << line;
        }
      EXPECT_EQ (lines[n - 1],
                 span_text (fc.read_source_line (tmp.path (), n)));
      EXPECT_EQ (lines[0], span_text (fc.read_source_line (tmp.path (), 1)));
      file_cache_entry *e = fc.lookup_file (tmp.path ());
      ASSERT_NE (nullptr, e);
      // The total is taken from the line table, so it is 0 when the file was never entered.
      EXPECT_EQ (known_to_line_table ? (size_t) n : 0u, e->get_total_lines ());
      if (known_to_line_table)
        {
          // With n lines known, the cache keeps between 91 and 100 line records; with none known
          // it keeps none.
          EXPECT_LE (e->num_line_records (), 100u);
          EXPECT_GT (e->num_line_records (), 90u);
        }
      else
        {
          EXPECT_EQ (0u, e->num_line_records ());
        }
    }
}

// A file of 2n lines that the line table knew only KNOWN lines of when
// the cache opened it, as it knows a file still being lexed: line n + k and
// line k are asked for in turn (a warning's line and its note's, far
// before), then lines in a scrambled order.  Each line read in turn costs
// a few lines of scanning, wherever the line asked for before it lies; a
// scrambled one at most the lines between two records, which spread over
// all the lines read however few were known.
TEST (FileCache, FarApartLinesInTurnWithTooFewLinesKnown)
{
  ensure_host_line_table ();
  const size_t n = 5000;
  std::string content;
  std::vector<std::string> lines;
  for (size_t i = 1; i <= 2 * n; i++)
    {
      lines.push_back ("#define M" + std::to_string (i % n) + " "
                       + std::to_string (i / n));
      content += lines.back () + "\n";
    }
  temp_source_file tmp (content);
  // From no lines known through a few to all 2n; 150 is well short of the 10000 lines.
  for (size_t known :
       {(size_t) 0, (size_t) 1, (size_t) 10, (size_t) 150, 2 * n})
    {
      SCOPED_TRACE (known);
      line_table_test ltt;
      if (known)
        {
          linemap_add (line_table, LC_ENTER, false, tmp.path (), 1);
          linemap_line_start (line_table, (linenum_type) known, 80);
        }
      file_cache fc;
      // file_cache_lines_scanned is a running count, so work is measured as the difference across
      // the reads.
      unsigned long before = file_cache_lines_scanned;
      // Line n + k, then line k, which lies n lines before it.
      for (size_t k = 1; k <= n; k++)
        for (size_t line : {n + k, k})
          ASSERT_EQ (lines[line - 1],
                     span_text (fc.read_source_line (tmp.path (), (int) line)))
            << "line " << line;
      // 2n reads bounded by 6n scanned lines, three per read on average, though each second read
      // jumps back n lines.
      EXPECT_LE (file_cache_lines_scanned - before, 2 * n + 4 * n);
      file_cache_entry *e = fc.lookup_file (tmp.path ());
      ASSERT_NE (nullptr, e);
      // The total is whatever the table knew, even when fewer than the file's 2n lines.
      EXPECT_EQ (known, e->get_total_lines ());
      // With no line count known no records are kept, so the per-read bound below would not hold.
      if (!known)
        continue;
      EXPECT_LE (e->num_line_records (), 100u);
      EXPECT_GT (e->num_line_records (), 50u);
      unsigned seed = 4321;
      for (int k = 0; k < 300; k++)
        {
          seed = seed * 1103515245 + 12345;
          size_t line = 1 + (seed >> 8) % (2 * n);
          before = file_cache_lines_scanned;
          ASSERT_EQ (lines[line - 1],
                     span_text (fc.read_source_line (tmp.path (), (int) line)))
            << "line " << line;
          // For n = 5000 the bound is 2 * 10000 / 100 + 1 = 201 lines: two gaps between 100
          // records spread evenly over 10000 lines, plus one.
          EXPECT_LE (file_cache_lines_scanned - before, 2 * (2 * n) / 100 + 1)
            << "line " << line;
        }
    }
}

// A line whose start the file's reader tells is read from there alone,
// in any order; a start that is not where a line starts in the bytes read
// so far is passed over, and the line found as without it.
TEST (FileCache, HintedLineStarts)
{
  const size_t n = 2000;
  std::string content;
  std::vector<std::string> lines;
  std::vector<size_t> starts;
  for (size_t i = 1; i <= n; i++)
    {
      starts.push_back (content.size ());
      lines.push_back ("#define M" + std::to_string (i));
      const char *end = i % 3 == 0 ? "\r\n" : i % 5 == 0 ? "\r" : "\n";
      content += lines.back () + end;
      if (i % 3 == 0)
        lines.back () += "\r";
    }
  temp_source_file tmp (content);
  file_cache fc;
  // Reading the last line first leaves the whole file read, so each hint below falls inside the
  // bytes held.
  ASSERT_EQ (lines[n - 1], span_text (fc.read_source_line (tmp.path (), n)));
  // Baseline for the use count checked after the loop.
  unsigned uses = fc.lookup_file (tmp.path ())->get_use_count ();
  unsigned seed = 99;
  for (int k = 0; k < 500; k++)
    {
      seed = seed * 1103515245 + 12345;
      size_t line = 1 + (seed >> 8) % n;
      // starts holds each line's true byte offset, so every hint here is a real line start.
      fc.hint_line_start (tmp.path (), line, starts[line - 1]);
      unsigned long before = file_cache_lines_scanned;
      ASSERT_EQ (lines[line - 1],
                 span_text (fc.read_source_line (tmp.path (), (int) line)))
        << "line " << line;
      // A hinted line costs exactly one scanned line.
      EXPECT_EQ (1u, file_cache_lines_scanned - before) << "line " << line;
    }
  // Each read (and this look-up) used the file; no hint did.
  EXPECT_EQ (uses + 2 * 500 + 2,
             fc.lookup_file (tmp.path ())->get_use_count ());

  // A hint that must be passed over: the line it names, the offset given, and the line then read.
  struct passed_over
  {
    const char *name;
    size_t hinted_line, start, line;
  };
  const passed_over cases[] = {
    {"a hint for another line", 700, starts[699], 701},
    {"inside a line", 700, starts[699] + 3, 700},
    {"between the CR and the LF of a line end", 1000, starts[999] - 1, 1000},
    {"past the end", 700, content.size () + 10, 700},
  };
  for (const passed_over &c : cases)
    {
      SCOPED_TRACE (c.name);
      // A fresh cache per case, filled by reading the last line, so no earlier hint or record
      // carries over.
      file_cache again;
      ASSERT_EQ (lines[n - 1],
                 span_text (again.read_source_line (tmp.path (), n)));
      again.hint_line_start (tmp.path (), c.hinted_line, c.start);
      EXPECT_EQ (lines[c.line - 1], span_text (again.read_source_line (
                                      tmp.path (), (int) c.line)));
    }
  // With the line count known, the cache keeps records spread over the
  // file.  A hinted line inside the bytes held but past the lines scanned,
  // then a line past it (read on from the hinted one), then lines between
  // the two: each comes right, whatever the records hold.
  struct hinted_then_unhinted
  {
    size_t known, hinted_line;
    std::vector<size_t> then;
  };
  const hinted_then_unhinted orders[] = {
    {n, 200, {205, 120, 199, 1, 210, 150}},
    {n, 150, {152, 2, 151, 100, n, 60}},
    {n, 30, {200, 31, 29, 100}},
    {50, 40, {45, 20, 41, 39}},
    {150, 120, {140, 60, 130, 119, 149, 151}},
  };
  ensure_host_line_table ();
  for (const hinted_then_unhinted &c : orders)
    {
      SCOPED_TRACE ("known " + std::to_string (c.known) + ", hinted "
                    + std::to_string (c.hinted_line));
      line_table_test ltt;
      linemap_add (line_table, LC_ENTER, false, tmp.path (), 1);
      // The table knows c.known lines, fewer than the file holds in the last two orders, which
      // decides where records go.
      linemap_line_start (line_table, (linenum_type) c.known, 80);
      file_cache fc;
      ASSERT_EQ (lines[0], span_text (fc.read_source_line (tmp.path (), 1)));
      fc.hint_line_start (tmp.path (), c.hinted_line,
                          starts[c.hinted_line - 1]);
      ASSERT_EQ (
        lines[c.hinted_line - 1],
        span_text (fc.read_source_line (tmp.path (), (int) c.hinted_line)));
      for (size_t line : c.then)
        ASSERT_EQ (lines[line - 1],
                   span_text (fc.read_source_line (tmp.path (), (int) line)))
          << "line " << line;
      file_cache_entry *e = fc.lookup_file (tmp.path ());
      ASSERT_NE (nullptr, e);
      // However reads and hints were mixed, the records stay capped at 100.
      EXPECT_LE (e->num_line_records (), 100u);
    }

  // Lines not read yet are read on to, the hint passed over; a file not
  // held is not read for a hint.
  file_cache fresh;
  // The hint does not open the file: lookup still finds nothing.
  fresh.hint_line_start (tmp.path (), 3, starts[2]);
  EXPECT_EQ (nullptr, fresh.lookup_file (tmp.path ()));
  ASSERT_EQ (lines[0], span_text (fresh.read_source_line (tmp.path (), 1)));
  fresh.hint_line_start (tmp.path (), n, starts[n - 1]);
  EXPECT_EQ (lines[n - 1],
             span_text (fresh.read_source_line (tmp.path (), (int) n)));
}

TEST (FileCache, EvictionTakesTheLeastUsedEntry)
{
  std::vector<temp_source_file *> files;
  for (int i = 0; i < 17; i++)
    files.push_back (
      new temp_source_file ("file " + std::to_string (i) + "\n"));
  file_cache fc;
  // Sixteen files fill the cache; the seventeenth forces an eviction.
  for (int i = 0; i < 16; i++)
    EXPECT_EQ ("file " + std::to_string (i),
               span_text (fc.read_source_line (files[i]->path (), 1)));
  // Counts are now 1..16; a hit on file 0 raises it by 2 to 3.
  fc.read_source_line (files[0]->path (), 1);
  // The look-up adds 2 itself, so subtracting 2 shows the count the hit left.
  EXPECT_EQ (3u, fc.lookup_file (files[0]->path ())->get_use_count () - 2);
  // With file 0 raised, file 1 holds the lowest count and is evicted to make room.
  EXPECT_EQ ("file 16",
             span_text (fc.read_source_line (files[16]->path (), 1)));
  EXPECT_EQ (nullptr, fc.lookup_file (files[1]->path ()));
  EXPECT_NE (nullptr, fc.lookup_file (files[0]->path ()));
  EXPECT_NE (nullptr, fc.lookup_file (files[2]->path ()));
  EXPECT_NE (nullptr, fc.lookup_file (files[16]->path ()));
  for (auto *f : files)
    delete f;
}

TEST (FileCache, ByteOrderMarkAndEviction)
{
  // The file begins with the UTF-8 byte order mark.
  temp_source_file tmp ("\xEF\xBB\xBF"
                        "first\nsecond\n");
  {
    file_cache fc;
    EXPECT_EQ ("\xEF\xBB\xBF"
               "first",
               span_text (fc.read_source_line (tmp.path (), 1)));
  }
  file_cache fc;
  fc.set_input_charset_callback (nullptr, true);
  EXPECT_EQ ("first", span_text (fc.read_source_line (tmp.path (), 1)));
  EXPECT_EQ ("second", span_text (fc.read_source_line (tmp.path (), 2)));

  // The cache keeps serving the old bytes until the entry is evicted.
  tmp.rewrite ("rewritten\n");
  EXPECT_EQ ("first", span_text (fc.read_source_line (tmp.path (), 1)));
  fc.forcibly_evict_file (tmp.path ());
  EXPECT_EQ ("rewritten", span_text (fc.read_source_line (tmp.path (), 1)));
}

TEST (FileCache, OnlyRegularFilesAreRead)
{
  temp_source_file tmp ("x\n");
  std::string fifo = std::string (tmp.path ()) + ".fifo";
  ASSERT_EQ (0, mkfifo (fifo.c_str (), 0600));
  file_cache fc;
  // Nobody writes to the FIFO: reading it would block for ever.
  EXPECT_EQ (nullptr, fc.read_source_line (fifo.c_str (), 1).get_buffer ());
  EXPECT_EQ (nullptr, fc.get_whole_file (fifo.c_str ()).get_buffer ());
  // /dev/null is a character device and a directory is not a regular file, so each gives a null
  // span like the FIFO.
  EXPECT_EQ (nullptr, fc.read_source_line ("/dev/null", 1).get_buffer ());
  std::string dir = tmp.path ();
  dir = dir.substr (0, dir.rfind ('/'));
  EXPECT_EQ (nullptr, fc.read_source_line (dir.c_str (), 1).get_buffer ());
  unlink (fifo.c_str ());
}

// The converted-source path: the cache never reads a stream for it.
const char *
latin1_for_dat (const char *path)
{
  // Only paths ending in ".dat" with at least one byte before it get a charset; ".dat" alone gives
  // nullptr.
  size_t n = strlen (path);
  return n > 4 && strcmp (path + n - 4, ".dat") == 0 ? "ISO-8859-1" : nullptr;
}

// Counts reader calls, so the test can check the converted text is read once and reused.
int converted_reads;

converted_source
fake_converted_reader (const char *, const char *charset)
{
  converted_reads++;
  // Any charset other than the one latin1_for_dat names fails with all-null fields.
  if (strcmp (charset, "ISO-8859-1") != 0)
    return {nullptr, nullptr, 0};
  const char text[] = "caf\xC3\xA9\nna\xC3\xAFve\n";
  // The length leaves out the array's terminating NUL.
  size_t len = sizeof text - 1;
  // Start the text inside the allocation, as a skipped mark would.
  char *block = (char *) malloc_or_die (len + 3 + 16);
  memcpy (block + 3, text, len);
  return {block, block + 3, len};
}

converted_source
failing_converted_reader (const char *, const char *)
{
  return {nullptr, nullptr, 0};
}

TEST (FileCache, ConvertedSources)
{
  temp_source_file tmp ("ignored on disk\n", ".dat");
  // The global reader is saved and put back at the end so later tests use the real one.
  converted_source (*saved) (const char *, const char *)
    = converted_source_reader;
  converted_source_reader = fake_converted_reader;
  {
    file_cache fc;
    // false leaves any byte order mark in place.
    fc.set_input_charset_callback (latin1_for_dat, false);
    converted_reads = 0;
    EXPECT_EQ ("na\xC3\xAFve",
               span_text (fc.read_source_line (tmp.path (), 2)));
    EXPECT_EQ ("caf\xC3\xA9", span_text (fc.read_source_line (tmp.path (), 1)));
    EXPECT_EQ (nullptr, fc.read_source_line (tmp.path (), 3).get_buffer ());
    EXPECT_EQ (1, converted_reads);
    // The converted text ends in a newline, whatever the file on disk holds.
    EXPECT_FALSE (fc.missing_trailing_newline_p (tmp.path ()));
  }
  // When conversion fails, the line reads as null, not as the bytes on disk.
  converted_source_reader = failing_converted_reader;
  {
    file_cache fc;
    fc.set_input_charset_callback (latin1_for_dat, false);
    EXPECT_EQ (nullptr, fc.read_source_line (tmp.path (), 1).get_buffer ());
  }
  converted_source_reader = saved;
}

TEST (FileCacheDeathTest, TextSpanChecksBounds)
{
  // Length 3: index 3 is one past the end, and subspan (2, 2) would need bytes up to index 4.
  text_span s ("abc", 3);
  EXPECT_EQ ('c', s[2]);
  EXPECT_EQ (2u, s.subspan (1, 2).length ());
  EXPECT_DEATH (s[3], "in operator\\[\\], at tovra/input.h");
  EXPECT_DEATH (s.subspan (2, 2), "in subspan, at tovra/input.h");
}

// ---------------------------------------------------------------------------
// Expansion.

TEST (Expansion, ReservedLocations)
{
  ensure_host_line_table ();
  expanded_location x = expand_location (UNKNOWN_LOCATION);
  EXPECT_EQ (nullptr, x.file);
  EXPECT_EQ (0, x.line);
  EXPECT_EQ (0, x.column);
  x = expand_location (BUILTINS_LOCATION);
  EXPECT_STREQ ("<built-in>", x.file);
  EXPECT_EQ (0, x.line);
  EXPECT_EQ (0, x.column);
  EXPECT_TRUE (is_location_from_builtin_token (BUILTINS_LOCATION));
}

TEST (Expansion, RangeEndsInMacroExpansionsAndAdhocData)
{
  ensure_host_line_table ();
  line_table_test ltt (line_table_case{5, 0});
  linemap_add (line_table, LC_ENTER, false, "exp.c", 1);
  linemap_line_start (line_table, 1, 100);
  location_t def = linemap_position_for_column (line_table, 30);
  linemap_line_start (line_table, 4, 100);
  location_t use = linemap_position_for_column (line_table, 2);
  location_t after = linemap_position_for_column (line_table, 20);
  const macro_line_map *map
    = linemap_enter_macro_expansion (line_table, nullptr, use, 1);
  location_t tok = linemap_add_macro_token (map, 0, def, def);

  // The caret and finish are after, the start is the macro token, so each end expands differently.
  location_t range = make_location (after, tok, after);
  expanded_location start = expand_to_spelling_point (range, ASPECT_START);
  EXPECT_EQ (1, start.line);
  EXPECT_EQ (30, start.column);
  expanded_location finish = expand_to_spelling_point (range, ASPECT_FINISH);
  EXPECT_EQ (4, finish.line);
  EXPECT_EQ (20, finish.column);
  // Plain expansion of the token gives the expansion point's column 2, not its spelling's 30.
  EXPECT_EQ (2, expand_location (tok).column);
  EXPECT_EQ (use, expansion_point_of (tok));

  int payload;
  // The ad hoc location carries a data pointer that expand_location hands back, with the column
  // taken from after.
  location_t with_data = get_or_create_combined_loc (
    line_table, after, {after, after}, &payload, 0);
  expanded_location x = expand_location (with_data);
  EXPECT_EQ (&payload, x.data);
  EXPECT_EQ (20, x.column);
  EXPECT_STREQ ("exp.c", x.file);
}

TEST (Expansion, DisplayColumnAndSourceTextBetween)
{
  ensure_host_line_table ();
  temp_source_file tmp ("\tx = \xE4\xB8\xBA y;\nfoo (a,\n     b,\n\t c);\n");
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, tmp.path (), 1);
  // Each array is indexed by column, so index 0 is left unset.
  location_t l1[20], l2[20], l4[20];
  linemap_line_start (line_table, 1, 100);
  for (int i = 1; i < 20; i++)
    l1[i] = linemap_position_for_column (line_table, i);
  linemap_line_start (line_table, 2, 100);
  for (int i = 1; i < 20; i++)
    l2[i] = linemap_position_for_column (line_table, i);
  linemap_line_start (line_table, 4, 100);
  for (int i = 1; i < 20; i++)
    l4[i] = linemap_position_for_column (line_table, i);

  file_cache fc;
  // Tabs stop every 8 columns, and cpp_wcwidth gives the width of each character.
  cpp_char_column_policy policy (8, cpp_wcwidth);
  // The first 9 bytes: a tab (8 columns), "x = ", a wide char and a blank.
  EXPECT_EQ (8 + 4 + 2 + 1, location_compute_display_column (
                              fc, expand_location (l1[9]), policy));
  expanded_location nofile = {nullptr, 3, 7, nullptr, false};
  // With no file there is nothing to measure, so the column, 7, comes back as it is.
  EXPECT_EQ (7, location_compute_display_column (fc, nofile, policy));

  char *one = source_text_between (fc, l1[2], l1[4]);
  ASSERT_NE (nullptr, one);
  EXPECT_STREQ ("x =", one);
  free (one);
  char *multi = source_text_between (fc, l2[1], l4[4]);
  ASSERT_NE (nullptr, multi);
  EXPECT_STREQ ("foo (a, b, c)", multi);
  free (multi);
  // An end before its start, on one line or across lines, gives null.
  EXPECT_EQ (nullptr, source_text_between (fc, l1[4], l1[2]));
  EXPECT_EQ (nullptr, source_text_between (fc, l4[1], l2[1]));
  EXPECT_EQ (nullptr, source_text_between (fc, l1[2], l1[19])); // past the line
}

TEST (Expansion, DumpLocationInfo)
{
  ensure_host_line_table ();
  temp_source_file tmp ("int x;\nint y;\n");
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, tmp.path (), 1);
  linemap_line_start (line_table, 1, 100);
  location_t x = linemap_position_for_column (line_table, 5);
  linemap_line_start (line_table, 2, 100);
  linemap_position_for_column (line_table, 5);
  const macro_line_map *map
    = linemap_enter_macro_expansion (line_table, nullptr, x, 1);
  linemap_add_macro_token (map, 0, x, x);
  char *text = nullptr;
  size_t size = 0;
  // The stream's buffer belongs to the test after fclose and is freed once copied.
  FILE *f = open_memstream (&text, &size);
  dump_location_info (f);
  fclose (f);
  std::string s (text, size);
  free (text);
  // Locations 0 and 1 are reserved; the ad hoc interval starts at 2147483648, which is 2^31.
  EXPECT_NE (
    std::string::npos,
    s.find ("RESERVED LOCATIONS\n  location_t interval: 0 <= loc < 2\n"));
  EXPECT_NE (std::string::npos, s.find ("ORDINARY MAP: 0\n"));
  EXPECT_NE (std::string::npos, s.find (":  1|loc:"));
  EXPECT_NE (std::string::npos, s.find ("|int x;\n"));
  EXPECT_NE (std::string::npos, s.find ("MACRO 0: "));
  EXPECT_NE (std::string::npos, s.find ("note: expansion point is location"));
  EXPECT_NE (std::string::npos,
             s.find ("AD-HOC LOCATIONS\n  location_t interval: 2147483648 <= "
                     "loc < 4294967295\n"));
}

} // namespace
