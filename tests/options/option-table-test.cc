// Tests of the generated option table: order and codes, the attribute lists,
// negation rings, aliases, kinds and variables, the default image of the
// options record, and the enumerations with their accessors.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/options/option-lists.h"
#include "tovra/opts.h"

namespace
{

// Takes N from the array's own type, so only a real array binds to the reference parameter; a
// pointer does not compile. Being constexpr, it can size other constants as well as feed the
// assertions below.
template <typename T, size_t N>
constexpr size_t
count_of (T (&)[N])
{
  return N;
}

// The code of TEXT by halving over the table (lookup proper comes with the
// decoder); N_OPTS when the text names no option.
size_t
code_of (const char *text)
{
  // Searches the half-open range [lo, hi) with strcmp. This is correct only because the texts are
  // unique and strictly ascending in strcmp order, which TextsAreTheListInStrictlyAscendingOrder
  // checks. For the 2160 rows the first probe is row 1080, and about a dozen probes settle any
  // text.
  size_t lo = 0, hi = option_table_size;
  while (lo < hi)
    {
      size_t mid = (lo + hi) / 2;
      int c = strcmp (text, option_table[mid].text);
      if (c == 0)
        return mid;
      // A negative result means TEXT sorts before row mid, so mid is excluded by making it the new
      // exclusive upper bound; otherwise the search resumes just past mid.
      if (c < 0)
        hi = mid;
      else
        lo = mid + 1;
    }
  return N_OPTS;
}

size_t
must_code (const char *text)
{
  // Uses EXPECT rather than ASSERT, so the caller keeps running and the failure message names the
  // text that was not found.
  size_t code = code_of (text);
  EXPECT_LT (code, (size_t) N_OPTS) << text;
  return code;
}

std::set<std::string>
rows_with (uint32_t flag)
{
  // Collects each row whose 32-bit flags share any bit with FLAG. A set makes comparisons ignore
  // order, and since texts are unique no row is lost. A FLAG of 0 yields the empty set.
  std::set<std::string> out;
  for (unsigned i = 0; i < option_table_size; i++)
    if (option_table[i].flags & flag)
      out.insert (option_table[i].text);
  return out;
}

std::set<std::string>
rows_with_bit (uint16_t bit)
{
  // Does the same as rows_with, but over the 16-bit bits field rather than flags.
  std::set<std::string> out;
  for (unsigned i = 0; i < option_table_size; i++)
    if (option_table[i].bits & bit)
      out.insert (option_table[i].text);
  return out;
}

template <size_t N>
std::set<std::string>
as_set (const char *const (&list)[N])
{
  // Turns a fixed list into a set, so repeated entries in the list collapse into one and cannot be
  // told apart in the comparisons that use it.
  return std::set<std::string> (list, list + N);
}

} // namespace

TEST (OptionTable, TextsAreTheListInStrictlyAscendingOrder)
{
  // Checks both sizes up front, so the row-by-row loop cannot run past either array.
  ASSERT_EQ (option_table_size, 2160u);
  ASSERT_EQ (count_of (all_option_texts), 2160u);
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      ASSERT_STREQ (row.text, all_option_texts[i]) << "row " << i;
      EXPECT_EQ (row.text[0], '-') << row.text;
      // text_length leaves out the leading dash, so "-Wall" has text_length 4. The same value
      // therefore indexes the last character, as JoinedAndSeparateOptions relies on.
      EXPECT_EQ (row.text_length, strlen (row.text) - 1) << row.text;
      if (i > 0)
        {
          // A strictly ascending order also rules out duplicate texts, and code_of's halving
          // depends on both.
          EXPECT_LT (strcmp (option_table[i - 1].text, row.text), 0)
            << row.text;
        }
    }
}

TEST (OptionTable, CodesAreRowNumbers)
{
  // Each case ties a text, its row number and its OPT_ constant together. The cases show that the
  // dash is dropped and other punctuation becomes '_', so "-###" is OPT____.
  struct
  {
    const char *text;
    unsigned code;
    unsigned constant;
  } cases[] = {
    {"-###", 0, OPT____}, {"-Wall", 468, OPT_Wall},
    {"-c", 933, OPT_c},   {"-fsanitize=", 1671, OPT_fsanitize_},
    {"-o", 2016, OPT_o},  {"-v", 2153, OPT_v},
    {"-z", 2159, OPT_z},
  };
  // Checks the halving search against the expected row and the constant against the same row, so
  // either one drifting is caught.
  for (const auto &c : cases)
    {
      EXPECT_EQ (code_of (c.text), c.code) << c.text;
      EXPECT_EQ (c.constant, c.code) << c.text;
    }
  // Names the system's code uses.
  EXPECT_STREQ (option_table[OPT_Wcpp].text, "-Wcpp");
  EXPECT_STREQ (option_table[OPT_fbounds_check_].text, "-fbounds-check=");
  EXPECT_STREQ (option_table[OPT_fmax_errors_].text, "-fmax-errors=");
  EXPECT_STREQ (option_table[OPT_Wline_truncation].text, "-Wline-truncation");
  EXPECT_STREQ (option_table[OPT_Wanalyzer_double_free].text,
                "-Wanalyzer-double-free");
  // Where an alias and its target share a name, the target keeps it.
  EXPECT_STREQ (option_table[OPT_Wlarger_than_].text, "-Wlarger-than=");
  // "-Wlarger-than=" and "-Wlarger-than-" map to the same spelling, so the alias "-Wlarger-than-"
  // takes the _alias suffix.
  EXPECT_STREQ (option_table[OPT_Wlarger_than__alias].text, "-Wlarger-than-");
  EXPECT_STREQ (option_table[OPT_Wshadow_local].text, "-Wshadow=local");
  EXPECT_STREQ (option_table[OPT_ftemplate_depth_].text, "-ftemplate-depth=");
}

