// The edit context: per file, per line copies of the source with fix-it
// hints applied, the edited file text and unified diffs.
#include "tovra/edit-context.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tovra/diagnostic-color.h"
#include "tovra/pretty-print.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

/* The splay tree.  */

template <typename Key, typename Value>
typed_splay_tree<Key, Value>::~typed_splay_tree ()
{
  // Frees the nodes without recursion: the left subtree of each node is
  // rotated away until the node has none.
  node *n = m_root;
  while (n)
    {
      if (n->left)
        {
          node *l = n->left;
          n->left = l->right;
          l->right = n;
          n = l;
          continue;
        }
      node *next = n->right;
      delete n->value;
      delete n;
      n = next;
    }
}

template <typename Key, typename Value>
void
typed_splay_tree<Key, Value>::splay (Key key)
{
  for (;;)
    {
      node *r = m_root;
      if (!r)
        return;
      int cmp = m_compare (key, r->key);
      if (cmp == 0)
        return;
      node *c = cmp < 0 ? r->left : r->right;
      if (!c)
        return;
      int ccmp = m_compare (key, c->key);
      node *g = ccmp == 0 ? nullptr : ccmp < 0 ? c->left : c->right;
      if (!g)
        {
          // Rotate C over the root.
          if (cmp < 0)
            {
              r->left = c->right;
              c->right = r;
            }
          else
            {
              r->right = c->left;
              c->left = r;
            }
          m_root = c;
          return;
        }
      // Rotate G over C, then over the root.
      if (ccmp < 0)
        {
          c->left = g->right;
          g->right = c;
        }
      else
        {
          c->right = g->left;
          g->left = c;
        }
      if (cmp < 0)
        {
          r->left = g->right;
          g->right = r;
        }
      else
        {
          r->right = g->left;
          g->left = r;
        }
      m_root = g;
    }
}

template <typename Key, typename Value>
Value *
typed_splay_tree<Key, Value>::lookup (Key key)
{
  splay (key);
  if (m_root && m_compare (key, m_root->key) == 0)
    return m_root->value;
  return nullptr;
}

template <typename Key, typename Value>
void
typed_splay_tree<Key, Value>::insert (Key key, Value *value)
{
  splay (key);
  if (m_root)
    {
      int cmp = m_compare (key, m_root->key);
      if (cmp == 0)
        {
          if (m_root->value != value)
            delete m_root->value;
          m_root->value = value;
          return;
        }
      node *n = new node{key, value, nullptr, nullptr};
      if (cmp > 0)
        {
          // The old root's key is smaller.
          n->left = m_root;
          n->right = m_root->right;
          m_root->right = nullptr;
        }
      else
        {
          n->right = m_root;
          n->left = m_root->left;
          m_root->left = nullptr;
        }
      m_root = n;
      return;
    }
  m_root = new node{key, value, nullptr, nullptr};
}

template <typename Key, typename Value>
typename typed_splay_tree<Key, Value>::node *
typed_splay_tree<Key, Value>::successor (Key key)
{
  splay (key);
  if (!m_root)
    return nullptr;
  if (m_compare (m_root->key, key) > 0)
    return m_root;
  node *n = m_root->right;
  if (!n)
    return nullptr;
  while (n->left)
    n = n->left;
  return n;
}

template <typename Key, typename Value>
typename typed_splay_tree<Key, Value>::node *
typed_splay_tree<Key, Value>::min () const
{
  node *n = m_root;
  if (!n)
    return nullptr;
  while (n->left)
    n = n->left;
  return n;
}

template <typename Key, typename Value>
template <typename Data>
int
typed_splay_tree<Key, Value>::foreach (int (*fn) (Key, Value *, Data),
                                       Data data)
{
  vec<node *> stack = vec<node *> ();
  node *n = m_root;
  int result = 0;
  while (n || !stack.is_empty ())
    {
      while (n)
        {
          stack.safe_push (n);
          n = n->left;
        }
      n = stack.pop ();
      result = fn (n->key, n->value, data);
      if (result)
        break;
      n = n->right;
    }
  stack.release ();
  return result;
}

/* Lines and files.  */

// What a column of the unedited line stands for, which decides where it
// lies among texts that earlier edits put at the same place.
enum class column_role
{
  // A character: it follows the text inserted before it.
  character,
  // The place of an insertion: after earlier insertions at that column,
  // before the text of an earlier replacement that begins there.
  insertion,
  // The first column of a replaced range: after insertions at that column.
  range_start,
  // The column after a replaced range: before anything an earlier edit put
  // at that column.
  range_next
};

