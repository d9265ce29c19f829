// Fuzzes the quoting of source lines under diagnostics: arbitrary bytes
// become a source file (lines with tabs, wide, control and undecodable
// characters), and diagnostics with ranges, labels, fix-it hints and a
// column given apart from the location are reported on it through the
// whole engine: message formatting and wrapping under -fmessage-length,
// the layout and the row printer under the escape formats, line numbers,
// rulers and colours, parseable fix-it lines, the edit context and its
// diff, and the JSON and SARIF formats.
//
// Input: byte 0 picks the display: bit 0 line numbers, 1 labels, 2 escaped
// source, 3 the bytes escape format (else the unicode one), 4 colours and
// hyperlinks, 5 the ruler, 6 coloured source, 7 parseable fix-it lines.
// Byte 1: bits 0-5 the -fmessage-length width (0 none; like the option it
// also limits the caret width), bits 6-7 the tab stop (8, 1, 3 or 4).
// Byte 2: bits 0-1 the output (text, text with an edit context and its
// diff, JSON, SARIF), bits 2-5 the number of operations.  Then five bytes
// per operation (see add_operation); the rest is the source file.
//
// An internal error aborts.  With colours off, the text output must hold no
// control character but line feeds and tabs: nothing from the source or
// the arguments reaches the terminal raw.  Run by hand, e.g. (one line)
//   build-fuzz/fuzz/diagnostic_locus_fuzzer -max_total_time=900
//     -max_len=2048 corpus-dir fuzz/corpus/diagnostic-locus
//     fuzz/corpus/diagnostic-locus-findings

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/line-maps.h"
#include "tovra/diagnostic-format-json.h"
#include "tovra/diagnostic.h"
#include "tovra/edit-context.h"
#include "tovra/input.h"

