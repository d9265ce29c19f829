// xz decoder of the backtrace library, for the compressed object embedded
// in ".gnu_debugdata": one stream of any number of blocks, the LZMA2 filter
// only.  The output is allocated from the state's allocator with the sum of
// the sizes the index records; any malformed input makes it return 0.
#include <cstring>

#include "backtrace/decoders.h"

namespace
{

// Probability counters: the fixed models first, then the literal coders
// (0x300 counters for each of the 1 << (lc + lp) contexts, at most 16).
enum
{
  // Twelve LZMA states, 0 to 11, each paired with up to 16 position states. Each offset is the
  // previous one plus the size of the previous model, so kIsRep = 0 + 12 * 16 = 192, and the match
  // and short-repeat models are indexed by state * kPosStatesMax + pos_state.
  kStates = 12,
  kPosStatesMax = 16,
  kIsMatch = 0,
  kIsRep = kIsMatch + kStates * kPosStatesMax,
  kIsRepG0 = kIsRep + kStates,
  kIsRepG1 = kIsRepG0 + kStates,
  kIsRepG2 = kIsRepG1 + kStates,
  kIsRep0Long = kIsRepG2 + kStates,
  kPosSlot = kIsRep0Long + kStates * kPosStatesMax,
  // The slot models hold four trees of 64 counters, one for each length state of a match, each
  // decoding a 6-bit slot.
  kSpecPos = kPosSlot + 4 * 64,
  kAlign = kSpecPos + 114,
  kLenCoder = kAlign + 16,
  kRepLenCoder = kLenCoder + 514,
  kLiteral = kRepLenCoder + 514
};
// reset_state clears exactly BT_LZMA_PROBS counters, so this assert ties that count to the layout;
// lc + lp is limited to 4, which gives at most 16 literal contexts.
static_assert (kLiteral + 0x300 * 16 == BT_LZMA_PROBS, "LZMA model size");

// Offsets inside a length coder.
enum
{
  // A length coder holds two choice bits, 16 low trees of 8 counters (one per position state), 16
  // mid trees of 8, then one high tree of 256: 2 + 128 + 128 + 256 = 514, the spacing of kLenCoder
  // and kRepLenCoder.
  kLenChoice = 0,
  kLenChoice2 = 1,
  kLenLow = 2,
  kLenMid = kLenLow + 16 * 8,
  kLenHigh = kLenMid + 16 * 8
};

// Range coder over one chunk's packed bytes; reading past the end returns zeros and sets overrun
// instead of touching memory, so callers test overrun after decoding.
struct range_decoder
{
  const unsigned char *in;
  size_t left;
  uint32_t range;
  uint32_t code;
  bool overrun;