// A change made to a line: the columns START_COLUMN up to NEXT_COLUMN of the
// unedited line (equal for an insertion) were replaced, changing the line's
// length by DELTA bytes.  The columns are those of the unedited line, not of
// the line as it was when the change was made: after a removal two columns
// meet, and only the unedited columns still tell which side of the removed
// text a later edit belongs to.
struct line_event
{
  int start_column;
  int next_column;
  int delta;

  // COLUMN lies after this change (or within the text it replaced), so
  // that it moves by DELTA.
  bool
  moves (int column, column_role role) const
  {
    if (column < start_column)
      return false;
    if (column > next_column)
      return true;
    if (start_column == next_column)
      // Earlier insertions at the column stay before it, except for the
      // end of a range, which stops before them.
      return role != column_role::range_next;
    if (column == start_column)
      // A range beginning here: an insertion and the end of a range stay
      // before its text.
      return role == column_role::character || role == column_role::range_start;
    return true;
  }
};

// A whole line inserted before an edited line.
struct added_line
{
  added_line (char *content, size_t length)
      : m_content (content), m_length (length)
  {
  }
  ~added_line () { free (m_content); }
  added_line (const added_line &) = delete;
  added_line &operator= (const added_line &) = delete;

  char *m_content;
  size_t m_length;
};

class edited_line
{
public:
  explicit edited_line (int line_num)
      : m_line_num (line_num), m_content (nullptr), m_len (0), m_alloc_sz (0),
        m_line_events (), m_predecessors ()
  {
  }
  ~edited_line ();
  edited_line (const edited_line &) = delete;
  edited_line &operator= (const edited_line &) = delete;

  bool init (file_cache &cache, const char *filename);
  int
  get_line_num () const
  {
    return m_line_num;
  }
  const char *
  get_content () const
  {
    return m_content;
  }
  size_t
  get_len () const
  {
    return m_len;
  }
  int get_effective_column (int orig_column,
                            column_role role = column_role::character) const;
  bool apply_fixit (int start_column, int next_column,
                    const char *replacement_str, size_t replacement_len);
  int get_effective_line_count (bool no_newline_at_end) const;
  bool
  actually_edited_p () const
  {
    return !m_line_events.is_empty ();
  }
  void print_content (pretty_printer *pp) const;
  void print_diff_lines (pretty_printer *pp, bool no_newline_at_end) const;

private:
  void ensure_capacity (size_t len);
  void ensure_terminated ();

  int m_line_num;
  char *m_content;
  size_t m_len;
  size_t m_alloc_sz;
  vec<line_event> m_line_events;
  vec<added_line *> m_predecessors;
};

class edited_file
{
public:
  edited_file (edit_context *ec, const char *filename);
  ~edited_file () {}
  edited_file (const edited_file &) = delete;
  edited_file &operator= (const edited_file &) = delete;

  const char *
  get_filename () const
  {
    return m_filename;
  }
  bool apply_fixit (int line, int start_column, int next_column,
                    const char *replacement_str, size_t replacement_len);
  int get_effective_column (int line, int column);
  bool print_content (pretty_printer *pp);
  void print_diff (pretty_printer *pp, bool show_filenames);
  bool
  has_edits_p ()
  {
    return !m_edited_lines.empty_p ();
  }

private:
  edited_line *get_line (int line);
  edited_line *get_or_insert_line (int line);
  edited_line *get_next_edited_line (int line);
  int get_num_lines (bool *missing_trailing_newline);
  int print_diff_hunk (pretty_printer *pp, int old_start, int old_end,
                       int new_start);
  void print_run_of_changed_lines (pretty_printer *pp, int start, int end);
  int get_effective_line_count (int old_start, int old_end);
  bool last_line_without_newline_p (int line);

  edit_context *m_edit_context;
  const char *m_filename;
  typed_splay_tree<int, edited_line> m_edited_lines;
  int m_num_lines;
  // Whether the file's last line lacks a line terminator, found when the
  // lines are counted.
  bool m_missing_trailing_newline;
};

static int
compare_file_names (const char *a, const char *b)
{
  return strcmp (a, b);
}

static int
compare_line_numbers (int a, int b)
{
  return a < b ? -1 : a > b ? 1 : 0;
}

