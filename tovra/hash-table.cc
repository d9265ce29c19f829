// Out-of-line parts of the hash_table template: the prime-size search, slot
// storage, and the verification failure report.

#include "tovra/hash-table.h"

#include <cstdio>

#include "utility/hyrb.h"

// Holds the out-of-line helpers the hash_table template calls: a binary search of prime_table for
// a slot count, zero-filled slot storage from the hyrb heap or from calloc_or_die, and the report
// of an inconsistent descriptor. hash_table_sanitize_limit starts at zero, so verification
// examines no slots until something sets it.
unsigned hash_table_sanitize_limit;

unsigned
hash_table_higher_prime_index (unsigned long n)
{
  unsigned low = 0, high = prime_table_count;
  // The search keeps the first index whose prime is at least N in [low, high), so an N equal to a
  // table prime gives that prime's own index.
  while (low != high)
    {
      unsigned mid = low + (high - low) / 2;
      if (n > prime_table[mid].prime)
        low = mid + 1;
      else
        high = mid;
    }
  tovra_check (low < prime_table_count);
  return low;
}

void
hashtab_chk_error ()
{
  fprintf (stderr,
           "hash table checking failed: equal operator returns true for a "
           "pair of values with a different hash value\n");
  tovra_unreachable ();
}

void *
hash_table_alloc_entries (size_t count, size_t size, bool hyrb)
{
  if (hyrb)
    return hyrb_internal_cleared_alloc (count * size, nullptr);
  return calloc_or_die (count, size);
}

void
hash_table_free_entries (void *entries, bool hyrb)
{
  if (hyrb)
    hyrb_release (entries);
  else
    free (entries);
}

void
dump_hash_table_statistics ()
{
}
