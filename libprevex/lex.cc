// The token lexer: turns the cleaned lines of the top input buffer into one
// token at a time, without macro expansion.  It skips white space and
// comments, recognises operators, punctuators and digraphs, identifiers
// (with '$', universal character names and UTF-8) and preprocessing
// numbers, and hands literals to the literal lexer.

#include "lex-internal.h"
#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The number of bytes after the last reported invalid UTF-8 lead byte that
// its report covered; those continuation bytes are not reported again when
// they are lexed as stray bytes.  One count for the process, like the
// bidirectional-context stack: one instance lexes at a time.
unsigned utf8_bytes_already_reported;

// True for bytes of class CC_NVSPACE; skip_horizontal_space stops its run at the first byte for
// which this is false.
inline bool
is_horizontal_space (unsigned char c)
{
  return char_has_class (c, CC_NVSPACE);
}

// The 1-based column of the byte just before P on the buffer's current
// physical line.
unsigned
column_before (const input_buffer *buffer, const unsigned char *p)
{
  // The distance from line_start to P is the 1-based column of the byte before P. For example, on
  // the line "ab" with P one past the 'a', it returns 1, the column of 'a'. A P at or before the
  // line start gives 0, which means no column.
  return p > buffer->line_start ? (unsigned) (p - buffer->line_start) : 0;
}

// Whether the cursor has reached the next line note.
bool
at_line_note (const input_buffer *buffer)
{
  // Notes are used in order through next_note, so once next_note reaches note_count this is false
  // however far the cursor moves.
  return buffer->next_note < buffer->note_count
         && buffer->scan_pos >= buffer->note_list[buffer->next_note].position;
}

// Only an apostrophe counts, and only with digit_quotes on; otherwise a quote never belongs to a
// number and scan_number stops before it.
bool
is_digit_separator (const cpp_instance *pfile, unsigned char c)
{
  return c == '\'' && pfile->settings.digit_quotes;
}

// GIVEN is the result of the report just made, so the follow-up note appears only when that report
// was actually issued.
void
note_once_per_file (cpp_instance *pfile, bool given)
{
  if (given)
    cpp_report (pfile, CPP_DIAG_NOTE,
                "(this will be reported only once per input file)");
}

// Gives the diagnostics of a line comment starting with the "//" at the
// cursor's '/' - 1.  False when the two slashes are to be the '/'
// operator instead.
bool
line_comment_allowed (cpp_instance *pfile, input_buffer *buffer)
{
  // Comments in system headers are accepted without any diagnostic.
  if (buffer->sysp)
    return true;
  const cpp_settings &s = pfile->settings;
  // Outside the EXT_C89 dialect the C90/C99 compatibility warning comes first; only when it is not
  // issued does a strict C89 or C94 mode choose between the division operator and an error.
  if (s.language != CPP_LANG_EXT_C89)
    {
      if (s.warn_c90_c99_compat > 0 && !s.is_cxx
          && !buffer->warned_line_comment)
        {
          // warned_line_comment belongs to the buffer, so each of these diagnostics is given at
          // most once per input file, as the note says.
          buffer->warned_line_comment = 1;
          note_once_per_file (
            pfile, cpp_report_warning (
                     pfile, CPP_WARN_C90_C99_COMPAT,
                     "C++ style comments are incompatible with C90"));
        }
      else if (s.language == CPP_LANG_C89 || s.language == CPP_LANG_C94)
        {
          // Valid C90 such as "a //*b*/ c", and "//" in a directive or a
          // skipped group, is the division operator.
          if (buffer->scan_pos[1] == '*' || pfile->lex.directive_mode
              || pfile->lex.skipping_group)
            return false;
          // Here the comment is kept even though it is an error, so the tokens after it are not
          // lexed as code.
          if (!buffer->warned_line_comment)
            {
              buffer->warned_line_comment = 1;
              note_once_per_file (
                pfile,
                cpp_report (pfile, CPP_DIAG_ERROR,
                            "C++ style comments are not allowed in ISO C90"));
            }
        }
    }
  else if (s.pedantic)
    {
      // The EXT_C89 dialect accepts line comments, but pedantic mode still pedwarns once per file.
      if (!buffer->warned_line_comment)
        {
          buffer->warned_line_comment = 1;
          note_once_per_file (
            pfile,
            cpp_report (pfile, CPP_DIAG_PEDWARN,
                        "C++ style comments are not allowed in ISO C90"));
        }
    }
  else if (!buffer->warned_line_comment && s.warn_c90_c99_compat > 0
           && !s.is_cxx)
    {
      // Without pedantic, EXT_C89 code that is not C++ still gets the compatibility warning once
      // per file when that warning is enabled.
      buffer->warned_line_comment = 1;
      note_once_per_file (
        pfile,
        cpp_report_warning (pfile, CPP_WARN_C90_C99_COMPAT,
                            "C++ style comments are incompatible with C90"));
    }
  // Every path that does not return false keeps the comment, including the paths that reported an
  // error.
  return true;
}

// Skips a line comment with the cursor on its second '/'; the cursor ends
// on the line end.  True when the comment went on over a backslash-newline.
bool
skip_line_comment (cpp_instance *pfile)
{
  input_buffer *buffer = pfile->buffers;
  // The highest line start is recorded before skipping, so the comparison at the end shows whether
  // processing line notes started a new line, that is, whether a backslash-newline continued the
  // comment.
  location_t line = pfile->line_maps->highest_line_start;
  const unsigned char *p = buffer->scan_pos;
  bool bidi = bidi_warnings_on (pfile);
  // With neither bidi nor invalid-UTF-8 checks on, memchr jumps straight to the newline; the
  // length lets it look as far as text_end inclusive.
  if (!bidi && !pfile->settings.warn_invalid_utf8)
    p = (const unsigned char *) memchr (p, '\n',
                                        (size_t) (buffer->text_end - p) + 1);
  else
    {
      // Otherwise each byte is walked in turn, and bytes from 0x80 go through check_text_char,
      // which reports bidi controls or bad UTF-8 and returns where scanning resumes.
      while (*p != '\n')
        p = *p >= 0x80 ? check_text_char (pfile, p) : p + 1;
      // A line comment ends at the newline, so any bidi context it opened is reported there.
      if (bidi)
        warn_unclosed_bidi (pfile, p);
    }
  buffer->scan_pos = p;
  // Processing the notes up to the cursor applies backslash-newline splices, and that is what
  // moves the line map on.
  _cpp_process_line_notes (pfile, true);
  return line != pfile->line_maps->highest_line_start;
}

// Keeps the comment just skipped as a COMMENT token.  FROM is the byte
// after its first '/'.
void
save_comment (cpp_instance *pfile, lexed_token *token,
              const unsigned char *from, bool line_comment)
{
  input_buffer *buffer = pfile->buffers;
  size_t length = (size_t) (buffer->scan_pos - from) + 1;
  // Where the rest of the line may follow it, a line comment is kept as a
  // block comment that cannot end early.
  bool as_block
    = line_comment
      && (pfile->lex.directive_mode || pfile->lex.collecting_arguments);
  size_t kept = as_block ? length + 2 : length;
  unsigned char *text = alloc_unaligned (pfile, kept + 1);
  text[0] = '/';
  memcpy (text + 1, from, length - 1);
  if (as_block)
    {
      text[1] = '*';
      text[kept - 2] = '*';
      text[kept - 1] = '/';
      for (size_t i = 2; i < kept - 2; i++)
        if (text[i] == '/' && (text[i - 1] == '*' || text[i + 1] == '*'))
          text[i] = '|';
    }
  // The buffer is one byte longer than kept, so the text is NUL-terminated while len excludes the
  // NUL.
  text[kept] = '\0';
  token->type = CPP_COMMENT;
  token->val.str.len = (uint32_t) kept;
  token->val.str.text = (const char *) text;

  // Each kept comment is also appended to the instance's comment table, with its own malloc'd copy
  // and the token's location. The table starts at 256 entries and doubles whenever it is full.
  comment_table &table = pfile->comments;
  if (table.count == table.capacity)
    {
      table.capacity = table.capacity ? table.capacity * 2 : 256;
      table.entries = (comment_entry *) realloc_or_die (
        table.entries, table.capacity * sizeof (comment_entry));
    }
  comment_entry &entry = table.entries[table.count++];
  entry.text = (char *) malloc_or_die (kept + 1);
  memcpy (entry.text, text, kept + 1);
  entry.location = token->location;
}

