// Tests of the decoders of compressed debug information: a corpus made at
// test time by make-corpus.py (Python's zlib and lzma modules, the zstd and
// xz tools) must expand byte for byte, its malformed streams must fail, and
// the section-level expansion must treat bad sections as absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backtrace/decoders.h"
#include "tests/backtrace-compressed/support.h"

namespace
{

// One line of the MANIFEST that make-corpus.py writes: the decoder to use, the expected result,
// and the compressed and original file names inside the corpus folder.
struct Case
{
  std::string kind, expect, compressed, original;
  // -1 when the manifest line has no fifth field; the output buffer then takes the original file's
  // length.
  long size = -1;
};

class Corpus : public ::testing::Test
{
protected:
  static void
  SetUpTestSuite ()
  {
    dir_ = new TempDir ("bt-corpus");
    std::string cmd = "python3 " TOVRA_SOURCE_DIR
                      "/tests/backtrace-compressed/make-corpus.py "
                      + dir_->path;
    // The corpus is built once for the whole suite, and a non-zero exit stops the suite before any
    // manifest is read.
    int status = run_status (cmd);
    ASSERT_EQ (status, 0) << cmd;
    std::ifstream in (dir_->path + "/MANIFEST");
    std::string line;
    while (std::getline (in, line))
      {
        std::istringstream fields (line);
        Case c;
        fields >> c.kind >> c.expect >> c.compressed >> c.original;
        // A failed extraction stores 0 in c.size, so the -1 default has to be set again here.
        if (!(fields >> c.size))
          c.size = -1;
        cases_->push_back (c);
      }
  }
  static void
  TearDownTestSuite ()
  {
    delete dir_;
    dir_ = nullptr;
  }
  static Bytes
  load (const std::string &name)
  {
    return read_file (dir_->path + "/" + name);
  }

