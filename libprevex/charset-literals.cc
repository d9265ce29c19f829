// Interpretation of string and character literals: prefixes, raw strings,
// simple, numeric and universal escapes, conversion to the execution
// character sets, the values of character constants, and the source range
// of each byte of an interpreted string.

#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "vexprep.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Source ranges of string bytes.

string_location_reader::string_location_reader (location_t src_loc,
                                                line_map_set *line_maps)
{
  // The reader starts at the spelling location of the literal's first byte. Consecutive columns
  // lie 1 << m_range_bits apart, so with 5 range bits each byte advances the location by 32.
  location_span span = get_location_span (line_maps, src_loc);
  const line_map *map = nullptr;
  loc = linemap_resolve_location (line_maps, span.m_start,
                                  RESOLVE_SPELLING_POINT, &map);
  const ordinary_line_map *ord = linemap_check_ordinary (map);
  offset_per_column = 1 << ord->m_range_bits;
}

location_span
string_location_reader::next_span ()
{
  // Each byte's span starts and ends at a single location, and the reader then moves on by one
  // column.
  location_span result = {loc, loc};
  // Past the highest location with columns every byte shares one span.
  if (loc <= 0x60000000)
    loc += offset_per_column;
  return result;
}

// Capacity starts at 8 and doubles on demand: 8, then 16, then 32.
substring_ranges::substring_ranges ()
    : m_ranges (nullptr), m_num_ranges (0), m_alloc_ranges (8)
{
  m_ranges
    = (location_span *) malloc_or_die (sizeof (location_span) * m_alloc_ranges);
}

substring_ranges::~substring_ranges () { free (m_ranges); }

location_span
substring_ranges::get_range (int idx) const
{
  // The index must lie in [0, m_num_ranges). Anything else fails the check.
  tovra_check (idx >= 0 && idx < m_num_ranges);
  return m_ranges[idx];
}

void
substring_ranges::add_range (location_span range)
{
  if (m_num_ranges >= m_alloc_ranges)
    {
      m_alloc_ranges *= 2;
      m_ranges = (location_span *) realloc_or_die (
        m_ranges, sizeof (location_span) * m_alloc_ranges);
    }
  m_ranges[m_num_ranges++] = range;
}

// Takes NUM consecutive per-byte spans from READER in order, one range each.
void
substring_ranges::add_n_ranges (int num, string_location_reader &reader)
{
  for (int i = 0; i < num; i++)
    add_range (reader.next_span ());
}

// ---------------------------------------------------------------------------
// Numeric values.

void
emit_numeric_value (cpp_instance *pfile, uint64_t n, conversion_buffer *tbuf,
                    int width)
{
  // Appends N as WIDTH / char_bits units of char_bits bits each. When the width equals the char
  // size, exactly one byte is appended.
  unsigned c = (unsigned) pfile->settings.char_bits;
  if ((unsigned) width == c)
    {
      if (tbuf->len == tbuf->asize)
        {
          tbuf->asize += 256;
          tbuf->text
            = (unsigned char *) realloc_or_die (tbuf->text, tbuf->asize);
        }
      tbuf->text[tbuf->len++] = (unsigned char) n;
      return;
    }
  // k is the number of units. For example, width 32 with 8-bit chars gives 4, and a char_bits of 0
  // gives no units.
  size_t k = c ? (size_t) width / c : 0;
  while (tbuf->asize - tbuf->len < k)
    {
      tbuf->asize += 256;
      tbuf->text = (unsigned char *) realloc_or_die (tbuf->text, tbuf->asize);
    }
  // The mask for one unit is capped at 32 bits.
  uint64_t mask = c >= 32 ? 0xFFFFFFFFu : ((uint64_t) 1 << c) - 1;
  bool big_endian = pfile->settings.big_endian_bytes;
  for (size_t i = 0; i < k; i++)
    {
      unsigned char unit = (unsigned char) (n & mask);
      // N is 64 bits wide and C at most 32, so this never shifts a value
      // by its full width.
      n = c >= 64 ? 0 : n >> c;
      // Units come out least significant first. With big-endian bytes they fill from the end. For
      // example, N 0x01020304 at width 32 with 8-bit chars is stored as 01 02 03 04 big-endian, or
      // 04 03 02 01 otherwise.
      if (big_endian)
        tbuf->text[tbuf->len + k - i - 1] = unit;
      else
        tbuf->text[tbuf->len + i] = unit;
    }
  // Positions above are relative to the old length, so the length advances only after all k units
  // are written.
  tbuf->len += k;
}

