// Edit distance, the suggestion cutoff and the closest-string search.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tovra/spellcheck.h"

namespace
{

// Two strings and their expected distance, checked in both orders.
struct distance_case
{
  const char *s, *t;
  edit_distance_t distance;
};

// Each insertion, deletion, substitution or swap of neighbours costs 2, and a change of case alone
// costs 1: foo/FOO is 3, and hello_world/HelloWorld is 1 for the H, 2 for the dropped underscore
// and 1 for the W, 4 in all.
const distance_case distance_cases[] = {
  {"", "nonempty", 16},
  {"saturday", "sunday", 6},
  {"foo", "m_foo", 4},
  {"hello_world", "HelloWorld", 4},
  {"the quick brown fox jumps over the lazy dog", "dog", 80},
  {"the quick brown fox jumps over the lazy dog",
   "the quick brown dog jumps over the lazy fox", 8},
  {"Lorem ipsum dolor sit amet, consectetur adipiscing elit,",
   "All your base are belong to us", 88},
  {"foo", "FOO", 3},
  {"fee", "deed", 4},
  {"coorzd1", "coordx1", 4},
  {"assert", "sqrt", 6},
  {"PATH_MAX", "INT8_MAX", 6},
  {"time", "nice", 4},
  {"bar", "carg", 4},
  {"gtk_widget_show_all", "GtkWidgetShowAll", 10},
  {"m_bar", "bar", 4},
  {"MACRO", "MACRAME", 6},
  {"ab", "ac", 2},
  {"ab", "a", 2},
  {"a", "b", 2},
  {"nanl", "name", 4},
  {"char", "bar", 4},
  {"-optimize", "fsanitize", 10},
  {"__DATE__", "__i386__", 8},
  {"ab", "ba", 2},
  {"ba", "abc", 4},
  {"coorzd1", "coordz1", 2},
  {"abcdefghijklmnopqrstuvwxyz", "bacdefghijklmnopqrstuvwxzy", 4},
  {"saturday", "sundya", 8},
  {"signed", "singed", 2},
  // Bytes above 0x7f are compared as they are.
  {"\xc3\xa9", "\xc3\x89", 2},
};

TEST (get_edit_distance, table_in_both_orders)
{
  for (const distance_case &c : distance_cases)
    {
      EXPECT_EQ (get_edit_distance (c.s, c.t), c.distance)
        << c.s << " / " << c.t;
      // Swapping the arguments must not change the distance.
      EXPECT_EQ (get_edit_distance (c.t, c.s), c.distance)
        << c.t << " / " << c.s;
    }
}

// The distance is 0 only for the same string, and it is symmetric; the strings are all distinct,
// so comparing pointers finds each string paired with itself.
TEST (get_edit_distance, metric)
{
  const char *strings[]
    = {"",
       "foo",
       "food",
       "boo",
       "1234567890123456789012345678901234567890123456789012345678901234567890",
       "abc",
       "ac",
       "ca"};
  for (const char *a : strings)
    for (const char *b : strings)
      {
        edit_distance_t d = get_edit_distance (a, b);
        if (a == b)
          {
            EXPECT_EQ (d, 0u);
          }
        else
          {
            EXPECT_GT (d, 0u) << a << " / " << b;
          }
        EXPECT_EQ (d, get_edit_distance (b, a));
      }
}

TEST (get_edit_distance, counted_lengths)
{
  // Only the given counts are read: "foobar" cut to 3 matches "foo", and a count of 0 makes the
  // distance twice the other count, 4 for "xy" and 6 for "abc".
  EXPECT_EQ (get_edit_distance ("foobar", 3, "foo", 3), 0u);
  EXPECT_EQ (get_edit_distance ("abc", 0, "xy", 2), 4u);
  EXPECT_EQ (get_edit_distance ("abc", 3, "xy", 0), 6u);
}

// The cutoff depends on the longer length and on how far apart the lengths are: for a longer
// length of 6, lengths 6 and 6 or 5 and 6 allow 4, while 0 and 6, or 6 and 4, allow 5.
TEST (get_edit_distance_cutoff, table)
{
  // {longer, within one, two or more apart}
  const unsigned rows[][3]
    = {{0, 0, 0}, {1, 0, 0}, {2, 2, 2}, {3, 2, 3}, {4, 2, 4},  {5, 2, 4},
       {6, 4, 5}, {7, 4, 6}, {8, 4, 6}, {9, 6, 7}, {10, 6, 8}, {12, 8, 9}};
  for (const auto &r : rows)
    {
      EXPECT_EQ (get_edit_distance_cutoff (r[0], r[0]), r[1]) << r[0];
      if (r[0] >= 1)
        {
          EXPECT_EQ (get_edit_distance_cutoff (r[0] - 1, r[0]), r[1]) << r[0];
        }
      if (r[0] >= 2)
        {
          EXPECT_EQ (get_edit_distance_cutoff (0, r[0]), r[2]) << r[0];
          EXPECT_EQ (get_edit_distance_cutoff (r[0], r[0] - 2), r[2]) << r[0];
        }
    }
  // Never more than the longer length.
  for (size_t a = 0; a < 30; a++)
    for (size_t b = 0; b < 30; b++)
      EXPECT_LE (get_edit_distance_cutoff (a, b), a > b ? a : b);
}

// Wraps the candidates in a vec for find_closest_string and releases the vec before returning; the
// result is one of the caller's own pointers.
const char *
closest (const std::vector<const char *> &candidates, const char *target)
{
  vec<const char *> v = vec<const char *> ();
  for (const char *c : candidates)
    v.safe_push (c);
  const char *result = find_closest_string (target, &v);
  v.release ();
  return result;
}

TEST (find_closest_string, single_candidate)
{
  const char *found[][2] = {{"m_bar", "bar"},
                            {"MACRO", "MACRAME"},
                            {"gtk_widget_show_all", "GtkWidgetShowAll"},
                            {"ab", "ac"},
                            {"ab", "a"}};
  // A candidate is returned when its distance is within the cutoff: m_bar for bar is 4 against a
  // cutoff of 4 for lengths 5 and 3, while char for bar is 4 against a cutoff of 2 and is refused.
  for (const auto &p : found)
    EXPECT_EQ (closest ({p[0]}, p[1]), p[0]) << p[1];
  const char *not_found[][2] = {{"a", "b"},
                                {"sqrt", "assert"},
                                {"INT8_MAX", "PATH_MAX"},
                                {"nice", "time"},
                                {"nanl", "name"},
                                {"carg", "bar"},
                                {"char", "bar"},
                                {"-optimize", "fsanitize"},
                                {"__DATE__", "__i386__"},
                                {"start_input_device", "InputDevice"}};
  for (const auto &p : not_found)
    EXPECT_EQ (closest ({p[0]}, p[1]), nullptr) << p[1];
}

TEST (find_closest_string, lists)
{
  // An empty list gives null, and so does an exact match below; the fruit checks run in both
  // orders, so the result does not depend on position.
  EXPECT_EQ (closest ({}, "foo"), nullptr);
  EXPECT_EQ (closest ({}, ""), nullptr);

  std::vector<const char *> fruit = {"apple", "banana", "cherry"};
  for (int pass = 0; pass < 2; pass++)
    {
      EXPECT_STREQ (closest (fruit, "app"), "apple");
      EXPECT_STREQ (closest (fruit, "banyan"), "banana");
      EXPECT_STREQ (closest (fruit, "berry"), "cherry");
      EXPECT_EQ (closest (fruit, "not like the others"), nullptr);
      EXPECT_EQ (closest (fruit, "banana"), nullptr);
      std::reverse (fruit.begin (), fruit.end ());
    }

  EXPECT_STREQ (
    closest ({"coordx", "coordy", "coordz", "coordx1", "coordy1", "coordz1"},
             "coorzd1"),
    "coordz1");

  std::vector<const char *> dwarf
    = {"DWARF_ADRIX_ENCODINGS_TRAKOR", "DWARF_ADRIX_ENCODINGS_ALL",
       "DWARF_ADRIX_ENCODINGS_MINIMAL"};
  // Only the case of three letters differs, a distance of 3, well below that of the other
  // candidates.
  EXPECT_STREQ (closest (dwarf, "DWARF_ADRIX_ENCODINGS_all"),
                "DWARF_ADRIX_ENCODINGS_ALL");
  std::swap (dwarf[0], dwarf[1]);
  EXPECT_STREQ (closest (dwarf, "DWARF_ADRIX_ENCODINGS_all"),
                "DWARF_ADRIX_ENCODINGS_ALL");

  // A tie goes to the candidate that takes a joined argument.
  EXPECT_STREQ (
    closest ({"-Wtrivial-auto-var-init", "-ftrivial-auto-var-init="},
             "-ftrivial-auto-var-init"),
    "-ftrivial-auto-var-init=");
  EXPECT_STREQ (
    closest ({"-ftrivial-auto-var-init=", "-Wtrivial-auto-var-init"},
             "-ftrivial-auto-var-init"),
    "-ftrivial-auto-var-init=");
}

TEST (find_closest_string_death, null_arguments)
{
  vec<const char *> v = vec<const char *> ();
  // A null target, a null vector and a null entry each abort with a message naming
  // find_closest_string.
  EXPECT_DEATH (find_closest_string (nullptr, &v), "find_closest_string");
  EXPECT_DEATH (find_closest_string ("x", nullptr), "find_closest_string");
  v.safe_push (nullptr);
  EXPECT_DEATH (find_closest_string ("x", &v), "find_closest_string");
  v.release ();
}

} // namespace
