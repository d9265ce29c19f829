// Rich locations and fix-it hints: ranges with labels, the cached primary
// expansion, and the rules by which fix-its are merged or all refused.

#include "rich-location.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cstring>
#include <new>

// Hints live in checked heap memory, so running out of memory ends the
// process the usual way instead of throwing.
static fixit_hint *
new_fixit_hint (location_t start, location_t next, const char *text)
{
  // The hint is built with placement new in memory from malloc_or_die, so it must be released
  // through delete_fixit_hint and never with plain delete.
  return new (malloc_or_die (sizeof (fixit_hint)))
    fixit_hint (start, next, text);
}

static void
delete_fixit_hint (fixit_hint *hint)
{
  // The destructor runs first to free the hint's own text and join buffers; only then is the block
  // from malloc_or_die handed back to free.
  hint->~fixit_hint ();
  free (hint);
}

// ---------------------------------------------------------------------------
// fixit_hint

fixit_hint::fixit_hint (location_t start_loc, location_t next,
                        const char *new_content)
    : start (start_loc), next_loc (next), text (strdup_or_die (new_content)),
      length (strlen (new_content)), joins (nullptr), num_joins (0)
{
}

// Both buffers come from the checked allocators (strdup_or_die, realloc_or_die), so free is the
// matching release; joins stays null until the first append.
fixit_hint::~fixit_hint ()
{
  free (text);
  free (joins);
}

// Merges only when the new piece starts exactly where this hint ends. Each merge records the
// piece's start location and the text offset where it begins, so get_part can split the text back.
// Example: hint "ab" over A..B, then append "cd" over B..C: joins[0] = {B, 2}, text becomes
// "abcd", next_loc becomes C.
bool
fixit_hint::try_append (location_t new_start, location_t new_next,
                        const char *new_content)
{
  if (next_loc != new_start)
    return false;
  joins = (join *) realloc_or_die (joins, (num_joins + 1) * sizeof (join));
  joins[num_joins++] = {new_start, length};
  next_loc = new_next;
  size_t extra = strlen (new_content);
  text = (char *) realloc_or_die (text, length + extra + 1);
  memcpy (text + length, new_content, extra);
  length += extra;
  text[length] = '\0';
  return true;
}

// A hint with N joins has N+1 parts, so idx may equal num_joins. Part 0 runs from start to the
// first join, and the last part runs to next_loc. For the "abcd" example, part 0 is A..B "ab"
// (length 2) and part 1 is B..C "cd" (length 2).
fixit_part
fixit_hint::get_part (unsigned idx) const
{
  tovra_check (idx <= num_joins);
  fixit_part part;
  part.start = idx ? joins[idx - 1].loc : start;
  part.next_loc = idx < num_joins ? joins[idx].loc : next_loc;
  size_t from = idx ? joins[idx - 1].offset : 0;
  size_t to = idx < num_joins ? joins[idx].offset : length;
  part.text = text + from;
  part.length = to - from;
  return part;
}

bool
fixit_hint::text_ends_in_newline_p () const
{
  // try_add_fixit checks this so that text ending in a newline never has more text merged onto its
  // end.
  return length > 0 && text[length - 1] == '\n';
}

// True when LINE lies between the lines of start and next_loc inclusive, within FILE. File names
// are compared as pointers, not as strings.
bool
fixit_hint::touches_line_p (line_map_set *set, const char *file, int line) const
{
  expanded_location exploc_start
    = client_expand_to_spelling_point (set, start, ASPECT_START);
  if (exploc_start.file != file || exploc_start.line > line)
    return false;
  expanded_location exploc_next
    = client_expand_to_spelling_point (set, next_loc, ASPECT_START);
  if (exploc_next.file != file || exploc_next.line < line)
    return false;
  return true;
}

// ---------------------------------------------------------------------------
// rich_location

rich_location::rich_location (line_map_set *line_maps, location_t loc,
                              const location_label *label)
    : set (line_maps), column_override (0), have_expanded_location (false),
      seen_impossible_fixit (false), fixits_not_auto_applicable (false),
      escape_source_bytes (false), expanded_location_cache (),
      event_path (nullptr)
{
  // Range 0 is the primary location: it is shown with a caret and carries the label, and it is the
  // range whose expansion is cached.
  append_range (loc, SHOW_WITH_CARET, label);
}

rich_location::~rich_location ()
{
  // Each hint was made by new_fixit_hint, so each goes back through the matching delete.
  for (int i = 0; i < fixit_hints.count (); i++)
    delete_fixit_hint (fixit_hints[i]);
}

const location_range *
rich_location::range_at (unsigned idx) const
{
  tovra_check (idx < (unsigned) ranges.count ());
  return &ranges[(int) idx];
}

location_range *
rich_location::range_at (unsigned idx)
{
  tovra_check (idx < (unsigned) ranges.count ());
  return &ranges[(int) idx];
}

void
rich_location::append_range (location_t loc, range_show_kind kind,
                             const location_label *label)
{
  location_range range = {loc, kind, label};
  ranges.push (range);
}

void
rich_location::set_range (unsigned idx, location_t loc, range_show_kind kind)
{
  // An index one past the end appends a new range without a label. Changing range 0 invalidates
  // the cached expansion, because the cache belongs to that range alone.
  tovra_check (idx <= (unsigned) ranges.count ());
  if (idx == (unsigned) ranges.count ())
    {
      append_range (loc, kind, nullptr);
      return;
    }
  location_range &range = ranges[(int) idx];
  range.loc = loc;
  range.show_kind = kind;
  if (idx == 0)
    have_expanded_location = false;
}