TEST (OptionTable, ReservedCodesFollowTheTable)
{
  // The reserved codes start at the table size, 2160, so none of them can be taken for a row.
  EXPECT_EQ (OPTCODE_NONE, 2160);
  EXPECT_EQ (OPTCODE_UNKNOWN, 2161);
  EXPECT_EQ (OPTCODE_IGNORED, 2162);
  EXPECT_EQ (OPTCODE_REMOVED, 2163);
  EXPECT_EQ (OPTCODE_PROGRAM_NAME, 2164);
  EXPECT_EQ (OPTCODE_INPUT_FILE, 2165);
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      // alias_of holds a row, OPTCODE_NONE for an option that is no alias, or OPTCODE_IGNORED or
      // OPTCODE_REMOVED, which the Aliases test gathers into the ignored and removed lists.
      EXPECT_TRUE (row.alias_of < N_OPTS || row.alias_of == OPTCODE_NONE
                   || row.alias_of == OPTCODE_IGNORED
                   || row.alias_of == OPTCODE_REMOVED)
        << row.text;
      EXPECT_TRUE (row.prefix_chain < N_OPTS
                   || row.prefix_chain == OPTCODE_NONE)
        << row.text;
      // A negation of -1 means the row has no negation; any other value must be a real row.
      EXPECT_TRUE (row.negation >= -1 && row.negation < N_OPTS) << row.text;
    }
}

TEST (OptionTable, FlagCounts)
{
  struct
  {
    uint32_t bit;
    unsigned rows;
  } cases[] = {
    {CL_Ada, 19},          {CL_AdaSCIL, 17},     {CL_AdaWhy, 17},
    {CL_C, 397},           {CL_CXX, 539},        {CL_D, 107},
    {CL_Fortran, 215},     {CL_Go, 19},          {CL_LTO, 64},
    {CL_WpoDump, 16},      {CL_Modula2, 100},    {CL_ObjC, 413},
    {CL_ObjCXX, 534},      {CL_Rust, 24},        {0x4000, 0},
    {0x8000, 0},           {CL_PARAMS, 302},     {CL_WARNINGS, 448},
    {CL_OPTIMIZERS, 531},  {CL_DRIVER, 246},     {CL_TARGET, 46},
    {CL_COMMON, 1022},     {CL_JOINED, 660},     {CL_SEPARATE, 85},
    {CL_UNDOCUMENTED, 46}, {CL_NOT_RECORDED, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ (rows_with (c.bit).size (), c.rows) << std::hex << c.bit;
  unsigned no_language = 0;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      if (!(option_table[i].flags & CL_ALL_LANGUAGES))
        no_language++;
      // 0x3ff3fff covers bits 0 to 13 and 16 to 25, so any row using bit 14, bit 15 or a bit above
      // 25 fails.
      EXPECT_EQ (option_table[i].flags & ~0x3ff3fffu, 0u)
        << option_table[i].text;
    }
  // Rows with none of the fourteen language bits set, such as purely common, driver or target
  // options.
  EXPECT_EQ (no_language, 1188u);
  EXPECT_EQ (rows_with (CL_NOT_RECORDED), std::set<std::string> ({"-cpp="}));
  // A row carries CL_PARAMS exactly when its text begins with the 8 characters "--param=", in both
  // directions.
  for (unsigned i = 0; i < option_table_size; i++)
    EXPECT_EQ (strncmp (option_table[i].text, "--param=", 8) == 0,
               (option_table[i].flags & CL_PARAMS) != 0)
      << option_table[i].text;
}

TEST (OptionTable, LanguageNames)
{
  // names[i] belongs to language bit i, so CL_Ada is bit 0 and CL_Rust is bit 13; the mask of all
  // languages is therefore 0x3fff.
  const char *names[]
    = {"Ada", "AdaSCIL", "AdaWhy",  "C",        "C++",  "D",      "Fortran",
       "Go",  "LTO",     "WpoDump", "Modula-2", "ObjC", "ObjC++", "Rust"};
  ASSERT_EQ (option_language_count, 14u);
  for (unsigned i = 0; i < 14; i++)
    EXPECT_STREQ (option_language_names[i], names[i]);
  EXPECT_EQ (CL_ALL_LANGUAGES, (1u << 14) - 1);
}

TEST (OptionTable, DriverOptions)
{
  std::vector<std::string> driver;
  for (unsigned i = 0; i < option_table_size; i++)
    if (option_table[i].flags & CL_DRIVER)
      driver.push_back (option_table[i].text);
  // Compared as vectors rather than sets, so the list must also follow table order, which is
  // ascending.
  EXPECT_EQ (driver,
             std::vector<std::string> (
               driver_options, driver_options + count_of (driver_options)));

  std::set<std::string> driver_common;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      if ((row.flags & CL_DRIVER) && (row.flags & CL_COMMON))
        driver_common.insert (row.text);
      if (row.flags & CL_DRIVER)
        {
          // No driver option also carries the target flag.
          EXPECT_FALSE (row.flags & CL_TARGET) << row.text;
        }
    }
  EXPECT_EQ (driver_common, as_set (driver_common_options));

  std::map<std::string, unsigned> langs;
  for (const auto &c : driver_language_cases)
    langs[c.text] = c.langs;
  for (const auto &text : driver)
    {
      // A driver option missing from driver_language_cases must carry no language bits at all.
      // count is checked first so a missing text reads as 0.
      unsigned want = langs.count (text) ? langs[text] : 0;
      EXPECT_EQ (
        option_table[must_code (text.c_str ())].flags & CL_ALL_LANGUAGES, want)
        << text;
    }
}