  unsigned char
  next_byte ()
  {
    if (left == 0)
      {
        overrun = true;
        return 0;
      }
    --left;
    return *in++;
  }
  // A chunk needs at least five bytes: a first byte that must be zero, then four bytes that form
  // the initial code, most significant first.
  bool
  init (const unsigned char *p, size_t n)
  {
    in = p;
    left = n;
    overrun = false;
    range = 0xFFFFFFFFu;
    code = 0;
    if (n < 5 || p[0] != 0)
      return false;
    next_byte ();
    for (int i = 0; i < 4; ++i)
      code = (code << 8) | next_byte ();
    return true;
  }
  void
  normalize ()
  {
    // One shift is enough: counters stay between 31 and 2017, so each bit keeps at least 31/2048
    // of a range that was at least 2^24, and direct() only halves it.
    if (range < (1u << 24))
      {
        range <<= 8;
        code = (code << 8) | next_byte ();
      }
  }
  unsigned
  bit (uint16_t *prob)
  {
    // prob is the chance of a 0 in 11-bit fixed point (2048 is certainty); bound splits the range
    // in that proportion, and the counter then moves 1/32 of the way toward the bit just seen.
    uint32_t bound = (range >> 11) * *prob;
    unsigned b;
    if (code < bound)
      {
        range = bound;
        *prob = static_cast<uint16_t> (*prob + ((2048 - *prob) >> 5));
        b = 0;
      }
    else
      {
        range -= bound;
        code -= bound;
        *prob = static_cast<uint16_t> (*prob - (*prob >> 5));
        b = 1;
      }
    normalize ();
    return b;
  }
  // Bits of fixed probability one half, most significant first, with no counter to adapt.
  uint32_t
  direct (int count)
  {
    uint32_t result = 0;
    for (int i = 0; i < count; ++i)
      {
        range >>= 1;
        uint32_t b = 0;
        if (code >= range)
          {
            code -= range;
            b = 1;
          }
        result = (result << 1) | b;
        normalize ();
      }
    return result;
  }
  // Walks a bit tree from the top: m starts at 1 and ends in [2^bits, 2^(bits+1)), so the leading
  // 1 is removed. With bits = 3 and bits 1, 0, 1, m goes 1, 3, 6, 13 and the result is 5.
  uint32_t
  tree (uint16_t *probs, int bits)
  {
    uint32_t m = 1;
    for (int i = 0; i < bits; ++i)
      m = (m << 1) | bit (probs + m);
    return m - (1u << bits);
  }
  // The same tree walk, but the first bit decoded becomes the lowest bit of the result: bits 1, 1,
  // 0 give symbol 3.
  uint32_t
  reverse_tree (uint16_t *probs, int bits)
  {
    uint32_t m = 1, symbol = 0;
    for (int i = 0; i < bits; ++i)
      {
        unsigned b = bit (probs + m);
        m = (m << 1) | b;
        symbol |= b << i;
      }
    return symbol;
  }
};

// Decoder state that survives across the chunks of a block; out is the whole stream's output, pos
// the running write offset into it, and matches may reach back only to dict_start.
struct lzma_decoder
{
  uint16_t *probs;
  int lc, lp, pb;
  int state;
  uint32_t rep[4];
  bool need_props;
  bool need_dict_reset;
  size_t dict_start; // output offset of the last dictionary reset
  unsigned char *out;
  size_t out_size;
  size_t pos;

