// The debug object as delivered: its link-level names, and whole programs
// linked with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Checks the built debug object and programs from outside, by running command-line tools and test
// programs through a shell and inspecting what they print. run () collects a command's standard
// output and wait status, and have () probes whether a tool is on the path, so tests whose tool is
// absent skip instead of failing. The checks cover the object's symbol tables via nm, debugging
// information via llvm-dwarfdump, a misusing program's report, and a threaded program under
// helgrind. Paths are built from the build and source directory macros.
const std::string object = std::string (TOVRA_BINARY_DIR) + "/lib/debug.o";
const std::string tests = std::string (TOVRA_BINARY_DIR) + "/tests/";

struct Output
{
  int status;
  std::string text;
};

// Starts the command through popen, reads its output in 4096-byte chunks until end of file, and
// returns pclose's wait status, which callers decode with WIFEXITED and related macros. If popen
// fails, the result keeps status -1 and empty text. Only standard output is captured, so callers
// append 2>&1 when they need standard error.
Output
run (const std::string &command)
{
  Output out{-1, ""};
  FILE *p = popen (command.c_str (), "r");
  if (!p)
    return out;
  char buf[4096];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, p)) > 0)
    out.text.append (buf, n);
  out.status = pclose (p);
  return out;
}

// Asks the shell's command -v whether the tool can be found, discarding its output. A zero status
// means the tool exists.
bool
have (const char *tool)
{
  return system (
           (std::string ("command -v ") + tool + " >/dev/null 2>&1").c_str ())
         == 0;
}

TEST (DebugObject, ExportsTheLinkLevelNames)
{
  if (!have ("nm"))
    GTEST_SKIP () << "nm missing";
  // -C demangles the names so the expected entries can be written as C++ signatures.
  // --defined-only limits the listing to symbols this object provides.
  Output defined = run ("nm -C --defined-only '" + object + "'");
  ASSERT_EQ (defined.status, 0);
  // Each entry pairs nm's symbol class with a name: T is global code, D is global data, W is a
  // weak function and V is a weak object. Each entry is matched as a substring of the whole
  // listing.
  const char *strong[] = {
    "T __ormel_debug::_Safe_sequence_base::_M_detach_all()",
    "T "
    "__ormel_debug::_Safe_sequence_base::_M_swap(__ormel_debug::_Safe_sequence_"
    "base&)",
    "T "
    "__ormel_debug::_Safe_sequence_base::_M_attach(__ormel_debug::_Safe_"
    "iterator_base*, bool)",
    "T __ormel_debug::_Safe_iterator_base::_M_singular() const",
    "T "
    "__ormel_debug::_Safe_iterator_base::_M_can_compare(__ormel_debug::_Safe_"
    "iterator_base const&) const",
    "T "
    "__ormel_debug::_Safe_unordered_container_base::_M_swap(__ormel_debug::_"
    "Safe_unordered_container_base&)",
    "T __ormel_debug::_Safe_local_iterator_base::_M_get_container() const",
    "T __ormel_debug::_Error_formatter::_M_error() const",
    "T "
    "__ormel_debug::_Error_formatter::_M_message(__ormel_debug::_Debug_msg_id) "
    "const",
    "D __ormel_debug::_Error_formatter::_S_debug_messages",
  };
  const char *weak[] = {
    "W __ormel_cxx::__scoped_lock::~__scoped_lock()",
    "W __ormel_cxx::__concurrence_lock_error::what() const",
    "W __ormel_cxx::__concurrence_unlock_error::~__concurrence_unlock_error()",
    "V vtable for __ormel_cxx::__concurrence_lock_error",
    "V typeinfo for __ormel_cxx::__concurrence_unlock_error",
    "V typeinfo name for __ormel_cxx::__concurrence_lock_error",
    "W void __ormel_debug::_Error_formatter::_M_format_word<long>(char*, int, "
    "char const*, long) const",
    "W void __ormel_debug::_Error_formatter::_M_format_word<char "
    "const*>(char*, int, char const*, char const*) const",
  };
  for (const char *name : strong)
    EXPECT_NE (defined.text.find (name), std::string::npos) << name;
  for (const char *name : weak)
    EXPECT_NE (defined.text.find (name), std::string::npos) << name;
  // The thread probe stays internal.
  EXPECT_EQ (defined.text.find (" T __kestrix"), std::string::npos);
  EXPECT_EQ (defined.text.find (" D __kestrix"), std::string::npos);
}

