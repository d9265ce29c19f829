// Saving the dependency list and restoring it: the saved layout, the round
// trip through files, memory and pipes, and every kind of short or corrupt
// data, which must be refused without reading or allocating past it.

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "deps-support.h"

namespace
{

std::string
u64 (uint64_t v)
{
  return std::string ((const char *) &v, sizeof v);
}

std::string
entry (const std::string &name)
{
  return u64 (name.size ()) + name;
}

std::string
saved (const deps_record *record)
{
  std::string bytes;
  FILE *f = tmpfile ();
  EXPECT_NE (f, nullptr);
  EXPECT_EQ (deps_save (record, f), 0);
  long size = ftell (f);
  rewind (f);
  bytes.resize ((size_t) size);
  EXPECT_EQ (fread (&bytes[0], 1, bytes.size (), f), bytes.size ());
  fclose (f);
  return bytes;
}

// The streams a restore may read from: memory and a file can be measured,
// a pipe cannot.
enum source_kind
{
  MEMORY,
  TEMP_FILE,
  PIPE
};
const source_kind all_sources[] = {MEMORY, TEMP_FILE, PIPE};
const char *const source_names[] = {"memory", "file", "pipe"};

FILE *
open_source (const std::string &bytes, source_kind kind)
{
  if (kind == MEMORY && !bytes.empty ())
    return fmemopen (const_cast<char *> (bytes.data ()), bytes.size (), "r");
  if (kind == PIPE)
    {
      int fds[2];
      if (pipe (fds) != 0 || bytes.size () > 60000)
        return nullptr;
      if (write (fds[1], bytes.data (), bytes.size ())
          != (ssize_t) bytes.size ())
        return nullptr;
      close (fds[1]);
      return fdopen (fds[0], "r");
    }
  FILE *f = tmpfile ();
  if (f != nullptr)
    {
      fwrite (bytes.data (), 1, bytes.size (), f);
      rewind (f);
    }
  return f;
}

int
restore (const std::string &bytes, source_kind kind, deps_record *record,
         const char *self)
{
  FILE *f = open_source (bytes, kind);
  if (f == nullptr)
    {
      ADD_FAILURE () << "cannot open a " << source_names[kind];
      return -2;
    }
  int result = deps_restore (record, f, self);
  fclose (f);
  return result;
}

TEST (SavedDeps, LayoutAndRoundTrip)
{
  deps_ptr d = new_deps ();
  const std::vector<std::string> names
    = {"main.c", "a b.h", "dir/x$.h", "caf\xC3\xA9.h", "main.c.h"};
  for (const std::string &n : names)
    deps_add_dep (d.get (), n.c_str ());
  const std::string bytes = saved (d.get ());
  std::string expected = u64 (names.size ());
  for (const std::string &n : names)
    expected += entry (n);
  EXPECT_EQ (bytes, expected);

  for (source_kind kind : all_sources)
    {
      SCOPED_TRACE (source_names[kind]);
      // The own name is left out.
      deps_ptr r = new_deps ();
      EXPECT_EQ (restore (bytes, kind, r.get (), "main.c"), 0);
      EXPECT_EQ (dep_names (r.get ()),
                 std::vector<std::string> (names.begin () + 1, names.end ()));
      // Saving the restored list and restoring that gives the same list.
      deps_ptr again = new_deps ();
      EXPECT_EQ (restore (saved (r.get ()), kind, again.get (), "none"), 0);
      EXPECT_EQ (dep_names (again.get ()), dep_names (r.get ()));
      // Without an own name nothing is added, but the data is read whole.
      deps_ptr none = new_deps ();
      EXPECT_EQ (restore (bytes, kind, none.get (), nullptr), 0);
      EXPECT_EQ (none->deps.count, 0u);
      // An empty list.
      deps_ptr empty = new_deps ();
      EXPECT_EQ (restore (saved (empty.get ()), kind, empty.get (), "x"), 0);
      EXPECT_EQ (empty->deps.count, 0u);
    }
  EXPECT_EQ (saved (nullptr), u64 (0));
}

TEST (SavedDeps, ReadsFromTheCurrentPositionAndStopsAfterTheList)
{
  deps_ptr d = new_deps ();
  deps_add_dep (d.get (), "one.h");
  deps_add_dep (d.get (), "two.h");
  const std::string list = saved (d.get ());
  const std::string bytes = "HEADER" + list + "TRAILER";
  FILE *f = open_source (bytes, TEMP_FILE);
  ASSERT_NE (f, nullptr);
  ASSERT_EQ (fseek (f, 6, SEEK_SET), 0);
  deps_ptr r = new_deps ();
  EXPECT_EQ (deps_restore (r.get (), f, "self"), 0);
  EXPECT_EQ (ftell (f), (long) (6 + list.size ()));
  char rest[8] = {};
  EXPECT_EQ (fread (rest, 1, 7, f), 7u);
  EXPECT_STREQ (rest, "TRAILER");
  fclose (f);
  EXPECT_EQ (dep_names (r.get ()),
             (std::vector<std::string>{"one.h", "two.h"}));
}

TEST (SavedDeps, RestoredNamesFollowTheRecordRules)
{
  recording_instance ri;
  deps_ptr r = new_deps ();
  deps_report_to (r.get (), ri.pfile);
  deps_add_vpath (r.get (), "src");
  const std::string bytes
    = u64 (3) + entry ("src/a.h") + entry ("bad\nname.h") + entry ("./b.h");
  EXPECT_EQ (restore (bytes, MEMORY, r.get (), "self"), 0);
  EXPECT_EQ (dep_names (r.get ()), (std::vector<std::string>{"a.h", "b.h"}));
  ASSERT_EQ (ri.messages.size (), 1u);
  EXPECT_NE (ri.messages[0].find ("dependency name \"bad\\nname.h\""),
             std::string::npos);
}

TEST (SavedDeps, EveryShortListIsRefused)
{
  deps_ptr d = new_deps ();
  for (const char *n : {"first.h", "s.h", "third/name.h"})
    deps_add_dep (d.get (), n);
  const std::string bytes = saved (d.get ());
  for (source_kind kind : all_sources)
    for (size_t cut = 0; cut < bytes.size (); cut++)
      {
        deps_ptr r = new_deps ();
        EXPECT_EQ (restore (bytes.substr (0, cut), kind, r.get (), "self"), -1)
          << source_names[kind] << " cut at " << cut;
      }
}

TEST (SavedDeps, CorruptCountsAndLengthsAreRefused)
{
  // The lengths claimed here would need exabytes: a reader that allocated
  // or read by the claim instead of by the bytes there would run out of
  // memory and end the test program.
  const uint64_t huge = (uint64_t) 1 << 62;
  static const struct
  {
    const char *what;
    std::string bytes;
  } cases[] = {
    {"huge count", u64 (huge) + entry ("a.h")},
    {"largest count", u64 (UINT64_MAX) + entry ("a.h")},
    {"count beyond the entries", u64 (3) + entry ("a.h") + entry ("b.h")},
    {"huge length", u64 (1) + u64 (huge) + "abc"},
    {"largest length", u64 (1) + u64 (UINT64_MAX) + "abc"},
    {"length just past the end", u64 (1) + u64 (4) + "abc"},
    {"empty name", u64 (2) + entry ("a.h") + u64 (0)},
    {"name with a NUL", u64 (1) + entry (std::string ("a\0b", 3))},
    {"short count", std::string ("\1\0\0", 3)},
    {"short length", u64 (1) + std::string ("\3\0", 2)},
  };
  for (const auto &c : cases)
    for (source_kind kind : all_sources)
      {
        deps_ptr r = new_deps ();
        EXPECT_EQ (restore (c.bytes, kind, r.get (), "self"), -1)
          << c.what << " from " << source_names[kind];
      }
}

TEST (SavedDeps, LongNamesFromAPipe)
{
  // A name far longer than the restore buffer's first size; the whole list
  // still fits in the pipe.
  std::string name (50000, 'n');
  deps_ptr d = new_deps ();
  deps_add_dep (d.get (), name.c_str ());
  deps_add_dep (d.get (), "x.h");
  for (source_kind kind : all_sources)
    {
      deps_ptr r = new_deps ();
      EXPECT_EQ (restore (saved (d.get ()), kind, r.get (), "self"), 0);
      EXPECT_EQ (dep_names (r.get ()), (std::vector<std::string>{name, "x.h"}));
    }
}

#ifdef __GLIBC__
// A stream that takes LIMIT bytes and then refuses every write.
struct limited_sink
{
  size_t limit;
  size_t written;
};

ssize_t
limited_write (void *cookie, const char *, size_t size)
{
  limited_sink *sink = (limited_sink *) cookie;
  if (sink->written + size > sink->limit)
    size = sink->limit - sink->written;
  sink->written += size;
  return (ssize_t) size; // 0 reports the failure
}
#endif

TEST (SavedDeps, SaveReportsAFailedWrite)
{
  deps_ptr d = new_deps ();
  deps_add_dep (d.get (), "first.h");
  deps_add_dep (d.get (), "second.h");

  FILE *read_only = fopen ("/dev/null", "r");
  ASSERT_NE (read_only, nullptr);
  EXPECT_EQ (deps_save (d.get (), read_only), -1);
  fclose (read_only);

#ifdef __GLIBC__
  const size_t full = saved (d.get ()).size ();
  for (size_t limit = 0; limit <= full; limit++)
    {
      limited_sink sink = {limit, 0};
      cookie_io_functions_t io = {nullptr, limited_write, nullptr, nullptr};
      FILE *f = fopencookie (&sink, "w", io);
      ASSERT_NE (f, nullptr);
      setvbuf (f, nullptr, _IONBF, 0);
      EXPECT_EQ (deps_save (d.get (), f), limit == full ? 0 : -1) << limit;
      fclose (f);
    }
#endif
}

} // namespace