TEST (OptionTable, JoinedAndSeparateOptions)
{
  EXPECT_EQ (rows_with (CL_SEPARATE), as_set (separate_options));
  std::set<std::string> both;
  for (unsigned i = 0; i < option_table_size; i++)
    if ((option_table[i].flags & CL_JOINED)
        && (option_table[i].flags & CL_SEPARATE))
      both.insert (option_table[i].text);
  EXPECT_EQ (both, as_set (joined_separate_options));
  // Every text ending in '=' takes a joined argument, with one exception.
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      // text[text_length] is the final character, by the length rule checked in the first test.
      if (row.text[row.text_length] == '='
          && strcmp (row.text, "-frust-max-recursion-depth=") != 0)
        {
          EXPECT_TRUE (row.flags & CL_JOINED) << row.text;
        }
    }
  EXPECT_FALSE (option_table[must_code ("-frust-max-recursion-depth=")].flags
                & CL_JOINED);
  // These joined options have texts that do not end in '=', so the rule above would not find them.
  for (const char *t :
       {"-Wa,", "-fdump-", "-gno-", "-o", "-x", "-ftrack-macro-expansion"})
    EXPECT_TRUE (option_table[must_code (t)].flags & CL_JOINED) << t;
}

TEST (OptionTable, BitLists)
{
  struct
  {
    uint16_t bit;
    std::set<std::string> rows;
  } cases[] = {
    {OPTBIT_DISABLED, {"-fkeep-inline-dllexport"}},
    {OPTBIT_NO_DRIVER_ARG,
     {"--write-dependencies", "--write-user-dependencies", "-MD", "-MMD",
      "-fdeps-file=", "-fdeps-format=", "-fdeps-target="}},
    {OPTBIT_REJECT_DRIVER, {"-imultiarch", "-lang-asm", "-quiet", "-version"}},
    {OPTBIT_WIDE_INT,
     {"-Walloc-size-larger-than=", "-Walloca-larger-than=",
      "-Wframe-larger-than=", "-Wlarger-than=", "-Wstack-usage=",
      "-Wvla-larger-than=", "-fconstexpr-ops-limit="}},
    {OPTBIT_TOLOWER,
     {"-finit-real=", "-march=", "-mcpu=", "-moverride=", "-mtune="}},
    {OPTBIT_SIZE_SUFFIX,
     {"-Walloc-size-larger-than=", "-Walloca-larger-than=",
      "-Wframe-larger-than=", "-Wlarger-than=", "-Wstack-usage=",
      "-Wvla-larger-than="}},
    {OPTBIT_SEPARATE_NARGS, {}},
    {OPTBIT_SEPARATE_ALIAS, {}},
    {OPTBIT_NEGATIVE_ALIAS, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ (rows_with_bit (c.bit), c.rows) << std::hex << c.bit;
  EXPECT_EQ (rows_with_bit (OPTBIT_MISSING_OK), as_set (missing_ok_options));
  EXPECT_EQ (rows_with_bit (OPTBIT_REJECT_NEGATIVE),
             as_set (reject_negative_options));
  EXPECT_EQ (rows_with_bit (OPTBIT_UINTEGER), as_set (uinteger_options));
  // The exact sizes stay as a second check, because a duplicated entry in a list would shrink its
  // set without the set comparison noticing.
  EXPECT_EQ (rows_with_bit (OPTBIT_MISSING_OK).size (), 36u);
  EXPECT_EQ (rows_with_bit (OPTBIT_REJECT_NEGATIVE).size (), 340u);
  EXPECT_EQ (rows_with_bit (OPTBIT_UINTEGER).size (), 358u);
}

TEST (OptionTable, Aliases)
{
  // Each case gives an alias, its target text and its optional positive and negative arguments.
  // code_of returns N_OPTS for an unknown target, so a misspelt target makes the comparison fail.
  ASSERT_EQ (count_of (alias_cases), 196u);
  for (const auto &c : alias_cases)
    {
      const option_entry &row = option_table[must_code (c.text)];
      EXPECT_EQ (row.alias_of, code_of (c.target)) << c.text;
      if (c.arg)
        EXPECT_STREQ (row.alias_argument, c.arg) << c.text;
      else
        EXPECT_EQ (row.alias_argument, nullptr) << c.text;
      if (c.negative_arg)
        EXPECT_STREQ (row.negative_alias_argument, c.negative_arg) << c.text;
      else
        EXPECT_EQ (row.negative_alias_argument, nullptr) << c.text;
    }
  std::set<std::string> ignored, removed;
  unsigned aliases = 0;
  // Splits the rows three ways: ignored, removed, and true aliases, which point at a real row.
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      if (row.alias_of == OPTCODE_IGNORED)
        ignored.insert (row.text);
      else if (row.alias_of == OPTCODE_REMOVED)
        removed.insert (row.text);
      else if (row.alias_of != OPTCODE_NONE)
        {
          aliases++;
          const option_entry &target = option_table[row.alias_of];
          // An alias may point at another alias only when that target carries
          // OPTBIT_SEPARATE_ALIAS. No row has that bit, so in this table each alias resolves in
          // one step.
          EXPECT_TRUE (target.alias_of == OPTCODE_NONE
                       || (target.bits & OPTBIT_SEPARATE_ALIAS))
            << row.text << " -> " << target.text;
        }
      if (row.negative_alias_argument)
        {
          // A negative alias argument is accepted only alongside a positive one.
          EXPECT_NE (row.alias_argument, nullptr) << row.text;
        }
    }
  EXPECT_EQ (aliases, 196u);
  EXPECT_EQ (ignored, as_set (ignored_options));
  EXPECT_EQ (removed, as_set (removed_options));
  EXPECT_EQ (ignored.size (), 45u);
  EXPECT_EQ (removed.size (), 56u);
}

TEST (OptionTable, NegationRings)
{
  // In each ring a row's negation is the next text in the ring, and the last text wraps round to
  // the first: "-Qn" gives "-Qy", which gives "-Qn" again.
  std::vector<std::vector<const char *>> rings = {
    {"-Qn", "-Qy"},
    {"-cpp", "-nocpp"},
    {"-fPIC", "-fPIE", "-fpic", "-fpie"},
    {"-fuse-ld=ruvel", "-fuse-ld=orvane"},
    {"-gormel-pubnames", "-gno-pubnames", "-gpubnames"},
    {"-no-pie", "-shared", "-static-pie", "-pie"},
  };
  for (const auto &ring : rings)
    for (size_t i = 0; i < ring.size (); i++)
      EXPECT_EQ (option_table[must_code (ring[i])].negation,
                 (int) must_code (ring[(i + 1) % ring.size ()]))
        << ring[i];
  // "-cpp=" points into the ring through "-nocpp", but "-nocpp" leads on to "-cpp", so "-cpp=" is
  // not itself in a ring.
  EXPECT_EQ (option_table[must_code ("-cpp=")].negation,
             (int) must_code ("-nocpp"));

  // Following negation from any row leads back to it, except from "-cpp=".
  std::map<int, unsigned> sizes;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      if (option_table[i].negation < 0 || i == code_of ("-cpp="))
        continue;
      // steps counts the hops taken; the walk stops on returning to i, on reaching -1, or after
      // the fifth hop. A ring longer than four therefore fails the check below. Testing j >= 0
      // first keeps option_table from being indexed at -1.
      int j = option_table[i].negation, steps = 1;
      while (j != (int) i && steps <= 4 && j >= 0)
        j = option_table[j].negation, steps++;
      EXPECT_EQ (j, (int) i) << option_table[i].text;
      sizes[steps]++;
    }
  // 1160 rows negate themselves. The 6, 3 and 8 are the members of the listed rings: three rings
  // of two, one of three and two of four.
  EXPECT_EQ (sizes[1], 1160u);
  EXPECT_EQ (sizes[2], 6u);
  EXPECT_EQ (sizes[3], 3u);
  EXPECT_EQ (sizes[4], 8u);

  std::set<std::string> joined_self, uncancelled;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      // A joined row whose negation is itself goes on one list; a row that is not joined and has
      // no negation goes on the other.
      if ((row.flags & CL_JOINED) && row.negation == (int) i)
        joined_self.insert (row.text);
      if (!(row.flags & CL_JOINED) && row.negation == -1)
        uncancelled.insert (row.text);
    }
  EXPECT_EQ (joined_self, as_set (joined_self_cancelling));
  EXPECT_EQ (uncancelled, as_set (uncancelled_options));
  EXPECT_EQ (uncancelled.size (), 369u);
}

