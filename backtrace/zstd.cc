// Zstandard decoder of the backtrace library for debug sections compressed
// with ELFCOMPRESS_ZSTD: any sequence of Zstandard and skippable frames
// without dictionaries, expanded into an output whose size the caller
// knows.  Tables live in the caller's work area (or are ready-built
// read-only data); literals are decoded into the unused tail of the output
// buffer.  Any malformed input makes it return 0.
#include <cstring>

#include "backtrace/decoders.h"

namespace
{

// One state of an FSE decoding table, already turned into the value it
// stands for: BASE plus EXTRA bits from the stream; the next state is NEXT
// plus NBITS bits from the stream.
struct fse_entry
{
  uint32_t base;
  uint8_t extra;
  uint8_t nbits;
  uint16_t next;
};

enum
{
  kLLMaxLog = 9,
  kMLMaxLog = 9,
  kOFMaxLog = 8,
  kWeightMaxLog = 6
};
enum
{
  kLLMaxCode = 35,
  kMLMaxCode = 52,
  kOFMaxCode = 31
};
enum
{
  kHufMaxBits = 11
};

constexpr int
high_bit (uint32_t v)
{
  int r = 0;
  while (v >>= 1)
    ++r;
  return r;
}

// Spreads a normalised distribution over a table of 1 << LOG states, with
// BASE holding the symbol; false when the distribution does not fill the
// table exactly.
constexpr bool
fse_build (fse_entry *table, const int16_t *norm, int nsym, int log)
{
  uint32_t size = 1u << log;
  uint32_t high = size - 1;
  uint16_t next[64] = {};
  for (int s = 0; s < nsym; ++s)
    {
      if (norm[s] == -1)
        {
          table[high].base = static_cast<uint32_t> (s);
          table[high].extra = 0;
          if (high == 0)
            return false;
          --high;
          next[s] = 1;
        }
      else
        {
          next[s] = static_cast<uint16_t> (norm[s] < 0 ? 0 : norm[s]);
        }
    }
  uint32_t step = (size >> 1) + (size >> 3) + 3;
  uint32_t mask = size - 1;
  uint32_t pos = 0;
  for (int s = 0; s < nsym; ++s)
    {
      for (int i = 0; i < norm[s]; ++i)
        {
          table[pos].base = static_cast<uint32_t> (s);
          table[pos].extra = 0;
          do
            pos = (pos + step) & mask;
          while (pos > high);
        }
    }
  if (pos != 0)
    return false;
  for (uint32_t u = 0; u < size; ++u)
    {
      uint32_t s = table[u].base;
      uint32_t state = next[s]++;
      int nbits = log - high_bit (state);
      table[u].nbits = static_cast<uint8_t> (nbits);
      table[u].next = static_cast<uint16_t> ((state << nbits) - size);
    }
  return true;
}

constexpr uint32_t kLLBase[36]
  = {0,  1,  2,   3,   4,   5,    6,    7,    8,    9,     10,    11,
     12, 13, 14,  15,  16,  18,   20,   22,   24,   28,    32,    40,
     48, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
constexpr uint8_t kLLExtra[36]
  = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  1,  1,
     1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint32_t kMLBase[53]
  = {3,  4,   5,   6,   7,    8,    9,    10,   11,    12,    13,   14, 15, 16,
     17, 18,  19,  20,  21,   22,   23,   24,   25,    26,    27,   28, 29, 30,
     31, 32,  33,  34,  35,   37,   39,   41,   43,    47,    51,   59, 67, 83,
     99, 131, 259, 515, 1027, 2051, 4099, 8195, 16387, 32771, 65539};
constexpr uint8_t kMLExtra[53]
  = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  1,  1,  1, 1,
     2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

enum table_kind
{
  kLiteralLengths,
  kMatchLengths,
  kOffsets
};

// Turns the symbols of a built table into baselines and extra bits.
constexpr bool
fse_convert (fse_entry *table, int log, table_kind kind)
{
  for (uint32_t u = 0; u < (1u << log); ++u)
    {
      uint32_t s = table[u].base;
      if (kind == kLiteralLengths)
        {
          if (s > kLLMaxCode)
            return false;
          table[u].base = kLLBase[s];
          table[u].extra = kLLExtra[s];
        }
      else if (kind == kMatchLengths)
        {
          if (s > kMLMaxCode)
            return false;
          table[u].base = kMLBase[s];
          table[u].extra = kMLExtra[s];
        }
      else
        {
          if (s > kOFMaxCode)
            return false;
          table[u].base = 1u << s;
          table[u].extra = static_cast<uint8_t> (s);
        }
    }
  return true;
}

struct predefined_tables
{
  fse_entry ll[64];
  fse_entry ml[64];
  fse_entry of[32];
  constexpr predefined_tables () : ll (), ml (), of ()
  {
    const int16_t ll_norm[36]
      = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1,  1,  2,  2,
         2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
    const int16_t ml_norm[53]
      = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1,  1,  1,  1,  1,  1,  1, 1,
         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1, 1,
         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
    const int16_t of_norm[29]
      = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1,  1,  1,  1,  1, 1,
         1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};
    fse_build (ll, ll_norm, 36, 6);
    fse_convert (ll, 6, kLiteralLengths);
    fse_build (ml, ml_norm, 53, 6);
    fse_convert (ml, 6, kMatchLengths);
    fse_build (of, of_norm, 29, 5);
    fse_convert (of, 5, kOffsets);
  }
};

constexpr predefined_tables kPredefined;

bool
host_little_endian ()
{
  const uint16_t probe = 1;
  unsigned char first;
  memcpy (&first, &probe, 1);
  return first == 1;
}

// Reader of a stream written forward and read backward: the highest set
// bit of the last byte marks its start.  POS counts the bits not yet read;
// bits below the start of the stream read as zeros and drive POS negative.
struct backward_bits
{
  const unsigned char *base;
  size_t len;
  int64_t pos;
  bool little_endian;

