// Rich locations: everything one diagnostic knows about where it happened:
// a primary location, further ranges with optional labels, fix-it hints and
// an optional diagnostic path.
#ifndef LIBPREVEX_RICH_LOCATION_H
#define LIBPREVEX_RICH_LOCATION_H

#include <cstddef>
#include <cstdlib>

#include "line-map.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

class diagnostic_path;

// A vector whose first N elements live inside the record; the rest go to a
// heap array that starts at 16 elements and doubles.
template <typename T, int N> class semi_inline_vec
{
public:
  semi_inline_vec () : m_num (0), m_alloc (0), m_extra (nullptr) {}
  ~semi_inline_vec () { free (m_extra); }
  semi_inline_vec (const semi_inline_vec &) = delete;
  semi_inline_vec &operator= (const semi_inline_vec &) = delete;

  int
  count () const
  {
    return m_num;
  }

  T &
  operator[] (int idx)
  {
    tovra_check (idx >= 0 && idx < m_num);
    if (idx < N)
      return m_inline[idx];
    tovra_check (m_extra != nullptr);
    return m_extra[idx - N];
  }
  const T &
  operator[] (int idx) const
  {
    return const_cast<semi_inline_vec *> (this)->operator[] (idx);
  }

  void
  push (const T &value)
  {
    int i = m_num;
    if (i < N)
      m_inline[i] = value;
    else
      {
        unsigned heap_index = (unsigned) (i - N);
        if (m_extra == nullptr)
          {
            tovra_check (m_alloc == 0);
            m_alloc = 16;
            m_extra = (T *) malloc_or_die (m_alloc * sizeof (T));
          }
        else if (heap_index >= m_alloc)
          {
            tovra_check (m_alloc > 0);
            m_alloc *= 2;
            m_extra = (T *) realloc_or_die (m_extra, m_alloc * sizeof (T));
          }
        tovra_check (heap_index < m_alloc);
        m_extra[heap_index] = value;
      }
    m_num++;
  }

  void
  truncate (int len)
  {
    tovra_check (len >= 0 && len <= m_num);
    m_num = len;
  }

  // Whether element IDX lives in the heap array.
  bool
  on_heap_p (int idx) const
  {
    return idx >= N && m_extra != nullptr;
  }

private:
  int m_num;
  T m_inline[N];
  unsigned m_alloc;
  T *m_extra;
};

enum range_show_kind
{
  SHOW_WITH_CARET = 0,
  SHOW_WITHOUT_CARET = 1,
  SHOW_LINES_ONLY = 2
};

// Label text handed back by value; freed by the receiver when owned.
struct label_string
{
  label_string () : text (nullptr), owned (false) {}
  label_string (const char *t) : text (const_cast<char *> (t)), owned (false) {}
  static label_string
  take (char *t)
  {
    label_string s;
    s.text = t;
    s.owned = true;
    return s;
  }
  char *text;
  bool owned;
};

class location_label
{
public:
  virtual ~location_label () {}
  virtual label_string text_for_range (unsigned range_idx) const = 0;
};

struct location_range
{
  location_t loc;
  range_show_kind show_kind;
  const location_label *label;
};

// One of the hints a merged fixit_hint was made of: the source from START up
// to NEXT_LOC replaced by the LENGTH bytes at TEXT (not NUL-terminated).
struct fixit_part
{
  location_t start;
  location_t next_loc;
  const char *text;
  size_t length;
};

// One edit: replace the source from start up to (not including) next_loc
// by the text.  Equal locations insert; an empty text removes.  A hint that
// abutting hints were appended to remembers where they met, so that the
// edit context can apply them one by one and keep what other diagnostics
// put at those places.
class fixit_hint
{
public:
  fixit_hint (location_t start_loc, location_t next, const char *new_content);
  ~fixit_hint ();
  fixit_hint (const fixit_hint &) = delete;
  fixit_hint &operator= (const fixit_hint &) = delete;

