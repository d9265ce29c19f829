// Quoting source lines: the layout of one quoted diagnostic (which ranges
// and fix-it hints can be shown, the line spans, the margin width and the
// horizontal offset), the printing of each row with carets, underlines,
// labels and fix-it lines, and the merging of nearby fix-it hints.
#include "tovra/diagnostic-show-locus.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "tovra/sort.h"
#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

// Fails an internal check naming FN (the function the check belongs to).
#define LOCUS_CHECK(EXPR, FN)                                                  \
  ((EXPR) ? (void) 0 : assertion_failed (__FILE__, __LINE__, FN))

// Selects which of a range_point's two column counts a comparison uses. The first is the byte
// column, counted from 1. The second is the display column, counted after the print policy has
// sized tabs, wide characters and escapes. The values also index range_point::columns, so they
// must stay 0 and 1.
enum quote_column_unit
{
  CU_BYTES = 0,
  CU_DISPLAY_COLS = 1
};

// The most display columns kept visible to the right of the primary caret when a long line is cut
// on the left by choose_x_offset_display.
static const int CARET_LINE_MARGIN = 10;

/* Character policies.  */

// Formats with the C library's printf rules (field widths, hexadecimal).
static void
pp_printf_c (pretty_printer *pp, const char *format, unsigned value)
{
  // The formats passed here are "<%02x>" and "<U+%04X>" with a 32-bit value, so the output is at
  // most 13 bytes including the terminator.
  char buffer[32];
  snprintf (buffer, sizeof buffer, format, value);
  pp_string (pp, buffer);
}

static bool
printable_ascii_p (uint32_t cp)
{
  // The range runs from space to tilde: DEL (0x7f) and every C0 control character count as
  // non-printable.
  return cp >= 0x20 && cp < 0x7f;
}

// A C0 control character other than tab (tabs are expanded by the row
// printer).
static bool
c0_control_p (uint32_t cp)
{
  return cp < 0x20 && cp != '\t';
}

// Quoted source reaches the terminal: C0 control characters (NUL and CR
// included) are shown as "<%02x>", as undecodable bytes are under the
// bytes escape format, and are never written as they are.  Everything else
// is written as it is.
void
print_plain_codepoint (pretty_printer *pp, const decoded_codepoint &cp)
{
  if (cp.valid && c0_control_p (cp.codepoint))
    {
      pp_printf_c (pp, "<%02x>", cp.codepoint);
      return;
    }
  // Reached only by non-control ASCII. Non-ASCII codepoints and undecodable bytes fall through to
  // the loop below, which copies their source bytes unchanged.
  if (cp.valid && cp.codepoint < 0x80)
    {
      pp_char (pp, (int) cp.codepoint);
      return;
    }
  for (const unsigned char *p = cp.start_byte; p < cp.next_byte; p++)
    pp_char (pp, *p);
}

int
plain_codepoint_width (uint32_t cp)
{
  // 4 is the width of the "<%02x>" form printed above: '<', two hex digits and '>'.
  if (c0_control_p (cp))
    return 4;
  return cpp_wcwidth (cp);
}

void
print_byte_escaped (pretty_printer *pp, const decoded_codepoint &cp)
{
  // Every other codepoint, and each undecodable byte, is printed one "<xx>" per source byte. A
  // two-byte UTF-8 character therefore becomes two escapes, 8 columns wide.
  if (cp.valid && printable_ascii_p (cp.codepoint))
    {
      pp_char (pp, (int) cp.codepoint);
      return;
    }
  for (const unsigned char *p = cp.start_byte; p < cp.next_byte; p++)
    pp_printf_c (pp, "<%02x>", *p);
}

void
print_unicode_escaped (pretty_printer *pp, const decoded_codepoint &cp)
{
  // Bytes that did not decode have no codepoint to name, so they take the byte form even under the
  // Unicode escape format.
  if (!cp.valid)
    {
      print_byte_escaped (pp, cp);
      return;
    }
  if (printable_ascii_p (cp.codepoint))
    pp_char (pp, (int) cp.codepoint);
  else
    pp_printf_c (pp, "<U+%04X>", cp.codepoint);
}

int
unicode_escape_width (uint32_t cp)
{
  // These widths match "<U+%04X>": four fixed characters plus at least four hex digits. So
  // "<U+001F>" and "<U+00E9>" are 8 wide, a five-digit codepoint is 9, and anything larger is 10.
  if (printable_ascii_p (cp))
    return cpp_wcwidth (cp);
  if (cp < 0x80)
    return 8;
  if (cp <= 0xffff)
    return 8;
  if (cp <= 0xfffff)
    return 9;
  return 10;
}

int
byte_escape_width (uint32_t cp)
{
  // These widths are 4 columns per "<xx>" times the UTF-8 encoded length of the codepoint: 1 byte
  // below 0x80, 2 up to 0x7ff, 3 up to 0xffff, and 4 above that.
  if (printable_ascii_p (cp))
    return cpp_wcwidth (cp);
  if (cp < 0x80)
    return 4;
  if (cp <= 0x7ff)
    return 8;
  if (cp <= 0xffff)
    return 12;
  return 16;
}

source_print_policy
make_policy (const diagnostic_context &context, const rich_location &richloc)
{
  // A tabstop of zero or less falls back to 8. Without escaping, control characters print as
  // "<xx>" (4 columns) and everything else prints as it is.
  source_print_policy policy (context.tabstop > 0 ? context.tabstop : 8,
                              plain_codepoint_width, print_plain_codepoint);
  if (richloc.escape_source_bytes)
    {
      // An undecodable byte is printed as "<xx>" under both escape formats, hence 4 columns.
      policy.undecoded_byte_width = 4;
      switch (context.escape_format)
        {
        case ESCAPE_FORMAT_UNICODE:
          policy.width_fn = unicode_escape_width;
          policy.print_fn = print_unicode_escaped;
          break;
        case ESCAPE_FORMAT_BYTES:
          policy.width_fn = byte_escape_width;
          policy.print_fn = print_byte_escaped;
          break;
        // Only the two escape formats are supported; any other value is an internal error.
        default:
          assertion_failed (__FILE__, __LINE__, "make_policy");
        }
    }
  return policy;
}

int
get_line_bytes_without_trailing_whitespace (const char *line, int length)
{
  // Strips trailing spaces, tabs and carriage returns from the right. For example "hello world
  // \t\r" of 14 bytes gives 11. An all-blank or empty line gives 0. Other bytes, including NUL,
  // stop the scan.
  int result = length;
  while (result > 0)
    {
      char c = line[result - 1];
      if (c == ' ' || c == '\t' || c == '\r')
        result--;
      else
        break;
    }
  // These checks restate the loop's postcondition: the result is in [0, length] and never ends on
  // a stripped byte.
  LOCUS_CHECK (result >= 0 && result <= length,
               "get_line_bytes_without_trailing_whitespace");
  LOCUS_CHECK (result == 0
                 || (line[result - 1] != ' ' && line[result - 1] != '\t'
                     && line[result - 1] != '\r'),
               "get_line_bytes_without_trailing_whitespace");
  return result;
}

/* Points and ranges.  */

// The decimal digits of a line number, counted as the unsigned number it
// is: lines past 2147483647 (from line markers) are not negative.
static int
line_number_digits (linenum_type line)
{
  // Zero counts as one digit, and 100 as three. The loop divides as unsigned, so even the largest
  // linenum_type gives a finite count.
  int digits = 1;
  for (; line >= 10; line /= 10)
    digits++;
  return digits;
}

namespace
{

// A spelling-point location paired with the display column computed for it under the layout's
// print policy.
struct display_location
{
  expanded_location exploc;
  int display_col;
};

// A point inside a multi-byte character (on a byte after its first) stands
// for that character: a start or caret for its first byte, a finish for
// its last, so that a range neither ends before it starts nor has its caret
// drawn under the next character.
display_location
make_display_location (file_cache &cache, expanded_location exploc,
                       loc_aspect aspect, const cpp_char_column_policy &policy)
{
  // first and last are the byte columns of the first and last bytes of the character that holds
  // exploc.column.
  int first, last;
  location_character_columns (cache, exploc, &first, &last);
  if (first != exploc.column)
    exploc.column = aspect == ASPECT_FINISH ? last : first;
  display_location d;
  d.exploc = exploc;
  // For a start or caret the display column is one more than the value computed for the byte
  // before it. A finish, or a point with no column (0), uses the value computed for its own byte.
  if (aspect != ASPECT_FINISH && exploc.column > 0)
    {
      expanded_location before = exploc;
      before.column--;
      d.display_col
        = location_compute_display_column (cache, before, policy) + 1;
    }
  else
    d.display_col = location_compute_display_column (cache, exploc, policy);
  return d;
}

struct range_point
{
  range_point () : line (0) { columns[0] = columns[1] = 0; }
  explicit range_point (const display_location &d)
      : line ((linenum_type) d.exploc.line)
  {
    columns[CU_BYTES] = d.exploc.column;
    columns[CU_DISPLAY_COLS] = d.display_col;
  }
  linenum_type line;
  int columns[2];
};

// A range accepted for quoting. start and finish are inclusive. caret is the point that can carry
// '^' and the label. original_idx is the range's index in the rich_location and is what the label
// is asked about. label may be null.
struct layout_range
{
  range_point start;
  range_point finish;
  range_show_kind show_kind;
  range_point caret;
  unsigned original_idx;
  const location_label *label;

