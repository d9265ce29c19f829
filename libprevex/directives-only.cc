// Directives-only processing: the directives (and module control lines)
// are obeyed, and every other piece of text goes to the client untouched,
// without forming tokens or expanding macros.  The raw text is scanned only
// as far as needed to know where lines and directives start: comments and
// literals are skipped so that a '#' inside them starts nothing.

#include "directives.h"
#include "utility/char-class.h"
#include "utility/check.h"

#include <cstring>

namespace
{

// The length of the line end at P (a newline, a carriage return, or both),
// 0 when there is none; nothing at or after LIMIT counts.
int
line_end_length (const unsigned char *p, const unsigned char *limit)
{
  if (p >= limit)
    return 0;
  if (*p == '\n')
    return 1;
  if (*p == '\r')
    return p + 1 < limit && p[1] == '\n' ? 2 : 1;
  return 0;
}

bool
is_identifier_char (unsigned char c)
{
  return char_is_idchar (c) || c == '$' || c >= 0x80;
}

// The line ends from P up to LIMIT.
unsigned
line_ends_in (const unsigned char *p, const unsigned char *limit)
{
  unsigned count = 0;
  while (p < limit)
    if (int n = line_end_length (p, limit))
      {
        count++;
        p += n;
      }
    else
      p++;
  return count;
}

} // namespace

// Skips backslash-newline sequences that end before LIMIT.
const unsigned char *
skip_escaped_newlines_forward (const unsigned char *p,
                               const unsigned char *limit)
{
  while (p < limit && *p == '\\')
    {
      int n = line_end_length (p + 1, limit);
      if (n == 0)
        break;
      p += 1 + n;
    }
  return p;
}

// The position of the character before P, passing over backslash-newline
// sequences; null when BOUND is reached.
const unsigned char *
step_back_over_escaped_newlines (const unsigned char *p,
                                 const unsigned char *bound)
{
  for (;;)
    {
      if (p <= bound)
        return nullptr;
      const unsigned char *q = p - 1;
      if (*q != '\n' && *q != '\r')
        return q;
      const unsigned char *r = q;
      if (*q == '\n' && r > bound && r[-1] == '\r')
        r--;
      if (r > bound && r[-1] == '\\')
        {
          p = r - 1;
          continue;
        }
      return q;
    }
}

// Matches the rest of KEYWORD (its first character matched already) at P,
// escaped newlines allowed between its characters and no identifier
// character after it; returns the position after the blanks that follow,
// or null.
const unsigned char *
match_keyword_with_continuations (const char *keyword, const unsigned char *p,
                                  const unsigned char *limit)
{
  for (const char *k = keyword + 1; *k; k++)
    {
      p = skip_escaped_newlines_forward (p, limit);
      if (p >= limit || *p != (unsigned char) *k)
        return nullptr;
      p++;
    }
  p = skip_escaped_newlines_forward (p, limit);
  if (p < limit && is_identifier_char (*p))
    return nullptr;
  for (;;)
    {
      if (p < limit && (*p == ' ' || *p == '\t'))
        p++;
      else
        {
          const unsigned char *q = skip_escaped_newlines_forward (p, limit);
          if (q == p)
            return p;
          p = q;
        }
    }
}

namespace
{

class directives_only_scanner
{
public:
  directives_only_scanner (cpp_instance *instance, void *data,
                           directives_only_callback callback)
      : instance (instance), data (data), callback (callback)
  {
  }

  // Scans the top buffer from its unclean start.  True when processing
  // must restart on the (possibly new) top buffer; false at the end of the
  // buffer, which is then popped.
  bool scan ();

private:
  cpp_instance *instance;
  void *data;
  directives_only_callback callback;

  input_buffer *buffer = nullptr;
  const unsigned char *pos = nullptr;
  const unsigned char *limit = nullptr;
  const unsigned char *flushed = nullptr; // start of the text not handed out
  const unsigned char *line_start = nullptr;
  const unsigned char *low_water
    = nullptr;        // end of the last literal or comment
  unsigned lines = 0; // line ends since the last flush
  bool at_line_start = true;