  bool
  init (const unsigned char *p, size_t n)
  {
    base = p;
    len = n;
    little_endian = host_little_endian ();
    if (n == 0 || p[n - 1] == 0)
      return false;
    pos = static_cast<int64_t> (n - 1) * 8 + high_bit (p[n - 1]);
    return true;
  }
  // N (at most 56) bits whose lowest is bit P of the stream.
  uint64_t
  bits_at (int64_t p, unsigned n) const
  {
    if (n == 0)
      return 0;
    if (p < 0)
      {
        int64_t have = p + n;
        if (have <= 0)
          return 0;
        return bits_at (0, static_cast<unsigned> (have)) << (-p);
      }
    size_t b = static_cast<size_t> (p >> 3);
    uint64_t w = 0;
    if (little_endian && b + 8 <= len)
      {
        memcpy (&w, base + b, 8);
      }
    else
      {
        for (size_t i = 0; i < 8 && b + i < len; ++i)
          w |= static_cast<uint64_t> (base[b + i]) << (8 * i);
      }
    return (w >> (p & 7)) & ((static_cast<uint64_t> (1) << n) - 1);
  }
  uint64_t
  read (unsigned n)
  {
    pos -= n;
    return bits_at (pos, n);
  }
  uint64_t
  peek (unsigned n) const
  {
    return bits_at (pos - n, n);
  }
};

// Reads an FSE table description from the front of IN; *USED gets the
// bytes it took.
bool
read_fse_description (const unsigned char *in, size_t len, int max_symbol,
                      int max_log, int16_t *norm, int *nsym, int *log,
                      size_t *used)
{
  uint64_t total_bits = static_cast<uint64_t> (len) * 8;
  uint64_t bitpos = 0;
  auto peek = [&] (unsigned n) -> uint32_t {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i)
      {
        uint64_t b = bitpos + i;
        if (b < total_bits && ((in[b >> 3] >> (b & 7)) & 1))
          v |= 1u << i;
      }
    return v;
  };
  if (len == 0)
    return false;
  int accuracy = static_cast<int> (peek (4)) + 5;
  bitpos += 4;
  if (accuracy > max_log)
    return false;
  int remaining = (1 << accuracy) + 1;
  int threshold = 1 << accuracy;
  int nbits = accuracy + 1;
  int sym = 0;
  while (remaining > 1)
    {
      if (sym > max_symbol)
        return false;
      int max = 2 * threshold - 1 - remaining;
      uint32_t v = peek (static_cast<unsigned> (nbits));
      int value;
      if (static_cast<int> (v & (threshold - 1)) < max)
        {
          value = static_cast<int> (v & (threshold - 1));
          bitpos += nbits - 1;
        }
      else
        {
          value = static_cast<int> (v & (2 * threshold - 1));
          if (value >= threshold)
            value -= max;
          bitpos += nbits;
        }
      int count = value - 1;
      remaining -= count < 0 ? -count : count;
      norm[sym++] = static_cast<int16_t> (count);
      if (count == 0)
        {
          for (;;)
            {
              uint32_t repeat = peek (2);
              bitpos += 2;
              for (uint32_t i = 0; i < repeat; ++i)
                {
                  if (sym > max_symbol)
                    return false;
                  norm[sym++] = 0;
                }
              if (repeat != 3)
                break;
            }
        }
      while (remaining < threshold && threshold > 1)
        {
          --nbits;
          threshold >>= 1;
        }
      if (bitpos > total_bits)
        return false;
    }
  if (remaining != 1 || bitpos > total_bits)
    return false;
  *nsym = sym;
  *log = accuracy;
  *used = static_cast<size_t> ((bitpos + 7) / 8);
  return true;
}

