// Reporting through the global context in process: suffixes, plural
// forms, kinds that options cannot change, pedantic warnings, notes,
// verbatim text, include chains, diagrams, set-up from the environment
// and the caret width limit.  Output goes to a temporary stream.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tovra/diagnostic.h"
#include "tovra/text-art/theme.h"
#include "tovra/text-art/types.h"
#include "utility/diagnostic-notice.h"

namespace
{

// Sets up main_dc with four option codes, writing to a temporary file;
// puts the previous context back afterwards.
class captured_context
{
public:
  // Copies the whole global context before setup so that the destructor can put it back. Setup
  // then creates four option codes, and the printer's stream is pointed at a new temporary file,
  // so all output of a test can be read back with take.
  captured_context ()
  {
    m_saved = *main_dc;
    m_saved_basename = program_basename;
    program_basename = "PROG";
    main_dc->setup (4);
    m_stream = tmpfile ();
    main_dc->printer->buffer->stream = m_stream;
  }
  ~captured_context ()
  {
    // A test may already have shut the context down; shutdown runs only while a printer is still
    // present. After that the stream is closed and the saved context and program name are
    // restored.
    if (main_dc->printer)
      main_dc->shutdown ();
    fclose (m_stream);
    *main_dc = m_saved;
    program_basename = m_saved_basename;
  }
  // One instance owns the temporary stream and the saved context, so copies are not allowed.
  captured_context (const captured_context &) = delete;
  captured_context &operator= (const captured_context &) = delete;

