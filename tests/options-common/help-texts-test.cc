// The help texts of the option table: the rules every documented row's
// text keeps, and help listings built from them, byte for byte at two
// widths: argument synopses, ranges, the "Same as" lines of aliases, the
// note on diagnosed options, enumeration word lists, and the state column
// after -Wall -O2.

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

// "--help=CLASSES" with COLUMNS set to COLUMNS, after WORDS were handled
// (with the optimisation level) on fresh records.  QUIET stands for the
// "-quiet" that the driver passes unless -Q was given.
std::string
listing (const char *classes, const char *columns, bool quiet = true,
         const std::vector<std::string> &words = {})
{
  take_help ();
  options_struct opts, opts_set;
  EXPECT_EQ (run_options (words, &opts, &opts_set, C_MASK, true, true), "");
  opts.x_quiet = quiet;
  setenv ("COLUMNS", columns, 1);
  print_help_classes (&opts, C_MASK, classes);
  unsetenv ("COLUMNS");
  free (opts.help_printed);
  free (opts.help_enum_printed);
  return take_help ();
}

// The lines of the entry whose option column reads ITEM: its first line
// and the continuation lines under it.
std::string
entry (const std::string &text, const std::string &item)
{
  std::string start = "\n  " + item + " ";
  size_t at = text.find (start);
  if (at == std::string::npos)
    return "(no entry " + item + ")";
  size_t end = text.find ('\n', at + 1);
  const std::string continuation = "\n" + std::string (30, ' ');
  while (text.compare (end, continuation.size (), continuation) == 0)
    end = text.find ('\n', end + 1);
  return text.substr (at + 1, end - at);
}

struct listing_case
{
  const char *classes;
  const char *columns;
  const char *item;
  const char *expected;
};

void
PrintTo (const listing_case &c, std::ostream *os)
{
  *os << c.classes << " " << c.columns << " " << c.item;
}

