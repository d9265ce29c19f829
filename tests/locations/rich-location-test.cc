// Rich locations: ranges, the cached primary expansion, and the fix-it rules
// (merging, refusing, staying refused).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rich-location.h"
#include "test-support.h"
#include "tovra/input.h"

namespace
{

// Checks how rich_location builds fix-it hints and ranges against a line table. A table of merge
// cases is replayed by run_merge_case under each line-table configuration that
// for_each_line_table_case supplies; the case is passed through the global current_merge_case,
// which must be set before each replay. Fixture tests build a file whose two lines hold locations
// for columns 1 to 60, plus one location in a second file. They check refusal of impossible
// fix-its, the newline rule for insertions, insertion around an ad hoc range, hints and ranges
// moving to the heap, set_range with column overrides, and touches_line_p.
enum fixit_op
{
  INSERT_BEFORE,
  REPLACE,
  REMOVE
};

struct fixit_step
{
  fixit_op op;
  // Hints use the column after the end instead, so REPLACE 15..17 is expected as start 15, next
  // 18.
  int from, to; // columns, both included
  const char *text;
};

struct expected_hint
{
  // next_column is one past the last column covered, so an insertion has equal start and next.
  int start_column, next_column;
  const char *text;
};

struct merge_case
{
  const char *name;
  std::vector<fixit_step> steps;
  // Expected in the index order of get_fixit_hint.
  std::vector<expected_hint> hints;
  // The steps the last hint was made of, when it was merged.
  std::vector<expected_hint> parts_of_last;
};

// A step merges into the previous hint when it starts at that hint's next column. In the four-step
// case, 10..10, 10..13, 13..14 and 14..14 chain into one hint 10..14 whose text joins the parts,
// "abcdef". A gap, as between 16 and 17 in the separate replacements, keeps hints apart.
const merge_case merge_cases[] = {
  {"two insertions",
   {{INSERT_BEFORE, 10, 10, "foo"}, {INSERT_BEFORE, 15, 15, "bar"}},
   {{10, 10, "foo"}, {15, 15, "bar"}},
   {}},
  {"insert then replace",
   {{INSERT_BEFORE, 10, 10, "foo"}, {REPLACE, 15, 17, "bar"}},
   {{10, 10, "foo"}, {15, 18, "bar"}},
   {}},
  {"replace then insert",
   {{REPLACE, 10, 15, "foo"}, {INSERT_BEFORE, 17, 17, "bar"}},
   {{10, 16, "foo"}, {17, 17, "bar"}},
   {}},
  {"two separate replacements",
   {{REPLACE, 10, 15, "foo"}, {REPLACE, 17, 20, "bar"}},
   {{10, 16, "foo"}, {17, 21, "bar"}},
   {}},
  {"abutting replacements merge",
   {{REPLACE, 10, 15, "foo"}, {REPLACE, 16, 20, "bar"}},
   {{10, 21, "foobar"}},
   {{10, 16, "foo"}, {16, 21, "bar"}}},
  {"replacement then abutting removal",
   {{REPLACE, 10, 15, "foo"}, {REMOVE, 16, 20, ""}},
   {{10, 21, "foo"}},
   {{10, 16, "foo"}, {16, 21, ""}}},
  {"abutting removals merge",
   {{REMOVE, 10, 15, ""}, {REMOVE, 16, 20, ""}},
   {{10, 21, ""}},
   {{10, 16, ""}, {16, 21, ""}}},
  {"insertion, replacement and removal in a row merge",
   {{INSERT_BEFORE, 10, 10, "ab"},
    {REPLACE, 10, 12, "cde"},
    {REMOVE, 13, 13, ""},
    {INSERT_BEFORE, 14, 14, "f"}},
   {{10, 14, "abcdef"}},
   {{10, 10, "ab"}, {10, 13, "cde"}, {13, 14, ""}, {14, 14, "f"}}},
  {"abutting after a separate hint",
   {{INSERT_BEFORE, 5, 5, "x"}, {REMOVE, 10, 11, ""}, {REMOVE, 12, 12, ""}},
   {{5, 5, "x"}, {10, 13, ""}},
   {{10, 12, ""}, {12, 13, ""}}},
};

// Read by run_merge_case, which only receives the line-table case; the TEST sets it before each
// sweep.
const merge_case *current_merge_case;

void
run_merge_case (const line_table_case &c)
{
  const merge_case &mc = *current_merge_case;
  // The trace names the base location and range bits so a failure shows which configuration of the
  // sweep produced it.
  SCOPED_TRACE (std::string (mc.name) + " base "
                + std::to_string (c.base_location) + " bits "
                + std::to_string (c.default_range_bits));
  line_table_test ltt (c);
  linemap_add (line_table, LC_ENTER, false, "test.c", 0);
  linemap_line_start (line_table, 5, 100);
  // Indices 1 to 22 are filled; index 0 is left unset and no case refers to it.
  location_t col[23];
  for (int i = 1; i <= 22; i++)
    col[i] = linemap_position_for_column (line_table, i);
  // With a large base location the column locations can pass the limit for encoding columns; every
  // fix-it is then expected to be dropped, checked below.
  bool columns_usable = col[22] <= LINE_MAP_MAX_LOCATION_WITH_COLS;

  rich_location richloc (line_table, col[10]);
  for (const fixit_step &s : mc.steps)
    {
      // Caret and start at the first column, finish at the inclusive last; insertions do not use
      // it and take col[s.from] directly.
      location_t range = make_location (col[s.from], col[s.from], col[s.to]);
      switch (s.op)
        {
        case INSERT_BEFORE:
          richloc.fixit_insert_before_at (col[s.from], s.text);
          break;
        case REPLACE:
          richloc.fixit_replace_at (range, s.text);
          break;
        case REMOVE:
          richloc.fixit_remove_at (range);
          break;
        }
    }
  if (!columns_usable)
    {
      EXPECT_EQ (0u, richloc.get_num_fixit_hints ());
      return;
    }
  // ASSERT, so a count mismatch stops the case before get_fixit_hint is indexed past the real
  // count.
  ASSERT_EQ (mc.hints.size (), richloc.get_num_fixit_hints ());
  for (size_t i = 0; i < mc.hints.size (); i++)
    {
      const fixit_hint *h = richloc.get_fixit_hint ((int) i);
      EXPECT_EQ (col[mc.hints[i].start_column], h->get_start_loc ());
      EXPECT_EQ (col[mc.hints[i].next_column], h->get_next_loc ());
      EXPECT_STREQ (mc.hints[i].text, h->get_string ());
      // The stored length must equal the text length, with no terminator counted.
      EXPECT_EQ (strlen (mc.hints[i].text), h->get_length ());
    }
  // A hint not merged is its one part; a merged one keeps its steps.
  for (size_t i = 0; i < mc.hints.size (); i++)
    {
      const fixit_hint *h = richloc.get_fixit_hint ((int) i);
      std::vector<expected_hint> parts = {mc.hints[i]};
      // Only the last hint of any case is merged, so parts_of_last replaces just its one-part
      // expectation.
      if (i + 1 == mc.hints.size () && !mc.parts_of_last.empty ())
        parts = mc.parts_of_last;
      ASSERT_EQ (parts.size (), h->get_num_parts ());
      for (unsigned j = 0; j < parts.size (); j++)
        {
          fixit_part part = h->get_part (j);
          EXPECT_EQ (col[parts[j].start_column], part.start);
          EXPECT_EQ (col[parts[j].next_column], part.next_loc);
          // The part text is read by pointer and length.
          EXPECT_EQ (parts[j].text, std::string (part.text, part.length));
        }
    }
}

// Runs first so line_table is set before the per-configuration tables are built.
TEST (RichLocation, FixitMergingTable)
{
  ensure_host_line_table ();
  for (const merge_case &mc : merge_cases)
    {
      current_merge_case = &mc;
      for_each_line_table_case (run_merge_case);
    }
}

// A file with two lines of 30 columns, plus a second file.
class RichLocationFixture : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    ensure_host_line_table ();
    // Base location 5 and 0 range bits; the object is freed in TearDown.
    ltt = new line_table_test (line_table_case{5, 0});
    linemap_add (line_table, LC_ENTER, false, "a.c", 0);
    linemap_line_start (line_table, 1, 100);
    for (int i = 1; i <= 60; i++)
      line1[i] = linemap_position_for_column (line_table, i);
    linemap_line_start (line_table, 2, 100);
    for (int i = 1; i <= 60; i++)
      line2[i] = linemap_position_for_column (line_table, i);
    linemap_add (line_table, LC_ENTER, false, "b.h", 1);
    linemap_line_start (line_table, 1, 100);
    other_file = linemap_position_for_column (line_table, 5);
  }
  void
  TearDown () override
  {
    delete ltt;
  }

  line_table_test *ltt = nullptr;
  location_t line1[61], line2[61], other_file;
};