  bool contains_point (linenum_type row, int column,
                       quote_column_unit unit) const;
  bool intersects_line_p (linenum_type row) const;
};

// Both ends are inclusive. On the start line the range runs from the start column onward, on the
// finish line up to the finish column, and lines in between are wholly inside. Take start (3,5)
// and finish (4,2): (3,4) is outside, (3,80) is inside, and (4,3) is outside.
bool
layout_range::contains_point (linenum_type row, int column,
                              quote_column_unit unit) const
{
  LOCUS_CHECK (start.line <= finish.line, "contains_point");
  if (row < start.line)
    return false;
  // A one-line range ends here after comparing both columns.
  if (row == start.line)
    {
      if (column < start.columns[unit])
        return false;
      if (row < finish.line)
        return true;
      LOCUS_CHECK (row == finish.line, "contains_point");
      return column <= finish.columns[unit];
    }
  if (row > finish.line)
    return false;
  if (row < finish.line)
    return true;
  return column <= finish.columns[unit];
}

bool
layout_range::intersects_line_p (linenum_type row) const
{
  LOCUS_CHECK (start.line <= finish.line, "intersects_line_p");
  return start.line <= row && row <= finish.line;
}

// An inclusive run of source lines quoted together. The constructor rejects an empty or reversed
// span.
struct line_span
{
  line_span (linenum_type first, linenum_type last)
      : m_first (first), m_last (last)
  {
    LOCUS_CHECK (first <= last, "line_span");
  }
  linenum_type
  get_first_line () const
  {
    return m_first;
  }
  linenum_type
  get_last_line () const
  {
    return m_last;
  }
  bool
  contains_line_p (linenum_type line) const
  {
    return line >= m_first && line <= m_last;
  }
  // Orders spans by first line and then by last line, for sort_array over raw line_span elements.
  static int
  comparator (const void *a, const void *b)
  {
    const line_span *x = (const line_span *) a;
    const line_span *y = (const line_span *) b;
    int c = compare (x->m_first, y->m_first);
    if (c)
      return c;
    return compare (x->m_last, y->m_last);
  }

  linenum_type m_first;
  linenum_type m_last;
};

// Result of range_state_at: which range covers a column and whether its caret falls exactly there.
struct point_hit
{
  int range_idx;
  bool draw_caret_p;
};

// Colorizer states. Non-negative values are range indexes and these negative values are the
// special states. COLORIZER_NORMAL means no color escape is open.
enum
{
  COLORIZER_NORMAL = -1,
  COLORIZER_FIXIT_INSERT = -2,
  COLORIZER_FIXIT_DELETE = -3
};

// Keeps track of the one color escape currently open on the printer. A start sequence is written
// only when the state changes, and a stop sequence is written before leaving any state other than
// normal. The destructor closes whatever is still open, so output never ends inside a color.
class range_colorizer
{
public:
  range_colorizer (pretty_printer *pp, diagnostic_kind kind)
      : m_pp (pp), m_kind (kind), m_state (COLORIZER_NORMAL),
        m_range1 (color_start (pp->show_color, "range1")),
        m_range2 (color_start (pp->show_color, "range2")),
        m_fixit_insert (color_start (pp->show_color, "fixit-insert")),
        m_fixit_delete (color_start (pp->show_color, "fixit-delete")),
        m_stop (color_stop (pp->show_color))
  {
  }
  ~range_colorizer ()
  {
    if (m_state != COLORIZER_NORMAL)
      pp_string (m_pp, m_stop);
  }
  void
  set_range (int idx)
  {
    // In a diagnostic path every range uses state 0, that is the color of the diagnostic kind.
    change_state (m_kind == KIND_PATH ? 0 : idx);
  }
  void
  set_normal ()
  {
    change_state (COLORIZER_NORMAL);
  }
  void
  set_fixit_insert ()
  {
    change_state (COLORIZER_FIXIT_INSERT);
  }
  void
  set_fixit_delete ()
  {
    change_state (COLORIZER_FIXIT_DELETE);
  }

private:
  void
  change_state (int state)
  {
    // Repeated requests for the same state write nothing. This keeps per-character calls in the
    // row printers from filling the output with escapes.
    if (state == m_state)
      return;
    if (m_state != COLORIZER_NORMAL)
      pp_string (m_pp, m_stop);
    m_state = state;
    begin_state (state);
  }
  void
  begin_state (int state)
  {
    switch (state)
      {
      case COLORIZER_NORMAL:
        return;
      case COLORIZER_FIXIT_INSERT:
        pp_string (m_pp, m_fixit_insert);
        return;
      case COLORIZER_FIXIT_DELETE:
        pp_string (m_pp, m_fixit_delete);
        return;
      // Range 0 takes the color named for the diagnostic kind. If the kind has no color name,
      // nothing is written.
      case 0:
        {
          const char *name = kind_color_name (m_kind);
          if (name)
            pp_string (m_pp, color_start (m_pp->show_color, name));
          return;
        }
      case 1:
        pp_string (m_pp, m_range1);
        return;
      case 2:
        pp_string (m_pp, m_range2);
        return;
      // From range 3 on, the two range colors alternate: odd indexes use range1 and even ones
      // range2, so 3 is range1 and 4 is range2.
      default:
        LOCUS_CHECK (state >= 0, "begin_state");
        pp_string (m_pp, state % 2 ? m_range1 : m_range2);
      }
  }

  pretty_printer *m_pp;
  diagnostic_kind m_kind;
  int m_state;
  const char *m_range1;
  const char *m_range2;
  const char *m_fixit_insert;
  const char *m_fixit_delete;
  const char *m_stop;
};

// First and last display columns of non-blank characters on a printed source row. Spaces and tabs
// don't count. first stays INT_MAX and last stays 0 when the row is blank after the offset.
struct nonblank_bounds
{
  int first;
  int last;
};

/* Column arithmetic of fix-it hints and their merging.  */

struct column_range
{
  // A column span whose finish may be one less than its start. That empty form is how an
  // insertion, which replaces nothing, is recorded.
  column_range (int s, int f) : start (s), finish (f)
  {
    LOCUS_CHECK (valid_p (s, f), "column_range");
  }
  static bool
  valid_p (int s, int f)
  {
    // (5,5) and (5,9) are valid and (5,4) is valid but empty. (5,3) is rejected.
    return s <= f || f == s - 1;
  }
  bool
  operator== (const column_range &o) const
  {
    return start == o.start && finish == o.finish;
  }
  int start;
  int finish;
};

int
display_column_of (file_cache &cache, const cpp_char_column_policy &policy,
                   expanded_location exploc)
{
  return location_compute_display_column (cache, exploc, policy);
}

// The next location is one past the affected text, hence the decrement. In display units an
// insertion is made empty at its start column. In byte units an insertion is already empty, since
// its next location equals its start.
column_range
get_affected_range (file_cache &cache, const cpp_char_column_policy &policy,
                    const fixit_hint *hint, quote_column_unit unit)
{
  expanded_location start = expand_location (hint->get_start_loc ());
  expanded_location finish = expand_location (hint->get_next_loc ());
  finish.column--;
  int start_column, finish_column;
  if (unit == CU_DISPLAY_COLS)
    {
      start_column = display_column_of (cache, policy, start);
      if (hint->insertion_p ())
        finish_column = start_column - 1;
      else
        finish_column = display_column_of (cache, policy, finish);
    }
  else
    {
      start_column = start.column;
      finish_column = finish.column;
    }
  return column_range (start_column, finish_column);
}

// The display columns the fix-it row occupies: from the start column to the end of the new text,
// or to the end of the replaced text if that reaches further. Replacing "bar" at columns 7–9 with
// "x" gives (7,9). Inserting "&" at column 7 gives (7,7). Inserting an empty string gives the
// empty (7,6).
column_range
get_printed_columns (file_cache &cache, const cpp_char_column_policy &policy,
                     const fixit_hint *hint)
{
  expanded_location start = expand_location (hint->get_start_loc ());
  int start_column = display_column_of (cache, policy, start);
  int width = cpp_display_width (hint->get_string (), (int) hint->get_length (),
                                 policy);
  int final_column = start_column + width - 1;
  if (hint->insertion_p ())
    return column_range (start_column, final_column);
  expanded_location finish = expand_location (hint->get_next_loc ());
  finish.column--;
  int finish_column = display_column_of (cache, policy, finish);
  return column_range (
    start_column, finish_column > final_column ? finish_column : final_column);
}

// One printed fix-it correction: one hint, or several neighbouring hints merged by add_hint. It
// owns a NUL-terminated copy of its text with room to grow, so copying is disabled. m_print_policy
// is a reference, so the policy must outlive the correction. The layout's own policy does.
struct fixit_correction
{
  fixit_correction (column_range affected_bytes, column_range affected_columns,
                    column_range printed_columns, const char *text,
                    size_t length, const cpp_char_column_policy &policy)
      : m_affected_bytes (affected_bytes),
        m_affected_columns (affected_columns),
        m_printed_columns (printed_columns),
        m_text (strndup_or_die (text, length)), m_text_length (length),
        m_text_width (0), m_print_policy (policy), m_text_capacity (length + 1)
  {
    compute_width ();
  }
  ~fixit_correction () { free (m_text); }
  fixit_correction (const fixit_correction &) = delete;
  fixit_correction &operator= (const fixit_correction &) = delete;

