// Substring locations of string literals: a lexer fixture that reads a
// temporary file through a preprocessor instance on a fresh line table,
// the source range of each byte of a literal (with escapes, universal
// character names, UTF-8 and raw strings), concatenations recorded across
// lines, and every refusal text.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libprevex/internal.h"
#include "tests/locations/test-support.h"
#include "tovra/string-concat.h"
#include "utility/checked-alloc.h"

namespace
{

class lexer_test;

// Options applied to a lexer_test's instance before it reads its file.
class lexer_test_setup
{
public:
  virtual ~lexer_test_setup () {}
  // Called by lexer_test's constructor before converters are set up and the file is read, so
  // settings and hooks made here are in place for both.
  virtual void apply (lexer_test &test) = 0;
};

// Reads PATH as the instance's main file: its text as the bottom buffer,
// entered in the line maps at line 1.
const char *
read_as_main_file (cpp_instance *pfile, const char *path)
{
  // A null result ends the function with null, which the constructor's check reports.
  converted_source_text text = read_converted_source (path, "UTF-8");
  if (text.data == nullptr)
    return nullptr;
  input_buffer *buffer = push_input_buffer (
    pfile, (const unsigned char *) text.data, text.len, false);
  // The converted text's allocation is recorded on the buffer as its owned block.
  buffer->owned_block = (const unsigned char *) text.to_free;
  _cpp_do_file_change (pfile, LC_ENTER, path, 1, 0);
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (pfile->line_maps);
  pfile->main_location = map->start_location;
  // The file name as the map holds it.
  return map->file_name;
}

// Wraps one preprocessor instance reading CONTENT from a temporary file; cases pull tokens with
// get_token or string_location, and the destructor checks that all were read.
class lexer_test
{
public:
  // m_ltt is declared before m_parser, so it is set up before the instance is created on
  // line_table.
  lexer_test (const line_table_case &c, const char *content,
              lexer_test_setup *setup)
      : m_ltt (c), m_parser (cpp_create_instance (CPP_LANG_EXT_C99, nullptr,
                                                  line_table, nullptr)),
        m_tempfile (content), m_implicitly_expect_EOF (true)
  {
    // apply comes before cpp_setup_converters so a charset name it sets is used when converters
    // are built, and a hook it installs receives diagnostics issued then.
    if (setup)
      setup->apply (*this);
    cpp_setup_converters (m_parser);
    const char *fname = read_as_main_file (m_parser, m_tempfile.path ());
    EXPECT_NE (nullptr, fname) << "ASSERT_NE (fname, NULL)";
  }

  ~lexer_test ()
  {
    // Unless the flag is cleared, the next token must be EOF, so every case must read all the
    // tokens of its file.
    if (m_implicitly_expect_EOF)
      {
        const lexed_token *token = get_token ();
        EXPECT_EQ (CPP_EOF, token->type);
      }
    // The instance is finished before it is destroyed; the remaining members are destroyed after
    // this body, in reverse order of declaration.
    cpp_finish_instance (m_parser, nullptr, nullptr);
    cpp_destroy_instance (m_parser);
  }

  const lexed_token *
  get_token ()
  {
    location_t loc;
    // The location also comes back through loc; callers read token->location instead.
    const lexed_token *token = cpp_next_token_with_location (m_parser, &loc);
    EXPECT_NE (nullptr, token) << "ASSERT_NE (tok, NULL)";
    return token;
  }

  // The next token, which must be a string; its location.
  location_t
  string_location ()
  {
    const lexed_token *token = get_token ();
    // Any kind from CPP_STRING to CPP_UTF8STRING in the enumeration is accepted; on failure the
    // kind's name is printed.
    EXPECT_TRUE (token->type >= CPP_STRING && token->type <= CPP_UTF8STRING)
      << token_type_name (token->type);
    return token->location;
  }

  line_table_test m_ltt;
  cpp_instance *m_parser;
  temp_source_file m_tempfile;
  // The substring lookups read source lines through this cache.
  file_cache m_file_cache;
  // Empty until a case records a concatenation; every lookup is passed it.
  string_concatenation_db m_concats;
  bool m_implicitly_expect_EOF;
};

// The narrow execution character set is EBCDIC; the only diagnostic
// allowed is the one about a host without the conversion.
class ebcdic_execution_charset : public lexer_test_setup
{
public:
  // Only one instance may exist at a time, since on_diagnostic is a static function and reaches
  // the object through s_singleton.
  ebcdic_execution_charset () : m_num_iconv_errors (0)
  {
    EXPECT_EQ (nullptr, s_singleton);
    s_singleton = this;
  }
  ~ebcdic_execution_charset () { s_singleton = nullptr; }

