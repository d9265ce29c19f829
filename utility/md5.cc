// MD5 (RFC 1321): the compression function, buffering of partial blocks,
// padding, and the buffer and stream entry points.

#include "utility/md5.h"

#include <cstring>

namespace
{

// Computes MD5 digests. Bytes enter through md5_add_bytes, which keeps partial blocks in the
// context's buffer, or through md5_add_blocks, which takes whole 64-byte blocks directly. Both
// feed compress_blocks, which folds each block into the four chaining words, and add_to_total,
// which counts the bytes. md5_finish pads the buffered tail with the bit length and writes the
// words out little-endian. A context must start with md5_init, and md5_add_blocks assumes nothing
// is buffered, which md5_digest_stream keeps true by adding only whole blocks until its last
// partial read.
const uint32_t round_constants[64] = {
  0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a,
  0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
  0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340,
  0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
  0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8,
  0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
  0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
  0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
  0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92,
  0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
  0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

const unsigned char shifts[4][4] = {
  {7, 12, 17, 22},
  {5, 9, 14, 20},
  {4, 11, 16, 23},
  {6, 10, 15, 21},
};

inline uint32_t
rotate_left (uint32_t x, unsigned n)
{
  // Every shift used comes from shifts, all between 4 and 23, so n is never 0 and x >> 32 never
  // happens.
  return (x << n) | (x >> (32 - n));
}

inline uint32_t
load_le32 (const unsigned char *p)
{
  // The word is built byte by byte, so it is little-endian whatever the host order, and p needs no
  // alignment.
  return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16)
         | ((uint32_t) p[3] << 24);
}

inline void
store_le32 (unsigned char *p, uint32_t v)
{
  p[0] = (unsigned char) v;
  p[1] = (unsigned char) (v >> 8);
  p[2] = (unsigned char) (v >> 16);
  p[3] = (unsigned char) (v >> 24);
}

// Compresses LEN / 64 blocks at DATA into the chaining words.
void
compress_blocks (const unsigned char *data, size_t len, md5_context *ctx)
{
  uint32_t A = ctx->A, B = ctx->B, C = ctx->C, D = ctx->D;
  // Stops after the last whole block: with LEN 130, end is DATA + 128 and the last two bytes are
  // not read.
  for (const unsigned char *end = data + len / 64 * 64; data < end; data += 64)
    {
      uint32_t x[16];
      for (int i = 0; i < 16; i++)
        x[i] = load_le32 (data + 4 * i);

      uint32_t a = A, b = B, c = C, d = D;
      for (int i = 0; i < 64; i++)
        {
          int round = i / 16;
          uint32_t f;
          int k;
          switch (round)
            {
            case 0:
              f = (b & c) | (~b & d);
              k = i;
              break;
            case 1:
              f = (d & b) | (~d & c);
              // Word index for step i: at i = 17 it is 86 % 16 = 6; round 2 at i = 32 gives 101 %
              // 16 = 5; round 3 at i = 48 gives 0.
              k = (5 * i + 1) % 16;
              break;
            case 2:
              f = b ^ c ^ d;
              k = (3 * i + 5) % 16;
              break;
            default:
              f = c ^ (b | ~d);
              k = (7 * i) % 16;
              break;
            }
          uint32_t t = a + f + x[k] + round_constants[i];
          // Only b receives a newly computed value each step, and that value then moves on to c, d
          // and a in later steps.
          a = d;
          d = c;
          c = b;
          b = b + rotate_left (t, shifts[round][i % 4]);
        }
      // The block's result is added to the incoming words rather than replacing them, which chains
      // each block to every block before it.
      A += a;
      B += b;
      C += c;
      D += d;
    }
  ctx->A = A;
  ctx->B = B;
  ctx->C = C;
  ctx->D = D;
}

void
add_to_total (md5_context *ctx, size_t len)
{
  // Joining the two 32-bit halves lets a carry out of the low word reach the high word.
  uint64_t total = ((uint64_t) ctx->total[1] << 32) | ctx->total[0];
  total += len;
  ctx->total[0] = (uint32_t) total;
  ctx->total[1] = (uint32_t) (total >> 32);
}

} // namespace

void
md5_init (md5_context *ctx)
{
  ctx->A = 0x67452301;
  ctx->B = 0xefcdab89;
  ctx->C = 0x98badcfe;
  ctx->D = 0x10325476;
  ctx->total[0] = ctx->total[1] = 0;
  ctx->buffered = 0;
}

void
md5_add_blocks (const void *buffer, size_t len, md5_context *ctx)
{
  compress_blocks (static_cast<const unsigned char *> (buffer), len, ctx);
  // Only whole blocks are compressed and counted; trailing bytes under 64 are dropped, not
  // buffered.
  add_to_total (ctx, len / 64 * 64);
}