  // Everything written so far, and starts afresh.
  std::string
  take ()
  {
    // Flushes the printer first and then the stdio buffer, so that every byte written so far is in
    // the file before it is read from the start.
    pp_flush_unconditionally (main_dc->printer);
    fflush (m_stream);
    std::string text;
    rewind (m_stream);
    // Reads in 4096-byte chunks until fread returns 0, so text of any length is collected.
    char buf[4096];
    size_t n;
    while ((n = fread (buf, 1, sizeof buf, m_stream)) > 0)
      text.append (buf, n);
    // Empties the file and rewinds it, so the next take returns only text written after this call.
    // If truncation fails, the test aborts rather than mixing old and new output.
    if (ftruncate (fileno (m_stream), 0) != 0)
      abort ();
    rewind (m_stream);
    return text;
  }

private:
  diagnostic_context m_saved;
  const char *m_saved_basename;
  FILE *m_stream;
};

// The count selects the form: 0 and 2 take the plural, and 1 the singular.
TEST (Reporting, PluralForms)
{
  captured_context c;
  const struct
  {
    uint64_t n;
    const char *text;
  } t[] = {{0, "PROG: warning: 0 things\n"},
           {1, "PROG: warning: 1 thing\n"},
           {2, "PROG: warning: 2 things\n"}};
  for (const auto &e : t)
    {
      // A true return means the warning was emitted.
      EXPECT_TRUE (warning_n_at_loc (UNKNOWN_LOCATION, 0, e.n, "%d thing",
                                     "%d things", (int) e.n));
      EXPECT_EQ (e.text, c.take ());
    }
  // A count of 1 selects "one error", and a count of 3 selects "notes".
  error_n_at_loc (UNKNOWN_LOCATION, 1, "one error", "errors");
  inform_n_at_loc (UNKNOWN_LOCATION, 3, "one note", "notes");
  EXPECT_EQ ("PROG: error: one error\nPROG: note: notes\n", c.take ());
}

// Setting option 3 to ignored drops a warning under that option but leaves an error under it in
// place. The error is printed, counted once, and makes any_errors_reported true.
TEST (Reporting, OptionOfAnErrorHasNoEffect)
{
  captured_context c;
  main_dc->classifier.set_option_diagnostic_kind (main_dc, 3, KIND_IGNORED,
                                                  UNKNOWN_LOCATION);
  EXPECT_TRUE (emit_at_loc (KIND_ERROR, UNKNOWN_LOCATION, 3, "still here"));
  EXPECT_FALSE (emit_at_loc (KIND_WARNING, UNKNOWN_LOCATION, 3, "ignored"));
  EXPECT_EQ ("PROG: error: still here\n", c.take ());
  EXPECT_EQ (1, main_dc->kind_counts[KIND_ERROR]);
  EXPECT_TRUE (any_errors_reported ());
}

// Warnings are enabled by default. Ignoring option 1 turns off only that option, and
// inhibit_warnings then turns off option 2 as well.
TEST (Reporting, WarningEnabledAt)
{
  captured_context c;
  EXPECT_TRUE (main_dc->warning_enabled_at (UNKNOWN_LOCATION, 1));
  main_dc->classifier.set_option_diagnostic_kind (main_dc, 1, KIND_IGNORED,
                                                  UNKNOWN_LOCATION);
  EXPECT_FALSE (main_dc->warning_enabled_at (UNKNOWN_LOCATION, 1));
  EXPECT_TRUE (main_dc->warning_enabled_at (UNKNOWN_LOCATION, 2));
  main_dc->inhibit_warnings = true;
  EXPECT_FALSE (main_dc->warning_enabled_at (UNKNOWN_LOCATION, 2));
}

// While warnings are inhibited, a pedwarn is dropped even with pedantic errors on. Once warnings
// are allowed again, pedantic errors make it an error counted under KIND_ERROR, not KIND_WERROR;
// with pedantic errors off, it is a plain warning.
TEST (Reporting, PedanticWarnings)
{
  captured_context c;
  main_dc->inhibit_warnings = true;
  main_dc->pedantic_errors = true;
  EXPECT_FALSE (pedwarn_at_loc (UNKNOWN_LOCATION, 0, "dropped"));
  main_dc->inhibit_warnings = false;
  EXPECT_TRUE (pedwarn_at_loc (UNKNOWN_LOCATION, 0, "now an error"));
  main_dc->pedantic_errors = false;
  EXPECT_TRUE (pedwarn_at_loc (UNKNOWN_LOCATION, 0, "a warning"));
  EXPECT_EQ ("PROG: error: now an error\nPROG: warning: a warning\n",
             c.take ());
  EXPECT_EQ (1, main_dc->kind_counts[KIND_ERROR]);
  EXPECT_EQ (0, main_dc->kind_counts[KIND_WERROR]);
}

TEST (Reporting, NotesDroppedWhenInhibited)
{
  captured_context c;
  // With notes inhibited, a note is neither printed nor counted.
  main_dc->inhibit_notes = true;
  inform_at_loc (UNKNOWN_LOCATION, "quiet");
  EXPECT_EQ (0, main_dc->kind_counts[KIND_NOTE]);
  EXPECT_EQ ("", c.take ());
}

// A rule with both a description and a URL; each call returns a fresh strdup copy.
class fixed_rule : public diagnostic_rule
{
public:
  char *
  make_description () const override
  {
    return strdup ("rule text");
  }
  char *
  make_url () const override
  {
    return strdup ("https://example.org/r");
  }
};

// Option hook: every nonzero option is named -Wthing, and option 0 gets no name.
char *
option_name (diagnostic_context *, int option, diagnostic_kind, diagnostic_kind)
{
  return option ? strdup ("-Wthing") : nullptr;
}

// Gives every option the same URL, which shows up only when URLs are printed.
char *
option_url (diagnostic_context *, int, unsigned)
{
  return strdup ("https://example.org/o");
}

// The expected text puts the suffixes in the order CWE, rule, option. The rule without a
// description adds no suffix of its own.
TEST (Reporting, Suffixes)
{
  captured_context c;
  main_dc->show_cwe = true;
  main_dc->show_rules = true;
  main_dc->show_option_requested = true;
  main_dc->set_option_hooks (nullptr, nullptr, option_name, option_url, 0);
  diagnostic_metadata meta;
  meta.add_cwe (119);
  fixed_rule rule;
  precanned_rule no_description (nullptr, "https://example.org/x");
  meta.add_rule (rule);
  meta.add_rule (no_description);
  rich_location r (line_table, UNKNOWN_LOCATION);
  warning_meta (&r, meta, 2, "careful");
  EXPECT_EQ ("PROG: warning: careful [CWE-119] [rule text] [-Wthing]\n",
             c.take ());

  // With the BEL URL format, each suffix is wrapped in an OSC 8 hyperlink. The link is closed by
  // an empty link before the closing bracket.
  main_dc->printer->url_format = URL_FORMAT_BEL;
  warning_meta (&r, meta, 2, "linked");
  EXPECT_EQ (
    "PROG: warning: linked [\33]8;;https://cwe.mitre.org/data/definitions/"
    "119.html\aCWE-119\33]8;;\a] [\33]8;;https://example.org/r\arule "
    "text\33]8;;\a] [\33]8;;https://example.org/o\a-Wthing\33]8;;\a]\n",
    c.take ());
  // get_cwe_url returns a heap string, which is freed here.
  char *url = get_cwe_url (79);
  EXPECT_STREQ ("https://cwe.mitre.org/data/definitions/79.html", url);
  free (url);
}

TEST (Reporting, VerbatimAndAppendedNotes)
{
  captured_context c;
  // Verbatim text gets no "PROG:" prefix or kind, only a trailing newline.
  print_verbatim ("plain %s text", "verbatim");
  EXPECT_EQ ("plain verbatim text\n", c.take ());
  // An appended note is printed like a note but is not counted under KIND_NOTE.
  main_dc->append_note (UNKNOWN_LOCATION, "appended %d", 1);
  EXPECT_EQ ("PROG: note: appended 1\n", c.take ());
  EXPECT_EQ (0, main_dc->kind_counts[KIND_NOTE]);
}

// Output format whose hooks do nothing. It only claims to be machine-readable on stderr, which is
// what write_notice consults.
class stderr_format : public diagnostic_output_format
{
public:
  explicit stderr_format (diagnostic_context *c) : diagnostic_output_format (c)
  {
  }
  void
  on_begin_group () override
  {
  }
  void
  on_end_group () override
  {
  }
  void
  on_begin_diagnostic (diagnostic_info *) override
  {
  }
  void
  on_end_diagnostic (diagnostic_info *, diagnostic_kind) override
  {
  }
  void
  on_diagram (const diagram &) override
  {
  }
  bool
  is_machine_readable_on_stderr () const override
  {
    return true;
  }
};

TEST (Reporting, NoticesSilencedByMachineReadableStderr)
{
  captured_context c;
  FILE *tmp = tmpfile ();
  // File descriptor 2 is pointed at the temporary file, so notices written to stderr end up there,
  // next to the one written straight to the file.
  int saved = dup (2);
  dup2 (fileno (tmp), 2);
  // Before the format changes, a notice to stderr is written; after it, a notice to stderr is
  // withheld, while one to another stream still goes through.
  write_notice (stderr, "shown\n");
  main_dc->set_output_format (new stderr_format (main_dc));
  write_notice (stderr, "hidden\n");
  write_notice (tmp, "to another stream\n");
  // Flushed before descriptor 2 is restored, so nothing buffered reaches the real stderr.
  fflush (stderr);
  dup2 (saved, 2);
  close (saved);
  rewind (tmp);
  char buf[128] = {};
  size_t n = fread (buf, 1, sizeof buf - 1, tmp);
  fclose (tmp);
  EXPECT_EQ ("shown\nto another stream\n", std::string (buf, n));
}

size_t
round_to_itself (size_t size)
{
  return size;
}

TEST (Reporting, IncludeChain)
{
  line_map_set *saved_table = line_table;
  // The host table is static and created on the first run only, so repeated runs of the test reuse
  // it.
  static line_map_set *host;
  if (host == nullptr)
    {
      host = (line_map_set *) calloc (1, sizeof (line_map_set));
      linemap_set_init (host, BUILTINS_LOCATION);
      host->round_size_hook = round_to_itself;
    }
  line_table = host;
  {
    line_table_test ltt;
    linemap_add (line_table, LC_ENTER, false, "main.c", 1);
    linemap_line_start (line_table, 7, 100);
    linemap_add (line_table, LC_ENTER, false, "b.h", 1);
    linemap_line_start (line_table, 3, 100);
    linemap_add (line_table, LC_ENTER, false, "c.h", 1);
    linemap_line_start (line_table, 1, 100);
    location_t in_c = linemap_position_for_column (line_table, 4);
    // Declared after the line_table_test, so it is destroyed first, while the line table it
    // reports against still exists.
    captured_context c;
    error_at_loc (in_c, "deep");
    EXPECT_EQ ("In file included from b.h:3,\n                 from main.c:7:\n"
               "c.h:1: error: deep\n",
               c.take ());
    error_at_loc (in_c, "again");
    EXPECT_EQ ("c.h:1: error: again\n", c.take ());
  }
  line_table = saved_table;
}

// With text-art charset 0, a diagram prints nothing. With charset 2, the theme uses Unicode
// without emojis, and the 3x2 canvas is printed between blank lines, each row indented by two
// columns: "a" at column 0 of row 0, and "b" at column 2 of row 1.
TEST (Reporting, Diagrams)
{
  captured_context c;
  text_art::style_manager sm;
  text_art::canvas canvas (text_art::size (3, 2), sm);
  canvas.paint (text_art::coord (0, 0), text_art::styled_unichar ('a'));
  canvas.paint (text_art::coord (2, 1), text_art::styled_unichar ('b'));
  diagram d (canvas, "alt");
  set_text_art_charset (main_dc, 0);
  emit_diagram (main_dc, d);
  EXPECT_EQ ("", c.take ());
  set_text_art_charset (main_dc, 2);
  ASSERT_NE (nullptr, main_dc->theme);
  EXPECT_TRUE (main_dc->theme->uses_unicode ());
  EXPECT_FALSE (main_dc->theme->uses_emojis ());
  emit_diagram (main_dc, d);
  EXPECT_EQ ("\n  a\n    b\n\n", c.take ());
}

// Sets or, for a null value, unsets an environment variable for one scope. The destructor restores
// the old value, or unsets the variable if it had none.
struct env_setting
{
  env_setting (const char *name, const char *value) : m_name (name)
  {
    const char *old = getenv (name);
    m_had = old != nullptr;
    if (old)
      m_old = old;
    if (value)
      setenv (name, value, 1);
    else
      unsetenv (name);
  }
  ~env_setting ()
  {
    if (m_had)
      setenv (m_name, m_old.c_str (), 1);
    else
      unsetenv (m_name);
  }
  const char *m_name;
  bool m_had;
  std::string m_old;
};

// LANG is set before captured_context, because setup reads the environment. The expected values
// are: "C" gives neither Unicode nor emojis, while "C.UTF-8", "POSIX" and an unset LANG give both.
TEST (Setup, ThemeFromLang)
{
  const struct
  {
    const char *lang;
    bool unicode;
  } t[] = {{"C", false}, {"C.UTF-8", true}, {"POSIX", true}, {nullptr, true}};
  for (const auto &e : t)
    {
      env_setting lang ("LANG", e.lang);
      captured_context c;
      ASSERT_NE (nullptr, main_dc->theme);
      EXPECT_EQ (e.unicode, main_dc->theme->uses_unicode ())
        << (e.lang ? e.lang : "unset");
      EXPECT_EQ (e.unicode, main_dc->theme->uses_emojis ());
    }
}

// Only the exact lowercase values fixits-v1 and fixits-v2 select an extra output kind; a different
// version or different letter case selects none.
TEST (Setup, ExtraOutputFromEnvironment)
{
  const struct
  {
    const char *value;
    int kind;
  } t[] = {{"fixits-v1", EXTRA_OUTPUT_FIXITS_V1},
           {"fixits-v2", EXTRA_OUTPUT_FIXITS_V2},
           {"fixits-v3", EXTRA_OUTPUT_NONE},
           {"FIXITS-V1", EXTRA_OUTPUT_NONE},
           {nullptr, EXTRA_OUTPUT_NONE}};
  for (const auto &e : t)
    {
      env_setting v ("TOVRA_EXTRA_DIAGNOSTIC_OUTPUT", e.value);
      captured_context c;
      EXPECT_EQ (e.kind, main_dc->extra_output_kind);
    }
}

// On a non-terminal stream, 0 gives INT_MAX whatever COLUMNS says, 81 gives 80, and 1 gives
// INT_MAX. On a terminal, COLUMNS=100 gives 99, and COLUMNS=0 or an unset COLUMNS gives INT_MAX -
// 1.
TEST (Setup, CaretWidthLimit)
{
  captured_context c;
  // Off a terminal (the temporary stream) COLUMNS does not matter.
  {
    env_setting columns ("COLUMNS", "100");
    main_dc->set_caret_width_limit (0);
    EXPECT_EQ (INT_MAX, main_dc->caret_width_limit);
  }
  main_dc->set_caret_width_limit (81);
  EXPECT_EQ (80, main_dc->caret_width_limit);
  main_dc->set_caret_width_limit (1);
  EXPECT_EQ (INT_MAX, main_dc->caret_width_limit);

  // A pseudo-terminal gives a stream that is a terminal. Without one, the rest of the test is
  // skipped.
  int master = posix_openpt (O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt (master) != 0 || unlockpt (master) != 0)
    GTEST_SKIP () << "no pseudo-terminal";
  FILE *tty = fopen (ptsname (master), "w");
  ASSERT_NE (nullptr, tty);
  // The captured stream is saved and put back afterwards, so the destructor closes the temporary
  // file and not the terminal.
  FILE *saved = main_dc->printer->buffer->stream;
  main_dc->printer->buffer->stream = tty;
  {
    env_setting columns ("COLUMNS", "100");
    main_dc->set_caret_width_limit (0);
    EXPECT_EQ (99, main_dc->caret_width_limit);
  }
  {
    env_setting columns ("COLUMNS", "0");
    main_dc->set_caret_width_limit (0);
    EXPECT_EQ (INT_MAX - 1, main_dc->caret_width_limit);
  }
  {
    env_setting columns ("COLUMNS", nullptr);
    main_dc->set_caret_width_limit (0);
    EXPECT_EQ (INT_MAX - 1, main_dc->caret_width_limit);
  }
  main_dc->printer->buffer->stream = saved;
  fclose (tty);
  close (master);
}

TEST (Reporting, ParseableFixitsAfterTheDiagnostic)
{
  // Set before the context is set up, so extra fix-it output is active. A diagnostic with no
  // fix-its adds no lines.
  env_setting v ("TOVRA_EXTRA_DIAGNOSTIC_OUTPUT", "fixits-v1");
  captured_context c;
  rich_location r (line_table, UNKNOWN_LOCATION);
  error_at (&r, "no fix-its");
  EXPECT_EQ ("PROG: error: no fix-its\n", c.take ());
}

} // namespace
