// The options record's initial state and the optimisation levels: the
// option obstack, the defaults of a fresh options record, and the tables of
// options that each "-O" level switches on or off.

#include "tovra/opts.h"

#include <cstring>

#include "tovra/chunk-pool.h"
#include "tovra/diagnostic.h"
#include "tovra/opts/target-hooks.h"
#include "utility/check.h"
#include "utility/obstack.h"

// Options switched by the optimisation level.  Unless a value is given the
// row turns its option on when the level applies and off otherwise.
const level_default level_defaults_table[] = {
  {LEVEL_ONE_UP, OPT_fcombine_stack_adjustments, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fcompare_elim, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fcprop_registers, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fdefer_pop, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fforward_propagate, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fguess_branch_probability, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fipa_profile, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fipa_pure_const, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fipa_reference, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fipa_reference_addressable, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fmerge_constants, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fomit_frame_pointer, nullptr, 1},
  {LEVEL_ONE_UP, OPT_freorder_blocks, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fshrink_wrap, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fsplit_wide_types, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fthread_jumps, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_builtin_call_dce, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_ccp, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_ch, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_coalesce_vars, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_copy_prop, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_dce, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_dominator_opts, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_fre, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_sink, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_slsr, nullptr, 1},
  {LEVEL_ONE_UP, OPT_ftree_ter, nullptr, 1},
  {LEVEL_ONE_UP, OPT_fvar_tracking, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_fbranch_count_reg, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_fdse, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_fif_conversion, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_fif_conversion2, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_finline_functions_called_once, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_fmove_loop_invariants, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_fmove_loop_stores, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_fssa_phiopt, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_fipa_modref, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_ftree_bit_ccp, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_ftree_dse, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_ftree_pta, nullptr, 1},
  {LEVEL_ONE_UP_NO_DEBUG, OPT_ftree_sra, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fcaller_saves, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fcode_hoisting, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fcrossjumping, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fcse_follow_jumps, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fdevirtualize, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fdevirtualize_speculatively, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fexpensive_optimizations, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fgcse, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fhoist_adjacent_loads, nullptr, 1},
  {LEVEL_TWO_UP, OPT_findirect_inlining, nullptr, 1},
  {LEVEL_TWO_UP, OPT_finline_small_functions, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fipa_bit_cp, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fipa_cp, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fipa_icf, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fipa_ra, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fipa_sra, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fipa_vrp, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fisolate_erroneous_paths_dereference, nullptr, 1},
  {LEVEL_TWO_UP, OPT_flra_remat, nullptr, 1},
  {LEVEL_TWO_UP, OPT_foptimize_sibling_calls, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fpartial_inlining, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fpeephole2, nullptr, 1},
  {LEVEL_TWO_UP, OPT_freorder_functions, nullptr, 1},
  {LEVEL_TWO_UP, OPT_frerun_cse_after_loop, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fschedule_insns2, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fstrict_aliasing, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fstore_merging, nullptr, 1},
  {LEVEL_TWO_UP, OPT_ftree_pre, nullptr, 1},
  {LEVEL_TWO_UP, OPT_ftree_switch_conversion, nullptr, 1},
  {LEVEL_TWO_UP, OPT_ftree_tail_merge, nullptr, 1},
  {LEVEL_TWO_UP, OPT_ftree_vrp, nullptr, 1},
  {LEVEL_TWO_UP, OPT_fvect_cost_model_, nullptr, -3},
  {LEVEL_TWO_UP, OPT_finline_functions, nullptr, 1},
  {LEVEL_TWO_UP, OPT_ftree_loop_distribute_patterns, nullptr, 1},
  {LEVEL_TWO_UP_SPEED, OPT_falign_functions, nullptr, 1},
  {LEVEL_TWO_UP_SPEED, OPT_falign_jumps, nullptr, 1},
  {LEVEL_TWO_UP_SPEED, OPT_falign_labels, nullptr, 1},
  {LEVEL_TWO_UP_SPEED, OPT_falign_loops, nullptr, 1},
  {LEVEL_TWO_UP_SPEED, OPT_foptimize_strlen, nullptr, 1},
  {LEVEL_TWO_UP_SPEED, OPT_freorder_blocks_algorithm_, nullptr, 1},
  {LEVEL_TWO_UP_SPEED, OPT_ftree_loop_vectorize, nullptr, 1},
  {LEVEL_TWO_UP_SPEED, OPT_ftree_slp_vectorize, nullptr, 1},
  {LEVEL_TWO_UP_SPEED, OPT_fopenmp_target_simd_clone_, nullptr, 2},
  {LEVEL_TWO_UP_SPEED, OPT_fschedule_insns, nullptr, 1},
  {LEVEL_THREE_UP, OPT_fgcse_after_reload, nullptr, 1},
  {LEVEL_THREE_UP, OPT_fipa_cp_clone, nullptr, 1},
  {LEVEL_THREE_UP, OPT_floop_interchange, nullptr, 1},
  {LEVEL_THREE_UP, OPT_floop_unroll_and_jam, nullptr, 1},
  {LEVEL_THREE_UP, OPT_fpeel_loops, nullptr, 1},
  {LEVEL_THREE_UP, OPT_fpredictive_commoning, nullptr, 1},
  {LEVEL_THREE_UP, OPT_fsplit_loops, nullptr, 1},
  {LEVEL_THREE_UP, OPT_fsplit_paths, nullptr, 1},
  {LEVEL_THREE_UP, OPT_ftree_loop_distribution, nullptr, 1},
  {LEVEL_THREE_UP, OPT_ftree_partial_pre, nullptr, 1},
  {LEVEL_THREE_UP, OPT_funswitch_loops, nullptr, 1},
  {LEVEL_THREE_UP, OPT_fvect_cost_model_, nullptr, -1},
  {LEVEL_THREE_UP, OPT_fversion_loops_for_strides, nullptr, 1},
  {LEVEL_THREE_UP, OPT__param_max_inline_insns_auto_, nullptr, 30},
  {LEVEL_THREE_UP, OPT__param_early_inlining_insns_, nullptr, 14},
  {LEVEL_THREE_UP, OPT__param_inline_heuristics_hint_percent_, nullptr, 600},
  {LEVEL_THREE_UP, OPT__param_inline_min_speedup_, nullptr, 15},
  {LEVEL_THREE_UP, OPT__param_max_inline_insns_single_, nullptr, 200},
  {LEVEL_FAST_ONLY, OPT_ffast_math, nullptr, 1},
  {LEVEL_FAST_ONLY, OPT_fallow_store_data_races, nullptr, 1},
  {LEVEL_FAST_ONLY, OPT_fsemantic_interposition, nullptr, 0},
  {LEVEL_NONE, 0, nullptr, 0},
};