// Decoder state kept in the work area across the blocks of a frame.
struct zstd_work
{
  uint16_t huf[1 << kHufMaxBits]; // (bits << 8) | symbol
  fse_entry ll[1 << kLLMaxLog];
  fse_entry ml[1 << kMLMaxLog];
  fse_entry of[1 << kOFMaxLog];
  int huf_bits; // 0 until a Huffman table was read
  const fse_entry *ll_table, *ml_table, *of_table; // null until set
  int ll_log, ml_log, of_log;
  uint32_t rep[3];
};
static_assert (sizeof (zstd_work) <= BT_COMPRESSED_WORK_SIZE,
               "Zstandard work area too small");

// Huffman tree description at the front of IN (LEN bytes).
bool
read_huffman_tree (zstd_work *w, const unsigned char *in, size_t len,
                   size_t *used)
{
  if (len < 1)
    return false;
  unsigned header = in[0];
  uint8_t weights[256] = {};
  size_t count = 0;
  if (header >= 128)
    {
      count = header - 127;
      size_t bytes = (count + 1) / 2;
      if (len < 1 + bytes)
        return false;
      for (size_t i = 0; i < count; ++i)
        {
          unsigned b = in[1 + i / 2];
          weights[i] = static_cast<uint8_t> (i % 2 == 0 ? b >> 4 : b & 0xf);
        }
      *used = 1 + bytes;
    }
  else
    {
      size_t size = header;
      if (size == 0 || len < 1 + size)
        return false;
      int16_t norm[16];
      int nsym, log;
      size_t desc;
      if (!read_fse_description (in + 1, size, 15, kWeightMaxLog, norm, &nsym,
                                 &log, &desc))
        return false;
      fse_entry table[1 << kWeightMaxLog];
      if (!fse_build (table, norm, nsym, log))
        return false;
      backward_bits bits;
      if (desc >= size || !bits.init (in + 1 + desc, size - desc))
        return false;
      uint32_t s1
        = static_cast<uint32_t> (bits.read (static_cast<unsigned> (log)));
      uint32_t s2
        = static_cast<uint32_t> (bits.read (static_cast<unsigned> (log)));
      if (bits.pos < 0)
        return false;
      for (;;)
        {
          if (count > 253)
            return false;
          weights[count++] = static_cast<uint8_t> (table[s1].base);
          s1 = table[s1].next
               + static_cast<uint32_t> (bits.read (table[s1].nbits));
          if (bits.pos < 0)
            {
              weights[count++] = static_cast<uint8_t> (table[s2].base);
              break;
            }
          weights[count++] = static_cast<uint8_t> (table[s2].base);
          s2 = table[s2].next
               + static_cast<uint32_t> (bits.read (table[s2].nbits));
          if (bits.pos < 0)
            {
              weights[count++] = static_cast<uint8_t> (table[s1].base);
              break;
            }
        }
      *used = 1 + size;
    }
  if (count > 255)
    return false;
  uint32_t total = 0;
  for (size_t i = 0; i < count; ++i)
    {
      if (weights[i] > kHufMaxBits)
        return false;
      if (weights[i] != 0)
        total += 1u << (weights[i] - 1);
    }
  if (total == 0)
    return false;
  int max_bits = high_bit (total) + 1;
  if (max_bits > kHufMaxBits)
    return false;
  uint32_t rest = (1u << max_bits) - total;
  if ((rest & (rest - 1)) != 0)
    return false;
  weights[count++] = static_cast<uint8_t> (high_bit (rest) + 1);
  // Codes in order of weight, then of symbol; each symbol of weight W
  // fills 1 << (W - 1) consecutive entries.
  uint32_t start[kHufMaxBits + 2] = {};
  uint32_t per_weight[kHufMaxBits + 2] = {};
  for (size_t i = 0; i < count; ++i)
    ++per_weight[weights[i]];
  uint32_t next = 0;
  for (int wt = 1; wt <= max_bits; ++wt)
    {
      start[wt] = next;
      next += per_weight[wt] << (wt - 1);
    }
  if (next != (1u << max_bits))
    return false;
  for (size_t s = 0; s < count; ++s)
    {
      int wt = weights[s];
      if (wt == 0)
        continue;
      uint16_t entry = static_cast<uint16_t> (((max_bits + 1 - wt) << 8) | s);
      uint32_t n = 1u << (wt - 1);
      for (uint32_t k = 0; k < n; ++k)
        w->huf[start[wt] + k] = entry;
      start[wt] += n;
    }
  w->huf_bits = max_bits;
  return true;
}

