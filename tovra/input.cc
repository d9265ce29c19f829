// Location expansion, the source-file cache and the line-map test fixture.

#include "tovra/input.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/hyrb.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// Turns location_t values into file, line and column through the global line_table, caches source
// files so that lines can be fetched by number, and dumps or tests the line maps.
// expand_location_1 is the common path: it strips ad-hoc data, resolves to a spelling or expansion
// point, picks the caret, start or finish of the range, and expands through the map it found.
// file_cache holds a fixed number of file_cache_entry slots; a lookup either finds the slot
// holding a path or refills the slot choose_victim picks, and the entry reads the file lazily into
// a growing buffer. An entry finds lines through a bounded set of line records spread over the
// file, two recently handed-out lines and one start hint. The column and source-text helpers read
// lines through a file_cache, and the test fixture swaps line_table for a fresh set and restores
// the old one when it is destroyed.
line_map_set *line_table;
// Called by fill when the charset callback names a charset for a file; the data it returns becomes
// the entry's buffer, and to_free gives the start of the block to free. When it is null, or it
// returns no data, fill fails.
converted_source (*converted_source_reader) (const char *, const char *);
// When set, dump_note passes each note to it instead of printing the note on the stream.
void (*location_dump_note_hook) (location_t, const char *);
// Counts every line get_next_line reads, every line read through a hint, and every step
// read_line_num walks back; it measures how much scanning the cache does.
unsigned long file_cache_lines_scanned;

// Gives the name that expand_location_1 reports for locations at or below BUILTINS_LOCATION,
// except UNKNOWN_LOCATION.
const char *
builtin_file_name ()
{
  return "<built-in>";
}

// ---------------------------------------------------------------------------
// Expansion.

expanded_location
expand_location_1 (line_map_set *set, location_t loc, bool expansion_point_p,
                   loc_aspect aspect)
{
  // An ad-hoc location keeps its range through the resolution below; its
  // data pointer goes into the result.
  void *data = nullptr;
  // locus is the location without its ad-hoc wrapper and is used only to test whether it is
  // reserved; loc keeps its ad-hoc form for the resolution calls.
  location_t locus = loc;
  if (IS_ADHOC_LOC (loc))
    {
      data = get_data_from_adhoc_loc (set, loc);
      locus = get_location_from_adhoc_loc (set, loc);
    }

  expanded_location xloc = {};
  const line_map *map = nullptr;
  // Reserved locations have no map, so they skip resolution and map stays null for
  // linemap_expand_location.
  if (locus >= RESERVED_LOCATION_COUNT)
    {
      // For the spelling point the location is first unwound to where the token is visible in
      // source, then resolved; for the expansion point it resolves straight to where the outermost
      // macro was used.
      if (!expansion_point_p)
        {
          loc = linemap_unwind_to_visible_spelling (set, loc, nullptr);
          loc
            = linemap_resolve_location (set, loc, RESOLVE_SPELLING_POINT, &map);
        }
      else
        loc
          = linemap_resolve_location (set, loc, RESOLVE_EXPANSION_POINT, &map);

      location_t end;
      // CARET keeps the resolved location; START and FINISH take an end of its range, which can be
      // a macro or ad-hoc location needing its own resolution.
      switch (aspect)
        {
        case ASPECT_CARET:
          end = loc;
          break;
        case ASPECT_START:
          end = get_location_span (set, loc).m_start;
          break;
        case ASPECT_FINISH:
          end = get_location_span (set, loc).m_finish;
          break;
        default:
          tovra_unreachable ();
        }
      // An end that lies elsewhere (for instance in a macro expansion) is
      // expanded on its own.
      if (end != loc)
        return expand_location_1 (set, end, expansion_point_p, aspect);
    }
  else if (aspect != ASPECT_CARET && aspect != ASPECT_START
           && aspect != ASPECT_FINISH)
    tovra_unreachable ();

  // map is the one resolution found, or null for a reserved location.
  xloc = linemap_expand_location (set, map, loc);
  if (IS_ADHOC_LOC (loc))
    loc = get_location_from_adhoc_loc (set, loc);
  // UNKNOWN_LOCATION expands to no file, and builtins to the built-in name; both get line and
  // column 0 whatever the expansion gave.
  if (loc <= BUILTINS_LOCATION)
    {
      xloc.file = loc == UNKNOWN_LOCATION ? nullptr : builtin_file_name ();
      xloc.line = 0;
      xloc.column = 0;
    }
  // Only the original location's ad-hoc data is attached here; a recursive call for a range end
  // returns its own result instead.
  xloc.data = data;
  return xloc;
}

// Caret of the outermost expansion point in the global table: for a token from a macro, this is
// the place the macro was used.
expanded_location
expand_location (location_t loc)
{
  return expand_location_1 (line_table, loc, true, ASPECT_CARET);
}

// Where the token was spelled in source, with the chosen end of its range.
expanded_location
expand_to_spelling_point (location_t loc, loc_aspect aspect)
{
  return expand_location_1 (line_table, loc, false, aspect);
}

// The same as expand_to_spelling_point, but on SET rather than the global table.
expanded_location
client_expand_to_spelling_point (line_map_set *set, location_t loc,
                                 loc_aspect aspect)
{
  return expand_location_1 (set, loc, false, aspect);
}

// True only when the spelling point is BUILTINS_LOCATION itself; a null map argument tells the
// resolver the map is not wanted.
bool
is_location_from_builtin_token (location_t loc)
{
  loc = linemap_resolve_location (line_table, loc, RESOLVE_SPELLING_POINT,
                                  nullptr);
  return loc == BUILTINS_LOCATION;
}

location_t
expansion_point_of (location_t loc)
{
  return linemap_resolve_location (line_table, loc, RESOLVE_EXPANSION_POINT,
                                   nullptr);
}

// Moves LOC to its expansion point only when LOC lies in a system header and the expansion point
// does not; in every other case LOC comes back unchanged. For example, a system-header macro used
// in user code is reported at the use.
location_t
expansion_point_if_system_header (location_t loc)
{
  if (!linemap_system_header_loc_p (line_table, loc))
    return loc;
  location_t xloc = expansion_point_of (loc);
  if (linemap_system_header_loc_p (line_table, xloc))
    return loc;
  return xloc;
}

location_t
make_location (location_t caret, location_t start, location_t finish)
{
  return linemap_make_location (line_table, caret, start, finish);
}

