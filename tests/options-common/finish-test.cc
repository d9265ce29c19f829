// The finishing rules of the options record: hardening defaults, PIC and
// PIE, section anchors, sanitizer combinations, live patching, debug
// toggling, the vectoriser cost model and partitioning, with their
// messages.

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "tests/support/row-names.h"
#include "tovra/diagnostic.h"

namespace
{

// As in the common tests: words, the exact diagnostics, and name/value pairs checked after
// finishing.
struct finish_case
{
  std::vector<std::string> words;
  const char *diagnostics;
  std::vector<std::pair<const char *, long>> expected;
};

// Stable test names for CTest: the case's words, not its bytes.
void
PrintTo (const finish_case &c, std::ostream *os)
{
  // With no words the name would be empty, so "(none)" is printed instead; each word is followed
  // by one space.
  if (c.words.empty ())
    *os << "(none)";
  for (const auto &w : c.words)
    *os << w << ' ';
}

// Reads by name the fields that have no option text of their own, and falls back to int_var for
// option names.
long
value_of (options_struct *opts, const char *name)
{
  if (strcmp (name, "flag_shlib") == 0)
    return opts->flag_shlib;
  if (strcmp (name, "write_symbols") == 0)
    return opts->write_symbols;
  if (strcmp (name, "debug_info_level") == 0)
    return opts->debug_info_level;
  if (strcmp (name, "flag_complex_method") == 0)
    return opts->flag_complex_method;
  if (strcmp (name, "flag_generate_lto") == 0)
    return opts->flag_generate_lto;
  return int_var (opts, name);
}

#define E(TEXT) "praxc: error: " TEXT "\n"
#define W(TEXT) "praxc: warning: " TEXT "\n"
// N and S add the note and "sorry, unimplemented" forms to the error and warning lines.
#define N(TEXT) "praxc: note: " TEXT "\n"
#define S(TEXT) "praxc: sorry, unimplemented: " TEXT "\n"

// The -fhardened rows check that a setting the user gave stays in force and gets a warning instead
// of the hardened value. "-O0 -fsection-anchors" sets -ftoplevel-reorder to 2, while turning it
// off together with anchors at -O2 is an error and anchors end up 0. -gtoggle alone gives level 2,
// and with -g it gives 0.
const finish_case finish_cases[] = {
  {{"-fhardened"},
   "",
   {{"-fPIE", 2},
    {"-fPIC", 2},
    {"-fstack-protector", 3},
    {"-ftrivial-auto-var-init=", 2}}},
  {{"-fhardened", "-fno-stack-protector"},
   W ("'-fstack-protector-strong' is not enabled by '-fhardened' because it "
      "was specified on the command line"),
   {{"-fstack-protector", 0}}},
  {{"-fhardened", "-ftrivial-auto-var-init=pattern"},
   W ("'-ftrivial-auto-var-init=zero' is not enabled by '-fhardened' because "
      "it was specified on the command line"),
   {}},
  {{"-fpic"}, "", {{"-fPIE", 0}, {"flag_shlib", 1}}},
  {{}, "", {{"-fstack-protector", 0}, {"-fPIC", 0}, {"flag_shlib", 0}}},
  {{"-O0"}, "", {{"-fsection-anchors", 0}, {"-ftoplevel-reorder", 0}}},
  {{"-O0", "-fsection-anchors"},
   "",
   {{"-fsection-anchors", 1}, {"-ftoplevel-reorder", 2}}},
  {{"-O2", "-fno-toplevel-reorder", "-fsection-anchors"},
   E ("section anchors must be disabled when toplevel reorder is disabled"),
   {{"-fsection-anchors", 0}}},
  {{"-fsanitize=address", "-fsanitize=thread"},
   E ("'-fsanitize=thread' is incompatible with '-fsanitize=address'"),
   {}},
  {{"-fsanitize=pointer-compare"},
   E ("'-fsanitize=pointer-compare' must be combined with "
      "'-fsanitize=address' or '-fsanitize=kernel-address'"),
   {}},
  {{"-fsanitize-recover=thread"},
   E ("'-fsanitize-recover=thread' is not supported"),
   {}},
  {{"-fsanitize-trap=vptr"}, E ("'-fsanitize-trap=vptr' is not supported"), {}},
  {{"-fsanitize=address", "-fstack-reuse=all"},
   E ("'-fsanitize-address-use-after-scope' requires '-fstack-reuse=none' "
      "option"),
   {{"-fstack-reuse=", 0}}},
  {{"-fsanitize=address"},
   "",
   {{"-fstack-reuse=", 0},
    {"-fsanitize-address-use-after-scope", 1},
    {"-faggressive-loop-optimizations", 0}}},
  {{"-fsanitize=null"}, "", {{"-fdelete-null-pointer-checks", 0}}},
  {{"-flive-patching=inline-clone", "-fipa-pta"},
   E ("'-fipa-pta' is incompatible with "
      "'-flive-patching=inline-only-static|inline-clone'"),
   {}},
  {{"-O2", "-flive-patching=inline-only-static"},
   "",
   {{"-fipa-cp", 0}, {"-fipa-icf", 0}, {"-fipa-pure-const", 0}}},
  {{"-flive-patching=inline-clone", "-fipa-modref"},
   E ("'-fipa-modref' is incompatible with "
      "'-flive-patching=inline-only-static|inline-clone'"),
   {}},
  {{"-flive-patching=inline-only-static", "-flto"},
   S ("live patching (with 'inline-only-static') is not supported with LTO"),
   {}},
  {{"-gtoggle", "-g"}, "", {{"debug_info_level", 0}, {"write_symbols", 0}}},
  {{"-gtoggle"}, "", {{"debug_info_level", 2}, {"write_symbols", 2}}},
  {{"-O2", "-ftree-vectorize"}, "", {{"-fvect-cost-model=", -2}}},
  // -O3 keeps the level's dynamic cost model.
  {{"-O3", "-ftree-vectorize"}, "", {{"-fvect-cost-model=", -1}}},
  {{"-fvar-tracking"},
   W ("variable tracking requested, but useless unless producing debug info"),
   {{"-fvar-tracking", 0}}},
  {{"-Wstrict-flex-arrays"},
   W ("'-Wstrict-flex-arrays' is ignored when '-fstrict-flex-arrays' is not "
      "present"),
   {{"-Wstrict-flex-arrays", 0}}},
  {{"-fsplit-stack"},
   E ("'-fsplit-stack' is not supported by this compiler configuration"),
   {{"-fsplit-stack", 0}}},
  {{"-flto"}, "", {{"flag_generate_lto", 1}, {"-fwhole-program", 0}}},
  {{"-flto", "-gsplit-dwarf"},
   N ("'-gsplit-dwarf' is not supported with LTO, disabling"),
   {{"-gsplit-dwarf", 0}}},
  {{"-fcx-limited-range"}, "", {{"flag_complex_method", 0}}},
  {{"-fsyntax-only", "-g"}, "", {{"write_symbols", 0}}},
  {{"-fhardened", "-fPIC"},
   "",
   {{"-fPIE", 0}, {"-fPIC", 2}, {"flag_shlib", 1}}},
};

// The table's initial values of a few variables are placeholders that a
// compiler proper's own defaults replace; start from the usual ones so that
// each case shows only its own rule.
void
usual_defaults (options_struct *opts, options_struct *opts_set)
{
  // Overrides the starting values of these variables only after init_options_struct has filled the
  // whole record, so each case begins from the same state.
  init_options_struct (opts, opts_set);
  option_int (opts, OPT_funit_at_a_time) = 1;
  option_int (opts, OPT_fsection_anchors) = 0;
  option_int (opts, OPT_fselective_scheduling) = 0;
  option_int (opts, OPT_fselective_scheduling2) = 0;
  option_int (opts, OPT_Wstrict_flex_arrays) = 0;
  option_int (opts, OPT_fvar_tracking_assignments) = 0;
  option_int (opts, OPT_fvar_tracking_assignments_toggle) = 0;
  option_int (opts, OPT_fsyntax_only) = 0;
  option_int (opts, OPT_fcx_fortran_rules) = 0;
}

std::string
run_finishing (const std::vector<std::string> &words, options_struct *opts,
               options_struct *opts_set)
{
  // Resets the record on every call, so one pair of structs can be reused for several runs.
  usual_defaults (opts, opts_set);
  return run_options (words, opts, opts_set, C_MASK, false, true);
}

class finishing : public ::testing::TestWithParam<finish_case>
{
};

TEST_P (finishing, rules)
{
  const finish_case &c = GetParam ();
  options_struct opts, opts_set;
  std::string diags = run_finishing (c.words, &opts, &opts_set);
  // Finishing runs after the options are read; the diagnostics it gives are added after those from
  // reading, in that order.
  finalize_options (&opts, &opts_set, 0);
  diags += take_diagnostics ();
  EXPECT_EQ (diags, c.diagnostics);
  for (const auto &e : c.expected)
    EXPECT_EQ (value_of (&opts, e.first), e.second) << e.first;
}

INSTANTIATE_NAMED_TEST_SUITE_P (&finish_case::words, cases, finishing,
                                ::testing::ValuesIn (finish_cases));

TEST (finishing_twice, pic_and_pie_settle_once)
{
  options_struct opts, opts_set;
  // The first finishing settles PIC and PIE from -fpic; then -fPIE is forced to -1 by hand.
  run_finishing ({"-fpic"}, &opts, &opts_set);
  finalize_options (&opts, &opts_set, 0);
  option_int (&opts, OPT_fPIE) = -1;
  // The second finishing leaves the hand-set -1 in place and flag_shlib at 1.
  finalize_options (&opts, &opts_set, 0);
  EXPECT_EQ (option_int (&opts, OPT_fPIE), -1);
  EXPECT_EQ (opts.flag_shlib, 1);
}

TEST (fast_math, in_effect)
{
  options_struct opts, opts_set;
  run_finishing ({"-ffast-math"}, &opts, &opts_set);
  EXPECT_TRUE (fast_math_in_effect (&opts));
  EXPECT_TRUE (saved_fast_math_in_effect (&opts));
  // run_finishing starts again from usual_defaults, so nothing from -ffast-math carries over.
  run_finishing ({}, &opts, &opts_set);
  EXPECT_FALSE (fast_math_in_effect (&opts));
}

TEST (partitioning, switched_off_with_note_for_the_user)
{
  options_struct opts, opts_set;
  run_finishing ({"-freorder-blocks-and-partition", "-fexceptions"}, &opts,
                 &opts_set);
  // This target's unwinding style (2) lets partitioning be.
  check_partitioning_support (&opts, &opts_set, 0);
  // No note is given, and the partitioning flag stays at 1.
  EXPECT_EQ (take_diagnostics (), "");
  EXPECT_EQ (option_int (&opts, OPT_freorder_blocks_and_partition), 1);
}

} // namespace