// Skips horizontal white space; C was the first byte and the cursor is
// after it.
void
skip_horizontal_space (cpp_instance *pfile, unsigned char c)
{
  input_buffer *buffer = pfile->buffers;
  const unsigned char *p = buffer->scan_pos;
  // NULs are folded into the white space. The warning is given once per run, after the cursor has
  // been stored.
  bool saw_nul = false;
  for (;;)
    {
      // The first pass looks at C, the byte already consumed; each later pass looks at the byte
      // just stepped over by p++.
      if (c == '\0')
        saw_nul = true;
      else if ((c == '\f' || c == '\v') && pfile->lex.directive_mode
               && pfile->settings.pedantic)
        cpp_report_with_line (
          pfile, CPP_DIAG_PEDWARN, pfile->line_maps->highest_line_start,
          column_before (buffer, p), "%s in preprocessing directive",
          c == '\f' ? "form feed" : "vertical tab");
      // The next byte is read before the cursor advances, so the loop leaves P on the first byte
      // that is not horizontal space.
      c = *p;
      if (!is_horizontal_space (c))
        break;
      p++;
    }
  buffer->scan_pos = p;
  if (saw_nul)
    {
      // The location is taken after scan_pos has been moved past the whole run.
      // escape_source_bytes makes the NUL bytes printable when the source line is shown.
      rich_location richloc (pfile->line_maps,
                             cpp_current_diagnostic_location (pfile));
      richloc.escape_source_bytes = true;
      cpp_report_at_richloc (pfile, CPP_DIAG_WARNING, &richloc,
                             "null character(s) ignored");
    }
}

// Whether the text after the prefix letter C (at the cursor) makes a
// literal prefix.
bool
starts_literal (const cpp_instance *pfile, unsigned char c,
                const unsigned char *p)
{
  const cpp_settings &s = pfile->settings;
  // 'L' may always begin a literal; 'R' needs raw_literals, and 'u' and 'U' need raw or UTF
  // literals. For example, with raw_literals off, R"x" fails this test and is lexed as the name R
  // followed by a string.
  if (!(c == 'L' || s.raw_literals || (c != 'R' && s.utf_literals)))
    return false;
  if (*p == '"')
    return true;
  // A character literal accepts any of the prefixes except R.
  if (*p == '\'' && c != 'R')
    return true;
  // A prefix followed by R" is a raw string (LR, uR, UR) and needs raw_literals.
  if (c != 'R' && *p == 'R' && p[1] == '"' && s.raw_literals)
    return true;
  // u8 may begin a string, a character literal only with u8_char_prefix, or a raw string only with
  // raw_literals.
  if (c == 'u' && *p == '8')
    return p[1] == '"' || (p[1] == '\'' && s.u8_char_prefix)
           || (p[1] == 'R' && p[2] == '"' && s.raw_literals);
  return false;
}

// Lexes a stray character that is not part of an identifier: a whole
// UTF-8 character, or one byte.
void
lex_other (cpp_instance *pfile, lexed_token *token, const unsigned char *base)
{
  input_buffer *buffer = pfile->buffers;
  const cpp_settings &s = pfile->settings;
  unsigned char c = *base;
  const unsigned char *end = base + 1;
  // A lead byte from 0xC0 is decoded as a whole sequence, so the token holds the complete
  // character rather than its first byte.
  if (c >= 0xC0)
    {
      const unsigned char *p = base;
      size_t left = (size_t) (buffer->text_end - base) + 1;
      uint32_t value;
      // On a successful decode the token spans the whole sequence. A value above 0x10FFFF is still
      // one token, but it is reported.
      if (utf8_decode_step (&p, &left, &value) == 0)
        {
          end = p;
          if (value > 0x10FFFF && s.warn_invalid_utf8)
            {
              buffer->scan_pos = base;
              report_invalid_utf8 (pfile);
            }
        }
      else if (s.warn_invalid_utf8)
        {
          buffer->scan_pos = base;
          const unsigned char *covered = report_invalid_utf8 (pfile);
          // On a failed decode the token is just the lead byte. The report may cover following
          // continuation bytes, and their count is saved: for E2 80 41, the report covers two
          // bytes, so one byte (the 80) is remembered and not reported again.
          utf8_bytes_already_reported = (unsigned) (covered - base - 1);
        }
    }
  else if (c >= 0x80)
    {
      // A stray continuation byte that an earlier report already showed only uses up the count and
      // gets no second report.
      if (utf8_bytes_already_reported)
        utf8_bytes_already_reported--;
      else if (s.warn_invalid_utf8)
        {
          buffer->scan_pos = base;
          report_invalid_utf8 (pfile);
        }
    }
  // Every path advances at least one byte, so the lexer always makes progress on stray input.
  buffer->scan_pos = end;
  token->type = CPP_OTHER;
  // The spelling is copied into the instance's storage, so the token does not point into the line
  // buffer.
  token->val.str.len = (uint32_t) (end - base);
  token->val.str.text
    = copy_unaligned_text (pfile, (const char *) base, (size_t) (end - base));
}

// Case-insensitive comparison of the text at P (not past END) with the
// lower-case WORD.
bool
matches_ci (const unsigned char *p, const unsigned char *end, const char *word)
{
  // WORD must be lower case, because only the text is folded with char_to_lower. Running past END
  // fails, and P is not advanced.
  for (; *word; word++, p++)
    if (p >= end || char_to_lower (*p) != (unsigned char) *word)
      return false;
  return true;
}

// Exact comparison of the text at P (not past END) with WORD; advances P.
bool
take (const unsigned char *&p, const unsigned char *end, const char *word)
{
  // Matches on a copy so that, on a mismatch, P stays put and callers can try alternatives in
  // turn.
  const unsigned char *q = p;
  for (; *word; word++, q++)
    if (q >= end || *q != (unsigned char) *word)
      return false;
  p = q;
  return true;
}

// Steps past one C when it is the next byte before END.
bool
take_char (const unsigned char *&p, const unsigned char *end, unsigned char c)
{
  if (p < end && *p == c)
    {
      p++;
      return true;
    }
  return false;
}

void
skip_chars (const unsigned char *&p, const unsigned char *end, const char *set)
{
  // The *p test stops at a NUL, which strchr would otherwise match against the set's own
  // terminator.
  while (p < end && *p && strchr (set, *p))
    p++;
}

// Level 2: "fall", an optional 's', blanks, tabs and '-', "thr", then 'u'
// or "ough", anywhere and in any case.
bool
loose_fallthrough_mark (const unsigned char *from, const unsigned char *end)
{
  // Tries each start that leaves at least 8 bytes, the length of the shortest match "fallthru".
  // For example, in " Falls-thru", "fall" matches at 'F', the 's' and '-' are skipped, then "thr"
  // and "u" match.
  for (; end - from >= 8; from++)
    {
      if (!matches_ci (from, end, "fall"))
        continue;
      const unsigned char *p = from + 4;
      // Only one optional 's' is allowed, so "fallss thru" does not match at that position.
      if (p < end && char_to_lower (*p) == 's')
        p++;
      // Any mix of spaces, tabs and hyphens, including none, may separate the two words.
      while (p < end && (*p == ' ' || *p == '\t' || *p == '-'))
        p++;
      if (!matches_ci (p, end, "thr"))
        continue;
      p += 3;
      // "u" is tried first and both checks start at the same position, so "thru" and "through"
      // both succeed.
      if (matches_ci (p, end, "u") || matches_ci (p, end, "ough"))
        return true;
    }
  return false;
}