  bool
  is_insertion () const
  {
    // An empty affected byte range, such as (7,6), is what marks an insertion.
    return m_affected_bytes.start == m_affected_bytes.finish + 1;
  }
  void
  compute_width ()
  {
    m_text_width
      = cpp_display_width (m_text, (int) m_text_length, m_print_policy);
  }
  // When the text must reach N bytes, capacity becomes 2*(N+1) to leave room for later merges. For
  // example N=10 with capacity 6 grows the buffer to 22. realloc keeps the existing bytes.
  void
  grow_text (size_t n)
  {
    if (m_text_capacity < n + 1)
      {
        m_text_capacity = 2 * (n + 1);
        m_text = (char *) realloc_or_die (m_text, m_text_capacity);
      }
  }
  void
  overwrite (size_t offset, const char *bytes, size_t count)
  {
    // The strict comparison keeps one byte spare for the terminator written by ensure_terminated.
    LOCUS_CHECK (offset + count < m_text_capacity, "overwrite");
    memcpy (m_text + offset, bytes, count);
  }
  void
  ensure_terminated ()
  {
    LOCUS_CHECK (m_text_length < m_text_capacity, "ensure_terminated");
    m_text[m_text_length] = '\0';
  }

  column_range m_affected_bytes;
  column_range m_affected_columns;
  column_range m_printed_columns;
  char *m_text;
  size_t m_text_length;
  int m_text_width;
  const cpp_char_column_policy &m_print_policy;
  size_t m_text_capacity;
};

// Builds the corrections printed under one source row, merging hints as they are added, and
// deletes them all on destruction. The file cache and policy are referenced, not copied, and must
// outlive the list.
class fixit_correction_list
{
public:
  fixit_correction_list (file_cache &cache,
                         const cpp_char_column_policy &policy, const char *file,
                         linenum_type row)
      : m_file_cache (cache), m_policy (policy), m_file (file), m_row (row)
  {
  }
  ~fixit_correction_list ()
  {
    for (fixit_correction *c : m_corrections)
      delete c;
    m_corrections.release ();
  }
  fixit_correction_list (const fixit_correction_list &) = delete;
  fixit_correction_list &operator= (const fixit_correction_list &) = delete;

  void add_hint (const fixit_hint *hint);

