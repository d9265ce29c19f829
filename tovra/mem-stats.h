// Memory-use records by allocation site, for heap vectors and hash tables,
// printed as a statistics table.  The drivers register nothing, so their
// tables stay empty; the machinery serves tools that do.
#ifndef TOVRA_MEM_STATS_H
#define TOVRA_MEM_STATS_H

#include <cstddef>
#include <cstdio>

#include "tovra/hash-map.h"

enum mem_alloc_origin
{
  HASH_TABLE_ORIGIN,
  HASH_MAP_ORIGIN,
  HASH_SET_ORIGIN,
  VEC_ORIGIN,
  BITMAP_ORIGIN,
  HYRB_ORIGIN,
  ALLOC_POOL_ORIGIN,
  MEM_ALLOC_ORIGIN_COUNT
};

// "Hash tables", "Hash maps", ... indexed by origin.
extern const char *const mem_alloc_origin_names[MEM_ALLOC_ORIGIN_COUNT];

struct alloc_location
{
  const char *filename;
  const char *function;
  int line;
  mem_alloc_origin origin;
  bool hyrb;
};

struct usage_record
{
  size_t allocated; // bytes currently allocated
  size_t times;     // allocations made
  size_t peak;      // highest allocated
  size_t instances; // registrations of the site
  size_t items;     // elements currently allocated
  size_t peak_items;
  size_t element_size;
};

// Locations compare by their site (file, function, line), hashed with
// buffer_hash chained over the two pointers and the line.
struct alloc_location_hash_traits : pointer_hash_traits<alloc_location>
{
  static hashval_t hash (alloc_location *const &l);
  static bool equal (alloc_location *const &a, alloc_location *const &b);
};

// Block addresses hash as the address shifted right by 3.
typedef hash_map<const void *, usage_record *> block_usage_map;

class mem_stats_registry
{
public:
  mem_stats_registry ();
  ~mem_stats_registry ();
  mem_stats_registry (const mem_stats_registry &) = delete;
  mem_stats_registry &operator= (const mem_stats_registry &) = delete;

  // The record of a site, created (instances 1) or found (instances + 1),
  // and BLOCK mapped to it.
  usage_record *register_descriptor (const void *block, mem_alloc_origin origin,
                                     bool hyrb, const char *filename, int line,
                                     const char *function);
  usage_record *find (const void *block);

  // COUNT elements of ELEMENT_SIZE bytes allocated for BLOCK.
  void register_overhead (usage_record *u, size_t count, size_t element_size);
  // SIZE bytes and COUNT elements of BLOCK given back; with FORGET the
  // block's entry goes too.
  void release_overhead (const void *block, size_t size, size_t count,
                         bool forget, mem_alloc_origin origin,
                         const char *filename, int line, const char *function);

  // The table of every site of ORIGIN.
  void dump (mem_alloc_origin origin, FILE *stream);

private:
  hash_map<alloc_location *, usage_record *, alloc_location_hash_traits>
    m_locations;
  block_usage_map m_blocks;
  block_usage_map m_objects;
};

// The heap-vector registry (made before main, freed at exit) and the
// hash-table registry (made on first use).
extern mem_stats_registry *vec_stats_registry;
mem_stats_registry *hash_table_stats_registry ();

void register_vec_overhead (const void *block, size_t count,
                            size_t element_size, const char *filename, int line,
                            const char *function);
void release_vec_overhead (const void *block, size_t size, size_t count,
                           bool forget, const char *filename, int line,
                           const char *function);
// The "Heap vectors" table on standard error.
void dump_vec_statistics ();

#endif