// Level 3: the words "fall through" in one of their usual spellings, with
// an optional "else" or "intentional" before them.
bool
strict_fallthrough_mark (const unsigned char *p, const unsigned char *end)
{
  // Leading blanks, tabs, dots and exclamation marks are ignored before the optional prefix word.
  skip_chars (p, end, " \t.!");
  // The case of the prefix limits the case of the words that follow: all capitals after "ELSE" or
  // "INTENTIONAL", and a lower-case 'f' after their lower-case forms.
  bool all_upper = false; // the prefix was in capitals
  bool lower_prefix = false;
  // A word starting with 'e' must be "else" in one of its three casings, or the comment does not
  // count.
  if (p < end && (*p == 'E' || *p == 'e'))
    {
      if (take (p, end, "ELSE"))
        all_upper = true;
      else if (take (p, end, "Else"))
        ;
      else if (take (p, end, "else"))
        lower_prefix = true;
      else
        return false;
      // An optional comma may follow, then exactly one space is required; "else  fall through"
      // with two spaces fails at the 'f' check.
      take_char (p, end, ',');
      if (!take_char (p, end, ' '))
        return false;
    }
  else if (p < end && (*p == 'I' || *p == 'i'))
    {
      // "INTENTIONAL" may end in "LY" or "ly"; the other two casings accept only "ly".
      if (take (p, end, "INTENTIONAL"))
        {
          all_upper = true;
          if (!take (p, end, "LY"))
            take (p, end, "ly");
        }
      else if (take (p, end, "Intentional"))
        take (p, end, "ly");
      else if (take (p, end, "intentional"))
        {
          lower_prefix = true;
          take (p, end, "ly");
        }
      else
        return false;
      if (!take_char (p, end, ' '))
        return false;
    }
  // Without a prefix the words may start in either case, but they must start right away.
  if (p >= end || (*p != 'F' && *p != 'f'))
    return false;
  // After a lower-case prefix a capital is rejected, so "else Fall through" fails.
  if (lower_prefix && *p == 'F')
    return false;

  // "FALL", then "S " or one space or one '-' or nothing, then "THRU" or "THROUGH". So "FALLTHRU",
  // "FALL-THROUGH" and "FALLS THRU" all pass.
  if (take (p, end, "FALL"))
    {
      if (!take (p, end, "S "))
        if (!take_char (p, end, ' '))
          take_char (p, end, '-');
      if (!take (p, end, "THRU") && !take (p, end, "THROUGH"))
        return false;
    }
  else if (all_upper)
    return false;
  else if (take (p, end, "Fall"))
    {
      // With a separator after "Fall" the second word may be capitalised ("Fall Through"); without
      // one only "Fallthrough" or "Fallthru" pass.
      if (take (p, end, "s ") || take_char (p, end, ' ')
          || take_char (p, end, '-'))
        {
          if (!take_char (p, end, 'T') && !take_char (p, end, 't'))
            return false;
        }
      else if (!take_char (p, end, 't'))
        return false;
      if (!take (p, end, "hru") && !take (p, end, "hrough"))
        return false;
    }
  else if (take (p, end, "fall"))
    {
      // The lower-case form follows the same separator rules as "FALL".
      if (!take (p, end, "s "))
        if (!take_char (p, end, ' '))
          take_char (p, end, '-');
      if (!take (p, end, "thru") && !take (p, end, "through"))
        return false;
    }
  else
    return false;

  // Trailing blanks, tabs, dots and exclamation marks are allowed, then the text must end or
  // continue with '-'. For example, " Else, fall through." passes.
  skip_chars (p, end, " \t.!");
  return p == end || *p == '-';
}

} // namespace

bool
fallthrough_comment_p (int level, const unsigned char *from,
                       const unsigned char *end)
{
  // Level 1 accepts any comment, whatever its text.
  if (level == 1)
    return true;
  // Levels outside 1 to 4, and a reversed range, never count.
  if (level < 2 || level > 4 || from > end)
    return false;
  if (level == 2)
    return loose_fallthrough_mark (from, end);

  // Levels 3 and 4 both accept these exact markers, which must fill the whole text. Only the lint
  // form may have trailing blanks.
  const unsigned char *p = from;
  if (p < end && (*p == '-' || *p == '@'))
    {
      if (*p == '-')
        return take (p, end, "-fallthrough") && p == end;
      return take (p, end, "@fallthrough@") && p == end;
    }
  if (p < end && *p == 'l')
    {
      if (!take (p, end, "lint -fallthrough"))
        return false;
      skip_chars (p, end, " \t");
      return p == end;
    }
  // Level 4 accepts only FALLTHROUGH or FALLTHRU, optionally surrounded by blanks and tabs.
  if (level == 4)
    {
      skip_chars (p, end, " \t");
      if (!take (p, end, "FALLTHROUGH") && !take (p, end, "FALLTHRU"))
        return false;
      skip_chars (p, end, " \t");
      return p == end;
    }
  // Level 3 also accepts the spelled-out English phrases.
  return strict_fallthrough_mark (p, end);
}

// ---------------------------------------------------------------------------
// Locations and diagnostics.

location_t
get_location_for_byte_range_in_cur_line (cpp_instance *pfile,
                                         const unsigned char *start,
                                         size_t count)
{
  // A zero count aborts, since there would be no byte to locate.
  if (count == 0)
    assertion_failed (__FILE__, __LINE__,
                      "get_location_for_byte_range_in_cur_line");
  input_buffer *buffer = pfile->buffers;
  line_map_set *set = pfile->line_maps;
  // column_before(start + 1) is START's own column. For example, START at line_start + 4 with
  // COUNT 3 covers columns 5 to 7, with the caret at 5.
  unsigned first = column_before (buffer, start + 1);
  location_t start_loc = linemap_position_for_column (set, first);
  // A single byte needs no range and gets the plain location.
  if (count == 1)
    return start_loc;
  location_t end_loc
    = linemap_position_for_column (set, first + (unsigned) count - 1);
  location_span span = {start_loc, end_loc};
  return get_or_create_combined_loc (set, get_pure_location (set, start_loc),
                                     span, nullptr, 0);
}