  void
  apply (lexer_test &test) override
  {
    cpp_get_settings (test.m_parser)->exec_charset_name = "IBM1047";
    cpp_get_client_hooks (test.m_parser)->diagnostic = on_diagnostic;
  }

  static bool
  on_diagnostic (cpp_instance *, cpp_diag_level, cpp_warn_reason,
                 rich_location *, const char *msgid, va_list *)
  {
    // Any message other than the missing-conversion one fails the test; each call is counted.
    EXPECT_NE (nullptr, s_singleton) << "on_diagnostic";
    EXPECT_STREQ ("conversion from %s to %s not supported by iconv", msgid)
      << "on_diagnostic";
    if (s_singleton)
      s_singleton->m_num_iconv_errors++;
    return true;
  }

  // 0 when the host converts to the charset, 1 when it cannot.
  int m_num_iconv_errors;

private:
  static ebcdic_execution_charset *s_singleton;
};

// Static storage, so it starts null, as the constructor checks.
ebcdic_execution_charset *ebcdic_execution_charset::s_singleton;

// Keeps the text of every diagnostic.
class lexer_diagnostic_sink : public lexer_test_setup
{
public:
  // The same one-instance rule as the EBCDIC setup, for the same reason.
  lexer_diagnostic_sink ()
  {
    EXPECT_EQ (nullptr, s_singleton);
    s_singleton = this;
  }
  ~lexer_diagnostic_sink () { s_singleton = nullptr; }

  void
  apply (lexer_test &test) override
  {
    cpp_get_client_hooks (test.m_parser)->diagnostic = on_diagnostic;
  }

  static bool
  on_diagnostic (cpp_instance *, cpp_diag_level, cpp_warn_reason,
                 rich_location *, const char *msgid, va_list *ap)
  {
    va_list copy;
    // Formats from a copy so the caller's argument list is left unread.
    va_copy (copy, *ap);
    // The text is copied into the vector, then the allocated buffer is freed.
    char *text = vasprintf_or_die (msgid, copy);
    va_end (copy);
    if (s_singleton)
      s_singleton->m_diagnostics.push_back (text);
    free (text);
    return true;
  }

