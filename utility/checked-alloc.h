// Heap allocation that never returns null: on failure the process prints
// "out of memory allocating N bytes" with the program name and exits with
// status 1.  Also string copies, sized formatting and the stack limit.
#ifndef UTILITY_CHECKED_ALLOC_H
#define UTILITY_CHECKED_ALLOC_H

#include <cstdarg>
#include <cstddef>

extern const char *oom_program_name;
extern void (*exit_cleanup_hook) (void);

void *malloc_or_die (size_t size);
void *calloc_or_die (size_t count, size_t size);
void *realloc_or_die (void *block, size_t size);
// The size of the system's large pages.
const size_t LARGE_PAGE_BYTES = 2 * 1024 * 1024;
// Whether the process runs under an address-space limit.
// Room reserved ahead of need then counts against the limit as if it were
// used: large blocks are neither aligned nor rounded to large pages, and
// arrays do not grow further ahead of need than ordinary doubling.
bool address_space_limited ();
// A block of SIZE bytes for an array read all over.  One of more than half
// a large page is aligned to one, rounded up to whole large pages, and
// offered to the system's large pages where they come only on request:
// scattered reads then miss the address translation cache far less, and
// the block costs a fault per large page instead of per page.  Under an
// address-space limit, or when such a block cannot be had, it is an
// ordinary block of SIZE bytes.  Freed with free.
void *malloc_large_or_die (size_t size);
// BLOCK (from malloc or malloc_large_or_die, or null) grown to SIZE bytes,
// its first USED bytes kept, on large pages as malloc_large_or_die's; when
// no such block can be had, BLOCK is grown by realloc, which need not hold
// the old and the new block at once.
void *realloc_large_or_die (void *block, size_t used, size_t size);
// The same two, giving null (BLOCK left as it was) rather than exiting when
// no block at all can be had, so that a caller can ask for less.
void *malloc_large (size_t size);
void *realloc_large (void *block, size_t used, size_t size);
void *memdup_or_die (const void *source, size_t len, size_t size);
char *strdup_or_die (const char *text);
char *strndup_or_die (const char *text, size_t n);
char *asprintf_or_die (const char *format, ...)
  __attribute__ ((format (printf, 1, 2)));
char *vasprintf_or_die (const char *format, va_list args)
  __attribute__ ((format (printf, 1, 0)));
int format_length_bound (const char *format, va_list args);
const char *describe_errno (int error_number);
void set_oom_program_name (const char *name);
[[noreturn]] void report_out_of_memory (size_t size);
[[noreturn]] void exit_with_cleanup (int status);
void raise_stack_limit (size_t bytes);

#endif
