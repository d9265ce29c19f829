// The hyrb heap over the checked allocator; finalisers are refused.
#include "utility/hyrb.h"

#include <cstdlib>

#include "utility/check.h"
#include "utility/checked-alloc.h"

void *
hyrb_internal_alloc (size_t size, hyrb_finaliser finaliser, ...)
{
  // Any finaliser fails the check, because this heap never runs one; the extra arguments are
  // ignored.
  tovra_check (finaliser == nullptr);
  return malloc_or_die (size);
}

void *
hyrb_internal_cleared_alloc (size_t size, hyrb_finaliser finaliser, ...)
{
  tovra_check (finaliser == nullptr);
  // Cleared as SIZE one-byte elements.
  return calloc_or_die (size, 1);
}

void *
hyrb_resize (void *block, size_t size)
{
  // Resizing goes through the checked allocator as well.
  return realloc_or_die (block, size);
}
void
hyrb_release (void *block)
{
  free (block);
}
void
hyrb_collect (void)
{
}
void
hyrb_init (void)
{
}
