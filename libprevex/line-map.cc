// The line-map set: hands out location_t values while files are read and
// decodes them again into maps, lines, columns, ranges and macro
// expansion chains.

#include "line-map.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "vexprep.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif

uint32_t expanded_macro_count;
uint32_t macro_token_count;

static const uint32_t ADHOC_HASH_INITIAL_SIZE = 128;

// ---------------------------------------------------------------------------
// The ad-hoc hash table.  Slots hold entry index + 1.

static uint32_t
adhoc_entry_hash (const adhoc_entry &e)
{
  uint64_t h = e.locus;
  h = h * 0x9e3779b97f4a7c15ull + e.range.m_start;
  h = h * 0x9e3779b97f4a7c15ull + e.range.m_finish;
  h = h * 0x9e3779b97f4a7c15ull + (uint64_t) (uintptr_t) e.data;
  h = h * 0x9e3779b97f4a7c15ull + e.discriminator;
  h ^= h >> 29;
  return (uint32_t) (h ^ (h >> 32));
}

static bool
adhoc_entry_equal (const adhoc_entry &a, const adhoc_entry &b)
{
  return a.locus == b.locus && a.range.m_start == b.range.m_start
         && a.range.m_finish == b.range.m_finish && a.data == b.data
         && a.discriminator == b.discriminator;
}

// Fresh memory costs a page fault at the first touch of each page, which
// on a virtual machine is many times dearer than asking the system to map
// the pages of a range at once.  The arrays that grow with the number of
// expansions are filled soon after they are obtained, so their pages are
// mapped ahead: chunks whole, growing arrays a window at a time.
static const size_t PREFAULT_WINDOW = 256 * 1024;

// Maps the whole pages within BYTES at START where the system offers it;
// where it does not (or refuses), the pages are mapped at first use.
static void
prefault (void *start, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const uintptr_t page = 4096;
  uintptr_t first = ((uintptr_t) start + page - 1) & ~(page - 1);
  uintptr_t end = ((uintptr_t) start + bytes) & ~(page - 1);
  if (end > first)
    (void) madvise ((void *) first, end - first, MADV_POPULATE_WRITE);
#else
  (void) start;
  (void) bytes;
#endif
}

// Maps the window of an array at BASE of CAPACITY bytes that holds byte
// OFFSET.  Kept out of line: it runs once per window, its callers once per
// record.
__attribute__ ((noinline)) static void
prefault_window (void *base, size_t offset, size_t capacity)
{
  size_t window = offset / PREFAULT_WINDOW * PREFAULT_WINDOW;
  size_t end
    = window + PREFAULT_WINDOW < capacity ? window + PREFAULT_WINDOW : capacity;
  prefault ((char *) base + window, end - window);
}

// An array at BASE of CAPACITY bytes now used up to USED bytes, after
// FORMERLY: when its use has entered a new window, that window is mapped.
// The first window is left to be mapped as used, so that small arrays cost
// no more than before.
static inline void
prefault_growth (void *base, size_t formerly, size_t used, size_t capacity)
{
  size_t last = used ? (used - 1) / PREFAULT_WINDOW : 0;
  size_t before = formerly ? (formerly - 1) / PREFAULT_WINDOW : 0;
  if (last != before)
    prefault_window (base, used - 1, capacity);
}

// With the hash kept in the slots, a search reads an entry only when its
// hash is equal, and growing the table reads no entry.
static adhoc_index_table *
adhoc_hash_create (uint32_t size)
{
  adhoc_index_table *t = (adhoc_index_table *) malloc_or_die (sizeof *t);
  t->slots = (uint64_t *) calloc_or_die (size, sizeof (uint64_t));
  t->size = size;
  t->count = 0;
  t->ordered = nullptr;
  t->ordered_used = t->ordered_size = 0;
  t->max_locus = 0;
  return t;
}

static void
adhoc_hash_delete (adhoc_index_table *t)
{
  if (t)
    {
      free (t->slots);
      free (t->ordered);
      free (t);
    }
}

// Puts SLOT (an index plus one and a hash) in T, which has room.
static void
adhoc_hash_place (adhoc_index_table *t, uint64_t slot)
{
  uint32_t mask = t->size - 1;
  uint32_t i = (uint32_t) (slot >> 32) & mask;
  while (t->slots[i])
    i = (i + 1) & mask;
  t->slots[i] = slot;
  t->count++;
}

static void
adhoc_hash_grow (adhoc_index_table *t)
{
  uint64_t *old = t->slots;
  uint32_t old_size = t->size;
  tovra_check (old_size < 0x80000000u);
  t->size = old_size * 2;
  t->slots = (uint64_t *) calloc_or_die (t->size, sizeof (uint64_t));
  // Rehashing touches every page of the new table at once.
  if (t->size * sizeof (uint64_t) >= PREFAULT_WINDOW)
    prefault (t->slots, t->size * sizeof (uint64_t));
  t->count = 0;
  for (uint32_t i = 0; i < old_size; i++)
    if (old[i])
      adhoc_hash_place (t, old[i]);
  free (old);
}

// Records entry INDEX of ENTRIES in T: in the ordered array when its locus
// is above every other, otherwise in the slots.
static void
adhoc_hash_insert (adhoc_index_table *t, const adhoc_entry *entries,
                   uint32_t index)
{
  location_t locus = entries[index].locus;
  if (locus > t->max_locus)
    {
      t->max_locus = locus;
      if (t->ordered_used == t->ordered_size)
        {
          t->ordered_size = t->ordered_size ? 2 * t->ordered_size : 1024;
          t->ordered = (uint64_t *) realloc_or_die (
            t->ordered, t->ordered_size * sizeof (uint64_t));
        }
      t->ordered[t->ordered_used++] = (uint64_t) locus << 32 | index;
      return;
    }
  if ((uint64_t) (t->count + 1) * 4 > (uint64_t) t->size * 3)
    adhoc_hash_grow (t);
  uint64_t hash = adhoc_entry_hash (entries[index]);
  adhoc_hash_place (t, hash << 32 | ((uint64_t) index + 1));
}

// Index of an entry equal to E, or -1.
static int64_t
adhoc_hash_find (const adhoc_index_table *t, const adhoc_entry *entries,
                 const adhoc_entry &e)
{
  if (e.locus > t->max_locus)
    return -1;
  uint32_t mask = t->size - 1;
  uint32_t hash = adhoc_entry_hash (e);
  uint32_t i = hash & mask;
  while (uint64_t slot = t->slots[i])
    {
      uint32_t index = (uint32_t) slot - 1;
      if ((uint32_t) (slot >> 32) == hash
          && adhoc_entry_equal (entries[index], e))
        return index;
      i = (i + 1) & mask;
    }
  // At most one ordered entry has this locus.
  uint32_t low = 0, high = t->ordered_used;
  while (low < high)
    {
      uint32_t middle = low + (high - low) / 2;
      if ((location_t) (t->ordered[middle] >> 32) < e.locus)
        low = middle + 1;
      else
        high = middle;
    }
  if (low < t->ordered_used && (location_t) (t->ordered[low] >> 32) == e.locus)
    {
      uint32_t index = (uint32_t) t->ordered[low];
      if (adhoc_entry_equal (entries[index], e))
        return index;
    }
  return -1;
}

line_map_set::~line_map_set () { adhoc_hash_delete (adhoc_table.hash); }

void
linemap_set_init (line_map_set *set, location_t builtins_location)
{
  memset ((void *) set, 0, sizeof *set);
  set->reallocator = realloc_or_die;
  set->highest_location = RESERVED_LOCATION_COUNT - 1;
  set->highest_line_start = RESERVED_LOCATION_COUNT - 1;
  set->adhoc_table.hash = adhoc_hash_create (ADHOC_HASH_INITIAL_SIZE);
  set->builtins_location = builtins_location;
}

