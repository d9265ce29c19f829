// The JSON module-dependency document: its exact layout, and names of every
// kind (escapes, valid and invalid UTF-8) read back by a strict parser.

#include <gtest/gtest.h>

#include "deps-support.h"
#include "strict-json.h"

namespace
{

// Parses TEXT strictly, failing the test when it is not valid JSON.
json_value
parse (const std::string &text)
{
  // The helper returns a value, and gtest allows ASSERT only in void functions, so it uses EXPECT:
  // a parse failure prints the parser's reason and the whole text, and the test goes on with
  // whatever part of the value was built.
  json_value v;
  std::string error;
  EXPECT_TRUE (parse_strict_json (text, &v, &error)) << error << "\n" << text;
  return v;
}

// The single rule of a parsed document, after checking the frame.
const json_value *
only_rule (const json_value &doc)
{
  // Checks the frame around the rules: exactly three members, version and revision both 0, and
  // rules an array. It returns null when a frame member is missing or there is not exactly one
  // rule, so callers must ASSERT_NE on the result before using it.
  EXPECT_EQ (doc.kind, json_value::OBJECT);
  EXPECT_EQ (doc.members.size (), 3u);
  const json_value *version = doc.member ("version");
  const json_value *revision = doc.member ("revision");
  const json_value *rules = doc.member ("rules");
  if (version == nullptr || revision == nullptr || rules == nullptr)
    {
      ADD_FAILURE () << "frame member missing";
      return nullptr;
    }
  // Numbers keep their text as written, so the version and revision are compared with the string
  // "0".
  EXPECT_EQ (version->text, "0");
  EXPECT_EQ (revision->text, "0");
  EXPECT_EQ (rules->kind, json_value::ARRAY);
  // This guard makes the items[0] below safe. It also rejects an empty rules array.
  if (rules->items.size () != 1)
    {
      ADD_FAILURE () << "expected one rule";
      return nullptr;
    }
  return &rules->items[0];
}

// Compares the document byte for byte. After that it reads the same text back to check that the
// layout is valid JSON.
TEST (ModuleJson, ExactDocument)
{
  deps_ptr d = new_deps ();
  // The expected text shows how outputs added with 1 interact: the later one, x.o, becomes
  // primary-output, and first.o is listed after x.d, the output added with 0.
  deps_add_output (d.get (), "first.o", 1);
  deps_add_output (d.get (), "x.d", 0);
  deps_add_output (d.get (), "x.o", 1); // first.o moves to the outputs
  // The "m.gcm" argument appears nowhere in the expected document; only the logical name and
  // is-interface do.
  deps_add_module_target (d.get (), "m", "m.gcm", false, true);
  deps_add_module_dep (d.get (), "n");
  deps_add_module_dep (d.get (), "p");
  const std::string text = module_json (d.get ());
  // Each list element begins on its own line, and separators are written as a leading comma. The
  // order is rules, then version, then revision, and the document ends with a newline.
  EXPECT_EQ (text, "{\n"
                   "\"rules\": [\n"
                   "{\n"
                   "\"primary-output\": \"x.o\",\n"
                   "\"outputs\": [\n"
                   "\"x.d\"\n"
                   ",\"first.o\"\n"
                   "],\n"
                   "\"provides\": [\n"
                   "{\n"
                   "\"logical-name\": \"m\",\n"
                   "\"is-interface\": true\n"
                   "}\n"
                   "],\n"
                   "\"requires\": [\n"
                   "{\n"
                   "\"logical-name\": \"n\"\n"
                   "}\n"
                   ",\n"
                   "{\n"
                   "\"logical-name\": \"p\"\n"
                   "}\n"
                   "]\n"
                   "}\n"
                   "],\n"
                   "\"version\": 0,\n"
                   "\"revision\": 0\n"
                   "}\n");
  // The fixed text must also pass the strict parser, and the checks below walk it by structure
  // rather than by bytes.
  json_value doc = parse (text);
  const json_value *rule = only_rule (doc);
  ASSERT_NE (rule, nullptr);
  ASSERT_NE (rule->member ("outputs"), nullptr);
  ASSERT_EQ (rule->member ("outputs")->items.size (), 2u);
  EXPECT_EQ (rule->member ("outputs")->items[1].text, "first.o");
  ASSERT_EQ (rule->member ("requires")->items.size (), 2u);
  EXPECT_EQ (rule->member ("requires")->items[1].member ("logical-name")->text,
             "p");
}

TEST (ModuleJson, ProvidedAndRequiredModules)
{
  // An exported module m importing n: one "provides" entry that is an
  // interface and one "requires" entry.
  deps_ptr d = new_deps ();
  deps_add_output (d.get (), "m.o", 1);
  deps_add_module_target (d.get (), "m", "m.gcm", false, true);
  deps_add_module_dep (d.get (), "n");
  json_value doc = parse (module_json (d.get ()));
  const json_value *rule = only_rule (doc);
  ASSERT_NE (rule, nullptr);
  EXPECT_EQ (rule->member ("primary-output")->text, "m.o");
  // With only one output, given with 1, the "outputs" member is left out entirely rather than
  // written as an empty array.
  EXPECT_EQ (rule->member ("outputs"), nullptr);
  const json_value *provides = rule->member ("provides");
  ASSERT_NE (provides, nullptr);
  ASSERT_EQ (provides->items.size (), 1u);
  EXPECT_EQ (provides->items[0].member ("logical-name")->text, "m");
  EXPECT_EQ (provides->items[0].member ("is-interface")->kind,
             json_value::BOOLEAN);
  EXPECT_TRUE (provides->items[0].member ("is-interface")->boolean);
  const json_value *requires_ = rule->member ("requires");
  ASSERT_EQ (requires_->items.size (), 1u);
  EXPECT_EQ (requires_->items[0].member ("logical-name")->text, "n");

  // A module that is not exported is no interface.
  deps_ptr i = new_deps ();
  // No output is added here, so the rule below also has no "primary-output" member.
  deps_add_module_target (i.get (), "m:part", nullptr, false, false);
  doc = parse (module_json (i.get ()));
  rule = only_rule (doc);
  ASSERT_NE (rule, nullptr);
  EXPECT_FALSE (
    rule->member ("provides")->items[0].member ("is-interface")->boolean);
  EXPECT_EQ (rule->member ("primary-output"), nullptr);

  // Nothing recorded (or no record): only an empty "requires".
  deps_ptr e = new_deps ();
  // The casts give both braced elements the same type, which std::initializer_list deduction
  // needs. This lets one loop cover both an empty record and a null one.
  for (const deps_record *r :
       {(const deps_record *) e.get (), (const deps_record *) nullptr})
    {
      doc = parse (module_json (r));
      rule = only_rule (doc);
      ASSERT_NE (rule, nullptr);
      // In both cases "requires" is still written, as an empty array, and it is the rule's only
      // member.
      ASSERT_EQ (rule->members.size (), 1u);
      EXPECT_TRUE (rule->member ("requires")->items.empty ());
    }
}

TEST (ModuleJson, NamesAreEscapedAndInvalidUtf8Replaced)
{
  // These are the three UTF-8 bytes of U+FFFD. The read_back values below use one copy for each
  // rejected input byte, e.g. three for the three-byte surrogate.
  const std::string fffd = "\xEF\xBF\xBD";
  static const struct
  {
    std::string name;
    std::string read_back; // after a strict parse; "" means the name itself
    const char *written;   // a piece the raw document must hold, or null
  } cases[] = {
    {"plain", "", "\"plain\""},
    {"q\"uote\\back/slash", "", "\"q\\\"uote\\\\back/slash\""},
    {"\x01\x1f\x7f\t\x1b", "", "\"\\u0001\\u001f\\u007f\\u0009\\u001b\""},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x82", "", "caf\xC3\xA9"},
    {"\xF4\x8F\xBF\xBF", "", "\"\xF4\x8F\xBF\xBF\""},
    {"a\xFF"
     "b",
     "a" + fffd + "b", nullptr},
    {"\xC0\x80", fffd + fffd, nullptr},                       // overlong
    {"\xED\xA0\x80", fffd + fffd + fffd, nullptr},            // surrogate
    {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, nullptr}, // > U+10FFFF
    {"\xF8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd, nullptr},
    {"x\xE2\x82", "x" + fffd + fffd, nullptr}, // cut short
    {"\xE2\x82"
     "x",
     fffd + fffd + "x", nullptr},
    {"\x80\xBF", fffd + fffd, nullptr}, // stray bytes
    {"\xC3\xA9\xA9", "\xC3\xA9" + fffd, nullptr},
  };
  // Each name is used in all four places at once: primary output, second output, provided module
  // and required module.
  for (const auto &c : cases)
    {
      deps_ptr d = new_deps ();
      deps_add_output (d.get (), c.name.c_str (), 1);
      deps_add_output (d.get (), c.name.c_str (), 0);
      deps_add_module_target (d.get (), c.name.c_str (), nullptr, false, true);
      deps_add_module_dep (d.get (), c.name.c_str ());
      const std::string text = module_json (d.get ());
      // Cases with invalid UTF-8 carry no written piece; for them only the read-back comparison
      // applies.
      if (c.written != nullptr)
        {
          EXPECT_NE (text.find (c.written), std::string::npos) << text;
        }
      json_value doc = parse (text);
      const json_value *rule = only_rule (doc);
      ASSERT_NE (rule, nullptr) << c.name;
      // An empty read_back means the name should survive unchanged.
      const std::string expected = c.read_back.empty () ? c.name : c.read_back;
      EXPECT_EQ (rule->member ("primary-output")->text, expected);
      // The name was added twice, once with 1 and once with 0. It still appears both as
      // primary-output and as the first entry of outputs.
      EXPECT_EQ (rule->member ("outputs")->items[0].text, expected);
      EXPECT_EQ (
        rule->member ("provides")->items[0].member ("logical-name")->text,
        expected);
      EXPECT_EQ (
        rule->member ("requires")->items[0].member ("logical-name")->text,
        expected);
    }
}

TEST (ModuleJson, OutputsMayHoldLineBreaks)
{
  // Outputs are never written into make rules, and JSON can escape them.
  deps_ptr d = new_deps ();
  deps_add_output (d.get (), "odd\r\nname.o", 1);
  const std::string text = module_json (d.get ());
  EXPECT_NE (text.find ("\"odd\\u000d\\u000aname.o\""), std::string::npos);
  json_value doc = parse (text);
  const json_value *rule = only_rule (doc);
  ASSERT_NE (rule, nullptr);
  EXPECT_EQ (rule->member ("primary-output")->text, "odd\r\nname.o");
}

// The strict parser itself refuses what JSON does not allow, so that the
// checks above mean something.
TEST (ModuleJson, StrictParserRefusesInvalidDocuments)
{
  // Each text breaks one rule. Examples are trailing commas, repeated members, raw control
  // characters, unknown escapes, invalid or overlong bytes, surrogates (encoded or lone escapes),
  // two top-level values, a leading zero, a missing separator, and a comment.
  static const char *const bad[] = {
    "",
    "{\"a\": 1,}",
    "[1,]",
    "{\"a\": 1, \"a\": 2}",
    "\"raw\ncontrol\"",
    "\"bad \\x escape\"",
    "\"\xFF\"",
    "\"\xC0\x80\"",
    "\"\xED\xA0\x80\"",
    "\"\\ud800\"",
    "\"\\udc00\"",
    "{} {}",
    "01",
    "[true false]",
    "{\"a\" 1}",
    "// comment\n{}",
  };
  for (const char *text : bad)
    {
      json_value v;
      std::string error;
      EXPECT_FALSE (parse_strict_json (text, &v, &error)) << text;
    }
  json_value v;
  std::string error;
  // This is the positive control: a signed exponent number, null, and an escaped surrogate pair
  // all parse.
  EXPECT_TRUE (parse_strict_json (
    "{\"a\": [1, -2.5e3, null, \"\\ud83d\\ude02\"]}", &v, &error))
    << error;
  // The pair is joined and re-encoded as four UTF-8 bytes, the same form the name cases write raw.
  EXPECT_EQ (v.member ("a")->items[3].text, "\xF0\x9F\x98\x82");
}

} // namespace
