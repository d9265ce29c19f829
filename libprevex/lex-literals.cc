// Character literals, string literals, raw string literals and header
// names: finding where each ends, checking its characters, recognising a
// user-defined suffix, and keeping the exact spelling as the token's text.
// A raw string gets back the spelling its lines had before they were
// cleaned (escaped newlines and trigraphs restored).

#include "lex-internal.h"
#include "utility/char-class.h"
#include "utility/check.h"

#include <cstring>

namespace
{

// The kind of a string literal (STRING_KIND) or character literal with
// the prefix that starts at BASE; *PREFIX_LENGTH receives its length.
void
kinds_for_prefix (const unsigned char *base, unsigned char *string_kind,
                  unsigned char *char_kind, size_t *prefix_length)
{
  switch (base[0])
    {
    case 'L':
      *string_kind = CPP_WSTRING;
      *char_kind = CPP_WCHAR;
      *prefix_length = 1;
      break;
    case 'U':
      *string_kind = CPP_STRING32;
      *char_kind = CPP_CHAR32;
      *prefix_length = 1;
      break;
    case 'u':
      if (base[1] == '8')
        {
          *string_kind = CPP_UTF8STRING;
          *char_kind = CPP_UTF8CHAR;
          *prefix_length = 2;
        }
      else
        {
          *string_kind = CPP_STRING16;
          *char_kind = CPP_CHAR16;
          *prefix_length = 1;
        }
      break;
    default:
      *string_kind = CPP_STRING;
      *char_kind = CPP_CHAR;
      *prefix_length = 0;
      break;
    }
}

// The user-defined kind of a character or string kind.
unsigned char
userdef_kind (unsigned char kind)
{
  if (kind >= CPP_CHAR && kind <= CPP_UTF8CHAR)
    return (unsigned char) (kind - CPP_CHAR + CPP_CHAR_USERDEF);
  if (kind >= CPP_STRING && kind <= CPP_UTF8STRING)
    return (unsigned char) (kind - CPP_STRING + CPP_STRING_USERDEF);
  return kind;
}

// Looks for a user-defined suffix at the cursor, just after the closing
// quote of a literal of kind *KIND.  A suffix that is taken is consumed
// and *KIND becomes the user-defined kind; *WARN_NORMALIZATION receives
// the suffix's normalisation state when it needs a warning.
void
lex_literal_suffix (cpp_instance *pfile, const lexed_token *token,
                    unsigned char *kind, normalization_state *suffix_state,
                    bool *warn_normalization)
{
  input_buffer *buffer = pfile->buffers;
  const cpp_settings &s = pfile->settings;
  const unsigned char *start = buffer->scan_pos;
  *warn_normalization = false;
  if (s.literal_suffixes)
    {
      normalization_state nst = {};
      ident_node *suffix = scan_suffix_identifier (pfile, &nst);
      if (suffix == nullptr)
        return;
      bool single_underscore = start[0] == '_' && start[1] != '_';
      if (single_underscore || !ident_is_macro (suffix))
        {
          *kind = userdef_kind (*kind);
          if (s.normalization_check < nst.level && !pfile->lex.skipping_group)
            {
              *suffix_state = nst;
              *warn_normalization = true;
            }
          return;
        }
      // A macro name right after the literal: the macro, not a suffix.
      buffer->scan_pos = start;
      if (s.warn_literal_suffix && !pfile->lex.skipping_group)
        cpp_report_warning_with_line (
          pfile, CPP_WARN_LITERAL_SUFFIX, token->location, 0,
          "invalid suffix on literal; C++11 requires a space between literal "
          "and string macro");
    }
  else if (s.warn_cxx11_compat && !pfile->lex.skipping_group
           && char_is_idstart (*start))
    {
      const unsigned char *p = start;
      while (char_is_idchar (*p))
        p++;
      ident_node *node = static_cast<ident_node *> (string_pool_lookup (
        pfile->identifiers, (const char *) start, (size_t) (p - start), 0));
      if (node && ident_is_macro (node))
        cpp_report_warning_with_line (
          pfile, CPP_WARN_CXX11_COMPAT, token->location, 0,
          "C++11 requires a space between string literal and macro");
    }
}

// Whether C may stand in a raw string's delimiter.
bool
delimiter_char_p (unsigned char c)
{
  if (char_is_alnum (c))
    return true;
  return c != '\0' && strchr ("\"!#%&'*+,-./:;<=>?[]^_{|}~", c) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Suffixes.

ident_node *
scan_suffix_identifier (cpp_instance *pfile, normalization_state *nst)
{
  input_buffer *buffer = pfile->buffers;
  const unsigned char *start = buffer->scan_pos;
  ident_node *spelling;
  if (char_is_idstart (*start))
    {
      buffer->scan_pos = start + 1;
      return scan_identifier (pfile, start, false, nst, &spelling);
    }
  if (suffix_char_follows (pfile, nst))
    return scan_identifier (pfile, start, true, nst, &spelling);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Ordinary literals and header names.

void
lex_literal (cpp_instance *pfile, lexed_token *token, const unsigned char *base)
{
  unsigned char string_kind, char_kind;
  size_t prefix_length;
  kinds_for_prefix (base, &string_kind, &char_kind, &prefix_length);
  const unsigned char *cur = base + prefix_length;
  if (*cur == 'R')
    {
      lex_raw_string (pfile, token, base);
      return;
    }

  input_buffer *buffer = pfile->buffers;
  const cpp_settings &s = pfile->settings;
  bool bidi = bidi_warnings_on (pfile);
  bool check_utf8 = bidi || s.warn_invalid_utf8;
  unsigned char terminator = *cur++;
  unsigned char kind;
  if (terminator == '"')
    kind = string_kind;
  else if (terminator == '\'')
    kind = char_kind;
  else
    {
      terminator = '>';
      kind = CPP_HEADER_NAME;
    }

  bool saw_nul = false;
  for (;;)
    {
      unsigned char c = *cur++;
      if (c == '\\' && kind != CPP_HEADER_NAME && *cur != '\n')
        {
          if (bidi && (*cur == 'u' || *cur == 'U' || *cur == 'N'))
            check_bidi_escape (pfile, cur - 1);
          // An escaped byte from 0x80 is still checked as UTF-8.
          if (*cur < 0x80)
            cur++;
        }
      else if (c == terminator)
        {
          if (bidi)
            warn_unclosed_bidi (pfile, cur - 1);
          break;
        }
      else if (c == '\n')
        {
          // No closing quote on the line.
          cur--;
          if (kind == CPP_HEADER_NAME)
            {
              token->type = CPP_LESS;
              return;
            }
          if (saw_nul && !pfile->lex.skipping_group)
            cpp_report (pfile, CPP_DIAG_WARNING,
                        "null character(s) preserved in literal");
          if (s.language != CPP_LANG_ASM)
            cpp_report_with_line (pfile, CPP_DIAG_PEDWARN, token->location, 0,
                                  "missing terminating %c character",
                                  (int) terminator);
          buffer->scan_pos = cur;
          token->type = CPP_OTHER;
          token->val.str.len = (uint32_t) (cur - base);
          token->val.str.text = copy_unaligned_text (pfile, (const char *) base,
                                                     (size_t) (cur - base));
          return;
        }
      else if (c == '\0')
        saw_nul = true;
      else if (c >= 0x80 && check_utf8)
        cur = check_text_char (pfile, cur - 1);
    }

  if (saw_nul && !pfile->lex.skipping_group)
    cpp_report (pfile, CPP_DIAG_WARNING,
                "null character(s) preserved in literal");

  buffer->scan_pos = cur;
  normalization_state suffix_state = {};
  bool warn_normalization = false;
  if (kind != CPP_HEADER_NAME)
    lex_literal_suffix (pfile, token, &kind, &suffix_state,
                        &warn_normalization);
  size_t length = (size_t) (buffer->scan_pos - base);
  token->type = kind;
  token->val.str.len = (uint32_t) length;
  token->val.str.text
    = copy_unaligned_text (pfile, (const char *) base, length);
  if (warn_normalization)
    warn_not_normalized (pfile, token, &suffix_state, true);
}

// ---------------------------------------------------------------------------
// Raw strings.

void
append (literal_accumulator *acc, cpp_instance *pfile,
        const unsigned char *text, size_t length)
{
  while (length)
    {
      if (acc->last == nullptr)
        acc->first = acc->last = get_buffer (pfile, length);
      else if (token_buffer_room (acc->last) == 0)
        {
          token_buffer *fresh = get_buffer (pfile, length);
          acc->last->next = fresh;
          acc->last = fresh;
        }
      size_t n = token_buffer_room (acc->last);
      if (n > length)
        n = length;
      memcpy (acc->last->scan_pos, text, n);
      acc->last->scan_pos += n;
      acc->total += n;
      text += n;
      length -= n;
    }
}

void
finish_literal (literal_accumulator *acc, cpp_instance *pfile,
                lexed_token *token, const unsigned char *text, size_t length,
                const unsigned char *suffix, size_t suffix_length,
                unsigned char kind)
{
  size_t total = (size_t) acc->total + length + suffix_length;
  unsigned char *dest = alloc_unaligned (pfile, total + 1);
  unsigned char *p = dest;
  for (token_buffer *b = acc->first; b; b = b->next)
    {
      size_t n = (size_t) (b->scan_pos - b->base);
      memcpy (p, b->base, n);
      p += n;
    }
  memcpy (p, text, length);
  p += length;
  if (suffix_length)
    memcpy (p, suffix, suffix_length);
  dest[total] = '\0';
  token->type = kind;
  token->val.str.len = (uint32_t) total;
  token->val.str.text = (const char *) dest;
  release_buffers (pfile, acc->first);
  acc->first = acc->last = nullptr;
  acc->total = 0;
}

namespace
{

// The state of the scan of a raw string's characters, as they were before
// the line was cleaned.
struct raw_scan
{
  enum phase_kind
  {
    DELIMITER,
    CONTENT,
    CLOSING,
    AFTER_ERROR
  };

  cpp_instance *pfile;
  lexed_token *token;
  phase_kind phase;
  unsigned char delimiter[16];
  unsigned delimiter_length;
  unsigned matched; // delimiter characters matched after ')'
  bool done;

  // Takes the next character C of the literal, at COLUMN.  Sets DONE at
  // the closing double quote.
  void
  take (unsigned char c, unsigned column)
  {
    switch (phase)
      {
      case DELIMITER:
        if (c == '(')
          {
            phase = CONTENT;
            return;
          }
        if (delimiter_length == 16)
          cpp_report_with_line (
            pfile, CPP_DIAG_ERROR, token->location, column,
            "raw string delimiter longer than %d characters", 16);
        else if (c == '\n')
          cpp_report_with_line (pfile, CPP_DIAG_ERROR, token->location, column,
                                "invalid new-line in raw string delimiter");
        else if (!delimiter_char_p (c))
          cpp_report_with_line (
            pfile, CPP_DIAG_ERROR, token->location, column,
            "invalid character '%c' in raw string delimiter", (int) c);
        else
          {
            delimiter[delimiter_length++] = c;
            return;
          }
        phase = AFTER_ERROR;
        return;
      case CONTENT:
        if (c == ')')
          {
            phase = CLOSING;
            matched = 0;
          }
        return;
      case CLOSING:
        if (matched < delimiter_length && c == delimiter[matched])
          matched++;
        else if (matched == delimiter_length && c == '"')
          done = true;
        else if (c == ')')
          matched = 0;
        else
          phase = CONTENT;
        return;
      case AFTER_ERROR:
        if (c == '"')
          done = true;
        return;
      }
  }
};

} // namespace

void
lex_raw_string (cpp_instance *pfile, lexed_token *token,
                const unsigned char *base)
{
  unsigned char string_kind, char_kind;
  size_t prefix_length;
  kinds_for_prefix (base, &string_kind, &char_kind, &prefix_length);
  if (base[prefix_length] != 'R' || base[prefix_length + 1] != '"')
    assertion_failed (__FILE__, __LINE__, "lex_raw_string");

  input_buffer *buffer = pfile->buffers;
  line_map_set *set = pfile->line_maps;
  const cpp_settings &s = pfile->settings;
  bool bidi = bidi_warnings_on (pfile);
  bool check_utf8 = bidi || s.warn_invalid_utf8;
  location_t start_location = token->location;

  literal_accumulator acc = {nullptr, nullptr, 0};
  raw_scan scan;
  scan.pfile = pfile;
  scan.token = token;
  scan.phase = raw_scan::DELIMITER;
  scan.delimiter_length = 0;
  scan.matched = 0;
  scan.done = false;

  // POS walks the cleaned text; PIECE is the start of the text not yet
  // accumulated.  The prefix and the opening quote are taken as they are.
  const unsigned char *body = base + prefix_length + 2;
  const unsigned char *pos = base + 1;
  const unsigned char *piece = base;
  const unsigned char *checked_until = body; // bytes from 0x80 checked
  uint32_t note_index = buffer->next_note;

  for (;;)
    {
      // Undo the changes the cleaning made at POS.
      bool skip_replacement = false;
      while (note_index < buffer->note_count
             && buffer->note_list[note_index].position < pos)
        note_index++;
      while (note_index < buffer->note_count
             && buffer->note_list[note_index].position == pos)
        {
          line_note *note = &buffer->note_list[note_index];
          unsigned column = (unsigned) (pos - buffer->line_start) + 1;
          // What the cleaning took out: HEAD, then the white space of a
          // splice exactly as written, then a newline when the line was
          // spliced.
          unsigned char head[3];
          size_t n = 0;
          line_note *splice = nullptr;
          if (note->kind == '\\' || note->kind == ' ')
            {
              head[n++] = '\\';
              splice = note;
            }
          else if (note->kind == 0)
            ;
          else if (note->kind == '\n')
            {
              if (s.trigraphs)
                assertion_failed (__FILE__, __LINE__, "lex_raw_string");
            }
          else if (note->kind > 0 && note->kind < 256
                   && trigraph_map[note->kind])
            {
              unsigned char third = (unsigned char) note->kind;
              note->kind = 0;
              if (s.trigraphs)
                {
                  head[n++] = '?';
                  head[n++] = '?';
                  head[n++] = third;
                  line_note *next
                    = note_index + 1 < buffer->note_count ? note + 1 : nullptr;
                  if (third == '/' && next && next->position == pos)
                    {
                      // A "??/" that spliced the line: both come back.
                      if (next->kind != '\\' && next->kind != ' ')
                        assertion_failed (__FILE__, __LINE__, "lex_raw_string");
                      splice = next;
                      note_index++;
                    }
                  else
                    skip_replacement = true;
                }
            }
          else
            assertion_failed (__FILE__, __LINE__, "lex_raw_string");

          if (n)
            {
              append (&acc, pfile, piece, (size_t) (pos - piece));
              piece = skip_replacement ? pos + 1 : pos;
              static const unsigned char newline = '\n';
              size_t space_length = splice ? splice->space_length : 0;
              const unsigned char *space
                = space_length ? buffer->note_space + splice->space_offset
                               : nullptr;
              struct
              {
                const unsigned char *text;
                size_t length;
              } restored[3] = {
                {head, n}, {space, space_length}, {&newline, splice ? 1u : 0u}};
              for (const auto &part : restored)
                {
                  if (part.length == 0)
                    continue;
                  append (&acc, pfile, part.text, part.length);
                  if (pos >= body)
                    for (size_t i = 0; i < part.length && !scan.done; i++)
                      scan.take (part.text[i], column);
                }
              // The splice still moves the line map on, but is not
              // reported: it is part of the literal.
              if (splice)
                splice->kind = '\\';
            }
          note_index++;
        }
      if (skip_replacement)
        {
          pos++;
          continue;
        }

      unsigned char c = *pos;
      if (pos < body)
        {
          pos++;
          continue;
        }
      unsigned column = (unsigned) (pos - buffer->line_start) + 1;

      if (c == '\n')
        {
          scan.take (c, column);
          // Nor does a literal run on from the end of an included file
          // into the text that included it.
          bool file_ends = buffer->unclean_start >= buffer->text_end
                           && (pfile->lex.collecting_arguments
                               || (buffer->below && !buffer->stop_at_end));
          if (pfile->lex.directive_mode || file_ends)
            {
              // The literal cannot go on past the line.
              cpp_report_with_line (pfile, CPP_DIAG_ERROR, token->location, 0,
                                    "unterminated raw string");
              buffer->scan_pos = pos;
              finish_literal (&acc, pfile, token, piece, (size_t) (pos - piece),
                              nullptr, 0, CPP_OTHER);
              return;
            }
          append (&acc, pfile, piece, (size_t) (pos + 1 - piece));
          buffer->scan_pos = pos;
          _cpp_process_line_notes (pfile, false);
          if (buffer->unclean_start < buffer->text_end && !buffer->fixed_line)
            linemap_line_start (set, current_source_line (pfile) + 1, 0);
          buffer->wants_new_line = 1;
          if (!fetch_next_line (pfile))
            {
              // The input ends inside the literal.
              if (pfile->lex.directive_mode)
                assertion_failed (__FILE__, __LINE__, "lex_raw_string");
              release_buffers (pfile, acc.first);
              token->type = CPP_EOF;
              token->flags = TOKEN_LINE_START;
              token->location = set->highest_line_start;
              cpp_report_with_line (pfile, CPP_DIAG_ERROR, start_location, 0,
                                    "unterminated raw string");
              if (bidi)
                bidi_reset ();
              pop_input_buffer (pfile);
              // The end of the input ends a pragma or module line too; its
              // end comes first, the end of the input next time.
              if (pfile->lex.deferred_pragma_mode)
                {
                  token->type = CPP_PRAGMA_EOL;
                  token->flags = 0;
                  end_deferred_line (pfile);
                }
              return;
            }
          buffer = pfile->buffers;
          pos = piece = checked_until = buffer->scan_pos;
          note_index = buffer->next_note;
          continue;
        }

      if (c >= 0x80 && check_utf8 && pos >= checked_until)
        checked_until = check_text_char (pfile, pos);
      scan.take (c, column);
      pos++;
      if (scan.done)
        break;
    }

  // POS is just after the closing double quote.
  if (bidi)
    warn_unclosed_bidi (pfile, pos - 1);
  buffer->scan_pos = pos;
  if (scan.phase == raw_scan::AFTER_ERROR)
    {
      finish_literal (&acc, pfile, token, piece, (size_t) (pos - piece),
                      nullptr, 0, CPP_OTHER);
      return;
    }
  unsigned char kind = string_kind;
  normalization_state suffix_state = {};
  bool warn_normalization = false;
  if (s.literal_suffixes)
    lex_literal_suffix (pfile, token, &kind, &suffix_state,
                        &warn_normalization);
  finish_literal (&acc, pfile, token, piece, (size_t) (pos - piece), pos,
                  (size_t) (buffer->scan_pos - pos), kind);
  if (warn_normalization)
    warn_not_normalized (pfile, token, &suffix_state, true);
}