// Target level rows, ended by the LEVEL_NONE row like the generic table. When this table is the
// one in target_common_hooks, it is applied after the generic table, so its LEVEL_ANY row for
// -fomit-frame-pointer overrides the generic -O1 row. Because LEVEL_ANY rows always apply, they
// never take the negated form.
const level_default aarch64_level_defaults_table[] = {
  {LEVEL_ONE_UP, OPT_fsection_anchors, nullptr, 1},
  {LEVEL_ANY, OPT_fomit_frame_pointer, nullptr, 0},
  {LEVEL_ONE_UP, OPT_fsched_pressure, nullptr, 1},
  {LEVEL_TWO_UP, OPT_free, nullptr, 1},
  {LEVEL_TWO_UP, OPT_mearly_ra_, nullptr, 0},
  {LEVEL_ANY, OPT_fasynchronous_unwind_tables, nullptr, 1},
  {LEVEL_ANY, OPT_funwind_tables, nullptr, 1},
  {LEVEL_ANY, OPT__param_stack_clash_protection_guard_size_, nullptr, 16},
  {LEVEL_NONE, 0, nullptr, 0},
};

// Sets up the option obstack at most once. A non-zero chunk_size marks it as ready, so later calls
// return at once. Chunks come from and go back to the block pool.
void
setup_option_obstack ()
{
  if (option_obstack.chunk_size != 0)
    return;
  obstack_setup (&option_obstack, block_pool_block_size, 0, block_pool_alloc,
                 block_pool_release);
}

// Writes VALUE as a raw int into option CODE's variable in OPTS. The check stops the program if
// the option has no variable.
static void
write_int_variable (size_t code, options_struct *opts, int value)
{
  void *var = option_variable (code, opts);
  tovra_check (var != nullptr);
  memcpy (var, &value, sizeof value);
}

// Resets OPTS to the default image and clears OPTS_SET, so no option counts as set by the user.
// The target hook then gets the last word.
void
init_options_struct (options_struct *opts, options_struct *opts_set)
{
  // Precondition: setup_option_obstack must already have run.
  tovra_check (option_obstack.chunk_size != 0);

  *opts = options_default_image;
  if (opts_set)
    memset (opts_set, 0, sizeof *opts_set);

  // Neither value that the options themselves store: "not decided yet".
  write_int_variable (OPT_fshort_enums, opts, 2);
  // The signed and unsigned char options may share one variable. In that case this write already
  // covers both, and the second write is skipped.
  write_int_variable (OPT_fsigned_char, opts, 0);
  if (option_variable (OPT_funsigned_char, opts)
      != option_variable (OPT_fsigned_char, opts))
    write_int_variable (OPT_funsigned_char, opts, 0);

  // Target flags and the unwind-tables default come from the target's common hooks, not from the
  // default image.
  opts->target_flags = target_common_hooks.default_flags;
  write_int_variable (OPT_funwind_tables, opts,
                      target_common_hooks.unwind_tables_default);
  // The hook runs after every default above, so it can replace any of them.
  target_common_hooks.init_options_hook (opts);
}

