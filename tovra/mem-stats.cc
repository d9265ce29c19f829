// Memory-use records by allocation site and their statistics table.

#include "tovra/mem-stats.h"

#include <cstdlib>
#include <cstring>

#include "tovra/sort.h"
#include "tovra/vec.h"

// Indexed by mem_alloc_origin; dump uses these names as table titles.
const char *const mem_alloc_origin_names[MEM_ALLOC_ORIGIN_COUNT] = {
  "Hash tables", "Hash maps",   "Hash sets",       "Heap vectors",
  "Bitmaps",     "HYRB memory", "Allocation pool",
};

hashval_t
alloc_location_hash_traits::hash (alloc_location *const &l)
{
  // The hash covers the pointer values of filename and function, not their text, and equal
  // compares them the same way, so two sites match only when they share the same string pointers;
  // origin and hyrb take no part in either.
  hashval_t h = buffer_hash (&l->filename, sizeof l->filename, 0);
  h = buffer_hash (&l->function, sizeof l->function, h);
  return buffer_hash (&l->line, sizeof l->line, h);
}

bool
alloc_location_hash_traits::equal (alloc_location *const &a,
                                   alloc_location *const &b)
{
  return a->filename == b->filename && a->function == b->function
         && a->line == b->line;
}

mem_stats_registry::mem_stats_registry ()
    : m_locations (13), m_blocks (13), m_objects (13)
{
}

mem_stats_registry::~mem_stats_registry ()
{
  // Only m_locations frees records, because the m_blocks values point at the same records.
  for (auto &e : m_locations)
    {
      free (e.m_key);
      free (e.m_value);
    }
}

usage_record *
mem_stats_registry::register_descriptor (const void *block,
                                         mem_alloc_origin origin, bool hyrb,
                                         const char *filename, int line,
                                         const char *function)
{
  // Looked up through a stack key; on a miss the key is copied to the heap so the map can keep it.
  alloc_location key = {filename, function, line, origin, hyrb};
  usage_record **slot = m_locations.get (&key);
  usage_record *u;
  if (slot)
    {
      u = *slot;
      u->instances++;
    }
  else
    {
      alloc_location *l
        = static_cast<alloc_location *> (malloc_or_die (sizeof *l));
      *l = key;
      // calloc zeroes every counter, so a new site starts with nothing allocated.
      u = static_cast<usage_record *> (calloc_or_die (1, sizeof *u));
      u->instances = 1;
      m_locations.put (l, u);
    }
  // Every registered block maps to its site's shared record, which release_overhead later finds by
  // block.
  m_blocks.put (block, u);
  return u;
}

usage_record *
mem_stats_registry::find (const void *block)
{
  usage_record **u = m_blocks.get (block);
  return u ? *u : nullptr;
}

void
mem_stats_registry::register_overhead (usage_record *u, size_t count,
                                       size_t element_size)
{
  // For example, count 4 with element size 8 adds 32 bytes, one time and 4 items; the peaks keep
  // the high-water marks, and element_size keeps the latest size.
  u->allocated += count * element_size;
  u->times++;
  u->items += count;
  if (u->peak < u->allocated)
    u->peak = u->allocated;
  if (u->peak_items < u->items)
    u->peak_items = u->items;
  u->element_size = element_size;
}

void
mem_stats_registry::release_overhead (const void *block, size_t size,
                                      size_t count, bool forget,
                                      mem_alloc_origin origin,
                                      const char *filename, int line,
                                      const char *function)
{
  usage_record *u = find (block);
  // A block never registered is attached to its site's record, which is made new when the site has
  // none.
  if (!u)
    u = register_descriptor (block, origin, false, filename, line, function);
  tovra_check (u->allocated >= size);
  u->allocated -= size;
  // Forgetting drops only the block mapping; the site's record stays for the statistics.
  if (forget)
    m_blocks.remove (block);
  // Never below zero, whatever the caller's counts.
  u->items -= count < u->items ? count : u->items;
}

