// Message formatting: the directives of pp_format and the three phases that
// turn a format and its arguments into printer text.  Phase 1 splits the
// format into chunks of literal text and directives, phase 2 formats each
// argument into its chunk, phase 3 writes the chunks so that prefixes and
// wrapping apply to the whole message.  Quoted spans can become hyperlinks
// through an urlifier, also when a span covers several chunks.

#include "tovra/pretty-print-internal.h"
#include "tovra/pretty-print.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tovra/urlifier.h"
#include "tovra/vec.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

namespace
{

const int max_chunks = 60; // slots of one chunk array
const int max_args = 30;   // argument numbers 0 to 29

// A quoted span that began in one chunk and ended in a later one; it is
// made into a link once the chunks are joined in phase 3.
struct quoted_span
{
  int64_t start_chunk;
  int64_t start_offset;
  int64_t end_chunk;
  int64_t end_offset;
};

} // namespace

// Quoted spans of the message being formatted.
struct quoting_record
{
  int64_t start_chunk = -1; // span being built, -1 when none
  int64_t start_offset = -1;
  vec<quoted_span> spans; // spans left for phase 3

  ~quoting_record () { spans.release (); }
};

// The chunks of one pp_format call.  Records nest: a new one links to the
// one that was current.
struct chunk_array_record
{
  chunk_array_record *prev;
  const char *args[max_chunks];
  quoting_record *quotes;
};

namespace
{

quoting_record *
new_quoting_record ()
{
  void *mem = malloc_or_die (sizeof (quoting_record));
  return new (mem) quoting_record;
}

void
delete_quoting_record (quoting_record *q)
{
  if (q)
    {
      q->~quoting_record ();
      free (q);
    }
}

// Bytes written around a span made into a link, so that later positions in
// the same text can be moved past them.
struct link_insertion
{
  size_t prefix;
  size_t suffix;
};

// Make the bytes [START, END) of the object being grown on OB into a
// hyperlink when the urlifier knows them.  Gives the bytes inserted before
// and after the span (both 0 when nothing changed).
link_insertion
urlify_quoted_string (pretty_printer *pp, obstack *ob, const urlifier *urlifier,
                      size_t start, size_t end)
{
  link_insertion result = {0, 0};
  if (pp->url_format == URL_FORMAT_NONE || urlifier == nullptr || start == end)
    return result;
  size_t size = obstack_object_size (ob);
  tovra_check (start < end && end <= size);
  char *url = urlifier->get_url_for_quoted_text (obstack_base (ob) + start,
                                                 end - start);
  if (url == nullptr)
    return result;

  // Set the text from the span on aside, then write the link around it.
  size_t rest_len = size - start;
  char *rest = (char *) malloc_or_die (rest_len);
  memcpy (rest, obstack_base (ob) + start, rest_len);
  pp_obstack_truncate (ob, start);

  const char *terminator = url_terminator (pp->url_format);
  const char *end_string = get_end_url_string (pp->url_format);
  obstack_append_string (ob, "\33]8;;");
  obstack_append_string (ob, url);
  obstack_append_string (ob, terminator);
  obstack_append (ob, rest, end - start);
  obstack_append_string (ob, end_string);
  obstack_append (ob, rest + (end - start), rest_len - (end - start));

  result.prefix = strlen ("\33]8;;") + strlen (url) + strlen (terminator);
  result.suffix = strlen (end_string);
  free (rest);
  free (url);
  return result;
}

// Begin a quoted span at OFFSET of chunk CHUNK (only with an urlifier).
void
begin_quote (chunk_array_record *rec, const urlifier *urlifier, int chunk,
             size_t offset)
{
  if (urlifier == nullptr)
    return;
  if (rec->quotes == nullptr)
    rec->quotes = new_quoting_record ();
  rec->quotes->start_chunk = chunk;
  rec->quotes->start_offset = (int64_t) offset;
}

// End the quoted span at the current end of the object grown on the chunk
// obstack, which becomes chunk CHUNK.  A span within one chunk is linked at
// once; one that crosses chunks waits for phase 3.
void
end_quote (pretty_printer *pp, chunk_array_record *rec,
           const urlifier *urlifier, int chunk)
{
  quoting_record *q = rec->quotes;
  if (urlifier == nullptr || q == nullptr || q->start_chunk < 0)
    return;
  obstack *ob = &pp->buffer->chunk_obstack;
  size_t offset = obstack_object_size (ob);
  if (q->start_chunk == chunk)
    urlify_quoted_string (pp, ob, urlifier, (size_t) q->start_offset, offset);
  else
    {
      quoted_span span
        = {q->start_chunk, q->start_offset, chunk, (int64_t) offset};
      q->spans.safe_push (span);
    }
  q->start_chunk = -1;
  q->start_offset = -1;
}

void
append_to_chunk (pretty_printer *pp, const char *text)
{
  obstack_append_string (&pp->buffer->chunk_obstack, text);
}

const char *
finish_chunk (obstack *ob)
{
  obstack_append_byte (ob, '\0');
  return (const char *) obstack_finish_object (ob);
}

bool
is_digit (char c)
{
  return c >= '0' && c <= '9';
}

// Read the decimal number at *P and step past it.
int
read_argument_number (const char **p)
{
  int n = 0;
  const char *q = *p;
  for (; is_digit (*q); q++)
    if (n <= max_args)
      n = n * 10 + (*q - '0');
  *p = q;
  return n; // above max_args for any number too large
}

} // namespace

