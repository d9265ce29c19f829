// Tests of the enumerations of option arguments and their accessors, the
// documentation suffixes, the implication tables, the preprocessor mirror,
// the prefix remapping table, and the generator's refusal of bad data.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/options/option-lists.h"
#include "tovra/opts.h"

namespace
{

// Tests of the generated option tables: the argument enumerations and their lookup and spelling
// functions, the per-language documentation suffixes, the implication lists, the preprocessor
// mirror and the prefix remapping rows. Counts are checked against fixed totals so that any change
// to the tables has to be confirmed here as well. The last test copies the generator's data files
// into a temporary directory and applies text edits to the copy. It runs the generator once
// unchanged, expecting success, then once with every edit at the same time, expecting failure and
// a message for each edit. The local helpers look up rows by their exact text and add test
// failures instead of stopping the run.
size_t
code_of (const char *text)
{
  for (unsigned i = 0; i < option_table_size; i++)
    if (strcmp (option_table[i].text, text) == 0)
      return i;
  ADD_FAILURE () << "no option " << text;
  return 0;
}

// Fails the test without stopping when the row does not store an enum, and still returns the
// enumeration at that row's enum_index.
const option_enum &
enum_of (const char *text)
{
  const option_entry &row = option_table[code_of (text)];
  EXPECT_EQ (row.var_kind, OPTVAR_ENUM) << text;
  return option_enum_table[row.enum_index];
}

// Splits on runs of whitespace; empty text gives an empty vector.
std::vector<std::string>
split (const std::string &text)
{
  std::istringstream in (text);
  std::vector<std::string> out;
  std::string word;
  while (in >> word)
    out.push_back (word);
  return out;
}

} // namespace

TEST (OptionEnums, RowsMatchTheirLists)
{
  // The table size, the list of cases and the number of enum-valued rows are pinned; some
  // enumerations serve more than one row, so the row count exceeds the list count.
  ASSERT_EQ (option_enum_table_size, 67u);
  ASSERT_EQ (sizeof enum_cases / sizeof enum_cases[0], 67u);
  unsigned users = 0;
  for (unsigned i = 0; i < option_table_size; i++)
    if (option_table[i].var_kind == OPTVAR_ENUM)
      users++;
  EXPECT_EQ (users, 70u);

  for (const auto &c : enum_cases)
    {
      const option_enum &e = option_enum_table[c.index];
      if (c.heading)
        EXPECT_STREQ (e.help, c.heading) << c.index;
      else
        EXPECT_EQ (e.help, nullptr) << c.index;
      // The heading and the unknown-word message must match the case exactly, and an absent case
      // value means the field is null.
      if (c.unknown)
        EXPECT_STREQ (e.unknown_message, c.unknown) << c.index;
      else
        EXPECT_EQ (e.unknown_message, nullptr) << c.index;
      EXPECT_EQ (e.variable_size, 4u);
      // Every option listed for the enumeration must point back to it and carry the same mode.
      for (const std::string &opt : split (c.options))
        {
          const option_entry &row = option_table[code_of (opt.c_str ())];
          EXPECT_EQ (row.var_kind, OPTVAR_ENUM) << opt;
          EXPECT_EQ (row.enum_index, c.index) << opt;
          EXPECT_EQ (row.kind_value, c.modes) << opt;
        }
      std::vector<std::string> values = split (c.values);
      size_t n = 0;
      // The value list ends at the first null arg. The ASSERT stops before the expected words run
      // out, so a longer table cannot index past them.
      for (; e.values[n].arg; n++)
        {
          ASSERT_LT (n, values.size ()) << c.index;
          char word[64];
          int value, set;
          // Each expected word has the form arg=value/set. sscanf takes everything before the '/',
          // and splitting at the last '=' keeps any '=' inside the word. For example,
          // "c++20=202002/0" gives arg "c++20", value 202002 and set 0.
          ASSERT_EQ (sscanf (values[n].c_str (), "%63[^/]/%d", word, &set), 2);
          char *eq = strrchr (word, '=');
          *eq = '\0';
          value = atoi (eq + 1);
          EXPECT_STREQ (e.values[n].arg, word) << c.index;
          EXPECT_EQ (e.values[n].value, value) << word;
          // The set number is stored in the flags shifted left by ENUM_ARG_SET_SHIFT; a set of 0
          // means no flags.
          EXPECT_EQ (e.values[n].flags, (unsigned) set << ENUM_ARG_SET_SHIFT)
            << word;
        }
      EXPECT_EQ (n, values.size ()) << c.index;
      // Sorted, except the list of "-fadrix-encodings=", kept as listed.
      if (c.index != 20)
        {
          // Strict order means no word may appear twice.
          for (size_t i = 1; i < n; i++)
            EXPECT_LT (strcmp (e.values[i - 1].arg, e.values[i].arg), 0)
              << c.index << " " << e.values[i].arg;
        }
    }
  // The second word of the unsorted list confirms that it keeps its listed order.
  EXPECT_STREQ (enum_of ("-fadrix-encodings=").values[1].arg, "trakor");
}