// Strips any range and ad-hoc data from CARET, then combines the pure caret with SPAN, no data and
// discriminator 0.
location_t
make_location (location_t caret, location_span span)
{
  return get_or_create_combined_loc (
    line_table, get_pure_location (line_table, caret), span, nullptr, 0);
}

// Keeps LOC's ad-hoc data and span and adds DISCRIMINATOR on top; when the pure location is 0, the
// result is 0 and carries no discriminator.
location_t
location_add_discriminator (location_t loc, unsigned discriminator)
{
  void *data
    = IS_ADHOC_LOC (loc) ? get_data_from_adhoc_loc (line_table, loc) : nullptr;
  location_span span = get_location_span (line_table, loc);
  location_t pure = get_pure_location (line_table, loc);
  if (pure == 0)
    return 0;
  return get_or_create_combined_loc (line_table, pure, span, data,
                                     discriminator);
}

unsigned
location_discriminator (location_t loc)
{
  return get_location_discriminator (line_table, loc);
}

// A discriminator of 0 counts as none.
bool
location_has_discriminator (location_t loc)
{
  return location_discriminator (loc) != 0;
}

// ---------------------------------------------------------------------------
// The file cache.

const char *
no_input_charset (const char *)
{
  // The default charset callback: every file gets no charset, so every file is read raw from its
  // stream.
  return nullptr;
}

// Opens PATH for reading when it is a regular file.  FIFOs and devices are
// refused before anything could block on them.
static FILE *
open_regular_file (const char *path)
{
  int fd = open_regular_without_waiting (path, O_RDONLY);
  if (fd < 0)
    return nullptr;
  FILE *stream = fdopen (fd, "r");
  // When fdopen fails, the descriptor is closed here so that it is not left open.
  if (stream == nullptr)
    close (fd);
  return stream;
}

// Used for files the converted reader opens itself; stat follows links, and any stat failure
// counts as not regular.
static bool
regular_file_p (const char *path)
{
  struct stat st;
  return stat (path, &st) == 0 && S_ISREG (st.st_mode);
}

// An empty slot: no path, no stream and no buffer. missing_trailing_newline starts true, as it
// does after fill and evict.
file_cache_entry::file_cache_entry ()
    : use_count (0), path (nullptr), stream (nullptr), buffer (nullptr),
      buffer_offset (0), capacity (0), bytes_read (0), line_start (0),
      lines_read (0), total_lines (0), missing_trailing_newline (true),
      record_span (0), last_scanned (), recent{}, hint ()
{
}

// buffer may sit buffer_offset bytes past the block start, after a BOM skip or for converted data,
// so the block is freed at buffer - buffer_offset.
file_cache_entry::~file_cache_entry ()
{
  if (stream)
    fclose (stream);
  free (buffer ? buffer - buffer_offset : nullptr);
  free (path);
  line_records.release ();
}

// Moves the buffer start by N bytes inside its block. buffer_offset stays the distance from the
// block start, and capacity stays the bytes from buffer to the block end. A negative N may go back
// no further than the block start, and a positive N no further than capacity. For example,
// skipping a 3-byte BOM in a 4096-byte block leaves offset 3 and capacity 4093.
void
file_cache_entry::offset_buffer (long n)
{
  tovra_check (n < 0 ? buffer_offset + n >= 0 : (size_t) n <= capacity);
  tovra_check (buffer != nullptr);
  buffer += n;
  buffer_offset += n;
  capacity -= n;
}

// Reuses this slot for FILE_PATH read from FP. The buffer block is kept but rewound to its start,
// all line state is cleared, and the use count is set one past HIGHEST_USE_COUNT so the slot ranks
// as the newest. Returns false only when a charset is named and no converted data comes back.
bool
file_cache_entry::fill (const file_cache_input_context &ctx,
                        const char *file_path, FILE *fp,
                        unsigned highest_use_count)
{
  char *copy = strdup_or_die (file_path);
  free (path);
  path = copy;
  if (stream)
    fclose (stream);
  stream = fp;
  // A BOM skip or conversion may have moved buffer; rewinding it lets reads use the whole block
  // again.
  if (buffer_offset)
    offset_buffer (-buffer_offset);
  bytes_read = 0;
  line_start = 0;
  lines_read = 0;
  line_records.truncate (0);
  use_count = highest_use_count + 1;

  // The line count comes from the highest location the line table has for this file, and it stays
  // 0 when the table has none.
  total_lines = 0;
  location_t highest;
  if (line_table && linemap_file_highest_location (line_table, path, &highest))
    {
      tovra_check (highest >= RESERVED_LOCATION_COUNT);
      total_lines = (size_t) expand_location (highest).line;
    }
  // Records are first spread over the known line count. When that count is 0, get_next_line keeps
  // no records, because its lines_read <= record_span test never holds.
  record_span = total_lines;
  last_scanned = recent[0] = recent[1] = hint = line_record ();
  missing_trailing_newline = true;

  // Asking the callback about the new path decides between converted and raw reading.
  const char *charset
    = ctx.charset_callback ? ctx.charset_callback (path) : nullptr;
  if (charset)
    {
      // A converted file is read whole by converted_source_reader, so the stream is dropped.
      if (stream)
        fclose (stream);
      stream = nullptr;
      converted_source cs = {nullptr, nullptr, 0};
      if (converted_source_reader)
        cs = converted_source_reader (path, charset);
      if (cs.data == nullptr)
        return false;
      // The old block is freed, and the converted block is owned from here on; buffer -
      // buffer_offset gives back to_free for the later free.
      free (buffer ? buffer - buffer_offset : nullptr);
      buffer = const_cast<char *> (cs.data);
      // The whole file is present at once: bytes_read equals capacity, and no stream remains to
      // read from.
      bytes_read = capacity = cs.len;
      buffer_offset = cs.data - cs.to_free;
    }
  else if (ctx.skip_bom)
    {
      // The BOM is looked for only in the first read. When one is found, buffer moves past it and
      // bytes_read shrinks, so all line offsets count from after the BOM.
      if (read_data ())
        {
          int bom
            = utf8_bom_length ((const unsigned char *) buffer, bytes_read);
          if (bom)
            {
              offset_buffer (bom);
              bytes_read -= bom;
            }
        }
    }
  return true;
}

// More data is wanted when a stream has nothing read yet, when the buffer is full, or when the
// next line starts at or after the last byte read. That last byte may be a CR whose LF is still
// unread.
bool
file_cache_entry::needs_read_p () const
{
  return (stream && bytes_read == 0) || bytes_read == capacity
         || (bytes_read > 0 && line_start >= bytes_read - 1);
}