bool
decode_huffman_stream (const zstd_work *w, const unsigned char *in, size_t len,
                       unsigned char *out, size_t count)
{
  backward_bits bits;
  if (!bits.init (in, len))
    return false;
  unsigned nb = static_cast<unsigned> (w->huf_bits);
  for (size_t i = 0; i < count; ++i)
    {
      uint16_t e = w->huf[bits.peek (nb)];
      out[i] = static_cast<unsigned char> (e & 0xff);
      bits.pos -= e >> 8;
    }
  return bits.pos == 0;
}

struct literals
{
  const unsigned char *data; // in the input or in the output's tail
  size_t size;
  bool in_output;
};

// Raw and RLE literals (TYPE 0 and 1): the regenerated size in one to
// three header bytes, then the bytes themselves or the one repeated byte.
bool
read_plain_literals (const unsigned char *in, size_t len, unsigned type,
                     unsigned format, unsigned char *out, size_t out_room_end,
                     size_t pos, literals *lit, size_t *used)
{
  size_t regen, header;
  if (format == 0 || format == 2)
    {
      regen = in[0] >> 3;
      header = 1;
    }
  else if (format == 1)
    {
      if (len < 2)
        return false;
      regen = (in[0] >> 4) + (static_cast<size_t> (in[1]) << 4);
      header = 2;
    }
  else
    {
      if (len < 3)
        return false;
      regen = (in[0] >> 4) + (static_cast<size_t> (in[1]) << 4)
              + (static_cast<size_t> (in[2]) << 12);
      header = 3;
    }
  if (type == 0)
    {
      if (len - header < regen)
        return false;
      lit->data = in + header;
      lit->size = regen;
      lit->in_output = false;
      *used = header + regen;
      return true;
    }
  if (len - header < 1 || regen > out_room_end - pos)
    return false;
  unsigned char *dest = out + out_room_end - regen;
  if (regen != 0)
    memset (dest, in[header], regen);
  lit->data = dest;
  lit->size = regen;
  lit->in_output = true;
  *used = header + 1;
  return true;
}

// The header of Huffman-coded literals: regenerated and compressed sizes
// in three to five bytes.
bool
read_huffman_literals_header (const unsigned char *in, size_t len,
                              unsigned format, size_t *regen, size_t *comp,
                              size_t *header)
{
  if (format <= 1)
    {
      if (len < 3)
        return false;
      uint32_t v = in[0] | (in[1] << 8) | (static_cast<uint32_t> (in[2]) << 16);
      *regen = (v >> 4) & 0x3ff;
      *comp = (v >> 14) & 0x3ff;
      *header = 3;
    }
  else if (format == 2)
    {
      if (len < 4)
        return false;
      uint32_t v = in[0] | (in[1] << 8) | (static_cast<uint32_t> (in[2]) << 16)
                   | (static_cast<uint32_t> (in[3]) << 24);
      *regen = (v >> 4) & 0x3fff;
      *comp = (v >> 18) & 0x3fff;
      *header = 4;
    }
  else
    {
      if (len < 5)
        return false;
      uint64_t v = in[0] | (in[1] << 8) | (static_cast<uint64_t> (in[2]) << 16)
                   | (static_cast<uint64_t> (in[3]) << 24)
                   | (static_cast<uint64_t> (in[4]) << 32);
      *regen = (v >> 4) & 0x3ffff;
      *comp = (v >> 22) & 0x3ffff;
      *header = 5;
    }
  return true;
}

