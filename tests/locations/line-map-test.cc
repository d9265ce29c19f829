// Line-map writers and readers, run across every case of the line-table
// fixture (range bits 0 and 5, twelve base locations).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "line-map.h"
#include "test-support.h"
#include "tovra/input.h"
#include "vexprep.h"

namespace
{

// Labels each fixture case in SCOPED_TRACE output, so a failure names the range bits and base
// location it ran under; snprintf cuts the text short rather than overrunning the 64-byte buffer.
std::string
case_name (const line_table_case &c)
{
  char buf[64];
  snprintf (buf, sizeof buf, "range bits %d, base 0x%x", c.default_range_bits,
            c.base_location);
  return buf;
}

// File and line always; the column only while the location can carry one.
void
expect_loc (const char *file, int line, int column, location_t loc)
{
  // Each expectation streams the raw location, so a failure shows which value expanded wrongly.
  expanded_location x = expand_location (loc);
  EXPECT_STREQ (file, x.file) << "loc " << loc;
  EXPECT_EQ (line, x.line) << "loc " << loc;
  if (loc <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    {
      EXPECT_EQ (column, x.column) << "loc " << loc;
    }
}

void
accessing_ordinary_maps (const line_table_case &c)
{
  SCOPED_TRACE (case_name (c));
  line_table_test ltt (c);

  // Entering with no includer makes foo.c the main file; that is why leaving it further down
  // yields no map.
  linemap_add (line_table, LC_ENTER, false, "foo.c", 0);
  linemap_line_start (line_table, 1, 100);
  location_t loc_a = linemap_position_for_column (line_table, 1);
  location_t loc_b = linemap_position_for_column (line_table, 23);
  linemap_line_start (line_table, 2, 100);
  location_t loc_c = linemap_position_for_column (line_table, 1);
  location_t loc_d = linemap_position_for_column (line_table, 17);

  linemap_line_start (line_table, 3, 2000);
  location_t loc_e = linemap_position_for_column (line_table, 700);

  // A short line after a long one needs a new, narrower encoding.
  linemap_line_start (line_table, 4, 0);
  location_t loc_back_to_short = linemap_position_for_column (line_table, 100);
  if (loc_back_to_short <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    {
      EXPECT_EQ (7, ORDINARY_MAP_NUMBER_OF_COLUMN_BITS (
                      LINEMAPS_LAST_ORDINARY_MAP (line_table)));
    }

  linemap_line_start (line_table, 5, 2000);
  location_t loc_start_of_very_long_line
    = linemap_position_for_column (line_table, 2000);
  location_t loc_too_wide = linemap_position_for_column (line_table, 4097);
  location_t loc_too_wide_2 = linemap_position_for_column (line_table, 4098);

  linemap_line_start (line_table, 6, 200);
  location_t loc_sane_again = linemap_position_for_column (line_table, 10);

  // Leaving the main file hands back no map at all.
  EXPECT_EQ (nullptr, linemap_add (line_table, LC_LEAVE, false, nullptr, 0));
  linemap_add (line_table, LC_ENTER, false, "bar.c", 0);
  linemap_line_start (line_table, 1, 200);
  location_t loc_f = linemap_position_for_column (line_table, 150);

  expect_loc ("foo.c", 1, 1, loc_a);
  expect_loc ("foo.c", 1, 23, loc_b);
  expect_loc ("foo.c", 2, 1, loc_c);
  expect_loc ("foo.c", 2, 17, loc_d);
  expect_loc ("foo.c", 3, 700, loc_e);
  expect_loc ("foo.c", 4, 100, loc_back_to_short);
  expect_loc ("foo.c", 5, 2000, loc_start_of_very_long_line);
  expect_loc ("foo.c", 5, 0, loc_too_wide);
  expect_loc ("foo.c", 5, 0, loc_too_wide_2);
  // expect_loc skips the column once a location is past LINE_MAP_MAX_LOCATION_WITH_COLS, so the
  // zero column of the too-wide locations is checked here directly in every case.
  EXPECT_EQ (0, expand_location (loc_too_wide).column);
  EXPECT_EQ (0, expand_location (loc_too_wide_2).column);
  expect_loc ("foo.c", 6, 10, loc_sane_again);
  expect_loc ("bar.c", 1, 150, loc_f);

  // None of these locations is a builtin one, whatever the base.
  for (location_t loc : {loc_a, loc_b, loc_c, loc_d, loc_e, loc_f})
    EXPECT_FALSE (is_location_from_builtin_token (loc));
  // Thresholds: maps starting above them get no range bits, no columns.
  for (unsigned i = 0; i < LINEMAPS_ORDINARY_USED (line_table); i++)
    {
      const ordinary_line_map *map
        = LINEMAPS_ORDINARY_MAP_AT (line_table, (int) i);
      // A map that begins past PACKED_RANGE_LOCATION_LIMIT must have no range bits, even though
      // the case asked for 5.
      if (map->start_location > PACKED_RANGE_LOCATION_LIMIT)
        {
          EXPECT_EQ (0, map->m_range_bits) << "map " << i;
        }
      // A map that begins past LINE_MAP_MAX_LOCATION_WITH_COLS must have no column or range bits
      // at all, so every location in it names a whole line.
      if (map->start_location > LINE_MAP_MAX_LOCATION_WITH_COLS)
        {
          EXPECT_EQ (0, map->m_column_and_range_bits) << "map " << i;
        }
      // Below this start, each map must begin on a multiple of 2 to the range bits. With 5 range
      // bits that means a multiple of 32, which leaves the low bits free for packed ranges.
      if (map->start_location <= 0x5fffffff)
        {
          EXPECT_EQ (0u, map->start_location % (1u << c.default_range_bits));
        }
    }
  // A location made straight from a column is pure: it carries no range of its own.
  EXPECT_TRUE (pure_location_p (line_table, loc_a));

  // The caret is loc_c, with a span from loc_b to loc_d. The result is not pure, but it hands back
  // each of the three parts.
  location_t range_c_b_d
    = linemap_make_location (line_table, loc_c, loc_b, loc_d);
  EXPECT_FALSE (pure_location_p (line_table, range_c_b_d));
  EXPECT_EQ (loc_c, get_pure_location (line_table, range_c_b_d));
  EXPECT_EQ (loc_b, get_start (range_c_b_d));
  EXPECT_EQ (loc_d, get_finish (range_c_b_d));
}

// for_each_line_table_case returns how many cases it ran. Checking that count proves the body ran
// under every case and not just some of them.
TEST (LineMap, AccessingOrdinaryMapsInEveryCase)
{
  // A host line table must exist before any line_table_test is built; the death test further down
  // shows what happens without one.
  ensure_host_line_table ();
  EXPECT_EQ (24, for_each_line_table_case (accessing_ordinary_maps));
}

// Checks make_location when its start or finish is itself a range location and not a plain one.
void
make_location_nonpure_range_endpoints (const line_table_case &c)
{
  SCOPED_TRACE (case_name (c));
  line_table_test ltt (c);
  // "     r += !aaa == bbb;" on line 1.
  linemap_add (line_table, LC_ENTER, false, "test.c", 0);
  linemap_line_start (line_table, 1, 100);
  location_t col11 = linemap_position_for_column (line_table, 11);
  location_t col12 = linemap_position_for_column (line_table, 12);
  location_t col13 = linemap_position_for_column (line_table, 13);
  location_t col14 = linemap_position_for_column (line_table, 14);
  location_t col21 = linemap_position_for_column (line_table, 21);

  location_t not_aaa = make_location (col13, col12, col14);
  EXPECT_EQ (col13, get_pure_location (line_table, not_aaa));
  EXPECT_EQ (col12, get_start (not_aaa));
  EXPECT_EQ (col14, get_finish (not_aaa));
  EXPECT_FALSE (IS_ADHOC_LOC (get_start (not_aaa)));
  EXPECT_FALSE (IS_ADHOC_LOC (get_finish (not_aaa)));

  // The start passed in is the range not_aaa. What gets stored is that range's own start, col12,
  // not its caret col13, so the endpoint never stays ad-hoc.
  location_t r_not_aaa = make_location (col11, not_aaa, col14);
  EXPECT_EQ (col11, get_pure_location (line_table, r_not_aaa));
  EXPECT_EQ (col12, get_start (r_not_aaa));
  EXPECT_EQ (col14, get_finish (r_not_aaa));

  // The caret and the start are the same column here; only the finish lies further on.
  location_t not_aaa_eq_bbb = make_location (col12, col12, col21);
  EXPECT_EQ (col12, get_start (not_aaa_eq_bbb));
  EXPECT_EQ (col21, get_finish (not_aaa_eq_bbb));

  // Both endpoints are ranges. The start comes from r_not_aaa's start (col12) and the finish from
  // not_aaa_eq_bbb's finish (col21), while the caret stays col11.
  location_t whole = make_location (col11, r_not_aaa, not_aaa_eq_bbb);
  EXPECT_EQ (col11, get_pure_location (line_table, whole));
  EXPECT_EQ (col12, get_start (whole));
  EXPECT_EQ (col21, get_finish (whole));
  EXPECT_FALSE (IS_ADHOC_LOC (get_start (whole)));
  EXPECT_FALSE (IS_ADHOC_LOC (get_finish (whole)));
}

TEST (LineMap, MakeLocationKeepsCaretAndSpanInEveryCase)
{
  ensure_host_line_table ();
  // The case count is not checked here; the one above already pins it.
  for_each_line_table_case (make_location_nonpure_range_endpoints);
}

// Checks when get_or_create_combined_loc returns a plain location and when it returns an ad-hoc
// one, and that discriminators attach to a location and can be read back.
void
combined_locations (const line_table_case &c)
{
  SCOPED_TRACE (case_name (c));
  line_table_test ltt (c);
  linemap_add (line_table, LC_ENTER, false, "comb.c", 0);
  linemap_line_start (line_table, 1, 100);
  location_t loc = linemap_position_for_column (line_table, 5);
  location_t later = linemap_position_for_column (line_table, 9);

  // A span of one location, no data: the plain location.
  EXPECT_EQ (
    loc, get_or_create_combined_loc (line_table, loc, {loc, loc}, nullptr, 0));
  // With data it is ad-hoc, and asking twice shares the entry.
  int token;
  // Any data pointer forces an ad-hoc entry, even for a span of one location.
  location_t with_data
    = get_or_create_combined_loc (line_table, loc, {loc, loc}, &token, 0);
  EXPECT_TRUE (IS_ADHOC_LOC (with_data));
  EXPECT_EQ (with_data, get_or_create_combined_loc (line_table, loc, {loc, loc},
                                                    &token, 0));
  // The data pointer comes back through expand_location, while the file, line and column still
  // come from the caret.
  EXPECT_EQ (&token, expand_location (with_data).data);
  EXPECT_EQ (loc, get_location_from_adhoc_loc (line_table, with_data));
  expect_loc ("comb.c", 1, 5, with_data);

  // A discriminator of 3 is added to later. Later itself, untouched, still reports having none.
  location_t with_disc = location_add_discriminator (later, 3);
  EXPECT_EQ (3u, location_discriminator (with_disc));
  EXPECT_TRUE (location_has_discriminator (with_disc));
  EXPECT_FALSE (location_has_discriminator (later));
}

TEST (LineMap, CombinedLocationsInEveryCase)
{
  ensure_host_line_table ();
  for_each_line_table_case (combined_locations);
}

// A single case, 5 range bits from base 0, with exact bit counts traced from the widths asked for.
TEST (LineMap, RangeBitsAndNewMapForDistantLine)
{
  ensure_host_line_table ();
  line_table_test ltt (line_table_case{5, 0});
  linemap_add (line_table, LC_ENTER, false, "foo.c", 0);
  linemap_line_start (line_table, 1, 100);
  // A width of 255 needs 8 column bits (256 values). Adding the 5 range bits gives the 13 expected
  // below; the location of a line start expands with column 0.
  location_t loc = linemap_line_start (line_table, 2578, 255);
  expect_loc ("foo.c", 2578, 0, loc);
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (line_table);
  EXPECT_EQ (13, map->m_column_and_range_bits);
  EXPECT_EQ (5, map->m_range_bits);
  unsigned maps_before = LINEMAPS_ORDINARY_USED (line_table);
  loc = linemap_line_start (line_table, 404198, 512);
  expect_loc ("foo.c", 404198, 0, loc);
  EXPECT_EQ (maps_before + 1, LINEMAPS_ORDINARY_USED (line_table));
  map = LINEMAPS_LAST_ORDINARY_MAP (line_table);
  EXPECT_EQ (15, map->m_column_and_range_bits);
}

TEST (LineMap, ShouldHaveColumnDataAndLineCompare)
{
  // The limit is inclusive. RESERVED_LOCATION_COUNT and LINE_MAP_MAX_LOCATION_WITH_COLS both still
  // get columns; one past the limit does not.
  EXPECT_TRUE (should_have_column_data_p (RESERVED_LOCATION_COUNT));
  EXPECT_TRUE (should_have_column_data_p (LINE_MAP_MAX_LOCATION_WITH_COLS));
  EXPECT_FALSE (
    should_have_column_data_p (LINE_MAP_MAX_LOCATION_WITH_COLS + 1));

  // compare is tried at both ends of linenum_type. Only the sign of its result is relied on, so
  // this checks that it neither wraps nor overflows.
  const linenum_type min = 0, max = 4294967295u;
  EXPECT_EQ (0, compare (min, min));
  EXPECT_EQ (0, compare (max, max));
  EXPECT_GT (compare (max, min), 0);
  EXPECT_LT (compare (min, max), 0);
}

// An odd base of 0x10003 cannot itself be a multiple of 32. So with 5 range bits, the alignment
// checks show that each map start is set apart from the raw base.
TEST (LineMap, FileNamesLeavingTheMainFileAndAlignment)
{
  ensure_host_line_table ();
  for (int range_bits : {0, 5})
    {
      line_table_test ltt (line_table_case{range_bits, 0x10003});
      // An empty name given with LC_ENTER is shown as "<stdin>".
      const ordinary_line_map *map
        = linemap_add (line_table, LC_ENTER, false, "", 1);
      EXPECT_STREQ ("<stdin>", map->file_name);
      EXPECT_EQ (0u, map->start_location % (1u << range_bits));
      linemap_line_start (line_table, 1, 80);
      linemap_position_for_column (line_table, 3);
      // LC_RENAME_VERBATIM keeps the empty name as it is and does not substitute "<stdin>".
      map = linemap_add (line_table, LC_RENAME_VERBATIM, false, "", 7);
      EXPECT_STREQ ("", map->file_name);
      EXPECT_EQ (LC_RENAME_VERBATIM, map->reason);
      EXPECT_EQ (0u, map->start_location % (1u << range_bits));
      unsigned used = LINEMAPS_ORDINARY_USED (line_table);
      // Leaving the main file again yields no map. The checks after it show that no map was
      // appended and the include depth drops to 0.
      EXPECT_EQ (nullptr,
                 linemap_add (line_table, LC_LEAVE, false, nullptr, 0));
      EXPECT_EQ (used, LINEMAPS_ORDINARY_USED (line_table));
      EXPECT_EQ (0u, line_table->include_depth);
    }
}

// Enters a header from main.c, leaves it again, and checks the includer link, the system-header
// flag, the highest location per file and how locations compare across the two files.
TEST (LineMap, IncludesEnterAndLeave)
{
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "main.c", 1);
  location_t include_line = linemap_line_start (line_table, 3, 80);
  const ordinary_line_map *inc
    = linemap_add (line_table, LC_ENTER, true, "inc.h", 1);
  EXPECT_EQ (include_line, inc->included_from_loc);
  linemap_line_start (line_table, 1, 80);
  location_t in_header = linemap_position_for_column (line_table, 2);
  EXPECT_TRUE (linemap_system_header_loc_p (line_table, in_header));
  EXPECT_FALSE (linemap_system_header_loc_p (line_table, include_line));
  const ordinary_line_map *back
    = linemap_add (line_table, LC_LEAVE, false, nullptr, 0);
  ASSERT_NE (nullptr, back);
  EXPECT_STREQ ("main.c", back->file_name);
  EXPECT_EQ (3u, back->start_line);
  EXPECT_EQ (0u, back->included_from_loc);
  location_t highest;
  EXPECT_TRUE (linemap_file_highest_location (line_table, "inc.h", &highest));
  EXPECT_EQ (1, expand_location (highest).line);
  EXPECT_FALSE (linemap_file_highest_location (line_table, "nope.h", &highest));
  // The sign is positive when the first location comes first. include_line precedes in_header, so
  // this order gives a negative result.
  EXPECT_LT (linemap_compare_locations (line_table, in_header, include_line),
             0);
  EXPECT_GT (linemap_compare_locations (line_table, include_line, in_header),
             0);
  EXPECT_EQ (0, linemap_compare_locations (line_table, in_header, in_header));
}

// Builds a two-token expansion of a macro named MAC and resolves its tokens toward the expansion
// point, the spelling point and the definition point.
TEST (LineMap, MacroLocationsResolve)
{
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "mac.c", 1);
  linemap_line_start (line_table, 1, 80);
  location_t def_tok0 = linemap_position_for_column (line_table, 20);
  location_t def_tok1 = linemap_position_for_column (line_table, 24);
  linemap_line_start (line_table, 5, 80);
  location_t expansion = linemap_position_for_column (line_table, 3);
  location_t arg = linemap_position_for_column (line_table, 9);

  ident_node node = {};
  node.text = "MAC";
  node.length = 3;
  // The map takes 2 consecutive macro locations, which all lie at or above
  // ORDINARY_LOCATION_LIMIT, above every ordinary location.
  const macro_line_map *map
    = linemap_enter_macro_expansion (line_table, &node, expansion, 2);
  ASSERT_NE (nullptr, map);
  EXPECT_GE (map->start_location, ORDINARY_LOCATION_LIMIT);
  // Token 0 is spelled where it is defined, like a token of the macro body. Token 1 is spelled at
  // an argument, arg, but defined at def_tok1.
  location_t t0 = linemap_add_macro_token (map, 0, def_tok0, def_tok0);
  location_t t1 = linemap_add_macro_token (map, 1, arg, def_tok1);
  EXPECT_STREQ ("MAC", linemap_map_get_macro_name (map));
  EXPECT_TRUE (linemap_macro_location_p (line_table, t0));
  EXPECT_FALSE (linemap_macro_location_p (line_table, arg));

  // Each kind of resolution is tried on both tokens. A plain ordinary location and
  // BUILTINS_LOCATION must come back unchanged.
  struct
  {
    location_t loc;
    linemap_resolve_kind kind;
    location_t want;
  } cases[] = {
    {t0, RESOLVE_EXPANSION_POINT, expansion},
    {t1, RESOLVE_EXPANSION_POINT, expansion},
    {t0, RESOLVE_SPELLING_POINT, def_tok0},
    {t1, RESOLVE_SPELLING_POINT, arg},
    {t0, RESOLVE_DEFINITION_POINT, def_tok0},
    {t1, RESOLVE_DEFINITION_POINT, def_tok1},
    {arg, RESOLVE_EXPANSION_POINT, arg},
    {BUILTINS_LOCATION, RESOLVE_SPELLING_POINT, BUILTINS_LOCATION},
  };
  for (const auto &tc : cases)
    {
      const line_map *out = nullptr;
      EXPECT_EQ (tc.want,
                 linemap_resolve_location (line_table, tc.loc, tc.kind, &out))
        << tc.loc << " kind " << tc.kind;
      // The map handed back must be an ordinary one. Reserved locations such as BUILTINS_LOCATION
      // are left out of this check.
      if (tc.loc >= RESERVED_LOCATION_COUNT)
        {
          EXPECT_FALSE (out == nullptr || linemap_is_macro_map_p (out));
        }
    }
  // Only token 0 was spelled inside the definition; token 1 came from an argument.
  EXPECT_TRUE (linemap_spelled_in_macro_definition_p (line_table, t0));
  EXPECT_FALSE (linemap_spelled_in_macro_definition_p (line_table, t1));
  expect_loc ("mac.c", 5, 3, t1); // expansion point
  // Asking for the spelling point of token 1 gives the argument's column, 9.
  expanded_location sp = expand_to_spelling_point (t1);
  EXPECT_EQ (9, sp.column);
  EXPECT_EQ (5, linemap_expansion_point_line (line_table, t0));
  EXPECT_STREQ ("mac.c", linemap_expansion_point_file (line_table, t0));
  // Two tokens of one expansion compare by their order in it.
  EXPECT_GT (linemap_compare_locations (line_table, t0, t1), 0);
  EXPECT_LT (linemap_compare_locations (line_table, t1, t0), 0);

  line_map_statistics s;
  // These counters are set by hand so that the statistics below can be checked against known
  // values.
  expanded_macro_count = 1;
  macro_token_count = 2;
  linemap_get_statistics (line_table, &s);
  EXPECT_EQ (1u, s.num_macro_maps_used);
  // Each of the 2 tokens keeps two locations, so 4 in all. Only token 0 has its spelling equal to
  // its definition, which is the one duplicate.
  EXPECT_EQ (4 * sizeof (location_t), s.macro_maps_locations_size);
  EXPECT_EQ (sizeof (location_t), s.duplicated_macro_maps_locations_size);
  EXPECT_EQ (1u, s.num_expanded_macros);
}

// Many expansions, small and large, in each layout of their locations:
// both per token, one (spelling and definition the same), or spellings
// and runs of definitions (a function-like macro: body tokens, tokens of
// parameter uses sharing the parameter's location, one of them spelled at
// that location, and padding slots never added).  Every token keeps what
// it was given, however the location arrays are laid out in memory.
TEST (LineMap, ManyExpansionsKeepTheirLocations)
{
  // Hundreds of thousands of tokens go into maps of very different sizes. All of them are checked
  // only after every map exists, so later maps cannot have disturbed earlier ones.
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "many.c", 1);
  linemap_line_start (line_table, 1, 80);
  location_t base = linemap_position_for_column (line_table, 1);