// Grows only a full buffer. The doubling is based on the block size, so the offset is undone
// first, the block is reallocated, and then the offset is applied again. For example, a 4096 block
// with offset 3 grows to 8192, leaving capacity 8189.
void
file_cache_entry::maybe_grow ()
{
  if (bytes_read != capacity)
    return;
  if (buffer == nullptr)
    {
      tovra_check (capacity == 0 && buffer_offset == 0);
      buffer = (char *) malloc_or_die (initial_buffer_size);
      capacity = initial_buffer_size;
      return;
    }
  long offset = buffer_offset;
  offset_buffer (-offset);
  size_t new_size = capacity ? capacity * 2 : initial_buffer_size;
  buffer = (char *) realloc_or_die (buffer, new_size);
  capacity = new_size;
  offset_buffer (offset);
}

// Appends whatever the stream gives after bytes_read, growing a full buffer first. Returns true
// only when new bytes arrived: end of file, a read error, or a converted file without a stream all
// give false.
bool
file_cache_entry::read_data ()
{
  // A converted file has no stream: all of it is in the buffer already.
  if (stream == nullptr || feof (stream) || ferror (stream))
    return false;
  maybe_grow ();
  size_t n = fread (buffer + bytes_read, 1, capacity - bytes_read, stream);
  if (ferror (stream))
    return false;
  bytes_read += n;
  return n > 0;
}

// The end of the line starting at S: a LF, the LF of a CR LF pair, or a lone
// CR.  Null when no terminator is found or the last byte is a CR whose
// follower is not read yet.
static const char *
find_end_of_line (const char *s, size_t len)
{
  for (size_t i = 0; i < len; i++)
    {
      if (s[i] == '\n')
        return s + i;
      if (s[i] == '\r')
        {
          // A CR as the last byte read may be the first half of a CR LF pair, so the caller must
          // read more before deciding where the line ends.
          if (i + 1 == len)
            return nullptr;
          return s[i + 1] == '\n' ? s + i + 1 : s + i;
        }
    }
  return nullptr;
}

// Whether REC, the line after the KEPT records of a span of SPAN lines,
// is the next record to keep: spread over at most 100 lines, every line
// has one; spread over more, record I is the first line whose number
// times 100 divided by the span reaches I.
static bool
next_record_p (const line_record &rec, unsigned kept, size_t span)
{
  if (span <= file_cache_entry::max_line_records)
    return rec.line_num > kept;
  return kept == 0
         || rec.line_num * file_cache_entry::max_line_records / span >= kept;
}

// Hands out the line at line_start, without its terminator, and moves line_start past the
// terminator. It reads from the stream while no terminator is in the buffer, and returns false at
// the end of the data or on a stream error. Pointers handed out earlier can become invalid here,
// because reading can reallocate the block.
bool
file_cache_entry::get_next_line (const char **line, size_t *length)
{
  if (needs_read_p ())
    read_data ();
  if (line_start >= bytes_read)
    return false;

  const char *end;
  bool terminated = true;
  while ((end = find_end_of_line (buffer + line_start, bytes_read - line_start))
         == nullptr)
    {
      // At the end of the data the last line ends at the last byte. A trailing lone CR still
      // counts as a terminator and is left out of the line; any other last byte means the file
      // lacks a final newline.
      if (!read_data ())
        {
          end = buffer + bytes_read;
          if (buffer[bytes_read - 1] == '\r')
            end--;
          else
            terminated = false;
          break;
        }
    }
  // A stream error drops the line even though bytes for it were read.
  if (stream && ferror (stream))
    return false;
  // This describes only the line just read, so it is final once the last line has been read.
  missing_trailing_newline = !terminated;

  const char *start = buffer + line_start;
  *line = start;
  *length = (size_t) (end - start);

  lines_read++;
  file_cache_lines_scanned++;
  // end_pos is the offset where find_end_of_line stopped, or the data end, so a line's length is
  // end_pos - start_pos.
  line_record rec = {lines_read, line_start, (size_t) (end - buffer)};
  if (extends_scan_p (rec))
    {
      // Reading past the span doubles it before this line is weighed, so a record is only added
      // while the span covers lines_read.
      if (record_span != 0 && lines_read > record_span)
        spread_records ();
      unsigned records = line_records.length ();
      if (lines_read <= record_span && records < max_line_records
          && next_record_p (rec, records, record_span))
        line_records.safe_push (rec);
      last_scanned = rec;
    }

  // An unterminated last line leaves line_start at bytes_read, so the next call returns false.
  line_start = terminated ? (size_t) (end - buffer) + 1 : bytes_read;
  return true;
}

// Whether REC, a line just read, is the line after the last one scanned
// in order from the file start, by number and by place.  Reading can
// resume at any line whose start is known (a record, a line handed out
// lately, a line whose start the reader of the file told, a line walked
// back to), and from there it reads lines far past the scanned ones; the
// records describe the scan from the start alone, so that they stay spread
// as record_at_or_before expects, whatever order lines are asked in.
bool
file_cache_entry::extends_scan_p (const line_record &rec) const
{
  size_t next_start = last_scanned.line_num ? last_scanned.end_pos + 1 : 0;
  return rec.line_num == last_scanned.line_num + 1
         && rec.start_pos == next_start;
}

// Doubles the span of the records as the line after it is read.  The
// records wanted for twice the span are among those kept so far: every
// other one, when they were spread over more than 100 lines; but the last
// line of the span, which would have been the 101st, was not kept and is
// the last line scanned.
void
file_cache_entry::spread_records ()
{
  record_span *= 2;
  unsigned kept = 0;
  for (unsigned i = 0; i < line_records.length (); i++)
    if (next_record_p (line_records[i], kept, record_span))
      line_records[kept++] = line_records[i];
  line_records.truncate (kept);
  if (next_record_p (last_scanned, kept, record_span))
    line_records.safe_push (last_scanned);
}

// The start of the line before the one starting at START (not the first
// line): past that line's terminator, back to the terminator before it (a
// LF, or a CR not followed by a LF) or the buffer start.
size_t
file_cache_entry::previous_line_start (size_t start) const
{
  // Scanning begins at START - 2, past the terminator byte at START - 1. A CR at START - 2 that is
  // followed by a LF is the first half of that same terminator, so it is passed over.
  for (size_t p = start - 1; p-- > 0;)
    if (buffer[p] == '\n' || (buffer[p] == '\r' && buffer[p + 1] != '\n'))
      return p + 1;
  return 0;
}

