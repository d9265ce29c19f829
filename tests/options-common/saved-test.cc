// The saved-options text read back into words, the assembler options made
// from it, and the recorded command line.

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "tests/support/row-names.h"
#include "utility/checked-alloc.h"
#include "utility/obstack.h"

namespace
{

// Gives each test its own obstack, set up before the body and released to nullptr afterwards, so
// the words and strings a test builds on it do not carry over into the next test.
class obstack_fixture : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    obstack_setup (&ob, 0, 0, malloc_or_die, free);
  }
  void
  TearDown () override
  {
    obstack_release_to (&ob, nullptr);
  }
  obstack ob;
};

// One split case: the saved text and the words it must read back as; an empty text expects no
// words at all, while '' expects one empty word.
struct split_case
{
  const char *text;
  std::vector<std::string> words;
};

// Stable test names for CTest: the case's words, not its bytes.
void
PrintTo (const split_case &c, std::ostream *os)
{
  *os << (*c.text ? c.text : "(empty)");
}

// Quoted pieces joined by \' make one word, so 'a'\''b' reads as a'b and 'a'\''' as a' (the final
// '' adds nothing); text outside quotes, such as junk or between, is dropped, and a backslash
// inside quotes stays literal.
const split_case split_cases[] = {
  {"'-O2' 'a'\\''b'", {"-O2", "a'b"}},
  {"  junk '-c'between'-o' \t 'x y'  ", {"-c", "-o", "x y"}},
  {"''", {""}},
  {"'a\\b'", {"a\\b"}},
  {"'a'\\'''", {"a'"}},
  {"", {}},
};

class split_saved : public obstack_fixture,
                    public ::testing::WithParamInterface<split_case>
{
};

TEST_P (split_saved, words)
{
  const split_case &c = GetParam ();
  // count starts at -1 so a call that never sets it fails the size check.
  int count = -1;
  char **argv = split_saved_options (c.text, &ob, &count);
  ASSERT_EQ (count, (int) c.words.size ()) << c.text;
  for (int i = 0; i < count; i++)
    EXPECT_STREQ (argv[i], c.words[i].c_str ());
  // The word vector must also end in a null pointer at argv[count].
  EXPECT_EQ (argv[count], nullptr);
}

INSTANTIATE_NAMED_TEST_SUITE_P (&split_case::text, texts, split_saved,
                                ::testing::ValuesIn (split_cases));

// Each child sets up its own obstack since there is no fixture; take_diagnostics runs first so the
// child has the diagnostic context set up before splitting.
TEST (split_saved_death, unterminated_word_is_fatal)
{
  EXPECT_EXIT (
    {
      take_diagnostics ();
      obstack ob;
      obstack_setup (&ob, 0, 0, malloc_or_die, free);
      int count;
      split_saved_options ("'-O2", &ob, &count);
    },
    ::testing::ExitedWithCode (1), "");
  // The message goes to the captured stream of the child; check its text
  // through a child that writes to standard error instead.
  EXPECT_EXIT (
    {
      take_diagnostics ();
      main_dc_to_stderr ();
      obstack ob;
      obstack_setup (&ob, 0, 0, malloc_or_die, free);
      int count;
      split_saved_options ("'a' 'b'\\'", &ob, &count);
    },
    ::testing::ExitedWithCode (1),
    "praxc: fatal error: malformed 'BINDERIX_TOVRA_OPTIONS'");
}

TEST_F (obstack_fixture, assembler_options)
{
  // For every saved word, each call appends a space, a quoted -Xassembler and the word still in
  // its quoted form.
  append_assembler_options ("'-g' '-v'", &ob);
  append_assembler_options ("'a'\\''b'", &ob);
  // The terminating byte is appended before the object is finished, so the text can be compared
  // and then split again on the same obstack.
  obstack_append_byte (&ob, '\0');
  const char *text = static_cast<const char *> (obstack_finish_object (&ob));
  EXPECT_STREQ (text, " '-Xassembler' '-g' '-Xassembler' '-v'"
                      " '-Xassembler' 'a'\\''b'");
  // What is written reads back as the same words.
  int count;
  char **argv = split_saved_options (text, &ob, &count);
  ASSERT_EQ (count, 6);
  EXPECT_STREQ (argv[5], "a'b");
}

// Decodes WORDS after the program name with C_MASK and returns the recorded command line of every
// element but the program name; the strdup copies are freed afterwards, skipping the literal
// argv[0] and the final null.
std::string
recorded (const std::vector<std::string> &words)
{
  std::vector<const char *> argv = {"praxc"};
  for (const auto &w : words)
    argv.push_back (strdup_or_die (w.c_str ()));
  argv.push_back (nullptr);
  decoded_option *decoded;
  unsigned count;
  decode_command_line ((unsigned) argv.size () - 1, argv.data (), C_MASK,
                       &decoded, &count);
  char *text = gen_command_line_string (decoded + 1, count - 1);
  std::string result = text;
  free (text);
  free (decoded);
  for (size_t i = 1; i + 1 < argv.size (); i++)
    free (const_cast<char *> (argv[i]));
  return result;
}

TEST (command_line_string, records_code_generation_options)
{
  take_diagnostics ();
  // Only -O2, -flto (without its =auto), -g and -fPIC are recorded; warnings, include paths,
  // dumps, output, verbosity, defines and input files are dropped, and no words give an empty
  // string.
  EXPECT_EQ (
    recorded ({"-O2", "-Wall", "-Iinc", "-flto=auto", "-fdump-tree-all", "-g"}),
    "-O2 -flto -g");
  EXPECT_EQ (recorded ({"-o", "out", "-v", "-DX=1", "-fPIC", "input.c"}),
             "-fPIC");
  EXPECT_EQ (recorded ({}), "");
  // The producer string begins with the given name and a space and ends in a space.
  char *producer = make_producer_string ("TOVRA C17", nullptr, 0);
  EXPECT_EQ (std::string (producer).find ("TOVRA C17 "), 0u);
  EXPECT_EQ (producer[strlen (producer) - 1], ' ');
  free (producer);
}

} // namespace