namespace
{

// The state of one interpretation, shared by the escape handlers.
struct literal_context
{
  // The instance supplies the settings, the diagnostics and the current buffer location.
  cpp_instance *pfile;
  conversion_buffer *tbuf; // null when only checking
  // Converts source bytes into the execution set of the literal's type. Its width is the code-unit
  // width in bits.
  charset_converter cvt;
  unsigned char type;
  // The reader and the ranges are either both null or both set, as each converter checks.
  string_location_reader *reader;
  substring_ranges *ranges;
};

// Stretches RANGE to cover the next source byte. Without a reader it does nothing.
void
extend (location_span *range, string_location_reader *reader)
{
  if (reader)
    range->m_finish = reader->next_span ().m_finish;
}

// Adds COUNT copies of RANGE.
void
add_copies (substring_ranges *ranges, location_span range, size_t count)
{
  if (ranges)
    for (size_t i = 0; i < count; i++)
      ranges->add_range (range);
}

// Gives the low WIDTH bits set. For example, 8 gives 0xFF. Widths of 64 and above give all ones,
// which avoids a shift by 64.
uint64_t
width_mask (int width)
{
  return width >= 64 ? ~(uint64_t) 0 : ((uint64_t) 1 << width) - 1;
}

const unsigned char *
convert_hex (literal_context &ctx, const unsigned char *from,
             const unsigned char *limit, location_span *char_range)
{
  cpp_instance *pfile = ctx.pfile;
  const cpp_settings &s = pfile->settings;
  tovra_check ((ctx.reader == nullptr) == (ctx.ranges == nullptr));
  // FROM points at the 'x', so BASE is the backslash. It is used to quote the escape in the error
  // text.
  const unsigned char *base = from - 1;
  if (ctx.type == CPP_UNEVAL_STRING && s.pedantic)
    cpp_report (pfile, CPP_DIAG_PEDWARN,
                "numeric escape sequence in unevaluated string: '\\%c'", 'x');
  if (s.warn_traditional)
    cpp_report_warning (pfile, CPP_WARN_TRADITIONAL,
                        "the meaning of '\\x' is different in traditional C");
  from++;
  extend (char_range, ctx.reader);
  bool delimited = false;
  if (from < limit && *from == '{')
    {
      delimited = true;
      from++;
      extend (char_range, ctx.reader);
    }
  // Before each shift, overflow gathers the top 4 bits. For example, after the eight digits of
  // \x123456789, n is 0x12345678 and n >> 28 is 1, so the ninth digit is flagged.
  uint32_t n = 0, overflow = 0;
  bool digits = false;
  while (from < limit && char_is_xdigit (*from))
    {
      overflow |= n >> 28;
      n = (n << 4) + hex_digit_value (*from++);
      extend (char_range, ctx.reader);
      digits = true;
    }
  if (delimited)
    {
      if (from < limit && *from == '}')
        {
          from++;
          extend (char_range, ctx.reader);
          if (!digits)
            {
              cpp_report (pfile, CPP_DIAG_ERROR,
                          "empty delimited escape sequence");
              // On any syntax error the escape is consumed but produces no bytes and no ranges.
              return from;
            }
          if (!s.braced_escapes && s.pedantic)
            cpp_report (pfile, CPP_DIAG_PEDWARN,
                        "delimited escape sequences are only valid in C++23");
        }
      else
        {
          cpp_report (pfile, CPP_DIAG_ERROR,
                      "'\\x{' not terminated with '}' after %.*s",
                      (int) (from - base), (const char *) base);
          return from;
        }
    }
  else if (!digits)
    {
      cpp_report (pfile, CPP_DIAG_ERROR,
                  "\\x used with no following hex digits");
      return from;
    }
  int width = ctx.cvt.width;
  // Values above 32 bits, or above the unit width, are reported and truncated. For example, at
  // width 8, \x1FF has 0x100 outside the mask and becomes 0xFF.
  if (overflow || (width < 32 && (n & ~width_mask (width))))
    {
      cpp_report (pfile, CPP_DIAG_PEDWARN, "hex escape sequence out of range");
      n &= (uint32_t) width_mask (width);
    }
  if (ctx.tbuf)
    {
      // There is one copy of the escape's whole span per byte produced. For example, a 32-bit unit
      // with 8-bit chars gives 4 copies.
      uint64_t before = ctx.tbuf->len;
      emit_numeric_value (pfile, n, ctx.tbuf, width);
      add_copies (ctx.ranges, *char_range, ctx.tbuf->len - before);
    }
  return from;
}

bool
is_octal (unsigned char c)
{
  return c >= '0' && c <= '7';
}

const unsigned char *
convert_oct (literal_context &ctx, const unsigned char *from,
             const unsigned char *limit, location_span *char_range)
{
  cpp_instance *pfile = ctx.pfile;
  const cpp_settings &s = pfile->settings;
  tovra_check ((ctx.reader == nullptr) == (ctx.ranges == nullptr));
  // FROM is at the first digit or at 'o', so BASE is the backslash.
  const unsigned char *base = from - 1;
  if (ctx.type == CPP_UNEVAL_STRING && s.pedantic)
    cpp_report (pfile, CPP_DIAG_PEDWARN,
                "numeric escape sequence in unevaluated string: '\\%c'",
                (int) *from);
  bool delimited = false;
  // When \o lacks a '{', the error is reported and the digits that follow are read as an
  // undelimited escape.
  if (*from == 'o')
    {
      from++;
      extend (char_range, ctx.reader);
      if (from < limit && *from == '{')
        {
          delimited = true;
          from++;
          extend (char_range, ctx.reader);
        }
      else
        cpp_report (pfile, CPP_DIAG_ERROR, "'\\o' not followed by '{'");
    }
  uint32_t n = 0, overflow = 0;
  size_t count = 0;
  // An undelimited escape takes at most three digits. For example, \1234 gives \123 followed by a
  // literal '4'. A braced escape takes any number of digits.
  while (from < limit && is_octal (*from) && (delimited || count < 3))
    {
      // The top 3 bits are collected before each shift, so any digit that pushes bits beyond 32 is
      // remembered.
      overflow |= n >> 29;
      n = (n << 3) + (*from++ - '0');
      extend (char_range, ctx.reader);
      count++;
    }
  if (delimited)
    {
      if (from < limit && *from == '}')
        {
          from++;
          extend (char_range, ctx.reader);
          if (count == 0)
            {
              cpp_report (pfile, CPP_DIAG_ERROR,
                          "empty delimited escape sequence");
              return from;
            }
          if (!s.braced_escapes && s.pedantic)
            cpp_report (pfile, CPP_DIAG_PEDWARN,
                        "delimited escape sequences are only valid in C++23");
        }
      else
        {
          cpp_report (pfile, CPP_DIAG_ERROR,
                      "'\\o{' not terminated with '}' after %.*s",
                      (int) (from - base), (const char *) base);
          return from;
        }
    }
  int width = ctx.cvt.width;
  if (overflow || (width < 32 && (n & ~width_mask (width))))
    {
      cpp_report (pfile, CPP_DIAG_PEDWARN,
                  "octal escape sequence out of range");
      n &= (uint32_t) width_mask (width);
    }
  if (ctx.tbuf)
    {
      uint64_t before = ctx.tbuf->len;
      emit_numeric_value (pfile, n, ctx.tbuf, width);
      add_copies (ctx.ranges, *char_range, ctx.tbuf->len - before);
    }
  return from;
}

const unsigned char *
convert_ucn (literal_context &ctx, const unsigned char *from,
             const unsigned char *limit, location_span *char_range)
{
  cpp_instance *pfile = ctx.pfile;
  tovra_check ((ctx.reader == nullptr) == (ctx.ranges == nullptr));
  // The u, U or N letter is skipped. _cpp_valid_ucn reads the rest, advances FROM and stretches
  // the range only when spans are tracked.
  from++;
  extend (char_range, ctx.reader);
  normalization_state nst = {0, 0, 0};
  uint32_t ucn;
  _cpp_valid_ucn (pfile, &from, limit, 0, &nst, &ucn,
                  ctx.reader ? char_range : nullptr, ctx.reader);
  // The code point is first encoded as UTF-8 into a 6-byte scratch buffer. A nonzero result is
  // reported as E2BIG.
  unsigned char buf[6];
  unsigned char *p = buf;
  size_t room = sizeof buf;
  if (utf8_encode_step (ucn, &p, &room) != 0)
    {
      errno = E2BIG;
      cpp_report_errno (pfile, CPP_DIAG_ERROR,
                        "converting UCN to source character set");
      return from;
    }
  size_t bytes = p - buf;
  if (ctx.tbuf)
    {
      if (!ctx.cvt.convert (ctx.cvt.cd, buf, bytes, ctx.tbuf))
        cpp_report_errno (pfile, CPP_DIAG_ERROR,
                          "converting UCN to execution character set");
      // Ranges are copied once per UTF-8 byte. This matches the output because ranges are kept
      // only under the identity converter.
      add_copies (ctx.ranges, *char_range, bytes);
    }
  return from;
}

// Handles the escape whose backslash is at FROM - 1; returns the position
// after it.
const unsigned char *
convert_escape (literal_context &ctx, const unsigned char *from,
                const unsigned char *limit)
{
  cpp_instance *pfile = ctx.pfile;
  const cpp_settings &s = pfile->settings;
  // The range starts as the span of the backslash and grows with each byte of the escape.
  location_span char_range = {0, 0};
  if (ctx.reader)
    {
      char_range = ctx.reader->next_span (); // the backslash
    }
  unsigned char c = *from;
  switch (c)
    {
    case 'x':
      return convert_hex (ctx, from, limit, &char_range);
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case 'o':
      // convert_oct takes the span of each byte after the backslash.
      return convert_oct (ctx, from, limit, &char_range);
    case 'u':
    case 'U':
    case 'N':
      return convert_ucn (ctx, from, limit, &char_range);
    default:
      break;
    }

  // A simple escape covers the backslash and one letter, so the range is extended once.
  extend (&char_range, ctx.reader);
  unsigned char value = c;
  bool unknown = false;
  switch (c)
    {
    case '\\':
    case '\'':
    case '"':
    case '?':
      break;
    // These characters stand for themselves and count as unknown only under pedantic settings.
    case '(':
    case '{':
    case '[':
    case '%':
      unknown = s.pedantic;
      break;
    case 'a':
      if (s.warn_traditional)
        cpp_report_warning (
          pfile, CPP_WARN_TRADITIONAL,
          "the meaning of '\\a' is different in traditional C");
      // These are the ASCII control codes BEL, BS, FF, LF, CR, HT and VT. \e and \E give ESC,
      // which is 27.
      value = 7;
      break;
    case 'b':
      value = 8;
      break;
    case 'f':
      value = 12;
      break;
    case 'n':
      value = 10;
      break;
    case 'r':
      value = 13;
      break;
    case 't':
      value = 9;
      break;
    case 'v':
      value = 11;
      break;
    case 'e':
    case 'E':
      if (s.pedantic)
        cpp_report (pfile, CPP_DIAG_PEDWARN,
                    "non-ISO-standard escape sequence, '\\%c'", (int) c);
      value = 27;
      break;
    default:
      unknown = true;
      break;
    }
  // Printable letters, digits and punctuation are quoted as they are. Any other byte is shown as
  // three octal digits, so byte 1 appears as 001, with source bytes escaped in the diagnostic.
  if (unknown)
    {
      if (char_has_class (c, CC_DIGIT | CC_LOWER | CC_UPPER | CC_PUNCT))
        cpp_report (pfile, CPP_DIAG_PEDWARN, "unknown escape sequence: '\\%c'",
                    (int) c);
      else
        {
          char octal[8];
          snprintf (octal, sizeof octal, "%03o", (unsigned) c);
          rich_location richloc (pfile->line_maps,
                                 cpp_current_diagnostic_location (pfile));
          richloc.escape_source_bytes = true;
          cpp_report_at_richloc (pfile, CPP_DIAG_PEDWARN, &richloc,
                                 "unknown escape sequence: '\\%s'", octal);
        }
    }
  if (ctx.tbuf)
    {
      uint64_t before = ctx.tbuf->len;
      // The single value byte goes through the converter, which may produce several bytes. There
      // is one range per byte produced.
      if (!ctx.cvt.convert (ctx.cvt.cd, &value, 1, ctx.tbuf))
        cpp_report_errno (
          pfile, CPP_DIAG_ERROR,
          "converting escape sequence to execution character set");
      add_copies (ctx.ranges, char_range, ctx.tbuf->len - before);
    }
  // Returns the position just past the letter after the backslash.
  return from + 1;
}

// Ignores every argument and returns true. The callers below install it as the diagnostic hook for
// the duration of one interpretation.
bool
accept_all_diagnostics (cpp_instance *, cpp_diag_level, cpp_warn_reason,
                        rich_location *, const char *, va_list *)
{
  return true;
}

} // namespace

