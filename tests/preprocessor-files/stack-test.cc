// Stacking files: the main file read through the lookup, the line maps of
// included files, files refused because they were read once already
// (once-only by content, #import, include guards), the include-guard
// report, dependencies, translated header units and system headers.

#include "file-tree.h"

#include <cstdio>
#include <cstdlib>
#include <sys/time.h>

namespace
{

using strings = std::vector<std::string>;

// Sets both the access and the modification time of PATH to SECONDS, so tests can give files equal
// or different times on purpose. A failing utimes ends only this helper; the calling test goes on
// with a recorded failure.
void
set_mtime (const char *path, long seconds)
{
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ (0, utimes (path, times));
}

// Copies the bytes from text_start up to, but not including, text_end. Tests check the byte at
// text_end on its own.
std::string
buffer_text (const input_buffer *buffer)
{
  return std::string ((const char *) buffer->text_start,
                      (size_t) (buffer->text_end - buffer->text_start));
}

TEST_F (files_test, MainSourceIsLookedUpAndEntered)
{
  write ("src/main.c", "int x;\n");
  const char *name = read_main ("src/main.c");
  ASSERT_STREQ ("src/main.c", name);
  ASSERT_EQ (1u, maps->ordinary_maps.used);
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (maps);
  EXPECT_STREQ ("src/main.c", map->file_name);
  EXPECT_EQ (1u, map->start_line);
  EXPECT_EQ (LC_ENTER, map->reason);
  EXPECT_EQ (map->start_location, cpp_main_location (pfile));

  ASSERT_EQ (1u, depth ());
  input_buffer *buffer = pfile->buffers;
  EXPECT_EQ (pfile->main_file, buffer->file);
  EXPECT_EQ ("int x;\n", buffer_text (buffer));
  // The byte just past the text is a newline, although "int x;\n" already ends in one, so the
  // buffer holds one byte beyond text_end.
  EXPECT_EQ ('\n', *buffer->text_end);
  EXPECT_EQ (&pfile->absolute_dir, pfile->main_file->dir);
  EXPECT_EQ (1u, pfile->main_file->stack_count);
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (files_test, MainSourceSearchAndInjection)
{
  write ("q/m.c", "");
  set_chains ({dir ("q")}, {});
  // With this setting at 2 the bare name "m.c" is resolved through the quote chain to q/m.c. With
  // it at 0, as below, "n.c" is taken as written.
  pfile->settings.main_file_search = 2;
  EXPECT_STREQ ("q/m.c", read_main ("m.c"));
  // Empties the buffer stack so the second main file is read afresh.
  pop ();

  // An injected main file starts at line 0.
  write ("n.c", "");
  pfile->settings.main_file_search = 0;
  ASSERT_STREQ ("n.c", cpp_read_main_source (pfile, "n.c", true));
  EXPECT_EQ (0u, LINEMAPS_LAST_ORDINARY_MAP (maps)->start_line);
}

TEST_F (files_test, IncludedFileTakesTheNextLocation)
{
  write ("main.c", "");
  write ("a.h", "one\ntwo\n");
  read_main ("main.c");
  // Takes the location of the line holding the directive, then records highest_location after it.
  location_t line = read_directive_line (maps);
  location_t highest = maps->highest_location;
  ASSERT_TRUE (stack_include_file (pfile, "a.h", 0, INCLUDE_PLAIN, line));
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (maps);
  EXPECT_STREQ ("a.h", map->file_name);
  EXPECT_EQ (1u, map->start_line);
  // One location given back for the line of the directive, no more.
  EXPECT_EQ (highest, map->start_location);
  // Main file plus a.h gives an include depth of 2. Popping brings it back to 1 and the main
  // file's map is current again.
  EXPECT_EQ (2u, maps->include_depth);
  EXPECT_FALSE (MAIN_FILE_P (map));
  pop ();
  EXPECT_EQ (1u, maps->include_depth);
  EXPECT_STREQ ("main.c", LINEMAPS_LAST_ORDINARY_MAP (maps)->file_name);

  // Files stacked by the client, not by a directive, keep every location.
  highest = maps->highest_location;
  ASSERT_TRUE (push_command_line_include (pfile, "a.h"));
  // With no directive line to reuse, the command-line include starts one past the highest
  // location.
  EXPECT_EQ (highest + 1, LINEMAPS_LAST_ORDINARY_MAP (maps)->start_location);
}

// Includes after the ordinary locations ran out: the files are entered
// and left again in order, down to a file nested two deep, and the
// preprocessor returns to the main file without an internal error.
TEST_F (files_test, IncludesAfterTheLocationsRunOut)
{
  write ("main.c", "");
  write ("a.h", "one\n");
  write ("b.h", "two\n");
  // Starts 16 locations below the limit; the 40 directive lines then push highest_location to the
  // limit minus one, where it stays (checked below).
  maps->highest_location = maps->highest_line_start
    = ORDINARY_LOCATION_LIMIT - 16;
  read_main ("main.c");
  for (int i = 0; i < 40; i++)
    read_directive_line (maps);
  ASSERT_EQ (ORDINARY_LOCATION_LIMIT - 1, maps->highest_location);

  ASSERT_TRUE (include ("a.h"));
  EXPECT_EQ ("a.h", current_path ());
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (maps);
  // Once the locations have run out, the included file's map starts at location 0.
  EXPECT_EQ (0u, map->start_location);
  EXPECT_FALSE (MAIN_FILE_P (map));
  ASSERT_TRUE (include ("b.h"));
  // Main file, a.h and b.h make an include depth of 3.
  EXPECT_EQ (3u, maps->include_depth);
  pop ();
  EXPECT_EQ ("a.h", current_path ());
  EXPECT_STREQ ("a.h", LINEMAPS_LAST_ORDINARY_MAP (maps)->file_name);
  pop ();
  EXPECT_EQ ("main.c", current_path ());
  map = LINEMAPS_LAST_ORDINARY_MAP (maps);
  EXPECT_STREQ ("main.c", map->file_name);
  EXPECT_TRUE (MAIN_FILE_P (map));
  EXPECT_EQ (1u, maps->include_depth);
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (files_test, OnceOnlyFilesAreRecognisedByContents)
{
  write ("main.c", "");
  write ("a.h", "same\n");
  write ("b.h", "same\n");
  write ("c.h", "diff\n");
  write ("d.h", "same\n");
  // a.h, b.h and c.h share one size and time; d.h has a.h's bytes but another time.
  for (const char *f : {"a.h", "b.h", "c.h"})
    set_mtime (f, 1000000);
  set_mtime ("d.h", 2000000);
  read_main ("main.c");

  ASSERT_TRUE (include ("a.h"));
  // Marks a.h once-only while it is still stacked; b.h, with the same size, time and bytes, is
  // then refused.
  mark_file_once_only (pfile, pfile->buffers->file);
  // While a.h is stacked its copy is compared with a fresh read.
  EXPECT_FALSE (include ("b.h"));
  pop ();
  // After the pop both a.h and its copy b.h stay refused.
  EXPECT_FALSE (include ("a.h"));
  EXPECT_FALSE (include ("b.h"));
  // Same size and time, other bytes; same bytes, other time.
  ASSERT_TRUE (include ("c.h"));
  pop ();
  ASSERT_TRUE (include ("d.h"));
  pop ();
  EXPECT_EQ (1u, depth ());
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (files_test, CopiesOfEveryOnceOnlyFileAreRefused)
{
  write ("main.c", "");
  // Four headers and a copy of each, all of one size and time.
  for (char c = '1'; c <= '4'; c++)
    {
      // Each text is six bytes, e.g. "text3\n", so every header and copy has one size and, after
      // set_mtime, one time.
      std::string text = std::string ("text") + c + "\n";
      std::string header = std::string ("o") + c + ".h";
      std::string copy = std::string ("c") + c + ".h";
      write (header.c_str (), text.c_str ());
      write (copy.c_str (), text.c_str ());
      set_mtime (header.c_str (), 1000000);
      set_mtime (copy.c_str (), 1000000);
    }
  read_main ("main.c");

  // All four looked up first, then three made once-only out of that
  // order, one of them twice.
  for (const char *name : {"o1.h", "o2.h", "o3.h", "o4.h"})
    {
      ASSERT_TRUE (include (name)) << name;
      pop ();
    }
  for (const char *name : {"o3.h", "o1.h", "o4.h"})
    {
      ASSERT_TRUE (include (name)) << name;
      // Marking a file once-only a second time changes nothing: its copy is still refused below.
      mark_file_once_only (pfile, pfile->buffers->file);
      mark_file_once_only (pfile, pfile->buffers->file);
      pop ();
    }
  for (const char *copy : {"c4.h", "c1.h", "c3.h"})
    EXPECT_FALSE (include (copy)) << copy;
  // o2.h was never made once-only.
  ASSERT_TRUE (include ("c2.h"));
  pop ();
  EXPECT_EQ (1u, depth ());
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (files_test, ImportReadsAFileOnce)
{
  write ("main.c", "");
  write ("i.h", "x\n");
  write ("j.h", "x\n");
  write ("k.h", "y\n");
  write ("l.h", "y\n");
  write ("m.h", "y\n");
  // i.h and j.h hold "x\n", k.h, l.h and m.h hold "y\n", and all five share one time.
  for (const char *f : {"i.h", "j.h", "k.h", "l.h", "m.h"})
    set_mtime (f, 1000000);
  read_main ("main.c");

  ASSERT_TRUE (include ("i.h", false, INCLUDE_IMPORT));
  pop ();
  EXPECT_FALSE (include ("i.h", false, INCLUDE_IMPORT));
  EXPECT_FALSE (include ("i.h"));
  // #import refuses any file read before with the same contents ...
  EXPECT_FALSE (include ("j.h", false, INCLUDE_IMPORT));
  ASSERT_TRUE (include ("k.h"));
  pop ();
  // ... a plain include only copies of once-only files.
  ASSERT_TRUE (include ("l.h"));
  pop ();
  EXPECT_FALSE (include ("m.h", false, INCLUDE_IMPORT));
  // Once the #import of m.h was refused as matching k.h and l.h, a plain include of k.h is refused
  // too.
  EXPECT_FALSE (include ("k.h"));
  EXPECT_EQ (1u, depth ());
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (files_test, IncludeGuardsRefuseAFileWhileTheirMacroIsDefined)
{
  write ("main.c", "");
  write ("g.h", "");
  write ("h.h", "");
  read_main ("main.c");
  ident_node *guard = cpp_lookup_identifier (pfile, "G_H", 3);

  ASSERT_TRUE (include ("g.h"));
  file_entry *file = pfile->buffers->file;
  // What the conditional directives leave when the whole file was one
  // #ifndef group.
  pfile->guard_macro = guard;
  pop ();
  EXPECT_EQ (guard, file->guard_macro);
  EXPECT_FALSE (pfile->guard_valid);

  // While G_H is a user macro, g.h is refused without being opened at all. Once it is void again,
  // g.h is stacked as usual.
  guard->node_type = IDENT_USER_MACRO;
  opened.clear ();
  EXPECT_FALSE (include ("g.h"));
  EXPECT_TRUE (opened.empty ());
  guard->node_type = IDENT_VOID;
  ASSERT_TRUE (include ("g.h"));
  pop ();

  // A file whose guard was spoilt keeps none.
  ASSERT_TRUE (include ("h.h"));
  pfile->guard_macro = guard;
  // With guard_valid false at the pop, the file records no guard, so a later include of h.h is
  // never skipped by a macro.
  pfile->guard_valid = false;
  file = pfile->buffers->file;
  pop ();
  EXPECT_EQ (nullptr, file->guard_macro);
}

TEST_F (files_test, IncludeGuardReport)
{
  write ("main.c", "");
  // Contents differ: equal empty files would count as copies of once.h.
  write ("inc/unguarded.h", "1");
  write ("inc/another.h", "2");
  write ("inc/guarded.h", "3");
  write ("inc/once.h", "4");
  write ("inc/twice.h", "5");
  set_chains ({}, {dir ("inc")});
  // With trace_includes set, cpp_finish_instance writes the guard report to stderr.
  pfile->settings.trace_includes = 1;
  read_main ("main.c");
  for (const char *name : {"unguarded.h", "guarded.h", "once.h", "twice.h",
                           "twice.h", "another.h"})
    {
      ASSERT_TRUE (include (name, true));
      // guarded.h gets guard G and once.h is marked once-only. twice.h is included twice and
      // another.h last.
      if (strcmp (name, "guarded.h") == 0)
        pfile->guard_macro = cpp_lookup_identifier (pfile, "G", 1);
      if (strcmp (name, "once.h") == 0)
        mark_file_once_only (pfile, pfile->buffers->file);
      pop ();
    }
  testing::internal::CaptureStderr ();
  cpp_finish_instance (pfile, nullptr, nullptr);
  // Only another.h and unguarded.h are listed, and in name order rather than the order they were
  // included.
  EXPECT_EQ ("Multiple include guards may be useful for:\n"
             "inc/another.h\n"
             "inc/unguarded.h\n",
             testing::internal::GetCapturedStderr ());
}

TEST_F (files_test, DependenciesOfStackedFiles)
{
  struct row
  {
    int style;
    bool ignore_main;
    const char *rule;
  } rows[] = {
    {1, false, "main.o: main.c a.h\n"},
    {2, false, "main.o: main.c a.h sys/s.h\n"},
    {2, true, "main.o: a.h sys/s.h\n"},
  };
  write ("main.c", "");
  write ("a.h", "");
  write ("sys/s.h", "");
  for (const row &r : rows)
    {
      SCOPED_TRACE (r.rule);
      // Each row gets its own line map set and instance so the dependency settings do not carry
      // over. The set is allocated with calloc, so the cleanup below frees its tables and runs its
      // destructor by hand before free.
      line_map_set *own = (line_map_set *) calloc (1, sizeof (line_map_set));
      linemap_set_init (own, BUILTINS_LOCATION);
      cpp_instance *p
        = cpp_create_instance (CPP_LANG_EXT_C17, nullptr, own, nullptr);
      p->hooks.diagnostic = pfile->hooks.diagnostic;
      p->settings.deps_style = r.style;
      p->settings.deps_ignore_main_file = r.ignore_main;
      search_dir *sys = dir ("sys", 1);
      // sys (system level 1) serves as both search chains, so s.h is found as a system header.
      set_include_chains (p, sys, sys, false);
      ASSERT_TRUE (cpp_read_main_source (p, "main.c", false));
      // Each header is included twice, yet the expected rules name each one once. Style 1 leaves
      // out sys/s.h, style 2 keeps it, and deps_ignore_main_file drops main.c.
      for (int i = 0; i < 2; i++)
        {
          ASSERT_TRUE (stack_include_file (p, "a.h", 0, INCLUDE_PLAIN,
                                           read_directive_line (own)));
          pop_input_buffer (p);
          ASSERT_TRUE (stack_include_file (p, "s.h", 1, INCLUDE_PLAIN,
                                           read_directive_line (own)));
          pop_input_buffer (p);
        }
      char *text = nullptr;
      size_t size = 0;
      FILE *out = open_memstream (&text, &size);
      cpp_finish_instance (p, out, nullptr);
      // The stream is closed before TEXT is read, because open_memstream fills in the buffer and
      // size on flush or close.
      fclose (out);
      EXPECT_EQ (r.rule, std::string (text));
      free (text);
      cpp_destroy_instance (p);
      free (own->ordinary_maps.maps);
      free (own->macro_maps.maps);
      free (own->adhoc_table.entries);
      own->~line_map_set ();
      free (own);
    }
  EXPECT_TRUE (messages ().empty ());
}

int translate_calls;

// Counts each call. For "unit.h" it returns malloc'd text that replaces the file; for any other
// path it returns nullptr to decline.
char *
translate_unit (cpp_instance *, line_map_set *, location_t, const char *path)
{
  translate_calls++;
  if (strcmp (path, "unit.h") != 0)
    return nullptr;
  // Ten bytes hold the nine characters of "int unit;" and its terminating NUL.
  char *text = (char *) malloc (10);
  strcpy (text, "int unit;");
  return text;
}

TEST_F (files_test, TranslatedHeaderUnits)
{
  write ("main.c", "");
  write ("unit.h", "ignored\n");
  write ("plain.h", "plain\n");
  pfile->hooks.translate_include = translate_unit;
  translate_calls = 0;
  read_main ("main.c");
  EXPECT_EQ (0, translate_calls);

  ASSERT_TRUE (include ("unit.h"));
  EXPECT_EQ (1, translate_calls);
  // Three buffers: the main file, one below holding "\n\n", and the translated text on top.
  ASSERT_EQ (3u, depth ());
  EXPECT_EQ ("int unit;", buffer_text (pfile->buffers));
  EXPECT_EQ ('\n', *pfile->buffers->text_end);
  EXPECT_EQ ("\n\n", buffer_text (pfile->buffers->below));
  // No file was entered.
  EXPECT_STREQ ("main.c", LINEMAPS_LAST_ORDINARY_MAP (maps)->file_name);
  EXPECT_EQ (1u, maps->include_depth);
  pop ();
  pop ();
  // Including unit.h again afterwards is refused.
  EXPECT_FALSE (include ("unit.h"));

  // Ordinary files: the hook declines, or is not asked for #include_next.
  ASSERT_TRUE (include ("plain.h"));
  EXPECT_EQ (2, translate_calls);
  // When the hook declines, the file is stacked as usual and marked with header_unit -1.
  EXPECT_EQ (-1, pfile->buffers->file->header_unit);
  pop ();
  write ("next.h", "");
  ASSERT_TRUE (include ("next.h", false, INCLUDE_NEXT));
  // For #include_next the hook is not called, so the count stays at 2.
  EXPECT_EQ (2, translate_calls);
}

TEST_F (files_test, SystemHeaderLevelAndFileChanges)
{
  write ("main.c", "");
  read_main ("main.c");
  // Arguments 1,1 give sysp 2 and a rename map for main.c at that level; 1,0 give 1, and 0,1 give
  // 0.
  set_system_header_level (pfile, 1, 1);
  EXPECT_EQ (2, pfile->buffers->sysp);
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (maps);
  EXPECT_EQ (LC_RENAME, map->reason);
  EXPECT_EQ (2, map->sysp);
  EXPECT_STREQ ("main.c", map->file_name);
  set_system_header_level (pfile, 1, 0);
  EXPECT_EQ (1, pfile->buffers->sysp);
  set_system_header_level (pfile, 0, 1);
  EXPECT_EQ (0, pfile->buffers->sysp);

  change_current_file (pfile, LC_RENAME_VERBATIM, "other.c");
  map = LINEMAPS_LAST_ORDINARY_MAP (maps);
  EXPECT_STREQ ("other.c", map->file_name);
  EXPECT_EQ (1u, map->start_line);
}

TEST_F (files_test, MainFileRetrofittedAsAnInclude)
{
  write ("sys/hdr.h", "");
  search_dir *user = dir ("usr");
  search_dir *sys = dir ("sys", 1);
  set_chains ({}, {user, sys});
  read_main ("sys/hdr.h");
  // Cleared here so the check below shows that the retrofit sets guard_valid again.
  pfile->guard_valid = false;
  EXPECT_TRUE (cpp_retrofit_as_include (pfile));
  // The retrofit finds the main file's directory on the bracket chain (sys, after usr) and takes
  // its system level.
  EXPECT_EQ (sys, pfile->main_file->dir);
  EXPECT_EQ (1, pfile->buffers->sysp);
  EXPECT_TRUE (pfile->guard_valid);
  // Now #include_next from the main file continues after its directory.
  EXPECT_FALSE (include ("hdr.h", true, INCLUDE_NEXT));
  EXPECT_EQ (strings{"error: no include path in which to search for hdr.h"},
             messages ());
}

TEST_F (files_test, ClearingTheCacheSearchesAgain)
{
  write ("a.h", "");
  file_entry *file = find_source_file (pfile, "a.h", &pfile->absolute_dir, 0,
                                       LOOKUP_NORMAL, 0);
  ASSERT_TRUE (source_file_found (file));
  clear_file_cache (pfile);
  // Clearing the cache leaves file_list empty, so the second lookup opens a.h from disk again, as
  // the opened list records.
  EXPECT_EQ (nullptr, pfile->file_list);
  opened.clear ();
  file = find_source_file (pfile, "a.h", &pfile->absolute_dir, 0, LOOKUP_NORMAL,
                           0);
  EXPECT_TRUE (source_file_found (file));
  EXPECT_EQ (strings{"a.h"}, opened);
}

} // namespace