// A handful of entries of several classes, each at 80 and 50 columns
// (50 leaves 20 columns of description beside the option column).
const listing_case listing_cases[] = {
  // A synopsis before the TAB becomes the option column.
  {"warnings", "80", "-Wlarger-than=<byte-size>",
   "  -Wlarger-than=<byte-size>   Warn when an object is larger than "
   "<byte-size>\n"
   "                              bytes.\n"},
  {"warnings", "50", "-Wlarger-than=<byte-size>",
   "  -Wlarger-than=<byte-size>   Warn when an object\n"
   "                              is larger than\n"
   "                              <byte-size> bytes.\n"},
  // A range is added to the option text.
  {"warnings", "80", "-Wformat=<0,2>",
   "  -Wformat=<0,2>              Warn about calls to printf, scanf and "
   "similar\n"
   "                              that do not match their format.\n"},
  {"warnings", "50", "-Wformat=<0,2>",
   "  -Wformat=<0,2>              Warn about calls to\n"
   "                              printf, scanf and\n"
   "                              similar that do not\n"
   "                              match their format.\n"},
  // An option column wider than 27 pushes the description along.
  {"warnings", "80", "-Wbidi-chars=[none|unpaired|any|ucn]",
   "  -Wbidi-chars=[none|unpaired|any|ucn] Warn about bidirectional "
   "control\n"
   "                              characters that may hide what the code "
   "does.\n"},
  {"warnings", "50", "-Wbidi-chars=[none|unpaired|any|ucn]",
   "  -Wbidi-chars=[none|unpaired|any|ucn] Warn about\n"
   "                              bidirectional\n"
   "                              control characters\n"
   "                              that may hide what\n"
   "                              the code does.\n"},
  {"params", "80", "--param=max-unroll-times=<number>",
   "  --param=max-unroll-times=<number> Unroll a loop at most <number> "
   "times.\n"},
  {"params", "50", "--param=max-unroll-times=<number>",
   "  --param=max-unroll-times=<number> Unroll a loop\n"
   "                              at most <number>\n"
   "                              times.\n"},
  {"params", "80", "--param=align-threshold=<1,65536>",
   "  --param=align-threshold=<1,65536> Align only blocks run at least "
   "1/value as\n"
   "                              often as the hottest block.\n"},
  {"params", "50", "--param=align-threshold=<1,65536>",
   "  --param=align-threshold=<1,65536> Align only\n"
   "                              blocks run at least\n"
   "                              1/value as often as\n"
   "                              the hottest block.\n"},
  {"optimizers", "80", "-fipa-cp",
   "  -fipa-cp                    Propagate constant arguments between "
   "functions.\n"},
  {"optimizers", "50", "-fipa-cp",
   "  -fipa-cp                    Propagate constant\n"
   "                              arguments between\n"
   "                              functions.\n"},
  {"optimizers", "80", "-O[<number>]",
   "  -O[<number>]                Set the optimization level to <number>; "
   "without a\n"
   "                              number, level 1.\n"},
  {"optimizers", "50", "-O[<number>]",
   "  -O[<number>]                Set the\n"
   "                              optimization level\n"
   "                              to <number>;\n"
   "                              without a number,\n"
   "                              level 1.\n"},
  // A separate argument: the synopsis keeps its blank.
  {"common", "80", "-o <file>",
   "  -o <file>                   Write the output to <file>.\n"},
  {"common", "50", "-o <file>",
   "  -o <file>                   Write the output to\n"
   "                              <file>.\n"},
  {"target", "80", "-mabi=<abi>",
   "  -mabi=<abi>                 Generate code for the given data model.\n"},
  {"target", "50", "-mabi=<abi>",
   "  -mabi=<abi>                 Generate code for\n"
   "                              the given data\n"
   "                              model.\n"},
  // "Same as" with both alias arguments; at 50 columns the target is cut
  // after a '-' that follows a letter.
  {"warnings", "80", "-Waligned-new",
   "  -Waligned-new               Same as -Waligned-new=global (or, in "
   "negated\n"
   "                              form, -Waligned-new=none).\n"},
  {"warnings", "50", "-Waligned-new",
   "  -Waligned-new               Same as -Waligned-\n"
   "                              new=global (or, in\n"
   "                              negated form,\n"
   "                              -Waligned-new=none).\n"},
  // "Same as" with the positive argument only, and without arguments.
  {"Fortran", "80", "--include-barrier",
   "  --include-barrier           Same as -I-.\n"},
  {"Fortran", "80", "--all-warnings",
   "  --all-warnings              Same as -Wall.\n"},
  {"c", "80", "-std=c9x", "  -std=c9x                    Same as -std=c99.\n"},
  {"c", "50", "-std=c9x", "  -std=c9x                    Same as -std=c99.\n"},
  // An alias that warns on use gets the note after its "Same as" text.
  {"common", "80", "-fhandle-exceptions",
   "  -fhandle-exceptions         Same as -fexceptions.  Uses of this option "
   "are\n"
   "                              diagnosed.\n"},
  {"common", "50", "-fhandle-exceptions",
   "  -fhandle-exceptions         Same as\n"
   "                              -fexceptions.  Uses\n"
   "                              of this option are\n"
   "                              diagnosed.\n"},
};

// A row is named after its option and the width of the listing.
std::string
listing_row (const listing_case &c)
{
  return std::string (c.item) + " " + c.columns;
}

class help_listing : public ::testing::TestWithParam<listing_case>
{
};

TEST_P (help_listing, entry_bytes)
{
  const listing_case &c = GetParam ();
  EXPECT_EQ (entry (listing (c.classes, c.columns), c.item), c.expected);
}

INSTANTIATE_NAMED_TEST_SUITE_P (listing_row, entries, help_listing,
                                ::testing::ValuesIn (listing_cases));

