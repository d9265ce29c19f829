// Settling the options record once every option of a command line has
// been handled: defaults that depend on several options, options switched
// off because they cannot work together, and the combinations that are
// errors.

#include "tovra/opts/common-handler.h"
#include "tovra/opts/rule-macros.h"

#include <cstring>

#include "tovra/diagnostic.h"
#include "tovra/opts/target-hooks.h"
#include "utility/check.h"
#include "utility/obstack.h"

// Settles the options record after parsing through a fixed series of stages that finalize_options
// runs in order. Each stage reads and rewrites option variables, mostly through finish_int and
// option_string. Later stages depend on what earlier ones wrote: the self-test stage sets
// -fsyntax-only before the syntax-only stage reads it, and the LTO stage clears -fwhole-program
// before live patching checks it. A conflict switches an option off, raises an error, sorry or
// warning, or does both, usually reporting only when USER_SET holds. The global flag records that
// -fhardened, not the command line, chose the stack protector level.
bool stack_protector_set_by_hardened;

// The int variable of option CODE.  A few options that the rules name
// have no variable in this table (-Winline, -ffat-lto-objects): they read
// as 0 and writes to them go nowhere.
static int &
finish_int (options_struct *opts, size_t code)
{
  // option_variable gives null for an option with no variable, and then a shared static stands in.
  void *var = option_variable (code, opts);
  if (var == nullptr)
    {
      // The sink is zeroed on every call, so a read after an earlier write still sees 0, and any
      // write through the returned reference is lost at the next call.
      static int sink;
      sink = 0;
      return sink;
    }
  // The variable is used as an int whatever its option is, so only int-valued codes belong here.
  return *static_cast<int *> (var);
}

// IV and SV refer to a local named opts, which is why the const predicates at the end cast their
// argument into a local of that name.
#define IV(CODE) finish_int (opts, CODE)
#define SV(CODE) option_string (opts, CODE)

// Switch off (or report) the options that live patching at LEVEL cannot
// work with.
static void
control_options_for_live_patching (options_struct *opts,
                                   options_struct *opts_set, int level,
                                   location_t loc)
{
  // Only levels 0 to 2 are accepted, and level 0 leaves every option alone.
  if (level < 0 || level > 2)
    internal_error ("%<control_options_for_live_patching%>: bad level %d",
                    level);
  if (level == 0)
    return;
  // The static_only list is restricted only at level 1, while the both list is restricted at
  // levels 1 and 2.
  static const size_t static_only[]
    = {OPT_fipa_cp_clone, OPT_fipa_sra, OPT_fpartial_inlining, OPT_fipa_cp};
  static const size_t both[] = {OPT_fwhole_program,
                                OPT_fipa_pta,
                                OPT_fipa_reference,
                                OPT_fipa_ra,
                                OPT_fipa_icf,
                                OPT_fipa_icf_functions,
                                OPT_fipa_icf_variables,
                                OPT_fipa_bit_cp,
                                OPT_fipa_vrp,
                                OPT_fipa_pure_const,
                                OPT_fipa_modref,
                                OPT_fipa_reference_addressable,
                                OPT_fipa_stack_alignment};
  if (level == 1)
    for (size_t code : static_only)
      {
        // An option the user switched on is reported and left on; any other option is forced to 0.
        // Example: at level 1, -fipa-cp given by the user gives an error and keeps 1, and an
        // -fipa-cp not given becomes 0.
        if (USER_SET (code) && IV (code))
          error_at_loc (loc, "%qs is incompatible with %qs",
                        option_table[code].text,
                        "-flive-patching=inline-only-static");
        else
          IV (code) = 0;
      }
  for (size_t code : both)
    {
      // One text names both levels because this list applies to either of them.
      const char *text = "-flive-patching=inline-only-static|inline-clone";
      if (USER_SET (code) && IV (code))
        {
          // -fipa-modref gets a fixed message instead of its option_table text.
          if (code == OPT_fipa_modref)
            error_at_loc (loc, "%<-fipa-modref%> is incompatible with %qs",
                          text);
          else
            error_at_loc (loc, "%qs is incompatible with %qs",
                          option_table[code].text, text);
        }
      else
        IV (code) = 0;
    }
}