void
linemap_rebuild_adhoc_hash (line_map_set *set)
{
  adhoc_hash_delete (set->adhoc_table.hash);
  set->adhoc_table.hash = adhoc_hash_create (ADHOC_HASH_INITIAL_SIZE);
  for (uint32_t i = 0; i < set->adhoc_table.used; i++)
    adhoc_hash_insert (set->adhoc_table.hash, set->adhoc_table.entries, i);
}

bool
linemap_tracks_macro_expansions_p (const line_map_set *set)
{
  return set->macro_maps.maps != nullptr;
}

// ---------------------------------------------------------------------------
// Accessors.

ordinary_line_map *
LINEMAPS_ORDINARY_MAP_AT (const line_map_set *set, int index)
{
  tovra_check (index >= 0 && (uint32_t) index < set->ordinary_maps.used);
  return &set->ordinary_maps.maps[index];
}

macro_line_map *
LINEMAPS_MACRO_MAP_AT (const line_map_set *set, int index)
{
  tovra_check (index >= 0 && (uint32_t) index < set->macro_maps.used);
  return &set->macro_maps.maps[index];
}

location_t
LINEMAPS_MACRO_LOWEST_LOCATION (const line_map_set *set)
{
  return set->macro_maps.used
           ? set->macro_maps.maps[set->macro_maps.used - 1].start_location
           : MAX_LOCATION_T + 1;
}

static location_t
locus_of (const line_map_set *set, location_t loc)
{
  return IS_ADHOC_LOC (loc) ? get_location_from_adhoc_loc (set, loc) : loc;
}

// A map added after the ordinary location space ran out: it starts at 0
// and holds no location of its own.
static bool
overflow_map_p (const line_map_set *set, const ordinary_line_map *map)
{
  return map->start_location == 0 && map != set->ordinary_maps.maps;
}

// The map that the file of MAP was entered from, found from the order of
// the maps: the map just before the LC_ENTER that began MAP's file, with
// the files entered and left in between skipped.
static const ordinary_line_map *
includer_by_map_order (const line_map_set *set, const ordinary_line_map *map)
{
  uint32_t nested = 0;
  for (const ordinary_line_map *m = map; m > set->ordinary_maps.maps; m--)
    if (m->reason == LC_LEAVE)
      nested++;
    else if (m->reason == LC_ENTER)
      {
        if (nested == 0)
          return m - 1;
        nested--;
      }
  return nullptr;
}

const ordinary_line_map *
linemap_included_from_linemap (const line_map_set *set,
                               const ordinary_line_map *map)
{
  if (map->included_from_loc == 0)
    return nullptr;
  // The maps of files changed after the ordinary space ran out carry no
  // location to look their includer up by; the order of the maps still
  // tells it.
  if (overflow_map_p (set, map))
    return includer_by_map_order (set, map);
  return linemap_ordinary_map_lookup (set, map->included_from_loc);
}

const ordinary_line_map *
linemap_includer_map (const line_map_set *set, const ordinary_line_map *map)
{
  return linemap_included_from_linemap (set, map);
}

const char *
linemap_map_get_macro_name (const macro_line_map *map)
{
  tovra_check (map && linemap_is_macro_map_p (map));
  return map->macro ? map->macro->text : nullptr;
}

// ---------------------------------------------------------------------------
// Map arrays.

// Whether SET's arrays come from the C library's allocator (rather than
// one its client supplied).
static bool
default_allocator (const line_map_set *set)
{
  return !set->reallocator || set->reallocator == realloc_or_die;
}

// BLOCK, holding USED records of RECORD bytes, grown to hold *COUNT.  The
// maps and the ad-hoc entries are searched all over: with the C library's
// allocator in use, they go on large pages, and when a block of *COUNT
// records cannot be had (under an address-space limit, the room an array
// grown ahead of need would reserve), growths ever closer to WANTED are
// tried before giving up; *COUNT receives the number obtained.
static void *
grow_array (line_map_set *set, void *block, uint64_t used, uint64_t *count,
            uint64_t wanted, size_t record)
{
  if (!default_allocator (set))
    return set->reallocator (block, *count * record);
  for (;;)
    {
      void *grown = realloc_large (block, used * record, *count * record);
      if (grown != nullptr)
        return grown;
      if (*count <= wanted)
        report_out_of_memory (*count * record);
      *count = wanted + (*count - wanted) / 2;
    }
}

// How many records of RECORD bytes an array holding CURRENT grows to so as
// to hold WANTED, at most LIMIT (but never fewer than WANTED).  One on large
// pages grows eightfold: each growth copies it, and the room not yet used
// costs nothing, so it is copied seldom, the last time when it holds an
// eighth of what it ends with; the old and the new copy then live side by
// side while it is still small.  Under an address-space limit the room not
// yet used does cost, and the array only doubles.
static uint64_t
grown_count (const line_map_set *set, uint64_t current, uint64_t wanted,
             size_t record, uint64_t limit)
{
  uint64_t count = 2 * (current > wanted ? current : wanted);
  if (default_allocator (set) && current * record > LARGE_PAGE_BYTES / 2
      && !address_space_limited ())
    count *= 4;
  if (count > limit)
    count = limit > wanted ? limit : wanted;
  return count;
}

static inline void *
linemap_allocate_maps (line_map_set *set, bool macro_kind, unsigned n)
{
  size_t record
    = macro_kind ? sizeof (macro_line_map) : sizeof (ordinary_line_map);
  uint32_t *allocated, *used;
  void **maps;
  if (macro_kind)
    {
      allocated = &set->macro_maps.allocated;
      used = &set->macro_maps.used;
      maps = (void **) &set->macro_maps.maps;
    }
  else
    {
      allocated = &set->ordinary_maps.allocated;
      used = &set->ordinary_maps.used;
      maps = (void **) &set->ordinary_maps.maps;
    }
  if (*allocated - *used < n)
    {
      uint64_t wanted = (uint64_t) *used + n;
      uint64_t count = grown_count (set, *allocated ? *allocated : 128, wanted,
                                    record, 0xffffffffu);
      size_t bytes = count * record;
      if (set->round_size_hook)
        bytes = set->round_size_hook (bytes);
      count = bytes / record;
      tovra_check (count >= wanted && count <= 0xffffffffu);
      *maps = grow_array (set, *maps, *used, &count, wanted, record);
      *allocated = (uint32_t) count;
    }
  // Records are zeroed as they are handed out: the room beyond them is
  // never read, and left untouched it costs no memory until it is used
  // (but for the window mapped ahead).
  void *result = (char *) *maps + *used * record;
  prefault_growth (*maps, *used * record, (*used + n) * record,
                   *allocated * record);
  memset (result, 0, n * record);
  *used += n;
  return result;
}

// ---------------------------------------------------------------------------
// Writers.

// Leaving an included file: the map of the includer that MAP returns to;
// with no file named, *TO_FILE, *TO_LINE and *SYSP come from it.
static const ordinary_line_map *
returning_includer (line_map_set *set, const ordinary_line_map *map,
                    const char **to_file, linenum_type *to_line, unsigned *sysp)
{
  const ordinary_line_map *left = map - 1;
  tovra_check_in ("linemap_add", !MAIN_FILE_P (left));
  const ordinary_line_map *from = linemap_included_from_linemap (set, left);
  tovra_check_in ("linemap_add", from != nullptr);
  if (*to_file == nullptr)
    {
      *to_file = from->file_name;
      // After the ordinary space ran out, the includer's maps give no later
      // line: the line stays the last one known.
      if (overflow_map_p (set, from))
        *to_line = from->start_line;
      else if (overflow_map_p (set, from + 1))
        *to_line = SOURCE_LINE (from, set->highest_location);
      else
        *to_line = SOURCE_LINE (from, from[1].start_location);
      *sysp = from->sysp;
    }
  else
    tovra_check_in ("linemap_add",
                    from->file_name && strcmp (from->file_name, *to_file) == 0);
  return from;
}

