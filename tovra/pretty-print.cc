// The pretty printer and its output buffer: prefixes, indentation, line
// wrapping, quoting and escaping, hyperlinks and flushing.

#include "tovra/pretty-print.h"
#include "tovra/pretty-print-internal.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/strings.h"

// Collects text on the current obstack of a printer's output buffer and writes it to a stream.
// Most appending goes through pp_append_range, which writes the prefix at the start of a line, or
// pp_append_wrapped, which moves a word that does not fit to a new line. Both keep line_length and
// escape_bytes up to date, so escape sequences take no column. Scalars, quoted strings, code
// points and hyperlinks are all written through these appenders. Flushing and the dot writers take
// the text from pp_formatted_text, write it, then discard it. The prefix and cutoff should change
// only through pp_replace_prefix and pp_set_wrap_width, so that maximum_length follows them.
const char *open_quote = "'";
const char *close_quote = "'";
bool locale_is_utf8 = false;
// Allocator for the escaped copies made by identifier_for_locale.
void *(*identifier_alloc_hook) (size_t) = malloc_or_die;

// Chunks of both obstacks come from the checked allocator.
static void *
chunk_alloc (size_t size)
{
  return malloc_or_die (size);
}

static void
chunk_free (void *chunk)
{
  free (chunk);
}

output_buffer::output_buffer ()
    : current_obstack (&formatted_obstack), chunk_array (nullptr),
      stream (stderr), line_length (0), escape_bytes (0), flush_on_flush (true)
{
  // Both obstacks use the checked allocator, so growing them never returns failure to the caller.
  obstack_setup (&formatted_obstack, 0, 0, chunk_alloc, chunk_free);
  obstack_setup (&chunk_obstack, 0, 0, chunk_alloc, chunk_free);
  memset (digit_buffer, 0, sizeof digit_buffer);
}

output_buffer::~output_buffer ()
{
  // Chunk records live on chunk_obstack, so their quoting records must be freed before that
  // obstack is released.
  pp_release_chunk_records (this);
  obstack_release_to (&chunk_obstack, nullptr);
  obstack_release_to (&formatted_obstack, nullptr);
}

static output_buffer *
new_output_buffer ()
{
  // The buffer is built in place in calloc'd memory; ~pretty_printer pairs this with an explicit
  // destructor call and free.
  void *mem = calloc_or_die (1, sizeof (output_buffer));
  return new (mem) output_buffer;
}

pretty_printer::pretty_printer (int cutoff)
    : buffer (new_output_buffer ()), prefix (nullptr), space_pending (0),
      maximum_length (0), indentation (0), prefix_rule (PREFIX_ONCE),
      line_cutoff (cutoff), format_decoder (nullptr),
      format_postprocessor (nullptr), emitted_prefix (false),
      need_newline (false), translate_identifiers (true), show_color (false),
      url_format (URL_FORMAT_NONE), skipping_null_url (false),
      escape_controls (false)
{
  // Sets maximum_length from the cutoff and clears emitted_prefix and indentation.
  pp_replace_prefix (this, nullptr);
}

pretty_printer::pretty_printer (const pretty_printer &other)
    : buffer (new_output_buffer ()), prefix (nullptr),
      space_pending (other.space_pending), maximum_length (0), indentation (0),
      prefix_rule (other.prefix_rule), line_cutoff (other.maximum_length),
      format_decoder (other.format_decoder), format_postprocessor (nullptr),
      emitted_prefix (false), need_newline (other.need_newline),
      translate_identifiers (other.translate_identifiers),
      show_color (other.show_color), url_format (other.url_format),
      skipping_null_url (false), escape_controls (false)
{
  // The copy starts with no prefix, its own fresh buffer and a clone of the postprocessor, so the
  // two printers share no owned memory.
  pp_replace_prefix (this, nullptr);
  if (other.format_postprocessor)
    format_postprocessor = other.format_postprocessor->clone ();
}

pretty_printer::~pretty_printer ()
{
  // The printer owns its postprocessor, its buffer and its prefix string.
  delete format_postprocessor;
  buffer->~output_buffer ();
  free (buffer);
  free (prefix);
}

