// What a user sees before giving any option, end to end: which warnings of
// the preprocessor and of the drivers show by default and with -Wall,
// -Wextra, -WNAME and -Wno-NAME, which optimisations
// `-Q --help=optimizers` shows at each level, and that a group of warnings
// (`-Q --help=warnings`) never turns off a warning that was on.
#include "praxc-fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace
{

// One warning: the program that gives it, the file that triggers it (none
// for driver warnings), the words of the command line besides the option
// under test, a piece of its message, whether it shows by default, with
// -Wall and with -Wextra, and the options that turn it on and off (null
// when it has none).
struct warning_case
{
  const char *program;
  const char *file;
  const char *text;
  std::vector<std::string> args;
  const char *message;
  bool by_default;
  bool with_wall;
  bool with_wextra;
  const char *on;
  const char *off;
};

const std::vector<std::string> E = {"-E", "-fdiagnostics-plain-output"};

std::vector<std::string>
with (std::vector<std::string> a, const std::vector<std::string> &b)
{
  a.insert (a.end (), b.begin (), b.end ());
  return a;
}

const warning_case warning_cases[] = {
  // The preprocessor's warnings.
  {"praxc", "w.c", "#warning hello\n", with (E, {"w.c"}),
   "warning: #warning hello", true, true, true, "-Wcpp", "-Wno-cpp"},
  {"praxcxx", "w.cc", "#warning hello\n", with (E, {"w.cc"}),
   "warning: #warning hello", true, true, true, "-Wcpp", "-Wno-cpp"},
  {"praxc", "e.c", "#if 1\n#endif X\n", with (E, {"e.c"}),
   "extra tokens at end of #endif directive", true, true, true,
   "-Wendif-labels", "-Wno-endif-labels"},
  {"praxc", "i.c", "#import \"i.h\"\n", with (E, {"i.c"}),
   "#import is a deprecated", true, true, true, "-Wdeprecated",
   "-Wno-deprecated"},
  {"praxc", "a.c", "#assert machine(x)\n", with (E, {"a.c"}),
   "#assert is a deprecated", true, true, true, "-Wdeprecated",
   "-Wno-deprecated"},
  {"praxc", "c.c", "/* a /* b */\n", with (E, {"c.c"}), "\"/*\" within comment",
   false, true, false, "-Wcomment", "-Wno-comment"},
  {"praxc", "c.c", "int x; // a \\\n b\n", with (E, {"c.c"}),
   "multi-line comment", false, true, false, "-Wcomment", "-Wno-comment"},
  {"praxc", "t.c", "int a = ?\?=;\n", with (E, {"t.c"}),
   "trigraph ?\?= ignored", true, true, true, "-Wtrigraphs", "-Wno-trigraphs"},
  {"praxc", "t.c", "int a = ?\?=;\n", with (E, {"-trigraphs", "t.c"}),
   "trigraph ?\?= converted", false, true, false, "-Wtrigraphs",
   "-Wno-trigraphs"},
  {"praxc", "m.c", "#if 'ab'\n#endif\n", with (E, {"m.c"}),
   "multi-character character constant", true, true, true, "-Wmultichar",
   "-Wno-multichar"},
  {"praxc", "b.c", "#undef __FILE__\n", with (E, {"b.c"}),
   "undefining \"__FILE__\"", true, true, true, "-Wbuiltin-macro-redefined",
   "-Wno-builtin-macro-redefined"},
  {"praxc", "u.c", "#if FOO\n#endif\n", with (E, {"u.c"}),
   "\"FOO\" is not defined", false, false, false, "-Wundef", "-Wno-undef"},
  {"praxc", "u.c", "#define UNUSED 1\n", with (E, {"u.c"}),
   "macro \"UNUSED\" is not used", false, false, false, "-Wunused-macros",
   "-Wno-unused-macros"},
  {"praxc", "d.c", "#define D defined(X)\n#if D\n#endif\n", with (E, {"d.c"}),
   "this use of \"defined\" may not be portable", false, false, true,
   "-Wexpansion-to-defined", "-Wno-expansion-to-defined"},
  {"praxc", "d.c", "#define D defined(X)\n#if D\n#endif\n",
   with (E, {"-Wpedantic", "d.c"}),
   "this use of \"defined\" may not be portable", true, true, true,
   "-Wexpansion-to-defined", "-Wno-expansion-to-defined"},
  {"praxc", "t.c", "const char *d = __DATE__;\n", with (E, {"t.c"}),
   "might prevent reproducible builds", false, false, false, "-Wdate-time",
   "-Wno-date-time"},
  {"praxc", "v.c", "#define f(a...) a\n", with (E, {"-pedantic", "v.c"}),
   "ISO C does not permit named variadic macros", true, true, true,
   "-Wvariadic-macros", "-Wno-variadic-macros"},
  {"praxc", "l.c", "#if 1LL\n#endif\n", with (E, {"l.c"}),
   "long long integer constant", false, false, false, "-Wlong-long",
   "-Wno-long-long"},
  {"praxc", "t.c", "#if +1\n#endif\n", with (E, {"t.c"}),
   "traditional C rejects the unary plus operator", false, false, false,
   "-Wtraditional", "-Wno-traditional"},
  {"praxc", "p.c", "#if (1,2)\n#endif\n", with (E, {"p.c"}),
   "comma operator in operand of #if", false, false, false, "-Wpedantic",
   "-Wno-pedantic"},
  {"praxc", "c.c", "int x; // c\n", with (E, {"c.c"}),
   "C++ style comments are incompatible with C90", false, false, false,
   "-Wc90-c99-compat", "-Wno-c90-c99-compat"},
  {"praxc", "b.c", "#if 0b101\n#endif\n", with (E, {"b.c"}),
   "binary constants are a C23 feature [", false, false, false,
   "-Wc11-c23-compat", "-Wno-c11-c23-compat"},
  {"praxc", "o.c", "#define and 1\n", with (E, {"o.c"}),
   "is a special operator name in C++", false, false, false, "-Wc++-compat",
   "-Wno-c++-compat"},
  {"praxc", "n.c", "int A\xcc\x8a;\n", with (E, {"n.c"}), "is not in NFC", true,
   true, true, "-Wnormalized=nfc", "-Wnormalized=none"},
  {"praxc", "n.c", "// \xe2\x80\xae x\n", with (E, {"n.c"}),
   "unpaired UTF-8 bidirectional control character", true, true, true,
   "-Wbidi-chars=unpaired", "-Wbidi-chars=none"},
  {"praxc", "n.c", "// \xe2\x80\xae x\n", with (E, {"n.c"}),
   "bidirectional control character detected [-Wbidi-chars=]", true, true, true,
   "-Wbidi-chars=unpaired,ucn", "-Wno-bidi-chars"},
  {"praxc", "n.c", "// \xe2\x80\xae x\n", with (E, {"n.c"}),
   "found problematic Unicode character", false, false, false, "-Wbidi-chars",
   "-Wno-bidi-chars"},
  {"praxc", "n.c", "// \xff\n", with (E, {"n.c"}), "invalid UTF-8 character",
   false, false, false, "-Winvalid-utf8", "-Wno-invalid-utf8"},
  {"praxcxx", "n.cc", "int a\\u{};\n", with (E, {"n.cc"}),
   "empty delimited escape sequence", true, true, true, "-Wunicode",
   "-Wno-unicode"},
  {"praxcxx", "l.cc", "#define X \"a\"\nconst char *s = \"x\"X;\n",
   with (E, {"l.cc"}),
   "C++11 requires a space between literal and string macro", true, true, true,
   "-Wliteral-suffix", "-Wno-literal-suffix"},
  {"praxcxx", "l.cc", "#define X \"a\"\nconst char *s = \"x\"X;\n",
   with (E, {"-std=c++98", "l.cc"}),
   "C++11 requires a space between string literal and macro", false, true,
   false, "-Wc++11-compat", "-Wno-c++11-compat"},
  {"praxcxx", "z.cc", "#if 1z\n#endif\n", with (E, {"z.cc"}),
   "integer constant [-Wc++23-extensions]", true, true, true,
   "-Wc++23-extensions", "-Wno-c++23-extensions"},
  {"praxc", "i.h", "int x;\n", with (E, {"-I/nonexistent/dir", "i.h"}),
   "/nonexistent/dir: No such file or directory", false, false, false,
   "-Wmissing-include-dirs", "-Wno-missing-include-dirs"},

  // Warnings of the preprocessor without an option of their own: only -w
  // takes them away.
  {"praxc", "r.c", "#define A 1\n#define A 2\n", with (E, {"r.c"}),
   "warning: \"A\" redefined", true, true, true, nullptr, "-w"},
  {"praxc", "r.c", "#undef X junk\n", with (E, {"r.c"}),
   "extra tokens at end of #undef directive", true, true, true, nullptr, "-w"},
  {"praxc", "r.c", "#assert a(b)\n#assert a(b)\n", with (E, {"r.c"}),
   "\"a\" re-asserted", true, true, true, nullptr, "-w"},
  {"praxc", "r.c", "#include_next \"i.h\"\n", with (E, {"r.c"}),
   "#include_next in primary source file", true, true, true, nullptr, "-w"},

  // The drivers' own warnings.  The one of -fhardened obeys -Whardened and
  // -w, which the drivers read besides passing them on; the others have no
  // option of their own, and the -W options of the command line are for
  // the compilers proper.
  {"pellar",
   "x.c",
   "int x;\n",
   {"-###", "-fhardened", "-static", "x.c"},
   "linker hardening options not enabled by '-fhardened'",
   true,
   true,
   true,
   "-Whardened",
   "-Wno-hardened"},
  {"pellar",
   "x.c",
   "int x;\n",
   {"-###", "-fhardened", "-shared", "x.c"},
   "linker hardening options not enabled by '-fhardened'",
   true,
   true,
   true,
   "-Whardened",
   "-w"},
  {"quillan",
   "x.c",
   "int x;\n",
   {"-###", "-fhardened", "-static", "x.c"},
   "linker hardening options not enabled by '-fhardened'",
   true,
   true,
   true,
   "-Whardened",
   "-Wno-hardened"},
  {"quillan",
   "x.c",
   "int x;\n",
   {"-###", "-fhardened", "-static", "x.c"},
   "linker hardening options not enabled by '-fhardened'",
   true,
   true,
   true,
   "-Whardened",
   "-w"},
  {"pellar",
   "x.c",
   "int x;\n",
   {"-###", "-fhardened", "x.c"},
   "linker hardening options not enabled",
   false,
   false,
   false,
   nullptr,
   nullptr},
  {"pellar",
   "x.c",
   "int x;\n",
   {"-###", "-pipe", "-save-temps", "x.c"},
   "'-pipe' ignored because '-save-temps' specified",
   true,
   true,
   true,
   nullptr,
   nullptr},
  {"pellar",
   "x.c",
   "int x;\n",
   {"-###", "-c", "x.c", "-x", "c"},
   "'-x c' after last input file has no effect",
   true,
   true,
   true,
   nullptr,
   nullptr},
  {"quillan",
   "x.o",
   "",
   {"-###", "-c", "x.o"},
   "x.o: linker input file unused because linking not done",
   true,
   true,
   true,
   nullptr,
   nullptr},
  {"pellar",
   "x.c",
   "int x;\n",
   {"-###", "-c", "-gstabs", "x.c"},
   "switch '-gstabs' is no longer supported",
   true,
   true,
   true,
   nullptr,
   nullptr},
  {"pellar",
   "x.c",
   "int x;\n",
   {"-###", "-c", "-fhandle-exceptions", "x.c"},
   "'-fhandle-exceptions' has been renamed '-fexceptions'",
   true,
   true,
   true,
   nullptr,
   nullptr},
};

} // namespace