  bool touches_line_p (line_map_set *set, const char *file, int line) const;
  location_t
  get_start_loc () const
  {
    return start;
  }
  location_t
  get_next_loc () const
  {
    return next_loc;
  }
  bool try_append (location_t new_start, location_t new_next,
                   const char *new_content);
  const char *
  get_string () const
  {
    return text;
  }
  size_t
  get_length () const
  {
    return length;
  }
  bool
  insertion_p () const
  {
    return start == next_loc;
  }
  bool text_ends_in_newline_p () const;
  // The hints this one was made of, in order: one part unless others were
  // appended to it.
  unsigned
  get_num_parts () const
  {
    return num_joins + 1;
  }
  fixit_part get_part (unsigned idx) const;

private:
  // Where an appended hint began: its location and the length of the text
  // before it.
  struct join
  {
    location_t loc;
    size_t offset;
  };

  location_t start;
  location_t next_loc;
  char *text;
  size_t length;
  join *joins;
  unsigned num_joins;
};

// Expansion used by rich locations (defined with location expansion).
expanded_location client_expand_to_spelling_point (line_map_set *set,
                                                   location_t loc,
                                                   loc_aspect aspect);

class rich_location
{
public:
  rich_location (line_map_set *set, location_t loc,
                 const location_label *label = nullptr);
  ~rich_location ();
  rich_location (const rich_location &) = delete;
  rich_location &operator= (const rich_location &) = delete;

  line_map_set *
  get_line_table () const
  {
    return set;
  }
  location_t
  get_loc () const
  {
    return location_at (0);
  }
  unsigned
  get_num_locations () const
  {
    return (unsigned) ranges.count ();
  }
  const location_range *range_at (unsigned idx) const;
  location_range *range_at (unsigned idx);
  location_t
  location_at (unsigned idx) const
  {
    return range_at (idx)->loc;
  }
  void append_range (location_t loc, range_show_kind kind,
                     const location_label *label = nullptr);
  void set_range (unsigned idx, location_t loc, range_show_kind kind);
  expanded_location expanded_location_at (unsigned idx);
  expanded_location
  get_expanded_location (unsigned idx)
  {
    return expanded_location_at (idx);
  }
  void override_column (int column);
  // The column given with override_column, 0 for none: the readers of
  // range 0 use it in place of the location's own column.
  int
  get_column_override () const
  {
    return column_override;
  }

  // Fix-it hints.
  void fixit_insert_before (const char *new_content);
  void fixit_insert_before_at (location_t where, const char *new_content);
  void fixit_insert_after (const char *new_content);
  void fixit_insert_after_at (location_t where, const char *new_content);
  void fixit_remove ();
  void fixit_remove_at (location_t where);
  void fixit_remove_span (location_span span);
  void fixit_replace (const char *new_content);
  void fixit_replace_at (location_t where, const char *new_content);
  void fixit_replace_span (location_span span, const char *new_content);

  unsigned
  get_num_fixit_hints () const
  {
    return (unsigned) fixit_hints.count ();
  }
  fixit_hint *
  get_fixit_hint (int idx) const
  {
    return fixit_hints[idx];
  }
  fixit_hint *last_fixit () const;
  bool
  seen_impossible_fixit_p () const
  {
    return seen_impossible_fixit;
  }
  bool
  fixits_can_be_auto_applied_p () const
  {
    return !fixits_not_auto_applicable;
  }
  void
  fixits_cannot_be_auto_applied ()
  {
    fixits_not_auto_applicable = true;
  }
  void try_add_fixit (location_t start, location_t next_loc,
                      const char *new_content);
  bool refuse_impossible_fixit (location_t loc);
  void drop_all_fixits ();

  const diagnostic_path *
  get_path () const
  {
    return event_path;
  }
  void
  set_path (const diagnostic_path *path)
  {
    event_path = path;
  }

private:
  location_t span_start (location_t loc) const;
  location_t span_finish (location_t loc) const;

  line_map_set *set;
  semi_inline_vec<location_range, 3> ranges;
  int column_override;
  bool have_expanded_location;
  bool seen_impossible_fixit;
  bool fixits_not_auto_applicable;

public:
  // Asks the caret printer to escape the quoted source.
  bool escape_source_bytes;

private:
  expanded_location expanded_location_cache;
  semi_inline_vec<fixit_hint *, 2> fixit_hints;
  const diagnostic_path *event_path;

public:
  // Whether range IDX / fix-it IDX is stored in the heap array.
  bool
  range_on_heap_p (int idx) const
  {
    return ranges.on_heap_p (idx);
  }
  bool
  fixit_on_heap_p (int idx) const
  {
    return fixit_hints.on_heap_p (idx);
  }
};

#endif