pretty_printer *
pretty_printer::clone () const
{
  return new pretty_printer (*this);
}

/* Prefix and line length.  */

// The line length used for wrapping: when every line gets the prefix and
// it leaves less than 32 columns, lines may run 32 columns longer.
static void
set_real_maximum_length (pretty_printer *pp)
{
  // Example: with a cutoff of 80 and a 60-byte prefix only 20 columns are left, so maximum_length
  // becomes 112; with a 10-byte prefix it stays 80. Without wrapping or with another prefix rule
  // it simply equals line_cutoff.
  if (pp->line_cutoff > 0 && pp->prefix_rule == PREFIX_EVERY_LINE)
    {
      int room = pp->line_cutoff;
      if (pp->prefix)
        room -= (int) strlen (pp->prefix);
      pp->maximum_length = room < 32 ? pp->line_cutoff + 32 : pp->line_cutoff;
    }
  else
    pp->maximum_length = pp->line_cutoff;
}

void
pp_replace_prefix (pretty_printer *pp, char *prefix)
{
  // The printer takes ownership of PREFIX, which must be malloc'd or null; the old one is freed.
  free (pp->prefix);
  pp->prefix = prefix;
  set_real_maximum_length (pp);
  pp->emitted_prefix = false;
  pp->indentation = 0;
}

char *
pp_release_prefix (pretty_printer *pp)
{
  // Ownership passes to the caller; maximum_length is not recomputed.
  char *prefix = pp->prefix;
  pp->prefix = nullptr;
  return prefix;
}

void
pp_free_prefix (pretty_printer *pp)
{
  free (pp->prefix);
  pp->prefix = nullptr;
}

void
pp_set_wrap_width (pretty_printer *pp, int cutoff)
{
  pp->line_cutoff = cutoff;
  set_real_maximum_length (pp);
}

// Escape sequences take no column: the room is counted without them.
int
pp_room_left_on_line (pretty_printer *pp)
{
  // Example: maximum_length 80, line_length 20 of which 5 are escape bytes, leaves 80 - 15 = 65
  // columns. The result can be zero or negative.
  return pp->maximum_length
         - (pp->buffer->line_length - pp->buffer->escape_bytes);
}

pp_wrapping_off::pp_wrapping_off (pretty_printer *pp)
    : m_pp (pp), m_line_cutoff (pp->line_cutoff)
{
  // Restored by the destructor, so wrapping comes back when the scope ends.
  pp_set_wrap_width (pp, 0);
}

pp_wrapping_off::~pp_wrapping_off ()
{
  pp_set_wrap_width (m_pp, m_line_cutoff);
}

// Counts the bytes of ESC sequences in the text. Example: "\33[31m" counts 5: ESC, '[', the
// parameters "31" and the final byte 'm'.
size_t
escape_sequence_bytes (const char *text, size_t length)
{
  size_t count = 0;
  size_t i = 0;
  while (i < length)
    {
      if (text[i] != '\33')
        {
          i++;
          continue;
        }
      size_t j = i + 1;
      if (j < length && text[j] == '[')
        {
          // Control sequence: parameters and intermediates, then one final
          // byte from '@' to '~'.
          for (j++; j < length && !(text[j] >= 0x40 && text[j] <= 0x7e); j++)
            ;
          // A sequence cut off by the end of the text counts up to the end.
          if (j < length)
            j++;
        }
      else if (j < length && text[j] == ']')
        {
          // Operating system command (hyperlinks): up to BEL or ESC '\'.
          for (j++; j < length && text[j] != '\a' && text[j] != '\33'; j++)
            ;
          // An OSC ended by ESC '\' counts both bytes; an unterminated one counts up to the end or
          // to the next ESC.
          if (j < length && text[j] == '\a')
            j++;
          else if (j + 1 < length && text[j + 1] == '\\')
            j += 2;
        }
      else if (j < length)
        j++;
      // Any other byte after ESC makes a two-byte sequence; a lone ESC at the end counts 1.
      count += j - i;
      i = j;
    }
  return count;
}