template class typed_splay_tree<const char *, edited_file>;
template class typed_splay_tree<int, edited_line>;

/* edited_line.  */

edited_line::~edited_line ()
{
  free (m_content);
  for (added_line *a : m_predecessors)
    delete a;
  m_predecessors.release ();
  m_line_events.release ();
}

bool
edited_line::init (file_cache &cache, const char *filename)
{
  text_span line = cache.read_source_line (filename, m_line_num);
  if (line.get_buffer () == nullptr)
    return false;
  m_len = line.length ();
  ensure_capacity (m_len);
  if (m_len)
    memcpy (m_content, line.get_buffer (), m_len);
  ensure_terminated ();
  return true;
}

void
edited_line::ensure_capacity (size_t len)
{
  if (len < m_alloc_sz)
    return;
  // Room for LEN bytes and the NUL, doubled; the sums must not wrap.
  tovra_check (len < SIZE_MAX / 2 - 1);
  m_alloc_sz = (len + 1) * 2;
  m_content = (char *) realloc_or_die (m_content, m_alloc_sz);
}

void
edited_line::ensure_terminated ()
{
  tovra_check (m_len < m_alloc_sz);
  m_content[m_len] = '\0';
}

int
edited_line::get_effective_column (int orig_column, column_role role) const
{
  int column = orig_column;
  for (const line_event &e : m_line_events)
    if (e.moves (orig_column, role))
      column += e.delta;
  return column;
}

bool
edited_line::apply_fixit (int start_column, int next_column,
                          const char *replacement_str, size_t replacement_len)
{
  // A text ending in a line feed inserts whole lines before this one.
  if (replacement_len > 1 && replacement_str[replacement_len - 1] == '\n')
    {
      char *text = strndup_or_die (replacement_str, replacement_len - 1);
      m_predecessors.safe_push (new added_line (text, replacement_len - 1));
      return true;
    }

  bool insertion = start_column == next_column;
  int start
    = get_effective_column (start_column, insertion ? column_role::insertion
                                                    : column_role::range_start);
  int next = get_effective_column (
    next_column, insertion ? column_role::insertion : column_role::range_next);
  if (start < 1 || next < 1)
    return false;
  if (start > next)
    return false;
  size_t start_offset = (size_t) start - 1;
  size_t next_offset = (size_t) next - 1;
  if (start_offset > m_len || next_offset > m_len)
    return false;
  // Columns are ints: the line must stay addressable by them.
  if (replacement_len > (size_t) INT32_MAX
      || m_len + replacement_len > (size_t) INT32_MAX)
    return false;

  size_t victim_len = next_offset - start_offset;
  size_t new_len = m_len + replacement_len - victim_len;
  ensure_capacity (new_len);

  size_t suffix_len = m_len - next_offset;
  tovra_check (start_offset + replacement_len + suffix_len <= new_len);
  memmove (m_content + start_offset + replacement_len, m_content + next_offset,
           suffix_len);
  if (replacement_len)
    memcpy (m_content + start_offset, replacement_str, replacement_len);
  m_len = new_len;
  ensure_terminated ();

  line_event e;
  e.start_column = start_column;
  e.next_column = next_column;
  e.delta = (int) replacement_len - (next - start);
  m_line_events.safe_push (e);
  return true;
}

void
edited_line::print_content (pretty_printer *pp) const
{
  // Inserted lines come first.
  for (added_line *a : m_predecessors)
    {
      pp_append_range (pp, a->m_content, a->m_content + a->m_length);
      pp_char (pp, '\n');
    }
  pp_append_range (pp, m_content, m_content + m_len);
}

/* edited_file.  */

edited_file::edited_file (edit_context *ec, const char *filename)
    : m_edit_context (ec), m_filename (filename),
      m_edited_lines (compare_line_numbers), m_num_lines (-1),
      m_missing_trailing_newline (false)
{
}

edited_line *
edited_file::get_line (int line)
{
  return m_edited_lines.lookup (line);
}

edited_line *
edited_file::get_or_insert_line (int line)
{
  edited_line *el = get_line (line);
  if (el)
    return el;
  el = new edited_line (line);
  if (!el->init (m_edit_context->get_file_cache (), m_filename))
    {
      delete el;
      return nullptr;
    }
  m_edited_lines.insert (line, el);
  return el;
}