  const uint32_t ALL = MACRO_MAP_ALL_DEFINITIONS;
  const uint32_t NONE = MACRO_MAP_NO_DEFINITIONS;
  // Stands for the third layout only. The run count actually passed is worked out from the token
  // count where each map is entered.
  const uint32_t RUNS = 1; // the run count follows from the token count
  struct
  {
    unsigned tokens;
    uint32_t layout;
    unsigned repeat;
  } cases[] = {
    {1, ALL, 20000},
    {3, NONE, 20000},
    {40, ALL, 500},
    {40000, ALL, 2},
    {70000, NONE, 1},
    {0, ALL, 3},
    {0, NONE, 3},
    {7, ALL, 30000},
    {1, RUNS, 5000},
    {9, RUNS, 20000},
    {40, RUNS, 500},
    {70000, RUNS, 1},
    // The largest map whose runs take two entries, and the smallest whose
    // runs take three.
    {65535, RUNS, 1},
    {65536, RUNS, 1},
  };
  // Whether token T of an expansion is added, and its two locations.
  struct token_locations
  {
    bool added;
    location_t spelling, definition;
  };
  // salt differs for each map entered, so no two maps get the same spellings. In the ALL layout
  // the definition of token t is base + 3t + 1, which is unlike its spelling.
  auto want = [base] (uint32_t layout, unsigned t, unsigned salt) {
    location_t own = base + salt + t;
    if (layout == ALL)
      return token_locations{true, own, base + 3 * t + 1};
    if (layout == NONE)
      return token_locations{true, own, own};
    // Per 7 tokens: a padding slot, a body token, a use of three tokens
    // (the second spelled at the parameter when SALT is odd), a body
    // token, a use of one token.
    unsigned use = t / 7;
    // Example: t = 10 gives use 1 and t % 7 = 3, so the parameter is base + 7. With an odd salt
    // the token is spelled at base + 7 as well.
    switch (t % 7)
      {
      case 0:
        return token_locations{false, 0, 0};
      case 2:
      case 3:
      case 4:
        {
          location_t parameter = base + 5 * use + 2;
          bool at_parameter = t % 7 == 3 && salt % 2;
          return token_locations{true, at_parameter ? parameter : own,
                                 parameter};
        }
      case 6:
        return token_locations{true, own, base + 5 * use + 4};
      default:
        return token_locations{true, own, own};
      }
  };
  struct entered
  {
    unsigned index;
    unsigned tokens;
    uint32_t layout;
    unsigned salt;
  };
  // Records where each map sits in the set and how it was filled, so the second pass can rebuild
  // every expected location.
  std::vector<entered> maps;
  unsigned salt = 0;
  size_t tokens_total = 0, duplicated = 0;
  for (const auto &tc : cases)
    for (unsigned r = 0; r < tc.repeat; r++, salt++)
      {
        // For the RUNS layout, 2 × (tokens / 7 + 1) runs are promised. For example, 9 tokens give
        // 2 × (1 + 1) = 4 and 70000 tokens give 20002; the other layouts pass their marker as is.
        uint32_t runs = tc.layout == RUNS ? 2 * (tc.tokens / 7 + 1) : tc.layout;
        const macro_line_map *map = linemap_enter_macro_expansion (
          line_table, nullptr, base, tc.tokens, runs);
        ASSERT_NE (nullptr, map);
        for (unsigned t = 0; t < tc.tokens; t++)
          {
            token_locations w = want (tc.layout, t, salt);
            // Padding slots are never added, yet they are still counted as duplicated below. Their
            // expected spelling and definition are both 0, and the statistics must count them that
            // way.
            if (w.added)
              EXPECT_EQ (
                map->start_location + t,
                linemap_add_macro_token (map, t, w.spelling, w.definition));
            if (w.spelling == w.definition)
              duplicated++;
          }
        // The map just entered is always the last one, at USED − 1.
        maps.push_back (
          {LINEMAPS_MACRO_USED (line_table) - 1, tc.tokens, tc.layout, salt});
        tokens_total += tc.tokens;
      }