void
md5_add_bytes (const void *buffer, size_t len, md5_context *ctx)
{
  const unsigned char *p = static_cast<const unsigned char *> (buffer);

  // Top up what is already buffered; compress its whole blocks and keep
  // the rest (under 64 bytes) at the start of the buffer.
  if (ctx->buffered != 0)
    {
      // Fill the 128-byte buffer at most. If input is still left afterwards, the buffer reached
      // 128 and is fully emptied below.
      size_t take = sizeof ctx->buffer - ctx->buffered;
      if (take > len)
        take = len;
      memcpy (ctx->buffer + ctx->buffered, p, take);
      ctx->buffered += (uint32_t) take;
      p += take;
      len -= take;
      // Exactly 64 buffered bytes stay uncompressed, which only happens when the input has run
      // out; md5_finish then pads them into two blocks.
      if (ctx->buffered > 64)
        {
          size_t whole = ctx->buffered / 64 * 64;
          md5_add_blocks (ctx->buffer, whole, ctx);
          ctx->buffered -= (uint32_t) whole;
          memmove (ctx->buffer, ctx->buffer + whole, ctx->buffered);
        }
    }

  // Whole blocks straight from the input, keeping the last one (or a
  // partial one) for the buffer.  When anything is left here the buffer
  // is empty: step one either took all the input or filled and emptied it.
  if (len > 64)
    {
      // Subtracting one holds at least one byte back: with LEN 128, whole is 64 and 64 bytes go to
      // the buffer, so it ends with 1 to 64 bytes.
      size_t whole = (len - 1) / 64 * 64;
      md5_add_blocks (p, whole, ctx);
      p += whole;
      len -= whole;
    }

  if (len > 0)
    {
      memcpy (ctx->buffer + ctx->buffered, p, len);
      ctx->buffered += (uint32_t) len;
    }
}

void *
md5_read_result (const md5_context *ctx, void *result)
{
  unsigned char *r = static_cast<unsigned char *> (result);
  store_le32 (r, ctx->A);
  store_le32 (r + 4, ctx->B);
  store_le32 (r + 8, ctx->C);
  store_le32 (r + 12, ctx->D);
  return result;
}

void *
md5_finish (md5_context *ctx, void *result)
{
  uint32_t count = ctx->buffered;
  // The tail is counted before the length is encoded, so total covers every byte added.
  add_to_total (ctx, count);

  // 0x80, zeros up to 56 bytes past a multiple of 64, then the bit length.
  size_t pad = count < 56 ? 56 - count : 120 - count;
  // With count 3, pad is 53: 0x80 at 3, zeros from 4 to 55 and the length at 56 to 63, giving one
  // block. With count 60, pad is 60 and the length lands at 120 to 127, giving two blocks.
  ctx->buffer[count] = 0x80;
  memset (ctx->buffer + count + 1, 0, pad - 1);
  // Converts bytes to bits by multiplying by 8, carrying the low word's top three bits into the
  // high word.
  uint32_t bits_low = ctx->total[0] << 3;
  uint32_t bits_high = (ctx->total[1] << 3) | (ctx->total[0] >> 29);
  store_le32 (ctx->buffer + count + pad, bits_low);
  store_le32 (ctx->buffer + count + pad + 4, bits_high);
  compress_blocks (ctx->buffer, count + pad + 8, ctx);
  // Only the buffer is reset; the chaining words now hold the digest, so a new digest needs
  // md5_init first.
  ctx->buffered = 0;

  return md5_read_result (ctx, result);
}

void *
md5_digest_buffer (const void *buffer, size_t len, void *result)
{
  md5_context ctx;
  md5_init (&ctx);
  md5_add_bytes (buffer, len, &ctx);
  return md5_finish (&ctx, result);
}

int
md5_digest_stream (FILE *stream, void *result)
{
  const size_t block_size = 4096;
  static_assert (4096 % 64 == 0, "stream blocks are whole MD5 blocks");
  unsigned char block[4096];
  md5_context ctx;
  md5_init (&ctx);

  size_t filled;
  for (;;)
    {
      filled = 0;
      // fread can return fewer bytes than asked before end of file, so reading repeats until the
      // block is full or a read returns nothing.
      for (;;)
        {
          size_t n = fread (block + filled, 1, block_size - filled, stream);
          filled += n;
          if (filled == block_size || n == 0)
            break;
        }
      if (filled < block_size)
        break;
      // Full blocks bypass the context buffer, so it stays empty, as md5_add_blocks requires.
      md5_add_blocks (block, block_size, &ctx);
    }

  // A read error returns before md5_finish, so RESULT is left unwritten.
  if (ferror (stream))
    return 1;
  // A final partial block goes through md5_add_bytes to be buffered and padded. When the data ends
  // exactly on a 4096-byte boundary, filled is 0 and nothing is added.
  if (filled > 0)
    md5_add_bytes (block, filled, &ctx);
  md5_finish (&ctx, result);
  return 0;
}
