// JSON values: member order, ownership, and the printed text byte for byte
// in both modes.  Every text printed here is also parsed by a strict JSON
// parser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"
#include "tovra/json.h"
#include "tovra/pretty-print.h"

namespace
{

// Every printed text, checked by the strict parser at the end.
std::vector<std::string> &
printed_texts ()
{
  // Collects the texts of every print() in this process, across tests; the last test clears it
  // before using it.
  static std::vector<std::string> texts;
  return texts;
}

// Each printed text is recorded so the strict-parser check can see it too.
std::string
print (const json::value &v, bool formatted)
{
  pretty_printer pp;
  v.print (&pp, formatted);
  std::string s = pp_formatted_text (&pp);
  printed_texts ().push_back (s);
  return s;
}

// Formatted text is checked first, then compact.
void
expect_both (const json::value &v, const char *formatted, const char *compact)
{
  EXPECT_EQ (formatted, print (v, true));
  EXPECT_EQ (compact, print (v, false));
}

// Counts deletions, to show who frees what.
int deleted_count;
// A number that counts its own destruction, so the tests can see which container frees it.
class counted : public json::integer_number
{
public:
  explicit counted (int v) : json::integer_number (v) {}
  ~counted () override { deleted_count++; }
};

TEST (JsonValues, ObjectGet)
{
  json::object obj;
  json::value *v = new json::string ("bar");
  // The object takes the pointer as is: get returns the very same value, and a missing key gives
  // nullptr.
  obj.set ("foo", v);
  EXPECT_EQ (v, obj.get ("foo"));
  EXPECT_EQ (nullptr, obj.get ("not-present"));
}

TEST (JsonValues, ObjectWithAwkwardKey)
{
  json::object obj;
  obj.set_string ("foo", "bar");
  obj.set_string ("baz", "quux");
  // Keys are escaped like string values. In formatted mode each member after the first goes on a
  // new line, indented one space.
  obj.set_string ("\"\\\b\f\n\r\t", "value for awkward key");
  expect_both (obj,
               "{\"foo\": \"bar\",\n"
               " \"baz\": \"quux\",\n"
               " \"\\\"\\\\\\b\\f\\n\\r\\t\": \"value for awkward key\"}",
               "{\"foo\": \"bar\", \"baz\": \"quux\", "
               "\"\\\"\\\\\\b\\f\\n\\r\\t\": \"value for awkward key\"}");
}

TEST (JsonValues, Arrays)
{
  json::array arr;
  expect_both (arr, "[]", "[]");
  arr.append (new json::string ("foo"));
  expect_both (arr, "[\"foo\"]", "[\"foo\"]");
  arr.append (new json::string ("bar"));
  // A lone element stays on one line; from the second element on, formatted mode breaks after the
  // comma and indents by one space.
  expect_both (arr, "[\"foo\",\n \"bar\"]", "[\"foo\", \"bar\"]");
}

TEST (JsonValues, Numbers)
{
  static const struct
  {
    double value;
    const char *text;
  } floats[]
    = {{0, "0"}, {42, "42"}, {-100, "-100"}, {123456789, "1.23457e+08"}};
  for (const auto &c : floats)
    expect_both (json::float_number (c.value), c.text, c.text);

  static const struct
  {
    int64_t value;
    const char *text;
  } ints[] = {{0, "0"},
              {42, "42"},
              {-100, "-100"},
              {123456789, "123456789"},
              {-123456789, "-123456789"},
              {INT64_MAX, "9223372036854775807"},
              {INT64_MIN, "-9223372036854775808"}};
  for (const auto &c : ints)
    expect_both (json::integer_number (c.value), c.text, c.text);
}

TEST (JsonValues, NonFiniteFloatsPrintAsNull)
{
  // JSON has no token for NaN or infinity, so each of them is printed as null.
  for (double d : {NAN, INFINITY, -INFINITY})
    expect_both (json::float_number (d), "null", "null");
}

TEST (JsonValues, Strings)
{
  expect_both (json::string ("foo"), "\"foo\"", "\"foo\"");
  expect_both (json::string ("before \"quoted\" after"),
               "\"before \\\"quoted\\\" after\"",
               "\"before \\\"quoted\\\" after\"");
  // The length constructor takes exactly n bytes: 3 gives "abc", and 7 includes the NUL and the
  // bytes after it.
  static const char bytes[] = {'a', 'b', 'c', 'd', '\0', 'e', 'f'};
  expect_both (json::string (bytes, 3), "\"abc\"", "\"abc\"");
  // A NUL is written as a \u escape, never raw and never "\0".
  expect_both (json::string (bytes, 7), "\"abcd\\u0000ef\"",
               "\"abcd\\u0000ef\"");
  // The stored length counts the embedded NUL.
  EXPECT_EQ (7u, json::string (bytes, 7).get_length ());
}

TEST (JsonValues, ControlBytesAndInvalidUtf8)
{
  static const struct
  {
    std::string in;
    const char *out;
  } cases[] = {
    {"\x01\x1f", "\"\\u0001\\u001f\""},
    {"\x1b[31m", "\"\\u001b[31m\""},
    {"\x7f", "\"\x7f\""},
    // Valid UTF-8 passes unchanged: e-acute, a CJK character, an emoji.
    {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80",
     "\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\""},
    // A lone continuation byte, a truncated sequence, an overlong form, a
    // surrogate and a byte that never occurs: each byte becomes U+FFFD.
    {"a\x80z", "\"a\xef\xbf\xbdz\""},
    {"\xe4\xb8", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
    {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
    {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    {"\xff", "\"\xef\xbf\xbd\""},
  };
  for (const auto &c : cases)
    {
      // The explicit length keeps these strings byte-exact, with no NUL-terminated reading.
      json::string s (c.in.data (), c.in.size ());
      EXPECT_EQ (c.out, print (s, false)) << c.in;
    }
  // Keys go through the same escaping.
  json::object obj;
  // A control byte and an invalid byte in a key: the first is escaped, the second replaced.
  obj.set_integer ("k\x02\xfe", 1);
  EXPECT_EQ ("{\"k\\u0002\xef\xbf\xbd\": 1}", print (obj, false));
}

TEST (JsonValues, Literals)
{
  // A literal can be built from a kind or from a bool, and both print the same.
  expect_both (json::literal (json::JSON_TRUE), "true", "true");
  expect_both (json::literal (json::JSON_FALSE), "false", "false");
  expect_both (json::literal (json::JSON_NULL), "null", "null");
  expect_both (json::literal (true), "true", "true");
  expect_both (json::literal (false), "false", "false");
}

TEST (JsonValues, NestedObject)
{
  json::object obj;
  obj.set_string ("str", "bar");
  json::object *child = new json::object ();
  json::object *grandchild = new json::object ();
  json::array *arr = new json::array ();
  for (int i = 0; i < 3; i++)
    arr->append (new json::integer_number (i));
  grandchild->set ("arr", arr);
  grandchild->set_integer ("int", 1066);
  child->set ("grandchild", grandchild);
  child->set_integer ("int", 1776);
  obj.set ("child", child);
  obj.set_integer ("int", 42);
  // In formatted mode, continuation lines of a container are indented to the column where its
  // first member began, so the nested array's 1 and 2 line up under its 0.
  expect_both (obj,
               "{\"str\": \"bar\",\n"
               " \"child\": {\"grandchild\": {\"arr\": [0,\n"
               "                                  1,\n"
               "                                  2],\n"
               "                          \"int\": 1066},\n"
               "           \"int\": 1776},\n"
               " \"int\": 42}",
               "{\"str\": \"bar\", \"child\": {\"grandchild\": {\"arr\": [0, "
               "1, 2], \"int\": 1066}, \"int\": 1776}, \"int\": 42}");
}

TEST (JsonValues, SettingAgainKeepsPositionAndFreesOldValue)
{
  // Three counted values are made: one is freed when "a" is replaced and two when obj is
  // destroyed, giving 3 at the end.
  deleted_count = 0;
  {
    json::object obj;
    obj.set ("a", new counted (1));
    obj.set ("b", new counted (2));
    // Replacing a key keeps its original position (before "b") and frees the value it held.
    obj.set ("a", new counted (3));
    EXPECT_EQ (1, deleted_count);
    EXPECT_EQ ("{\"a\": 3, \"b\": 2}", print (obj, false));
    EXPECT_EQ (2u, obj.member_count ());
    // Storing the value already held there changes nothing and frees
    // nothing (it would otherwise leave a freed value in the tree).
    json::value *held = obj.get ("b");
    obj.set ("b", held);
    EXPECT_EQ (1, deleted_count);
    EXPECT_EQ (held, obj.get ("b"));
    EXPECT_EQ ("{\"a\": 3, \"b\": 2}", print (obj, false));
  }
  // Destroying the object frees its values.
  EXPECT_EQ (3, deleted_count);
}

TEST (JsonValues, ArrayOwnsElements)
{
  deleted_count = 0;
  {
    json::array arr;
    arr.append (new counted (1));
    json::object *o = new json::object ();
    o->set ("x", new counted (2));
    arr.append (o);
  }
  // The array frees its number and its object, and the object frees its own value: two deletions.
  EXPECT_EQ (2, deleted_count);
}

TEST (JsonValues, DumpWritesToStream)
{
  fmt_test::temp_dir dir;
  std::string path = dir.path () + "/dump.json";
  FILE *f = fopen (path.c_str (), "w");
  ASSERT_NE (nullptr, f);
  json::array arr;
  arr.append (new json::string ("x"));
  arr.append (new json::integer_number (1));
  // dump writes the same formatted text to the stream, with no trailing newline.
  arr.dump (f, true);
  fclose (f);
  EXPECT_EQ ("[\"x\",\n 1]", fmt_test::read_file (path));
}

TEST (JsonValuesDeathTest, MisuseFailsChecks)
{
  // The threadsafe style re-executes the test binary for each death check; each misuse must abort
  // with a message mentioning json.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  json::object obj;
  EXPECT_DEATH (obj.set (nullptr, new json::literal (true)), "json");
  EXPECT_DEATH (obj.set ("k", nullptr), "json");
  EXPECT_DEATH (obj.get (nullptr), "json");
  json::array arr;
  EXPECT_DEATH (arr.append (nullptr), "json");
  EXPECT_DEATH (json::string ((const char *) nullptr), "json");
  // A literal is built with (json::kind) 3 and printing it is expected to fail.
  EXPECT_DEATH (print (json::literal ((json::kind) 3), false), "json");
}

// Every example of this file again, printed in both modes, through the
// strict parser (one run of it; each test may run in its own process).
TEST (JsonValues, EveryPrintedTextIsStrictJson)
{
  // Texts left over from earlier tests are cleared; the values are rebuilt here because those
  // tests may have printed in other processes.
  printed_texts ().clear ();
  std::vector<json::value *> values;
  json::object *awkward = new json::object ();
  awkward->set_string ("foo", "bar");
  awkward->set_string ("\"\\\b\f\n\r\t", "value for awkward key");
  awkward->set_integer ("k\x02\xfe", 1);
  values.push_back (awkward);
  json::array *arr = new json::array ();
  // A separate empty array is added before arr, so both the empty and the filled form are checked.
  values.push_back (new json::array ());
  arr->append (new json::string ("foo"));
  arr->append (new json::string ("bar"));
  values.push_back (arr);
  // 1e300 and -1e-300 test exponent forms; the non-finite values must give texts the parser
  // accepts as null.
  for (double d : {0.0, 42.0, -100.0, 123456789.0, 1e300, -1e-300, (double) NAN,
                   (double) INFINITY, (double) -INFINITY})
    values.push_back (new json::float_number (d));
  for (int64_t i : {(int64_t) 0, (int64_t) -123456789, INT64_MAX, INT64_MIN})
    values.push_back (new json::integer_number (i));
  static const char bytes[] = {'a', 'b', 'c', 'd', '\0', 'e', 'f'};
  values.push_back (new json::string (bytes, 7));
  values.push_back (new json::string ("before \"quoted\" after"));
  std::string all_bytes;
  // Every byte value from 1 to 255 in one string: controls, 0x7f and bytes that cannot form valid
  // UTF-8.
  for (int c = 1; c < 256; c++)
    all_bytes += (char) c;
  values.push_back (new json::string (all_bytes.data (), all_bytes.size ()));
  // These come from NUL-terminated C strings, unlike the length-based ones above.
  for (const char *t : {"\xe4\xb8", "\xc0\xaf", "\xed\xa0\x80", "a\x80z"})
    values.push_back (new json::string (t));
  for (json::kind k : {json::JSON_TRUE, json::JSON_FALSE, json::JSON_NULL})
    values.push_back (new json::literal (k));
  json::object *nested = new json::object ();
  json::object *child = new json::object ();
  json::array *ints = new json::array ();
  for (int i = 0; i < 3; i++)
    ints->append (new json::integer_number (i));
  child->set ("arr", ints);
  nested->set ("child", child);
  values.push_back (nested);
  // Deleting each top-level value also frees everything nested in it.
  for (json::value *v : values)
    {
      print (*v, false);
      print (*v, true);
      delete v;
    }
  // The check returns an empty string when every recorded text parses, and its text otherwise.
  EXPECT_EQ ("", fmt_test::check_json_texts (printed_texts ()));
}

} // namespace