TEST (OptionTable, RangesAndMissingArgumentMessages)
{
  unsigned ranged = 0, messages = 0;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      // A highest of -1 marks a row with no range.
      if (option_table[i].highest != -1)
        ranged++;
      if (option_table[i].missing_arg_message)
        messages++;
    }
  EXPECT_EQ (ranged, 136u);
  EXPECT_EQ (messages, 44u);
  for (const auto &c : range_cases)
    {
      const option_entry &row = option_table[must_code (c.text)];
      EXPECT_EQ (row.lowest, c.lowest) << c.text;
      EXPECT_EQ (row.highest, c.highest) << c.text;
    }
  // Each listed option must carry exactly the given message for a missing argument.
  for (const auto &c : missing_arg_cases)
    EXPECT_STREQ (option_table[must_code (c.text)].missing_arg_message,
                  c.message)
      << c.text;
  EXPECT_STREQ (option_table[OPT_fhandle_exceptions].use_warning,
                "%<-fhandle-exceptions%> has been renamed %<-fexceptions%> "
                "(and is now on by default)");
}

TEST (OptionTable, PrefixChains)
{
  unsigned chained = 0;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      // The longest joined option whose text is a proper prefix.
      unsigned best = OPTCODE_NONE;
      // Scans every row for each row, about 4.7 million pairs. Comparing text_length + 1
      // characters covers all of p's text, and the shorter length makes it a proper prefix. Two
      // candidates of equal length would have equal texts, which the unique ordering rules out, so
      // the strict greater-than loses nothing.
      for (unsigned j = 0; j < option_table_size; j++)
        {
          const option_entry &p = option_table[j];
          if ((p.flags & CL_JOINED) && p.text_length < row.text_length
              && strncmp (p.text, row.text, p.text_length + 1) == 0
              && (best == OPTCODE_NONE
                  || p.text_length > option_table[best].text_length))
            best = j;
        }
      EXPECT_EQ (row.prefix_chain, best) << row.text;
      if (row.prefix_chain != OPTCODE_NONE)
        chained++;
    }
  // The table gives 119 rows a chain.
  EXPECT_EQ (chained, 119u);
  // "-fdump-" is joined and a prefix of "-fdump-ada-spec"; "-gdwarf" is the longest joined prefix
  // of "-gdwarf-". "-Wall" has no joined prefix at all.
  EXPECT_EQ (option_table[OPT_fdump_ada_spec].prefix_chain, OPT_fdump_);
  EXPECT_EQ (option_table[OPT_gdwarf_].prefix_chain, OPT_gdwarf);
  EXPECT_EQ (option_table[OPT_Wall].prefix_chain, OPTCODE_NONE);
}