// The include depth and MAP's included-from location for REASON (FROM is
// the includer returned to on LC_LEAVE).
static void
link_to_includer (line_map_set *set, ordinary_line_map *map, map_reason reason,
                  location_t start_location, const ordinary_line_map *from,
                  const char *to_file)
{
  switch (reason)
    {
    case LC_ENTER:
      if (set->include_depth == 0)
        map->included_from_loc = 0;
      else if (start_location == 0)
        // The ordinary space is used up: the line that included the file
        // has no location of its own (the location of the last line before
        // the map would wrap below 0).  The last ordinary location stands
        // in for it, so that the map is still not taken for a main file;
        // its includer is found from the order of the maps.
        map->included_from_loc = ORDINARY_LOCATION_LIMIT - 1;
      else
        {
          const ordinary_line_map *prev = map - 1;
          unsigned bits = prev->m_column_and_range_bits;
          location_t offset = start_location - 1 - prev->start_location;
          map->included_from_loc
            = prev->start_location + ((offset >> bits) << bits);
        }
      if (set->trace_includes)
        {
          for (uint32_t i = 0; i < set->include_depth; i++)
            putc ('.', stderr);
          fprintf (stderr, " %s\n", to_file);
        }
      set->include_depth++;
      break;
    case LC_RENAME:
      map->included_from_loc
        = set->ordinary_maps.used > 1 ? (map - 1)->included_from_loc : 0;
      break;
    case LC_LEAVE:
      set->include_depth--;
      map->included_from_loc = from->included_from_loc;
      break;
    default:
      break;
    }
}

const ordinary_line_map *
linemap_add (line_map_set *set, map_reason reason, unsigned sysp,
             const char *to_file, linenum_type to_line)
{
  location_t start_location = set->highest_location + 1;
  unsigned range_bits = set->default_range_bits;
  if (start_location <= LINE_MAP_MAX_LOCATION_WITH_COLS - 1)
    start_location = (set->highest_location + (1u << range_bits))
                     & ~((1u << range_bits) - 1);

  uint32_t used = set->ordinary_maps.used;
  tovra_check (!(
    used && start_location < set->ordinary_maps.maps[used - 1].start_location));
  tovra_check (!(reason == LC_RENAME && set->include_depth == 0));
  tovra_check (reason != LC_ENTER_MACRO);

  if (reason == LC_LEAVE)
    {
      tovra_check (used > 0);
      if (MAIN_FILE_P (&set->ordinary_maps.maps[used - 1])
          && to_file == nullptr)
        {
          set->include_depth--;
          return nullptr;
        }
    }

  // The ordinary location space is used up: the map starts at 0 and the set
  // stays in the overflow state.
  bool overflowed = start_location > 0x6fffffff;
  if (overflowed)
    start_location = 0;

  ordinary_line_map *map
    = (ordinary_line_map *) linemap_allocate_maps (set, false, 1);
  map->start_location = start_location;
  map->reason = reason;

  // The empty name is standard input's, except where it is taken as it is:
  // a verbatim rename, and a return to an includer that was renamed so.
  if (to_file && *to_file == '\0' && reason != LC_RENAME_VERBATIM
      && reason != LC_LEAVE)
    to_file = "<stdin>";
  if (reason == LC_RENAME_VERBATIM)
    reason = LC_RENAME;

  const ordinary_line_map *from = nullptr;
  if (reason == LC_LEAVE)
    from = returning_includer (set, map, &to_file, &to_line, &sysp);

  map->sysp = (unsigned char) sysp;
  map->file_name = to_file;
  map->start_line = to_line;
  map->m_column_and_range_bits = 0;
  map->m_range_bits = 0;
  set->ordinary_maps.cache = set->ordinary_maps.used - 1;
  if (overflowed)
    {
      set->highest_location = ORDINARY_LOCATION_LIMIT - 1;
      set->highest_line_start = ORDINARY_LOCATION_LIMIT - 1;
      set->column_hint = 1;
    }
  else
    {
      set->highest_location = start_location;
      set->highest_line_start = start_location;
      set->column_hint = 0;
    }

  link_to_includer (set, map, reason, start_location, from, to_file);
  return map;
}

location_t
linemap_line_start (line_map_set *set, linenum_type to_line,
                    unsigned max_column_hint)
{
  ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (set);
  location_t highest = set->highest_location;
  unsigned c = map->m_column_and_range_bits;
  unsigned r = map->m_range_bits;
  tovra_check (r <= c);
  linenum_type last_line = SOURCE_LINE (map, set->highest_line_start);
  int64_t line_delta = (int64_t) to_line - (int64_t) last_line;
  unsigned column_bits = c - r;
  uint64_t result;
  uint32_t hint;

  if (line_delta < 0 || (line_delta > 10 && line_delta * c > 1000)
      || max_column_hint >= (1u << column_bits)
      || (max_column_hint <= 80 && column_bits >= 10)
      || (highest > 0x50000000 && r > 0)
      || (highest > 0x60000000
          && (set->column_hint != 0 || highest >= 0x6fffffff)))
    {
      unsigned new_column_bits, new_range_bits;
      if (max_column_hint > LINE_MAP_COLUMN_LIMIT || highest > 0x60000000)
        {
          new_column_bits = 0;
          new_range_bits = 0;
          hint = 1;
          // Once the last ordinary location is given out, every later line
          // start is 0: a new map could only start at 0 and would hand out
          // locations that belong to other lines.
          if (highest >= 0x6fffffff)
            goto overflow;
        }
      else
        {
          new_column_bits = 7;
          while (max_column_hint >= (1u << new_column_bits))
            new_column_bits++;
          hint = 1u << new_column_bits;
          new_range_bits = highest <= 0x50000000 ? set->default_range_bits : 0;
        }
      unsigned total = new_column_bits + new_range_bits;
      bool reuse
        = line_delta >= 0 && last_line == map->start_line
          && SOURCE_COLUMN (map, highest) < (1u << new_column_bits)
          && (total == 0
              || ((uint64_t) (to_line - map->start_line) >> (32 - total)) == 0)
          && new_range_bits >= r;
      if (!reuse)
        map = linemap_check_ordinary (const_cast<ordinary_line_map *> (
          linemap_add (set, LC_RENAME, map->sysp, map->file_name, to_line)));
      map->m_column_and_range_bits = (unsigned char) total;
      map->m_range_bits = (unsigned char) new_range_bits;
      result = map->start_location
               + ((uint64_t) (to_line - map->start_line) << total);
    }
  else
    {
      result = set->highest_line_start + ((uint64_t) line_delta << c);
      hint = set->column_hint;
    }

  if (result > 0x6fffffff)
    {
    overflow:
      set->highest_location = 0x6fffffff;
      set->highest_line_start = 0x6fffffff;
      set->column_hint = 1;
      return 0;
    }

  set->highest_line_start = (location_t) result;
  if (result > set->highest_location)
    set->highest_location = (location_t) result;
  set->column_hint = hint;
  tovra_check (result >= LINE_MAP_MAX_LOCATION_WITH_COLS
               || map->m_column_and_range_bits == map->m_range_bits
               || (((location_t) result - map->start_location)
                   & ((1u << map->m_range_bits) - 1))
                    == 0);
  tovra_check (SOURCE_LINE (map, (location_t) result) == to_line);
  return (location_t) result;
}