// The record nearest before line N or at it, or null when there is none.
const line_record *
file_cache_entry::record_at_or_before (size_t n) const
{
  unsigned records = line_records.length ();
  if (records == 0)
    return nullptr;
  size_t idx;
  if (record_span <= max_line_records)
    idx = (n <= record_span ? n : record_span) - 1;
  else
    idx = n <= record_span ? n * max_line_records / record_span : records - 1;
  const line_record *rec
    = &line_records[(unsigned) (idx < records ? idx : records - 1)];
  tovra_check_in ("read_line_num", rec->line_num <= n);
  return rec;
}

// Line N (START to END) was handed out.
void
file_cache_entry::remember (size_t n, size_t start, size_t end)
{
  // There are two slots, newest first; handing out the same line again does not copy it into the
  // older slot.
  if (recent[0].line_num != n)
    recent[1] = recent[0];
  recent[0] = {n, start, end};
}

// The reader of the file says that line N starts at START.
void
file_cache_entry::hint_line_start (size_t n, size_t start)
{
  // end_pos 0 means only the start is known; each file keeps one hint, and each call replaces it.
  hint = {n, start, 0};
}

// Line N read from the start the reader told for it, when that lies in
// the bytes read so far, a line starts there and its end is read too.
// The line read last stays where it was: reading on goes on from there.
bool
file_cache_entry::read_hinted_line (size_t n, const char **line, size_t *length)
{
  size_t start = hint.start_pos;
  if (hint.line_num != n || start >= bytes_read)
    return false;
  // The byte before START must end a line: a LF, or a CR with no LF at START. A CR followed by a
  // LF at START would mean START splits a CR LF pair.
  if (start > 0 && buffer[start - 1] != '\n'
      && !(buffer[start - 1] == '\r' && buffer[start] != '\n'))
    return false;
  const char *end = find_end_of_line (buffer + start, bytes_read - start);
  if (!end)
    return false;
  file_cache_lines_scanned++;
  // A terminator was found, so this line is not an unterminated last line.
  missing_trailing_newline = false;
  *line = buffer + start;
  *length = (size_t) (end - *line);
  remember (n, start, (size_t) (end - buffer));
  return true;
}

// Returns line N, counted from 1, by the cheapest known way: first a recent line or an exact
// record, then the hint, then scanning forward or walking back from the nearest known start. The
// pointer handed back lies in the buffer and holds until the buffer is next grown or refilled.
bool
file_cache_entry::read_line_num (size_t n, const char **line, size_t *length)
{
  tovra_check (n != 0);
  const line_record *rec = record_at_or_before (n);
  // Checked newest first; an empty record has line_num 0 and never matches, since N is not 0.
  const line_record *known_lines[] = {&recent[0], &recent[1], rec};
  for (const line_record *known : known_lines)
    if (known && known->line_num == n)
      {
        *line = buffer + known->start_pos;
        *length = known->end_pos - known->start_pos;
        remember (n, known->start_pos, known->end_pos);
        return true;
      }
  if (read_hinted_line (n, line, length))
    return true;

  // Reading resumes where the fewest lines lie between it and line N: at
  // the file start, where reading stopped, at the last line scanned from
  // the start, at the record before N, or at a line handed out lately,
  // reading on from it or walking back to N.
  size_t resume_line = 1, resume_start = 0;
  // Keeps the known start with the highest line number that is not past N.
  auto consider = [&] (size_t line_num, size_t start) {
    if (line_num <= n && line_num > resume_line)
      {
        resume_line = line_num;
        resume_start = start;
      }
  };
  // Where reading stopped is a forward start only when it lies before N; line lines_read + 1
  // begins at line_start.
  if (lines_read < n)
    consider (lines_read + 1, line_start);
  if (last_scanned.line_num)
    consider (last_scanned.line_num, last_scanned.start_pos);
  if (rec)
    consider (rec->line_num, rec->start_pos);
  // back is the nearest recent line after N, from which walking back may be shorter than reading
  // forward.
  const line_record *back = nullptr;
  for (const line_record &r : recent)
    {
      consider (r.line_num, r.start_pos);
      if (r.line_num > n && (!back || r.line_num < back->line_num))
        back = &r;
    }
  if (back && back->line_num - n < n - resume_line)
    {
      resume_start = back->start_pos;
      for (size_t k = back->line_num; k > n; k--)
        {
          resume_start = previous_line_start (resume_start);
          file_cache_lines_scanned++;
        }
      resume_line = n;
    }
  // get_next_line numbers lines from resume_line from here on; only a line that follows
  // last_scanned in place and number adds to the records.
  line_start = resume_start;
  lines_read = resume_line - 1;

  const char *found;
  size_t found_length;
  // Reads forward to line N; when the data ends first, the result is false.
  do
    if (!get_next_line (&found, &found_length))
      return false;
  while (lines_read < n);
  *line = found;
  *length = found_length;
  remember (n, (size_t) (found - buffer),
            (size_t) (found - buffer) + found_length);
  return true;
}

// Reads every remaining line so that the whole file is in the buffer, then spans all bytes read,
// after any skipped BOM. Earlier lines need no rereading, because the buffer keeps everything read
// since the start.
text_span
file_cache_entry::get_full_file ()
{
  const char *line;
  size_t length;
  while (get_next_line (&line, &length))
    ;
  return text_span (buffer, bytes_read);
}

// Frees the path and stream and clears the line state, but keeps the buffer block for the next
// fill. With no path and use count 0, the slot counts as empty for choose_victim.
void
file_cache_entry::evict ()
{
  free (path);
  path = nullptr;
  if (stream)
    fclose (stream);
  stream = nullptr;
  bytes_read = 0;
  line_start = 0;
  lines_read = 0;
  use_count = 0;
  total_lines = 0;
  line_records.truncate (0);
  record_span = 0;
  last_scanned = recent[0] = recent[1] = hint = line_record ();
  missing_trailing_newline = true;
}

// entries is raw memory in which each slot is constructed in place, and the destructor runs each
// slot's destructor before freeing it. Charsets default to none, with no BOM skip.
file_cache::file_cache ()
    : entries (nullptr), input_context{no_input_charset, false}
{
  entries = (file_cache_entry *) malloc_or_die (num_file_slots
                                                * sizeof (file_cache_entry));
  for (unsigned i = 0; i < num_file_slots; i++)
    new (&entries[i]) file_cache_entry ();
}