  // Formatted messages in order of arrival.
  std::vector<std::string> m_diagnostics;

private:
  static lexer_diagnostic_sink *s_singleton;
};

lexer_diagnostic_sink *lexer_diagnostic_sink::s_singleton;

// ---------------------------------------------------------------------------
// Checks.

bool
has_columns (location_t loc)
{
  // An ad-hoc location is replaced by the location it wraps before the comparison.
  if (IS_ADHOC_LOC (loc))
    loc = get_location_from_adhoc_loc (line_table, loc);
  // Locations at or past this limit carry no column.
  return loc < LINE_MAP_MAX_LOCATION_WITH_COLS;
}

// The refusal that the place of the literals of STRLOC calls for: a
// literal past the highest location with columns, or one that runs past
// it (a long line near that limit).
const char *
refusal_for_place (lexer_test &test, location_t strloc)
{
  // Starts as the lone literal; a concatenation recorded for strloc replaces count and locs with
  // all its parts, each then checked in turn.
  int count = 1;
  location_t *locs = &strloc;
  test.m_concats.get_string_concatenation (strloc, &count, &locs);
  for (int i = 0; i < count; i++)
    {
      location_span span = get_location_span (line_table, locs[i]);
      // Locations from macro maps are skipped.
      if (span.m_start >= LINEMAPS_MACRO_LOWEST_LOCATION (line_table))
        continue;
      // The start is tested first, so a literal wholly past the limit gets the "starts after" text
      // although its end is past it too.
      if (span.m_start >= LINE_MAP_MAX_LOCATION_WITH_COLS)
        return "range starts after LINE_MAP_MAX_LOCATION_WITH_COLS";
      if (span.m_finish >= LINE_MAP_MAX_LOCATION_WITH_COLS)
        return "range ends after LINE_MAP_MAX_LOCATION_WITH_COLS";
    }
  // Null: the place needs no refusal, and the lookup's own result is what gets checked.
  return nullptr;
}

void
check_no_substring_ranges (lexer_test &test, location_t strloc,
                           unsigned char type, const char *expected)
{
  substring_ranges ranges;
  const char *actual = get_substring_ranges_for_loc (
    test.m_parser, test.m_file_cache, &test.m_concats, strloc, type, ranges);
  // Where the place calls for a refusal its text replaces EXPECTED, so one case serves line tables
  // whose locations have columns and those that run out of them.
  if (const char *refusal = refusal_for_place (test, strloc))
    expected = refusal;
  EXPECT_STREQ (expected, actual);
}

// True when the ranges are to be checked (the literals have columns).
bool
check_substring_range_count (lexer_test &test, location_t strloc,
                             unsigned char type, int expected)
{
  substring_ranges ranges;
  const char *refusal = get_substring_ranges_for_loc (
    test.m_parser, test.m_file_cache, &test.m_concats, strloc, type, ranges);
  if (const char *expected_refusal = refusal_for_place (test, strloc))
    {
      EXPECT_STREQ (expected_refusal, refusal);
      return false;
    }
  EXPECT_EQ (nullptr, refusal) << refusal;
  // The count includes one range for the terminating NUL.
  EXPECT_EQ (expected, ranges.get_num_ranges ());
  return true;
}

void
check_char_range (lexer_test &test, location_t strloc, unsigned char type,
                  int idx, int line, int start_column, int finish_column)
{
  // The ranges are computed afresh on every call.
  substring_ranges ranges;
  const char *refusal = get_substring_ranges_for_loc (
    test.m_parser, test.m_file_cache, &test.m_concats, strloc, type, ranges);
  if (const char *expected_refusal = refusal_for_place (test, strloc))
    {
      EXPECT_STREQ (expected_refusal, refusal);
      return;
    }
  ASSERT_EQ (nullptr, refusal) << refusal;
  ASSERT_LT (idx, ranges.get_num_ranges ()) << "char_idx out of range";
  location_span span = ranges.get_range (idx);
  expanded_location start = expand_location (span.m_start);
  expanded_location finish = expand_location (span.m_finish);
  // Each byte's range must start and end on LINE.
  EXPECT_EQ (line, start.line) << "byte " << idx;
  EXPECT_EQ (line, finish.line) << "byte " << idx;
  EXPECT_EQ (start_column, start.column) << "byte " << idx;
  EXPECT_EQ (finish_column, finish.column) << "byte " << idx;
}

expanded_location
span_start (location_t loc)
{
  return expand_location (get_location_span (line_table, loc).m_start);
}

expanded_location
span_finish (location_t loc)
{
  return expand_location (get_location_span (line_table, loc).m_finish);
}

// ---------------------------------------------------------------------------
// The cases, each run for every line-table case.

void
simple_string (const line_table_case &c)
{
  // "0123456789" at columns 9 to 20.
  lexer_test test (c, "/*1234*/\"0123456789\"\n", nullptr);
  const lexed_token *token = test.get_token ();
  ASSERT_EQ (CPP_STRING, token->type);
  // The length counts both quotes: 10 digits plus 2.
  EXPECT_EQ (12u, token->val.str.len);
  location_t loc = token->location;
  if (has_columns (loc))
    {
      EXPECT_EQ (9, span_start (loc).column);
      EXPECT_EQ (20, span_finish (loc).column);
    }
  // Eleven ranges: byte i at column 10+i, and byte 10, the terminator, at the closing quote's
  // column 20.
  if (check_substring_range_count (test, loc, CPP_STRING, 11))
    for (int i = 0; i <= 10; i++)
      check_char_range (test, loc, CPP_STRING, i, 1, 10 + i, 10 + i);

  // The range of bytes 3 to 6 with its caret on byte 5.
  location_t within;
  const char *refusal = get_location_within_string (
    test.m_parser, test.m_file_cache, &test.m_concats, loc, CPP_STRING, 5, 3, 6,
    &within);
  if (refusal_for_place (test, loc) == nullptr)
    {
      ASSERT_EQ (nullptr, refusal);
      // Caret at byte 5's column 15, range from byte 3 at 13 to byte 6 at 16.
      EXPECT_EQ (15, expand_location (within).column);
      EXPECT_EQ (13, span_start (within).column);
      EXPECT_EQ (16, span_finish (within).column);
    }
}

TEST (SubstringLocations, SimpleString)
{
  ensure_host_line_table ();
  for_each_line_table_case (simple_string);
}

void
indexes_out_of_range (const line_table_case &c)
{
  lexer_test test (c, "/*1234*/\"0123456789\"\n", nullptr);
  location_t loc = test.string_location ();
  // Only literals that have columns are checked.
  if (refusal_for_place (test, loc))
    return;
  location_t out;
  auto within = [&] (int caret, int start, int end) {
    return std::string (get_location_within_string (
      test.m_parser, test.m_file_cache, &test.m_concats, loc, CPP_STRING, caret,
      start, end, &out));
  };
  // Valid indexes are 0 to 10; caret, start and end are checked in that order, so the message
  // names the first of them that is 11.
  EXPECT_EQ ("caret_idx out of range", within (11, 11, 11));
  EXPECT_EQ ("start_idx out of range", within (10, 11, 11));
  EXPECT_EQ ("end_idx out of range", within (10, 10, 11));
}

TEST (SubstringLocations, IndexesOutOfRange)
{
  ensure_host_line_table ();
  for_each_line_table_case (indexes_out_of_range);
}

// One escape standing for the sixth character: ESCAPE's bytes share its
// columns.  (After a hexadecimal escape the text goes on with letters
// that are not hexadecimal digits.)
void
check_escape (const line_table_case &c, const char *escape,
              const char *rest = "6789")
{
  std::string content
    = std::string ("/*1234*/\"01234") + escape + rest + "\"\n";
  // Bytes 0 to 4 are at columns 10 to 14, and the escape starts at 15.
  int width = (int) strlen (escape);
  SCOPED_TRACE (content);
  lexer_test test (c, content.c_str (), nullptr);
  location_t loc = test.string_location ();
  if (!check_substring_range_count (test, loc, CPP_STRING, 11))
    return;
  for (int i = 0; i < 5; i++)
    check_char_range (test, loc, CPP_STRING, i, 1, 10 + i, 10 + i);
  // Byte 5 spans the whole escape: for \x35, width 4, columns 15 to 18.
  check_char_range (test, loc, CPP_STRING, 5, 1, 15, 15 + width - 1);
  // Later bytes shift by width - 1: with \x35, byte 6 is at 19 and byte 10, the terminator, at 23.
  for (int i = 6; i <= 10; i++)
    check_char_range (test, loc, CPP_STRING, i, 1, 10 + i + width - 1,
                      10 + i + width - 1);
}

void
escapes (const line_table_case &c)
{
  check_escape (c, "\\x35", "ghij");
  // An octal escape takes at most three digits, so the 6789 after it stays plain text.
  check_escape (c, "\\065");
  check_escape (c, "\\t");
  check_escape (c, "\\\\");
  check_escape (c, "\\n");
}

TEST (SubstringLocations, Escapes)
{
  ensure_host_line_table ();
  for_each_line_table_case (escapes);
}

void
check_ucn (const line_table_case &c, const char *escape)
{
  // No text follows the escape, so the terminator sits at the closing quote, column 15 + width.
  std::string content = std::string ("/*1234*/\"01234") + escape + "\"\n";
  int width = (int) strlen (escape);
  lexer_test test (c, content.c_str (), nullptr);
  location_t loc = test.string_location ();
  // Five digits, three bytes of U+2174 and the terminator.
  if (!check_substring_range_count (test, loc, CPP_STRING, 9))
    return;
  for (int i = 5; i < 8; i++)
    check_char_range (test, loc, CPP_STRING, i, 1, 15, 15 + width - 1);
  check_char_range (test, loc, CPP_STRING, 8, 1, 15 + width, 15 + width);
}

void
ucns (const line_table_case &c)
{
  check_ucn (c, "\\u2174");
  check_ucn (c, "\\U00002174");
}

TEST (SubstringLocations, UniversalCharacterNames)
{
  ensure_host_line_table ();
  for_each_line_table_case (ucns);
}

void
utf8_source (const line_table_case &c)
{
  // The literal holds 25 bytes before its terminator, multi-byte characters included.
  lexer_test test (c,
                   "/*1234*/\"before "
                   "\xe6\x96\x87\xe5\xad\x97\xe5\x8c\x96\xe3\x81\x91 after\"\n",
                   nullptr);
  location_t loc = test.string_location ();
  if (!check_substring_range_count (test, loc, CPP_STRING, 26))
    return;
  // Each source byte counts as its own column, so byte i is at 10+i and the terminator at 35.
  for (int i = 0; i < 25; i++)
    check_char_range (test, loc, CPP_STRING, i, 1, 10 + i, 10 + i);
  check_char_range (test, loc, CPP_STRING, 25, 1, 35, 35);
}

TEST (SubstringLocations, Utf8Source)
{
  ensure_host_line_table ();
  for_each_line_table_case (utf8_source);
}

void
other_encodings (const line_table_case &c)
{
  lexer_test test (c, "u8\"01\" u\"01\" U\"01\" L\"01\"\n", nullptr);
  // For u8"01" the prefix takes columns 1 and 2 and the quote 3, so byte 1 is at column 5.
  location_t u8 = test.get_token ()->location;
  if (check_substring_range_count (test, u8, CPP_UTF8STRING, 3))
    check_char_range (test, u8, CPP_UTF8STRING, 1, 1, 5, 5);
  // The three wide kinds are refused, whichever token they come from.
  for (unsigned char type : {CPP_STRING16, CPP_STRING32, CPP_WSTRING})
    {
      const lexed_token *token = test.get_token ();
      EXPECT_EQ (type, token->type);
      check_no_substring_ranges (
        test, token->location, type,
        "execution character set != source character set");
    }
}

TEST (SubstringLocations, OtherEncodings)
{
  ensure_host_line_table ();
  for_each_line_table_case (other_encodings);
}

void
ebcdic (const line_table_case &c)
{
  ebcdic_execution_charset setup;
  lexer_test test (c, "\"0123\"\n", &setup);
  location_t loc = test.string_location ();
  // One conversion error means the host cannot convert to the charset, and nothing more can be
  // checked.
  if (setup.m_num_iconv_errors == 1)
    return; // the host cannot convert to EBCDIC
  EXPECT_EQ (0, setup.m_num_iconv_errors);
  // With the execution charset differing from the source's, even a plain string is refused.
  check_no_substring_ranges (test, loc, CPP_STRING,
                             "execution character set != source character set");
}

TEST (SubstringLocations, EbcdicExecutionCharset)
{
  ensure_host_line_table ();
  for_each_line_table_case (ebcdic);
}

void
raw_strings (const line_table_case &c)
{
  lexer_test test (c, "R\"foo(0123456789)foo\"\nR\"(a\nb)\"\n", nullptr);
  location_t loc = test.string_location ();
  // R"foo( takes columns 1 to 6, so byte i is at 7+i; the terminator's range is not checked.
  if (check_substring_range_count (test, loc, CPP_STRING, 11))
    for (int i = 0; i < 10; i++)
      check_char_range (test, loc, CPP_STRING, i, 1, 7 + i, 7 + i);
  location_t multi = test.string_location ();
  // The second literal runs over two lines.
  check_no_substring_ranges (test, multi, CPP_STRING,
                             "range endpoints are on different lines");
}

TEST (SubstringLocations, RawStrings)
{
  ensure_host_line_table ();
  for_each_line_table_case (raw_strings);
}

void
long_line (const line_table_case &c)
{
  std::string digits;
  for (int i = 0; i < 13; i++)
    digits += "0123456789";
  lexer_test test (c, ("x\n\"" + digits + "\"\n").c_str (), nullptr);
  test.get_token ();
  location_t loc = test.string_location ();
  if (check_substring_range_count (test, loc, CPP_STRING, 131))
    for (int i = 0; i < 130; i += 13)
      check_char_range (test, loc, CPP_STRING, i, 2, 2 + i, 2 + i);
}

TEST (SubstringLocations, LiteralOnALongLine)
{
  ensure_host_line_table ();
  for_each_line_table_case (long_line);
}

// ---------------------------------------------------------------------------
// Concatenations.

void
concatenation_over_two_lines (const line_table_case &c)
{
  lexer_test test (c, "\"01234\"\n\"56789\"\n", nullptr);
  location_t locs[2];
  locs[0] = test.string_location ();
  locs[1] = test.string_location ();
  // The record is keyed by the first literal's location, so lookups through locs[0] see all ten
  // digits.
  test.m_concats.record_string_concatenation (2, locs);
  location_t loc = locs[0];
  if (!check_substring_range_count (test, loc, CPP_STRING, 11))
    return;
  for (int i = 0; i < 5; i++)
    check_char_range (test, loc, CPP_STRING, i, 1, 2 + i, 2 + i);
  for (int i = 5; i < 10; i++)
    check_char_range (test, loc, CPP_STRING, i, 2, 2 + i - 5, 2 + i - 5);
  check_char_range (test, loc, CPP_STRING, 10, 2, 7, 7);
}

TEST (SubstringLocations, ConcatenationOverTwoLines)
{
  ensure_host_line_table ();
  for_each_line_table_case (concatenation_over_two_lines);
}

void
concatenation_over_five_lines (const line_table_case &c)
{
  lexer_test test (c, "\"01\"\n  \"23\"\n\"45\"\n\"67\"\n  \"89\"\n", nullptr);
  location_t locs[5];
  for (location_t &l : locs)
    l = test.string_location ();
  test.m_concats.record_string_concatenation (5, locs);
  location_t loc = locs[0];
  if (!check_substring_range_count (test, loc, CPP_STRING, 11))
    return;
  const int indent[5] = {0, 2, 0, 0, 2};
  for (int i = 0; i < 10; i++)
    check_char_range (test, loc, CPP_STRING, i, 1 + i / 2,
                      2 + indent[i / 2] + i % 2, 2 + indent[i / 2] + i % 2);
  check_char_range (test, loc, CPP_STRING, 10, 5, 6, 6);
}

TEST (SubstringLocations, ConcatenationOverFiveLines)
{
  ensure_host_line_table ();
  for_each_line_table_case (concatenation_over_five_lines);
}

void
concatenation_with_escapes (const line_table_case &c)
{
  // Columns: 01234 at 10 to 14, \x35 at 19 to 22, \066 at 27 to 30, 789 at 35 to 37 and the last
  // quote at 38.
  lexer_test test (c, "/*1234*/\"01234\"  \"\\x35\"  \"\\066\"  \"789\"\n",
                   nullptr);
  location_t locs[4];
  for (location_t &l : locs)
    l = test.string_location ();
  test.m_concats.record_string_concatenation (4, locs);
  location_t loc = locs[0];
  if (!check_substring_range_count (test, loc, CPP_STRING, 11))
    return;
  for (int i = 0; i < 5; i++)
    check_char_range (test, loc, CPP_STRING, i, 1, 10 + i, 10 + i);
  check_char_range (test, loc, CPP_STRING, 5, 1, 19, 22);
  check_char_range (test, loc, CPP_STRING, 6, 1, 27, 30);
  // Bytes 7 to 9 are at column 28+i.
  for (int i = 7; i < 10; i++)
    check_char_range (test, loc, CPP_STRING, i, 1, 28 + i, 28 + i);
  check_char_range (test, loc, CPP_STRING, 10, 1, 38, 38);

  // Without the record only the first literal is located.
  string_concatenation_db empty;
  substring_ranges ranges;
  // The first and last literals are both checked, so the lookup is compared only where none of the
  // parts needs a refusal.
  if (refusal_for_place (test, locs[0]) == nullptr
      && refusal_for_place (test, locs[3]) == nullptr)
    {
      EXPECT_EQ (nullptr, get_substring_ranges_for_loc (
                            test.m_parser, test.m_file_cache, &empty, loc,
                            CPP_STRING, ranges));
      // Without the record the lookup covers only the first literal: five digits and its own
      // closing quote.
      EXPECT_EQ (6, ranges.get_num_ranges ());
    }
}

TEST (SubstringLocations, ConcatenationWithEscapes)
{
  ensure_host_line_table ();
  for_each_line_table_case (concatenation_with_escapes);
}

void
concatenation_records (const line_table_case &c)
{
  lexer_test test (c, "\"a\" \"b\" \"c\"\n", nullptr);
  location_t locs[3];
  for (location_t &l : locs)
    l = test.string_location ();
  string_concatenation_db &db = test.m_concats;
  int count = 0;
  location_t *found = nullptr;
  // No record exists yet for locs[0].
  EXPECT_FALSE (db.get_string_concatenation (locs[0], &count, &found));
  // Records only the first two literals, keyed by locs[0].
  db.record_string_concatenation (2, locs);
  ASSERT_TRUE (db.get_string_concatenation (locs[0], &count, &found));
  EXPECT_EQ (2, count);
  // found lists the parts in the order recorded.
  EXPECT_EQ (locs[1], found[1]);
  // A later record replaces the earlier one.
  db.record_string_concatenation (3, locs);
  ASSERT_TRUE (db.get_string_concatenation (locs[0], &count, &found));
  EXPECT_EQ (3, count);
  // Location 0 has no key.
  EXPECT_FALSE (db.get_string_concatenation (UNKNOWN_LOCATION, &count, &found));
}

TEST (SubstringLocations, ConcatenationRecords)
{
  ensure_host_line_table ();
  for_each_line_table_case (concatenation_records);
}

// ---------------------------------------------------------------------------
// The fixture's tokens.

void
tokens_through_the_fixture (const line_table_case &c)
{
  lexer_test test (c,
                   "test_name /* c-style comment */\n"
                   "                                  \"test literal\"\n"
                   "// test c++-style comment\n"
                   "   42\n",
                   nullptr);
  const lexed_token *name = test.get_token ();
  ASSERT_EQ (CPP_NAME, name->type);
  EXPECT_STREQ ("test_name", name->val.node.node->text);
  location_t name_loc = name->location;
  const lexed_token *str = test.get_token ();
  ASSERT_EQ (CPP_STRING, str->type);
  EXPECT_EQ ("\"test literal\"",
             std::string (str->val.str.text, str->val.str.len));
  location_t str_loc = str->location;
  const lexed_token *number = test.get_token ();
  ASSERT_EQ (CPP_NUMBER, number->type);
  location_t number_loc = number->location;
  // Columns are compared only where the number has them.
  if (!has_columns (number_loc))
    return;
  EXPECT_EQ (1, span_start (name_loc).line);
  EXPECT_EQ (1, span_start (name_loc).column);
  EXPECT_EQ (9, span_finish (name_loc).column);
  EXPECT_EQ (2, span_start (str_loc).line);
  // 34 blanks put the quote at 35; the 14-byte literal ends at 48.
  EXPECT_EQ (35, span_start (str_loc).column);
  EXPECT_EQ (48, span_finish (str_loc).column);
  EXPECT_EQ (4, span_start (number_loc).line);
  // Three blanks put 42 at columns 4 and 5.
  EXPECT_EQ (4, span_start (number_loc).column);
  EXPECT_EQ (5, span_finish (number_loc).column);
}

TEST (SubstringLocations, TokensThroughTheFixture)
{
  ensure_host_line_table ();
  for_each_line_table_case (tokens_through_the_fixture);
}

void
character_constants (const line_table_case &c)
{
  lexer_test test (c, "'a' u'a' U'a' L'a' 'abc'\n", nullptr);
  const unsigned char kinds[] = {CPP_CHAR, CPP_CHAR16, CPP_CHAR32, CPP_WCHAR};
  for (unsigned char kind : kinds)
    {
      const lexed_token *token = test.get_token ();
      ASSERT_EQ (kind, token->type);
      unsigned chars_seen = 0;
      int unsignedp = 0;
      // Whatever the prefix, the value is 'a' with one character seen.
      uint32_t value = cpp_interpret_char_constant (test.m_parser, token,
                                                    &chars_seen, &unsignedp);
      EXPECT_EQ ((uint32_t) 'a', value);
      EXPECT_EQ (1u, chars_seen);
    }
  // The multi-character 'abc' is only checked for its kind; reading it lets the destructor see
  // EOF.
  EXPECT_EQ (CPP_CHAR, test.get_token ()->type);
}

TEST (SubstringLocations, CharacterConstants)
{
  ensure_host_line_table ();
  for_each_line_table_case (character_constants);
}

void
unterminated_raw_string (const line_table_case &c)
{
  lexer_diagnostic_sink sink;
  // The closing )ouCh" differs in case from the delimiter ouch, so the literal never closes and
  // swallows the rest of the file.
  lexer_test test (c, "R\"ouch()ouCh\" /* etc */\n", &sink);
  // Nothing but EOF is left, and the sink holds just one formatted message.
  EXPECT_EQ (CPP_EOF, test.get_token ()->type);
  EXPECT_EQ ((std::vector<std::string>{"unterminated raw string"}),
             sink.m_diagnostics);
}

TEST (SubstringLocations, UnterminatedRawString)
{
  ensure_host_line_table ();
  for_each_line_table_case (unterminated_raw_string);
}

// ---------------------------------------------------------------------------
// Refusals.

void
refusals (const line_table_case &c)
{
  lexer_test test (c, "\"0123456789\" x 42\n\"abc\" R\"(a\nb)\"\n", nullptr);
  location_t loc = test.string_location ();
  location_t name = test.get_token ()->location;
  location_t number = test.get_token ()->location;
  location_t second = test.string_location ();
  // Reads the raw string so the destructor sees EOF.
  test.get_token ();

  check_no_substring_ranges (test, UNKNOWN_LOCATION, CPP_STRING,
                             "unknown location");
  // A token that is not a string.
  check_no_substring_ranges (test, name, CPP_STRING,
                             "cpp_interpret_string_1 failed");
  check_no_substring_ranges (test, number, CPP_STRING,
                             "cpp_interpret_string_1 failed");

  if (!has_columns (loc))
    {
      check_no_substring_ranges (test, loc, CPP_STRING, "unused");
      return;
    }
  const ordinary_line_map *map = linemap_ordinary_map_lookup (line_table, loc);
  location_t line1_col1
    = linemap_position_for_line_and_column (line_table, map, 1, 1);
  location_t line1_col5
    = linemap_position_for_line_and_column (line_table, map, 1, 5);
  // Column 0 gives a start without a column.
  location_t line1_col0
    = linemap_position_for_line_and_column (line_table, map, 1, 0);

  // Both ends must be in one file, on one line, in order.
  check_no_substring_ranges (test,
                             make_location (line1_col5, line1_col5, line1_col1),
                             CPP_STRING, "range endpoints are reversed");
  check_no_substring_ranges (test, make_location (loc, loc, second), CPP_STRING,
                             "range endpoints are on different lines");
  check_no_substring_ranges (test,
                             make_location (line1_col0, line1_col0, line1_col5),
                             CPP_STRING, "zero start column");
  // The first line has 17 columns.
  location_t far
    = linemap_position_for_line_and_column (line_table, map, 1, 16);
  location_t farther
    = linemap_position_for_line_and_column (line_table, map, 1, 19);
  // (Where the map has few column bits, column 19 is on another line.)
  if (has_columns (farther) && expand_location (farther).line == 1)
    check_no_substring_ranges (test, make_location (far, far, farther),
                               CPP_STRING, "line is not wide enough");
  location_span beyond = {get_pure_location (line_table, loc), 0x60000005};
  check_no_substring_ranges (
    test,
    get_or_create_combined_loc (line_table, get_pure_location (line_table, loc),
                                beyond, nullptr, 0),
    CPP_STRING, "range ends after LINE_MAP_MAX_LOCATION_WITH_COLS");

  // A file that cannot be read, and a range into it.
  const ordinary_line_map *other
    = linemap_add (line_table, LC_ENTER, 0, "/nonexistent/other.c", 1);
  // A file that does not exist: locations can be made in it, but its lines cannot be read.
  location_t other_start = linemap_line_start (line_table, 1, 100);
  location_t other_a = linemap_position_for_column (line_table, 2);
  location_t other_b = linemap_position_for_column (line_table, 6);
  (void) other;
  (void) other_start;
  // Only where the new file's locations have columns.
  if (has_columns (other_b))
    {
      check_no_substring_ranges (test,
                                 make_location (other_a, other_a, other_b),
                                 CPP_STRING, "unable to read source line");
      // A range from the first file into the second.
      check_no_substring_ranges (test, make_location (loc, loc, other_b),
                                 CPP_STRING,
                                 "range endpoints are in different files");
    }

  // A range of tokens from a macro expansion; a single token from a macro
  // is found at its spelling.
  ident_node *macro = cpp_lookup_identifier (test.m_parser, "MACRO", 5);
  // A two-token expansion of MACRO: token 0 spelled at the literal, token 1 at x.
  const macro_line_map *mmap
    = linemap_enter_macro_expansion (line_table, macro, name, 2);
  location_t first = linemap_add_macro_token (mmap, 0, loc, loc);
  location_t last = linemap_add_macro_token (mmap, 1, name, name);
  // A range across tokens of the expansion is refused.
  check_no_substring_ranges (test, make_location (first, first, last),
                             CPP_STRING, "macro expansion");
  // A single macro token resolves to its spelling, the literal, where byte 3 is at column 5.
  if (check_substring_range_count (test, first, CPP_STRING, 11))
    check_char_range (test, first, CPP_STRING, 3, 1, 5, 5);

  // Settings and line directives.
  cpp_get_settings (test.m_parser)->track_macro_expansion = 1;
  // Only the setting 2 is accepted; it is put back before the next check.
  check_no_substring_ranges (test, loc, CPP_STRING,
                             "track_macro_expansion != 2");
  cpp_get_settings (test.m_parser)->track_macro_expansion = 2;
  // A seen line directive is refused, and the flag is cleared again after the check.
  line_table->seen_line_directive = true;
  check_no_substring_ranges (test, loc, CPP_STRING, "seen line directive");
  line_table->seen_line_directive = false;
}

TEST (SubstringLocations, Refusals)
{
  ensure_host_line_table ();
  for_each_line_table_case (refusals);
}

} // namespace
