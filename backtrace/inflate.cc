// DEFLATE decoder of the backtrace library for zlib streams: compressed
// debug sections of both ELF forms.  Everything it needs lives in the
// caller's work area or in read-only tables; it fails by returning 0.
#include <cstring>

#include "backtrace/decoders.h"

namespace
{

// Huffman decoding table.  A primary entry, indexed by the next eight
// input bits, holds (length << 9) | symbol for a code of at most eight
// bits, 0 for bits that start no code, or kLongCode when the code is longer:
// such a code is finished canonically from the counts, starting from the
// state reached after eight bits.
const uint16_t kLongCode = 0x8000;
const int kMaxBits = 15;

// count holds how many symbols have each code length, and symbol lists the used symbols sorted by
// length, then by value. first8 and index8 let decode_symbol resume the canonical walk at length
// 9.
struct huff_table
{
  uint16_t primary[256];
  uint16_t count[kMaxBits + 1];
  uint16_t symbol[288];
  int first8; // canonical state after eight bits
  int index8;
};

// Reverses the low LENGTH bits of CODE, e.g. 0b110 of length 3 gives 0b011; Huffman codes arrive
// most significant bit first inside an LSB-first stream.
constexpr unsigned
reverse_bits (unsigned code, int length)
{
  unsigned r = 0;
  for (int i = 0; i < length; ++i)
    {
      r = (r << 1) | (code & 1);
      code >>= 1;
    }
  return r;
}

// Builds H from LENGTHS[0..N); false for an over-subscribed set.
constexpr bool
build_huff (huff_table &h, const uint8_t *lengths, int n)
{
  for (int i = 0; i <= kMaxBits; ++i)
    h.count[i] = 0;
  for (int i = 0; i < n; ++i)
    ++h.count[lengths[i]];
  // Each length doubles the codes still free and subtracts those used, e.g. three codes of length
  // 1 leave 2 - 3 = -1; an incomplete set is accepted.
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len)
    {
      left <<= 1;
      left -= h.count[len];
      if (left < 0)
        return false;
    }
  // offs[len] becomes the number of used symbols with shorter codes, so the next loop places
  // symbols in canonical order.
  uint16_t offs[kMaxBits + 2] = {};
  for (int len = 1; len <= kMaxBits; ++len)
    offs[len + 1] = static_cast<uint16_t> (offs[len] + h.count[len]);
  for (int i = 0; i < n; ++i)
    if (lengths[i] != 0)
      h.symbol[offs[lengths[i]]++] = static_cast<uint16_t> (i);
  for (int i = 0; i < 256; ++i)
    h.primary[i] = kLongCode;
  // Canonical codes of at most eight bits, in bit-reversed (input) order.
  unsigned code = 0;
  int index = 0;
  for (int len = 1; len <= 8; ++len)
    {
      for (int k = 0; k < h.count[len]; ++k)
        {
          unsigned rev = reverse_bits (code + k, len);
          uint16_t entry
            = static_cast<uint16_t> ((len << 9) | h.symbol[index + k]);
          // A code of LEN bits fills every entry whose low LEN bits match it, 256 >> LEN entries;
          // e.g. a 3-bit code fills 32 entries spaced 8 apart.
          for (unsigned fill = rev; fill < 256; fill += 1u << len)
            h.primary[fill] = entry;
        }
      index += h.count[len];
      code = (code + h.count[len]) << 1;
    }
  // Repeats the recurrence to get the first canonical 9-bit code and the number of symbols with
  // codes of at most eight bits.
  int first = 0;
  index = 0;
  for (int len = 1; len <= 8; ++len)
    {
      index += h.count[len];
      first += h.count[len];
      first <<= 1;
    }
  h.first8 = first;
  h.index8 = index;
  // Prefixes that no code of up to eight bits covers and that no longer
  // code can complete (an incomplete set) decode to nothing.
  if (index == n - h.count[0])
    {
      for (int i = 0; i < 256; ++i)
        if (h.primary[i] == kLongCode)
          h.primary[i] = 0;
    }
  return true;
}

