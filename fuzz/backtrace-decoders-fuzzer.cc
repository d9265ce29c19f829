// libFuzzer targets for the backtrace library's decoders; the build picks
// one with BT_FUZZ_DECODER (1 zlib, 2 Zstandard, 3 xz).  For zlib and
// Zstandard the first two bytes choose the output size and the rest is the
// stream; for xz the whole input is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "backtrace/decoders.h"

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *bytes, size_t size)
{
#if BT_FUZZ_DECODER == 3
  static bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  unsigned char *out = nullptr;
  size_t out_size = 0;
  // A copy of exactly the input's size, so that reads past its end show.
  std::vector<unsigned char> input (bytes, bytes + size);
  if (bt_xz_expand (state, input.data (), input.size (), nullptr, nullptr, &out,
                    &out_size)
      && out != nullptr)
    bt_page_free (state, out, bt_whole_page_size (out_size), nullptr, nullptr);
#else
  if (size < 2)
    return 0;
  size_t out_size = static_cast<size_t> (bytes[0]) << 8 | bytes[1];
  std::vector<unsigned char> input (bytes + 2, bytes + size);
  std::vector<unsigned char> out (out_size);
  std::vector<uint64_t> work (BT_COMPRESSED_WORK_SIZE / 8);
  unsigned char *w = reinterpret_cast<unsigned char *> (work.data ());
#if BT_FUZZ_DECODER == 1
  if (bt_zlib_expand (input.data (), input.size (), w, out.data (), out.size ())
      && input.size () >= 4)
    bt_adler32_matches (input.data () + input.size () - 4, out.data (),
                        out.size ());
#else
  bt_zstd_expand (input.data (), input.size (), w, out.data (), out.size ());
#endif
#endif
  return 0;
}