namespace
{

// The source file's name: an empty file made for the process (the file
// cache reads only regular files), whose contents the reader below serves
// from the input.
std::string source_path;

void
remove_source_file ()
{
  unlink (source_path.c_str ());
}

void
make_source_file ()
{
  if (!source_path.empty ())
    return;
  char templ[] = "/tmp/diagnostic-locus-fuzz-XXXXXX";
  int fd = mkstemp (templ);
  if (fd < 0)
    abort ();
  close (fd);
  source_path = templ;
  atexit (remove_source_file);
}

// With DIAGNOSTIC_LOCUS_FUZZER_ECHO set in the environment the text output
// goes to standard error too, to see what an input does.
bool echo = getenv ("DIAGNOSTIC_LOCUS_FUZZER_ECHO") != nullptr;

// The source of the current input, served to the file cache as a file
// converted from a character set of its own.
const uint8_t *source_data;
size_t source_size;

const char *
charset_of (const char *path)
{
  return source_path == path ? "fuzz" : nullptr;
}

converted_source
read_source (const char *path, const char *)
{
  converted_source cs = {nullptr, nullptr, 0};
  if (source_path != path)
    return cs;
  char *copy = (char *) malloc (source_size + 1);
  memcpy (copy, source_data, source_size);
  copy[source_size] = 0;
  cs.to_free = copy;
  cs.data = copy;
  cs.len = source_size;
  return cs;
}

size_t
round_to_itself (size_t size)
{
  return size;
}

[[noreturn]] void
internal_error_found (diagnostic_context *)
{
  abort ();
}

class text_label : public location_label
{
public:
  explicit text_label (const std::string &text) : m_text (text) {}
  label_string
  text_for_range (unsigned) const override
  {
    return label_string (m_text.c_str ());
  }

private:
  std::string m_text;
};

// Texts for fix-its and labels: empty, plain, wide, control and
// undecodable characters, and whole new lines.
const char *const texts[] = {"",        "x",           "foo",
                             "\t",      "\xcf\x80",    "\xf0\x9f\x98\x82",
                             "\x1b[2J", "replacement", "new line\n",
                             "a\nb",    "\x80",        "const_cast<foo *> (",
                             "\r",      "  ",          "}\n",
                             "\x7f"};

// The lines of the source and the location of each line's start.
struct source_lines
{
  std::vector<size_t> lengths;
  std::vector<location_t> starts; // index = line number; 0 unused
};

location_t
at (const source_lines &lines, uint8_t line_pick, uint8_t column_pick)
{
  size_t count = lines.lengths.size ();
  size_t line = line_pick % (count + 2);
  if (line == 0 || line >= lines.starts.size ())
    return UNKNOWN_LOCATION;
  location_t start = lines.starts[line];
  if (start == 0)
    return UNKNOWN_LOCATION;
  const ordinary_line_map *map
    = linemap_ordinary_map_lookup (line_table, start);
  size_t length = line <= count ? lines.lengths[line - 1] : 0;
  unsigned column = (unsigned) (column_pick % (length + 3));
  return linemap_position_for_line_and_column (line_table, map,
                                               (linenum_type) line, column);
}

// A text from the table, or (for picks past it) a piece of the source.
std::string
text_for (uint8_t pick)
{
  const size_t n = sizeof texts / sizeof texts[0];
  if (pick % 32 < n)
    return texts[pick % 32];
  size_t from = source_size ? pick % source_size : 0;
  size_t len = source_size - from < 12 ? source_size - from : 12;
  std::string piece ((const char *) source_data + from, len);
  return piece.substr (0, piece.find ('\0'));
}

// One operation on the rich location: K picks the kind (and the finish's
// line offset and a label for ranges), A the line, B, C and D columns or
// texts.
void
add_operation (rich_location &r, const source_lines &lines,
               std::vector<text_label *> &labels, bool with_labels,
               const uint8_t *op)
{
  uint8_t k = op[0], a = op[1], b = op[2], c = op[3], d = op[4];
  location_t start = at (lines, a, b);
  location_t finish = at (lines, (uint8_t) (a + (k >> 4) % 3), c);
  location_t caret = at (lines, a, d);
  switch (k % 9)
    {
    case 0:
    case 1:
    case 2:
      {
        const location_label *label = nullptr;
        if (with_labels && (k & 0x80))
          {
            labels.push_back (new text_label (text_for (d)));
            label = labels.back ();
          }
        r.append_range (make_location (caret, start, finish),
                        (range_show_kind) (k % 9), label);
        break;
      }
    case 3:
      r.fixit_insert_before_at (start, text_for (c).c_str ());
      break;
    case 4:
      r.fixit_replace_at (make_location (start, start, finish),
                          text_for (d).c_str ());
      break;
    case 5:
      r.fixit_remove_at (make_location (start, start, finish));
      break;
    case 6:
      r.fixit_insert_after_at (make_location (start, start, finish),
                               text_for (d).c_str ());
      break;
    case 7:
      r.override_column (b % 64);
      break;
    case 8:
      r.escape_source_bytes = !r.escape_source_bytes;
      break;
    }
}

// Reports the input's diagnostics: an error on a rich location made of the
// operations, with a note in its group, then a warning at the same place
// (quoted again only when it differs) and one at an unknown place.
void
report (const source_lines &lines, const uint8_t *ops, unsigned n_ops,
        bool with_labels)
{
  std::vector<text_label *> labels;
  {
    location_t primary = UNKNOWN_LOCATION;
    if (n_ops > 0)
      primary
        = make_location (at (lines, ops[1], ops[4]), at (lines, ops[1], ops[2]),
                         at (lines, ops[1], ops[3]));
    rich_location r (line_table, primary);
    for (unsigned i = 1; i < n_ops; i++)
      add_operation (r, lines, labels, with_labels, ops + 5 * i);
    std::string arg = text_for (n_ops > 0 ? ops[0] : 0);
    diagnostic_group_guard group;
    error_at (&r, "a diagnostic with the argument %s and %qs, %.*s",
              arg.c_str (), arg.c_str (), 3, arg.c_str ());
    inform_at_loc (primary, "a note about %s", arg.c_str ());
  }
  if (n_ops > 0)
    {
      rich_location again (line_table, at (lines, ops[1], ops[4]));
      if (ops[0] & 1)
        again.override_column (ops[3] % 64);
      warning_at (&again, 0, "the same place again");
    }
  warning_at_loc (UNKNOWN_LOCATION, 0, "nowhere");
  for (text_label *label : labels)
    delete label;
}

// The line table of the source: one file, a line start for every line and
// one past the last.
source_lines
enter_source ()
{
  source_lines lines;
  size_t start = 0;
  for (size_t i = 0; i <= source_size; i++)
    if (i == source_size || source_data[i] == '\n')
      {
        if (i < source_size || i > start)
          lines.lengths.push_back (i - start);
        start = i + 1;
      }
  linemap_add (line_table, LC_ENTER, false, source_path.c_str (), 1);
  lines.starts.push_back (0);
  for (size_t line = 1; line <= lines.lengths.size () + 1; line++)
    {
      size_t length
        = line <= lines.lengths.size () ? lines.lengths[line - 1] : 0;
      lines.starts.push_back (linemap_line_start (
        line_table, (linenum_type) line, (unsigned) length + 3));
    }
  return lines;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 3)
    return 0;
  const uint8_t display = data[0], widths = data[1], run = data[2];
  unsigned n_ops = (run >> 2) & 15;
  if (size < 3 + 5 * (size_t) n_ops)
    return 0;
  const uint8_t *ops = data + 3;
  source_data = ops + 5 * n_ops;
  source_size = size - 3 - 5 * n_ops;