// Whether the user set the option CODE (its twin is not zero).
static bool
option_set_by_user (size_t code, const options_struct *opts_set)
{
  if (opts_set == nullptr)
    return false;
  const option_entry *option = &option_table[code];
  const void *var = option_variable (code, opts_set);
  if (var == nullptr)
    return false;
  bool wide = (option->bits & OPTBIT_WIDE_INT) != 0;
  switch (option->var_kind)
    {
    // Only this option's mask bits are tested, because other bit options may live in the same
    // word. The width follows the wide bit.
    case OPTVAR_BIT_CLEAR:
    case OPTVAR_BIT_SET:
      {
        int64_t v = 0;
        if (wide)
          memcpy (&v, var, 8);
        else
          {
            int i;
            memcpy (&i, var, 4);
            v = i;
          }
        return (v & option->kind_value) != 0;
      }
    // Pointer kinds count as set when the twin holds a non-null pointer.
    case OPTVAR_STRING:
    case OPTVAR_DEFERRED:
      {
        const void *p;
        memcpy (&p, var, sizeof p);
        return p != nullptr;
      }
    case OPTVAR_ENUM:
      return option_enum_table[option->enum_index].get (var) != 0;
    // Size and plain integer options land here. They are read as 8 bytes only when marked wide,
    // otherwise as 4.
    default:
      if (wide)
        {
          int64_t v;
          memcpy (&v, var, 8);
          return v != 0;
        }
      int i;
      memcpy (&i, var, 4);
      return i != 0;
    }
}

// Tells whether a row of class LEVEL_CLASS applies at the current optimisation level. For -Os,
// which gives level 2 with size true, LEVEL_TWO_UP applies but LEVEL_TWO_UP_SPEED does not. For
// -Og, which gives level 1 with debug true, LEVEL_ONE_UP applies but LEVEL_ONE_UP_NO_DEBUG does
// not.
static bool
level_row_applies (int level_class, int level, bool size, bool fast, bool debug)
{
  switch (level_class)
    {
    case LEVEL_ANY:
      return true;
    case LEVEL_ZERO_ONLY:
      return level == 0;
    case LEVEL_ONE_UP:
      return level > 0;
    case LEVEL_ONE_UP_SPEED:
      return level > 0 && !size && !debug;
    case LEVEL_ONE_UP_NO_DEBUG:
      return level > 0 && !debug;
    case LEVEL_TWO_UP:
      return level > 1;
    case LEVEL_TWO_UP_SPEED:
      return level > 1 && !size && !debug;
    case LEVEL_THREE_UP:
      return level > 2;
    case LEVEL_THREE_UP_OR_SIZE:
      return size || level > 2;
    case LEVEL_SIZE_ONLY:
      return size;
    case LEVEL_FAST_ONLY:
      return fast;
    // LEVEL_NONE and any unknown class are unreachable here, because apply_table stops at the
    // LEVEL_NONE row.
    default:
      tovra_unreachable ();
    }
}

void
maybe_default_option (options_struct *opts, options_struct *opts_set,
                      const level_default *row, int level, bool size, bool fast,
                      bool debug, unsigned lang_mask,
                      const option_handler_set *handlers, location_t loc,
                      diagnostic_context *dc)
{
  // These checks hold the flag combinations that apply_optimization_level sets: size only at level
  // 2, fast only at 3 and debug only at 1.
  if (size)
    tovra_check (level == 2);
  if (fast)
    tovra_check (level == 3);
  if (debug)
    tovra_check (level == 1);
  // The range check that option_set_by_user relies on.
  tovra_check (row->code < option_table_size);

  bool applies = level_row_applies (row->level_class, level, size, fast, debug);

  // A choice the user made on the command line stands, whatever the order
  // in which the caller applies the levels and the user's options.
  if (option_set_by_user (row->code, opts_set))
    return;

  const option_entry *option = &option_table[row->code];
  // A row that applies sets its value, with its argument text if it has any.
  if (applies)
    apply_generated_option (opts, opts_set, row->code, row->arg, row->value,
                            lang_mask, KIND_UNSPECIFIED, loc, handlers, true,
                            dc);
  else if (row->arg == nullptr && !(option->bits & OPTBIT_REJECT_NEGATIVE)
           && !(option->flags & CL_PARAMS))
    apply_generated_option (opts, opts_set, row->code, nullptr, !row->value,
                            lang_mask, KIND_UNSPECIFIED, loc, handlers, true,
                            dc);
}