// Steps P past a literal's encoding prefix ("u", "u8", "U", "L") and its
// "R", each character a span of READER; tells whether the literal is raw.
static bool
skip_literal_prefix (const unsigned char *&p, const unsigned char *limit,
                     string_location_reader *reader)
{
  // Each skipped character also consumes one span, which keeps the reader in step with P.
  auto skip = [&] () {
    p++;
    if (reader)
      reader->next_span ();
  };
  // "u8" is two characters, and "u", "U" and "L" are one each. An "R" may follow any of them or
  // stand alone.
  if (p < limit && *p == 'u')
    {
      skip ();
      if (p < limit && *p == '8')
        skip ();
    }
  else if (p < limit && (*p == 'U' || *p == 'L'))
    skip ();
  if (p < limit && *p == 'R')
    {
      skip ();
      return true;
    }
  return false;
}

// Converts LEN bytes of source text at RUN (no escapes in it) into the
// context's buffer, with one range per byte when OUT collects ranges.
// False, with the error reported, when the conversion fails.
static bool
convert_source_run (literal_context &ctx, substring_ranges *out,
                    string_location_reader *reader, const unsigned char *run,
                    size_t len)
{
  // Ranges are collected only under the identity converter, so each input byte maps to exactly one
  // output byte and one span.
  if (out)
    {
      tovra_check_in ("cpp_interpret_string_1",
                      ctx.cvt.convert == identity_converter);
      out->add_n_ranges ((int) len, *reader);
    }
  if (!ctx.cvt.convert (ctx.cvt.cd, run, len, ctx.tbuf))
    {
      cpp_report_errno (ctx.pfile, CPP_DIAG_ERROR,
                        "converting to execution character set");
      return false;
    }
  return true;
}