/* Phases 1 and 2.  */

// The state of phase 1 across directives.
struct split_state
{
  int chunk = 0;
  int next_argno = 0;
  bool any_numbered = false;
  bool any_unnumbered = false;
};

// Phase 1, a directive without an argument at P (just past its '%'): its
// text goes into the current chunk and P moves past it.  False for a
// directive that takes an argument.
static bool
append_simple_directive (pretty_printer *pp, text_message *text,
                         const urlifier *urlifier, chunk_array_record *rec,
                         int chunk, const char *&p)
{
  obstack *ob = &pp->buffer->chunk_obstack;
  switch (*p)
    {
    case '\0':
      assertion_failed (__FILE__, __LINE__, "pp_format");
    case '%':
      obstack_append_byte (ob, '%');
      p++;
      return true;
    case '<':
      append_to_chunk (pp, open_quote);
      if (pp->show_color)
        append_to_chunk (pp, color_start (true, "quote"));
      begin_quote (rec, urlifier, chunk, obstack_object_size (ob));
      p++;
      return true;
    case '>':
      end_quote (pp, rec, urlifier, chunk);
      if (pp->show_color)
        append_to_chunk (pp, color_stop (true));
      append_to_chunk (pp, close_quote);
      p++;
      return true;
    case '\'':
      append_to_chunk (pp, close_quote);
      p++;
      return true;
    case 'R':
      if (pp->show_color)
        append_to_chunk (pp, color_stop (true));
      p++;
      return true;
    case 'm':
      append_to_chunk (pp, describe_errno (text->saved_errno));
      p++;
      return true;
    case '}':
      append_to_chunk (pp, get_end_url_string (pp->url_format));
      p++;
      return true;
    default:
      return false;
    }
}

