// Include search on temporary trees: where each kind of include starts and
// what it finds, #include_next, the lookup cache and the cache of missing
// paths (counted by the opens the library attempts), missing headers, remap
// files, names that are not regular files, and the lookup queries.

#include "file-tree.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{

using strings = std::vector<std::string>;

TEST_F (files_test, SearchOrderOfQuoteAndAngleIncludes)
{
  write ("src/main.c", "");
  write ("src/local.h", "");
  write ("q/quoted.h", "");
  write ("q/both.h", "");
  write ("i/both.h", "");
  write ("s/sys.h", "");
  write ("s/both2.h", "");
  write ("d/after.h", "");
  write ("d/both2.h", "");
  // The full chain is q→i→s→d. Quote includes start at q, after the source directory src; angle
  // includes start at i. s and d are system directories.
  set_chains ({dir ("q")}, {dir ("i"), dir ("s", 1), dir ("d", 1)});
  ASSERT_STREQ ("src/main.c", read_main ("src/main.c"));

  struct row
  {
    const char *name;
    bool angle;
    const char *found; // null: missing
    unsigned sysp;
  } rows[] = {
    {"local.h", false, "src/local.h", 0}, {"local.h", true, nullptr, 0},
    {"quoted.h", false, "q/quoted.h", 0}, {"quoted.h", true, nullptr, 0},
    {"both.h", false, "q/both.h", 0},     {"both.h", true, "i/both.h", 0},
    {"sys.h", true, "s/sys.h", 1},        {"sys.h", false, "s/sys.h", 1},
    {"after.h", true, "d/after.h", 1},    {"both2.h", true, "s/both2.h", 1},
  };
  // A row with a null found must produce exactly one fatal message. A row that is found must carry
  // its directory's sysp into the buffer, after which it is popped back to the main file.
  for (const row &r : rows)
    {
      SCOPED_TRACE (std::string (r.name) + (r.angle ? " angle" : " quote"));
      diagnostics.clear ();
      bool stacked = include (r.name, r.angle);
      if (!r.found)
        {
          EXPECT_FALSE (stacked);
          EXPECT_EQ (strings{"fatal: " + std::string (r.name)
                             + ": No such file or directory"},
                     messages ());
          continue;
        }
      ASSERT_TRUE (stacked);
      EXPECT_EQ (r.found, current_path ());
      EXPECT_EQ (r.sysp, pfile->buffers->sysp);
      EXPECT_TRUE (messages ().empty ());
      pop ();
    }
  // Only the main buffer is left.
  EXPECT_EQ (1u, depth ());
}

TEST_F (files_test, IncludeNextContinuesAfterTheFoundDirectory)
{
  write ("main.c", "");
  write ("i1/x.h", "");
  write ("i2/x.h", "");
  write ("i3/x.h", "");
  write ("local/x.h", "");
  set_chains ({}, {dir ("i1"), dir ("i2"), dir ("i3")});
  read_main ("main.c");

  ASSERT_TRUE (include ("x.h", true));
  EXPECT_EQ ("i1/x.h", current_path ());
  // Starts after i1, the directory where the current file was found.
  ASSERT_TRUE (include ("x.h", true, INCLUDE_NEXT));
  EXPECT_EQ ("i2/x.h", current_path ());
  // A quote #include_next continues along the same chain.
  ASSERT_TRUE (include ("x.h", false, INCLUDE_NEXT));
  EXPECT_EQ ("i3/x.h", current_path ());
  // After i3 there is nowhere left to search. This is an error rather than a missing-file fatal,
  // and nothing is stacked.
  EXPECT_FALSE (include ("x.h", true, INCLUDE_NEXT));
  EXPECT_EQ (strings{"error: no include path in which to search for x.h"},
             messages ());
  // The main file plus the three copies of x.h.
  EXPECT_EQ (4u, depth ());

  // From the main file (found by its own name) it is a plain include.
  pop ();
  // Back at the main file. A quote include of x.h then searches the source directory, which is the
  // tree root.
  pop ();
  pop ();
  write ("x.h", "");
  ASSERT_TRUE (include ("x.h", false, INCLUDE_NEXT));
  EXPECT_EQ ("x.h", current_path ());
}