// A raw literal's body from P (just past the opening quote) to LIMIT: the
// text between "DELIM(" and ")DELIM" converted as it is, the delimiter and
// parentheses each a span of READER.
static bool
convert_raw_body (literal_context &ctx, substring_ranges *out,
                  string_location_reader *reader, const unsigned char *p,
                  const unsigned char *limit)
{
  auto skip = [&] () {
    p++;
    if (reader)
      reader->next_span ();
  };
  // The delimiter is everything before '('. For R"xy(abc)xy", the delimiter is xy with length 2,
  // and end drops ")xy" plus the closing quote, 4 bytes, leaving abc.
  const unsigned char *delim = p;
  while (p < limit && *p != '(')
    skip ();
  size_t delim_len = p - delim;
  if (p < limit)
    skip ();
  const unsigned char *end = limit;
  // When fewer bytes remain than the closing part needs, everything after "(" up to LIMIT is
  // converted.
  if ((size_t) (limit - p) >= delim_len + 2)
    end = limit - (delim_len + 2);
  // Without an output buffer the spans are consumed but nothing is converted, and the result is
  // true.
  return !ctx.tbuf || convert_source_run (ctx, out, reader, p, end - p);
}

// Concatenates COUNT literal pieces into one converted buffer with a terminator of the unit width.
// With neither TO nor OUT, it only checks the pieces and gives diagnostics.
bool
cpp_interpret_string_1 (cpp_instance *pfile, const literal_string *from,
                        size_t count, literal_string *to,
                        unsigned char token_type,
                        string_location_reader *loc_readers,
                        substring_ranges *out)
{
  // Readers and ranges must both be given or both be absent. There is one reader per piece.
  tovra_check ((loc_readers == nullptr) == (out == nullptr));
  literal_context ctx;
  ctx.pfile = pfile;
  ctx.cvt = converter_for_token_type (pfile, token_type);
  ctx.type = token_type;
  ctx.ranges = out;
  conversion_buffer tbuf = {nullptr, 0, 0};
  // Ranges need the bytes each part produces, so they get a scratch buffer
  // when no output is wanted.
  if (to || out)
    {
      // The initial size is the first piece's length when that exceeds 256, and 256 otherwise.
      // Later growth happens in the converters.
      tbuf.asize = count && from[0].len > 256 ? from[0].len : 256;
      tbuf.text = (unsigned char *) malloc_or_die (tbuf.asize);
      ctx.tbuf = &tbuf;
    }
  else
    ctx.tbuf = nullptr;

  string_location_reader *reader = nullptr;
  for (size_t i = 0; i < count; i++)
    {
      reader = loc_readers ? &loc_readers[i] : nullptr;
      ctx.reader = reader;
      const unsigned char *p = from[i].text;
      const unsigned char *limit = from[i].text + from[i].len;
      auto skip = [&] () {
        p++;
        if (reader)
          reader->next_span ();
      };
      bool raw = skip_literal_prefix (p, limit, reader);
      if (p >= limit || (*p != '"' && *p != '\''))
        {
          // This failure is expected only on the ranges path, which the check enforces.
          tovra_check (out != nullptr);
          cpp_report (pfile, CPP_DIAG_ERROR, "missing open quote");
          free (tbuf.text);
          return false;
        }
      unsigned char quote = *p;
      skip ();

      if (raw)
        {
          if (!convert_raw_body (ctx, out, reader, p, limit))
            {
              free (tbuf.text);
              return false;
            }
          continue;
        }

      // LIMIT now excludes the closing quote. The text between backslashes is converted as whole
      // runs, not byte by byte.
      limit--; // the closing quote
      (void) quote;
      while (p < limit)
        {
          const unsigned char *run = p;
          while (p < limit && *p != '\\')
            p++;
          if (p > run && ctx.tbuf
              && !convert_source_run (ctx, out, reader, run, p - run))
            {
              free (tbuf.text);
              return false;
            }
          if (p == limit)
            break;
          p++; // the backslash
          // A backslash directly before the closing quote produces nothing.
          if (p == limit)
            break;
          p = convert_escape (ctx, p, limit);
        }
    }

  // One more range, taken from the last piece's reader, stands for the terminator's position.
  if (out && reader)
    out->add_range (reader->next_span ());
  if (to)
    {
      // A zero unit of the literal's width is appended, then the buffer is shrunk to its exact
      // length. The caller then owns to->text.
      emit_numeric_value (pfile, 0, &tbuf, ctx.cvt.width);
      tbuf.text = (unsigned char *) realloc_or_die (tbuf.text, tbuf.len);
      to->text = tbuf.text;
      to->len = (unsigned) tbuf.len;
    }
  else
    free (tbuf.text);
  return true;
}

