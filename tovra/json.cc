// JSON values and their printing.
#include "tovra/json.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "tovra/pretty-print.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

void
json_value::dump (FILE *out, bool formatted) const
{
  pretty_printer pp;
  pp.buffer->stream = out;
  print (&pp, formatted);
  pp_flush_unconditionally (&pp);
}

/* Objects.  */

json_object::json_object () : m_map (13, false, true) {}

// A key appears in m_keys only once, because set pushes a key only when the map lacks it, so each
// value is deleted exactly once.
json_object::~json_object ()
{
  // Lookups compare keys, so every value goes before any key is freed.
  for (const char *key : m_keys)
    {
      json_value **slot = m_map.get (key);
      if (slot)
        delete *slot;
    }
  for (const char *key : m_keys)
    free (const_cast<char *> (key));
  m_keys.release ();
}

void
json_object::set (const char *key, json_value *v)
{
  tovra_check (key != nullptr);
  tovra_check (v != nullptr);
  // An existing slot is updated in place, so the key keeps its place in m_keys and no second copy
  // of it is made.
  json_value **slot = m_map.get (key);
  if (slot)
    {
      // Storing the same value again must not free it.
      if (*slot != v)
        {
          delete *slot;
          *slot = v;
        }
      return;
    }
  // The map and the key vector share one heap copy of the key.
  char *copy = strdup_or_die (key);
  m_map.put (copy, v);
  // m_keys fixes the print order; later sets of the same key return above, so the order stays
  // first-insertion order.
  m_keys.safe_push (copy);
}

json_value *
json_object::get (const char *key) const
{
  tovra_check (key != nullptr);
  json_value **slot = m_map.get (key);
  // A key never set yields null rather than failing a check.
  return slot ? *slot : nullptr;
}

void
json_object::set_string (const char *key, const char *utf8)
{
  // Each typed setter wraps the value in a new node that the object then owns; when the key
  // already held a value, set deletes that old node.
  set (key, new json::string (utf8));
}

void
json_object::set_integer (const char *key, int64_t v)
{
  set (key, new json::integer_number (v));
}

void
json_object::set_float (const char *key, double v)
{
  set (key, new json::float_number (v));
}

void
json_object::set_bool (const char *key, bool v)
{
  set (key, new json::literal (v));
}

void
json_object::print (pretty_printer *pp, bool formatted) const
{
  pp_char (pp, '{');
  // The extra column of indentation matches the width of the opening brace.
  if (formatted)
    pp->indentation += 1;
  bool first = true;
  for (const char *key : m_keys)
    {
      if (!first)
        {
          if (formatted)
            {
              pp_char (pp, ',');
              pp_line_break (pp);
              pp_write_indentation (pp);
            }
          else
            pp_string (pp, ", ");
        }
      first = false;
      json::print_escaped_json_string (pp, key, strlen (key));
      pp_string (pp, ": ");
      // Continuation lines of the value line up past the key as printed, counting its two quotes,
      // the colon and the space: key "ab" gives 2 + 4 = 6 columns.
      int extra = (int) strlen (key) + 4;
      if (formatted)
        pp->indentation += extra;
      // get never returns null here, since every key in m_keys was stored with a non-null value.
      get (key)->print (pp, formatted);
      if (formatted)
        pp->indentation -= extra;
    }
  if (formatted)
    pp->indentation -= 1;
  pp_char (pp, '}');
}

