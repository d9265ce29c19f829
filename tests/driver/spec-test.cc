// The spec language through pellar: each case adds a compilers row for
// ".zz" with -specs=FILE, runs "pellar -### ... t.zz", and checks the first
// command line printed, or a message.
#include "driver-fixture.h"
#include "spec-function-names.h"
#include "tests/support/row-names.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// One row of a spec table: an expected value that starts with a blank must equal the first command
// line exactly, with status 0. Any other expected value is a message looked for anywhere in
// stderr.
struct spec_case
{
  // Lets a row define further specs (such as "*loop:"), %rename them or %include another file, so
  // that BODY can refer to them.
  const char *extra; // text put before the ".zz" rows in the file
  const char *body;  // the spec of the "@zz" row
  // Placed between the generated flags and "t.zz". When none of them is "-o" or "-c", run_body
  // adds "-c".
  std::vector<std::string> options;
  const char *expected; // " line" or a message
};

// "1.1.1...": a valid version with 30000 parts.
std::string
long_version ()
{
  // Starts from "1" and appends ".1" 30000 times, so the string is 1 + 2*30000 = 60001 characters
  // long.
  std::string v = "1";
  for (int i = 0; i < 30000; i++)
    v += ".1";
  return v;
}

// Worked row: "p %{!o:-o %w%b.s}" with no options gets "-c" from run_body but no "-o", so the !o
// group fires, %b gives "t", and the line is " p -o t.s". Each row's body also names its test
// instance through the instantiation below.
const spec_case cases[] = {
  // Plain text, quoting and directives.
  {"", "p a\\ b", {}, " p \"a b\""},
  {"", "p %\" q", {}, " p \"\" q"},
  {"", "p %b %B %i", {}, " p t t.zz t.zz"},
  {"", "p %{!o:-o %w%b.s}", {}, " p -o t.s"},
  {"", "p %:dumps()", {}, " p -dumpbase t.zz -dumpbase-ext .zz"},
  {"", "p %x{-lfoo} %X", {}, " p -lfoo"},
  {"", "p %x{-lfoo} %x{-lfoo} q", {}, " p"},
  {"", "p %% x%%", {}, " p \"%x%\""},
  {"", "%nhello\np", {}, "pellar: note: hello"},
  {"", "p %eboom", {}, "pellar: error: boom"},
  {"", "p %q", {}, "spec failure: unrecognized spec option 'q'"},
  {"",
   "p %*",
   {},
   "spec failure: '%*' has not been initialized by pattern "
   "match"},
  {"", "p %Wx", {}, "spec 'p %Wx' has invalid '%Wx'"},
  {"", "p %@x", {}, "spec 'p %@x' has invalid '%@x'"},
  {"", "p %", {}, "spec 'p %' invalid"},
  {"", "p \\", {}, "spec 'p \\' invalid"},
  {"", "p %x{abc", {}, "spec 'p %x{abc' invalid"},
  {"*loop:\n%(loop)\n\n",
   "p %(loop)",
   {},
   "spec 'loop' expands itself "
   "too deeply"},
  {"", "p %(nosuch) q", {}, " p q"},
  {"", "p %<O2 %{O2:X} %{O*}", {"-O2"}, " p"},
  {"", "p %>O2 %{O*}", {"-O2"}, " p"},
  // Conditional groups.
  {"", "p %{O2:X}", {"-O2", "-O0"}, " p"},
  {"", "p %{O*}", {"-O2", "-O0"}, " p -O2 -O0"},
  {"",
   "p %{mcpu=*:bar%*}%{mcpu=*:one%*two}",
   {"-mcpu=cortex-a53"},
   " p barcortex-a53 onecortex-a53two"},
  {"", "p %{.zz:X} %{.c:Y}", {}, " p X"},
  {"", "p %{,zz:X} %{,c:Y}", {}, " p X"},
  {"", "p %{g:x;:y}", {}, " p y"},
  {"", "p %{g:x;:y}", {"-g"}, " p x"},
  {"", "p %{g|O2:yes}", {"-O2"}, " p yes"},
  {"", "p %{!g:%{!O2:X}}", {}, " p X"},
  {"", "p %{!g:%{!O2:X}}", {"-O2"}, " p"},
  {"", "p %{O*:%*}", {"-O2"}, " p 2"},
  {"", "p %{o*:%*}", {"-o", "out"}, " p out"},
  {"", "p %{D*&U*}", {"-DA", "-UB", "-DC"}, " p -D A -U B -D C"},
  {"", "p %{fPIC:X}", {"-fPIC", "-fno-PIC"}, " p"},
  {"",
   "p %{g:x;:y;O2:z}",
   {},
   "braced spec 'g:x;:y;O2:z}' is invalid at "
   "'O'"},
  {"", "p %{g&O2:x}", {}, "braced spec 'g&O2:x}' is invalid at ':'"},
  {"", "p %{.c*:x}", {}, "braced spec '.c*:x}' is invalid at '*'"},
  {"", "p %{g:x", {}, "braced spec body 'x' is invalid"},
  {"", "p %{g:%*}", {}, "braced spec body '%*}' is invalid"},
  // Spec functions.
  {"", "p %:join(a b c)", {}, " p abc"},
  {"", "p %{%:gt(4 1):T}", {}, " p T"},
  {"", "p %{%:gt(1):T;:F}", {}, " p F"},
  {"", "p %{%:gt(%{mtune=*:%*} 1):T;:F}", {"-mtune=abc"}, " p F"},
  // A number with anything after its digits is no number either.
  {"", "p %{%:gt(%{mtune=*:%*} 1):T;:F}", {"-mtune=12abc"}, " p F"},
  {"", "p %{%:debug-level-gt(x):T;:F}", {}, " p F"},
  {"", "p %{%:dwarf-version-gt(4z):T;:F}", {}, " p F"},
  {"", "p %:version-compare(>= 10.3 mtune= Y)", {"-mtune=10.4"}, " p Y"},
  {"", "p %:version-compare(>= 10.3 mtune= Y)", {"-mtune=10.2"}, " p"},
  {"",
   "p %:version-compare(>= 10.3 mtune= Y)",
   {"-mtune=10.x"},
   "invalid version number '10.x'"},
  // A version too long for the matcher's limits is an error of its own.
  {"",
   "p %:version-compare(>= 10.3 mtune= Y)",
   {"-mtune=" + long_version ()},
   "cannot check version number"},
  {"", "p %:version-compare(!> 2 mtune= X)", {}, " p X"},
  {"",
   "p %:version-compare(>=)",
   {},
   "too few arguments to "
   "%:version-compare"},
  {"",
   "p %:version-compare(== 1 zz= Y)",
   {},
   "unknown operator '==' in "
   "%:version-compare"},
  {"", "p %:getenv(SPEC_TEST_HOME /x)", {}, " p /home/u/x"},
  {"",
   "p %:getenv(SPEC_TEST_NOPE /x)",
   {},
   "environment variable "
   "'SPEC_TEST_NOPE' not defined"},
  {"",
   "p %:pass-through-libs(-lm -l pthread libfoo.a crt1.o)",
   {},
   " p \"-plugin-opt=-pass-through=-lm\" "
   "\"-plugin-opt=-pass-through=-lpthread\" "
   "\"-plugin-opt=-pass-through=libfoo.a\""},
  {"", "p %:rewrite_mcpu(cortex-a53+nofp)", {}, " p \"armv8-a+crc+nofp\""},
  {"", "p %:rewrite_mcpu(generic)", {}, " p armv8-a"},
  {"", "p %:nosuch()", {}, "unknown spec function 'nosuch'"},
  {"", "p %:gt", {}, "no arguments for spec function"},
  {"", "p %:g$t()", {}, "malformed spec function name"},
  {"", "p %:gt(1 2", {}, "malformed spec function arguments"},
  {"", "p %{%:if-exists(/nonexistent/zz):E;:N}", {}, " p N"},
  {"", "p %:if-exists-else(/nonexistent/zz alt)", {}, " p alt"},
  // Names of dump files.
  {"",
   "p %:dumps()",
   {"-o", "prog", "u.zz"},
   " p -dumpdir prog- -dumpbase u.zz -dumpbase-ext .zz"},
  {"",
   "p %:dumps()",
   {"-o", "a.out", "u.zz"},
   " p -dumpdir a- -dumpbase u.zz -dumpbase-ext .zz"},
  {"", "p %:dumps()", {"-o", "t"}, " p -dumpbase t.zz -dumpbase-ext .zz"},
  {"",
   "p %:dumps()",
   {"-c", "-o", "out/x.o"},
   " p -dumpdir out/ -dumpbase x.zz -dumpbase-ext .zz"},
  {"", "p %:dumps()", {"-dumpbase", "d.zz"}, " p -dumpbase d.zz"},
  {"",
   "p %:dumps()",
   {"-dumpbase", "d.zz", "-dumpbase-ext", ".zz"},
   " p -dumpbase d.zz -dumpbase-ext .zz"},
  {"",
   "p %:dumps()",
   {"-o", "-"},
   " p -dumpdir a- -dumpbase t.zz "
   "-dumpbase-ext .zz"},
  // Spec files.
  {"*bar:\nB1\n\n*bar:\n+ B2\n\n", "p %(bar)", {}, " p B1 B2"},
  {"*bar:\nB1\n\n*bar:\nB2\n\n", "p %(bar)", {}, " p B2"},
  {"*bar:\nB1\n\n%rename bar old_bar\n*bar:\n%(old_bar) B3\n\n",
   "p %(bar)",
   {},
   " p B1 B3"},
  {"*bar:\r\nB1 \\\r\nB2 # note\r\n\r\n", "p %(bar)", {}, " p B1 B2"},
  {"%include <inc.specs>\n", "p %(inc)", {}, " p INC"},
  {"%include_noerr <no-such.specs>\n", "p", {}, " p"},
  {"%include <test.specs>\n", "p", {}, "includes itself too deeply"},
  {"%include <no-such.specs>\n",
   "p",
   {},
   "cannot read spec file "
   "'no-such.specs': No such file or "
   "directory"},
  {"%include no-such.specs\n",
   "p",
   {},
   "specs %include syntax malformed "
   "after 0 characters"},
  {"%rename nosuch x\n",
   "p",
   {},
   "specs nosuch spec was not found to be "
   "renamed"},
  {"%rename asm link\n",
   "p",
   {},
   "attempt to rename spec 'asm' to already "
   "defined spec 'link'"},
  {"%bogus\n", "p", {}, "specs unknown % command after 0 characters"},
  {"nocolon\n\n", "p", {}, "specs file malformed after 7 characters"},
};