bool
cpp_interpret_strings (cpp_instance *pfile, const literal_string *from,
                       size_t count, literal_string *to,
                       unsigned char token_type)
{
  // This interprets the pieces without collecting source ranges.
  return cpp_interpret_string_1 (pfile, from, count, to, token_type, nullptr,
                                 nullptr);
}

bool
cpp_interpret_strings_untranslated (cpp_instance *pfile,
                                    const literal_string *from, size_t count,
                                    literal_string *to,
                                    unsigned char token_type)
{
  // For this call only, the narrow converter is swapped for an identity converter of char_bits
  // width. Every type except an unevaluated string is treated as a narrow string. The saved
  // converter is restored even when interpretation fails.
  charset_converter saved = pfile->narrow_cset_desc;
  pfile->narrow_cset_desc.convert = identity_converter;
  pfile->narrow_cset_desc.cd = -1;
  pfile->narrow_cset_desc.width = (int32_t) pfile->settings.char_bits;
  if (token_type != CPP_UNEVAL_STRING)
    token_type = CPP_STRING;
  bool ok = cpp_interpret_strings (pfile, from, count, to, token_type);
  pfile->narrow_cset_desc = saved;
  return ok;
}

const char *
cpp_interpret_string_ranges (cpp_instance *pfile, const literal_string *from,
                             string_location_reader *loc_readers, size_t count,
                             substring_ranges *out, unsigned char token_type)
{
  // Byte ranges are only meaningful when output bytes match source bytes. Any other converter
  // returns this message, while success returns null.
  if (converter_for_token_type (pfile, token_type).convert
      != identity_converter)
    return "execution character set != source character set";
  // Diagnostics go to accept_all_diagnostics while the ranges are computed. The previous hook is
  // restored whether or not interpretation succeeds.
  cpp_diagnostic_hook saved = pfile->hooks.diagnostic;
  pfile->hooks.diagnostic = accept_all_diagnostics;
  bool ok = cpp_interpret_string_1 (pfile, from, count, nullptr, token_type,
                                    loc_readers, out);
  pfile->hooks.diagnostic = saved;
  return ok ? nullptr : "cpp_interpret_string_1 failed";
}

