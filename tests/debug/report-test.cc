// The misuse report: each case fills an error formatter in a forked child,
// which must die of SIGABRT after writing exactly the expected report.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

#include "libstroba-v3/include/ormel-debug.h"

using namespace __ormel_debug;
// Drives the debug-mode error formatter directly. Each test zeroes an _Error_formatter, fills in
// by hand the source location, function, parameter records, message text or backtrace walker, and
// compares the complete report. Because _M_error writes to standard error and aborts, report ()
// runs it in a forked child whose standard error goes to a temporary file; it checks that the
// child died of SIGABRT and returns the file's text. The VELDRIX_DEBUG_MESSAGE_LENGTH variable,
// set or cleared in the child, chooses the wrap width. Fake walkers stand in for the backtrace
// library and fix the frames that are printed.
typedef _Error_formatter::_Parameter Param;

namespace
{

// A type record with a chosen mangled name.
struct named_type : std::type_info
{
  // Deriving from std::type_info lets the test build a type record whose name () is exactly the
  // given mangled string, which the report then prints demangled.
  explicit named_type (const char *name) : std::type_info (name) {}
};

// Type records for iterator and sequence parameters. As the expected texts show, reports print
// them demangled with __ dropped.
const named_type iterator_type ("N13__ormel_debug16checked_iteratorIiEE");
const named_type debug_vector_type ("NSt7__debug6vectorIiEE");
const named_type plain_vector_type ("NSt9__cxx19986vectorIiEE");

// Zeroes every field, so the file, line, function, text, parameter count and backtrace walker
// start null or zero, and each parameter record counts as unused. A report then shows only what
// the test sets.
_Error_formatter
blank_formatter ()
{
  _Error_formatter f;
  memset (&f, 0, sizeof f);
  return f;
}

// Fills an iterator record. In these tests constness 2 prints as mutable iterator and state 1 as
// singular, while 0 for either prints nothing. A null name drops the quoted name, and a null
// sequence type drops the references line.
Param
iterator_param (const char *name, const void *address, int constness, int state,
                const void *sequence, const std::type_info *type,
                const std::type_info *seq_type)
{
  Param p;
  memset (&p, 0, sizeof p);
  p._M_kind = Param::__iterator_param;
  p._M_data._M_iterator._M_name = name;
  p._M_data._M_iterator._M_address_of = address;
  p._M_data._M_iterator._M_type_info = type;
  p._M_data._M_iterator._M_constness_code = constness;
  p._M_data._M_iterator._M_state_code = state;
  p._M_data._M_iterator._M_sequence = sequence;
  p._M_data._M_iterator._M_seq_type_info = seq_type;
  return p;
}

// Fills an integer record, whose value is substituted by %N; and whose name by %N.name;.
Param
integer_param (const char *name, long value)
{
  Param p;
  memset (&p, 0, sizeof p);
  p._M_kind = Param::__integer_param;
  p._M_data._M_integer._M_name = name;
  p._M_data._M_integer._M_int_value = value;
  return p;
}

Param
string_param (const char *name, const char *value)
{
  Param p;
  memset (&p, 0, sizeof p);
  p._M_kind = Param::__string_param;
  p._M_data._M_string._M_name = name;
  p._M_data._M_string._M_str_value = value;
  return p;
}

// Fills the record shared by the sequence and instance kinds. kind selects the label the report
// prints, such as sequence or instance.
Param
instance_param (int kind, const char *name, const void *address,
                const std::type_info *type)
{
  Param p;
  memset (&p, 0, sizeof p);
  p._M_kind = kind;
  p._M_data._M_instance._M_name = name;
  p._M_data._M_instance._M_address_of = address;
  p._M_data._M_instance._M_type_info = type;
  return p;
}

// Runs the formatter in a child; returns its standard error and checks that
// it died of SIGABRT.
std::string
report (const _Error_formatter &f, const char *message_length = nullptr)
{
  // mkstemp creates a unique file and writes its name over the X's in path, which unlink needs
  // later.
  char path[] = "/tmp/debug-report-XXXXXX";
  int fd = mkstemp (path);
  EXPECT_GE (fd, 0);
  // Flushing every stdio stream before fork keeps buffered test output from being written twice,
  // once by each process.
  fflush (nullptr);
  pid_t pid = fork ();
  if (pid == 0)
    {
      // The child's standard error now writes to the temporary file, whose offset is shared with
      // the parent's descriptor.
      dup2 (fd, 2);
      // A null length unsets the variable so that the formatter's default width applies.
      if (message_length)
        setenv ("VELDRIX_DEBUG_MESSAGE_LENGTH", message_length, 1);
      else
        unsetenv ("VELDRIX_DEBUG_MESSAGE_LENGTH");
      // Restores the default action, so the abort ends the child with SIGABRT even if the test
      // process installed a handler.
      signal (SIGABRT, SIG_DFL);
      f._M_error ();
    }
  int status = 0;
  waitpid (pid, &status, 0);
  EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGABRT) << status;
  std::string out;
  char buf[4096];
  // The child's writes moved the shared offset to the end, so it is rewound before reading.
  lseek (fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = read (fd, buf, sizeof buf)) > 0)
    out.append (buf, (size_t) n);
  close (fd);
  unlink (path);
  return out;
}