  static TempDir *dir_;
  static std::vector<Case> *cases_;
};
TempDir *Corpus::dir_;
// Allocated during static initialisation, so the list is in place before SetUpTestSuite appends to
// it.
std::vector<Case> *Corpus::cases_ = new std::vector<Case>;

// Runs one decoder on COMP into an output of SIZE bytes; true on success.
bool
expand (bt_state *state, const std::string &kind, const Bytes &comp,
        size_t size, Bytes *out)
{
  // uint64_t storage keeps the decoder's work area 8-byte aligned.
  std::vector<uint64_t> work (BT_COMPRESSED_WORK_SIZE / 8);
  unsigned char *w = reinterpret_cast<unsigned char *> (work.data ());
  if (kind == "zlib")
    {
      out->assign (size, 0);
      // Six bytes is the smallest stream with a 2-byte zlib header and a 4-byte Adler-32 trailer.
      // The trailer, the last 4 bytes, is checked against the expanded output, so a stream that
      // expands but carries a wrong checksum also fails.
      return comp.size () >= 6
             && bt_zlib_expand (comp.data (), comp.size (), w, out->data (),
                                size)
             && bt_adler32_matches (comp.data () + comp.size () - 4,
                                    out->data (), size);
    }
  if (kind == "zstd")
    {
      out->assign (size, 0);
      return bt_zstd_expand (comp.data (), comp.size (), w, out->data (), size)
             != 0;
    }
  // Any other kind goes to the xz decoder, which allocates its own output, so SIZE plays no part
  // here.
  unsigned char *result = nullptr;
  size_t result_size = 0;
  ErrorLog log;
  if (!bt_xz_expand (state, comp.data (), comp.size (), ErrorLog::record, &log,
                     &result, &result_size))
    return false;
  out->assign (result, result + result_size);
  // The decoder's pages are freed only after their bytes have been copied into OUT.
  if (result != nullptr)
    bt_page_free (state, result, bt_whole_page_size (result_size), nullptr,
                  nullptr);
  return true;
}

TEST_F (Corpus, EveryStreamExpandsOrFailsAsExpected)
{
  ASSERT_GT (cases_->size (), 100u);
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  int ok_cases = 0;
  for (const Case &c : *cases_)
    {
      SCOPED_TRACE (c.compressed);
      Bytes comp = load (c.compressed);
      Bytes raw = load (c.original);
      // When a manifest line gives a fifth field, the decoder gets an output of exactly that many
      // bytes, whatever the original file's length.
      size_t size = c.size >= 0 ? static_cast<size_t> (c.size) : raw.size ();
      Bytes out;
      bool ok = expand (state, c.kind, comp, size, &out);
      // Only "ok" and "fail" are checked; a case with any other expectation is expanded but not
      // judged.
      if (c.expect == "ok")
        {
          ++ok_cases;
          EXPECT_TRUE (ok);
          EXPECT_TRUE (out == raw) << "output differs";
        }
      else if (c.expect == "fail")
        {
          EXPECT_FALSE (ok);
        }
    }
  EXPECT_GT (ok_cases, 80);

  // The same zlib streams in the older z form ("ZLIB", size, stream).  One
  // test, so that the corpus is made once per run.
  std::vector<uint64_t> work (BT_ZLIB_WORK_SIZE / 8 + 1);
  unsigned char *w = reinterpret_cast<unsigned char *> (work.data ());
  int tried = 0;
  for (const Case &c : *cases_)
    {
      // Cases with an explicit output size are skipped, because the z form carries the original's
      // true length in its header.
      if (c.kind != "zlib" || c.size >= 0)
        continue;
      Bytes comp = load (c.compressed), raw = load (c.original);
      if (raw.size () > 100000)
        continue;
      SCOPED_TRACE (c.compressed);
      Bytes section = {'Z', 'L', 'I', 'B'};
      // The length is written as 8 big-endian bytes; a 300-byte original gives 00 00 00 00 00 00
      // 01 2C.
      for (int i = 7; i >= 0; --i)
        section.push_back (static_cast<unsigned char> (
          static_cast<uint64_t> (raw.size ()) >> (8 * i)));
      section.insert (section.end (), comp.begin (), comp.end ());
      unsigned char *out = nullptr;
      // Set to a non-zero value so that the check below shows bt_expand_zform resetting it.
      size_t out_size = 1;
      ErrorLog log;
      // The call returns 1 even for broken streams, which are then treated as an absent section
      // with nothing logged.
      ASSERT_EQ (bt_expand_zform (state, section.data (), section.size (), w,
                                  ErrorLog::record, &log, &out, &out_size),
                 1);
      // An empty original also counts as absent and gives a null output.
      if (c.expect == "ok" && !raw.empty ())
        {
          ASSERT_NE (out, nullptr);
          EXPECT_TRUE (Bytes (out, out + out_size) == raw);
        }
      else
        {
          EXPECT_EQ (out, nullptr);
          EXPECT_EQ (out_size, 0u);
        }
      EXPECT_TRUE (log.list.empty ());
      ++tried;
    }
  EXPECT_GT (tried, 20);
}

TEST_F (Corpus, FailedExpansionGivesItsOutputBack)
{
  // A large stream broken in the middle fails after writing much of its
  // output; that memory goes back to the system rather than onto the free
  // list, where repeated failures used to pile it up.
  Bytes xz = load ("text300k-crc32.xz");
  ASSERT_GT (xz.size (), 1000u);
  // Flips one bit in the middle of the stream, so decoding fails only after much of the output has
  // been written.
  xz[xz.size () / 2] ^= 0x40;
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  for (int round = 0; round < 3; ++round)
    {
      unsigned char *out = nullptr;
      size_t out_size = 0;
      EXPECT_EQ (bt_xz_expand (state, xz.data (), xz.size (), nullptr, nullptr,
                               &out, &out_size),
                 0);
      // After each round, every block on the free list must be under 64 KiB, so the failed output
      // never reaches it.
      for (bt_free_block *b = state->free_list; b != nullptr; b = b->next)
        EXPECT_LT (b->size, 65536u);
    }
}

TEST (ZForm, SectionsThatAreNotZlibAreIgnored)
{
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  std::vector<uint64_t> work (BT_ZLIB_WORK_SIZE / 8 + 1);
  unsigned char *w = reinterpret_cast<unsigned char *> (work.data ());
  Bytes comp = zlib_stream ("some debug information, some debug information");
  struct
  {
    const char *name;
    Bytes section;
  } cases[] = {
    {"short", {'Z', 'L', 'I', 'B', 0, 0, 0}},
    {"magic", Bytes{'Z', 'L', 'I', 'C', 0, 0, 0, 0, 0, 0, 0, 47}},
    {"size-too-large",
     Bytes{'Z', 'L', 'I', 'B', 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
  };
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      Bytes section = c.section;
      // Only the 12-byte headers get the stream appended; the "short" case stays at 7 bytes, below
      // a full header.
      if (section.size () == 12)
        section.insert (section.end (), comp.begin (), comp.end ());
      // A non-null marker, so the test can see the output being cleared.
      unsigned char *out = reinterpret_cast<unsigned char *> (1);
      size_t out_size = 1;
      ErrorLog log;
      EXPECT_EQ (bt_expand_zform (state, section.data (), section.size (), w,
                                  ErrorLog::record, &log, &out, &out_size),
                 1);
      EXPECT_EQ (out, nullptr);
      EXPECT_EQ (out_size, 0u);
      EXPECT_TRUE (log.list.empty ());
    }
}

TEST (Checksums, KnownValues)
{
  const unsigned char text[] = "123456789";
  // 0xCBF43926 is the standard CRC-32 check value for "123456789".
  EXPECT_EQ (bt_crc32 (0, text, 9), 0xCBF43926u);
  // Passing the running CRC back in must give the same result as one call over all 9 bytes.
  EXPECT_EQ (bt_crc32 (bt_crc32 (0, text, 4), text + 4, 5), 0xCBF43926u);
  EXPECT_EQ (bt_crc32 (0, text, 0), 0u);
  EXPECT_EQ (bt_adler32 (text, 9), 0x091E01DEu);
  // Adler-32 starts from 1, so an empty input gives 1.
  EXPECT_EQ (bt_adler32 (text, 0), 1u);
  // Long runs of 0xff exercise the reduction of both sums.
  Bytes ff (100000, 0xff);
  unsigned char trailer[4] = {0x5a, 0x5c, 0x6d, 0xa4};
  uint32_t want = bt_adler32 (ff.data (), ff.size ());
  // The expected sum is stored big-endian, as in a zlib trailer, and replaces the placeholder
  // bytes.
  trailer[0] = static_cast<unsigned char> (want >> 24);
  trailer[1] = static_cast<unsigned char> (want >> 16);
  trailer[2] = static_cast<unsigned char> (want >> 8);
  trailer[3] = static_cast<unsigned char> (want);
  EXPECT_EQ (bt_adler32_matches (trailer, ff.data (), ff.size ()), 1);
  // A one-bit change in the trailer must be rejected.
  trailer[3] ^= 1;
  EXPECT_EQ (bt_adler32_matches (trailer, ff.data (), ff.size ()), 0);
}

} // namespace
