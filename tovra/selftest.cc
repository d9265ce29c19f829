// Built-in self-test support (see selftest.h).
#include "tovra/selftest.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "tovra/input.h"
#include "tovra/pretty-print.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/strings.h"
#include "utility/temp-file.h"

namespace selftest
{

// Counts every passing check since the process started; record_pass is its only writer, and
// selftest_timer::report prints the running total.
int selftest_pass_count;
// The directory that locate_file prefixes to names; while it is null, locate_file fails and the
// framework tests skip the data-file check.
const char *path_to_selftest_files;

void
record_pass (const selftest_location &, const char *)
{
  selftest_pass_count++;
}

// The message text is written before the failing call, so stderr shows the test's location even
// though the process then ends.
void
fail (const selftest_location &loc, const char *message)
{
  fprintf (stderr, "%s:%i: %s: FAIL: %s\n", loc.m_file, loc.m_line,
           loc.m_function, message);
  assertion_failed ("tovra/selftest.cc", 47, "fail");
}

void
fail_formatted (const selftest_location &loc, const char *format, ...)
{
  fprintf (stderr, "%s:%i: %s: FAIL: ", loc.m_file, loc.m_line, loc.m_function);
  va_list ap;
  va_start (ap, format);
  vfprintf (stderr, format, ap);
  va_end (ap);
  fputc ('\n', stderr);
  assertion_failed ("tovra/selftest.cc", 63, "fail_formatted");
}

// The later branches rely on fail_formatted never returning: a mismatch never falls through to the
// null cases. Two null values count as a failure, not as equal.
void
assert_streq (const selftest_location &loc, const char *desc_val1,
              const char *desc_val2, const char *val1, const char *val2)
{
  if (val1 && val2)
    {
      if (strcmp (val1, val2) == 0)
        {
          record_pass (loc, "ASSERT_STREQ");
          return;
        }
      fail_formatted (loc,
                      "ASSERT_STREQ (%s, %s)\n val1=\"%s\"\n val2=\"%s\"\n",
                      desc_val1, desc_val2, val1, val2);
    }
  if (val1)
    fail_formatted (loc, "ASSERT_STREQ (%s, %s) val1=\"%s\" val2=NULL",
                    desc_val1, desc_val2, val1);
  if (val2)
    fail_formatted (loc, "ASSERT_STREQ (%s, %s) val1=NULL val2=\"%s\"",
                    desc_val1, desc_val2, val2);
  fail_formatted (loc, "ASSERT_STREQ (%s, %s) val1=NULL val2=NULL", desc_val1,
                  desc_val2);
}

void
assert_str_contains (const selftest_location &loc, const char *desc_haystack,
                     const char *desc_needle, const char *haystack,
                     const char *needle)
{
  // Each null check must come before strstr, which cannot take null; fail_formatted not returning
  // keeps it from being reached. An empty needle always passes, since strstr finds it at the
  // start.
  if (haystack == nullptr)
    fail_formatted (loc, "ASSERT_STR_CONTAINS (%s, %s) haystack=NULL",
                    desc_haystack, desc_needle);
  if (needle == nullptr)
    fail_formatted (loc,
                    "ASSERT_STR_CONTAINS (%s, %s) haystack=\"%s\" needle=NULL",
                    desc_haystack, desc_needle, haystack);
  if (strstr (haystack, needle) == nullptr)
    fail_formatted (
      loc, "ASSERT_STR_CONTAINS (%s, %s) haystack=\"%s\" needle=\"%s\"",
      desc_haystack, desc_needle, haystack, needle);
  record_pass (loc, "ASSERT_STR_CONTAINS");
}

void
assert_str_startswith (const selftest_location &loc, const char *desc_str,
                       const char *desc_prefix, const char *str,
                       const char *prefix)
{
  if (str == nullptr)
    fail_formatted (loc, "ASSERT_STR_STARTSWITH (%s, %s) str=NULL", desc_str,
                    desc_prefix);
  if (prefix == nullptr)
    fail_formatted (loc,
                    "ASSERT_STR_STARTSWITH (%s, %s) str=\"%s\" prefix=NULL",
                    desc_str, desc_prefix, str);
  // An empty prefix compares zero bytes, so it always passes.
  if (strncmp (str, prefix, strlen (prefix)) != 0)
    fail_formatted (loc,
                    "ASSERT_STR_STARTSWITH (%s, %s) str=\"%s\" prefix=\"%s\"",
                    desc_str, desc_prefix, str, prefix);
  record_pass (loc, "ASSERT_STR_STARTSWITH");
}

named_temp_file::named_temp_file (const char *suffix, file_cache *cache)
    : m_filename (create_temp_file (suffix)), m_file_cache (cache)
{
  if (m_filename == nullptr)
    fail (selftest_location ("tovra/selftest.cc", 168, "named_temp_file"),
          "ASSERT_NE (m_filename, NULL)");
}

// The object owns the name. Evicting from the cache after unlinking keeps a cache from still
// holding the contents of a file that is gone.
named_temp_file::~named_temp_file ()
{
  unlink (m_filename);
  if (m_file_cache)
    m_file_cache->forcibly_evict_file (m_filename);
  free (m_filename);
}

content_temp_file::content_temp_file (const selftest_location &loc,
                                      const char *suffix, const char *content,
                                      file_cache *cache)
    : named_temp_file (suffix, cache)
{
  FILE *out = fopen (get_filename (), "w");
  if (out == nullptr)
    fail_formatted (loc, "unable to open tempfile: %s", get_filename ());
  // fputs stops at the first NUL in CONTENT; the constructor that takes a length is for content
  // that holds NULs.
  fputs (content, out);
  fclose (out);
}

content_temp_file::content_temp_file (const selftest_location &loc,
                                      const char *suffix, const char *content,
                                      size_t length)
    : named_temp_file (suffix, nullptr)
{
  FILE *out = fopen (get_filename (), "w");
  if (out == nullptr)
    fail_formatted (loc, "unable to open tempfile: %s", get_filename ());
  // Writes exactly LENGTH bytes, embedded NULs included; this form never ties the file to a cache.
  fwrite (content, 1, length, out);
  fclose (out);
}

// The previous quotes are saved and restored in the destructor, so nested scopes unwind in reverse
// order.
plain_quotes_scope::plain_quotes_scope ()
    : m_saved_open_quote (open_quote), m_saved_close_quote (close_quote)
{
  open_quote = "`";
  close_quote = "'";
}

plain_quotes_scope::~plain_quotes_scope ()
{
  open_quote = m_saved_open_quote;
  close_quote = m_saved_close_quote;
}

char *
read_file (const selftest_location &loc, const char *path)
{
  FILE *in = fopen (path, "r");
  if (in == nullptr)
    fail_formatted (loc, "unable to open file: %s", path);
  char *result = nullptr;
  size_t total = 0;
  size_t alloc = 0;
  char chunk[4096];
  size_t n;
  while ((n = fread (chunk, 1, sizeof chunk, in)) > 0)
    {
      // The +1 keeps room for the terminating NUL. The first allocation is exactly what is needed,
      // and later ones double. For a 5000-byte file, the first chunk of 4096 gives alloc 4097; the
      // next 904 bytes need 5001, so alloc becomes 8194.
      if (total + n + 1 > alloc)
        {
          size_t new_alloc = alloc == 0 ? total + n + 1 : alloc * 2;
          while (new_alloc < total + n + 1)
            new_alloc *= 2;
          result = (char *) realloc_or_die (result, new_alloc);
          alloc = new_alloc;
        }
      memcpy (result + total, chunk, n);
      total += n;
    }
  // fread returning 0 means either end of file or a read error; feof tells them apart. errno is
  // saved before fclose, which could change it.
  if (!feof (in))
    {
      int error = errno;
      fclose (in);
      free (result);
      fail_formatted (loc, "error reading from %s: %s", path,
                      describe_errno (error));
    }
  fclose (in);
  // An empty file reads as an empty text.
  if (result == nullptr)
    result = (char *) malloc_or_die (1);
  else if (total >= alloc)
    assertion_failed ("tovra/selftest.cc", 274, "read_file");
  // Cannot overrun: every allocation reserved one byte beyond total, and an empty file got a
  // one-byte buffer.
  result[total] = '\0';
  return result;
}

char *
locate_file (const char *name)
{
  if (path_to_selftest_files == nullptr)
    fail (selftest_location ("tovra/selftest.cc", 291, "locate_file"),
          "ASSERT_NE (NULL, path_to_selftest_files)");
  // The trailing nullptr ends concat_strings' argument list; the caller frees the new path.
  return concat_strings (path_to_selftest_files, "/", name, nullptr);
}

selftest_timer::selftest_timer (const char *name)
    : m_name (name), m_start (process_run_time ())
{
}

void
selftest_timer::report () const
{
  // The printing treats the difference as millionths of a second: 2500000 prints as "2.500000".
  // The count shown is the process-wide total, not only passes since the timer started.
  long elapsed = process_run_time () - m_start;
  fprintf (stderr, "%s: %i pass(es) in %ld.%06ld seconds\n", m_name,
           selftest_pass_count, elapsed / 1000000, elapsed % 1000000);
}

} // namespace selftest