// Applies every row up to the LEVEL_NONE row, with the level flags read from OPTS. Both -Os and
// -Oz count as size, since any non-zero optimize_size becomes true.
static void
apply_table (options_struct *opts, options_struct *opts_set,
             const level_default *table, unsigned lang_mask,
             const option_handler_set *handlers, location_t loc,
             diagnostic_context *dc)
{
  for (const level_default *row = table; row->level_class != LEVEL_NONE; row++)
    maybe_default_option (opts, opts_set, row, opts->optimize,
                          opts->optimize_size != 0, opts->optimize_fast != 0,
                          opts->optimize_debug != 0, lang_mask, handlers, loc,
                          dc);
}

// Scans the decoded options for the optimisation level and then applies the level tables. Each
// level option resets all four level fields, so the last one given wins: "-O3 -Os" ends as level 2
// with size set.
void
apply_optimization_level (options_struct *opts, options_struct *opts_set,
                          const decoded_option *decoded, unsigned count,
                          location_t loc, unsigned lang_mask,
                          const option_handler_set *handlers,
                          diagnostic_context *dc)
{
  bool openacc = false;
  // The scan starts at index 1, so decoded[0] is never looked at.
  for (unsigned i = 1; i < count; i++)
    {
      const decoded_option *d = &decoded[i];
      switch (d->code)
        {
        case OPT_O:
          // A bare -O, or -O with an empty argument, means level 1.
          if (d->arg == nullptr || d->arg[0] == '\0')
            {
              opts->optimize = 1;
              opts->optimize_size = 0;
              opts->optimize_fast = 0;
              opts->optimize_debug = 0;
            }
          else
            {
              int error = 0;
              uint64_t level = parse_integer_argument (d->arg, &error, false);
              // An argument that does not parse produces the error and leaves the earlier level
              // unchanged.
              if (level == (uint64_t) -1)
                error_at_loc (loc, "argument to %<-O%> should be a "
                                   "non-negative integer, %<g%>, %<s%>, "
                                   "%<z%> or %<fast%>");
              else
                {
                  // Levels are capped at 255, so -O300 becomes 255.
                  opts->optimize = level > 255 ? 255 : (int) level;
                  opts->optimize_size = 0;
                  opts->optimize_fast = 0;
                  opts->optimize_debug = 0;
                }
            }
          break;
        case OPT_Os:
          opts->optimize = 2;
          opts->optimize_size = 1;
          opts->optimize_fast = 0;
          opts->optimize_debug = 0;
          break;
        case OPT_Oz:
          opts->optimize = 2;
          opts->optimize_size = 2;
          opts->optimize_fast = 0;
          opts->optimize_debug = 0;
          break;
        case OPT_Ofast:
          opts->optimize = 3;
          opts->optimize_size = 0;
          opts->optimize_fast = 1;
          opts->optimize_debug = 0;
          break;
        case OPT_Og:
          opts->optimize = 1;
          opts->optimize_size = 0;
          opts->optimize_fast = 0;
          opts->optimize_debug = 1;
          break;
        // Only notes that -fopenacc was given with a non-zero value. Its effect comes after the
        // generic table.
        case OPT_fopenacc:
          if (d->value)
            openacc = true;
          break;
        default:
          break;
        }
    }

  // The generic table runs first so that the direct fix-ups below and the target table can change
  // what it set.
  apply_table (opts, opts_set, level_defaults_table, lang_mask, handlers, loc,
               dc);

  // These fix-ups write straight into OPTS instead of going through apply_generated_option, so no
  // handler runs for them, and each one is skipped when the user set that option. Level 2 here
  // also covers -Os and -Oz.
  if (openacc && !option_set_by_user (OPT_fipa_pta, opts_set))
    opts->x_fipa_pta = 1;
  if (opts->optimize >= 2
      && !option_set_by_user (OPT__param_max_fields_for_field_sensitive_,
                              opts_set))
    opts->x__param_max_fields_for_field_sensitive_ = 100;
  if (opts->optimize_size
      && !option_set_by_user (OPT__param_min_crossjump_insns_, opts_set))
    opts->x__param_min_crossjump_insns_ = 1;
  if (opts->optimize_debug
      && !option_set_by_user (OPT__param_max_combine_insns_, opts_set))
    opts->x__param_max_combine_insns_ = 2;

  // The target table runs last, so its rows override generic rows for the same option.
  apply_table (opts, opts_set, target_common_hooks.level_defaults_table,
               lang_mask, handlers, loc, dc);
}