file_cache::~file_cache ()
{
  for (unsigned i = 0; i < num_file_slots; i++)
    entries[i].~file_cache_entry ();
  free (entries);
}

void
file_cache::set_input_charset_callback (input_charset_callback callback,
                                        bool skip_bom)
{
  // A null callback becomes no_input_charset, so charset_callback is never null after this.
  input_context.charset_callback = callback ? callback : no_input_charset;
  input_context.skip_bom = skip_bom;
}

// Finds the slot holding PATH and raises its use count, so files in frequent use are less likely
// to be chosen by choose_victim. Returns null when no slot holds PATH.
file_cache_entry *
file_cache::lookup_file (const char *path)
{
  tovra_check (path != nullptr);
  file_cache_entry *result = nullptr;
  for (unsigned i = 0; i < num_file_slots; i++)
    {
      file_cache_entry &e = entries[i];
      if (e.get_file_path () && strcmp (e.get_file_path (), path) == 0)
        {
          e.inc_use_count ();
          result = &e;
        }
    }
  if (result)
    result->inc_use_count ();
  return result;
}

// Picks the slot with the lowest use count, preferring an empty one. The scan stops at the first
// empty slot, which then becomes the victim. It also reports the highest use count among the slots
// scanned, so fill can rank the reused slot above them.
file_cache_entry *
file_cache::choose_victim (unsigned *highest_use_count)
{
  file_cache_entry *candidate = &entries[0];
  unsigned highest = candidate->get_use_count ();
  for (unsigned i = 1; i < num_file_slots; i++)
    {
      file_cache_entry *e = &entries[i];
      if (e->get_use_count () < candidate->get_use_count ()
          || (candidate->get_file_path () && !e->get_file_path ()))
        candidate = e;
      if (e->get_use_count () > highest)
        highest = e->get_use_count ();
      if (!e->get_file_path ())
        break;
    }
  *highest_use_count = highest;
  return candidate;
}

// The file is checked and opened before a slot is taken, so a file that cannot be opened evicts
// nothing.
file_cache_entry *
file_cache::add_file (const char *path)
{
  FILE *stream = nullptr;
  if (input_context.charset_callback && input_context.charset_callback (path))
    {
      // The converted reader opens the file itself; only regular files.
      if (!regular_file_p (path))
        return nullptr;
    }
  else
    {
      stream = open_regular_file (path);
      if (stream == nullptr)
        return nullptr;
    }
  unsigned highest;
  // The highest use count seen lets fill mark the chosen slot as the newest.
  file_cache_entry *entry = choose_victim (&highest);
  if (!entry->fill (input_context, path, stream, highest))
    return nullptr;
  return entry;
}

file_cache_entry *
file_cache::lookup_or_add_file (const char *path)
{
  file_cache_entry *entry = lookup_file (path);
  if (entry == nullptr)
    entry = add_file (path);
  return entry;
}

// A null path or a line below 1 gives an empty span, and so do a file that cannot be added and a
// line past the end. The span points into the entry's buffer and holds until the cache reads into
// or refills that entry.
text_span
file_cache::read_source_line (const char *path, int line)
{
  if (path == nullptr || line <= 0)
    return text_span ();
  file_cache_entry *entry = lookup_or_add_file (path);
  if (entry == nullptr)
    return text_span ();
  const char *text;
  size_t length;
  if (!entry->read_line_num ((size_t) line, &text, &length))
    return text_span ();
  return text_span (text, length);
}

text_span
file_cache::get_whole_file (const char *path)
{
  // PATH must not be null, since lookup_file checks it.
  file_cache_entry *entry = lookup_or_add_file (path);
  if (entry == nullptr)
    return text_span ();
  return entry->get_full_file ();
}

// Adds the file if it is not present. A freshly added file reports true until lines are read, and
// the flag follows the last line read, so it is final only once the end has been reached.
bool
file_cache::missing_trailing_newline_p (const char *path)
{
  tovra_check (path != nullptr);
  file_cache_entry *entry = lookup_or_add_file (path);
  return entry ? entry->missing_trailing_newline_p () : false;
}

void
file_cache::forcibly_evict_file (const char *path)
{
  tovra_check (path != nullptr);
  // Only a file already in a slot is evicted; the next read of PATH opens it again from the start.
  file_cache_entry *entry = lookup_file (path);
  if (entry)
    entry->evict ();
}

void
file_cache::hint_line_start (const char *path, size_t line, size_t offset)
{
  tovra_check (path != nullptr);
  // Not lookup_file: a hint is no use of the file.
  for (unsigned i = 0; i < num_file_slots; i++)
    {
      file_cache_entry &e = entries[i];
      if (e.get_file_path () && strcmp (e.get_file_path (), path) == 0)
        e.hint_line_start (line, offset);
    }
}

// ---------------------------------------------------------------------------
// Columns and source text.

int
location_compute_display_column (file_cache &fc, expanded_location exploc,
                                 const cpp_char_column_policy &policy)
{
  // Without a file, line or column there is nothing to convert, so the byte column is returned as
  // it is.
  if (!(exploc.file && *exploc.file && exploc.line && exploc.column))
    return exploc.column;
  text_span line = fc.read_source_line (exploc.file, exploc.line);
  return cpp_byte_column_to_display_column (
    line.get_buffer (), (int) line.length (), exploc.column, policy);
}

// Sets FIRST and LAST to the 1-based byte columns of the first and last byte of the character that
// holds byte COLUMN. For example, with a two-byte character at bytes 5-6 and column 6, stepping
// stops after 6 bytes with start 4, so FIRST is 5 and LAST is 6. Both stay COLUMN when the file,
// line or column is unknown or the column lies past the line.
void
location_character_columns (file_cache &fc, expanded_location exploc,
                            int *first, int *last)
{
  *first = *last = exploc.column;
  if (!(exploc.file && *exploc.file && exploc.line > 0 && exploc.column > 0))
    return;
  text_span line = fc.read_source_line (exploc.file, exploc.line);
  if (!line.get_buffer () || (size_t) exploc.column > line.length ())
    return;
  // Characters are stepped over as the display widths count them, so that
  // the character found is the one a width is given for.
  cpp_char_column_policy policy (8, cpp_wcwidth);
  cpp_display_width_computation dw (line.get_buffer (), (int) line.length (),
                                    policy);
  int start = 0;
  while (dw.bytes_processed () < exploc.column)
    {
      start = dw.bytes_processed ();
      dw.step_codepoint (nullptr);
    }
  *first = start + 1;
  *last = dw.bytes_processed ();
}