TEST (MisuseReport, DereferenceSingularIterator)
{
  _Error_formatter f = blank_formatter ();
  f._M_source_file = "safe.h";
  f._M_source_line = 296;
  f._M_function_name
    = "T& __ormel_debug::checked_iterator<T>::operator*() const [with T = int]";
  f._M_params[0]
    = iterator_param ("this", (void *) 0x1000, 2, 1, (void *) 0x2000,
                      &iterator_type, &debug_vector_type);
  f._M_param_count = 1;
  // _M_message selects the catalogue text for a bad dereference. The header is file:line, and __
  // is dropped from both the function name and the types.
  f._M_message (__msg_bad_deref);
  EXPECT_EQ (
    report (f),
    "safe.h:296:\n"
    "In function:\n"
    "    T& ormel_debug::checked_iterator<T>::operator*() const [with T = "
    "int]\n"
    "\n"
    "Error: attempt to dereference a singular iterator.\n"
    "\n"
    "Objects involved in the operation:\n"
    "    iterator \"this\" @ 0x1000 {\n"
    "      type = ormel_debug::checked_iterator<int> (mutable iterator);\n"
    "      state = singular;\n"
    "      references sequence with type 'std::debug::vector<int>' @ 0x2000\n"
    "    }\n");
}

TEST (MisuseReport, WrappingFollowsTheMessageLength)
{
  _Error_formatter f = blank_formatter ();
  f._M_params[0] = instance_param (Param::__sequence_param, "this",
                                   (void *) 0x30, &plain_vector_type);
  f._M_params[1] = integer_param ("n", 100);
  f._M_params[2] = integer_param ("size", 3);
  f._M_param_count = 3;
  f._M_message (__msg_subscript_oob);
  const std::string objects = "\n"
                              "Objects involved in the operation:\n"
                              "    sequence \"this\" @ 0x30 {\n"
                              "      type = std::vector<int>;\n"
                              "    }\n";
  const std::string one_line = "Error: attempt to subscript container with "
                               "out-of-bounds index 100, but container "
                               "only holds 3 elements.\n";
  struct Case
  {
    const char *length;
    std::string error;
  } cases[] = {
    {nullptr, "Error: attempt to subscript container with out-of-bounds index "
              "100, but \n"
              "container only holds 3 elements.\n"},
    {"40", "Error: attempt to subscript container \n"
           "with out-of-bounds index 100, but \n"
           "container only holds 3 elements.\n"},
    {"0x28", "Error: attempt to subscript container \n"
             "with out-of-bounds index 100, but \n"
             "container only holds 3 elements.\n"},
    {"0", one_line},
    {"abc", "Error: attempt to subscript container with out-of-bounds index "
            "100, but \n"
            "container only holds 3 elements.\n"},
    {"40x", "Error: attempt to subscript container with out-of-bounds index "
            "100, but \n"
            "container only holds 3 elements.\n"},
    {"", "Error: attempt to subscript container with out-of-bounds index 100, "
         "but \n"
         "container only holds 3 elements.\n"},
  };
  // Width traces: at 40, "Error: attempt to subscript container " takes 38 characters including
  // its trailing space, and adding "with " would pass 40, so the line breaks there and keeps the
  // space before the newline. 0x28 is 40 in hexadecimal and wraps the same way, and 0 turns
  // wrapping off. A value that is not a whole number, such as abc, 40x or an empty string, falls
  // back to the same wrapping as the unset case.
  for (const Case &c : cases)
    EXPECT_EQ (report (f, c.length), c.error + objects)
      << (c.length ? c.length : "(unset)");
}