char *
copy_escaping_controls (const char *text)
{
  tovra_check (text != nullptr);
  size_t n = strlen (text);
  // Each control byte grows to four ("\x1f" for 0x1f) and others stay one byte, so 4n + 1 always
  // has room; snprintf gets 5 for the four characters and their NUL, which the next byte
  // overwrites.
  char *copy = (char *) malloc_or_die (4 * n + 1);
  char *q = copy;
  for (const unsigned char *p = (const unsigned char *) text; *p; p++)
    if (*p < 0x20 && *p != '\t')
      q += snprintf (q, 5, "\\x%02x", *p);
    else
      *q++ = (char) *p;
  *q = '\0';
  return copy;
}

// Counts the bytes [TEXT, TEXT + LENGTH), just appended, into the current
// line: a newline starts a new line.
static void
count_appended (output_buffer *buf, const char *text, size_t length)
{
  // line_length counts every byte since the last newline, escapes included; escape_bytes counts
  // only the escape sequences after the last newline, so the two can be subtracted.
  const char *line = text;
  for (size_t i = 0; i < length; i++)
    if (text[i] == '\n')
      {
        buf->line_length = 0;
        buf->escape_bytes = 0;
        line = text + i + 1;
      }
    else
      buf->line_length++;
  buf->escape_bytes
    += (int) escape_sequence_bytes (line, (size_t) (text + length - line));
}

/* Appending text.  */

void
pp_append_raw (pretty_printer *pp, const char *text, size_t length)
{
  output_buffer *buf = pp->buffer;
  obstack_append (buf->current_obstack, text, length);
  count_appended (buf, text, length);
}

void
pp_append_formatted_scalar (pretty_printer *pp, const char *format, ...)
{
  output_buffer *buf = pp->buffer;
  va_list args;
  va_start (args, format);
  // vsnprintf returns the full length even when it truncates, which is how an oversized result is
  // detected.
  int n = vsnprintf (buf->digit_buffer, sizeof buf->digit_buffer, format, args);
  va_end (args);
  tovra_check (n >= 0);
  if ((size_t) n < sizeof buf->digit_buffer)
    {
      // Goes through pp_string, so prefixes and wrapping apply to formatted numbers too.
      pp_string (pp, buf->digit_buffer);
      return;
    }
  // Too long for the scratch buffer (a huge double): format it again into
  // memory of the right size.
  va_start (args, format);
  char *text = vasprintf_or_die (format, args);
  va_end (args);
  pp_string (pp, text);
  free (text);
}

static void
pp_output_prefix (pretty_printer *pp)
{
  if (pp->prefix == nullptr)
    return;
  switch (pp->prefix_rule)
    {
    // PREFIX_ONCE writes the prefix on the first line only and indents later lines by 3 more
    // columns than before, so they line up under the text.
    case PREFIX_ONCE:
      if (pp->emitted_prefix)
        {
          pp_write_indentation (pp);
          return;
        }
      pp->indentation += 3;
      break;
    case PREFIX_EVERY_LINE:
      break;
    default:
      // Any other rule writes no prefix.
      return;
    }
  // Appended raw, so the prefix itself never triggers another prefix or a wrap.
  pp_append_raw (pp, pp->prefix, strlen (pp->prefix));
  pp->emitted_prefix = true;
}

static void
output_buffer_append_r (output_buffer *buf, const char *start, size_t length)
{
  tovra_check (start != nullptr);
  obstack_append (buf->current_obstack, start, length);
  count_appended (buf, start, length);
}

void
pp_append_range (pretty_printer *pp, const char *start, const char *end)
{
  // line_length 0 means the start of a line; the prefix goes out before the first text.
  if (pp->buffer->line_length == 0)
    {
      pp_output_prefix (pp);
      // With wrapping on, leading spaces are dropped after a break; if nothing is left only the
      // prefix has been written.
      if (pp->line_cutoff > 0)
        while (start != end && *start == ' ')
          ++start;
      if (start == end)
        return;
    }
  output_buffer_append_r (pp->buffer, start, (size_t) (end - start));
}