TEST (OptionTable, KindCounts)
{
  unsigned kinds[8] = {};
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      // The range is asserted before var_kind indexes the eight counters.
      ASSERT_GE (row.var_kind, 0);
      ASSERT_LE (row.var_kind, 7);
      kinds[row.var_kind]++;
      // A joined or separate option without a variable holds a string
      // unless its argument is an integer.
      if (row.var_offset == OPTION_NO_VARIABLE
          && (row.flags & (CL_JOINED | CL_SEPARATE))
          && !(row.bits & (OPTBIT_UINTEGER | OPTBIT_WIDE_INT))
          && row.var_kind == OPTVAR_INTEGER)
        ADD_FAILURE () << row.text;
    }
  // The eight counts add up to 2160, so each row falls in exactly one kind.
  const unsigned want[8] = {1738, 61, 1, 3, 6, 260, 70, 21};
  for (int k = 0; k < 8; k++)
    EXPECT_EQ (kinds[k], want[k]) << "kind " << k;

  std::set<std::string> deferred;
  std::set<unsigned> deferred_offsets;
  for (unsigned i = 0; i < option_table_size; i++)
    if (option_table[i].var_kind == OPTVAR_DEFERRED)
      {
        deferred.insert (option_table[i].text);
        deferred_offsets.insert (option_table[i].var_offset);
      }
  EXPECT_EQ (deferred, as_set (deferred_options));
  // All deferred options share a single variable, and that variable exists.
  EXPECT_EQ (deferred_offsets.size (), 1u);
  EXPECT_NE (*deferred_offsets.begin (), OPTION_NO_VARIABLE);
}

// ------------------------------------------------------------ options record

namespace
{

// The width of the variable behind ROW: 8 for pointers and 64-bit
// integers, else 4.
size_t
variable_width (const option_entry &row)
{
  // String and deferred variables are pointers, and wide-integer options hold 64-bit values; every
  // other variable is read as a 4-byte int.
  if (row.var_kind == OPTVAR_STRING || row.var_kind == OPTVAR_DEFERRED
      || (row.bits & OPTBIT_WIDE_INT))
    return 8;
  return 4;
}

int64_t
image_value (const char *text)
{
  size_t code = must_code (text);
  // option_variable locates the row's variable inside the default image.
  const void *var = option_variable (code, &options_default_image);
  EXPECT_NE (var, nullptr) << text;
  // The missing-variable failure is already recorded, so 0 is returned only to let the caller go
  // on.
  if (!var)
    return 0;
  if (variable_width (option_table[code]) == 8)
    {
      int64_t v;
      // memcpy avoids reading through a cast pointer of the wrong type. The 4-byte case goes
      // through an int, so a stored -1 comes back as -1.
      memcpy (&v, var, 8);
      return v;
    }
  int v;
  memcpy (&v, var, 4);
  return v;
}

} // namespace

