// Source locations: every place in the source is one 32-bit location_t,
// decoded through the line_map_set that handed it out (ordinary maps for
// runs of lines, macro maps for expansions, an ad-hoc table for ranges).
#ifndef LIBPREVEX_LINE_MAP_H
#define LIBPREVEX_LINE_MAP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "utility/check.h"

typedef uint32_t location_t;
typedef uint32_t linenum_type;
typedef int64_t linenum_arith_t;

const location_t UNKNOWN_LOCATION = 0;
const location_t BUILTINS_LOCATION = 1;
const location_t RESERVED_LOCATION_COUNT = 2;
const location_t LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES = 0x50000000;
const location_t PACKED_RANGE_LOCATION_LIMIT = 0x50000000;
const location_t LINE_MAP_MAX_LOCATION_WITH_COLS = 0x60000000;
const location_t ORDINARY_LOCATION_LIMIT = 0x70000000;
const location_t LINE_MAP_MAX_LOCATION = 0x70000000;
const location_t MAX_LOCATION_T = 0x7fffffff;
const unsigned LINE_MAP_COLUMN_LIMIT = 4096;

inline bool
IS_ADHOC_LOC (location_t loc)
{
  return (loc & 0x80000000u) != 0;
}

// Compare two line numbers by their true order: 0 when equal, positive when
// the first is greater, negative when it is smaller.
inline int
compare (linenum_type lhs, linenum_type rhs)
{
  linenum_arith_t diff = (linenum_arith_t) lhs - (linenum_arith_t) rhs;
  return diff > 0 ? 1 : diff < 0 ? -1 : 0;
}

enum map_reason : unsigned char
{
  LC_ENTER = 0,
  LC_LEAVE = 1,
  LC_RENAME = 2,
  LC_RENAME_VERBATIM = 3,
  LC_ENTER_MACRO = 4,
  LC_MODULE = 5
};

enum linemap_resolve_kind
{
  RESOLVE_EXPANSION_POINT = 0,
  RESOLVE_SPELLING_POINT = 1,
  RESOLVE_DEFINITION_POINT = 2
};

struct ident_node;

// Which part of a location's range an expansion describes.
enum loc_aspect
{
  ASPECT_CARET = 0,
  ASPECT_START = 1,
  ASPECT_FINISH = 2
};

// The part common to both kinds of map.  A map whose start lies above
// 0x6fffffff is a macro map.
struct line_map
{
  location_t start_location;
};

struct ordinary_line_map : line_map
{
  unsigned char reason;
  unsigned char sysp;
  unsigned char m_column_and_range_bits;
  unsigned char m_range_bits;
  const char *file_name;
  linenum_type start_line;
  location_t included_from_loc;
};

// How a macro map keeps its tokens' definition locations (the
// DEFINITION_RUNS of linemap_enter_macro_expansion and of the map).
// Every definition location kept beside its spelling location:
const uint32_t MACRO_MAP_ALL_DEFINITIONS = UINT32_MAX;
// Every definition location the same as its spelling location:
const uint32_t MACRO_MAP_NO_DEFINITIONS = 0;
// Any other value N: the tokens are added in increasing index order, and
// those whose definition location differs from their spelling location
// lie in at most N runs of consecutive tokens sharing one definition
// location (a function-like macro's tokens, a run per parameter use).

struct macro_line_map : line_map
{
  uint32_t num_tokens;
  ident_node *macro;
  // The tokens' locations.  With MACRO_MAP_ALL_DEFINITIONS, per token its
  // spelling location and its location in the definition.  Otherwise the
  // spelling locations, then (unless MACRO_MAP_NO_DEFINITIONS) the number
  // of runs used and room for DEFINITION_RUNS runs (see
  // macro_map_run_entries).
  location_t *macro_locations;
  location_t expansion_point;
  uint32_t definition_runs;
};

// The location where token INDEX of MAP was spelled.
inline location_t
macro_map_spelling (const macro_line_map *map, unsigned index)
{
  return map->macro_locations[map->definition_runs == MACRO_MAP_ALL_DEFINITIONS
                                ? 2 * index
                                : index];
}
// The location of token INDEX of MAP in the macro's definition.
location_t macro_map_definition (const macro_line_map *map, unsigned index);