// Phase 1, a directive that takes an argument at P: the text before it
// ends a chunk, the directive's own text (flags, precision, conversion)
// becomes the next one, and the argument's slot points at it.
static void
take_argument_directive (obstack *ob, const char **args,
                         const char **formatters[], split_state &s,
                         const char *&p)
{
  // A directive that takes an argument: it gets the next slot.
  args[s.chunk++] = finish_chunk (ob);
  tovra_check_in ("pp_format", s.chunk < max_chunks);

  int argno;
  bool numbered = is_digit (*p);
  if (numbered)
    {
      argno = read_argument_number (&p) - 1;
      tovra_check_in ("pp_format", *p == '$');
      p++;
      tovra_check_in ("pp_format", !s.any_unnumbered);
      s.any_numbered = true;
    }
  else
    {
      argno = s.next_argno++;
      tovra_check_in ("pp_format", !s.any_numbered);
      s.any_unnumbered = true;
    }
  tovra_check_in ("pp_format", argno >= 0 && argno < max_args);
  tovra_check_in ("pp_format", formatters[argno] == nullptr);
  formatters[argno] = &args[s.chunk];

  while (*p && strchr ("qwlzt+#", *p))
    obstack_append_byte (ob, *p++);

  if (*p == '.')
    {
      obstack_append_byte (ob, *p++);
      if (*p == '*')
        {
          obstack_append_byte (ob, *p++);
          // The precision is an argument of its own, read before the
          // string; both argument numbers lead to this chunk.
          int string_argno;
          if (numbered)
            {
              tovra_check_in ("pp_format", is_digit (*p));
              int precision_argno = read_argument_number (&p) - 1;
              tovra_check_in ("pp_format", *p == '$');
              p++;
              tovra_check_in ("pp_format", precision_argno >= 0
                                             && precision_argno == argno - 1);
              tovra_check_in ("pp_format", formatters[argno - 1] == nullptr);
              formatters[argno - 1] = &args[s.chunk];
              string_argno = argno;
            }
          else
            {
              string_argno = s.next_argno++;
              tovra_check_in ("pp_format", string_argno < max_args);
              formatters[string_argno] = &args[s.chunk];
            }
          (void) string_argno;
        }
      else
        while (is_digit (*p))
          obstack_append_byte (ob, *p++);
      tovra_check_in ("pp_format", *p == 's');
    }

  tovra_check_in ("pp_format", *p != '\0');
  obstack_append_byte (ob, *p++);
  args[s.chunk++] = finish_chunk (ob);
}

// Phase 1: the format split into chunks of literal text and directives,
// with quoted spans noted for the urlifier.
static void
split_format (pretty_printer *pp, text_message *text, const urlifier *urlifier,
              chunk_array_record *rec, const char **formatters[])
{
  obstack *ob = &pp->buffer->chunk_obstack;
  split_state s;
  for (const char *p = text->format; *p;)
    {
      if (*p != '%')
        {
          const char *q = p;
          while (*q && *q != '%')
            q++;
          obstack_append (ob, p, (size_t) (q - p));
          p = q;
          continue;
        }
      p++;
      if (!append_simple_directive (pp, text, urlifier, rec, s.chunk, p))
        take_argument_directive (ob, rec->args, formatters, s, p);
    }

  tovra_check_in ("pp_format", s.chunk < max_chunks - 1);
  rec->args[s.chunk] = finish_chunk (ob);
  rec->args[s.chunk + 1] = nullptr;
}

// The flags and length of a directive.
struct directive_flags
{
  bool quoted = false, plus = false, hash = false, wide = false;
  int length = 0; // 0 none, 1 "l", 2 "ll", 3 "z", 4 "t"
};

// Reads the flag and length letters at DIRECTIVE into D; gives the
// position of the conversion letter.
static const char *
read_directive_flags (const char *directive, directive_flags &d)
{
  for (;; directive++)
    {
      switch (*directive)
        {
        case 'q':
          tovra_check_in ("pp_format", !d.quoted);
          d.quoted = true;
          continue;
        case '+':
          tovra_check_in ("pp_format", !d.plus);
          d.plus = true;
          continue;
        case '#':
          tovra_check_in ("pp_format", !d.hash);
          d.hash = true;
          continue;
        case 'w':
          tovra_check_in ("pp_format", !d.wide);
          d.wide = true;
          continue;
        case 'z':
          tovra_check_in ("pp_format", d.length == 0);
          d.length = 3;
          continue;
        case 't':
          tovra_check_in ("pp_format", d.length == 0);
          d.length = 4;
          continue;
        case 'l':
          tovra_check_in ("pp_format", d.length < 2);
          d.length++;
          continue;
        default:
          break;
        }
      break;
    }
  tovra_check_in ("pp_format", !(d.wide && d.length != 0));
  return directive;
}