// Each case starts with one good hint; adding an impossible one must empty the list, set the seen
// flag, and make a later valid insertion be refused too.
TEST_F (RichLocationFixture, ImpossibleFixitsEmptyTheListForGood)
{
  struct
  {
    const char *name;
    location_t start, next;
  } cases[] = {
    {"two lines", line1[3], line2[3]},
    {"two files", line1[3], other_file},
    {"reversed columns", line1[9], line1[3]},
    {"column 0",
     linemap_position_for_line_and_column (
       line_table, linemap_ordinary_map_lookup (line_table, line1[1]), 1, 0),
     line1[2]},
  };
  for (const auto &tc : cases)
    {
      SCOPED_TRACE (tc.name);
      rich_location richloc (line_table, line1[1]);
      richloc.fixit_insert_before_at (line1[2], "ok");
      EXPECT_EQ (1u, richloc.get_num_fixit_hints ());
      richloc.try_add_fixit (tc.start, tc.next, "x");
      EXPECT_EQ (0u, richloc.get_num_fixit_hints ());
      EXPECT_TRUE (richloc.seen_impossible_fixit_p ());
      richloc.fixit_insert_before_at (line1[4], "valid");
      EXPECT_EQ (0u, richloc.get_num_fixit_hints ());
    }
}

// An insertion ending in a newline is kept only at column 1 with the newline as its last
// character; a replacement containing one is refused.
TEST_F (RichLocationFixture, NewlinesOnlyInInsertionsAtColumnOne)
{
  {
    rich_location richloc (line_table, line1[1]);
    richloc.fixit_insert_before_at (line1[1], "#include <stdio.h>\n");
    EXPECT_EQ (1u, richloc.get_num_fixit_hints ());
    EXPECT_TRUE (richloc.get_fixit_hint (0)->text_ends_in_newline_p ());
    // An insertion right after never merges into a hint ending in a newline.
    richloc.fixit_insert_before_at (line1[1], "x");
    EXPECT_EQ (2u, richloc.get_num_fixit_hints ());
  }
  struct
  {
    const char *name;
    bool replace;
    int column;
    const char *text;
  } refused[] = {
    {"not column 1", false, 3, "line\n"},
    {"newline not last", false, 1, "a\nb"},
    {"replacement", true, 1, "line\n"},
  };
  for (const auto &tc : refused)
    {
      SCOPED_TRACE (tc.name);
      rich_location richloc (line_table, line1[1]);
      if (tc.replace)
        richloc.fixit_replace_at (line1[tc.column], tc.text);
      else
        richloc.fixit_insert_before_at (line1[tc.column], tc.text);
      EXPECT_EQ (0u, richloc.get_num_fixit_hints ());
      EXPECT_TRUE (richloc.seen_impossible_fixit_p ());
    }
}