edited_line *
edited_file::get_next_edited_line (int line)
{
  auto *n = m_edited_lines.successor (line);
  return n ? n->value : nullptr;
}

bool
edited_file::apply_fixit (int line, int start_column, int next_column,
                          const char *replacement_str, size_t replacement_len)
{
  edited_line *el = get_or_insert_line (line);
  if (!el)
    return false;
  return el->apply_fixit (start_column, next_column, replacement_str,
                          replacement_len);
}

int
edited_file::get_effective_column (int line, int column)
{
  edited_line *el = get_line (line);
  if (!el)
    return column;
  return el->get_effective_column (column);
}

int
edited_file::get_num_lines (bool *missing_trailing_newline)
{
  tovra_check (missing_trailing_newline != nullptr);
  if (m_num_lines == -1)
    {
      file_cache &cache = m_edit_context->get_file_cache ();
      m_num_lines = 0;
      while (cache.read_source_line (m_filename, m_num_lines + 1).get_buffer ())
        m_num_lines++;
      // The cache tells whether the line it read last lacks a terminator,
      // and reading an earlier line again may change its answer: only now,
      // right after the last line, is it the answer for the file.
      m_missing_trailing_newline
        = cache.missing_trailing_newline_p (m_filename);
    }
  *missing_trailing_newline = m_missing_trailing_newline;
  return m_num_lines;
}

bool
edited_file::print_content (pretty_printer *pp)
{
  bool missing_trailing_newline;
  int line_count = get_num_lines (&missing_trailing_newline);
  file_cache &cache = m_edit_context->get_file_cache ();
  for (int line_num = 1; line_num <= line_count; line_num++)
    {
      edited_line *el = get_line (line_num);
      if (el)
        {
          el->print_content (pp);
        }
      else
        {
          text_span line = cache.read_source_line (m_filename, line_num);
          if (!line.get_buffer ())
            return false;
          pp_append_range (pp, line.get_buffer (),
                           line.get_buffer () + line.length ());
        }
      if (line_num < line_count)
        pp_char (pp, '\n');
    }
  if (line_count > 0 && !missing_trailing_newline)
    pp_char (pp, '\n');
  return true;
}

void
edited_file::print_diff (pretty_printer *pp, bool show_filenames)
{
  if (show_filenames)
    {
      pp_string (pp, color_start (pp->show_color, "diff-filename"));
      pp_string (pp, "--- ");
      pp_string (pp, m_filename);
      pp_char (pp, '\n');
      pp_string (pp, "+++ ");
      pp_string (pp, m_filename);
      pp_char (pp, '\n');
      pp_string (pp, color_stop (pp->show_color));
    }

  auto *first = m_edited_lines.min ();
  if (!first)
    return;
  edited_line *el = first->value;

  bool missing_trailing_newline;
  int line_count = get_num_lines (&missing_trailing_newline);
  int line_delta = 0;

  while (el)
    {
      int start_of_hunk = el->get_line_num () - 3;
      if (start_of_hunk < 1)
        start_of_hunk = 1;

      // Merge edited lines whose context would touch.
      for (;;)
        {
          edited_line *next_el = get_next_edited_line (el->get_line_num ());
          if (!next_el)
            break;
          int reach = el->get_line_num () + (el->actually_edited_p () ? 3 : 2);
          if (next_el->get_line_num () - 3 > reach)
            break;
          el = next_el;
        }

      int end_of_hunk
        = el->get_line_num () + (el->actually_edited_p () ? 3 : 2);
      if (end_of_hunk > line_count)
        end_of_hunk = line_count;

      line_delta += print_diff_hunk (pp, start_of_hunk, end_of_hunk,
                                     start_of_hunk + line_delta);
      el = get_next_edited_line (el->get_line_num ());
    }
}

int
edited_file::get_effective_line_count (int old_start, int old_end)
{
  int count = 0;
  for (int line = old_start; line <= old_end; line++)
    {
      edited_line *el = get_line (line);
      count
        += el
             ? el->get_effective_line_count (last_line_without_newline_p (line))
             : 1;
    }
  return count;
}

// LINE is the file's last line and the file does not end in a newline.
bool
edited_file::last_line_without_newline_p (int line)
{
  bool missing_trailing_newline;
  int line_count = get_num_lines (&missing_trailing_newline);
  return missing_trailing_newline && line == line_count;
}

