// The C++ ABI's __cxa_demangle as the suite defines it (the object
// tovra_cxa_demangle): its texts, status codes and the handling of the
// caller's buffer and length.  The test links with -Wl,--wrap=realloc and
// -Wl,--wrap=malloc, so that a row can make the definition's allocations
// fail: the growing text, and the arrays the parser and the printer take
// from the heap for long names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "utility/demangle.h"

extern "C" char *__cxa_demangle (const char *mangled, char *buffer,
                                 size_t *length, int *status);

namespace
{
// The number of the realloc or malloc call to fail (1 = the next), or 0
// for none.
int fail_realloc_call;
int fail_malloc_call;
} // namespace

extern "C" void *__real_realloc (void *block, size_t size);
extern "C" void *__real_malloc (size_t size);

extern "C" void *
__wrap_realloc (void *block, size_t size)
{
  if (fail_realloc_call > 0 && --fail_realloc_call == 0)
    return nullptr;
  return __real_realloc (block, size);
}

extern "C" void *
__wrap_malloc (size_t size)
{
  if (fail_malloc_call > 0 && --fail_malloc_call == 0)
    return nullptr;
  return __real_malloc (size);
}

namespace
{

const char long_name[]
  = "_ZN9libunwind10CFI_ParserINS_17LocalAddressSpaceEE8parseCIEERS1_"
    "mPNS2_8CIE_InfoE";
const char long_text[]
  = "libunwind::CFI_Parser<libunwind::LocalAddressSpace>::parseCIE("
    "libunwind::LocalAddressSpace&, unsigned long, "
    "libunwind::CFI_Parser<libunwind::LocalAddressSpace>::CIE_Info*)";
// A text that the demangler hands over in two pieces (it sends 255 bytes
// at a time), so that the block grows twice.
const std::string longer_name = "_Z300" + std::string (300, 'a') + "v";
const std::string longer_text = std::string (300, 'a') + "()";
// Over 256 bytes, so that the parser's arrays come from malloc (the
// components first, then the substitutions).
const std::string longer_invalid_name = longer_name + "!";

// void f<int>(int&, ...) with COUNT references to the template parameter,
// and its mangling.
std::string
references_text (int count)
{
  std::string text = "void f<int>(";
  for (int i = 0; i < count; i++)
    text += i ? ", int&" : "int&";
  return text + ")";
}
std::string
references_name (int count)
{
  std::string name = "_Z1fIiEv";
  for (int i = 0; i < count; i++)
    name += "RT_";
  return name;
}
// 308 bytes, with more references to a template parameter than the
// printer keeps on the stack: its array of them comes from malloc after
// the parser's two.
const std::string references_100_name = references_name (100);
const std::string references_100_text = references_text (100);

enum buffer_kind
{
  NO_BUFFER,    // buffer null, length given
  NO_LENGTH,    // buffer and length both null
  OWN_BUFFER,   // a malloc'd buffer of buffer_size bytes, length given
  BUFFER_ALONE, // a buffer without length: invalid
};

struct cxa_case
{
  const char *label;
  const char *mangled; // null: no name
  buffer_kind buffer;
  size_t buffer_size;
  bool with_status;
  int fail_realloc;    // the realloc call to fail, 0 for none
  int status;          // expected *status
  const char *text;    // expected text, null for a null result
  bool in_buffer;      // the result is the caller's buffer
  int fail_malloc = 0; // the malloc call to fail, 0 for none
};

const cxa_case cases[] = {
  {"function", "_Z1fv", NO_BUFFER, 0, true, 0, 0, "f()", false},
  {"member_function", "_ZNSt6vectorIiSaIiEE9push_backERKi", NO_BUFFER, 0, true,
   0, 0, "std::vector<int, std::allocator<int> >::push_back(int const&)",
   false},
  // A name without "_Z" is read as a type's mangling.
  {"builtin_type", "i", NO_BUFFER, 0, true, 0, 0, "int", false},
  {"class_type", "St13runtime_error", NO_BUFFER, 0, true, 0, 0,
   "std::runtime_error", false},
  {"text_longer_than_first_block", long_name, NO_BUFFER, 0, true, 0, 0,
   long_text, false},
  {"no_length", "_Z1fv", NO_LENGTH, 0, true, 0, 0, "f()", false},
  {"no_status", "_Z1fv", NO_BUFFER, 0, false, 0, 0, "f()", false},
  // The text and its NUL fit the caller's buffer exactly: written there.
  {"fits_buffer", "_Z1fv", OWN_BUFFER, 4, true, 0, 0, "f()", true},
  {"fits_large_buffer", long_name, OWN_BUFFER, 512, true, 0, 0, long_text,
   true},
  // One byte short: the buffer is freed, the text comes in a new block.
  {"buffer_too_small", "_Z1fv", OWN_BUFFER, 3, true, 0, 0, "f()", false},
  {"long_text_small_buffer", long_name, OWN_BUFFER, 16, true, 0, 0, long_text,
   false},
  {"invalid_name", "_Zx", NO_BUFFER, 0, true, 0, -2, nullptr, false},
  {"trailing_characters", "_Z1fv!", NO_BUFFER, 0, true, 0, -2, nullptr, false},
  {"empty_name", "", NO_BUFFER, 0, true, 0, -2, nullptr, false},
  {"invalid_name_keeps_buffer", "_Zx", OWN_BUFFER, 8, true, 0, -2, nullptr,
   false},
  {"invalid_name_no_status", "_Zx", NO_BUFFER, 0, false, 0, -2, nullptr, false},
  {"no_name", nullptr, NO_BUFFER, 0, true, 0, -3, nullptr, false},
  {"buffer_without_length", "_Z1fv", BUFFER_ALONE, 8, true, 0, -3, nullptr,
   false},
  {"memory_runs_out", "_Z1fv", NO_BUFFER, 0, true, 1, -1, nullptr, false},
  {"two_pieces", longer_name.c_str (), NO_BUFFER, 0, true, 0, 0,
   longer_text.c_str (), false},
  {"memory_runs_out_growing", longer_name.c_str (), NO_BUFFER, 0, true, 2, -1,
   nullptr, false},
  {"memory_runs_out_keeps_buffer", long_name, OWN_BUFFER, 16, true, 1, -1,
   nullptr, false},
  // Long names: memory running out for the parser's or the printer's
  // arrays is told from a name that is not valid.
  {"long_invalid_name", longer_invalid_name.c_str (), NO_BUFFER, 0, true, 0, -2,
   nullptr, false},
  {"memory_runs_out_parser_components", longer_name.c_str (), NO_BUFFER, 0,
   true, 0, -1, nullptr, false, 1},
  {"memory_runs_out_parser_substitutions", longer_name.c_str (), NO_BUFFER, 0,
   true, 0, -1, nullptr, false, 2},
  {"memory_runs_out_parser_keeps_buffer", longer_name.c_str (), OWN_BUFFER, 16,
   true, 0, -1, nullptr, false, 1},
  {"many_template_scopes", references_100_name.c_str (), NO_BUFFER, 0, true, 0,
   0, references_100_text.c_str (), false},
  {"memory_runs_out_printer_scopes", references_100_name.c_str (), NO_BUFFER, 0,
   true, 0, -1, nullptr, false, 3},
  {"memory_runs_out_printer_keeps_buffer", references_100_name.c_str (),
   OWN_BUFFER, 16, true, 0, -1, nullptr, false, 3},
};

class CxaDemangle : public ::testing::TestWithParam<cxa_case>
{
};

TEST_P (CxaDemangle, Interface)
{
  const cxa_case &c = GetParam ();
  char *buffer = nullptr;
  size_t length = 0;
  if (c.buffer == OWN_BUFFER || c.buffer == BUFFER_ALONE)
    {
      buffer = static_cast<char *> (malloc (c.buffer_size));
      ASSERT_NE (buffer, nullptr);
      memset (buffer, 'z', c.buffer_size - 1);
      buffer[c.buffer_size - 1] = '\0';
      length = c.buffer_size;
    }
  const std::string before = buffer ? buffer : "";
  int status = 99;
  fail_realloc_call = c.fail_realloc;
  fail_malloc_call = c.fail_malloc;
  char *result = __cxa_demangle (
    c.mangled, buffer,
    c.buffer == NO_LENGTH || c.buffer == BUFFER_ALONE ? nullptr : &length,
    c.with_status ? &status : nullptr);
  fail_realloc_call = 0;
  fail_malloc_call = 0;

  if (c.with_status)
    EXPECT_EQ (status, c.status);
  if (!c.text)
    {
      EXPECT_EQ (result, nullptr);
      // A failure leaves the caller's buffer and length as they were.
      if (buffer)
        {
          EXPECT_EQ (std::string (buffer), before);
          EXPECT_EQ (length, c.buffer_size);
          free (buffer);
        }
      return;
    }
  ASSERT_NE (result, nullptr);
  EXPECT_STREQ (result, c.text);
  if (c.in_buffer)
    {
      EXPECT_EQ (result, buffer);
      EXPECT_EQ (length, c.buffer_size);
    }
  else if (c.buffer != NO_LENGTH)
    {
      // A new block, whose size is stored in *length (a buffer passed in
      // was freed; the allocator's checks in the sanitizer build catch a
      // buffer freed twice or written after it).
      EXPECT_GT (length, strlen (c.text));
      // The block holds *length bytes.
      memset (result, 'x', length);
    }
  free (result);
}

INSTANTIATE_TEST_SUITE_P (Table, CxaDemangle, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<cxa_case> &i) {
                            return std::string (i.param.label);
                          });