TEST (help_texts, enumeration_word_lists)
{
  // After the target listing: the words of every listed enumeration that
  // has a heading, in the order of the enumeration table, wrapped to the
  // width from column 4.
  const char *const lists_80
    = "\n"
      "  Known AArch64 ABIs (for use with the -mabi= option):\n"
      "    ilp32 lp64\n\n"
      "  The code model option names for -mcmodel:\n"
      "    large small tiny\n\n"
      "  Valid arguments to -mstack-protector-guard=:\n"
      "    global sysreg\n\n"
      "  The possible SVE vector lengths:\n"
      "    1024 128 2048 256 512 scalable\n\n"
      "  The possible TLS dialects:\n"
      "    desc trad\n\n"
      "  The register used to access the thread pointer:\n"
      "    el0 el1 el2 el3 tpidr_el0 tpidr_el1 tpidr_el2 tpidr_el3 "
      "tpidrro_el0\n\n";
  const char *const lists_30
    = "\n"
      "  Known AArch64 ABIs (for use with the -mabi= option):\n"
      "    ilp32 lp64\n\n"
      "  The code model option names for -mcmodel:\n"
      "    large small tiny\n\n"
      "  Valid arguments to -mstack-protector-guard=:\n"
      "    global sysreg\n\n"
      "  The possible SVE vector lengths:\n"
      "    1024 128 2048 256 512\n"
      "    scalable\n\n"
      "  The possible TLS dialects:\n"
      "    desc trad\n\n"
      "  The register used to access the thread pointer:\n"
      "    el0 el1 el2 el3 tpidr_el0\n"
      "    tpidr_el1 tpidr_el2\n"
      "    tpidr_el3 tpidrro_el0\n\n";
  for (auto c :
       {std::make_pair ("80", lists_80), std::make_pair ("30", lists_30)})
    {
      std::string text = listing ("target", c.first);
      size_t at = text.find ("\n\n  Known AArch64 ABIs");
      ASSERT_NE (at, std::string::npos) << c.first;
      EXPECT_EQ (text.substr (at + 1), c.second) << c.first;
    }

  // The words are printed once in a run; enumerations without a heading
  // print none.
  take_help ();
  options_struct opts, opts_set;
  init_options_struct (&opts, &opts_set);
  opts.x_quiet = 1;
  setenv ("COLUMNS", "80", 1);
  print_help_classes (&opts, C_MASK, "target,^joined");
  print_help_classes (&opts, C_MASK, "target");
  print_help_classes (&opts, C_MASK, "target");
  unsetenv ("COLUMNS");
  std::string text = take_help ();
  size_t first = text.find ("  Known AArch64 ABIs");
  ASSERT_NE (first, std::string::npos);
  EXPECT_EQ (text.find ("  Known AArch64 ABIs", first + 1), std::string::npos);
  free (opts.help_printed);
  free (opts.help_enum_printed);
  // The warnings list -Wbidi-chars= and -Wnormalized=, whose enumerations
  // have no heading: the listing ends with its last entry.
  std::string warnings = listing ("warnings", "80");
  std::string last = entry (warnings, "-Wzerotrip") + "\n";
  ASSERT_GT (warnings.size (), last.size ());
  EXPECT_EQ (warnings.substr (warnings.size () - last.size ()), last);
}

struct state_case
{
  const char *classes;
  const char *before; // the entry on the bare defaults
  const char *after;  // the entry after -Wall -O2
};

void
PrintTo (const state_case &c, std::ostream *os)
{
  *os << c.classes << " "
      << std::string (c.before + 2, strcspn (c.before + 2, " "));
}

// Without -quiet the description gives way to the current state: two TABs
// after an option column of at most 28 characters, one after a wider one.
const state_case state_cases[] = {
  {"warnings", "  -Wall                       \t\t[disabled]\n",
   "  -Wall                       \t\t[enabled]\n"},
  // An alias shows its target with the argument it hands over.
  {"warnings", "  -Waligned-new               \t\t-Waligned-new=global\n",
   "  -Waligned-new               \t\t-Waligned-new=global\n"},
  // A joined size shows its value in bytes.
  {"warnings", "  -Wlarger-than=<byte-size>   \t\t9223372036854775807 bytes\n",
   "  -Wlarger-than=<byte-size>   \t\t9223372036854775807 bytes\n"},
  {"optimizers", "  -O[<number>]                \t\t\n",
   "  -O[<number>]                \t\t2\n"},
  {"optimizers", "  -fstrict-aliasing           \t\t[disabled]\n",
   "  -fstrict-aliasing           \t\t[enabled]\n"},
  {"optimizers", "  -ftree-ccp                  \t\t[disabled]\n",
   "  -ftree-ccp                  \t\t[enabled]\n"},
  {"optimizers", "  -funroll-loops              \t\t[disabled]\n",
   "  -funroll-loops              \t\t[disabled]\n"},
  // Enumerations show the spelling of their value.
  {"optimizers", "  -freorder-blocks-algorithm=[simple|stc] \tsimple\n",
   "  -freorder-blocks-algorithm=[simple|stc] \tstc\n"},
  {"optimizers",
   "  -fvect-cost-model=[unlimited|dynamic|cheap|very-cheap] \t[default]\n",
   "  -fvect-cost-model=[unlimited|dynamic|cheap|very-cheap] "
   "\tvery-cheap\n"},
  // An option of another language names the languages instead.
  {"optimizers",
   "  -flto-partition=[none|one|balanced|1to1|max] \t[available in LTO]\n",
   "  -flto-partition=[none|one|balanced|1to1|max] \t[available in LTO]\n"},
};