  make_source_file ();
  register_structured_diagnostic_formats ();
  converted_source (*saved_reader) (const char *, const char *)
    = converted_source_reader;
  converted_source_reader = read_source;
  line_map_set *saved_table = line_table;
  line_table = (line_map_set *) calloc (1, sizeof (line_map_set));
  linemap_set_init (line_table, BUILTINS_LOCATION);
  line_table->round_size_hook = round_to_itself;
  line_table->default_range_bits = 5;
  source_lines lines = enter_source ();

  static diagnostic_context context;
  diagnostic_context *saved_dc = main_dc;
  main_dc = &context;
  memset (static_cast<void *> (&context), 0, sizeof context);
  context.setup (0);
  context.set_input_charset (charset_of, false);
  context.show_source = true;
  context.show_column = true;
  context.show_line_numbers = display & 1;
  context.show_labels = display & 2;
  context.escape_format
    = display & 8 ? ESCAPE_FORMAT_BYTES : ESCAPE_FORMAT_UNICODE;
  context.show_ruler = display & 32;
  context.colorize_source = display & 64;
  context.extra_output_kind
    = display & 128 ? EXTRA_OUTPUT_FIXITS_V2 : EXTRA_OUTPUT_NONE;
  static const int tabstops[] = {8, 1, 3, 4};
  context.tabstop = tabstops[widths >> 6];
  if (display & 16)
    {
      context.printer->show_color = true;
      context.printer->url_format = URL_FORMAT_BEL;
    }
  int message_length = widths & 63;
  pp_set_wrap_width (context.printer, message_length);
  context.set_caret_width_limit (message_length);
  char *text = nullptr;
  size_t text_size = 0;
  FILE *text_stream = open_memstream (&text, &text_size);
  context.printer->buffer->stream = text_stream;

  int output = run & 3;
  char json_base[64];
  snprintf (json_base, sizeof json_base, "/tmp/diagnostic-locus-fuzz-%d",
            (int) getpid ());
  FILE *sarif_stream = nullptr;
  if (output == 1)
    create_edit_context (&context);
  else if (output == 2)
    diagnostic_output_format_init (&context, json_base, 2, display & 1);
  else if (output == 3)
    {
      sarif_stream = fopen ("/dev/null", "w");
      install_sarif_stream_format (&context, sarif_stream, display & 1);
    }
  context.ice_handler = internal_error_found;

  report (lines, ops, n_ops, display & 2);
  if (context.edit_context)
    free (context.edit_context->generate_diff (true));
  context.shutdown ();
  if (sarif_stream)
    fclose (sarif_stream);
  fclose (text_stream);
  // Nothing from the source or the arguments reaches the terminal raw:
  // without colours, the only control characters are line ends and the
  // tabs of fix-it texts and arguments.
  if (!(display & 16))
    for (size_t i = 0; i < text_size; i++)
      {
        unsigned char c = (unsigned char) text[i];
        if (c < 0x20 && c != '\n' && c != '\t')
          abort ();
      }
  if (echo)
    fwrite (text, 1, text_size, stderr);
  free (text);
  if (output == 2)
    unlink ((std::string (json_base) + ".tovra.json").c_str ());
  main_dc = saved_dc;
  free_line_maps (line_table);
  line_table = saved_table;
  converted_source_reader = saved_reader;
  return 0;
}