// Four Huffman streams behind a jump table of their first three sizes.
bool
decode_four_streams (const zstd_work *w, const unsigned char *p, size_t left,
                     unsigned char *dest, size_t regen)
{
  if (left < 10)
    return false;
  size_t s1 = p[0] | (p[1] << 8), s2 = p[2] | (p[3] << 8),
         s3 = p[4] | (p[5] << 8);
  p += 6;
  left -= 6;
  if (s1 + s2 + s3 > left)
    return false;
  size_t s4 = left - s1 - s2 - s3;
  size_t part = (regen + 3) / 4;
  if (3 * part > regen)
    return false;
  size_t last = regen - 3 * part;
  return decode_huffman_stream (w, p, s1, dest, part)
         && decode_huffman_stream (w, p + s1, s2, dest + part, part)
         && decode_huffman_stream (w, p + s1 + s2, s3, dest + 2 * part, part)
         && decode_huffman_stream (w, p + s1 + s2 + s3, s4, dest + 3 * part,
                                   last);
}

// The literals section at the front of the block; *USED gets its length.
bool
read_literals (zstd_work *w, const unsigned char *in, size_t len,
               unsigned char *out, size_t out_room_end, size_t pos,
               literals *lit, size_t *used)
{
  if (len < 1)
    return false;
  unsigned type = in[0] & 3;
  unsigned format = (in[0] >> 2) & 3;
  if (type == 0 || type == 1)
    return read_plain_literals (in, len, type, format, out, out_room_end, pos,
                                lit, used);
  // Huffman-coded literals, with a tree of their own (type 2) or the
  // previous block's (type 3).
  size_t header, regen, comp;
  if (!read_huffman_literals_header (in, len, format, &regen, &comp, &header))
    return false;
  if (len - header < comp || regen > out_room_end - pos)
    return false;
  const unsigned char *p = in + header;
  size_t left = comp;
  if (type == 2)
    {
      size_t tree;
      if (!read_huffman_tree (w, p, left, &tree))
        return false;
      p += tree;
      left -= tree;
    }
  else if (w->huf_bits == 0)
    {
      return false;
    }
  unsigned char *dest = out + out_room_end - regen;
  bool ok = format == 0 ? decode_huffman_stream (w, p, left, dest, regen)
                        : decode_four_streams (w, p, left, dest, regen);
  if (!ok)
    return false;
  lit->data = dest;
  lit->size = regen;
  lit->in_output = true;
  *used = header + comp;
  return true;
}

// One of the three sequence tables, by its mode; *USED gets the bytes of
// its description.
bool
read_sequence_table (zstd_work *w, table_kind kind, unsigned mode,
                     const unsigned char *in, size_t len, size_t *used)
{
  const fse_entry **current;
  int *current_log;
  fse_entry *slot;
  int max_log, max_symbol;
  const fse_entry *predefined;
  int predefined_log;
  if (kind == kLiteralLengths)
    {
      current = &w->ll_table;
      current_log = &w->ll_log;
      slot = w->ll;
      max_log = kLLMaxLog;
      max_symbol = kLLMaxCode;
      predefined = kPredefined.ll;
      predefined_log = 6;
    }
  else if (kind == kMatchLengths)
    {
      current = &w->ml_table;
      current_log = &w->ml_log;
      slot = w->ml;
      max_log = kMLMaxLog;
      max_symbol = kMLMaxCode;
      predefined = kPredefined.ml;
      predefined_log = 6;
    }
  else
    {
      current = &w->of_table;
      current_log = &w->of_log;
      slot = w->of;
      max_log = kOFMaxLog;
      max_symbol = kOFMaxCode;
      predefined = kPredefined.of;
      predefined_log = 5;
    }
  *used = 0;
  switch (mode)
    {
    case 0:
      *current = predefined;
      *current_log = predefined_log;
      return true;
    case 1:
      {
        if (len < 1 || in[0] > max_symbol)
          return false;
        slot[0].base = in[0];
        slot[0].nbits = 0;
        slot[0].next = 0;
        if (!fse_convert (slot, 0, kind))
          return false;
        *current = slot;
        *current_log = 0;
        *used = 1;
        return true;
      }
    case 2:
      {
        int16_t norm[64];
        int nsym, log;
        if (!read_fse_description (in, len, max_symbol, max_log, norm, &nsym,
                                   &log, used))
          return false;
        if (!fse_build (slot, norm, nsym, log)
            || !fse_convert (slot, log, kind))
          return false;
        *current = slot;
        *current_log = log;
        return true;
      }
    default:
      return *current != nullptr;
    }
}