void
check_partitioning_support (options_struct *opts, options_struct *opts_set,
                            location_t loc)
{
  // Without the hook the style is taken as 2, and only styles 1 and 4 or above count as bad.
  int style = target_common_hooks.unwind_style_hook
                ? target_common_hooks.unwind_style_hook (opts)
                : 2;
  bool bad_style = style == 1 || style >= 4;
  bool user_partition = USER_SET (OPT_freorder_blocks_and_partition);

  // The note is shown only when USER_SET holds for partitioning, but partitioning is always forced
  // off and block reordering on.
  auto switch_off = [&] (const char *note) {
    if (user_partition)
      inform_at_loc (loc, note);
    IV (OPT_freorder_blocks_and_partition) = 0;
    IV (OPT_freorder_blocks) = 1;
  };

  // Every check needs partitioning still on and switch_off clears it, so at most one note is
  // issued.
  if (IV (OPT_fexceptions) && IV (OPT_freorder_blocks_and_partition)
      && bad_style)
    switch_off ("%<-freorder-blocks-and-partition%> does not work with "
                "exceptions on this architecture");

  if (IV (OPT_funwind_tables) && !target_common_hooks.unwind_tables_default
      && IV (OPT_freorder_blocks_and_partition) && bad_style)
    switch_off ("%<-freorder-blocks-and-partition%> does not support unwind "
                "info on this architecture");

  // This applies when there are no named sections, or when unwind tables are on by target default
  // and the style is bad.
  if (IV (OPT_freorder_blocks_and_partition)
      && (!target_common_hooks.named_sections
          || (IV (OPT_funwind_tables)
              && target_common_hooks.unwind_tables_default && bad_style)))
    switch_off ("%<-freorder-blocks-and-partition%> does not work on this "
                "architecture");
}

// The dump base name, unit-at-a-time and top-level reordering, the self-test
// request, transactional memory with non-call exceptions.
static void
finish_dump_and_ordering (options_struct *opts, options_struct *opts_set,
                          location_t loc)
{
  // 1. The dump base name goes into the dump directory.
  const char *dumpbase = SV (OPT_dumpbase);
  // The prefixed flag makes the prefixing happen once per record, so a second pass cannot prepend
  // dumpdir again. It is set even when nothing was prefixed.
  if (dumpbase && !opts->dump_base_name_prefixed)
    {
      const char *dumpdir = SV (OPT_dumpdir);
      // Only a base name without '/' is prefixed. Example: dumpdir "out/" and dumpbase "a.c" are
      // joined into the new dump base.
      if (strchr (dumpbase, '/') == nullptr && dumpdir)
        SV (OPT_dumpbase) = option_concat (dumpdir, dumpbase, nullptr);
      opts->dump_base_name_prefixed = 1;
    }

  // 2.
  if (!IV (OPT_funit_at_a_time))
    {
      // The error needs anchors both on and set by the user, but anchors are cleared either way.
      if (IV (OPT_fsection_anchors) && USER_SET (OPT_fsection_anchors))
        error_at_loc (loc, "section anchors must be disabled when "
                           "unit-at-a-time is disabled");
      IV (OPT_fsection_anchors) = 0;
      // Only the value 1 is an error; any other nonzero value is cleared without a message.
      if (IV (OPT_ftoplevel_reorder) == 1)
        error_at_loc (loc, "toplevel reorder must be disabled when "
                           "unit-at-a-time is disabled");
      IV (OPT_ftoplevel_reorder) = 0;
    }

  // 3.
  if (SV (OPT_fself_test_))
    IV (OPT_fsyntax_only) = 1;

  // 4.
  if (IV (OPT_formel_tm) && IV (OPT_fnon_call_exceptions))
    sorry_at_loc (loc, "transactional memory is not supported with non-call "
                       "exceptions");

  // 5.
  if (opts->optimize == 0 && IV (OPT_ftoplevel_reorder) == 2
      && !(IV (OPT_fsection_anchors) && USER_SET (OPT_fsection_anchors)))
    {
      // At -O0 with reorder value 2, both options are dropped unless the user switched anchors on.
      // That case falls to the else branch, where it errors.
      IV (OPT_fsection_anchors) = 0;
      IV (OPT_ftoplevel_reorder) = 0;
    }
  else if (IV (OPT_ftoplevel_reorder) == 0)
    {
      if (IV (OPT_fsection_anchors) && USER_SET (OPT_fsection_anchors))
        error_at_loc (loc, "section anchors must be disabled when toplevel "
                           "reorder is disabled");
      IV (OPT_fsection_anchors) = 0;
    }
}