// Ends a line of a diff.  The last line of a file without a final newline
// is followed by the marker line that unified diffs use for it, without
// which patch(1) refuses the hunk or adds a newline.
static void
end_diff_line (pretty_printer *pp, bool no_newline_at_end)
{
  pp_char (pp, '\n');
  if (no_newline_at_end)
    pp_string (pp, "\\ No newline at end of file\n");
}

int
edited_file::print_diff_hunk (pretty_printer *pp, int old_start, int old_end,
                              int new_start)
{
  int old_count = old_end - old_start + 1;
  int new_count = get_effective_line_count (old_start, old_end);

  // A hunk that leaves no line (the file's only line emptied) is placed, as
  // unified diffs place empty ranges, at the line before it.
  char header[128];
  snprintf (header, sizeof header, "@@ -%i,%i +%i,%i @@\n", old_start,
            old_count, new_count ? new_start : new_start - 1, new_count);
  pp_string (pp, color_start (pp->show_color, "diff-hunk"));
  pp_string (pp, header);
  pp_string (pp, color_stop (pp->show_color));

  file_cache &cache = m_edit_context->get_file_cache ();
  int line_num = old_start;
  while (line_num <= old_end)
    {
      if (get_line (line_num))
        {
          // A run of edited lines ends after a line that only received
          // inserted lines: its text stands as context between the lines
          // removed before it and those removed after it.
          int last = line_num;
          while (get_line (last)->actually_edited_p () && get_line (last + 1))
            last++;
          print_run_of_changed_lines (pp, line_num, last);
          line_num = last + 1;
          continue;
        }
      text_span line = cache.read_source_line (m_filename, line_num);
      pp_char (pp, ' ');
      if (line.get_buffer ())
        pp_append_range (pp, line.get_buffer (),
                         line.get_buffer () + line.length ());
      end_diff_line (pp, last_line_without_newline_p (line_num));
      line_num++;
    }
  return new_count - old_count;
}

void
edited_file::print_run_of_changed_lines (pretty_printer *pp, int start, int end)
{
  file_cache &cache = m_edit_context->get_file_cache ();
  pp_string (pp, color_start (pp->show_color, "diff-delete"));
  for (int line_num = start; line_num <= end; line_num++)
    {
      edited_line *el = get_line (line_num);
      tovra_check (el != nullptr);
      if (!el->actually_edited_p ())
        continue;
      text_span line = cache.read_source_line (m_filename, line_num);
      pp_char (pp, '-');
      if (line.get_buffer ())
        pp_append_range (pp, line.get_buffer (),
                         line.get_buffer () + line.length ());
      end_diff_line (pp, last_line_without_newline_p (line_num));
    }
  pp_string (pp, color_stop (pp->show_color));

  pp_string (pp, color_start (pp->show_color, "diff-insert"));
  for (int line_num = start; line_num <= end; line_num++)
    {
      edited_line *el = get_line (line_num);
      tovra_check (el != nullptr);
      el->print_diff_lines (pp, last_line_without_newline_p (line_num));
    }
  pp_string (pp, color_stop (pp->show_color));
}

// Calls FN (FROM, TO, LAST) on each line of the edited file that an edited
// line's content makes: the content split at the line feeds that inserted
// lone line feeds put in it.  The last piece ends with the line's own line
// break; when there is none (NO_NEWLINE_AT_END) and the piece is empty, it
// is no line at all.
template <typename Fn>
static void
for_each_new_line (const char *content, size_t len, bool no_newline_at_end,
                   Fn fn)
{
  const char *end = content + len;
  const char *p = content;
  while (const char *nl = (const char *) memchr (p, '\n', (size_t) (end - p)))
    {
      fn (p, nl, false);
      p = nl + 1;
    }
  if (p < end || !no_newline_at_end)
    fn (p, end, true);
}

int
edited_line::get_effective_line_count (bool no_newline_at_end) const
{
  int count = (int) m_predecessors.length ();
  if (!actually_edited_p ())
    return count + 1;
  for_each_new_line (m_content, m_len, no_newline_at_end,
                     [&] (const char *, const char *, bool) { count++; });
  return count;
}

