// Decoding of command-line words with the driver's mask: abbreviations,
// remapped prefixes, joined and separate arguments, aliases, negative
// forms, integer and enumerated arguments, and pruning of whole command
// lines.  Each case lists the elements after the program name as
// "CODE|arg|value|errors|canonical words|as written".

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test-support.h"
#include "tests/support/row-names.h"

namespace
{

// One decoding case; EXPECTED has one description for each element after the PROGRAM element, in
// the order decoding and pruning leave them.
struct decode_case
{
  std::vector<std::string> words; // after the program name
  // The CL_ bits decoding is done with; a row outside them still decodes but carries WRONG_LANG,
  // as -fhandle-exceptions does under CL_DRIVER.
  unsigned mask;
  std::vector<std::string> expected;
};

// The mask a compiler proper for C decodes with.
const unsigned C_MASK = CL_C | CL_COMMON | CL_TARGET;

// Worked results: --no-common is remapped to -fno-common, then to -fcommon with value 0;
// -Wno-alloc-size-larger-than becomes the positive row with argument 18446744073709551615EiB,
// which saturates and shows as -1; an empty separate argument shows as "" in the as-written field.
// In pruning only the last word of each conflicting group survives, in the order of those last
// words, while repeated -D options are all kept.
const decode_case decode_cases[] = {
  // Unique abbreviations of "--" options.
  {{"--he"}, CL_DRIVER, {"--help|-|1|-|--help|--he"}},
  {{"--verb"}, CL_DRIVER, {"-v|-|1|-|-v|--verb"}},
  // "--for-linker" is followed by "--for-linker=", which does not count;
  // it then aliases "-Xlinker" and needs its separate word.
  {{"--for-l", "x"}, CL_DRIVER, {"-Xlinker|x|1|-|-Xlinker x|--for-l x"}},
  {{"--pri"}, CL_DRIVER, {"UNKNOWN|--pri|1|-|--pri|--pri"}},
  {{"--outp"}, CL_DRIVER, {"UNKNOWN|--outp|1|-|--outp|--outp"}},
  // Unknown words.
  {{"-nostdlb"}, CL_DRIVER, {"UNKNOWN|-nostdlb|1|-|-nostdlb|-nostdlb"}},
  {{"-"}, CL_DRIVER, {"INPUT|-|1|-|-|-"}},
  // Remapped prefixes.
  {{"-fno-common"}, C_MASK, {"-fcommon|-|0|-|-fno-common|-fno-common"}},
  {{"--no-common"}, C_MASK, {"-fcommon|-|0|-|-fno-common|--no-common"}},
  {{"--machine", "abi=lp64"},
   C_MASK,
   {"-mabi=|lp64|0|-|-mabi=lp64|--machine abi=lp64"}},
  {{"--machine=abi=lp64"},
   C_MASK,
   {"-mabi=|lp64|0|-|-mabi=lp64|--machine=abi=lp64"}},
  // A two-word row needs its prefix as the whole first word.
  {{"--machinex", "abi=lp64"},
   C_MASK,
   {"UNKNOWN|--machinex|1|-|--machinex|--machinex",
    "INPUT|abi=lp64|1|-|abi=lp64|abi=lp64"}},
  {{"--std", "c++17"},
   C_MASK | CL_CXX,
   {"-std=c++17|-|1|-|-std=c++17|--std c++17"}},
  // Negative forms.
  {{"-fno-diagnostics-color=always"},
   CL_DRIVER,
   {"UNKNOWN|-fno-diagnostics-color=always|0|NEGATIVE|"
    "-fno-diagnostics-color=always|-fno-diagnostics-color=always"}},
  // Joined and separate arguments.
  {{"-o"}, CL_DRIVER, {"-o|-|1|MISSING|-o|-o"}},
  {{"-ofile"}, CL_DRIVER, {"-o|file|1|-|-o file|-ofile"}},
  {{"-o", "file"}, CL_DRIVER, {"-o|file|1|-|-o file|-o file"}},
  {{"-o", ""}, CL_DRIVER, {"-o||1|-|-o |-o \"\""}},
  {{"-Wl,-x"}, CL_DRIVER, {"-Wl,|-x|1|-|-Wl,-x|-Wl,-x"}},
  // Aliases with and without arguments.
  {{"-Wno-alloc-size-larger-than"},
   C_MASK,
   {"-Walloc-size-larger-than=|18446744073709551615EiB|-1|-|"
    "-Walloc-size-larger-than=18446744073709551615EiB|"
    "-Wno-alloc-size-larger-than"}},
  {{"-fhandle-exceptions"},
   CL_DRIVER,
   {"-fexceptions|-|1|WRONG_LANG|-fexceptions|-fhandle-exceptions"}},
  // Integer arguments.
  {{"-Walloc-size-larger-than=1MiB"},
   C_MASK,
   {"-Walloc-size-larger-than=|1MiB|1048576|-|"
    "-Walloc-size-larger-than=1MiB|-Walloc-size-larger-than=1MiB"}},
  {{"-Walloc-size-larger-than=1mib"},
   C_MASK,
   {"-Walloc-size-larger-than=|1mib|1048576|-|"
    "-Walloc-size-larger-than=1mib|-Walloc-size-larger-than=1mib"}},
  {{"-Walloc-size-larger-than=1mb"},
   C_MASK,
   {"-Walloc-size-larger-than=|1mb|-1|BAD_UINT|"
    "-Walloc-size-larger-than=1mb|-Walloc-size-larger-than=1mb"}},
  {{"-fmax-errors=0x10"},
   C_MASK,
   {"-fmax-errors=|0x10|16|-|-fmax-errors=0x10|-fmax-errors=0x10"}},
  {{"-fmax-errors=12abc"},
   C_MASK,
   {"-fmax-errors=|12abc|-1|BAD_UINT|-fmax-errors=12abc|-fmax-errors=12abc"}},
  // Enumerated arguments.
  {{"-fdiagnostics-color=always"},
   CL_DRIVER,
   {"-fdiagnostics-color=|always|1|-|-fdiagnostics-color=always|"
    "-fdiagnostics-color=always"}},
  {{"-fdiagnostics-color=sometimes"},
   CL_DRIVER,
   {"-fdiagnostics-color=|sometimes|1|BAD_ENUM|"
    "-fdiagnostics-color=sometimes|-fdiagnostics-color=sometimes"}},
  {{"-fcf-protection=full,branch"},
   C_MASK,
   {"-fcf-protection=|full,branch|3|-|-fcf-protection=full,branch|"
    "-fcf-protection=full,branch"}},
  {{"-fcf-protection=none,full"},
   C_MASK,
   {"-fcf-protection=|none,full|0|BAD_ENUM_SET|-fcf-protection=none,full|"
    "-fcf-protection=none,full"}},
  {{"-fcf-protection=,full"},
   C_MASK,
   {"-fcf-protection=|,full|0|BAD_ENUM_SET|-fcf-protection=,full|"
    "-fcf-protection=,full"}},
  // "-Werror=" is no driver option; with a mask it suits, a list of
  // warnings is not checked.
  {{"-Werror=unused-variable"},
   CL_DRIVER,
   {"-Werror=|unused-variable|1|WRONG_LANG|-Werror=unused-variable|"
    "-Werror=unused-variable"}},
  {{"-Werror=a,b"}, C_MASK, {"-Werror=|a,b|1|-|-Werror=a,b|-Werror=a,b"}},
  // "--param" and its next word make one option.
  {{"--param", "max-inline-insns-auto=10"},
   C_MASK,
   {"--param=max-inline-insns-auto=|10|10|-|"
    "--param=max-inline-insns-auto=10|--param=max-inline-insns-auto=10"}},
  // Pruning.
  {{"-fpic", "-fno-pic"}, C_MASK, {"-fpic|-|0|-|-fno-pic|-fno-pic"}},
  {{"-fpic", "-fPIE"}, C_MASK, {"-fPIE|-|1|-|-fPIE|-fPIE"}},
  {{"-fPIE", "-fpic", "-fno-common", "-fcommon", "-fpie", "-fno-common"},
   C_MASK,
   {"-fpie|-|1|-|-fpie|-fpie", "-fcommon|-|0|-|-fno-common|-fno-common"}},
  // Options with errors are never pruned.
  {{"-fmax-errors=x", "-fmax-errors=1"},
   C_MASK,
   {"-fmax-errors=|x|-1|BAD_UINT|-fmax-errors=x|-fmax-errors=x",
    "-fmax-errors=|1|1|-|-fmax-errors=1|-fmax-errors=1"}},
  {{"-march=x", "-march=y"},
   CL_DRIVER,
   {"-march=|y|1|WRONG_LANG|-march=y|-march=y"}},
  {{"-Dx", "-Dy"}, C_MASK, {"-D|x|1|-|-D x|-Dx", "-D|y|1|-|-D y|-Dy"}},
  {{"-fdiagnostics-color=always", "foo.c", "-fdiagnostics-color=never",
    "-Wcomplain-wrong-lang"},
   CL_DRIVER,
   {"-Wcomplain-wrong-lang|-|1|WRONG_LANG|-Wcomplain-wrong-lang|"
    "-Wcomplain-wrong-lang",
    "-fdiagnostics-color=|never|0|-|-fdiagnostics-color=never|"
    "-fdiagnostics-color=never",
    "INPUT|foo.c|1|-|foo.c|foo.c"}},
};

// Runs one elements test for each entry of decode_cases.
class decode_table : public ::testing::TestWithParam<decode_case>
{
};

// Decoding always yields a PROGRAM element first, so a program name is put in front of the case's
// words, its element is checked, and it is then erased before the rest is compared.
TEST_P (decode_table, elements)
{
  const decode_case &c = GetParam ();
  std::vector<std::string> words = {"pellar"};
  words.insert (words.end (), c.words.begin (), c.words.end ());
  std::vector<std::string> got = decode_words (words, c.mask);
  ASSERT_FALSE (got.empty ());
  EXPECT_EQ (got[0], "PROGRAM|pellar|1|-|pellar|pellar");
  got.erase (got.begin ());
  EXPECT_EQ (got, c.expected);
}

INSTANTIATE_NAMED_TEST_SUITE_P (&decode_case::words, cases, decode_table,
                                ::testing::ValuesIn (decode_cases));

// With argc 0 decoding still yields one element, a PROGRAM element with an empty name; the caller
// frees the array.
TEST (decode_command_line, empty_argument_vector_gives_empty_program_name)
{
  decoded_option *decoded = nullptr;
  unsigned count = 0;
  const char *argv[] = {nullptr};
  decode_command_line (0, argv, CL_DRIVER, &decoded, &count);
  ASSERT_EQ (count, 1u);
  EXPECT_EQ (describe (decoded[0]), "PROGRAM||1|-||");
  free (decoded);
}

// Eight elements: the program, the six options -fdiagnostics-plain-output expands to, and the
// input file, which stays last.
TEST (decode_command_line, plain_output_expands_to_six_options)
{
  std::vector<std::string> got
    = decode_words ({"pellar", "-fdiagnostics-plain-output", "x.c"}, CL_DRIVER);
  ASSERT_EQ (got.size (), 8u);
  // The colour setting is moved to the front.
  EXPECT_EQ (got[1].substr (0, got[1].find ('|')), "-fdiagnostics-color=");
  // Every description ends in a newline here, so searching for "|" plus a word plus a newline
  // matches a whole as-written field and not a prefix of a longer word.
  std::string all;
  for (const auto &g : got)
    all += g + "\n";
  for (const char *word :
       {"-fno-diagnostics-show-caret", "-fno-diagnostics-show-line-numbers",
        "-fdiagnostics-urls=never", "-fdiagnostics-path-format=separate-events",
        "-fdiagnostics-text-art-charset=none"})
    EXPECT_NE (all.find (std::string ("|") + word + "\n"), std::string::npos)
      << word;
  EXPECT_EQ (got[7], "INPUT|x.c|1|-|x.c|x.c");
}

// A word that needs a separate argument at the end of a vector that is
// not null-terminated must not read past argc.
TEST (decode_command_line, stops_at_argc)
{
  // argc is 2, so "-o" is the last word decoding may read, and its argument is reported MISSING
  // instead of being taken from the third entry.
  const char *argv[] = {"pellar", "-o", "not-an-argument"};
  decoded_option *decoded;
  unsigned count;
  decode_command_line (2, argv, CL_DRIVER, &decoded, &count);
  ASSERT_EQ (count, 2u);
  EXPECT_EQ (describe (decoded[1]), "-o|-|1|MISSING|-o|-o");
  free (decoded);
}

// Every row that aliases the "ignored" or "removed" code decodes to it,
// without an argument, and its canonical words are left out.
TEST (decode_cmdline_option, aliases_of_special_codes)
{
  // Counts the rows tried; the final check makes sure the loop did not pass without trying any.
  unsigned seen = 0;
  for (size_t i = 0; i < option_table_size; i++)
    {
      const option_entry *o = &option_table[i];
      if (o->alias_of != OPTCODE_IGNORED && o->alias_of != OPTCODE_REMOVED)
        continue;
      // Only rows without arguments are tried, since a lone word is all that is given.
      if (o->flags & (CL_JOINED | CL_SEPARATE))
        continue;
      const char *argv[] = {o->text, nullptr};
      decoded_option d;
      // The mask holds every language and the common, driver and target bits, so no row is ruled
      // out by language; exactly one word must be consumed.
      ASSERT_EQ (
        decode_cmdline_option (
          argv, CL_ALL_LANGUAGES | CL_COMMON | CL_DRIVER | CL_TARGET, &d),
        1u);
      // Both special codes decode to themselves, with no argument and an empty canonical form.
      EXPECT_EQ (d.code, (uint64_t) o->alias_of) << o->text;
      EXPECT_EQ (d.arg, nullptr) << o->text;
      EXPECT_EQ (d.canonical[0], nullptr) << o->text;
      seen++;
    }
  EXPECT_GT (seen, 0u);
}

// -fhandle-exceptions, which the table decodes as -fexceptions, passes its use warning on to the
// decoded record.
TEST (decode_cmdline_option, use_warning_is_carried)
{
  const char *argv[] = {"-fhandle-exceptions", nullptr};
  decoded_option d;
  decode_cmdline_option (argv, CL_DRIVER, &d);
  EXPECT_NE (d.use_warning, nullptr);
}

// lookup_option takes the text without its leading dash: "o" finds "-o" exactly and "Wl,-z" finds
// the joined row "-Wl,"; the empty text and "-" match nothing.
TEST (lookup_option, exact_joined_and_wrong_language)
{
  EXPECT_EQ (lookup_option ("o", CL_DRIVER), code_of ("-o"));
  EXPECT_EQ (lookup_option ("Wl,-z", CL_DRIVER), code_of ("-Wl,"));
  // A row for another language is still found.
  EXPECT_EQ (lookup_option ("Wunused-variable", CL_DRIVER),
             code_of ("-Wunused-variable"));
  // A remapping prefix stops the lookup.
  EXPECT_EQ (lookup_option ("fno-common", CL_C), (size_t) OPTCODE_UNKNOWN);
  EXPECT_EQ (lookup_option ("", CL_DRIVER), (size_t) OPTCODE_UNKNOWN);
  EXPECT_EQ (lookup_option ("-", CL_DRIVER), (size_t) OPTCODE_UNKNOWN);
}

// One integer case: the text, whether unit suffixes are allowed, the value expected, and the error
// expected in *error (0 or EINVAL).
struct integer_case
{
  const char *text;
  bool suffixes;
  uint64_t value;
  int error;
};

// Case matters for some suffixes only: kB is 1000 and KB 1024, while kb and mb are rejected, yet
// gb and tib are taken. 15EiB is 15 << 60 and fits, but 16EiB is 1 << 64 and 19EB is 1.9e19, above
// UINT64_MAX of about 1.8e19, so both saturate with error 0, as an overlong plain number does.
// With suffixes allowed, a hex number is rejected.
const integer_case integer_cases[] = {
  {"0", false, 0, 0},
  {"42", false, 42, 0},
  {"0x10", false, 16, 0},
  {"010", false, 10, 0}, // decimal first: only "0x" needs base 0
  {"08x", false, UINT64_MAX, EINVAL},
  {"12abc", false, UINT64_MAX, EINVAL},
  {"", false, UINT64_MAX, EINVAL},
  {"-1", false, UINT64_MAX, EINVAL},
  {" 1", false, UINT64_MAX, EINVAL},
  {"99999999999999999999999", false, UINT64_MAX, 0},
  {"1kB", true, 1000, 0},
  {"1KB", true, 1024, 0},
  {"1kb", true, UINT64_MAX, EINVAL},
  {"1KiB", true, 1024, 0},
  {"2kib", true, 2048, 0},
  {"1MB", true, 1000000, 0},
  {"1mb", true, UINT64_MAX, EINVAL},
  {"3MiB", true, 3ull << 20, 0},
  {"1gb", true, 1000000000ull, 0},
  {"1GiB", true, 1ull << 30, 0},
  {"1TB", true, 1000000000000ull, 0},
  {"1tib", true, 1ull << 40, 0},
  {"1PB", true, 1000000000000000ull, 0},
  {"1PiB", true, 1ull << 50, 0},
  {"1EB", true, 1000000000000000000ull, 0},
  {"15EiB", true, 15ull << 60, 0},
  // Products that do not fit saturate, also when the wrapped product
  // would not be smaller than the value.
  {"16EiB", true, UINT64_MAX, 0},
  {"18446744073709551615EiB", true, UINT64_MAX, 0},
  {"18446744073709551615kB", true, UINT64_MAX, 0},
  {"19EB", true, UINT64_MAX, 0},
  {"1 KiB", true, UINT64_MAX, EINVAL},
  {"1KiBx", true, UINT64_MAX, EINVAL},
  {"0x10", true, UINT64_MAX, EINVAL},
};

TEST (parse_integer_argument, table)
{
  for (const integer_case &c : integer_cases)
    {
      // error starts at -5, a value no case expects, so each case shows that it was written.
      int error = -5;
      EXPECT_EQ (parse_integer_argument (c.text, &error, c.suffixes), c.value)
        << c.text;
      EXPECT_EQ (error, c.error) << c.text;
    }
  // With a null error pointer the error is reported through errno; clearing errno first means the
  // EINVAL must come from this call.
  errno = 0;
  EXPECT_EQ (parse_integer_argument ("x", nullptr, false), UINT64_MAX);
  EXPECT_EQ (errno, EINVAL);
}

// Returns the first remapping row that matches within the first LEN characters and sets new_prefix
// to its replacement, as -fno- to -f and --machine= to -m; four characters of -fno-inline give
// only -fno, too short for -fno-.
TEST (remap_option_prefix, first_matching_row)
{
  const char *new_prefix = nullptr;
  EXPECT_STREQ (remap_option_prefix ("-fno-inline", 11, &new_prefix), "-fno-");
  EXPECT_STREQ (new_prefix, "-f");
  EXPECT_STREQ (remap_option_prefix ("--machine=no-x", 14, &new_prefix),
                "--machine=");
  EXPECT_STREQ (new_prefix, "-m");
  // The length limits the match.
  EXPECT_EQ (remap_option_prefix ("-fno-inline", 4, &new_prefix), nullptr);
  EXPECT_EQ (remap_option_prefix ("-Wall", 5, &new_prefix), nullptr);
}

TEST (add_misspelling_candidates, remapped_spellings)
{
  vec<const char *> v = vec<const char *> ();
  // Candidates are spelled without their leading dash and, for -Wall, include the no- form and the
  // --warn- spellings; each is heap-allocated, so they are freed one by one before the vector is
  // released.
  add_misspelling_candidates (&v, &option_table[code_of ("-Wall")], "-Wall");
  std::vector<std::string> got (v.begin (), v.end ());
  EXPECT_EQ (got, (std::vector<std::string>{"Wall", "Wno-all", "-warn-all",
                                            "-warn-no-all"}));
  for (const char *s : v)
    free (const_cast<char *> (s));
  v.release ();

  const char *param = "--param=max-inline-insns-auto=";
  add_misspelling_candidates (&v, &option_table[code_of (param)], param);
  got.assign (v.begin (), v.end ());
  // For a --param row the last candidate separates the parameter name with a space, matching the
  // two-word --param form.
  EXPECT_EQ (got.back (), "-param max-inline-insns-auto=");
  for (const char *s : v)
    free (const_cast<char *> (s));
  v.release ();

  // Options that reject negative forms get no "no-" spellings.
  const char *color = "-fdiagnostics-color=";
  // -fdiagnostics-color= rejects negative forms, so none of its candidates may contain no-.
  add_misspelling_candidates (&v, &option_table[code_of (color)], color);
  for (const char *s : v)
    {
      EXPECT_EQ (strstr (s, "no-"), nullptr) << s;
      free (const_cast<char *> (s));
    }
  v.release ();
}

TEST (generate_option, canonical_forms)
{
  // generate_option builds a record from code, argument, value and mask: -fcommon with value 0 is
  // written canonically as -fno-common, and -Werror= under the driver mask gets WRONG_LANG, as it
  // does when decoded.
  decoded_option d;
  generate_option (code_of ("-fcommon"), nullptr, 0, C_MASK, &d);
  EXPECT_EQ (describe (d), "-fcommon|-|0|-|-fno-common|-fno-common");
  generate_option (code_of ("-o"), "a.out", 1, CL_DRIVER, &d);
  EXPECT_EQ (describe (d), "-o|a.out|1|-|-o a.out|-o a.out");
  generate_option (code_of ("-Werror="), "x", 1, CL_DRIVER, &d);
  EXPECT_EQ (describe (d), "-Werror=|x|1|WRONG_LANG|-Werror=x|-Werror=x");
}

} // namespace