TEST (OptionRecord, VariablesLieInsideTheRecord)
{
  std::set<unsigned> offsets;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      if (row.var_offset == OPTION_NO_VARIABLE)
        {
          // Only addresses are compared here, so opts is never given values.
          options_struct opts;
          EXPECT_EQ (option_variable (i, &opts), nullptr);
          continue;
        }
      offsets.insert (row.var_offset);
      // Each variable must end at or before front_end_marks and sit at a multiple of its own
      // width.
      EXPECT_LE (row.var_offset + variable_width (row),
                 offsetof (options_struct, front_end_marks))
        << row.text;
      EXPECT_EQ (row.var_offset % variable_width (row), 0u) << row.text;
    }
  // 1387 distinct offsets, fewer than the rows that have variables, because rows share variables,
  // as the checks below show.
  EXPECT_EQ (offsets.size (), 1387u);
  EXPECT_EQ (sizeof (((options_struct *) nullptr)->front_end_marks), 11u);

  options_struct opts;
  // "-fpic" shares the variable of "-fPIC", and "-fpie" that of "-fPIE".
  EXPECT_EQ (option_variable (OPT_fpic, &opts),
             option_variable (OPT_fPIC, &opts));
  EXPECT_EQ (option_variable (OPT_fpie, &opts),
             option_variable (OPT_fPIE, &opts));
  const char *protector[]
    = {"-fstack-protector", "-fstack-protector-all", "-fstack-protector-strong",
       "-fstack-protector-explicit"};
  for (const char *t : protector)
    EXPECT_EQ (option_variable (must_code (t), &opts),
               option_variable (OPT_fstack_protector, &opts))
      << t;
  const char *strub[]
    = {"-fstrub=all",      "-fstrub=at-calls", "-fstrub=disable",
       "-fstrub=internal", "-fstrub=relaxed",  "-fstrub=strict"};
  for (const char *t : strub)
    EXPECT_EQ (option_variable (must_code (t), &opts),
               option_variable (OPT_fstrub_all, &opts))
      << t;
  // Aliases have no variable of their own.
  EXPECT_EQ (option_variable (OPT__all_warnings, &opts), nullptr);
  // For an ordinary option the variable is simply the record's address plus var_offset.
  EXPECT_EQ (option_variable (OPT_Wall, &opts),
             reinterpret_cast<char *> (&opts)
               + option_table[OPT_Wall].var_offset);
}

TEST (OptionRecord, FixedFields)
{
  const char *names[] = {
    "aarch64_asm_isa_flags",
    "aarch64_isa_flags",
    "selected_arch",
    "aarch64_ra_sign_key",
    "selected_tune",
    "aarch64_stack_protector_guard_offset",
    "aarch_enable_bti",
    "dump_base_name_prefixed",
    "exit_after_options",
    "flag_dump_all_passed",
    "flag_opts_finished",
    "flag_stack_usage_info",
    "flag_warn_unused_result",
    "in_lto_p",
    "help_enum_printed",
    "help_printed",
    "aux_base_name",
    "main_input_basename",
    "main_input_filename",
    "ctf_debug_info_level",
    "debug_info_level",
    "debug_struct_generic",
    "debug_struct_ordinary",
    "flag_incremental_link",
    "flag_stack_check",
    "flag_complex_method",
    "flag_debug_asm",
    "flag_default_complex_method",
    "flag_dump_rtl_in_asm",
    "flag_gen_aux_info",
    "flag_generate_lto",
    "flag_generate_offload",
    "flag_print_asm_name",
    "flag_shlib",
    "main_input_baselength",
    "optimize",
    "optimize_debug",
    "optimize_fast",
    "optimize_size",
    "rtl_dump_and_exit",
    "target_flags",
    "write_symbols",
    "flag_sanitize",
    "flag_sanitize_recover",
    "flag_sanitize_trap",
    "flag_zero_call_used_regs",
    "help_columns",
    "initial_max_fld_align",
    "flag_ignored_attributes",
    "flag_instrument_functions_exclude_files",
    "flag_instrument_functions_exclude_functions",
  };
  // The names must match count and order, and their positions must strictly increase, so the list
  // follows the record's layout.
  ASSERT_EQ (options_struct_field_count, count_of (names));
  for (unsigned i = 0; i < options_struct_field_count; i++)
    {
      EXPECT_STREQ (options_struct_field_names[i].name, names[i]);
      if (i > 0)
        {
          EXPECT_GT (options_struct_field_names[i].position,
                     options_struct_field_names[i - 1].position);
        }
    }
  EXPECT_EQ (options_struct_field_names[0].position, 0u);
  // Index 40 is target_flags, counting from aarch64_asm_isa_flags at 0.
  EXPECT_EQ (options_struct_field_names[40].position,
             offsetof (options_struct, target_flags));
  // Every option variable lies after the fixed fields, except that the
  // target's mask options store into target_flags.
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      if (row.var_offset == OPTION_NO_VARIABLE)
        continue;
      // Bit-set and bit-clear rows all write target_flags. Every other variable lies past
      // flag_instrument_functions_exclude_functions, the last fixed field.
      if (row.var_kind == OPTVAR_BIT_SET || row.var_kind == OPTVAR_BIT_CLEAR)
        EXPECT_EQ (row.var_offset, offsetof (options_struct, target_flags))
          << row.text;
      else
        EXPECT_GT (row.var_offset,
                   offsetof (options_struct,
                             flag_instrument_functions_exclude_functions))
          << row.text;
    }
}

