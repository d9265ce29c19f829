// String concatenation, argument vectors and @-file expansion.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/foundation/child.h"
#include "utility/strings.h"

namespace
{

using words = std::vector<std::string>;

// Copies a null-terminated array of C strings into a vector, stopping at the first null entry; a
// null array gives an empty list, so null results can be compared with expected word lists.
words
to_words (char *const *vector)
{
  words result;
  for (; vector != nullptr && *vector != nullptr; ++vector)
    result.push_back (*vector);
  return result;
}

// A heap argument vector built from WORDS, as arg_vector functions expect.
char **
make_vector (const words &list)
{
  // One slot beyond the words holds the terminating null, and each word is duplicated with strdup,
  // so the tests can later release the whole vector with arg_vector_free.
  char **v
    = static_cast<char **> (malloc ((list.size () + 1) * sizeof (char *)));
  for (size_t i = 0; i < list.size (); ++i)
    v[i] = strdup (list[i].c_str ());
  v[list.size ()] = nullptr;
  return v;
}

// An empty list is a null first string; the extra null only satisfies the
// compiler's sentinel check.
TEST (Concat, Strings)
{
  // The result is heap memory even for an empty list, so it is freed like any other.
  char *s = concat_strings (nullptr, nullptr);
  EXPECT_STREQ (s, "");
  free (s);
  s = concat_strings ("a", "", "bc", "def", nullptr);
  EXPECT_STREQ (s, "abcdef");
  // The length counts only characters, with no terminator: 1 + 0 + 2 + 3 = 6.
  EXPECT_EQ (concat_strings_length ("a", "", "bc", "def", nullptr), 6u);
  EXPECT_EQ (concat_strings_length (nullptr, nullptr), 0u);
  // The old string may be one of the parts: it is freed after the copy.
  s = reconcat_strings (s, s, "-", s, nullptr);
  EXPECT_STREQ (s, "abcdef-abcdef");
  // Each reconcat result replaces s, so only the newest string is freed below.
  s = reconcat_strings (s, nullptr, nullptr);
  EXPECT_STREQ (s, "");
  free (s);
  // A null old string is allowed and gives plain concatenation.
  s = reconcat_strings (nullptr, "x", "y", nullptr);
  EXPECT_STREQ (s, "xy");
  free (s);

  char buffer[16];
  // Filling the buffer with 'z' first shows that a terminator is written, since EXPECT_STREQ would
  // otherwise run into the leftover bytes.
  memset (buffer, 'z', sizeof buffer);
  // The caller's buffer receives the text and is also the return value; it must be large enough
  // for all parts.
  EXPECT_EQ (concat_strings_into (buffer, "ab", "cd", nullptr), buffer);
  EXPECT_STREQ (buffer, "abcd");
  concat_strings_into (buffer, nullptr, nullptr);
  EXPECT_STREQ (buffer, "");

  char target[8];
  // concat_strings_to_target writes into the global concat_target_buffer; resetting it below keeps
  // the global from pointing at this stack array once the test returns.
  concat_target_buffer = target;
  EXPECT_EQ (concat_strings_to_target ("12", "34", nullptr), target);
  EXPECT_STREQ (target, "1234");
  concat_target_buffer = nullptr;
}

TEST (ArgVector, DupCountFree)
{
  // Null input is accepted by all three: dup gives null, count gives zero, and free returns
  // without failing.
  EXPECT_EQ (arg_vector_dup (nullptr), nullptr);
  EXPECT_EQ (arg_vector_count (nullptr), 0);
  arg_vector_free (nullptr);
  // The empty middle word shows that an empty string counts as an element rather than ending the
  // vector.
  char **v = make_vector ({"a", "", "c"});
  char **copy = arg_vector_dup (v);
  EXPECT_EQ (arg_vector_count (copy), 3);
  EXPECT_EQ (to_words (copy), to_words (v));
  // Different pointers show that the copy duplicates the strings, not only the array.
  EXPECT_NE (copy[0], v[0]);
  arg_vector_free (v);
  arg_vector_free (copy);
}

TEST (ArgVector, Split)
{
  // The expected words show that blank input still yields one empty word, quotes join text across
  // what would be a word break ("ab'cd ef'gh" is one word), an unterminated quote runs to the end,
  // and a trailing lone backslash is dropped.
  struct
  {
    const char *text;
    words expected;
  } cases[] = {
    {"a b  c", {"a", "b", "c"}},
    {"'a b' \"c d\"", {"a b", "c d"}},
    {"a\\ b", {"a b"}},
    {"''", {""}},
    {"", {""}},
    {" \t\n ", {""}},
    {"'a\\'b'", {"a'b"}}, // a backslash escapes inside quotes too
    {"\"x\\\"y\" z", {"x\"y", "z"}},
    {"  lead trail  ", {"lead", "trail"}},
    {"ab'cd ef'gh", {"abcd efgh"}},
    {"'unterminated word", {"unterminated word"}},
    {"tail\\", {"tail"}},
    {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
      "15", "16", "17"}},
  };
  // The input is printed between brackets on failure so leading or trailing blanks stay visible.
  for (const auto &c : cases)
    {
      char **v = arg_vector_split (c.text);
      EXPECT_EQ (to_words (v), c.expected) << '[' << c.text << ']';
      arg_vector_free (v);
    }
  // Only a null string gives a null vector, unlike the empty text above, which gives one empty
  // word.
  EXPECT_EQ (arg_vector_split (nullptr), nullptr);
}

