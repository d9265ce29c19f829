// Generated #if expressions against two oracles: the independent Python
// evaluator of tests/preprocessor-expr/if_eval.py (result and every
// diagnostic, at several precisions and with signed and unsigned char),
// and clang's preprocessor (which groups are kept) for the expressions on
// which clang follows the same rules.  Skipped when python3 is missing;
// the clang part is skipped when clang is.
//
// Where clang follows other rules, the Python evaluator marks the
// expression and it is left out of the clang comparison only:
//   - division by zero in an evaluated operand: an error that ends clang's
//     evaluation (the group is dropped), while here the left operand is
//     the result and the evaluation goes on;
//   - shifts by a negative count or by the width or more: clang clamps the
//     count as unsigned, here a negative count shifts the other way and a
//     left shift by the width gives 0;
//   - literals beyond 64 bits: an error in clang, the value modulo the
//     precision here;
//   - unsigned char: clang gives plain character constants the type int,
//     here their signedness follows the char type (with unsigned char the
//     expressions whose result does not depend on it are compared, against
//     clang with -funsigned-char); and with unsigned char clang takes a
//     multi-character constant with its top bit set as positive, here it
//     is a negative int whatever the char type;
//   - a comma operator outside parentheses: clang takes the expression of
//     an #if by the grammar (a conditional expression), here the comma is
//     an operator of the lowest priority wherever it stands;
//   - precisions other than clang's 64 bits.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "expr-fixture.h"

namespace
{

typedef std::vector<std::string> strings;

struct oracle_run
{
  unsigned precision;
  bool unsigned_char;
  int seed;
  int count;
};

struct clang_case
{
  std::string text;
  bool result;
  bool unsigned_char;
};

void
configure (expr_fixture &f, const oracle_run &run)
{
  cpp_settings &s = f.settings ();
  s.pedantic = 1;
  s.warn_undef = 1;
  s.warn_sign_change_in_if = 1;
  s.warn_multichar = 1;
  s.wchar_unsigned = false;
  s.unsigned_char = run.unsigned_char;
  s.intmax_bits = run.precision;
  f.define ("zq_d1");
  f.define ("zq_d2");
}

// Which of the groups "#if TEXT / ok_N / #endif" clang keeps, for the
// cases with the given char signedness; false when clang could not be run.
bool
clang_selects (const std::vector<clang_case> &cases, bool unsigned_char,
               std::set<int> *kept)
{
  char dir[] = "/tmp/tovra-if-XXXXXX";
  if (!mkdtemp (dir))
    return false;
  std::string path = std::string (dir) + "/groups.c";
  {
    std::ofstream out (path);
    out << "#define zq_d1\n#define zq_d2 1\n";
    for (size_t i = 0; i < cases.size (); i++)
      if (cases[i].unsigned_char == unsigned_char)
        out << "#if " << cases[i].text << "\nok_" << i << "\n#endif\n";
  }
  std::string output;
  bool ran
    = run_command (std::string ("clang -E -P -undef -w -std=gnu17 ")
                     + (unsigned_char ? "-funsigned-char" : "-fsigned-char")
                     + " -x c " + path + " 2>&1",
                   &output);
  unlink (path.c_str ());
  rmdir (dir);
  if (!ran)
    {
      ADD_FAILURE () << "clang failed:\n" << output.substr (0, 2000);
      return false;
    }
  std::istringstream lines (output);
  std::string line;
  while (lines >> line)
    if (line.compare (0, 3, "ok_") == 0)
      kept->insert (atoi (line.c_str () + 3));
  return true;
}

TEST (IfOracles, GeneratedExpressions)
{
  if (!have_program ("command -v python3"))
    GTEST_SKIP () << "python3 is not installed";

  const oracle_run runs[] = {
    {64, false, 101, 1700},
    {64, true, 202, 400},
    {32, false, 303, 400},
    {128, false, 404, 400},
  };
  std::vector<clang_case> for_clang;
  int compared = 0, disagreements = 0;
  std::string command = "python3 " + evaluator_script () + " expressions";
  for (const oracle_run &run : runs)
    command += " --run " + std::to_string (run.precision) + ","
               + (run.unsigned_char ? "1" : "0") + ","
               + std::to_string (run.seed) + "," + std::to_string (run.count);
  std::string out;
  ASSERT_TRUE (run_command (command, &out)) << command;
  std::vector<strings> lines = tab_lines (out);

  size_t next = 0;
  for (size_t r = 0; r < sizeof runs / sizeof runs[0]; r++)
    {
      const oracle_run &run = runs[r];
      expr_fixture f;
      configure (f, run);
      for (; next < lines.size () && lines[next][0] == std::to_string (r);
           next++)
        {
          const strings &line = lines[next];
          ASSERT_GE (line.size (), 4u);
          const std::string &text = line[1];
          bool expected = line[2] == "1";
          strings expected_messages (line.begin () + 4, line.end ());
          bool result = f.evaluate (text);
          compared++;
          if (result != expected || f.messages () != expected_messages)
            {
              if (++disagreements <= 10)
                {
                  std::string got, want;
                  for (const std::string &m : f.messages ())
                    got += "\n    " + m;
                  for (const std::string &m : expected_messages)
                    want += "\n    " + m;
                  ADD_FAILURE () << "precision " << run.precision
                                 << (run.unsigned_char ? ", unsigned char" : "")
                                 << ": " << text << "\n  ours " << result << got
                                 << "\n  Python's " << expected << want;
                }
            }
          if (line[3] == "1")
            for_clang.push_back ({text, result, run.unsigned_char});
        }
    }
  EXPECT_EQ (0, disagreements);
  EXPECT_EQ (2900, compared);
  std::cout << "[ python   ] " << compared - disagreements << " of " << compared
            << " expressions agree\n";

  if (!have_program ("command -v clang"))
    {
      std::cout << "[ clang    ] not installed; comparison skipped\n";
      return;
    }
  ASSERT_GE (for_clang.size (), 1000u);
  std::set<int> kept;
  ASSERT_TRUE (clang_selects (for_clang, false, &kept));
  ASSERT_TRUE (clang_selects (for_clang, true, &kept));
  int clang_disagreements = 0;
  for (size_t i = 0; i < for_clang.size (); i++)
    {
      bool clang_result = kept.count ((int) i) != 0;
      if (clang_result != for_clang[i].result && ++clang_disagreements <= 10)
        ADD_FAILURE () << for_clang[i].text << "\n  ours "
                       << for_clang[i].result << ", clang's " << clang_result;
    }
  EXPECT_EQ (0, clang_disagreements);
  std::cout << "[ clang    ] " << (int) for_clang.size () - clang_disagreements
            << " of " << for_clang.size ()
            << " expressions select the same group\n";
}

} // namespace
