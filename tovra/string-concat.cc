// Substring locations: the concatenation database and the recomputation of
// the source range of each byte of a string literal.

#include "tovra/string-concat.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "utility/checked-alloc.h"
#include "utility/hyrb.h"

// The table is built by placement new in a block from hyrb_internal_alloc, so the destructor has
// to run its destructor by hand before releasing that block.
string_concatenation_db::string_concatenation_db ()
{
  void *block = hyrb_internal_alloc (sizeof (table_type), nullptr);
  m_table = new (block) table_type (64, true, true);
}

// The records and the table go back to the heap with their owner.
string_concatenation_db::~string_concatenation_db ()
{
  // Each record owns its copied location array, so the array is released before the record that
  // points to it.
  for (auto &e : *m_table)
    {
      hyrb_release (e.m_value->m_locs);
      hyrb_release (e.m_value);
    }
  // The destructor is called explicitly because the table was built in place; only after that may
  // its block go back through hyrb_release.
  m_table->~table_type ();
  hyrb_release (m_table);
}

// Recording and lookup both derive their key here, so a concatenation is found again from any
// location whose spelling point has the same span start.
location_t
string_concatenation_db::key_location (location_t loc)
{
  location_t spelling = linemap_resolve_location (
    line_table, loc, RESOLVE_SPELLING_POINT, nullptr);
  return get_location_span (line_table, spelling).m_start;
}

void
string_concatenation_db::record_string_concatenation (int num, location_t *locs)
{
  // A single literal is not a concatenation, so at least two token locations are required.
  tovra_check (num > 1);
  tovra_check (locs != nullptr);
  location_t key = key_location (locs[0]);
  // Reserved locations are neither stored nor looked up, so such a concatenation is silently
  // dropped.
  if (key < RESERVED_LOCATION_COUNT)
    return;
  // The record keeps its own copy of LOCS, so the caller's array need not outlive this call.
  string_concatenation *record = (string_concatenation *) hyrb_internal_alloc (
    sizeof (string_concatenation), nullptr);
  record->m_num = num;
  record->m_locs
    = (location_t *) hyrb_internal_alloc (num * sizeof (location_t), nullptr);
  memcpy (record->m_locs, locs, num * sizeof (location_t));
  // A later concatenation with the same key replaces the earlier one, whose array and record are
  // released first so that put does not drop the only pointer to them.
  if (string_concatenation **earlier = m_table->get (key))
    {
      hyrb_release ((*earlier)->m_locs);
      hyrb_release (*earlier);
    }
  m_table->put (key, record);
}

bool
string_concatenation_db::get_string_concatenation (location_t loc, int *out_num,
                                                   location_t **out_locs)
{
  tovra_check (out_num != nullptr);
  tovra_check (out_locs != nullptr);
  location_t key = key_location (loc);
  // On any false return the outputs are left untouched, which is what the caller relies on to keep
  // its single-location default.
  if (key < RESERVED_LOCATION_COUNT)
    return false;
  string_concatenation **record = m_table->get (key);
  if (record == nullptr)
    return false;
  *out_num = (*record)->m_num;
  *out_locs = (*record)->m_locs;
  // OUT_LOCS points into the record's own array, which stays valid until a record with the same
  // key replaces it or the database is destroyed.
  return true;
}