  // 1024 is half of 2048, an even chance for every modelled bit.
  void
  reset_state ()
  {
    for (int i = 0; i < BT_LZMA_PROBS; ++i)
      probs[i] = 1024;
    state = 0;
    rep[0] = rep[1] = rep[2] = rep[3] = 0;
  }
  // Returns 0 to 7 from a low tree, 8 to 15 from a mid tree, or 16 to 271 from the high tree;
  // callers add 2, the shortest match.
  uint32_t
  length (range_decoder &rc, uint16_t *coder, uint32_t pos_state)
  {
    if (rc.bit (coder + kLenChoice) == 0)
      return rc.tree (coder + kLenLow + pos_state * 8, 3);
    if (rc.bit (coder + kLenChoice2) == 0)
      return 8 + rc.tree (coder + kLenMid + pos_state * 8, 3);
    return 16 + rc.tree (coder + kLenHigh, 8);
  }
  // distance is one less than how far back the copy starts; it must stay inside the bytes written
  // since the last dictionary reset, and the copy must end within the chunk.
  bool
  copy_match (uint32_t distance, size_t len, size_t chunk_end)
  {
    size_t rel = pos - dict_start;
    if (static_cast<size_t> (distance) + 1 > rel || len > chunk_end - pos)
      return false;
    unsigned char *to = out + pos;
    const unsigned char *from = to - distance - 1;
    // Byte by byte because source and target may overlap: distance 0 with len 5 repeats the
    // previous byte five times.
    for (size_t i = 0; i < len; ++i)
      to[i] = from[i];
    pos += len;
    return true;
  }
  // One LZMA chunk: produces exactly UNPACKED bytes from exactly the
  // PACKED bytes of IN.
  bool
  run_chunk (const unsigned char *in, size_t packed, size_t unpacked)
  {
    // The chunk's whole unpacked size must fit in the output left.
    if (unpacked > out_size - pos)
      return false;
    range_decoder rc;
    if (!rc.init (in, packed))
      return false;
    size_t end = pos + unpacked;
    uint32_t pb_mask = (1u << pb) - 1;
    uint32_t lp_mask = (1u << lp) - 1;
    while (pos < end)
      {
        size_t rel = pos - dict_start;
        // Position and literal contexts count from the last dictionary reset, not from the start
        // of the output.
        uint32_t pos_state = static_cast<uint32_t> (rel) & pb_mask;
        if (rc.bit (probs + kIsMatch + state * kPosStatesMax + pos_state) == 0)
          {
            // Right after a dictionary reset there is no previous byte, so 0 stands in for it.
            unsigned prev = rel > 0 ? out[pos - 1] : 0;
            // The context is the low lp bits of the position shifted above the top lc bits of the
            // previous byte. With lc = 3, lp = 0 and a previous byte of 0xE1 it is 7, so the coder
            // starts at 7 * 0x300.
            uint16_t *lit
              = probs + kLiteral
                + 0x300
                    * (((static_cast<uint32_t> (rel) & lp_mask) << lc)
                       + (prev >> (8 - lc)));
            uint32_t symbol = 1;
            // States 7 to 11 follow a match, so the byte at rep[0] guides the literal: its bits
            // select the upper two groups of 0x100 counters until a decoded bit differs, after
            // which the plain loop below finishes the byte.
            if (state >= 7)
              {
                if (static_cast<size_t> (rep[0]) + 1 > rel)
                  return false;
                unsigned match_byte = out[pos - rep[0] - 1];
                while (symbol < 0x100)
                  {
                    unsigned match_bit = (match_byte >> 7) & 1;
                    match_byte <<= 1;
                    unsigned b
                      = rc.bit (lit + 0x100 + (match_bit << 8) + symbol);
                    symbol = (symbol << 1) | b;
                    if (match_bit != b)
                      break;
                  }
              }
            while (symbol < 0x100)
              symbol = (symbol << 1) | rc.bit (lit + symbol);
            out[pos++] = static_cast<unsigned char> (symbol);
            // After a literal, states 0 to 3 become 0, states 4 to 9 drop by 3 and states 10 and
            // 11 drop by 6.
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
          }
        else if (rc.bit (probs + kIsRep + state) == 0)
          {
            uint32_t len = length (rc, probs + kLenCoder, pos_state);
            state = state < 7 ? 7 : 10;
            // Lengths 0, 1 and 2 (matches of 2 to 4 bytes) each have their own slot tree; longer
            // matches share the fourth.
            uint32_t len_state = len < 3 ? len : 3;
            uint32_t slot = rc.tree (probs + kPosSlot + len_state * 64, 6);
            uint32_t distance;
            // Slots 0 to 3 are the distance itself; a higher slot gives the top two bits (1 and
            // the slot's low bit) and how many bits follow. Slot 9 gives direct_bits 3 and base
            // 24, so the distance lies in 24 to 31.
            if (slot < 4)
              {
                distance = slot;
              }
            else
              {
                int direct_bits = static_cast<int> (slot >> 1) - 1;
                distance = (2 | (slot & 1)) << direct_bits;
                // The subtraction of slot + 1 makes up for the tree's indices starting at 1: for
                // slot 4 the base is 4, and the first counter used is kSpecPos + 0.
                if (slot < 14)
                  {
                    distance += rc.reverse_tree (
                      probs + kSpecPos + distance - slot - 1, direct_bits);
                  }
                else
                  {
                    // Large distances take all but their low four bits at fixed probability; the
                    // low four come from the align tree.
                    distance += rc.direct (direct_bits - 4) << 4;
                    distance += rc.reverse_tree (probs + kAlign, 4);
                  }
              }
            // The end marker (distance 0xFFFFFFFF) has no place in LZMA2.
            if (distance == 0xFFFFFFFFu)
              return false;
            // A new match pushes its distance onto the repeat list and drops the oldest.
            rep[3] = rep[2];
            rep[2] = rep[1];
            rep[1] = rep[0];
            rep[0] = distance;
            if (!copy_match (rep[0], len + 2, end))
              return false;
          }
        else
          {
            // Repeat matches: G0 picks rep[0], and if its long bit is 0 a single byte is copied
            // from rep[0] (a short repeat) with no length decoded.
            if (rc.bit (probs + kIsRepG0 + state) == 0)
              {
                if (rc.bit (probs + kIsRep0Long + state * kPosStatesMax
                            + pos_state)
                    == 0)
                  {
                    state = state < 7 ? 9 : 11;
                    if (!copy_match (rep[0], 1, end))
                      return false;
                    continue;
                  }
              }
            else
              {
                // The chosen older distance moves to rep[0] and the ones in front of it shift down
                // one place; those behind it keep their places.
                uint32_t distance;
                if (rc.bit (probs + kIsRepG1 + state) == 0)
                  {
                    distance = rep[1];
                  }
                else
                  {
                    if (rc.bit (probs + kIsRepG2 + state) == 0)
                      {
                        distance = rep[2];
                      }
                    else
                      {
                        distance = rep[3];
                        rep[3] = rep[2];
                      }
                    rep[2] = rep[1];
                  }
                rep[1] = rep[0];
                rep[0] = distance;
              }
            uint32_t len = length (rc, probs + kRepLenCoder, pos_state);
            state = state < 7 ? 8 : 11;
            if (!copy_match (rep[0], len + 2, end))
              return false;
          }
        // Stops as soon as the chunk's input has run out, rather than decoding further on zeros.
        if (rc.overrun)
          return false;
      }
    // A well-formed chunk uses up exactly its packed bytes and leaves the code at zero.
    return !rc.overrun && rc.left == 0 && rc.code == 0;
  }
};

// Decodes LZMA2 chunks from IN; *USED gets the bytes up to and including
// the end mark.
bool
run_lzma2 (lzma_decoder &d, const unsigned char *in, size_t len, size_t *used)
{
  // Control bytes: 0 ends the data, 1 and 2 are stored chunks (1 also resets the dictionary), and
  // 0x80 and above are LZMA chunks whose bits 5 and 6 say what to reset.
  size_t p = 0;
  // Every block must begin with a dictionary reset and new properties, whatever earlier blocks
  // did.
  d.need_props = true;
  d.need_dict_reset = true;
  for (;;)
    {
      if (p >= len)
        return false;
      unsigned control = in[p++];
      if (control == 0)
        break;
      // A dictionary reset moves dict_start to the current output, so later matches cannot reach
      // into earlier chunks, and it requires new properties.
      if (control >= 0xE0 || control == 1)
        {
          d.need_props = true;
          d.need_dict_reset = false;
          d.dict_start = d.pos;
        }
      else if (d.need_dict_reset)
        {
          return false;
        }
      if (control < 0x80)
        {
          // Controls 3 to 0x7F are rejected; a stored chunk's size is 16 bits big-endian plus one,
          // 1 to 65536 bytes.
          if (control > 2 || len - p < 2)
            return false;
          size_t size = ((static_cast<size_t> (in[p]) << 8) | in[p + 1]) + 1;
          p += 2;
          if (len - p < size || size > d.out_size - d.pos)
            return false;
          memcpy (d.out + d.pos, in + p, size);
          d.pos += size;
          p += size;
          continue;
        }
      if (len - p < 4)
        return false;
      // The unpacked size takes five bits from the control byte and is plus one: control 0xE1 with
      // bytes 0x23 0x45 gives 0x10000 + 0x2345 + 1.
      size_t unpacked = (static_cast<size_t> (control & 0x1f) << 16)
                        + (static_cast<size_t> (in[p]) << 8) + in[p + 1] + 1;
      size_t packed = ((static_cast<size_t> (in[p + 2]) << 8) | in[p + 3]) + 1;
      p += 4;
      // Controls 0xC0 and above carry a properties byte, (pb * 5 + lp) * 9 + lc; 93 gives pb 2, lp
      // 0, lc 3.
      if (control >= 0xC0)
        {
          if (p >= len)
            return false;
          unsigned props = in[p++];
          if (props > 224)
            return false;
          int pb = props / 45;
          int lp = (props % 45) / 9;
          int lc = props % 9;
          // More than four bits of literal context would index past the 16 literal coders.
          if (lc + lp > 4)
            return false;
          d.lc = lc;
          d.lp = lp;
          d.pb = pb;
          d.need_props = false;
          d.reset_state ();
        }
      else if (d.need_props)
        {
          return false;
        }
      else if (control >= 0xA0)
        {
          d.reset_state ();
        }
      if (len - p < packed)
        return false;
      if (!d.run_chunk (in + p, packed, unpacked))
        return false;
      p += packed;
    }
  *used = p;
  return true;
}

uint32_t
read_le32 (const unsigned char *p)
{
  return p[0] | (p[1] << 8) | (static_cast<uint32_t> (p[2]) << 16)
         | (static_cast<uint32_t> (p[3]) << 24);
}

// A multibyte integer of at most nine bytes at IN[*P..LIMIT).
bool
read_vli (const unsigned char *in, size_t limit, size_t *p, uint64_t *value)
{
  // Seven bits per byte, lowest group first, high bit set on every byte but the last. Bytes 0x80
  // 0x01 give 128; a last byte of zero after others is rejected.
  uint64_t v = 0;
  for (int i = 0; i < 9; ++i)
    {
      if (*p >= limit)
        return false;
      unsigned b = in[(*p)++];
      v |= static_cast<uint64_t> (b & 0x7f) << (7 * i);
      if ((b & 0x80) == 0)
        {
          if (i > 0 && b == 0)
            return false; // not the shortest form
          *value = v;
          return true;
        }
    }
  return false;
}

} // namespace