struct location_span
{
  location_t m_start;
  location_t m_finish;
};

struct adhoc_entry
{
  location_t locus;
  location_span range;
  void *data;
  uint32_t discriminator;
};

// Result of expanding a location (see tovra/input.h).
struct expanded_location
{
  const char *file;
  int line;
  int column;
  void *data;
  bool sysp;
};

typedef void *(*line_map_realloc) (void *, size_t);
typedef size_t (*line_map_round_alloc_size_func) (size_t);

struct maps_info_ordinary
{
  ordinary_line_map *maps;
  uint32_t allocated;
  uint32_t used;
  uint32_t cache;
};

struct maps_info_macro
{
  macro_line_map *maps;
  uint32_t allocated;
  uint32_t used;
  uint32_t cache;
};

// Open-addressed hash of ad-hoc entries.  Slots hold entry index + 1 (0 is
// an empty slot) in their low half, so growing the entry array never leaves
// stale pointers, and the entry's hash in their high half.
struct adhoc_index_table
{
  uint64_t *slots;
  uint32_t size; // power of two
  uint32_t count;
  // An entry whose locus is above that of every entry before it cannot
  // equal any of them: such entries (the tokens of a long unit, once their
  // ranges no longer fit in their locations) skip the slots and are kept
  // in this array instead, as locus << 32 | index, their loci rising.
  uint64_t *ordered;
  uint32_t ordered_used;
  uint32_t ordered_size;
  location_t max_locus; // the highest locus of any entry
};

struct adhoc_table_info
{
  adhoc_index_table *hash;
  adhoc_entry *entries;
  uint32_t used;
  uint32_t allocated;
};

struct line_map_set
{
  maps_info_ordinary ordinary_maps;
  maps_info_macro macro_maps;
  uint32_t include_depth;
  bool trace_includes;
  bool seen_line_directive;
  location_t highest_location;
  location_t highest_line_start;
  uint32_t column_hint;
  line_map_realloc reallocator;
  line_map_round_alloc_size_func round_size_hook;
  adhoc_table_info adhoc_table;
  location_t builtins_location;
  uint32_t default_range_bits;
  uint32_t optimized_range_count;
  uint32_t unoptimized_range_count;
  // The macro maps' location arrays are cut from chunks obtained from the
  // reallocator, chained through their first word (newest first), instead
  // of one block per expansion.
  void *location_chunks;
  location_t *chunk_free;
  size_t chunk_room; // location_t entries left at CHUNK_FREE

  ~line_map_set ();
};

struct line_map_statistics
{
  size_t num_ordinary_maps_allocated;
  size_t num_ordinary_maps_used;
  size_t ordinary_maps_allocated_size;
  size_t ordinary_maps_used_size;
  size_t num_expanded_macros;
  size_t num_macro_tokens;
  size_t num_macro_maps_used;
  size_t macro_maps_allocated_size;
  size_t macro_maps_used_size;
  size_t macro_maps_locations_size;
  size_t duplicated_macro_maps_locations_size;
  size_t adhoc_table_size;
  size_t adhoc_table_entries_used;
};

// Counters of macro expansions and of the tokens they produced, raised by
// the macro expander and read by the statistics.
extern uint32_t expanded_macro_count;
extern uint32_t macro_token_count;

// ---- Set-up ----
void linemap_set_init (line_map_set *set, location_t builtins_location);
// Frees the location arrays of the macro maps, for a host whose
// reallocator is the C library's (or realloc_or_die).
void linemap_free_macro_locations (line_map_set *set);
void linemap_rebuild_adhoc_hash (line_map_set *set);
bool linemap_tracks_macro_expansions_p (const line_map_set *set);

