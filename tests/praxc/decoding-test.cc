// Options as the programs a user runs decode and apply them: the negative
// "-gno-" forms of the -g options, -Werror= with the names of alias rows,
// the implications of warning options in the compiler proper, numeric
// arguments at and beyond their limits, and the format of the diagnostics
// about the command line itself.
#include "praxc-fixture.h"

#include <cstring>
#include <sstream>

namespace
{

// The state or value help output shows for OPTION ("[enabled]",
// "[disabled]", a value), or "(absent)".
std::string
help_state (const std::string &listing, const std::string &option)
{
  std::istringstream in (listing);
  std::string line;
  while (std::getline (in, line))
    {
      if (line.compare (0, 2 + option.size (), "  " + option) != 0
          || (line.size () > 2 + option.size ()
              && line[2 + option.size ()] != ' '
              && line[2 + option.size ()] != '\t'))
        continue;
      size_t tab = line.rfind ('\t');
      return tab == std::string::npos ? "" : line.substr (tab + 1);
    }
  return "(absent)";
}

// The word WORD stands alone in the command lines TEXT shows.
bool
has_word (const std::string &text, const std::string &word)
{
  std::istringstream in (text);
  std::string w;
  while (in >> w)
    if (w == word || w == "\"" + word + "\"")
      return true;
  return false;
}

// Every -g option that has a negative form.
const char *const negatable_g_options[] = {"-gas-loc-support",
                                           "-gas-locview-support",
                                           "-gcolumn-info",
                                           "-gdescribe-dies",
                                           "-ginline-points",
                                           "-ginternal-reset-location-views",
                                           "-gormel-pubnames",
                                           "-gpubnames",
                                           "-grecord-tovra-switches",
                                           "-gsplit-dwarf",
                                           "-gstatement-frontiers",
                                           "-gstrict-dwarf",
                                           "-gtoggle",
                                           "-gvariable-location-views",
                                           "-gz",
                                           "-gcodeview"};

} // namespace

TEST_F (PraxcTest, GnoFormsTurnTheGOptionsOff)
{
  write_file ("x.c", "int x;\n");
  for (const char *option : negatable_g_options)
    {
      std::string on = option;
      std::string off = "-gno-" + on.substr (2);
      SCOPED_TRACE (off);

      // The drivers pass the negative form on in place of the positive
      // one it cancels.
      for (const char *driver : {"pellar", "quillan"})
        {
          praxc_result r
            = run (program (driver), {"-###", "-c", on, off, "x.c"});
          EXPECT_EQ (r.status, 0) << driver << ": " << r.err;
          EXPECT_EQ (r.err.find ("error"), std::string::npos) << r.err;
          EXPECT_TRUE (has_word (r.err, off)) << driver << ": " << r.err;
          // Pruning keeps a joined option such as -gcodeview: the
          // compiler proper applies the later negative form.
          if (on != "-gcodeview")
            EXPECT_FALSE (has_word (r.err, on)) << driver << ": " << r.err;
          else
            EXPECT_LT (r.err.rfind (" " + on + " "), r.err.rfind (off));
        }

      // The compiler proper turns the option off (the last form given
      // wins).
      if (on == "-gcodeview")
        continue; // its state is the text of its level
      praxc_result neg = praxc ({on, off, "-Q", "--help=common"});
      EXPECT_EQ (neg.status, 0) << neg.err;
      EXPECT_EQ (neg.err, "");
      EXPECT_EQ (help_state (neg.out, on), "[disabled]");
      praxc_result pos = praxc ({off, on, "-Q", "--help=common"});
      EXPECT_EQ (help_state (pos.out, on), "[enabled]");
    }

  // What is no negative form stays refused.
  for (const char *word :
       {"-gno-", "-gno-such-option", "-gno-dwarf", "-gno-dwarf-4"})
    {
      SCOPED_TRACE (word);
      std::string expected
        = std::string ("unrecognized command-line option '") + word + "'";
      praxc_result p = praxc ({"-E", word, "x.c"});
      EXPECT_EQ (p.status, 1);
      EXPECT_NE (p.err.find (expected), std::string::npos) << p.err;
      for (const char *driver : {"pellar", "quillan"})
        {
          praxc_result d = run (program (driver), {"-###", "-c", word, "x.c"});
          EXPECT_EQ (d.status, 1) << driver;
          EXPECT_NE (d.err.find (expected), std::string::npos) << d.err;
        }
    }
}