TEST_F (PraxcTest, WarningsShownByDefaultAndByTheirOptions)
{
  write_file ("i.h", "int from_import;\n");
  for (const warning_case &c : warning_cases)
    {
      SCOPED_TRACE (std::string (c.program) + " " + c.message);
      write_file (c.file, c.text);
      auto shown = [&] (const std::vector<std::string> &extra) {
        praxc_result r = run (program (c.program), with (extra, c.args));
        return r.err.find (c.message) != std::string::npos;
      };
      EXPECT_EQ (shown ({}), c.by_default) << "by default";
      EXPECT_EQ (shown ({"-Wall"}), c.with_wall) << "with -Wall";
      EXPECT_EQ (shown ({"-Wextra"}), c.with_wextra) << "with -Wextra";
      if (c.on)
        EXPECT_TRUE (shown ({c.on})) << c.on;
      if (c.off)
        {
          EXPECT_FALSE (shown ({c.off})) << c.off;
          EXPECT_FALSE (shown ({"-Wall", "-Wextra", c.off}))
            << c.off << " after the groups";
        }
    }
}

namespace
{

// The states `-Q --help=optimizers` shows, by option: "[enabled]",
// "[disabled]" or the value of an option with an argument.
std::map<std::string, std::string>
help_states (const std::string &listing)
{
  std::map<std::string, std::string> states;
  std::istringstream in (listing);
  std::string line;
  while (std::getline (in, line))
    {
      if (line.compare (0, 3, "  -") != 0)
        continue;
      size_t end = line.find_first_of (" \t", 2);
      size_t tab = line.rfind ('\t');
      if (end == std::string::npos || tab == std::string::npos)
        continue;
      states[line.substr (2, end - 2)] = line.substr (tab + 1);
    }
  return states;
}

std::set<std::string>
words (const char *text)
{
  std::set<std::string> out;
  std::istringstream in (text);
  std::string w;
  while (in >> w)
    out.insert (w);
  return out;
}

// The optimisations of the level table, by the levels where each applies.
const char *const one_up
  = "-fcombine-stack-adjustments -fcompare-elim -fcprop-registers "
    "-fdefer-pop -fforward-propagate -fguess-branch-probability "
    "-fipa-profile -fipa-pure-const -fipa-reference "
    "-fipa-reference-addressable -fmerge-constants -freorder-blocks "
    "-fshrink-wrap -fsplit-wide-types -fthread-jumps -ftree-builtin-call-dce "
    "-ftree-ccp -ftree-ch -ftree-coalesce-vars -ftree-copy-prop -ftree-dce "
    "-ftree-dominator-opts -ftree-fre -ftree-sink -ftree-slsr -ftree-ter "
    // The target's rows from level 1.
    "-fsection-anchors -fsched-pressure";
const char *const one_up_no_debug
  = "-fbranch-count-reg -fdse -fif-conversion -fif-conversion2 "
    "-finline-functions-called-once -fmove-loop-invariants "
    "-fmove-loop-stores -fssa-phiopt -fipa-modref -ftree-bit-ccp -ftree-dse "
    "-ftree-pta -ftree-sra";
const char *const two_up
  = "-fcaller-saves -fcode-hoisting -fcrossjumping -fcse-follow-jumps "
    "-fdevirtualize -fdevirtualize-speculatively -fexpensive-optimizations "
    "-fgcse -fhoist-adjacent-loads -findirect-inlining "
    "-finline-small-functions -fipa-bit-cp -fipa-cp -fipa-icf -fipa-ra "
    "-fipa-sra -fipa-vrp -fisolate-erroneous-paths-dereference -flra-remat "
    "-foptimize-sibling-calls -fpartial-inlining -fpeephole2 "
    "-freorder-functions -frerun-cse-after-loop -fschedule-insns2 "
    "-fstrict-aliasing -fstore-merging -ftree-pre -ftree-switch-conversion "
    "-ftree-tail-merge -ftree-vrp -finline-functions "
    "-ftree-loop-distribute-patterns -free";
const char *const two_up_speed
  = "-falign-functions -falign-jumps -falign-labels -falign-loops "
    "-foptimize-strlen -ftree-loop-vectorize -ftree-slp-vectorize "
    "-fschedule-insns";
const char *const three_up
  = "-fgcse-after-reload -fipa-cp-clone -floop-interchange "
    "-floop-unroll-and-jam -fpeel-loops -fpredictive-commoning -fsplit-loops "
    "-fsplit-paths -ftree-loop-distribution -ftree-partial-pre "
    "-funswitch-loops -fversion-loops-for-strides";
// -Ofast's rows and what -ffast-math turns on with it.
const char *const fast_only
  = "-Ofast -ffast-math -fallow-store-data-races -funsafe-math-optimizations "
    "-fassociative-math -freciprocal-math -ffinite-math-only "
    "-fcx-limited-range";
// On at every level: parts of the pipeline no level names, and the
// language's assumptions and floating-point rules; -Ofast turns the last
// group off.
const char *const every_level
  = "-faggressive-loop-optimizations -fallocation-dce -fauto-inc-dec -fdce "
    "-fdelete-null-pointer-checks -fearly-inlining -ffp-int-builtin-inexact "
    "-ffunction-cse -fgcse-lm -fipa-stack-alignment -fipa-strict-aliasing "
    "-fira-hoist-pressure -fira-share-save-slots -fira-share-spill-slots "
    "-fivopts -fkeep-static-consts -flifetime-dse -fpeephole "
    "-fprintf-return-value -fsched-critical-path-heuristic "
    "-fsched-dep-count-heuristic -fsched-group-heuristic -fsched-interblock "
    "-fsched-last-insn-heuristic -fsched-rank-heuristic -fsched-spec "
    "-fsched-spec-insn-heuristic -fschedule-fusion -fshrink-wrap-separate "
    "-fsplit-ivs-in-unroller -fssa-backprop -fstdarg-opt -ftoplevel-reorder "
    "-ftree-forwprop -ftree-loop-if-convert -ftree-loop-im "
    "-ftree-loop-ivcanon -ftree-loop-optimize -ftree-phiprop -ftree-reassoc "
    "-ftree-scev-cprop -funit-at-a-time -fzero-initialized-in-bss";
const char *const strict_math
  = "-fmath-errno -ftrapping-math -fsigned-zeros -fsemantic-interposition";

struct level_case
{
  const char *option;
  int level;
  bool size, debug, fast;
  const char *level_option; // the -O row that shows as in effect
  const char *vect_cost_model;
};

const level_case level_cases[] = {
  {"-O0", 0, false, false, false, nullptr, "[default]"},
  {"-O1", 1, false, false, false, nullptr, "[default]"},
  {"-O", 1, false, false, false, nullptr, "[default]"},
  {"-O2", 2, false, false, false, nullptr, "very-cheap"},
  {"-O3", 3, false, false, false, nullptr, "dynamic"},
  {"-Os", 2, true, false, false, "-Os", "very-cheap"},
  {"-Oz", 2, true, false, false, "-Oz", "very-cheap"},
  {"-Og", 1, false, true, false, "-Og", "[default]"},
  {"-Ofast", 3, false, false, true, "-Ofast", "dynamic"},
};

} // namespace