// The properties of the enum-set and bit-set lists over the whole table.
TEST (OptionEnums, SetsAreNumberedWithoutGaps)
{
  std::set<std::string> set_lists, bit_lists;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      if (row.var_kind != OPTVAR_ENUM)
        continue;
      const option_enum_arg *v = option_enum_table[row.enum_index].values;
      // A set list must number its sets from 1 with none missing: the count of distinct sets must
      // equal the highest. Sets {1,3}, for example, give highest 3 but size 2 and fail, and at
      // least two sets are required.
      if (row.kind_value == OPTENUM_SET_LIST)
        {
          set_lists.insert (row.text);
          unsigned highest = 0;
          std::set<unsigned> used;
          for (; v->arg; v++)
            {
              unsigned set = v->flags >> ENUM_ARG_SET_SHIFT;
              EXPECT_GE (set, 1u) << row.text << " " << v->arg;
              EXPECT_LE (set, 64u) << row.text << " " << v->arg;
              used.insert (set);
              highest = std::max (highest, set);
            }
          EXPECT_GE (highest, 2u) << row.text;
          EXPECT_EQ (used.size (), highest) << row.text;
        }
      else if (row.kind_value == OPTENUM_BIT_LIST)
        {
          bit_lists.insert (row.text);
          for (; v->arg; v++)
            {
              // Bit-list words carry no set number, and each value is a single bit: 4 & 3 is 0 and
              // passes, while 6 & 5 is 4 and fails.
              EXPECT_EQ (v->flags >> ENUM_ARG_SET_SHIFT, 0u) << v->arg;
              EXPECT_GT (v->value, 0) << v->arg;
              EXPECT_EQ (v->value & (v->value - 1), 0) << v->arg;
            }
        }
      else
        {
          // Every other enum row is a single-choice list whose words carry no flags at all.
          EXPECT_EQ (row.kind_value, OPTENUM_SINGLE) << row.text;
          for (; v->arg; v++)
            EXPECT_EQ (v->flags, 0u) << row.text << " " << v->arg;
        }
    }
  // Exactly these four options use set lists, and only one uses a bit list.
  EXPECT_EQ (set_lists,
             std::set<std::string> ({"-fcf-protection=", "-Wbidi-chars=",
                                     "-fconvert=", "-finline-stringops="}));
  EXPECT_EQ (bit_lists, std::set<std::string> ({"-fsanitize-coverage="}));
}

TEST (OptionEnums, ArgumentToValue)
{
  struct
  {
    const char *option, *arg;
    bool found;
    int value;
  } cases[] = {
    {"-mtp=", "tpidrro_el0", true, 4},
    {"-mtp=", "el0", true, 0},
    {"-mtp=", "tpidr_el2", true, 2},
    {"-mtp=", "EL0", false, 0}, // case matters
    {"-mtp=", "el", false, 0},  // whole words only
    {"-mtp=", "el0x", false, 0},
    {"-mtp=", "", false, 0},
    {"-fvect-cost-model=", "cheap", true, -2},
    {"-fvect-cost-model=", "dynamic", true, -1},
    {"-fvect-cost-model=", "very-cheap", true, -3},
    {"-fsimd-cost-model=", "unlimited", true, 0},
    {"-fextern-std=", "c++20", true, 202002},
    {"-fdiagnostics-format=", "json-stderr", true, 1},
    {"--param=aarch64-stp-policy=", "never", true, 3},
    {"-fcf-protection=", "full", true, 3},
  };
  for (const auto &c : cases)
    {
      // The sentinel 12345 shows that a failed lookup leaves the output untouched.
      int value = 12345;
      EXPECT_EQ (opt_enum_arg_to_value (code_of (c.option), c.arg, &value, 0),
                 c.found)
        << c.option << c.arg;
      if (c.found)
        EXPECT_EQ (value, c.value) << c.option << c.arg;
      else
        EXPECT_EQ (value, 12345) << c.option << c.arg;
    }
}