// What -fhardened switches on (automatic variable initialisation, PIE,
// the strong stack protector) and the PIC/PIE settlement.
static void
finish_hardening (options_struct *opts, options_struct *opts_set,
                  location_t loc)
{
  // 6.
  bool hardened = IV (OPT_fhardened) != 0;
  // The automatic-init option gets 2 only when USER_SET is false for it; a user value other than 2
  // is kept and warned about.
  if (hardened)
    {
      if (!USER_SET (OPT_ftrivial_auto_var_init_))
        IV (OPT_ftrivial_auto_var_init_) = 2;
      else if (IV (OPT_ftrivial_auto_var_init_) != 2)
        warning_at_loc (loc, OPT_Whardened,
                        "%<-ftrivial-auto-var-init=zero%> is not enabled by "
                        "%<-fhardened%> because it was specified on the "
                        "command line");
    }

  // 7.
  if (!opts->flag_opts_finished)
    {
      // A value of -1 means neither option was settled yet.
      int &pie = IV (OPT_fPIE);
      int &pic = IV (OPT_fPIC);
      // PIE defaults to 2 only when hardened and PIC is also unset, and to 0 otherwise.
      if (pie == -1)
        pie = (hardened && pic == -1) ? 2 : 0;
      // A nonzero PIE value overwrites PIC. Example: not hardened, -fPIC=1 and PIE -1 gives PIE 0,
      // PIC 1, and flag_shlib set.
      if (pie)
        pic = pie;
      else if (pic == -1)
        pic = 0;
      if (pic && !pie)
        opts->flag_shlib = 1;
      // flag_opts_finished keeps this block to one run per record, because after it PIE and PIC no
      // longer hold -1.
      opts->flag_opts_finished = 1;
    }

  // 8.
  int &protector = IV (OPT_fstack_protector);
  // -1 becomes 3 under -fhardened (with the global flag set) and 0 otherwise. A user value is
  // kept, with a warning when hardened and not 3.
  if (protector == -1)
    {
      if (hardened)
        {
          protector = 3;
          // Nothing shown here ever resets this flag.
          stack_protector_set_by_hardened = true;
        }
      else
        protector = 0;
    }
  else if (hardened && USER_SET (OPT_fstack_protector) && protector != 3)
    warning_at_loc (0, OPT_Whardened,
                    "%<-fstack-protector-strong%> is not enabled by "
                    "%<-fhardened%> because it was specified on the command "
                    "line");
}

// Inlining at -O0, selective-scheduling pipelining, stack conservation,
// and link-time optimisation.
static void
finish_inlining_and_lto (options_struct *opts, options_struct *opts_set,
                         location_t loc)
{
  // 9.
  if (opts->optimize == 0)
    {
      // -Winline has no variable, so this write lands in the sink.
      IV (OPT_Winline) = 0;
      IV (OPT_finline) = 1;
    }
  // Unreachable traps also default on with optimize_debug, not only at -O0.
  if (opts->optimize == 0 || opts->optimize_debug)
    SET_UNLESS_USER (OPT_funreachable_traps, 1);

  // 10.
  if (!IV (OPT_fsel_sched_pipelining))
    IV (OPT_fsel_sched_pipelining_outer_loops) = 0;

  // 11.
  if (IV (OPT_fconserve_stack))
    {
      // These parameter defaults apply only while stack conservation is on, and user values win.
      SET_UNLESS_USER (OPT__param_large_stack_frame_, 100);
      SET_UNLESS_USER (OPT__param_large_stack_frame_growth_, 40);
    }

  // 12.
  bool lto = SV (OPT_flto_) != nullptr;
  // LTO counts as on whenever an -flto= string is present.
  if (lto)
    {
      opts->flag_generate_lto = 1;
      // Whole-program mode is always cleared under LTO, which keeps the later live-patching check
      // from reporting it.
      IV (OPT_fwhole_program) = 0;
      // Fat objects are forced on only when the user explicitly turned the linker plugin off. The
      // error is raised only when the user also asked for no fat objects.
      if (!IV (OPT_ffat_lto_objects) && USER_SET (OPT_fuse_linker_plugin)
          && !IV (OPT_fuse_linker_plugin))
        {
          if (USER_SET (OPT_ffat_lto_objects))
            error_at_loc (loc, "%<-fno-fat-lto-objects%> are supported only "
                               "with linker plugin");
          IV (OPT_ffat_lto_objects) = 1;
        }
      // Split DWARF is dropped with a note, not an error.
      if (IV (OPT_gsplit_dwarf))
        {
          inform_at_loc (loc, "%<-gsplit-dwarf%> is not supported with LTO, "
                              "disabling");
          IV (OPT_gsplit_dwarf) = 0;
        }
    }
}