TEST_F (PraxcTest, OptimizersShownAtEachLevelAreTheLevelTables)
{
  for (const level_case &c : level_cases)
    {
      SCOPED_TRACE (c.option);
      praxc_result r = praxc ({c.option, "-Q", "--help=optimizers"});
      EXPECT_EQ (r.status, 0) << r.err;
      std::map<std::string, std::string> states = help_states (r.out);

      std::set<std::string> expected = words (every_level);
      auto add = [&] (const char *list) {
        std::set<std::string> w = words (list);
        expected.insert (w.begin (), w.end ());
      };
      if (c.level > 0)
        add (one_up);
      if (c.level > 0 && !c.debug)
        add (one_up_no_debug);
      if (c.level > 1)
        add (two_up);
      if (c.level > 1 && !c.size && !c.debug)
        add (two_up_speed);
      if (c.level > 2)
        add (three_up);
      if (c.fast)
        add (fast_only);
      else
        add (strict_math);
      if (c.level_option)
        expected.insert (c.level_option);

      std::set<std::string> enabled;
      for (const auto &s : states)
        if (s.second == "[enabled]")
          enabled.insert (s.first);
      EXPECT_EQ (enabled, expected);
      // The level rows never show as in effect unless they are.
      for (const char *level : {"-Ofast", "-Og", "-Os", "-Oz"})
        if (!c.level_option || strcmp (level, c.level_option) != 0)
          EXPECT_EQ (states[level], "[disabled]") << level;
      EXPECT_EQ (
        states["-fvect-cost-model=[unlimited|dynamic|cheap|very-cheap]"],
        c.vect_cost_model);
    }
}

