// Compares the DWARF resolver with llvm-symbolizer over fixture programs
// built with the default C++ compiler and clang at DWARF 2, 4 and 5, in
// 32-bit and 64-bit DWARF, at -O0 and -O2, PIE and not, with type units,
// and with split DWARF whose .dwo files are gone: for every address of the
// line tables, the frames (inlined calls innermost first) must name the
// same functions, files and lines.  Split DWARF programs whose .dwo files
// the oracle reads are compared for positions and names.  Programs whose first
// function has no line rows are built at test time and compared the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "elf-image.h"

namespace
{

// The names of a comma-separated list.
std::vector<std::string>
names_in (const std::string &all)
{
  std::vector<std::string> names;
  size_t start = 0;
  while (start < all.size ())
    {
      size_t end = all.find (',', start);
      if (end == std::string::npos)
        end = all.size ();
      names.push_back (all.substr (start, end - start));
      start = end + 1;
    }
  return names;
}

std::string
tool (const char *versioned, const char *plain)
{
  std::string p = find_program (versioned);
  return p.empty () ? find_program (plain) : p;
}

struct Frame
{
  std::string function, file;
  int line;
};

// "a//b/./c" -> "a/b/c"; "x/y/../z" -> "x/z".
std::string
normalize (const std::string &path)
{
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in (path);
  while (std::getline (in, part, '/'))
    {
      if (part.empty () || part == ".")
        continue;
      if (part == ".." && !parts.empty () && parts.back () != "..")
        parts.pop_back ();
      else
        parts.push_back (part);
    }
  std::string out = !path.empty () && path[0] == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size (); ++i)
    out += (i ? "/" : "") + parts[i];
  return out;
}

// Our names are the compiler's own; a relative one is accepted when the
// oracle's absolute name ends with it (the oracle joins the compilation
// directory where the line table leaves a name relative).
bool
same_file (const std::string &ours, const std::string &theirs)
{
  std::string a = normalize (ours), b = normalize (theirs);
  if (a == b)
    return true;
  return !a.empty () && a[0] != '/' && b.size () > a.size ()
         && b.compare (b.size () - a.size () - 1, a.size () + 1, "/" + a) == 0;
}

std::string
symbol_at (bt_state *state, uintptr_t pc)
{
  ErrorLog log;
  bt_lookup_symbol (state, pc, ErrorLog::symbol, ErrorLog::record, &log);
  return log.symbol_name;
}

// The frames llvm-symbolizer gives for each of ADDRESSES in the file PATH.
std::vector<std::vector<Frame>>
symbolizer_frames (const std::string &symbolizer, const std::string &path,
                   const std::vector<unsigned long> &addresses)
{
  std::vector<std::vector<Frame>> expected;
  char tmpl[] = "/tmp/bt-addrs-XXXXXX";
  int fd = mkstemp (tmpl);
  if (fd < 0)
    return expected;
  std::string text;
  for (unsigned long a : addresses)
    {
      char buf[32];
      snprintf (buf, sizeof buf, "0x%lx\n", a);
      text += buf;
    }
  bool written = write (fd, text.data (), text.size ())
                 == static_cast<ssize_t> (text.size ());
  close (fd);
  std::string oracle
    = written ? run_command (
        symbolizer + " --inlines --no-demangle --obj=" + path + " < " + tmpl)
              : std::string ();
  unlink (tmpl);

  std::istringstream in (oracle);
  std::string function, location;
  std::vector<Frame> current;
  while (std::getline (in, function))
    {
      if (function.empty ())
        {
          expected.push_back (current);
          current.clear ();
          continue;
        }
      std::getline (in, location);
      // file:line:column
      size_t c2 = location.rfind (':');
      size_t c1 = location.rfind (':', c2 - 1);
      Frame f;
      f.function = function == "??" ? "" : function;
      f.file = location.substr (0, c1);
      if (f.file == "??")
        f.file = "";
      f.line = std::stoi (location.substr (c1 + 1, c2 - c1 - 1));
      current.push_back (f);
    }
  return expected;
}