TEST (OptionEnums, ValueToSpelling)
{
  const option_enum_arg *mtp = enum_of ("-mtp=").values;
  const char *spelling = "unset";
  // Two words share 0 and neither is canonical: the first is given.
  EXPECT_FALSE (enum_value_spelling (mtp, &spelling, 0, CL_DRIVER));
  EXPECT_STREQ (spelling, "el0");
  EXPECT_FALSE (enum_value_spelling (mtp, &spelling, 4, 0));
  EXPECT_STREQ (spelling, "tpidrro_el0");
  EXPECT_FALSE (enum_value_spelling (mtp, &spelling, 99, 0));
  EXPECT_EQ (spelling, nullptr);
  const option_enum_arg *cost = enum_of ("-fvect-cost-model=").values;
  EXPECT_FALSE (enum_value_spelling (cost, &spelling, -3, 0));
  EXPECT_STREQ (spelling, "very-cheap");
}

// The canonical and driver-only marks, which no generated list uses.
TEST (OptionEnums, CanonicalAndDriverOnlyWords)
{
  // A hand-made list exercising the marks, since no generated list uses them.
  static const option_enum_arg list[] = {
    {"alpha", 1, 0},
    {"beta", 1, ENUM_ARG_CANONICAL},
    {"gamma", 2, ENUM_ARG_DRIVER_ONLY},
    {"gamma2", 2, 0},
    {"omega", -7, ENUM_ARG_CANONICAL | ENUM_ARG_DRIVER_ONLY},
    {nullptr, 0, 0},
  };
  const char *spelling;
  // A canonical word wins over an earlier plain one with the same value, and true reports that it
  // was canonical.
  EXPECT_TRUE (enum_value_spelling (list, &spelling, 1, 0));
  EXPECT_STREQ (spelling, "beta");
  EXPECT_FALSE (enum_value_spelling (list, &spelling, 2, 0));
  EXPECT_STREQ (spelling, "gamma2");
  // Driver-only words count only when the mask includes CL_DRIVER; otherwise the next word with
  // the value is used.
  EXPECT_FALSE (enum_value_spelling (list, &spelling, 2, CL_DRIVER));
  EXPECT_STREQ (spelling, "gamma");
  // The only word for -7 is driver-only, so without CL_DRIVER there is no spelling at all.
  EXPECT_FALSE (enum_value_spelling (list, &spelling, -7, CL_C));
  EXPECT_EQ (spelling, nullptr);
  EXPECT_TRUE (enum_value_spelling (list, &spelling, -7, CL_DRIVER | CL_C));
  EXPECT_STREQ (spelling, "omega");

  int64_t value = 0;
  // The result is the matching row's index, or -1. The driver-only "gamma" at index 2 is rejected
  // for CL_C, and "omega" is found at index 4.
  EXPECT_EQ (enum_arg_lookup (list, "gamma", 0, &value, CL_C), -1);
  EXPECT_EQ (enum_arg_lookup (list, "gamma", 0, &value, CL_DRIVER), 2);
  EXPECT_EQ (value, 2);
  EXPECT_EQ (enum_arg_lookup (list, "omega", 0, &value, CL_DRIVER), 4);
  EXPECT_EQ (value, -7); // sign-extended
  // With a length, the first LEN characters must be a whole word.
  EXPECT_EQ (enum_arg_lookup (list, "beta,gamma", 4, &value, 0), 1);
  EXPECT_EQ (enum_arg_lookup (list, "gamma2,x", 5, &value, CL_DRIVER), 2);
  EXPECT_EQ (enum_arg_lookup (list, "gamma2,x", 6, &value, 0), 3);
  // Only whole words count: the first four characters "alph" and the three characters "alp" are
  // prefixes of "alpha" and match nothing.
  EXPECT_EQ (enum_arg_lookup (list, "alphabet", 4, &value, 0), -1);
  EXPECT_EQ (enum_arg_lookup (list, "alp", 3, &value, 0), -1);
}

