// Location expansion and the source-file cache: turns location_t values into
// file, line and column, and hands out source lines of files read lazily.
// Also holds the process-wide line_table and the line-map test fixture.
#ifndef TOVRA_INPUT_H
#define TOVRA_INPUT_H

#include <cstddef>
#include <cstdio>

#include "converted-source.h"
#include "line-map.h"
#include "tovra/vec.h"
#include "utility/check.h"
#include "vexprep.h"

// The process-wide line-map set; null until a host creates one.
extern line_map_set *line_table;

const char *builtin_file_name ();

expanded_location expand_location_1 (line_map_set *set, location_t loc,
                                     bool expansion_point_p, loc_aspect aspect);
expanded_location expand_location (location_t loc);
expanded_location expand_to_spelling_point (location_t loc,
                                            loc_aspect aspect = ASPECT_CARET);
#define LOCATION_FILE(LOC) ((expand_location (LOC)).file)
#define LOCATION_LINE(LOC) ((expand_location (LOC)).line)
#define LOCATION_COLUMN(LOC) ((expand_location (LOC)).column)

bool is_location_from_builtin_token (location_t loc);
location_t expansion_point_of (location_t loc);
location_t expansion_point_if_system_header (location_t loc);
location_t make_location (location_t caret, location_t start,
                          location_t finish);
location_t make_location (location_t caret, location_span span);
location_t location_add_discriminator (location_t loc, unsigned discriminator);
unsigned location_discriminator (location_t loc);
bool location_has_discriminator (location_t loc);

// A read-only view of bytes held by the file cache; {null, 0} is no text.
class text_span
{
public:
  text_span () : m_buffer (nullptr), m_length (0) {}
  text_span (const char *buffer, size_t length)
      : m_buffer (buffer), m_length (length)
  {
  }
  const char *
  get_buffer () const
  {
    return m_buffer;
  }
  size_t
  length () const
  {
    return m_length;
  }
  text_span
  subspan (int offset, int count) const
  {
    tovra_check (offset >= 0 && count >= 0);
    tovra_check ((size_t) offset < m_length || (offset == 0 && count == 0));
    tovra_check ((size_t) offset + (size_t) count <= m_length);
    return text_span (m_buffer + offset, (size_t) count);
  }
  char
  operator[] (int idx) const
  {
    tovra_check (idx >= 0 && (size_t) idx < m_length);
    return m_buffer[idx];
  }

private:
  const char *m_buffer;
  size_t m_length;
};

// Names the charset of a file to convert it from, or null for none.
typedef const char *(*input_charset_callback) (const char *path);
const char *no_input_charset (const char *path);

struct file_cache_input_context
{
  input_charset_callback charset_callback;
  bool skip_bom;
};

struct line_record
{
  size_t line_num;
  size_t start_pos;
  size_t end_pos;
};

class file_cache_entry
{
public:
  file_cache_entry ();
  ~file_cache_entry ();
  file_cache_entry (const file_cache_entry &) = delete;
  file_cache_entry &operator= (const file_cache_entry &) = delete;

  bool fill (const file_cache_input_context &ctx, const char *path,
             FILE *stream, unsigned highest_use_count);
  bool read_line_num (size_t n, const char **line, size_t *length);
  void hint_line_start (size_t n, size_t start);
  bool get_next_line (const char **line, size_t *length);
  text_span get_full_file ();
  void evict ();

  const char *
  get_file_path () const
  {
    return path;
  }
  unsigned
  get_use_count () const
  {
    return use_count;
  }
  void
  inc_use_count ()
  {
    use_count++;
  }
  bool
  missing_trailing_newline_p () const
  {
    return missing_trailing_newline;
  }
  size_t
  get_total_lines () const
  {
    return total_lines;
  }
  unsigned
  num_line_records () const
  {
    return line_records.length ();
  }

  // The number of lines kept as jump targets per file.
  static const size_t max_line_records = 100;
  static const size_t initial_buffer_size = 4096;

private:
  bool needs_read_p () const;
  void maybe_grow ();
  bool read_data ();
  void offset_buffer (long n);
  size_t previous_line_start (size_t start) const;
  bool extends_scan_p (const line_record &rec) const;
  void spread_records ();
  const line_record *record_at_or_before (size_t n) const;
  void remember (size_t n, size_t start, size_t end);
  bool read_hinted_line (size_t n, const char **line, size_t *length);