// What a comparison over many addresses found.
struct Agreement
{
  size_t addresses = 0, agreed = 0, inlined = 0, named = 0;
};

// Resolves every address of PATH and compares the frames with the
// oracle's; each disagreement (the first ten) is a test failure.
Agreement
compare_with_symbolizer (const std::string &symbolizer, const std::string &path,
                         const std::vector<unsigned long> &addresses)
{
  Agreement result;
  std::vector<std::vector<Frame>> expected
    = symbolizer_frames (symbolizer, path, addresses);
  EXPECT_EQ (expected.size (), addresses.size ());
  if (expected.size () != addresses.size ())
    return result;

  ErrorLog errors;
  int status;
  bt_state *state = state_for_file (path, &errors, &status);
  EXPECT_EQ (status, 1);
  for (const auto &e : errors.list)
    ADD_FAILURE () << e.first << " " << e.second;

  struct Collect
  {
    std::vector<Frame> frames;
    static int
    cb (void *data, uintptr_t, const char *file, int line, const char *function)
    {
      static_cast<Collect *> (data)->frames.push_back (
        {function ? function : "", file ? file : "", line});
      return 0;
    }
    static void
    err (void *, const char *msg, int errnum)
    {
      ADD_FAILURE () << "error callback: " << msg << " " << errnum;
    }
  };
  size_t failures = 0;
  for (size_t i = 0; i < addresses.size (); ++i)
    {
      Collect c;
      bt_resolve_pc (state, addresses[i], Collect::cb, Collect::err, &c);
      const std::vector<Frame> &want = expected[i];
      bool ok = c.frames.size () == want.size ();
      for (size_t k = 0; ok && k < want.size (); ++k)
        {
          ok = c.frames[k].line == want[k].line
               && same_file (c.frames[k].file, want[k].file);
          if (!ok || c.frames[k].function == want[k].function)
            continue;
          // The oracle names the outermost frame from the symbol table.  Where
          // the DWARF gives no linkage name (the call operators of lambdas),
          // ours is the DWARF name: accepted when the oracle's is the symbol
          // our own lookup finds there.
          ok = k + 1 == want.size ()
               && c.frames[k].function.rfind ("_Z", 0) != 0
               && symbol_at (state, addresses[i]) == want[k].function;
        }
      ++result.addresses;
      if (want.size () > 1)
        ++result.inlined;
      if (!c.frames.empty () && !c.frames.back ().function.empty ())
        ++result.named;
      if (ok)
        {
          ++result.agreed;
        }
      else if (++failures <= 10)
        {
          std::ostringstream msg;
          msg << "address 0x" << std::hex << addresses[i] << std::dec
              << "\n ours:";
          for (const Frame &f : c.frames)
            msg << "\n   " << f.function << " " << f.file << ":" << f.line;
          msg << "\n oracle:";
          for (const Frame &f : want)
            msg << "\n   " << f.function << " " << f.file << ":" << f.line;
          ADD_FAILURE () << msg.str ();
        }
    }
  return result;
}

// The addresses of the line tables' rows (not the ends of sequences).
std::vector<unsigned long>
line_table_addresses (const std::string &dwarfdump, const std::string &path)
{
  std::vector<unsigned long> addresses;
  std::istringstream in (run_command (dwarfdump + " --debug-line " + path));
  std::string line;
  while (std::getline (in, line))
    {
      if (line.rfind ("0x", 0) != 0 || line.size () < 18 || line[18] != ' '
          || line.find ("end_sequence") != std::string::npos)
        continue;
      unsigned long a = std::stoul (line.substr (0, 18), nullptr, 16);
      if (addresses.empty () || addresses.back () != a)
        addresses.push_back (a);
    }
  return addresses;
}

class DwarfOracle : public ::testing::TestWithParam<std::string>
{
};

// A test name made of the fixture's name.
std::string
param_name (const ::testing::TestParamInfo<std::string> &info)
{
  std::string n = info.param;
  for (char &ch : n)
    if (!isalnum (static_cast<unsigned char> (ch)))
      ch = '_';
  return n;
}

