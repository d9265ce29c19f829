// The string pool: an open-addressing table that interns every identifier
// once, the instance's identifier and extra-string pools built on it, and
// the pool statistics.

#include "internal.h"
#include "pragmas.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cmath>
#include <cstring>

uint32_t
string_pool_hash (const char *text, size_t length)
{
  // Each byte is folded in with string_pool_hash_step, and the length is added at the end;
  // string_pool_lookup_hashed must be given exactly this value for the same text.
  uint32_t h = 0;
  for (size_t i = 0; i < length; i++)
    h = string_pool_hash_step (h, (unsigned char) text[i]);
  return h + (uint32_t) length;
}

string_pool *
string_pool_create (unsigned order)
{
  string_pool *pool = (string_pool *) calloc_or_die (1, sizeof (string_pool));
  // The pool's texts live on its own obstack, so destroying the pool frees them all together;
  // entries made by alloc_entry are not freed here.
  obstack_setup (&pool->texts, 0, 0, malloc_or_die, free);
  // Texts are packed byte by byte.
  pool->texts.alignment_mask = 0;
  // The slot count is always a power of two, so hash & (slots - 1) is a valid index. Order 13
  // gives 8192 slots; order 6 gives 64.
  pool->slots = 1u << order;
  pool->entries = (string_pool_entry **) calloc_or_die (
    pool->slots, sizeof (string_pool_entry *));
  pool->owns_entries = true;
  return pool;
}

void
string_pool_destroy (string_pool *pool)
{
  obstack_release_to (&pool->texts, nullptr);
  // An entry array passed to string_pool_load with owned false is left to its provider.
  if (pool->owns_entries)
    free (pool->entries);
  free (pool);
}

string_pool_entry *
string_pool_lookup (string_pool *pool, const char *text, size_t length,
                    int insert)
{
  return string_pool_lookup_hashed (pool, text, length,
                                    string_pool_hash (text, length), insert);
}

namespace
{

// Doubles the slot array, dropping the deleted markers.
void
grow_pool (string_pool *pool)
{
  // Entries keep their stored hash, so rehashing needs no text access. Deleted markers are not
  // copied, which empties every tombstone.
  uint32_t new_slots = pool->slots * 2;
  uint32_t mask = new_slots - 1;
  string_pool_entry **fresh = (string_pool_entry **) calloc_or_die (
    new_slots, sizeof (string_pool_entry *));
  for (uint32_t i = 0; i < pool->slots; i++)
    {
      string_pool_entry *entry = pool->entries[i];
      if (entry == nullptr || entry == STRING_POOL_DELETED)
        continue;
      uint32_t index = entry->hash & mask;
      if (fresh[index])
        {
          // This step rule matches the one in string_pool_lookup_hashed. An odd step in a
          // power-of-two table visits every slot, so the loop finds a free one.
          uint32_t step = ((entry->hash * 17) & mask) | 1;
          do
            index = (index + step) & mask;
          while (fresh[index]);
        }
      fresh[index] = entry;
    }
  if (pool->owns_entries)
    free (pool->entries);
  pool->entries = fresh;
  pool->slots = new_slots;
  pool->owns_entries = true;
}

} // namespace