TEST (MisuseReport, WordsLongerThanTheLineStillPrint)
{
  _Error_formatter f = blank_formatter ();
  // "Error: " and the first word with its space take 28 characters, and adding the 39-character
  // word would pass 40, so the word moves to the next line. The period added after every message
  // then goes on a line of its own.
  f._M_text = "aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
  // At 40 the 39-character word fits nowhere but the start of a line, where
  // it is printed whole instead of starting line after empty line.
  EXPECT_EQ (report (f, "40"), "Error: aaaaaaaaaaaaaaaaaaaa \n"
                               "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
                               ".\n");
}

TEST (MisuseReport, HeaderForms)
{
  struct Case
  {
    const char *file;
    unsigned line;
    std::string header;
  } cases[] = {
    {nullptr, 0, ""},
    {"f.h", 0, "f.h:\n"},
    {nullptr, 12, "12:\n"},
    {"f.h", 12, "f.h:12:\n"},
  };
  // The header joins the file and the line with colons, leaving out a null file or a zero line,
  // and is omitted entirely when both are missing.
  for (const Case &c : cases)
    {
      _Error_formatter f = blank_formatter ();
      f._M_source_file = c.file;
      f._M_source_line = c.line;
      f._M_message (__msg_empty);
      EXPECT_EQ (
        report (f),
        c.header
          + "Error: attempt to access an element in an empty container.\n");
    }
}

TEST (MisuseReport, TemplateNotation)
{
  struct Case
  {
    const char *text;
    std::string expected;
  } cases[] = {
    {"100%% sure", "Error: 100% sure.\n"},
    {"value %1;", "Error: value -3.\n"},
    {"named %1.name;", "Error: named ab.\n"}, // "__" dropped
    {"text %2;", "Error: text a %1; b.\n"},   // strings expand one level
  };
  // Every text runs against the same two records. %% prints a percent sign, %1; prints the
  // integer, %1.name; prints its name, and %2; prints the string. Every message gets Error: in
  // front and a period after it.
  for (const Case &c : cases)
    {
      _Error_formatter f = blank_formatter ();
      f._M_params[0] = integer_param ("a__b", -3);
      f._M_params[1] = string_param ("s", "a %1; b");
      f._M_param_count = 2;
      f._M_text = c.text;
      EXPECT_EQ (report (f), c.expected) << c.text;
    }
}

TEST (MisuseReport, IteratorWithoutConstnessOrStateAndParameterCountClamp)
{
  _Error_formatter f = blank_formatter ();
  f._M_params[0] = iterator_param (nullptr, (void *) 0x40, 0, 0, nullptr,
                                   &iterator_type, nullptr);
  f._M_param_count = 1000; // only nine records exist
  f._M_text = "x";
  // The count is clamped to the nine records, and zeroed records are not listed, so only the first
  // iterator appears. With no name, constness, state or sequence type, it prints just its address
  // and type.
  EXPECT_EQ (report (f), "Error: x.\n"
                         "\n"
                         "Objects involved in the operation:\n"
                         "    iterator @ 0x40 {\n"
                         "      type = ormel_debug::checked_iterator<int>;\n"
                         "    }\n");
}

// Fake backtrace walkers.
int
three_frames (void *, int skip, __bt_frame_callback cb, __bt_error_callback,
              void *data)
{
  // The formatter asks the walker to skip one frame. The callback returns nonzero to stop the
  // walk, which happens at a frame named main and not at one whose name merely contains it.
  EXPECT_EQ (skip, 1);
  // The mangled name prints demangled as foo() in the report, with file:line on the line below.
  if (cb (data, 0x10, "a.cc", 5, "_Z3foov"))
    return 1;
  if (cb (data, 0x20, nullptr, 0, nullptr)) // no name: the walk goes on
    return 1;
  if (cb (data, 0x28, "b.cc", 0, "domain_check")) // contains "main": goes on
    return 1;
  if (cb (data, 0x30, "m.cc", 9, "main"))
    return 1;
  ADD_FAILURE () << "the walk went past main";
  return 0;
}

// Reports two failures through the error callback and no frames: one with a message and -1, and
// one with a null message and errno 2.
int
failing_walker (void *, int, __bt_frame_callback, __bt_error_callback err,
                void *data)
{
  err (data, "no debug info", -1);
  err (data, nullptr, 2);
  return 0;
}

TEST (MisuseReport, Backtraces)
{
  int state = 0;
  _Error_formatter f = blank_formatter ();
  f._M_bt_state = &state;
  f._M_bt_walker = three_frames;
  f._M_text = "x";
  EXPECT_EQ (report (f), "Backtrace:\n"
                         "    0x10 foo()\n"
                         "    a.cc:5\n"
                         "    0x20 \n"
                         "    ???:0\n"
                         "    0x28 domain_check\n"
                         "    b.cc\n"
                         "    0x30 main\n"
                         "    m.cc:9\n"
                         "\n"
                         "Error: x.\n");
  // With -1, no errno is added to the message. A null message becomes <unknown error> with errno=2
  // appended.
  f._M_bt_walker = failing_walker;
  EXPECT_EQ (report (f),
             "Backtrace:\n"
             "    Backtrace unavailable: no debug info\n"
             "    Backtrace unavailable: <unknown error> (errno=2)\n"
             "\n"
             "Error: x.\n");
}

