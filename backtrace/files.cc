// Finding the running program's executable file and the once-only
// initialisation of a backtrace state; the open and close helpers that
// every file access of the library goes through.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifdef __FreeBSD__
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

#include "backtrace/internal.h"

// Nonzero makes bt_ensure_ready try only the state's exe_path, skipping every /proc and sysctl
// candidate.
int bt_skip_system_exe_passes;

// Returns a new descriptor or -1. When DOES_NOT_EXIST is given, a file that is missing (ENOENT) or
// not readable (EACCES) only sets the flag to 1, so the caller can quietly try another path. Any
// other failure, and every failure when the pointer is null, is passed to ERROR_CALLBACK with
// errno.
int
bt_open_readonly (const char *path, bt_error_callback error_callback,
                  void *data, int *does_not_exist)
{
  if (does_not_exist != nullptr)
    *does_not_exist = 0;
  int fd = open (path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    {
      int err = errno;
      if (does_not_exist != nullptr && (err == ENOENT || err == EACCES))
        *does_not_exist = 1;
      else
        error_callback (data, path, err);
      return -1;
    }
  // Set once more, for systems whose open ignores O_CLOEXEC.
  fcntl (fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

// Returns 1 when close succeeds; otherwise reports errno under the name "close" and returns 0.
int
bt_close_fd (int descriptor, bt_error_callback error_callback, void *data)
{
  if (close (descriptor) < 0)
    {
      error_callback (data, "close", errno);
      return 0;
    }
  return 1;
}

#ifdef __FreeBSD__
// Queries sysctl on {CTL_KERN, A, B, C} twice, first for the length and then for the bytes. The
// bytes go into a page allocation one byte longer than that length, so a terminator always fits.
// Returns null when either query fails, the length is 0 or the allocation fails.
char *
bt_sysctl_path (bt_state *state, int a, int b, int c,
                bt_error_callback error_callback, void *data)
{
  int mib[4] = {CTL_KERN, a, b, c};
  size_t len = 0;
  if (sysctl (mib, 4, nullptr, &len, nullptr, 0) < 0 || len == 0)
    return nullptr;
  char *buf = static_cast<char *> (
    bt_page_alloc (state, len + 1, error_callback, data));
  if (buf == nullptr)
    return nullptr;
  size_t got = len;
  if (sysctl (mib, 4, buf, &got, nullptr, 0) < 0)
    {
      bt_page_free (state, buf, len + 1, error_callback, data);
      return nullptr;
    }
  // The second query may report fewer bytes than the first; the terminator goes after what was
  // written and never beyond the allocation.
  buf[got < len ? got : len] = '\0';
  return buf;
}
#else
// Only FreeBSD names the running program through sysctl.
char *
bt_sysctl_path (bt_state *, int, int, int, bt_error_callback, void *)
{
  return nullptr;
}
#endif

namespace
{

// Writes "/proc/PID/object/a.out" into BUF without the C library's
// formatting (which may allocate).
void
format_proc_object_path (char *buf, size_t size, long pid)
{
  char digits[24];
  int n = 0;
  unsigned long v = pid < 0 ? 0 : static_cast<unsigned long> (pid);
  // Digits come out least significant first, e.g. pid 4021 yields 1,2,0,4, and are copied back in
  // reverse below; each copy stops one byte short of SIZE so the terminator always fits.
  do
    {
      digits[n++] = static_cast<char> ('0' + v % 10);
      v /= 10;
    }
  while (v != 0 && n < static_cast<int> (sizeof digits));
  size_t pos = 0;
  const char *head = "/proc/";
  const char *tail = "/object/a.out";
  for (const char *p = head; *p != '\0' && pos + 1 < size; ++p)
    buf[pos++] = *p;
  while (n > 0 && pos + 1 < size)
    buf[pos++] = digits[--n];
  for (const char *p = tail; *p != '\0' && pos + 1 < size; ++p)
    buf[pos++] = *p;
  buf[pos] = '\0';
}

} // namespace

// Returns 1 once pc_to_line_fn is set, and 0 after any failure; init_failed makes a failure
// permanent, so later calls only report it. Otherwise candidate paths are tried pass by pass. The
// search stops at the first path that opens, or at the first open error other than a missing or
// unreadable file, and the opened descriptor goes to bt_elf_setup.
int
bt_ensure_ready (bt_state *state, bt_error_callback error_callback, void *data)
{
  if (bt_atomic_load (state, &state->init_failed))
    {
      error_callback (data, "failed to read executable information", -1);
      return 0;
    }
  if (bt_atomic_load (state, &state->pc_to_line_fn) != nullptr)
    return 1;

  int descriptor = -1;
  const char *filename = nullptr;
  bool failed = false;
  char pidbuf[64];
  for (int pass = 0; pass < 10 && descriptor < 0 && !failed; ++pass)
    {
      const char *candidate = nullptr;
      switch (pass)
        {
        case 0:
          candidate = state->exe_path;
          break;
        case 3:
          candidate = bt_skip_system_exe_passes ? nullptr : "/proc/self/exe";
          break;
        case 4:
          candidate
            = bt_skip_system_exe_passes ? nullptr : "/proc/curproc/file";
          break;
        case 5:
          if (!bt_skip_system_exe_passes)
            {
              format_proc_object_path (pidbuf, sizeof pidbuf,
                                       static_cast<long> (getpid ()));
              candidate = pidbuf;
            }
          break;
        case 6:
          if (!bt_skip_system_exe_passes)
            candidate = bt_sysctl_path (state, 7, -1, 12, error_callback, data);
          break;
        case 7:
          if (!bt_skip_system_exe_passes)
            candidate
              = bt_sysctl_path (state, 14, 12, -1, error_callback, data);
          break;
        default:
          break;
        }
      // Passes with no candidate, such as a null exe_path, a skipped system pass or a null sysctl
      // result, move straight on.
      if (candidate == nullptr)
        continue;
      int does_not_exist;
      descriptor
        = bt_open_readonly (candidate, error_callback, data, &does_not_exist);
      if (descriptor < 0)
        {
          if (!does_not_exist)
            failed = true;
          continue;
        }
      filename = candidate;
      // The /proc/PID name lives on this stack frame; keep a copy for the
      // state's lifetime.
      if (candidate == pidbuf)
        {
          size_t len = strlen (pidbuf) + 1;
          char *copy = static_cast<char *> (
            bt_page_alloc (state, len, error_callback, data));
          if (copy == nullptr)
            {
              bt_close_fd (descriptor, error_callback, data);
              descriptor = -1;
              failed = true;
              continue;
            }
          memcpy (copy, pidbuf, len);
          filename = copy;
        }
    }

  // Every candidate was missing or unreadable: report ENOENT against a configured exe_path,
  // otherwise a plain message with error number 0.
  if (descriptor < 0 && !failed)
    {
      if (state->exe_path != nullptr)
        error_callback (data, state->exe_path, ENOENT);
      else
        error_callback (data, "libtrevon could not find executable to open", 0);
      failed = true;
    }
  if (!failed)
    {
      // Only a successful setup publishes its resolver; every other path falls through and marks
      // the state as failed.
      bt_resolver_fn resolver = nullptr;
      if (bt_elf_setup (state, filename, descriptor, error_callback, data,
                        &resolver))
        {
          bt_atomic_store (state, &state->pc_to_line_fn, resolver);
          return 1;
        }
    }
  bt_atomic_store (state, &state->init_failed, 1);
  return 0;
}