TEST (OptionEnums, AccessorsStoreAndReadTheVariable)
{
  // Works on a copy so the shared default image is never written.
  options_struct opts = options_default_image;
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_entry &row = option_table[i];
      if (row.var_kind != OPTVAR_ENUM || row.var_offset == OPTION_NO_VARIABLE)
        continue;
      const option_enum &e = option_enum_table[row.enum_index];
      void *var = option_variable (i, &opts);
      // Writing through the accessor and reading back both through it and as a raw 4-byte int
      // shows that the variable is a plain 4-byte int; it is reset to 0 afterwards.
      e.set (var, -123456);
      EXPECT_EQ (e.get (var), -123456) << row.text;
      int raw;
      memcpy (&raw, var, 4);
      EXPECT_EQ (raw, -123456) << row.text;
      e.set (var, 0);
    }
}

TEST (OptionDocUrls, Suffixes)
{
  struct
  {
    const char *option;
    unsigned mask;
    const char *suffix;
  } cases[] = {
    {"-Wcpp", 0, "tovra/Warning-Options.html#index-Wcpp"},
    {"-Wanalyzer-double-free", 0,
     "tovra/Static-Analyzer-Options.html#index-Wanalyzer-double-free"},
    {"-fbounds-check=", 0, nullptr},
    {"-fbounds-check=", CL_D,
     "mezrix/Runtime-Options.html#index-fbounds-check"},
    {"-fmax-errors=", 0, "tovra/Warning-Options.html#index-fmax-errors"},
    {"-fmax-errors=", CL_D, "mezrix/Warnings.html#index-fmax-errors"},
    {"-Wall", 0, nullptr},
    {"-Wall", CL_D, "mezrix/Warnings.html#index-Wall"},
    {"-fopenmp", 0, "tovra/C-Dialect-Options.html#index-fopenmp"},
    {"-fopenmp", CL_Fortran,
     "quillan/Fortran-Dialect-Options.html#index-fopenmp"},
    {"-fpack-struct", 0, "tovra/Code-Gen-Options.html#index-fpack-struct"},
    {"-finline", 0, "tovra/Optimize-Options.html#index-finline"},
    {"-ff2c", 0, nullptr},
    {"-ff2c", CL_Fortran, "quillan/Code-Gen-Options.html#index-ff2c"},
    {"-###", 0, "tovra/Overall-Options.html#index-_0023_0023_0023"},
    {"-Walloc-size-larger-than=", 0,
     "tovra/Warning-Options.html#index-Walloc-size-larger-than_003d"},
    {"-Wnoexcept", 0,
     "tovra/C_002b_002b-Dialect-Options.html#index-Wno-noexcept"},
    {"-D", 0, "tovra/Preprocessor-Options.html#index-D-1"},
  };
  for (const auto &c : cases)
    {
      // Mirrors a selection order: a D suffix first when the D bit is set, then a Fortran suffix,
      // otherwise the default.
      const option_doc_url &u = option_doc_urls[code_of (c.option)];
      const char *got = u.default_suffix;
      if ((c.mask & CL_D) && u.d_suffix)
        got = u.d_suffix;
      else if ((c.mask & CL_Fortran) && u.fortran_suffix)
        got = u.fortran_suffix;
      if (c.suffix)
        EXPECT_STREQ (got, c.suffix) << c.option;
      else
        EXPECT_EQ (got, nullptr) << c.option;
    }
  // This row has no suffix of any kind.
  const option_doc_url &line = option_doc_urls[OPT_Wline_truncation];
  EXPECT_EQ (line.default_suffix, nullptr);
  EXPECT_EQ (line.d_suffix, nullptr);
  EXPECT_EQ (line.fortran_suffix, nullptr);

  unsigned with_default = 0, with_d = 0, d_only = 0, with_fortran = 0,
           fortran_and_default = 0;
  // Tallies suffixes over the whole table; no row may have both a D and a Fortran suffix, and
  // every suffix must contain an index anchor.
  for (unsigned i = 0; i < option_table_size; i++)
    {
      const option_doc_url &u = option_doc_urls[i];
      with_default += u.default_suffix != nullptr;
      with_d += u.d_suffix != nullptr;
      d_only += u.d_suffix && !u.default_suffix;
      with_fortran += u.fortran_suffix != nullptr;
      fortran_and_default += u.fortran_suffix && u.default_suffix;
      EXPECT_FALSE (u.d_suffix && u.fortran_suffix) << option_table[i].text;
      for (const char *s : {u.default_suffix, u.d_suffix, u.fortran_suffix})
        if (s)
          {
            EXPECT_NE (strstr (s, ".html#index-"), nullptr) << s;
          }
    }
  EXPECT_EQ (with_default, 1083u);
  EXPECT_EQ (with_d, 71u);
  EXPECT_EQ (d_only, 42u);
  EXPECT_EQ (with_fortran, 5u);
  EXPECT_EQ (fortran_and_default, 3u);
}

