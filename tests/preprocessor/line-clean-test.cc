// Line cleaning: splices, trigraphs, line ends and the end of the text, the
// line notes and the diagnostics they give, fetching lines across buffers,
// and the vector scan against the plain one on random texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reader.h"

namespace
{

// A text as the file reader leaves it: a newline sentinel at its end and
// at least 16 readable bytes after that.
struct source_text
{
  explicit source_text (const std::string &text) : length (text.size ())
  {
    bytes.assign (text.begin (), text.end ());
    bytes.push_back ('\n');
    bytes.resize (bytes.size () + 16, 0);
  }
  unsigned char *
  data ()
  {
    return bytes.data ();
  }
  std::vector<unsigned char> bytes;
  size_t length;
};

struct cleaned_line
{
  std::string text;
  std::vector<std::pair<int, int>> notes; // offset in the line, kind
  linenum_type line;                      // the line map's line at its start

  bool
  operator== (const cleaned_line &o) const
  {
    return text == o.text && notes == o.notes && line == o.line;
  }
};

std::ostream &
operator<< (std::ostream &os, const cleaned_line &l)
{
  os << l.line << ":\"" << l.text << "\"";
  for (const auto &n : l.notes)
    os << " (" << n.first << "," << n.second << ")";
  return os;
}

// The line just cleaned in the top buffer.
cleaned_line
current_line (cpp_instance *p)
{
  input_buffer *b = p->buffers;
  const line_note &sentinel = b->note_list[b->note_count - 1];
  EXPECT_EQ ('\n', sentinel.kind);
  cleaned_line line;
  line.text.assign ((const char *) b->line_start,
                    (size_t) (sentinel.position - 1 - b->line_start));
  for (uint32_t i = 0; i + 1 < b->note_count; i++)
    line.notes.push_back (
      {(int) (b->note_list[i].position - b->line_start), b->note_list[i].kind});
  line.line = current_source_line (p);
  return line;
}

// Fetches every line of TEXT as the lexer would, processing each line's
// notes with the cursor at its end and moving to a new line after it.
std::vector<cleaned_line>
fetch_lines (test_reader &r, source_text &text, bool in_comment = false,
             bool preprocessed = false)
{
  cpp_instance *p = r.pfile;
  push_input_buffer (p, text.data (), text.length, preprocessed);
  std::vector<cleaned_line> lines;
  while (fetch_next_line (p))
    {
      lines.push_back (current_line (p));
      input_buffer *b = p->buffers;
      b->scan_pos = b->note_list[b->note_count - 1].position - 1;
      _cpp_process_line_notes (p, in_comment);
      b->wants_new_line = 1;
      linemap_line_start (p->line_maps, current_source_line (p) + 1, 0);
    }
  return lines;
}

std::vector<cleaned_line>
fetch_lines (test_reader &r, const std::string &text, bool in_comment = false,
             bool preprocessed = false)
{
  source_text source (text);
  return fetch_lines (r, source, in_comment, preprocessed);
}

typedef std::vector<cleaned_line> lines;
typedef std::vector<std::pair<int, int>> notes;

TEST (LineCleaning, PlainLines)
{
  test_reader r;
  EXPECT_EQ ((lines{{"int a;", {}, 1}, {"", {}, 2}, {"b", {}, 3}}),
             fetch_lines (r, "int a;\n\nb\n"));
  EXPECT_TRUE (r.messages ().empty ());
}

TEST (LineCleaning, LineEndsGiveTheSameLinesAndNumbers)
{
  lines expected
    = {{"ab", {{1, '\\'}}, 1}, {"c", {}, 3}, {"", {}, 4}, {"d  ", {}, 5}};
  for (const char *eol : {"\n", "\r", "\r\n"})
    {
      test_reader r;
      std::string e = eol;
      std::string text = "a\\" + e + "b" + e + "c" + e + e + "d  " + e;
      EXPECT_EQ (expected, fetch_lines (r, text))
        << "line end " << (int) e.size ();
      EXPECT_EQ (
        7u, current_source_line (r.pfile)); // end of file on a line of its own
    }
}

TEST (LineCleaning, BackslashBlanksNewline)
{
  {
    test_reader r;
    EXPECT_EQ ((lines{{"ab", {{1, ' '}}, 1}}), fetch_lines (r, "a\\  \nb\n"));
    ASSERT_EQ ((std::vector<std::string>{
                 "warning 0: backslash and newline separated by space"}),
               r.messages ());
    EXPECT_EQ (2, r.diagnostics[0].column);
  }
  {
    // Inside a comment the splice happens without a word.
    test_reader r;
    EXPECT_EQ ((lines{{"ab", {{1, ' '}}, 1}}),
               fetch_lines (r, "a\\ \t\nb\n", true));
    EXPECT_TRUE (r.messages ().empty ());
  }
  {
    // Anything but blanks after the backslash keeps the line.
    test_reader r;
    EXPECT_EQ ((lines{{"a\\ x", {}, 1}, {"b", {}, 2}}),
               fetch_lines (r, "a\\ x\nb\n"));
  }
  {
    // Splices in a row, in copying mode after the first.
    test_reader r;
    EXPECT_EQ (
      (lines{{"abcd", {{1, '\\'}, {2, ' '}, {3, '\\'}}, 1}, {"e", {}, 5}}),
      fetch_lines (r, "a\\\nb\\ \nc\\\nd\ne"));
    EXPECT_EQ (1u, r.messages ().size ());
  }
  {
    // A backslash-newline before an empty line splices only once.
    test_reader r;
    EXPECT_EQ ((lines{{"a", {{1, '\\'}}, 1}, {"b", {}, 3}}),
               fetch_lines (r, "a\\\n\nb\n"));
  }
}

TEST (LineCleaning, EndOfFile)
{
  struct
  {
    const char *text;
    lines expected;
    size_t messages;
  } cases[] = {
    {"", {}, 0},
    {"\n", {{"", {}, 1}}, 0},
    {"ab", {{"ab", {}, 1}}, 0},
    {"ab\r", {{"ab", {}, 1}}, 0},
    {"a\\", {{"a", {{1, '\\'}}, 1}}, 1},
    {"a\\\n", {{"a", {{1, '\\'}}, 1}}, 1},
    {"a\\\r\n", {{"a", {{1, '\\'}}, 1}}, 1},
    {"a\\  ", {{"a", {{1, ' '}}, 1}}, 2},
    {"x\na\\", {{"x", {}, 1}, {"a", {{1, '\\'}}, 2}}, 1},
  };
  for (const auto &c : cases)
    {
      test_reader r;
      EXPECT_EQ (c.expected, fetch_lines (r, c.text)) << '"' << c.text << '"';
      ASSERT_EQ (c.messages, r.messages ().size ()) << '"' << c.text << '"';
      if (c.messages)
        {
          EXPECT_EQ ("pedwarn 29: backslash-newline at end of file",
                     r.messages ().back ());
        }
    }
}

TEST (LineCleaning, Trigraphs)
{
  {
    test_reader r (CPP_LANG_CXX17); // trigraphs off
    r.settings ().warn_trigraphs = 1;
    EXPECT_EQ ((lines{{"\?\?=x \?\?\?(", {{0, '='}, {6, '('}}, 1}}),
               fetch_lines (r, "\?\?=x \?\?\?(\n"));
    EXPECT_EQ (
      (std::vector<std::string>{
        "warning 4: trigraph \?\?= ignored, use -trigraphs to enable",
        "warning 4: trigraph \?\?( ignored, use -trigraphs to enable"}),
      r.messages ());
    EXPECT_EQ (1, r.diagnostics[0].column);
    EXPECT_EQ (7, r.diagnostics[1].column);
  }
  {
    test_reader r (CPP_LANG_C89); // trigraphs on
    r.settings ().warn_trigraphs = 1;
    EXPECT_EQ ((lines{{"#x ?[", {{0, '='}, {4, '('}}, 1}}),
               fetch_lines (r, "\?\?=x \?\?\?(\n"));
    EXPECT_EQ (
      (std::vector<std::string>{"warning 4: trigraph \?\?= converted to #",
                                "warning 4: trigraph \?\?( converted to ["}),
      r.messages ());
  }
  {
    test_reader r (CPP_LANG_C89);
    r.settings ().warn_trigraphs = 0;
    EXPECT_EQ (
      (lines{{"#[\\]^{|}~",
              {{0, '='},
               {1, '('},
               {2, '/'},
               {3, ')'},
               {4, '\''},
               {5, '<'},
               {6, '!'},
               {7, '>'},
               {8, '-'}},
              1}}),
      fetch_lines (r, "\?\?=\?\?(\?\?/\?\?)\?\?'\?\?<\?\?!\?\?>\?\?-\n"));
    EXPECT_TRUE (r.messages ().empty ());
  }
  {
    // ??/ makes a backslash that splices the line.
    test_reader r (CPP_LANG_C89);
    EXPECT_EQ ((lines{{"ab", {{1, '/'}, {1, '\\'}}, 1}, {"c", {}, 3}}),
               fetch_lines (r, "a\?\?/\nb\nc\n"));
  }
  {
    test_reader r (CPP_LANG_C89);
    EXPECT_EQ ((lines{{"xyz", {{1, '\\'}, {2, '/'}, {2, ' '}}, 1}}),
               fetch_lines (r, "x\\\ny\?\?/ \nz\n"));
  }
  {
    // An already preprocessed text keeps everything as it is.
    test_reader r (CPP_LANG_C89);
    EXPECT_EQ ((lines{{"a\\", {}, 1}, {"b\?\?=", {}, 2}}),
               fetch_lines (r, "a\\\nb\?\?=\n", false, true));
    EXPECT_TRUE (r.messages ().empty ());
  }
}

TEST (LineCleaning, TrigraphsInComments)
{
  struct
  {
    int language;
    const char *text;
    std::vector<std::string> messages;
  } cases[] = {
    {CPP_LANG_CXX17, "\?\?= \?\?(\n", {}},
    {CPP_LANG_CXX17,
     "x \?\?/  \n",
     {"warning 4: trigraph \?\?/ ignored, use -trigraphs to enable"}},
    {CPP_LANG_CXX17, "x \?\?/ y\n", {}},
    {CPP_LANG_C89, "\?\?= \?\?/x\n", {}},
    {CPP_LANG_C89,
     "x \?\?/\ny\n",
     {"warning 4: trigraph \?\?/ converted to \\"}},
  };
  for (const auto &c : cases)
    {
      test_reader r (c.language);
      r.settings ().warn_trigraphs = 1;
      fetch_lines (r, c.text, true);
      EXPECT_EQ (c.messages, r.messages ()) << c.text;
    }
}

TEST (LineCleaning, ManyNotesOnOneLine)
{
  test_reader r;
  std::string text;
  for (int i = 0; i < 450; i++)
    text += "x\\\n";
  text += "y\n";
  lines got = fetch_lines (r, text);
  ASSERT_EQ (1u, got.size ());
  EXPECT_EQ (std::string (450, 'x') + "y", got[0].text);
  ASSERT_EQ (450u, got[0].notes.size ());
  EXPECT_EQ (std::make_pair (450, (int) '\\'), got[0].notes.back ());
  EXPECT_EQ (453u, current_source_line (r.pfile));
}

TEST (LineNotes, ConsumedNotesAreSkippedAndUnknownKindsAreInternalErrors)
{
  test_reader r;
  source_text text ("a\\\nb\n");
  push_input_buffer (r.pfile, text.data (), text.length, false);
  ASSERT_TRUE (fetch_next_line (r.pfile));
  input_buffer *b = r.pfile->buffers;
  b->note_list[0].kind = 0;
  b->scan_pos = b->line_start + 2;
  _cpp_process_line_notes (r.pfile, false);
  EXPECT_EQ (1u, b->next_note);
  EXPECT_EQ (
    1u, current_source_line (r.pfile)); // the consumed splice moved nothing

  b->next_note = 0;
  b->note_list[0].kind = 'q';
  EXPECT_DEATH (_cpp_process_line_notes (r.pfile, false),
                "_cpp_process_line_notes");
}

TEST (FetchLine, AcrossBuffers)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  source_text outer ("o1\no2\n"), inner ("i1\n");
  push_input_buffer (p, outer.data (), outer.length, false);
  ASSERT_TRUE (fetch_next_line (p));
  EXPECT_EQ ("o1", current_line (p).text);
  p->buffers->wants_new_line = 1;
  push_input_buffer (p, inner.data (), inner.length, false);
  ASSERT_TRUE (fetch_next_line (p));
  EXPECT_EQ ("i1", current_line (p).text);
  p->buffers->wants_new_line = 1;