// ---- Kind checks ----
inline bool
linemap_is_macro_map_p (const line_map *map)
{
  return map->start_location > 0x6fffffff;
}
inline const ordinary_line_map *
linemap_check_ordinary (const line_map *map)
{
  tovra_check (map && !linemap_is_macro_map_p (map));
  return static_cast<const ordinary_line_map *> (map);
}
inline ordinary_line_map *
linemap_check_ordinary (line_map *map)
{
  tovra_check (map && !linemap_is_macro_map_p (map));
  return static_cast<ordinary_line_map *> (map);
}
inline const macro_line_map *
linemap_check_macro (const line_map *map)
{
  tovra_check (map && linemap_is_macro_map_p (map));
  return static_cast<const macro_line_map *> (map);
}
inline macro_line_map *
linemap_check_macro (line_map *map)
{
  tovra_check (map && linemap_is_macro_map_p (map));
  return static_cast<macro_line_map *> (map);
}

// ---- Accessors ----
inline uint32_t
LINEMAPS_ORDINARY_USED (const line_map_set *set)
{
  return set->ordinary_maps.used;
}
inline uint32_t
LINEMAPS_MACRO_USED (const line_map_set *set)
{
  return set->macro_maps.used;
}
ordinary_line_map *LINEMAPS_ORDINARY_MAP_AT (const line_map_set *set,
                                             int index);
macro_line_map *LINEMAPS_MACRO_MAP_AT (const line_map_set *set, int index);
inline ordinary_line_map *
LINEMAPS_LAST_ORDINARY_MAP (const line_map_set *set)
{
  return LINEMAPS_ORDINARY_MAP_AT (set, (int) set->ordinary_maps.used - 1);
}
location_t LINEMAPS_MACRO_LOWEST_LOCATION (const line_map_set *set);
inline location_t
MAP_START_LOCATION (const line_map *map)
{
  return map->start_location;
}
inline const char *
ORDINARY_MAP_FILE_NAME (const ordinary_line_map *map)
{
  return map->file_name;
}
inline linenum_type
ORDINARY_MAP_STARTING_LINE_NUMBER (const ordinary_line_map *map)
{
  return map->start_line;
}
inline int
ORDINARY_MAP_NUMBER_OF_COLUMN_BITS (const ordinary_line_map *map)
{
  return map->m_column_and_range_bits - map->m_range_bits;
}
inline bool
MAIN_FILE_P (const ordinary_line_map *map)
{
  return map->included_from_loc == 0;
}
inline linenum_type
SOURCE_LINE (const ordinary_line_map *map, location_t loc)
{
  return ((loc - map->start_location) >> map->m_column_and_range_bits)
         + map->start_line;
}
inline unsigned
SOURCE_COLUMN (const ordinary_line_map *map, location_t loc)
{
  return ((loc - map->start_location)
          & ((1u << map->m_column_and_range_bits) - 1))
         >> map->m_range_bits;
}
inline location_t
linemap_included_from (const ordinary_line_map *map)
{
  return map->included_from_loc;
}
const ordinary_line_map *
linemap_included_from_linemap (const line_map_set *set,
                               const ordinary_line_map *map);
const ordinary_line_map *linemap_includer_map (const line_map_set *set,
                                               const ordinary_line_map *map);
const char *linemap_map_get_macro_name (const macro_line_map *map);

// ---- Writers ----
const ordinary_line_map *linemap_add (line_map_set *set, map_reason reason,
                                      unsigned sysp, const char *file_name,
                                      linenum_type to_line);
location_t linemap_line_start (line_map_set *set, linenum_type to_line,
                               unsigned max_column_hint);
// The location of column TO_COLUMN of the current line.  A column below the
// line's hint fits the current map as it is; any other may need a new map.
location_t linemap_position_for_wide_column (line_map_set *set,
                                             unsigned to_column);
// Column TO_COLUMN of the line starting at LINE_START in MAP, the last
// ordinary map, which the column fits.
inline location_t
linemap_column_of_line (line_map_set *set, const ordinary_line_map *map,
                        location_t line_start, unsigned to_column)
{
  location_t r = line_start + (to_column << map->m_range_bits);
  if (r >= set->highest_location)
    set->highest_location = r;
  return r;
}
inline location_t
linemap_position_for_column (line_map_set *set, unsigned to_column)
{
  if (to_column >= set->column_hint || set->ordinary_maps.used == 0)
    return linemap_position_for_wide_column (set, to_column);
  return linemap_column_of_line (
    set, &set->ordinary_maps.maps[set->ordinary_maps.used - 1],
    set->highest_line_start, to_column);
}
location_t linemap_position_for_line_and_column (line_map_set *set,
                                                 const ordinary_line_map *map,
                                                 linenum_type line,
                                                 unsigned column);