const unsigned char *
report_invalid_utf8 (cpp_instance *pfile)
{
  input_buffer *buffer = pfile->buffers;
  const unsigned char *cur = buffer->scan_pos;
  // The column of the first byte of the sequence, counted from 1 as every
  // column a diagnostic shows: counted from 0 it named the character
  // before it, and no column at all at the start of a line.
  unsigned column = (unsigned) (cur - buffer->line_start) + 1;
  location_t line = pfile->line_maps->highest_line_start;
  // The report is a pedwarning only when pedantic is on and warn_invalid_utf8 is 2; otherwise it
  // is a warning.
  bool pedantic
    = pfile->settings.pedantic && pfile->settings.warn_invalid_utf8 == 2;

  auto continuation = [] (unsigned char b) { return b >= 0x80 && b < 0xC0; };
  // The report shows a lead byte from 0xC0 plus up to three continuation bytes that directly
  // follow it. A lone continuation byte, or a lead byte followed by C3 28, gives count 1.
  int count = 1;
  if (cur[0] >= 0xC0 && continuation (cur[1]))
    {
      count = 2;
      if (continuation (cur[2]))
        {
          count = 3;
          if (continuation (cur[3]))
            count = 4;
        }
    }
  // Forwards the format and bytes, at the sequence's line and column, to the pedwarning or warning
  // reporter.
  auto report = [&] (const char *msgid, auto... bytes) {
    if (pedantic)
      cpp_report_pedwarning_with_line (pfile, CPP_WARN_INVALID_UTF8, line,
                                       column, msgid, bytes...);
    else
      cpp_report_warning_with_line (pfile, CPP_WARN_INVALID_UTF8, line, column,
                                    msgid, bytes...);
  };
  switch (count)
    {
    case 2:
      report ("invalid UTF-8 character <%x><%x>", cur[0], cur[1]);
      break;
    case 3:
      report ("invalid UTF-8 character <%x><%x><%x>", cur[0], cur[1], cur[2]);
      break;
    case 4:
      report ("invalid UTF-8 character <%x><%x><%x><%x>", cur[0], cur[1],
              cur[2], cur[3]);
      break;
    default:
      report ("invalid UTF-8 character <%x>", cur[0]);
      break;
    }
  // Returns the byte after what was shown, so callers resume there. lex_other uses it to count the
  // continuation bytes already covered.
  return cur + count;
}

const unsigned char *
check_text_char (cpp_instance *pfile, const unsigned char *p)
{
  // Only a 0xE2 byte is looked up as a possible bidi control, and only when bidi warnings are on.
  if (*p == 0xE2 && bidi_warnings_on (pfile))
    {
      location_t location;
      int kind = get_bidi_utf8_1 (pfile, p, &location);
      if (kind != BIDI_NONE)
        check_bidi_char (pfile, kind, false, location);
    }
  // Without invalid-UTF-8 checks a single byte is stepped over, so the bytes of a multi-byte
  // character reach the caller's loop one at a time.
  if (!pfile->settings.warn_invalid_utf8)
    return p + 1;
  input_buffer *buffer = pfile->buffers;
  // A sequence that decodes to at most 0x10FFFF is valid and is skipped whole.
  if (*p >= 0xC0)
    {
      const unsigned char *q = p;
      size_t left = (size_t) (buffer->text_end - p) + 1;
      uint32_t value;
      if (utf8_decode_step (&q, &left, &value) == 0 && value <= 0x10FFFF)
        return q;
    }
  // report_invalid_utf8 reads the cursor, so the cursor is pointed at P for the call and restored
  // afterwards. Callers such as skip_block_comment keep their position in a local variable.
  const unsigned char *saved = buffer->scan_pos;
  buffer->scan_pos = p;
  const unsigned char *after = report_invalid_utf8 (pfile);
  buffer->scan_pos = saved;
  return after;
}

void
warn_not_normalized (cpp_instance *pfile, const lexed_token *token,
                     const normalization_state *nst, bool identifier)
{
  location_t location = token->location;
  input_buffer *buffer = pfile->buffers;
  line_map_set *set = pfile->line_maps;
  // A real location becomes a range from the token's start to the column of its last byte, unless
  // the cursor has reached a pending line note and no overlay line is being lexed.
  if (location >= RESERVED_LOCATION_COUNT
      && (!at_line_note (buffer) || pfile->overlay_buffer))
    {
      location_span span;
      span.m_start = location;
      span.m_finish = linemap_position_for_column (
        set, column_before (buffer, buffer->scan_pos));
      location = get_or_create_combined_loc (
        set, get_pure_location (set, location), span, nullptr, 0);
    }
  rich_location richloc (set, location);
  richloc.escape_source_bytes = true;

  // The spelling is written into a buffer sized by token_spelling_bound plus one, and the buffer
  // is freed after the report.
  unsigned char *text
    = (unsigned char *) malloc_or_die (token_spelling_bound (token) + 1);
  int length = (int) (spell_token_into (pfile, token, text, false) - text);
  // Level 1 means the token is not in NFKC. Otherwise it is not in NFC, which is a pedwarning only
  // for identifiers when xid_identifier_chars is set.
  if (nst->level == 1)
    cpp_report_warning_at_richloc (pfile, CPP_WARN_NORMALIZE, &richloc,
                                   "`%.*s' is not in NFKC", length, text);
  else if (identifier && pfile->settings.xid_identifier_chars)
    cpp_report_pedwarning_at_richloc (pfile, CPP_WARN_NORMALIZE, &richloc,
                                      "`%.*s' is not in NFC", length, text);
  else
    cpp_report_warning_at_richloc (pfile, CPP_WARN_NORMALIZE, &richloc,
                                   "`%.*s' is not in NFC", length, text);
  free (text);
}

void
check_identifier_use (cpp_instance *pfile, ident_node *node)
{
  // Only nodes flagged IDENT_DIAGNOSTIC are checked, and nothing is reported inside a skipped
  // group. Several checks below can fire for the same node.
  if (!(node->flags & IDENT_DIAGNOSTIC) || pfile->lex.skipping_group)
    return;
  const cpp_settings &s = pfile->settings;
  // A poisoned name is an error unless poison_allowed is set. A note points to where it was
  // poisoned when that location is non-zero.
  if ((node->flags & IDENT_POISONED) && !pfile->lex.poison_allowed)
    {
      cpp_report (pfile, CPP_DIAG_ERROR, "attempt to use poisoned \"%s\"",
                  node->text);
      location_t where = poisoned_location_of (pfile, node);
      if (where)
        cpp_report_at (pfile, CPP_DIAG_NOTE, where, "poisoned here");
    }
  // __VA_ARGS__ is allowed only while va_names_allowed is set; the wording of the pedwarn depends
  // only on C versus C++.
  if (node == pfile->special_names.n__VA_ARGS__ && !pfile->lex.va_names_allowed)
    {
      if (s.is_cxx)
        cpp_report (pfile, CPP_DIAG_PEDWARN,
                    "__VA_ARGS__ can only appear in the expansion of a C++11 "
                    "variadic macro");
      else
        cpp_report (pfile, CPP_DIAG_PEDWARN,
                    "__VA_ARGS__ can only appear in the expansion of a C99 "
                    "variadic macro");
    }
  if (node == pfile->special_names.n__VA_OPT__)
    {
      // Under pedantic without va_opt_allowed, the version pedwarn (not given in system headers)
      // is issued instead of the placement check.
      if (s.pedantic && !s.va_opt_allowed)
        {
          if (!(pfile->buffers && pfile->buffers->sysp))
            {
              if (s.is_cxx)
                cpp_report (pfile, CPP_DIAG_PEDWARN,
                            "__VA_OPT__ is not available until C++20");
              else
                cpp_report (pfile, CPP_DIAG_PEDWARN,
                            "__VA_OPT__ is not available until C23");
            }
        }
      else if (!pfile->lex.va_names_allowed)
        cpp_report (pfile, CPP_DIAG_PEDWARN,
                    "__VA_OPT__ can only appear in the expansion of a C++20 "
                    "variadic macro");
    }
  // Each use of a name flagged IDENT_WARN_OPERATOR is warned about, with no once-only limit.
  if (node->flags & IDENT_WARN_OPERATOR)
    cpp_report_warning (pfile, CPP_WARN_CXX_OPERATOR_NAMES,
                        "identifier \"%s\" is a special operator name in C++",
                        node->text);
}

// ---------------------------------------------------------------------------
// Identifiers and numbers.