TEST_F (RichLocationFixture, AdhocRangeInsertsAtItsStart)
{
  // Caret and start at column 7, finish at 47, which needs an ad hoc location, as checked next.
  location_t range = make_location (line1[7], line1[7], line1[47]);
  EXPECT_TRUE (IS_ADHOC_LOC (range));
  rich_location richloc (line_table, range);
  richloc.fixit_insert_before ("test");
  ASSERT_EQ (1u, richloc.get_num_fixit_hints ());
  EXPECT_EQ (line1[7], richloc.get_fixit_hint (0)->get_start_loc ());
  // Insertion after goes one past the finish, column 48.
  richloc.fixit_insert_after ("end");
  ASSERT_EQ (2u, richloc.get_num_fixit_hints ());
  EXPECT_EQ (line1[48], richloc.get_fixit_hint (1)->get_start_loc ());
}

// Insertions at even columns 2 to 38 leave a gap between each pair, so none merge and 19 hints
// remain; the first two stay inline and every later one is on the heap. The primary location plus
// 39 appended ranges make 40, with the first three inline.
TEST_F (RichLocationFixture, ManyInsertionsAndRangesMoveToTheHeap)
{
  rich_location richloc (line_table, line1[1]);
  for (int i = 0; i < 19; i++)
    {
      richloc.fixit_insert_before_at (line1[2 + 2 * i], "a");
      EXPECT_EQ (i >= 2, richloc.fixit_on_heap_p (i));
    }
  EXPECT_EQ (19u, richloc.get_num_fixit_hints ());
  for (int i = 0; i < 19; i++)
    EXPECT_EQ (line1[2 + 2 * i], richloc.get_fixit_hint (i)->get_start_loc ());

  for (int i = 1; i < 40; i++)
    richloc.append_range (line2[i], SHOW_WITHOUT_CARET);
  EXPECT_EQ (40u, richloc.get_num_locations ());
  EXPECT_FALSE (richloc.range_on_heap_p (2));
  EXPECT_TRUE (richloc.range_on_heap_p (3));
  // Appending leaves the primary location unchanged.
  EXPECT_EQ (line1[1], richloc.get_loc ());
  for (int i = 1; i < 40; i++)
    {
      EXPECT_EQ (line2[i], richloc.location_at (i));
      EXPECT_EQ (SHOW_WITHOUT_CARET, richloc.range_at (i)->show_kind);
    }
}