location_t linemap_position_for_loc_and_offset (line_map_set *set,
                                                location_t loc,
                                                unsigned column_offset);
// DEFINITION_RUNS (see MACRO_MAP_ALL_DEFINITIONS) says what the caller
// promises about the locations of the tokens it will add; the map keeps
// only what it cannot derive.
const macro_line_map *linemap_enter_macro_expansion (
  line_map_set *set, ident_node *macro_node, location_t expansion,
  unsigned num_tokens, uint32_t definition_runs = MACRO_MAP_ALL_DEFINITIONS);
// A run of tokens sharing a definition location is the first token, the
// token after the last, and the definition location: three entries, or
// two in a map of at most MACRO_MAP_NARROW_TOKENS tokens, whose first
// entry holds the first token in its low half and the end in its high.
const uint32_t MACRO_MAP_NARROW_TOKENS = 0xffff;
inline size_t
macro_map_run_entries (uint32_t num_tokens)
{
  return num_tokens <= MACRO_MAP_NARROW_TOKENS ? 2 : 3;
}
// The first token and the end of the run at RUN, in a map whose runs take
// SIZE entries; its definition location is RUN[SIZE - 1].
inline uint32_t
macro_map_run_first (const location_t *run, size_t size)
{
  return size == 2 ? run[0] & 0xffff : run[0];
}
inline uint32_t
macro_map_run_end (const location_t *run, size_t size)
{
  return size == 2 ? run[0] >> 16 : run[1];
}
inline void
macro_map_set_run (location_t *run, size_t size, uint32_t first, uint32_t end)
{
  if (size == 2)
    run[0] = first | end << 16;
  else
    {
      run[0] = first;
      run[1] = end;
    }
}

// Records token TOKEN_NO of MAP, spelled at ORIG_LOC and standing at
// ORIG_PARM_REPLACEMENT_LOC in the definition; gives its virtual location.
inline location_t
linemap_add_macro_token (const macro_line_map *map, unsigned token_no,
                         location_t orig_loc,
                         location_t orig_parm_replacement_loc)
{
  tovra_check (linemap_is_macro_map_p (map));
  tovra_check (token_no < map->num_tokens);
  location_t *locations = map->macro_locations;
  switch (map->definition_runs)
    {
    case MACRO_MAP_ALL_DEFINITIONS:
      locations[2 * token_no] = orig_loc;
      locations[2 * token_no + 1] = orig_parm_replacement_loc;
      break;
    case MACRO_MAP_NO_DEFINITIONS:
      tovra_check (orig_loc == orig_parm_replacement_loc);
      locations[token_no] = orig_loc;
      break;
    default:
      {
        locations[token_no] = orig_loc;
        location_t *used = locations + map->num_tokens;
        size_t size = macro_map_run_entries (map->num_tokens);
        location_t *last = *used ? used + 1 + size * (*used - 1) : nullptr;
        // A token right after a run with the same definition location
        // joins it (whatever its spelling location, the answer is right);
        // any other token whose two locations differ starts a run.
        if (last && macro_map_run_end (last, size) == token_no
            && last[size - 1] == orig_parm_replacement_loc)
          macro_map_set_run (last, size, macro_map_run_first (last, size),
                             token_no + 1);
        else if (orig_loc != orig_parm_replacement_loc)
          {
            tovra_check (!last || macro_map_run_end (last, size) <= token_no);
            tovra_check (*used < map->definition_runs);
            location_t *run = used + 1 + size * *used;
            macro_map_set_run (run, size, token_no, token_no + 1);
            run[size - 1] = orig_parm_replacement_loc;
            ++*used;
          }
      }
    }
  return map->start_location + token_no;
}
location_t linemap_enter_module (line_map_set *set, location_t from,
                                 const char *module_name);
void linemap_module_adopt (line_map_set *set, location_t loc, location_t from);
void linemap_module_restore (line_map_set *set, unsigned map_count);
location_t get_or_create_combined_loc (line_map_set *set, location_t locus,
                                       location_span span, void *data,
                                       unsigned discriminator);
