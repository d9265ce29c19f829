// Line cleaning: before the lexer sees a line, escaped newlines are spliced
// out, trigraphs replaced and the line end normalised, each change recorded
// as a line note that the lexer processes as its cursor passes it.

#include "internal.h"
#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The replacement of the third character of each trigraph ??X.
const unsigned char trigraph_map[256] = {
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  //  !   "  #  $  %  &   '    (    )   *  +  ,   -   .   /
  0,
  '|',
  0,
  0,
  0,
  0,
  0,
  '^',
  '[',
  ']',
  0,
  0,
  0,
  '~',
  0,
  '\\',
  // 0-9 : ;                                 <    =    >   ?
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  '{',
  '#',
  '}',
  0,
};

namespace
{

bool
is_line_end (unsigned char c)
{
  return c == '\n' || c == '\r';
}

bool
is_horizontal_space (unsigned char c)
{
  return char_has_class (c, CC_NVSPACE);
}

// The bytes the line scan stops at.
struct interesting_bytes
{
  bool table[256];
  constexpr interesting_bytes () : table ()
  {
    table[(unsigned char) '\n'] = table[(unsigned char) '\r'] = true;
    table[(unsigned char) '\\'] = table[(unsigned char) '?'] = true;
  }
};
constexpr interesting_bytes interesting;

void
add_line_note (input_buffer *buffer, const unsigned char *position, int kind)
{
  if (buffer->note_count == buffer->note_capacity)
    {
      buffer->note_capacity = buffer->note_capacity * 2 + 200;
      buffer->note_list = (line_note *) realloc_or_die (
        buffer->note_list, buffer->note_capacity * sizeof (line_note));
    }
  line_note &note = buffer->note_list[buffer->note_count++];
  note.position = position;
  note.kind = kind;
  note.space_offset = note.space_length = 0;
}

// Notes the splice of the backslash at POSITION with the newline after the
// LENGTH bytes of white space at SPACE, which the cleaning is about to
// overwrite: they are kept so that a raw string can be given them back.
void
add_splice_note (input_buffer *buffer, const unsigned char *position,
                 const unsigned char *space, size_t length)
{
  add_line_note (buffer, position, length ? ' ' : '\\');
  if (length == 0)
    return;
  if (buffer->note_space_capacity - buffer->note_space_used < length)
    {
      buffer->note_space_capacity = (buffer->note_space_used + length) * 2 + 64;
      buffer->note_space = (unsigned char *) realloc_or_die (
        buffer->note_space, buffer->note_space_capacity);
    }
  memcpy (buffer->note_space + buffer->note_space_used, space, length);
  line_note &note = buffer->note_list[buffer->note_count - 1];
  note.space_offset = buffer->note_space_used;
  note.space_length = length;
  buffer->note_space_used += length;
}

// True when only horizontal white space lies in [FROM, TO).
bool
only_horizontal_space (const unsigned char *from, const unsigned char *to)
{
  for (; from < to; from++)
    if (!is_horizontal_space (*from))
      return false;
  return true;
}

} // namespace

const unsigned char *
search_line_plain (const unsigned char *s)
{
  while (!interesting.table[*s])
    s++;
  return s;
}

#if defined(__SSE2__)