namespace
{

// Whether an identifier character follows; see identifier_char_follows.
// A bidirectional control is reported before the character is checked
// when REPORT_REJECTED, and otherwise only when the character is taken:
// a character that a name or number leaves is reported when it is lexed
// next.
bool
char_follows (cpp_instance *pfile, bool first, normalization_state *nst,
              bool report_rejected)
{
  input_buffer *buffer = pfile->buffers;
  cpp_settings &s = pfile->settings;
  const unsigned char *cur = buffer->scan_pos;
  // The position, 1 for a name's first character and 2 otherwise, is passed to the UCN and UTF-8
  // checks, which can then apply rules specific to the first character.
  int position = first ? 1 : 2;

  // '$' is accepted only with dollars_in_identifiers. The pedwarn clears warn_dollar_signs in the
  // instance's settings, so it is given once for the instance, and not from skipped groups.
  if (*cur == '$')
    {
      if (!s.dollars_in_identifiers)
        return false;
      buffer->scan_pos = cur + 1;
      if (s.warn_dollar_signs && !pfile->lex.skipping_group)
        {
          s.warn_dollar_signs = 0;
          cpp_report (pfile, CPP_DIAG_PEDWARN, "'$' in identifier or number");
        }
      nst->previous = '$';
      nst->prev_class = 0;
      return true;
    }
  // Without extended identifiers, neither UCNs nor UTF-8 characters can extend a name.
  if (!s.extended_identifiers)
    return false;

  if (*cur == '\\' && (cur[1] == 'u' || cur[1] == 'U' || cur[1] == 'N'))
    {
      bool bidi = bidi_warnings_on (pfile);
      // The control is reported here when rejected characters are reported, and otherwise only
      // after the UCN is taken.
      if (bidi && report_rejected)
        check_bidi_escape (pfile, cur);
      buffer->scan_pos = cur + 2;
      uint32_t value;
      if (_cpp_valid_ucn (pfile, &buffer->scan_pos, buffer->text_end, position,
                          nst, &value, nullptr, nullptr))
        {
          if (bidi && !report_rejected)
            check_bidi_escape (pfile, cur);
          return true;
        }
      buffer->scan_pos = cur;
      return false;
    }

  // A byte below 0xC0 cannot begin an identifier character in UTF-8.
  if (*cur < 0xC0)
    return false;
  bool bidi = *cur == 0xE2 && bidi_warnings_on (pfile);
  location_t location = 0;
  // Only a 0xE2 byte is looked up as a bidi control; any other byte leaves kind as BIDI_NONE.
  int kind = bidi ? get_bidi_utf8_1 (pfile, cur, &location) : BIDI_NONE;
  if (kind != BIDI_NONE && report_rejected)
    check_bidi_char (pfile, kind, false, location);
  const unsigned char *p = cur;
  uint32_t value;
  // The limit passed is text_end + 1. On success P is past the character and becomes the cursor.
  if (check_utf8_identifier_char (pfile, &p, buffer->text_end + 1, position,
                                  nst, &value))
    {
      if (kind != BIDI_NONE && !report_rejected)
        check_bidi_char (pfile, kind, false, location);
      buffer->scan_pos = p;
      return true;
    }
  // A rejected UTF-8 character leaves the cursor on its lead byte.
  return false;
}

} // namespace

bool
identifier_char_follows (cpp_instance *pfile, bool first,
                         normalization_state *nst)
{
  // At a token's start a rejected character goes to lex_other, which does no bidi check, so
  // controls are reported at once. Inside a name or number a rejected character begins the next
  // token and is checked then.
  return char_follows (pfile, first, nst, first);
}

bool
suffix_char_follows (cpp_instance *pfile, normalization_state *nst)
{
  // The character is checked as a first character, but a bidi control in it is reported only when
  // the character is taken.
  return char_follows (pfile, true, nst, false);
}

ident_node *
scan_identifier (cpp_instance *pfile, const unsigned char *start,
                 bool starts_extended, normalization_state *nst,
                 ident_node **spelling)
{
  input_buffer *buffer = pfile->buffers;
  const unsigned char *cur;
  // A name that starts with a plain byte is hashed while it is scanned. The hashed lookup is used
  // only when nothing extended follows.
  if (!starts_extended)
    {
      // Plain identifiers are hashed as they are scanned.
      uint32_t hash = (uint32_t) start[0] - 113;
      cur = start + 1;
      while (char_is_idchar (*cur))
        {
          hash = hash * 67 + *cur - 113;
          cur++;
        }
      buffer->scan_pos = cur;
      // nst records the last plain byte, so a combining character that follows is checked against
      // it.
      nst->previous = cur[-1];
      nst->prev_class = 0;
      // When neither '$', a UCN nor a UTF-8 character follows, the name is complete and the same
      // node serves as both meaning and spelling. Otherwise the cursor is already past that
      // character and the loop below goes on from there.
      if (!identifier_char_follows (pfile, false, nst))
        {
          size_t length = (size_t) (cur - start);
          ident_node *node = static_cast<ident_node *> (
            string_pool_lookup_hashed (pfile->identifiers, (const char *) start,
                                       length, hash + (uint32_t) length, 1));
          *spelling = node;
          return node;
        }
    }

  // The loop alternates runs of plain identifier bytes with one extended character until neither
  // follows.
  for (;;)
    {
      cur = buffer->scan_pos;
      while (char_is_idchar (*cur))
        {
          nst->previous = *cur;
          nst->prev_class = 0;
          cur++;
        }
      buffer->scan_pos = cur;
      if (!identifier_char_follows (pfile, false, nst))
        break;
    }
  // Contexts left open are reported just after the name, as they are just
  // after a comment or a literal: after the whole of a control character
  // that ends it, never inside it.
  if (bidi_warnings_on (pfile))
    warn_unclosed_bidi (pfile, buffer->scan_pos);

  size_t length = (size_t) (buffer->scan_pos - start);
  // The node comes from cpp_lookup_ucn_identifier, while the spelling is the pool entry for the
  // bytes exactly as written, so the two can differ.
  ident_node *node = cpp_lookup_ucn_identifier (pfile, start, length);
  *spelling = static_cast<ident_node *> (
    string_pool_lookup (pfile->identifiers, (const char *) start, length, 1));
  return node;
}

ident_node *
lookup_identifier_at (cpp_instance *pfile, const unsigned char *text)
{
  // Only plain identifier bytes are scanned, so a '$', a UCN or a UTF-8 character ends the name
  // here.
  const unsigned char *p = text;
  while (char_is_idchar (*p))
    p++;
  ident_node *node
    = cpp_lookup_identifier (pfile, (const char *) text, (size_t) (p - text));
  check_identifier_use (pfile, node);
  return node;
}

void
scan_number (cpp_instance *pfile, lexed_token *token, normalization_state *nst)
{
  input_buffer *buffer = pfile->buffers;
  const cpp_settings &s = pfile->settings;
  // The first byte was already consumed by the caller, so the number starts one byte before the
  // cursor. After '.', that byte is the dot.
  const unsigned char *base = buffer->scan_pos - 1;
  const unsigned char *adjacent = nullptr; // first of two separators in a row

  for (;;)
    {
      const unsigned char *cur = buffer->scan_pos;
      for (;; cur++)
        {
          unsigned char c = *cur;
          unsigned char previous = cur[-1];
          // Taken: identifier bytes; '.' unless it follows a separator; separators, with trailing
          // ones dropped later; '+' or '-' after e or E (or after p or P with p_exponents) unless
          // a separator precedes the exponent letter. For example, "1e+5" is one number, but in
          // "1'e+5" the '+' ends it.
          bool take = false;
          if (char_is_idchar (c))
            take = true;
          else if (c == '.')
            take = !is_digit_separator (pfile, previous);
          else if (is_digit_separator (pfile, c))
            {
              take = true;
              // Only the first pair of adjacent separators is kept; the error below needs that
              // pair to lie inside the final token.
              if (is_digit_separator (pfile, previous) && adjacent == nullptr)
                adjacent = cur - 1;
            }
          else if (c == '+' || c == '-')
            take = (previous == 'e' || previous == 'E'
                    || ((previous == 'p' || previous == 'P') && s.p_exponents))
                   && !(cur - 2 >= base && is_digit_separator (pfile, cur[-2]));
          if (!take)
            break;
          nst->previous = c;
          nst->prev_class = 0;
        }
      // Separators at the end are not part of the number.
      while (cur - 1 > base && is_digit_separator (pfile, cur[-1]))
        cur--;
      buffer->scan_pos = cur;
      // After an extended character the outer loop goes on scanning number bytes from the new
      // cursor.
      if (!identifier_char_follows (pfile, false, nst))
        break;
    }
  // The pair counts only when both of its quotes stay in the token. "1''2" is an error; in "1''",
  // the trimming drops them and no error is given.
  if (adjacent && adjacent + 1 < buffer->scan_pos)
    cpp_report (pfile, CPP_DIAG_ERROR, "adjacent digit separators");

  // The length runs from the first byte consumed by the caller to the final cursor, so a leading
  // '.' is included.
  size_t length = (size_t) (buffer->scan_pos - base);
  token->val.str.len = (uint32_t) length;
  token->val.str.text
    = copy_unaligned_text (pfile, (const char *) base, length);
}