namespace
{

const size_t kStreamHeaderSize = 12, kStreamFooterSize = 12;

// The stream header and footer; *CHECK_TYPE gets the check of the blocks
// and *INDEX_START the offset of the index.
bool
read_stream_edges (const unsigned char *input, size_t input_length,
                   unsigned *check_type, size_t *index_start)
{
  // The header is six magic bytes, two flag bytes and a CRC-32 of the flags; the first flag byte
  // must be zero and the second, the check type, at most 7.
  static const unsigned char kMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
  if (input_length < kStreamHeaderSize + kStreamFooterSize
      || memcmp (input, kMagic, 6) != 0)
    return false;
  if (input[6] != 0 || input[7] > 7
      || bt_crc32 (0, input + 6, 2) != read_le32 (input + 8))
    return false;
  // The footer holds a CRC-32 over the next six bytes, the stored index size, a copy of the header
  // flags and two magic bytes.
  const unsigned char *footer = input + input_length - kStreamFooterSize;
  if (footer[10] != 'Y' || footer[11] != 'Z' || footer[8] != input[6]
      || footer[9] != input[7]
      || bt_crc32 (0, footer + 4, 6) != read_le32 (footer))
    return false;
  // The stored size counts four-byte units minus one: 2 means a 12-byte index. Computed in 64 bits
  // so the addition cannot wrap.
  uint64_t index_size
    = (static_cast<uint64_t> (read_le32 (footer + 4)) + 1) * 4;
  if (index_size > input_length - kStreamHeaderSize - kStreamFooterSize)
    return false;
  *check_type = input[7];
  *index_start
    = input_length - kStreamFooterSize - static_cast<size_t> (index_size);
  return true;
}

// The index: its records follow the record count; checked whole (padding
// and CRC-32) before any record is used.  *FIRST_RECORD is where the
// records start and *TOTAL the sum of their uncompressed sizes.
bool
read_index (const unsigned char *input, size_t index_start, size_t index_end,
            uint64_t *records, size_t *first_record, uint64_t *total)
{
  // The index begins with a zero indicator byte.
  size_t p = index_start;
  if (input[p++] != 0)
    return false;
  if (!read_vli (input, index_end, &p, records))
    return false;
  *first_record = p;
  *total = 0;
  // Each record is an unpadded and an uncompressed size; an unpadded size of zero is rejected, and
  // the sum is checked so it cannot wrap.
  for (uint64_t i = 0; i < *records; ++i)
    {
      uint64_t unpadded, uncompressed;
      if (!read_vli (input, index_end, &p, &unpadded)
          || !read_vli (input, index_end, &p, &uncompressed) || unpadded == 0)
        return false;
      if (uncompressed > UINT64_MAX - *total)
        return false;
      *total += uncompressed;
    }
  // Zero padding brings the index to a multiple of four bytes from its start.
  while ((p - index_start) % 4 != 0)
    {
      if (p >= index_end || input[p++] != 0)
        return false;
    }
  // Exactly the four CRC bytes must remain, and the CRC covers everything before them from the
  // indicator on.
  return index_end - p == 4
         && bt_crc32 (0, input + index_start, p - index_start)
              == read_le32 (input + p);
}

// Size in bytes of a block's check, or -1 for a check type not handled.
int
check_size_of (unsigned check_type)
{
  // Type 1 takes a four-byte check and type 4 an eight-byte one; only type 1 is verified, in
  // decode_block.
  switch (check_type)
    {
    case 0:
      return 0;
    case 1:
      return 4;
    case 4:
      return 8;
    default:
      return -1;
    }
}

// One block's header at IN[BLOCK..LIMIT): LZMA2 alone, with optional sizes
// that must agree with the index record.  *HEADER_SIZE gets its size.
bool
read_block_header (const unsigned char *input, size_t block, size_t limit,
                   uint64_t compressed, uint64_t uncompressed,
                   size_t *header_size)
{
  // The first header byte gives the size as (byte + 1) * 4, so 2 means 12 bytes; zero is refused.
  if (block >= limit || input[block] == 0)
    return false;
  size_t size = (static_cast<size_t> (input[block]) + 1) * 4;
  if (size > limit - block)
    return false;
  size_t header_end = block + size;
  if (bt_crc32 (0, input + block, size - 4)
      != read_le32 (input + header_end - 4))
    return false;
  // The low two flag bits are the filter count minus one and must be 0; 0x40 and 0x80 mark the
  // optional compressed and uncompressed sizes.
  unsigned flags = input[block + 1];
  // No reserved bits, one filter.
  if ((flags & 0x3c) != 0 || (flags & 3) != 0)
    return false;
  size_t p = block + 2;
  size_t fields_end = header_end - 4;
  uint64_t stated_compressed = 0, stated_uncompressed = 0;
  if ((flags & 0x40) && !read_vli (input, fields_end, &p, &stated_compressed))
    return false;
  if ((flags & 0x80) && !read_vli (input, fields_end, &p, &stated_uncompressed))
    return false;
  uint64_t filter_id, props_size;
  if (!read_vli (input, fields_end, &p, &filter_id) || filter_id != 0x21
      || !read_vli (input, fields_end, &p, &props_size) || props_size != 1
      || p >= fields_end)
    return false;
  // The single property byte is the dictionary size code, accepted up to 40.
  if (input[p++] > 40)
    return false;
  while (p < fields_end)
    {
      if (input[p++] != 0)
        return false;
    }
  // COMPRESSED includes this header while the stated size does not, so the header size is
  // subtracted before comparing.
  if (compressed < size
      || ((flags & 0x40) && stated_compressed != compressed - size))
    return false;
  if ((flags & 0x80) && stated_uncompressed != uncompressed)
    return false;
  *header_size = size;
  return true;
}

// Decodes the block at INPUT[*BLOCK..) described by one index record into
// D's output at its current position; *BLOCK moves past the block, its
// padding and its check.
bool
decode_block (lzma_decoder &d, const unsigned char *input, size_t index_start,
              unsigned check_type, uint64_t unpadded, uint64_t uncompressed,
              size_t *block)
{
  int check_size = check_size_of (check_type);
  if (check_size < 0)
    return false;
  size_t start = *block;
  // The unpadded size covers header, compressed data and check, and must fit before the index.
  if (unpadded > index_start - start)
    return false;
  uint64_t without_check = unpadded - static_cast<uint64_t> (check_size);
  if (unpadded < static_cast<uint64_t> (check_size) + 1)
    return false;
  size_t header_size;
  if (!read_block_header (input, start, index_start, without_check,
                          uncompressed, &header_size))
    return false;
  // What remains after the header and the check is the LZMA2 data; it may not be empty.
  size_t compressed = static_cast<size_t> (without_check) - header_size;
  if (compressed == 0)
    return false;
  size_t block_end = start + static_cast<size_t> (unpadded);
  // Rounds the block's end up to a multiple of four: an end of 13 becomes 16.
  size_t padded_end = block_end + (4 - block_end % 4) % 4;
  if (padded_end > index_start)
    return false;
  // Padding follows the compressed data; the check comes last.
  size_t check_at = padded_end - static_cast<size_t> (check_size);
  for (size_t i = start + header_size + compressed; i < check_at; ++i)
    if (input[i] != 0)
      return false;
  if (uncompressed > d.out_size - d.pos)
    return false;

  // The block may produce exactly its recorded size.
  size_t out_start = d.pos;
  size_t out_limit = d.out_size;
  d.out_size = out_start + static_cast<size_t> (uncompressed);
  size_t used = 0;
  // The LZMA2 data must end exactly at its end mark and fill exactly the recorded size.
  bool ok = run_lzma2 (d, input + start + header_size, compressed, &used)
            && used == compressed && d.pos == d.out_size;
  d.out_size = out_limit;
  if (!ok)
    return false;
  if (check_type == 1
      && bt_crc32 (0, d.out + out_start, static_cast<size_t> (uncompressed))
           != read_le32 (input + check_at))
    return false;
  *block = padded_end;
  return true;
}

} // namespace