TEST (MisuseReport, ValueTypeAndInstance)
{
  _Error_formatter f = blank_formatter ();
  // A value-type record has a name and a type but no address, which leaves two spaces before the
  // brace on its line.
  Param vt;
  memset (&vt, 0, sizeof vt);
  vt._M_kind = Param::__iterator_value_type_param;
  vt._M_data._M_iterator_value_type._M_name = "value";
  vt._M_data._M_iterator_value_type._M_type_info = &plain_vector_type;
  f._M_params[0] = vt;
  // An instance with neither name nor type prints only its address and empty braces.
  f._M_params[1]
    = instance_param (Param::__instance_param, nullptr, (void *) 0x50, nullptr);
  f._M_param_count = 2;
  f._M_text = "x";
  EXPECT_EQ (report (f), "Error: x.\n"
                         "\n"
                         "Objects involved in the operation:\n"
                         "    iterator::value_type \"value\"  {\n"
                         "      type = std::vector<int>;\n"
                         "    }\n"
                         "    instance @ 0x50 {\n"
                         "    }\n");
}

// A malformed template or parameter record fails an internal check whose
// text names what is wrong; the report so far is written first.
TEST (MisuseReport, InternalCheckTexts)
{
  struct
  {
    const char *text;
    Param first;
    const char *check;
  } cases[] = {
    {"%1.name;",
     iterator_param (nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr),
     "named._M_name"},
    {"%1.sequence;",
     iterator_param ("it", nullptr, 0, 0, nullptr, nullptr, nullptr),
     "iterator._M_sequence"},
    {"%2;", integer_param ("n", 1), "param_index < num_parameters"},
    {"%9;", integer_param ("n", 1), "param_index < num_parameters"},
    {"%1.frob;", integer_param ("n", 1), "false"},
    {"%x", integer_param ("n", 1), "*str >= '1' && *str <= '9'"},
    {"%1x", integer_param ("n", 1), "*str == ';'"},
    {"%1.name", integer_param ("n", 1), "*str"},
    {"%1.abcdefghijklmnop;", integer_param ("n", 1),
     "field_idx < max_field_len - 1"},
    {nullptr, integer_param ("n", 1), "_M_text"},
  };
  // Each case carries one malformed record or template: a name or sequence placeholder on a record
  // lacking that field, an index past the single record, an unknown field, a missing digit, a
  // missing semicolon, text ending inside a placeholder, an over-long field name, or no text at
  // all. The failed check appears quoted as `...' failed.
  for (const auto &c : cases)
    {
      _Error_formatter f = blank_formatter ();
      f._M_params[0] = c.first;
      f._M_param_count = 1;
      f._M_text = c.text;
      std::string out = report (f);
      EXPECT_NE (out.find (std::string ("`") + c.check + "' failed"),
                 std::string::npos)
        << (c.text ? c.text : "(null)") << "\n"
        << out;
    }
  // A placeholder of an unused record.
  _Error_formatter f = blank_formatter ();
  // A zeroed record is of the unused kind, so naming it from the template fails that check.
  f._M_param_count = 1;
  f._M_text = "%1.name;";
  EXPECT_NE (
    report (f).find ("`param._M_kind != _Parameter::__unused_param' failed"),
    std::string::npos);
}

TEST (MisuseReport, CatalogueRows)
{
  _Error_formatter f = blank_formatter ();
  // _M_message stores the catalogue text for an id, and its result exposes that _M_text for
  // comparison. The catalogue can also be read directly by index.
  EXPECT_STREQ (
    f._M_message (__msg_valid_range)._M_text,
    "function requires a valid iterator range [%1.name;, %2.name;)");
  EXPECT_STREQ (
    f._M_message (__msg_irreflexive_ordering)._M_text,
    "comparison doesn't meet irreflexive requirements, assert(!(a < a))");
  EXPECT_STREQ (_Error_formatter::_S_debug_messages[44],
                "function requires a valid iterator range (%2.name;, "
                "%3.name;), \"%2.name;\" "
                "shall be before and not equal to \"%3.name;\"");
}

} // namespace