// ---------------------------------------------------------------------------
// Comments.

bool
skip_block_comment (cpp_instance *pfile)
{
  input_buffer *buffer = pfile->buffers;
  line_map_set *set = pfile->line_maps;
  bool bidi = bidi_warnings_on (pfile);
  // Bytes from 0x80 are checked only when bidi or invalid-UTF-8 warnings need them.
  bool check = bidi || pfile->settings.warn_invalid_utf8;
  bool nested_warning = pfile->settings.warn_comment_in_comment;
  const unsigned char *cur = buffer->scan_pos + 1;

  // "/*/" does not end the comment.
  if (*cur == '/')
    cur++;
  for (;;)
    {
      unsigned char c = *cur++;
      if (c == '/')
        {
          // Because a '/' directly after the opener was skipped, the opener's '*' can never pair
          // with a '/' to close the comment.
          if (cur[-2] == '*')
            {
              if (bidi)
                warn_unclosed_bidi (pfile, cur - 1);
              break;
            }
          if (nested_warning && cur[0] == '*' && cur[1] != '/')
            {
              buffer->scan_pos = cur;
              cpp_report_warning_with_line (
                pfile, CPP_WARN_COMMENTS, set->highest_line_start,
                column_before (buffer, cur), "\"/*\" within comment");
            }
        }
      else if (c == '\n')
        {
          // The cursor is left on the newline before line notes are processed, and bidi contexts
          // are reported there because a new line follows.
          buffer->scan_pos = cur - 1;
          if (bidi)
            warn_unclosed_bidi (pfile, cur - 1);
          // A directive line laid over the input in traditional mode is
          // all there is to read: the comment cannot go on past it, and
          // the line notes belong to the input below.
          if (pfile->overlay_buffer)
            return true;
          // True means the comment is unterminated: the buffer has no more lines to clean.
          _cpp_process_line_notes (pfile, true);
          if (buffer->unclean_start >= buffer->text_end)
            return true;
          // clean_line prepares the next physical line. Its line start is recorded unless the
          // buffer is fixed_line, and scanning resumes at the new cursor.
          clean_line (pfile);
          if (!buffer->fixed_line)
            linemap_line_start (
              set, current_source_line (pfile) + 1,
              (unsigned) (buffer->unclean_start - buffer->line_start));
          cur = buffer->scan_pos;
        }
      else if (c >= 0x80 && check)
        cur = check_text_char (pfile, cur - 1);
    }
  // The cursor ends just past the closing '/'; true is returned only when the input ran out first.
  buffer->scan_pos = cur;
  if (!pfile->overlay_buffer)
    _cpp_process_line_notes (pfile, true);
  return false;
}

// ---------------------------------------------------------------------------
// The lexer.

namespace
{

// The checks and conversions every identifier token goes through.
void
finish_identifier (cpp_instance *pfile, lexed_token *result,
                   const normalization_state &nst, bool fallthrough)
{
  ident_node *node = result->val.node.node;
  check_identifier_use (pfile, node);
  if (pfile->settings.normalization_check < nst.level
      && !pfile->lex.skipping_group)
    warn_not_normalized (pfile, result, &nst, true);
  // An identifier flagged IDENT_OPERATOR becomes the operator token whose type the node stores in
  // directive_index, and it is marked TOKEN_NAMED_OP.
  if (node->flags & IDENT_OPERATOR)
    {
      result->flags |= TOKEN_NAMED_OP;
      result->type = (unsigned char) node->directive_index;
    }
  // The flag reaches only names lexed after a fall-through comment in the same call to the lexer.
  if (fallthrough)
    result->flags |= TOKEN_AFTER_FALLTHROUGH;
}

} // namespace

// Ends the line of a deferred pragma or module control line at its
// PRAGMA_EOL.  What the line changed in the lexer's state ends with it:
// kept comments come back and no header name is expected any more.
void
end_deferred_line (cpp_instance *pfile)
{
  cpp_lex_state &lex = pfile->lex;
  lex.deferred_pragma_mode = 0;
  if (!lex.pragma_expansion && lex.expansion_blocked)
    lex.expansion_blocked--;
  // Inside a directive the comment and header-name settings are left for the directive to reset.
  if (!lex.directive_mode)
    {
      lex.keep_comments = !pfile->settings.drop_comments;
      lex.header_name_mode = 0;
      lex.header_token_countdown = 0;
    }
}