namespace
{

// The state of the first entry whose option column starts with OPTION.
std::string
help_state_of (const std::string &listing, const std::string &option)
{
  std::istringstream in (listing);
  std::string line;
  std::string head = "  " + option;
  while (std::getline (in, line))
    if (line.compare (0, head.size (), head) == 0
        && (line.size () == head.size ()
            || strchr (" \t<[", line[head.size ()]) != nullptr))
      {
        size_t tab = line.rfind ('\t');
        return tab == std::string::npos ? "" : line.substr (tab + 1);
      }
  return "(absent)";
}

// Warning rows that stand for another warning and name fewer languages
// than it (the name after "-W", the warning it stands for, and the
// languages whose compiler proper must take it).  The "-Wno-...-than"
// rows are not warning options themselves and stay refused by -Werror=.
struct alias_warning
{
  const char *name;
  const char *target;
  bool c, cxx;
};

const alias_warning alias_warnings[] = {
  {"aligned-new", "-Waligned-new=", true, false},
  {"array-bounds", "-Warray-bounds=", true, false},
  {"array-parameter", "-Warray-parameter=", true, false},
  {"attribute-alias", "-Wattribute-alias=", true, false},
  {"bidi-chars", "-Wbidi-chars=", true, false},
  {"c++0x-compat", "-Wc++11-compat", true, false},
  {"c++1z-compat", "-Wc++17-compat", true, false},
  {"c++2a-compat", "-Wc++20-compat", true, false},
  {"c11-c2x-compat", "-Wc11-c23-compat", true, false},
  {"catch-value", "-Wcatch-value=", true, false},
  {"comments", "-Wcomment", true, true},
  {"dangling-pointer", "-Wdangling-pointer=", true, true},
  {"format", "-Wformat=", true, true},
  {"format-overflow", "-Wformat-overflow=", true, true},
  {"format-truncation", "-Wformat-truncation=", true, true},
  {"implicit-fallthrough", "-Wimplicit-fallthrough=", true, true},
  {"larger-than-100", "-Wlarger-than=", true, true},
  {"missing-format-attribute", "-Wsuggest-attribute=format", true, true},
  {"missing-noreturn", "-Wsuggest-attribute=noreturn", true, true},
  {"normalized", "-Wnormalized=", true, true},
  {"overloaded-virtual", "-Woverloaded-virtual=", false, true},
  {"placement-new", "-Wplacement-new=", false, true},
  {"shadow-compatible-local", "-Wshadow=compatible-local", true, true},
  {"shadow-local", "-Wshadow=local", true, true},
  {"shadow=global", "-Wshadow", true, true},
  {"shift-overflow", "-Wshift-overflow=", true, true},
  {"stringop-overflow", "-Wstringop-overflow=", true, true},
  {"unused-const-variable", "-Wunused-const-variable=", true, true},
};

} // namespace

// -Werror=NAME with the name of a row that stands for another warning
// applies to the language of the warning it stands for: it is taken, turns
// that warning on and makes it an error.
TEST_F (PraxcTest, WerrorOfAnAliasFollowsItsTarget)
{
  for (const alias_warning &a : alias_warnings)
    for (const char *prog : {"praxc", "praxcxx"})
      {
        if (!(std::string (prog) == "praxc" ? a.c : a.cxx))
          continue;
        std::string option = std::string ("-Werror=") + a.name;
        SCOPED_TRACE (std::string (prog) + " " + option);
        praxc_result r
          = run (program (prog), {option, "-Q", "--help=warnings"});
        EXPECT_EQ (r.status, 0);
        EXPECT_EQ (r.err, "");
        std::string state = help_state_of (r.out, a.target);
        EXPECT_NE (state, "(absent)");
        EXPECT_NE (state, "[disabled]");
        EXPECT_NE (state, "0");
      }

  // The warning is an error from then on.
  write_file ("c.c", "/* a /* b */\n");
  praxc_result comments
    = praxc ({"-E", "-fdiagnostics-plain-output", "-Werror=comments", "c.c"});
  EXPECT_NE (comments.err.find ("c.c:1:6: error: \"/*\" within comment "
                                "[-Werror=comment]"),
             std::string::npos)
    << comments.err;
  write_file ("b.c", "#if 0b101\n#endif\n");
  praxc_result binary = praxc (
    {"-E", "-fdiagnostics-plain-output", "-Werror=c11-c2x-compat", "b.c"});
  EXPECT_NE (binary.err.find ("error: binary constants are a C23 feature "
                              "[-Werror=c11-c23-compat]"),
             std::string::npos)
    << binary.err;
}