// Split stacks with block partitioning, and the public names of split
// DWARF.
static void
finish_split_stack (options_struct *opts, options_struct *opts_set,
                    location_t loc)
{
  // 13.
  int &split_stack = IV (OPT_fsplit_stack);
  // -1 means unset and becomes 0.
  if (split_stack == -1)
    split_stack = 0;
  else if (split_stack)
    {
      // The hook is tested before it is called, and a missing hook counts as unsupported.
      bool supported = target_common_hooks.split_stack_hook
                       && target_common_hooks.split_stack_hook (true, opts);
      if (!supported)
        {
          error_at_loc (loc, "%<-fsplit-stack%> is not supported by this "
                             "compiler configuration");
          split_stack = 0;
        }
    }
  // Split stacks turn partitioning off unless the user set it, and any partitioning still on turns
  // function reordering on unless the user set that.
  if (split_stack && IV (OPT_freorder_blocks_and_partition))
    SET_UNLESS_USER (OPT_freorder_blocks_and_partition, 0);
  if (IV (OPT_freorder_blocks_and_partition))
    SET_UNLESS_USER (OPT_freorder_functions, 1);

  // 14.
  if (IV (OPT_gsplit_dwarf))
    IV (OPT_gormel_pubnames) = 2;
}

// Sanitizer combinations, recovery and trapping, and the optimisations and
// features sanitizers rule out.
static void
finish_sanitizers (options_struct *opts, options_struct *opts_set,
                   location_t loc)
{
  // 15.
  uint32_t sanitize = (uint32_t) opts->flag_sanitize;
  // When neither bit of 0x6 is set, each of the two pointer bits gets its own error, so both can
  // be reported.
  if (!(sanitize & 0x6))
    {
      if (sanitize & 0x4000000)
        error_at_loc (loc, "%<-fsanitize=pointer-compare%> must be combined "
                           "with %<-fsanitize=address%> or "
                           "%<-fsanitize=kernel-address%>");
      if (sanitize & 0x8000000)
        error_at_loc (loc, "%<-fsanitize=pointer-subtract%> must be combined "
                           "with %<-fsanitize=address%> or "
                           "%<-fsanitize=kernel-address%>");
    }
  // Each call passes a pair of bit masks together with the whole record.
  report_conflicting_sanitizer_options (opts, loc, 0x8, 0x1);
  report_conflicting_sanitizer_options (opts, loc, 0x8, 0x10000000);
  report_conflicting_sanitizer_options (opts, loc, 0x10, 0x8);
  report_conflicting_sanitizer_options (opts, loc, 0x10000000, 0x1);
  report_conflicting_sanitizer_options (opts, loc, 0x20000000, 0x40000000);
  report_conflicting_sanitizer_options (opts, loc, 0x2, 0x4);

  // 16.
  for (const sanitizer_entry *e = sanitizer_table; e->name; e++)
    if (((uint32_t) opts->flag_sanitize_recover & e->flag) && !e->can_recover)
      error_at_loc (loc, "%<-fsanitize-recover=%s%> is not supported", e->name);
  // The table ends at an entry with a null name. The entry whose flag is 0x400000 is never
  // reported for trapping.
  for (const sanitizer_entry *e = sanitizer_table; e->name; e++)
    if (((uint32_t) opts->flag_sanitize_trap & e->flag) && !e->can_trap
        && e->flag != 0x400000)
      error_at_loc (loc, "%<-fsanitize-trap=%s%> is not supported", e->name);

  // 17.
  if (sanitize & 0x180400)
    IV (OPT_fdelete_null_pointer_checks) = 0;
  // Any bit outside 0x110 disables the loop optimisations. Example: 0x10 keeps them, and 0x12
  // disables them.
  if (sanitize & ~(uint32_t) 0x110)
    IV (OPT_faggressive_loop_optimizations) = 0;

  // 18.
  if (sanitize & 0x20000002)
    SET_UNLESS_USER (OPT_fsanitize_address_use_after_scope, 1);
  // Use-after-scope always forces stack reuse to 0. An error is raised only if the user set it to
  // a nonzero value.
  if (IV (OPT_fsanitize_address_use_after_scope))
    {
      if (IV (OPT_fstack_reuse_) != 0 && USER_SET (OPT_fstack_reuse_))
        error_at_loc (loc, "%<-fsanitize-address-use-after-scope%> requires "
                           "%<-fstack-reuse=none%> option");
      IV (OPT_fstack_reuse_) = 0;
    }

  // 19.
  if (IV (OPT_formel_tm))
    {
      // The two bits are checked separately, so both sorry messages can appear.
      if (sanitize & 0x2)
        sorry_at_loc (loc, "transactional memory is not supported with "
                           "%<-fsanitize=address%>");
      if (sanitize & 0x4)
        sorry_at_loc (loc, "transactional memory is not supported with "
                           "%<-fsanitize=kernel-address%>");
    }
}