string_pool_entry *
string_pool_lookup_hashed (string_pool *pool, const char *text, size_t length,
                           uint32_t hash, int insert)
{
  uint32_t mask = pool->slots - 1;
  // Probing starts at hash & mask and uses double hashing. Example with 64 slots and hash 5: the
  // step is ((5 * 17) & 63) | 1 = 21, so slots 5, 26, 47, 4 and so on are tried. The search ends
  // only at a null slot, which growth at three quarters full keeps available.
  uint32_t index = hash & mask;
  uint32_t step = 0;
  string_pool_entry **first_deleted = nullptr;
  pool->searches++;

  for (;;)
    {
      string_pool_entry *entry = pool->entries[index];
      if (entry == nullptr)
        break;
      if (entry == STRING_POOL_DELETED)
        {
          // The first tombstone is remembered so an insert can reuse it, but the search goes on to
          // a null slot, because the text may still be stored further along the chain.
          if (!first_deleted)
            first_deleted = &pool->entries[index];
        }
      else if (entry->hash == hash && entry->length == length
               && memcmp (entry->text, text, length) == 0)
        return entry;
      // The step is computed only after the first slot misses.
      if (step == 0)
        step = ((hash * 17) & mask) | 1;
      index = (index + step) & mask;
      pool->collisions++;
    }

  if (!insert)
    return nullptr;

  string_pool_entry **slot
    = first_deleted ? first_deleted : &pool->entries[index];
  // The entry layout depends on alloc_entry: identifier nodes or extra-string entries, both of
  // which begin with string_pool_entry.
  string_pool_entry *entry = pool->alloc_entry (pool);
  entry->length = (uint32_t) length;
  entry->hash = hash;
  char *copy;
  // A pool with alloc_text places the copy where that hook decides; otherwise the bytes and a
  // terminating NUL are built on the texts obstack and finished as one object.
  if (pool->alloc_text)
    copy = (char *) pool->alloc_text (length + 1);
  else
    {
      obstack_append (&pool->texts, text, length);
      obstack_append_byte (&pool->texts, '\0');
      copy = (char *) obstack_finish_object (&pool->texts);
    }
  if (pool->alloc_text)
    {
      memcpy (copy, text, length);
      copy[length] = '\0';
    }
  entry->text = copy;
  *slot = entry;

  pool->count++;
  // Grows once the pool is three quarters full. With 8192 slots this first happens at the 6144th
  // insertion. The check uses 64 bits so that count * 4 cannot overflow.
  if ((uint64_t) pool->count * 4 >= (uint64_t) pool->slots * 3)
    grow_pool (pool);
  return entry;
}

void
string_pool_for_each (string_pool *pool, string_pool_callback callback,
                      void *arg)
{
  // Walks slots in table order, not insertion order; a callback returning false stops the walk.
  for (uint32_t i = 0; i < pool->slots; i++)
    {
      string_pool_entry *entry = pool->entries[i];
      if (entry && entry != STRING_POOL_DELETED
          && !callback (pool->owner, entry, arg))
        return;
    }
}

void
string_pool_purge (string_pool *pool, string_pool_callback callback, void *arg)
{
  for (uint32_t i = 0; i < pool->slots; i++)
    {
      string_pool_entry *entry = pool->entries[i];
      if (entry && entry != STRING_POOL_DELETED
          && callback (pool->owner, entry, arg))
        pool->entries[i] = STRING_POOL_DELETED;
    }
}

void
string_pool_load (string_pool *pool, string_pool_entry **entries,
                  uint32_t slots, uint32_t count, bool owned)
{
  // The pool adopts ENTRIES in place; SLOTS should be a power of two, since lookups mask with
  // slots - 1.
  if (pool->owns_entries)
    free (pool->entries);
  pool->entries = entries;
  pool->slots = slots;
  pool->count = count;
  pool->owns_entries = owned;
}

// ---------------------------------------------------------------------------
// Statistics.

double
approx_sqrt (double v)
{
  tovra_check (v >= 0);
  if (v == 0)
    return 0;
  // Newton's iteration for x^2 = v, starting from v and stopping once a step is at most 0.0001.
  // Example for 4: 4, then 2.5, then 2.05, and so on toward 2.
  double x = v;
  double d;
  do
    {
      d = (x * x - v) / (2 * x);
      x -= d;
    }
  while (std::fabs (d) > 0.0001);
  return x;
}

namespace
{

unsigned long
scaled (size_t n)
{
  // Sizes under 10240 print as bytes, under 10 MiB as kibibytes, otherwise as mebibytes. For
  // example 20480 prints as 20 with 'k'; scale_unit must use the same cut-offs.
  if (n < 10240)
    return (unsigned long) n;
  if (n < 10 * 1024 * 1024)
    return (unsigned long) (n / 1024);
  return (unsigned long) (n / (1024 * 1024));
}

char
scale_unit (size_t n)
{
  if (n < 10240)
    return ' ';
  return n < 10 * 1024 * 1024 ? 'k' : 'M';
}

double
ratio (double numerator, double denominator)
{
  // A zero denominator, such as an empty pool or no searches, yields 0 instead of a division by
  // zero.
  return denominator == 0 ? 0 : numerator / denominator;
}

} // namespace

