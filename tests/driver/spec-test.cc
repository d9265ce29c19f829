// The spec language through pellar: each case adds a compilers row for
// ".zz" with -specs=FILE, runs "pellar -### ... t.zz", and checks the first
// command line printed, or a message.
#include "driver-fixture.h"

#include <unistd.h>

namespace
{

struct spec_case
{
  const char *extra; // text put before the ".zz" rows in the file
  const char *body;  // the spec of the "@zz" row
  std::vector<std::string> options;
  const char *expected; // " line" or a message
};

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
  {"", "p %:version-compare(>= 10.3 mtune= Y)", {"-mtune=10.4"}, " p Y"},
  {"", "p %:version-compare(>= 10.3 mtune= Y)", {"-mtune=10.2"}, " p"},
  {"",
   "p %:version-compare(>= 10.3 mtune= Y)",
   {"-mtune=10.x"},
   "invalid version number '10.x'"},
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

class SpecTest : public DriverTest,
                 public ::testing::WithParamInterface<spec_case>
{
};

TEST_P (SpecTest, Expands)
{
  const spec_case &c = GetParam ();
  write_file ("inc.specs", "*inc:\nINC\n");
  write_file ("t.zz", "");
  write_file ("u.zz", "");
  write_file ("test.specs",
              std::string (c.extra) + ".zz:\n@zz\n\n@zz:\n" + c.body + "\n");
  std::vector<std::string> args = {"-###", "-specs=" + path ("test.specs")};
  bool has_o = false;
  for (auto &o : c.options)
    has_o |= o == "-o" || o == "-c";
  if (!has_o)
    args.push_back ("-c");
  args.insert (args.end (), c.options.begin (), c.options.end ());
  args.push_back ("t.zz");
  run_result r = run (args, {{"SPEC_TEST_HOME", "/home/u"}});
  std::string expected = c.expected;
  if (expected[0] == ' ')
    {
      std::string first;
      size_t pos = 0;
      while (pos < r.err.size ())
        {
          size_t nl = r.err.find ('\n', pos);
          std::string line = r.err.substr (pos, nl - pos);
          if (!line.empty () && line[0] == ' ')
            {
              first = line;
              break;
            }
          pos = nl == std::string::npos ? r.err.size () : nl + 1;
        }
      EXPECT_EQ (first, expected) << c.body << "\n" << r.err;
      EXPECT_EQ (r.exit_code (), 0) << c.body << "\n" << r.err;
    }
  else
    {
      EXPECT_NE (r.err.find (expected), std::string::npos) << c.body << "\n"
                                                           << r.err;
      if (expected.find ("note:") != std::string::npos)
        EXPECT_EQ (r.exit_code (), 0) << c.body;
      else
        EXPECT_NE (r.exit_code (), 0) << c.body;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SpecTest, ::testing::ValuesIn (cases));

} // namespace
