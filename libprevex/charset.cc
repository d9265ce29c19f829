// Character-set conversion (built-in UTF-8 <-> UTF-16/UTF-32 converters,
// iconv for the rest, whole-file conversion to UTF-8), the UTF-8 rules, and
// the display width of UTF-8 text.

#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "vexprep.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <strings.h>

#include "unicode-tables.inc"

// ---------------------------------------------------------------------------
// UTF-8 steps.

int
utf8_decode_step (const unsigned char **inbuf, size_t *inbytesleft,
                  uint32_t *codepoint)
{
  // masks[k] keeps the payload bits of a lead byte that starts a (k+1)-byte sequence; patns[k] is
  // the fixed high-bit pattern that lead byte must show once those payload bits are cleared.
  static const unsigned char masks[6] = {0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  static const unsigned char patns[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  const unsigned char *p = *inbuf;
  size_t left = *inbytesleft;
  // The first byte is read without checking inbytesleft, so at least one byte must remain; every
  // caller shown loops only while bytes are left.
  unsigned char c = *p++;
  if (c < 0x80)
    {
      *codepoint = c;
      *inbuf = p;
      *inbytesleft = left - 1;
      return 0;
    }
  // Tries lengths 2 to 6. For lead 0xE2, clearing mask 0x0F leaves 0xE0, which matches patns[2],
  // so nbytes is 3. A stray continuation byte such as 0x80, or 0xFE and 0xFF, matches none and
  // leaves nbytes at 7.
  size_t nbytes;
  for (nbytes = 2; nbytes < 7; nbytes++)
    if ((c & ~masks[nbytes - 1]) == patns[nbytes - 1])
      break;
  if (nbytes == 7)
    return EILSEQ;
  // A truncated sequence gives EINVAL rather than EILSEQ. On every error path *inbuf and
  // *inbytesleft are left untouched, since only the success paths write them back.
  if (left < nbytes)
    return EINVAL;
  // Worked example: for E2 82 AC the lead gives 0x02, then (0x02<<6)+0x02 = 0x82, then
  // (0x82<<6)+0x2C = 0x20AC.
  uint32_t value = c & masks[nbytes - 1];
  for (size_t i = 1; i < nbytes; i++)
    {
      unsigned char n = *p++;
      if ((n & 0xC0) != 0x80)
        return EILSEQ;
      value = (value << 6) + (n & 0x3F);
    }
  // Rejects overlong forms, where the value would fit in fewer bytes than were used. For example,
  // C0 80 decodes to 0 with nbytes 2 and is refused.
  if (value <= 0x7F || (value <= 0x7FF && nbytes > 2)
      || (value <= 0xFFFF && nbytes > 3) || (value <= 0x1FFFFF && nbytes > 4)
      || (value <= 0x3FFFFFF && nbytes > 5))
    return EILSEQ;
  // Surrogate halves are refused. Values up to 0x7FFFFFFF, reachable only through the 5- and
  // 6-byte forms, still pass here, so a caller that wants the Unicode range checks 0x10FFFF
  // itself, as the UTF-16 converter and cpp_valid_utf8_p do.
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x7FFFFFFF)
    return EILSEQ;
  *codepoint = value;
  *inbuf = p;
  *inbytesleft = left - nbytes;
  return 0;
}

// Writes C as 1 to 6 bytes of extended UTF-8 and advances both out-parameters. On either error
// nothing is written and the pointers stay where they were.
int
utf8_encode_step (uint32_t c, unsigned char **outbuf, size_t *outbytesleft)
{
  // Indexed by byte count. Slots 0 and 1 are unused because a one-byte form is written directly.
  static const unsigned char leads[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  size_t nbytes;
  // Six bytes hold 31 bits; a larger value (an invalid \U escape read
  // again to spell a name) has no form.
  if (c > 0x7FFFFFFF)
    return EILSEQ;
  if (c < 0x80)
    nbytes = 1;
  else if (c <= 0x7FF)
    nbytes = 2;
  else if (c <= 0xFFFF)
    nbytes = 3;
  else if (c <= 0x1FFFFF)
    nbytes = 4;
  else if (c <= 0x3FFFFFF)
    nbytes = 5;
  else
    nbytes = 6;
  // The size check comes before any write, so a partial character never lands in the output.
  if (*outbytesleft < nbytes)
    return E2BIG;
  unsigned char *o = *outbuf;
  if (nbytes == 1)
    o[0] = (unsigned char) c;
  else
    {
      // Fills the continuation bytes from the last one back, six bits each. For 0x20AC: o[2]=0xAC,
      // o[1]=0x82, leaving c=0x02, so o[0]=0xE0|0x02=0xE2.
      for (size_t i = nbytes - 1; i > 0; i--)
        {
          o[i] = (unsigned char) (0x80 | (c & 0x3F));
          c >>= 6;
        }
      o[0] = (unsigned char) (leads[nbytes] | c);
    }
  *outbuf += nbytes;
  *outbytesleft -= nbytes;
  return 0;
}

// ---------------------------------------------------------------------------
// Converters.

// Room for N more bytes at the end of OUT, growing by 256 bytes at a time.
static void
ensure_room (conversion_buffer *out, uint64_t used, size_t n)
{
  // USED may run ahead of out->len, because the converters store len only after the whole input is
  // done. USED must not exceed asize, or the unsigned difference wraps.
  while (out->asize - used < n)
    {
      out->asize += 256;
      out->text = (unsigned char *) realloc_or_die (out->text, out->asize);
    }
}

// Appends the input unchanged and ignores the converter word. Growth reserves a quarter over the
// need: len 100 plus 60 bytes gives asize 160 + 40 = 200.
bool
identity_converter (int64_t, const unsigned char *input, size_t length,
                    conversion_buffer *out)
{
  if (out->asize < out->len + length)
    {
      out->asize = out->len + length;
      out->asize += out->asize / 4;
      out->text = (unsigned char *) realloc_or_die (out->text, out->asize);
    }
  // The guard means memcpy is never handed a null INPUT together with zero LENGTH.
  if (length)
    memcpy (out->text + out->len, input, length);
  out->len += length;
  return true;
}

// Decodes one code point at a time and writes each as four bytes. CD is nonzero for big-endian, as
// set from builtin_converter_table. On a decode error errno is set and out->len keeps its old
// value, though bytes may already sit past it.
bool
utf8_to_utf32_converter (int64_t cd, const unsigned char *input, size_t length,
                         conversion_buffer *out)
{
  bool big_endian = cd != 0;
  uint64_t used = out->len;
  while (length)
    {
      uint32_t c;
      int err = utf8_decode_step (&input, &length, &c);
      if (err)
        {
          errno = err;
          return false;
        }
      ensure_room (out, used, 4);
      unsigned char *o = out->text + used;
      for (int i = 0; i < 4; i++)
        {
          // U+20AC comes out big-endian as 00 00 20 AC (shifts 24, 16, 8, 0) and little-endian as
          // AC 20 00 00.
          int shift = big_endian ? 24 - 8 * i : 8 * i;
          o[i] = (unsigned char) (c >> shift);
        }
      used += 4;
    }
  out->len = used;
  return true;
}

// Stores one 16-bit unit in the chosen byte order.
static void
put_unit16 (unsigned char *o, uint32_t unit, bool big_endian)
{
  o[big_endian ? 0 : 1] = (unsigned char) (unit >> 8);
  o[big_endian ? 1 : 0] = (unsigned char) unit;
}

// Same loop as the UTF-32 converter, but code points above 0x10FFFF, which UTF-16 cannot hold,
// fail with EILSEQ.
bool
utf8_to_utf16_converter (int64_t cd, const unsigned char *input, size_t length,
                         conversion_buffer *out)
{
  bool big_endian = cd != 0;
  uint64_t used = out->len;
  while (length)
    {
      uint32_t c;
      int err = utf8_decode_step (&input, &length, &c);
      if (!err && c > 0x10FFFF)
        err = EILSEQ;
      if (err)
        {
          errno = err;
          return false;
        }
      if (c <= 0xFFFF)
        {
          ensure_room (out, used, 2);
          put_unit16 (out->text + used, c, big_endian);
          used += 2;
        }
      else
        {
          // Splits into a surrogate pair. For U+1F600: c-0x10000 = 0xF600, high = 0xD800+0x3D =
          // 0xD83D, low = 0xDC00+0x200 = 0xDE00.
          ensure_room (out, used, 4);
          put_unit16 (out->text + used, 0xD800 + ((c - 0x10000) >> 10),
                      big_endian);
          put_unit16 (out->text + used + 2, 0xDC00 + ((c - 0x10000) & 0x3FF),
                      big_endian);
          used += 4;
        }
    }
  out->len = used;
  return true;
}

// Encodes into a six-byte scratch buffer, which fits every form utf8_encode_step writes. The byte
// count comes from how far the scratch pointer moved, and *USED advances by that much.
static bool
append_utf8 (conversion_buffer *out, uint64_t *used, uint32_t c)
{
  unsigned char buf[6], *p = buf;
  size_t room = sizeof buf;
  utf8_encode_step (c, &p, &room);
  size_t n = (size_t) (p - buf);
  ensure_room (out, *used, n);
  memcpy (out->text + *used, buf, n);
  *used += n;
  return true;
}

// Reads four-byte units in the order CD selects and re-encodes each as UTF-8. A trailing fragment
// of under four bytes gives EINVAL.
bool
utf32_to_utf8_converter (int64_t cd, const unsigned char *input, size_t length,
                         conversion_buffer *out)
{
  bool big_endian = cd != 0;
  uint64_t used = out->len;
  while (length)
    {
      if (length < 4)
        {
          errno = EINVAL;
          return false;
        }
      uint32_t c;
      if (big_endian)
        c = ((uint32_t) input[0] << 24) | ((uint32_t) input[1] << 16)
            | ((uint32_t) input[2] << 8) | input[3];
      else
        c = ((uint32_t) input[3] << 24) | ((uint32_t) input[2] << 16)
            | ((uint32_t) input[1] << 8) | input[0];
      // Surrogates and values from 0x7FFFFFFF upward are refused, so append_utf8 only receives
      // values below the six-byte limit.
      if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0x7FFFFFFF)
        {
          errno = EILSEQ;
          return false;
        }
      append_utf8 (out, &used, c);
      input += 4;
      length -= 4;
    }
  out->len = used;
  return true;
}

// Reads 16-bit units in CD's byte order, joins surrogate pairs, then re-encodes as UTF-8.
bool
utf16_to_utf8_converter (int64_t cd, const unsigned char *input, size_t length,
                         conversion_buffer *out)
{
  bool big_endian = cd != 0;
  uint64_t used = out->len;
  auto unit_at = [big_endian] (const unsigned char *p) -> uint32_t {
    return big_endian ? ((uint32_t) p[0] << 8) | p[1]
                      : ((uint32_t) p[1] << 8) | p[0];
  };
  while (length)
    {
      if (length < 2)
        {
          errno = EINVAL;
          return false;
        }
      uint32_t c = unit_at (input);
      size_t consumed = 2;
      // A low surrogate with no high surrogate before it is an error.
      if (c >= 0xDC00 && c <= 0xDFFF)
        {
          errno = EILSEQ;
          return false;
        }
      if (c >= 0xD800 && c < 0xDC00)
        {
          // A high surrogate in the last two bytes gives EINVAL, the same code as an odd trailing
          // byte.
          if (length < 4)
            {
              errno = EINVAL;
              return false;
            }
          uint32_t low = unit_at (input + 2);
          if (low < 0xDC00 || low > 0xDFFF)
            {
              errno = EILSEQ;
              return false;
            }
          // Worked example: 0xD83D then 0xDE00 gives (0x3D<<10) + 0x200 + 0x10000 = 0x1F600.
          c = ((c - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
          consumed = 4;
        }
      append_utf8 (out, &used, c);
      input += consumed;
      length -= consumed;
    }
  out->len = used;
  return true;
}

// Writes one space per decoded code point, so out->len grows by the character count. For example,
// C3 A9 21 adds two spaces. Malformed UTF-8 fails as in the other converters.
bool
char_counting_converter (int64_t, const unsigned char *input, size_t length,
                         conversion_buffer *out)
{
  uint64_t used = out->len;
  while (length)
    {
      uint32_t c;
      int err = utf8_decode_step (&input, &length, &c);
      if (err)
        {
          errno = err;
          return false;
        }
      ensure_room (out, used, 1);
      out->text[used++] = ' ';
    }
  out->len = used;
  return true;
}

// CD_WORD carries the iconv_t handle stored by open_charset_converter.
bool
iconv_converter (int64_t cd_word, const unsigned char *input, size_t length,
                 conversion_buffer *out)
{
  iconv_t cd = (iconv_t) (intptr_t) cd_word;
  // Resets the shift state, so nothing from an earlier call carries over.
  if (iconv (cd, nullptr, nullptr, nullptr, nullptr) == (size_t) -1)
    return false;
  // iconv needs an output buffer even when it has no room.
  if (out->text == nullptr)
    {
      out->asize += 256;
      out->text = (unsigned char *) realloc_or_die (out->text, out->asize);
    }
  char *inbuf = (char *) const_cast<unsigned char *> (input);
  size_t inbytesleft = length;
  // Output is appended after the existing out->len bytes.
  char *outbuf = (char *) out->text + out->len;
  size_t outbytesleft = out->asize - out->len;
  for (;;)
    {
      size_t r = iconv (cd, &inbuf, &inbytesleft, &outbuf, &outbytesleft);
      // Stops once all input is consumed. Otherwise any error other than E2BIG fails with iconv's
      // errno, such as EILSEQ, or EINVAL for an incomplete tail.
      if (inbytesleft == 0)
        break;
      if (r == (size_t) -1 && errno != E2BIG)
        return false;
      // Out of room: grow and place the output pointer again at the same
      // distance from the end.
      outbytesleft += 256;
      out->asize += 256;
      out->text = (unsigned char *) realloc_or_die (out->text, out->asize);
      // realloc may move the block, so the pointer is rebuilt from the new base. asize -
      // outbytesleft is exactly the old write offset, since both grew by 256.
      outbuf = (char *) out->text + out->asize - outbytesleft;
    }
  // The call with null input emits any sequence needed to return to the initial shift state. If it
  // lacks room, it is retried once after growing by 256.
  if (iconv (cd, nullptr, nullptr, &outbuf, &outbytesleft) == (size_t) -1)
    {
      if (errno != E2BIG)
        return false;
      outbytesleft += 256;
      out->asize += 256;
      out->text = (unsigned char *) realloc_or_die (out->text, out->asize);
      outbuf = (char *) out->text + out->asize - outbytesleft;
      if (iconv (cd, nullptr, nullptr, &outbuf, &outbytesleft) == (size_t) -1)
        return false;
    }
  // The final length is the capacity minus what iconv left unwritten.
  out->len = out->asize - outbytesleft;
  return true;
}

// One built-in pairing: the "FROM/TO" name, the function to call, and the word passed as its CD (1
// for big-endian, 0 for little-endian).
struct builtin_converter_row
{
  const char *pair;
  charset_convert_fn func;
  int64_t big_endian;
};

// Names compare case-insensitively, so "utf-8/utf-16le" matches. Any other spelling, such as
// "UTF8", falls through to iconv.
static const builtin_converter_row builtin_converter_table[] = {
  {"UTF-8/UTF-32LE", utf8_to_utf32_converter, 0},
  {"UTF-8/UTF-32BE", utf8_to_utf32_converter, 1},
  {"UTF-8/UTF-16LE", utf8_to_utf16_converter, 0},
  {"UTF-8/UTF-16BE", utf8_to_utf16_converter, 1},
  {"UTF-32LE/UTF-8", utf32_to_utf8_converter, 0},
  {"UTF-32BE/UTF-8", utf32_to_utf8_converter, 1},
  {"UTF-16LE/UTF-8", utf16_to_utf8_converter, 0},
  {"UTF-16BE/UTF-8", utf16_to_utf8_converter, 1},
};

// Tries, in order, the identity converter, a built-in row, then iconv. On failure it reports
// through INSTANCE if one is given and still returns the identity converter with cd -1. width
// stays -1 for the caller to set.
charset_converter
open_charset_converter (cpp_instance *instance, const char *to,
                        const char *from)
{
  charset_converter result;
  result.from = from;
  result.to = to;
  result.width = -1;
  result.cd = -1;
  result.convert = identity_converter;

  // For example, "utf-8" to "UTF-8" needs no conversion.
  if (strcasecmp (to, from) == 0)
    return result;

  // The pair's name, sized from both names.
  size_t from_len = strlen (from), to_len = strlen (to);
  // The two extra bytes hold the slash and the terminating NUL, which the second memcpy copies
  // with to_len + 1.
  char *pair = (char *) malloc_or_die (from_len + to_len + 2);
  memcpy (pair, from, from_len);
  pair[from_len] = '/';
  memcpy (pair + from_len + 1, to, to_len + 1);
  for (const builtin_converter_row &row : builtin_converter_table)
    if (strcasecmp (pair, row.pair) == 0)
      {
        free (pair);
        result.convert = row.func;
        result.cd = row.big_endian;
        return result;
      }
  free (pair);

  // iconv_open takes the target set first, then the source.
  iconv_t cd = iconv_open (to, from);
  if (cd != (iconv_t) -1)
    {
      result.convert = iconv_converter;
      result.cd = (int64_t) (intptr_t) cd;
      return result;
    }
  if (instance)
    {
      // EINVAL from iconv_open means the pair is unsupported; any other errno is reported as a
      // system error.
      if (errno == EINVAL)
        cpp_report (instance, CPP_DIAG_ERROR,
                    "conversion from %s to %s not supported by iconv", from,
                    to);
      else
        cpp_report_errno (instance, CPP_DIAG_ERROR, "iconv_open");
    }
  return result;
}

// Opens the five converters from UTF-8 to each execution set and sets their unit widths. These are
// the fields converter_for_token_type and host_char_to_execution_char read.
void
cpp_setup_converters (cpp_instance *instance)
{
  cpp_settings &s = instance->settings;
  const char *narrow = s.exec_charset_name ? s.exec_charset_name : "UTF-8";
  const char *wide = s.wide_exec_charset_name;
  // With no wide set named, wchar_bits picks one. 16 bits on a little-endian target gives
  // UTF-16LE, 32 bits on big-endian gives UTF-32BE, and under 16 bits gives UTF-8.
  if (!wide)
    {
      if (s.wchar_bits < 16)
        wide = "UTF-8";
      else if (s.wchar_bits < 32)
        wide = s.big_endian_bytes ? "UTF-16BE" : "UTF-16LE";
      else
        wide = s.big_endian_bytes ? "UTF-32BE" : "UTF-32LE";
    }
  instance->narrow_cset_desc
    = open_charset_converter (instance, narrow, "UTF-8");
  instance->narrow_cset_desc.width = (int32_t) s.char_bits;
  // Equal names always yield the identity converter here.
  instance->utf8_cset_desc
    = open_charset_converter (instance, "UTF-8", "UTF-8");
  instance->utf8_cset_desc.width = (int32_t) s.char_bits;
  instance->char16_cset_desc = open_charset_converter (
    instance, s.big_endian_bytes ? "UTF-16BE" : "UTF-16LE", "UTF-8");
  instance->char16_cset_desc.width = 16;
  instance->char32_cset_desc = open_charset_converter (
    instance, s.big_endian_bytes ? "UTF-32BE" : "UTF-32LE", "UTF-8");
  instance->char32_cset_desc.width = 32;
  instance->wide_cset_desc = open_charset_converter (instance, wide, "UTF-8");
  instance->wide_cset_desc.width = (int32_t) s.wchar_bits;
}

// Closes only iconv-backed converters, since built-in ones hold a byte-order flag rather than a
// handle. Each is reset to identity with cd -1, so a second call closes nothing twice.
void
cpp_close_converters (cpp_instance *instance)
{
  charset_converter *all[]
    = {&instance->narrow_cset_desc, &instance->utf8_cset_desc,
       &instance->char16_cset_desc, &instance->char32_cset_desc,
       &instance->wide_cset_desc};
  for (charset_converter *c : all)
    if (c->convert == iconv_converter)
      {
        iconv_close ((iconv_t) (intptr_t) c->cd);
        c->convert = identity_converter;
        c->cd = -1;
      }
}

// Wide, char16, char32 and UTF-8 literal kinds get their own converters. Every other kind, plain
// char and string included, uses the narrow one. A copy of the descriptor is returned.
charset_converter
converter_for_token_type (cpp_instance *instance, unsigned char token_type)
{
  switch (token_type)
    {
    case CPP_WCHAR:
    case CPP_WSTRING:
      return instance->wide_cset_desc;
    case CPP_CHAR16:
    case CPP_STRING16:
      return instance->char16_cset_desc;
    case CPP_CHAR32:
    case CPP_STRING32:
      return instance->char32_cset_desc;
    case CPP_UTF8CHAR:
    case CPP_UTF8STRING:
      return instance->utf8_cset_desc;
    default:
      return instance->narrow_cset_desc;
    }
}

// Returns 3 only when at least three bytes are present and they are the UTF-8 byte order mark EF
// BB BF; otherwise 0.
int
utf8_bom_length (const unsigned char *text, size_t length)
{
  if (length > 2 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
    return 3;
  return 0;
}

const char *
default_input_charset ()
{
  return "UTF-8";
}

bool
charset_is_utf8 (const char *name)
{
  return strcasecmp (name, "UTF-8") == 0;
}

// BUFFER holds SIZE bytes, of which LENGTH are used; it is either reused as the result or freed
// after conversion. *BUFFER_START receives the block to free later, while the returned pointer and
// *OUT_LENGTH skip any byte order mark.
const unsigned char *
convert_input_to_utf8 (cpp_instance *instance, const char *input_charset,
                       unsigned char *buffer, size_t size, size_t length,
                       unsigned char **buffer_start, size_t *out_length)
{
  charset_converter input_cset
    = open_charset_converter (instance, "UTF-8", input_charset);
  conversion_buffer to;
  // The caller's buffer is kept in place; no copy is made.
  if (input_cset.convert == identity_converter)
    {
      to.text = buffer;
      to.asize = size;
      to.len = length;
    }
  else
    {
      // Capacity starts at the input length with a floor of 65536; a 10-byte input gets 65536
      // bytes.
      to.asize = length > 65536 ? length : 65536;
      to.len = 0;
      to.text = (unsigned char *) malloc_or_die (to.asize);
      bool ok = input_cset.convert (input_cset.cd, buffer, length, &to);
      free (buffer);
      // This converter is opened per call, so its iconv handle is closed here; built-in converters
      // hold none.
      if (input_cset.convert == iconv_converter)
        iconv_close ((iconv_t) (intptr_t) input_cset.cd);
      if (!ok)
        {
          // Without an instance, failure returns null and clears both outputs. With one, the error
          // is reported and processing continues with to.len as the converter left it.
          if (!instance)
            {
              free (to.text);
              *buffer_start = nullptr;
              *out_length = 0;
              return nullptr;
            }
          cpp_report (instance, CPP_DIAG_ERROR, "failure to convert %s to %s",
                      input_charset, "UTF-8");
        }
    }

  // Trims when more than 4096 bytes would sit unused and grows when fewer than 16 remain. For
  // example, len 100 in a 65536-byte block becomes asize 116, leaving 16 spare bytes.
  if (to.len + 4096 < to.asize || to.len + 16 > to.asize)
    {
      to.asize = to.len + 16;
      to.text = (unsigned char *) realloc_or_die (to.text, to.asize);
    }
  // The 16 spare bytes are zeroed, then the first is overwritten with a line end. So the content
  // is always followed by a newline or carriage return, then zeros.
  memset (to.text + to.len, 0, 16);
  // Old-style files with carriage-return line ends end in a carriage return,
  // never in a carriage return followed by a line feed.
  if (to.len && to.text[to.len - 1] == '\r')
    to.text[to.len] = '\r';
  else
    to.text[to.len] = '\n';

  *buffer_start = to.text;
  int bom = utf8_bom_length (to.text, to.len);
  *out_length = to.len - bom;
  return to.text + bom;
}

// Passes one basic character through the narrow converter and returns the single byte. Values
// above 126, a conversion failure, or a result that is not exactly one byte are reported as
// internal errors and give 0.
unsigned char
host_char_to_execution_char (cpp_instance *instance, unsigned c)
{
  if (c > 126)
    {
      cpp_report (instance, CPP_DIAG_ICE,
                  "character 0x%lx is not in the basic source character set\n",
                  (unsigned long) c);
      return 0;
    }
  unsigned char ch = (unsigned char) c;
  conversion_buffer tbuf;
  // The buffer starts at one byte, but converters grow it as needed, so a multi-byte result lands
  // here and is caught by the length check.
  tbuf.text = (unsigned char *) malloc_or_die (1);
  tbuf.asize = 1;
  tbuf.len = 0;
  charset_converter &conv = instance->narrow_cset_desc;
  if (!conv.convert (conv.cd, &ch, 1, &tbuf))
    {
      free (tbuf.text);
      cpp_report_errno (instance, CPP_DIAG_ICE,
                        "converting to execution character set");
      return 0;
    }
  if (tbuf.len != 1)
    {
      free (tbuf.text);
      cpp_report (instance, CPP_DIAG_ICE,
                  "character 0x%lx is not unibyte in execution character set",
                  (unsigned long) c);
      return 0;
    }
  unsigned char result = tbuf.text[0];
  free (tbuf.text);
  return result;
}

// Accepts only UTF-8 within Unicode. Leads 0xF5 and up are refused first, since they start values
// past 0x10FFFF or the 5- and 6-byte forms the decoder allows. The decoder rules out overlongs and
// surrogates, and the 0x10FFFF test catches F4 90 and above.
bool
cpp_valid_utf8_p (const char *buffer, size_t num_bytes)
{
  const unsigned char *p = (const unsigned char *) buffer;
  size_t left = num_bytes;
  while (left > 0)
    {
      if (*p >= 0xF5)
        return false;
      if (*p < 0x80)
        {
          p++;
          left--;
          continue;
        }
      uint32_t c;
      if (utf8_decode_step (&p, &left, &c) != 0 || c > 0x10FFFF)
        return false;
    }
  return true;
}

// ---------------------------------------------------------------------------
// Code-point classification.

// Lower-bound search over range ends, skipping range 0.
template <size_t N>
static int
range_table_lookup (const uint32_t (&ends)[N], const unsigned char (&values)[N],
                    uint32_t c, int past_end)
{
  // Finds the first index from 1 whose end is at least C, so ends must ascend and values[i] covers
  // up to ends[i] inclusive. For ends {_,10,20,30} and c=15, start becomes 2. Above every end,
  // start reaches N and PAST_END is returned.
  size_t start = 1, count = N - 1;
  while (count)
    {
      size_t half = count / 2;
      size_t middle = start + half;
      if (c > ends[middle])
        {
          start = middle + 1;
          count -= half + 1;
        }
      else
        count = half;
    }
  return start == N ? past_end : values[start];
}

// Every code point below U+0300, control characters included, is one column wide without a lookup.
// Past the table's last range the width is also 1.
int
cpp_wcwidth (uint32_t c)
{
  if (c < 0x300)
    return 1;
  return range_table_lookup (wcwidth_table_ends, wcwidth_table_values, c, 1);
}

// Nothing below U+0300 is combining; past the table's end the answer is false.
bool
cpp_is_combining_char (uint32_t c)
{
  if (c < 0x300)
    return false;
  return range_table_lookup (combining_table_ends, combining_table_values, c,
                             0);
}

// Code points below 0x20 are never printable; the rest are decided by the table, and anything past
// its end is not printable.
bool
codepoint_printable_p (uint32_t c)
{
  if (c < 0x20)
    return false;
  return range_table_lookup (printable_table_ends, printable_table_values, c,
                             0);
}

// ---------------------------------------------------------------------------
// Display width.

cpp_display_width_computation::cpp_display_width_computation (
  const char *data, int data_length, const cpp_char_column_policy &policy)
    : m_begin ((const unsigned char *) data), m_next (m_begin),
      m_bytes_left (data_length > 0 ? (size_t) data_length : 0),
      m_policy (&policy), m_display_cols (0)
{
  // A zero tabstop would divide by zero in step_codepoint, and width_fn is called for every
  // decoded character. A negative data_length was already turned into an empty range.
  tovra_check (policy.tabstop > 0);
  tovra_check (policy.width_fn != nullptr);
}

// Consumes one tab, code point or bad byte, and adds its width to the running column count. It
// reads *m_next without checking, so bytes must remain. OUT, if given, receives the byte span and
// the decoded value.
int
cpp_display_width_computation::step_codepoint (decoded_codepoint *out)
{
  int width;
  if (out)
    out->start_byte = m_next;
  if (*m_next == '\t')
    {
      m_next++;
      m_bytes_left--;
      // A tab reaches the next stop. With tabstop 8 and 5 columns done it is 3 wide; at column 8
      // it is a full 8.
      width = m_policy->tabstop - (m_display_cols % m_policy->tabstop);
      if (out)
        {
          out->valid = true;
          out->codepoint = '\t';
        }
    }
  else
    {
      uint32_t cp;
      if (utf8_decode_step (&m_next, &m_bytes_left, &cp) != 0)
        {
          // Consume exactly one byte of an undecodable sequence.
          m_next++;
          m_bytes_left--;
          // Each byte of a bad sequence costs undecoded_byte_width. For E2 82 at the end of the
          // data, the truncated E2 is counted alone, then the lone 0x82 fails and is counted
          // separately.
          width = m_policy->undecoded_byte_width;
          if (out)
            {
              out->valid = false;
              out->codepoint = 0;
            }
        }
      else
        {
          width = m_policy->width_fn (cp);
          if (out)
            {
              out->valid = true;
              out->codepoint = cp;
            }
        }
    }
  if (out)
    out->next_byte = m_next;
  m_display_cols += width;
  return width;
}

// Steps whole units until at least N columns are covered or the data ends, and returns the columns
// covered. The result can exceed N: skipping 3 columns across a tab from column 0 with tabstop 8
// returns 8.
int
cpp_display_width_computation::skip_display_columns (int n)
{
  int start = m_display_cols;
  if (n <= 0)
    return 0;
  int target = start + n;
  while (m_display_cols < target && !done ())
    step_codepoint (nullptr);
  return m_display_cols - start;
}

int
cpp_byte_column_to_display_column (const char *data, int data_length,
                                   int column,
                                   const cpp_char_column_policy &policy)
{
  // A column before the line counts as its start.
  if (column < 0)
    column = 0;
  if (data_length < 0)
    data_length = 0;
  // Columns past the data count one display column per byte. With 10 bytes and column 13, the 10
  // bytes are measured and 3 is added.
  const int offset = column > data_length ? column - data_length : 0;
  cpp_display_width_computation dw (data, column - offset, policy);
  while (!dw.done ())
    dw.step_codepoint (nullptr);
  return dw.display_cols_processed () + offset;
}

int
cpp_display_column_to_byte_column (const char *data, int data_length,
                                   int display_col,
                                   const cpp_char_column_policy &policy)
{
  cpp_display_width_computation dw (data, data_length, policy);
  const int avail = dw.skip_display_columns (display_col);
  // A shortfall when the text runs out is added as one byte per column. A wide character that
  // straddles the target is taken whole: display_col 1 over a three-byte, two-column character
  // gives byte column 3.
  return dw.bytes_processed ()
         + (display_col > avail ? display_col - avail : 0);
}