  bool
  skipping () const
  {
    return instance->lex.skipping_group != 0;
  }
  location_t
  location_of (const unsigned char *p)
  {
    return linemap_position_for_column (instance->line_maps,
                                        (unsigned) (p - line_start) + 1);
  }
  void new_line (const unsigned char *after);
  void advance (const unsigned char *to);
  void flush (const unsigned char *to);
  void after_directive ();
  void handle_directive (const unsigned char *hash);
  void pass_line_as_text (const unsigned char *before,
                          const unsigned char *start);
  bool try_module_line (const unsigned char *word);
  void skip_comment (const unsigned char *start, bool line_comment);
  bool starts_raw_string (const unsigned char *quote);
  bool inside_number (const unsigned char *last);
  void skip_literal (const unsigned char *quote, bool raw);
};

void
directives_only_scanner::new_line (const unsigned char *after)
{
  lines++;
  line_start = after;
  linemap_line_start (instance->line_maps, current_source_line (instance) + 1,
                      0);
}

// Moves to TO, counting the line ends passed.
void
directives_only_scanner::advance (const unsigned char *to)
{
  while (pos < to)
    {
      int n = line_end_length (pos, limit);
      if (n)
        {
          pos += n;
          new_line (pos);
        }
      else
        pos++;
    }
}

void
directives_only_scanner::flush (const unsigned char *to)
{
  if (!skipping () && to > flushed)
    callback (instance, DIRECTIVES_ONLY_TEXT, data, lines, flushed,
              (size_t) (to - flushed));
  lines = 0;
  flushed = to;
}

void
directives_only_scanner::after_directive ()
{
  line_map_set *set = instance->line_maps;
  set->highest_location = set->highest_line_start;
  input_buffer *top = instance->buffers;
  if (!skipping () && top && top->unclean_start < top->text_end)
    callback (instance, DIRECTIVES_ONLY_LOCATION, data,
              set->highest_line_start);
}

// A line the lexer cleaned from START, found to be text after all (an
// unknown directive in assembler, a line the module-line test took that
// the lexer did not): the rest of the line is read as a directive would be,
// so that its line ends are counted, and the text from BEFORE goes out
// with the line as cleaned.
void
directives_only_scanner::pass_line_as_text (const unsigned char *before,
                                            const unsigned char *start)
{
  // Tokens read ahead are dropped with the rest of the line.
  instance->lookahead_count = 0;
  instance->lex.directive_mode = 1;
  while (_cpp_lex_token (instance)->type != CPP_EOF)
    ;
  instance->lex.directive_mode = 0;
  const line_note &end = buffer->note_list[buffer->note_count - 1];
  // The line may hold more line ends than its own: a block comment that
  // goes on over lines.
  if (!skipping ())
    {
      if (start > before)
        callback (instance, DIRECTIVES_ONLY_TEXT, data,
                  line_ends_in (before, start), before,
                  (size_t) (start - before));
      callback (instance, DIRECTIVES_ONLY_TEXT, data,
                line_ends_in (start, end.position), start,
                (size_t) (end.position - start));
    }
}

void
directives_only_scanner::handle_directive (const unsigned char *hash)
{
  flush (hash);
  bool indented = hash != line_start;
  buffer->unclean_start = hash + 1;
  buffer->wants_new_line = 1;
  // The line from after the '#' is cleaned as the lexer would fetch it;
  // columns still count from the start of the line.
  clean_line (instance);
  buffer->line_start = line_start;
  if (!cpp_dispatch_directive (instance, indented))
    pass_line_as_text (hash, hash + 1);
  after_directive ();
}

// A module control line may start at WORD (at the start of a line); true
// when one was handed to the client.
bool
directives_only_scanner::try_module_line (const unsigned char *word)
{
  const cpp_settings &s = instance->settings;
  const unsigned char *p = nullptr;
  bool import = false;
  auto match = [&] (const char *keyword, const unsigned char *at) {
    return at < limit && *at == (unsigned char) keyword[0]
             ? match_keyword_with_continuations (keyword, at + 1, limit)
             : nullptr;
  };
  if (*word == 'e')
    {
      const unsigned char *after = match ("export", word);
      if (!after)
        return false;
      if ((p = match ("import", after)))
        import = true;
      else
        p = match ("module", after);
    }
  else if (*word == 'i')
    {
      p = match ("import", word);
      import = true;
    }
  else if (*word == 'm')
    p = match ("module", word);
  else if (*word == '_')
    {
      p = match ("__import", word);
      import = true;
    }
  if (!p || p >= limit)
    return false;

  // What follows the keyword must fit the form of the line.
  auto next_after = [&] (const unsigned char *at) {
    const unsigned char *q = skip_escaped_newlines_forward (at + 1, limit);
    return q < limit ? *q : 0;
  };
  unsigned char c = *p;
  bool fits = false;
  if (char_is_idstart (c) || c == '$' || c >= 0x80)
    {
      // Not when it is the prefix of a literal.
      unsigned char c1 = next_after (p);
      bool prefix = false;
      if (c == 'u' && c1 == '8')
        {
          const unsigned char *q = skip_escaped_newlines_forward (p + 1, limit);
          unsigned char c2 = next_after (q);
          prefix = c2 == '"' || c2 == '\'';
        }
      else if (c == 'u' || c == 'U' || c == 'L')
        prefix = c1 == '"' || c1 == '\'';
      else if (c == 'R')
        prefix = c1 == '"' && s.raw_literals;
      fits = !prefix;
    }
  else if (c == ':')
    {
      unsigned char c1 = next_after (p);
      fits = c1 != ':' && !(c1 == '>' && s.digraphs_allowed);
    }
  else if (import && c == '<')
    {
      unsigned char c1 = next_after (p);
      fits = c1 != '=' && c1 != '<' && !(c1 == ':' && s.digraphs_allowed);
    }
  else if (import)
    fits = c == '"';
  else
    fits = c == ';';
  if (!fits)
    return false;

  // The indentation before the keyword is not passed on.
  const unsigned char *text_end = word;
  while (text_end > flushed && (text_end[-1] == ' ' || text_end[-1] == '\t'))
    text_end--;
  flush (text_end);
  buffer->unclean_start = word;
  buffer->wants_new_line = 1;
  for (bool first = true;; first = false)
    {
      location_t location;
      const lexed_token *token
        = cpp_next_token_with_location (instance, &location);
      if (!instance->lex.deferred_pragma_mode && token->type != CPP_PRAGMA_EOL)
        {
          // The test above is coarser than the lexer's (a string with a
          // suffix, a character no name may hold): the lexer's word holds.
          if (!first)
            assertion_failed (__FILE__, __LINE__, "cpp_directive_only_process");
          pass_line_as_text (text_end, word);
          return true;
        }
      callback (instance, DIRECTIVES_ONLY_TOKEN, data, token, location);
      if (token->type == CPP_PRAGMA_EOL)
        break;
    }
  after_directive ();
  instance->guard_valid = false;
  return true;
}

// Skips the comment whose '/' is at START; POS is after its second
// character.
void
directives_only_scanner::skip_comment (const unsigned char *start,
                                       bool line_comment)
{
  location_t location = location_of (start);
  for (;;)
    {
      if (pos >= limit)
        {
          if (!line_comment)
            cpp_report_with_line (instance, CPP_DIAG_ERROR, location, 0,
                                  "unterminated comment");
          break;
        }
      unsigned char c = *pos;
      if (int n = line_end_length (pos, limit))
        {
          pos += n;
          new_line (pos);
          if (line_comment)
            {
              at_line_start = true;
              break;
            }
          continue;
        }
      pos++;
      if (c == '\\')
        {
          // An escaped line end continues a line comment.
          if (int n = line_end_length (pos, limit))
            {
              pos += n;
              new_line (pos);
            }
        }
      else if (c == '*' && !line_comment)
        {
          const unsigned char *q = skip_escaped_newlines_forward (pos, limit);
          if (q < limit && *q == '/')
            {
              advance (q + 1);
              break;
            }
        }
    }
  low_water = pos;
}

// Whether the text ending at LAST (inclusive) is the inside of a
// preprocessing number: a digit or '.' start, then identifier characters,
// '.', digit separators and signs after an exponent letter.
bool
directives_only_scanner::inside_number (const unsigned char *last)
{
  const unsigned char *first = nullptr;
  for (const unsigned char *p = last; p;
       p = step_back_over_escaped_newlines (p, low_water))
    {
      unsigned char c = *p;
      if (c == '+' || c == '-')
        {
          const unsigned char *e
            = step_back_over_escaped_newlines (p, low_water);
          if (!e || (*e != 'e' && *e != 'E' && *e != 'p' && *e != 'P'))
            break;
        }
      else if (!is_identifier_char (c) && c != '.' && c != '\'')
        break;
      first = p;
    }
  return first && (char_is_digit (*first) || *first == '.');
}

// Whether the double quote at QUOTE opens a raw string: an R right before
// it, maybe after an encoding prefix, that is not the tail of a name or a
// number.
bool
directives_only_scanner::starts_raw_string (const unsigned char *quote)
{
  const unsigned char *r = step_back_over_escaped_newlines (quote, low_water);
  if (!r || *r != 'R')
    return false;
  const unsigned char *before = step_back_over_escaped_newlines (r, low_water);
  if (before && (*before == 'L' || *before == 'U' || *before == 'u'))
    before = step_back_over_escaped_newlines (before, low_water);
  else if (before && *before == '8')
    {
      const unsigned char *u
        = step_back_over_escaped_newlines (before, low_water);
      if (!u || *u != 'u')
        return false;
      before = step_back_over_escaped_newlines (u, low_water);
    }
  if (!before)
    return true;
  if (is_identifier_char (*before))
    return false;
  // A sign after an exponent belongs to a number: "1e+R" is one.
  if (*before == '+' || *before == '-')
    return !inside_number (before);
  return true;
}

// Skips the literal opened by the quote at QUOTE; POS is after it.
void
directives_only_scanner::skip_literal (const unsigned char *quote, bool raw)
{
  location_t location = location_of (quote);
  const unsigned char *delimiter = nullptr;
  size_t delimiter_length = 0;
  if (raw)
    {
      delimiter = pos;
      for (;;)
        {
          if (pos >= limit)
            {
              cpp_report_with_line (instance, CPP_DIAG_ERROR, location, 0,
                                    "unterminated literal");
              low_water = pos;
              return;
            }
          unsigned char c = *pos;
          if (c == '(')
            {
              pos++;
              break;
            }
          if (c == ')' || c == ' ' || c == '\\' || c == '\t' || c == '\v'
              || c == '\f' || c == '\n' || c == '\r')
            {
              cpp_report_with_line (
                instance, CPP_DIAG_ERROR, location, 0,
                "invalid character '%c' in raw string delimiter", c);
              raw = false;
              break;
            }
          if (delimiter_length == 16)
            {
              cpp_report_with_line (
                instance, CPP_DIAG_ERROR, location, 0,
                "raw string delimiter longer than %d characters", 16);
              raw = false;
              break;
            }
          pos++;
          delimiter_length++;
        }
    }

  bool escaped = false;
  for (;;)
    {
      if (pos >= limit)
        {
          cpp_report_with_line (instance, CPP_DIAG_ERROR, location, 0,
                                "unterminated literal");
          break;
        }
      if (int n = line_end_length (pos, limit))
        {
          pos += n;
          new_line (pos);
          escaped = false;
          continue;
        }
      unsigned char c = *pos++;
      if (raw)
        {
          if (c == ')' && (size_t) (limit - pos) > delimiter_length
              && memcmp (pos, delimiter, delimiter_length) == 0
              && pos[delimiter_length] == '"')
            {
              pos += delimiter_length + 1;
              break;
            }
        }
      else if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == *quote)
        break;
    }
  low_water = pos;
}

