// The pretty printer: the text builder of the diagnostics engine and of
// everything that prints structured text.  Text grows in an obstack and
// reaches a stream only when flushed; the printer puts prefixes at line
// starts, indents and wraps lines, and writes hyperlinks, escaped text and
// UTF-8.  Message formatting with directives is pp_format (below).
#ifndef TOVRA_PRETTY_PRINT_H
#define TOVRA_PRETTY_PRINT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tovra/diagnostic-color.h"
#include "tovra/diagnostic-url.h"
#include "utility/obstack.h"

class pretty_printer;
class urlifier;
class rich_location;
struct chunk_array_record;

// A message handed to the formatter: the format, the caller's arguments,
// the errno saved when the message was made (for %m), a slot for front-end
// data and the message's locations (null when there are none).
struct text_message
{
  const char *format;
  va_list *args;
  int saved_errno;
  void **client_data;
  rich_location *richloc;
};

// Where formatted text accumulates before it is flushed.
struct output_buffer
{
  output_buffer ();
  ~output_buffer ();
  output_buffer (const output_buffer &) = delete;
  output_buffer &operator= (const output_buffer &) = delete;

  obstack formatted_obstack;       // the printer's text
  obstack chunk_obstack;           // the chunks of messages being formatted
  obstack *current_obstack;        // where output goes now
  chunk_array_record *chunk_array; // newest pp_format record, or null
  FILE *stream;                    // what flushing writes to
  int line_length;                 // bytes since the last newline
  // Bytes of escape sequences (colours, hyperlinks) among them: they take
  // no column, so line wrapping does not count them.
  int escape_bytes;
  char digit_buffer[128]; // scratch text for numbers
  bool flush_on_flush;
};

// When the prefix is written.
enum diagnostic_prefixing_rule
{
  PREFIX_ONCE = 0, // at the first line; later lines are indented
  PREFIX_NEVER = 1,
  PREFIX_EVERY_LINE = 2
};

// A client's decoder for directives that pp_format does not know.  It is
// given the printer, the message, the directive text from its letter on,
// the length code (0 none, 1 "l", 2 "ll", 3 "z", 4 "t"), the "w", "+" and
// "#" flags, the quoted flag (which it may clear to take the quoting upon
// itself) and the directive's chunk slot.  It formats one argument into
// the printer's current obstack and returns true when it handled the
// directive.
typedef bool (*format_decoder_fn) (pretty_printer *pp, text_message *message,
                                   const char *directive, int length_code,
                                   bool wide, bool plus, bool hash,
                                   bool *quoted, const char **chunk_slot);

// A client object run over the formatted chunks at the end of phase 2.
class format_postprocessor
{
public:
  virtual ~format_postprocessor () {}
  virtual format_postprocessor *clone () const = 0;
  virtual void handle (pretty_printer *pp) = 0;
};

class pretty_printer
{
public:
  explicit pretty_printer (int line_cutoff = 0);
  // A printer with the same settings but a fresh buffer, no prefix, and
  // wrapping at OTHER's maximum length.
  pretty_printer (const pretty_printer &other);
  pretty_printer &operator= (const pretty_printer &) = delete;
  virtual ~pretty_printer ();
  virtual pretty_printer *clone () const;

  output_buffer *buffer;
  char *prefix;
  int space_pending;
  int maximum_length;
  int indentation;
  int prefix_rule;
  int line_cutoff;
  format_decoder_fn format_decoder;
  class format_postprocessor *format_postprocessor; // owned, or null
  bool emitted_prefix;
  bool need_newline;
  bool translate_identifiers;
  bool show_color;
  diagnostic_url_format url_format;
  bool skipping_null_url;
  // While set (the messages of the text format, read on a terminal), the
  // arguments of %s, %.*s and unquoted %c write C0 control characters
  // other than tab as "\x" and two hex digits: no argument (a token, a
  // file name) can drive the terminal.  Off at construction.
  bool escape_controls;
};

// Texts written around quoted text; both "'" by default.
extern const char *open_quote;
extern const char *close_quote;

// Whether the locale's character set is UTF-8 (never set by the system).
extern bool locale_is_utf8;

// The allocator of identifier_for_locale's new texts.
extern void *(*identifier_alloc_hook) (size_t);

// Prefix and line length.
void pp_replace_prefix (pretty_printer *pp, char *prefix);
char *pp_release_prefix (pretty_printer *pp);
void pp_free_prefix (pretty_printer *pp);
void pp_set_wrap_width (pretty_printer *pp, int line_cutoff);
int pp_room_left_on_line (pretty_printer *pp);