  // The second pass reads every map back after all of them have been entered.
  for (const entered &e : maps)
    {
      const macro_line_map *map = LINEMAPS_MACRO_MAP_AT (line_table, e.index);
      for (unsigned t = 0; t < e.tokens; t++)
        {
          location_t loc = map->start_location + t;
          token_locations w = want (e.layout, t, e.salt);
          // ASSERT stops at the first wrong token rather than flooding the log with failures. A
          // padding slot must resolve to 0 both ways.
          ASSERT_EQ (w.definition,
                     linemap_macro_map_loc_to_def_point (map, loc))
            << e.index << " " << t;
          ASSERT_EQ (w.spelling, linemap_macro_map_loc_unwind_toward_spelling (
                                   line_table, map, loc))
            << e.index << " " << t;
        }
    }

  line_map_statistics s;
  linemap_get_statistics (line_table, &s);
  EXPECT_EQ (maps.size (), s.num_macro_maps_used);
  // Two locations are counted for every token slot, padding included.
  EXPECT_EQ (2 * tokens_total * sizeof (location_t),
             s.macro_maps_locations_size);
  EXPECT_EQ (duplicated * sizeof (location_t),
             s.duplicated_macro_maps_locations_size);
}

// Tokens of a map that keeps runs of definitions must come in order, and
// no more runs than were promised.
TEST (LineMapDeathTest, DefinitionRunsAreChecked)
{
  // The map promises 8 tokens and a single run of definitions.
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "runs.c", 1);
  linemap_line_start (line_table, 1, 80);
  location_t base = linemap_position_for_column (line_table, 1);
  const macro_line_map *map
    = linemap_enter_macro_expansion (line_table, nullptr, base, 8, 1);
  ASSERT_NE (nullptr, map);
  // Token 4 opens the one promised run, with definition base + 2.
  linemap_add_macro_token (map, 4, base + 1, base + 2);
  // Token 6 has another definition, so it would need a second run where only one was promised.
  EXPECT_DEATH (linemap_add_macro_token (map, 6, base + 3, base + 4),
                "in linemap_add_macro_token");
  // Token 1 reuses the run's definition but comes before token 4, so only the order of tokens is
  // wrong.
  EXPECT_DEATH (linemap_add_macro_token (map, 1, base + 3, base + 2),
                "in linemap_add_macro_token");
}

