// Colours and hyperlink styles: the colour table and TOVRA_COLORS, and the
// never/always/auto rules under a table of environments, with standard
// error a terminal or a file.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "test-support.h"
#include "tovra/diagnostic-color.h"
#include "tovra/diagnostic-env.h"
#include "tovra/diagnostic-url.h"

namespace
{

// Wraps the start text in std::string so that EXPECT_EQ compares contents, not pointers.
std::string
start_of (const char *name)
{
  return color_start (true, name);
}

// Every test starts and ends with the built-in table.
class Colors : public testing::Test
{
protected:
  void
  SetUp () override
  {
    // Tests such as ColorsEnvironment rewrite the table. Resetting both before and after keeps
    // each test independent of the order in which tests run.
    color_table_reset_defaults ();
  }
  void
  TearDown () override
  {
    color_table_reset_defaults ();
  }
};

TEST_F (Colors, DefaultTable)
{
  static const struct
  {
    const char *name;
    const char *start;
  } rows[] = {
    {"error", "\33[01;31m\33[K"},      {"warning", "\33[01;35m\33[K"},
    {"note", "\33[01;36m\33[K"},       {"range1", "\33[32m\33[K"},
    {"range2", "\33[34m\33[K"},        {"locus", "\33[01m\33[K"},
    {"quote", "\33[01m\33[K"},         {"path", "\33[01;36m\33[K"},
    {"fnname", "\33[01;32m\33[K"},     {"targs", "\33[35m\33[K"},
    {"fixit-insert", "\33[32m\33[K"},  {"fixit-delete", "\33[31m\33[K"},
    {"diff-filename", "\33[01m\33[K"}, {"diff-hunk", "\33[36m\33[K"},
    {"diff-delete", "\33[31m\33[K"},   {"diff-insert", "\33[32m\33[K"},
    {"type-diff", "\33[01;32m\33[K"},
  };
  // rows must follow color_table's order exactly, because i walks both in step. After the last
  // row, the table holds a null name at index COLOR_TABLE_ROWS.
  int i = 0;
  for (const auto &row : rows)
    {
      EXPECT_STREQ (color_table[i].name, row.name);
      EXPECT_EQ (color_table[i].name_len, strlen (row.name));
      EXPECT_EQ (start_of (row.name), row.start);
      i++;
    }
  EXPECT_EQ (color_table[COLOR_TABLE_ROWS].name, nullptr);
}

TEST_F (Colors, StartAndStop)
{
  EXPECT_STREQ (color_start (false, "error"), "");
  // Names match only as a whole: "locusx" and "locu" give nothing, while a length of 5 compares
  // just "locus" and finds it.
  EXPECT_STREQ (color_start (true, "locusx"), "");
  EXPECT_STREQ (color_start (true, "locu"), "");
  EXPECT_STREQ (color_start (true, "locusx", 5), "\33[01m\33[K");
  EXPECT_STREQ (color_start (true, nullptr), "");
  EXPECT_STREQ (color_stop (true), "\33[m\33[K");
  EXPECT_STREQ (color_stop (false), "");
}

TEST_F (Colors, KindColorNames)
{
  // Indexed by kind 0 to 15. A null entry marks a kind with no colour name.
  static const char *const expected[16] = {
    nullptr, nullptr, "error", "error", "error", "error", "warning", "warning",
    "note",  "note",  "path",  nullptr, nullptr, nullptr, "error",   nullptr,
  };
  for (int kind = 0; kind < 16; kind++)
    if (expected[kind])
      EXPECT_STREQ (kind_color_name (kind), expected[kind]) << kind;
    else
      EXPECT_EQ (kind_color_name (kind), nullptr) << kind;
}

struct colors_env_case
{
  // Null leaves the variable unset, unlike "", which sets it to empty.
  const char *value; // TOVRA_COLORS, null for unset
  // The expected return of parse_colors_env.
  bool result;
  const char *error; // expected start texts afterwards
  const char *warning;
  const char *note;
};

TEST_F (Colors, ColorsEnvironment)
{
  const char *err = "\33[01;31m\33[K", *warn = "\33[01;35m\33[K",
             *note = "\33[01;36m\33[K";
  // Unknown names such as bogus, errorx or erro are skipped, a later entry for the same name wins,
  // "error" without "=" is skipped, and a trailing colon is harmless. A bad value, an empty name
  // or a doubled "=" stops parsing and keeps only the entries before it, so "note=36:error=01;3x"
  // sets note while "error=01;3x:note=36" sets nothing. "error=" gives an empty sequence. Only the
  // empty string returns false.
  const colors_env_case cases[] = {
    {nullptr, true, err, warn, note},
    {"", false, err, warn, note},
    {"error=01;32:warning=35", true, "\33[01;32m\33[K", "\33[35m\33[K", note},
    {"error=01;32:bogus=1:note=36", true, "\33[01;32m\33[K", warn,
     "\33[36m\33[K"},
    {"error=01;3x:note=36", true, err, warn, note},
    {"note=36:error=01;3x", true, err, warn, "\33[36m\33[K"},
    {"=1:error=32", true, err, warn, note},
    {"error==32", true, err, warn, note},
    {"error=", true, "\33[m\33[K", warn, note},
    {"error:note=1", true, err, warn, "\33[1m\33[K"},
    {"errorx=1:erro=2", true, err, warn, note},
    {"note=1:note=2", true, err, warn, "\33[2m\33[K"},
    {"warning=35:", true, err, "\33[35m\33[K", note},
  };
  for (const colors_env_case &c : cases)
    {
      SCOPED_TRACE (c.value ? c.value : "(unset)");
      // Reset for each case, because the cases run one after another inside a single test.
      color_table_reset_defaults ();
      scoped_env env;
      env.set ("TOVRA_COLORS", c.value);
      EXPECT_EQ (parse_colors_env (), c.result);
      EXPECT_EQ (start_of ("error"), c.error);
      EXPECT_EQ (start_of ("warning"), c.warning);
      EXPECT_EQ (start_of ("note"), c.note);
    }
}

TEST_F (Colors, EmptyColorsSwitchesColourOffEvenWhenAlways)
{
  scoped_env env;
  env.set ("TOVRA_COLORS", "");
  EXPECT_FALSE (colorize_init (COLORIZE_ALWAYS));
  env.set ("TOVRA_COLORS", nullptr);
  EXPECT_TRUE (colorize_init (COLORIZE_ALWAYS));
  EXPECT_FALSE (colorize_init (COLORIZE_NEVER));
}

struct rule_case
{
  // A COLORIZE_* value, passed to both colorize_init and determine_url_format.
  int rule;
  bool terminal;    // standard error is a terminal
  const char *term; // null: unset
  const char *colorterm;
  // Null leaves the variable unset, and "" sets it empty. These differ: under always, an empty
  // TOVRA_URLS gives no links even with TERM_URLS "st".
  const char *tovra_urls;
  const char *term_urls;
  bool color;
  diagnostic_url_format urls;
};

TEST_F (Colors, RulesUnderEnvironments)
{
  const bool T = true, F = false;
  // TOVRA_URLS outranks TERM_URLS ("bel" with "st" gives BEL) and "no" gives none. Under always,
  // with neither set, the style is BEL. Under auto, TERM "xterm" alone gives no links, while
  // xterm-256color or COLORTERM truecolor gives BEL. COLORTERM gnome-terminal or xfce4-terminal
  // gives none, even with TOVRA_URLS "st".
  const rule_case cases[] = {
    // never
    {COLORIZE_NEVER, T, "xterm-256color", nullptr, "st", nullptr, F,
     URL_FORMAT_NONE},
    // always: the terminal does not matter; URL variables pick the style
    {COLORIZE_ALWAYS, F, nullptr, nullptr, nullptr, nullptr, T, URL_FORMAT_BEL},
    {COLORIZE_ALWAYS, F, "dumb", nullptr, "no", nullptr, T, URL_FORMAT_NONE},
    {COLORIZE_ALWAYS, F, nullptr, nullptr, "yes", nullptr, T, URL_FORMAT_BEL},
    {COLORIZE_ALWAYS, F, nullptr, nullptr, "st", nullptr, T, URL_FORMAT_ST},
    {COLORIZE_ALWAYS, F, nullptr, nullptr, "", "st", T, URL_FORMAT_NONE},
    {COLORIZE_ALWAYS, F, nullptr, nullptr, nullptr, "st", T, URL_FORMAT_ST},
    {COLORIZE_ALWAYS, F, nullptr, nullptr, nullptr, "no", T, URL_FORMAT_NONE},
    {COLORIZE_ALWAYS, F, nullptr, nullptr, "bel", "st", T, URL_FORMAT_BEL},
    // auto: needs TERM other than "dumb" and a terminal on standard error
    {COLORIZE_AUTO, T, nullptr, nullptr, nullptr, nullptr, F, URL_FORMAT_NONE},
    {COLORIZE_AUTO, T, "dumb", nullptr, "st", nullptr, F, URL_FORMAT_NONE},
    {COLORIZE_AUTO, F, "xterm-256color", nullptr, "st", nullptr, F,
     URL_FORMAT_NONE},
    {COLORIZE_AUTO, T, "xterm", nullptr, nullptr, nullptr, T, URL_FORMAT_NONE},
    {COLORIZE_AUTO, T, "linux", nullptr, nullptr, nullptr, T, URL_FORMAT_NONE},
    {COLORIZE_AUTO, T, "xterm", nullptr, nullptr, "st", T, URL_FORMAT_ST},
    {COLORIZE_AUTO, T, "xterm", nullptr, "no", nullptr, T, URL_FORMAT_NONE},
    {COLORIZE_AUTO, T, "xterm", "truecolor", nullptr, nullptr, T,
     URL_FORMAT_BEL},
    {COLORIZE_AUTO, T, "xterm-256color", nullptr, nullptr, nullptr, T,
     URL_FORMAT_BEL},
    {COLORIZE_AUTO, T, "xterm-256color", "gnome-terminal", "st", nullptr, T,
     URL_FORMAT_NONE},
    {COLORIZE_AUTO, T, "xterm-256color", "xfce4-terminal", nullptr, nullptr, T,
     URL_FORMAT_NONE},
  };
  for (const rule_case &c : cases)
    {
      SCOPED_TRACE (testing::Message ()
                    << "rule " << c.rule << " terminal " << c.terminal
                    << " TERM " << (c.term ? c.term : "-") << " COLORTERM "
                    << (c.colorterm ? c.colorterm : "-") << " TOVRA_URLS "
                    << (c.tovra_urls ? c.tovra_urls : "-") << " TERM_URLS "
                    << (c.term_urls ? c.term_urls : "-"));
      scoped_env env;
      // Unset, so an empty TOVRA_COLORS inherited from the running environment cannot switch
      // colour off.
      env.set ("TOVRA_COLORS", nullptr);
      env.set ("TERM", c.term);
      env.set ("COLORTERM", c.colorterm);
      env.set ("TOVRA_URLS", c.tovra_urls);
      env.set ("TERM_URLS", c.term_urls);
      bool color;
      diagnostic_url_format urls;
      {
        // The inner block confines err to the two calls, and ASSERT_TRUE ends the test if err
        // reports failure.
        scoped_stderr err (c.terminal);
        ASSERT_TRUE (err.ok ());
        color = colorize_init (c.rule);
        urls = determine_url_format (c.rule);
      }
      EXPECT_EQ (color, c.color);
      EXPECT_EQ (urls, c.urls);
    }
}

TEST (ColorsDeathTest, UnknownRule)
{
  // The comma expression runs both calls in the death-test child, where the installed reporter
  // turns the failed check into an exit. 3 and -1 are rejected rules, and 16 is one past the kinds
  // 0 to 15 covered by KindColorNames.
  EXPECT_EXIT (
    (install_exiting_check_reporter (), colorize_init (3)),
    testing::ExitedWithCode (4),
    check_failure_regex ("colorize_init", "tovra/diagnostic-color.cc"));
  EXPECT_EXIT (
    (install_exiting_check_reporter (), determine_url_format (-1)),
    testing::ExitedWithCode (4),
    check_failure_regex ("determine_url_format", "tovra/diagnostic-color.cc"));
  EXPECT_EXIT (
    (install_exiting_check_reporter (), kind_color_name (16)),
    testing::ExitedWithCode (4),
    check_failure_regex ("kind_color_name", "tovra/diagnostic-color.cc"));
}

} // namespace