TEST_F (RichLocationFixture, SetRangeAndColumnOverride)
{
  rich_location richloc (line_table, line1[4]);
  EXPECT_EQ (4, richloc.expanded_location_at (0).column);
  // Index 1 equals the current count, so set_range appends instead of replacing.
  richloc.set_range (1, line1[8], SHOW_WITHOUT_CARET); // appends
  EXPECT_EQ (2u, richloc.get_num_locations ());
  EXPECT_EQ (8, richloc.expanded_location_at (1).column);
  richloc.set_range (0, line1[6], SHOW_WITH_CARET);
  EXPECT_EQ (6, richloc.expanded_location_at (0).column);
  // The override changes only the column of the primary expansion; 0 clears it, restoring column 6
  // from set_range.
  richloc.override_column (42);
  EXPECT_EQ (42, richloc.expanded_location_at (0).column);
  EXPECT_EQ (1, richloc.expanded_location_at (0).line);
  richloc.override_column (0);
  EXPECT_EQ (6, richloc.expanded_location_at (0).column);
}

TEST_F (RichLocationFixture, FixitTouchesLine)
{
  rich_location richloc (line_table, line1[1]);
  richloc.fixit_replace_at (make_location (line1[3], line1[3], line1[5]), "z");
  const fixit_hint *h = richloc.get_fixit_hint (0);
  const char *file = expand_location (line1[3]).file;
  // Matching is by file name and line: the same line under a differently named file does not
  // match.
  EXPECT_TRUE (h->touches_line_p (line_table, file, 1));
  EXPECT_FALSE (h->touches_line_p (line_table, file, 2));
  EXPECT_FALSE (h->touches_line_p (line_table, "a.c copy", 1));
}

TEST_F (RichLocationFixture, SetRangeBeyondTheCountFailsACheck)
{
  rich_location richloc (line_table, line1[4]);
  // Index 2 is past the count of 1, so set_range fails a check; the death message is matched as a
  // pattern.
  EXPECT_DEATH (richloc.set_range (2, line1[5], SHOW_WITH_CARET),
                "in set_range");
}

} // namespace