// The bytes [S, S + N) of a %s, %.*s or %c argument; while the printer
// escapes controls, C0 control characters other than tab are written as
// "\x" and two hex digits.
static void
append_argument_text (pretty_printer *pp, const char *s, size_t n)
{
  const char *end = s + n;
  if (pp->escape_controls)
    for (const char *p = s; p < end; p++)
      {
        unsigned char c = (unsigned char) *p;
        if (c >= 0x20 || c == '\t')
          continue;
        pp_append_range (pp, s, p);
        char escape[8];
        snprintf (escape, sizeof escape, "\\x%02x", c);
        pp_append_range (pp, escape, escape + 4);
        s = p + 1;
      }
  pp_append_range (pp, s, end);
}

// "%.Ns" and "%.*s": at most the precision's bytes of the string; DIRECTIVE
// is at the '.'.
static void
append_precision_string (pretty_printer *pp, const char *directive, va_list &ap)
{
  int precision;
  directive++;
  if (*directive == '*')
    precision = va_arg (ap, int);
  else
    {
      long n = 0;
      for (; is_digit (*directive); directive++)
        n = n < 100000000 ? n * 10 + (*directive - '0') : n;
      precision = (int) n;
    }
  const char *s = va_arg (ap, const char *);
  tovra_check_in ("pp_format", s != nullptr);
  size_t n = precision < 0 ? strlen (s) : strnlen (s, (size_t) precision);
  append_argument_text (pp, s, n);
}

// Phase 2, one directive: the next argument of AP converted into the
// printer by the conversion letter at DIRECTIVE (SLOT is its chunk, for the
// client's format decoder).
static void
format_directive (pretty_printer *pp, text_message *text, const char *directive,
                  directive_flags &d, va_list &ap, const char **slot)
{
  switch (*directive)
    {
    case 'c':
      {
        int c = va_arg (ap, int);
        if (d.quoted && !(c >= 0x20 && c <= 0x7e))
          {
            char byte = (char) c;
            pp_quoted_string (pp, &byte, 1);
          }
        else
          {
            char byte = (char) c;
            append_argument_text (pp, &byte, 1);
          }
        break;
      }

    case 'd':
    case 'i':
      if (d.wide || d.length == 1 || d.length == 3 || d.length == 4)
        pp_append_formatted_scalar (pp, "%ld", va_arg (ap, long));
      else if (d.length == 2)
        pp_append_formatted_scalar (pp, "%lld", va_arg (ap, long long));
      else
        pp_append_formatted_scalar (pp, "%d", va_arg (ap, int));
      break;

    case 'o':
    case 'u':
    case 'x':
      {
        unsigned long long value;
        if (d.wide || d.length != 0)
          value = va_arg (ap, unsigned long long);
        else
          value = va_arg (ap, unsigned int);
        const char *format = *directive == 'o'   ? "%llo"
                             : *directive == 'u' ? "%llu"
                             : d.wide            ? "%#llx"
                                                 : "%llx";
        pp_append_formatted_scalar (pp, format, value);
        break;
      }

    case 'f':
      pp_append_formatted_scalar (pp, "%f", va_arg (ap, double));
      break;

    case 'p':
      pp_append_formatted_scalar (pp, "%p", va_arg (ap, void *));
      break;

    case 's':
      {
        const char *s = va_arg (ap, const char *);
        if (d.quoted)
          pp_quoted_string (pp, s);
        else if (pp->escape_controls && s != nullptr)
          append_argument_text (pp, s, strlen (s));
        else
          pp_string (pp, s);
        break;
      }

    case '.':
      append_precision_string (pp, directive, ap);
      break;

    case '@':
      {
        const int *event_id = va_arg (ap, const int *);
        tovra_check_in ("pp_format", event_id != nullptr && *event_id != -1);
        pp_string (pp, color_start (pp->show_color, "path"));
        pp_append_formatted_scalar (pp, "(%d)", *event_id + 1);
        pp_string (pp, color_stop (pp->show_color));
        break;
      }

    case 'Z':
      {
        const int *values = va_arg (ap, const int *);
        unsigned count = va_arg (ap, unsigned);
        for (unsigned i = 0; i < count; i++)
          {
            if (i > 0)
              pp_string (pp, ", ");
            pp_append_formatted_scalar (pp, "%d", values[i]);
          }
        break;
      }

    case 'r':
      pp_string (pp, color_start (pp->show_color, va_arg (ap, const char *)));
      break;

    case '{':
      {
        // A null URL writes nothing and sets no state, so the "%}"
        // that follows only closes a link that is not open.
        const char *url = va_arg (ap, const char *);
        if (url)
          pp_begin_url (pp, url);
        break;
      }

    default:
      {
        bool handled
          = pp->format_decoder
            && pp->format_decoder (pp, text, directive, d.length, d.wide,
                                   d.plus, d.hash, &d.quoted, slot);
        tovra_check_in ("pp_format", handled);
        break;
      }
    }
}