TEST (LineMap, MacroSpaceRunsOut)
{
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "m.c", 1);
  // A request this large fails with no map, and the count below shows it took up no macro space.
  EXPECT_EQ (nullptr, linemap_enter_macro_expansion (line_table, nullptr, 2,
                                                     0x10000001u));
  EXPECT_EQ (0u, LINEMAPS_MACRO_USED (line_table));
  const macro_line_map *map
    = linemap_enter_macro_expansion (line_table, nullptr, 2, 16);
  ASSERT_NE (nullptr, map);
  // The 16 locations of the next map end just below 0x80000000, so the failed request left no gap.
  EXPECT_EQ (0x80000000u - 16, map->start_location);
}

// A column restart in a new map: the location continues from the line
// start that the restart hands back.
TEST (LineMap, PositionForColumnAfterRestartInNewMap)
{
  ensure_host_line_table ();
  for (int range_bits : {0, 5})
    {
      line_table_test ltt (line_table_case{range_bits, 0});
      linemap_add (line_table, LC_ENTER, false, "wide.c", 0);
      linemap_line_start (line_table, 1, 100);
      linemap_position_for_column (line_table, 5);
      linemap_line_start (line_table, 2, 100);
      location_t before = linemap_position_for_column (line_table, 3);
      unsigned maps = LINEMAPS_ORDINARY_USED (line_table);
      location_t wide = linemap_position_for_column (line_table, 300);
      EXPECT_EQ (maps + 1, LINEMAPS_ORDINARY_USED (line_table));
      expect_loc ("wide.c", 2, 3, before);
      expect_loc ("wide.c", 2, 300, wide);
      expect_loc ("wide.c", 2, 301,
                  linemap_position_for_column (line_table, 301));
    }
}