// Runs arg_vector_write into an in-memory stream and returns all it wrote, storing the writer's
// status in RESULT; the buffer and size are final only after fclose, so the string is built after
// it.
std::string
write_to_string (char *const *v, int *result)
{
  char *buffer = nullptr;
  size_t size = 0;
  FILE *f = open_memstream (&buffer, &size);
  *result = arg_vector_write (v, f);
  fclose (f);
  std::string text (buffer, size);
  free (buffer);
  return text;
}

TEST (ArgVector, WriteEscapes)
{
  char **v = make_vector ({"a b", "", "x\"y"});
  int result;
  // Each word goes on its own line; a space and a double quote are escaped with a backslash, and
  // an empty word is written as a pair of double quotes.
  EXPECT_EQ (write_to_string (v, &result), "a\\ b\n\"\"\nx\\\"y\n");
  EXPECT_EQ (result, 0);
  // A null stream is reported with status 1, the same as a failed write.
  EXPECT_EQ (arg_vector_write (v, nullptr), 1);
  arg_vector_free (v);
}

TEST (ArgVector, WriteFailureIsReported)
{
  // /dev/full opens normally but fails every write.
  FILE *full = fopen ("/dev/full", "w");
  if (full == nullptr)
    GTEST_SKIP () << "no /dev/full";
  // Unbuffered, the write fails inside arg_vector_write itself rather than at a later flush, so
  // the returned status must show it.
  setvbuf (full, nullptr, _IONBF, 0);
  char **v = make_vector ({"word"});
  EXPECT_EQ (arg_vector_write (v, full), 1);
  fclose (full);
  arg_vector_free (v);
}

TEST (ArgVector, WriteThenSplitRoundTrips)
{
  // Each list mixes quotes, backslashes, control whitespace, surrounding blanks, shell characters
  // and empty words; every list must come back unchanged after writing and splitting.
  const words awkward[] = {
    {"a b", "", "x\"y"},
    {"it's", "back\\slash", "\\", "\\\\", "trailing\\"},
    {"tab\there", "new\nline", "cr\rret", "vt\vff\f"},
    {"  lead", "trail  ", " ", "'", "\"", "''", "\"\""},
    {"@file", "$HOME", "*", "a;b", "-o", "--x=\"y z\""},
    {"", "", ""},
    {"mixed 'single' and \"double\" \\ quotes"},
  };
  for (const auto &list : awkward)
    {
      char **v = make_vector (list);
      int result;
      std::string text = write_to_string (v, &result);
      EXPECT_EQ (result, 0);
      // Splitting the whole written text, newlines included, shows that the newline between words
      // separates them like any blank.
      char **back = arg_vector_split (text.c_str ());
      EXPECT_EQ (to_words (back), list) << text;
      arg_vector_free (back);
      arg_vector_free (v);
    }
}

// Gives each test its own scratch directory and a helper that runs expand_at_files on a word list
// the way a main function would on argc and argv.
class AtFiles : public ::testing::Test
{
protected:
  scratch_dir dir;

  // "@name" for a file in the scratch directory.
  std::string
  at (const std::string &name)
  {
    return "@" + dir.file (name);
  }

