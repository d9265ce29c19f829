// The generated implications: cascades through the common handler, the
// value rules (plain, fixed levels, the -Wformat= levels, -Wunused with
// -Wextra), options the user set explicitly, and the mirror of warning
// settings in the preprocessor's settings record.

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "tests/support/row-names.h"
#include "tovra/diagnostic.h"
#include "vexprep.h"

namespace
{

struct implication_case
{
  std::vector<std::string> words;
  std::vector<std::pair<const char *, int>> expected;
};

// Stable test names for CTest: the case's words, not its bytes.
void
PrintTo (const implication_case &c, std::ostream *os)
{
  if (c.words.empty ())
    *os << "(none)";
  for (const auto &w : c.words)
    *os << w << ' ';
}

const implication_case implication_cases[] = {
  // -Wextra switches its rows on, and -Wuninitialized cascades further.
  {{"-Wextra"},
   {{"-Wsign-compare", 1},
    {"-Wempty-body", 1},
    {"-Wuninitialized", 1},
    {"-Wmaybe-uninitialized", 1}}},
  // The negative form switches them off.
  {{"-Wextra", "-Wno-extra"},
   {{"-Wsign-compare", 0},
    {"-Wuninitialized", 0},
    {"-Wmaybe-uninitialized", 0}}},
  // An implied option the user set stays as the user set it.
  {{"-Wno-sign-compare", "-Wextra"},
   {{"-Wsign-compare", 0}, {"-Wempty-body", 1}}},
  // A later explicit option still takes effect.
  {{"-Wextra", "-Wno-sign-compare"}, {{"-Wsign-compare", 0}}},
  // -Wunused gives the parameter warnings only together with -Wextra.
  {{"-Wunused"},
   {{"-Wunused-variable", 1},
    {"-Wunused-parameter", 0},
    {"-Wunused-but-set-parameter", 0}}},
  {{"-Wextra", "-Wunused"},
   {{"-Wunused-parameter", 1}, {"-Wunused-but-set-parameter", 1}}},
  {{"-Wunused", "-Wextra"},
   {{"-Wunused-parameter", 1}, {"-Wunused-but-set-parameter", 1}}},
  // Two levels of rows.
  {{"-Wshadow"},
   {{"-Wshadow-ivar", 1},
    {"-Wshadow=local", 1},
    {"-Wshadow=compatible-local", 1}}},
};

class implications : public ::testing::TestWithParam<implication_case>
{
};

TEST_P (implications, cascade)
{
  const implication_case &c = GetParam ();
  options_struct opts, opts_set;
  EXPECT_EQ (run_options (c.words, &opts, &opts_set), "");
  for (const auto &e : c.expected)
    EXPECT_EQ (int_var (&opts, e.first), e.second) << e.first;
}

INSTANTIATE_NAMED_TEST_SUITE_P (&implication_case::words, common, implications,
                                ::testing::ValuesIn (implication_cases));

// Run a language handler for TRIGGER with VALUE on program_options.
void
run_c_handler (const char *trigger, int value)
{
  C_handle_option_auto (&program_options, &program_options_set,
                        code_of (trigger), nullptr, value, C_MASK, 0, 0,
                        common_handlers (), main_dc);
}

TEST (language_implications, c_wall_gives_levels)
{
  take_diagnostics ();
  init_options_struct (&program_options, &program_options_set);
  run_c_handler ("-Wall", 1);
  EXPECT_EQ (int_var (&program_options, "-Wmain"), 2);
  EXPECT_EQ (int_var (&program_options, "-Wstrict-aliasing="), 3);
  EXPECT_EQ (int_var (&program_options, "-Wunknown-pragmas"), 1);
  run_c_handler ("-Wall", 0);
  EXPECT_EQ (int_var (&program_options, "-Wmain"), 0);
  EXPECT_EQ (int_var (&program_options, "-Wstrict-aliasing="), 0);
  init_options_struct (&program_options, &program_options_set);
}

// The level rules read program_options.  Level 1 does not ask for the
// warnings of level 2: those off by default stay off, and -Wformat-security,
// on by default, keeps its initial value rather than being turned off by
// the group that turns format warnings on; level 0 turns them all off.
TEST (language_implications, c_format_levels_read_program_options)
{
  init_options_struct (&program_options, &program_options_set);
  option_int (&program_options, OPT_Wformat_) = 1;
  run_c_handler ("-Wformat=", 1);
  EXPECT_EQ (int_var (&program_options, "-Wformat-security"), 1);
  EXPECT_EQ (int_var (&program_options, "-Wformat-nonliteral"), 0);
  EXPECT_EQ (int_var (&program_options, "-Wformat-y2k"), 0);
  EXPECT_EQ (int_var (&program_options, "-Wformat-contains-nul"), 1);
  option_int (&program_options, OPT_Wformat_) = 2;
  run_c_handler ("-Wformat=", 2);
  EXPECT_EQ (int_var (&program_options, "-Wformat-security"), 1);
  EXPECT_EQ (int_var (&program_options, "-Wformat-nonliteral"), 1);
  EXPECT_EQ (int_var (&program_options, "-Wformat-y2k"), 1);
  EXPECT_EQ (int_var (&program_options, "-Wformat-contains-nul"), 1);
  option_int (&program_options, OPT_Wformat_) = 1;
  run_c_handler ("-Wformat=", 1);
  EXPECT_EQ (int_var (&program_options, "-Wformat-nonliteral"), 0);
  EXPECT_EQ (int_var (&program_options, "-Wformat-security"), 1);
  option_int (&program_options, OPT_Wformat_) = 0;
  run_c_handler ("-Wformat=", 0);
  EXPECT_EQ (int_var (&program_options, "-Wformat-security"), 0);
  EXPECT_EQ (int_var (&program_options, "-Wformat-contains-nul"), 0);
  init_options_struct (&program_options, &program_options_set);
}

TEST (language_implications, language_without_rows_changes_nothing)
{
  options_struct opts, opts_set;
  init_options_struct (&opts, &opts_set);
  options_struct before = opts;
  EXPECT_TRUE (Go_handle_option_auto (&opts, &opts_set, OPT_Wall, nullptr, 1,
                                      CL_Go, 0, 0, common_handlers (),
                                      main_dc));
  EXPECT_EQ (memcmp (&before, &opts, sizeof opts), 0);
}

TEST (cpp_settings_mirror, unset_values_round_trip)
{
  options_struct opts, opts_set;
  init_options_struct (&opts, &opts_set);
  cpp_settings settings;
  memset (&settings, 0, sizeof settings);
  option_int (&opts, OPT_Wlong_long) = -1;
  option_int (&opts, OPT_Wc90_c99_compat) = -1;
  option_int (&opts, OPT_Wc11_c23_compat) = -1;
  option_int (&opts, OPT_Wunicode) = 7;
  option_int (&opts, OPT_Wnormalized_) = 0x12345;
  option_int (&opts, OPT_Wbidi_chars_) = 0x103;
  for (size_t code : {OPT_Wlong_long, OPT_Wc90_c99_compat, OPT_Wc11_c23_compat,
                      OPT_Wunicode, OPT_Wnormalized_, OPT_Wbidi_chars_})
    copy_option_to_cpp_settings (&opts, code, &settings);
  EXPECT_EQ (settings.warn_long_long, 255);
  EXPECT_EQ (settings.warn_c90_c99_compat, -1);
  EXPECT_EQ (settings.warn_c11_c23_compat, -1);
  EXPECT_TRUE (settings.warn_unicode);
  EXPECT_EQ (settings.normalization_check, 0x12345);
  EXPECT_EQ (settings.warn_bidi, 3);

  // A code that is not mirrored changes nothing.
  cpp_settings before = settings;
  copy_option_to_cpp_settings (&opts, OPT_Wall, &settings);
  EXPECT_EQ (memcmp (&before, &settings, sizeof settings), 0);

  options_struct back, back_set;
  init_options_struct (&back, &back_set);
  copy_options_from_cpp_settings (&back, &settings);
  EXPECT_EQ (option_int (&back, OPT_Wlong_long), 255);
  EXPECT_EQ (option_int (&back, OPT_Wc90_c99_compat), -1);
  EXPECT_EQ (option_int (&back, OPT_Wc11_c23_compat), -1);
  EXPECT_EQ (option_int (&back, OPT_Wunicode), 1);
  EXPECT_EQ (option_int (&back, OPT_Wnormalized_), 0x12345);
  EXPECT_EQ (option_int (&back, OPT_Wbidi_chars_), 3);
}

TEST (cpp_settings_mirror, boolean_fields_get_zero_or_one)
{
  options_struct opts, opts_set;
  init_options_struct (&opts, &opts_set);
  cpp_settings settings;
  memset (&settings, 0, sizeof settings);
  option_int (&opts, OPT_Wc__11_compat) = 256;
  option_int (&opts, OPT_Winvalid_pch) = 2;
  option_int (&opts, OPT_Wcomment) = 256;
  for (size_t code : {OPT_Wc__11_compat, OPT_Winvalid_pch, OPT_Wcomment})
    copy_option_to_cpp_settings (&opts, code, &settings);
  EXPECT_TRUE (settings.warn_cxx11_compat);
  EXPECT_TRUE (settings.warn_invalid_pch);
  // Truncated to a byte: 256 becomes 0.
  EXPECT_EQ (settings.warn_comment_in_comment, 0);
}

} // namespace