// Shared by both parameterized suites: run_body builds a fresh spec file and runs the driver, and
// first_command picks the printed command out of its stderr.
class SpecRunner : public DriverTest
{
protected:
  // Runs "pellar -### -specs=FILE [-c] OPTIONS t.zz" where FILE holds
  // EXTRA and the ".zz" rows with BODY.
  run_result
  run_body (const char *extra, const char *body,
            const std::vector<std::string> &options,
            const std::map<std::string, std::string> &env = {})
  {
    // Rewritten before every case so that rows with "%include <inc.specs>" find a spec "inc" that
    // expands to INC.
    write_file ("inc.specs", "*inc:\nINC\n");
    // t.zz is always the last input. u.zz exists for the dump-name rows that pass it as a second
    // input.
    write_file ("t.zz", "");
    write_file ("u.zz", "");
    // Layout: EXTRA, then ".zz:\n@zz\n\n" mapping the suffix to the @zz row, then "@zz:\n" + BODY.
    // For BODY "p %b" the file ends "@zz:\np %b\n". Because EXTRA comes first, the "*bar:"
    // redefinitions in it are read in order.
    write_file ("test.specs",
                std::string (extra) + ".zz:\n@zz\n\n@zz:\n" + body + "\n");
    // With -### the driver prints each command it would run, starting with a blank, instead of
    // running it.
    std::vector<std::string> args = {"-###", "-specs=" + path ("test.specs")};
    // A row that passes -o (for example "-o prog" for a link) or -c keeps control of the mode.
    // Every other row compiles only, so the @zz command is the first one printed.
    bool has_o = false;
    for (auto &o : options)
      has_o |= o == "-o" || o == "-c";
    if (!has_o)
      args.push_back ("-c");
    // Options go before the input, so "t.zz" stays the last word and the current input for %b and
    // %i.
    args.insert (args.end (), options.begin (), options.end ());
    args.push_back ("t.zz");
    // SPEC_TEST_HOME is always "/home/u" for the getenv rows. std::map::insert skips keys that
    // already exist, so a caller's env cannot replace it.
    std::map<std::string, std::string> all = {{"SPEC_TEST_HOME", "/home/u"}};
    all.insert (env.begin (), env.end ());
    return run (args, all);
  }