void
pp_format (pretty_printer *pp, text_message *text, const urlifier *urlifier)
{
  output_buffer *buf = pp->buffer;
  obstack *ob = &buf->chunk_obstack;

  // Phase 1: split the format into chunks (split_format).
  chunk_array_record *rec
    = (chunk_array_record *) obstack_allocate (ob, sizeof (chunk_array_record));
  memset (rec, 0, sizeof *rec);
  rec->prev = buf->chunk_array;
  buf->chunk_array = rec;

  const char **formatters[max_args];
  memset (formatters, 0, sizeof formatters);
  split_format (pp, text, urlifier, rec, formatters);
  const char **args = rec->args;

  // Phase 2: format the arguments in argument order, each into its chunk,
  // with no prefix and no wrapping.
  buf->current_obstack = ob;
  int saved_line_length = buf->line_length;
  int saved_escape_bytes = buf->escape_bytes;
  int saved_prefix_rule = pp->prefix_rule;
  int saved_line_cutoff = pp->line_cutoff;
  pp->prefix_rule = PREFIX_NEVER;
  pp->line_cutoff = 0;

  va_list &ap = *text->args;
  int argno;
  for (argno = 0; argno < max_args && formatters[argno]; argno++)
    {
      // The precision and the string of "%.*s" share one chunk.
      if (argno > 0 && formatters[argno] == formatters[argno - 1])
        continue;

      const char *directive = *formatters[argno];
      int chunk_index = (int) (formatters[argno] - args);
      directive_flags d;
      directive = read_directive_flags (directive, d);

      if (d.quoted)
        {
          pp_string (pp, open_quote);
          if (pp->show_color)
            pp_string (pp, color_start (true, "quote"));
          begin_quote (rec, urlifier, chunk_index, obstack_object_size (ob));
        }

      format_directive (pp, text, directive, d, ap, formatters[argno]);

      if (d.quoted)
        {
          end_quote (pp, rec, urlifier, chunk_index);
          if (pp->show_color)
            pp_string (pp, color_stop (true));
          pp_string (pp, close_quote);
        }

      *formatters[argno] = finish_chunk (ob);
    }

  // No gaps in the numbering.
  for (; argno < max_args; argno++)
    tovra_check (formatters[argno] == nullptr);

  if (pp->format_postprocessor)
    pp->format_postprocessor->handle (pp);

  buf->current_obstack = &buf->formatted_obstack;
  buf->line_length = saved_line_length;
  buf->escape_bytes = saved_escape_bytes;
  pp->prefix_rule = saved_prefix_rule;
  pp->line_cutoff = saved_line_cutoff;
  pp->indentation = 0;
  pp->emitted_prefix = false;
}

/* Phase 3.  */