// A growable text buffer for source_text_between.
struct text_builder
{
  char *text = nullptr;
  size_t len = 0, alloc = 0;
  void
  append (const char *s, size_t n)
  {
    // Makes room for N more bytes plus the terminator and doubles the needed size: with len 10 and
    // n 5, 16 are needed and 32 allocated.
    if (len + n + 1 > alloc)
      {
        alloc = (len + n + 1) * 2;
        text = (char *) realloc_or_die (text, alloc);
      }
    memcpy (text + len, s, n);
    len += n;
    text[len] = '\0';
  }
};

// Returns a copy of the source text, allocated with malloc, from the start of START's range to the
// end of END's range at their spelling points. It returns null when the two lie in different
// files, come in the wrong order, have column 0, or a needed line cannot be read. Lines are joined
// directly, and each later line's leading spaces and tabs become one space.
char *
source_text_between (file_cache &fc, location_t start, location_t end)
{
  expanded_location expstart
    = expand_location_1 (line_table, start, false, ASPECT_START);
  expanded_location expend
    = expand_location_1 (line_table, end, false, ASPECT_FINISH);
  if (!expstart.file || !expend.file)
    return nullptr;
  if (strcmp (expstart.file, expend.file) != 0)
    return nullptr;
  if (expstart.line > expend.line)
    return nullptr;
  if (expstart.column == 0 || expend.column == 0)
    return nullptr;
  if (expstart.line == expend.line)
    {
      if (expstart.column > expend.column)
        return nullptr;
      text_span line = fc.read_source_line (expstart.file, expstart.line);
      if (line.get_buffer () == nullptr
          || line.length () < (size_t) expend.column)
        return nullptr;
      // Columns are 1-based and END's column is included: columns 3 to 5 copy 3 bytes from offset
      // 2.
      return strndup_or_die (line.get_buffer () + expstart.column - 1,
                             expend.column - expstart.column + 1);
    }

  text_builder out;
  // Appending nothing makes text an empty string, so a range of empty lines still gives a string
  // rather than null.
  out.append ("", 0);
  for (int lnum = expstart.line; lnum <= expend.line; lnum++)
    {
      text_span line = fc.read_source_line (expstart.file, lnum);
      const char *text = line.get_buffer ();
      size_t len = line.length ();
      // An unreadable line is skipped only when it lies between the two ends, or is the first line
      // taken from column 1; otherwise the text cannot be built.
      if (text == nullptr)
        {
          if ((lnum == expstart.line && expstart.column != 1)
              || lnum == expend.line)
            {
              free (out.text);
              return nullptr;
            }
          continue;
        }
      if (lnum == expstart.line)
        {
          // A start column one past the line's end is allowed and gives an empty piece.
          if (len < (size_t) expstart.column - 1)
            {
              free (out.text);
              return nullptr;
            }
          text += expstart.column - 1;
          len -= expstart.column - 1;
        }
      if (lnum == expend.line)
        {
          if (len < (size_t) expend.column)
            {
              free (out.text);
              return nullptr;
            }
          // The last line is kept through END's column, inclusive.
          len = expend.column;
        }
      if (lnum != expstart.line && len && (*text == ' ' || *text == '\t'))
        {
          while (len && (*text == ' ' || *text == '\t'))
            {
              text++;
              len--;
            }
          out.append (" ", 1);
        }
      out.append (text, len);
    }
  return out.text;
}

// ---------------------------------------------------------------------------
// Statistics and the location dump.

#define SCALE(x)                                                               \
  ((unsigned long) ((x) < 1024 * 10                                            \
                      ? (x)                                                    \
                      : ((x) < 1024 * 1024 * 10 ? (x) / 1024                   \
                                                : (x) / (1024 * 1024))))
// Values under 10240 print as they are, values under 10 * 1024 * 1024 print in units of 1024
// marked k, and larger values in units of 1024 * 1024 marked M; for example, 20480 prints as 20k.
#define STAT_LABEL(x)                                                          \
  ((x) < 1024 * 10 ? ' ' : ((x) < 1024 * 1024 * 10 ? 'k' : 'M'))

// Writes the line-table sizes to stderr. Both the allocated and used totals count the macro
// location arrays, and the average per expansion is skipped when no macro was expanded, so nothing
// divides by zero.
void
print_line_table_statistics ()
{
  line_map_statistics s;
  memset (&s, 0, sizeof s);
  linemap_get_statistics (line_table, &s);
  size_t total_allocated_map_size = s.ordinary_maps_allocated_size
                                    + s.macro_maps_allocated_size
                                    + s.macro_maps_locations_size;
  size_t total_used_map_size = s.ordinary_maps_used_size
                               + s.macro_maps_used_size
                               + s.macro_maps_locations_size;
  size_t macro_maps_size = s.macro_maps_used_size + s.macro_maps_locations_size;

  fprintf (stderr, "Number of expanded macros:                     %5ld\n",
           (long) s.num_expanded_macros);
  if (s.num_expanded_macros != 0)
    fprintf (stderr, "Average number of tokens per macro expansion:  %5ld\n",
             (long) (s.num_macro_tokens / s.num_expanded_macros));
  fprintf (stderr, "\nLine Table allocations during the compilation process\n");
#define STAT_LINE(TEXT, V)                                                     \
  fprintf (stderr, TEXT "%5lu%c\n", SCALE (V), STAT_LABEL (V))
  STAT_LINE ("Number of ordinary maps used:        ", s.num_ordinary_maps_used);
  STAT_LINE ("Ordinary map used size:              ",
             s.ordinary_maps_used_size);
  STAT_LINE ("Number of ordinary maps allocated:   ",
             s.num_ordinary_maps_allocated);
  STAT_LINE ("Ordinary maps allocated size:        ",
             s.ordinary_maps_allocated_size);
  STAT_LINE ("Number of macro maps used:           ", s.num_macro_maps_used);
  STAT_LINE ("Macro maps used size:                ", s.macro_maps_used_size);
  STAT_LINE ("Macro maps locations size:           ",
             s.macro_maps_locations_size);
  STAT_LINE ("Macro maps size:                     ", macro_maps_size);
  STAT_LINE ("Duplicated maps locations size:      ",
             s.duplicated_macro_maps_locations_size);
  STAT_LINE ("Total allocated maps size:           ", total_allocated_map_size);
  STAT_LINE ("Total used maps size:                ", total_used_map_size);
  STAT_LINE ("Ad-hoc table size:                   ", s.adhoc_table_size);
  STAT_LINE ("Ad-hoc table entries used:           ",
             s.adhoc_table_entries_used);
  STAT_LINE ("optimized_ranges:                    ",
             (size_t) line_table->optimized_range_count);
  STAT_LINE ("unoptimized_ranges:                  ",
             (size_t) line_table->unoptimized_range_count);
#undef STAT_LINE
  fprintf (stderr, "\n");
}

