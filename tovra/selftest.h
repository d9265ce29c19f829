// Built-in self-test support: the place of a check, the pass counter, the
// failure reports (which end the process as an internal error), the string
// checks, temporary files tied to an object's life, plain quotes for
// formatted-output tests, test data files and the timing line of a run.
#ifndef TOVRA_SELFTEST_H
#define TOVRA_SELFTEST_H

#include <cstddef>
#include <cstring>

class file_cache;

namespace selftest
{

struct selftest_location
{
  selftest_location (const char *file, int line, const char *function)
      : m_file (file), m_line (line), m_function (function)
  {
  }
  const char *m_file;
  int m_line;
  const char *m_function;
};

extern int selftest_pass_count;
extern const char *path_to_selftest_files;

void record_pass (const selftest_location &loc, const char *description);
[[noreturn]] void fail (const selftest_location &loc, const char *message);
[[noreturn]] void fail_formatted (const selftest_location &loc,
                                  const char *format, ...)
  __attribute__ ((format (printf, 2, 3)));

void assert_streq (const selftest_location &loc, const char *desc_val1,
                   const char *desc_val2, const char *val1, const char *val2);
void assert_str_contains (const selftest_location &loc,
                          const char *desc_haystack, const char *desc_needle,
                          const char *haystack, const char *needle);
void assert_str_startswith (const selftest_location &loc, const char *desc_str,
                            const char *desc_prefix, const char *str,
                            const char *prefix);

// An empty temporary file, removed (and evicted from CACHE) with the
// object.
class named_temp_file
{
public:
  named_temp_file (const char *suffix, file_cache *cache = nullptr);
  ~named_temp_file ();
  named_temp_file (const named_temp_file &) = delete;
  named_temp_file &operator= (const named_temp_file &) = delete;
  const char *
  get_filename () const
  {
    return m_filename;
  }

private:
  char *m_filename;
  file_cache *m_file_cache;
};

// A temporary file holding the given content.
class content_temp_file : public named_temp_file
{
public:
  content_temp_file (const selftest_location &loc, const char *suffix,
                     const char *content, file_cache *cache = nullptr);
  content_temp_file (const selftest_location &loc, const char *suffix,
                     const char *content, size_t length);
};

// Plain ASCII quotes in formatted output for the scope's life.
class plain_quotes_scope
{
public:
  plain_quotes_scope ();
  ~plain_quotes_scope ();
  plain_quotes_scope (const plain_quotes_scope &) = delete;
  plain_quotes_scope &operator= (const plain_quotes_scope &) = delete;

private:
  const char *m_saved_open_quote;
  const char *m_saved_close_quote;
};

// The whole file as a new NUL-terminated buffer (the caller frees it); an
// empty file gives an empty text.
char *read_file (const selftest_location &loc, const char *path);
// PATH_TO_SELFTEST_FILES/NAME in new memory.
char *locate_file (const char *name);

class selftest_timer
{
public:
  explicit selftest_timer (const char *name);
  void report () const;

private:
  const char *m_name;
  long m_start;
};

// The framework's own tests.
void selftest_framework_tests ();

} // namespace selftest

#define SELFTEST_LOCATION                                                      \
  (::selftest::selftest_location (__FILE__, __LINE__, __func__))

#define ASSERT_TRUE_AT(LOC, EXPR)                                              \
  ((EXPR) ? ::selftest::record_pass ((LOC), "ASSERT_TRUE (" #EXPR ")")         \
          : ::selftest::fail ((LOC), "ASSERT_TRUE (" #EXPR ")"))
#define ASSERT_FALSE_AT(LOC, EXPR)                                             \
  (!(EXPR) ? ::selftest::record_pass ((LOC), "ASSERT_FALSE (" #EXPR ")")       \
           : ::selftest::fail ((LOC), "ASSERT_FALSE (" #EXPR ")"))
#define SELFTEST_BINARY_AT(LOC, NAME, OP, A, B)                                \
  (((A) OP (B)) ? ::selftest::record_pass ((LOC), NAME " (" #A ", " #B ")")    \
                : ::selftest::fail ((LOC), NAME " (" #A ", " #B ")"))
#define ASSERT_EQ_AT(LOC, A, B) SELFTEST_BINARY_AT (LOC, "ASSERT_EQ", ==, A, B)
#define ASSERT_NE_AT(LOC, A, B) SELFTEST_BINARY_AT (LOC, "ASSERT_NE", !=, A, B)
#define ASSERT_GT_AT(LOC, A, B) SELFTEST_BINARY_AT (LOC, "ASSERT_GT", >, A, B)
#define ASSERT_LT_AT(LOC, A, B) SELFTEST_BINARY_AT (LOC, "ASSERT_LT", <, A, B)
#define ASSERT_STREQ_AT(LOC, A, B)                                             \
  ::selftest::assert_streq ((LOC), #A, #B, (A), (B))

// The forms without a location; GoogleTest programs that include this
// header define TOVRA_SELFTEST_NO_SHORT_MACROS to keep their own.
#ifndef TOVRA_SELFTEST_NO_SHORT_MACROS
#define ASSERT_TRUE(EXPR) ASSERT_TRUE_AT (SELFTEST_LOCATION, (EXPR))
#define ASSERT_FALSE(EXPR) ASSERT_FALSE_AT (SELFTEST_LOCATION, (EXPR))
#define ASSERT_EQ(A, B) ASSERT_EQ_AT (SELFTEST_LOCATION, (A), (B))
#define ASSERT_NE(A, B) ASSERT_NE_AT (SELFTEST_LOCATION, (A), (B))
#define ASSERT_GT(A, B) ASSERT_GT_AT (SELFTEST_LOCATION, (A), (B))
#define ASSERT_LT(A, B) ASSERT_LT_AT (SELFTEST_LOCATION, (A), (B))
#define ASSERT_PRED1(PRED, A)                                                  \
  ((PRED) ((A)) ? ::selftest::record_pass (                                    \
     SELFTEST_LOCATION, "ASSERT_PRED1 ((" #PRED "), ((" #A "))")               \
                : ::selftest::fail (SELFTEST_LOCATION,                         \
                                    "ASSERT_PRED1 ((" #PRED "), ((" #A "))"))
#define ASSERT_STREQ(A, B)                                                     \
  ::selftest::assert_streq (SELFTEST_LOCATION, #A, #B, (A), (B))
#define ASSERT_STR_CONTAINS(H, N)                                              \
  ::selftest::assert_str_contains (SELFTEST_LOCATION, #H, #N, (H), (N))
#define ASSERT_STR_STARTSWITH(S, P)                                            \
  ::selftest::assert_str_startswith (SELFTEST_LOCATION, #S, #P, (S), (P))
#endif

#endif