// The last level option decides, and only it shows as in effect.
TEST_F (PraxcTest, OnlyTheLastLevelOptionShowsInEffect)
{
  struct
  {
    std::vector<std::string> args;
    const char *o_value;
    const char *enabled;
  } cases[] = {
    {{"-Os", "-O2"}, "2", nullptr},     {{"-O2", "-Os"}, "", "-Os"},
    {{"-Ofast", "-Og"}, "", "-Og"},     {{"-Oz", "-O"}, "", nullptr},
    {{"-Og", "-O3", "-Oz"}, "", "-Oz"},
  };
  for (const auto &c : cases)
    {
      std::vector<std::string> args = c.args;
      args.push_back ("-Q");
      args.push_back ("--help=optimizers");
      praxc_result r = praxc (args);
      std::map<std::string, std::string> states = help_states (r.out);
      SCOPED_TRACE (c.args.back ());
      EXPECT_EQ (states["-O[<number>]"], c.o_value);
      for (const char *level : {"-Ofast", "-Og", "-Os", "-Oz"})
        EXPECT_EQ (states[level], c.enabled && strcmp (level, c.enabled) == 0
                                    ? "[enabled]"
                                    : "[disabled]")
          << level;
    }
}

namespace
{

// The level a state of `-Q --help=warnings` shows: 1 for "[enabled]", 0 for
// "[disabled]", the number itself; -1 for any other text (an alias's
// target, an enumeration's word, the unset value).
long
warning_level (const std::string &state)
{
  if (state == "[enabled]")
    return 1;
  if (state == "[disabled]")
    return 0;
  if (state.empty ()
      || state.find_first_not_of ("0123456789") != std::string::npos)
    return -1;
  return std::stol (state);
}

// The warnings that are on in BEFORE and lower in AFTER (off, or at a
// lower level), as "NAME: BEFORE -> AFTER".
std::vector<std::string>
lowered (const std::map<std::string, std::string> &before,
         const std::map<std::string, std::string> &after)
{
  std::vector<std::string> out;
  for (const auto &b : before)
    {
      long was = warning_level (b.second);
      auto a = after.find (b.first);
      std::string now = a == after.end () ? "(missing)" : a->second;
      if (was > 0 && warning_level (now) < was)
        out.push_back (b.first + ": " + b.second + " -> " + now);
    }
  return out;
}

// The -W options that imply others in LANGUAGE ("C" or "C++"): the
// triggers of the language's rows and of the language-independent rows of
// the table the option code is generated from.
std::vector<std::string>
warning_groups (const std::string &language)
{
  std::ifstream in (TOVRA_SOURCE_DIR "/tovra/options/implications.txt");
  std::vector<std::string> groups;
  std::string line;
  while (std::getline (in, line))
    {
      std::istringstream words (line);
      std::string handler, trigger;
      if (line.empty () || line[0] == '#' || !(words >> handler >> trigger))
        continue;
      if ((handler == language || handler == "common")
          && trigger.compare (0, 2, "-W") == 0
          && std::find (groups.begin (), groups.end (), trigger)
               == groups.end ())
        groups.push_back (trigger);
    }
  return groups;
}

} // namespace

