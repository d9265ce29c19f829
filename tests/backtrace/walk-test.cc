// Tests of the stack walk and the state's initialisation in this very test
// program, which is built with DWARF information: frames in call order with
// files and lines, inlined calls, skip counts, stopping early, and the
// error callback's texts when the executable cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backtrace/internal.h"

namespace
{

// One frame as the callbacks deliver it; a null file or function is stored as an empty string, so
// the tests can compare plain std::string values.
struct Frame
{
  uintptr_t pc;
  std::string file;
  int line;
  std::string function;
};

// Gathers frames and errors through the library's C callbacks; the data pointer passed with
// Collector::frame or Collector::error must point at a Collector.
struct Collector
{
  std::vector<Frame> frames;
  std::vector<std::pair<std::string, int>> errors;
  int stop_at = 0; // return 1 from this frame number (1-based), 0 never

  // Appends the frame, then returns 1 to ask the walk to stop once the count reaches stop_at; with
  // stop_at 3 the first three calls return 0, 0, 1, and SkipAndStop expects the walk to pass that
  // 1 back.
  static int
  frame (void *data, uintptr_t pc, const char *file, int line,
         const char *function)
  {
    Collector *c = static_cast<Collector *> (data);
    c->frames.push_back (
      {pc, file ? file : "", line, function ? function : ""});
    // The cast is needed because size() is unsigned; with stop_at 0 the first test fails, so every
    // frame returns 0 and the walk runs to the end.
    return c->stop_at != 0 && static_cast<int> (c->frames.size ()) == c->stop_at
             ? 1
             : 0;
  }
  // Records each report in order; the init tests compare the whole list, so both the count and the
  // order of reports matter.
  static void
  error (void *data, const char *msg, int errnum)
  {
    static_cast<Collector *> (data)->errors.emplace_back (msg, errnum);
  }
  // Index of the first frame at or after FROM whose function contains NAME.
  int
  find (const char *name, size_t from = 0) const
  {
    // Linear scan that returns -1 when no function name from FROM onward contains NAME; a
    // substring match also finds decorated names.
    for (size_t i = from; i < frames.size (); ++i)
      if (frames[i].function.find (name) != std::string::npos)
        return static_cast<int> (i);
    return -1;
  }
};

// The function-local static creates the state once, on the first call, and every later call
// returns that same pointer, so the tests below share one state and whatever it has read.
bt_state *
shared_state ()
{
  static bt_state *state
    = bt_create_state (nullptr, 0, Collector::error, nullptr);
  return state;
}

// Set by bt_walk_level_three to the line of its bt_full_backtrace call, so the first test can
// require frame 0 to report exactly that line.
int walk_line;

} // namespace

// noinline and extern "C" keep each level a real frame under an unmangled name that the tests
// compare as is; the empty asm with a memory clobber after the call leaves work after it, so the
// call is not turned into a jump and the frame stays on the stack.
extern "C" __attribute__ ((noinline)) int
bt_walk_level_three (Collector *c, int skip)
{
  // The call must stay on the line whose number is recorded.
  // clang-format off
  int r = (walk_line = __LINE__, bt_full_backtrace(shared_state(), skip, Collector::frame, Collector::error, c));
  // clang-format on
  __asm__ volatile("" ::: "memory");
  return r;
}

extern "C" __attribute__ ((noinline)) int
bt_walk_level_two (Collector *c, int skip)
{
  int r = bt_walk_level_three (c, skip);
  __asm__ volatile("" ::: "memory");
  return r;
}

extern "C" __attribute__ ((noinline)) int
bt_walk_level_one (Collector *c, int skip)
{
  // With skip 2 the walk drops level three and level two, so the first frame delivered is this
  // one.
  int r = bt_walk_level_two (c, skip);
  __asm__ volatile("" ::: "memory");
  return r;
}

// always_inline leaves this without a frame of its own: the walk can only report it from the
// inline records in the DWARF, with the same pc as the function it was inlined into.
static inline __attribute__ ((always_inline)) int
bt_walk_inlined_inner (Collector *c)
{
  return bt_full_backtrace (shared_state (), 0, Collector::frame,
                            Collector::error, c);
}

static inline __attribute__ ((always_inline)) int
bt_walk_inlined_outer (Collector *c)
{
  int r = bt_walk_inlined_inner (c);
  __asm__ volatile("" ::: "memory");
  return r;
}

// The single real frame that holds both inlined calls.
extern "C" __attribute__ ((noinline)) int
bt_walk_with_inlines (Collector *c)
{
  int r = bt_walk_inlined_outer (c);
  __asm__ volatile("" ::: "memory");
  return r;
}