static inline bool
is_blank (char c)
{
  return c == ' ' || c == '\t';
}

static inline bool
is_space (int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'
         || c == '\r';
}

void
pp_append_wrapped (pretty_printer *pp, const char *start, const char *end)
{
  const int cutoff = pp->line_cutoff;
  while (start != end)
    {
      const char *p = start;
      // A word runs up to the next blank or newline.
      while (p != end && !is_blank (*p) && *p != '\n')
        ++p;
      // A word that does not fit goes to a new line, unless the line is
      // still empty: breaking there would only add an empty line.  Escape
      // sequences take no column: they never make a word too long, and a
      // word of escape sequences alone never moves to a new line.
      long columns
        = (long) (p - start)
          - (long) escape_sequence_bytes (start, (size_t) (p - start));
      output_buffer *buf = pp->buffer;
      // Breaking needs visible text on the line (line_length above escape_bytes). Example: room 5
      // and a 5-column word breaks, since columns >= room.
      if (cutoff > 0 && buf->line_length > buf->escape_bytes && columns > 0
          && columns >= pp_room_left_on_line (pp))
        pp_line_break (pp);
      pp_append_range (pp, start, p);
      start = p;
      if (start == end)
        break;
      if (is_blank (*start))
        {
          // Each blank becomes one space, a tab included; pp_char may break the line instead and
          // then writes no space.
          pp_char (pp, ' ');
          ++start;
          if (start == end)
            break;
        }
      if (*start == '\n')
        {
          // Newlines in the text are written as line breaks, which reset the column counts.
          pp_line_break (pp);
          ++start;
        }
    }
}

void
pp_string (pretty_printer *pp, const char *text)
{
  tovra_check (text != nullptr);
  const char *end = text + strlen (text);
  if (pp->line_cutoff > 0)
    pp_append_wrapped (pp, text, end);
  else
    pp_append_range (pp, text, end);
}

void
pp_char (pretty_printer *pp, int c)
{
  // UTF-8 continuation bytes (10xxxxxx) never trigger a break, so a multibyte character is not
  // split across lines.
  if (pp->line_cutoff > 0 && (c & 0xc0) != 0x80
      && pp_room_left_on_line (pp) <= 0)
    {
      pp_line_break (pp);
      // A space that falls on the break is dropped rather than starting the new line.
      if (is_space (c))
        return;
    }
  // Appended directly: this path writes no prefix and does not count escape bytes.
  obstack_append_byte (pp->buffer->current_obstack, (char) c);
  pp->buffer->line_length++;
}

void
pp_char_and_blank (pretty_printer *pp, int c)
{
  pp_char (pp, c);
  pp_char (pp, ' ');
}