TEST (OptionRecord, DefaultImage)
{
  // Fixed fields are read directly by name; option variables are read through image_value.
  const options_struct &d = options_default_image;
  EXPECT_EQ (d.selected_arch, 16);
  EXPECT_EQ (d.selected_tune, 77u);
  EXPECT_EQ (d.aarch_enable_bti, 2);
  for (int i = 0; i < 3; i++)
    {
      EXPECT_EQ (d.debug_struct_generic[i], 3);
      EXPECT_EQ (d.debug_struct_ordinary[i], 3);
    }
  EXPECT_EQ (d.flag_complex_method, 1);
  EXPECT_EQ (d.flag_default_complex_method, 1);
  EXPECT_EQ ((unsigned) d.flag_sanitize_recover, 0x43fff6e4u);
  EXPECT_EQ (d.optimize, 0);
  EXPECT_EQ (d.target_flags, 0);

  struct
  {
    const char *text;
    int64_t value;
  } cases[] = {
    {"-gdwarf-", 5},
    {"-gdwarf32", 4},
    {"-gdwarf64", 4},
    {"-fdiagnostics-urls=", 2},
    {"-fdiagnostics-text-art-charset=", 3},
    {"-fdiagnostics-path-format=", 2},
    {"-fdiagnostics-minimum-margin-width=", 6},
    {"-fdiagnostics-show-caret", 1},
    {"-fdiagnostics-show-cwe", 1},
    {"-fdiagnostics-show-labels", 1},
    {"-fdiagnostics-show-line-numbers", 1},
    {"-fdiagnostics-show-option", 1},
    {"-fdiagnostics-show-rules", 1},
    {"-fshow-column", 1},
    {"-Wcomplain-wrong-lang", 1},
    {"-fvect-cost-model=", 1},
    {"-ftoplevel-reorder", 2},
    {"-fsplit-stack", -1},
    {"-fPIC", -1},
    {"-fpic", -1},
    {"-fPIE", -1},
    {"-fpie", -1},
    {"-fstack-protector", -1},
    {"-fstack-protector-strong", -1},
    {"-gormel-pubnames", -1},
    {"-Walloc-size-larger-than=", INT64_MAX},
    {"-Walloca-larger-than=", INT64_MAX},
    {"-Wframe-larger-than=", INT64_MAX},
    {"-Wlarger-than=", INT64_MAX},
    {"-Wvla-larger-than=", INT64_MAX},
    {"-Wstack-usage=", INT64_MAX},
    {"-fconstexpr-ops-limit=", 33554432},
    {"-fconstexpr-loop-limit=", 262144},
    {"-fconstexpr-depth=", 512},
    {"-ftemplate-backtrace-limit=", 10},
    {"-ffixed-line-length-", 72},
    {"-ffree-line-length-", 132},
    {"-fmax-array-constructor=", 65535},
  };
  // image_value picks the width from the row, so the INT64_MAX defaults are read as full 64-bit
  // values.
  for (const auto &c : cases)
    EXPECT_EQ (image_value (c.text), c.value) << c.text;
  for (unsigned i = 0; i < 11; i++)
    EXPECT_EQ (d.front_end_marks[i], 0);

  // 622 variables start non-zero, 271 of them parameters.
  std::map<unsigned, bool> nonzero; // offset -> is a parameter
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      // target_flags is skipped because mask options share it as bits, not as one value.
      if (row.var_offset == OPTION_NO_VARIABLE
          || row.var_offset == offsetof (options_struct, target_flags))
        continue;
      const char *base = reinterpret_cast<const char *> (&d) + row.var_offset;
      int64_t v = 0;
      if (variable_width (row) == 8)
        memcpy (&v, base, 8);
      else
        {
          int small;
          memcpy (&small, base, 4);
          v = small;
        }
      // Keyed by offset, so a variable shared by several rows counts once. It counts as a
      // parameter if any row sharing it carries CL_PARAMS.
      if (v != 0)
        nonzero[row.var_offset]
          = nonzero[row.var_offset] || (row.flags & CL_PARAMS);
    }
  unsigned params = 0;
  for (const auto &n : nonzero)
    params += n.second;
  EXPECT_EQ (nonzero.size (), 622u);
  EXPECT_EQ (params, 271u);
}