// Prints NAME and the half-open interval from START up to, but not including, END.
static void
dump_labelled_location_range (FILE *stream, const char *name, location_t start,
                              location_t end)
{
  fprintf (stream, "%s\n", name);
  fprintf (stream, "  location_t interval: %u <= loc < %u\n", start, end);
  fprintf (stream, "\n");
}

// Counts the decimal digits of the magnitude, at least 1; for example, -1234 gives 4.
static int
num_digits (long value)
{
  int digits = 1;
  for (value = value < 0 ? -value : value; value >= 10; value /= 10)
    digits++;
  return digits;
}

// Prints one ruler row. For each column below MAX_COL it prints the digit that DIVISOR picks from
// the location that column would have: LOC plus the column shifted past the range bits. Stacked
// rows for 1000, 100, 10 and 1 let a column's location be read downward. For example, loc 4000,
// range bits 5 and column 3 give 4096, so the hundreds row prints 0.
static void
print_column_ruler (FILE *stream, int indent, location_t loc, int max_col,
                    unsigned range_bits, int divisor)
{
  fprintf (stream, "%*c", indent, ' ');
  fprintf (stream, "|");
  for (int column = 1; column < max_col; column++)
    {
      uint64_t value = (uint64_t) loc + ((uint64_t) column << range_bits);
      fprintf (stream, "%c", (char) ('0' + (value / divisor) % 10));
    }
  fprintf (stream, "\n");
}

// The format attribute lets the compiler check the printf-style arguments of each call.
static void dump_note (FILE *stream, location_t loc, const char *format, ...)
  __attribute__ ((format (printf, 3, 4)));

// Formats a note and hands it to location_dump_note_hook when one is set, else prints it on STREAM
// after a note: prefix; the text is freed in both cases.
static void
dump_note (FILE *stream, location_t loc, const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  char *text = vasprintf_or_die (format, ap);
  va_end (ap);
  if (location_dump_note_hook)
    location_dump_note_hook (loc, text);
  else
    fprintf (stream, "note: %s\n", text);
  free (text);
}

// The dump of ordinary map IDX: its fields, then each source line it
// covers with column rulers under it (lines read through FC).
static void
dump_ordinary_map (FILE *stream, file_cache &fc, unsigned idx)
{
  const ordinary_line_map *map
    = LINEMAPS_ORDINARY_MAP_AT (line_table, (int) idx);
  // A map's locations run up to the next map's start; the last map's run up to the table's highest
  // location.
  location_t end_location = idx + 1 < LINEMAPS_ORDINARY_USED (line_table)
                              ? map[1].start_location
                              : line_table->highest_location;
  fprintf (stream, "ORDINARY MAP: %i\n", idx);
  fprintf (stream, "  location_t interval: %u <= loc < %u\n",
           map->start_location, end_location);
  fprintf (stream, "  file: %s\n", map->file_name);
  fprintf (stream, "  starting at line: %i\n", (int) map->start_line);
  fprintf (stream, "  column and range bits: %i\n",
           map->m_column_and_range_bits);
  fprintf (stream, "  column bits: %i\n",
           map->m_column_and_range_bits - map->m_range_bits);
  fprintf (stream, "  range bits: %i\n", map->m_range_bits);
  // The reason indexes these names, and values past LC_RENAME_VERBATIM print as Unknown.
  static const char *const reasons[]
    = {"LC_ENTER", "LC_LEAVE", "LC_RENAME", "LC_RENAME_VERBATIM"};
  fprintf (stream, "  reason: %d (%s)\n", map->reason,
           map->reason <= LC_RENAME_VERBATIM ? reasons[map->reason]
                                             : "Unknown");
  const ordinary_line_map *includer = linemap_includer_map (line_table, map);
  fprintf (stream, "  included from location: %d",
           (int) map->included_from_loc);
  if (includer)
    fprintf (stream, " (in ordinary map %d)",
             (int) (includer - line_table->ordinary_maps.maps));
  fprintf (stream, "\n");

  // Pure locations of this map lie 1 << range bits apart: with 5 range bits the loop steps by 32.
  uint64_t step = 1u << map->m_range_bits;
  for (uint64_t loc = map->start_location; loc < end_location; loc += step)
    {
      tovra_check_in ("dump_location_info",
                      pure_location_p (line_table, (location_t) loc));
      expanded_location exploc
        = linemap_expand_location (line_table, map, (location_t) loc);
      // Only locations at column 0, one per line, print a line and its rulers.
      if (exploc.column != 0)
        continue;
      text_span line = fc.read_source_line (exploc.file, exploc.line);
      // A line that cannot be read ends this map's dump, and later lines are not tried.
      if (line.get_buffer () == nullptr)
        break;
      fprintf (stream, "%s:%3i|loc:%5i|%.*s\n", exploc.file, exploc.line,
               (int) loc, (int) line.length (), line.get_buffer ());
      unsigned bits = map->m_column_and_range_bits;
      // Columns are capped at the largest value the column-and-range bits hold: 12 bits allow
      // 4095, and 31 or more fall back to the int maximum.
      int limit = bits >= 31 ? 0x7fffffff : (int) ((1u << bits) - 1);
      int max_col
        = (int) line.length () + 1 < limit ? (int) line.length () + 1 : limit;
      // Matches the prefix width of file, colon, line of at least 3 digits, loc: and location of
      // at least 5 digits, so each ruler's bar sits under the bar before the line text.
      int indent = 6 + (int) strlen (exploc.file);
      int line_digits = num_digits (exploc.line);
      indent += line_digits > 3 ? line_digits : 3;
      int loc_digits = num_digits ((long) loc);
      indent += loc_digits > 5 ? loc_digits : 5;
      // The thousands and hundreds rows appear only when the map's locations reach that size.
      if (end_location > 999)
        print_column_ruler (stream, indent, (location_t) loc, max_col,
                            map->m_range_bits, 1000);
      if (end_location > 99)
        print_column_ruler (stream, indent, (location_t) loc, max_col,
                            map->m_range_bits, 100);
      print_column_ruler (stream, indent, (location_t) loc, max_col,
                          map->m_range_bits, 10);
      print_column_ruler (stream, indent, (location_t) loc, max_col,
                          map->m_range_bits, 1);
    }
  fprintf (stream, "\n");
}

