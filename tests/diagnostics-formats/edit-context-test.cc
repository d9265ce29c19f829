// The edit context: fix-it hints applied to copies of source lines, column
// mapping after earlier edits, the invalid state, and unified diffs byte
// for byte; every diff is applied with patch(1) and must give the edited
// content.  Random sets of valid hints, on small files and on files longer
// than the file cache's hundred line records, are checked the same way (and
// with git apply) against the edited text computed here apart from the edit
// context.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support.h"
#include "tovra/diagnostic.h"
#include "tovra/edit-context.h"
#include "tovra/pretty-print.h"

namespace
{

size_t
round_to_itself (size_t size)
{
  return size;
}

void
ensure_line_table ()
{
  if (line_table == nullptr)
    {
      static line_map_set *host;
      host = (line_map_set *) calloc (1, sizeof (line_map_set));
      linemap_set_init (host, BUILTINS_LOCATION);
      host->round_size_hook = round_to_itself;
      line_table = host;
    }
}

// What patch(1) made of a diff.
struct patch_outcome
{
  int status;
  std::string log;
  std::string text;
};

// Runs ARGV (its program searched in PATH) with standard input from the
// file INPUT and both outputs into the file LOG; gives the exit status, or
// -1.  The program is started directly, without a shell: the random edit
// sets run it many times.
int
run_program (const char *const argv[], const std::string &input,
             const std::string &log)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init (&actions);
  posix_spawn_file_actions_addopen (&actions, 0, input.c_str (), O_RDONLY, 0);
  posix_spawn_file_actions_addopen (&actions, 1, log.c_str (),
                                    O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2 (&actions, 1, 2);
  pid_t pid;
  int status;
  int result;
  if (posix_spawnp (&pid, argv[0], &actions, nullptr,
                    const_cast<char *const *> (argv), environ)
        != 0
      || waitpid (pid, &status, 0) != pid || !WIFEXITED (status))
    result = -1;
  else
    result = WEXITSTATUS (status);
  posix_spawn_file_actions_destroy (&actions);
  return result;
}

// Applies DIFF (without file names) with patch(1) to a copy of ORIGINAL in
// DIR.  No fuzz is allowed, so that a hunk must match where it says.
patch_outcome
apply_with_patch (const fmt_test::temp_dir &dir, const std::string &original,
                  const std::string &diff)
{
  std::string copy = dir.write ("copy", original);
  std::string patch_file = dir.write ("change.diff", diff);
  std::string out = dir.path () + "/patched";
  std::string log = dir.path () + "/patch.log";
  const char *argv[]
    = {"patch", "-F", "0", "-o", out.c_str (), copy.c_str (), nullptr};
  patch_outcome r;
  r.status = run_program (argv, patch_file, log);
  r.log = fmt_test::read_file (log);
  r.text = fmt_test::read_file (out);
  return r;
}

// The same with git apply, which checks the markers of a missing final
// newline and the line counts of hunk headers strictly.  The diff gets the
// file-name header git needs; the copy is patched in place.
patch_outcome
apply_with_git (const fmt_test::temp_dir &dir, const std::string &original,
                const std::string &diff)
{
  std::string copy = dir.write ("git-copy", original);
  std::string patch_file
    = dir.write ("git.diff", "--- a/git-copy\n+++ b/git-copy\n" + diff);
  std::string log = dir.path () + "/git.log";
  const char *argv[]
    = {"git", "-C", dir.path ().c_str (), "apply", "git.diff", nullptr};
  patch_outcome r;
  r.status = run_program (argv, "/dev/null", log);
  r.log = fmt_test::read_file (log);
  r.text = fmt_test::read_file (copy);
  return r;
}

bool
git_installed ()
{
  static const bool installed
    = fmt_test::run ("command -v git >/dev/null 2>&1") == 0;
  return installed;
}

// One hint in the columns of the unedited line: an insertion before FROM
// when NEXT equals FROM, else columns FROM up to (not including) NEXT
// replaced by TEXT, or removed when TEXT is empty.
struct hint
{
  int line, from, next;
  std::string text;
};

// A source file entered into a fresh line table, a file cache and an edit
// context on it.
class edited_source
{
public:
  explicit edited_source (const std::string &content,
                          const char *name = "src.c")
  {
    ensure_line_table ();
    m_path = m_dir.write (name, content);
    m_ltt = new line_table_test ();
    m_map = linemap_add (line_table, LC_ENTER, false, m_path.c_str (), 1);
    int lines = 1;
    for (char c : content)
      lines += c == '\n';
    for (int i = 1; i <= lines + 1; i++)
      linemap_line_start (line_table, (linenum_type) i, 250);
    m_cache = new file_cache ();
    m_ec = new edit_context (*m_cache);
  }
  ~edited_source ()
  {
    delete m_ec;
    delete m_cache;
    delete m_ltt;
  }
  edited_source (const edited_source &) = delete;
  edited_source &operator= (const edited_source &) = delete;

  location_t
  at (int line, int column)
  {
    return linemap_position_for_line_and_column (
      line_table, m_map, (linenum_type) line, (unsigned) column);
  }
  location_t
  range (int line, int from, int to)
  {
    return make_location (at (line, from), at (line, from), at (line, to));
  }
  edit_context &
  ec ()
  {
    return *m_ec;
  }
  const char *
  path () const
  {
    return m_path.c_str ();
  }
  const fmt_test::temp_dir &
  dir () const
  {
    return m_dir;
  }