namespace
{

// Every option text, alone, with a joined word and with a following word,
// decodes under every mask without failing a check, within four words.
TEST (decode_cmdline_option, every_table_row)
{
  // The driver, a C compiler, a Fortran compiler, and a mask of 0 that matches no language.
  const unsigned masks[]
    = {CL_DRIVER, CL_C | CL_COMMON | CL_TARGET, CL_Fortran | CL_COMMON, 0};
  for (size_t i = 0; i < option_table_size; i++)
    for (unsigned mask : masks)
      {
        // Each row's text is also tried with a joined 1 and followed by three more words, so rows
        // with either kind of argument have words to take; at most four may be consumed.
        std::string joined = std::string (option_table[i].text) + "1";
        const char *alone[] = {option_table[i].text, nullptr};
        const char *with_next[]
          = {option_table[i].text, "2", "3", "4", nullptr};
        const char *with_joined[] = {joined.c_str (), nullptr};
        for (const char *const *argv : {alone, with_next, with_joined})
          {
            decoded_option d;
            unsigned used = decode_cmdline_option (argv, mask, &d);
            EXPECT_GE (used, 1u);
            EXPECT_LE (used, 4u);
            // Whatever a row decodes to, the record keeps the text it was decoded from.
            EXPECT_NE (d.original_text, nullptr);
          }
      }
}

} // namespace