bool
directives_only_scanner::scan ()
{
  const cpp_settings &s = instance->settings;
  buffer = instance->buffers;
  limit = buffer->text_end;
  // The reader ends every buffer in a line end (a carriage return after a
  // text that ends in one).
  if (*limit != '\n' && *limit != '\r')
    assertion_failed (__FILE__, __LINE__, "cpp_directive_only_process");
  pos = buffer->unclean_start < limit ? buffer->unclean_start : limit;
  flushed = line_start = low_water = pos;
  lines = 0;
  at_line_start = true;

  while (pos < limit)
    {
      const unsigned char *at = pos;
      unsigned char c = *pos++;
      switch (c)
        {
        case ' ':
        case '\t':
        case '\f':
        case '\v':
          continue;

        case '\n':
        case '\r':
          if (c == '\r' && pos < limit && *pos == '\n')
            pos++;
          new_line (pos);
          at_line_start = true;
          continue;

        case '\\':
          if (int n = line_end_length (pos, limit))
            {
              pos += n;
              new_line (pos);
              continue;
            }
          break;

        case '#':
          if (at_line_start)
            {
              handle_directive (at);
              return true;
            }
          break;

        case '/':
          {
            const unsigned char *q = skip_escaped_newlines_forward (pos, limit);
            if (q < limit && (*q == '/' || *q == '*'))
              {
                advance (q + 1);
                skip_comment (at, *q == '/');
                continue;
              }
            break;
          }

        case '"':
          skip_literal (at, s.raw_literals && starts_raw_string (at));
          break;

        case '\'':
          {
            if (s.digit_quotes)
              {
                const unsigned char *next
                  = skip_escaped_newlines_forward (pos, limit);
                const unsigned char *before
                  = step_back_over_escaped_newlines (at, low_water);
                if (next < limit && is_identifier_char (*next) && before
                    && inside_number (before))
                  break; // a digit separator
              }
            skip_literal (at, false);
            break;
          }

        case 'e':
        case 'i':
        case 'm':
        case '_':
          if (at_line_start && s.module_directives && !skipping ()
              && try_module_line (at))
            return true;
          break;

        default:
          break;
        }
      at_line_start = false;
    }

  // The end of the buffer: the last line gets a line end when it has none.
  if (!skipping () && flushed < limit)
    {
      const unsigned char *end = limit;
      if (limit[-1] != '\n' && limit[-1] != '\r')
        {
          end = limit + 1;
          new_line (end);
        }
      flush (end);
    }
  return false;
}

} // namespace

void
cpp_directive_only_process (cpp_instance *instance, void *data,
                            directives_only_callback callback)
{
  directives_only_scanner scanner (instance, data, callback);
  while (instance->buffers)
    if (!scanner.scan ())
      pop_input_buffer (instance);
}
