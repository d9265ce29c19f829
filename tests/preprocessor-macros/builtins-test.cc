// Built-in macros: line and file, the include level, the counter, date and
// time with a fixed time stamp, file time stamps, the client's attribute,
// builtin and feature queries, and __has_include.

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "macro-fixture.h"
#include "utility/checked-alloc.h"

namespace
{

// Vectors of rendered diagnostics, compared against f.messages () throughout this file.
typedef std::vector<std::string> strings;

TEST (Builtins, Line)
{
  macro_fixture f;
  EXPECT_EQ ("a 1\n3", f.run ("a __LINE__\n\n__LINE__\n"));
  macro_fixture g;
  EXPECT_EQ ("7 7", g.run ("#define L __LINE__\n#define f(x) x L\n\n\n\n\n"
                           "f(__LINE__\n)\n"));
}

// In an argument spread over lines, __LINE__ is the line of its expansion
// point: with tracking, where it is written; without, the invocation.
TEST (Builtins, LineInsideMultiLineArguments)
{
  const char *expected[] = {"a 2 2", "a 3 2", "a 3 2"};
  for (unsigned level : {0u, 1u, 2u})
    {
      macro_fixture f;
      // The loop value doubles as the index into expected, so the array needs one entry per level.
      f.settings ().track_macro_expansion = level;
      EXPECT_EQ (expected[level],
                 f.run ("#define f(x) x __LINE__\nf(a\n__LINE__\n)\n"))
        << level;
    }
}

TEST (Builtins, Counter)
{
  macro_fixture f;
  // Each expansion takes the next value, starting from 0.
  EXPECT_EQ ("0 1 2", f.run ("__COUNTER__ __COUNTER__ __COUNTER__\n"));
  // With directives_only, expanding __COUNTER__ inside a directive is an error, yet it still uses
  // up a value: 3 follows 0, 1, 2.
  f.settings ().directives_only = true;
  EXPECT_EQ ("3", f.run_directive ("__COUNTER__"));
  EXPECT_EQ ((strings{"error: __COUNTER__ expanded inside directive with "
                      "-fdirectives-only"}),
             f.messages ());
  // Outside directives the count carries on at 4, and no diagnostic is added to the single error.
  EXPECT_EQ ("4", f.run ("__COUNTER__\n"));
  EXPECT_EQ (1u, f.diagnostics.size ());
}

TEST (Builtins, StdcAndStringInput)
{
  macro_fixture f;
  // The setting is made before mark_builtin_macros. For this string input __STDC__ still gives 1.
  f.settings ().stdc_zero_in_system_headers = 1;
  mark_builtin_macros (f.pfile);
  EXPECT_EQ ("1 \"test.c\" \"test.c\" 0", f.run ("__STDC__ __FILE__ "
                                                 "__FILE_NAME__ "
                                                 "__INCLUDE_LEVEL__\n"));
  // A buffer without a file has no time stamp.
  EXPECT_EQ ("1", f.run ("__TIMESTAMP__\n"));
}

// Remap hook that maps every file name to "remapped.c" and ignores its argument.
const char *
remapped (const char *)
{
  return "remapped.c";
}

TEST (Builtins, RemappedFileNamesOutsideDirectives)
{
  macro_fixture f;
  f.pfile->hooks.remap_file_name = remapped;
  // The remap shows in __FILE__ in ordinary text, but a run_directive expansion keeps "test.c".
  EXPECT_EQ ("\"remapped.c\"", f.run ("__FILE__\n"));
  EXPECT_EQ ("\"test.c\"", f.run_directive ("__FILE__"));
}

TEST (Builtins, FilesAndIncludeLevels)
{
  // Files are written under f.root, and __FILE__ gives their full path under it.
  macro_fixture f (CPP_LANG_EXT_C17, false);
  f.write ("main.c", "__FILE__ __FILE_NAME__ __INCLUDE_LEVEL__ __BASE_FILE__\n"
                     "#include \"sub/inc.h\"\n"
                     "__INCLUDE_LEVEL__\n");
  f.write ("sub/inc.h", "__FILE__ __FILE_NAME__ __INCLUDE_LEVEL__ "
                        "__BASE_FILE__ __LINE__\n"
                        "#include <we\"ird\\name.h>\n");
  f.write ("we\"ird\\name.h", "__FILE__ __FILE_NAME__\n");
  // __FILE_NAME__ keeps only the last path component ("sub/inc.h" gives "inc.h"). __BASE_FILE__
  // stays main.c inside the header. The include level is 1 there and 0 again after the return.
  std::string main = "\"" + f.root + "/main.c\"";
  std::string out = f.run_file ("main.c");
  // The odd header name is escaped in both literals: each '"' becomes \" and each '\' becomes \\.
  EXPECT_EQ (main + " \"main.c\" 0 " + main + "\n\"" + f.root
               + "/sub/inc.h\" \"inc.h\" 1 " + main + " 1\n\"" + f.root
               + "/we\\\"ird\\\\name.h\" \"we\\\"ird\\\\name.h\"\n0",
             out);
  EXPECT_EQ (strings{}, f.messages ());
}

// ---------------------------------------------------------------------------
// Date and time.

time_t fixed_time;

// The hook receives only the instance, so the stamp it reports is passed in through the global
// fixed_time.
time_t
source_date (cpp_instance *)
{
  return fixed_time;
}

// A stamp in seconds with the expected quoted spellings of __DATE__ and __TIME__.
struct date_case
{
  int64_t stamp;
  const char *date;
  const char *time;
};

TEST (Builtins, DateAndTimeFromAFixedStamp)
{
  // Stamps render in UTC: 0 gives Jan 1 1970 00:00:00. A day below 10 is padded with a space ("Jan
  // 2"). The last stamp is the latest one that still has a four-digit year.
  const date_case cases[] = {
    {1704157323, "\"Jan  2 2024\"", "\"01:02:03\""},
    {0, "\"Jan  1 1970\"", "\"00:00:00\""},
    {1700000000, "\"Nov 14 2023\"", "\"22:13:20\""},
    {253402300799, "\"Dec 31 9999\"", "\"23:59:59\""},
  };
  for (const date_case &c : cases)
    {
      macro_fixture f;
      fixed_time = (time_t) c.stamp;
      f.pfile->hooks.source_date_epoch = source_date;
      EXPECT_EQ (std::string (c.date) + " " + c.time,
                 f.run ("__DATE__ __TIME__\n"));
      EXPECT_EQ (strings{}, f.messages ());
      // Made once per instance.
      fixed_time = 86400 * 40;
      // The stamp now stands 40 days past 0, which is Feb 10 1970. The same instance still prints
      // c's date and time, this time in reverse order.
      EXPECT_EQ (std::string (c.time) + " " + c.date,
                 f.run ("__TIME__ __DATE__\n"));
    }
}

TEST (Builtins, DatesThatDoNotFitAreUnknown)
{
  // The first stamp is one second past the last one accepted above. The others lie far outside the
  // range at either end.
  for (int64_t stamp : {(int64_t) 253402300800, (int64_t) -62167219201,
                        (int64_t) INT64_MAX / 2, (int64_t) INT64_MIN / 2})
    {
      macro_fixture f;
      fixed_time = (time_t) stamp;
      f.pfile->hooks.source_date_epoch = source_date;
      // Each field turns into question marks of the same shape.
      EXPECT_EQ ("\"??? ?? ????\" \"??:??:??\"", f.run ("__DATE__ __TIME__\n"))
        << stamp;
      // Both macros share one failed computation, so there is exactly one warning.
      ASSERT_EQ (1u, f.diagnostics.size ());
      EXPECT_EQ (CPP_DIAG_WARNING, f.diagnostics[0].level);
      EXPECT_EQ (
        0u, f.diagnostics[0].text.find ("could not determine date and time: "))
        << f.diagnostics[0].text;
    }
}

TEST (Builtins, DateAndTimeFromTheClock)
{
  macro_fixture f;
  // Enables a warning for every use of __DATE__ or __TIME__.
  f.settings ().warn_date_time = 1;
  time_t before = time (nullptr);
  std::string out = f.run ("__DATE__ __TIME__\n");
  // 24 = 13 for the quoted "Mmm dd yyyy", plus 1 space, plus 10 for the quoted "hh:mm:ss".
  ASSERT_EQ (24u, out.size ()) << out;
  struct tm fields;
  localtime_r (&before, &fields);
  char year[16];
  // In the output the year fills offsets 8 to 11 and the closing quote is at 12, hence substr (8,
  // 5).
  snprintf (year, sizeof year, "%d\"", fields.tm_year + 1900);
  EXPECT_EQ (year, out.substr (8, 5));
  EXPECT_EQ ((strings{"warning: macro \"__DATE__\" might prevent reproducible "
                      "builds",
                      "warning: macro \"__TIME__\" might prevent reproducible "
                      "builds"}),
             f.messages ());
  EXPECT_EQ (CPP_WARN_DATE_TIME, f.diagnostics[0].reason);
  // A client stamp of -1 means none: the clock is used.
  macro_fixture g;
  fixed_time = (time_t) -1;
  g.pfile->hooks.source_date_epoch = source_date;
  time_t stamp;
  // The -2 result marks that the clock was used. The stamp written is no earlier than the time
  // read before the first run.
  EXPECT_EQ (-2, get_source_date (g.pfile, &stamp));
  EXPECT_GE (stamp, before);
}

// __TIMESTAMP__ of a buffer whose file has the modification time MTIME.
std::string
timestamp_for (macro_fixture &f, time_t mtime)
{
  // Zeroed by the allocation, so every field except fd and the modification time starts at zero.
  file_entry *file = (file_entry *) calloc_or_die (1, sizeof (file_entry));
  file->fd = -1;
  file->st.st_mtime = mtime;
  std::string text = "__TIMESTAMP__ __TIMESTAMP__";
  // The text, a newline, then 16 zero bytes. These all lie past the length passed to
  // push_input_buffer, which is text.size () alone.
  std::vector<unsigned char> bytes (text.begin (), text.end ());
  bytes.push_back ('\n');
  bytes.resize (bytes.size () + 16);
  input_buffer *buffer
    = push_input_buffer (f.pfile, bytes.data (), text.size (), false);
  // Attaching the file gives __TIMESTAMP__ a modification time to format.
  buffer->file = file;
  std::string out;
  unsigned strings_read = 0;
  // Collects the spelling of each string token, separated by single spaces, until end of input.
  for (const lexed_token *token = cpp_next_token (f.pfile);
       token->type != CPP_EOF; token = cpp_next_token (f.pfile))
    {
      if (token->type != CPP_STRING)
        continue;
      // The post-increment keeps the first string free of a leading space.
      if (strings_read++)
        out += ' ';
      out += std::string (token->val.str.text, token->val.str.len);
      // The buffer ends without a file, which the fixture made up.
      if (strings_read == 2)
        buffer->file = nullptr;
    }
  // Freed only after the buffer has been detached from it.
  free (file);
  return out;
}

TEST (Builtins, FileTimeStamp)
{
  macro_fixture f;
  time_t mtime = 1700000000;
  struct tm fields;
  localtime_r (&mtime, &fields);
  char text[64];
  // The expected text is asctime of local time with its trailing newline dropped (the strlen - 1),
  // wrapped in quotes. Both uses give the same text.
  asctime_r (&fields, text);
  std::string expected = "\"" + std::string (text, strlen (text) - 1) + "\"";
  EXPECT_EQ (expected + " " + expected, timestamp_for (f, mtime));
  EXPECT_EQ (strings{}, f.messages ());

  macro_fixture g;
  // Twice the first out-of-range stamp. Every field becomes question marks in asctime's layout,
  // with one warning for both uses.
  EXPECT_EQ ("\"??? ??? ?? ??:??:?? ????\" \"??? ??? ?? ??:??:?? ????\"",
             timestamp_for (g, (time_t) 253402300800 * 2));
  ASSERT_EQ (1u, g.diagnostics.size ());
  EXPECT_EQ (
    0u, g.diagnostics[0].text.find ("could not determine file timestamp: "));
}

// ---------------------------------------------------------------------------
// The client's queries.

struct query_log
{
  // Each query, as "<kind> <operand name>", in the order the hooks ran.
  std::vector<std::string> calls;
};
// The hook lambdas capture nothing, so they reach the log through this pointer. Each test sets it
// before use and clears it after.
query_log *queries;

// Reads "( NAME )" and answers 42 for "yes", else 0.
int
read_operand (cpp_instance *pfile, const char *what)
{
  std::string name;
  const lexed_token *token;
  // Padding tokens are skipped. Without a '(' the function returns -1 and logs nothing.
  do
    token = cpp_next_token (pfile);
  while (token->type == CPP_PADDING);
  if (token->type != CPP_OPEN_PAREN)
    return -1;
  do
    token = cpp_next_token (pfile);
  while (token->type == CPP_PADDING);
  // A non-name operand leaves name empty, which logs an empty operand and answers 0.
  if (token->type == CPP_NAME)
    name = token->val.node.node->text;
  // The next non-padding token is consumed as the closing ')' without being checked.
  do
    token = cpp_next_token (pfile);
  while (token->type == CPP_PADDING);
  queries->calls.push_back (std::string (what) + " " + name);
  return name == "yes" ? 42 : 0;
}

TEST (Builtins, QueriesGoToTheClient)
{
  query_log log;
  queries = &log;
  macro_fixture f;
  // From the expected log: __has_attribute and __has_cpp_attribute pass false, and
  // __has_c_attribute passes true.
  f.pfile->hooks.query_attribute = [] (cpp_instance *pfile, bool std_syntax) {
    return read_operand (pfile, std_syntax ? "std-attribute" : "attribute");
  };
  f.pfile->hooks.query_builtin
    = [] (cpp_instance *pfile) { return read_operand (pfile, "builtin"); };
  f.pfile->hooks.query_feature = [] (cpp_instance *pfile, int strict) {
    return read_operand (pfile, strict ? "feature" : "extension");
  };
  mark_builtin_macros (f.pfile);
  ASSERT_TRUE (f.define ("Y yes"));
  // __has_c_attribute(Y) logs "yes", so the operand is macro-expanded before the hook reads it.
  // The trailing 1 shows that the tokens after each query are left in place.
  EXPECT_EQ ("x 42 0 42 42 0 42 1",
             f.run ("x __has_attribute(yes) __has_cpp_attribute(no) "
                    "__has_c_attribute(Y) __has_builtin(yes) "
                    "__has_feature(no) __has_extension(yes) 1\n"));
  EXPECT_EQ ((strings{"attribute yes", "attribute no", "std-attribute yes",
                      "builtin yes", "feature no", "extension yes"}),
             log.calls);
  EXPECT_EQ (strings{}, f.messages ());
  queries = nullptr;
}

TEST (Builtins, QueriesWithoutAHookAnswerZero)
{
  macro_fixture f;
  // The attribute queries are built in only when their hook is set.
  f.pfile->hooks.query_attribute = [] (cpp_instance *, bool) { return 1; };
  mark_builtin_macros (f.pfile);
  // Clearing the hook after marking leaves __has_attribute built in, but with no hook to answer
  // it.
  f.pfile->hooks.query_attribute = nullptr;
  // Each query gives 0 with no message. The nested operand "(a)(b)" is consumed whole, and '+' and
  // the numbers pass through.
  EXPECT_EQ ("x 0 + 0 0 1 0 2",
             f.run ("x __has_builtin(x) + __has_feature((a)(b)) "
                    "__has_extension(c) 1 __has_attribute(d) 2\n"));
  EXPECT_EQ (strings{}, f.messages ());
  // Without '(' the query still gives 0 and reports an error, and the following x is kept.
  EXPECT_EQ ("x 0 x", f.run ("x __has_feature x\n"));
  EXPECT_EQ ((strings{"error: missing '(' after \"__has_feature\""}),
             f.messages ());
  // Cleared so the next check sees only the new error.
  f.diagnostics.clear ();
  EXPECT_EQ ("x 0", f.run ("x __has_extension(a\n"));
  EXPECT_EQ ((strings{"error: missing ')' after \"__has_extension\" "
                      "operand"}),
             f.messages ());
}

// ---------------------------------------------------------------------------
// __has_include.

struct header_case
{
  const char *line;
  const char *answer;
  const char *messages; // joined with '|'
};

TEST (Builtins, HasInclude)
{
  // HDR expands to "inc.h", so the operand may come from a macro. <sub> names a directory, which
  // answers 0. A missing '(' still evaluates the header and keeps the tokens after it.
  const header_case cases[] = {
    {"__has_include(\"inc.h\") __has_include(<inc.h>)", "1 1", ""},
    {"__has_include(\"missing.h\") __has_include(<sub>)", "0 0", ""},
    {"__has_include ( HDR ) + __has_include(<sub/deeper.h>)", "1 + 1", ""},
    {"__has_include(\"inc.h\"", "1",
     "error: missing ')' after \"__has_include\" operand"},
    {"__has_include(\"inc.h\" x", "1",
     "error: missing ')' after \"__has_include\" operand"},
    {"__has_include", "0",
     "error: missing '(' before \"__has_include\" operand"},
    {"__has_include \"inc.h\" 2", "1 2",
     "error: missing '(' before \"__has_include\" operand"},
    // The ')' read as the operand is not there to close the operator.
    {"__has_include()", "0",
     "error: operator \"__has_include\" requires a header-name|"
     "error: missing ')' after \"__has_include\" operand"},
    {"__has_include(", "0",
     "error: operator \"__has_include\" requires a header-name|"
     "error: missing ')' after \"__has_include\" operand"},
    {"__has_include(inc)", "0",
     "error: operator \"__has_include\" requires a header-name"},
  };
  for (const header_case &c : cases)
    {
      // A fresh fixture per case, so messages do not carry over.
      macro_fixture f (CPP_LANG_EXT_C17, false);
      f.write ("inc.h", "");
      f.write ("sub/deeper.h", "");
      f.write ("main.c", "");
      ASSERT_TRUE (f.read_main ("main.c"));
      ASSERT_TRUE (f.define ("HDR \"inc.h\""));
      EXPECT_EQ (c.answer, f.run_directive (c.line)) << c.line;
      strings expected;
      // Splits on '|'; an empty string means no message. Trace for "a|b": bar is 1, so "a" is
      // pushed and start becomes 2. The next find gives npos, so substr (2, npos - 2) yields "b"
      // and the loop breaks.
      if (*c.messages)
        {
          std::string all = c.messages;
          for (size_t start = 0;;)
            {
              size_t bar = all.find ('|', start);
              expected.push_back (all.substr (start, bar - start));
              if (bar == std::string::npos)
                break;
              start = bar + 1;
            }
        }
      EXPECT_EQ (expected, f.messages ()) << c.line;
    }
}

TEST (Builtins, HasIncludeOutsideDirectivesAndWhenSkipping)
{
  macro_fixture f (CPP_LANG_EXT_C17, false);
  f.write ("inc.h", "");
  f.write ("main.c", "");
  ASSERT_TRUE (f.read_main ("main.c"));
  // Outside a directive the operator is still evaluated to 1, but an error is reported.
  EXPECT_EQ ("1", f.run ("__has_include(<inc.h>)\n"));
  EXPECT_EQ ((strings{"error: \"__has_include\" used outside of preprocessing "
                      "directive"}),
             f.messages ());
  // While skipping evaluation the operator gives 0. The flag is reset so it does not leak into
  // later runs.
  f.pfile->lex.skip_evaluation = 1;
  EXPECT_EQ ("0", f.run_directive ("__has_include(<inc.h>)"));
  f.pfile->lex.skip_evaluation = 0;
}

TEST (Builtins, HasIncludeNext)
{
  macro_fixture f (CPP_LANG_EXT_C17, false);
  // Search order is one, then two. From one/a.h, __has_include_next(<a.h>) finds two/a.h. It
  // misses b.h, which exists only in one, while plain __has_include finds it.
  f.include_dirs = {"one", "two"};
  f.write ("one/a.h", "#if __has_include_next(<a.h>) "
                      "&& !__has_include_next(<b.h>) && __has_include(<b.h>)\n"
                      "yes\n#endif\n");
  f.write ("two/a.h", "");
  f.write ("one/b.h", "");
  f.write ("main.c", "#include <a.h>\n");
  EXPECT_EQ ("yes", f.run_file ("main.c"));
  EXPECT_EQ (strings{}, f.messages ());
}

TEST (Builtins, PragmaOperatorIsNotRunWhileArgumentsArePreExpanded)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("s(x) #x"));
  ASSERT_TRUE (f.define ("t(x) s(x)"));
  // t pre-expands its argument before s stringizes it. The _Pragma comes through as text, escaped,
  // and with no messages.
  EXPECT_EQ ("\"_Pragma(\\\"x\\\")\"", f.run ("t(_Pragma(\"x\"))\n"));
  EXPECT_EQ (strings{}, f.messages ());
}

} // namespace