// The narrow converter is swapped for a counting one, so result.len counts source characters. The
// terminator adds one, so a single character gives 2. Failure gives 0.
size_t
count_source_chars (cpp_instance *pfile, literal_string str,
                    unsigned char token_type)
{
  charset_converter saved = pfile->narrow_cset_desc;
  cpp_diagnostic_hook saved_hook = pfile->hooks.diagnostic;
  pfile->narrow_cset_desc.convert = char_counting_converter;
  pfile->hooks.diagnostic = accept_all_diagnostics;
  literal_string result;
  bool ok = cpp_interpret_strings (pfile, &str, 1, &result, token_type);
  pfile->narrow_cset_desc = saved;
  pfile->hooks.diagnostic = saved_hook;
  if (!ok)
    return 0;
  free (const_cast<unsigned char *> (result.text));
  return result.len;
}

// ---------------------------------------------------------------------------
// Character constants.

namespace
{

// STR holds the converted units plus a terminator, each unit being k bytes. When nunits is at most
// 1, no character is present, and the result is 0 with nothing seen.
uint32_t
wide_char_constant (cpp_instance *pfile, literal_string spelling,
                    literal_string str, unsigned char type,
                    unsigned *pchars_seen, int *unsignedp)
{
  const cpp_settings &s = pfile->settings;
  charset_converter cvt = converter_for_token_type (pfile, type);
  unsigned width = (unsigned) cvt.width;
  unsigned c = (unsigned) s.char_bits;
  size_t k = c ? width / c : 0;
  size_t nunits = k ? str.len / k : 0;
  if (nunits <= 1)
    {
      *pchars_seen = 0;
      *unsignedp = 0;
      return 0;
    }
  nunits--; // the terminator
  // Only the last unit before the terminator gives the value. For example, L'ab' with 32-bit units
  // has 3 units, and the value comes from the b.
  const unsigned char *unit = str.text + (nunits - 1) * k;
  uint64_t result = 0;
  uint64_t cmask = width_mask ((int) c);
  for (size_t i = 0; i < k; i++)
    {
      // The unit is rebuilt most significant byte first, whatever the target byte order.
      unsigned char b = s.big_endian_bytes ? unit[i] : unit[k - 1 - i];
      result = (c >= 64 ? 0 : result << c) | (b & cmask);
    }
  if (nunits > 1)
    {
      // Fewer than 3 counted source characters (one plus the terminator) means a single character
      // needed several units.
      const char *msg
        = count_source_chars (pfile, spelling, CPP_CHAR) < 3
            ? "character not encodable in a single code unit"
            : "multi-character literal cannot have an encoding prefix";
      // This is an error only in C++, for char16_t and char32_t literals, and for wide literals
      // when cxx23_literals is set. Otherwise it is a warning.
      bool error = s.is_cxx
                   && (type == CPP_CHAR16 || type == CPP_CHAR32
                       || (type == CPP_WCHAR && s.cxx23_literals));
      cpp_report (pfile, error ? CPP_DIAG_ERROR : CPP_DIAG_WARNING, "%s", msg);
    }
  bool is_unsigned = type == CPP_WCHAR ? s.wchar_unsigned : true;
  // A signed value is sign-extended from its top bit, and an unsigned value is masked. For
  // example, 0x8000 at width 16, signed, gets all higher bits set.
  if (width < 32)
    {
      uint64_t mask = width_mask ((int) width);
      if (!is_unsigned && (result & ((uint64_t) 1 << (width - 1))))
        result |= ~mask;
      else
        result &= mask;
    }
  *pchars_seen = 1;
  *unsignedp = is_unsigned;
  return (uint32_t) result;
}

uint32_t
narrow_char_constant (cpp_instance *pfile, literal_string spelling,
                      literal_string str, unsigned char type,
                      unsigned *pchars_seen, int *unsignedp)
{
  const cpp_settings &s = pfile->settings;
  unsigned c = (unsigned) s.char_bits;
  uint64_t cmask = width_mask ((int) c);
  // The terminator is left out of the count. Each unit is shifted in after the earlier ones, so
  // with 8-bit chars the bytes 0x61 and 0x62 give 0x6162.
  size_t count = str.len - 1;
  uint32_t result = 0;
  for (size_t i = 0; i < count; i++)
    result = (c < 32 ? result << c : 0) | (uint32_t) (str.text[i] & cmask);

  // This is how many chars fit in an int. For example, 32 / 8 gives 4.
  size_t max_chars = c ? (size_t) s.int_bits / c : 0;
  bool is_unsigned;
  if (type == CPP_UTF8CHAR)
    {
      if (count > 1)
        cpp_report (
          pfile, CPP_DIAG_ERROR, "%s",
          count_source_chars (pfile, spelling, CPP_CHAR) < 3
            ? "character not encodable in a single code unit"
            : "multi-character literal cannot have an encoding prefix");
      // A u8 constant counts as one character, so the else branch below masks the result to a
      // single char.
      count = 1;
    }
  if (count > 1)
    {
      bool done = false;
      if (s.is_cxx && s.pedantic)
        {
          // Both counts include the terminator. Fewer source characters than converted bytes means
          // some character took more than one unit.
          size_t src = count_source_chars (pfile, spelling, type);
          if (src != 0 && src < str.len)
            {
              cpp_report (pfile, CPP_DIAG_PEDWARN, "%s",
                          src == 2
                            ? "character not encodable in a single execution "
                              "character code unit"
                            : "at least one character in a multi-character "
                              "literal not encodable in a single execution "
                              "character code unit");
              if (count > max_chars)
                count = max_chars;
              done = true;
            }
        }
      if (!done)
        {
          if (count > max_chars)
            {
              cpp_report (pfile, CPP_DIAG_WARNING,
                          "multi-character literal with %ld characters exceeds "
                          "'int' size of %ld bytes",
                          (long) count, (long) max_chars);
              count = max_chars;
            }
          else if (s.warn_multichar)
            cpp_report_warning (pfile, CPP_WARN_MULTICHAR,
                                "multi-character character constant");
        }
      // A multi-character value is always signed and is sign-extended from the int width.
      unsigned iw = (unsigned) s.int_bits;
      if (iw < 32)
        {
          uint32_t mask = (1u << iw) - 1;
          if (result & (1u << (iw - 1)))
            result |= ~mask;
          else
            result &= mask;
        }
      is_unsigned = false;
    }
  else
    {
      is_unsigned
        = type == CPP_UTF8CHAR ? s.utf8char_unsigned : s.unsigned_char;
      if (c < 32)
        {
          uint32_t mask = (uint32_t) cmask;
          if (!is_unsigned && (result & (1u << (c - 1))))
            result |= ~mask;
          else
            result &= mask;
        }
      // When int is narrower than char, a warning is given and no characters are reported as seen.
      if (s.int_bits < c)
        {
          cpp_report (pfile, CPP_DIAG_WARNING,
                      "multi-character literal with %ld characters exceeds "
                      "'int' size of %ld bytes",
                      (long) count, 0L);
          count = 0;
        }
    }
  *pchars_seen = (unsigned) count;
  *unsignedp = is_unsigned;
  return result;
}

} // namespace

