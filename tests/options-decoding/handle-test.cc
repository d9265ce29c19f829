// Handling of decoded options through the driver's handler set: the
// messages for bad arguments, the wrong-language and unknown-option
// callbacks, and the values stored in the options record and its twin.
// Diagnostics go through the real engine into a captured stream.

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-support.h"
#include "tests/support/row-names.h"
#include "tovra/diagnostic.h"

namespace
{

// Decode WORDS with MASK into fresh records and handle every option; the
// diagnostics written are returned.
std::string
handle_words (const std::vector<std::string> &words, unsigned mask,
              options_struct *opts, options_struct *opts_set,
              const option_handler_set *handlers = driver_handlers ())
{
  // Diagnostics from here on go to the captured stream, and the take_diagnostics call right after
  // discards anything left from an earlier test, so the returned text holds only this run's
  // messages.
  capture_diagnostics ();
  take_diagnostics ();
  // Empties the list the driver's callbacks append to, so a test that reads it sees only the
  // entries made by its own words.
  take_kept_switches ();
  // Both records are reset on every call, which lets the tests reuse their static records from row
  // to row.
  init_options_struct (opts, opts_set);
  // The first word plays the program name; the words under test follow it.
  std::vector<const char *> argv = {"pellar"};
  for (const auto &w : words)
    argv.push_back (keep_word (w));
  // The null end marker is not counted: two words give an argv of size 4 and an argc of 3.
  argv.push_back (nullptr);
  decoded_option *decoded;
  unsigned count;
  decode_command_line ((unsigned) argv.size () - 1, argv.data (), mask,
                       &decoded, &count);
  // The first decoded entry is never handled, and input-file entries are passed over, so only
  // options reach read_cmdline_option with the given handlers.
  for (unsigned i = 1; i < count; i++)
    if (decoded[i].code != OPTCODE_INPUT_FILE)
      read_cmdline_option (opts, opts_set, &decoded[i], 0, mask, handlers,
                           main_dc);
  // The decoded array belongs to the caller and is released with free once every entry has been
  // handled.
  free (decoded);
  return take_diagnostics ();
}

// One row of the message table: the words after the program name, the mask they are decoded under,
// and the whole diagnostic text expected, where "" means nothing may be written.
struct message_case
{
  std::vector<std::string> words;
  unsigned mask;
  const char *expected;
};

// Mask of a C compiler proper: C options plus the common and target ones, without CL_DRIVER.
const unsigned C_MASK = CL_C | CL_COMMON | CL_TARGET;

// Each row's text is compared whole, so a change of wording, of order, or a missing note fails the
// row; rows under CL_DRIVER reach the driver's wrong-language and unknown-option callbacks.
const message_case message_cases[] = {
  {{"-frobnicate"},
   CL_DRIVER,
   "pellar: error: unrecognized command-line option '-frobnicate'\n"},
  // Missing arguments: the option's own message, or the general one.
  {{"-o"}, CL_DRIVER, "pellar: error: missing filename after '-o'\n"},
  {{"-Xlinker"}, CL_DRIVER, "pellar: error: missing argument to '-Xlinker'\n"},
  // Bad integers name the option text, not the word.
  {{"-fmax-errors=foo"},
   C_MASK,
   "pellar: error: argument to '-fmax-errors=' should be a non-negative "
   "integer\n"},
  {{"-Walloc-size-larger-than=foo"},
   C_MASK,
   "pellar: error: argument to '-Walloc-size-larger-than=' should be a "
   "non-negative integer optionally followed by a size unit\n"},
  // Values that do not fit an int are refused, however large.
  {{"-fmax-errors=99999999999"},
   C_MASK,
   "pellar: error: argument to '-fmax-errors=' is bigger than 2147483647\n"},
  {{"-fmax-errors=18446744073709551615"},
   C_MASK,
   "pellar: error: argument to '-fmax-errors=' is bigger than 2147483647\n"},
  {{"--param=aarch64-autovec-preference=5"},
   C_MASK,
   "pellar: error: argument to '--param=aarch64-autovec-preference=' is not "
   "between 0 and 4\n"},
  {{"-fkeep-inline-dllexport"},
   C_MASK,
   "pellar: error: command-line option '-fkeep-inline-dllexport' is not "
   "supported by this configuration\n"},
  // Enumerated arguments, with and without a close spelling.
  {{"-fdiagnostics-color=sometimes"},
   CL_DRIVER,
   "pellar: error: unrecognized argument in option "
   "'-fdiagnostics-color=sometimes'\n"
   "pellar: note: valid arguments to '-fdiagnostics-color=' are: always auto "
   "never\n"},
  {{"-fdiagnostics-color=alwys"},
   CL_DRIVER,
   "pellar: error: unrecognized argument in option "
   "'-fdiagnostics-color=alwys'\n"
   "pellar: note: valid arguments to '-fdiagnostics-color=' are: always auto "
   "never; did you mean 'always'?\n"},
  {{"-fcf-protection=full,none"},
   C_MASK,
   "pellar: error: invalid argument in option '-fcf-protection=full,none'\n"
   "pellar: note: 'full' is mutually exclusive with 'none' and cannot be "
   "specified together\n"},
  {{"-fcf-protection=full,full"},
   C_MASK,
   "pellar: error: invalid argument in option '-fcf-protection=full,full'\n"
   "pellar: note: 'full' specified multiple times in the same option\n"},
  {{"-fcf-protection=full,bogus"},
   C_MASK,
   "pellar: error: unknown Control-Flow Protection Level 'bogus'\n"
   "pellar: note: valid arguments to '-fcf-protection=' are: branch check "
   "full none return\n"},
  {{"-fcf-protection=full,"},
   C_MASK,
   "pellar: error: unknown Control-Flow Protection Level ''\n"
   "pellar: note: valid arguments to '-fcf-protection=' are: branch check "
   "full none return\n"},
  // The use warning comes first; the alias is then no driver option.
  {{"-fhandle-exceptions"},
   CL_DRIVER,
   "pellar: warning: '-fhandle-exceptions' has been renamed '-fexceptions' "
   "(and is now on by default)\n"},
  // Wrong-language options go to the driver's callback.
  {{"-Werror=unused-variable"}, CL_DRIVER, ""},
  // Removed options: the positive form warns, the negative one is silent.
  {{"-Wchkp"},
   CL_DRIVER,
   "pellar: warning: switch '-Wchkp' is no longer supported\n"},
  {{"-Wno-chkp"}, CL_DRIVER, ""},
  // An option with a wrong-language bit and a real error reports the error.
  {{"-fmax-errors=x"},
   CL_DRIVER,
   "pellar: error: argument to '-fmax-errors=' should be a non-negative "
   "integer\n"},
};

class message_table : public ::testing::TestWithParam<message_case>
{
};

TEST_P (message_table, diagnostics)
{
  const message_case &c = GetParam ();
  // Static so one zero-initialised pair serves every row; handle_words reinitialises it before
  // each use.
  static options_struct opts, opts_set;
  EXPECT_EQ (handle_words (c.words, c.mask, &opts, &opts_set), c.expected);
}

// Each row of message_cases becomes its own test, with the words field handed to the naming macro.
INSTANTIATE_NAMED_TEST_SUITE_P (&message_case::words, cases, message_table,
                                ::testing::ValuesIn (message_cases));

TEST (read_cmdline_option, callbacks_see_unknown_and_wrong_language)
{
  static options_struct opts, opts_set;
  // One word per callback path: a wrong-language option, a wrong-language option with a bad
  // argument, an unknown option, and an alias with a use warning.
  handle_words ({"-Werror=unused-variable", "-fmax-errors=x", "-frob",
                 "-fhandle-exceptions"},
                CL_DRIVER, &opts, &opts_set);
  // Entries read "known" or "unknown" plus the option text; -fmax-errors=x leaves no entry because
  // its argument error is reported instead, and the alias is recorded as the option it stands for,
  // -fexceptions.
  EXPECT_EQ (take_kept_switches (),
             (std::vector<std::string>{"known -Werror=unused-variable",
                                       "unknown -frob", "known -fexceptions"}));
}

// A handler that refuses its option.
bool
refuse (options_struct *, options_struct *, const decoded_option *, unsigned,
        int, location_t, const option_handler_set *, diagnostic_context *,
        target_hook_fn)
{
  // Returning false for any option makes read_cmdline_option treat it as not handled.
  return false;
}

TEST (read_cmdline_option, refused_option_is_unrecognized)
{
  // A static copy of the driver's set, made once, with the first handler swapped for refuse; the
  // refusal turns the known option -ofile into an unrecognized-option error.
  static option_handler_set refusing = *driver_handlers ();
  refusing.handlers[0].handler = refuse;
  static options_struct opts, opts_set;
  EXPECT_EQ (handle_words ({"-ofile"}, CL_DRIVER, &opts, &opts_set, &refusing),
             "pellar: error: unrecognized command-line option '-ofile'\n");
}

// Reads an option's variable from a record by copying sizeof (T) bytes, so T must match the stored
// type, such as int, int64_t or a pointer, for the value to come out right.
template <typename T>
T
variable (const options_struct *opts, const char *option)
{
  T value;
  // memcpy rather than a pointer cast makes no alignment or aliasing assumption about where the
  // variable sits in the record.
  memcpy (&value, option_variable (code_of (option), opts), sizeof value);
  return value;
}

// One run sets options of several kinds, then checks each value in opts and what the twin opts_set
// records for it.
TEST (store_option_value, values_and_twin)
{
  static options_struct opts, opts_set;
  EXPECT_EQ (
    handle_words ({"-fmax-errors=7", "-ofile", "-fPIC", "-mgeneral-regs-only",
                   "-Wlarger-than=0", "-Walloc-size-larger-than=2KiB",
                   "-fdiagnostics-color=never", "-fcall-saved-x8",
                   "-fcall-saved-x9", "-fcf-protection=full", "-fno-common"},
                  C_MASK, &opts, &opts_set),
    "");
  EXPECT_EQ (variable<int> (&opts, "-fmax-errors="), 7);
  // For a set integer option the twin holds 1, not the value.
  EXPECT_EQ (variable<int> (&opts_set, "-fmax-errors="), 1);
  EXPECT_STREQ (variable<const char *> (&opts, "-o"), "file");
  // For a text option the twin holds a non-null empty string, which EXPECT_STREQ tells apart from
  // the null of an unset one.
  EXPECT_STREQ (variable<const char *> (&opts_set, "-o"), "");
  // -fPIC stores 2 in its variable while the twin reads 1.
  EXPECT_EQ (variable<int> (&opts, "-fPIC"), 2);
  EXPECT_EQ (variable<int> (&opts_set, "-fPIC"), 1);
  // -mgeneral-regs-only is a bit of target_flags; the twin holds exactly that bit, so no other
  // target flag counts as set.
  EXPECT_EQ (opts.target_flags & 2, 2);
  EXPECT_EQ (opts_set.target_flags, 2);
  // A size of 0 given by the user still counts as set.
  EXPECT_EQ (variable<int64_t> (&opts, "-Wlarger-than="), 0);
  EXPECT_NE (variable<int64_t> (&opts_set, "-Wlarger-than="), 0);
  EXPECT_EQ (variable<int64_t> (&opts, "-Walloc-size-larger-than="), 2048);
  EXPECT_NE (variable<int64_t> (&opts_set, "-Walloc-size-larger-than="), 0);
  // The colour option's enum descriptor is found through its row's enum_index, and its get reads
  // the stored value from the variable's address.
  const option_enum &color
    = option_enum_table[option_table[code_of ("-fdiagnostics-color=")]
                          .enum_index];
  int64_t never;
  // enum_arg_lookup gives a negative index when the name is not a valid argument, so the test
  // stops here rather than compare an unset value.
  ASSERT_GE (enum_arg_lookup (color.values, "never", 0, &never, CL_DRIVER), 0);
  EXPECT_EQ (
    color.get (option_variable (code_of ("-fdiagnostics-color="), &opts)),
    never);
  EXPECT_EQ (
    color.get (option_variable (code_of ("-fdiagnostics-color="), &opts_set)),
    1);
  // -fno-common is stored under the positive option's variable as 0 and still counts as set in the
  // twin.
  EXPECT_EQ (variable<int> (&opts, "-fcommon"), 0);
  EXPECT_EQ (variable<int> (&opts_set, "-fcommon"), 1);

  // -fcall-saved- is deferred: each occurrence appends an entry, in command-line order, to one
  // holder reached through the option's variable.
  deferred_option_holder *holder
    = variable<deferred_option_holder *> (&opts, "-fcall-saved-");
  ASSERT_NE (holder, nullptr);
  ASSERT_EQ (holder->entries.length (), 2u);
  EXPECT_STREQ (holder->entries[0].arg, "x8");
  EXPECT_STREQ (holder->entries[1].arg, "x9");
  // The twin holds the same holder pointer as opts, not a flag.
  EXPECT_EQ (variable<deferred_option_holder *> (&opts_set, "-fcall-saved-"),
             holder);
  // The holder is released here, first its entry vector and then the holder itself with free.
  holder->entries.release ();
  free (holder);
}

TEST (apply_generated_option, leaves_twin_alone)
{
  static options_struct opts, opts_set;
  // Called with no words only to reset the records and the diagnostic capture.
  handle_words ({}, C_MASK, &opts, &opts_set);
  // The generated option is applied with no handlers, and the call returns true here.
  EXPECT_TRUE (
    apply_generated_option (&opts, &opts_set, code_of ("-fmax-errors="), "3", 3,
                            C_MASK, 0, 0, no_handlers (), true, main_dc));
  EXPECT_EQ (variable<int> (&opts, "-fmax-errors="), 3);
  // Unlike the same option given on the command line, the generated value leaves the twin at 0.
  EXPECT_EQ (variable<int> (&opts_set, "-fmax-errors="), 0);
  // A negative value generated for an int variable is stored as it is.
  apply_generated_option (&opts, &opts_set, code_of ("-fcommon"), nullptr, -1,
                          C_MASK, 0, 0, no_handlers (), true, main_dc);
  EXPECT_EQ (variable<int> (&opts, "-fcommon"), -1);
  EXPECT_EQ (take_diagnostics (), "");
}

TEST (option_state, flags_and_non_flags)
{
  static options_struct opts, opts_set;
  handle_words ({"-fno-common", "-fPIC", "-mgeneral-regs-only"}, C_MASK, &opts,
                &opts_set);
  // option_state gives 0 or 1 for on/off options; -fpic reads 0 though -fPIC was given, so the two
  // are read separately.
  EXPECT_EQ (option_state (code_of ("-fcommon"), C_MASK, &opts), 0);
  EXPECT_EQ (option_state (code_of ("-fPIC"), C_MASK, &opts), 1);
  EXPECT_EQ (option_state (code_of ("-fpic"), C_MASK, &opts), 0);
  EXPECT_EQ (option_state (code_of ("-mgeneral-regs-only"), C_MASK, &opts), 1);
  // -o has no on/off state, and -1 comes back for it.
  EXPECT_EQ (option_state (code_of ("-o"), C_MASK, &opts), -1);
  // The view exposes the raw bytes of an option's variable: for the target flag, one byte holding
  // 1.
  option_value_view view;
  ASSERT_TRUE (
    option_value_view_fill (&opts, code_of ("-mgeneral-regs-only"), &view));
  EXPECT_EQ (view.size, 1u);
  EXPECT_EQ (*(const char *) view.data, 1);
  ASSERT_TRUE (option_value_view_fill (&opts, code_of ("-o"), &view));
  // A size of 1 for the unset -o shows that the view counts the text's end byte.
  EXPECT_EQ (view.size, 1u); // a null text reads as ""
  // Walks option_table to the first option with no variable, for which option_value_view_fill
  // returns false.
  size_t without = 0;
  while (option_table[without].var_offset != OPTION_NO_VARIABLE)
    without++;
  EXPECT_FALSE (option_value_view_fill (&opts, without, &view));
}

TEST (control_warning_option, sets_kind_and_implies)
{
  static options_struct opts, opts_set;
  handle_words ({}, C_MASK, &opts, &opts_set);
  size_t code = code_of ("-Wunused-variable");
  // Raising -Wunused-variable to an error also turns the warning on, marks it set in the twin, and
  // records KIND_ERROR for its code in the context's classifier.
  control_warning_option ((unsigned) code, KIND_ERROR, nullptr, true, 0, C_MASK,
                          no_handlers (), &opts, &opts_set, main_dc);
  EXPECT_EQ (variable<int> (&opts, "-Wunused-variable"), 1);
  EXPECT_EQ (variable<int> (&opts_set, "-Wunused-variable"), 1);
  EXPECT_EQ (main_dc->classifier.kinds[code], KIND_ERROR);
  // A second call records KIND_WARNING over the earlier kind.
  control_warning_option ((unsigned) code, KIND_WARNING, nullptr, false, 0,
                          C_MASK, no_handlers (), &opts, &opts_set, main_dc);
  EXPECT_EQ (main_dc->classifier.kinds[code], KIND_WARNING);
  // A warning with a joined integer argument needs one.
  control_warning_option ((unsigned) code_of ("-Wlarger-than="), KIND_ERROR, "",
                          true, 0, C_MASK, no_handlers (), &opts, &opts_set,
                          main_dc);
  // The two earlier calls wrote nothing, so only the missing-argument error for the empty argument
  // is in the stream.
  EXPECT_EQ (take_diagnostics (),
             "pellar: error: missing argument to '-Wlarger-than='\n");
}

TEST (candidates_list_and_hint, joins_and_hints)
{
  vec<const char *> v = vec<const char *> ();
  v.safe_push ("always");
  v.safe_push ("auto");
  v.safe_push ("never");
  char *list;
  // The hint is the closest candidate, and list receives the candidates joined by single spaces in
  // vector order; list is allocated even when no hint is found, so it is freed after both calls.
  EXPECT_STREQ (candidates_list_and_hint ("nevr", &list, &v), "never");
  EXPECT_STREQ (list, "always auto never");
  free (list);
  EXPECT_EQ (candidates_list_and_hint ("sometimes", &list, &v), nullptr);
  free (list);
  v.release ();
}

} // namespace