void
string_pool_dump_statistics (string_pool *pool)
{
  size_t deleted = 0, live = 0, total = 0, longest = 0;
  // The sum of squares is 128-bit because n * sum_squares below can exceed 64 bits.
  unsigned __int128 sum_squares = 0;
  for (uint32_t i = 0; i < pool->slots; i++)
    {
      string_pool_entry *entry = pool->entries[i];
      if (entry == nullptr)
        continue;
      if (entry == STRING_POOL_DELETED)
        {
          deleted++;
          continue;
        }
      live++;
      total += entry->length;
      if (entry->length > longest)
        longest = entry->length;
      sum_squares += (uint64_t) entry->length * entry->length;
    }

  fprintf (stderr, "\nString pool\n%-32s%lu\n",
           "entries:", (unsigned long) pool->count);
  fprintf (stderr, "%-32s%lu (%.2f%%)\n", "identifiers:", (unsigned long) live,
           ratio (live * 100.0, pool->count));
  fprintf (stderr, "%-32s%lu\n", "slots:", (unsigned long) pool->slots);
  fprintf (stderr, "%-32s%lu\n", "deleted:", (unsigned long) deleted);
  if (pool->alloc_text)
    fprintf (stderr, "%-32s%lu%c\n", "HYRB bytes:", scaled (total),
             scale_unit (total));
  else
    {
      size_t chunks = obstack_bytes_used (&pool->texts);
      // Overhead is obstack bytes beyond the text lengths; it is clamped at 0 if the obstack
      // reports fewer bytes.
      size_t overhead = chunks > total ? chunks - total : 0;
      fprintf (stderr, "%-32s%lu%c (%lu%c overhead)\n",
               "obstack bytes:", scaled (total), scale_unit (total),
               scaled (overhead), scale_unit (overhead));
    }
  size_t table = (size_t) pool->slots * sizeof (string_pool_entry *);
  fprintf (stderr, "%-32s%lu%c\n", "table size:", scaled (table),
           scale_unit (table));
  fprintf (stderr, "%-32s%.4f\n",
           "coll/search:", ratio (pool->collisions, pool->searches));
  fprintf (stderr, "%-32s%.4f\n",
           "ins/search:", ratio (pool->count, pool->searches));
  // The variance is computed exactly as (n * sum of squares - total^2) / n^2,
  // which cannot come out negative through rounding.
  double mean = ratio ((double) total, pool->count);
  // Without entries the variance stays 0. Otherwise a >= b holds in exact integer arithmetic
  // whenever count equals the number of live entries, and the guard keeps the subtraction from
  // wrapping in any case.
  double variance = 0;
  if (pool->count)
    {
      unsigned __int128 n = pool->count;
      unsigned __int128 t = total;
      unsigned __int128 a = n * sum_squares;
      unsigned __int128 b = t * t;
      variance = a >= b ? (double) (a - b) / ((double) n * (double) n) : 0;
    }
  fprintf (stderr, "%-32s%.2f bytes (+/- %.2f)\n", "avg. entry:", mean,
           approx_sqrt (variance));
  fprintf (stderr, "%-32s%lu\n", "longest entry:", (unsigned long) longest);
}

// ---------------------------------------------------------------------------
// The instance's pools.