// Every variable starts at a value its option can give it: inside the
// option's range, one of its enumeration's values (or a list of them), 0
// or 1 for a flag, a value of its EQUAL rows.  The exceptions are the
// values that stand for "not decided yet" until the options are settled,
// and the level a group option gives.
TEST (OptionRecord, InitialValuesLieInTheirRangesAndEnumerations)
{
  const std::set<std::string> undecided
    = {// -1 until the options are settled (or the language is known).
       "-fPIC", "-fPIE", "-fpic", "-fpie", "-fsplit-stack", "-fstack-protector",
       "-fstack-protector-all", "-fstack-protector-explicit",
       "-fstack-protector-strong", "-gormel-pubnames", "-gno-pubnames",
       "-gpubnames", "-Wlong-long", "-Wc90-c99-compat", "-Wc11-c23-compat",
       // An enumerated option whose "not given" state has no word: no live
       // patching, no initial value for reals, no offload ABI.
       "-flive-patching=", "-finit-real=", "-foffload-abi=",
       // The vectorizer's cost model until a level chooses one.
       "-fvect-cost-model="};
  // Flags whose "on" is a level: 2 leaves top-level reordering to the
  // level, warns about trigraphs unless they are enabled, and is the value
  // -Wall gives -Wmain.
  const std::map<std::string, int64_t> levels
    = {{"-ftoplevel-reorder", 2}, {"-Wtrigraphs", 2}, {"-Wmain", 2}};

  unsigned checked = 0;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      if (row.var_offset == OPTION_NO_VARIABLE
          || row.var_offset == offsetof (options_struct, target_flags)
          || row.var_kind == OPTVAR_STRING || row.var_kind == OPTVAR_DEFERRED
          || row.var_kind == OPTVAR_BIT_SET || row.var_kind == OPTVAR_BIT_CLEAR)
        continue;
      // String, deferred and bit-mask variables have been skipped, so each remaining variable is
      // read as a number.
      int64_t v = image_value (row.text);
      if (undecided.count (row.text))
        {
          // An undecided option may start at -1 or 0; an enumerated one may start anywhere.
          // "-fvect-cost-model=" starts at 1, as DefaultImage checks.
          EXPECT_TRUE (v == -1 || v == 0 || row.var_kind == OPTVAR_ENUM
                       || i == OPT_fvect_cost_model_)
            << row.text;
          continue;
        }
      checked++;
      if (row.var_kind == OPTVAR_ENUM)
        {
          int64_t all = 0;
          bool found = false;
          // The enumeration's values end at an entry whose arg is null.
          for (const option_enum_arg *e
               = option_enum_table[row.enum_index].values;
               e->arg; e++)
            {
              all |= e->value;
              found = found || e->value == v;
            }
          // A non-zero kind_value marks a list option. Its value may combine any of the
          // enumeration's bits, so 0 passes even when no value is 0.
          if (row.kind_value != 0)
            // A list: any union of the values, the empty one included.
            EXPECT_EQ (v & ~all, 0) << row.text << " starts at " << v;
          else
            EXPECT_TRUE (found) << row.text << " starts at " << v;
        }
      else if (row.highest != -1)
        {
          EXPECT_GE (v, row.lowest) << row.text;
          EXPECT_LE (v, row.highest) << row.text;
        }
      else if (row.bits & (OPTBIT_UINTEGER | OPTBIT_WIDE_INT)
               || row.var_kind == OPTVAR_SIZE)
        EXPECT_GE (v, 0) << row.text;
      else if (row.var_kind == OPTVAR_EQUAL)
        {
          // 0 always passes. Otherwise the value must be the kind_value of an EQUAL row on the
          // same variable, or any positive number when a row on that variable takes an unsigned
          // integer.
          bool found = v == 0;
          for (unsigned j = 0; j < option_table_size; j++)
            if (option_table[j].var_offset == row.var_offset
                && ((option_table[j].var_kind == OPTVAR_EQUAL
                     && option_table[j].kind_value == v)
                    // A number given by a row that shares the variable.
                    || ((option_table[j].bits & OPTBIT_UINTEGER) && v > 0)))
              found = true;
          EXPECT_TRUE (found) << row.text << " starts at " << v;
        }
      else if (!(row.flags & CL_JOINED))
        {
          // Only non-joined rows reach here; joined rows with no enumeration, range or integer bit
          // are not checked.
          auto level = levels.find (row.text);
          if (level != levels.end ())
            EXPECT_EQ (v, level->second) << row.text;
          else
            EXPECT_TRUE (v == 0 || v == 1) << row.text << " starts at " << v;
        }
    }
  // Makes sure the skips above did not quietly pass over most of the table.
  EXPECT_GT (checked, 1300u);
}