  // A buffer that stops at its end gives no line and stays.
  p->buffers->stop_at_end = 1;
  EXPECT_FALSE (fetch_next_line (p));
  p->buffers->stop_at_end = 0;
  // So does any buffer while macro arguments are being collected.
  p->lex.collecting_arguments = 2;
  EXPECT_FALSE (fetch_next_line (p));
  p->lex.collecting_arguments = 0;
  // Inside a directive there is no next line.
  p->lex.directive_mode = 1;
  EXPECT_FALSE (fetch_next_line (p));
  p->lex.directive_mode = 0;

  // The finished inner buffer is popped and the outer one goes on.
  ASSERT_TRUE (fetch_next_line (p));
  EXPECT_EQ ("o2", current_line (p).text);
  EXPECT_EQ (nullptr, p->buffers->below);
  p->buffers->wants_new_line = 1;
  EXPECT_FALSE (fetch_next_line (p));
  EXPECT_NE (nullptr, p->buffers); // the last buffer is never popped here

  // A buffer that does not want a new line has one ready.
  p->buffers->wants_new_line = 0;
  EXPECT_TRUE (fetch_next_line (p));
}

// ---------------------------------------------------------------------------
// The vector scan against the plain one.

struct clean_result
{
  std::vector<std::string> lines;
  std::vector<std::vector<std::pair<size_t, int>>> notes;
  size_t end_offset;