lexed_token *
cpp_lex_one_token (cpp_instance *pfile)
{
  // Tokens are handed out from runs; when the current run is full, the next run is used from its
  // base.
  if (pfile->next_token_slot == pfile->current_run->limit)
    {
      pfile->current_run = next_token_run (pfile->current_run);
      pfile->next_token_slot = pfile->current_run->base;
    }
  lexed_token *result = pfile->next_token_slot++;
  line_map_set *set = pfile->line_maps;
  cpp_lex_state &lex = pfile->lex;
  const cpp_settings &s = pfile->settings;
  bool fallthrough = false; // a fall-through comment was seen in this call
  input_buffer *buffer;
  unsigned char c;

  result->location = set->highest_line_start;

fresh_line:
  result->flags = 0;
  buffer = pfile->buffers;
  // With no buffer left, every later call returns another EOF at a line start.
  if (buffer == nullptr)
    {
      // Everything has been read.
      result->type = CPP_EOF;
      result->flags = TOKEN_LINE_START;
      return result;
    }
  if (buffer->wants_new_line)
    {
      if (lex.deferred_pragma_mode)
        {
          result->type = CPP_PRAGMA_EOL;
          result->location = set->highest_line_start;
          end_deferred_line (pfile);
          return result;
        }
      // Inside a directive or an argument list, EOF is returned without popping the buffer and
      // without the line-start flag.
      if (!fetch_next_line (pfile))
        {
          result->type = CPP_EOF;
          // Inside a directive or an argument list the end is only the
          // end of what is being read; the buffer stays.
          if (!lex.directive_mode && !lex.collecting_arguments)
            {
              result->location = set->highest_line_start;
              result->flags = TOKEN_LINE_START;
              pop_input_buffer (pfile);
            }
          return result;
        }
      // A fall-through comment does not carry across a change of buffer.
      if (buffer != pfile->buffers)
        fallthrough = false;
      // When no tokens are held, the token storage is rewound at each new line and this token
      // moves to the first slot. Tokens from earlier lines are overwritten.
      if (!pfile->token_hold_count)
        {
          pfile->current_run = &pfile->first_run;
          result = pfile->first_run.base;
          pfile->next_token_slot = result + 1;
        }
      result->flags = TOKEN_LINE_START;
      // While macro arguments are being collected in state 2, a line start also counts as space
      // before the token.
      if (lex.collecting_arguments == 2)
        result->flags |= TOKEN_SPACE_BEFORE;
    }
  buffer = pfile->buffers;

next_char:
  result->location = set->highest_line_start;
  // Line notes reached by the cursor are processed before its byte is read, except while an
  // overlay line is lexed.
  if (!pfile->overlay_buffer && at_line_note (buffer))
    _cpp_process_line_notes (pfile, false);
  c = *buffer->scan_pos++;
  // A pinned location replaces the byte's own column for every token until it is cleared.
  if (pfile->pinned_token_location)
    result->location = pfile->pinned_token_location;
  else
    result->location = linemap_position_for_column (
      set, column_before (buffer, buffer->scan_pos));

  switch (c)
    {
    case ' ':
    case '\t':
    case '\f':
    case '\v':
    case '\0':
      // White space is never a token; it only sets TOKEN_SPACE_BEFORE on the token that follows.
      result->flags |= TOKEN_SPACE_BEFORE;
      skip_horizontal_space (pfile, c);
      goto next_char;

    case '\n':
      if (bidi_warnings_on (pfile) && bidi_open_count ())
        warn_unclosed_bidi (pfile, buffer->scan_pos - 1);
      // The last line's end is counted when the next line is fetched,
      // which puts the end of the input on a line of its own.
      // A line laid over the buffer was counted when it was scanned.
      if ((buffer->unclean_start < buffer->text_end && !pfile->overlay_buffer)
          || (lex.directive_mode == 2 && !s.traditional))
        linemap_line_start (set, current_source_line (pfile) + 1, 0);
      buffer->wants_new_line = 1;
      if (lex.deferred_pragma_mode)
        {
          result->type = CPP_PRAGMA_EOL;
          result->flags &= (unsigned short) ~TOKEN_SPACE_BEFORE;
          end_deferred_line (pfile);
          return result;
        }
      goto fresh_line;

    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    // Reached also from '.' followed by a digit. scan_number starts one byte before the cursor, so
    // ".5" includes the dot.
    number:
      {
        normalization_state nst = {};
        result->type = CPP_NUMBER;
        scan_number (pfile, result, &nst);
        // Bytes outside a skipped group that push nst.level above normalization_check are
        // reported.
        if (s.normalization_check < nst.level && !lex.skipping_group)
          warn_not_normalized (pfile, result, &nst, false);
        break;
      }

    case 'L':
    case 'u':
    case 'U':
    case 'R':
      // When no literal follows, the prefix letter starts an ordinary name.
      if (starts_literal (pfile, c, buffer->scan_pos))
        {
          // The literal lexer gets the prefix's position, so the prefix is part of the token.
          lex_literal (pfile, result, buffer->scan_pos - 1);
          break;
        }
      goto identifier;

    case '_':
    case 'a':
    case 'b':
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'h':
    case 'i':
    case 'j':
    case 'k':
    case 'l':
    case 'm':
    case 'n':
    case 'o':
    case 'p':
    case 'q':
    case 'r':
    case 's':
    case 't':
    case 'v':
    case 'w':
    case 'x':
    case 'y':
    case 'z':
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'H':
    case 'I':
    case 'J':
    case 'K':
    case 'M':
    case 'N':
    case 'O':
    case 'P':
    case 'Q':
    case 'S':
    case 'T':
    case 'V':
    case 'W':
    case 'X':
    case 'Y':
    case 'Z':
    identifier:
      {
        normalization_state nst = {};
        result->type = CPP_NAME;
        // The first byte is plain, so scan_identifier can hash from it; see the default case for
        // names that begin with '$', a UCN or UTF-8.
        result->val.node.node = scan_identifier (
          pfile, buffer->scan_pos - 1, false, &nst, &result->val.node.spelling);
        finish_identifier (pfile, result, nst, fallthrough);
        break;
      }

    case '\'':
    case '"':
      lex_literal (pfile, result, buffer->scan_pos - 1);
      break;

    case '/':
      {
        // This points to the byte after the first '/', so the comment's text proper begins one
        // byte later.
        const unsigned char *comment_start = buffer->scan_pos;
        bool line_comment = false;
        bool terminated = true;
        c = *buffer->scan_pos;
        if (c == '*')
          {
            if (skip_block_comment (pfile))
              {
                terminated = false;
                cpp_report (pfile, CPP_DIAG_ERROR, "unterminated comment");
              }
          }
        else if (c == '/' && !s.traditional)
          {
            // When "//" is to be division, the cursor stays on the second '/', which is then lexed
            // as another CPP_DIV. In traditional mode "//" is also never a comment.
            if (!line_comment_allowed (pfile, buffer))
              {
                result->type = CPP_DIV;
                break;
              }
            line_comment = true;
            // The warning is given when a backslash-newline continued the line comment onto
            // another line.
            if (skip_line_comment (pfile) && s.warn_comment_in_comment)
              cpp_report_warning (pfile, CPP_WARN_COMMENTS,
                                  "multi-line comment");
          }
        else if (c == '=')
          {
            buffer->scan_pos++;
            result->type = CPP_DIV_EQ;
            break;
          }
        else
          {
            result->type = CPP_DIV;
            break;
          }

        if (s.fallthrough_level)
          {
            const unsigned char *end = buffer->scan_pos;
            if (!line_comment)
              end = terminated ? end - 2 : nullptr;
            if (end ? fallthrough_comment_p (s.fallthrough_level,
                                             comment_start + 1, end)
                    : s.fallthrough_level == 1)
              fallthrough = true;
          }
        if (pfile->hooks.on_comment)
          pfile->hooks.on_comment (pfile, result->location, comment_start - 1,
                                   (size_t) (buffer->scan_pos - comment_start)
                                     + 1);
        // A comment that is not kept counts as space. Lexing continues, so a fall-through mark
        // carries to the next token in this call.
        if (!lex.keep_comments)
          {
            result->flags |= TOKEN_SPACE_BEFORE;
            goto next_char;
          }
        if (fallthrough)
          result->flags |= TOKEN_AFTER_FALLTHROUGH;
        save_comment (pfile, result, comment_start, line_comment);
        break;
      }

    case '<':
      if (lex.header_name_mode)
        {
          // In header-name mode lex_literal tries "<...>" first. If it yields CPP_LESS, the
          // operator forms are lexed as for any '<'.
          lex_literal (pfile, result, buffer->scan_pos - 1);
          if (result->type != CPP_LESS)
            break;
        }
      result->type = CPP_LESS;
      c = *buffer->scan_pos;
      if (c == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_LESS_EQ;
          // "<=>" is one token only in C++ from EXT_CXX20 upward; otherwise it is "<=" followed by
          // '>'.
          if (*buffer->scan_pos == '>' && s.is_cxx
              && s.language >= CPP_LANG_EXT_CXX20)
            {
              buffer->scan_pos++;
              result->type = CPP_SPACESHIP;
            }
        }
      else if (c == '<')
        {
          buffer->scan_pos++;
          result->type = CPP_LSHIFT;
          if (*buffer->scan_pos == '=')
            {
              buffer->scan_pos++;
              result->type = CPP_LSHIFT_EQ;
            }
        }
      else if (s.digraphs_allowed)
        {
          if (c == ':')
            {
              // In C++11 and later "<::" is '<' and "::" unless a third
              // ':' or a '>' follows.
              const unsigned char *p = buffer->scan_pos;
              // Leaving here keeps CPP_LESS with the cursor on ':', so "::" is lexed next. "<::T"
              // gives '<' and "::", while "<:::" and "<::>" still give the digraph "<:".
              if (s.is_cxx && s.language != CPP_LANG_EXT_CXX98
                  && s.language != CPP_LANG_CXX98 && p[1] == ':' && p[2] != ':'
                  && p[2] != '>')
                break;
              buffer->scan_pos++;
              result->flags |= TOKEN_DIGRAPH;
              result->type = CPP_OPEN_SQUARE;
            }
          else if (c == '%')
            {
              buffer->scan_pos++;
              result->flags |= TOKEN_DIGRAPH;
              result->type = CPP_OPEN_BRACE;
            }
        }
      break;

    case '>':
      result->type = CPP_GREATER;
      c = *buffer->scan_pos;
      if (c == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_GREATER_EQ;
        }
      else if (c == '>')
        {
          buffer->scan_pos++;
          result->type = CPP_RSHIFT;
          if (*buffer->scan_pos == '=')
            {
              buffer->scan_pos++;
              result->type = CPP_RSHIFT_EQ;
            }
        }
      break;

    case '%':
      result->type = CPP_MOD;
      c = *buffer->scan_pos;
      if (c == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_MOD_EQ;
        }
      else if (s.digraphs_allowed)
        {
          if (c == ':')
            {
              buffer->scan_pos++;
              result->flags |= TOKEN_DIGRAPH;
              result->type = CPP_HASH;
              // "%:%:" is the digraph of "##". A lone "%:%" gives a hash and then "%".
              if (buffer->scan_pos[0] == '%' && buffer->scan_pos[1] == ':')
                {
                  buffer->scan_pos += 2;
                  result->type = CPP_PASTE;
                  // A paste token starts with token_no 0.
                  result->val.token_no = 0;
                }
            }
          else if (c == '>')
            {
              buffer->scan_pos++;
              result->flags |= TOKEN_DIGRAPH;
              result->type = CPP_CLOSE_BRACE;
            }
        }
      break;

    case '.':
      result->type = CPP_DOT;
      c = *buffer->scan_pos;
      if (char_is_digit (c))
        goto number;
      // Three dots are needed for an ellipsis; ".." gives two separate dots.
      if (c == '.' && buffer->scan_pos[1] == '.')
        {
          buffer->scan_pos += 2;
          result->type = CPP_ELLIPSIS;
        }
      else if (c == '*' && s.is_cxx)
        {
          buffer->scan_pos++;
          result->type = CPP_DOT_STAR;
        }
      break;

    case '+':
      result->type = CPP_PLUS;
      c = *buffer->scan_pos;
      if (c == '+')
        {
          buffer->scan_pos++;
          result->type = CPP_PLUS_PLUS;
        }
      else if (c == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_PLUS_EQ;
        }
      break;

    case '-':
      result->type = CPP_MINUS;
      c = *buffer->scan_pos;
      if (c == '>')
        {
          buffer->scan_pos++;
          result->type = CPP_DEREF;
          // "->*" exists only in C++; in C, "->" is followed by a separate '*'.
          if (*buffer->scan_pos == '*' && s.is_cxx)
            {
              buffer->scan_pos++;
              result->type = CPP_DEREF_STAR;
            }
        }
      else if (c == '-')
        {
          buffer->scan_pos++;
          result->type = CPP_MINUS_MINUS;
        }
      else if (c == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_MINUS_EQ;
        }
      break;

    case '&':
      result->type = CPP_AND;
      c = *buffer->scan_pos;
      if (c == '&')
        {
          buffer->scan_pos++;
          result->type = CPP_AND_AND;
        }
      else if (c == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_AND_EQ;
        }
      break;

    case '|':
      result->type = CPP_OR;
      c = *buffer->scan_pos;
      if (c == '|')
        {
          buffer->scan_pos++;
          result->type = CPP_OR_OR;
        }
      else if (c == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_OR_EQ;
        }
      break;

    case ':':
      result->type = CPP_COLON;
      c = *buffer->scan_pos;
      // "::" is a single token only with scope_operator. Otherwise the first ':' is marked
      // TOKEN_COLON_PAIR and the second ':' is lexed on its own.
      if (c == ':' && s.scope_operator)
        {
          buffer->scan_pos++;
          result->type = CPP_SCOPE;
        }
      else if (c == '>' && s.digraphs_allowed)
        {
          buffer->scan_pos++;
          result->flags |= TOKEN_DIGRAPH;
          result->type = CPP_CLOSE_SQUARE;
        }
      else if (c == ':')
        result->flags |= TOKEN_COLON_PAIR;
      break;

    case '*':
      result->type = CPP_MULT;
      if (*buffer->scan_pos == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_MULT_EQ;
        }
      break;

    case '=':
      result->type = CPP_EQ;
      if (*buffer->scan_pos == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_EQ_EQ;
        }
      break;

    case '!':
      result->type = CPP_NOT;
      if (*buffer->scan_pos == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_NOT_EQ;
        }
      break;

    case '^':
      result->type = CPP_XOR;
      if (*buffer->scan_pos == '=')
        {
          buffer->scan_pos++;
          result->type = CPP_XOR_EQ;
        }
      break;

    case '#':
      result->type = CPP_HASH;
      // "##" becomes a paste token with token_no 0, like its digraph form.
      if (*buffer->scan_pos == '#')
        {
          buffer->scan_pos++;
          result->type = CPP_PASTE;
          result->val.token_no = 0;
        }
      break;

    case '?':
      result->type = CPP_QUERY;
      break;
    case '~':
      result->type = CPP_COMPL;
      break;
    case ',':
      result->type = CPP_COMMA;
      break;
    case '(':
      result->type = CPP_OPEN_PAREN;
      break;
    case ')':
      result->type = CPP_CLOSE_PAREN;
      break;
    case '[':
      result->type = CPP_OPEN_SQUARE;
      break;
    case ']':
      result->type = CPP_CLOSE_SQUARE;
      break;
    case '{':
      result->type = CPP_OPEN_BRACE;
      break;
    case '}':
      result->type = CPP_CLOSE_BRACE;
      break;
    case ';':
      result->type = CPP_SEMICOLON;
      break;
    case '@':
      result->type = CPP_ATSIGN;
      break;

    default:
      {
        // '$', '\\', bytes from 0x80 and other characters: an identifier
        // when one starts here, otherwise a stray character.
        normalization_state nst = {};
        const unsigned char *base = buffer->scan_pos - 1;
        // The cursor is moved back to the byte itself, so identifier_char_follows can read it as
        // the start of a name. If it is rejected, lex_other lexes it as a stray character.
        buffer->scan_pos = base;
        if (identifier_char_follows (pfile, true, &nst))
          {
            result->type = CPP_NAME;
            result->val.node.node = scan_identifier (
              pfile, base, true, &nst, &result->val.node.spelling);
            finish_identifier (pfile, result, nst, fallthrough);
          }
        else
          lex_other (pfile, result, base);
        break;
      }
    }

  // Every real token gets a range that covers it, unless its location is
  // pinned.
  if (result->type != CPP_EOF && result->type != CPP_PRAGMA_EOL
      && result->location >= RESERVED_LOCATION_COUNT
      && !pfile->pinned_token_location)
    {
      buffer = pfile->buffers;
      // As at next_char, line notes the cursor has reached are processed before its column is
      // read, except while an overlay line is lexed.
      if (!pfile->overlay_buffer && at_line_note (buffer))
        _cpp_process_line_notes (pfile, false);
      location_t finish = linemap_position_for_column (
        set, column_before (buffer, buffer->scan_pos));
      // The finish is the column of the token's last byte, so "+=" at column 3 gets the range 3 to
      // 4.
      result->location = linemap_token_range (set, result->location, finish);
    }
  return result;
}