namespace
{

struct usage_pair
{
  const alloc_location *location;
  const usage_record *usage;
};

// Larger allocation first, then larger peak, then more allocations.
int
compare_usage (const void *a, const void *b)
{
  const usage_record *x = static_cast<const usage_pair *> (a)->usage;
  const usage_record *y = static_cast<const usage_pair *> (b)->usage;
  if (x->allocated != y->allocated)
    return x->allocated > y->allocated ? -1 : 1;
  if (x->peak != y->peak)
    return x->peak > y->peak ? -1 : 1;
  if (x->times != y->times)
    return x->times > y->times ? -1 : 1;
  return 0;
}

// Large values print in kilobytes or megabytes.
unsigned long
scaled (size_t v)
{
  // Below 10240 values print raw, up to 10485759 in kilobytes, and above that in megabytes: 20000
  // gives 19, and 20000000 gives 19.
  if (v < 10240)
    return v;
  if (v > 10485759)
    return v >> 20;
  return v >> 10;
}

char
scale_suffix (size_t v)
{
  if (v < 10240)
    return ' ';
  // The suffix follows the same ranges as scaled.
  return v > 10485759 ? 'M' : 'k';
}

double
percent (size_t part, size_t total)
{
  // A zero total gives 0% instead of dividing by zero.
  return total ? part * 100.0 / total : 0.0;
}

void
dash_line (FILE *stream)
{
  for (int i = 0; i < 140; i++)
    fputc ('-', stream);
  fputc ('\n', stream);
}

void
header (FILE *stream, const char *name)
{
  fprintf (stream, "%-48s %10s%11s%16s%10s%17s%11s\n", name, "sizeof(T)",
           "Leak", "Peak", "Times", "Leak items", "Peak items");
}

void
dump_usage_line (FILE *stream, const usage_pair &p, size_t total_allocated,
                 size_t total_times)
{
  const alloc_location *l = p.location;
  const usage_record *u = p.usage;
  // The file name from the last "tovra/" on.
  const char *file = l->filename ? l->filename : "";
  // Each later match replaces the earlier one, so "x/tovra/a/tovra/b.cc" gives "b.cc".
  for (const char *s = strstr (file, "tovra/"); s; s = strstr (s + 1, "tovra/"))
    file = s + 6;
  // The text is cut to 48 characters, the width of the first column.
  char where[49];
  snprintf (where, sizeof where, "%s:%i (%s)", file, l->line,
            l->function ? l->function : "");
  fprintf (
    stream, "%-48s %10lu%10lu%c:%4.1f%%%9lu%c%10lu:%4.1f%%%10lu%c%10lu%c\n",
    where, (unsigned long) u->element_size, scaled (u->allocated),
    scale_suffix (u->allocated), percent (u->allocated, total_allocated),
    scaled (u->peak), scale_suffix (u->peak), (unsigned long) u->times,
    percent (u->times, total_times), scaled (u->items), scale_suffix (u->items),
    scaled (u->peak_items), scale_suffix (u->peak_items));
}

} // namespace

void
mem_stats_registry::dump (mem_alloc_origin origin, FILE *stream)
{
  fputc ('\n', stream);

  vec<usage_pair> list;
  size_t total_allocated = 0, total_times = 0, total_items = 0;
  for (auto &e : m_locations)
    if (e.m_key->origin == origin)
      {
        list.safe_push (usage_pair{e.m_key, e.m_value});
        total_allocated += e.m_value->allocated;
        total_times += e.m_value->times;
        total_items += e.m_value->items;
      }
  list.qsort (compare_usage);

  const char *name = mem_alloc_origin_names[origin];
  dash_line (stream);
  header (stream, name);
  dash_line (stream);
  // The list is sorted largest first and printed from its end, so the largest entry comes last,
  // just above the totals.
  for (unsigned i = list.length (); i-- > 0;)
    dump_usage_line (stream, list[i], total_allocated, total_times);
  dash_line (stream);
  header (stream, name);
  dash_line (stream);
  // The Total row omits the element size and the percentages and puts the item total under Leak
  // items.
  fprintf (stream, "%s%64lu%c%25lu%c%16lu%c\n", "Total",
           scaled (total_allocated), scale_suffix (total_allocated),
           scaled (total_times), scale_suffix (total_times),
           scaled (total_items), scale_suffix (total_items));
  dash_line (stream);
  fputc ('\n', stream);
  list.release ();
}

mem_stats_registry *vec_stats_registry;

namespace
{

void
vec_stats_registry_release ()
{
  delete vec_stats_registry;
  vec_stats_registry = nullptr;
}

// Made before main; freed at exit.
struct vec_stats_registry_init
{
  vec_stats_registry_init ()
  {
    // vec_registry may already have made the registry when another initialiser ran first; atexit
    // then frees whichever registry exists.
    if (!vec_stats_registry)
      vec_stats_registry = new mem_stats_registry;
    atexit (vec_stats_registry_release);
  }
} vec_stats_registry_init_instance;

} // namespace

mem_stats_registry *
hash_table_stats_registry ()
{
  // Made on the first call and never freed.
  static mem_stats_registry *registry = new mem_stats_registry;
  return registry;
}

// The heap-vector registry, also when asked for by another initialiser
// that runs before ours.
static mem_stats_registry *
vec_registry ()
{
  // Made here when a caller comes before the static initialiser, which then finds it set and makes
  // no second one.
  if (!vec_stats_registry)
    vec_stats_registry = new mem_stats_registry;
  return vec_stats_registry;
}

void
register_vec_overhead (const void *block, size_t count, size_t element_size,
                       const char *filename, int line, const char *function)
{
  // Each call counts another instance of the site and adds this block's bytes to the site's shared
  // record.
  usage_record *u = vec_registry ()->register_descriptor (
    block, VEC_ORIGIN, false, filename, line, function);
  vec_registry ()->register_overhead (u, count, element_size);
}

void
release_vec_overhead (const void *block, size_t size, size_t count, bool forget,
                      const char *filename, int line, const char *function)
{
  vec_registry ()->release_overhead (block, size, count, forget, VEC_ORIGIN,
                                     filename, line, function);
}

void
dump_vec_statistics ()
{
  vec_registry ()->dump (VEC_ORIGIN, stderr);
}