// The sequences section header: the number of sequences, and for a
// non-zero count the three tables it describes.  Moves IN and LEN past it.
bool
read_sequences_header (zstd_work *w, const unsigned char **in, size_t *len,
                       size_t *nseq)
{
  const unsigned char *p = *in;
  size_t left = *len;
  if (left < 1)
    return false;
  if (p[0] < 128)
    {
      *nseq = p[0];
      p += 1;
      left -= 1;
    }
  else if (p[0] < 255)
    {
      if (left < 2)
        return false;
      *nseq = ((p[0] - 128u) << 8) + p[1];
      p += 2;
      left -= 2;
    }
  else
    {
      if (left < 3)
        return false;
      *nseq = p[1] + (static_cast<size_t> (p[2]) << 8) + 0x7f00;
      p += 3;
      left -= 3;
    }
  if (*nseq != 0)
    {
      if (left < 1)
        return false;
      unsigned modes = p[0];
      if ((modes & 3) != 0)
        return false;
      p += 1;
      left -= 1;
      const table_kind kinds[3] = {kLiteralLengths, kOffsets, kMatchLengths};
      const unsigned shifts[3] = {6, 4, 2};
      for (int k = 0; k < 3; ++k)
        {
          size_t t;
          if (!read_sequence_table (w, kinds[k], (modes >> shifts[k]) & 3, p,
                                    left, &t))
            return false;
          p += t;
          left -= t;
        }
    }
  *in = p;
  *len = left;
  return true;
}

// The offset a sequence's offset value stands for, with the repeat
// offsets updated; 0 for the invalid repeat of an offset of 1 minus 1.
uint64_t
sequence_offset (zstd_work *w, uint64_t offset_value, size_t literal_length)
{
  uint64_t offset;
  if (offset_value > 3)
    {
      offset = offset_value - 3;
    }
  else
    {
      uint64_t index = offset_value + (literal_length == 0 ? 1 : 0);
      if (index == 1)
        return w->rep[0];
      if (index == 2)
        {
          offset = w->rep[1];
          w->rep[1] = w->rep[0];
          w->rep[0] = static_cast<uint32_t> (offset);
          return offset;
        }
      offset = index == 3 ? w->rep[2] : static_cast<uint64_t> (w->rep[0]) - 1;
      if (offset == 0)
        return 0;
    }
  w->rep[2] = w->rep[1];
  w->rep[1] = w->rep[0];
  w->rep[0] = static_cast<uint32_t> (offset);
  return offset;
}

// Where a block writes: the output buffer, the position reached, and the
// start of the current frame, before which no match may reach.
struct block_output
{
  unsigned char *out;
  size_t size;
  size_t pos;
  size_t frame_start;
};