// Everything the object needs from outside is the C library, the C++ ABI
// runtime and the pool of mutexes: no other checked-container runtime.
TEST (DebugObject, DependsOnlyOnTheRuntimeBasics)
{
  if (!have ("nm"))
    GTEST_SKIP () << "nm missing";
  // nm -u lists each undefined symbol as a class letter followed by a name, which are read here in
  // pairs. Every name must match one of the allowed forms.
  Output undefined = run ("nm -u '" + object + "'");
  ASSERT_EQ (undefined.status, 0);
  std::istringstream in (undefined.text);
  std::string kind, name;
  while (in >> kind >> name)
    {
      // rfind (prefix, 0) == 0 tests for a prefix. The mangled prefixes, together with the __cxa_,
      // unwinding and personality names, admit the C++ ABI runtime. The sanitizer prefixes admit
      // instrumented builds. A name that does not start with an underscore is taken as a C library
      // function.
      bool allowed
        = name.rfind ("__cxa_", 0) == 0 || name.rfind ("__asan", 0) == 0
          || name.rfind ("__ubsan", 0) == 0
          || name.find ("__ormel_internal") != std::string::npos
          || name.rfind ("_ZNSt9exception", 0) == 0
          || name.rfind ("_ZTISt9exception", 0) == 0
          || name.rfind ("_ZTVSt9exception", 0) == 0
          || name.rfind ("_ZTISt9type_info", 0) == 0
          || name.rfind ("_ZSt9terminate", 0) == 0
          || name.rfind ("_ZTVN10__cxxabiv1", 0) == 0
          || name.rfind ("_ZdlPv", 0) == 0 || name == "__gxx_personality_v0"
          || name == "_Unwind_Resume" || name == "_GLOBAL_OFFSET_TABLE_"
          || name.find ('_') != 0 || name == "__assert_fail"
          || name == "__stack_chk_fail";
      EXPECT_TRUE (allowed) << name;
    }
}

TEST (DebugObject, UserProgramReportsMisuseAndAborts)
{
  // Standard error is merged into the captured text. A child killed by a signal shows as
  // WIFSIGNALED. Exit status 134 is 128 plus SIGABRT's number 6, which is what a shell exits with
  // after its own child is killed by SIGABRT.
  Output out = run ("'" + tests + "debug_user-program' 2>&1");
  ASSERT_TRUE (WIFSIGNALED (out.status)
               || (WIFEXITED (out.status) && WEXITSTATUS (out.status) == 134))
    << out.status << out.text;
  EXPECT_EQ (out.text.rfind ("1\n", 0), 0u) << out.text;
  EXPECT_NE (
    out.text.find ("Error: attempt to dereference a singular iterator.\n"),
    std::string::npos)
    << out.text;
  // The function text is the compiler's __PRETTY_FUNCTION__, whose
  // spelling differs between compilers.
  size_t in_function = out.text.find ("In function:\n    T");
  EXPECT_NE (in_function, std::string::npos) << out.text;
  EXPECT_NE (out.text.find ("checked_vector<", in_function), std::string::npos)
    << out.text;
  EXPECT_NE (out.text.find ("::iterator::operator*()", in_function),
             std::string::npos)
    << out.text;
  EXPECT_NE (out.text.find ("      state = singular;\n"), std::string::npos)
    << out.text;
  // The backtrace library walks the stack from the checking function (the
  // walker's own frames skipped) up to main.
  size_t backtrace = out.text.find ("\nBacktrace:\n    0x");
  ASSERT_NE (backtrace, std::string::npos) << out.text;
  // The text "\nBacktrace:\n" is 12 characters long, so this search starts on the first frame line
  // and finds where that line ends. The substring then spans the heading and the first frame,
  // which must be operator* of the checked vector's iterator.
  size_t first = out.text.find ('\n', backtrace + 12);
  EXPECT_NE (out.text.substr (backtrace, first - backtrace)
               .find (" checked_vector<int>::iterator::operator*()"),
             std::string::npos)
    << out.text;
  // Some frame after the heading must be named main.
  EXPECT_NE (out.text.find (" main\n", backtrace), std::string::npos)
    << out.text;
}

