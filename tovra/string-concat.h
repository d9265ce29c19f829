// Substring locations: where each character of a string literal was
// spelled, recomputed on demand from the source text, with a database of
// the adjacent literals that were concatenated into one string.
#ifndef TOVRA_STRING_CONCAT_H
#define TOVRA_STRING_CONCAT_H

#include "tovra/hash-map.h"
#include "tovra/input.h"
#include "vexprep.h"

// The locations of the string tokens concatenated into one string, in
// order (a copy owned by the record).
struct string_concatenation
{
  int m_num;
  location_t *m_locs;
};

// Concatenations keyed by the spelling start of their first token.
class string_concatenation_db
{
public:
  string_concatenation_db ();
  ~string_concatenation_db ();
  string_concatenation_db (const string_concatenation_db &) = delete;
  string_concatenation_db &operator= (const string_concatenation_db &) = delete;

  void record_string_concatenation (int num, location_t *locs);
  bool get_string_concatenation (location_t loc, int *out_num,
                                 location_t **out_locs);

  static location_t key_location (location_t loc);

private:
  typedef hash_map<location_t, string_concatenation *,
                   int_hash_traits<location_t, 0, 1>>
    table_type;
  table_type *m_table;
};

// The source range of every byte of the string at STRLOC (with the
// literals concatenated to it, when DB knows of them), terminator
// included.  Null on success, else the reason the ranges are unknown.
const char *get_substring_ranges_for_loc (cpp_instance *pfile, file_cache &fc,
                                          string_concatenation_db *db,
                                          location_t strloc, unsigned char type,
                                          substring_ranges &ranges);

// A location for the bytes START_IDX to END_IDX of the string at STRLOC
// with its caret on byte CARET_IDX.  Null on success, else the reason.
const char *get_location_within_string (cpp_instance *pfile, file_cache &fc,
                                        string_concatenation_db *db,
                                        location_t strloc, unsigned char type,
                                        int caret_idx, int start_idx,
                                        int end_idx, location_t *out_loc);

#endif
