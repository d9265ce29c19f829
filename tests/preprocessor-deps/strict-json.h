// A strict JSON reader for the tests: it accepts only what the JSON grammar
// allows (no trailing commas, comments or raw control characters, strings
// of valid UTF-8 with paired surrogates, no repeated member names).
#ifndef TESTS_PREPROCESSOR_DEPS_STRICT_JSON_H
#define TESTS_PREPROCESSOR_DEPS_STRICT_JSON_H

#include <string>
#include <utility>
#include <vector>

struct json_value
{
  enum kind_t
  {
    NUL,
    BOOLEAN,
    NUMBER,
    STRING,
    ARRAY,
    OBJECT
  };
  kind_t kind = NUL;
  bool boolean = false;
  std::string text; // a string's UTF-8 bytes, or a number as written
  std::vector<json_value> items;
  std::vector<std::pair<std::string, json_value>> members;

  // The member called NAME of an object, or null.
  const json_value *member (const std::string &name) const;
};

// Parses the whole of TEXT; on failure returns false and says why in ERROR.
bool parse_strict_json (const std::string &text, json_value *out,
                        std::string *error);

#endif