// The implications of warning options hold in the compiler proper for
// the options of its languages as for the common ones: -Wextra turns on
// -Wuninitialized and through it -Wmaybe-uninitialized, -Wshadow the local
// shadowing warnings, -Wunused its family, and a negative form turns the
// family off again; an option the user set is left alone.
TEST_F (PraxcTest, WarningImplicationsInTheCompilerProper)
{
  struct
  {
    std::vector<std::string> args;
    std::vector<std::pair<const char *, const char *>> states;
  } cases[] = {
    {{"-Wextra"},
     {{"-Wuninitialized", "[enabled]"},
      {"-Wmaybe-uninitialized", "[enabled]"},
      {"-Wsign-compare", "[enabled]"},
      {"-Wunused-parameter", "[disabled]"}}},
    {{"-Wextra", "-Wno-extra"},
     {{"-Wuninitialized", "[disabled]"},
      {"-Wmaybe-uninitialized", "[disabled]"}}},
    {{"-Wextra", "-Wunused"},
     {{"-Wunused-parameter", "[enabled]"},
      {"-Wunused-but-set-parameter", "[enabled]"}}},
    {{"-Wunused", "-Wextra"}, {{"-Wunused-parameter", "[enabled]"}}},
    {{"-Wshadow"},
     {{"-Wshadow=local", "[enabled]"},
      {"-Wshadow=compatible-local", "[enabled]"}}},
    {{"-Wunused"},
     {{"-Wunused-function", "[enabled]"},
      {"-Wunused-label", "[enabled]"},
      {"-Wunused-local-typedefs", "[enabled]"},
      {"-Wunused-but-set-variable", "[enabled]"},
      {"-Wunused-variable", "[enabled]"},
      {"-Wunused-value", "[enabled]"},
      {"-Wunused-parameter", "[disabled]"}}},
    {{"-Wall", "-Wno-unused"},
     {{"-Wunused-function", "[disabled]"},
      {"-Wunused-label", "[disabled]"},
      {"-Wunused-local-typedefs", "[disabled]"},
      {"-Wunused-but-set-variable", "[disabled]"},
      {"-Wunused-variable", "[disabled]"},
      {"-Wunused-value", "[disabled]"}}},
    {{"-Wno-unused-value", "-Wunused"},
     {{"-Wunused-value", "[disabled]"}, {"-Wunused-label", "[enabled]"}}},
  };
  for (const auto &c : cases)
    for (const char *prog : {"praxc", "praxcxx"})
      {
        std::vector<std::string> args = c.args;
        args.push_back ("-Q");
        args.push_back ("--help=warnings");
        SCOPED_TRACE (std::string (prog) + " " + c.args.front () + " ... "
                      + c.args.back ());
        praxc_result r = run (program (prog), args);
        EXPECT_EQ (r.status, 0) << r.err;
        for (const auto &s : c.states)
          EXPECT_EQ (help_state (r.out, s.first), s.second) << s.first;
      }
}

// Numeric arguments are bounded, and no handler acts on a number cut down
// to an int: the whole number is tested.
TEST_F (PraxcTest, NumericArgumentsAreBoundedAndNeverTruncated)
{
  write_file ("t.c", "\tint x = ?\?=;\n");
  struct
  {
    const char *option;
    int status;
    std::vector<const char *> messages; // in standard error
  } cases[] = {
    {"-fdiagnostics-minimum-margin-width=2147483647",
     1,
     {"praxc: error: argument to '-fdiagnostics-minimum-margin-width=' is "
      "not between 0 and 100\n"}},
    {"-fdiagnostics-minimum-margin-width=100000000",
     1,
     {"is not between 0 and 100"}},
    {"-fdiagnostics-minimum-margin-width=100",
     0,
     {"t.c:1:17: warning", " 1 | "}},
    {"-fdiagnostics-column-origin=2147483647",
     1,
     {"praxc: error: argument to '-fdiagnostics-column-origin=' is not "
      "between 0 and 100000\n"}},
    {"-fdiagnostics-column-origin=100000", 0, {"t.c:1:100016: warning"}},
    {"-fdiagnostics-column-origin=0", 0, {"t.c:1:16: warning"}},
    {"-ftabstop=4294967297",
     1,
     {"praxc: error: argument to '-ftabstop=' is bigger than 2147483647\n"}},
    {"-ftabstop=4", 0, {"t.c:1:13: warning"}},
    {"-fpack-struct=4294967298",
     1,
     {"error: argument to '-fpack-struct=' is bigger than 2147483647",
      "error: structure alignment must be a small power of two, not "
      "4294967298"}},
    {"-gdwarf-4294967300",
     1,
     {"error: argument to '-gdwarf-' is bigger than 2147483647",
      "error: dwarf version 4294967300 is not supported"}},
    {"-flto=2147483648", 0, {}},
    {"-flto=99999999999999999999", 0, {}},
    {"-flto=0", 1, {"error: unrecognized argument to '-flto=' option: '0'"}},
    {"-flto=4x", 1, {"error: unrecognized argument to '-flto=' option: '4x'"}},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.option);
      praxc_result r
        = praxc ({"-E", "-fno-diagnostics-color", c.option, "t.c"});
      EXPECT_EQ (r.status, c.status) << r.err;
      for (const char *m : c.messages)
        EXPECT_NE (r.err.find (m), std::string::npos) << m << "\n" << r.err;
    }

  // The drivers take -gdwarf- themselves: the DWARF version stays 5.
  write_file ("x.c", "int x;\n");
  for (const char *driver : {"pellar", "quillan"})
    {
      praxc_result d
        = run (program (driver), {"-###", "-c", "-gdwarf-4294967300", "x.c"});
      EXPECT_EQ (d.status, 1) << driver;
      EXPECT_NE (d.err.find ("error: dwarf version 4294967300 is not "
                             "supported"),
                 std::string::npos)
        << d.err;
    }
}