expanded_location
rich_location::expanded_location_at (unsigned idx)
{
  // Only range 0 is cached, and only range 0 gets the column override; a column_override of 0
  // means the expanded column is used as is.
  if (idx == 0)
    {
      if (!have_expanded_location)
        {
          expanded_location_cache = client_expand_to_spelling_point (
            set, location_at (0), ASPECT_CARET);
          if (column_override)
            expanded_location_cache.column = column_override;
          have_expanded_location = true;
        }
      return expanded_location_cache;
    }
  return client_expand_to_spelling_point (set, location_at (idx), ASPECT_CARET);
}

void
rich_location::override_column (int column)
{
  column_override = column;
  // Clearing the flag makes the next expansion of range 0 apply the new column.
  have_expanded_location = false;
}

fixit_hint *
rich_location::last_fixit () const
{
  int n = fixit_hints.count ();
  return n ? fixit_hints[n - 1] : nullptr;
}

location_t
rich_location::span_start (location_t loc) const
{
  return get_location_span (set, loc).m_start;
}

location_t
rich_location::span_finish (location_t loc) const
{
  return get_location_span (set, loc).m_finish;
}

void
rich_location::fixit_insert_before (const char *new_content)
{
  fixit_insert_before_at (get_loc (), new_content);
}

void
rich_location::fixit_insert_before_at (location_t where,
                                       const char *new_content)
{
  // An insertion is a zero-width hint: start and next are both the first location of the span.
  location_t start = span_start (where);
  try_add_fixit (start, start, new_content);
}

void
rich_location::fixit_insert_after (const char *new_content)
{
  fixit_insert_after_at (get_loc (), new_content);
}

void
rich_location::fixit_insert_after_at (location_t where, const char *new_content)
{
  location_t finish = span_finish (where);
  // The hint goes one column past the span's finish. If that offset cannot be encoded, the call
  // returns finish unchanged, and that is how the case is detected.
  location_t next = linemap_position_for_loc_and_offset (set, finish, 1);
  // A column after the finish that cannot be encoded makes the whole set
  // of hints impossible.
  if (next == finish)
    {
      drop_all_fixits ();
      return;
    }
  try_add_fixit (next, next, new_content);
}

void
rich_location::fixit_remove ()
{
  fixit_remove_at (get_loc ());
}

void
rich_location::fixit_remove_at (location_t where)
{
  // A removal is a replacement with empty text.
  fixit_replace_at (where, "");
}

void
rich_location::fixit_remove_span (location_span span)
{
  fixit_replace_span (span, "");
}

void
rich_location::fixit_replace (const char *new_content)
{
  fixit_replace_at (get_loc (), new_content);
}

void
rich_location::fixit_replace_at (location_t where, const char *new_content)
{
  fixit_replace_span (get_location_span (set, where), new_content);
}

void
rich_location::fixit_replace_span (location_span span, const char *new_content)
{
  location_t start = get_pure_location (set, span.m_start);
  location_t finish = get_pure_location (set, span.m_finish);
  // Hints cover the half-open range [start, next), so next is the column after the finish; an
  // unencodable next drops every hint, as for insertions after.
  location_t next = linemap_position_for_loc_and_offset (set, finish, 1);
  if (next == finish)
    {
      drop_all_fixits ();
      return;
    }
  try_add_fixit (start, next, new_content);
}

bool
rich_location::refuse_impossible_fixit (location_t loc)
{
  // The set is all or nothing: once any hint was impossible, every later hint is refused too, so
  // the list stays empty. A location above LINE_MAP_MAX_LOCATION_WITH_COLS carries no column and
  // cannot anchor a hint.
  if (seen_impossible_fixit)
    return true;
  if (loc <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    return false;
  drop_all_fixits ();
  return true;
}

void
rich_location::drop_all_fixits ()
{
  // The flag is set before the hints are freed, so later calls to refuse_impossible_fixit refuse
  // at once.
  seen_impossible_fixit = true;
  for (int i = 0; i < fixit_hints.count (); i++)
    delete_fixit_hint (fixit_hints[i]);
  fixit_hints.truncate (0);
}

void
rich_location::try_add_fixit (location_t start, location_t next_loc,
                              const char *new_content)
{
  if (refuse_impossible_fixit (start) || refuse_impossible_fixit (next_loc))
    return;

  expanded_location exploc_start
    = client_expand_to_spelling_point (set, start, ASPECT_START);
  expanded_location exploc_next
    = client_expand_to_spelling_point (set, next_loc, ASPECT_START);
  // Both ends must be on the same line of the same file, in order, and have known columns. Column
  // 0 is refused.
  if (exploc_start.file != exploc_next.file
      || exploc_start.line != exploc_next.line
      || exploc_start.column > exploc_next.column || exploc_start.column == 0
      || exploc_next.column == 0)
    {
      drop_all_fixits ();
      return;
    }

  const char *newline = strchr (new_content, '\n');
  if (newline)
    {
      // Text with a newline is accepted only as a pure insertion at column 1 whose single newline
      // is the last character, for example inserting "#include <x>\n" as a whole line before line
      // L.
      if (start != next_loc || exploc_start.column != 1 || newline[1] != '\0')
        {
          drop_all_fixits ();
          return;
        }
    }

  fixit_hint *prev = last_fixit ();
  // A hint that continues the previous one is merged into it, unless the previous text ends in a
  // newline; otherwise a new hint is pushed.
  if (prev && !prev->text_ends_in_newline_p ()
      && prev->try_append (start, next_loc, new_content))
    return;
  fixit_hints.push (new_fixit_hint (start, next_loc, new_content));
}