class help_state : public ::testing::TestWithParam<state_case>
{
};

TEST_P (help_state, after_wall_o2)
{
  const state_case &c = GetParam ();
  std::string item (c.before + 2, strcspn (c.before + 2, " "));
  EXPECT_EQ (entry (listing (c.classes, "80", false), item), c.before);
  EXPECT_EQ (entry (listing (c.classes, "80", false, {"-Wall", "-O2"}), item),
             c.after);
}

INSTANTIATE_NAMED_TEST_SUITE_P (&state_case::before, states, help_state,
                                ::testing::ValuesIn (state_cases));

// The option column of each entry of TEXT whose description is exactly
// DESCRIPTION.
std::vector<std::string>
items_described_as (const std::string &text, const std::string &description)
{
  std::vector<std::string> items;
  std::istringstream lines (text);
  std::string line;
  while (std::getline (lines, line))
    {
      if (line.compare (0, 3, "  -") != 0)
        continue;
      size_t end = line.find (' ', 2);
      size_t start = line.find_first_not_of (' ', end);
      if (start != std::string::npos && line.substr (start) == description)
        items.push_back (line.substr (2, end - 2));
    }
  return items;
}

TEST (help_texts, every_documented_row_has_a_text_within_the_rules)
{
  unsigned own = 0, borrowed = 0;
  for (size_t code = 0; code < option_table_size; code++)
    {
      const option_entry &o = option_table[code];
      SCOPED_TRACE (o.text);
      if (o.flags & CL_UNDOCUMENTED)
        {
          EXPECT_EQ (o.help, nullptr);
          continue;
        }
      if (!o.help)
        {
          // An alias borrows its target's text ("Same as ...").
          ASSERT_LT (o.alias_of, option_table_size);
          EXPECT_NE (option_table[o.alias_of].help, nullptr);
          borrowed++;
          continue;
        }
      own++;
      std::string help = o.help;
      size_t tab = help.find ('\t');
      std::string sentence
        = tab == std::string::npos ? help : help.substr (tab + 1);
      EXPECT_LE (sentence.size (), 100u);
      ASSERT_FALSE (sentence.empty ());
      EXPECT_TRUE (sentence[0] >= 'A' && sentence[0] <= 'Z') << sentence;
      EXPECT_EQ (sentence.back (), '.') << sentence;
      EXPECT_EQ (sentence.find ("  "), std::string::npos) << sentence;
      for (char ch : help)
        EXPECT_TRUE (ch == '\t' || (ch >= ' ' && ch <= '~')) << help;
      EXPECT_EQ (sentence.find ('\t'), std::string::npos) << help;
      bool takes_argument = o.flags & (CL_JOINED | CL_SEPARATE);
      if (tab != std::string::npos)
        {
          // The synopsis begins with the option; a separate argument
          // follows a blank.
          EXPECT_TRUE (takes_argument);
          EXPECT_EQ (help.compare (0, o.text_length + 1, o.text), 0) << help;
          if ((o.flags & (CL_JOINED | CL_SEPARATE)) == CL_SEPARATE)
            {
              EXPECT_EQ (help[o.text_length + 1], ' ') << help;
            }
          // Help output adds the range itself when there is no synopsis.
          EXPECT_EQ (o.highest, -1);
        }
      else if (takes_argument && o.highest == -1)
        {
          EXPECT_EQ (o.alias_of, OPTCODE_REMOVED) << "synopsis missing";
        }
    }
  EXPECT_EQ (own + borrowed, 2114u);
  EXPECT_EQ (borrowed, 196u);

  // No listing says that a documented option lacks documentation.
  const char *const lacking = "This option lacks documentation.";
  std::vector<std::string> classes
    = {"optimizers", "target",   "warnings", "params",
       "joined",     "separate", "common"};
  for (unsigned i = 0; i < option_language_count; i++)
    classes.push_back (option_language_names[i]);
  for (const std::string &c : classes)
    for (const std::string &item :
         items_described_as (listing (c.c_str (), "200"), lacking))
      EXPECT_TRUE (option_table[code_of (item.c_str ())].flags
                   & CL_UNDOCUMENTED)
        << c << ": " << item;
}

} // namespace