namespace json
{

/* Arrays.  */

array::~array ()
{
  for (value *v : m_elements)
    delete v;
  m_elements.release ();
}

void
array::append (value *v)
{
  tovra_check (v != nullptr);
  m_elements.safe_push (v);
}

void
array::print (pretty_printer *pp, bool formatted) const
{
  pp_char (pp, '[');
  // Elements follow the object layout, with the bracket adding one column of indentation.
  if (formatted)
    pp->indentation += 1;
  bool first = true;
  for (value *v : m_elements)
    {
      if (!first)
        {
          if (formatted)
            {
              pp_char (pp, ',');
              pp_line_break (pp);
              pp_write_indentation (pp);
            }
          else
            pp_string (pp, ", ");
        }
      first = false;
      v->print (pp, formatted);
    }
  if (formatted)
    pp->indentation -= 1;
  pp_char (pp, ']');
}

/* Numbers and literals.  */

void
float_number::print (pretty_printer *pp, bool) const
{
  // JSON has no spelling for NaN or the infinities.
  if (!std::isfinite (m_value))
    {
      pp_string (pp, "null");
      return;
    }
  char tmp[1024];
  // %g keeps six significant digits: 0.1 prints as 0.1, but 1234567.0 prints as 1.23457e+06.
  snprintf (tmp, sizeof tmp, "%g", m_value);
  pp_string (pp, tmp);
}

void
integer_number::print (pretty_printer *pp, bool) const
{
  // Any int64_t fits: at most 20 characters including the sign, plus the NUL.
  char tmp[32];
  snprintf (tmp, sizeof tmp, "%" PRId64, m_value);
  pp_string (pp, tmp);
}

void
literal::print (pretty_printer *pp, bool) const
{
  switch (m_kind)
    {
    case JSON_TRUE:
      pp_string (pp, "true");
      break;
    case JSON_FALSE:
      pp_string (pp, "false");
      break;
    case JSON_NULL:
      pp_string (pp, "null");
      break;
    default:
      // Any other kind is not a literal.
      tovra_unreachable ();
    }
}

/* Strings.  */

string::string (const char *utf8)
{
  tovra_check (utf8 != nullptr);
  m_utf8 = strdup_or_die (utf8);
  m_len = strlen (utf8);
}

string::string (const char *bytes, size_t length)
{
  tovra_check (bytes != nullptr);
  // A zero length still allocates one byte, so m_utf8 is never null; this copy has no terminating
  // NUL and may hold NUL bytes, so m_len gives its extent.
  m_utf8 = (char *) malloc_or_die (length ? length : 1);
  if (length)
    memcpy (m_utf8, bytes, length);
  m_len = length;
}

string::~string () { free (m_utf8); }

void
string::print (pretty_printer *pp, bool) const
{
  print_escaped_json_string (pp, m_utf8, m_len);
}

void
print_escaped_json_string (pretty_printer *pp, const char *bytes, size_t length)
{
  static const char hex[] = "0123456789abcdef";
  const unsigned char *p = (const unsigned char *) bytes;
  const unsigned char *end = p + length;
  pp_char (pp, '"');
  while (p < end)
    {
      unsigned char c = *p;
      switch (c)
        {
        case '"':
          pp_string (pp, "\\\"");
          p++;
          continue;
        case '\\':
          pp_string (pp, "\\\\");
          p++;
          continue;
        case '\b':
          pp_string (pp, "\\b");
          p++;
          continue;
        case '\f':
          pp_string (pp, "\\f");
          p++;
          continue;
        case '\n':
          pp_string (pp, "\\n");
          p++;
          continue;
        case '\r':
          pp_string (pp, "\\r");
          p++;
          continue;
        case '\t':
          pp_string (pp, "\\t");
          p++;
          continue;
        default:
          break;
        }
      if (c < 0x20)
        {
          // Other control bytes (NUL included) have no short escape.
          char esc[7] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0};
          pp_string (pp, esc);
          p++;
          continue;
        }
      if (c < 0x80)
        {
          pp_char (pp, c);
          p++;
          continue;
        }
      uint32_t cp;
      int n = decode_utf8_char (p, (size_t) (end - p), &cp);
      // Surrogate code points are refused even when well encoded.
      if (n <= 0 || (cp >= 0xd800 && cp <= 0xdfff))
        {
          // Not UTF-8: the replacement character stands for the byte.
          pp_string (pp, "\xef\xbf\xbd");
          // Only the first byte is replaced and decoding resumes at the next one: a lone 0xc3
          // before 'A' prints U+FFFD then A.
          p++;
          continue;
        }
      // A valid multi-byte sequence is copied unchanged.
      pp_append_range (pp, (const char *) p, (const char *) p + n);
      p += n;
    }
  pp_char (pp, '"');
}

} // namespace json