TEST_P (DwarfOracle, LineTableAddressesAgreeWithSymbolizer)
{
  std::string symbolizer = tool ("llvm-symbolizer-14", "llvm-symbolizer");
  std::string dwarfdump = tool ("llvm-dwarfdump-14", "llvm-dwarfdump");
  if (symbolizer.empty () || dwarfdump.empty ())
    GTEST_SKIP () << "llvm-symbolizer or llvm-dwarfdump not found";
  std::string path = std::string (BT_FIXTURE_DIR) + "/" + GetParam ();
  struct stat st;
  ASSERT_EQ (stat (path.c_str (), &st), 0) << path;

  std::vector<unsigned long> addresses = line_table_addresses (dwarfdump, path);
  ASSERT_GT (addresses.size (), 20u);
  Agreement a = compare_with_symbolizer (symbolizer, path, addresses);
  EXPECT_EQ (a.agreed, addresses.size ());
  std::vector<std::string> skeletons = names_in (BT_SKELETON_FIXTURES);
  if (std::find (skeletons.begin (), skeletons.end (), GetParam ())
      == skeletons.end ())
    {
      EXPECT_GT (a.inlined, 0u) << "the fixture shows no inlined calls";
    }
  else
    {
      // Split DWARF without its .dwo files: every function named from the
      // symbol table.
      EXPECT_EQ (a.named, addresses.size ());
    }
}

// Programs built here from fixtures/cold-start.cc whose first function has
// no line rows: its assembly loses its .loc directives before it is
// assembled.  Every address of that function lies below the unit's first
// row and must still name the function and the calls inlined there.
TEST (DwarfOracleColdStart, FunctionsBelowTheFirstRowAgreeWithSymbolizer)
{
  std::string symbolizer = tool ("llvm-symbolizer-14", "llvm-symbolizer");
  std::string compiler = BT_CLANGXX;
  if (symbolizer.empty () || compiler.empty ())
    GTEST_SKIP () << "llvm-symbolizer or clang++ not found";
  char tmpl[] = "/tmp/bt-cold-XXXXXX";
  ASSERT_NE (mkdtemp (tmpl), nullptr);
  std::string dir = tmpl;
  const std::string source = std::string (TOVRA_SOURCE_DIR)
                             + "/tests/backtrace/fixtures/cold-start.cc";
  const char *variants[]
    = {"-O0 -gdwarf-5", "-O2 -gdwarf-4", "-O1 -gdwarf-5 -gdwarf64",
       "-O2 -gdwarf-5 -fPIE -pie"};
  for (const char *flags : variants)
    {
      SCOPED_TRACE (flags);
      std::string prog = dir + "/cold";
      int status = 0;
      run_command (
        compiler + " -g " + flags + " -S -o " + prog + ".s " + source
          + " && sed '/^"
          + "_Z10cold_starti:/,/^\\.Lfunc_end0:/{/^[[:space:]]*\\.loc/d}' "
          + prog + ".s > " + prog + "-edited.s && " + compiler + " " + flags
          + " -o " + prog + " " + prog + "-edited.s",
        &status);
      ASSERT_EQ (status, 0);

      // The function's addresses, from its symbol; the unit's first row lies
      // after all of them.
      ErrorLog log;
      int result = 0;
      bt_state *state = state_for_file (prog, &log, &result);
      ASSERT_EQ (result, 1);
      std::string nm = run_command (
        "nm -S " + prog + " | sed -n 's/ [Tt] _Z10cold_starti$//p'");
      unsigned long start = 0, size = 0;
      ASSERT_EQ (sscanf (nm.c_str (), "%lx %lx", &start, &size), 2) << nm;
      std::vector<unsigned long> addresses;
      for (unsigned long a = start; a < start + size; ++a)
        addresses.push_back (a);

      // The function is named even at its very first byte.
      ErrorLog first;
      bt_resolve_pc (state, start, ErrorLog::frame, ErrorLog::record, &first);
      ASSERT_FALSE (first.frames.empty ());
      EXPECT_NE (first.frames.back ().find ("_Z10cold_starti"),
                 std::string::npos)
        << first.frames.back ();

      Agreement a = compare_with_symbolizer (symbolizer, prog, addresses);
      EXPECT_EQ (a.agreed, addresses.size ());
      EXPECT_GT (a.inlined, size / 4)
        << "the function shows too few inlined calls";
    }
  run_command ("rm -rf " + dir);
}

