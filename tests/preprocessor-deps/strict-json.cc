// The tests' strict JSON reader: a recursive-descent parser over the JSON
// grammar that refuses everything the grammar does not allow.

#include "strict-json.h"

#include <cstdint>

// A linear scan that returns the first match. object() refuses repeated names, so a parsed object
// has at most one.
const json_value *
json_value::member (const std::string &name) const
{
  for (const auto &m : members)
    if (m.first == name)
      return &m.second;
  return nullptr;
}

namespace
{

// A recursive-descent parser over a reference to the text, which must outlive it. pos is the
// single cursor shared by all methods, and each method leaves pos just past what it consumed.
class parser
{
public:
  explicit parser (const std::string &text) : s (text) {}

  // The whole text must be one value with only blanks around it. For example, "{} {}" parses the
  // first object and then fails on the second '{'.
  bool
  document (json_value *out)
  {
    skip_blanks ();
    if (!value (out, 0))
      return false;
    skip_blanks ();
    if (pos != s.size ())
      return fail ("text after the value");
    return true;
  }

  // Public so that parse_strict_json can copy it out after a failure.
  std::string error;

private:
  const std::string &s;
  size_t pos = 0;

  // Keeps only the first message, with the offset where it happened. It always returns false, so
  // callers can write return fail (...).
  bool
  fail (const std::string &why)
  {
    if (error.empty ())
      error = why + " at offset " + std::to_string (pos);
    return false;
  }
  int
  peek () const
  {
    // Casting to unsigned char keeps bytes of 0x80 and above in 128..255, apart from the -1 that
    // marks the end. Comparisons against any character then fail at the end without extra checks.
    return pos < s.size () ? (unsigned char) s[pos] : -1;
  }
  void
  skip_blanks ()
  {
    // Only the four JSON blanks are skipped. Comments are not, which is why "// comment\n{}" is
    // refused.
    while (
      pos < s.size ()
      && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
      pos++;
  }
  bool
  literal (const char *word)
  {
    // Advances one character at a time and fails at the first mismatch or at the end. Only a
    // prefix is matched: "truex" passes here and is refused later as unexpected text.
    for (const char *w = word; *w; w++, pos++)
      if (pos >= s.size () || s[pos] != *w)
        return fail (std::string ("bad literal, expected ") + word);
    return true;
  }

  bool
  value (json_value *out, int depth)
  {
    // Bounds recursion depth, so values nested more than about 200 levels deep are refused instead
    // of exhausting the stack.
    if (depth > 200)
      return fail ("nesting too deep");
    switch (peek ())
      {
      case '{':
        return object (out, depth);
      case '[':
        return array (out, depth);
      case '"':
        out->kind = json_value::STRING;
        return string (&out->text);
      case 't':
        out->kind = json_value::BOOLEAN;
        out->boolean = true;
        return literal ("true");
      case 'f':
        out->kind = json_value::BOOLEAN;
        out->boolean = false;
        return literal ("false");
      case 'n':
        out->kind = json_value::NUL;
        return literal ("null");
      default:
        // Anything not starting another kind of value falls through to number. An empty text (peek
        // returns -1) or a stray character therefore fails there with "expected a value".
        return number (out);
      }
  }

  bool
  object (json_value *out, int depth)
  {
    out->kind = json_value::OBJECT;
    // Skips the '{'.
    pos++;
    skip_blanks ();
    if (peek () == '}')
      {
        pos++;
        return true;
      }
    for (;;)
      {
        // After a comma this requires another member name, so a trailing comma before '}' fails
        // with "expected a member name".
        skip_blanks ();
        if (peek () != '"')
          return fail ("expected a member name");
        std::string name;
        if (!string (&name))
          return false;
        // The repeated name is caught before its value is parsed, checked against the members read
        // so far.
        if (out->member (name) != nullptr)
          return fail ("member \"" + name + "\" repeated");
        skip_blanks ();
        if (peek () != ':')
          return fail ("expected ':'");
        pos++;
        skip_blanks ();
        json_value v;
        if (!value (&v, depth + 1))
          return false;
        out->members.emplace_back (name, std::move (v));
        skip_blanks ();
        if (peek () == ',')
          {
            pos++;
            continue;
          }
        if (peek () == '}')
          {
            pos++;
            return true;
          }
        return fail ("expected ',' or '}'");
      }
  }

  bool
  array (json_value *out, int depth)
  {
    out->kind = json_value::ARRAY;
    pos++;
    skip_blanks ();
    if (peek () == ']')
      {
        pos++;
        return true;
      }
    for (;;)
      {
        skip_blanks ();
        json_value v;
        // After a comma a value must follow, so "[1,]" reaches number() on ']' and fails.
        if (!value (&v, depth + 1))
          return false;
        out->items.push_back (std::move (v));
        skip_blanks ();
        if (peek () == ',')
          {
            pos++;
            continue;
          }
        if (peek () == ']')
          {
            pos++;
            return true;
          }
        return fail ("expected ',' or ']'");
      }
  }

  bool
  digits ()
  {
    size_t start = pos;
    while (peek () >= '0' && peek () <= '9')
      pos++;
    // True only when at least one digit was consumed.
    return pos != start;
  }

  bool
  number (json_value *out)
  {
    size_t start = pos;
    if (peek () == '-')
      pos++;
    // A single 0 is taken alone, so in "01" the number ends after the 0 and document() refuses the
    // leftover "1". A leading '+' also fails here.
    if (peek () == '0')
      pos++;
    else if (!digits ())
      return fail ("expected a value");
    if (peek () == '.')
      {
        pos++;
        if (!digits ())
          return fail ("expected digits after '.'");
      }
    if (peek () == 'e' || peek () == 'E')
      {
        pos++;
        if (peek () == '+' || peek () == '-')
          pos++;
        if (!digits ())
          return fail ("expected exponent digits");
      }
    out->kind = json_value::NUMBER;
    // The number is stored as written, not converted.
    out->text = s.substr (start, pos - start);
    return true;
  }

  static void
  encode (uint32_t c, std::string *to)
  {
    if (c < 0x80)
      *to += (char) c;
    else if (c < 0x800)
      {
        *to += (char) (0xC0 | (c >> 6));
        *to += (char) (0x80 | (c & 0x3F));
      }
    else if (c < 0x10000)
      {
        *to += (char) (0xE0 | (c >> 12));
        *to += (char) (0x80 | ((c >> 6) & 0x3F));
        *to += (char) (0x80 | (c & 0x3F));
      }
    else
      {
        *to += (char) (0xF0 | (c >> 18));
        *to += (char) (0x80 | ((c >> 12) & 0x3F));
        *to += (char) (0x80 | ((c >> 6) & 0x3F));
        *to += (char) (0x80 | (c & 0x3F));
      }
  }

  bool
  hex4 (uint32_t *v)
  {
    *v = 0;
    // Reads exactly four hex digits in either case, most significant first, and leaves pos after
    // them. The end of the text, where peek returns -1, fails as a bad escape.
    for (int i = 0; i < 4; i++, pos++)
      {
        int c = peek ();
        int d;
        if (c >= '0' && c <= '9')
          d = c - '0';
        else if (c >= 'a' && c <= 'f')
          d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
          d = c - 'A' + 10;
        else
          return fail ("bad \\u escape");
        *v = *v * 16 + (uint32_t) d;
      }
    return true;
  }

  // One UTF-8 character of a string, strictly: shortest form, no
  // surrogates, nothing above U+10FFFF.
  bool
  utf8_char (std::string *to)
  {
    unsigned char c = (unsigned char) s[pos];
    int extra;
    uint32_t v;
    // Lead bytes outside these ranges fail at once: 0x80..0xC1 (stray continuation bytes and
    // overlong two-byte leads) and 0xF5 and above.
    if (c >= 0xC2 && c <= 0xDF)
      extra = 1, v = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      extra = 2, v = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      extra = 3, v = c & 0x07;
    else
      return fail ("invalid UTF-8 byte");
    // The last continuation byte, at pos + extra, must lie inside the text.
    if (pos + extra >= s.size ())
      return fail ("truncated UTF-8 character");
    for (int i = 1; i <= extra; i++)
      {
        unsigned char n = (unsigned char) s[pos + i];
        if ((n & 0xC0) != 0x80)
          return fail ("invalid UTF-8 continuation");
        v = (v << 6) | (n & 0x3F);
      }
    // The smallest value for each length catches overlong forms. The same check refuses surrogates
    // and values past U+10FFFF: ED A0 80 builds 0xD800, and F4 90 80 80 builds 0x110000.
    static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    if (v < least[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
      return fail ("invalid UTF-8 character");
    // A valid character is copied as its original bytes, not re-encoded.
    to->append (s, pos, (size_t) extra + 1);
    pos += (size_t) extra + 1;
    return true;
  }

  bool
  string (std::string *to)
  {
    // Called with pos on the opening quote.
    pos++;
    for (;;)
      {
        int c = peek ();
        if (c < 0)
          return fail ("unterminated string");
        if (c == '"')
          {
            pos++;
            return true;
          }
        // Raw bytes below 0x20 are refused; they must be written as escapes.
        if (c < 0x20)
          return fail ("raw control character in a string");
        if (c >= 0x80)
          {
            if (!utf8_char (to))
              return false;
            continue;
          }
        pos++;
        if (c != '\\')
          {
            *to += (char) c;
            continue;
          }
        int e = peek ();
        // At the end of the text e is -1 and reaches the default case. pos-- there puts the
        // reported offset on the escape character.
        pos++;
        switch (e)
          {
          case '"':
            *to += '"';
            break;
          case '\\':
            *to += '\\';
            break;
          case '/':
            *to += '/';
            break;
          case 'b':
            *to += '\b';
            break;
          case 'f':
            *to += '\f';
            break;
          case 'n':
            *to += '\n';
            break;
          case 'r':
            *to += '\r';
            break;
          case 't':
            *to += '\t';
            break;
          case 'u':
            {
              uint32_t v;
              if (!hex4 (&v))
                return false;
              // A low surrogate may only come second in a pair.
              if (v >= 0xDC00 && v <= 0xDFFF)
                return fail ("lone low surrogate");
              if (v >= 0xD800 && v <= 0xDBFF)
                {
                  uint32_t low;
                  if (peek () != '\\' || pos + 1 >= s.size ()
                      || s[pos + 1] != 'u')
                    return fail ("lone high surrogate");
                  pos += 2;
                  if (!hex4 (&low))
                    return false;
                  if (low < 0xDC00 || low > 0xDFFF)
                    return fail ("bad surrogate pair");
                  v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                }
              encode (v, to);
              break;
            }
          default:
            pos--;
            return fail ("bad escape");
          }
      }
  }
};

} // namespace

bool
parse_strict_json (const std::string &text, json_value *out, std::string *error)
{
  parser p (text);
  *out = json_value ();
  bool ok = p.document (out);
  // error may be null when the caller does not want the reason.
  if (!ok && error != nullptr)
    *error = p.error;
  return ok;
}