  // The first command line printed (the first line starting with a blank).
  static std::string
  first_command (const std::string &err)
  {
    // Walks stderr one line at a time. When no newline remains, substr takes the rest of the text
    // and pos jumps to the end, which stops the loop.
    size_t pos = 0;
    while (pos < err.size ())
      {
        size_t nl = err.find ('\n', pos);
        std::string line = err.substr (pos, nl - pos);
        if (!line.empty () && line[0] == ' ')
          return line;
        pos = nl == std::string::npos ? err.size () : nl + 1;
      }
    // An empty result can never equal an expected line, because those start with a blank, so a run
    // that printed no command fails the comparison.
    return "";
  }
};

class SpecTest : public SpecRunner,
                 public ::testing::WithParamInterface<spec_case>
{
};

TEST_P (SpecTest, Expands)
{
  const spec_case &c = GetParam ();
  run_result r = run_body (c.extra, c.body, c.options);
  std::string expected = c.expected;
  // Every expected string in the tables is non-empty, so reading its first character is in range.
  if (expected[0] == ' ')
    {
      // Comparing the whole line, not a substring, also catches extra words left by groups that
      // should have expanded to nothing.
      EXPECT_EQ (first_command (r.err), expected) << c.body << "\n" << r.err;
      EXPECT_EQ (r.exit_code (), 0) << c.body << "\n" << r.err;
    }
  else
    {
      // On failure the body and the full stderr are printed, so the row can be found without the
      // instance name.
      EXPECT_NE (r.err.find (expected), std::string::npos) << c.body << "\n"
                                                           << r.err;
      // A %n note is printed and expansion goes on, so only those rows keep status 0. Every other
      // message row must make the driver fail.
      if (expected.find ("note:") != std::string::npos)
        EXPECT_EQ (r.exit_code (), 0) << c.body;
      else
        EXPECT_NE (r.exit_code (), 0) << c.body;
    }
}

