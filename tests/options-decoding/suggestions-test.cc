// Option suggestions for unrecognised options and completions of option
// prefixes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tovra/opt-suggestions.h"

namespace
{

// Collects the completions for a prefix as std::string copies; each result is heap text freed
// here, and the vec is released after.
std::vector<std::string>
completions (const char *prefix)
{
  option_suggester s;
  vec<char *> results = vec<char *> ();
  s.get_completions (prefix, &results);
  std::vector<std::string> out;
  for (char *r : results)
    {
      out.push_back (r);
      free (r);
    }
  results.release ();
  return out;
}

bool
contains (const std::vector<std::string> &v, const char *s)
{
  for (const auto &x : v)
    if (x == s)
      return true;
  return false;
}

TEST (option_suggester, suggestions)
{
  option_suggester s;
  // Suggestions are given without the leading dash, and a suggestion keeps the argument part, as
  // fdiagnostics-color=always shows.
  EXPECT_STREQ (s.suggest_option ("nostdlb"), "nostdlib");
  EXPECT_STREQ (s.suggest_option ("fdiagnostics-color=alwas"),
                "fdiagnostics-color=always");
  EXPECT_STREQ (s.suggest_option ("Wunused-varaible"), "Wunused-variable");
  // What is itself a spelling gets no hint.
  EXPECT_EQ (s.suggest_option ("Wall"), nullptr);
  EXPECT_EQ (s.suggest_option ("completely-different-thing-entirely-x"),
             nullptr);
}

TEST (option_suggester, sanitizer_names)
{
  // Completions include sanitizer names as arguments of -fsanitize= and -fsanitize-recover=.
  std::vector<std::string> c = completions ("-fsani");
  EXPECT_TRUE (contains (c, "-fsanitize=address"));
  EXPECT_TRUE (contains (c, "-fsanitize-address-use-after-scope"));
  EXPECT_TRUE (contains (c, "-fsanitize-recover=all"));
  // "all" is offered for -fsanitize= only in its negative form.
  EXPECT_FALSE (contains (c, "-fsanitize=all"));
  EXPECT_TRUE (contains (completions ("-fno-sani"), "-fno-sanitize=all"));
  option_suggester s;
  EXPECT_STREQ (s.suggest_option ("fsanitize=adress"), "fsanitize=address");
}

TEST (option_suggester, duplicate_spellings_are_kept)
{
  // Each of --help and --help= appears twice; the duplicates are kept, not merged.
  EXPECT_EQ (
    completions ("--hel"),
    (std::vector<std::string>{"--help", "--help=", "--help", "--help="}));
}

TEST (option_suggester, completions)
{
  // A completion may equal the prefix itself, and options shorter than the prefix are not offered.
  std::vector<std::string> c = completions ("-fipa-icf");
  EXPECT_TRUE (contains (c, "-fipa-icf-functions"));
  EXPECT_TRUE (contains (c, "-fipa-icf"));
  EXPECT_FALSE (contains (c, "-fipa"));
  EXPECT_FALSE (contains (completions ("-fipa-icf-functions"), "-fipa-icf"));

  // After --param, both the = form and the space form complete with parameter names written in
  // that form.
  EXPECT_TRUE (contains (completions ("--param="),
                         "--param=max-vartrack-reverse-op-size="));
  EXPECT_TRUE (contains (completions ("--param "),
                         "--param max-vartrack-reverse-op-size="));

  for (const char *prefix : {"-", "-fipa", "--par"})
    EXPECT_FALSE (completions (prefix).empty ()) << prefix;
  c = completions ("--par");
  EXPECT_TRUE (contains (c, "--partial-inlining"));

  // None of these prefixes yields a completion, nor does a null prefix.
  for (const char *prefix : {"", "- ", "123456789", "---------", "#########",
                             "- - - - - -", "-fsanitize=address2"})
    EXPECT_TRUE (completions (prefix).empty ()) << prefix;
  EXPECT_TRUE (completions (nullptr).empty ());

  for (const char *prefix :
       {"-fno-var-tracking-assignments-toggle", "-Wno-attributes",
        "-Wc++17-compat", "-Wno-effc++", "-Wcast-align=strict",
        "--param=stack-clash-protection-guard-size",
        "--param=max-vartrack-reverse-op-size", "--param=align-threshold",
        "--param sink-frequency-threshold", "--param max-vartrack-size"})
    {
      c = completions (prefix);
      EXPECT_FALSE (c.empty ()) << prefix;
      // Every completion starts with the whole prefix.
      for (const auto &x : c)
        EXPECT_EQ (x.compare (0, strlen (prefix), prefix), 0) << x;
    }
}

TEST (option_suggester, print_completions)
{
  // stdout is flushed before redirecting and again before restoring, so buffered text lands in the
  // right file; the saved descriptor puts the real stdout back.
  fflush (stdout);
  FILE *tmp = tmpfile ();
  ASSERT_NE (tmp, nullptr);
  int saved = dup (fileno (stdout));
  dup2 (fileno (tmp), fileno (stdout));
  {
    option_suggester s;
    s.print_completions ("--completion=");
    s.print_completions ("--hel");
  }
  fflush (stdout);
  dup2 (saved, fileno (stdout));
  close (saved);
  rewind (tmp);
  char buffer[256] = {};
  size_t n = fread (buffer, 1, sizeof buffer - 1, tmp);
  fclose (tmp);
  // Each completion is printed on its own line in the order found, duplicates included; the
  // --completion= prefix yields the single line --completion=.
  EXPECT_EQ (std::string (buffer, n),
             "--completion=\n--help\n--help=\n--help\n--help=\n");
}

} // namespace
