// The system's own merge sort, used instead of the C library's qsort so that
// results are the same on every host.  Every sort is followed by a check
// that the comparison is a consistent order; a bad comparison ends the run.
#ifndef TOVRA_SORT_H
#define TOVRA_SORT_H

#include <cstddef>

typedef int (*sort_compare_fn) (const void *, const void *);
typedef int (*sort_compare_data_fn) (const void *, const void *, void *);

// Sort N elements of SIZE bytes at BASE in place.  Equal elements keep their
// input order through every merge and in runs of up to 3 elements; the
// stable forms keep it everywhere.
void sort_array (void *base, size_t n, size_t size, sort_compare_fn compare);
void sort_array_with_data (void *base, size_t n, size_t size,
                           sort_compare_data_fn compare, void *data);
void stable_sort_array (void *base, size_t n, size_t size,
                        sort_compare_fn compare);
void stable_sort_array_with_data (void *base, size_t n, size_t size,
                                  sort_compare_data_fn compare, void *data);

// Checks a sorted array against COMPARE; reports the first inconsistency
// through report_sort_check_failure.
void verify_sort_result (const void *base, size_t n, size_t size,
                         sort_compare_data_fn compare, void *data);

// Reports an inconsistent comparison and never returns.  P3 null: not
// anti-symmetric between P1 and P2; P3 == P1: P1 does not compare below its
// successor P2; otherwise P1, P2, P3 are not transitive.
[[noreturn]] void report_sort_check_failure (const void *p1, const void *p2,
                                             const void *p3,
                                             sort_compare_data_fn compare,
                                             void *data);

// Installed by the diagnostics engine once it is set up: reports ERROR_TEXT
// as an error at the current location, then raises the internal error
// "qsort checking failed"; it must not return.  While it is null the sort
// prints both lines itself and fails an internal check.
extern void (*sort_check_failure_hook) (const char *error_text);

#endif