namespace
{

string_pool_entry *
alloc_ident_node (string_pool *pool)
{
  // Nodes come from the instance's ident_ob obstack and are zeroed, so a new identifier starts
  // with no flags and no macro.
  void *node = obstack_allocate (&pool->owner->ident_ob, sizeof (ident_node));
  memset (node, 0, sizeof (ident_node));
  return static_cast<ident_node *> (node);
}

string_pool_entry *
alloc_plain_entry (string_pool *pool)
{
  // Room for the place a poisoned name was poisoned.
  void *entry
    = obstack_allocate (&pool->owner->ident_ob, sizeof (extra_string_entry));
  memset (entry, 0, sizeof (extra_string_entry));
  return (string_pool_entry *) entry;
}

} // namespace

void
init_identifier_pools (cpp_instance *instance, string_pool *identifiers,
                       string_pool *extra_strings)
{
  if (!identifiers)
    {
      // A pool not supplied by the caller is created here and marked as owned, so
      // destroy_identifier_pools frees only pools this instance made.
      identifiers = string_pool_create (13);
      identifiers->alloc_entry = alloc_ident_node;
      instance->owns_identifiers = true;
    }
  if (!extra_strings)
    {
      extra_strings = string_pool_create (6);
      extra_strings->alloc_entry = alloc_plain_entry;
      instance->owns_extra_strings = true;
    }
  // ident_ob is set up only when at least one pool is owned here; destroy_identifier_pools
  // releases it under the same condition.
  if (instance->owns_identifiers || instance->owns_extra_strings)
    obstack_setup (&instance->ident_ob, 0, 0, malloc_or_die, free);
  // owner must be set before any lookup inserts, since the allocators and callbacks reach the
  // instance through it.
  identifiers->owner = instance;
  extra_strings->owner = instance;
  instance->identifiers = identifiers;
  instance->extra_strings = extra_strings;

  // The pools must be installed before these calls, which register names through the identifier
  // pool.
  register_directive_names (instance);
  register_builtin_pragmas (instance);

  cpp_special_names &names = instance->special_names;
  // Lookup inserts, so each of these names is interned once here and the node pointer stays valid
  // for the instance's lifetime.
  names.n_defined = cpp_lookup_identifier (instance, "defined", 7);
  names.n_true = cpp_lookup_identifier (instance, "true", 4);
  names.n_false = cpp_lookup_identifier (instance, "false", 5);
  names.n__VA_ARGS__ = cpp_lookup_identifier (instance, "__VA_ARGS__", 11);
  names.n__VA_ARGS__->flags |= IDENT_DIAGNOSTIC;
  names.n__VA_OPT__ = cpp_lookup_identifier (instance, "__VA_OPT__", 10);
  names.n__VA_OPT__->flags |= IDENT_DIAGNOSTIC;
}

void
destroy_identifier_pools (cpp_instance *instance)
{
  // Only owned pools are destroyed; pools supplied by the caller are only detached when the
  // pointers are cleared below.
  if (instance->owns_identifiers && instance->identifiers)
    string_pool_destroy (instance->identifiers);
  if (instance->owns_extra_strings && instance->extra_strings)
    string_pool_destroy (instance->extra_strings);
  if (instance->owns_identifiers || instance->owns_extra_strings)
    obstack_release_to (&instance->ident_ob, nullptr);
  instance->identifiers = nullptr;
  instance->extra_strings = nullptr;
  instance->owns_identifiers = instance->owns_extra_strings = false;
}

ident_node *
cpp_lookup_identifier (cpp_instance *instance, const char *text, size_t length)
{
  // Always inserts, so an unknown name is added and never yields null.
  return static_cast<ident_node *> (
    string_pool_lookup (instance->identifiers, text, length, 1));
}

bool
cpp_name_is_macro (cpp_instance *instance, const char *text, size_t length)
{
  // Looks up without inserting, so asking about a name does not intern it.
  ident_node *node = static_cast<ident_node *> (
    string_pool_lookup (instance->identifiers, text, length, 0));
  return node && ident_is_macro (node);
}

void
cpp_for_each_identifier (cpp_instance *instance, string_pool_callback callback,
                         void *arg)
{
  // The callback receives the instance as owner, and each entry is an ident_node allocated by
  // alloc_ident_node.
  string_pool_for_each (instance->identifiers, callback, arg);
}