// Sixteen bytes at a time.  An unaligned first load that could cross into
// the next page is replaced by the aligned block holding S, with the
// matches before S masked off; every later load is aligned.
const unsigned char *
search_line_vector (const unsigned char *s)
{
  const __m128i newline = _mm_set1_epi8 ('\n');
  const __m128i carriage_return = _mm_set1_epi8 ('\r');
  const __m128i backslash = _mm_set1_epi8 ('\\');
  const __m128i question = _mm_set1_epi8 ('?');

  auto matches = [&] (__m128i v) {
    __m128i m
      = _mm_or_si128 (_mm_or_si128 (_mm_cmpeq_epi8 (v, newline),
                                    _mm_cmpeq_epi8 (v, carriage_return)),
                      _mm_or_si128 (_mm_cmpeq_epi8 (v, backslash),
                                    _mm_cmpeq_epi8 (v, question)));
    return (unsigned) _mm_movemask_epi8 (m);
  };

  uintptr_t misalign = (uintptr_t) s & 15;
  const unsigned char *block = s - misalign;
  unsigned mask;
  if (((uintptr_t) s & 4095) > 4096 - 16)
    {
      mask = matches (_mm_load_si128 ((const __m128i *) block));
      mask &= 0xffffu << misalign;
      if (mask)
        return block + __builtin_ctz (mask);
    }
  else
    {
      mask = matches (_mm_loadu_si128 ((const __m128i *) s));
      if (mask)
        return s + __builtin_ctz (mask);
    }
  for (;;)
    {
      block += 16;
      mask = matches (_mm_load_si128 ((const __m128i *) block));
      if (mask)
        return block + __builtin_ctz (mask);
    }
}

#else

// Hosts without a vector unit we know of scan byte by byte.
const unsigned char *
search_line_vector (const unsigned char *s)
{
  return search_line_plain (s);
}

#endif

line_note *
clean_line (cpp_instance *instance)
{
  return clean_line_using (instance, search_line_vector);
}

line_note *
clean_line_using (cpp_instance *instance, line_search_fn search)
{
  input_buffer *buffer = instance->buffers;
  buffer->wants_new_line = 0;
  buffer->next_note = buffer->note_count = 0;
  buffer->note_space_used = 0;

  // The reader's text is ours to rewrite in place.
  unsigned char *s = const_cast<unsigned char *> (buffer->unclean_start);
  const unsigned char *end = buffer->text_end;
  buffer->scan_pos = buffer->line_start = s;
  bool replace = instance->settings.trigraphs;
  unsigned char *d;       // where the line ends / the write position
  unsigned char *segment; // start of the physical line being appended

  if (buffer->already_clean)
    {
      while (!is_line_end (*s))
        s++;
      d = s;
      if (*s == '\r' && s[1] == '\n')
        s++;
      goto done;
    }

  // While nothing needs changing the text stays where it is.
  {
    const unsigned char *pending_backslash = nullptr;
    for (;;)
      {
        s = const_cast<unsigned char *> (search (s));
        unsigned char c = *s;
        if (c == '\\')
          {
            pending_backslash = s++;
            continue;
          }
        if (c == '?')
          {
            if (s[1] == '?' && trigraph_map[s[2]])
              {
                add_line_note (buffer, s, s[2]);
                if (replace)
                  {
                    *s = trigraph_map[s[2]];
                    d = s + 1;
                    s += 3;
                    segment = const_cast<unsigned char *> (buffer->line_start);
                    goto copying;
                  }
              }
            s++;
            continue;
          }

        // A line end.
        unsigned char *line_end = s;
        if (c == '\r' && s[1] == '\n')
          s++;
        if (pending_backslash
            && only_horizontal_space (pending_backslash + 1, line_end))
          {
            add_splice_note (buffer, pending_backslash, pending_backslash + 1,
                             (size_t) (line_end - pending_backslash - 1));
            d = const_cast<unsigned char *> (pending_backslash);
            if (s >= end)
              goto done;
            s++;
            segment = d;
            goto copying;
          }
        d = line_end;
        goto done;
      }
  }

copying:
  for (;;)
    {
      unsigned char c = *s;
      if (is_line_end (c))
        {
          if (c == '\r' && s[1] == '\n')
            s++;
          unsigned char *p = d;
          while (p != segment && is_horizontal_space (p[-1]))
            p--;
          if (p == segment || p[-1] != '\\')
            break;
          add_splice_note (buffer, p - 1, p, (size_t) (d - p));
          d = p - 1;
          if (s >= end)
            break;
          s++;
          segment = d;
          continue;
        }
      if (c == '?' && s[1] == '?' && trigraph_map[s[2]])
        {
          add_line_note (buffer, d, s[2]);
          if (replace)
            {
              *d++ = trigraph_map[s[2]];
              s += 3;
              continue;
            }
        }
      *d++ = *s++;
    }

done:
  *d = '\n';
  add_line_note (buffer, d + 1, '\n');
  buffer->unclean_start = s + 1;
  return buffer->note_list;
}