// Every group of warnings, given alone, leaves on every warning that was on
// by default: only a -Wno- form (or level 0) turns warnings off, and those
// it turns off are the group's own, which the positive form after it turns
// back on.
TEST_F (PraxcTest, GroupsOfWarningsNeverTurnAWarningOff)
{
  for (const char *program : {"praxc", "praxcxx"})
    {
      bool cxx = strcmp (program, "praxcxx") == 0;
      auto states = [&] (std::vector<std::string> args) {
        args.push_back ("-Q");
        args.push_back ("--help=warnings");
        praxc_result r = run (this->program (program), args);
        EXPECT_EQ (r.status, 0) << r.err;
        return help_states (r.out);
      };
      std::map<std::string, std::string> base = states ({});
      ASSERT_GT (base.size (), 300u) << program;
      std::vector<std::string> groups = warning_groups (cxx ? "C++" : "C");
      ASSERT_GT (groups.size (), 10u) << program;
      for (const std::string &group : groups)
        {
          // A group with a level is given at each level; its off form is
          // level 0.
          std::vector<std::string> on = {group};
          std::string off = "-Wno-" + group.substr (2);
          if (group.back () == '=')
            {
              on = {group + "1", group + "2"};
              off = group + "0";
            }
          else if (group.find ('=') != std::string::npos)
            off.clear ();
          for (const std::string &option : on)
            EXPECT_EQ (lowered (base, states ({option})),
                       std::vector<std::string> ())
              << program << " " << option;
          if (off.empty ())
            continue;
          EXPECT_EQ (lowered (base, states ({off, on[0]})),
                     std::vector<std::string> ())
            << program << " " << off << " " << on[0];
        }
    }
}