// Live patching and vtable verification with LTO, loop unrolling growth,
// the complex-arithmetic method and the vectoriser cost model.
static void
finish_live_patching_and_loops (options_struct *opts, options_struct *opts_set,
                                location_t loc)
{
  // LTO is derived again here the same way as in the inlining stage.
  bool lto = SV (OPT_flto_) != nullptr;

  // 20.
  if (IV (OPT_flive_patching_) == 1 && lto)
    sorry_at_loc (loc, "live patching (with %qs) is not supported with LTO",
                  "inline-only-static");
  // This needs only a nonzero vtable-verify value together with LTO.
  if (IV (OPT_fvtable_verify_) && lto)
    sorry_at_loc (loc, "vtable verification is not supported with LTO");

  // 21.
  control_options_for_live_patching (opts, opts_set, IV (OPT_flive_patching_),
                                     loc);

  // 22.
  if (!USER_SET (OPT_funroll_completely_grow_size))
    IV (OPT_funroll_completely_grow_size)
      = (IV (OPT_funroll_loops) || IV (OPT_fpeel_loops) || opts->optimize > 2)
          ? 1
          : 0;

  // 23.
  if (IV (OPT_fcx_limited_range))
    opts->flag_complex_method = 0;
  else if (USER_SET (OPT_fcx_limited_range))
    opts->flag_complex_method = opts->flag_default_complex_method;
  // Fortran rules are applied after limited range, so with both on the method ends at 1 (first 0,
  // then 1).
  if (IV (OPT_fcx_fortran_rules))
    opts->flag_complex_method = 1;
  else if (USER_SET (OPT_fcx_fortran_rules))
    opts->flag_complex_method = opts->flag_default_complex_method;

  // 24.
  if (opts->optimize == 2
      && (USER_SET (OPT_ftree_loop_vectorize)
          || USER_SET (OPT_ftree_vectorize)))
    SET_UNLESS_USER (OPT_fvect_cost_model_, -2);
}