// Target of the symbol lookup; being a noinline extern "C" function gives it its own symbol whose
// address the test compares with the reported value.
extern "C" __attribute__ ((noinline)) void
bt_symbol_target (void)
{
  __asm__ volatile("");
}

namespace
{

bool
ends_with (const std::string &s, const std::string &tail)
{
  // Checking the sizes first keeps s.size () - tail.size () from wrapping when tail is the longer
  // string.
  return s.size () >= tail.size ()
         && s.compare (s.size () - tail.size (), tail.size (), tail) == 0;
}

TEST (BacktraceWalk, FramesInCallOrderWithFilesAndLines)
{
  Collector c;
  ASSERT_NE (shared_state (), nullptr);
  EXPECT_EQ (bt_walk_level_one (&c, 0), 0);
  // At least the three levels plus the test body that called them.
  ASSERT_GE (c.frames.size (), 4u);
  EXPECT_EQ (c.frames[0].function, "bt_walk_level_three");
  EXPECT_TRUE (ends_with (c.frames[0].file, "walk-test.cc"))
    << c.frames[0].file;
  // Frame 0 is level three itself, so none of the library's own frames are delivered, and its line
  // is the call into the walk.
  EXPECT_EQ (c.frames[0].line, walk_line);
  EXPECT_EQ (c.frames[1].function, "bt_walk_level_two");
  EXPECT_EQ (c.frames[2].function, "bt_walk_level_one");
  EXPECT_TRUE (ends_with (c.frames[2].file, "walk-test.cc"));
  // Level one's call to level two sits on a later line of this file than walk_line, so its line
  // must be greater.
  EXPECT_GT (c.frames[2].line, walk_line);
  // Only reports with a negative errnum are allowed here; any report with zero or a positive
  // errnum fails the test.
  for (const auto &e : c.errors)
    EXPECT_LT (e.second, 0) << e.first;
}

TEST (BacktraceWalk, SkipAndStop)
{
  Collector all;
  bt_walk_level_one (&all, 0);
  size_t total = all.frames.size ();
  ASSERT_GE (total, 4u);

  Collector skipped;
  bt_walk_level_one (&skipped, 2);
  // Skipping removes exactly two frames from the full count.
  ASSERT_EQ (skipped.frames.size (), total - 2);
  EXPECT_EQ (skipped.frames[0].function, "bt_walk_level_one");

  Collector none;
  // A skip beyond the stack depth delivers nothing and still returns 0.
  EXPECT_EQ (bt_walk_level_one (&none, 100000), 0);
  EXPECT_TRUE (none.frames.empty ());

  Collector stopped;
  stopped.stop_at = 3;
  // The 1 returned by the third frame callback becomes the walk's result, and no further frames
  // are delivered.
  EXPECT_EQ (bt_walk_level_one (&stopped, 0), 1);
  EXPECT_EQ (stopped.frames.size (), 3u);
}

TEST (BacktraceWalk, InlinedCallsInnermostFirst)
{
  Collector c;
  bt_walk_with_inlines (&c);
  int inner = c.find ("bt_walk_inlined_inner");
  ASSERT_GE (inner, 0);
  // Guards the indexes inner + 1 and inner + 2 used below.
  ASSERT_LT (static_cast<size_t> (inner + 2), c.frames.size ());
  EXPECT_NE (c.frames[inner + 1].function.find ("bt_walk_inlined_outer"),
             std::string::npos);
  EXPECT_EQ (c.frames[inner + 2].function, "bt_walk_with_inlines");
  // Inlined frames share the pc of the physical frame that holds them.
  EXPECT_EQ (c.frames[inner].pc, c.frames[inner + 1].pc);
  EXPECT_EQ (c.frames[inner].pc, c.frames[inner + 2].pc);
  for (int i = inner; i <= inner + 2; ++i)
    {
      EXPECT_TRUE (ends_with (c.frames[i].file, "walk-test.cc"))
        << c.frames[i].file;
      EXPECT_GT (c.frames[i].line, 0);
    }
  // Stopping at the innermost inlined frame hides the outer ones.
  Collector stopped;
  // stop_at counts from 1, so inner + 1 stops on the innermost inlined frame at index inner, and
  // the outer and enclosing frames are never delivered.
  stopped.stop_at = inner + 1;
  EXPECT_EQ (bt_walk_with_inlines (&stopped), 1);
  EXPECT_EQ (stopped.frames.size (), static_cast<size_t> (inner + 1));
}

TEST (BacktraceWalk, ThreadedStateWalksToo)
{
  Collector c;
  bt_state *state = bt_create_state (nullptr, 1, Collector::error, &c);
  ASSERT_NE (state, nullptr);
  // Entry address plus 1 still lies inside bt_walk_level_two, so one frame naming it is expected.
  uintptr_t pc = reinterpret_cast<uintptr_t> (&bt_walk_level_two) + 1;
  bt_resolve_pc (state, pc, Collector::frame, Collector::error, &c);
  ASSERT_EQ (c.frames.size (), 1u);
  EXPECT_EQ (c.frames[0].function, "bt_walk_level_two");
}

// Keeps the arguments of the most recent symbol callback and counts the calls; a null name is
// stored as an empty string.
struct SymbolHit
{
  std::string name;
  uintptr_t value = 0, size = 0;
  int calls = 0;
  static void
  cb (void *data, uintptr_t, const char *name, uintptr_t value, uintptr_t size)
  {
    SymbolHit *h = static_cast<SymbolHit *> (data);
    h->name = name ? name : "";
    h->value = value;
    h->size = size;
    ++h->calls;
  }
};

TEST (BacktraceWalk, SymbolLookupInThisProgram)
{
  SymbolHit hit;
  uintptr_t fn = reinterpret_cast<uintptr_t> (&bt_symbol_target);
  EXPECT_EQ (
    bt_lookup_symbol (shared_state (), fn, SymbolHit::cb, nullptr, &hit), 1);
  EXPECT_EQ (hit.calls, 1);
  EXPECT_EQ (hit.name, "bt_symbol_target");
  EXPECT_EQ (hit.value, fn);
  EXPECT_GT (hit.size, 0u);
  // An address inside no symbol.
  SymbolHit none;
  // Address 1 lies in no symbol: the callback still runs once, with no name and value 0.
  bt_lookup_symbol (shared_state (), 1, SymbolHit::cb, nullptr, &none);
  EXPECT_EQ (none.calls, 1);
  EXPECT_EQ (none.name, "");
  EXPECT_EQ (none.value, 0u);
}

// A temporary file removed at the end of the test.
struct TempFile
{
  std::string path;
  explicit TempFile (const std::string &contents)
  {
    char name[] = "/tmp/bt-test-XXXXXX";
    int fd = mkstemp (name);
    path = name;
    if (fd >= 0)
      {
        // When the write fails the path is cleared.
        if (write (fd, contents.data (), contents.size ()) < 0)
          path.clear ();
        close (fd);
      }
  }
  // The destructor runs even when an ASSERT leaves the test early, so the file is removed either
  // way.
  ~TempFile () { unlink (path.c_str ()); }
};

// Resolves one address of this program through a new state made for PATH.
Collector
resolve_with (const char *path, int times = 1)
{
  // TIMES repeats the resolve on one state, so a test can see which errors are reported again on a
  // later call; each call must still return 0 even when nothing is resolved.
  Collector c;
  bt_state *state = bt_create_state (path, 0, Collector::error, &c);
  uintptr_t pc = reinterpret_cast<uintptr_t> (&bt_walk_level_two) + 1;
  for (int i = 0; i < times; ++i)
    EXPECT_EQ (
      bt_resolve_pc (state, pc, Collector::frame, Collector::error, &c), 0);
  return c;
}

// Sets bt_skip_system_exe_passes for the life of the object and restores 0 on destruction, even
// when the test fails partway.
struct SkipSystemPasses
{
  SkipSystemPasses () { bt_skip_system_exe_passes = 1; }
  ~SkipSystemPasses () { bt_skip_system_exe_passes = 0; }
};

using ErrorList = std::vector<std::pair<std::string, int>>;

TEST (BacktraceInit, NonElfExecutable)
{
  TempFile text (std::string (200, 'x'));
  // The first resolve reports the file as not ELF with errnum 0; the second call on the same state
  // reports only the general failure, with -1.
  Collector c = resolve_with (text.path.c_str (), 2);
  EXPECT_TRUE (c.frames.empty ());
  EXPECT_EQ (c.errors,
             (ErrorList{{"executable file is not ELF", 0},
                        {"failed to read executable information", -1}}));
  TempFile tiny ("abc");
  Collector t = resolve_with (tiny.path.c_str ());
  // A three-byte file gets the same not-ELF report, once.
  EXPECT_EQ (t.errors, (ErrorList{{"executable file is not ELF", 0}}));
}

TEST (BacktraceInit, MissingExecutableFallsBackToTheSystem)
{
  Collector c;
  bt_state *state
    = bt_create_state ("/nonexistent/bt-test-program", 0, Collector::error, &c);
  uintptr_t pc = reinterpret_cast<uintptr_t> (&bt_walk_level_two) + 1;
  // A missing named executable still yields the frame, and any reports carry only negative
  // errnums.
  bt_resolve_pc (state, pc, Collector::frame, Collector::error, &c);
  ASSERT_EQ (c.frames.size (), 1u);
  EXPECT_EQ (c.frames[0].function, "bt_walk_level_two");
  for (const auto &e : c.errors)
    EXPECT_LT (e.second, 0) << e.first;
}

TEST (BacktraceInit, NothingToOpen)
{
  SkipSystemPasses skip;
  Collector c = resolve_with ("/nonexistent/bt-test-program", 2);
  EXPECT_TRUE (c.frames.empty ());
  // With the system passes skipped, the missing path is reported with ENOENT on the first call and
  // with the general failure on the second.
  EXPECT_EQ (c.errors,
             (ErrorList{{"/nonexistent/bt-test-program", ENOENT},
                        {"failed to read executable information", -1}}));
  Collector n = resolve_with (nullptr);
  EXPECT_EQ (n.errors,
             (ErrorList{{"libtrevon could not find executable to open", 0}}));
  // A later state tries again from the start.
  Collector again = resolve_with ("/proc/self/exe");
  EXPECT_EQ (again.frames.size (), 1u);
}

TEST (BacktraceInit, UnreadableExecutable)
{
  // A directory opens but cannot be mapped.
  char dir[] = "/tmp/bt-test-dir-XXXXXX";
  ASSERT_NE (mkdtemp (dir), nullptr);
  Collector c = resolve_with (dir);
  // The directory is removed right after the resolve; only the reports and the frames are checked
  // afterwards.
  rmdir (dir);
  ASSERT_FALSE (c.errors.empty ());
  EXPECT_TRUE (c.frames.empty ());

  // A file without read permission is skipped silently (not for root).
  if (geteuid () != 0)
    {
      TempFile locked (std::string (200, 'x'));
      chmod (locked.path.c_str (), 0);
      // The unreadable file is passed over without failing the resolve, and the frame is still
      // found.
      Collector l = resolve_with (locked.path.c_str ());
      EXPECT_EQ (l.frames.size (), 1u);
    }
}

TEST (BacktraceInit, OpenFailureOtherThanMissingStopsThePasses)
{
  struct rlimit old;
  ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &old), 0);
  // dup returns the lowest free descriptor; with the soft limit set to it, every later open fails
  // with EMFILE. For example, with descriptors 0 to 4 in use, probe is 5, the limit becomes 5 and
  // the next open fails.
  int probe = dup (0);
  ASSERT_GE (probe, 0);
  close (probe);
  struct rlimit low = old;
  low.rlim_cur = static_cast<rlim_t> (probe); // every descriptor is taken
  ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &low), 0);
  Collector c;
  bt_state *state = bt_create_state ("/proc/self/exe", 0, Collector::error, &c);
  uintptr_t pc = reinterpret_cast<uintptr_t> (&bt_walk_level_two) + 1;
  int r = bt_resolve_pc (state, pc, Collector::frame, Collector::error, &c);
  // Restored before the checks, so that a failed check does not leave the rest of the run without
  // descriptors.
  setrlimit (RLIMIT_NOFILE, &old);
  EXPECT_EQ (r, 0);
  EXPECT_TRUE (c.frames.empty ());
  // Exactly one report: after EMFILE no other pass is tried.
  EXPECT_EQ (c.errors, (ErrorList{{"/proc/self/exe", EMFILE}}));
}