// Out-of-range columns never spill into a later line.
TEST (LineMap, PositionForLineAndColumnKeepsTheLine)
{
  ensure_host_line_table ();
  for (int range_bits : {0, 5})
    {
      line_table_test ltt (line_table_case{range_bits, 0});
      linemap_add (line_table, LC_ENTER, false, "lc.c", 1);
      linemap_line_start (line_table, 1, 100);
      linemap_line_start (line_table, 2, 100);
      linemap_line_start (line_table, 3, 100);
      const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (line_table);
      struct
      {
        unsigned column;
        int want_column;
      } cases[] = {{0, 0},   {1, 1},    {127, 127},      {128, 0},
                   {129, 0}, {5000, 0}, {0xffffffffu, 0}};
      for (const auto &tc : cases)
        {
          location_t loc = linemap_position_for_line_and_column (
            line_table, map, 1, tc.column);
          expect_loc ("lc.c", 1, tc.want_column, loc);
        }
    }
}

// linemap_position_for_loc_and_offset moves a location along its line by a column offset and falls
// back to the starting location when it cannot.
TEST (LineMap, PositionForLocAndOffset)
{
  ensure_host_line_table ();
  line_table_test ltt (line_table_case{5, 0});
  linemap_add (line_table, LC_ENTER, false, "off.c", 1);
  linemap_line_start (line_table, 1, 100);
  location_t col10 = linemap_position_for_column (line_table, 10);
  linemap_position_for_column (line_table, 30);
  // Moving column 10 on by 5 gives column 15 on the same line.
  location_t plus5 = linemap_position_for_loc_and_offset (line_table, col10, 5);
  expect_loc ("off.c", 1, 15, plus5);
  EXPECT_EQ (col10, linemap_position_for_loc_and_offset (line_table, col10, 0));
  // Past the map's column bits: unchanged.
  EXPECT_EQ (col10,
             linemap_position_for_loc_and_offset (line_table, col10, 200));
  // Reserved locations are returned as they are.
  EXPECT_EQ (BUILTINS_LOCATION, linemap_position_for_loc_and_offset (
                                  line_table, BUILTINS_LOCATION, 3));
}