// Decodes and executes NSEQ sequences from the bit stream IN, copying
// literals from LIT.  *LIT_USED counts the literals consumed.
bool
execute_sequences (zstd_work *w, const unsigned char *in, size_t len,
                   size_t nseq, const literals &lit, size_t *lit_used_out,
                   block_output *o)
{
  backward_bits bits;
  if (!bits.init (in, len))
    return false;
  // Where the literals start in the output, so that writing never
  // overtakes the literals still to be copied.
  size_t lit_offset
    = lit.in_output ? static_cast<size_t> (lit.data - o->out) : SIZE_MAX;
  size_t lit_used = 0;
  size_t pos = o->pos;
  const fse_entry *llt = w->ll_table, *oft = w->of_table, *mlt = w->ml_table;
  uint32_t lls
    = static_cast<uint32_t> (bits.read (static_cast<unsigned> (w->ll_log)));
  uint32_t ofs
    = static_cast<uint32_t> (bits.read (static_cast<unsigned> (w->of_log)));
  uint32_t mls
    = static_cast<uint32_t> (bits.read (static_cast<unsigned> (w->ml_log)));
  for (size_t i = 0; i < nseq; ++i)
    {
      const fse_entry &oe = oft[ofs];
      const fse_entry &me = mlt[mls];
      const fse_entry &le = llt[lls];
      uint64_t offset_value = oe.base + bits.read (oe.extra);
      size_t ml = me.base + static_cast<size_t> (bits.read (me.extra));
      size_t ll = le.base + static_cast<size_t> (bits.read (le.extra));
      if (bits.pos < 0)
        return false;
      uint64_t offset = sequence_offset (w, offset_value, ll);
      if (offset == 0)
        return false;
      // Execution.
      if (ll > lit.size - lit_used || ll + ml > o->size - pos)
        return false;
      if (lit.in_output && pos + ll + ml > lit_offset + lit_used + ll)
        return false;
      if (ll != 0)
        memmove (o->out + pos, lit.data + lit_used, ll);
      pos += ll;
      lit_used += ll;
      if (offset > pos - o->frame_start)
        return false;
      unsigned char *to = o->out + pos;
      const unsigned char *from = to - offset;
      if (offset >= ml)
        {
          memcpy (to, from, ml);
        }
      else
        {
          for (size_t k = 0; k < ml; ++k)
            to[k] = from[k];
        }
      pos += ml;
      if (i + 1 < nseq)
        {
          lls = le.next + static_cast<uint32_t> (bits.read (le.nbits));
          mls = me.next + static_cast<uint32_t> (bits.read (me.nbits));
          ofs = oe.next + static_cast<uint32_t> (bits.read (oe.nbits));
        }
    }
  if (bits.pos != 0)
    return false;
  o->pos = pos;
  *lit_used_out = lit_used;
  return true;
}

bool
decode_block (zstd_work *w, const unsigned char *in, size_t len,
              block_output *o)
{
  literals lit;
  size_t used;
  if (!read_literals (w, in, len, o->out, o->size, o->pos, &lit, &used))
    return false;
  in += used;
  len -= used;
  size_t nseq;
  if (!read_sequences_header (w, &in, &len, &nseq))
    return false;
  size_t lit_used = 0;
  if (nseq != 0)
    {
      if (!execute_sequences (w, in, len, nseq, lit, &lit_used, o))
        return false;
    }
  else if (len != 0)
    {
      return false;
    }
  size_t rest = lit.size - lit_used;
  if (rest > o->size - o->pos)
    return false;
  if (rest != 0)
    memmove (o->out + o->pos, lit.data + lit_used, rest);
  o->pos += rest;
  return true;
}

uint32_t
read_le32 (const unsigned char *p)
{
  return p[0] | (p[1] << 8) | (static_cast<uint32_t> (p[2]) << 16)
         | (static_cast<uint32_t> (p[3]) << 24);
}

const uint32_t kFrameMagic = 0xFD2FB528u;
// Skippable frames: any magic number from 0x184D2A50 to 0x184D2A5F.
const uint32_t kSkippableMagic = 0x184D2A50u, kSkippableMask = 0xFFFFFFF0u;

// The header of a Zstandard frame after its magic number, at IN[*P..LEN).
// *CONTENT_SIZE gets the stated content size, or all ones when the frame
// does not state it.
bool
read_frame_header (const unsigned char *in, size_t len, size_t *p,
                   unsigned *descriptor, uint64_t *content_size)
{
  if (*p >= len)
    return false;
  unsigned fhd = in[(*p)++];
  // The reserved bit must be clear.
  if ((fhd & 0x08) != 0)
    return false;
  bool single_segment = (fhd & 0x20) != 0;
  static const size_t kDictionaryIdBytes[4] = {0, 1, 2, 4};
  static const size_t kContentSizeBytes[4] = {1, 2, 4, 8};
  size_t fcs_bytes = kContentSizeBytes[fhd >> 6];
  if ((fhd >> 6) == 0 && !single_segment)
    fcs_bytes = 0;
  size_t did_bytes = kDictionaryIdBytes[fhd & 3];
  // Without a single segment a window descriptor comes first; any value is
  // acceptable here, since the whole output is at hand.
  size_t need = (single_segment ? 0 : 1) + did_bytes + fcs_bytes;
  if (len - *p < need)
    return false;
  if (!single_segment)
    *p += 1;
  uint64_t dictionary = 0;
  for (size_t i = 0; i < did_bytes; ++i)
    dictionary |= static_cast<uint64_t> (in[*p + i]) << (8 * i);
  *p += did_bytes;
  // A frame that needs a dictionary cannot be decoded; an id of 0 says
  // that none is named.
  if (dictionary != 0)
    return false;
  uint64_t content = ~static_cast<uint64_t> (0);
  if (fcs_bytes != 0)
    {
      content = 0;
      for (size_t i = 0; i < fcs_bytes; ++i)
        content |= static_cast<uint64_t> (in[*p + i]) << (8 * i);
      if (fcs_bytes == 2)
        content += 256;
    }
  *p += fcs_bytes;
  *descriptor = fhd;
  *content_size = content;
  return true;
}