/* The framework's own tests.  */

namespace selftest
{

static void
assert_strndup_eq (const char *expected, const char *src, size_t n)
{
  char *copy = strndup_or_die (src, n);
  ASSERT_STREQ_AT (SELFTEST_LOCATION, expected, copy);
  free (copy);
}

void
selftest_framework_tests ()
{
  assert_strndup_eq ("", "test", 0);
  assert_strndup_eq ("t", "test", 1);
  assert_strndup_eq ("te", "test", 2);
  assert_strndup_eq ("tes", "test", 3);
  assert_strndup_eq ("test", "test", 4);
  // n beyond the text's length stops at the NUL, so the copy is "test", not five bytes.
  assert_strndup_eq ("test", "test", 5);
  // Has no NUL, so these cases check that the copy reads at most n source bytes.
  static const char unterminated[4] = {'t', 'e', 's', 't'};
  assert_strndup_eq ("", unterminated, 0);
  assert_strndup_eq ("tes", unterminated, 3);
  assert_strndup_eq ("test", unterminated, 4);

  ASSERT_TRUE_AT (SELFTEST_LOCATION, true);
  ASSERT_FALSE_AT (SELFTEST_LOCATION, false);
  ASSERT_EQ_AT (SELFTEST_LOCATION, 1, 1);
  ASSERT_NE_AT (SELFTEST_LOCATION, 1, 2);
  ASSERT_GT_AT (SELFTEST_LOCATION, 2, 1);
  ASSERT_LT_AT (SELFTEST_LOCATION, 1, 2);
  ASSERT_STREQ_AT (SELFTEST_LOCATION, "test", "test");
  assert_str_contains (SELFTEST_LOCATION, "\"foo bar baz\"", "\"bar\"",
                       "foo bar baz", "bar");

  {
    // The inner block destroys the object at its closing brace, which removes the file.
    named_temp_file t (".txt");
    FILE *f = fopen (t.get_filename (), "w");
    if (f == nullptr)
      fail_formatted (SELFTEST_LOCATION, "unable to open %s for writing",
                      t.get_filename ());
    fclose (f);
  }
  {
    content_temp_file t (SELFTEST_LOCATION, "test1.s", "\tjmp\t.L2\n");
    char *text = read_file (SELFTEST_LOCATION, t.get_filename ());
    ASSERT_STREQ_AT (SELFTEST_LOCATION, "\tjmp\t.L2\n", text);
    free (text);
  }
  // Runs only when a data directory was given, since locate_file fails without one.
  if (path_to_selftest_files)
    {
      char *path = locate_file ("example.txt");
      char *text = read_file (SELFTEST_LOCATION, path);
      ASSERT_STREQ_AT (SELFTEST_LOCATION, "example of a selftest file\n", text);
      free (text);
      free (path);
    }
}

} // namespace selftest