// Many ad-hoc entries: growing the entry array keeps every earlier entry
// reachable through the hash.
TEST (LineMap, AdhocTableGrowsWithoutStaleEntries)
{
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "adhoc.c", 1);
  linemap_line_start (line_table, 1, 100);
  location_t loc = linemap_position_for_column (line_table, 4);
  // Enough entries for the table to outgrow the size from which it is
  // copied onto large pages, several times.
  const int count = 400000;
  // Static storage keeps 400000 ints off the stack. Each distinct address forces an entry of its
  // own.
  static int data[count];
  std::vector<location_t> first (count);
  for (int i = 0; i < count; i++)
    first[i]
      = get_or_create_combined_loc (line_table, loc, {loc, loc}, &data[i], 0);
  for (int i = 0; i < count; i++)
    {
      // Looking up each pair again after all the growth must find the same entry, not make a new
      // one.
      ASSERT_EQ (first[i], get_or_create_combined_loc (
                             line_table, loc, {loc, loc}, &data[i], 0));
      ASSERT_EQ (&data[i], get_data_from_adhoc_loc (line_table, first[i]));
    }
  // Exactly one entry per data pointer: the repeated lookups added none.
  EXPECT_EQ ((uint32_t) count, line_table->adhoc_table.used);
  // After the hash is rebuilt from the entries, an earlier pair must still be found as the same
  // entry.
  linemap_rebuild_adhoc_hash (line_table);
  EXPECT_EQ (first[1234], get_or_create_combined_loc (
                            line_table, loc, {loc, loc}, &data[1234], 0));
}

// Entries made in rising order of locus, as the tokens of a long unit
// make them, and entries sharing a locus with them: each is found again as
// itself, before and after the hash is rebuilt.
TEST (LineMap, AdhocEntriesOfRisingLociAreFoundAgain)
{
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "rising.c", 1);
  const int lines = 2000;
  std::vector<location_t> carets, made, twins;
  static int data;
  for (int line = 1; line <= lines; line++)
    {
      linemap_line_start (line_table, line, 100);
      location_t caret = linemap_position_for_column (line_table, 2);
      location_t end = linemap_position_for_column (line_table, 90);
      carets.push_back (caret);
      // A range that cannot be packed: every entry is an ad-hoc one.
      made.push_back (get_or_create_combined_loc (line_table, caret,
                                                  {caret, end}, nullptr, 0));
      // The same locus with other contents, every tenth line.
      if (line % 10 == 0)
        twins.push_back (get_or_create_combined_loc (line_table, caret,
                                                     {caret, end}, &data, 0));
    }
  // The first round checks the hash as it was built while entries were added; the second checks it
  // after a rebuild.
  for (int round = 0; round < 2; round++)
    {
      for (int i = 0; i < lines; i++)
        {
          location_t caret = carets[i];
          // The span is read back from the entry itself and used to ask for it again.
          location_span span = get_range_from_adhoc_loc (line_table, made[i]);
          EXPECT_EQ (made[i], get_or_create_combined_loc (line_table, caret,
                                                          span, nullptr, 0))
            << round << " " << i;
          if ((i + 1) % 10 == 0)
            {
              location_t twin = twins[(i + 1) / 10 - 1];
              EXPECT_NE (made[i], twin);
              EXPECT_EQ (twin, get_or_create_combined_loc (line_table, caret,
                                                           span, &data, 0));
            }
        }
      linemap_rebuild_adhoc_hash (line_table);
    }
  // One entry per line plus one per tenth line, 2200 in all: no lookup made a duplicate.
  EXPECT_EQ ((uint32_t) (lines + lines / 10), line_table->adhoc_table.used);
}