namespace
{

// A position in the joined chunks before any link was inserted, and the
// bytes inserted there.  An insertion after a span (SUFFIX) counts as
// coming before a later span that starts at the same place.
struct insertion
{
  size_t position;
  size_t length;
  bool suffix;
};

size_t
map_position (const vec<insertion> &insertions, size_t position)
{
  size_t result = position;
  for (const insertion &ins : insertions)
    if (ins.position < position || (ins.position == position && ins.suffix))
      result += ins.length;
  return result;
}

// Join the chunks, linking the spans that cross chunks as soon as their
// last chunk is in, then write the whole text.
void
handle_phase_3 (pretty_printer *pp, chunk_array_record *rec,
                const urlifier *urlifier)
{
  obstack tmp;
  obstack_setup (&tmp, 0, 0, malloc_or_die, free);
  vec<quoted_span> &spans = rec->quotes->spans;
  vec<insertion> insertions;

  size_t original_base = 0; // start of the chunk before any insertion
  size_t *original_start
    = (size_t *) calloc_or_die (spans.length (), sizeof (size_t));
  for (int i = 0; rec->args[i]; i++)
    {
      for (unsigned j = 0; j < spans.length (); j++)
        if (spans[j].start_chunk == i)
          original_start[j] = original_base + (size_t) spans[j].start_offset;

      size_t len = strlen (rec->args[i]);
      obstack_append (&tmp, rec->args[i], len);

      for (unsigned j = 0; j < spans.length (); j++)
        if (spans[j].end_chunk == i)
          {
            size_t original_end = original_base + (size_t) spans[j].end_offset;
            size_t start = map_position (insertions, original_start[j]);
            size_t end = map_position (insertions, original_end);
            tovra_check (start <= end && end <= obstack_object_size (&tmp));
            link_insertion added
              = urlify_quoted_string (pp, &tmp, urlifier, start, end);
            if (added.prefix)
              {
                insertion before = {original_start[j], added.prefix, false};
                insertion after = {original_end, added.suffix, true};
                insertions.safe_push (before);
                insertions.safe_push (after);
              }
          }
      original_base += len;
    }

  const char *start = obstack_base (&tmp);
  const char *end = start + obstack_object_size (&tmp);
  if (pp->line_cutoff > 0)
    pp_append_wrapped (pp, start, end);
  else
    pp_append_range (pp, start, end);

  free (original_start);
  insertions.release ();
  obstack_release_to (&tmp, nullptr);
}

} // namespace

void
pp_output_formatted_text (pretty_printer *pp, const urlifier *urlifier)
{
  output_buffer *buf = pp->buffer;
  tovra_check (buf->current_obstack == &buf->formatted_obstack);
  chunk_array_record *rec = buf->chunk_array;
  tovra_check (rec != nullptr);

  if (urlifier && pp->url_format != URL_FORMAT_NONE && rec->quotes
      && rec->quotes->spans.length () > 0)
    handle_phase_3 (pp, rec, urlifier);
  else
    for (int i = 0; rec->args[i]; i++)
      pp_string (pp, rec->args[i]);

  delete_quoting_record (rec->quotes);
  buf->chunk_array = rec->prev;
  obstack_release_to (&buf->chunk_obstack, rec);
}

void
pp_release_chunk_records (output_buffer *buf)
{
  while (chunk_array_record *rec = buf->chunk_array)
    {
      delete_quoting_record (rec->quotes);
      buf->chunk_array = rec->prev;
    }
}

void
pp_format_plain (pretty_printer *pp, text_message *text)
{
  int saved_prefix_rule = pp->prefix_rule;
  int saved_line_cutoff = pp->line_cutoff;
  pp->prefix_rule = PREFIX_NEVER;
  pp->line_cutoff = 0;
  pp_format (pp, text, nullptr);
  pp_output_formatted_text (pp, nullptr);
  pp->prefix_rule = saved_prefix_rule;
  pp->line_cutoff = saved_line_cutoff;
}

void
pp_print (pretty_printer *pp, const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  text_message text = {format, &ap, errno, nullptr, nullptr};
  pp_format (pp, &text, nullptr);
  pp_output_formatted_text (pp, nullptr);
  va_end (ap);
}

void
pp_print_plain (pretty_printer *pp, const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  text_message text = {format, &ap, errno, nullptr, nullptr};
  pp_format_plain (pp, &text);
  va_end (ap);
}

void
pp_print_urlified (pretty_printer *pp, const urlifier *urlifier,
                   const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  text_message text = {format, &ap, errno, nullptr, nullptr};
  pp_format (pp, &text, urlifier);
  pp_output_formatted_text (pp, urlifier);
  va_end (ap);
}