// Debuggers and symbolizers find the sources through the debugging
// information: every compile unit's name, taken relative to its
// compilation directory, is a file of the tree (not of the build
// directory).
TEST (DebugObject, DebugInformationNamesTheSourcesWhereTheyLie)
{
  if (!have ("llvm-dwarfdump"))
    GTEST_SKIP () << "llvm-dwarfdump missing";
  const std::string source = TOVRA_SOURCE_DIR;
  // Each case pairs a built file with the compile unit, relative to the source tree, that its
  // debugging information must contain.
  struct
  {
    std::string file, unit;
  } cases[] = {
    {object, "libstroba-v3/src/c++11/debug.cc"},
    {std::string (TOVRA_BINARY_DIR) + "/bin/praxc", "praxc/main.cc"},
  };
  for (const auto &c : cases)
    {
      // --recurse-depth=0 prints each compile unit's own attributes without its children, which is
      // enough to read DW_AT_name and DW_AT_comp_dir.
      Output units = run ("llvm-dwarfdump --debug-info --recurse-depth=0 '"
                          + c.file + "'");
      ASSERT_EQ (units.status, 0) << c.file;
      std::istringstream in (units.text);
      std::string line, name, dir;
      std::set<std::string> paths;
      // Returns the text between the first (" and the last ") of a dump line. It returns an empty
      // string when either marker is absent or the two are out of order.
      auto value = [] (const std::string &l) {
        size_t open = l.find ("(\""), close = l.rfind ("\")");
        return open == std::string::npos || close <= open
                 ? std::string ()
                 : l.substr (open + 2, close - open - 2);
      };
      // Ends one unit. A relative name is joined to its compilation directory, an absolute one is
      // kept as is, and an empty name adds nothing; that last case covers the first compile-unit
      // tag, seen before any name has been read.
      auto flush = [&] () {
        if (!name.empty ())
          paths.insert (name[0] == '/' ? name : dir + "/" + name);
        name.clear ();
        dir.clear ();
      };
      while (std::getline (in, line))
        if (line.find ("DW_TAG_compile_unit") != std::string::npos)
          flush ();
        else if (line.find ("DW_AT_name") != std::string::npos)
          name = value (line);
        else if (line.find ("DW_AT_comp_dir") != std::string::npos)
          dir = value (line);
      // The last unit has no following tag, so it is flushed here.
      flush ();
      EXPECT_FALSE (paths.empty ()) << c.file;
      // Every recorded path must be readable from here.
      for (const std::string &path : paths)
        EXPECT_EQ (access (path.c_str (), R_OK), 0) << c.file << ": " << path;
      // realpath resolves symlinks and dot segments on both sides, so a unit named through another
      // spelling of the same file still matches. Each returned buffer is heap-allocated and freed.
      // A path that does not resolve gives null and never matches.
      char *want = realpath ((source + "/" + c.unit).c_str (), nullptr);
      ASSERT_NE (want, nullptr) << c.unit;
      bool found = false;
      for (const std::string &path : paths)
        {
          char *got = realpath (path.c_str (), nullptr);
          found = found || (got && strcmp (got, want) == 0);
          free (got);
        }
      free (want);
      EXPECT_TRUE (found) << c.file << " has no unit for " << c.unit;
    }
}

TEST (DebugObject, ThreadsRunCleanUnderHelgrind)
{
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer is detected through GCC's macro or Clang's __has_feature. The nested #if
  // keeps __has_feature away from compilers that do not define it.
  GTEST_SKIP () << "helgrind cannot run a sanitizer build";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP () << "helgrind cannot run a sanitizer build";
#endif
#endif
  if (!have ("valgrind"))
    GTEST_SKIP () << "valgrind missing";
  // --error-exitcode=9 makes valgrind exit with 9 when helgrind reports any error, so status 0
  // means none were found. -q keeps valgrind's own banner out of the text, and the program must
  // still print done.
  Output out = run ("valgrind --tool=helgrind --error-exitcode=9 -q '" + tests
                    + "debug_threads' 2>&1");
  EXPECT_EQ (out.status, 0) << out.text;
  EXPECT_NE (out.text.find ("done"), std::string::npos) << out.text;
}

} // namespace
