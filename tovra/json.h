// JSON values: an owned tree of objects, arrays, numbers, strings and
// literals, printed compact or indented into a pretty_printer.  Objects print
// their members in the order in which their keys were first set.
#ifndef TOVRA_JSON_H
#define TOVRA_JSON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tovra/hash-map.h"
#include "tovra/hash-traits.h"
#include "tovra/vec.h"

class pretty_printer;

namespace json
{
enum kind
{
  JSON_OBJECT = 0,
  JSON_ARRAY = 1,
  JSON_INTEGER = 2,
  JSON_FLOAT = 3,
  JSON_STRING = 4,
  JSON_TRUE = 5,
  JSON_FALSE = 6,
  JSON_NULL = 7
};
}

// The base of every value.  It carries the global name json_value (and
// json_object below) so that headers can refer to it with a plain forward
// declaration; json::value names the same class.
class json_value
{
public:
  virtual ~json_value () {}
  virtual json::kind get_kind () const = 0;
  virtual void print (pretty_printer *pp, bool formatted) const = 0;

  // Writes the value's text to OUT (no final line break) and flushes OUT.
  void dump (FILE *out, bool formatted) const;
};

// Members in first-insertion order.  Owns its keys and values.
class json_object : public json_value
{
public:
  json_object ();
  ~json_object () override;
  json_object (const json_object &) = delete;
  json_object &operator= (const json_object &) = delete;

  json::kind
  get_kind () const override
  {
    return json::JSON_OBJECT;
  }
  void print (pretty_printer *pp, bool formatted) const override;

  // Stores V under KEY, deleting a different value held there before; the
  // key keeps its first position.  Storing the value already held there
  // changes nothing.
  void set (const char *key, json_value *v);
  json_value *get (const char *key) const;

  void set_string (const char *key, const char *utf8);
  void set_integer (const char *key, int64_t v);
  void set_float (const char *key, double v);
  void set_bool (const char *key, bool v);

  unsigned
  member_count () const
  {
    return m_keys.length ();
  }
  const char *
  key_at (unsigned i) const
  {
    return m_keys[i];
  }

private:
  typedef hash_map<const char *, json_value *, string_hash_traits> map_type;
  mutable map_type m_map;
  vec<const char *> m_keys;
};

namespace json
{
typedef ::json_value value;
typedef ::json_object object;

// Elements in append order.  Owns them.
class array : public value
{
public:
  array () {}
  ~array () override;
  array (const array &) = delete;
  array &operator= (const array &) = delete;

  kind
  get_kind () const override
  {
    return JSON_ARRAY;
  }
  void print (pretty_printer *pp, bool formatted) const override;

  void append (value *v);
  unsigned
  length () const
  {
    return m_elements.length ();
  }
  value *
  operator[] (unsigned i) const
  {
    return m_elements[i];
  }

private:
  vec<value *> m_elements;
};

// A double; NaN and the infinities print as null.
class float_number : public value
{
public:
  explicit float_number (double v) : m_value (v) {}
  kind
  get_kind () const override
  {
    return JSON_FLOAT;
  }
  void print (pretty_printer *pp, bool formatted) const override;
  double
  get () const
  {
    return m_value;
  }

private:
  double m_value;
};

class integer_number : public value
{
public:
  explicit integer_number (int64_t v) : m_value (v) {}
  kind
  get_kind () const override
  {
    return JSON_INTEGER;
  }
  void print (pretty_printer *pp, bool formatted) const override;
  int64_t
  get () const
  {
    return m_value;
  }

private:
  int64_t m_value;
};

// Bytes meant as UTF-8.  Printing escapes control bytes and replaces bytes
// that are not valid UTF-8 with U+FFFD, so the text is always valid JSON.
class string : public value
{
public:
  explicit string (const char *utf8);
  string (const char *bytes, size_t length);
  ~string () override;
  string (const string &) = delete;
  string &operator= (const string &) = delete;

  kind
  get_kind () const override
  {
    return JSON_STRING;
  }
  void print (pretty_printer *pp, bool formatted) const override;
  const char *
  get_string () const
  {
    return m_utf8;
  }
  size_t
  get_length () const
  {
    return m_len;
  }

private:
  char *m_utf8;
  size_t m_len;
};

class literal : public value
{
public:
  explicit literal (kind k) : m_kind (k) {}
  explicit literal (bool b) : m_kind (b ? JSON_TRUE : JSON_FALSE) {}
  kind
  get_kind () const override
  {
    return m_kind;
  }
  void print (pretty_printer *pp, bool formatted) const override;

private:
  kind m_kind;
};

// Writes BYTES as a JSON string (quotes included).
void print_escaped_json_string (pretty_printer *pp, const char *bytes,
                                size_t length);
} // namespace json

#endif