  bool
  operator== (const clean_result &o) const
  {
    return lines == o.lines && notes == o.notes && end_offset == o.end_offset;
  }
};

// Cleans every line of the LENGTH bytes at TEXT (sentinel and padding in
// place) with SEARCH; note positions are offsets from TEXT.
clean_result
clean_with (cpp_instance *p, unsigned char *text, size_t length,
            bool already_clean, line_search_fn search)
{
  clean_result result;
  input_buffer *b = push_input_buffer (p, text, length, already_clean);
  while (b->unclean_start < b->text_end)
    {
      clean_line_using (p, search);
      const line_note &sentinel = b->note_list[b->note_count - 1];
      result.lines.emplace_back (
        (const char *) b->line_start,
        (size_t) (sentinel.position - 1 - b->line_start));
      std::vector<std::pair<size_t, int>> line_notes;
      for (uint32_t i = 0; i < b->note_count; i++)
        line_notes.push_back (
          {(size_t) (b->note_list[i].position - text), b->note_list[i].kind});
      result.notes.push_back (line_notes);
    }
  result.end_offset = (size_t) (b->unclean_start - text);
  pop_input_buffer (p);
  return result;
}

TEST (LineScan, VectorAndPlainScansAgree)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  std::mt19937 random (20240611);
  static const char alphabet[]
    = "aaaaaaaaaaaaaaaa    \t\\\\\\?\?\?\?\?\?\n\n\r=/(!'<>-)\f";
  const size_t alphabet_size = sizeof alphabet - 1;

  // Three pages, page-aligned, so that texts can start just before a page
  // boundary and the first load takes the aligned path.
  const size_t page = 4096;
  unsigned char *area = (unsigned char *) aligned_alloc (page, 3 * page);
  unsigned char *copy = (unsigned char *) aligned_alloc (page, 3 * page);
  int mismatches = 0;
  for (int round = 0; round < 10000 && mismatches < 5; round++)
    {
      size_t length = random () % 8 == 0 ? random () % 6000 : random () % 200;
      size_t offset
        = random () % 4 == 0 ? random () % 64 : page - 1 - random () % 40;
      if (offset + length + 17 > 3 * page)
        length = 3 * page - offset - 17;
      for (size_t i = 0; i < length; i++)
        area[offset + i] = (unsigned char) alphabet[random () % alphabet_size];
      area[offset + length] = '\n';
      memset (area + offset + length + 1, random () % 2 ? 0 : '?', 16);
      memcpy (copy, area, 3 * page);

      p->settings.trigraphs = random () % 2;
      bool already_clean = random () % 10 == 0;
      clean_result vector = clean_with (p, area + offset, length, already_clean,
                                        search_line_vector);
      clean_result plain = clean_with (p, copy + offset, length, already_clean,
                                       search_line_plain);
      if (!(vector == plain))
        {
          ADD_FAILURE () << "round " << round << ": length " << length
                         << ", offset " << offset;
          mismatches++;
        }
    }
  free (area);
  free (copy);
}

TEST (LineScan, FindsEveryStopByte)
{
  // Each stop byte at each position of two blocks, from each start
  // alignment, with the page-crossing start among them.
  const size_t page = 4096;
  unsigned char *area = (unsigned char *) aligned_alloc (page, 2 * page);
  for (unsigned char stop : {'\n', '\r', '\\', '?'})
    for (size_t start = page - 20; start < page + 4; start++)
      for (size_t at = start; at < start + 40; at++)
        {
          memset (area, 'a', 2 * page);
          area[at] = stop;
          ASSERT_EQ (area + at, search_line_vector (area + start))
            << start << " " << at;
          ASSERT_EQ (area + at, search_line_plain (area + start));
        }
  free (area);
}

} // namespace