  // Each call runs one diagnostic's hints through the edit context.
  void
  insert_before (int line, int col, const char *text)
  {
    rich_location r (line_table, at (line, col));
    r.fixit_insert_before (text);
    m_ec->add_fixits (&r);
  }
  void
  insert_after (int line, int from, int to, const char *text)
  {
    rich_location r (line_table, range (line, from, to));
    r.fixit_insert_after (text);
    m_ec->add_fixits (&r);
  }
  void
  replace (int line, int from, int to, const char *text)
  {
    rich_location r (line_table, at (line, from));
    r.fixit_replace_at (range (line, from, to), text);
    m_ec->add_fixits (&r);
  }
  void
  remove (int line, int from, int to)
  {
    rich_location r (line_table, at (line, from));
    r.fixit_remove_at (range (line, from, to));
    m_ec->add_fixits (&r);
  }

  // HINTS as the hints of one diagnostic, in one rich location (which
  // merges abutting ones); gives the number of hints it holds.
  unsigned
  apply_together (const std::vector<hint> &hints)
  {
    rich_location r (line_table, at (hints[0].line, hints[0].from));
    for (const hint &h : hints)
      if (h.from == h.next)
        r.fixit_insert_before_at (at (h.line, h.from), h.text.c_str ());
      else if (h.text.empty ())
        r.fixit_remove_at (range (h.line, h.from, h.next - 1));
      else
        r.fixit_replace_at (range (h.line, h.from, h.next - 1),
                            h.text.c_str ());
    m_ec->add_fixits (&r);
    return r.get_num_fixit_hints ();
  }
  void
  apply (const hint &h)
  {
    apply_together ({h});
  }

  std::string
  content ()
  {
    char *c = m_ec->get_content (path ());
    if (!c)
      return "<null>";
    std::string s = c;
    free (c);
    return s;
  }
  std::string
  line (int n)
  {
    std::string all = content ();
    size_t pos = 0;
    for (int i = 1; i < n; i++)
      pos = all.find ('\n', pos) + 1;
    return all.substr (pos, all.find ('\n', pos) - pos);
  }
  std::string
  diff (bool show_filenames = false)
  {
    char *d = m_ec->generate_diff (show_filenames);
    if (!d)
      return "<null>";
    std::string s = d;
    free (d);
    return s;
  }

