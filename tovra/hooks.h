// Default hooks: tiny functions with a fixed behaviour (do nothing, return a
// constant, return an argument) that fill the slots of hook records nobody
// overrides.  Overloads share a behaviour across argument lists.
#ifndef TOVRA_HOOKS_H
#define TOVRA_HOOKS_H

#include <cstddef>

#include "tovra/vec.h"

struct options_struct;
struct switch_record;

// Do nothing.
void hook_do_nothing (void);
void hook_do_nothing (void *);
void hook_do_nothing (int);
void hook_do_nothing (options_struct *);

// Return the int 0 (false).
int hook_return_int_0 (void);
int hook_return_int_0 (const void *);
int hook_return_int_0 (int);
bool hook_return_int_0 (bool report, options_struct *opts);

// Return the int 1 (true).
int hook_return_int_1 (void);
int hook_return_int_1 (const void *);
int hook_return_int_1 (int);
bool hook_return_int_1 (bool report, options_struct *opts);

// Return the int 2.
int hook_return_int_2 (void);
int hook_return_int_2 (options_struct *opts);

// Return a null pointer (an empty vector).
void *hook_return_null (void);
void *hook_return_null (const void *);
vec<const char *> hook_return_null (int option_code, const char *prefix);

// Return the third argument: the multilib selection text unchanged.
const char *hook_return_third_arg (const switch_record *switches, int count,
                                   const char *multilib_dir,
                                   const char *defaults, const char *multilib,
                                   const char *matches, const char *exclusions,
                                   const char *reuse);

// Whether the third argument is null.
bool hook_third_arg_is_null (const void *, const void *, const void *third);

// A hook that must never be called: fails an internal check.
int hook_int_rtx_insn_unreachable (const void *);

#endif