// What the user set is kept whatever group comes after it; a warning on
// by default that a level does not ask for stays on at that level.
TEST_F (PraxcTest, FormatWarningsUnderTheirGroups)
{
  struct
  {
    const char *program;
    std::vector<std::string> args;
    const char *option;
    const char *state;
  } cases[] = {
    {"praxc", {}, "-Wformat-security", "[enabled]"},
    {"praxc", {"-Wall"}, "-Wformat-security", "[enabled]"},
    {"praxcxx", {"-Wall"}, "-Wformat-security", "[enabled]"},
    {"praxc", {"-Wformat"}, "-Wformat-security", "[enabled]"},
    {"praxc", {"-Wformat=1"}, "-Wformat-nonliteral", "[disabled]"},
    {"praxc", {"-Wformat=2"}, "-Wformat-nonliteral", "[enabled]"},
    {"praxc", {"-Wformat=2"}, "-Wformat-security", "[enabled]"},
    // The last level decides what the levels alone turn on.
    {"praxc",
     {"-Wformat=2", "-Wformat=1"},
     "-Wformat-nonliteral",
     "[disabled]"},
    {"praxc", {"-Wformat=2", "-Wformat=1"}, "-Wformat-security", "[enabled]"},
    // Turning the group off turns its warnings off; on again, back on.
    // -Wno-format is the user's own -Wformat=0, which -Wall leaves alone.
    {"praxc", {"-Wno-format"}, "-Wformat-security", "[disabled]"},
    {"praxc", {"-Wno-all"}, "-Wformat-security", "[disabled]"},
    {"praxc", {"-Wall", "-Wno-format"}, "-Wformat-security", "[disabled]"},
    {"praxc", {"-Wno-all", "-Wall"}, "-Wformat-security", "[enabled]"},
    {"praxc", {"-Wformat=0", "-Wformat"}, "-Wformat-security", "[enabled]"},
    {"praxc", {"-Wno-format", "-Wall"}, "-Wformat-security", "[disabled]"},
    // The user's own setting stays, before or after the group.
    {"praxc",
     {"-Wno-format-security", "-Wall"},
     "-Wformat-security",
     "[disabled]"},
    {"praxcxx",
     {"-Wno-format-security", "-Wall"},
     "-Wformat-security",
     "[disabled]"},
    {"praxc",
     {"-Wno-format-security", "-Wformat=2"},
     "-Wformat-security",
     "[disabled]"},
    {"praxc",
     {"-Wformat-security", "-Wno-format"},
     "-Wformat-security",
     "[enabled]"},
    {"praxc",
     {"-Wformat-security", "-Wno-all"},
     "-Wformat-security",
     "[enabled]"},
    {"praxc",
     {"-Wformat-nonliteral", "-Wformat=1"},
     "-Wformat-nonliteral",
     "[enabled]"},
    // The driver passes the groups on to the compiler proper that lists
    // the states.
    {"pellar", {"-Wall"}, "-Wformat-security", "[enabled]"},
    {"pellar",
     {"-Wno-format-security", "-Wall"},
     "-Wformat-security",
     "[disabled]"},
  };
  std::string children = children_dir ();
  for (const auto &c : cases)
    {
      std::vector<std::string> args;
      if (strcmp (c.program, "pellar") == 0)
        args = {"-B", children};
      args.insert (args.end (), c.args.begin (), c.args.end ());
      args.push_back ("-Q");
      args.push_back ("--help=warnings");
      praxc_result r = run (program (c.program), args);
      std::string words;
      for (const std::string &a : c.args)
        words += " " + a;
      EXPECT_EQ (r.status, 0) << c.program << words << r.err;
      EXPECT_EQ (help_states (r.out)[c.option], c.state)
        << c.program << words << ": " << c.option;
    }
}