  // Applies the diff (without file names) to a copy of the file with
  // patch(1) and compares the result with the edited content.
  void
  expect_diff_applies ()
  {
    patch_outcome r
      = apply_with_patch (m_dir, fmt_test::read_file (m_path), diff ());
    EXPECT_EQ (0, r.status) << r.log;
    EXPECT_EQ (std::string::npos, r.log.find ("offset")) << r.log;
    EXPECT_EQ (content (), r.text);
    if (git_installed ())
      {
        r = apply_with_git (m_dir, fmt_test::read_file (m_path), diff ());
        EXPECT_EQ (0, r.status) << r.log;
        EXPECT_EQ (content (), r.text);
      }
  }

private:
  fmt_test::temp_dir m_dir;
  std::string m_path;
  line_table_test *m_ltt;
  const ordinary_line_map *m_map;
  file_cache *m_cache;
  edit_context *m_ec;
};

const char one_liner[] = "One-liner file\n";

TEST (EditContext, OneLinerColumnValidation)
{
  static const struct
  {
    const char *what;
    int from, to; // to == 0: insert before FROM
    const char *text;
    const char *expected; // null: the edit context becomes invalid
  } cases[] = {
    {"insert at the end", 15, 0, " change", "One-liner file change\n"},
    {"insert past the end", 16, 0, " change", nullptr},
    {"replace the last word", 11, 14, "change", "One-liner change\n"},
    {"replace past the end", 11, 15, "change", nullptr},
    {"remove the first word", 1, 10, "", "file\n"},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      edited_source s (one_liner);
      if (c.to == 0)
        s.insert_before (1, c.from, c.text);
      else
        s.replace (1, c.from, c.to, c.text);
      if (c.expected)
        {
          EXPECT_TRUE (s.ec ().valid_p ());
          EXPECT_EQ (c.expected, s.content ());
          s.expect_diff_applies ();
        }
      else
        {
          EXPECT_FALSE (s.ec ().valid_p ());
          EXPECT_EQ ("<null>", s.content ());
          EXPECT_EQ ("<null>", s.diff ());
          // Printing into a printer writes nothing.
          pretty_printer pp;
          s.ec ().print_diff (&pp, true);
          EXPECT_STREQ ("", pp_formatted_text (&pp));
        }
    }
}

TEST (EditContext, UnreadableLinesAndFilesMakeItInvalid)
{
  {
    edited_source s (one_liner);
    s.insert_before (2, 1, "x");
    EXPECT_FALSE (s.ec ().valid_p ());
  }
  {
    edited_source s (one_liner);
    location_t loc = s.at (1, 1);
    // Removing the file makes its lines unreadable.
    unlink (s.path ());
    rich_location r (line_table, loc);
    r.fixit_insert_before ("x");
    s.ec ().add_fixits (&r);
    EXPECT_FALSE (s.ec ().valid_p ());
  }
}

const char before_after[] = "/* before */\nfoo = bar.field;\n/* after */\n";

TEST (EditContext, InsertionMapsColumns)
{
  edited_source s (before_after);
  s.insert_before (2, 7, "/* inserted */");
  EXPECT_EQ ("foo = /* inserted */bar.field;", s.line (2));
  static const struct
  {
    int line, column, expected;
  } cols[] = {{1, 100, 100}, {3, 100, 100}, {2, 1, 1},
              {2, 6, 6},     {2, 7, 21},    {2, 8, 22}};
  for (const auto &c : cols)
    EXPECT_EQ (c.expected,
               s.ec ().get_effective_column (s.path (), c.line, c.column))
      << c.line << ":" << c.column;
  EXPECT_EQ ("@@ -1,3 +1,3 @@\n"
             " /* before */\n"
             "-foo = bar.field;\n"
             "+foo = /* inserted */bar.field;\n"
             " /* after */\n",
             s.diff ());
  s.expect_diff_applies ();
  // With file names, both header lines carry the same name.
  std::string named = s.diff (true);
  std::string header
    = std::string ("--- ") + s.path () + "\n+++ " + s.path () + "\n";
  EXPECT_EQ (header + s.diff (), named);
}

TEST (EditContext, SingleEditsOnOneLine)
{
  static const struct
  {
    const char *what;
    int kind; // 0 insert after [from, to], 1 replace, 2 remove
    int from, to;
    const char *text;
    const char *line2;
    int map_from, map_to; // (2, map_from) maps to map_to; 0: not checked
  } cases[] = {
    {"insert after a range", 0, 11, 15, "/* inserted */",
     "foo = bar.field/* inserted */;", 0, 0},
    {"insert after the last column", 0, 16, 16, "/* inserted */",
     "foo = bar.field;/* inserted */", 0, 0},
    {"replace with a longer text", 1, 11, 15, "m_field", "foo = bar.m_field;",
     16, 18},
    {"remove", 2, 10, 15, "", "foo = bar;", 16, 10},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      edited_source s (before_after);
      if (c.kind == 0)
        s.insert_after (2, c.from, c.to, c.text);
      else if (c.kind == 1)
        s.replace (2, c.from, c.to, c.text);
      else
        s.remove (2, c.from, c.to);
      EXPECT_TRUE (s.ec ().valid_p ());
      EXPECT_EQ (c.line2, s.line (2));
      if (c.map_from)
        {
          EXPECT_EQ (c.map_to,
                     s.ec ().get_effective_column (s.path (), 2, c.map_from));
        }
      s.expect_diff_applies ();
    }
}

TEST (EditContext, ShorteningReplacementsMapColumns)
{
  {
    edited_source s ("/* before */\nfoo = bar.m_field;\n/* after */\n");
    s.replace (2, 11, 17, "field");
    EXPECT_EQ ("foo = bar.field;", s.line (2));
    EXPECT_EQ (16, s.ec ().get_effective_column (s.path (), 2, 18));
    s.expect_diff_applies ();
  }
  {
    edited_source s ("/* before */\nfoo = bar.m_field;\n/* after */\n");
    s.remove (2, 10, 17);
    EXPECT_EQ ("foo = bar;", s.line (2));
    EXPECT_EQ (10, s.ec ().get_effective_column (s.path (), 2, 18));
    s.expect_diff_applies ();
  }
}

TEST (EditContext, LaterHintsUseColumnsOfTheUneditedLine)
{
  edited_source s (before_after);
  s.insert_before (2, 7, "/* alpha */");
  EXPECT_EQ (18, s.ec ().get_effective_column (s.path (), 2, 7));
  EXPECT_EQ (27, s.ec ().get_effective_column (s.path (), 2, 16));
  s.insert_before (2, 17, "/* beta */");
  s.replace (2, 7, 9, "pub");
  s.replace (2, 11, 15, "meadow");
  EXPECT_TRUE (s.ec ().valid_p ());
  EXPECT_EQ ("foo = /* alpha */pub.meadow;/* beta */", s.line (2));
  s.expect_diff_applies ();
}

TEST (EditContext, EitherOrderOfApplication)
{
  for (int order = 0; order < 2; order++)
    {
      edited_source s ("/* before */\nbar    : 1,\n/* after */\n");
      if (order == 0)
        {
          s.replace (2, 1, 3, ".");
          EXPECT_EQ (6, s.ec ().get_effective_column (s.path (), 2, 8));
          EXPECT_EQ (9, s.ec ().get_effective_column (s.path (), 2, 11));
          s.replace (2, 8, 8, "bar =");
        }
      else
        {
          s.replace (2, 8, 8, "bar =");
          s.replace (2, 1, 3, ".");
        }
      EXPECT_EQ (".    bar = 1,", s.line (2));
      s.expect_diff_applies ();
    }
}

TEST (EditContext, InsertedLine)
{
  edited_source s (
    "    case 'a':\n      x = a;\n    case 'b':\n      x = b;\n");
  s.insert_before (3, 1, "      break;\n");
  EXPECT_EQ ("    case 'a':\n      x = a;\n      break;\n    case 'b':\n"
             "      x = b;\n",
             s.content ());
  EXPECT_EQ ("@@ -1,4 +1,5 @@\n"
             "     case 'a':\n"
             "       x = a;\n"
             "+      break;\n"
             "     case 'b':\n"
             "       x = b;\n",
             s.diff ());
  s.expect_diff_applies ();
}

TEST (EditContext, NewlineInsideAReplacementIsRefused)
{
  edited_source s (before_after);
  rich_location r (line_table, s.at (2, 1));
  r.fixit_replace_at (s.range (2, 1, 3), "a\nb");
  s.ec ().add_fixits (&r);
  EXPECT_FALSE (s.ec ().valid_p ());
  EXPECT_EQ ("<null>", s.diff ());
}

TEST (EditContext, ReversedMappedColumnsFail)
{
  // The first hint removes columns 5 to 10 (6 bytes); a later hint on
  // columns 3 to 6 keeps its start but its end moves 6 columns back, before
  // the start.
  edited_source s ("0123456789abcdef\n");
  s.remove (1, 5, 10);
  EXPECT_TRUE (s.ec ().valid_p ());
  s.replace (1, 3, 6, "x");
  EXPECT_FALSE (s.ec ().valid_p ());
  EXPECT_EQ ("<null>", s.content ());
}

TEST (EditContext, MultipleHunks)
{
  std::string text;
  for (int i = 1; i <= 1000; i++)
    text += "line " + std::to_string (i) + "\n";
  edited_source s (text);
  for (int line : {2, 3, 4, 150, 151, 153})
    s.insert_before (line, 1, "CHANGED: ");
  s.insert_before (5, 1, "INSERTED\n");
  EXPECT_EQ ("@@ -1,7 +1,8 @@\n"
             " line 1\n"
             "-line 2\n"
             "-line 3\n"
             "-line 4\n"
             "+CHANGED: line 2\n"
             "+CHANGED: line 3\n"
             "+CHANGED: line 4\n"
             "+INSERTED\n"
             " line 5\n"
             " line 6\n"
             " line 7\n"
             "@@ -147,10 +148,10 @@\n"
             " line 147\n"
             " line 148\n"
             " line 149\n"
             "-line 150\n"
             "-line 151\n"
             "+CHANGED: line 150\n"
             "+CHANGED: line 151\n"
             " line 152\n"
             "-line 153\n"
             "+CHANGED: line 153\n"
             " line 154\n"
             " line 155\n"
             " line 156\n",
             s.diff ());
  s.expect_diff_applies ();
}

TEST (EditContext, ContentOfUneditedFiles)
{
  static const char *const texts[]
    = {"", "no final newline", "two\nlines without\n", "a\n\nblank line\n"};
  for (const char *t : texts)
    {
      edited_source s (t);
      EXPECT_EQ (t, s.content ()) << t;
      EXPECT_EQ ("", s.diff ());
    }
}

// DIFF with each '~' standing for the marker line that follows a last line
// without a final newline.
std::string
with_markers (const char *diff)
{
  std::string out;
  for (const char *p = diff; *p; p++)
    out += *p == '~' ? "\\ No newline at end of file\n" : std::string (1, *p);
  return out;
}

// In a file without a final newline, every diff line that shows the last
// line (removed, added or as context) is followed by the marker line, and
// patch(1) takes the diff and leaves the file without a final newline.
TEST (EditContext, FileWithoutFinalNewline)
{
  struct insertion
  {
    int line, column;
    const char *text;
  };
  static const struct
  {
    const char *what;
    const char *text;
    std::vector<insertion> insertions;
    const char *expected_diff; // '~' stands for the marker line
  } cases[] = {
    {"edit of the last line",
     "first\nlast",
     {{2, 4, "!"}},
     "@@ -1,2 +1,2 @@\n first\n-last\n~+las!t\n~"},
    {"the only line",
     "only",
     {{1, 1, "!"}},
     "@@ -1,1 +1,1 @@\n-only\n~+!only\n~"},
    {"last line as context",
     "a\nb\nc\nd",
     {{1, 2, "!"}},
     "@@ -1,4 +1,4 @@\n-a\n+a!\n b\n c\n d\n~"},
    {"line inserted before the last line",
     "a\nb\nc",
     {{3, 1, "new\n"}},
     "@@ -1,3 +1,4 @@\n a\n b\n+new\n c\n~"},
    {"hunk ending before the last line",
     "1\n2\n3\n4\n5\n6\n7\n8\n9",
     {{1, 1, "!"}},
     "@@ -1,4 +1,4 @@\n-1\n+!1\n 2\n 3\n 4\n"},
    {"two hunks, the second at the end",
     "1\n2\n3\n4\n5\n6\n7\n8\n9",
     {{1, 1, "!"}, {9, 2, "!"}},
     "@@ -1,4 +1,4 @@\n-1\n+!1\n 2\n 3\n 4\n"
     "@@ -6,4 +6,4 @@\n 6\n 7\n 8\n-9\n~+9!\n~"},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      edited_source s (c.text);
      for (const insertion &i : c.insertions)
        s.insert_before (i.line, i.column, i.text);
      EXPECT_EQ (with_markers (c.expected_diff), s.diff ());
      std::string content = s.content ();
      ASSERT_FALSE (content.empty ());
      EXPECT_NE ('\n', content.back ());
      s.expect_diff_applies ();
    }
}

// Edits that meet at one place of the unedited line, lines that only
// received inserted lines next to edited ones, a line split by an inserted
// line feed, and the last line of a file without a final newline emptied:
// the edited text and the diff are as below, and patch(1) applies the diff.
TEST (EditContext, EditsThatMeetOrEmptyALine)
{
  const char *const six = "a\nb\nc\nd\ne\nf\n";
  static const struct
  {
    const char *what;
    const char *text;
    std::vector<hint> hints;
    const char *content;
    const char *diff; // '~' stands for the marker of a missing final newline
  } cases[] = {
    {"inserted line before a line whose next line is edited",
     six,
     {{2, 1, 1, "X\n"}, {3, 1, 2, ""}},
     "a\nX\nb\n\nd\ne\nf\n",
     "@@ -1,6 +1,7 @@\n a\n+X\n b\n-c\n+\n d\n e\n f\n"},
    {"inserted lines between edited lines",
     six,
     {{2, 1, 2, "B"}, {3, 1, 1, "X\n"}, {4, 1, 2, "D"}},
     "a\nB\nX\nc\nD\ne\nf\n",
     "@@ -1,6 +1,7 @@\n a\n-b\n+B\n+X\n c\n-d\n+D\n e\n f\n"},
    {"last line emptied, no final newline",
     "a\nb",
     {{2, 1, 2, ""}},
     "a\n",
     "@@ -1,2 +1,1 @@\n a\n-b\n~"},
    {"only line emptied, no final newline",
     "b",
     {{1, 1, 2, ""}},
     "",
     "@@ -1,1 +0,0 @@\n-b\n~"},
    {"last line emptied after an inserted line, no final newline",
     "a\nb",
     {{2, 1, 1, "X\n"}, {2, 1, 2, ""}},
     "a\nX\n",
     "@@ -1,2 +1,2 @@\n a\n-b\n~+X\n"},
    {"insertion, then removal of the column before it",
     "abc\n",
     {{1, 2, 2, "XY"}, {1, 1, 2, ""}},
     "XYbc\n",
     "@@ -1,1 +1,1 @@\n-abc\n+XYbc\n"},
    {"removal, then insertion after it",
     "abc\n",
     {{1, 1, 2, ""}, {1, 2, 2, "XY"}},
     "XYbc\n",
     "@@ -1,1 +1,1 @@\n-abc\n+XYbc\n"},
    {"removal, then insertion where it began",
     "abcd\n",
     {{1, 3, 4, ""}, {1, 3, 3, "X"}},
     "abXd\n",
     "@@ -1,1 +1,1 @@\n-abcd\n+abXd\n"},
    {"replacement, then insertion where it began",
     "abcd\n",
     {{1, 3, 4, "Q"}, {1, 3, 3, "X"}},
     "abXQd\n",
     "@@ -1,1 +1,1 @@\n-abcd\n+abXQd\n"},
    {"removal, then removal of the columns before it",
     "abcdef\n",
     {{1, 2, 4, ""}, {1, 1, 2, ""}},
     "def\n",
     "@@ -1,1 +1,1 @@\n-abcdef\n+def\n"},
    {"insertions on both sides of an earlier removal",
     "abcdef\n",
     {{1, 3, 5, ""}, {1, 5, 5, "Y"}, {1, 3, 3, "X"}},
     "abXYef\n",
     "@@ -1,1 +1,1 @@\n-abcdef\n+abXYef\n"},
    {"two insertions at one column in the order applied, then a replacement",
     "abc\n",
     {{1, 2, 2, "X"}, {1, 2, 2, "Y"}, {1, 2, 3, "Q"}},
     "aXYQc\n",
     "@@ -1,1 +1,1 @@\n-abc\n+aXYQc\n"},
    {"line feed inserted at the start of a line",
     "abc\n",
     {{1, 1, 1, "\n"}},
     "\nabc\n",
     "@@ -1,1 +1,2 @@\n-abc\n+\n+abc\n"},
    {"line feed inserted into an emptied last line, no final newline",
     "a\nb",
     {{2, 1, 2, ""}, {2, 1, 1, "\n"}},
     "a\n\n",
     "@@ -1,2 +1,2 @@\n a\n-b\n~+\n"},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      edited_source s (c.text);
      for (const hint &h : c.hints)
        s.apply (h);
      ASSERT_TRUE (s.ec ().valid_p ());
      EXPECT_EQ (c.content, s.content ());
      EXPECT_EQ (with_markers (c.diff), s.diff ());
      s.expect_diff_applies ();
    }
}

/* Random edit sets: any valid set of hints gives a diff that patch(1)
   applies to the file, and the text it makes is the edited text.  */

// A file and a valid set of hints on it.
struct random_case
{
  std::vector<std::string> lines;
  bool final_newline;
  std::vector<hint> hints; // in the order applied
  // TOGETHER[i]: hint i is one of the hints of the diagnostic of hint i - 1
  // (in its rich location, which merges it into that hint when they abut);
  // otherwise it is a diagnostic of its own.
  std::vector<bool> together;

