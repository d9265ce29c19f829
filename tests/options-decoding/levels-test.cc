// The options record's initial state and the optimisation levels: the
// prescan of "-O" options and the per-level defaults, which never undo a
// choice the user made.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-support.h"
#include "tests/support/row-names.h"
#include "tovra/diagnostic.h"

namespace
{

const unsigned C_MASK = CL_C | CL_COMMON | CL_TARGET;

// Decode and handle WORDS, then apply the level, as a compiler proper does.
std::string
run_levels (const std::vector<std::string> &words, options_struct *opts,
            options_struct *opts_set)
{
  // Unlike handle_words this helper handles every decoded entry after the first, input files
  // included, with no handlers, and keeps no switch list.
  capture_diagnostics ();
  take_diagnostics ();
  init_options_struct (opts, opts_set);
  std::vector<const char *> argv = {"pellar"};
  for (const auto &w : words)
    argv.push_back (keep_word (w));
  argv.push_back (nullptr);
  decoded_option *decoded;
  unsigned count;
  decode_command_line ((unsigned) argv.size () - 1, argv.data (), C_MASK,
                       &decoded, &count);
  for (unsigned i = 1; i < count; i++)
    read_cmdline_option (opts, opts_set, &decoded[i], 0, C_MASK, no_handlers (),
                         main_dc);
  // The level is applied after every option has been handled and is given the whole decoded array,
  // so it sees every -O word; rows the user set stay as the user left them.
  apply_optimization_level (opts, opts_set, decoded, count, 0, C_MASK,
                            no_handlers (), main_dc);
  free (decoded);
  return take_diagnostics ();
}

// Reads an int option variable from a record byte by byte, so the variable must be an int.
int
int_var (const options_struct *opts, const char *option)
{
  int v;
  memcpy (&v, option_variable (code_of (option), opts), sizeof v);
  return v;
}

// Expected values of optimize, optimize_size, optimize_fast and optimize_debug after the words.
struct level_case
{
  std::vector<std::string> words;
  int optimize, size, fast, debug;
};

// The last level word wins: -O3 -Os ends at 2 with size 1, while -Os -O3 ends at 3 with size 0;
// -O999 is cut to 255, and -Oz gives size 2 at level 2.
const level_case level_cases[] = {
  {{}, 0, 0, 0, 0},
  {{"-O"}, 1, 0, 0, 0},
  {{"-O2"}, 2, 0, 0, 0},
  {{"-O3", "-Os"}, 2, 1, 0, 0},
  {{"-Os", "-O3"}, 3, 0, 0, 0},
  {{"-Oz"}, 2, 2, 0, 0},
  {{"-Ofast"}, 3, 0, 1, 0},
  {{"-Og"}, 1, 0, 0, 1},
  {{"-O999"}, 255, 0, 0, 0},
  {{"-Os", "-O"}, 1, 0, 0, 0},
};

class level_table : public ::testing::TestWithParam<level_case>
{
};

TEST_P (level_table, prescan)
{
  const level_case &c = GetParam ();
  // Static and reused; run_levels reinitialises both records before each row.
  static options_struct opts, opts_set;
  EXPECT_EQ (run_levels (c.words, &opts, &opts_set), "");
  EXPECT_EQ (opts.optimize, c.optimize);
  EXPECT_EQ (opts.optimize_size, c.size);
  EXPECT_EQ (opts.optimize_fast, c.fast);
  EXPECT_EQ (opts.optimize_debug, c.debug);
}

INSTANTIATE_NAMED_TEST_SUITE_P (&level_case::words, cases, level_table,
                                ::testing::ValuesIn (level_cases));

TEST (apply_optimization_level, bad_argument_keeps_level)
{
  static options_struct opts, opts_set;
  // A bad -O argument is reported and leaves the earlier -O2 in effect.
  EXPECT_EQ (run_levels ({"-O2", "-Ofoo"}, &opts, &opts_set),
             "pellar: error: argument to '-O' should be a non-negative "
             "integer, 'g', 's', 'z' or 'fast'\n");
  EXPECT_EQ (opts.optimize, 2);
  // A number too large to read is as bad as a word.
  EXPECT_NE (run_levels ({"-O2", "-O99999999999999999999"}, &opts, &opts_set),
             "");
  EXPECT_EQ (opts.optimize, 2);
}

TEST (apply_optimization_level, level_zero_switches_rows_off)
{
  static options_struct opts, opts_set;
  run_levels ({"-O0"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-ftree-ccp"), 0);
  EXPECT_EQ (int_var (&opts, "-fgcse"), 0);
  EXPECT_EQ (int_var (&opts, "-fomit-frame-pointer"), 0);
  // Generated values leave the twin alone.
  EXPECT_EQ (int_var (&opts_set, "-ftree-ccp"), 0);
  // These two keep their initial values at -O0.
  EXPECT_EQ (int_var (&opts, "-fasynchronous-unwind-tables"), 1);
  EXPECT_EQ (int_var (&opts, "--param=stack-clash-protection-guard-size="), 16);
}

TEST (apply_optimization_level, levels_switch_their_rows)
{
  static options_struct opts, opts_set;
  run_levels ({"-O2"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-ftree-ccp"), 1);
  EXPECT_EQ (int_var (&opts, "-fgcse"), 1);
  EXPECT_EQ (int_var (&opts, "-fpeel-loops"), 0);
  EXPECT_EQ (int_var (&opts, "-free"), 1);
  // The target's row turns the frame pointer option off at every level.
  EXPECT_EQ (int_var (&opts, "-fomit-frame-pointer"), 0);
  // Level params are read straight from the record's fields.
  EXPECT_EQ (opts.x__param_max_fields_for_field_sensitive_, 100);

  // Each run_levels call reinitialises the records, so every level here starts from the defaults.
  run_levels ({"-O3"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-fpeel-loops"), 1);
  EXPECT_EQ (int_var (&opts, "--param=max-inline-insns-auto="), 30);

  run_levels ({"-Ofast"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-ffast-math"), 1);
  EXPECT_EQ (int_var (&opts, "-fsemantic-interposition"), 0);

  run_levels ({"-Os"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-falign-functions"), 0);
  EXPECT_EQ (opts.x__param_min_crossjump_insns_, 1);
}

TEST (apply_optimization_level, debug_level)
{
  static options_struct opts, opts_set;
  run_levels ({"-Og"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-ftree-ccp"), 1);
  EXPECT_EQ (int_var (&opts, "-fdse"), 0);
  EXPECT_EQ (int_var (&opts, "-ftree-pta"), 0);
  EXPECT_EQ (opts.x__param_max_combine_insns_, 2);

  // The value given by the user replaces the 2 that -Og sets.
  run_levels ({"-Og", "--param=max-combine-insns=4"}, &opts, &opts_set);
  EXPECT_EQ (opts.x__param_max_combine_insns_, 4);
}

// The user's choice stands, before or after the level on the command line.
TEST (apply_optimization_level, user_choice_stands)
{
  static options_struct opts, opts_set;
  run_levels ({"-fno-tree-ccp", "-O2"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-ftree-ccp"), 0);
  run_levels ({"-O2", "-fno-gcse"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-fgcse"), 0);
  run_levels ({"-O0", "-ftree-ccp"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-ftree-ccp"), 1);
  run_levels ({"-O2", "-fomit-frame-pointer"}, &opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-fomit-frame-pointer"), 1);
  // With -fopenacc, -O2 turns ipa-pta on, but an explicit -fno-ipa-pta keeps it off.
  run_levels ({"-fopenacc", "-O2"}, &opts, &opts_set);
  EXPECT_EQ (opts.x_fipa_pta, 1);
  run_levels ({"-fopenacc", "-fno-ipa-pta"}, &opts, &opts_set);
  EXPECT_EQ (opts.x_fipa_pta, 0);
}

TEST (level_defaults_table, rows)
{
  // Counts rows up to the LEVEL_NONE terminator in each table; adding or removing a row means
  // changing these counts.
  unsigned n = 0;
  while (level_defaults_table[n].level_class != LEVEL_NONE)
    n++;
  EXPECT_EQ (n, 106u);
  n = 0;
  while (aarch64_level_defaults_table[n].level_class != LEVEL_NONE)
    n++;
  EXPECT_EQ (n, 8u);
}

TEST (init_options_struct, defaults)
{
  static options_struct opts, opts_set;
  // The option obstack must be set up before init_options_struct, as the death test below shows.
  setup_option_obstack ();
  // Filling the twin with 0xff first proves that init_options_struct clears it, rather than
  // relying on the static's zero start.
  memset (&opts_set, 0xff, sizeof opts_set);
  init_options_struct (&opts, &opts_set);
  EXPECT_EQ (int_var (&opts, "-fshort-enums"), 2);
  EXPECT_EQ (int_var (&opts, "-fsigned-char"), 0);
  EXPECT_EQ (int_var (&opts, "-funwind-tables"), 0);
  EXPECT_EQ (opts.target_flags, 0);
  static const options_struct zero = {};
  EXPECT_EQ (memcmp (&opts_set, &zero, sizeof zero), 0);
}

TEST (init_options_struct_death, needs_the_obstack)
{
  // The statement runs in a child process, so zeroing option_obstack there leaves later tests
  // untouched; the child must die with a message naming init_options_struct.
  EXPECT_DEATH (
    {
      static options_struct opts;
      memset (&option_obstack, 0, sizeof option_obstack);
      init_options_struct (&opts, nullptr);
    },
    "init_options_struct");
}

} // namespace