  // Expands LINE; reports the words and whether argv was replaced.
  words
  expand (const words &line, bool *replaced)
  {
    // argv starts as a pointer into this stack array of the caller's strings; when expand_at_files
    // expands anything it puts a new heap vector in argv, which is then owned here and freed with
    // arg_vector_free.
    std::vector<char *> array;
    for (const auto &w : line)
      array.push_back (const_cast<char *> (w.c_str ()));
    array.push_back (nullptr);
    int argc = (int) line.size ();
    char **argv = array.data ();
    expand_at_files (&argc, &argv);
    *replaced = argv != array.data ();
    words result = to_words (argv);
    // argc must match the length of whichever vector argv ends up pointing to.
    EXPECT_EQ (argc, (int) result.size ());
    if (*replaced)
      arg_vector_free (argv);
    // The caller's own strings are never changed.
    for (size_t i = 0; i < line.size (); ++i)
      EXPECT_EQ (array[i], line[i].c_str ());
    return result;
  }
};

TEST_F (AtFiles, Expansion)
{
  // f1 names f2, so expanding f1 must expand the nested argument as well: prog @f1 z becomes prog
  // y x z.
  dir.write ("f1", "@" + dir.file ("f2") + " x\n");
  dir.write ("f2", "y");
  dir.write ("blank", "  \n\t \n");
  dir.write ("quoted", "'a b' \"c\\\"d\" e\\ f\n");
  dir.write ("empty", "");
  // An unreadable file leaves its argument as written, yet argv is still replaced when another
  // argument on the line expands; a blank or empty file removes its argument entirely.
  struct
  {
    words line;
    words expected;
    bool replaced;
  } cases[] = {
    {{"prog", at ("f1"), "z"}, {"prog", "y", "x", "z"}, true},
    {{"prog", at ("missing"), "z"}, {"prog", at ("missing"), "z"}, false},
    {{"prog", at ("blank"), "z"}, {"prog", "z"}, true},
    {{"prog", at ("empty")}, {"prog"}, true},
    {{"prog", at ("quoted")}, {"prog", "a b", "c\"d", "e f"}, true},
    {{"prog", at ("f2"), at ("missing"), at ("f2")},
     {"prog", "y", at ("missing"), "y"},
     true},
    {{at ("f2")}, {at ("f2")}, false}, // the program name is never expanded
    {{"prog", "@"}, {"prog", "@"}, false},
  };
  for (const auto &c : cases)
    {
      bool replaced;
      EXPECT_EQ (expand (c.line, &replaced), c.expected) << c.line[1];
      EXPECT_EQ (replaced, c.replaced) << c.line[1];
    }
}

TEST_F (AtFiles, FatalErrors)
{
  mkdir (dir.file ("subdir").c_str (), 0755);
  // self names itself, so expansion keeps going until the nesting limit stops it.
  dir.write ("self", at ("self"));
  struct
  {
    std::string argument;
    std::string message;
  } cases[] = {
    {at ("subdir"), "prog: error: @-file refers to a directory\n"},
    {at ("self"), "prog: error: too many @-files encountered\n"},
  };
  for (const auto &c : cases)
    {
      // Fatal errors end the process, so each case runs in a child; "returned" would reach stderr
      // only if expand_at_files came back, which the exact message check rules out.
      child_result r = run_in_child ([&] {
        words line = {"prog", "a", c.argument, "b"};
        bool replaced;
        expand (line, &replaced);
        fputs ("returned\n", stderr);
      });
      EXPECT_TRUE (r.exited_with (1)) << c.argument;
      EXPECT_EQ (r.err, c.message);
    }
}

// A chain of 1999 @-arguments expands; the 2000th one examined is fatal.
TEST_F (AtFiles, NestingLimit)
{
  // Files n0 to n1999 form a chain, each naming the next and the last holding "end"; starting at
  // n1 examines 1999 arguments, starting at n0 one more.
  const int depth = 2000;
  for (int i = 0; i < depth; ++i)
    dir.write ("n" + std::to_string (i),
               i + 1 < depth ? at ("n" + std::to_string (i + 1)) : "end");
  bool replaced;
  EXPECT_EQ (expand ({"prog", at ("n1")}, &replaced), (words{"prog", "end"}));
  // The over-long chain must end the child with status 1 and the same message as the self-naming
  // file.
  child_result r = run_in_child ([&] {
    expand ({"prog", at ("n0")}, &replaced);
  });
  EXPECT_TRUE (r.exited_with (1));
  EXPECT_EQ (r.err, "prog: error: too many @-files encountered\n");
}

} // namespace