TEST (OptionImplications, Tables)
{
  const option_implication_list &common = common_option_implications;
  // The common list's first and last rows and one rule row are pinned by position.
  ASSERT_EQ (common.count, 36u);
  EXPECT_EQ (common.rows[0].trigger, OPT_Wextra);
  EXPECT_EQ (common.rows[0].implied, OPT_Wabsolute_value);
  EXPECT_EQ (common.rows[14].implied, OPT_Wunused_but_set_parameter);
  EXPECT_EQ (common.rows[14].rule, IMPLY_UNUSED_AND_EXTRA);
  EXPECT_EQ (common.rows[35].trigger, OPT_fvar_tracking_uninit);
  EXPECT_EQ (common.rows[35].implied, OPT_fvar_tracking);

  // One list per language index, with 14 languages; an empty list must have null rows and a
  // non-empty one must not.
  const unsigned counts[14] = {0, 0, 0, 88, 96, 4, 27, 0, 12, 0, 0, 86, 94, 1};
  for (unsigned l = 0; l < 14; l++)
    {
      EXPECT_EQ (language_option_implications[l].count, counts[l]) << l;
      EXPECT_EQ (language_option_implications[l].rows == nullptr,
                 counts[l] == 0);
    }
  // In C, "-Wall" gives "-Wmain" 2 and "-Wstrict-aliasing=" 3.
  const option_implication_list &c = language_option_implications[3];
  bool main_seen = false, aliasing_seen = false;
  for (unsigned i = 0; i < c.count; i++)
    {
      if (c.rows[i].trigger == OPT_Wall && c.rows[i].implied == OPT_Wmain)
        main_seen = c.rows[i].rule == IMPLY_TWO;
      if (c.rows[i].trigger == OPT_Wall
          && c.rows[i].implied == OPT_Wstrict_aliasing_)
        aliasing_seen = c.rows[i].rule == IMPLY_THREE;
    }
  EXPECT_TRUE (main_seen);
  EXPECT_TRUE (aliasing_seen);
  const option_implication_list &rust = language_option_implications[13];
  EXPECT_EQ (rust.rows[0].trigger, OPT_Wunused_variable);
  EXPECT_EQ (rust.rows[0].implied, OPT_Wunused_const_variable_);
  EXPECT_EQ (rust.rows[0].rule, IMPLY_ONE);
  // Every implied option has a variable to set.
  for (unsigned l = 0; l <= 14; l++)
    {
      const option_implication_list &list
        = l < 14 ? language_option_implications[l] : common;
      for (unsigned i = 0; i < list.count; i++)
        EXPECT_NE (option_table[list.rows[i].implied].var_offset,
                   OPTION_NO_VARIABLE)
          << option_table[list.rows[i].implied].text;
    }
}

