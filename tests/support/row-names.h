// Names for the rows of value-parameterised GoogleTest suites, taken from a
// field the rows already have (their text, title or arguments), so that a
// test's name reads the same in every build and says which row it is.
#ifndef TESTS_SUPPORT_ROW_NAMES_H
#define TESTS_SUPPORT_ROW_NAMES_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The text a row is named after.
inline std::string
row_text (const char *text)
{
  return text ? text : "";
}

inline std::string
row_text (const std::string &text)
{
  return text;
}

inline std::string
row_text (const std::vector<std::string> &words)
{
  std::string text;
  for (const std::string &w : words)
    text += (text.empty () ? "" : " ") + w;
  return text;
}

// TEXT made a test name: letters and digits kept, each byte beyond ASCII
// written "xHH", every other run of bytes one "_"; at most 40 characters
// (cut after a word where that keeps most of them), "row" when nothing is
// left.  INDEX is the row's place in its table; the name gets a suffix
// "_2", "_3", ... when an earlier row of the table has it already.
// GoogleTest names the rows of a table in order from index 0, so the names
// taken are forgotten when a table starts.
inline std::string
unique_row_name (const std::string &text, size_t index)
{
  static std::set<std::string> taken;
  if (index == 0)
    taken.clear ();
  std::string name;
  bool gap = false;
  for (unsigned char c : text)
    {
      bool ascii_alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
                         || (c >= 'a' && c <= 'z');
      if (!ascii_alnum && c < 0x80)
        {
          gap = true;
          continue;
        }
      if (gap && !name.empty ())
        name += '_';
      gap = false;
      if (ascii_alnum)
        name += (char) c;
      else
        {
          char hex[4];
          snprintf (hex, sizeof hex, "x%02X", c);
          name += hex;
        }
    }
  if (name.size () > 40)
    {
      // Cut at the end of a word when one ends well inside the limit.
      size_t cut = name.rfind ('_', 40);
      name.resize (cut != std::string::npos && cut >= 24 ? cut : 40);
    }
  while (!name.empty () && name.back () == '_')
    name.pop_back ();
  if (name.empty ())
    name = "row";
  std::string unique = name;
  for (int n = 2; taken.count (unique); n++)
    unique = name + "_" + std::to_string (n);
  taken.insert (unique);
  return unique;
}

// A name generator for a suite whose rows are T: NAMER is a pointer to the
// field of T to name the rows after, or a function of a row giving text.
template <class T, class Namer> struct row_namer
{
  Namer namer;
  std::string
  operator() (const ::testing::TestParamInfo<T> &info) const
  {
    return unique_row_name (row_text (std::invoke (namer, info.param)),
                            info.index);
  }
};

template <class T, class Namer>
row_namer<T, Namer>
row_names (Namer namer)
{
  return {namer};
}

// INSTANTIATE_TEST_SUITE_P with the rows named by NAMER (as for row_namer).
#define INSTANTIATE_NAMED_TEST_SUITE_P(namer, prefix, suite, ...)              \
  INSTANTIATE_TEST_SUITE_P (prefix, suite, __VA_ARGS__,                        \
                            row_names<suite::ParamType> (namer))

#endif