TEST (BacktraceInit, OpenReadonlyReports)
{
  Collector c;
  int flag = 7;
  EXPECT_EQ (bt_open_readonly ("/nonexistent/x", Collector::error, &c, &flag),
             -1);
  // With a flag pointer, a missing file sets the flag to 1 and reports nothing; without one, the
  // ENOENT is reported through the error callback.
  EXPECT_EQ (flag, 1);
  EXPECT_TRUE (c.errors.empty ());
  EXPECT_EQ (bt_open_readonly ("/nonexistent/x", Collector::error, &c, nullptr),
             -1);
  EXPECT_EQ (c.errors, (ErrorList{{"/nonexistent/x", ENOENT}}));
  int fd = bt_open_readonly ("/proc/self/exe", Collector::error, &c, &flag);
  ASSERT_GE (fd, 0);
  EXPECT_EQ (flag, 0);
  // A successful open clears the flag and sets close-on-exec on the descriptor.
  EXPECT_EQ (fcntl (fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ (bt_close_fd (fd, Collector::error, &c), 1);
  c.errors.clear ();
  // Closing the same descriptor again returns 0 and reports "close" with EBADF.
  EXPECT_EQ (bt_close_fd (fd, Collector::error, &c), 0);
  EXPECT_EQ (c.errors, (ErrorList{{"close", EBADF}}));
}

} // namespace