// Turns line wrapping off while it lives, for text that must keep its
// lines (quoted source and its carets, diagrams, machine-readable output),
// then gives the printer its line cutoff back.
class pp_wrapping_off
{
public:
  explicit pp_wrapping_off (pretty_printer *pp);
  ~pp_wrapping_off ();
  pp_wrapping_off (const pp_wrapping_off &) = delete;
  pp_wrapping_off &operator= (const pp_wrapping_off &) = delete;

private:
  pretty_printer *m_pp;
  int m_line_cutoff;
};

// A copy of TEXT (new heap text) with its C0 control characters other than
// tab written as "\x" and two hex digits: how the text format shows text
// that comes from the input (arguments, file names), so that it cannot
// drive the terminal.
char *copy_escaping_controls (const char *text);

// The bytes of escape sequences (SGR colours, OSC hyperlinks and other
// sequences introduced by ESC) in [TEXT, TEXT + LENGTH): the bytes that
// take no column on a terminal.
size_t escape_sequence_bytes (const char *text, size_t length);

// Appending text.
void pp_string (pretty_printer *pp, const char *text);
void pp_append_range (pretty_printer *pp, const char *start, const char *end);
void pp_append_wrapped (pretty_printer *pp, const char *start, const char *end);
void pp_char (pretty_printer *pp, int c);
void pp_char_and_blank (pretty_printer *pp, int c);
void pp_code_point (pretty_printer *pp, uint32_t code_point);
void pp_line_break (pretty_printer *pp);
void pp_line_break_and_flush (pretty_printer *pp);
void pp_line_break_and_indent (pretty_printer *pp, int n);
void pp_write_indentation (pretty_printer *pp);
void pp_space_if_pending (pretty_printer *pp);
void pp_quoted_string (pretty_printer *pp, const char *text,
                       ptrdiff_t length = -1);
void pp_open_quote (pretty_printer *pp, bool show_color);
void pp_close_quote (pretty_printer *pp, bool show_color);
void pp_begin_url (pretty_printer *pp, const char *url);
void pp_end_url (pretty_printer *pp);
void pp_print_two_coeff_u16 (pretty_printer *pp, uint16_t a, uint16_t b);
void pp_print_two_coeff_s64 (pretty_printer *pp, int64_t a, int64_t b);
void pp_print_two_coeff_u64 (pretty_printer *pp, uint64_t a, uint64_t b);

// The text so far, NUL-terminated.  The NUL is not part of the text: text
// appended later follows the text directly.
const char *pp_formatted_text (pretty_printer *pp);
// The last byte of the text, or null when there is none.
const char *pp_last_output_char (pretty_printer *pp);

// Dropping and writing the text.
void pp_discard_output (pretty_printer *pp);
void pp_write_to_stream (pretty_printer *pp);
void pp_flush_if_enabled (pretty_printer *pp);
void pp_flush_unconditionally (pretty_printer *pp);
void pp_write_text_as_dot_label_to_stream (pretty_printer *pp, bool record);
void pp_write_text_as_html_dot_to_stream (pretty_printer *pp);

// TEXT in a form fit for the locale: itself when it can be shown as it
// is, else new text with escapes (from identifier_alloc_hook).
const char *identifier_for_locale (const char *text);

// Decode the UTF-8 character at BYTES (COUNT bytes available).  Gives its
// length and stores its value, or gives 0 and stores 0xFFFFFFFF when the
// bytes are not a valid character up to U+10FFFF.
int decode_utf8_char (const unsigned char *bytes, size_t count, uint32_t *out);

// Message formatting.  pp_format splits the message into chunks and
// formats its arguments; pp_output_formatted_text writes the chunks, so
// prefixes and wrapping apply to the whole message.  With an urlifier,
// quoted spans become hyperlinks when the printer writes them.
void pp_format (pretty_printer *pp, text_message *message,
                const urlifier *urlifier = nullptr);
void pp_output_formatted_text (pretty_printer *pp,
                               const urlifier *urlifier = nullptr);
void pp_format_plain (pretty_printer *pp, text_message *message);
void pp_print (pretty_printer *pp, const char *format, ...);
void pp_print_plain (pretty_printer *pp, const char *format, ...);
void pp_print_urlified (pretty_printer *pp, const urlifier *urlifier,
                        const char *format, ...);

#endif