// The blocks of one frame, from IN[*P..LEN) into O; each frame starts with
// fresh decoder state.
bool
decode_frame_blocks (zstd_work *w, const unsigned char *in, size_t len,
                     size_t *p, block_output *o)
{
  w->huf_bits = 0;
  w->ll_table = w->ml_table = w->of_table = nullptr;
  w->ll_log = w->ml_log = w->of_log = 0;
  w->rep[0] = 1;
  w->rep[1] = 4;
  w->rep[2] = 8;
  o->frame_start = o->pos;
  for (;;)
    {
      if (len - *p < 3)
        return false;
      uint32_t bh = in[*p] | (in[*p + 1] << 8)
                    | (static_cast<uint32_t> (in[*p + 2]) << 16);
      *p += 3;
      bool last = (bh & 1) != 0;
      unsigned type = (bh >> 1) & 3;
      size_t size = bh >> 3;
      if (type == 0)
        {
          if (len - *p < size || size > o->size - o->pos)
            return false;
          if (size != 0)
            memcpy (o->out + o->pos, in + *p, size);
          o->pos += size;
          *p += size;
        }
      else if (type == 1)
        {
          if (len - *p < 1 || size > o->size - o->pos)
            return false;
          if (size != 0)
            memset (o->out + o->pos, in[*p], size);
          o->pos += size;
          *p += 1;
        }
      else if (type == 2)
        {
          if (len - *p < size || !decode_block (w, in + *p, size, o))
            return false;
          *p += size;
        }
      else
        {
          return false;
        }
      if (last)
        return true;
    }
}

// One frame (Zstandard or skippable) at IN[*P..LEN).
bool
decode_frame (zstd_work *w, const unsigned char *in, size_t len, size_t *p,
              block_output *o)
{
  if (len - *p < 4)
    return false;
  uint32_t magic = read_le32 (in + *p);
  *p += 4;
  if ((magic & kSkippableMask) == kSkippableMagic)
    {
      if (len - *p < 4)
        return false;
      uint32_t skip = read_le32 (in + *p);
      *p += 4;
      if (len - *p < skip)
        return false;
      *p += skip;
      return true;
    }
  if (magic != kFrameMagic)
    return false;
  unsigned fhd;
  uint64_t content;
  if (!read_frame_header (in, len, p, &fhd, &content))
    return false;
  // A stated content size must fit what is left of the output.
  if (content != ~static_cast<uint64_t> (0) && content > o->size - o->pos)
    return false;
  size_t start = o->pos;
  if (!decode_frame_blocks (w, in, len, p, o))
    return false;
  if (content != ~static_cast<uint64_t> (0) && o->pos - start != content)
    return false;
  // The content checksum is not verified.
  if (fhd & 0x04)
    {
      if (len - *p < 4)
        return false;
      *p += 4;
    }
  return true;
}

} // namespace

int
bt_zstd_expand (const unsigned char *input, size_t input_length,
                unsigned char *work, unsigned char *output, size_t output_size)
{
  zstd_work *w = reinterpret_cast<zstd_work *> (work);
  block_output o = {output, output_size, 0, 0};
  size_t p = 0;
  // One frame at least; then frames back to back up to the end of the input.
  do
    {
      if (!decode_frame (w, input, input_length, &p, &o))
        return 0;
    }
  while (p < input_length);
  return o.pos == output_size ? 1 : 0;
}

int
bt_zstd_expand_alone (bt_state *state, const unsigned char *input,
                      size_t length, bt_error_callback error_callback,
                      void *data, unsigned char *output, size_t output_size)
{
  unsigned char *work = static_cast<unsigned char *> (
    bt_page_alloc (state, BT_COMPRESSED_WORK_SIZE, error_callback, data));
  if (work == nullptr)
    return 0;
  int r = bt_zstd_expand (input, length, work, output, output_size);
  bt_page_free (state, work, BT_COMPRESSED_WORK_SIZE, error_callback, data);
  return r;
}
