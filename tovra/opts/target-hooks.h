// The target's common hook record: the option handler and the option
// defaults that the option machinery and the driver core read for the
// target (AArch64 on FreeBSD).  One constant record, never written.
#ifndef TOVRA_TARGET_HOOKS_H
#define TOVRA_TARGET_HOOKS_H

#include <cstdint>

#include "tovra/vec.h"

struct options_struct;
struct decoded_option;
struct level_default;
struct switch_record;
typedef unsigned int location_t;

struct target_common_hook_record
{
  // Handles a target option: (opts, opts_set, decoded option, location).
  bool (*option_hook) (options_struct *, options_struct *,
                       const decoded_option *, location_t);
  // Runs after the options record got its defaults.
  void (*init_options_hook) (options_struct *);
  // Options switched per optimisation level, ended by a row of class 0.
  const level_default *level_defaults_table;
  int default_flags;
  // Kind of exception-unwinding information.
  int (*unwind_style_hook) (options_struct *);
  // Whether split stacks are supported: (report, opts).
  bool (*split_stack_hook) (bool, options_struct *);
  // Valid argument texts of an option: (option code, prefix); a null
  // (empty) vector for none.  The caller releases the vector's storage.
  vec<const char *> (*option_values_hook) (int, const char *);
  // Chooses the multilib directory: (switches, count, chosen directory,
  // defaults, multilib, matches, exclusions, reuse texts).
  const char *(*multilib_select_hook) (const switch_record *, int, const char *,
                                       const char *, const char *, const char *,
                                       const char *, const char *);
  unsigned char unwind_tables_default;
  unsigned char named_sections;
  unsigned char strip_dotdot_always;
};

extern const target_common_hook_record target_common_hooks;

// The AArch64 option handler (target-hooks.cc) and the per-level defaults
// (levels.cc).
bool aarch64_option_hook (options_struct *opts, options_struct *opts_set,
                          const decoded_option *decoded, location_t loc);
extern const level_default aarch64_level_defaults_table[];
// Sets the assembler's and the compiler's ISA flags to MASK (the compiler's
// without the floating-point features under -mgeneral-regs-only).
void apply_asm_isa_flags (options_struct *opts, uint64_t mask);

#endif