// Fixed-Huffman tables: literal lengths 8, 9, 7 and 8 over four symbol ranges, and all 32 distance
// codes at 5 bits; symbols 144 to 255 decode through the long path.
struct fixed_tables
{
  huff_table lit;
  huff_table dist;
  constexpr fixed_tables () : lit (), dist ()
  {
    uint8_t lengths[288] = {};
    for (int i = 0; i < 144; ++i)
      lengths[i] = 8;
    for (int i = 144; i < 256; ++i)
      lengths[i] = 9;
    for (int i = 256; i < 280; ++i)
      lengths[i] = 7;
    for (int i = 280; i < 288; ++i)
      lengths[i] = 8;
    build_huff (lit, lengths, 288);
    uint8_t dlengths[32] = {};
    for (int i = 0; i < 32; ++i)
      dlengths[i] = 5;
    build_huff (dist, dlengths, 32);
  }
};

constexpr fixed_tables kFixed;

const uint16_t kLengthBase[29]
  = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30]
  = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[30]
  = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which a dynamic block sends the code-length code's 3-bit lengths; any not sent stay 0.
const uint8_t kCodeLengthOrder[19]
  = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The fast refill loads eight bytes into a uint64_t, which matches the LSB-first bit order only on
// a little-endian host.
bool
host_little_endian ()
{
  const uint16_t probe = 1;
  unsigned char first;
  memcpy (&first, &probe, 1);
  return first == 1;
}

// Least-significant-bit-first reader over the input.
struct bit_reader
{
  // IN and LEFT track input not yet loaded; BUF holds COUNT unread bits, next bit lowest.
  const unsigned char *in;
  size_t left;
  uint64_t buf;
  unsigned count;
  bool little_endian;

  void
  refill ()
  {
    if (little_endian && left >= 8)
      {
        uint64_t v;
        memcpy (&v, in, 8);
        buf |= v << count;
        // Only whole bytes that fit are kept, e.g. count 5 gives n = 58 >> 3 = 7 bytes and count
        // 61; bits above COUNT may hold copies of bytes IN still points at.
        size_t n = (63 - count) >> 3;
        in += n;
        left -= n;
        count += static_cast<unsigned> (n * 8);
        return;
      }
    while (count <= 56 && left > 0)
      {
        buf |= static_cast<uint64_t> (*in++) << count;
        count += 8;
        --left;
      }
  }
  bool
  need (unsigned n)
  {
    if (count < n)
      refill ();
    return count >= n;
  }
  uint32_t
  take (unsigned n)
  {
    uint32_t v
      = static_cast<uint32_t> (buf & ((static_cast<uint64_t> (1) << n) - 1));
    buf >>= n;
    count -= n;
    return v;
  }
  bool
  get (unsigned n, uint32_t *v)
  {
    if (!need (n))
      return false;
    *v = take (n);
    return true;
  }
};