// Runs SpecTest once for each row of cases, handing the macro the body member of spec_case.
INSTANTIATE_NAMED_TEST_SUITE_P (&spec_case::body, Table, SpecTest,
                                ::testing::ValuesIn (cases));

// A user's spec never ends in an internal error: every spec function with
// too few and too many arguments (where the function has a limit; the
// functions that take any number are called with none and with several),
// and the directives that need an input file where none is current.
// Expected: " line" with status 0, or "message" with status 1.
struct spec_fault_case
{
  // Used by the last rows to define self_spec and link rows, which expand where no input file is
  // current.
  const char *extra;
  const char *body;
  std::vector<std::string> options;
  const char *expected;
};

// Every name in all_spec_function_names must reach this table at least twice (checked below). For
// example, "%:gt(7)" must expand to nothing, while "%:gt()" must be a fatal error.
const spec_fault_case fault_cases[] = {
  // Functions that answer null to a wrong count.
  {"", "p %:getenv(SPEC_TEST_HOME)", {}, " p"},
  {"", "p %:getenv(SPEC_TEST_HOME /x /y)", {}, " p"},
  {"", "p %:if-exists()", {}, " p"},
  {"", "p %:if-exists(/ /)", {}, " p"},
  {"", "p %:if-exists-else(/)", {}, " p"},
  {"", "p %:if-exists-else(/ a b)", {}, " p"},
  {"", "p %:if-exists-then-else(/)", {}, " p"},
  {"", "p %:if-exists-then-else(/ a b c)", {}, " p"},
  {"", "p %:sanitize()", {}, " p"},
  {"", "p %:sanitize(address thread)", {"-fsanitize=address"}, " p"},
  {"", "p %:fortran-preinclude-file(-include x)", {}, " p"},
  {"", "p %:fortran-preinclude-file(-include x y z)", {}, " p"},
  {"", "p %:gt(7)", {}, " p"},
  // Functions that take any number of arguments.
  {"", "p %:print-asm-header() q", {}, " p q"},
  {"", "p %:print-asm-header(a b c) q", {}, " p q"},
  {"", "p %:pass-through-libs()", {}, " p"},
  {"",
   "p %:pass-through-libs(-la -lb -lc)",
   {},
   " p \"-plugin-opt=-pass-through=-la\" \"-plugin-opt=-pass-through=-lb\" "
   "\"-plugin-opt=-pass-through=-lc\""},
  {"", "p %:join()", {}, " p"},
  {"", "p %:gt(5 4 3)", {}, " p"},
  {"", "p %{%:gt(5 4 3):T}", {}, " p T"},
  {"", "p %:local_cpu_detect(cpu extra)", {}, " p"},
  {"", "p %:rewrite_mcpu(cortex-a53 generic)", {}, " p armv8-a"},
  {"", "p %:find-plugindir()", {}, " p \"-iplugindir=plugin\""},
  {"", "p %:compare-debug-dump-opt()", {}, " p"},
  {"", "p %:compare-debug-self-opt()", {}, " p"},
  {"", "p %:dumps()", {}, " p -dumpbase t.zz -dumpbase-ext .zz"},
  // Functions whose wrong count is a fatal error.
  {"",
   "p %:replace-outfile(a)",
   {},
   "fatal error: spec 'p %:replace-outfile(a)' calls '%:replace-outfile' "
   "with too few arguments"},
  {"",
   "p %:replace-outfile(a b c)",
   {},
   "fatal error: spec 'p %:replace-outfile(a b c)' calls "
   "'%:replace-outfile' with too many arguments"},
  {"",
   "p %:remove-outfile()",
   {},
   "fatal error: spec 'p %:remove-outfile()' calls '%:remove-outfile' "
   "with too few arguments"},
  {"",
   "p %:remove-outfile(a b)",
   {},
   "fatal error: spec 'p %:remove-outfile(a b)' calls '%:remove-outfile' "
   "with too many arguments"},
  {"",
   "p %:include()",
   {},
   "fatal error: spec 'p %:include()' calls '%:include' with too few "
   "arguments"},
  {"",
   "p %:include(a b)",
   {},
   "fatal error: spec 'p %:include(a b)' calls '%:include' with too many "
   "arguments"},
  {"",
   "p %:find-file()",
   {},
   "fatal error: spec 'p %:find-file()' calls '%:find-file' with too few "
   "arguments"},
  {"",
   "p %:find-file(a b)",
   {},
   "fatal error: spec 'p %:find-file(a b)' calls '%:find-file' with too "
   "many arguments"},
  {"",
   "p %:find-plugindir(x)",
   {},
   "fatal error: spec 'p %:find-plugindir(x)' calls '%:find-plugindir' "
   "with too many arguments"},
  {"",
   "p %:gt()",
   {},
   "fatal error: spec 'p %:gt()' calls '%:gt' with too few arguments"},
  {"",
   "p %{%:gt():T}",
   {},
   "fatal error: spec 'p %{%:gt():T}' calls '%:gt' with too few "
   "arguments"},
  {"",
   "p %:local_cpu_detect()",
   {},
   "fatal error: spec 'p %:local_cpu_detect()' calls '%:local_cpu_detect' "
   "with too few arguments"},
  {"",
   "p %:rewrite_mcpu()",
   {},
   "fatal error: spec 'p %:rewrite_mcpu()' calls '%:rewrite_mcpu' with "
   "too few arguments"},
  {"",
   "p %:rewrite_mcpu(%{mcpu=*:%*})",
   {},
   "fatal error: spec 'p %:rewrite_mcpu(%{mcpu=*:%*})' calls "
   "'%:rewrite_mcpu' with too few arguments"},
  // The functions with their own count messages.
  {"",
   "p %:version-compare(>= 1)",
   {},
   "fatal error: too few arguments to %:version-compare"},
  {"",
   "p %:version-compare(>= 1 mtune= X Y)",
   {},
   "fatal error: too many arguments to %:version-compare"},
  {"",
   "p %:version-compare(%\" 1 mtune= X)",
   {},
   "fatal error: unknown operator '' in %:version-compare"},
  {"",
   "p %:compare-debug-dump-opt(x)",
   {},
   "fatal error: too many arguments to %:compare-debug-dump-opt"},
  {"",
   "p %:compare-debug-self-opt(x)",
   {},
   "fatal error: too many arguments to %:compare-debug-self-opt"},
  {"", "p %:dumps(a b)", {}, "fatal error: too many arguments for %:dumps"},
  {"",
   "p %:debug-level-gt()",
   {},
   "fatal error: wrong number of arguments to %:debug-level-gt"},
  {"",
   "p %:debug-level-gt(1 2)",
   {},
   "fatal error: wrong number of arguments to %:debug-level-gt"},
  {"",
   "p %:dwarf-version-gt()",
   {},
   "fatal error: wrong number of arguments to %:dwarf-version-gt"},
  {"",
   "p %:dwarf-version-gt(1 2)",
   {},
   "fatal error: wrong number of arguments to %:dwarf-version-gt"},
  // A newline in the arguments would run a command while the function's
  // arguments are being collected.
  {"",
   "p %:join(a\nb)",
   {},
   "fatal error: spec 'p %:join(a\\x0ab)' ends a command inside the "
   "arguments of '%:join'"},
  // Directives that need an input file: self specs run before any input
  // is current, the link after the inputs.
  {"*self_spec:\n-DA=%b\n\n",
   "p",
   {},
   "fatal error: spec '-DA=%b' uses '%b' where no input file is current"},
  {"*self_spec:\n%{c:-DA=%B}\n\n",
   "p",
   {},
   "fatal error: spec '-DA=%B' uses '%B' where no input file is current"},
  {"*self_spec:\n-DA=%i\n\n",
   "p",
   {},
   "fatal error: spec '-DA=%i' uses '%i' where no input file is current"},
  {"*link:\n-Map=%b.map\n\n",
   "p",
   {"-o", "prog"},
   "fatal error: spec '-Map=%b.map' uses '%b' where no input file is "
   "current"},
  {"",
   "p %b",
   {"-x", "zz", "sub/"},
   "fatal error: spec 'p %b' uses '%b', "
   "but input file 'sub/' has no base name"},
  // Self specs that name temporary files or edit the output list before
  // any input is current: no input is compared, no list is edited.
  {"*self_spec:\n-DA=%g.x\n\n", "p", {"-save-temps"}, " p"},
  {"*self_spec:\n%:remove-outfile(t.o) %:replace-outfile(t.o u.o)\n\n",
   "p",
   {},
   " p"},
};