void
edited_line::print_diff_lines (pretty_printer *pp, bool no_newline_at_end) const
{
  for (added_line *a : m_predecessors)
    {
      pp_char (pp, '+');
      pp_append_range (pp, a->m_content, a->m_content + a->m_length);
      pp_char (pp, '\n');
    }
  if (!actually_edited_p ())
    {
      pp_char (pp, ' ');
      pp_append_range (pp, m_content, m_content + m_len);
      end_diff_line (pp, no_newline_at_end);
      return;
    }
  for_each_new_line (m_content, m_len, no_newline_at_end,
                     [&] (const char *from, const char *to, bool last) {
                       pp_char (pp, '+');
                       pp_append_range (pp, from, to);
                       end_diff_line (pp, last && no_newline_at_end);
                     });
}

/* edit_context.  */

edit_context::edit_context (file_cache &cache)
    : m_file_cache (cache), m_valid (true), m_files (compare_file_names)
{
}

edit_context::~edit_context () {}

void
edit_context::add_fixits (rich_location *richloc)
{
  if (!m_valid)
    return;
  if (richloc->seen_impossible_fixit_p ())
    {
      m_valid = false;
      return;
    }
  for (unsigned i = 0; i < richloc->get_num_fixit_hints (); i++)
    if (!apply_fixit (richloc->get_fixit_hint ((int) i)))
      m_valid = false;
}

bool
edit_context::apply_fixit (const fixit_hint *hint)
{
  // A hint that abutting hints of its diagnostic were merged into is
  // applied as those hints, one after the other, so that what another
  // diagnostic put where two of them meet stays, as it does when they come
  // one by one.  Whole lines inserted (a text ending in a line feed, whose
  // parts are all insertions at the line's start) stay one insertion.
  if (hint->text_ends_in_newline_p ())
    return apply_fixit_part (hint->get_start_loc (), hint->get_next_loc (),
                             hint->get_string (), hint->get_length ());
  for (unsigned i = 0; i < hint->get_num_parts (); i++)
    {
      fixit_part part = hint->get_part (i);
      if (!apply_fixit_part (part.start, part.next_loc, part.text, part.length))
        return false;
    }
  return true;
}

bool
edit_context::apply_fixit_part (location_t start_loc, location_t next_loc,
                                const char *text, size_t length)
{
  expanded_location start = expand_location (start_loc);
  expanded_location next = expand_location (next_loc);
  if (start.file != next.file || start.file == nullptr)
    return false;
  if (start.line != next.line)
    return false;
  if (start.column == 0 || next.column == 0)
    return false;
  edited_file *file = get_or_insert_file (start.file);
  if (!m_valid)
    return false;
  return file->apply_fixit (start.line, start.column, next.column, text,
                            length);
}

edited_file *
edit_context::get_file (const char *filename)
{
  tovra_check (filename != nullptr);
  return m_files.lookup (filename);
}

edited_file *
edit_context::get_or_insert_file (const char *filename)
{
  tovra_check (filename != nullptr);
  edited_file *file = get_file (filename);
  if (file)
    return file;
  file = new edited_file (this, filename);
  m_files.insert (filename, file);
  return file;
}

char *
edit_context::get_content (const char *filename)
{
  if (!m_valid)
    return nullptr;
  edited_file *file = get_or_insert_file (filename);
  pretty_printer pp;
  if (!file->print_content (&pp))
    return nullptr;
  return strdup_or_die (pp_formatted_text (&pp));
}

int
edit_context::get_effective_column (const char *filename, int line, int column)
{
  edited_file *file = get_file (filename);
  if (!file)
    return column;
  return file->get_effective_column (line, column);
}

static int
print_file_diff (const char *, edited_file *file, void *data)
{
  auto *args = static_cast<std::pair<pretty_printer *, bool> *> (data);
  file->print_diff (args->first, args->second);
  return 0;
}

void
edit_context::print_diff (pretty_printer *pp, bool show_filenames)
{
  if (!m_valid)
    return;
  std::pair<pretty_printer *, bool> args (pp, show_filenames);
  m_files.foreach (print_file_diff, static_cast<void *> (&args));
}

char *
edit_context::generate_diff (bool show_filenames)
{
  if (!m_valid)
    return nullptr;
  pretty_printer pp;
  print_diff (&pp, show_filenames);
  return strdup_or_die (pp_formatted_text (&pp));
}

/* The diagnostic context's hooks.  */

edit_context *
make_edit_context (file_cache *cache)
{
  tovra_check (cache != nullptr);
  return new edit_context (*cache);
}

void
delete_edit_context (edit_context *ec)
{
  delete ec;
}

void
edit_context_add_fixits (edit_context *ec, rich_location *richloc)
{
  ec->add_fixits (richloc);
}