namespace
{

// The copied spellings of the literals, freed on every path.
struct literal_copies
{
  std::vector<literal_string> strings;
  // Because the copies are freed here, every early refusal in get_substring_ranges_for_loc
  // releases them without further code.
  ~literal_copies ()
  {
    for (literal_string &s : strings)
      free (const_cast<unsigned char *> (s.text));
  }
};

// Collects the spelling and the first location of the literal at LOC.
const char *
collect_literal (file_cache &fc, location_t loc, literal_copies &copies,
                 std::vector<string_location_reader> &readers)
{
  // Returns null on success, having pushed exactly one spelling and one reader; otherwise it
  // returns the reason the ranges cannot be recomputed.
  location_span range = get_location_span (line_table, loc);
  // In a macro expansion only a single-token location (start equal to finish) can be traced back
  // to its spelling.
  if (range.m_start >= LINEMAPS_MACRO_LOWEST_LOCATION (line_table))
    {
      // A single token from a macro can still be found.
      if (range.m_start != range.m_finish)
        return "macro expansion";
    }
  else
    {
      if (range.m_start >= LINE_MAP_MAX_LOCATION_WITH_COLS)
        return "range starts after LINE_MAP_MAX_LOCATION_WITH_COLS";
      if (range.m_finish >= LINE_MAP_MAX_LOCATION_WITH_COLS)
        return "range ends after LINE_MAP_MAX_LOCATION_WITH_COLS";
    }

  expanded_location start
    = expand_to_spelling_point (range.m_start, ASPECT_START);
  expanded_location finish
    = expand_to_spelling_point (range.m_finish, ASPECT_FINISH);
  if (start.file != finish.file)
    return "range endpoints are in different files";
  if (start.line != finish.line)
    return "range endpoints are on different lines";
  if (start.column > finish.column)
    return "range endpoints are reversed";

  text_span line = fc.read_source_line (finish.file, finish.line);
  if (line.get_buffer () == nullptr)
    return "unable to read source line";
  if (start.column < 1)
    return "zero start column";
  // Columns count from 1, so a literal from column 5 to column 9 has length 9 - 5 + 1 = 5, starts
  // at offset 4, and needs a line at least 9 bytes long.
  int literal_length = finish.column - start.column + 1;
  if (line.length () < (size_t) (start.column - 1 + literal_length))
    return "line is not wide enough";
  text_span literal = line.subspan (start.column - 1, literal_length);
  unsigned char *copy = (unsigned char *) malloc_or_die (literal_length);
  memcpy (copy, literal.get_buffer (), literal_length);
  literal_string spelling;
  spelling.len = (unsigned) literal_length;
  spelling.text = copy;
  // The copy is pushed before the map checks below, so it is still freed even if one of them
  // refuses.
  copies.strings.push_back (spelling);

  const line_map *start_map = nullptr;
  linemap_resolve_location (line_table, range.m_start, RESOLVE_SPELLING_POINT,
                            &start_map);
  const line_map *finish_map = nullptr;
  linemap_resolve_location (line_table, range.m_finish, RESOLVE_SPELLING_POINT,
                            &finish_map);
  if (start_map == nullptr || finish_map == nullptr
      || linemap_is_macro_map_p (start_map)
      || linemap_is_macro_map_p (finish_map))
    return "failed to get ordinary maps";
  const ordinary_line_map *start_ord = linemap_check_ordinary (start_map);
  const ordinary_line_map *finish_ord = linemap_check_ordinary (finish_map);
  if (start_ord != finish_ord && start_ord->file_name != finish_ord->file_name)
    return "start and finish are spelled in different ordinary maps";
  if (start_ord->file_name != start.file)
    return "mismatching file after resolving linemap";

  // The reader starts at the literal's first column, rebuilt in the finish map, so it walks the
  // same bytes that were copied above.
  location_t first = linemap_position_for_line_and_column (
    line_table, finish_ord, (linenum_type) start.line, (unsigned) start.column);
  readers.push_back (string_location_reader (first, line_table));
  return nullptr;
}

} // namespace

const char *
get_substring_ranges_for_loc (cpp_instance *pfile, file_cache &fc,
                              string_concatenation_db *db, location_t strloc,
                              unsigned char type, substring_ranges &ranges)
{
  tovra_check (pfile != nullptr);
  if (strloc == UNKNOWN_LOCATION)
    return "unknown location";
  if (cpp_get_settings (pfile)->track_macro_expansion != 2)
    return "track_macro_expansion != 2";
  if (line_table->seen_line_directive)
    return "seen line directive";

  // Without a concatenation record the string is just STRLOC itself, a list of one.
  int count = 1;
  location_t *locations = &strloc;
  if (db)
    db->get_string_concatenation (strloc, &count, &locations);

  literal_copies copies;
  std::vector<string_location_reader> readers;
  // Copies and readers grow together, one pair per literal, so after the loop both hold COUNT
  // entries at matching indices.
  for (int i = 0; i < count; i++)
    if (const char *refusal
        = collect_literal (fc, locations[i], copies, readers))
      return refusal;
  return cpp_interpret_string_ranges (pfile, copies.strings.data (),
                                      readers.data (), (size_t) count, &ranges,
                                      type);
}

const char *
get_location_within_string (cpp_instance *pfile, file_cache &fc,
                            string_concatenation_db *db, location_t strloc,
                            unsigned char type, int caret_idx, int start_idx,
                            int end_idx, location_t *out_loc)
{
  tovra_check (caret_idx >= 0);
  tovra_check (start_idx >= 0);
  tovra_check (end_idx >= 0);
  tovra_check (out_loc != nullptr);

  substring_ranges ranges;
  if (const char *refusal
      = get_substring_ranges_for_loc (pfile, fc, db, strloc, type, ranges))
    return refusal;
  // The indices are byte positions into the ranges, terminator included; any index at or past
  // their count is refused.
  if (caret_idx >= ranges.get_num_ranges ())
    return "caret_idx out of range";
  if (start_idx >= ranges.get_num_ranges ())
    return "start_idx out of range";
  if (end_idx >= ranges.get_num_ranges ())
    return "end_idx out of range";
  *out_loc = make_location (ranges.get_range (caret_idx).m_start,
                            ranges.get_range (start_idx).m_start,
                            ranges.get_range (end_idx).m_finish);
  return nullptr;
}
