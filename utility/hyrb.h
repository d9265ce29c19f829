// The hyrb heap: the allocation entry points of the collected heap.  In this
// system it is a plain heap that never collects: memory is released only by
// hyrb_release, and finalisers are refused.
#ifndef UTILITY_HYRB_H
#define UTILITY_HYRB_H

#include <cstddef>

typedef void (*hyrb_finaliser) (void *);

void *hyrb_internal_alloc (size_t size, hyrb_finaliser finaliser, ...);
void *hyrb_internal_cleared_alloc (size_t size, hyrb_finaliser finaliser, ...);
void *hyrb_resize (void *block, size_t size);
void hyrb_release (void *block);
// Collection entry points: nothing to do for a heap that never collects.
void hyrb_collect (void);
void hyrb_init (void);

#endif