TEST_F (files_test, QuoteIncludesSkipTheSourceDirectoryWhenAsked)
{
  write ("src/main.c", "");
  write ("src/a.h", "");
  write ("q/a.h", "");
  // skip_source_dir is true, so src/a.h is never looked at even though main.c sits beside it.
  set_chains ({dir ("q")}, {}, true);
  read_main ("src/main.c");
  ASSERT_TRUE (include ("a.h"));
  EXPECT_EQ ("q/a.h", current_path ());
}

TEST_F (files_test, NoChainsAndAbsoluteNames)
{
  write ("main.c", "");
  write ("abs/x.h", "");
  read_main ("main.c");
  // With no chains installed, an angle include has no directory to start from.
  EXPECT_FALSE (include ("x.h", true));
  EXPECT_EQ (strings{"error: no include path in which to search for x.h"},
             messages ());

  // Only -iquote directories: angle includes still have nowhere to look.
  diagnostics.clear ();
  set_chains ({dir ("abs")}, {});
  EXPECT_FALSE (include ("x.h", true));
  EXPECT_EQ (strings{"error: no include path in which to search for x.h"},
             messages ());

  diagnostics.clear ();
  // An absolute name is opened as written and needs no chain.
  std::string absolute = abs ("abs/x.h");
  ASSERT_TRUE (include (absolute.c_str (), true));
  EXPECT_EQ (absolute, current_path ());
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (files_test, MissingHeaderIsFatalAtEachInclusionButSearchedOnce)
{
  write ("main.c", "");
  set_chains ({}, {dir ("i1"), dir ("i2")});
  make_dir ("i1");
  make_dir ("i2");
  read_main ("main.c");
  // Cleared after reading the main file, so only the include searches are counted.
  opened.clear ();

  EXPECT_FALSE (include ("nothere.h", true));
  // The second include reports again. The opens below show each directory was tried only for the
  // first include.
  EXPECT_FALSE (include ("nothere.h", true));
  EXPECT_EQ ((strings{"fatal: nothere.h: No such file or directory",
                      "fatal: nothere.h: No such file or directory"}),
             messages ());
  EXPECT_EQ ((strings{"i1/nothere.h", "i2/nothere.h"}), opened);
  EXPECT_EQ (1u, depth ());
}

TEST_F (files_test, LookupCacheAndMissingPathCache)
{
  write ("main.c", "");
  make_dir ("a");
  make_dir ("b");
  write ("a/y.h", "");
  write ("c/x.h", "");
  set_chains ({}, {dir ("a"), dir ("b"), dir ("c")});
  read_main ("main.c");
  opened.clear ();

  ASSERT_TRUE (include ("x.h", true));
  EXPECT_EQ ("c/x.h", current_path ());
  pop ();
  // Each directory is tried in chain order until c succeeds.
  EXPECT_EQ ((strings{"a/x.h", "b/x.h", "c/x.h"}), opened);

  // The same name from the same start: no search, only the read.
  opened.clear ();
  ASSERT_TRUE (include ("x.h", true));
  EXPECT_EQ ((strings{"c/x.h"}), opened);
  pop ();

  // #include_next from a/y.h starts at b: b/x.h is known to be missing.
  ASSERT_TRUE (include ("y.h", true));
  opened.clear ();
  ASSERT_TRUE (include ("x.h", true, INCLUDE_NEXT));
  EXPECT_EQ ("c/x.h", current_path ());
  EXPECT_EQ ((strings{"c/x.h"}), opened);
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (files_test, SearchFromSourceDirectoryCachesTheQuoteChainHead)
{
  write ("src/main.c", "");
  make_dir ("q1");
  write ("q2/x.h", "");
  set_chains ({dir ("q1"), dir ("q2")}, {dir ("i")});
  read_main ("src/main.c");
  // The quote search from src finds nothing there or in q1, and the file is found in q2.
  ASSERT_TRUE (include ("x.h"));
  file_entry *found = pfile->buffers->file;
  EXPECT_EQ ("q2/x.h", current_path ());

  // A search that starts at the quote chain finds the file at once.
  opened.clear ();
  EXPECT_EQ (found, find_source_file (pfile, "x.h", pfile->quote_chain, 0,
                                      LOOKUP_NORMAL, 0));
  EXPECT_TRUE (opened.empty ());
  // So does a search from another directory that reaches the quote chain.
  search_dir *other = lookup_search_dir (pfile, "elsewhere/", 0);
  EXPECT_EQ (found,
             find_source_file (pfile, "x.h", other, 0, LOOKUP_NORMAL, 0));
  // Only elsewhere/x.h is opened; after it the result already cached for the quote chain is taken.
  EXPECT_EQ ((strings{"elsewhere/x.h"}), opened);
}

TEST_F (files_test, HasIncludeDefersTheMissingReport)
{
  write ("main.c", "");
  write ("there.h", "");
  read_main ("main.c");
  opened.clear ();
  // Queries report nothing, whether the header exists or not.
  EXPECT_TRUE (header_exists_p (pfile, "there.h", 0, INCLUDE_PLAIN));
  EXPECT_FALSE (header_exists_p (pfile, "nothere.h", 0, INCLUDE_PLAIN));
  EXPECT_FALSE (header_exists_p (pfile, "nothere.h", 1, INCLUDE_PLAIN));
  EXPECT_TRUE (messages ().empty ());

  EXPECT_FALSE (include ("nothere.h"));
  EXPECT_EQ (strings{"fatal: nothere.h: No such file or directory"},
             messages ());
  // there.h and nothere.h are each tried once. The failed include reuses the missing result of the
  // earlier queries.
  EXPECT_EQ ((strings{"there.h", "nothere.h"}), opened);

  // The queried header is read when it is included.
  ASSERT_TRUE (include ("there.h"));
  EXPECT_EQ ("there.h", current_path ());
}

TEST_F (files_test, DependencyOutputDecidesHowMissingHeadersAreReported)
{
  // Each row sets the dependency settings, includes a missing header twice, and checks the message
  // level and whether one dependency was recorded. For example, {1, true, false, false, nullptr,
  // true} is a quote include with missing files on and no output needed: no message, and one
  // dependency entry.
  struct row
  {
    int deps_style;
    bool missing_files, need_output, angle;
    const char *message; // null: none
    bool dependency;
  } rows[] = {
    {0, false, false, false, "fatal", false},
    {1, true, false, false, nullptr, true},
    {1, true, true, false, "fatal", true},
    {1, false, false, false, "fatal", false},
    // Dependencies of user headers only: a missing system header warns.
    {1, true, false, true, "warning", false},
    {1, false, true, true, "fatal", false},
    {2, true, false, true, nullptr, true},
  };
  write ("main.c", "");
  make_dir ("i");
  set_chains ({}, {dir ("i")});
  ASSERT_TRUE (read_main ("main.c"));
  int n = 0;
  for (const row &r : rows)
    {
      SCOPED_TRACE (n);
      // A fresh name per row, gone0.h, gone1.h and so on, so one row's cached miss or recorded
      // dependency cannot affect the next.
      std::string name = "gone" + std::to_string (n++) + ".h";
      diagnostics.clear ();
      cpp_settings &s = pfile->settings;
      s.deps_style = r.deps_style;
      s.deps_missing_files = r.missing_files;
      s.deps_need_output = r.need_output;
      // deps may be null when nothing has been recorded yet, which counts as zero. The check below
      // is on the difference.
      uint32_t before = pfile->deps ? pfile->deps->deps.count : 0;
      // Twice: reported each time, recorded once.
      EXPECT_FALSE (include (name.c_str (), r.angle));
      EXPECT_FALSE (include (name.c_str (), r.angle));
      strings expected;
      if (r.message)
        {
          std::string m = std::string (r.message) + ": " + name
                          + ": No such file or directory";
          expected = {m, m};
        }
      EXPECT_EQ (expected, messages ());
      uint32_t after = pfile->deps ? pfile->deps->deps.count : 0;
      EXPECT_EQ (r.dependency ? 1u : 0u, after - before);
      if (r.dependency)
        {
          EXPECT_STREQ (name.c_str (), pfile->deps->deps.names[after - 1]);
        }
    }
}

TEST_F (files_test, RemapFiles)
{
  write ("main.c", "");
  // Each line of header.tovra maps a name to a target in the same directory. Name and target are
  // separated by a tab or spaces, and words after the target are ignored. The blank line and the
  // line with one name map nothing, so lonely.h is found under its own name. An absolute target is
  // used as written.
  write ("inc/header.tovra", "short.h\treal/long-name.h trailing words\n"
                             "\n"
                             "lonely.h\n"
                             "abs.h  "
                               + abs ("elsewhere/abs.h")
                               + "\n"
                                 "sys/nested.h other/place.h\n");
  write ("inc/real/long-name.h", "");
  write ("inc/lonely.h", "");
  write ("elsewhere/abs.h", "");
  write ("inc/other/place.h", "");
  // A remap file in a subdirectory applies to names under it, so sys/inner.h becomes
  // inc/sys/renamed.h.
  write ("inc/sys/header.tovra", "inner.h renamed.h\n");
  write ("inc/sys/renamed.h", "");
  write ("inc/plain.h", "");
  set_chains ({}, {dir ("inc")});
  // Remap files are read only with this setting on.
  pfile->settings.remap = 1;
  read_main ("main.c");

  struct row
  {
    const char *name;
    std::string found;
  } rows[] = {
    {"short.h", "inc/real/long-name.h"},   {"abs.h", abs ("elsewhere/abs.h")},
    {"sys/nested.h", "inc/other/place.h"}, {"sys/inner.h", "inc/sys/renamed.h"},
    {"lonely.h", "inc/lonely.h"},          {"plain.h", "inc/plain.h"},
  };
  for (const row &r : rows)
    {
      SCOPED_TRACE (r.name);
      ASSERT_TRUE (include (r.name, true));
      EXPECT_EQ (r.found, current_path ());
      pop ();
    }
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (files_test, RemapFilesAreIgnoredUnlessEnabled)
{
  write ("main.c", "");
  write ("inc/header.tovra", "short.h real.h\n");
  write ("inc/real.h", "");
  set_chains ({}, {dir ("inc")});
  read_main ("main.c");
  // Without the setting header.tovra is not consulted, so short.h is simply missing.
  EXPECT_FALSE (include ("short.h", true));
  EXPECT_EQ (strings{"fatal: short.h: No such file or directory"}, messages ());
}

TEST_F (files_test, NamesThatAreNotRegularFiles)
{
  write ("main.c", "");
  // sub.h in the source directory is a directory, so the quote search passes over it and reaches
  // inc/sub.h.
  make_dir ("sub.h");
  write ("inc/sub.h", "");
  // A named pipe with no writer. Opening it for reading in the ordinary way would block.
  ASSERT_EQ (0, mkfifo (abs ("pipe.h").c_str (), 0600));
  set_chains ({}, {dir ("inc")});
  read_main ("main.c");

  // A directory is passed over like a missing file.
  ASSERT_TRUE (include ("sub.h"));
  EXPECT_EQ ("inc/sub.h", current_path ());
  pop ();
  // A directory name alone reports the same fatal as a missing file.
  EXPECT_FALSE (include ("inc"));
  EXPECT_EQ (strings{"fatal: inc: No such file or directory"}, messages ());

  // A pipe or a device gives an error at once; nothing waits for a writer.
  struct row
  {
    std::string name;
    std::string message;
  } rows[] = {
    {"pipe.h", "error: pipe.h is not a regular file"},
    {"/dev/null", "error: /dev/null is not a regular file"},
  };
  for (const row &r : rows)
    {
      diagnostics.clear ();
      EXPECT_FALSE (include (r.name.c_str ()));
      EXPECT_EQ (strings{r.message}, messages ());
      // Rejected without stacking a buffer; the main file is still the only one.
      EXPECT_EQ (1u, depth ());
    }
  // The converted-source reader does not wait for a writer either: a pipe
  // with none reads as empty.
  converted_source_text text = read_converted_source ("pipe.h", "UTF-8");
  EXPECT_EQ (0u, text.len);
  free (text.to_free);
}

TEST_F (files_test, DevicesAndLimitsOfTheMainFile)
{
  EXPECT_STREQ ("/dev/null", read_main ("/dev/null"));
  ASSERT_TRUE (pfile->buffers);
  // /dev/null is read as an empty buffer without any message.
  EXPECT_EQ (pfile->buffers->text_start, pfile->buffers->text_end);
  EXPECT_TRUE (messages ().empty ());
  pop ();

  size_t saved_limit = nonregular_read_limit;
  // The limit on reading a non-regular file is lowered so the endless /dev/zero stops early. It is
  // restored at once, because the limit is process-wide and later tests rely on it.
  nonregular_read_limit = 65536;
  EXPECT_EQ (nullptr, read_main ("/dev/zero"));
  nonregular_read_limit = saved_limit;
  EXPECT_EQ (strings{"error: /dev/zero is larger than 65536 bytes; not read"},
             messages ());
  // A failed main read leaves no buffer.
  EXPECT_FALSE (pfile->buffers);
}

TEST_F (files_test, FileShorterThanItsSize)
{
  write ("main.c", "");
  write ("a.h", std::string (100, 'x'));
  read_main ("main.c");
  // The lookup records the 100-byte size. The file is then truncated to 10 bytes before it is
  // stacked.
  file_entry *file = find_source_file (
    pfile, "a.h", lookup_search_dir (pfile, "", 0), 0, LOOKUP_NORMAL, 0);
  ASSERT_TRUE (file && source_file_found (file));
  ASSERT_EQ (0, truncate ("a.h", 10));
  ASSERT_TRUE (stack_source_file (pfile, file, INCLUDE_PLAIN, 0));
  EXPECT_EQ (strings{"warning: a.h is shorter than expected"}, messages ());
  // The buffer holds the 10 bytes actually read, with a warning rather than an error.
  EXPECT_EQ (10, pfile->buffers->text_end - pfile->buffers->text_start);
}

TEST_F (files_test, SystemHeaderPathsAreShortenedWhenResolved)
{
  write ("main.c", "");
  write ("sys/x.h", "");
  write ("usr/y.h", "");
  std::string roundabout = abs ("sys/../sys");
  std::string user_roundabout = abs ("usr/../usr");
  // The user dir is listed first, and both names contain "..".
  set_chains ({}, {dir (user_roundabout), dir (roundabout, 1)});
  read_main ("main.c");
  ASSERT_TRUE (include ("x.h", true));
  // Found in a system directory, so its path is resolved: abs("sys/../sys/x.h") becomes
  // abs("sys/x.h").
  EXPECT_EQ (abs ("sys/x.h"), current_path ());
  pop ();
  ASSERT_TRUE (include ("y.h", true));
  // A user directory's path is kept as written.
  EXPECT_EQ (user_roundabout + "/y.h", current_path ());
  pop ();

  pfile->settings.canonical_system_headers = 0;
  // The main buffer is popped and the cache cleared, so x.h is looked up afresh instead of reusing
  // the resolved entry.
  pop ();
  clear_file_cache (pfile);
  ASSERT_TRUE (include ("x.h", true));
  EXPECT_EQ (roundabout + "/x.h", current_path ());
}

// Through a system directory that is a symbolic link: a plain file, one
// in a subdirectory, one reached again, and a file that is itself a link
// all get the real path.
TEST_F (files_test, SystemHeadersUnderALinkedDirectoryGetTheirRealPaths)
{
  write ("main.c", "");
  write ("real/w.h", "");
  write ("real/sub/z.h", "");
  // A file link within real; the include through it must still yield real/w.h.
  ASSERT_EQ (0, symlink ("w.h", abs ("real/other-name-for-w.h").c_str ()));
  // The system dir is reached only through this link, whose name differs from real.
  ASSERT_EQ (0, symlink ("real", abs ("a-much-longer-link-to-real").c_str ()));
  set_chains ({}, {dir (abs ("a-much-longer-link-to-real"), 1)});
  read_main ("main.c");
  const char *const cases[][2] = {
    {"w.h", "real/w.h"},
    {"sub/z.h", "real/sub/z.h"},
    {"sub/../w.h", "real/w.h"},
    {"other-name-for-w.h", "real/w.h"},
  };
  for (const auto &c : cases)
    {
      ASSERT_TRUE (include (c[0], true)) << c[0];
      EXPECT_EQ (abs (c[1]), current_path ()) << c[0];
      pop ();
    }
}

// A system directory that lacks the header is passed over without an
// attempt to open it there, unless its paths are taken as written.
TEST_F (files_test, SystemDirectoryWithoutTheHeaderIsNotOpened)
{
  write ("main.c", "");
  write ("inc/x.h", "");
  make_dir ("sys");
  // Runs with resolved paths and then with paths as written. Each pass rereads the main file and
  // clears the cache, so the second pass searches afresh.
  for (int canonical : {1, 0})
    {
      pfile->settings.canonical_system_headers = canonical;
      set_chains ({}, {dir (abs ("sys"), 1), dir (abs ("inc"))});
      read_main ("main.c");
      opened.clear ();
      ASSERT_TRUE (include ("x.h", true)) << canonical;
      EXPECT_EQ (abs ("inc/x.h"), current_path ());
      // With resolved paths the empty sys directory is passed over without an open; as written,
      // sys/x.h is tried once.
      EXPECT_EQ (canonical ? 0u : 1u, opens_of (abs ("sys/x.h"))) << canonical;
      EXPECT_EQ (1u, opens_of (abs ("inc/x.h"))) << canonical;
      pop ();
      pop ();
      clear_file_cache (pfile);
    }
}

// A symbolic link in a system directory that leads nowhere is no header:
// the search goes on to the next directory.
TEST_F (files_test, DanglingLinkInASystemDirectoryIsPassedOver)
{
  write ("main.c", "");
  write ("inc/gone.h", "");
  make_dir ("sys");
  // A link whose target does not exist.
  ASSERT_EQ (0, symlink ("nowhere.h", abs ("sys/gone.h").c_str ()));
  set_chains ({}, {dir (abs ("sys"), 1), dir (abs ("inc"))});
  read_main ("main.c");
  ASSERT_TRUE (include ("gone.h", true));
  EXPECT_EQ (abs ("inc/gone.h"), current_path ());
  EXPECT_TRUE (messages ().empty ());
}

const char *
supply_header (cpp_instance *, const char *name, search_dir **dir)
{
  // The directory handed back for every name. Only made.h gets a path; other names get null and
  // stay missing.
  static search_dir supplied
    = {nullptr, "gen", 3, 0, false, nullptr, nullptr, 0, 0};
  *dir = &supplied;
  return strcmp (name, "made.h") == 0 ? "gen/made.h" : nullptr;
}

TEST_F (files_test, MissingHeaderHookSuppliesAFileThatIsNotCached)
{
  write ("main.c", "");
  write ("gen/made.h", "");
  set_chains ({}, {dir ("inc")});
  make_dir ("inc");
  pfile->hooks.on_missing_header = supply_header;
  read_main ("main.c");
  opened.clear ();
  // inc/made.h is tried and missing, then the hook supplies gen/made.h, which is opened.
  ASSERT_TRUE (include ("made.h", true));
  EXPECT_EQ ("gen/made.h", current_path ());
  EXPECT_STREQ ("gen", pfile->buffers->file->dir->name);
  pop ();
  ASSERT_TRUE (include ("made.h", true));
  // Not cached: the search runs again, though the path known to be missing
  // is not tried again.
  EXPECT_EQ ((strings{"inc/made.h", "gen/made.h", "gen/made.h"}), opened);
  pop ();
  // The hook returns null for this name, so the usual fatal follows.
  EXPECT_FALSE (include ("other.h", true));
  EXPECT_EQ (strings{"fatal: other.h: No such file or directory"}, messages ());
}

TEST_F (files_test, CommandLineAndDefaultIncludes)
{
  write ("src/main.c", "");
  write ("src/opt.h", "");
  write ("opt.h", "");
  write ("sys/default.h", "");
  set_chains ({}, {dir ("sys", 1)});
  read_main ("src/main.c");

  // A command-line include is looked for from the working directory, and
  // the token lexed last is not taken as its place.
  lexed_token *last = pfile->next_token_slot++;
  last->location = 1234;
  ASSERT_TRUE (push_command_line_include (pfile, "opt.h"));
  // Found from the working directory as "./opt.h", not as src/opt.h beside the main file.
  EXPECT_EQ ("./opt.h", current_path ());
  EXPECT_EQ (0u, last->location);
  pop ();
  // Found through the system chain and marked as an implicit pre-include.
  ASSERT_TRUE (push_default_include (pfile, "default.h"));
  EXPECT_EQ ("sys/default.h", current_path ());
  EXPECT_TRUE (pfile->buffers->file->implicit_preinclude);
  // Files included by a default include are implicit pre-includes too.
  write ("sys/inner.h", "");
  ASSERT_TRUE (include ("inner.h", true));
  EXPECT_TRUE (pfile->buffers->file->implicit_preinclude);
  pop ();
  pop ();
  // A missing default include is passed over silently.
  EXPECT_FALSE (push_default_include (pfile, "absent.h"));
  EXPECT_FALSE (push_command_line_include (pfile, "absent.h"));
  EXPECT_EQ (strings{"fatal: absent.h: No such file or directory"},
             messages ());
}

TEST_F (files_test, LookupWithoutAStartDirectoryIsAnInternalError)
{
  // A lookup with no start directory returns null and reports an internal error.
  EXPECT_EQ (nullptr,
             find_source_file (pfile, "x.h", nullptr, 0, LOOKUP_NORMAL, 0));
  EXPECT_EQ (strings{"ice: NULL directory in find_file"}, messages ());
}

TEST_F (files_test, IncludedQueriesAndFakeFiles)
{
  write ("main.c", "");
  write ("a.h", "");
  read_main ("main.c");
  // The highest location before a.h is included.
  location_t before = maps->highest_location;
  EXPECT_FALSE (file_included_p (pfile, "a.h"));
  ASSERT_TRUE (include ("a.h"));
  pop ();
  EXPECT_TRUE (file_included_p (pfile, "a.h"));
  // Asked about a point before the inclusion, a.h is not yet included; asked at the latest
  // location, it is.
  EXPECT_FALSE (file_included_before_p (pfile, "a.h", before - 1));
  EXPECT_TRUE (file_included_before_p (pfile, "a.h", maps->highest_location));

  // A file named by a line marker is recorded, never searched for.
  opened.clear ();
  // Records marker.h without opening anything. The entry counts as included but cannot be stacked.
  file_entry *fake = fake_include_file (pfile, "marker.h");
  EXPECT_TRUE (opened.empty ());
  EXPECT_TRUE (file_included_p (pfile, "marker.h"));
  EXPECT_FALSE (stack_source_file (pfile, fake, INCLUDE_PLAIN, 0));
  // A missing lookup does not count as included.
  header_exists_p (pfile, "gone.h", 0, INCLUDE_PLAIN);
  EXPECT_FALSE (file_included_p (pfile, "gone.h"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (files_test, ModificationTimesAgainstTheCurrentFile)
{
  write ("main.c", "");
  write ("old.h", "");
  write ("new.h", "");
  // old.h is given times of 1000000 s, main.c 2000000 and new.h 3000000.
  struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ (0, utimes ("old.h", times));
  times[0].tv_sec = times[1].tv_sec = 2000000;
  ASSERT_EQ (0, utimes ("main.c", times));
  times[0].tv_sec = times[1].tv_sec = 3000000;
  ASSERT_EQ (0, utimes ("new.h", times));
  read_main ("main.c");
  // The result is 1 for a header newer than the main file, 0 for an older one and -1 for a missing
  // one.
  EXPECT_EQ (1, compare_include_mtime (pfile, "new.h", 0));
  EXPECT_EQ (0, compare_include_mtime (pfile, "old.h", 0));
  EXPECT_EQ (-1, compare_include_mtime (pfile, "gone.h", 0));
}

TEST_F (files_test, HeaderUnitQueries)
{
  write ("main.c", "");
  write ("unit.h", "");
  read_main ("main.c");
  // Probing returns the path, and reports nothing even when the header is missing.
  EXPECT_STREQ ("unit.h", probe_header_unit_path (pfile, "unit.h", false, 0));
  EXPECT_EQ (nullptr, probe_header_unit_path (pfile, "gone.h", false, 0));
  EXPECT_TRUE (messages ().empty ());
  EXPECT_STREQ ("unit.h", find_header_unit (pfile, "unit.h", false, 0));
  // A header unit is never read as text.
  EXPECT_FALSE (include ("unit.h"));
  EXPECT_EQ (1u, depth ());
  // Unlike the probe, a missing header unit reports a fatal.
  EXPECT_EQ (nullptr, find_header_unit (pfile, "gone.h", false, 0));
  EXPECT_EQ (strings{"fatal: gone.h: No such file or directory"}, messages ());
}

} // namespace