// -gtoggle, statement frontiers and variable tracking.
static void
finish_debug_info (options_struct *opts, options_struct *opts_set,
                   location_t loc)
{
  // 25.  Toggling the level down to none also drops the debug format.
  if (IV (OPT_gtoggle))
    {
      // Clearing the toggle keeps a second pass from flipping the level back.
      IV (OPT_gtoggle) = 0;
      // Level 0 becomes 2, with format 0x2 if none was chosen; any other level becomes 0 with no
      // format.
      if (opts->debug_info_level == 0)
        {
          opts->debug_info_level = 2;
          if (opts->write_symbols == 0)
            opts->write_symbols = 0x2;
        }
      else
        {
          opts->debug_info_level = 0;
          opts->write_symbols = 0;
        }
    }

  // Selective scheduling in either pass blocks the statement-frontier and assignment-tracking
  // defaults.
  bool selsched
    = IV (OPT_fselective_scheduling) || IV (OPT_fselective_scheduling2);

  // 26.
  if (!USER_SET (OPT_gstatement_frontiers))
    IV (OPT_gstatement_frontiers) = opts->optimize != 0
                                    && opts->debug_info_level >= 2
                                    && (opts->write_symbols & 0x2) && !selsched;

  // 27.
  if (opts->debug_info_level < 2 || !(opts->write_symbols & 0x2))
    {
      // A warning needs an explicit user request for value 1, and the message is chosen by whether
      // the level is below 2.
      if ((USER_SET (OPT_fvar_tracking) && IV (OPT_fvar_tracking) == 1)
          || (USER_SET (OPT_fvar_tracking_uninit)
              && IV (OPT_fvar_tracking_uninit) == 1))
        {
          if (opts->debug_info_level < 2)
            warning_at_loc (0, 0,
                            "variable tracking requested, but useless "
                            "unless producing debug info");
          else
            warning_at_loc (0, 0,
                            "variable tracking requested, but not "
                            "supported by this debug format");
        }
      // All three tracking options are cleared whether or not a warning was given.
      IV (OPT_fvar_tracking) = 0;
      IV (OPT_fvar_tracking_assignments) = 0;
      IV (OPT_fvar_tracking_uninit) = 0;
    }

  // 28.
  if (!USER_SET (OPT_fvar_tracking_uninit))
    IV (OPT_fvar_tracking_uninit) = IV (OPT_fvar_tracking);
  // Example: with tracking 1, no selective scheduling and the toggle on, assignments default to 1
  // and are then inverted to 0.
  if (!USER_SET (OPT_fvar_tracking_assignments))
    IV (OPT_fvar_tracking_assignments) = IV (OPT_fvar_tracking) && !selsched;
  if (IV (OPT_fvar_tracking_assignments_toggle))
    IV (OPT_fvar_tracking_assignments) = !IV (OPT_fvar_tracking_assignments);
  if (IV (OPT_fvar_tracking_assignments) && !IV (OPT_fvar_tracking))
    IV (OPT_fvar_tracking) = IV (OPT_fvar_tracking_assignments) = -1;
  // A warning is raised when assignment tracking ends up on while selective scheduling is on.
  if (IV (OPT_fvar_tracking_assignments) && selsched)
    warning_at_loc (loc, 0,
                    "var-tracking-assignments changes selective scheduling");
}

// -fsyntax-only, -Wstrict-flex-arrays, and block partitioning support.
static void
finish_syntax_only_and_partitioning (options_struct *opts,
                                     options_struct *opts_set, location_t loc)
{
  // 29.
  if (IV (OPT_fsyntax_only))
    {
      // Syntax-only output clears the debug format and the p option.
      opts->write_symbols = 0;
      IV (OPT_p) = 0;
    }

  // 30.
  if (IV (OPT_Wstrict_flex_arrays) && !USER_SET (OPT_fstrict_flex_arrays_))
    {
      // The warning option is dropped, with a notice, whenever USER_SET is false for
      // -fstrict-flex-arrays.
      IV (OPT_Wstrict_flex_arrays) = 0;
      warning_at_loc (0, 0,
                      "%<-Wstrict-flex-arrays%> is ignored when "
                      "%<-fstrict-flex-arrays%> is not present");
    }

  // 31.
  check_partitioning_support (opts, opts_set, loc);
}

// Runs the stages in an order they depend on. The self-test stage sets syntax-only before stage 29
// reads it, and the split-stack stage may turn partitioning off before check_partitioning_support
// runs last.
void
finalize_options (options_struct *opts, options_struct *opts_set,
                  location_t loc)
{
  finish_dump_and_ordering (opts, opts_set, loc);
  finish_hardening (opts, opts_set, loc);
  finish_inlining_and_lto (opts, opts_set, loc);
  finish_split_stack (opts, opts_set, loc);
  finish_sanitizers (opts, opts_set, loc);
  finish_live_patching_and_loops (opts, opts_set, loc);
  finish_debug_info (opts, opts_set, loc);
  finish_syntax_only_and_partitioning (opts, opts_set, loc);
}

// Fast math needs every condition of the saved predicate and an excess-precision value of exactly
// 1.
bool
fast_math_in_effect (const options_struct *opts_c)
{
  options_struct *opts = const_cast<options_struct *> (opts_c);
  return saved_fast_math_in_effect (opts_c) && IV (OPT_fexcess_precision_) == 1;
}

// True only when trapping math, signed zeros and errno are all off, and unsafe and finite-only
// math are both on.
bool
saved_fast_math_in_effect (const options_struct *saved)
{
  options_struct *opts = const_cast<options_struct *> (saved);
  return !IV (OPT_ftrapping_math) && IV (OPT_funsafe_math_optimizations)
         && IV (OPT_ffinite_math_only) && !IV (OPT_fsigned_zeros)
         && !IV (OPT_fmath_errno);
}