// The dump of macro map I: its fields and the two locations of each token.
static void
dump_macro_map (FILE *stream, unsigned i)
{
  const macro_line_map *map = LINEMAPS_MACRO_MAP_AT (line_table, (int) i);
  const char *name = linemap_map_get_macro_name (map);
  fprintf (stream, "MACRO %i: %s (%u tokens)\n", i, name ? name : "",
           map->num_tokens);
  // The map holds one location per token, starting at start_location.
  fprintf (stream, "  location_t interval: %u <= loc < %u\n",
           map->start_location, map->start_location + map->num_tokens);
  dump_note (stream, map->expansion_point, "expansion point is location %i",
             (int) map->expansion_point);
  fprintf (stream, "  map->start_location: %u\n", map->start_location);
  fprintf (stream, "  macro_locations:\n");
  for (unsigned t = 0; t < map->num_tokens; t++)
    {
      location_t x = macro_map_spelling (map, t);
      location_t y = macro_map_definition (map, t);
      fprintf (stream, "    %u: %u, %u\n", t, x, y);
      // Equal spelling and definition locations below start_location are noted as ordinary
      // locations; at or above it they are printed as a token number relative to this map.
      if (x == y)
        {
          if (x < map->start_location)
            dump_note (stream, x,
                       "token %u has 'x-location == y-location == %u'", t, x);
          else
            fprintf (stream,
                     "x-location == y-location == %u encodes token # %u\n", x,
                     x - map->start_location);
        }
      else
        {
          dump_note (stream, x, "token %u has 'x-location == %u'", t, x);
          dump_note (stream, x, "token %u has 'y-location == %u'", t, y);
        }
    }
  fprintf (stream, "\n");
}

void
dump_location_info (FILE *stream)
{
  // Dumps, in order, the reserved locations, each ordinary map, the unallocated gap up to the
  // lowest macro location, the macro maps from the highest index down, the top value, and the
  // ad-hoc range. Source lines are read through a file_cache local to this dump.
  file_cache fc;
  dump_labelled_location_range (stream, "RESERVED LOCATIONS", 0,
                                RESERVED_LOCATION_COUNT);

  for (unsigned idx = 0; idx < LINEMAPS_ORDINARY_USED (line_table); idx++)
    dump_ordinary_map (stream, fc, idx);

  dump_labelled_location_range (stream, "UNALLOCATED LOCATIONS",
                                line_table->highest_location,
                                LINEMAPS_MACRO_LOWEST_LOCATION (line_table));

  for (unsigned i = LINEMAPS_MACRO_USED (line_table); i-- > 0;)
    dump_macro_map (stream, i);

  dump_labelled_location_range (stream, "MAX_LOCATION_T", MAX_LOCATION_T,
                                MAX_LOCATION_T + 1);
  dump_labelled_location_range (stream, "AD-HOC LOCATIONS", MAX_LOCATION_T + 1,
                                0xffffffff);
}

// ---------------------------------------------------------------------------
// Line-map test fixture.

static line_map_set *saved_line_table;

// The twelve base locations that for_each_line_table_case pairs with each range-bit setting.
const location_t line_table_case_base_locations[12]
  = {0,          0x10000,    0x4fffff00, 0x4fffffff, 0x50000000, 0x50000001,
     0x50000100, 0x5fffff00, 0x5fffffff, 0x60000000, 0x60000001, 0x60000100};

// Saves the global table and installs a fresh set from hyrb_internal_alloc, copying the allocation
// hooks from the saved set, with default range bits 0. Only one test set can be active at a time,
// since saved_line_table holds a single saved set.
void
line_table_test::setup ()
{
  tovra_check (saved_line_table == nullptr);
  // The host's set provides the allocation hooks copied below.
  tovra_check (line_table != nullptr);
  saved_line_table = line_table;
  line_map_set *set
    = (line_map_set *) hyrb_internal_alloc (sizeof (line_map_set), nullptr);
  line_table = set;
  linemap_set_init (set, BUILTINS_LOCATION);
  tovra_check (saved_line_table->reallocator != nullptr);
  tovra_check (saved_line_table->round_size_hook != nullptr);
  set->reallocator = saved_line_table->reallocator;
  set->round_size_hook = saved_line_table->round_size_hook;
  set->default_range_bits = 0;
}

line_table_test::line_table_test () { setup (); }

// Applies the case's range bits and, for a nonzero base, starts new locations there by setting
// both the highest location and the highest line start.
line_table_test::line_table_test (const line_table_case &c)
{
  setup ();
  line_table->default_range_bits = (uint32_t) c.default_range_bits;
  if (c.base_location)
    {
      line_table->highest_location = c.base_location;
      line_table->highest_line_start = c.base_location;
    }
}

// Releases a test set whose arrays came from the checked allocator.
static void
release_test_set (line_map_set *set)
{
  // The arrays are freed here only when the set uses realloc_or_die, the allocator these free
  // calls match; arrays from other allocators are not freed here.
  if (set->reallocator == realloc_or_die)
    {
      linemap_free_macro_locations (set);
      free (set->macro_maps.maps);
      free (set->ordinary_maps.maps);
      free (set->adhoc_table.entries);
    }
  // The destructor is run by hand before the memory goes back through hyrb_release.
  set->~line_map_set ();
  hyrb_release (set);
}

line_table_test::~line_table_test ()
{
  // Restores the saved table and clears the saved pointer, so that a later setup passes its check,
  // then releases the test set.
  tovra_check (saved_line_table != nullptr);
  line_map_set *test_set = line_table;
  line_table = saved_line_table;
  saved_line_table = nullptr;
  release_test_set (test_set);
}

// Runs TESTCASE for range bits 0 and 5 with each base location, 24 cases in all, and returns the
// count.
int
for_each_line_table_case (void (*testcase) (const line_table_case &))
{
  int num_cases_tested = 0;
  for (int default_range_bits = 0; default_range_bits <= 5;
       default_range_bits += 5)
    for (location_t base : line_table_case_base_locations)
      {
        line_table_case c = {default_range_bits, base};
        testcase (c);
        num_cases_tested++;
      }
  tovra_check (num_cases_tested == 2 * 12);
  return num_cases_tested;
}