TEST (LineMap, DumpLocationText)
{
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "dump.c", 1);
  linemap_line_start (line_table, 2, 100);
  location_t loc = linemap_position_for_column (line_table, 6);
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream (&text, &size);
  linemap_dump_location (line_table, loc, f);
  // Location 0 writes nothing; the expected text holds only the record for loc.
  linemap_dump_location (line_table, 0, f);
  fclose (f);
  std::string s (text, size);
  free (text);
  char want[200];
  // The map pointer and the location are filled into the expected text from the same lookup that
  // the dump performs; the location appears both as LOC and as R.
  snprintf (want, sizeof want,
            "{P:dump.c;F:<NULL>;L:2;C:6;S:0;M:%p;E:0,LOC:%d,R:%d}",
            (const void *) linemap_ordinary_map_lookup (line_table, loc),
            (int) loc, (int) loc);
  EXPECT_EQ (want, s);
}

TEST (LineMapDeathTest, LineTableTestNeedsAHostSet)
{
  // EXPECT_DEATH runs the statement in a child process, so the null table only dies there.
  // Restoring the saved pointer afterwards keeps the later tests working.
  line_map_set *saved = line_table;
  line_table = nullptr;
  EXPECT_DEATH ({ line_table_test ltt; }, "in setup, at tovra/input.cc");
  line_table = saved;
}

} // namespace

namespace
{

// Running out of ordinary locations: line starts give 0 from then on and no
// later line is handed a location of another one.
TEST (LineMap, OrdinarySpaceOverflow)
{
  // With no range bits and a base near the end of the space, the ordinary locations run out within
  // 600 lines.
  ensure_host_line_table ();
  line_table_test ltt (line_table_case{0, 0x6fffff00});
  linemap_add (line_table, LC_ENTER, false, "big.c", 1);
  int zero_from = 0;
  for (int line = 1; line <= 600; line++)
    {
      // Once a line start has given 0, every later one must give 0 too. The ASSERT below fails if
      // a later line gets a location again.
      location_t loc = linemap_line_start (line_table, line, 80);
      if (loc == 0)
        {
          if (!zero_from)
            zero_from = line;
          continue;
        }
      ASSERT_EQ (0, zero_from) << "line " << line << " after overflow";
      expanded_location x = expand_location (loc);
      EXPECT_STREQ ("big.c", x.file);
      EXPECT_EQ (line, x.line);
    }
  EXPECT_GT (zero_from, 1);
  // The highest location stays at the last one handed out and does not move past it.
  EXPECT_EQ (0x6fffffffu, line_table->highest_location);
  const ordinary_line_map *map
    = linemap_add (line_table, LC_ENTER, false, "late.h", 1);
  EXPECT_EQ (0u, map->start_location);
  EXPECT_EQ (0u, linemap_line_start (line_table, 2, 80));
  EXPECT_EQ (0x6fffffffu, line_table->highest_location);
}

// Files entered and left after the ordinary space ran out: each new map
// starts at 0, line starts give 0, leaving returns to the right includer
// (also from a file nested two deep), and the locations handed out before
// still expand to their own files and lines.
TEST (LineMap, FilesEnteredAndLeftAfterOverflow)
{
  // Leaves inc.h before exhausting the space, so both files hold real locations that must still
  // expand at the end.
  ensure_host_line_table ();
  line_table_test ltt (line_table_case{0, 0x6fffff00});
  linemap_add (line_table, LC_ENTER, false, "main.c", 1);
  location_t early = linemap_line_start (line_table, 1, 80);
  linemap_add (line_table, LC_ENTER, false, "inc.h", 1);
  location_t in_inc = linemap_line_start (line_table, 1, 80);
  linemap_add (line_table, LC_LEAVE, false, nullptr, 0);
  linenum_type line = 2;
  // Line ends as the first line that was given 0.
  while (linemap_line_start (line_table, line, 80) != 0)
    line++;
  ASSERT_EQ (0x6fffffffu, line_table->highest_location);

  const ordinary_line_map *a
    = linemap_add (line_table, LC_ENTER, false, "a.h", 1);
  EXPECT_EQ (0u, a->start_location);
  EXPECT_FALSE (MAIN_FILE_P (a));
  EXPECT_FALSE (IS_ADHOC_LOC (a->included_from_loc));
  EXPECT_EQ (0u, linemap_line_start (line_table, 1, 80));
  EXPECT_EQ (0u, linemap_line_start (line_table, 2, 80));
  const ordinary_line_map *b
    = linemap_add (line_table, LC_ENTER, true, "b.h", 1);
  EXPECT_EQ (0u, b->start_location);
  // The depth counts main.c, a.h and b.h, even though none of the maps entered after the overflow
  // has a real start.
  EXPECT_EQ (3u, line_table->include_depth);
  EXPECT_STREQ ("a.h", linemap_includer_map (line_table, b)->file_name);
  EXPECT_EQ (0u, linemap_line_start (line_table, 1, 80));

  const ordinary_line_map *back
    = linemap_add (line_table, LC_LEAVE, false, nullptr, 0);
  ASSERT_NE (nullptr, back);
  EXPECT_STREQ ("a.h", back->file_name);
  EXPECT_FALSE (back->sysp);
  EXPECT_FALSE (MAIN_FILE_P (back));
  // A named leave is checked against the includer it returns to.
  back = linemap_add (line_table, LC_LEAVE, false, "main.c", 0);
  ASSERT_NE (nullptr, back);
  EXPECT_STREQ ("main.c", back->file_name);
  EXPECT_TRUE (MAIN_FILE_P (back));
  EXPECT_EQ (1u, line_table->include_depth);
  // Back in main.c the space is still exhausted.
  EXPECT_EQ (0u, linemap_line_start (line_table, line + 1, 80));

  // Enter and leave once more from the main file.
  linemap_add (line_table, LC_ENTER, false, "c.h", 1);
  back = linemap_add (line_table, LC_LEAVE, false, nullptr, 0);
  ASSERT_NE (nullptr, back);
  EXPECT_STREQ ("main.c", back->file_name);

  // The line starts made before the overflow still expand to their own files and lines, with
  // column 0.
  expect_loc ("main.c", 1, 0, early);
  expect_loc ("inc.h", 1, 0, in_inc);
  location_t highest;
  // main.c holds the last location handed out. a.h got no real location, so it is reported as not
  // found.
  ASSERT_TRUE (linemap_file_highest_location (line_table, "main.c", &highest));
  EXPECT_EQ (0x6fffffffu, highest);
  EXPECT_FALSE (linemap_file_highest_location (line_table, "a.h", &highest));
}

} // namespace

