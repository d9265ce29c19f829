// Precompiled headers: probing for "NAME.zph" (a file or a directory of
// candidates) through the client's check, the trace on standard error,
// the report when only unusable candidates exist, and the saved file
// entries that let a later run refuse files a header already read.

#include "file-tree.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "utility/md5.h"

namespace
{

using strings = std::vector<std::string>;

strings pch_checks;
strings pch_reads;

// A candidate is usable when its text starts with "good".
int
check_candidate (cpp_instance *, const char *path, int fd)
{
  pch_checks.push_back (path);
  char head[4] = {0, 0, 0, 0};
  return pread (fd, head, 4, 0) == 4 && memcmp (head, "good", 4) == 0;
}

void
read_candidate (cpp_instance *, const char *pch, int fd, const char *header)
{
  pch_reads.push_back (std::string (pch) + " for " + header);
  close (fd);
}

class pch_test : public files_test
{
protected:
  pch_test ()
  {
    pch_checks.clear ();
    pch_reads.clear ();
    pfile->hooks.check_pch = check_candidate;
    pfile->hooks.read_pch = read_candidate;
    pfile->settings.trace_includes = 1;
    write ("main.c", "");
    make_dir ("inc");
    set_chains ({}, {dir ("inc")});
  }
};

TEST_F (pch_test, UsableHeaderReplacesTheFile)
{
  write ("inc/p.h", "int p;\n");
  write ("inc/p.h.zph", "good");
  read_main ("main.c");
  testing::internal::CaptureStderr ();
  EXPECT_FALSE (include ("p.h", true));
  EXPECT_EQ ("! inc/p.h.zph\n", testing::internal::GetCapturedStderr ());
  EXPECT_EQ (strings{"inc/p.h.zph for inc/p.h"}, pch_reads);
  EXPECT_EQ (1u, depth ());
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (pch_test, UnusableCandidatesOfAMissingHeader)
{
  write ("inc/q.h.zph/only", "bad");
  read_main ("main.c");
  testing::internal::CaptureStderr ();
  EXPECT_FALSE (include ("q.h", true));
  EXPECT_EQ ("x inc/q.h.zph/only\n", testing::internal::GetCapturedStderr ());
  EXPECT_EQ (
    (strings{"error: one or more PCH files were found, but they were invalid",
             "note: use -Winvalid-pch for more information",
             "fatal: q.h: No such file or directory"}),
    messages ());

  // With the explanations asked for, no note.  (A fresh start: after the
  // ordinary lookup of q.h nothing would be probed.)
  pop ();
  clear_file_cache (pfile);
  read_main ("main.c");
  diagnostics.clear ();
  pfile->settings.warn_invalid_pch = true;
  write ("inc/r.h.zph/only", "bad");
  testing::internal::CaptureStderr ();
  EXPECT_FALSE (include ("r.h", true));
  testing::internal::GetCapturedStderr ();
  EXPECT_EQ (
    (strings{"error: one or more PCH files were found, but they were invalid",
             "fatal: r.h: No such file or directory"}),
    messages ());
  EXPECT_TRUE (pch_reads.empty ());
}

TEST_F (pch_test, UnusableCandidatesOfAnExistingHeader)
{
  write ("inc/s.h", "s\n");
  write ("inc/s.h.zph/one", "bad");
  write ("inc/s.h.zph/two", "worse");
  make_dir ("inc/s.h.zph/sub");
  read_main ("main.c");
  testing::internal::CaptureStderr ();
  ASSERT_TRUE (include ("s.h", true));
  std::string trace = testing::internal::GetCapturedStderr ();
  EXPECT_EQ ("inc/s.h", current_path ());
  // Every entry is tried, in directory order; the subdirectory cannot be
  // opened as a file and is passed over.
  EXPECT_EQ (2u, pch_checks.size ());
  EXPECT_NE (std::string::npos, trace.find ("x inc/s.h.zph/one\n"));
  EXPECT_NE (std::string::npos, trace.find ("x inc/s.h.zph/two\n"));
  EXPECT_EQ (std::string::npos, trace.find ("sub"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (pch_test, OnlyBeforeTheFirstOrdinaryHeader)
{
  write ("inc/pre.h", "");
  write ("inc/p.h", "");
  write ("inc/p.h.zph", "bad");
  write ("inc/other.h", "");
  read_main ("main.c");

  // Below a default pre-include the probe still runs, one dot deeper.
  ASSERT_TRUE (push_default_include (pfile, "pre.h"));
  testing::internal::CaptureStderr ();
  ASSERT_TRUE (include ("p.h", true));
  EXPECT_EQ (".x inc/p.h.zph\n", testing::internal::GetCapturedStderr ());
  pop ();
  pop ();

  // After an ordinary header nothing is probed.
  ASSERT_TRUE (include ("other.h", true));
  pop ();
  write ("inc/p2.h", "");
  write ("inc/p2.h.zph", "good");
  pch_checks.clear ();
  ASSERT_TRUE (include ("p2.h", true));
  EXPECT_TRUE (pch_checks.empty ());
  EXPECT_TRUE (pch_reads.empty ());
}

// ---------------------------------------------------------------------------
// Saved file entries.

struct saved_entry
{
  uint64_t size;
  unsigned char digest[16];
  unsigned char once_only;
  unsigned char padding[7];
};

std::string
saved_bytes (cpp_instance *pfile)
{
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream (&text, &size);
  EXPECT_TRUE (save_file_entries (pfile, out));
  fclose (out);
  std::string bytes (text, size);
  free (text);
  return bytes;
}

bool
load_saved (cpp_instance *pfile, const std::string &bytes)
{
  FILE *in = tmpfile ();
  fwrite (bytes.data (), 1, bytes.size (), in);
  rewind (in);
  bool ok = read_file_entries (pfile, in);
  fclose (in);
  return ok;
}

class saved_entries_test : public files_test
{
protected:
  ~saved_entries_test () override
  {
    // The entries read back are process-wide: leave none behind.
    load_saved (pfile, "");
  }
};

TEST_F (saved_entries_test, WrittenSortedWithZeroPadding)
{
  write ("main.c", "main\n");
  write ("a.h", "aaaa\n");
  write ("b.h", "\xEF\xBB\xBF"
                "bb\n");
  write ("unread.h", "");
  read_main ("main.c");
  ASSERT_TRUE (include ("a.h"));
  mark_file_once_only (pfile, pfile->buffers->file);
  pop ();
  ASSERT_TRUE (include ("b.h"));
  pop ();
  header_exists_p (pfile, "unread.h", 0, INCLUDE_PLAIN);
  header_exists_p (pfile, "missing.h", 0, INCLUDE_PLAIN);

  std::string bytes = saved_bytes (pfile);
  ASSERT_EQ (16u + 3 * 32, bytes.size ());
  uint64_t header[2];
  memcpy (header, bytes.data (), 16);
  EXPECT_EQ (3u, header[0]);
  EXPECT_EQ (1u, header[1]);

  saved_entry entries[3];
  memcpy (entries, bytes.data () + 16, sizeof entries);
  // Sizes and digests are of the converted text (no byte-order mark).
  struct expected
  {
    const char *text;
    bool once_only;
  } files[] = {{"main\n", false}, {"aaaa\n", true}, {"bb\n", false}};
  for (const expected &f : files)
    {
      unsigned char digest[16];
      md5_digest_buffer (f.text, strlen (f.text), digest);
      bool seen = false;
      for (const saved_entry &e : entries)
        if (e.size == strlen (f.text) && memcmp (e.digest, digest, 16) == 0)
          {
            seen = true;
            EXPECT_EQ (f.once_only, e.once_only != 0);
          }
      EXPECT_TRUE (seen) << f.text;
    }
  for (const saved_entry &e : entries)
    for (unsigned char b : e.padding)
      EXPECT_EQ (0, b);
  EXPECT_LT (memcmp (&entries[0], &entries[1], 32), 0);
  EXPECT_LT (memcmp (&entries[1], &entries[2], 32), 0);
}

TEST_F (saved_entries_test, ReadBackEntriesRefuseTheirFiles)
{
  write ("main.c", "");
  write ("a.h", "aaaa\n");
  write ("b.h", "bb\n");
  read_main ("main.c");
  ASSERT_TRUE (include ("a.h"));
  mark_file_once_only (pfile, pfile->buffers->file);
  pop ();
  ASSERT_TRUE (include ("b.h"));
  pop ();
  std::string bytes = saved_bytes (pfile);

  // A later run, where the files have other names.
  pop ();
  clear_file_cache (pfile);
  pfile->once_only_seen = false;
  ASSERT_TRUE (load_saved (pfile, bytes));
  write ("copy-of-a.h", "aaaa\n");
  write ("copy-of-b.h", "bb\n");
  write ("fresh.h", "cc\n");
  read_main ("main.c");
  EXPECT_FALSE (include ("copy-of-a.h"));
  ASSERT_TRUE (include ("copy-of-b.h"));
  pop ();
  EXPECT_FALSE (include ("copy-of-b.h", false, INCLUDE_IMPORT));
  ASSERT_TRUE (include ("fresh.h", false, INCLUDE_IMPORT));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (saved_entries_test, CountBeyondTheStreamIsNotTrusted)
{
  // A header that claims far more entries than the stream holds.
  std::string bytes (16 + 32, '\0');
  uint64_t header[2] = {(uint64_t) 1 << 40, 0};
  memcpy (&bytes[0], header, 16);
  EXPECT_FALSE (load_saved (pfile, bytes));
  EXPECT_FALSE (load_saved (pfile, std::string (7, '\0')));
  EXPECT_TRUE (load_saved (pfile, std::string (16, '\0')));
}

} // namespace