// The location of a token read on the current line from START (as
// linemap_position_for_column gave it) to FINISH: the caret at START with
// that range, packed into the location when it fits.
location_t linemap_token_range (line_map_set *set, location_t start,
                                location_t finish);
location_t linemap_make_location (line_map_set *set, location_t caret,
                                  location_t start, location_t finish);
bool linemap_range_packable_p (const line_map_set *set, location_t locus,
                               location_span span, void *data,
                               unsigned discriminator);

// ---- Readers ----
const ordinary_line_map *linemap_ordinary_map_lookup (const line_map_set *set,
                                                      location_t loc);
const line_map *linemap_map_for_location (const line_map_set *set,
                                          location_t loc);
int linemap_macro_map_index (const line_map_set *set, location_t loc);
const macro_line_map *linemap_macro_map_lookup (const line_map_set *set,
                                                location_t loc);
bool linemap_macro_location_p (const line_map_set *set, location_t loc);
location_t get_location_from_adhoc_loc (const line_map_set *set,
                                        location_t loc);
location_span get_range_from_adhoc_loc (const line_map_set *set,
                                        location_t loc);
void *get_data_from_adhoc_loc (const line_map_set *set, location_t loc);
unsigned get_discriminator_from_adhoc_loc (const line_map_set *set,
                                           location_t loc);
unsigned get_location_discriminator (const line_map_set *set, location_t loc);
location_span get_location_span (const line_map_set *set, location_t loc);
location_t get_pure_location (const line_map_set *set, location_t loc);
bool pure_location_p (const line_map_set *set, location_t loc);
location_t linemap_resolve_location (const line_map_set *set, location_t loc,
                                     linemap_resolve_kind kind,
                                     const line_map **map);
location_t linemap_macro_loc_to_exp_point (const line_map_set *set,
                                           location_t loc,
                                           const line_map **map);
location_t linemap_macro_map_loc_to_exp_point (const macro_line_map *map,
                                               location_t loc);
location_t linemap_macro_map_loc_to_def_point (const macro_line_map *map,
                                               location_t loc);
location_t linemap_macro_map_loc_unwind_toward_spelling (
  const line_map_set *set, const macro_line_map *map, location_t loc);
location_t linemap_unwind_toward_expansion (const line_map_set *set,
                                            location_t loc,
                                            const line_map **map);
location_t linemap_unwind_one_expansion (const line_map_set *set,
                                         location_t loc, const line_map **map);
location_t linemap_unwind_to_visible_spelling (const line_map_set *set,
                                               location_t loc,
                                               const line_map **map);
expanded_location linemap_expand_location (const line_map_set *set,
                                           const line_map *map, location_t loc);
bool linemap_system_header_loc_p (const line_map_set *set, location_t loc);
bool linemap_spelled_in_macro_definition_p (const line_map_set *set,
                                            location_t loc);
int linemap_compare_locations (const line_map_set *set, location_t pre,
                               location_t post);
inline bool
linemap_location_before_p (const line_map_set *set, location_t a, location_t b)
{
  return linemap_compare_locations (set, a, b) >= 0;
}
int linemap_expansion_point_line (const line_map_set *set, location_t loc);
const char *linemap_expansion_point_file (const line_map_set *set,
                                          location_t loc);
bool linemap_file_highest_location (const line_map_set *set,
                                    const char *file_name, location_t *loc);
bool linemap_location_from_macro_expansion_p (const line_map_set *set,
                                              location_t loc);

// ---- Statistics and dumps ----
void linemap_get_statistics (const line_map_set *set, line_map_statistics *s);
void linemap_dump_map (FILE *stream, const line_map_set *set, unsigned index,
                       bool is_macro);
void linemap_dump_set (FILE *stream, const line_map_set *set,
                       unsigned num_ordinary, unsigned num_macro);
void linemap_dump_location (const line_map_set *set, location_t loc,
                            FILE *stream);
void linemap_report_unexited_files (const line_map_set *set);

// ---- Shorthands on the process-wide set (line_table, tovra/input.h) ----
extern line_map_set *line_table;
location_t get_start (location_t loc);
location_t get_finish (location_t loc);
bool should_have_column_data_p (location_t loc);

#endif