TEST (OptionImplications, PreprocessorMirror)
{
  // The seven cases are looked up by code because the test does not rely on row positions; the
  // first match supplies the field and store kinds checked.
  ASSERT_EQ (cpp_settings_mirror_size, 25u);
  struct
  {
    unsigned code;
    uint8_t field, store;
  } cases[] = {
    {OPT_Wbidi_chars_, CPP_MIRROR_UBYTE, CPP_MIRROR_TRUNCATE},
    {OPT_Wc__11_compat, CPP_MIRROR_UBYTE, CPP_MIRROR_BOOLEAN},
    {OPT_Wc11_c23_compat, CPP_MIRROR_SBYTE, CPP_MIRROR_TRUNCATE},
    {OPT_Wc90_c99_compat, CPP_MIRROR_SBYTE, CPP_MIRROR_TRUNCATE},
    {OPT_Wnormalized_, CPP_MIRROR_INT32, CPP_MIRROR_COPY},
    {OPT_Wunicode, CPP_MIRROR_UBYTE, CPP_MIRROR_BOOLEAN},
    {OPT_Wvariadic_macros, CPP_MIRROR_UBYTE, CPP_MIRROR_TRUNCATE},
  };
  for (const auto &c : cases)
    {
      bool found = false;
      for (unsigned i = 0; i < cpp_settings_mirror_size; i++)
        if (cpp_settings_mirror[i].code == c.code)
          {
            found = true;
            EXPECT_EQ (cpp_settings_mirror[i].field, c.field)
              << option_table[c.code].text;
            EXPECT_EQ (cpp_settings_mirror[i].store, c.store)
              << option_table[c.code].text;
          }
      EXPECT_TRUE (found) << option_table[c.code].text;
    }
  // Every mirrored option must have a variable to copy from.
  for (unsigned i = 0; i < cpp_settings_mirror_size; i++)
    EXPECT_NE (option_table[cpp_settings_mirror[i].code].var_offset,
               OPTION_NO_VARIABLE);
  // The unset value -1 of "-Wlong-long" is what the mirror stores as 255.
  int v;
  memcpy (&v, option_variable (OPT_Wlong_long, &options_default_image), 4);
  EXPECT_EQ (v, -1);
}

TEST (OptionPrefixMap, Rows)
{
  // Rows are pinned by position, because the order of the prefix map is part of what is checked.
  ASSERT_EQ (option_prefix_map_size, 18u);
  EXPECT_STREQ (option_prefix_map[0].prefix, "-Wno-");
  EXPECT_STREQ (option_prefix_map[0].new_prefix, "-W");
  EXPECT_TRUE (option_prefix_map[0].negated);
  EXPECT_STREQ (option_prefix_map[9].prefix, "--machine");
  EXPECT_STREQ (option_prefix_map[9].second_word, "");
  EXPECT_STREQ (option_prefix_map[10].second_word, "no-");
  EXPECT_TRUE (option_prefix_map[14].needs_character);
  EXPECT_STREQ (option_prefix_map[16].prefix, "--");
  EXPECT_STREQ (option_prefix_map[16].new_prefix, "-f");
  EXPECT_TRUE (option_prefix_map[17].negated);
  // Every prefix and its replacement begin with '-'.
  for (unsigned i = 0; i < option_prefix_map_size; i++)
    {
      EXPECT_EQ (option_prefix_map[i].prefix[0], '-');
      EXPECT_EQ (option_prefix_map[i].new_prefix[0], '-');
    }
}

// ---------------------------------------------------------------- generator

