// Adler-32 and CRC-32 checks of the backtrace library's decoders and of
// debug-link files.
#include "backtrace/decoders.h"

namespace
{

// Holds 256 values, each made from its index by eight shift-and-xor steps, built at compile time
// so that bt_crc32 consumes one byte per lookup.
struct crc_table
{
  uint32_t entry[256];
  constexpr crc_table () : entry ()
  {
    for (uint32_t i = 0; i < 256; ++i)
      {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
          c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        entry[i] = c;
      }
  }
};

constexpr crc_table kCrcTable;

} // namespace

uint32_t
bt_crc32 (uint32_t crc, const unsigned char *bytes, size_t length)
{
  // Complementing the value on entry and exit lets a caller start with 0 and pass the previous
  // result back to continue a check across calls.
  crc = ~crc;
  for (size_t i = 0; i < length; ++i)
    crc = kCrcTable.entry[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

uint32_t
bt_adler32 (const unsigned char *bytes, size_t length)
{
  const uint32_t kMod = 65521;
  uint32_t a = 1, b = 0;
  while (length > 0)
    {
      // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
      size_t run = length < 5552 ? length : 5552;
      length -= run;
      for (size_t i = 0; i < run; ++i)
        {
          a += bytes[i];
          b += a;
        }
      bytes += run;
      // Reducing after each run keeps both sums below the modulus, so the next run starts from
      // small values.
      a %= kMod;
      b %= kMod;
    }
  return (b << 16) | a;
}

int
bt_adler32_matches (const unsigned char *trailer, const unsigned char *bytes,
                    size_t length)
{
  // The stored value is read high byte first, so the comparison does not depend on the host's byte
  // order.
  uint32_t want = (static_cast<uint32_t> (trailer[0]) << 24)
                  | (static_cast<uint32_t> (trailer[1]) << 16)
                  | (static_cast<uint32_t> (trailer[2]) << 8) | trailer[3];
  return bt_adler32 (bytes, length) == want;
}