// The next eight bits index the primary table. A long code has those bits reversed into code
// order, then grows one bit at a time until it falls in a length's canonical range. Fails when the
// prefix starts no code or when input runs out.
bool
decode_symbol (bit_reader &br, const huff_table &h, int *sym)
{
  if (br.count < kMaxBits)
    br.refill ();
  uint16_t e = h.primary[br.buf & 0xff];
  if ((e & kLongCode) == 0)
    {
      unsigned len = e >> 9;
      // Near the end of input the lookup may have used bits past COUNT, so a code longer than what
      // is available fails.
      if (len == 0 || len > br.count)
        return false;
      br.take (len);
      *sym = e & 0x1ff;
      return true;
    }
  if (br.count < 8)
    return false;
  int code = static_cast<int> (reverse_bits (br.take (8), 8)) << 1;
  int first = h.first8;
  int index = h.index8;
  for (int len = 9; len <= kMaxBits; ++len)
    {
      if (br.count < 1)
        return false;
      code |= static_cast<int> (br.take (1));
      int count = h.count[len];
      // The codes of each length are the next count values from FIRST; e.g. with first 10 and
      // count 3, codes 10 to 12 match.
      if (code - first < count)
        {
          *sym = h.symbol[index + (code - first)];
          return true;
        }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
  return false;
}

// Laid over the caller's work buffer; lengths holds literal and distance lengths back to back, at
// most 286 + 30 = 316.
struct inflate_work
{
  huff_table lit;
  huff_table dist;
  uint8_t lengths[320];
};
static_assert (sizeof (inflate_work) <= BT_ZLIB_WORK_SIZE,
               "DEFLATE work area too small");

bool
read_dynamic_tables (bit_reader &br, inflate_work *w)
{
  uint32_t hlit, hdist, hclen;
  if (!br.get (5, &hlit) || !br.get (5, &hdist) || !br.get (4, &hclen))
    return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  if (hlit > 286 || hdist > 30)
    return false;
  uint8_t cl[19] = {};
  for (uint32_t i = 0; i < hclen; ++i)
    {
      uint32_t v;
      if (!br.get (3, &v))
        return false;
      cl[kCodeLengthOrder[i]] = static_cast<uint8_t> (v);
    }
  // The code-length code is decoded with the literal table's space.
  if (!build_huff (w->lit, cl, 19))
    return false;
  uint32_t total = hlit + hdist;
  uint32_t pos = 0;
  while (pos < total)
    {
      int sym;
      if (!decode_symbol (br, w->lit, &sym))
        return false;
      if (sym < 16)
        {
          w->lengths[pos++] = static_cast<uint8_t> (sym);
          continue;
        }
      uint32_t repeat, value = 0;
      // 16 copies the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to
      // 138, e.g. 7 extra bits of 127 give 138.
      if (sym == 16)
        {
          if (pos == 0)
            return false;
          value = w->lengths[pos - 1];
          if (!br.get (2, &repeat))
            return false;
          repeat += 3;
        }
      else if (sym == 17)
        {
          if (!br.get (3, &repeat))
            return false;
          repeat += 3;
        }
      else
        {
          if (!br.get (7, &repeat))
            return false;
          repeat += 11;
        }
      // A run may cross from literal into distance lengths, since both are read as one sequence,
      // but not past TOTAL.
      if (repeat > total - pos)
        return false;
      while (repeat-- > 0)
        w->lengths[pos++] = static_cast<uint8_t> (value);
    }
  if (w->lengths[256] == 0)
    return false;
  if (!build_huff (w->lit, w->lengths, static_cast<int> (hlit)))
    return false;
  if (!build_huff (w->dist, w->lengths + hlit, static_cast<int> (hdist)))
    return false;
  return true;
}

// Decodes one block into OUT from *POS_IO until symbol 256, storing the new position only on
// success.
bool
inflate_codes (bit_reader &br, const huff_table &lit, const huff_table &dist,
               unsigned char *out, size_t out_size, size_t *pos_io)
{
  size_t pos = *pos_io;
  for (;;)
    {
      int sym;
      if (!decode_symbol (br, lit, &sym))
        return false;
      if (sym < 256)
        {
          if (pos >= out_size)
            return false;
          out[pos++] = static_cast<unsigned char> (sym);
          continue;
        }
      if (sym == 256)
        break;
      // e.g. symbol 266 is index 9: base 13 with one extra bit, so length 13 or 14; symbols 286
      // and 287 are rejected.
      sym -= 257;
      if (sym >= 29)
        return false;
      uint32_t extra;
      if (!br.get (kLengthExtra[sym], &extra))
        return false;
      size_t length = kLengthBase[sym] + extra;
      int dsym;
      if (!decode_symbol (br, dist, &dsym) || dsym >= 30)
        return false;
      if (!br.get (kDistExtra[dsym], &extra))
        return false;
      size_t distance = kDistBase[dsym] + extra;
      // A distance may not reach before the start of OUT, which has no preset dictionary, and the
      // copy must fit in the remaining output.
      if (distance > pos || length > out_size - pos)
        return false;
      unsigned char *to = out + pos;
      const unsigned char *from = to - distance;
      if (distance >= length)
        {
          memcpy (to, from, length);
        }
      else
        {
          // Overlapping copies go forward byte by byte so a short distance repeats a pattern, e.g.
          // distance 1 and length 5 repeat the last byte five times.
          for (size_t i = 0; i < length; ++i)
            to[i] = from[i];
        }
      pos += length;
    }
  *pos_io = pos;
  return true;
}

} // namespace