linenum_type
current_source_line (cpp_instance *instance)
{
  line_map_set *set = instance->line_maps;
  if (set->ordinary_maps.used == 0)
    return 0;
  return SOURCE_LINE (LINEMAPS_LAST_ORDINARY_MAP (set),
                      set->highest_line_start);
}

namespace
{

// Inside a comment only ??/ is worth a word: when it would have spliced
// the line had trigraphs been on, or when it did splice it.
bool
comment_trigraph_matters (cpp_instance *instance, const input_buffer *buffer,
                          const line_note *note)
{
  if (note->kind != '/')
    return false;
  if (instance->settings.trigraphs)
    return buffer->next_note < buffer->note_count
           && buffer->note_list[buffer->next_note].position == note->position;
  const unsigned char *p = note->position + 3;
  while (is_horizontal_space (*p))
    p++;
  return *p == '\n';
}

} // namespace

void
_cpp_process_line_notes (cpp_instance *instance, bool in_comment)
{
  input_buffer *buffer = instance->buffers;
  line_map_set *set = instance->line_maps;
  while (buffer->next_note < buffer->note_count)
    {
      const line_note *note = &buffer->note_list[buffer->next_note];
      if (note->position > buffer->scan_pos)
        break;
      buffer->next_note++;
      unsigned column = (unsigned) (note->position - buffer->line_start) + 1;

      if (note->kind == '\\' || note->kind == ' ')
        {
          if (note->kind == ' ' && !in_comment)
            cpp_report_with_line (instance, CPP_DIAG_WARNING,
                                  set->highest_line_start, column,
                                  "backslash and newline separated by space");
          // The text ended in the backslash when nothing follows the splice
          // on the line; a last line without a line end may also hold
          // splices before its end.
          const line_note &sentinel = buffer->note_list[buffer->note_count - 1];
          if (buffer->unclean_start > buffer->text_end
              && note->position + 1 == sentinel.position)
            {
              cpp_report_pedwarning (instance, CPP_WARN_PEDANTIC,
                                     "backslash-newline at end of file");
              buffer->unclean_start = buffer->text_end;
            }
          buffer->line_start = note->position;
          linemap_line_start (set, current_source_line (instance) + 1, 0);
        }
      else if (note->kind > 0 && note->kind < 256 && trigraph_map[note->kind])
        {
          if (!instance->settings.warn_trigraphs)
            continue;
          if (in_comment && !comment_trigraph_matters (instance, buffer, note))
            continue;
          if (instance->settings.trigraphs)
            cpp_report_warning_with_line (instance, CPP_WARN_TRIGRAPHS,
                                          set->highest_line_start, column,
                                          "trigraph ??%c converted to %c",
                                          note->kind, trigraph_map[note->kind]);
          else
            cpp_report_warning_with_line (
              instance, CPP_WARN_TRIGRAPHS, set->highest_line_start, column,
              "trigraph ??%c ignored, use -trigraphs to enable", note->kind);
        }
      else if (note->kind != 0)
        tovra_unreachable ();
    }
}

bool
fetch_next_line (cpp_instance *instance)
{
  if (instance->lex.directive_mode)
    return false;
  for (;;)
    {
      input_buffer *buffer = instance->buffers;
      if (!buffer->wants_new_line)
        return true;
      if (buffer->unclean_start < buffer->text_end)
        {
          clean_line (instance);
          return true;
        }
      if (instance->lex.collecting_arguments)
        return false;
      if (buffer->text_end != buffer->text_start
          && buffer->unclean_start > buffer->text_end && !buffer->already_clean)
        buffer->unclean_start = buffer->text_end;
      if (buffer->below && !buffer->stop_at_end)
        {
          pop_input_buffer (instance);
          continue;
        }
      // The end-of-file token stands on a line of its own.
      linemap_line_start (instance->line_maps,
                          current_source_line (instance) + 1, 0);
      return false;
    }
}
