// MD5 against independently computed digests: the RFC 1321 suite, lengths
// around the block boundaries, piecewise input and streams.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "utility/md5.h"

namespace
{

// Each byte becomes two lowercase hex characters, high nibble first, so 0xA5 gives "a5" and a
// 16-byte digest gives 32 characters.
std::string
hex (const unsigned char digest[16])
{
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; i++)
    {
      s += digits[digest[i] >> 4];
      s += digits[digest[i] & 15];
    }
  return s;
}

std::string
digest_of (const void *data, size_t len)
{
  unsigned char d[16];
  // md5_digest_buffer returns its output pointer, so every digest taken through this helper also
  // checks that return value.
  EXPECT_EQ (md5_digest_buffer (data, len, d), d);
  return hex (d);
}

TEST (Md5, Rfc1321Suite)
{
  struct
  {
    const char *text, *digest;
  } cases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0c"
          "c175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123"
     "4567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // strlen leaves out the terminating null, so the empty string is hashed as zero bytes.
  for (auto &c : cases)
    EXPECT_EQ (digest_of (c.text, strlen (c.text)), c.digest) << c.text;
}

std::vector<unsigned char>
pattern (size_t n)
{
  // Byte i is (i * 31 + 7) % 251, e.g. 7, 38, 69 for i = 0, 1, 2; since 251 is prime the sequence
  // repeats only every 251 bytes, never in step with 64-byte blocks.
  std::vector<unsigned char> v (n);
  for (size_t i = 0; i < n; i++)
    v[i] = (unsigned char) ((i * 31 + 7) % 251);
  return v;
}

// Digests of pattern (n) from Python's hashlib.
const struct
{
  // With MD5 padding, 55 bytes plus the 0x80 byte plus the 8-byte length fill exactly 64, while 56
  // needs a second block; the other lengths sit on either side of one, two and 64 blocks.
  size_t length;
  const char *digest;
} lengths[] = {
  {0, "d41d8cd98f00b204e9800998ecf8427e"},
  {1, "89e74e640b8c46257a29de0616794d5d"},
  {55, "d39f7454bbe034082797e66c125a31ad"},
  {56, "8e9dbcce67719f0304ad52c59ff3d743"},
  {57, "a299b8643026995363f4eb94158bce68"},
  {63, "19a31d9b1afbd6867266fd6cf4c8821f"},
  {64, "8d9cfa334d4e690843fa68e59c798b84"},
  {65, "72d8b171f7f46898ee558ad1a86fb907"},
  {127, "57aaebf11a34753459f9b60e725d4f4a"},
  {128, "8ce39ed43121181a0846c282c5ce287a"},
  {129, "5a9404193c887c3ea510ca8550471c2c"},
  {4095, "56bb57e0d329ffeefe0a9bf3cc2c242c"},
  {4096, "5ce632ed79ee7f3783502778dde1dbc5"},
  {4097, "5eb5d472366f847ff9f5686d5759b5f6"},
  {8193, "a475c316603422ecb62492c38d528256"},
  {10000, "ecd186081c7b03cd35f007518c71c518"},
};

TEST (Md5, BlockBoundaries)
{
  for (auto &c : lengths)
    {
      std::vector<unsigned char> data = pattern (c.length);
      EXPECT_EQ (digest_of (data.data (), data.size ()), c.digest) << c.length;
    }
}

TEST (Md5, RandomPiecesAtAnyAlignment)
{
  // A fixed seed keeps the piece sizes the same on every run, so a failing trial can be repeated.
  std::mt19937 rng (3);
  for (auto &c : lengths)
    for (int trial = 0; trial < 20; trial++)
      {
        std::vector<unsigned char> data = pattern (c.length);
        // A copy at an odd offset so that pieces start unaligned.
        std::vector<unsigned char> shifted (c.length + 3);
        std::copy (data.begin (), data.end (), shifted.begin () + 3);
        // Odd trials hash from the copy at offset 3 and even trials from the vector's own data.
        const unsigned char *src
          = trial % 2 ? shifted.data () + 3 : data.data ();

        md5_context ctx;
        md5_init (&ctx);
        size_t pos = 0;
        while (pos < c.length)
          {
            // The first ten trials use pieces of 0 to 69 bytes, often ending inside a 64-byte
            // block; later ones use up to 299, spanning several blocks; a zero-length piece must
            // be accepted too.
            size_t piece = rng () % (trial < 10 ? 70 : 300);
            // The last piece is cut so that the pieces together cover exactly c.length bytes.
            if (piece > c.length - pos)
              piece = c.length - pos;
            md5_add_bytes (src + pos, piece, &ctx);
            pos += piece;
          }
        unsigned char d[16];
        // md5_finish returns its output buffer, as the one-shot call does.
        EXPECT_EQ (md5_finish (&ctx, d), d);
        EXPECT_EQ (hex (d), c.digest) << c.length << " trial " << trial;
      }
}

TEST (Md5, WholeBlocksThenBytes)
{
  std::vector<unsigned char> data = pattern (4097);
  md5_context ctx;
  md5_init (&ctx);
  // 4096 is a multiple of 64, so it goes through the whole-block path; the single leftover byte
  // goes through md5_add_bytes, and the result must equal the 4097 entry of the table.
  md5_add_blocks (data.data (), 4096, &ctx);
  md5_add_bytes (data.data () + 4096, 1, &ctx);
  unsigned char d[16];
  md5_finish (&ctx, d);
  EXPECT_EQ (hex (d), "5eb5d472366f847ff9f5686d5759b5f6");
  // Reading the result before finishing gives the chaining words of the
  // initial state for an empty context.
  md5_init (&ctx);
  md5_read_result (&ctx, d);
  EXPECT_EQ (hex (d), "0123456789abcdeffedcba9876543210");
}

TEST (Md5, Streams)
{
  for (auto &c : lengths)
    {
      std::vector<unsigned char> data = pattern (c.length);
      FILE *f = tmpfile ();
      ASSERT_NE (f, nullptr);
      // For length 0 nothing is written, so the stream is empty and must give the digest of empty
      // input.
      if (!data.empty ())
        {
          ASSERT_EQ (fwrite (data.data (), 1, data.size (), f), data.size ());
        }
      // The stream position is at the end after writing; without rewinding, the digest would cover
      // no bytes.
      rewind (f);
      unsigned char d[16];
      // md5_digest_stream returns 0 when the whole stream was read.
      EXPECT_EQ (md5_digest_stream (f, d), 0);
      EXPECT_EQ (hex (d), c.digest) << c.length;
      fclose (f);
    }
}

TEST (Md5, StreamReadErrorGivesOne)
{
  char name[] = "/tmp/md5-test-XXXXXX";
  // mkstemp fills in the XXXXXX part and creates the file; the descriptor is closed because the
  // file is reopened through fopen.
  int fd = mkstemp (name);
  ASSERT_GE (fd, 0);
  close (fd);
  FILE *f = fopen (name, "w"); // reading a write-only stream fails
  ASSERT_NE (f, nullptr);
  unsigned char d[16];
  // Filling with 0xaa makes any write to the digest on the failure path visible below.
  memset (d, 0xaa, sizeof d);
  EXPECT_EQ (md5_digest_stream (f, d), 1);
  for (unsigned char b : d)
    EXPECT_EQ (b, 0xaa); // nothing written
  fclose (f);
  unlink (name);
}

} // namespace
