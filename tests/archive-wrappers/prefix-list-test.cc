// Prefix lists: splitting search-path texts and finding files in them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive-wrappers/prefix-list.h"

namespace
{

// Collects each node's prefix from head to tail, so a test can compare the list's order as a plain
// vector.
std::vector<std::string>
prefixes (const prefix_list &list)
{
  std::vector<std::string> out;
  for (const prefix_node *n = list.head; n; n = n->next)
    out.push_back (n->prefix);
  return out;
}

// Each empty field of the text becomes "./", and each prefix ends in exactly one '/': "a::b" gives
// a/, ./ and b/; ":" gives two "./"; the trailing slash of "/usr/bin/" is not doubled.
TEST (PrefixList, SplitsSearchPathTexts)
{
  struct Case
  {
    const char *text;
    std::vector<std::string> expected;
  } cases[] = {
    {"a::b", {"a/", "./", "b/"}},
    {"", {"./"}},
    {"/usr/bin/:/bin", {"/usr/bin/", "/bin/"}},
    {":", {"./", "./"}},
  };
  for (const Case &c : cases)
    {
      // A fresh zero-initialised list for each case, so no prefixes carry over from the previous
      // one.
      prefix_list list = {};
      add_prefixes_from_string (c.text, &list);
      EXPECT_EQ (prefixes (list), c.expected) << c.text;
    }
}

TEST (PrefixList, UnsetVariableGivesEmptyList)
{
  prefix_list list = {};
  // With the variable surely absent, the list stays empty; an empty text, by contrast, adds "./".
  unsetenv ("TOVRA_TEST_UNSET_PATH");
  add_prefixes_from_env ("TOVRA_TEST_UNSET_PATH", &list);
  EXPECT_EQ (list.head, nullptr);
}

TEST (PrefixList, FrontAndBackAndLongestLength)
{
  prefix_list list = {};
  append_prefix (&list, "bb/");
  prepend_prefix (&list, "a/");
  append_prefix (&list, "cccc/");
  EXPECT_EQ (prefixes (list), (std::vector<std::string>{"a/", "bb/", "cccc/"}));
  // The longest prefix is "cccc/", five characters long; both prepending and appending take part
  // in that count.
  EXPECT_EQ (list.max_prefix_length, 5);
}

TEST (PrefixList, FindsFilesButNotDirectories)
{
  char dir_template[] = "/tmp/prefix-list-XXXXXX";
  ASSERT_NE (mkdtemp (dir_template), nullptr);
  std::string dir = dir_template;
  std::string first = dir + "/one/", second = dir + "/two/";
  mkdir (first.c_str (), 0755);
  mkdir (second.c_str (), 0755);
  mkdir ((first + "tool").c_str (), 0755); // a directory never matches
  int fd = open ((second + "tool").c_str (), O_CREAT | O_WRONLY, 0755);
  ASSERT_GE (fd, 0);
  close (fd);

  prefix_list list = {};
  append_prefix (&list, first.c_str ());
  append_prefix (&list, second.c_str ());
  // The prefixes are tried in list order: one/tool is a directory and is passed over, so two/tool
  // is returned as a new string that the test must free.
  char *found = find_in_prefix_list (&list, "tool", X_OK);
  ASSERT_NE (found, nullptr);
  EXPECT_EQ (std::string (found), second + "tool");
  free (found);
  EXPECT_EQ (find_in_prefix_list (&list, "missing", R_OK), nullptr);

  // An absolute name is checked alone, never joined to a prefix.
  std::string absolute = second + "tool";
  found = find_in_prefix_list (&list, absolute.c_str (), X_OK);
  ASSERT_NE (found, nullptr);
  EXPECT_EQ (std::string (found), absolute);
  free (found);
  // "/tool" is looked up as it stands, not under either prefix, so it is not found.
  EXPECT_EQ (find_in_prefix_list (&list, "/tool", R_OK), nullptr);

  prefix_list empty = {};
  // An empty list finds nothing.
  EXPECT_EQ (find_in_prefix_list (&empty, "tool", R_OK), nullptr);

  std::string cmd = "rm -rf '" + dir + "'";
  ASSERT_EQ (system (cmd.c_str ()), 0);
}

} // namespace
