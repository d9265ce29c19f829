// Help listings: headings, the state column and its TABs, wrapping to the
// terminal width, the "--help=" words (classes, languages, ambiguity,
// exclusion) and the fixed -fhardened listing, byte for byte.

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "tests/support/row-names.h"

namespace
{

// Fresh records, COLUMNS set (or unset when null), then "--help=ARG".
std::string
help_for (const char *arg, const char *columns, bool quiet = false,
          std::string *diagnostics = nullptr)
{
  take_help ();
  take_diagnostics ();
  // Fresh records are needed because the same records remember what was already listed, and a
  // second listing of a class then prints only the "already been displayed" line.
  options_struct opts, opts_set;
  init_options_struct (&opts, &opts_set);
  // Quiet listings show each description, wrapped to the width; otherwise the current state of
  // each option takes its place after TABs.
  opts.x_quiet = quiet;
  if (columns)
    setenv ("COLUMNS", columns, 1);
  else
    unsetenv ("COLUMNS");
  // Help text and diagnostics both go to buffers that are drained by take_help and
  // take_diagnostics, not to the terminal.
  print_help_classes (&opts, C_MASK, arg);
  // COLUMNS is removed again so the width chosen here cannot reach later tests.
  unsetenv ("COLUMNS");
  // The records of printed options and enumerations live in opts and are released here, before
  // opts goes out of scope.
  free (opts.help_printed);
  free (opts.help_enum_printed);
  // Diagnostics are drained even when the caller does not want them, so they cannot show up in a
  // later test's capture.
  std::string d = take_diagnostics ();
  if (diagnostics)
    *diagnostics = d;
  return take_help ();
}

std::string
first_line (const std::string &text)
{
  // With no newline, find gives npos and the whole text comes back; an empty listing gives "",
  // which is the heading expected when nothing is printed.
  return text.substr (0, text.find ('\n'));
}

TEST (help_classes, hardened_listing)
{
  // No COLUMNS is set: this listing is fixed text with no wrapping, compared byte for byte.
  EXPECT_EQ (help_for ("hardened", nullptr),
             "The following options are enabled by -fhardened:\n"
             "  -D_FORTIFY_SOURCE=3 (or =2 for tessar < 2.35)\n"
             "  -D_VELDRIX_ASSERTIONS\n"
             "  -ftrivial-auto-var-init=zero\n"
             "  -fPIE  -pie\n"
             "  -Wl,-z,now\n"
             "  -Wl,-z,relro\n"
             "  -fstack-protector-strong\n"
             "  -fstack-clash-protection\n"
             "  -fcf-protection=full\n"
             "\n");
  // Any prefix of the word will do.
  EXPECT_EQ (first_line (help_for ("hard", nullptr)),
             "The following options are enabled by -fhardened:");
}

TEST (help_classes, target_states)
{
  // Excluding joined and separate options leaves only plain switches; each name fits in 28
  // columns, so each state follows two TABs.
  EXPECT_EQ (help_for ("target,^joined,^separate", "60"),
             "The following options are target specific:\n"
             "  -mbig-endian                \t\t[disabled]\n"
             "  -mearly-ldp-fusion          \t\t[disabled]\n"
             "  -mfix-cortex-a53-835769     \t\t[disabled]\n"
             "  -mfix-cortex-a53-843419     \t\t[disabled]\n"
             "  -mgeneral-regs-only         \t\t[disabled]\n"
             "  -mlate-ldp-fusion           \t\t[disabled]\n"
             "  -mlittle-endian             \t\t[enabled]\n"
             "  -mlow-precision-div         \t\t[disabled]\n"
             "  -mlow-precision-recip-sqrt  \t\t[disabled]\n"
             "  -mlow-precision-sqrt        \t\t[disabled]\n"
             "  -momit-leaf-frame-pointer   \t\t[disabled]\n"
             "  -moutline-atomics           \t\t[enabled]\n"
             "  -mpc-relative-literal-loads \t\t[disabled]\n"
             "  -mstrict-align              \t\t[disabled]\n"
             "  -mtrack-speculation         \t\t[disabled]\n"
             "  -mverbose-cost-dump         \t\t[disabled]\n"
             "\n");
}

TEST (help_classes, quiet_descriptions_wrap_at_the_width)
{
  // COLUMNS=40 leaves 40 - 3 - 27 = 10 characters of description a line;
  // a word without a break point is cut at the width.
  std::string text = help_for ("target,^joined,^separate", "40", true);
  // Continuation lines start at column 30: two blanks of indent, then the 27-character option
  // column and its one padding blank.
  std::string blank (30, ' ');
  std::string expected_first
    = "The following options are target specific:\n"
      "  -mbig-endian                Generate\n"
      + blank + "code for\n" + blank + "a big-\n" + blank + "endian\n" + blank
      + "target.\n  -mearly-ldp-fusion          Pair\n";
  // Only the start of the listing is compared, so later target options do not affect this check.
  EXPECT_EQ (text.substr (0, expected_first.size ()), expected_first);
  // "approximation" has no break point, so its first 10 characters fill the line and the rest
  // moves to the next one.
  std::string cut = "  -mlow-precision-div         Divide\n" + blank
                    + "with a\n" + blank + "low-\n" + blank + "precision\n"
                    + blank + "reciprocal\n" + blank + "approximat\n" + blank
                    + "ion.\n";
  EXPECT_NE (text.find (cut), std::string::npos) << text;
}

TEST (help_classes, option_column_width_decides_the_tabs)
{
  // 28 characters or fewer: two TABs before the state; 29 or more: one.
  std::istringstream lines (help_for ("common", "200"));
  std::string line;
  int seen28 = 0, seen29 = 0;
  while (std::getline (lines, line))
    {
      if (line.compare (0, 3, "  -") != 0)
        continue;
      // The first blank after the two-blank indent ends the option name, so end - 2 is its length.
      size_t end = line.find (' ', 2);
      size_t width = end - 2;
      // Only names at the 28/29 boundary are checked; shorter names pad out to the column and
      // always get two TABs.
      if (width < 27)
        continue;
      // Worked example: a 28-character name is followed by one blank and two TABs, so these three
      // characters read " \t\t".
      std::string after = line.substr (end, 3);
      if (width <= 28)
        {
          EXPECT_EQ (after, " \t\t") << line;
          // Counting exact-boundary names makes the test fail if the common listing stops
          // containing a 28- or 29-character name, instead of passing without checking anything.
          seen28 += width == 28;
        }
      else
        {
          EXPECT_EQ (after.substr (0, 2), " \t") << line;
          EXPECT_NE (after[2], '\t') << line;
          seen29 += width == 29;
        }
    }
  EXPECT_GT (seen28, 0);
  EXPECT_GT (seen29, 0);
}

struct word_case
{
  const char *arg;
  // An empty heading means the listing is empty, since first_line of "" is "".
  const char *heading; // first line of the listing, or "" for none
  const char *diagnostics;
};

// Stable test names for CTest: the case's words, not its bytes.
void
PrintTo (const word_case &c, std::ostream *os)
{
  *os << c.arg;
}

// "bogus,," yields one warning for 'bogus' and none for the empty words after the commas; "^" with
// no class after it is an error, not a warning.
const word_case word_cases[] = {
  {"c", "The following options are supported by the language C:", ""},
  {"C++,^c",
   "The following options are specific to just the language C++:", ""},
  {"co", "The following options are language-independent:", ""},
  {"o", "",
   "praxc: warning: '--help' argument 'o' is ambiguous, please be more "
   "specific\n"},
  {"optimizers", "The following options control optimizations:", ""},
  {"params", "The following options control parameters:", ""},
  {"warnings,^joined",
   "The following options control compiler warning messages:", ""},
  {"undocumented", "The following options are not documented:", ""},
  {"separate", "The following options take separate arguments:", ""},
  {"bogus,,", "",
   "praxc: warning: unrecognized argument to '--help=' option: 'bogus'\n"},
  {"^", "", "praxc: error: missing argument to '--help=^'\n"},
};

class help_words : public ::testing::TestWithParam<word_case>
{
};

TEST_P (help_words, heading_and_messages)
{
  const word_case &c = GetParam ();
  std::string diagnostics;
  std::string text = help_for (c.arg, "80", false, &diagnostics);
  EXPECT_EQ (first_line (text), c.heading);
  EXPECT_EQ (diagnostics, c.diagnostics);
}

INSTANTIATE_NAMED_TEST_SUITE_P (&word_case::arg, words, help_words,
                                ::testing::ValuesIn (word_cases));

TEST (help_classes, selections)
{
  // Optimizers list no parameters and no warnings.
  std::string opt = help_for ("optimizers", "200");
  // The two leading blanks match only the start of an entry line, not a mention inside a
  // description.
  EXPECT_EQ (opt.find ("  --param="), std::string::npos);
  EXPECT_EQ (opt.find ("  -W"), std::string::npos);
  EXPECT_NE (opt.find ("  -fipa-cp "), std::string::npos);
  EXPECT_NE (help_for ("params", "200").find ("  --param="), std::string::npos);
  // ^joined drops the joined warnings.
  std::string w = help_for ("warnings,^joined", "200");
  // The trailing blank keeps the search from matching longer names that begin with the same text.
  EXPECT_EQ (w.find ("  -Wformat= "), std::string::npos);
  EXPECT_NE (w.find ("  -Wextra "), std::string::npos);
}

TEST (help_classes, second_listing_of_a_class)
{
  take_help ();
  options_struct opts, opts_set;
  init_options_struct (&opts, &opts_set);
  setenv ("COLUMNS", "80", 1);
  print_help_classes (&opts, C_MASK, "warnings");
  // The first listing is dropped; only the second, which finds every warning already shown, is
  // compared.
  take_help ();
  print_help_classes (&opts, C_MASK, "warnings");
  unsetenv ("COLUMNS");
  EXPECT_EQ (take_help (),
             "The following options control compiler warning messages:\n"
             " All options with the desired characteristics have already "
             "been displayed\n\n");
  // Nothing at all of a class: the "None found" line of each language.
  print_specific_help (CL_Go | CL_WARNINGS | CL_TARGET, 0, 0, &opts, C_MASK);
  // The heading named is the target one, and the line names Go, the language in the include set.
  EXPECT_EQ (take_help (),
             "The following options are target specific:\n"
             " None found.  Use --help=Go to show *all* the options "
             "supported by the Go front-end.\n\n");
  free (opts.help_printed);
  free (opts.help_enum_printed);
}

TEST (help_classes, driver_mask_prints_nothing)
{
  take_help ();
  options_struct opts, opts_set;
  init_options_struct (&opts, &opts_set);
  // With the driver mask even the fixed -fhardened text is withheld.
  print_help_classes (&opts, CL_DRIVER, "hardened");
  EXPECT_EQ (take_help (), "");
}

TEST (help_classes, languages_not_in_the_mask)
{
  // A C++ option seen by a C compiler shows where it is available.
  std::string text = help_for ("C++,^c", "200");
  // The listing is not quiet, so a C++-only option seen with C_MASK shows where it is available in
  // the state column.
  EXPECT_NE (text.find ("[available in C++"), std::string::npos);
}

} // namespace