int
bt_xz_expand (bt_state *state, const unsigned char *input, size_t input_length,
              bt_error_callback error_callback, void *data,
              unsigned char **output, size_t *output_size)
{
  *output = nullptr;
  *output_size = 0;
  unsigned check_type;
  size_t index_start;
  if (!read_stream_edges (input, input_length, &check_type, &index_start))
    return 0;
  size_t index_end = input_length - kStreamFooterSize;
  uint64_t records, total;
  size_t record_at;
  if (!read_index (input, index_start, index_end, &records, &record_at, &total))
    return 0;
  // With no records the index must follow the header directly; the output stays empty.
  if (records == 0)
    return index_start == kStreamHeaderSize ? 1 : 0;
  // Totals within 0x10000 of SIZE_MAX are refused so the size_t conversion below keeps its value.
  if (total > SIZE_MAX - 0x10000)
    return 0;

  size_t out_size = static_cast<size_t> (total);
  // The same rounded size is later passed back to bt_page_free.
  size_t out_alloc = bt_whole_page_size (out_size);
  unsigned char *out = nullptr;
  // An empty total leaves the output null with size 0.
  if (out_size != 0)
    {
      // A size that cannot be had marks the stream as unusable.
      out = static_cast<unsigned char *> (
        bt_page_alloc (state, out_alloc, nullptr, nullptr));
      if (out == nullptr)
        return 0;
    }
  uint16_t *probs = static_cast<uint16_t *> (
    bt_page_alloc (state, BT_XZ_WORK_SIZE, error_callback, data));
  if (probs == nullptr)
    {
      if (out != nullptr)
        bt_page_free (state, out, out_alloc, error_callback, data);
      return 0;
    }
  lzma_decoder d;
  // Zeroing also clears dict_start and the properties until the first chunk sets them.
  memset (&d, 0, sizeof d);
  d.probs = probs;
  d.out = out;
  d.out_size = out_size;
  d.pos = 0;
  // The blocks follow the stream header back to back, one per record, and
  // the index follows the last of them.
  bool ok = true;
  size_t block = kStreamHeaderSize;
  for (uint64_t i = 0; i < records && ok; ++i)
    {
      uint64_t unpadded, uncompressed;
      // read_index has already checked every record, so these reads cannot fail.
      read_vli (input, index_end, &record_at, &unpadded);
      read_vli (input, index_end, &record_at, &uncompressed);
      ok = decode_block (d, input, index_start, check_type, unpadded,
                         uncompressed, &block);
    }
  // The blocks must end exactly where the index starts and produce exactly the total.
  ok = ok && block == index_start && d.pos == out_size;
  bt_page_free (state, probs, BT_XZ_WORK_SIZE, error_callback, data);
  if (!ok)
    {
      if (out != nullptr)
        bt_page_free (state, out, out_alloc, error_callback, data);
      return 0;
    }
  *output = out;
  *output_size = out_size;
  return 1;
}

// The same decoding as bt_xz_expand, with the same arguments.
int
bt_xz_expand_alone (bt_state *state, const unsigned char *input, size_t length,
                    bt_error_callback error_callback, void *data,
                    unsigned char **output, size_t *output_size)
{
  return bt_xz_expand (state, input, length, error_callback, data, output,
                       output_size);
}