namespace
{

TEST (DiagnosticEnvironment, ColumnsRangeChecked)
{
  // The value must parse as a positive number that fits in int; leading blanks and trailing text
  // are allowed ("120x" gives 120). Anything else gives INT_MAX.
  static const struct
  {
    const char *value;
    int expected;
  } cases[] = {
    {nullptr, INT_MAX},
    {"", INT_MAX},
    {"abc", INT_MAX},
    {"0", INT_MAX},
    {"-5", INT_MAX},
    {"100", 100},
    {" 80", 80},
    {"120x", 120},
    {"2147483647", 2147483647},
    {"2147483648", INT_MAX}, // beyond int: counts as unset
    {"4294967396", INT_MAX}, // would wrap to 100 in 32 bits
    {"99999999999999999999999", INT_MAX},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.value ? c.value : "(unset)");
      scoped_env env;
      env.set ("COLUMNS", c.value);
      EXPECT_EQ (columns_from_environment (), c.expected);
    }
  scoped_env env;
  env.set ("TOVRA_TEST_NUMBER", "17");
  int value = -1;
  // The bounds are inclusive. A value outside them returns false and leaves *value as it was.
  EXPECT_FALSE (env_int_in_range ("TOVRA_TEST_NUMBER", 18, 20, &value));
  EXPECT_EQ (value, -1);
  EXPECT_TRUE (env_int_in_range ("TOVRA_TEST_NUMBER", 17, 17, &value));
  EXPECT_EQ (value, 17);
}

} // namespace