  unsigned use_count;
  char *path; // own copy
  FILE *stream;
  char *buffer;
  long buffer_offset;
  size_t capacity;
  size_t bytes_read;
  size_t line_start;
  size_t lines_read;
  size_t total_lines;
  bool missing_trailing_newline;
  vec<line_record> line_records;
  // The number of lines the records are spread over: TOTAL_LINES at
  // first, doubled (every other record dropped) each time reading passes
  // it, so that the records span all the lines read even when the hint was
  // far too low, as it is for a file still being lexed.  0 keeps no
  // records.
  size_t record_span;
  // The last of the lines read in order from the file start (line 0:
  // none yet); the records are kept from those lines only.
  line_record last_scanned;
  // The two lines handed out last, the latest first (line 0: none): a
  // diagnostic quotes its line and its note another one, often far
  // before, and the next diagnostic comes near each of the two again.
  line_record recent[2];
  // A line whose start the reader of the file told (hint_line_start; line
  // 0: none), for a line far from every line known here: a note quoting
  // the definition a redefinition replaces, in any order.
  line_record hint;
};

// The lines every file cache of the process has scanned, reading on or
// walking back: a count that does not vary from run to run, for bounding
// the cost of quoting lines.
extern unsigned long file_cache_lines_scanned;

class file_cache
{
public:
  file_cache ();
  ~file_cache ();
  file_cache (const file_cache &) = delete;
  file_cache &operator= (const file_cache &) = delete;

  void set_input_charset_callback (input_charset_callback callback,
                                   bool skip_bom);
  text_span read_source_line (const char *path, int line);
  text_span get_whole_file (const char *path);
  bool missing_trailing_newline_p (const char *path);
  void forcibly_evict_file (const char *path);
  // Line LINE of PATH, when PATH is held, starts OFFSET bytes into its
  // text (as read, converted and past a byte-order mark): the next read of
  // that line goes there, when a line starts there.
  void hint_line_start (const char *path, size_t line, size_t offset);

  file_cache_entry *lookup_file (const char *path);
  file_cache_entry *add_file (const char *path);
  file_cache_entry *lookup_or_add_file (const char *path);

  static const unsigned num_file_slots = 16;

private:
  file_cache_entry *choose_victim (unsigned *highest_use_count);

  file_cache_entry *entries;
  file_cache_input_context input_context;
};

int location_compute_display_column (file_cache &fc, expanded_location exploc,
                                     const cpp_char_column_policy &policy);
// The byte columns of the first (*FIRST) and the last (*LAST) byte of the
// character of EXPLOC's line that holds EXPLOC's byte column, characters
// taken as the display widths count them.  Both are the column itself when
// there is no column, when the line cannot be read, or when the column
// lies past the line.
void location_character_columns (file_cache &fc, expanded_location exploc,
                                 int *first, int *last);
char *source_text_between (file_cache &fc, location_t start, location_t end);
void print_line_table_statistics ();
void dump_location_info (FILE *stream);

// Receives the notes of dump_location_info ("expansion point is location
// %i" and the token notes); the diagnostics engine installs inform_at_loc.
// While it is null, notes are written to the dump's stream as
// "note: TEXT" lines.
extern void (*location_dump_note_hook) (location_t loc, const char *text);

// ---------------------------------------------------------------------------
// Line-map test fixture: runs a test on a fresh line_table.

struct line_table_case
{
  int default_range_bits;
  location_t base_location;
};

class line_table_test
{
public:
  line_table_test ();
  explicit line_table_test (const line_table_case &c);
  ~line_table_test ();
  line_table_test (const line_table_test &) = delete;
  line_table_test &operator= (const line_table_test &) = delete;

private:
  void setup ();
};

// Runs TESTCASE for the 24 combinations of range bits (0, 5) and base
// locations; returns the number of cases run.
int for_each_line_table_case (void (*testcase) (const line_table_case &));
extern const location_t line_table_case_base_locations[12];

#endif