  file_cache &m_file_cache;
  const cpp_char_column_policy &m_policy;
  const char *m_file;
  linenum_type m_row;
  vec<fixit_correction *> m_corrections;
};

// Hints must arrive in start order: the layout sorts them and the checks below enforce it. A hint
// is folded into the previous correction only when two things hold. First, its printed columns
// would begin inside the previous correction's printed columns. Second, its affected bytes begin
// after the previous correction's affected bytes end. The merged text is the old text, then the
// untouched source bytes between the two, then the new text.
void
fixit_correction_list::add_hint (const fixit_hint *hint)
{
  expanded_location start = expand_location (hint->get_start_loc ());
  expanded_location next = expand_location (hint->get_next_loc ());
  column_range affected_bytes (start.column, next.column - 1);
  column_range affected_columns
    = get_affected_range (m_file_cache, m_policy, hint, CU_DISPLAY_COLS);
  column_range printed_columns
    = get_printed_columns (m_file_cache, m_policy, hint);

  if (m_corrections.length () > 0)
    {
      fixit_correction *last = m_corrections.last ();
      LOCUS_CHECK (last->m_affected_bytes.start <= affected_bytes.start,
                   "add_hint");
      LOCUS_CHECK (last->m_printed_columns.start <= printed_columns.start,
                   "add_hint");
      // between_start..between_finish are the source byte columns left untouched between the two
      // hints. valid_p rejects them when the hints' affected bytes overlap.
      int between_start = last->m_affected_bytes.finish + 1;
      int between_finish = affected_bytes.start - 1;
      if (printed_columns.start <= last->m_printed_columns.finish
          && column_range::valid_p (between_start, between_finish))
        {
          // The source line supplies the bytes in between. If it cannot be read, or the gap runs
          // past its end, the hint is kept as a separate correction instead.
          text_span line = m_file_cache.read_source_line (m_file, (int) m_row);
          if (line.get_buffer () != nullptr
              && between_finish < (int) line.length ())
            {
              // For example, the previous correction replaces bytes 5–7 with "ab" and the new hint
              // inserts "c" before byte 9. The gap is byte 8, so the text becomes "ab" + source
              // byte 8 + "c", and the affected bytes become 5–8.
              long old_length = (long) last->m_text_length;
              long between_length = between_finish + 1 - between_start;
              long new_length
                = old_length + between_length + (long) hint->get_length ();
              LOCUS_CHECK (old_length >= 0, "add_hint");
              LOCUS_CHECK (between_length >= 0, "add_hint");
              LOCUS_CHECK (new_length >= 0, "add_hint");
              last->grow_text ((size_t) new_length);
              if (between_length > 0)
                {
                  text_span between
                    = line.subspan (between_start - 1, (int) between_length);
                  last->overwrite ((size_t) old_length, between.get_buffer (),
                                   (size_t) between_length);
                }
              last->overwrite ((size_t) (old_length + between_length),
                               hint->get_string (), hint->get_length ());
              last->m_text_length = (size_t) new_length;
              last->ensure_terminated ();
              last->m_affected_bytes.finish = affected_bytes.finish;
              last->m_affected_columns.finish = affected_columns.finish;
              int old_width = last->m_text_width;
              last->compute_width ();
              // The printed finish moves by the change in text width, so later hints on the row
              // are compared against the merged text's real extent.
              last->m_printed_columns.finish += last->m_text_width - old_width;
              return;
            }
        }
    }
  m_corrections.safe_push (
    new fixit_correction (affected_bytes, affected_columns, printed_columns,
                          hint->get_string (), hint->get_length (), m_policy));
}

/* The layout.  */

struct label_placement
{
  // One label to print under a row. column is the display column of the range's caret. label_line
  // is the text row, counted from 1 (row 0 holds only bars). has_vbar says whether a '|' runs down
  // to the label from the caret.
  int range_idx;
  int column;
  label_string text;
  size_t display_width;
  int label_line;
  bool has_vbar;
};

// Orders labels by column, and within a column by descending range index. The right-to-left
// placement loop then reaches the lowest index first and puts it nearest the source.
int
compare_label_placements (const void *a, const void *b)
{
  const label_placement *x = (const label_placement *) a;
  const label_placement *y = (const label_placement *) b;
  if (x->column != y->column)
    return x->column < y->column ? -1 : 1;
  if (x->range_idx != y->range_idx)
    return x->range_idx > y->range_idx ? -1 : 1;
  return 0;
}

int
compare_fixit_starts (const void *a, const void *b)
{
  // Sorts fix-it pointers by the location_t of their start, which puts hints on the same line in
  // column order for add_hint.
  const fixit_hint *x = *(const fixit_hint *const *) a;
  const fixit_hint *y = *(const fixit_hint *const *) b;
  int32_t d = (int32_t) (x->get_start_loc () - y->get_start_loc ());
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

file_cache &
get_file_cache (diagnostic_context *context)
{
  // A layout cannot be built without the context's source file cache.
  LOCUS_CHECK (context->source_file_cache != nullptr, "get_file_cache");
  return *context->source_file_cache;
}

// Lays out and prints one quoted diagnostic. The constructor chooses the ranges and fix-it hints
// to show, groups their lines into spans, sizes the line-number margin and picks a horizontal
// offset. print_line then prints each row of each span. Only the file of the primary caret
// (m_exploc) is ever quoted.
class layout
{
public:
  layout (diagnostic_context *context, const rich_location &richloc,
          diagnostic_kind kind, pretty_printer *pp);
  ~layout ()
  {
    m_layout_ranges.release ();
    m_fixit_hints.release ();
    m_line_spans.release ();
  }
  layout (const layout &) = delete;
  layout &operator= (const layout &) = delete;

  bool maybe_add_location_range (const location_range *loc_range,
                                 unsigned original_idx,
                                 bool restrict_to_current_line_spans);
  unsigned
  get_num_line_spans () const
  {
    return m_line_spans.length ();
  }
  const line_span *
  get_line_span (unsigned i) const
  {
    return &m_line_spans[i];
  }
  int
  get_linenum_width () const
  {
    return m_linenum_width;
  }
  int
  get_x_offset_display () const
  {
    return m_x_offset_display;
  }

  void print_column_ruler (int max_column);
  void print_gap_in_line_numbering ();
  bool print_heading_for_line_span_index_p (unsigned idx) const;
  expanded_location get_expanded_location (const line_span *span) const;
  void print_line (linenum_type row);
  int ruler_max_column () const;

private:
  bool compatible_locations_p (location_t a, location_t b) const;
  bool spans_contain_row (linenum_type row) const;
  bool fixit_in_primary_file (const fixit_hint *hint) const;
  bool fixit_on_character_boundaries_p (const fixit_hint *hint) const;
  void calculate_line_spans ();
  void calculate_linenum_width ();
  void choose_x_offset_display ();
  display_location
  display_loc (expanded_location exploc, loc_aspect aspect) const
  {
    return make_display_location (m_file_cache, exploc, aspect, m_policy);
  }

  bool range_state_at (linenum_type row, int column, int first_non_ws,
                       int last_non_ws, quote_column_unit unit,
                       point_hit *out) const;
  void print_annotation_margin (char margin_char);
  void print_leading_fixits (linenum_type row);
  nonblank_bounds print_source_line (linenum_type row, const char *line,
                                     int line_bytes);
  bool should_print_annotation_line_p (linenum_type row) const;
  int annotation_end_column (linenum_type row, int last_non_ws) const;
  void print_annotation_line (linenum_type row, nonblank_bounds bounds);
  void print_any_labels (linenum_type row);
  void print_trailing_fixits (linenum_type row);
  bool range_shown_exactly (linenum_type row, int start, int finish) const;
  void advance_to_column (int &column, int target, bool with_margin);
  void end_line ();
  void print_text (const char *text, size_t length);
  void
  output_prefix ()
  {
    pp_append_range (m_pp, "", "");
  }

  diagnostic_context *m_context;
  line_map_set *m_line_table;
  // m_file_cache and m_policy are declared before m_exploc, so display_loc can use them inside the
  // constructor body.
  file_cache &m_file_cache;
  pretty_printer *m_pp;
  source_print_policy m_policy;
  location_t m_primary_loc;
  // Display location of the primary caret. Its file pointer is the file compared against by every
  // range and hint check.
  display_location m_exploc;
  const location_range *m_primary_range;
  // A column given separately from the primary location, or 0 when there is none.
  int m_column_override;
  range_colorizer m_colorizer;
  bool m_diagnostic_path_p;
  vec<layout_range> m_layout_ranges;
  vec<const fixit_hint *> m_fixit_hints;
  vec<line_span> m_line_spans;
  int m_linenum_width;
  // Display columns cut from the left of every quoted row so that the primary caret stays within
  // the caret width limit. It is 0 when nothing is cut.
  int m_x_offset_display;
};

layout::layout (diagnostic_context *context, const rich_location &richloc,
                diagnostic_kind kind, pretty_printer *pp)
    : m_context (context), m_line_table (richloc.get_line_table ()),
      m_file_cache (get_file_cache (context)),
      m_pp (pp ? pp : context->printer),
      m_policy (make_policy (*context, richloc)),
      m_primary_loc (richloc.get_loc ()), m_exploc (),
      m_primary_range (richloc.range_at (0)),
      m_column_override (richloc.get_column_override ()),
      m_colorizer (m_pp, kind), m_diagnostic_path_p (kind == KIND_PATH),
      m_linenum_width (0), m_x_offset_display (0)
{
  // m_exploc is set before any range or hint is examined, because both checks compare files
  // against it.
  m_exploc = display_loc (
    const_cast<rich_location &> (richloc).expanded_location_at (0),
    ASPECT_CARET);
  m_layout_ranges.reserve (richloc.get_num_locations (), true);
  m_fixit_hints.reserve (richloc.get_num_fixit_hints (), true);
  m_line_spans.reserve (richloc.get_num_locations () + 1, true);

  // Index 0 is the primary range. maybe_add_location_range treats the first range it accepts
  // specially.
  for (unsigned i = 0; i < richloc.get_num_locations (); i++)
    maybe_add_location_range (richloc.range_at (i), i, false);

  for (unsigned i = 0; i < richloc.get_num_fixit_hints (); i++)
    {
      const fixit_hint *hint = richloc.get_fixit_hint ((int) i);
      if (fixit_in_primary_file (hint)
          && fixit_on_character_boundaries_p (hint))
        m_fixit_hints.safe_push (hint);
    }
  // add_hint merges only neighbouring hints taken in start order, so the hints are sorted before
  // any row is printed.
  if (m_fixit_hints.length () > 1)
    sort_array (m_fixit_hints.address (), m_fixit_hints.length (),
                sizeof (const fixit_hint *), compare_fixit_starts);

  // The order matters: the spans need the ranges and hints, the margin width needs the last span,
  // and the offset needs the margin width.
  calculate_line_spans ();
  calculate_linenum_width ();
  choose_x_offset_display ();
}

bool
layout::fixit_in_primary_file (const fixit_hint *hint) const
{
  expanded_location start = expand_location (hint->get_start_loc ());
  expanded_location next = expand_location (hint->get_next_loc ());
  // File names are compared as pointers, the same way as the ranges' files.
  return start.file == m_exploc.exploc.file
         && next.file == m_exploc.exploc.file;
}

// BYTE_COLUMN (from 1) of LINE falls inside a character of several bytes.
static bool
inside_character_p (text_span line, int byte_column,
                    const cpp_char_column_policy &policy)
{
  // Returns true when the offset lands inside a character that is more than one byte long. Offset
  // 0 and offsets at or past the end of the line are never inside one. Stepping whole codepoints
  // from the line start overshoots such an offset. For a line starting with the two-byte "é", byte
  // column 2 (offset 1) is passed over by the first step, which ends at 2.
  int offset = byte_column - 1;
  if (offset <= 0 || (size_t) offset >= line.length ())
    return false;
  cpp_display_width_computation dw (line.get_buffer (), (int) line.length (),
                                    policy);
  while (dw.bytes_processed () < offset)
    dw.step_codepoint (nullptr);
  return dw.bytes_processed () != offset;
}

// A hint whose byte columns fall inside a character of several bytes is
// inconsistent: its display columns would run backwards.  Such a hint is
// not shown (it is not an internal error); the others still are.
bool
layout::fixit_on_character_boundaries_p (const fixit_hint *hint) const
{
  expanded_location ends[2] = {expand_location (hint->get_start_loc ()),
                               expand_location (hint->get_next_loc ())};
  for (const expanded_location &end : ends)
    {
      text_span line = m_file_cache.read_source_line (end.file, end.line);
      // A line that cannot be read gives no evidence against the hint, so the hint is kept.
      if (line.get_buffer () && inside_character_p (line, end.column, m_policy))
        return false;
    }
  return true;
}

// Decides whether two locations can share one quote. Ad hoc locations are resolved first. Reserved
// locations match only themselves. Two locations in the same ordinary map match. Two locations in
// the same macro map must both be spelled in the macro definition, or both not, and are then
// unwound one level toward their spelling and checked again. Locations in different maps match
// only when both maps are ordinary and name the same file pointer.
bool
layout::compatible_locations_p (location_t a, location_t b) const
{
  for (;;)
    {
      if (IS_ADHOC_LOC (a))
        a = get_location_from_adhoc_loc (m_line_table, a);
      if (IS_ADHOC_LOC (b))
        b = get_location_from_adhoc_loc (m_line_table, b);
      if (a < RESERVED_LOCATION_COUNT || b < RESERVED_LOCATION_COUNT)
        return a == b;
      const line_map *map_a = linemap_map_for_location (m_line_table, a);
      LOCUS_CHECK (map_a != nullptr, "compatible_locations_p");
      const line_map *map_b = linemap_map_for_location (m_line_table, b);
      LOCUS_CHECK (map_b != nullptr, "compatible_locations_p");
      if (map_a == map_b)
        {
          if (!linemap_is_macro_map_p (map_a))
            return true;
          if (linemap_spelled_in_macro_definition_p (m_line_table, a)
              != linemap_spelled_in_macro_definition_p (m_line_table, b))
            return false;
          const macro_line_map *mm = linemap_check_macro (map_a);
          a = linemap_macro_map_loc_unwind_toward_spelling (m_line_table, mm,
                                                            a);
          b = linemap_macro_map_loc_unwind_toward_spelling (m_line_table, mm,
                                                            b);
          continue;
        }
      if (linemap_is_macro_map_p (map_a) || linemap_is_macro_map_p (map_b))
        return false;
      return linemap_check_ordinary (map_a)->file_name
             == linemap_check_ordinary (map_b)->file_name;
    }
}

bool
layout::spans_contain_row (linenum_type row) const
{
  for (const line_span &span : m_line_spans)
    if (span.m_first <= row && row <= span.m_last)
      return true;
  return false;
}

// Records LOC_RANGE as a layout_range and returns true, or returns false when it cannot be quoted
// with the primary location. That happens when it lies in another file, when its caret is
// incompatible, when it is reversed and not the first range, or when it falls outside the current
// spans while restricted.
bool
layout::maybe_add_location_range (const location_range *loc_range,
                                  unsigned original_idx,
                                  bool restrict_to_current_line_spans)
{
  LOCUS_CHECK (loc_range != nullptr, "maybe_add_location_range");
  location_span src_range = get_location_span (m_line_table, loc_range->loc);
  expanded_location start = client_expand_to_spelling_point (
    m_line_table, src_range.m_start, ASPECT_START);
  expanded_location finish = client_expand_to_spelling_point (
    m_line_table, src_range.m_finish, ASPECT_FINISH);
  expanded_location caret = client_expand_to_spelling_point (
    m_line_table, loc_range->loc, ASPECT_CARET);
  // A column given apart from the primary location (the preprocessor's
  // warnings about single characters of a line) replaces its column, as
  // in the location text: the primary range is that column alone.
  if (loc_range == m_primary_range && m_column_override)
    {
      caret.column = m_column_override;
      start = finish = caret;
    }

  const char *primary_file = m_exploc.exploc.file;
  if (start.file != primary_file || finish.file != primary_file)
    return false;
  if (loc_range->show_kind == SHOW_WITH_CARET)
    {
      if (caret.file != primary_file)
        return false;
      // The first accepted range is not checked against the primary location. Later ranges with
      // carets must be compatible with it, or their carets could not be drawn on the quoted lines.
      if (m_layout_ranges.length () > 0
          && !compatible_locations_p (loc_range->loc, m_primary_loc))
        return false;
    }

  range_show_kind kind = loc_range->show_kind;
  // Column 0 means no column is known. The lines are still quoted, but nothing is drawn under
  // them.
  if (start.column == 0 || finish.column == 0 || caret.column == 0)
    kind = SHOW_LINES_ONLY;

  range_point start_p (display_loc (start, ASPECT_START));
  range_point finish_p (display_loc (finish, ASPECT_FINISH));
  range_point caret_p (display_loc (caret, ASPECT_CARET));

  // A range whose finish comes before its start cannot be drawn, also when
  // both lie on one line: the primary range is drawn as its caret alone,
  // so the caret is never lost, and other ranges are dropped.
  if (start.line > finish.line
      || (start.line == finish.line && start.column > finish.column)
      || !compatible_locations_p (src_range.m_start, m_primary_loc)
      || !compatible_locations_p (src_range.m_finish, m_primary_loc))
    {
      if (m_layout_ranges.length () == 0)
        {
          start_p = caret_p;
          finish_p = caret_p;
        }
      else
        return false;
    }

  // Used when adding a location to an existing quote: the whole range, and its caret if shown,
  // must lie on lines already being quoted.
  if (restrict_to_current_line_spans)
    {
      if (!spans_contain_row ((linenum_type) start.line)
          || !spans_contain_row ((linenum_type) finish.line))
        return false;
      if (loc_range->show_kind == SHOW_WITH_CARET
          && !spans_contain_row ((linenum_type) caret.line))
        return false;
    }

  layout_range r;
  r.start = start_p;
  r.finish = finish_p;
  r.show_kind = kind;
  r.caret = caret_p;
  r.original_idx = original_idx;
  r.label = loc_range->label;
  m_layout_ranges.safe_push (r);
  return true;
}

// Builds sorted, disjoint spans from the primary line, each range's lines and each fix-it's lines.
// Candidates that overlap or touch are merged. With line numbers shown, spans separated by a
// single line are merged as well. Example: 10–12 and 14–15 become 10–15 with numbers, but stay
// apart without them, since 14 > 12+1.
void
layout::calculate_line_spans ()
{
  LOCUS_CHECK (m_line_spans.length () == 0, "calculate_line_spans");
  vec<line_span> candidates;
  linenum_type primary_line = (linenum_type) m_exploc.exploc.line;
  candidates.safe_push (line_span (primary_line, primary_line));
  for (const layout_range &r : m_layout_ranges)
    {
      LOCUS_CHECK (r.start.line <= r.finish.line, "calculate_line_spans");
      candidates.safe_push (line_span (r.start.line, r.finish.line));
    }
  for (const fixit_hint *hint : m_fixit_hints)
    {
      LOCUS_CHECK (hint != nullptr, "calculate_line_spans");
      linenum_type first
        = (linenum_type) expand_location (hint->get_start_loc ()).line;
      if (hint->text_ends_in_newline_p () && first > 1)
        first--;
      linenum_type last
        = (linenum_type) expand_location (hint->get_next_loc ()).line;
      candidates.safe_push (line_span (first, last));
    }
  if (candidates.length () > 1)
    sort_array (candidates.address (), candidates.length (), sizeof (line_span),
                line_span::comparator);

  m_line_spans.safe_push (candidates[0]);
  const int64_t bridge = m_context->show_line_numbers ? 1 : 0;
  for (unsigned i = 1; i < candidates.length (); i++)
    {
      line_span &current = m_line_spans.last ();
      const line_span &next = candidates[i];
      LOCUS_CHECK (next.m_first >= current.m_first, "calculate_line_spans");
      // The sum is widened so that a span ending at the largest line number cannot wrap and
      // swallow every later span.
      if ((int64_t) next.m_first <= (int64_t) current.m_last + 1 + bridge)
        {
          if (next.m_last > current.m_last)
            current.m_last = next.m_last;
        }
      else
        m_line_spans.safe_push (next);
    }
  candidates.release ();

  LOCUS_CHECK (m_line_spans.length () > 0, "calculate_line_spans");
  // After merging, each span starts at least two lines after the previous one ends, so every span
  // boundary hides at least one line.
  for (unsigned i = 1; i < m_line_spans.length (); i++)
    {
      const line_span &prev = m_line_spans[i - 1];
      const line_span &next = m_line_spans[i];
      LOCUS_CHECK (prev.m_first <= prev.m_last, "calculate_line_spans");
      LOCUS_CHECK (next.m_first <= next.m_last, "calculate_line_spans");
      LOCUS_CHECK (prev.m_first < next.m_first, "calculate_line_spans");
      LOCUS_CHECK (prev.m_last + 1 < next.m_first, "calculate_line_spans");
    }
}

void
layout::calculate_linenum_width ()
{
  LOCUS_CHECK (m_line_spans.length () > 0, "calculate_linenum_width");
  m_linenum_width = line_number_digits (m_line_spans.last ().m_last);
  if (m_line_spans.length () > 1 && m_linenum_width < 3)
    m_linenum_width = 3;
  if (m_linenum_width < m_context->min_margin_width - 1)
    m_linenum_width = m_context->min_margin_width - 1;
}

// Picks how many display columns to cut from the left of every row. It cuts only when a limit is
// set, the primary line is readable, the caret lies on it, and the line (with its margin) is wider
// than the limit. The cut places the caret right_margin columns before the limit.
void
layout::choose_x_offset_display ()
{
  m_x_offset_display = 0;
  const int limit = m_context->caret_width_limit;
  if (limit <= 0)
    return;
  text_span line = m_file_cache.read_source_line (m_exploc.exploc.file,
                                                  m_exploc.exploc.line);
  if (line.get_buffer () == nullptr)
    return;
  int caret = m_exploc.display_col;
  int bytes = get_line_bytes_without_trailing_whitespace (line.get_buffer (),
                                                          (int) line.length ());
  int eol = cpp_display_width (line.get_buffer (), bytes, m_policy);
  if (caret == 0 || caret > eol)
    return;
  const int source_width = eol;
  // A left margin of width+3 covers the number field and " | ". A margin of 1 covers the single
  // leading space printed without line numbers.
  int left_margin = m_context->show_line_numbers ? m_linenum_width + 3 : 1;
  caret += left_margin;
  eol += left_margin;
  if (eol <= limit)
    return;
  int right_margin
    = eol - caret < CARET_LINE_MARGIN ? eol - caret : CARET_LINE_MARGIN;
  // If both margins alone fill the limit, no offset can help.
  if ((long) right_margin + left_margin >= limit)
    return;
  if (caret > limit - right_margin)
    {
      // Example without line numbers: left margin 1, line width 200, caret 150, limit 80. The
      // caret moves to 151 and the end of line to 201; right_margin is 10; the offset is 151-70 =
      // 81, so the caret prints at column 70.
      m_x_offset_display = caret - (limit - right_margin);
      // When fewer than two columns of source would remain after the cut, the line is shown uncut.
      if (source_width - m_x_offset_display < 2)
        m_x_offset_display = 0;
    }
}

int
layout::ruler_max_column () const
{
  // Without a width limit the ruler covers the widest quoted line instead
  // of running on to the largest int.
  int64_t max_column
    = (int64_t) m_context->caret_width_limit + m_x_offset_display;
  // The finite limit plus the offset is used while the sum still fits in an int.
  if (m_context->caret_width_limit != INT_MAX && max_column <= INT_MAX)
    return (int) max_column;
  // At least one column past the offset is always returned, even when no quoted line can be read.
  int widest = m_x_offset_display + 1;
  for (const line_span &span : m_line_spans)
    for (int64_t row = span.m_first; row <= (int64_t) span.m_last; row++)
      {
        text_span line
          = m_file_cache.read_source_line (m_exploc.exploc.file, (int) row);
        if (line.get_buffer () == nullptr)
          continue;
        int bytes = get_line_bytes_without_trailing_whitespace (
          line.get_buffer (), (int) line.length ());
        int width = cpp_display_width (line.get_buffer (), bytes, m_policy);
        if (width > widest)
          widest = width;
      }
  return widest;
}

// Prints a ruler of two rows, or three when the ruler passes column 99: hundreds and tens digits
// at every tenth column, and the units digit at every column. Column 120 reads '1', '2', '0' from
// top to bottom. Columns start after the offset so the ruler lines up with the cut rows.
void
layout::print_column_ruler (int max_column)
{
  if (max_column > 99)
    {
      print_annotation_margin (' ');
      pp_char (m_pp, ' ');
      for (int column = m_x_offset_display + 1; column <= max_column; column++)
        pp_char (m_pp, column % 10 == 0 ? '0' + (column / 100) % 10 : ' ');
      pp_line_break (m_pp);
    }
  print_annotation_margin (' ');
  pp_char (m_pp, ' ');
  for (int column = m_x_offset_display + 1; column <= max_column; column++)
    pp_char (m_pp, column % 10 == 0 ? '0' + (column / 10) % 10 : ' ');
  pp_line_break (m_pp);
  print_annotation_margin (' ');
  pp_char (m_pp, ' ');
  for (int column = m_x_offset_display + 1; column <= max_column; column++)
    pp_char (m_pp, '0' + column % 10);
  pp_line_break (m_pp);
}

// Writes a margin as wide as the one printed before source rows, so the text that follows lines up
// with the source. The number field is padded with spaces, its last three cells (fewer when
// narrower) hold MARGIN_CHAR, and " |" follows. Without line numbers only the prefix is written.
void
layout::print_annotation_margin (char margin_char)
{
  output_prefix ();
  if (!m_context->show_line_numbers)
    return;
  int written = 0;
  while (written < m_linenum_width - 3)
    {
      pp_char (m_pp, ' ');
      written++;
    }
  while (written < m_linenum_width)
    {
      pp_char (m_pp, margin_char);
      written++;
    }
  pp_string (m_pp, " |");
}

void
layout::print_gap_in_line_numbering ()
{
  output_prefix ();
  // Width+1 dots, for example "...." for a 3-wide number field.
  for (int i = 0; i < m_linenum_width + 1; i++)
    pp_char (m_pp, '.');
  pp_line_break (m_pp);
}

// Used only when line numbers are off. Every span after the first gets a heading, and the first
// gets one only when the primary line lies beyond it. The line numbers are compared as signed
// 64-bit values so the int and unsigned fields compare by value.
bool
layout::print_heading_for_line_span_index_p (unsigned idx) const
{
  if (idx > 0)
    return true;
  return (int64_t) m_exploc.exploc.line > (int64_t) m_line_spans[0].m_last;
}

// The location named in a span's heading: the primary location if the span holds it, else the
// start of the first range beginning in it, else the start of the first fix-it on its lines. Every
// span was built from one of these, so reaching the end is an internal error.
expanded_location
layout::get_expanded_location (const line_span *span) const
{
  if (span->contains_line_p ((linenum_type) m_exploc.exploc.line))
    return m_exploc.exploc;
  for (const layout_range &r : m_layout_ranges)
    if (span->contains_line_p (r.start.line))
      {
        expanded_location e = m_exploc.exploc;
        e.line = (int) r.start.line;
        e.column = r.start.columns[CU_BYTES];
        return e;
      }
  for (const fixit_hint *hint : m_fixit_hints)
    {
      expanded_location e = expand_location (hint->get_start_loc ());
      if (span->contains_line_p ((linenum_type) e.line))
        return e;
    }
  assertion_failed (__FILE__, __LINE__, "get_expanded_location");
}

// The first range, in layout order, that is drawn and contains the point decides the result, so
// lower indexes win where ranges overlap. A caret counts wherever it falls. Other points count
// only within FIRST_NON_WS..LAST_NON_WS, which keeps underlines of ranges spanning several lines
// off indentation and trailing blanks.
bool
layout::range_state_at (linenum_type row, int column, int first_non_ws,
                        int last_non_ws, quote_column_unit unit,
                        point_hit *out) const
{
  for (unsigned i = 0; i < m_layout_ranges.length (); i++)
    {
      const layout_range &r = m_layout_ranges[i];
      if (r.show_kind == SHOW_LINES_ONLY)
        continue;
      if (!r.contains_point (row, column, unit))
        continue;
      out->range_idx = (int) i;
      out->draw_caret_p = r.show_kind == SHOW_WITH_CARET && row == r.caret.line
                          && column == r.caret.columns[unit];
      if (out->draw_caret_p)
        return true;
      return column >= first_non_ws && column <= last_non_ws;
    }
  return false;
}

// Writes TEXT (a label, or what a fix-it puts in, which may hold bytes of
// the source): as it is, except that C0 control characters other than tab
// go through the policy's printer, escaped and as wide as its width rule
// counts them, so that they never reach the terminal.
void
layout::print_text (const char *text, size_t length)
{
  const char *run = text;
  const char *end = text + length;
  // For example "a\nb" prints as a, "<0a>", b under the plain policy, or with "<U+000A>" in the
  // middle under the Unicode escape format. Runs of other bytes are appended whole.
  for (const char *p = text; p < end; p++)
    {
      unsigned char c = (unsigned char) *p;
      if (!c0_control_p (c))
        continue;
      pp_append_range (m_pp, run, p);
      decoded_codepoint cp
        = {(const unsigned char *) p, (const unsigned char *) p + 1, true, c};
      m_policy.print_fn (m_pp, cp);
      run = p + 1;
    }
  pp_append_range (m_pp, run, end);
}

void
layout::end_line ()
{
  // The color is closed before the break so it never carries into the next row's margin.
  m_colorizer.set_normal ();
  pp_line_break (m_pp);
}

// Pads with spaces from COLUMN up to TARGET, both in the source's display columns. If COLUMN is
// already past TARGET, the current row is ended and a fresh one is started, with a margin when
// WITH_MARGIN is set. Resetting to the offset accounts for the one space between margin and
// source.
void
layout::advance_to_column (int &column, int target, bool with_margin)
{
  if (column > target)
    {
      end_line ();
      if (with_margin)
        print_annotation_margin (' ');
      column = m_x_offset_display;
    }
  while (column < target)
    {
      pp_char (m_pp, ' ');
      column++;
    }
}

// Insertions ending in a newline are shown as a whole new line above ROW. Both the margin and the
// first column are marked '+', and the trailing newline is not printed.
void
layout::print_leading_fixits (linenum_type row)
{
  for (const fixit_hint *hint : m_fixit_hints)
    {
      if (!hint->text_ends_in_newline_p ())
        continue;
      LOCUS_CHECK (hint->insertion_p (), "print_leading_fixits");
      if (!hint->touches_line_p (m_line_table, m_exploc.exploc.file, (int) row))
        continue;
      m_colorizer.set_normal ();
      print_annotation_margin ('+');
      pp_char (m_pp, '+');
      m_colorizer.set_fixit_insert ();
      print_text (hint->get_string (), hint->get_length () - 1);
      m_colorizer.set_normal ();
      pp_line_break (m_pp);
    }
}

// Prints one source row: a right-aligned line number (for example "  7 | " with width 3) or a
// single space, then the row after the horizontal cut. Returns the nonblank bounds that the
// annotation line uses to limit underlines.
nonblank_bounds
layout::print_source_line (linenum_type row, const char *line, int line_bytes)
{
  m_colorizer.set_normal ();
  output_prefix ();
  if (m_context->show_line_numbers)
    {
      for (int i = line_number_digits (row); i < m_linenum_width; i++)
        pp_char (m_pp, ' ');
      pp_print (m_pp, "%u | ", row);
    }
  else
    pp_char (m_pp, ' ');

  line_bytes = get_line_bytes_without_trailing_whitespace (line, line_bytes);
  cpp_display_width_computation dw (line, line_bytes, m_policy);
  // If the cut falls inside a character wider than one column, more columns are skipped than asked
  // for, and the extra columns are written as spaces so the columns that follow stay aligned.
  int skipped = dw.skip_display_columns (m_x_offset_display);
  for (int i = m_x_offset_display; i < skipped; i++)
    pp_char (m_pp, ' ');

  nonblank_bounds bounds = {INT_MAX, 0};
  while (!dw.done ())
    {
      if (m_context->colorize_source)
        {
          point_hit hit;
          // Source coloring goes by byte column, with bounds 0 and INT_MAX so that any covered
          // character counts, whitespace included.
          if (range_state_at (row, dw.bytes_processed () + 1, 0, INT_MAX,
                              CU_BYTES, &hit))
            m_colorizer.set_range (hit.range_idx);
          else
            m_colorizer.set_normal ();
        }
      decoded_codepoint cp;
      int start_column = dw.display_cols_processed () + 1;
      int width = dw.step_codepoint (&cp);
      // Tabs are expanded to spaces as wide as the policy makes them, and never count as nonblank.
      if (*cp.start_byte == '\t')
        {
          for (int i = 0; i < width; i++)
            pp_char (m_pp, ' ');
          continue;
        }
      if (*cp.start_byte != ' ')
        {
          bounds.last = dw.display_cols_processed ();
          if (bounds.first == INT_MAX)
            bounds.first = start_column;
        }
      m_policy.print_fn (m_pp, cp);
    }
  end_line ();
  return bounds;
}

bool
layout::should_print_annotation_line_p (linenum_type row) const
{
  // Ranges are examined in order, and the first one that is lines-only or touches ROW settles the
  // answer.
  for (const layout_range &r : m_layout_ranges)
    {
      if (r.show_kind == SHOW_LINES_ONLY)
        return false;
      if (r.intersects_line_p (row))
        return true;
    }
  return false;
}

// One past the last column that may need a mark. It is at least one past the primary caret. A
// range ending on ROW extends it to its finish. A range running on past ROW extends it to the last
// nonblank column. Ranges starting after ROW or ending before it don't count. Example: caret at 5
// and a range ending at 12 give 13.
int
layout::annotation_end_column (linenum_type row, int last_non_ws) const
{
  int result = m_exploc.display_col + 1;
  for (const layout_range &r : m_layout_ranges)
    {
      if (r.start.line > row)
        continue;
      if (r.finish.line == row)
        {
          if (r.finish.columns[CU_DISPLAY_COLS] + 1 > result)
            result = r.finish.columns[CU_DISPLAY_COLS] + 1;
        }
      else if (r.finish.line > row)
        {
          if (last_non_ws + 1 > result)
            result = last_non_ws + 1;
        }
    }
  return result;
}

void
layout::print_annotation_line (linenum_type row, nonblank_bounds bounds)
{
  int end = annotation_end_column (row, bounds.last);
  print_annotation_margin (' ');
  pp_char (m_pp, ' ');
  for (int column = m_x_offset_display + 1; column < end; column++)
    {
      point_hit hit;
      if (range_state_at (row, column, bounds.first, bounds.last,
                          CU_DISPLAY_COLS, &hit))
        {
          m_colorizer.set_range (hit.range_idx);
          // The first three ranges take their caret characters from the context, and any later
          // range uses '^'. Covered columns without a caret are underlined with '~'.
          if (hit.draw_caret_p)
            pp_char (m_pp, hit.range_idx < 3
                             ? m_context->caret_chars[hit.range_idx]
                             : '^');
          else
            pp_char (m_pp, '~');
        }
      else
        {
          m_colorizer.set_normal ();
          pp_char (m_pp, ' ');
        }
    }
  end_line ();
}

// Prints the labels of ranges whose caret is on ROW and right of the cut. Row 0 holds only '|'
// bars. Labels are placed right to left: one that would reach the next label's column drops to a
// new row. With "foo" at column 5 and "bar" at column 7, bar goes on row 1 and foo on row 2 (5+3
// >= 7), and the bar of foo continues down through row 1. A one-column label at 5 would share row
// 1.
void
layout::print_any_labels (linenum_type row)
{
  vec<label_placement> labels;
  for (unsigned i = 0; i < m_layout_ranges.length (); i++)
    {
      const layout_range &r = m_layout_ranges[i];
      if (r.label == nullptr || r.caret.line != row
          || r.caret.columns[CU_DISPLAY_COLS] <= m_x_offset_display)
        continue;
      label_string text = r.label->text_for_range (r.original_idx);
      if (text.text == nullptr)
        continue;
      label_placement p;
      p.range_idx = (int) i;
      p.column = r.caret.columns[CU_DISPLAY_COLS];
      p.text = text;
      p.display_width = (size_t) cpp_display_width (
        text.text, (int) strlen (text.text), m_policy);
      p.label_line = 0;
      p.has_vbar = true;
      labels.safe_push (p);
    }
  if (labels.length () == 0)
    {
      labels.release ();
      return;
    }
  if (labels.length () > 1)
    sort_array (labels.address (), labels.length (), sizeof (label_placement),
                compare_label_placements);

  int max_label_line = 1;
  int next_column = INT_MAX;
  // This walks the sorted labels from the last to the first, with an unsigned index.
  for (unsigned i = labels.length (); i-- > 0;)
    {
      label_placement &p = labels[i];
      if ((int64_t) p.column + (int64_t) p.display_width >= next_column)
        {
          max_label_line++;
          // A label at the same column as the one to its right drops its bar, which would
          // otherwise print where that label's text starts.
          if (p.column == next_column)
            p.has_vbar = false;
        }
      p.label_line = max_label_line;
      next_column = p.column;
    }

  for (int label_line = 0; label_line <= max_label_line; label_line++)
    {
      print_annotation_margin (' ');
      pp_char (m_pp, ' ');
      int column = m_x_offset_display + 1;
      for (const label_placement &p : labels)
        {
          // Rows were assigned increasing from right to left, so once a label sits on a row above
          // this one, all labels to its right do too.
          if (p.label_line < label_line)
            break;
          if (p.label_line == label_line)
            {
              LOCUS_CHECK (p.column >= column, "print_any_labels");
              advance_to_column (column, p.column, true);
              // In a diagnostic path the label text stays uncolored, but its bar still takes the
              // range color.
              if (!m_diagnostic_path_p)
                m_colorizer.set_range (p.range_idx);
              print_text (p.text.text, strlen (p.text.text));
              m_colorizer.set_normal ();
              column += (int) p.display_width;
            }
          else if (p.has_vbar)
            {
              LOCUS_CHECK (p.column >= column, "print_any_labels");
              advance_to_column (column, p.column, true);
              m_colorizer.set_range (p.range_idx);
              pp_char (m_pp, '|');
              m_colorizer.set_normal ();
              column++;
            }
        }
      end_line ();
    }

  // Label strings marked as owned were allocated for this call and are freed here.
  for (label_placement &p : labels)
    if (p.text.owned)
      free (p.text.text);
  labels.release ();
}

// True when a single-line range already underlines exactly these display columns. Such a
// replacement then needs no '-' row of its own.
bool
layout::range_shown_exactly (linenum_type row, int start, int finish) const
{
  for (const layout_range &r : m_layout_ranges)
    if (r.start.line == row && r.finish.line == row
        && r.start.columns[CU_DISPLAY_COLS] == start
        && r.finish.columns[CU_DISPLAY_COLS] == finish)
      return true;
  return false;
}

// Prints the merged corrections for ROW on rows below it. Insertions are printed at their printed
// start. Replacements get '-' under the affected columns, unless the exact span is already
// underlined and new text exists, followed by the new text from the start column. Since the dashes
// pass the start column, advance_to_column moves that text to a new row.
void
layout::print_trailing_fixits (linenum_type row)
{
  fixit_correction_list corrections (m_file_cache, m_policy,
                                     m_exploc.exploc.file, row);
  for (const fixit_hint *hint : m_fixit_hints)
    if (!hint->text_ends_in_newline_p ()
        && hint->touches_line_p (m_line_table, m_exploc.exploc.file, (int) row))
      corrections.add_hint (hint);

  int column = m_x_offset_display;
  if (corrections.m_corrections.length () > 0)
    print_annotation_margin (' ');

  for (const fixit_correction *c : corrections.m_corrections)
    {
      if (c->is_insertion ())
        {
          advance_to_column (column, c->m_printed_columns.start, true);
          m_colorizer.set_fixit_insert ();
          print_text (c->m_text, c->m_text_length);
          m_colorizer.set_normal ();
          column += c->m_text_width;
          continue;
        }
      int start = c->m_affected_columns.start;
      int finish = c->m_affected_columns.finish;
      if (!range_shown_exactly (row, start, finish) || c->m_text_length == 0)
        {
          advance_to_column (column, start, true);
          m_colorizer.set_fixit_delete ();
          for (; column <= finish; column++)
            pp_char (m_pp, '-');
          m_colorizer.set_normal ();
        }
      if (c->m_text_length > 0)
        {
          advance_to_column (column, start, true);
          m_colorizer.set_fixit_insert ();
          print_text (c->m_text, c->m_text_length);
          m_colorizer.set_normal ();
          column += c->m_text_width;
        }
    }
  // A column above 0 ends the current row, and no margin is started after it.
  advance_to_column (column, 0, false);
}

// The order of a row's parts: fix-it lines inserted above it, the source row, carets and
// underlines, labels, then fix-it lines below it. A row whose source cannot be read prints nothing
// at all.
void
layout::print_line (linenum_type row)
{
  text_span line
    = m_file_cache.read_source_line (m_exploc.exploc.file, (int) row);
  if (line.get_buffer () == nullptr)
    return;
  print_leading_fixits (row);
  nonblank_bounds bounds
    = print_source_line (row, line.get_buffer (), (int) line.length ());
  if (should_print_annotation_line_p (row))
    print_annotation_line (row, bounds);
  if (m_context->show_labels)
    print_any_labels (row);
  print_trailing_fixits (row);
}

} // anonymous namespace

/* Entry points.  */

static void
print_quoted_spans (diagnostic_context *context, const rich_location &richloc,
                    diagnostic_kind kind, pretty_printer *pp)
{
  // One layout is built per quoted diagnostic. Ruler, spans and rows are then printed through it.
  layout lay (context, richloc, kind, pp);
  if (context->show_ruler)
    lay.print_column_ruler (lay.ruler_max_column ());
  for (unsigned i = 0; i < lay.get_num_line_spans (); i++)
    {
      const line_span *span = lay.get_line_span (i);
      if (context->show_line_numbers)
        {
          if (i > 0)
            lay.print_gap_in_line_numbering ();
        }
      else if (lay.print_heading_for_line_span_index_p (i))
        context->text_start_span (context, lay.get_expanded_location (span));
      // The row runs as a signed 64-bit value, so a span ending at the largest line number still
      // terminates.
      for (int64_t row = span->get_first_line ();
           row <= (int64_t) span->get_last_line (); row++)
        lay.print_line ((linenum_type) row);
    }
}

void
diagnostic_show_locus (diagnostic_context *context,
                       const rich_location &richloc, diagnostic_kind kind,
                       pretty_printer *pp)
{
  location_t loc = richloc.get_loc ();
  // Nothing is quoted when source quoting is off or for locations up to the builtins location.
  if (!context->show_source || loc <= BUILTINS_LOCATION)
    return;
  // A diagnostic whose column is given apart from its location names
  // another place than an earlier one at the same location: it is always
  // quoted.
  if (loc == context->last_location && richloc.get_column_override () == 0
      && richloc.get_num_fixit_hints () == 0
      && richloc.get_num_locations () == 1
      && richloc.range_at (0)->label == nullptr)
    return;
  context->last_location = loc;
  // Quoted lines and the lines under them keep their columns: only message
  // text wraps under -fmessage-length (long lines are cut on the left
  // instead, by the caret width limit).
  pp_wrapping_off no_wrapping (pp ? pp : context->printer);
  print_quoted_spans (context, richloc, kind, pp);
}

bool
add_location_if_nearby (rich_location &richloc, location_t loc,
                        bool restrict_to_current_line_spans,
                        const location_label *label)
{
  // A throwaway layout for RICHLOC, built under the global context, answers whether LOC could be
  // quoted together with it. LOC is tried as a range without a caret. When it is accepted, it is
  // also appended to RICHLOC.
  layout lay (main_dc, richloc, KIND_ERROR, nullptr);
  location_range r = {loc, SHOW_WITHOUT_CARET, label};
  if (!lay.maybe_add_location_range (&r, 0, restrict_to_current_line_spans))
    return false;
  richloc.append_range (loc, SHOW_WITHOUT_CARET, label);
  return true;
}

/* Self-tests, run by a test run of the framework in tovra/selftest.h.  */

#include "tovra/selftest.h"

// A label whose text is the same for every range it is attached to.
fixed_text_label::~fixed_text_label () {}

label_string
fixed_text_label::text_for_range (unsigned) const
{
  return label_string (m_text);
}

// The quoted text of RICHLOC under a fresh test context.
static char *
quote_for_test (rich_location &richloc)
{
  // The text is copied because the test context, and its printer buffer, end with this call.
  test_diagnostic_context dc;
  diagnostic_show_locus (&dc, richloc, KIND_ERROR, dc.printer);
  return strdup_or_die (pp_formatted_text (dc.printer));
}

static void
test_one_liner (const line_table_case &c)
{
  // A one-line C file, "foo = bar.field;": 'b' is at column 7, '.' at column 10 and ';' at column
  // 16.
  selftest::content_temp_file tmp (SELFTEST_LOCATION, ".c",
                                   "foo = bar.field;\n");
  line_table_test ltt (c);
  linemap_add (line_table, LC_ENTER, false, tmp.get_filename (), 1);
  linemap_line_start (line_table, 1, 100);
  location_t col[17];
  for (unsigned i = 0; i <= 16; i++)
    col[i] = linemap_position_for_column (line_table, i);
  // Line-table cases that cannot encode columns up to 16 are skipped.
  if (col[16] > LINE_MAP_MAX_LOCATION_WITH_COLS)
    return;

  // Each case gives the caret, start and finish columns, an optional text inserted before the
  // location, and the exact quoted output. The middle case underlines "bar.field" (columns 7–15)
  // with the caret on the '.'. The last prints "&" under 'b' on its own fix-it row.
  const struct
  {
    int caret, start, finish;
    const char *insertion;
    const char *expected;
  } cases[] = {
    {10, 10, 10, nullptr, " foo = bar.field;\n          ^\n"},
    {10, 7, 15, nullptr, " foo = bar.field;\n       ~~~^~~~~~\n"},
    {7, 7, 7, "&", " foo = bar.field;\n       ^\n       &\n"},
  };
  for (const auto &t : cases)
    {
      rich_location richloc (
        line_table, make_location (col[t.caret], col[t.start], col[t.finish]));
      if (t.insertion)
        richloc.fixit_insert_before (t.insertion);
      char *text = quote_for_test (richloc);
      ASSERT_STREQ_AT (SELFTEST_LOCATION, t.expected, text);
      free (text);
    }

  fixed_text_label label ("label");
  // A range over "foo" labelled "label": the bar row comes first, then the text on the next row,
  // both at column 1.
  rich_location labelled (line_table, make_location (col[1], col[1], col[3]),
                          &label);
  char *text = quote_for_test (labelled);
  ASSERT_STREQ_AT (SELFTEST_LOCATION, " foo = bar.field;\n ^~~\n |\n label\n",
                   text);
  free (text);
}

void
show_locus_selftests ()
{
  // An unknown location lies below the builtins location, so nothing is printed.
  rich_location unknown (line_table, UNKNOWN_LOCATION);
  char *text = quote_for_test (unknown);
  ASSERT_STREQ_AT (SELFTEST_LOCATION, "", text);
  free (text);
  // Trailing space, tab and carriage return are stripped: 14 bytes become 11.
  ASSERT_EQ_AT (
    SELFTEST_LOCATION,
    get_line_bytes_without_trailing_whitespace ("hello world \t\r", 14), 11);
  for_each_line_table_case (test_one_liner);
}