  std::string
  text () const
  {
    std::string t;
    for (size_t i = 0; i < lines.size (); i++)
      {
        t += lines[i];
        if (i + 1 < lines.size () || final_newline)
          t += '\n';
      }
    return t;
  }
};

bool
whole_line_p (const hint &h)
{
  return h.text.size () > 1 && h.text.back () == '\n';
}

// The edited text, computed from the hints in the columns of the unedited
// lines: whole lines go before their line; at each place of a line come the
// insertions there in the order applied, then the text of the range that
// begins there; the columns of ranges are dropped.
std::string
edited_text (const random_case &c)
{
  std::string out;
  for (size_t i = 0; i < c.lines.size (); i++)
    {
      int line = (int) i + 1;
      const std::string &old = c.lines[i];
      std::vector<bool> dropped (old.size () + 2, false);
      for (const hint &h : c.hints)
        if (h.line == line)
          for (int col = h.from; col < h.next; col++)
            dropped[(size_t) col] = true;
      for (const hint &h : c.hints)
        if (h.line == line && whole_line_p (h))
          out += h.text;
      for (int col = 1; col <= (int) old.size () + 1; col++)
        {
          const hint *range = nullptr;
          for (const hint &h : c.hints)
            if (h.line == line && h.from == col && !whole_line_p (h))
              {
                if (h.from == h.next)
                  out += h.text;
                else
                  range = &h;
              }
          if (range)
            out += range->text;
          if (col <= (int) old.size () && !dropped[(size_t) col])
            out += old[(size_t) col - 1];
        }
      if (i + 1 < c.lines.size () || c.final_newline)
        out += '\n';
    }
  return out;
}

// H may join the set: ranges do not overlap, and no insertion lies
// strictly inside a range (it may touch either end).
bool
fits (const std::vector<hint> &hints, const hint &h)
{
  for (const hint &o : hints)
    {
      if (o.line != h.line || whole_line_p (o))
        continue;
      bool h_range = h.from < h.next, o_range = o.from < o.next;
      if (h_range && o_range && h.from < o.next && o.from < h.next)
        return false;
      if (h_range && !o_range && h.from < o.from && o.from < h.next)
        return false;
      if (!h_range && o_range && o.from < h.from && h.from < o.next)
        return false;
    }
  return true;
}

// Runs C's hints through S's edit context, one rich location for each
// diagnostic.
void
apply_hints (edited_source &s, const random_case &c)
{
  for (size_t i = 0; i < c.hints.size ();)
    {
      std::vector<hint> diagnostic = {c.hints[i++]};
      while (i < c.hints.size () && c.together[i])
        diagnostic.push_back (c.hints[i++]);
      s.apply_together (diagnostic);
    }
}

// Small files of up to six lines, and one time in four a file of 96 to 220
// lines, half of them without a final newline, whose hints go mostly to its
// last five lines (so that diffs end at the file's end after lines far
// before it were read).  Hints sometimes share a diagnostic, and then often
// abut the one before, so that the rich location merges them.
random_case
make_random_case (std::mt19937 &rng)
{
  auto pick = [&] (int n) { return (int) (rng () % (uint32_t) n); };
  auto letters = [&] (const char *alphabet, int max_len) {
    std::string t;
    for (int n = pick (max_len + 1); n > 0; n--)
      t += alphabet[pick ((int) strlen (alphabet))];
    return t;
  };
  random_case c;
  bool long_file = pick (4) == 0;
  c.final_newline = long_file ? pick (2) != 0 : pick (3) != 0;
  for (int n = long_file ? 96 + pick (125) : 1 + pick (6); n > 0; n--)
    c.lines.push_back (letters ("abcdef", 5));
  // Without a final newline the last line holds something, or the file
  // would be one with a final newline and a line fewer.
  if (!c.final_newline && c.lines.back ().empty ())
    c.lines.back () = "z";
  int wanted = 1 + pick (5);
  for (int attempt = 0; attempt < 50 && (int) c.hints.size () < wanted;
       attempt++)
    {
      hint h;
      int count = (int) c.lines.size ();
      h.line = long_file && pick (4) != 0 ? count - pick (5) : 1 + pick (count);
      int len = (int) c.lines[(size_t) h.line - 1].size ();
      switch (pick (8))
        {
        case 0: // a whole line
          h.from = h.next = 1;
          h.text = "L" + letters ("XYZ", 2) + "\n";
          break;
        case 1: // a lone line feed, which splits the line
          h.from = h.next = 1;
          h.text = "\n";
          break;
        case 2:
        case 3:
        case 4: // an insertion
          h.from = h.next = 1 + pick (len + 1);
          h.text = letters ("XYZ", 3);
          break;
        default: // a replacement or a removal
          if (len == 0)
            continue;
          h.from = 1 + pick (len);
          h.next = h.from + 1 + pick (len + 1 - h.from);
          h.text = letters ("PQR", 3);
          break;
        }
      // Texts ending in a line feed insert whole lines; one merged into the
      // hint before it would carry that hint's text into the inserted line,
      // which the edited text above does not model.
      bool together = false;
      if (!c.hints.empty () && (h.text.empty () || h.text.back () != '\n'))
        switch (pick (6))
          {
          case 0:
          case 1:
            {
              // Abutting the hint before, in its diagnostic.
              const hint &prev = c.hints.back ();
              if (!prev.text.empty () && prev.text.back () == '\n')
                break;
              int prev_len = (int) c.lines[(size_t) prev.line - 1].size ();
              bool range = h.from < h.next && prev.next <= prev_len;
              h.line = prev.line;
              h.from = prev.next;
              h.next
                = range ? h.from + 1 + pick (prev_len + 1 - h.from) : h.from;
              together = true;
              break;
            }
          case 2:
            together = true;
            break;
          }
      if (fits (c.hints, h))
        {
          c.hints.push_back (h);
          c.together.push_back (together);
        }
    }
  return c;
}

std::string
describe (const random_case &c)
{
  std::ostringstream d;
  d << "file: \"";
  for (char ch : c.text ())
    d << (ch == '\n' ? std::string ("\\n") : std::string (1, ch));
  d << "\"\nhints (line, from, next, text) in the order applied, \"+\" for "
       "one in the diagnostic of the hint before:\n";
  for (size_t i = 0; i < c.hints.size (); i++)
    {
      const hint &h = c.hints[i];
      d << (c.together[i] ? "+ " : "  ") << h.line << ", " << h.from << ", "
        << h.next << ", \"";
      for (char ch : h.text)
        d << (ch == '\n' ? std::string ("\\n") : std::string (1, ch));
      d << "\"\n";
    }
  return d.str ();
}

unsigned long
number_from_environment (const char *name, unsigned long fallback)
{
  const char *v = getenv (name);
  return v && *v ? strtoul (v, nullptr, 0) : fallback;
}

// "l1" to "lCOUNT", one a line.
std::vector<std::string>
numbered_lines (int count)
{
  std::vector<std::string> lines;
  for (int i = 1; i <= count; i++)
    lines.push_back ("l" + std::to_string (i));
  return lines;
}

// Files longer than the hundred line records the file cache keeps, with and
// without a final newline, after lines far before the end were read: the
// diff ends as the file does (patch(1) takes it), and the edited text is
// the same before and after the diff.
TEST (EditContext, LongFilesEndAsTheyDo)
{
  static const struct
  {
    const char *what;
    int lines;
    bool final_newline;
    std::vector<hint> hints;
    const char *diff; // '~' stands for the marker of a missing final newline
  } cases[] = {
    {"line inserted before the last of 101, no final newline",
     101,
     false,
     {{101, 1, 1, "X\n"}},
     "@@ -98,4 +98,5 @@\n l98\n l99\n l100\n+X\n l101\n~"},
    {"line inserted before the last of 101",
     101,
     true,
     {{101, 1, 1, "X\n"}},
     "@@ -98,4 +98,5 @@\n l98\n l99\n l100\n+X\n l101\n"},
    {"last of 101 lines emptied, no final newline",
     101,
     false,
     {{101, 1, 5, ""}},
     "@@ -98,4 +98,3 @@\n l98\n l99\n l100\n-l101\n~"},
    {"last of 101 lines emptied",
     101,
     true,
     {{101, 1, 5, ""}},
     "@@ -98,4 +98,4 @@\n l98\n l99\n l100\n-l101\n+\n"},
    {"a byte of line 37 of 102 removed, no final newline",
     102,
     false,
     {{37, 2, 3, ""}},
     "@@ -34,7 +34,7 @@\n l34\n l35\n l36\n-l37\n+l7\n l38\n l39\n l40\n"},
    {"a byte of line 37 of 102 removed",
     102,
     true,
     {{37, 2, 3, ""}},
     "@@ -34,7 +34,7 @@\n l34\n l35\n l36\n-l37\n+l7\n l38\n l39\n l40\n"},
    {"lines 37 and 102 of 102 changed, no final newline",
     102,
     false,
     {{37, 2, 3, ""}, {102, 5, 5, "!"}},
     "@@ -34,7 +34,7 @@\n l34\n l35\n l36\n-l37\n+l7\n l38\n l39\n l40\n"
     "@@ -99,4 +99,4 @@\n l99\n l100\n l101\n-l102\n~+l102!\n~"},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      random_case rc;
      rc.lines = numbered_lines (c.lines);
      rc.final_newline = c.final_newline;
      rc.hints = c.hints;
      rc.together.assign (c.hints.size (), false);
      edited_source s (rc.text ());
      apply_hints (s, rc);
      ASSERT_TRUE (s.ec ().valid_p ());
      std::string before = s.content ();
      EXPECT_EQ (edited_text (rc), before);
      EXPECT_EQ (with_markers (c.diff), s.diff ());
      EXPECT_EQ (before, s.content ());
      s.expect_diff_applies ();
    }
}

// The abutting hints of one diagnostic become one hint of its rich
// location; what another diagnostic inserted where two of them meet stays
// where it is when the hints come one by one, in either order of the two
// diagnostics.
TEST (EditContext, InsertionWhereMergedHintsMeet)
{
  static const struct
  {
    const char *what;
    const char *text;
    std::vector<hint> merged; // the hints of one diagnostic
    hint insertion;           // another diagnostic's
    const char *content_insertion_first, *content_merged_first;
  } cases[] = {
    {"removals of column 1 and of columns 2 to 3",
     "abcd\n",
     {{1, 1, 2, ""}, {1, 2, 4, ""}},
     {1, 2, 2, "X"},
     "Xd\n",
     "Xd\n"},
    {"replacements of column 1 and of columns 2 to 3",
     "abcd\n",
     {{1, 1, 2, "P"}, {1, 2, 4, "Q"}},
     {1, 2, 2, "X"},
     "PXQd\n",
     "PXQd\n"},
    {"an insertion and the replacement that begins there",
     "abcd\n",
     {{1, 2, 2, "P"}, {1, 2, 4, "Q"}},
     {1, 2, 2, "X"},
     "aXPQd\n",
     "aPXQd\n"},
  };
  for (const auto &c : cases)
    for (bool insertion_first : {true, false})
      {
        SCOPED_TRACE (
          std::string (c.what)
          + (insertion_first ? ", insertion first" : ", merged hints first"));
        // The hints of the one diagnostic together or each apart.
        std::string contents[2];
        for (bool together : {true, false})
          {
            edited_source s (c.text);
            if (insertion_first)
              s.apply (c.insertion);
            if (together)
              EXPECT_EQ (1u, s.apply_together (c.merged));
            else
              for (const hint &h : c.merged)
                s.apply (h);
            if (!insertion_first)
              s.apply (c.insertion);
            ASSERT_TRUE (s.ec ().valid_p ());
            contents[together] = s.content ();
            s.expect_diff_applies ();
          }
        EXPECT_EQ (insertion_first ? c.content_insertion_first
                                   : c.content_merged_first,
                   contents[true]);
        EXPECT_EQ (contents[false], contents[true]);
      }
}

// EDIT_CONTEXT_CASES and EDIT_CONTEXT_SEED choose how many sets are tried
// and from which seed, for longer runs by hand.  The edited text is asked
// for before and after the diff, and each diff is applied with patch(1)
// and, when git is installed, with git apply.
TEST (EditContext, RandomEditSetsGiveDiffsThatPatchApplies)
{
  if (fmt_test::run ("command -v patch >/dev/null 2>&1") != 0)
    GTEST_SKIP () << "patch(1) is not installed";
  bool with_git = git_installed ();
  unsigned long cases = number_from_environment ("EDIT_CONTEXT_CASES", 300);
  unsigned long seed = number_from_environment ("EDIT_CONTEXT_SEED", 53);
  std::mt19937 rng ((uint32_t) seed);
  auto started = std::chrono::steady_clock::now ();
  unsigned long failures = 0, long_files = 0;
  for (unsigned long i = 0; i < cases; i++)
    {
      random_case c = make_random_case (rng);
      long_files += c.lines.size () > 100;
      std::string expected = edited_text (c);
      edited_source s (c.text ());
      apply_hints (s, c);
      std::string why;
      std::string before = s.content ();
      std::string diff = s.diff ();
      std::string after = s.content ();
      if (!s.ec ().valid_p ())
        why = "the edit context refused the hints";
      else if (before != expected)
        why = "edited text \"" + before + "\", expected \"" + expected + "\"";
      else if (after != before)
        why = "edited text after the diff \"" + after + "\"";
      else
        {
          patch_outcome r = apply_with_patch (s.dir (), c.text (), diff);
          if (r.status != 0 || r.log.find ("offset") != std::string::npos)
            why = "patch exits " + std::to_string (r.status) + ": " + r.log;
          else if (r.text != expected)
            why = "patch makes \"" + r.text + "\"";
          else if (with_git)
            {
              r = apply_with_git (s.dir (), c.text (), diff);
              if (r.status != 0)
                why = "git apply exits " + std::to_string (r.status) + ": "
                      + r.log;
              else if (r.text != expected)
                why = "git apply makes \"" + r.text + "\"";
            }
        }
      if (why.empty ())
        continue;
      if (++failures <= 5)
        ADD_FAILURE () << "case " << i << " of seed " << seed << ": " << why
                       << "\n"
                       << describe (c) << "diff:\n"
                       << diff;
    }
  double seconds = std::chrono::duration<double> (
                     std::chrono::steady_clock::now () - started)
                     .count ();
  printf ("%lu random edit sets (seed %lu), %lu files of more than 100 lines,"
          " %s: %lu failed, %.1f s\n",
          cases, seed, long_files,
          with_git ? "patch and git apply" : "patch only", failures, seconds);
  EXPECT_EQ (0u, failures);
}

TEST (EditContext, FilesInNameOrder)
{
  edited_source a ("alpha\n", "b.c");
  // A second file in the same line table.
  std::string other = a.dir ().write ("a.c", "beta\n");
  const ordinary_line_map *map
    = linemap_add (line_table, LC_ENTER, false, other.c_str (), 1);
  linemap_line_start (line_table, 1, 250);
  location_t in_other
    = linemap_position_for_line_and_column (line_table, map, 1, 1);
  a.insert_before (1, 1, "A");
  rich_location r (line_table, in_other);
  r.fixit_insert_before ("B");
  a.ec ().add_fixits (&r);
  EXPECT_EQ ("--- " + other + "\n+++ " + other
               + "\n@@ -1,1 +1,1 @@\n-beta\n"
                 "+Bbeta\n--- "
               + a.path () + "\n+++ " + a.path ()
               + "\n@@ -1,1 +1,1 @@\n-alpha\n+Aalpha\n",
             a.diff (true));
  std::string patch_file = a.dir ().write ("both.diff", a.diff (true));
  std::string log;
  // The names are absolute: strip the leading '/' and patch from the root.
  EXPECT_EQ (0, fmt_test::run ("cd / && patch -s -p1 < "
                                 + fmt_test::quote (patch_file) + " 2>&1",
                               &log))
    << log;
  EXPECT_EQ ("Aalpha\n", fmt_test::read_file (a.path ()));
  EXPECT_EQ ("Bbeta\n", fmt_test::read_file (other));
}

} // namespace