// Same fixture as SpecTest, with the stricter checks of FatalOrExpanded.
class SpecFaultTest : public SpecRunner,
                      public ::testing::WithParamInterface<spec_fault_case>
{
};

TEST_P (SpecFaultTest, FatalOrExpanded)
{
  const spec_fault_case &c = GetParam ();
  // Creates the directory given as the input "sub/" in the row that expects no base name. The
  // return value is ignored, so an existing directory does no harm.
  mkdir (path ("sub").c_str (), 0755);
  // TOVRA_CPUINFO names a file this test never writes, so local_cpu_detect runs without that file
  // on every row.
  run_result r = run_body (c.extra, c.body, c.options,
                           {{"TOVRA_CPUINFO", path ("no-cpuinfo")}});
  std::string expected = c.expected;
  if (expected[0] == ' ')
    {
      EXPECT_EQ (first_command (r.err), expected) << c.body << "\n" << r.err;
      EXPECT_EQ (r.exit_code (), 0) << c.body << "\n" << r.err;
    }
  else
    {
      // The message must directly follow "pellar: ", so it has to come from the driver's own
      // diagnostic and not from some other text in stderr.
      EXPECT_NE (r.err.find ("pellar: " + expected), std::string::npos)
        << c.body << "\n"
        << r.err;
      // Status exactly 1, not just nonzero as in SpecTest: a spec fault must be an ordinary fatal
      // error.
      EXPECT_EQ (r.exit_code (), 1) << c.body << "\n" << r.err;
    }
  // Checked for every row, including those that expand normally.
  EXPECT_EQ (r.err.find ("internal compiler error"), std::string::npos)
    << r.err;
}

INSTANTIATE_NAMED_TEST_SUITE_P (&spec_fault_case::body, Table, SpecFaultTest,
                                ::testing::ValuesIn (fault_cases));

// Every spec function is called by the table above, with a right and a
// wrong number of arguments (where no count is wrong, with none and with
// several).
TEST (SpecFaultTable, CoversEverySpecFunction)
{
  // The names and their order come from spec-function-names.h, which the unit test matches against
  // the drivers' table.
  for (const char *name : all_spec_function_names)
    {
      // The "(" keeps prefixes apart: "%:if-exists(" does not match "%:if-exists-else(a b)", so
      // each function is counted only where it is really called.
      std::string call = std::string ("%:") + name + "(";
      int calls = 0;
      for (const spec_fault_case &c : fault_cases)
        calls += std::string (c.body).find (call) != std::string::npos;
      // Two rows are needed, one with a right count and one with a wrong count (or with none and
      // with several arguments).
      EXPECT_GE (calls, 2) << name;
    }
}

} // namespace
