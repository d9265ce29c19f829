// Unit tests of driver routines that have no direct command-line form:
// install-prefix relocation and the AArch64 extension strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "spec-function-names.h"
#include "tovra/tovra.h"

// relocate_path returns a malloc'd string. It is copied into a std::string before being freed, so
// callers need not manage it.
static std::string
relocated (const char *path, const char *key)
{
  char *text = relocate_path (path, key);
  std::string result = text;
  free (text);
  return result;
}

TEST (Relocation, KeysAndFolding)
{
  // With TOVRA_ROOT set, the "/usr/local" prefix is replaced by "/opt/t" and the rest of the path
  // is kept.
  setenv ("TOVRA_ROOT", "/opt/t", 1);
  EXPECT_EQ (relocated ("/usr/local/lib/tovra14/tovra/", "TOVRA"),
             "/opt/t/lib/tovra14/tovra/");
  unsetenv ("TOVRA_ROOT");
  EXPECT_EQ (relocated ("/usr/local/lib/tovra14/tovra/", "TOVRA"),
             "/usr/local/lib/tovra14/tovra/");
  // "/usr/localx" shares only text with "/usr/local", not a whole directory, so it is left alone.
  EXPECT_EQ (relocated ("/usr/localx/lib", "TOVRA"), "/usr/localx/lib");
  setenv ("RELOC_TEST_HOME", "/home/q", 1);
  // A key starting with "$" names the environment variable directly: "/usr/local" becomes
  // "/home/q".
  EXPECT_EQ (relocated ("/usr/local/bin/", "$RELOC_TEST_HOME"), "/home/q/bin/");
  // "/tmp/" can be entered, so "dir/../" stays; a missing one folds.
  EXPECT_EQ (relocated ("/tmp/../c/", nullptr), "/tmp/../c/");
  EXPECT_EQ (relocated ("/no-such-dir-x/b/../c/", nullptr),
             "/no-such-dir-x/c/");
}

TEST (Aarch64, ExtensionStrings)
{
  struct
  {
    const char *cpu;
    const char *arch;
  } cases[] = {
    {"cortex-a72", "armv8-a+crc"},
    {"cortex-a53+nofp", "armv8-a+crc+nofp"},
    {"generic", "armv8-a"},
    {"cortex-a72+crypto", "armv8-a+crc+crypto"},
    {"thunderx+noaes+nosha2", "armv8-a+crc"},
    {"cortex-r82", "armv8-r"},
  };
  for (auto &c : cases)
    {
      // rewrite_cpu_name returns a malloc'd string that the test must free. The case
      // "cortex-a53+nofp" shows the extension carried after the rewritten base.
      char *text = rewrite_cpu_name (c.cpu);
      EXPECT_STREQ (text, c.arch) << c.cpu;
      free (text);
    }
  uint64_t mask = 0;
  char *bad = nullptr;
  // Expects the return value 2 for "+crc+frob". The unknown word comes back through bad as a
  // malloc'd copy, and mask is also checked.
  EXPECT_EQ (parse_extension_suffix ("+crc+frob", &mask, &bad), 2);
  EXPECT_STREQ (bad, "frob");
  EXPECT_EQ (mask, 0x800u);
  free (bad);
  // A null bad pointer is accepted. An empty extension after "+" also gives 1.
  EXPECT_EQ (parse_extension_suffix ("+no", &mask, nullptr), 1);
  EXPECT_EQ (parse_extension_suffix ("++", &mask, nullptr), 1);
}

// The C++ part rewrites the decoded command line; each case gives the
// words after the program name and the words of the result.
TEST (CxxPart, RewritesTheCommandLine)
{
  struct
  {
    std::vector<const char *> args;
    const char *expected;
    int added;
  } cases[] = {
    {{}, "-shared-libtovra", 0},
    {{"x.c"}, "-xc++ x.c -xnone -lstroba -lm -shared-libtovra", 2},
    {{"-c", "x.c"}, "-c -xc++ x.c -xnone -shared-libtovra", 0},
    {{"foo.hpp"}, "foo.hpp -shared-libtovra", 0},
    {{"-x", "c", "x.c"}, "-xc x.c -shared-libtovra", 0},
    {{"x.o", "-lm"}, "x.o -lstroba -lm -shared-libtovra", 1},
    {{"-static-libstroba", "x.o"},
     "x.o -Wl,-Bstatic -lstroba -Wl,-Bdynamic -lm -shared-libtovra",
     2},
    {{"-static-libstroba", "-static", "x.o"}, "-static x.o -lstroba -lm", 2},
    {{"-stdlib=libc++", "x.o"},
     "-stdlib=libc++ x.o -lc++ -lcxxrt -lm -shared-libtovra",
     3},
    {{"-pg", "x.o"}, "-pg x.o -lstroba -lm_p -shared-libtovra", 2},
    {{"-nostdlib++", "x.o"}, "x.o -shared-libtovra", 0},
  };
  // Must run before decode_command_line in this process.
  setup_option_obstack ();
  for (auto &c : cases)
    {
      std::vector<const char *> argv = {"pellar"};
      argv.insert (argv.end (), c.args.begin (), c.args.end ());
      decoded_option *options;
      unsigned count;
      decode_command_line ((unsigned) argv.size (), argv.data (), CL_DRIVER,
                           &options, &count);
      int added = 0;
      // lang_specific_driver may replace the options array. The old one is kept so that both can
      // be freed when they differ.
      decoded_option *before = options;
      lang_specific_driver (&options, &count, &added);
      std::string text;
      // Starts at 1 to skip the program name. The canonical words of one option are joined without
      // a space, so "-x" "c" prints as "-xc".
      for (unsigned i = 1; i < count; i++)
        {
          if (!text.empty ())
            text += " ";
          for (unsigned k = 0; k < options[i].canonical_count; k++)
            text += options[i].canonical[k];
        }
      EXPECT_EQ (text, c.expected) << c.args.size ();
      EXPECT_EQ (added, c.added) << c.expected;
      if (options != before)
        free (options);
      free (before);
    }
}

// The list the spec-function fault table is checked against is the table
// of the drivers itself.
TEST (SpecFunctions, NameListMatchesTheTable)
{
  size_t n = sizeof all_spec_function_names / sizeof all_spec_function_names[0];
  size_t i = 0;
  // The drivers' table ends with a null name. ASSERT_LT stops before reading past the end of the
  // name list if the table is longer.
  for (const spec_function *sf = spec_function_table; sf->name; sf++, i++)
    {
      ASSERT_LT (i, n);
      EXPECT_STREQ (sf->name, all_spec_function_names[i]);
    }
  // Also fails when the table is shorter than the list.
  EXPECT_EQ (i, n);
}