location_t
linemap_position_for_wide_column (line_map_set *set, unsigned to_column)
{
  location_t r = set->highest_line_start;
  if (to_column >= set->column_hint)
    {
      if (to_column > LINE_MAP_COLUMN_LIMIT
          || r > LINE_MAP_MAX_LOCATION_WITH_COLS)
        return r;
      const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (set);
      // Continue from the line start that the restart hands back: the line
      // may now live in a new map.
      r = linemap_line_start (set, SOURCE_LINE (map, r), to_column + 50);
      if (r == 0)
        return 0;
      map = LINEMAPS_LAST_ORDINARY_MAP (set);
      if (map->m_column_and_range_bits == 0)
        return r;
    }
  return linemap_column_of_line (set, LINEMAPS_LAST_ORDINARY_MAP (set), r,
                                 to_column);
}

location_t
linemap_position_for_line_and_column (line_map_set *set,
                                      const ordinary_line_map *map,
                                      linenum_type line, unsigned column)
{
  tovra_check (map->start_line <= line);
  uint64_t r
    = map->start_location
      + ((uint64_t) (line - map->start_line) << map->m_column_and_range_bits);
  unsigned column_bits = ORDINARY_MAP_NUMBER_OF_COLUMN_BITS (map);
  // A column that does not fit the map's column bits would land on a later
  // line: give the line's own location instead.
  if (column >= (1u << column_bits))
    column = 0;
  if (r <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    r += (uint64_t) column << map->m_range_bits;
  location_t limit = LINEMAPS_MACRO_LOWEST_LOCATION (set);
  if (r >= limit)
    r = limit - 1;
  if (r > set->highest_location)
    set->highest_location = (location_t) r;
  return (location_t) r;
}

location_t
linemap_position_for_loc_and_offset (line_map_set *set, location_t loc,
                                     unsigned column_offset)
{
  loc = locus_of (set, loc);
  if (loc < RESERVED_LOCATION_COUNT || column_offset == 0
      || linemap_macro_location_p (set, loc))
    return loc;

  const line_map *m = nullptr;
  loc = linemap_resolve_location (set, loc, RESOLVE_SPELLING_POINT, &m);
  const ordinary_line_map *map = linemap_check_ordinary (m);
  uint64_t shifted = (uint64_t) column_offset << map->m_range_bits;
  uint64_t target = (uint64_t) loc + shifted;
  if (target > 0xffffffffu || map->start_location >= target)
    return loc;

  linenum_type line = SOURCE_LINE (map, loc);
  unsigned column = SOURCE_COLUMN (map, loc);
  const ordinary_line_map *last = LINEMAPS_LAST_ORDINARY_MAP (set);
  while (map != last && target >= map[1].start_location)
    {
      const ordinary_line_map *next = map + 1;
      if (next->reason != LC_RENAME || !map->file_name || !next->file_name
          || strcmp (map->file_name, next->file_name) != 0
          || next->start_line > line)
        return loc;
      map = next;
    }
  uint64_t new_column = (uint64_t) column + column_offset;
  if (new_column >= (1u << ORDINARY_MAP_NUMBER_OF_COLUMN_BITS (map)))
    return loc;
  location_t r = linemap_position_for_line_and_column (set, map, line,
                                                       (unsigned) new_column);
  tovra_check (r <= set->highest_location);
  tovra_check (linemap_ordinary_map_lookup (set, r) == map);
  return r;
}

// Location arrays come from chunks of this many bytes; an array of more
// than an eighth of one gets a block of its own, chained like a chunk.
// They are written once and mostly read soon after, so unlike the maps
// they stay on ordinary pages, which come zeroed at less cost.
static const size_t LOCATION_CHUNK_BYTES = 256 * 1024;

// A chunk (or a block of its own) of BYTES, its first word linking the
// chunks obtained before.
static location_t *
new_location_chunk (line_map_set *set, size_t bytes)
{
  line_map_realloc reallocator
    = set->reallocator ? set->reallocator : realloc_or_die;
  void **chunk = (void **) reallocator (nullptr, bytes);
  prefault (chunk, bytes);
  *chunk = set->location_chunks;
  set->location_chunks = chunk;
  return (location_t *) (chunk + 1);
}

// Room for ENTRIES locations (not zeroed).
static location_t *
macro_locations_room (line_map_set *set, size_t entries)
{
  size_t bytes = entries * sizeof (location_t);
  if (bytes > LOCATION_CHUNK_BYTES / 8)
    return new_location_chunk (set, sizeof (void *) + bytes);
  if (set->chunk_room < entries)
    {
      set->chunk_free = new_location_chunk (set, LOCATION_CHUNK_BYTES);
      set->chunk_room
        = (LOCATION_CHUNK_BYTES - sizeof (void *)) / sizeof (location_t);
    }
  location_t *result = set->chunk_free;
  set->chunk_free += entries;
  set->chunk_room -= entries;
  return result;
}

void
linemap_free_macro_locations (line_map_set *set)
{
  void *chunk = set->location_chunks;
  while (chunk)
    {
      void *next = *(void **) chunk;
      free (chunk);
      chunk = next;
    }
  set->location_chunks = nullptr;
  set->chunk_free = nullptr;
  set->chunk_room = 0;
}

const macro_line_map *
linemap_enter_macro_expansion (line_map_set *set, ident_node *macro_node,
                               location_t expansion, unsigned num_tokens,
                               uint32_t definition_runs)
{
  location_t lowest = LINEMAPS_MACRO_LOWEST_LOCATION (set);
  if (num_tokens > lowest - ORDINARY_LOCATION_LIMIT)
    return nullptr;
  location_t start = lowest - num_tokens;
  macro_line_map *map = (macro_line_map *) linemap_allocate_maps (set, true, 1);
  map->start_location = start;
  map->macro = macro_node;
  map->num_tokens = num_tokens;
  size_t tokens = num_tokens ? num_tokens : 1;
  size_t entries = tokens;
  if (definition_runs == MACRO_MAP_ALL_DEFINITIONS)
    entries = 2 * tokens;
  else if (definition_runs != MACRO_MAP_NO_DEFINITIONS)
    entries = tokens + 1
              + macro_map_run_entries (num_tokens) * (size_t) definition_runs;
  map->macro_locations = macro_locations_room (set, entries);
  // The runs themselves are written as they are used.
  size_t zeroed = definition_runs == MACRO_MAP_ALL_DEFINITIONS
                    ? entries
                    : tokens + (definition_runs != MACRO_MAP_NO_DEFINITIONS);
  memset (map->macro_locations, 0, zeroed * sizeof (location_t));
  map->expansion_point = expansion;
  map->definition_runs = definition_runs;
  set->macro_maps.cache = set->macro_maps.used - 1;
  return map;
}

location_t
macro_map_definition (const macro_line_map *map, unsigned index)
{
  const location_t *locations = map->macro_locations;
  switch (map->definition_runs)
    {
    case MACRO_MAP_ALL_DEFINITIONS:
      return locations[2 * index + 1];
    case MACRO_MAP_NO_DEFINITIONS:
      return locations[index];
    default:
      {
        // The last run starting at or before INDEX, if any, holds it when
        // INDEX lies before that run's end.
        const location_t *runs = locations + map->num_tokens + 1;
        size_t size = macro_map_run_entries (map->num_tokens);
        uint32_t low = 0, high = runs[-1];
        while (low < high)
          {
            uint32_t middle = low + (high - low) / 2;
            if (macro_map_run_first (runs + size * middle, size) <= index)
              low = middle + 1;
            else
              high = middle;
          }
        if (low > 0)
          {
            const location_t *run = runs + size * (low - 1);
            if (index < macro_map_run_end (run, size))
              return run[size - 1];
          }
        return locations[index];
      }
    }
}

location_t
linemap_enter_module (line_map_set *set, location_t from, const char *name)
{
  const ordinary_line_map *map
    = linemap_check_ordinary (linemap_add (set, LC_MODULE, false, name, 0));
  const_cast<ordinary_line_map *> (map)->included_from_loc = from;
  return linemap_line_start (set, 0, 0);
}

void
linemap_module_adopt (line_map_set *set, location_t loc, location_t from)
{
  const ordinary_line_map *map = linemap_ordinary_map_lookup (set, loc);
  tovra_check (map != nullptr);
  const_cast<ordinary_line_map *> (map)->included_from_loc = from;
}

void
linemap_module_restore (line_map_set *set, unsigned map_count)
{
  tovra_check (map_count != 0 && map_count <= set->ordinary_maps.used);
  uint32_t index = map_count - 1;
  const ordinary_line_map *pre
    = linemap_check_ordinary (LINEMAPS_ORDINARY_MAP_AT (set, (int) index));
  location_t end = index + 1 < set->ordinary_maps.used
                     ? set->ordinary_maps.maps[index + 1].start_location - 1
                     : set->highest_location;
  unsigned bits = pre->m_column_and_range_bits;
  if (end < pre->start_location)
    end = pre->start_location;
  end = pre->start_location + (((end - pre->start_location) >> bits) << bits);
  linenum_type line = SOURCE_LINE (pre, end);
  unsigned sysp = pre->sysp;
  const char *name = pre->file_name;
  location_t included = pre->included_from_loc;
  const ordinary_line_map *post = linemap_check_ordinary (
    linemap_add (set, LC_RENAME_VERBATIM, sysp, name, line));
  const_cast<ordinary_line_map *> (post)->included_from_loc = included;
}

bool
linemap_range_packable_p (const line_map_set *set, location_t locus,
                          location_span span, void *data,
                          unsigned discriminator)
{
  location_t lowest = LINEMAPS_MACRO_LOWEST_LOCATION (set);
  return locus == span.m_start && locus < PACKED_RANGE_LOCATION_LIMIT
         && data == nullptr && span.m_finish >= span.m_start
         && span.m_start >= RESERVED_LOCATION_COUNT && discriminator == 0
         && locus < lowest && span.m_finish < lowest;
}

location_t
get_or_create_combined_loc (line_map_set *set, location_t locus,
                            location_span span, void *data,
                            unsigned discriminator)
{
  if (IS_ADHOC_LOC (locus))
    locus = get_location_from_adhoc_loc (set, locus);
  if (locus == 0 && data == nullptr)
    return 0;
  if (locus >= RESERVED_LOCATION_COUNT && locus < PACKED_RANGE_LOCATION_LIMIT
      && set->ordinary_maps.used)
    tovra_check (pure_location_p (set, locus));

  if (linemap_range_packable_p (set, locus, span, data, discriminator)
      && set->ordinary_maps.used)
    {
      const ordinary_line_map *map = linemap_ordinary_map_lookup (set, locus);
      location_t k = (span.m_finish - span.m_start) >> map->m_range_bits;
      if (k < (1u << map->m_range_bits))
        {
          set->optimized_range_count++;
          return locus | k;
        }
    }

  if (data == nullptr && discriminator == 0)
    {
      if (span.m_start == locus && span.m_finish == locus)
        return locus;
      set->unoptimized_range_count++;
    }

  adhoc_table_info &t = set->adhoc_table;
  if (!t.hash)
    t.hash = adhoc_hash_create (ADHOC_HASH_INITIAL_SIZE);
  adhoc_entry e = {locus, span, data, discriminator};
  int64_t found = adhoc_hash_find (t.hash, t.entries, e);
  if (found >= 0)
    return (location_t) found | 0x80000000u;

  if (t.used == t.allocated)
    {
      // Ad-hoc indexes live in the low 31 bits of a location.
      tovra_check (t.allocated < 0x40000000u);
      uint64_t count = t.allocated
                         ? grown_count (set, t.allocated, t.allocated + 1,
                                        sizeof (adhoc_entry), 0x40000000u)
                         : 128;
      t.entries = (adhoc_entry *) grow_array (
        set, t.entries, t.used, &count, t.allocated + 1, sizeof (adhoc_entry));
      t.allocated = (uint32_t) count;
    }
  tovra_check (t.used < 0x7fffffffu);
  uint32_t index = t.used++;
  prefault_growth (t.entries, index * sizeof (adhoc_entry),
                   t.used * sizeof (adhoc_entry),
                   t.allocated * sizeof (adhoc_entry));
  t.entries[index] = e;
  adhoc_hash_insert (t.hash, t.entries, index);
  return index | 0x80000000u;
}

location_t
linemap_token_range (line_map_set *set, location_t start, location_t finish)
{
  // START and FINISH were just made on the current line: when START lies in
  // the last ordinary map (no map was begun since) its range bits are known
  // without a search.  The maps made once locations have run out start at
  // 0; with those, and whatever the fast path cannot pack, the general
  // route decides.
  uint32_t used = set->ordinary_maps.used;
  if (used)
    {
      const ordinary_line_map *map = &set->ordinary_maps.maps[used - 1];
      unsigned bits = map->m_range_bits;
      if (map->start_location != 0 && start >= map->start_location
          && (start & ((1u << bits) - 1)) == 0
          && start < PACKED_RANGE_LOCATION_LIMIT && finish >= start
          && finish < LINEMAPS_MACRO_LOWEST_LOCATION (set))
        {
          location_t k = (finish - start) >> bits;
          if (k < (1u << bits))
            {
              set->optimized_range_count++;
              return start | k;
            }
        }
    }
  location_span span = {start, finish};
  return get_or_create_combined_loc (set, get_pure_location (set, start), span,
                                     nullptr, 0);
}

location_t
linemap_make_location (line_map_set *set, location_t caret, location_t start,
                       location_t finish)
{
  location_t pure = get_pure_location (set, caret);
  location_span span = {get_location_span (set, start).m_start,
                        get_location_span (set, finish).m_finish};
  return get_or_create_combined_loc (set, pure, span, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Readers.

const ordinary_line_map *
linemap_ordinary_map_lookup (const line_map_set *set, location_t loc)
{
  if (IS_ADHOC_LOC (loc))
    loc = get_location_from_adhoc_loc (set, loc);
  if (set == nullptr || loc < RESERVED_LOCATION_COUNT)
    return nullptr;
  uint32_t used = set->ordinary_maps.used;
  if (used == 0)
    return nullptr;
  const ordinary_line_map *maps = set->ordinary_maps.maps;
  uint32_t mn = set->ordinary_maps.cache;
  tovra_check (mn < used);
  // The maps added after the ordinary space ran out start at 0 and end the
  // array; they hold no location, and searching them would break the
  // order of the starts.  Only the maps before them are searched.
  if (used > 1 && maps[used - 1].start_location == 0)
    {
      uint32_t lo = 1, hi = used - 1;
      while (lo < hi)
        {
          uint32_t md = (lo + hi) / 2;
          if (maps[md].start_location == 0)
            hi = md;
          else
            lo = md + 1;
        }
      used = lo;
      if (mn >= used)
        mn = used - 1;
    }
  uint32_t mx = used;
  if (loc >= maps[mn].start_location)
    {
      if (mn + 1 == mx || loc < maps[mn + 1].start_location)
        return &maps[mn];
    }
  else
    {
      mx = mn;
      mn = 0;
    }
  while (mx - mn > 1)
    {
      uint32_t md = (mn + mx) / 2;
      if (maps[md].start_location > loc)
        mx = md;
      else
        mn = md;
    }
  const_cast<line_map_set *> (set)->ordinary_maps.cache = mn;
  tovra_check (maps[mn].start_location <= loc);
  return &maps[mn];
}

int
linemap_macro_map_index (const line_map_set *set, location_t loc)
{
  uint32_t used = set->macro_maps.used;
  tovra_check (used > 0);
  const macro_line_map *maps = set->macro_maps.maps;
  uint32_t cache = set->macro_maps.cache;
  tovra_check (cache < used);
  const macro_line_map *cached = &maps[cache];
  if (loc >= cached->start_location
      && (uint64_t) loc
           < (uint64_t) cached->start_location + cached->num_tokens)
    return (int) cache;
  uint32_t mn, mx;
  if (loc > cached->start_location)
    {
      mn = 0;
      mx = cache ? cache - 1 : 0;
    }
  else
    {
      mn = cache;
      mx = used;
    }
  while (mn < mx)
    {
      uint32_t md = (mx + mn) / 2;
      if (maps[md].start_location > loc)
        mn = md + 1;
      else
        mx = md;
    }
  if (mx >= used)
    mx = used - 1;
  const_cast<line_map_set *> (set)->macro_maps.cache = mx;
  return (int) mx;
}

const macro_line_map *
linemap_macro_map_lookup (const line_map_set *set, location_t loc)
{
  loc = locus_of (set, loc);
  if (set == nullptr || loc < RESERVED_LOCATION_COUNT)
    return nullptr;
  int index = linemap_macro_map_index (set, loc);
  const macro_line_map *map = &set->macro_maps.maps[index];
  tovra_check (map->start_location <= loc
               && (uint64_t) loc
                    < (uint64_t) map->start_location + map->num_tokens);
  return map;
}

bool
linemap_macro_location_p (const line_map_set *set, location_t loc)
{
  loc = locus_of (set, loc);
  return set->macro_maps.used && loc >= LINEMAPS_MACRO_LOWEST_LOCATION (set)
         && loc <= MAX_LOCATION_T;
}

bool
linemap_location_from_macro_expansion_p (const line_map_set *set,
                                         location_t loc)
{
  return linemap_macro_location_p (set, loc);
}

const line_map *
linemap_map_for_location (const line_map_set *set, location_t loc)
{
  if (set == nullptr)
    return nullptr;
  loc = locus_of (set, loc);
  if (loc < RESERVED_LOCATION_COUNT)
    return nullptr;
  if (linemap_macro_location_p (set, loc))
    return linemap_macro_map_lookup (set, loc);
  return linemap_ordinary_map_lookup (set, loc);
}

static const adhoc_entry &
adhoc_entry_of (const line_map_set *set, location_t loc)
{
  tovra_check (IS_ADHOC_LOC (loc));
  uint32_t index = loc & 0x7fffffffu;
  tovra_check (index < set->adhoc_table.used);
  return set->adhoc_table.entries[index];
}

location_t
get_location_from_adhoc_loc (const line_map_set *set, location_t loc)
{
  return adhoc_entry_of (set, loc).locus;
}

location_span
get_range_from_adhoc_loc (const line_map_set *set, location_t loc)
{
  return adhoc_entry_of (set, loc).range;
}

void *
get_data_from_adhoc_loc (const line_map_set *set, location_t loc)
{
  return adhoc_entry_of (set, loc).data;
}

unsigned
get_discriminator_from_adhoc_loc (const line_map_set *set, location_t loc)
{
  return adhoc_entry_of (set, loc).discriminator;
}

unsigned
get_location_discriminator (const line_map_set *set, location_t loc)
{
  return IS_ADHOC_LOC (loc) ? get_discriminator_from_adhoc_loc (set, loc) : 0;
}

location_span
get_location_span (const line_map_set *set, location_t loc)
{
  if (IS_ADHOC_LOC (loc))
    return get_range_from_adhoc_loc (set, loc);
  if (loc < RESERVED_LOCATION_COUNT || loc > PACKED_RANGE_LOCATION_LIMIT
      || linemap_macro_location_p (set, loc))
    return {loc, loc};
  const ordinary_line_map *map
    = linemap_check_ordinary (linemap_ordinary_map_lookup (set, loc));
  location_t k = loc & ((1u << map->m_range_bits) - 1);
  location_t start = loc - k;
  return {start, start + (k << map->m_range_bits)};
}

bool
pure_location_p (const line_map_set *set, location_t loc)
{
  if (IS_ADHOC_LOC (loc))
    return false;
  const line_map *map = linemap_map_for_location (set, loc);
  if (map == nullptr)
    return true;
  const ordinary_line_map *ord = linemap_check_ordinary (map);
  return (loc & ((1u << ord->m_range_bits) - 1)) == 0;
}

location_t
get_pure_location (const line_map_set *set, location_t loc)
{
  if (IS_ADHOC_LOC (loc))
    return get_location_from_adhoc_loc (set, loc);
  if (loc < RESERVED_LOCATION_COUNT || linemap_macro_location_p (set, loc))
    return loc;
  const ordinary_line_map *map = linemap_ordinary_map_lookup (set, loc);
  if (map == nullptr)
    return loc;
  return loc & ~((1u << map->m_range_bits) - 1);
}

location_t
linemap_macro_map_loc_to_exp_point (const macro_line_map *map, location_t loc)
{
  tovra_check (linemap_is_macro_map_p (map));
  tovra_check (!IS_ADHOC_LOC (loc) && loc >= RESERVED_LOCATION_COUNT);
  tovra_check (loc >= map->start_location
               && (uint64_t) loc
                    < (uint64_t) map->start_location + map->num_tokens);
  return map->expansion_point;
}

location_t
linemap_macro_map_loc_to_def_point (const macro_line_map *map, location_t loc)
{
  tovra_check (linemap_is_macro_map_p (map));
  tovra_check (!IS_ADHOC_LOC (loc) && loc >= RESERVED_LOCATION_COUNT);
  tovra_check (loc >= map->start_location
               && (uint64_t) loc
                    < (uint64_t) map->start_location + map->num_tokens);
  return macro_map_definition (map, loc - map->start_location);
}

location_t
linemap_macro_map_loc_unwind_toward_spelling (const line_map_set *,
                                              const macro_line_map *map,
                                              location_t loc)
{
  tovra_check (linemap_is_macro_map_p (map));
  tovra_check (!IS_ADHOC_LOC (loc) && loc >= RESERVED_LOCATION_COUNT);
  tovra_check (loc >= map->start_location
               && (uint64_t) loc
                    < (uint64_t) map->start_location + map->num_tokens);
  return macro_map_spelling (map, loc - map->start_location);
}

location_t
linemap_macro_loc_to_exp_point (const line_map_set *set, location_t loc,
                                const line_map **map_out)
{
  loc = locus_of (set, loc);
  const line_map *map;
  for (;;)
    {
      map = linemap_map_for_location (set, loc);
      if (map == nullptr || !linemap_is_macro_map_p (map))
        break;
      loc = linemap_macro_map_loc_to_exp_point (linemap_check_macro (map), loc);
      loc = locus_of (set, loc);
    }
  if (map)
    linemap_check_ordinary (map);
  if (map_out)
    *map_out = map;
  return loc;
}

static location_t
linemap_macro_loc_to_spelling_point (const line_map_set *set, location_t loc,
                                     const line_map **map_out)
{
  const line_map *map;
  for (;;)
    {
      location_t locus = locus_of (set, loc);
      map = linemap_map_for_location (set, locus);
      if (map == nullptr || !linemap_is_macro_map_p (map))
        break;
      loc = linemap_macro_map_loc_unwind_toward_spelling (
        set, linemap_check_macro (map), locus);
    }
  if (map_out)
    *map_out = map;
  return loc;
}

static location_t
linemap_macro_loc_to_def_point (const line_map_set *set, location_t loc,
                                const line_map **map_out)
{
  const line_map *map;
  for (;;)
    {
      location_t locus = locus_of (set, loc);
      map = linemap_map_for_location (set, locus);
      if (map == nullptr || !linemap_is_macro_map_p (map))
        break;
      loc
        = linemap_macro_map_loc_to_def_point (linemap_check_macro (map), locus);
    }
  if (map_out)
    *map_out = map;
  return loc;
}

location_t
linemap_resolve_location (const line_map_set *set, location_t loc,
                          linemap_resolve_kind kind, const line_map **map)
{
  location_t locus = locus_of (set, loc);
  if (locus < RESERVED_LOCATION_COUNT)
    {
      if (map)
        *map = nullptr;
      return loc;
    }
  switch (kind)
    {
    case RESOLVE_EXPANSION_POINT:
      return linemap_macro_loc_to_exp_point (set, loc, map);
    case RESOLVE_SPELLING_POINT:
      return linemap_macro_loc_to_spelling_point (set, loc, map);
    case RESOLVE_DEFINITION_POINT:
      return linemap_macro_loc_to_def_point (set, loc, map);
    }
  tovra_unreachable ();
}

location_t
linemap_unwind_one_expansion (const line_map_set *set, location_t loc,
                              const line_map **map)
{
  const macro_line_map *macro_map = linemap_check_macro (*map);
  location_t spelling = linemap_macro_map_loc_unwind_toward_spelling (
    set, macro_map, locus_of (set, loc));
  const line_map *spelling_map = linemap_map_for_location (set, spelling);
  if (spelling_map && linemap_is_macro_map_p (spelling_map))
    {
      *map = spelling_map;
      return spelling;
    }
  location_t result = macro_map->expansion_point;
  *map = linemap_map_for_location (set, result);
  return result;
}

location_t
linemap_unwind_toward_expansion (const line_map_set *set, location_t loc,
                                 const line_map **map)
{
  return linemap_unwind_one_expansion (set, loc, map);
}

static bool
spelling_hidden_p (const line_map_set *set, location_t loc)
{
  location_t spelling
    = linemap_resolve_location (set, loc, RESOLVE_SPELLING_POINT, nullptr);
  return locus_of (set, spelling) < RESERVED_LOCATION_COUNT
         || linemap_system_header_loc_p (set, spelling);
}

location_t
linemap_unwind_to_visible_spelling (const line_map_set *set, location_t loc,
                                    const line_map **map_out)
{
  const line_map *map = linemap_map_for_location (set, loc);
  if (map == nullptr || !linemap_is_macro_map_p (map)
      || !spelling_hidden_p (set, loc))
    {
      if (map_out)
        *map_out = map;
      return loc;
    }
  for (;;)
    {
      loc = linemap_unwind_one_expansion (set, loc, &map);
      if (map == nullptr || !linemap_is_macro_map_p (map)
          || !spelling_hidden_p (set, loc))
        break;
    }
  if (map_out)
    *map_out = map;
  return loc;
}

expanded_location
linemap_expand_location (const line_map_set *set, const line_map *map,
                         location_t loc)
{
  expanded_location xloc = {};
  if (IS_ADHOC_LOC (loc))
    {
      xloc.data = get_data_from_adhoc_loc (set, loc);
      loc = get_location_from_adhoc_loc (set, loc);
    }
  if (loc < RESERVED_LOCATION_COUNT)
    return xloc;
  tovra_check (map != nullptr && !linemap_is_macro_map_p (map));
  tovra_check (!linemap_macro_location_p (set, loc));
  const ordinary_line_map *ord = static_cast<const ordinary_line_map *> (map);
  xloc.file = ord->file_name;
  xloc.line = (int) SOURCE_LINE (ord, loc);
  xloc.column = (int) SOURCE_COLUMN (ord, loc);
  xloc.sysp = ord->sysp != 0;
  return xloc;
}

bool
linemap_system_header_loc_p (const line_map_set *set, location_t loc)
{
  loc = locus_of (set, loc);
  if (loc < RESERVED_LOCATION_COUNT)
    return false;
  if (linemap_macro_location_p (set, loc))
    {
      const macro_line_map *map = linemap_macro_map_lookup (set, loc);
      location_t spelling
        = linemap_macro_map_loc_unwind_toward_spelling (set, map, loc);
      if (locus_of (set, spelling) >= RESERVED_LOCATION_COUNT)
        return linemap_system_header_loc_p (set, spelling);
      return linemap_system_header_loc_p (set, map->expansion_point);
    }
  const ordinary_line_map *map = linemap_ordinary_map_lookup (set, loc);
  return map && map->sysp != 0;
}

bool
linemap_spelled_in_macro_definition_p (const line_map_set *set, location_t loc)
{
  loc = locus_of (set, loc);
  if (!linemap_macro_location_p (set, loc))
    return false;
  for (;;)
    {
      const macro_line_map *map = linemap_macro_map_lookup (set, loc);
      location_t spelling
        = linemap_macro_map_loc_unwind_toward_spelling (set, map, loc);
      if (linemap_macro_location_p (set, spelling))
        {
          loc = locus_of (set, spelling);
          continue;
        }
      return spelling == linemap_macro_map_loc_to_def_point (map, loc);
    }
}

// Walk two macro locations toward their expansion points until both lie in
// one macro map.
static bool
linemap_common_macro_map (const line_map_set *set, location_t *l0,
                          location_t *l1)
{
  for (;;)
    {
      const line_map *m0 = linemap_map_for_location (set, *l0);
      const line_map *m1 = linemap_map_for_location (set, *l1);
      if (!m0 || !m1 || !linemap_is_macro_map_p (m0)
          || !linemap_is_macro_map_p (m1))
        return false;
      if (m0 == m1)
        return true;
      if (m0->start_location < m1->start_location)
        *l0 = locus_of (set, linemap_check_macro (m0)->expansion_point);
      else
        *l1 = locus_of (set, linemap_check_macro (m1)->expansion_point);
    }
}

int
linemap_compare_locations (const line_map_set *set, location_t pre,
                           location_t post)
{
  pre = locus_of (set, pre);
  post = locus_of (set, post);
  if (pre == post)
    return 0;
  location_t l0 = pre, l1 = post;
  bool pre_virtual = linemap_macro_location_p (set, pre);
  bool post_virtual = linemap_macro_location_p (set, post);
  if (pre_virtual)
    pre = linemap_resolve_location (set, pre, RESOLVE_EXPANSION_POINT, nullptr);
  if (post_virtual)
    post
      = linemap_resolve_location (set, post, RESOLVE_EXPANSION_POINT, nullptr);
  if (pre_virtual && post_virtual && pre == post)
    {
      if (linemap_common_macro_map (set, &l0, &l1))
        return (int) (l1 - l0);
      tovra_check (pre > LINE_MAP_MAX_LOCATION_WITH_COLS);
    }
  return (int) (post - pre);
}

int
linemap_expansion_point_line (const line_map_set *set, location_t loc)
{
  if (locus_of (set, loc) < RESERVED_LOCATION_COUNT)
    return 0;
  const line_map *map = nullptr;
  loc = linemap_resolve_location (set, loc, RESOLVE_EXPANSION_POINT, &map);
  return linemap_expand_location (set, map, loc).line;
}

const char *
linemap_expansion_point_file (const line_map_set *set, location_t loc)
{
  if (locus_of (set, loc) < RESERVED_LOCATION_COUNT)
    return nullptr;
  const line_map *map = nullptr;
  loc = linemap_resolve_location (set, loc, RESOLVE_EXPANSION_POINT, &map);
  return linemap_expand_location (set, map, loc).file;
}

bool
linemap_file_highest_location (const line_map_set *set, const char *file_name,
                               location_t *loc)
{
  if (set == nullptr || file_name == nullptr)
    return false;
  for (uint32_t i = set->ordinary_maps.used; i-- > 0;)
    {
      const ordinary_line_map *map = &set->ordinary_maps.maps[i];
      // Maps added after the ordinary space ran out hold no location; the
      // last map before them runs to the highest location.
      if (overflow_map_p (set, map))
        continue;
      if (map->file_name && strcmp (map->file_name, file_name) == 0)
        {
          if (i + 1 == set->ordinary_maps.used || overflow_map_p (set, map + 1))
            *loc = set->highest_location;
          else
            *loc = set->ordinary_maps.maps[i + 1].start_location - 1;
          return true;
        }
    }
  return false;
}

// ---------------------------------------------------------------------------
// Statistics and dumps.

void
linemap_get_statistics (const line_map_set *set, line_map_statistics *s)
{
  size_t macro_locations_size = 0, duplicated = 0;
  for (uint32_t i = 0; i < set->macro_maps.used; i++)
    {
      const macro_line_map *map = &set->macro_maps.maps[i];
      tovra_check (linemap_is_macro_map_p (map));
      for (uint32_t t = 0; t < map->num_tokens; t++)
        {
          macro_locations_size += 2 * sizeof (location_t);
          if (macro_map_spelling (map, t) == macro_map_definition (map, t))
            duplicated += sizeof (location_t);
        }
    }
  s->num_ordinary_maps_allocated = set->ordinary_maps.allocated;
  s->num_ordinary_maps_used = set->ordinary_maps.used;
  s->ordinary_maps_allocated_size
    = set->ordinary_maps.allocated * sizeof (ordinary_line_map);
  s->ordinary_maps_used_size
    = set->ordinary_maps.used * sizeof (ordinary_line_map);
  s->num_expanded_macros = expanded_macro_count;
  s->num_macro_tokens = macro_token_count;
  s->num_macro_maps_used = set->macro_maps.used;
  s->macro_maps_allocated_size
    = set->macro_maps.allocated * sizeof (macro_line_map);
  s->macro_maps_used_size = set->macro_maps.used * sizeof (macro_line_map);
  s->macro_maps_locations_size = macro_locations_size;
  s->duplicated_macro_maps_locations_size = duplicated;
  s->adhoc_table_size = set->adhoc_table.allocated * sizeof (adhoc_entry);
  s->adhoc_table_entries_used = set->adhoc_table.used;
}

static const char *const reason_names[]
  = {"LC_ENTER",           "LC_LEAVE",       "LC_RENAME",
     "LC_RENAME_VERBATIM", "LC_ENTER_MACRO", "LC_MODULE"};

void
linemap_dump_map (FILE *stream, const line_map_set *set, unsigned index,
                  bool is_macro)
{
  if (stream == nullptr)
    stream = stderr;
  if (!is_macro)
    {
      const ordinary_line_map *map
        = LINEMAPS_ORDINARY_MAP_AT (set, (int) index);
      const char *reason
        = map->reason <= LC_MODULE ? reason_names[map->reason] : "???";
      fprintf (stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n",
               index, (const void *) map, map->start_location, reason,
               map->sysp ? "yes" : "no");
      const ordinary_line_map *includer = linemap_includer_map (set, map);
      fprintf (stream, "File: %s:%d\n",
               map->file_name ? map->file_name : "(null)",
               (int) map->start_line);
      fprintf (stream, "Included from: [%d] %s\n",
               includer ? (int) (includer - set->ordinary_maps.maps) : -1,
               includer ? (includer->file_name ? includer->file_name : "(null)")
                        : "None");
    }
  else
    {
      const macro_line_map *map = LINEMAPS_MACRO_MAP_AT (set, (int) index);
      fprintf (stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n",
               index, (const void *) map, map->start_location, "LC_ENTER_MACRO",
               "no");
      const char *name = linemap_map_get_macro_name (map);
      fprintf (stream, "Macro: %s (%u tokens)\n", name ? name : "(null)",
               map->num_tokens);
    }
  fprintf (stream, "\n");
}

void
linemap_dump_set (FILE *stream, const line_map_set *set, unsigned num_ordinary,
                  unsigned num_macro)
{
  if (set == nullptr)
    return;
  if (stream == nullptr)
    stream = stderr;
  fprintf (stream, "# of ordinary maps:  %d\n", (int) set->ordinary_maps.used);
  fprintf (stream, "# of macro maps:     %d\n", (int) set->macro_maps.used);
  fprintf (stream, "Include stack depth: %d\n", (int) set->include_depth);
  fprintf (stream, "Highest location:    %u\n", set->highest_location);
  if (num_ordinary)
    {
      fprintf (stream, "\nOrdinary line maps\n");
      for (unsigned i = 0; i < num_ordinary && i < set->ordinary_maps.used; i++)
        linemap_dump_map (stream, set, i, false);
      fprintf (stream, "\n");
    }
  if (num_macro)
    {
      fprintf (stream, "\nMacro line maps\n");
      for (unsigned i = 0; i < num_macro && i < set->macro_maps.used; i++)
        linemap_dump_map (stream, set, i, true);
      fprintf (stream, "\n");
    }
}

void
linemap_dump_location (const line_map_set *set, location_t loc, FILE *stream)
{
  location_t locus = locus_of (set, loc);
  if (locus == 0)
    return;
  if (stream == nullptr)
    stream = stderr;
  const line_map *map = nullptr;
  location_t resolved
    = linemap_resolve_location (set, locus, RESOLVE_DEFINITION_POINT, &map);
  resolved = locus_of (set, resolved);
  const char *path = "", *from = "";
  int l = -1, c = -1, s = -1, e = -1;
  if (map == nullptr)
    tovra_check (resolved < RESERVED_LOCATION_COUNT);
  else
    {
      const ordinary_line_map *ord = linemap_check_ordinary (map);
      path = ord->file_name ? ord->file_name : "";
      e = resolved != locus;
      if (e)
        from = "N/A";
      else
        {
          const ordinary_line_map *includer = linemap_includer_map (set, ord);
          from
            = includer && includer->file_name ? includer->file_name : "<NULL>";
        }
      l = (int) SOURCE_LINE (ord, resolved);
      c = (int) SOURCE_COLUMN (ord, resolved);
      s = ord->sysp != 0;
    }
  fprintf (stream, "{P:%s;F:%s;L:%d;C:%d;S:%d;M:%p;E:%d,LOC:%d,R:%d}", path,
           from, l, c, s, (const void *) map, e, (int) locus, (int) resolved);
}

void
linemap_report_unexited_files (const line_map_set *set)
{
  if (set->ordinary_maps.used == 0)
    return;
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (set);
  while (map && !MAIN_FILE_P (map))
    {
      fprintf (stderr, "line-map: file \"%s\" entered but not left\n",
               map->file_name ? map->file_name : "");
      map = linemap_includer_map (set, map);
    }
}

// ---------------------------------------------------------------------------
// Shorthands on the process-wide set.

location_t
get_start (location_t loc)
{
  return get_location_span (line_table, loc).m_start;
}

location_t
get_finish (location_t loc)
{
  return get_location_span (line_table, loc).m_finish;
}

bool
should_have_column_data_p (location_t loc)
{
  if (IS_ADHOC_LOC (loc))
    loc = get_location_from_adhoc_loc (line_table, loc);
  return loc <= LINE_MAP_MAX_LOCATION_WITH_COLS;
}
