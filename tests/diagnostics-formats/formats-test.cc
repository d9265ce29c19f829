// The JSON and SARIF output formats, through the harness program: output to
// standard error and to files, strict JSON, the SARIF 2.1.0 schema, the
// values of the objects, and the failure cases (unopenable files, no base
// name, internal errors).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "support.h"

namespace
{

using fmt_test::quote;
using fmt_test::read_file;
using fmt_test::run;
using fmt_test::temp_dir;

const char plain_source[] = "int x = 1;\n"
                            "int name2 = x;\n"
                            "int y = name2;\n"
                            "int z;\n";

// status is the value that fmt_test::run returns for the whole shell command. err is the full text
// the harness wrote to standard error, read back from a file.
struct harness_result
{
  int status;
  std::string err;
};

// Runs the harness in DIR (the source is DIR/src.c, given relative) with
// standard error captured.
harness_result
run_harness (const temp_dir &dir, const std::string &scenario, int code,
             const std::string &base, const std::string &source = plain_source,
             bool formatted = false)
{
  // Both files are rewritten on every call, so each scenario finds src.c and other.h. One of the
  // fix-its targets other.h.
  dir.write ("src.c", source);
  dir.write ("other.h", "int other;\n");
  // The cd makes "src.c" and "other.h" relative to DIR, which the PWD base in SARIF relies on. The
  // arguments are, in order: scenario, format code, base name, the two sources and an optional
  // "formatted". The base is quoted because tests pass "-".
  std::string cmd = "cd " + quote (dir.path ()) + " && "
                    + quote (FORMATS_HARNESS_PATH) + " " + scenario + " "
                    + std::to_string (code) + " " + quote (base)
                    + " src.c other.h" + (formatted ? " formatted" : "") + " 2>"
                    + quote (dir.path () + "/stderr.txt");
  // Standard error goes to DIR/stderr.txt rather than a pipe, so later checks can pass that same
  // file to the checker.
  harness_result r;
  r.status = run (cmd);
  r.err = read_file (dir.path () + "/stderr.txt");
  return r;
}

// The published SARIF 2.1.0 schema, kept in the tree's test data.
std::string
schema_path ()
{
  // TOVRA_SOURCE_DIR comes from the build, so the schema is found wherever the test binary runs.
  return std::string (TOVRA_SOURCE_DIR)
         + "/tests/data/sarif/sarif-schema-2.1.0.json";
}

// expr is a Python expression in which doc is the parsed document. value is the exact repr the
// checker is expected to print for it.
struct check
{
  std::string expr;
  std::string value;
};

// Evaluates every expression over the JSON document in FILE with one run
// of the checker and compares the Python repr of each with its value.
// With VALIDATE, also checks the document against the SARIF schema.
void
expect_values (const std::string &file, const std::vector<check> &checks,
               bool validate = false)
{
  // The expressions go one per line into a scratch file. An expression must therefore not hold a
  // raw line feed; the "\\n" in expected strings is a backslash pair in the Python source.
  temp_dir scratch;
  std::string exprs;
  for (const check &c : checks)
    exprs += c.expr + "\n";
  std::string expr_file = scratch.write ("exprs", exprs);
  // The checker prints one line per expression, in order. When a schema is added, it prints one
  // last line with the validation verdict.
  std::string cmd = "python3 " + quote (fmt_test::checker_path ()) + " eval "
                    + quote (file) + " " + quote (expr_file);
  bool with_schema = validate;
  if (with_schema)
    cmd += " " + quote (schema_path ());
  std::string out;
  // Standard error is merged into the output, so a failing checker run shows its traceback in the
  // assertion message.
  int rc = run (cmd + " 2>&1", &out);
  // ASSERT_EQ returns from this void helper at once, so no per-check comparison runs against
  // garbage output.
  ASSERT_EQ (0, rc) << out;
  std::vector<std::string> lines;
  size_t pos = 0;
  // Splits on line feeds. A final line feed adds no empty element: "1\n2\n" gives ["1", "2"],
  // while "1\n\n" gives ["1", ""].
  while (pos < out.size ())
    {
      size_t eol = out.find ('\n', pos);
      if (eol == std::string::npos)
        eol = out.size ();
      lines.push_back (out.substr (pos, eol - pos));
      pos = eol + 1;
    }
  // The count must match exactly. With validation there is one more line than checks, and it is
  // the last one.
  ASSERT_EQ (checks.size () + (with_schema ? 1 : 0), lines.size ()) << out;
  // Lines are matched to checks by position, so the i-th printed line belongs to the i-th
  // expression.
  for (size_t i = 0; i < checks.size (); i++)
    EXPECT_EQ (checks[i].value, lines[i]) << checks[i].expr;
  if (with_schema)
    {
      EXPECT_EQ ("valid", lines.back ());
    }
}

/* JSON.  */

TEST (JsonFormat, StderrOutput)
{
  // Format code 1 writes the JSON array to standard error. The base name "out" is passed but must
  // not produce a file.
  temp_dir dir;
  harness_result r = run_harness (dir, "full", 1, "out");
  EXPECT_EQ (1, r.status);
  // One array on one line, followed by a line feed.
  ASSERT_FALSE (r.err.empty ());
  // The array must start the output and its only line feed must be the last byte: compact,
  // single-line JSON.
  EXPECT_EQ ('[', r.err.front ());
  EXPECT_EQ (r.err.size () - 1, r.err.find ('\n'));
  std::string file = dir.path () + "/stderr.txt";
  // check_json_texts yields an empty string when each text is strict JSON, otherwise a description
  // of the problem.
  EXPECT_EQ ("", fmt_test::check_json_texts ({r.err}));
  EXPECT_FALSE (fmt_test::file_exists (dir.path () + "/out.tovra.json"));

  // doc[0] is the error with two notes. Its caret is at column 5 and its finish at 7. The fix-it
  // next columns are exclusive: "name" covers 5 to 7, so next is 8, and the insertion at column 3
  // has start and next both equal to 3. doc[1] carries an option and its URL, doc[3] has no URL,
  // doc[4] to doc[6] carry CWE metadata, doc[8] has an empty locations list and doc[9] has the
  // "sorry, unimplemented" kind.
  expect_values (
    file, {
            {"len(doc)", "11"},
            {"list(doc[0].keys())",
             "['kind', 'message', 'children', 'column-origin', 'locations', "
             "'fixits', 'escape-source']"},
            {"doc[0]['message']",
             "'unknown \\'abc\\' with a \"quote\"\\nand a second line'"},
            {"[c['kind'] for c in doc[0]['children']]", "['note', 'note']"},
            {"doc[0]['children'][0]['locations'][0]['caret']['column']", "2"},
            {"doc[0]['column-origin']", "1"},
            {"doc[0]['locations'][0]['caret']",
             "{'file': 'src.c', 'line': 2, 'display-column': 5, "
             "'byte-column': 5, 'column': 5}"},
            {"doc[0]['locations'][0]['finish']['column']", "7"},
            {"'start' in doc[0]['locations'][0]", "False"},
            {"doc[0]['locations'][0]['label']", "'this \"thing\"'"},
            {"[(f['start']['file'], f['start']['column'], f['next']['column'], "
             "f['string']) for f in doc[0]['fixits']]",
             "[('src.c', 5, 8, 'name'), ('src.c', 3, 3, 'new '), "
             "('other.h', 1, 1, '#include <x.h>\\n')]"},
            {"doc[0]['escape-source']", "False"},
            {"(doc[1]['kind'], doc[1]['option'], doc[1]['option_url'])",
             "('warning', '-Wfoo', "
             "'https://example.org/docs/Warning-Options.html#index-Wfoo')"},
            {"'option_url' in doc[3]", "False"},
            {"[d.get('metadata') for d in doc[4:7]]",
             "[{'cwe': 476}, {'cwe': 476}, {'cwe': 401}]"},
            {"'path' in doc[7]", "False"},
            {"(doc[8]['message'], doc[8]['locations'])",
             "('no location at all', [])"},
            {"doc[9]['kind']", "'sorry, unimplemented'"},
          });
}

TEST (JsonFormat, NoColourOrHyperlinkSequences)
{
  temp_dir dir;
  harness_result r = run_harness (dir, "full", 1, "out");
  // The message's own escape byte is written as \u001b; no raw escape
  // (colour or hyperlink) reaches the output.
  EXPECT_EQ (std::string::npos, r.err.find ('\x1b'));
  EXPECT_NE (std::string::npos, r.err.find ("bell \\u0007 and escape "
                                            "\\u001b[31m"));
  // No "CWE-" or "[-Wfoo]" text may appear; those facts are only in the structured members checked
  // above.
  EXPECT_EQ (std::string::npos, r.err.find ("CWE-"));
  EXPECT_EQ (std::string::npos, r.err.find ("[-Wfoo]"));
}

// Format code 2 writes DIR/out.tovra.json. Each mode runs in a fresh directory so files cannot
// carry over.
TEST (JsonFormat, FileOutputCompactAndFormatted)
{
  for (bool formatted : {false, true})
    {
      temp_dir dir;
      harness_result r
        = run_harness (dir, "full", 2, "out", plain_source, formatted);
      // The status stays 1 because the scenario reports errors; standard error stays empty because
      // everything goes to the file.
      EXPECT_EQ (1, r.status);
      EXPECT_EQ ("", r.err);
      std::string path = dir.path () + "/out.tovra.json";
      ASSERT_TRUE (fmt_test::file_exists (path));
      std::string text = read_file (path);
      EXPECT_EQ ('\n', text.back ());
      // Compact output has its only line feed at the end. Formatted output has one before the end.
      EXPECT_EQ (formatted ? 1u : 0u,
                 text.find ('\n') < text.size () - 1 ? 1u : 0u);
      EXPECT_EQ ("", fmt_test::check_json_texts ({text}));
      expect_values (path, {{"len(doc)", "11"}});
      if (formatted)
        {
          // Formatted output keeps the first member on the bracket's line and indents the rest by
          // two spaces.
          EXPECT_EQ (0u, text.find ("[{\"kind\": \"error\",\n  \"message\": "));
        }
    }
}

TEST (JsonFormat, EmptyRunWritesEmptyArray)
{
  temp_dir dir;
  // A run with no diagnostics exits with 0 and still writes a valid, empty array.
  harness_result r = run_harness (dir, "empty", 1, "out");
  EXPECT_EQ (0, r.status);
  EXPECT_EQ ("[]\n", r.err);
}

// An internal error ends the process with status 4, but first the array
// with everything reported so far and the internal error itself is
// written; then the crash message and the bug-report lines follow on
// standard error.
TEST (JsonFormat, InternalErrorWritesTheArrayFirst)
{
  // Only this prefix is compared; the text after "See <" is left unchecked.
  const std::string after
    = "Internal compiler error:\nPlease submit a full bug report, with "
      "preprocessed source (by using -freport-bug).\nSee <";
  // With code 1 the array is the first line of standard error. With code 2 it is in the file, and
  // standard error starts directly with the crash text.
  for (int code : {1, 2})
    {
      SCOPED_TRACE (code);
      temp_dir dir;
      harness_result r = run_harness (dir, "ice", code, "out");
      EXPECT_EQ (4, r.status);
      std::string file = dir.path () + "/out.tovra.json";
      std::string rest = r.err;
      if (code == 1)
        {
          size_t eol = r.err.find ('\n');
          ASSERT_NE (std::string::npos, eol);
          // The first line is saved as its own file because the checker reads a document from a
          // path.
          file = dir.write ("array.json", r.err.substr (0, eol + 1));
          rest = r.err.substr (eol + 1);
        }
      EXPECT_EQ (after, rest.substr (0, after.size ()));
      EXPECT_EQ ("", fmt_test::check_json_texts ({read_file (file)}));
      // The array ends with the internal error, after the one error reported before it.
      expect_values (file,
                     {{"[(d['kind'], d['message']) for d in doc]",
                       "[('error', 'before the crash'), ('internal compiler "
                       "error', 'crashed at 42')]"}});
    }
}

TEST (StructuredFormats, NullBaseNameFallsBack)
{
  // With base "-" the output is named a plus the format's suffix, in the working directory. Codes
  // 2 and 4 are the file-writing JSON and SARIF formats.
  static const struct
  {
    int code;
    const char *file;
  } cases[] = {{2, "a.tovra.json"}, {4, "a.sarif"}};
  for (const auto &c : cases)
    {
      temp_dir dir;
      harness_result r = run_harness (dir, "warning", c.code, "-");
      EXPECT_EQ (0, r.status);
      EXPECT_EQ ("", r.err);
      EXPECT_TRUE (fmt_test::file_exists (dir.path () + "/" + c.file))
        << c.file;
    }
}

// The directory "no-such-dir" does not exist, so opening the output fails. The status becomes 1
// and the exact message ends with the system's text for a missing file.
TEST (StructuredFormats, UnopenableFileGivesErrorStatus)
{
  static const struct
  {
    int code;
    const char *suffix;
  } cases[] = {{2, ".tovra.json"}, {4, ".sarif"}};
  for (const auto &c : cases)
    {
      temp_dir dir;
      harness_result r
        = run_harness (dir, "warning", c.code, "no-such-dir/out");
      EXPECT_EQ (1, r.status);
      EXPECT_EQ (std::string ("error: unable to open 'no-such-dir/out")
                   + c.suffix + "' for writing: No such file or directory\n",
                 r.err);
    }
}

/* SARIF.  */

TEST (SarifFormat, EmptyRunSkeleton)
{
  temp_dir dir;
  // Code 3 writes SARIF to standard error. An empty run still lists tool, invocations, artifacts
  // and results, in that order, with no taxonomies or originalUriBaseIds.
  harness_result r = run_harness (dir, "empty", 3, "out");
  EXPECT_EQ (0, r.status);
  EXPECT_EQ ("{\"$schema\": \"https://docs.oasis-open.org/sarif/sarif/v2.1.0/"
             "errata01/os/schemas/sarif-schema-2.1.0.json\", \"version\": "
             "\"2.1.0\", \"runs\": [{\"tool\": {\"driver\": {\"name\": "
             "\"harness\", \"rules\": []}}, \"invocations\": "
             "[{\"executionSuccessful\": true, \"toolExecutionNotifications\": "
             "[]}], \"artifacts\": [], \"results\": []}]}\n",
             r.err);
  // An empty check list only validates: exactly one line, "valid", is expected.
  expect_values (dir.path () + "/stderr.txt", {}, true);
}

// The program's client data: the tool and its plug-ins, the logical
// location of each result, each artifact's language and the invocation's
// properties.
TEST (SarifFormat, ClientDataHooksFillTheLog)
{
  temp_dir dir;
  // Code 4 writes DIR/out.sarif. The "client-data" scenario supplies the tool, extension,
  // language, properties and logical-location values asserted here.
  harness_result r = run_harness (dir, "client-data", 4, "out");
  EXPECT_EQ (0, r.status);
  expect_values (
    dir.path () + "/out.sarif",
    {{"doc['runs'][0]['tool']['driver']['name']", "'harness-tool'"},
     {"doc['runs'][0]['tool']['driver']['fullName']", "'harness-tool 1.2.3'"},
     {"doc['runs'][0]['tool']['driver']['version']", "'1.2.3'"},
     {"doc['runs'][0]['tool']['driver']['informationUri']",
      "'https://harness.example.org/'"},
     {"doc['runs'][0]['tool']['extensions']",
      "[{'name': 'helper', 'fullName': 'helper plug-in 2.0'}]"},
     {"doc['runs'][0]['artifacts'][0]['sourceLanguage']", "'c'"},
     {"doc['runs'][0]['invocations'][0]['properties']",
      "{'harness/mode': 'test'}"},
     {"doc['runs'][0]['results'][0]['locations'][0]['logicalLocations']",
      "[{'name': 'f', 'fullyQualifiedName': 'ns::f', 'decoratedName': "
      "'_ZN2ns1fEv', 'kind': 'function'}]"}},
    true);
}

// Metadata may add members to its result, after "taxa"; metadata that
// does not leaves the result as it is.
TEST (SarifFormat, MetadataAddsResultProperties)
{
  temp_dir dir;
  // Result 0 gains "properties" right after "taxa". Result 1 has the same members minus
  // "properties".
  harness_result r = run_harness (dir, "metadata", 4, "out");
  EXPECT_EQ (0, r.status);
  expect_values (
    dir.path () + "/out.sarif",
    {{"list(doc['runs'][0]['results'][0].keys())",
      "['ruleId', 'taxa', 'properties', 'level', 'message', 'locations']"},
     {"doc['runs'][0]['results'][0]['properties']",
      "{'harness/check': 'null-deref', 'harness/confidence': 90}"},
     {"list(doc['runs'][0]['results'][1].keys())",
      "['ruleId', 'taxa', 'level', 'message', 'locations']"}},
    true);
}

TEST (SarifFormat, FullLogValidatesAndHoldsTheResults)
{
  temp_dir dir;
  // SARIF is written formatted here, and must still be strict JSON and pass the schema.
  harness_result r = run_harness (dir, "full", 4, "out", plain_source, true);
  EXPECT_EQ (1, r.status);
  EXPECT_EQ ("", r.err);
  std::string file = dir.path () + "/out.sarif";
  ASSERT_TRUE (fmt_test::file_exists (file));
  EXPECT_EQ ("", fmt_test::check_json_texts ({read_file (file)}));

  char cwd[4096];
  ASSERT_NE (nullptr, getcwd (cwd, sizeof cwd));
  // Only options become rules; plain errors use their kind as ruleId. Both notes of result 0
  // become related locations with ids 0 and 1. Fix-its are grouped per file in order of first use.
  // CWE 476 is used twice but appears once in the taxonomy. executionOrder counts across threads:
  // 1 and 3 in "thread seven", 2 in "thread three". A result without a location has a single empty
  // location. Only src.c is listed as an artifact.
  expect_values (
    file,
    {
      {"len(doc['runs'])", "1"},
      {"list(doc['runs'][0].keys())",
       "['tool', 'taxonomies', 'invocations', 'originalUriBaseIds', "
       "'artifacts', 'results']"},
      {"doc['runs'][0]['tool']['driver']['rules']",
       "[{'id': '-Wfoo', 'helpUri': "
       "'https://example.org/docs/Warning-Options.html#index-Wfoo'}, "
       "{'id': '-Wbar'}]"},
      {"[(x['ruleId'], x.get('level')) for x in doc['runs'][0]['results']]",
       "[('error', 'error'), ('-Wfoo', 'warning'), ('-Wfoo', 'warning'), "
       "('-Wbar', 'warning'), ('error', 'error'), ('error', 'error'), "
       "('warning', 'warning'), ('error', 'error'), ('error', 'error'), "
       "('sorry, unimplemented', 'error'), ('error', 'error')]"},
      {"doc['runs'][0]['results'][0]['locations'][0]['physicalLocation']"
       "['region']",
       "{'startLine': 2, 'startColumn': 5, 'endColumn': 8}"},
      {"doc['runs'][0]['results'][0]['locations'][0]['physicalLocation']"
       "['contextRegion']",
       "{'startLine': 2, 'snippet': {'text': 'int name2 = x;\\n'}}"},
      {"doc['runs'][0]['results'][0]['locations'][0]['physicalLocation']"
       "['artifactLocation']",
       "{'uri': 'src.c', 'uriBaseId': 'PWD'}"},
      {"[(l['id'], l['message']['text']) for l in "
       "doc['runs'][0]['results'][0]['relatedLocations']]",
       "[(0, 'declared here'), (1, 'declared here')]"},
      {"[(c['artifactLocation']['uri'], [(x['deletedRegion'], "
       "x['insertedContent']['text']) for x in c['replacements']]) for c in "
       "doc['runs'][0]['results'][0]['fixes'][0]['artifactChanges']]",
       "[('src.c', [({'startLine': 2, 'startColumn': 5, 'endColumn': 8}, "
       "'name'), ({'startLine': 3, 'startColumn': 3, 'endColumn': 3}, "
       "'new ')]), ('other.h', [({'startLine': 1, 'startColumn': 1, "
       "'endColumn': 1}, '#include <x.h>\\n')])]"},
      {"doc['runs'][0]['results'][4]['taxa']",
       "[{'id': '476', 'toolComponent': {'name': 'cwe'}}]"},
      {"sorted(t['id'] for t in "
       "doc['runs'][0]['taxonomies'][0]['taxa'])",
       "['401', '476']"},
      {"[(k, v) for k, v in doc['runs'][0]['taxonomies'][0].items() if k != "
       "'taxa']",
       "[('name', 'CWE'), ('version', '4.7'), ('organization', 'MITRE'), "
       "('shortDescription', {'text': 'The MITRE Common Weakness "
       "Enumeration'})]"},
      {"[(f['id'], [l['executionOrder'] for l in f['locations']]) for f in "
       "doc['runs'][0]['results'][7]['codeFlows'][0]['threadFlows']]",
       "[('thread seven', [1, 3]), ('thread three', [2])]"},
      {"doc['runs'][0]['results'][7]['codeFlows'][0]['threadFlows'][1]"
       "['locations'][0]",
       "{'location': {'physicalLocation': {'artifactLocation': {'uri': "
       "'src.c', 'uriBaseId': 'PWD'}, 'region': {'startLine': 2, "
       "'startColumn': 3, 'endColumn': 4}, 'contextRegion': {'startLine': 2, "
       "'snippet': {'text': 'int name2 = x;\\n'}}}, 'message': {'text': "
       "'second event'}}, 'nestingLevel': 1, 'executionOrder': 2}"},
      {"doc['runs'][0]['results'][8]['locations']", "[{}]"},
      {"doc['runs'][0]['originalUriBaseIds']",
       "{'PWD': {'uri': 'file://" + dir.path () + "/'}}"},
      {"sorted(a['location']['uri'] for a in doc['runs'][0]['artifacts'])",
       "['src.c']"},
      {"doc['runs'][0]['artifacts'][0]['contents']['text'] == "
       "open('"
         + dir.path () + "/src.c').read()",
       "True"},
      {"doc['runs'][0]['invocations']",
       "[{'executionSuccessful': True, 'toolExecutionNotifications': []}]"},
    },
    true);
}

TEST (SarifFormat, ColumnsAreDisplayColumns)
{
  // The error's range covers byte columns 5 to 7 of line 2.
  static const struct
  {
    const char *what;
    const char *line2;
    const char *region;
  } cases[] = {
    {"plain", "int name2 = x;\n",
     "{'startLine': 2, 'startColumn': 5, 'endColumn': 8}"},
    {"a tab first", "\tfoo bar baz\n",
     "{'startLine': 2, 'startColumn': 12, 'endColumn': 15}"},
    // The last character is two columns wide: the end covers both.
    {"wide last character", "abcdef\xe4\xb8\xadx\n",
     "{'startLine': 2, 'startColumn': 5, 'endColumn': 9}"},
  };
  for (const auto &c : cases)
    {
      temp_dir dir;
      std::string source
        = std::string ("int x = 1;\n") + c.line2 + "int y = name2;\nint z;\n";
      // Only the log is checked here; status and standard error are ignored.
      run_harness (dir, "full", 4, "out", source);
      std::string file = dir.path () + "/out.sarif";
      SCOPED_TRACE (c.what);
      expect_values (file,
                     {{"doc['runs'][0]['results'][0]['locations']"
                       "[0]['physicalLocation']['region']",
                       c.region}},
                     true);
    }
}

// A range whose finish lies before its start is its caret alone, as the
// quoted source draws it: a region never ends before it starts.
TEST (SarifFormat, ReversedRangeIsItsCaret)
{
  temp_dir dir;
  run_harness (dir, "reversed", 4, "out");
  expect_values (
    dir.path () + "/out.sarif",
    {{"[(r['message']['text'], r['locations'][0]['physicalLocation']['region'],"
      " r['locations'][0]['physicalLocation']['contextRegion']['startLine'],"
      " 'endLine' in r['locations'][0]['physicalLocation']['contextRegion'])"
      " for r in doc['runs'][0]['results']]",
      "[('backwards', {'startLine': 1, 'startColumn': 10, 'endColumn': 11}, 1,"
      " False), ('backwards across lines', {'startLine': 3, 'startColumn': 2,"
      " 'endColumn': 3}, 3, False)]"}},
    true);
}

TEST (SarifFormat, InvalidUtf8SourceHasNoContentsOrSnippet)
{
  temp_dir dir;
  std::string source = "int x = 1;\nint \xff\xfe = x;\nint y;\nint z;\n";
  run_harness (dir, "full", 4, "out", source);
  std::string file = dir.path () + "/out.sarif";
  EXPECT_EQ ("", fmt_test::check_json_texts ({read_file (file)}));
  expect_values (
    file,
    {{"list(doc['runs'][0]['artifacts'][0].keys())", "['location']"},
     {"doc['runs'][0]['results'][0]['locations'][0]['physicalLocation']"
      "['contextRegion']",
      "{'startLine': 2}"},
     // Line 1 is valid UTF-8 and keeps its snippet.
     {"doc['runs'][0]['results'][0]['relatedLocations'][0]"
      "['physicalLocation']['contextRegion']",
      "{'startLine': 1, 'snippet': {'text': 'int x = 1;\\n'}}"}},
    true);
}

TEST (SarifFormat, InternalErrorWritesTheLogFirst)
{
  temp_dir dir;
  // The log is the first line of standard error, and the crash message follows it.
  harness_result r = run_harness (dir, "ice", 3, "out");
  EXPECT_EQ (4, r.status);
  size_t eol = r.err.find ('\n');
  ASSERT_NE (std::string::npos, eol);
  std::string log = r.err.substr (0, eol + 1);
  std::string file = dir.write ("log.sarif", log);
  EXPECT_EQ ("Internal compiler error:\n",
             r.err.substr (eol + 1, strlen ("Internal compiler error:\n")));
  // The internal error appears as a tool-execution notification with an empty location and marks
  // the run as unsuccessful. Only the one earlier error remains a result.
  expect_values (
    file,
    {{"doc['runs'][0]['invocations']",
      "[{'executionSuccessful': False, 'toolExecutionNotifications': "
      "[{'locations': [{}], 'message': {'text': 'crashed at 42'}, "
      "'level': 'error'}]}]"},
     {"len(doc['runs'][0]['results'])", "1"}},
    true);
}

TEST (SarifFormat, AbsolutePathsAndColumnZero)
{
  temp_dir dir;
  std::string src = dir.write ("src.c", plain_source);
  std::string other = dir.write ("other.h", "int other;\n");
  // The harness is called directly with absolute source paths. Standard error is not redirected,
  // and the status is not checked.
  run ("cd " + quote (dir.path ()) + " && " + quote (FORMATS_HARNESS_PATH)
       + " column0 4 out " + quote (src) + " " + quote (other));
  std::string file = dir.path () + "/out.sarif";
  // Without a relative file name there is no base for relative URIs, and a
  // location without a column has a region without columns.
  expect_values (
    file,
    {{"'originalUriBaseIds' in doc['runs'][0]", "False"},
     {"doc['runs'][0]['results'][0]['locations'][0]['physicalLocation']",
      "{'artifactLocation': {'uri': '" + src
        + "'}, 'region': {'startLine': 2}, 'contextRegion': {'startLine': "
          "2, 'snippet': {'text': 'int name2 = x;\\n'}}}"}},
    true);
}

TEST (SarifFormat, UriEncoding)
{
  // A file name with blanks, '%' and non-ASCII bytes.
  temp_dir dir;
  // The URI must percent-encode the blank as %20, the '%' as %25 and each non-ASCII byte as %
  // followed by two uppercase hex digits. Bytes that need no encoding stay as they are.
  std::string name = "my file%\xc3\xa9.c";
  dir.write (name, plain_source);
  dir.write ("other.h", "int other;\n");
  std::string cmd = "cd " + quote (dir.path ()) + " && "
                    + quote (FORMATS_HARNESS_PATH) + " full 4 out "
                    + quote (name) + " other.h 2>/dev/null";
  // Standard error is discarded; only the artifact URI in the written log is checked.
  run (cmd);
  std::string file = dir.path () + "/out.sarif";
  expect_values (file,
                 {{"doc['runs'][0]['artifacts'][0]['location']['uri']",
                   "'my%20file%25%C3%A9.c'"}},
                 true);
}

} // namespace