void
pp_code_point (pretty_printer *pp, uint32_t c)
{
  tovra_check (c <= 0x7fffffff);
  char bytes[6];
  size_t n;
  if (c < 0x80)
    {
      bytes[0] = (char) c;
      n = 1;
    }
  else
    {
      // Count the continuation bytes, then fill from the end.
      n = c < 0x800       ? 2
          : c < 0x10000   ? 3
          : c < 0x200000  ? 4
          : c < 0x4000000 ? 5
                          : 6;
      // The lead marks of a sequence of N bytes, indexed by N.
      static const unsigned char lead[7] = {0, 0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
      for (size_t i = n - 1; i > 0; i--)
        {
          bytes[i] = (char) (0x80 | (c & 0x3f));
          c >>= 6;
        }
      bytes[0] = (char) (lead[n] | c);
    }
  // Appended raw, so the bytes of one character are never split by wrapping.
  pp_append_raw (pp, bytes, n);
}

void
pp_line_break (pretty_printer *pp)
{
  obstack_append_byte (pp->buffer->current_obstack, '\n');
  pp->need_newline = false;
  pp->buffer->line_length = 0;
  pp->buffer->escape_bytes = 0;
}

void
pp_line_break_and_flush (pretty_printer *pp)
{
  pp_line_break (pp);
  pp_flush_if_enabled (pp);
  pp->need_newline = false;
}

void
pp_line_break_and_indent (pretty_printer *pp, int n)
{
  pp->indentation += n;
  pp_line_break (pp);
  pp_write_indentation (pp);
  // pp_line_break already clears need_newline; this repeats it after the indentation.
  pp->need_newline = false;
}

void
pp_write_indentation (pretty_printer *pp)
{
  for (int i = 0; i < pp->indentation; i++)
    pp_char (pp, ' ');
}

void
pp_space_if_pending (pretty_printer *pp)
{
  if (pp->space_pending)
    {
      pp_char (pp, ' ');
      pp->space_pending = 0;
    }
}

/* Quoting and escaping.  */

int
decode_utf8_char (const unsigned char *p, size_t count, uint32_t *out)
{
  // Returns the byte length of one valid UTF-8 character at P, or 0 with *OUT set to 0xffffffff.
  tovra_check (count > 0);
  unsigned c = p[0];
  if (c < 0x80)
    {
      *out = c;
      return 1;
    }
  // The leading one bits give the length.  Five- and six-byte forms can
  // only encode values above U+10FFFF, so they are never valid.
  size_t n;
  if ((c & 0xe0) == 0xc0)
    n = 2;
  else if ((c & 0xf0) == 0xe0)
    n = 3;
  else if ((c & 0xf8) == 0xf0)
    n = 4;
  else
    n = 0;
  if (n != 0 && n <= count)
    {
      // Keeps the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes. Example:
      // C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
      uint32_t value = c & (0x7f >> n);
      size_t i;
      for (i = 1; i < n; i++)
        {
          if ((p[i] & 0xc0) != 0x80)
            break;
          value = (value << 6) | (p[i] & 0x3f);
        }
      // A value that fits in fewer bytes is overlong; C0 80 decodes to 0 and is rejected.
      bool overlong = value < 0x80 || (value < 0x800 && n > 2)
                      || (value < 0x10000 && n > 3);
      // Fails on a missing continuation byte, a sequence cut off by COUNT, a surrogate or a value
      // above U+10FFFF.
      if (i == n && !overlong && !(value >= 0xd800 && value <= 0xdfff)
          && value <= 0x10ffff)
        {
          *out = value;
          return (int) n;
        }
    }
  *out = 0xffffffff;
  return 0;
}

// Append [START, END) the way pp_string would: wrapped when wrapping is on.
static void
pp_append_text (pretty_printer *pp, const char *start, const char *end)
{
  if (pp->line_cutoff > 0)
    pp_append_wrapped (pp, start, end);
  else
    pp_append_range (pp, start, end);
}

void
pp_quoted_string (pretty_printer *pp, const char *text, ptrdiff_t length)
{
  tovra_check (text != nullptr);
  // A negative LENGTH means the text runs to its NUL.
  size_t n = length < 0 ? strlen (text) : (size_t) length;
  const char *end = text + n;
  const char *run = text;
  const char *p = text;
  while (p < end)
    {
      unsigned char c = (unsigned char) *p;
      if (c >= 0x20 && c <= 0x7e)
        {
          p++;
          continue;
        }
      // Valid UTF-8 characters stay as they are; an invalid lead byte is escaped like a control.
      if (c & 0x80)
        {
          uint32_t value;
          int len = decode_utf8_char ((const unsigned char *) p,
                                      (size_t) (end - p), &value);
          if (len > 0)
            {
              p += len;
              continue;
            }
        }
      if (run != p)
        pp_append_text (pp, run, p);
      char escape[8];
      // Example: "a\nb" is written as "a\x0ab"; only the four escape characters are appended.
      snprintf (escape, sizeof escape, "\\x%02x", c);
      pp_append_text (pp, escape, escape + 4);
      run = ++p;
    }
  if (run != end)
    pp_append_text (pp, run, end);
}

void
pp_open_quote (pretty_printer *pp, bool show_color)
{
  pp_string (pp, open_quote);
  if (show_color)
    pp_string (pp, color_start (true, "quote"));
}

void
pp_close_quote (pretty_printer *pp, bool show_color)
{
  if (show_color)
    pp_string (pp, color_stop (true));
  pp_string (pp, close_quote);
}

const char *
identifier_for_locale (const char *text)
{
  // Returns TEXT itself when no change is needed, otherwise new memory from identifier_alloc_hook;
  // the caller must tell the two apart.
  if (*text == '\0')
    return text;
  const unsigned char *bytes = (const unsigned char *) text;
  size_t n = strlen (text);
  bool displayable = true;
  bool all_single = true;
  for (size_t i = 0; i < n;)
    {
      uint32_t c;
      int len = decode_utf8_char (bytes + i, n - i, &c);
      // Invalid UTF-8, C0 controls, DEL and C1 controls make the identifier undisplayable.
      if (len == 0 || c < 0x20 || (c >= 0x7f && c <= 0x9f))
        {
          displayable = false;
          break;
        }
      if (len > 1)
        all_single = false;
      i += (size_t) len;
    }

  if (displayable)
    {
      if (all_single || locale_is_utf8)
        return text;
      // Each multibyte character (at least 2 bytes) becomes a 10-character \UXXXXXXXX, so 10n + 1
      // always suffices.
      char *result = (char *) identifier_alloc_hook (10 * n + 1);
      char *q = result;
      for (size_t i = 0; i < n;)
        {
          uint32_t c;
          int len = decode_utf8_char (bytes + i, n - i, &c);
          if (len == 1)
            *q++ = (char) c;
          else
            q += sprintf (q, "\\U%08" PRIx32, c);
          i += (size_t) len;
        }
      *q = '\0';
      return result;
    }

  // Undisplayable text escapes each byte outside printable ASCII as a 4-character octal "\ooo",
  // whatever it decodes to.
  char *result = (char *) identifier_alloc_hook (4 * n + 1);
  char *q = result;
  for (size_t i = 0; i < n; i++)
    if (bytes[i] >= 0x20 && bytes[i] <= 0x7e)
      *q++ = (char) bytes[i];
    else
      q += sprintf (q, "\\%03o", bytes[i]);
  *q = '\0';
  return result;
}

/* Hyperlinks.  */

void
pp_begin_url (pretty_printer *pp, const char *url)
{
  if (url == nullptr)
    {
      // The next pp_end_url is then skipped, so no end sequence closes a link that was never
      // opened.
      pp->skipping_null_url = true;
      return;
    }
  switch (pp->url_format)
    {
    case URL_FORMAT_NONE:
      break;
    case URL_FORMAT_ST:
    case URL_FORMAT_BEL:
      {
        // One piece, never wrapped: a line break inside the sequence would
        // show its rest as text.
        char *sequence = concat_strings (
          "\33]8;;", url, url_terminator (pp->url_format), nullptr);
        pp_append_range (pp, sequence, sequence + strlen (sequence));
        free (sequence);
        break;
      }
    default:
      tovra_unreachable ();
    }
}

void
pp_end_url (pretty_printer *pp)
{
  if (pp->skipping_null_url)
    {
      pp->skipping_null_url = false;
      return;
    }
  const char *sequence = get_end_url_string (pp->url_format);
  // When the format has an empty end string nothing is appended.
  if (*sequence)
    pp_append_range (pp, sequence, sequence + strlen (sequence));
}

/* Two-coefficient values.  */

void
pp_print_two_coeff_u16 (pretty_printer *pp, uint16_t a, uint16_t b)
{
  // A zero second coefficient prints only the first value; otherwise both print as "[a,b]".
  if (b == 0)
    pp_append_formatted_scalar (pp, "%ld", (long) a);
  else
    pp_append_formatted_scalar (pp, "[%ld,%ld]", (long) a, (long) b);
}

void
pp_print_two_coeff_s64 (pretty_printer *pp, int64_t a, int64_t b)
{
  if (b == 0)
    pp_append_formatted_scalar (pp, "%" PRId64, a);
  else
    pp_append_formatted_scalar (pp, "[%" PRId64 ",%" PRId64 "]", a, b);
}

void
pp_print_two_coeff_u64 (pretty_printer *pp, uint64_t a, uint64_t b)
{
  pp_print_two_coeff_s64 (pp, (int64_t) a, (int64_t) b);
}

/* The text and its output.  */

const char *
pp_formatted_text (pretty_printer *pp)
{
  // The NUL goes after the text without becoming part of it, so later
  // text overwrites it instead of hiding behind it.
  obstack *ob = pp->buffer->current_obstack;
  // Appending the NUL makes room for it if needed; stepping next_free back keeps it out of the
  // object.
  obstack_append_byte (ob, '\0');
  ob->next_free--;
  return obstack_base (ob);
}

const char *
pp_last_output_char (pretty_printer *pp)
{
  obstack *ob = pp->buffer->current_obstack;
  // Null when the current object is empty.
  if (obstack_object_size (ob) == 0)
    return nullptr;
  return obstack_next_free (ob) - 1;
}

void
pp_discard_output (pretty_printer *pp)
{
  obstack *ob = pp->buffer->current_obstack;
  char *base = obstack_base (ob);
  // When the object starts inside the current chunk, resetting next_free is enough; otherwise the
  // chunks from its base are released.
  if (base > (char *) ob->chunk && base <= ob->chunk_limit)
    ob->next_free = base;
  else
    obstack_release_to (ob, base);
  pp->buffer->line_length = 0;
  pp->buffer->escape_bytes = 0;
}

void
pp_write_to_stream (pretty_printer *pp)
{
  const char *text = pp_formatted_text (pp);
  // The size excludes the NUL that pp_formatted_text put past the end.
  fwrite (text, 1, obstack_object_size (pp->buffer->current_obstack),
          pp->buffer->stream);
  pp_discard_output (pp);
}

void
pp_flush_if_enabled (pretty_printer *pp)
{
  // Indentation and the prefix state are reset even when flushing is turned off.
  pp->indentation = 0;
  pp->emitted_prefix = false;
  if (pp->buffer->flush_on_flush)
    {
      pp_write_to_stream (pp);
      fflush (pp->buffer->stream);
    }
}

void
pp_flush_unconditionally (pretty_printer *pp)
{
  pp->indentation = 0;
  pp->emitted_prefix = false;
  pp_write_to_stream (pp);
  fflush (pp->buffer->stream);
}

void
pp_write_text_as_dot_label_to_stream (pretty_printer *pp, bool record)
{
  const char *text = pp_formatted_text (pp);
  size_t n = obstack_object_size (pp->buffer->current_obstack);
  FILE *fp = pp->buffer->stream;
  for (size_t i = 0; i < n; i++)
    {
      char c = text[i];
      switch (c)
        {
        case '\n':
          // Each newline becomes the dot left-justify mark "\l", followed by a backslash-newline
          // that continues the label string.
          fputs ("\\l\\\n", fp);
          continue;
        case '"':
        case '\\':
          // Also a backslash at the very end: escaping it keeps the label
          // from swallowing the quote that closes it.
          fputc ('\\', fp);
          break;
        case '|':
        case '{':
        case '}':
        case '<':
        case '>':
        case ' ':
          // These characters are structure in dot record labels, so they are escaped only for
          // records.
          if (record)
            fputc ('\\', fp);
          break;
        default:
          break;
        }
      fputc (c, fp);
    }
  pp_discard_output (pp);
}

void
pp_write_text_as_html_dot_to_stream (pretty_printer *pp)
{
  const char *text = pp_formatted_text (pp);
  size_t n = obstack_object_size (pp->buffer->current_obstack);
  FILE *fp = pp->buffer->stream;
  for (size_t i = 0; i < n; i++)
    switch (text[i])
      {
      // Escapes the four characters that are special in HTML-like dot labels; all other bytes go
      // out unchanged.
      case '"':
        fputs ("&quot;", fp);
        break;
      case '&':
        fputs ("&amp;", fp);
        break;
      case '<':
        fputs ("&lt;", fp);
        break;
      case '>':
        fputs ("&gt;", fp);
        break;
      default:
        fputc (text[i], fp);
        break;
      }
  pp_discard_output (pp);
}
