// Fuzz target for the regular-expression engine: compiles an arbitrary
// pattern and runs it over an arbitrary subject through the POSIX and the
// counted interfaces, cross-checking their answers against each other.
//
// Input: byte 0 selects the mode.  Bit 7 clear: POSIX interface, bits 0-3
// are the compile flags and bits 4-5 the execute flags.  Bit 7 set: counted
// interface, bytes 1-3 give the syntax bits and byte 4 where the subject is
// split for the two-string calls.  The rest is the pattern, a NUL byte, and
// the subject.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "utility/regex.h"

namespace
{

[[noreturn]] void
disagree ()
{
  abort ();
}

void
run_posix (unsigned mode, const uint8_t *pattern, size_t pattern_size,
           const uint8_t *subject, size_t subject_size)
{
  // The POSIX calls take NUL-terminated texts.
  char *text = static_cast<char *> (malloc (pattern_size + 1));
  char *subj = static_cast<char *> (malloc (subject_size + 1));
  memcpy (text, pattern, pattern_size);
  text[pattern_size] = 0;
  memcpy (subj, subject, subject_size);
  subj[subject_size] = 0;
  regex_pattern re;
  memset (&re, 0, sizeof re);
  int code = posix_regex_compile (&re, text, static_cast<int> (mode & 15));
  if (code == 0)
    {
      regex_submatch m[12];
      memset (m, 0, sizeof m);
      int eflags = static_cast<int> ((mode >> 4) & 3);
      int found = posix_regex_execute (&re, subj, 12, m, eflags);
      // Without sub-matches the records are left alone.
      if (found == 0 && (mode & REGEX_COMPILE_NOSUB) == 0)
        {
          size_t len = strlen (subj);
          if (m[0].start < 0 || m[0].start > m[0].end
              || static_cast<size_t> (m[0].end) > len)
            disagree ();
          for (int i = 1; i < 12; ++i)
            {
              if ((m[i].start < 0) != (m[i].end < 0))
                disagree ();
              if (m[i].start >= 0
                  && (m[i].start > m[i].end
                      || static_cast<size_t> (m[i].end) > len))
                disagree ();
              if (static_cast<size_t> (i) > re.group_count && m[i].start != -1)
                disagree ();
            }
        }
      // Without registers the answer must be the same.
      if (posix_regex_execute (&re, subj, 0, nullptr, eflags) != found)
        disagree ();
    }
  char message[16];
  size_t need = posix_regex_error_text (code, &re, message, sizeof message);
  if (need == 0
      || strlen (message) + 1
           != (need < sizeof message ? need : sizeof message))
    disagree ();
  posix_regex_free (&re);
  free (text);
  free (subj);
}

void
run_counted (const uint8_t *head, const uint8_t *pattern, size_t pattern_size,
             const uint8_t *subject, size_t subject_size)
{
  unsigned long syntax = (static_cast<unsigned long> (head[1])
                          | static_cast<unsigned long> (head[2]) << 8
                          | static_cast<unsigned long> (head[3]) << 16)
                         & 0x2FFFFFul;
  unsigned long old = regex_set_syntax (syntax);
  regex_pattern re;
  memset (&re, 0, sizeof re);
  char fastmap[256];
  re.fastmap = fastmap;
  const char *error = regex_compile_pattern (
    reinterpret_cast<const char *> (pattern), pattern_size, &re);
  regex_set_syntax (old);
  if (error == nullptr)
    {
      const char *s = reinterpret_cast<const char *> (subject);
      int size = static_cast<int> (subject_size);
      regex_registers regs = {0, nullptr, nullptr};
      int found = regex_search (&re, s, size, 0, size, &regs);
      if (found >= 0)
        {
          if (regs.count < re.group_count + 2 || regs.starts[0] != found)
            disagree ();
          int length = regs.ends[0] - regs.starts[0];
          regex_registers again = {0, nullptr, nullptr};
          int at = regex_match (&re, s, size, found, &again);
          // The budget is per call, so only a definite answer is compared.
          if (at != -2 && at != length)
            disagree ();
          free (again.starts);
          free (again.ends);
        }
      // The same subject in two parts gives the same answer.
      int split = size ? head[4] % (size + 1) : 0;
      int two = regex_search_two (&re, s, split, s + split, size - split, 0,
                                  size, nullptr, size);
      if (found != -2 && two != -2 && two != found)
        disagree ();
      // Searching backward from the end finds a match when forward does.
      int back = regex_search (&re, s, size, size, -size, nullptr);
      if (found >= 0 && back == -1)
        disagree ();
      if (found == -1 && back >= 0)
        disagree ();
      free (regs.starts);
      free (regs.ends);
    }
  re.fastmap = nullptr;
  posix_regex_free (&re);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 5)
    return 0;
  unsigned mode = data[0];
  const uint8_t *rest = data + ((mode & 0x80) ? 5 : 1);
  size_t rest_size = size - ((mode & 0x80) ? 5 : 1);
  const uint8_t *nul
    = static_cast<const uint8_t *> (memchr (rest, 0, rest_size));
  size_t pattern_size = nul ? static_cast<size_t> (nul - rest) : rest_size;
  const uint8_t *subject = nul ? nul + 1 : rest + rest_size;
  size_t subject_size = rest_size - pattern_size - (nul ? 1 : 0);
  if (pattern_size > 4096 || subject_size > 4096)
    return 0;
  // A quarter of the default limits: hostile inputs still reach them, but
  // each one costs seconds rather than tens of seconds under sanitizers.
  int saved = regex_max_failures;
  regex_max_failures = 1000;
  if (mode & 0x80)
    run_counted (data, rest, pattern_size, subject, subject_size);
  else
    run_posix (mode, rest, pattern_size, subject, subject_size);
  regex_max_failures = saved;
  return 0;
}