// print_tree_to_buffer tells memory running out (*SIZE 1) from a tree
// that does not print (*SIZE 0), also for the printer's array of scopes:
// a list of 65 references to a template parameter, more than the printer
// keeps on the stack, outside any template, where a parameter does not
// print.
TEST (PrintTreeToBuffer, MemoryRunningOutIsToldFromFailure)
{
  const int count = 65;
  std::vector<demangle_node> params (count), refs (count), lists (count);
  for (int i = 0; i < count; i++)
    {
      params[i].kind = CK_TEMPLATE_PARAM;
      params[i].u.num.number = 0;
      refs[i].kind = CK_REFERENCE;
      refs[i].u.s.left = &params[i];
      refs[i].u.s.right = nullptr;
      lists[i].kind = CK_ARGLIST;
      lists[i].u.s.left = &refs[i];
      lists[i].u.s.right = i + 1 < count ? &lists[i + 1] : nullptr;
    }
  const struct
  {
    int estimate;    // a first block of the text is taken when above 0
    int fail_malloc; // the malloc call to fail, 0 for none
    size_t size;     // expected *size
  } cases[] = {
    {0, 0, 0}, {0, 1, 1}, {10, 0, 0}, {10, 1, 1}, {10, 2, 1},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (::testing::Message () << "estimate " << c.estimate
                                          << ", malloc " << c.fail_malloc);
      for (std::vector<demangle_node> *nodes : {&params, &refs, &lists})
        for (demangle_node &node : *nodes)
          node.printing = node.counting = 0;
      size_t size = 99;
      fail_malloc_call = c.fail_malloc;
      char *text
        = print_tree_to_buffer (DM_PARAMS, &lists[0], c.estimate, &size);
      fail_malloc_call = 0;
      EXPECT_EQ (text, nullptr);
      EXPECT_EQ (size, c.size);
      free (text);
    }
}

} // namespace