namespace
{

// One text replacement in a copied data file, paired with the message the generator must print for
// it.
struct data_edit
{
  const char *file, *from, *to, *message;
};

std::string
read_file (const std::string &path)
{
  std::ifstream in (path);
  std::stringstream buf;
  buf << in.rdbuf ();
  return buf.str ();
}

// Runs the generator over a copy of the data with EDITS applied (each
// replaces the first occurrence of its FROM text); gives the exit status and
// stores the generator's messages.
int
run_generator (const std::vector<data_edit> &edits, std::string *messages)
{
  // mkdtemp replaces the X's with a unique name and creates the directory; failure gives -1 before
  // anything is copied.
  char dir[] = "/tmp/tovra-opt-gen-XXXXXX";
  if (!mkdtemp (dir))
    return -1;
  std::string data = std::string (dir) + "/data",
              out = std::string (dir) + "/out";
  std::string cmd = "mkdir -p '" + data
                    + "' && cp " TOVRA_SOURCE_DIR "/tovra/options/*.txt '"
                    + data + "'";
  // Once any step fails, the remaining edits are skipped and the generator is not run.
  int status = system (cmd.c_str ());
  for (const data_edit &e : edits)
    {
      if (status != 0)
        break;
      std::string path = data + "/" + e.file;
      std::string text = read_file (path);
      size_t at = text.find (e.from);
      // A missing FROM text records a failure, and that edit is skipped.
      EXPECT_NE (at, std::string::npos) << e.from;
      if (at != std::string::npos)
        text.replace (at, strlen (e.from), e.to);
      // The temporary stream writes and closes at the end of the statement, so the file is
      // complete before the generator reads it.
      std::ofstream (path) << text;
    }
  if (status == 0)
    {
      cmd
        = std::string (TOVRA_PYTHON " " TOVRA_SOURCE_DIR "/tovra/opt-gen.py '")
          + data + "' '" + out + "' 2>'" + dir + "/err'";
      status = system (cmd.c_str ());
      *messages = read_file (std::string (dir) + "/err");
    }
  // The directory is removed even when the generator failed.
  cmd = std::string ("rm -rf '") + dir + "'";
  if (system (cmd.c_str ()) != 0)
    ADD_FAILURE () << "could not remove " << dir;
  // A normal exit gives its status; termination by a signal gives -1.
  return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

} // namespace

TEST (OptionGenerator, AcceptsTheDataAndRefusesWrongCounts)
{
  std::string messages;
  // Exit status 0 with the data unchanged establishes that each later failure comes from an edit.
  EXPECT_EQ (run_generator ({}, &messages), 0) << messages;

  // Every check reports before the generator gives up, so one run shows
  // that each of these faults is caught.
  std::vector<data_edit> edits = {
    // A driver option loses its class.
    {"options.txt", "-###\n\tflags DRIVER\n", "-###\n\tflags COMMON\n",
     "rows with CL_DRIVER: 245, expected 246"},
    // A row out of order.
    {"options.txt", "\n-Wall\n", "\n-zzz\n", "option texts out of order"},
    // A ring that no longer closes.
    {"options.txt", "\tnegation -fPIE\n", "\tnegation -fpie\n",
     "rings of four"},
    // An enumeration word added out of order.
    {"enums.txt", "\tvalue lp64 0\n", "\tvalue lp64 0\n\tvalue aaa 2\n",
     "enumeration 0 is not sorted"},
    // A documentation suffix with a wrong anchor.
    {"doc-urls.txt", "#index-Wcpp\n", "#index-Wcppx\n", "is no form of -Wcpp"},
    // An implication dropped.
    {"implications.txt", "Rust -Wunused-variable -Wunused-const-variable= 1\n",
     "", "implications of Rust: 0, expected 1"},
    // A variable starts non-zero.
    {"defaults.txt", "x__help 0\n", "x__help 1\n",
     "non-zero variables of the default image: 623, expected 622"},
    // A variable whose initial value nobody chose, and one chosen twice.
    {"defaults.txt", "x__target_help 0\n", "",
     "no initial value for x__target_help"},
    {"defaults.txt", "x__version 0\n", "x__version 0\nx__version 0\n",
     "second initial value for x__version"},
    // A field defined twice.
    {"fixed-fields.txt", "selected_arch int 16\n",
     "selected_arch int 16\nselected_arch int 1\n", "defined twice"},
    // A documented row loses its help text.
    {"options.txt",
     "\thelp \"Turn on further warnings beyond those of -Wall.\"\n", "",
     "documented option without a help text: -Wextra"},
    // So does the target of aliases, which then have no text to borrow.
    {"options.txt", "\thelp \"Follow the ISO C 1999 standard.\"\n", "",
     "documented option without a help text: -std=c9x"},
    // An undocumented row gets one.
    {"options.txt", "\n-Whsa\n", "\n-Whsa\n\thelp \"Warn about nothing.\"\n",
     "help text for an undocumented option: -Whsa"},
    // A sentence over the limit.
    {"options.txt", "stack frame needs more than <byte-size> bytes.",
     "stack frame needs more than <byte-size> bytes, counting every spill "
     "slot, every "
     "saved register and every outgoing argument area.",
     "help text of -Wframe-larger-than= is longer than 100 characters (151)"},
    // A synopsis naming another option, and one on a row with a range.
    {"options.txt", "help \"-Walloca-larger-than=<byte-size>\\t",
     "help \"-Walloca-larger=<byte-size>\\t",
     "help synopsis of -Walloca-larger-than= does not begin with the option"},
    {"options.txt", "help \"Align only blocks",
     "help \"--param=align-threshold=<number>\\tAlign only blocks",
     "help text of --param=align-threshold= has a synopsis"},
    // Two sentences.
    {"options.txt", "\"Warn about variables that are never used.\"",
     "\"Warn about variables that are never used.  Or set.\"",
     "help text of -Wunused-variable is not one plain sentence"},
  };
  // All edits go into a single run, which must exit with 1 and print every expected message.
  EXPECT_EQ (run_generator (edits, &messages), 1);
  for (const data_edit &e : edits)
    EXPECT_NE (messages.find (e.message), std::string::npos)
      << e.message << "\n"
      << messages;
}