uint32_t
cpp_interpret_char_constant (cpp_instance *pfile, const lexed_token *token,
                             unsigned *pchars_seen, int *unsignedp)
{
  unsigned char type = token->type;
  literal_string spelling
    = {token->val.str.len, (const unsigned char *) token->val.str.text};
  // This is the spelling length of an empty constant: 2 for plain, 3 for L, u or U, and 4 for u8.
  unsigned empty_len = type == CPP_UTF8CHAR ? 4 : type == CPP_CHAR ? 2 : 3;
  *pchars_seen = 0;
  *unsignedp = 0;
  if (spelling.len == empty_len)
    {
      cpp_report (pfile, CPP_DIAG_ERROR, "empty character constant");
      return 0;
    }
  literal_string str;
  // When interpretation fails, the result is 0 with no characters seen and signed.
  if (!cpp_interpret_strings (pfile, &spelling, 1, &str, type))
    return 0;
  uint32_t result;
  if (type == CPP_WCHAR || type == CPP_CHAR16 || type == CPP_CHAR32)
    result
      = wide_char_constant (pfile, spelling, str, type, pchars_seen, unsignedp);
  else
    result = narrow_char_constant (pfile, spelling, str, type, pchars_seen,
                                   unsignedp);
  // The converted bytes are freed here, and only the numeric value is returned.
  free (const_cast<unsigned char *> (str.text));
  return result;
}