class SplitDwarfOracle : public ::testing::TestWithParam<std::string>
{
};

// Programs built with split DWARF whose .dwo files the oracle reads: the
// skeleton units give the line rows, and the symbol table names the
// function around each address.  The functions and inlined calls inside
// the .dwo files are not read, so each address is one frame: the position
// of the oracle's innermost frame, named as the oracle's outermost frame.
TEST_P (SplitDwarfOracle, PositionsAndNamesAgreeWithSymbolizer)
{
  std::string symbolizer = tool ("llvm-symbolizer-14", "llvm-symbolizer");
  std::string dwarfdump = tool ("llvm-dwarfdump-14", "llvm-dwarfdump");
  if (symbolizer.empty () || dwarfdump.empty ())
    GTEST_SKIP () << "llvm-symbolizer or llvm-dwarfdump not found";
  std::string path = std::string (BT_FIXTURE_DIR) + "/" + GetParam ();
  std::vector<unsigned long> addresses = line_table_addresses (dwarfdump, path);
  ASSERT_GT (addresses.size (), 20u);
  std::vector<std::vector<Frame>> expected
    = symbolizer_frames (symbolizer, path, addresses);
  ASSERT_EQ (expected.size (), addresses.size ());

  ErrorLog errors;
  int status;
  bt_state *state = state_for_file (path, &errors, &status);
  ASSERT_EQ (status, 1);
  EXPECT_TRUE (errors.list.empty ());
  size_t agreed = 0, inlined = 0;
  for (size_t i = 0; i < addresses.size (); ++i)
    {
      ErrorLog log;
      bt_resolve_pc (state, addresses[i], ErrorLog::frame, ErrorLog::record,
                     &log);
      const std::vector<Frame> &want = expected[i];
      ASSERT_FALSE (want.empty ());
      if (want.size () > 1)
        ++inlined;
      char line[32];
      snprintf (line, sizeof line, " %d ", want.front ().line);
      bool ok = log.frames.size () == 1;
      if (ok)
        {
          // "pc file line function"
          const std::string &f = log.frames[0];
          size_t file_start = f.find (' ') + 1;
          size_t line_start = f.find (line, file_start);
          ok
            = line_start != std::string::npos
              && same_file (f.substr (file_start, line_start - file_start),
                            want.front ().file)
              && f.substr (line_start + strlen (line)) == want.back ().function;
        }
      if (ok)
        ++agreed;
      else
        ADD_FAILURE () << "address 0x" << std::hex << addresses[i] << std::dec
                       << ": ours "
                       << (log.frames.empty () ? "none" : log.frames[0])
                       << "; oracle " << want.front ().file << ":"
                       << want.front ().line << " " << want.back ().function;
      if (agreed + 10 < i)
        break; // enough shown
    }
  EXPECT_EQ (agreed, addresses.size ());
  EXPECT_GT (inlined, 0u) << "the fixture shows no inlined calls";
}

INSTANTIATE_TEST_SUITE_P (Backtrace, SplitDwarfOracle,
                          ::testing::ValuesIn (names_in (BT_SPLIT_FIXTURES)),
                          param_name);

std::vector<std::string>
full_comparison_fixtures ()
{
  std::vector<std::string> all = names_in (BT_DWARF_FIXTURES);
  for (const std::string &name : names_in (BT_SKELETON_FIXTURES))
    all.push_back (name);
  return all;
}

INSTANTIATE_TEST_SUITE_P (Backtrace, DwarfOracle,
                          ::testing::ValuesIn (full_comparison_fixtures ()),
                          param_name);

} // namespace