// Returns 1 only when the final block ends at exactly OUTPUT_SIZE bytes; input after it, including
// the Adler-32 trailer, is not read. WORK must hold an inflate_work.
int
bt_zlib_expand (const unsigned char *input, size_t input_length,
                unsigned char *work, unsigned char *output, size_t output_size)
{
  if (input_length < 2)
    return 0;
  unsigned cmf = input[0], flg = input[1];
  // Requires deflate method 8, a window field of at most 7, no preset dictionary, and a header
  // check making the two bytes a multiple of 31.
  if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (flg & 0x20) != 0
      || ((cmf << 8) | flg) % 31 != 0)
    return 0;
  bit_reader br;
  br.in = input + 2;
  br.left = input_length - 2;
  br.buf = 0;
  br.count = 0;
  br.little_endian = host_little_endian ();
  inflate_work *w = reinterpret_cast<inflate_work *> (work);
  size_t pos = 0;
  for (;;)
    {
      uint32_t final_block, type;
      if (!br.get (1, &final_block) || !br.get (2, &type))
        return 0;
      if (type == 0)
        {
          // Drops the bits left in a partly read byte, as stored blocks start on a byte boundary;
          // LEN must equal the one's complement of NLEN.
          br.take (br.count % 8);
          uint32_t len, nlen;
          if (!br.get (16, &len) || !br.get (16, &nlen)
              || len != (~nlen & 0xffff))
            return 0;
          if (len > output_size - pos)
            return 0;
          // Whole bytes still in the bit buffer come first.
          while (len > 0 && br.count >= 8)
            {
              output[pos++] = static_cast<unsigned char> (br.take (8));
              --len;
            }
          if (len == 0)
            goto next_block;
          // The bit buffer may hold copies of bytes beyond its count; those
          // are skipped here, so it must start afresh.
          br.buf = 0;
          if (len > br.left)
            return 0;
          memcpy (output + pos, br.in, len);
          pos += len;
          br.in += len;
          br.left -= len;
        }
      else if (type == 1)
        {
          if (!inflate_codes (br, kFixed.lit, kFixed.dist, output, output_size,
                              &pos))
            return 0;
        }
      else if (type == 2)
        {
          if (!read_dynamic_tables (br, w)
              || !inflate_codes (br, w->lit, w->dist, output, output_size,
                                 &pos))
            return 0;
        }
      else
        {
          return 0;
        }
    next_block:
      if (final_block)
        break;
    }
  return pos == output_size ? 1 : 0;
}

// Always returns 1; when the section is not in this form, fails to expand or fails its Adler-32
// check, *OUTPUT stays null with size 0. The 8-byte size is read most significant byte first.
int
bt_expand_zform (bt_state *state, const unsigned char *section,
                 size_t section_size, unsigned char *work, bt_error_callback,
                 void *, unsigned char **output, size_t *output_size)
{
  *output = nullptr;
  *output_size = 0;
  // "ZLIB", the size, a two-byte zlib header and the Adler-32 trailer.
  if (section_size < 12 || memcmp (section, "ZLIB", 4) != 0)
    return 1;
  uint64_t size = 0;
  for (int i = 4; i < 12; ++i)
    size = (size << 8) | section[i];
  if (section_size < 12 + 2 + 4 || size > SIZE_MAX - 0x10000)
    return 1;
  // A size that cannot be had leaves the section absent: it says more
  // about the section than about the process's memory.
  unsigned char *out = nullptr;
  if (size != 0)
    {
      out = static_cast<unsigned char *> (
        bt_page_alloc (state, bt_whole_page_size (size), nullptr, nullptr));
      if (out == nullptr)
        return 1;
    }
  if (!bt_zlib_expand (section + 12, section_size - 12, work, out, size)
      || !bt_adler32_matches (section + section_size - 4, out, size))
    {
      if (out != nullptr)
        bt_page_free (state, out, bt_whole_page_size (size), nullptr, nullptr);
      return 1;
    }
  *output = out;
  *output_size = size;
  return 1;
}

// Allocates a work area for this call only and frees it afterwards; returns 0 only when that
// allocation fails, otherwise bt_expand_zform's result.
int
bt_expand_zform_alone (bt_state *state, const unsigned char *input,
                       size_t length, bt_error_callback error_callback,
                       void *data, unsigned char **output, size_t *output_size)
{
  unsigned char *work = static_cast<unsigned char *> (
    bt_page_alloc (state, BT_COMPRESSED_WORK_SIZE, error_callback, data));
  if (work == nullptr)
    return 0;
  int r = bt_expand_zform (state, input, length, work, error_callback, data,
                           output, output_size);
  bt_page_free (state, work, BT_COMPRESSED_WORK_SIZE, error_callback, data);
  return r;
}