namespace
{

// Unlike the earlier offset test, a later map of the same file and line does cover column 203, so
// the offset walks into it.
TEST (LineMap, OffsetWalksIntoARenamedMapOfTheSameFile)
{
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "walk.c", 1);
  linemap_line_start (line_table, 1, 100);
  linemap_line_start (line_table, 2, 100);
  location_t col3 = linemap_position_for_column (line_table, 3);
  location_t col300 = linemap_position_for_column (line_table, 300); // new map
  ASSERT_EQ (2u, LINEMAPS_ORDINARY_USED (line_table));
  location_t moved
    = linemap_position_for_loc_and_offset (line_table, col3, 200);
  expect_loc ("walk.c", 2, 203, moved);
  EXPECT_NE (col3, moved);
  expect_loc ("walk.c", 2, 300, col300);
}

TEST (LineMap, Modules)
{
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "main.cc", 1);
  location_t import_loc = linemap_line_start (line_table, 4, 80);
  location_t mod = linemap_enter_module (line_table, import_loc, "mod.cc");
  const ordinary_line_map *map = linemap_ordinary_map_lookup (line_table, mod);
  EXPECT_EQ (LC_MODULE, map->reason);
  EXPECT_EQ (import_loc, map->included_from_loc);
  EXPECT_EQ (0, expand_location (mod).line);
  // Adopting replaces the includer of the module's map with another location.
  linemap_module_adopt (line_table, mod, import_loc + 1);
  EXPECT_EQ (import_loc + 1,
             linemap_ordinary_map_lookup (line_table, mod)->included_from_loc);
  linemap_module_restore (line_table, 1);
  const ordinary_line_map *restored = LINEMAPS_LAST_ORDINARY_MAP (line_table);
  EXPECT_STREQ ("main.cc", restored->file_name);
  EXPECT_EQ (4u, restored->start_line);
  EXPECT_EQ (LC_RENAME_VERBATIM, restored->reason);
}

TEST (LineMap, DumpsAndStatistics)
{
  ensure_host_line_table ();
  line_table_test ltt;
  linemap_add (line_table, LC_ENTER, false, "a.c", 1);
  linemap_line_start (line_table, 2, 80);
  linemap_add (line_table, LC_ENTER, false, "b.h", 1);
  ident_node node = {};
  node.text = "M";
  // A three-token expansion entered at location 5 gives the dump one macro map. b.h is never left,
  // which the stderr report below relies on.
  linemap_enter_macro_expansion (line_table, &node, 5, 3);
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream (&text, &size);
  // Dumps the set together with location 5.
  linemap_dump_set (f, line_table, 5, 5);
  fclose (f);
  std::string s (text, size);
  free (text);
  // The header must open the text, at offset 0: 2 ordinary maps (a.c and b.h), 1 macro map, and a
  // depth of 2.
  EXPECT_EQ (0u, s.find ("# of ordinary maps:  2\n# of macro maps:     1\n"
                         "Include stack depth: 2\n"));
  EXPECT_NE (std::string::npos, s.find ("\nOrdinary line maps\nMap #0 ["));
  // Map [0] is a.c, so b.h shows it as its includer. a.c, the main file, shows [-1] None.
  EXPECT_NE (std::string::npos,
             s.find ("- REASON: LC_ENTER - SYSP: no\nFile: b.h:1\n"
                     "Included from: [0] a.c\n\n"));
  EXPECT_NE (std::string::npos,
             s.find ("File: a.c:1\nIncluded from: [-1] None\n"));
  EXPECT_NE (std::string::npos, s.find ("REASON: LC_ENTER_MACRO - SYSP: no\n"
                                        "Macro: M (3 tokens)\n"));

  // Both the unexited-file report and the statistics go to stderr, so it is captured for the
  // checks that follow.
  testing::internal::CaptureStderr ();
  linemap_report_unexited_files (line_table);
  print_line_table_statistics ();
  std::string err = testing::internal::GetCapturedStderr ();
  EXPECT_NE (std::string::npos,
             err.find ("line-map: file \"b.h\" entered but not left\n"));
  EXPECT_NE (std::string::npos,
             err.find ("Number of ordinary maps used:            2 \n"));
  EXPECT_NE (std::string::npos,
             err.find ("Number of macro maps used:               1 \n"));
}

} // namespace
