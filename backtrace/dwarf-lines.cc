// DWARF line-number programs: the header with its directory and file-name
// tables (versions 2 to 5), the state machine that runs the program, and
// the sorted table of {address, file, line} rows it produces for a unit.
#include <cstring>

#include "backtrace/internal.h"

namespace
{

// Reads one unit's DWARF line program and turns it into a table of rows sorted by address.
// bt_load_line_table checks the program's length and version, then reads the header: its scalar
// fields, then directory and file tables in either the version 2–4 list form or the version 5
// format-described form. It then runs the opcodes through line_machine, which pushes one row per
// emitted line. The rows are closed with a sentinel, sorted and returned. Any failure frees the
// rows and header tables and leaves the table marked as failed.
enum
{
  DW_LNS_copy = 1,
  DW_LNS_advance_pc = 2,
  DW_LNS_advance_line = 3,
  DW_LNS_set_file = 4,
  DW_LNS_set_column = 5,
  DW_LNS_negate_stmt = 6,
  DW_LNS_set_basic_block = 7,
  DW_LNS_const_add_pc = 8,
  DW_LNS_fixed_advance_pc = 9,
  DW_LNS_set_prologue_end = 10,
  DW_LNS_set_epilogue_begin = 11,
  DW_LNS_set_isa = 12,
  DW_LNE_end_sequence = 1,
  DW_LNE_set_address = 2,
  DW_LNE_define_file = 3,
  DW_LNE_set_discriminator = 4,
  DW_LNCT_path = 1,
  DW_LNCT_directory_index = 2
};

// Allocates an array of COUNT name pointers, giving null for COUNT 0 and for a size that would
// overflow; the overflow is reported as an mmap failure with code 12.
const char **
alloc_names (bt_state *state, size_t count, bt_error_callback error_callback,
             void *data)
{
  if (count == 0)
    return nullptr;
  if (count > SIZE_MAX / sizeof (const char *))
    {
      error_callback (data, "mmap", 12);
      return nullptr;
    }
  return static_cast<const char **> (
    bt_page_alloc (state, count * sizeof (const char *), error_callback, data));
}

// The values every header and program step needs, passed together.
struct line_context
{
  bt_state *state;
  bt_dwarf_object *object;
  bt_unit *unit;
  int is_dwarf64; // the line program's own format
  bt_error_callback error_callback;
  void *data;
};

// Versions 2 to 4: include directories and file names, each list ended by
// an empty text.
int
read_v2_tables (line_context *ctx, bt_dwarf_reader *hdr, bt_line_header *header)
{
  // A copy of the cursor counts the entries without consuming them, so the array can be sized
  // before the names are stored.
  bt_dwarf_reader probe = *hdr;
  size_t ndirs = 0;
  for (;;)
    {
      const char *s = bt_dwarf_read_string (&probe);
      if (s == nullptr)
        return 0;
      if (*s == '\0')
        break;
      ++ndirs;
    }
  // Slot 0 is taken by the unit's own directory, so there is one more slot than listed entries.
  header->dir_count = ndirs + 1;
  header->dir_names = alloc_names (ctx->state, header->dir_count,
                                   ctx->error_callback, ctx->data);
  if (header->dir_names == nullptr)
    return 0;
  header->dir_names[0] = ctx->unit->unit_dir;
  // The second pass reads the same strings through the real cursor; the probe already confirmed
  // that each one is there.
  for (size_t i = 1; i <= ndirs; ++i)
    header->dir_names[i] = bt_dwarf_read_string (hdr);
  // The list's terminating empty string is consumed here.
  bt_dwarf_read_string (hdr); // the empty text

  probe = *hdr;
  size_t nfiles = 0;
  for (;;)
    {
      const char *s = bt_dwarf_read_string (&probe);
      if (s == nullptr)
        return 0;
      if (*s == '\0')
        break;
      // Each file entry carries its directory index, modification time and length, all of which
      // must be skipped while counting.
      bt_dwarf_read_uleb128 (&probe);
      bt_dwarf_read_uleb128 (&probe);
      bt_dwarf_read_uleb128 (&probe);
      if (probe.underflow_reported)
        return 0;
      ++nfiles;
    }
  header->file_count = nfiles + 1;
  header->file_names = alloc_names (ctx->state, header->file_count,
                                    ctx->error_callback, ctx->data);
  if (header->file_names == nullptr)
    return 0;
  // Slot 0 of the file table is the unit's own name.
  header->file_names[0] = ctx->unit->unit_name;
  for (size_t i = 1; i <= nfiles; ++i)
    {
      const char *name = bt_dwarf_read_string (hdr);
      uint64_t dir = bt_dwarf_read_uleb128 (hdr);
      bt_dwarf_read_uleb128 (hdr);
      bt_dwarf_read_uleb128 (hdr);
      if (name == nullptr || hdr->underflow_reported)
        return 0;
      // An absolute name is used as it stands, and its directory index is not checked.
      if (name[0] == '/')
        {
          header->file_names[i] = name;
          continue;
        }
      // The index can point at slot 0, the unit directory, up to the last listed directory.
      if (dir >= header->dir_count)
        {
          bt_dwarf_error (
            hdr, "invalid directory index in line number program header", 0);
          return 0;
        }
      const char *dirname = header->dir_names[dir];
      // A null directory, which slot 0 holds when the unit has no directory, leaves the name as
      // written.
      if (dirname == nullptr)
        {
          header->file_names[i] = name;
          continue;
        }
      header->file_names[i] = bt_join_path (ctx->state, dirname, name,
                                            ctx->error_callback, ctx->data);
      if (header->file_names[i] == nullptr)
        return 0;
    }
  bt_dwarf_read_string (hdr); // the empty text
  // Succeeds only when no read ran past the header.
  return !hdr->underflow_reported;
}

} // namespace

// Joins DIRECTORY and NAME with one slash in new page memory. For example, "/src" and "a.c" take 4
// + 3 + 2 = 9 bytes for "/src/a.c" and its terminator.
const char *
bt_join_path (bt_state *state, const char *directory, const char *name,
              bt_error_callback error_callback, void *data)
{
  size_t dlen = strlen (directory);
  size_t nlen = strlen (name);
  char *out = static_cast<char *> (
    bt_page_alloc (state, dlen + nlen + 2, error_callback, data));
  if (out == nullptr)
    return nullptr;
  memcpy (out, directory, dlen);
  out[dlen] = '/';
  memcpy (out + dlen + 1, name, nlen + 1);
  return out;
}

namespace
{

// A version 5 table: a list of (content type, form) pairs, then COUNT entries, each encoded as
// those forms in order. Only the path and the directory index are kept, and one name per entry is
// stored.
int
read_v5_entry_table (line_context *ctx, bt_dwarf_reader *hdr,
                     bt_line_header *header, size_t *count_out,
                     const char ***array_out)
{
  *count_out = 0;
  *array_out = nullptr;
  // The format count is a single byte, so it never exceeds the 255 rows of formats.
  unsigned nformats = bt_dwarf_read_byte (hdr);
  uint64_t formats[255][2];
  for (unsigned i = 0; i < nformats; ++i)
    {
      formats[i][0] = bt_dwarf_read_uleb128 (hdr);
      formats[i][1] = bt_dwarf_read_uleb128 (hdr);
    }
  uint64_t count = bt_dwarf_read_uleb128 (hdr);
  if (hdr->underflow_reported)
    return 0;
  // An empty table succeeds, with a null array and a count of 0.
  if (count == 0)
    return 1;
  if (nformats == 0)
    {
      bt_dwarf_error (hdr, "missing file name in line number program header",
                      0);
      return 0;
    }
  // Every usable entry takes at least one byte of the header.
  if (count > hdr->left)
    {
      // Marking the underflow makes the caller's final check fail as well.
      bt_dwarf_error (hdr, "DWARF underflow", 0);
      hdr->underflow_reported = 1;
      return 0;
    }
  const char **names = alloc_names (ctx->state, static_cast<size_t> (count),
                                    ctx->error_callback, ctx->data);
  if (names == nullptr)
    return 0;
  const bt_unit *unit = ctx->unit;
  const bt_dwarf_sections *sections = &ctx->object->sections;
  // The forms are decoded for every entry, including content types that are not kept, so the
  // cursor stays aligned.
  for (uint64_t e = 0; e < count; ++e)
    {
      const char *path = nullptr;
      const char *dir = nullptr;
      bool have_dir = false;
      for (unsigned i = 0; i < nformats; ++i)
        {
          bt_attr_value v;
          // Each form is decoded as version 5, at the line program's own offset size and the
          // header's address size.
          if (!bt_dwarf_decode_form (formats[i][1], 0, hdr, ctx->is_dwarf64, 5,
                                     header->address_size, sections,
                                     ctx->object->alt_object, &v))
            goto fail;
          if (formats[i][0] == DW_LNCT_path)
            {
              const char *text = nullptr;
              // Resolves the path value to a string, whether it is inline or an offset or index
              // into a string section.
              if (!bt_dwarf_text_of (sections, unit->offset64,
                                     ctx->object->big_endian, unit->strx_base,
                                     &v, ctx->error_callback, ctx->data, &text))
                goto fail;
              path = text;
            }
          else if (formats[i][0] == DW_LNCT_directory_index
                   && v.kind == BT_ATTR_UCONST)
            {
              // The index is checked against the directory table read so far, before that table is
              // indexed.
              if (v.u.uint >= header->dir_count)
                {
                  bt_dwarf_error (
                    hdr,
                    "invalid directory index in line number program header", 0);
                  goto fail;
                }
              dir = header->dir_names[v.u.uint];
              have_dir = true;
            }
        }
      // An entry with no path cannot name a file, so the whole table is rejected.
      if (path == nullptr)
        {
          bt_dwarf_error (hdr,
                          "missing file name in line number program header", 0);
          goto fail;
        }
      // A path that is absolute stands as it is; only a relative one is
      // joined to its directory.  (Joining both would turn "/abs/x.c" in
      // "/build" into "/build//abs/x.c", a name of no file.)
      if (have_dir && dir != nullptr && path[0] != '/')
        {
          path = bt_join_path (ctx->state, dir, path, ctx->error_callback,
                               ctx->data);
          if (path == nullptr)
            goto fail;
        }
      // Each name is either the path as decoded or a newly joined path.
      names[e] = path;
    }
  *count_out = static_cast<size_t> (count);
  *array_out = names;
  return 1;
fail:
  // The array is freed with the same size alloc_names was given.
  bt_page_free (ctx->state, names,
                static_cast<size_t> (count) * sizeof (const char *),
                ctx->error_callback, ctx->data);
  return 0;
}

// Orders rows by address, and rows at the same address by the order they were pushed, because
// bt_sort is given no other way to keep that order.
int
compare_rows (const void *a, const void *b)
{
  const bt_line_entry *x = static_cast<const bt_line_entry *> (a);
  const bt_line_entry *y = static_cast<const bt_line_entry *> (b);
  if (x->row_address != y->row_address)
    return x->row_address < y->row_address ? -1 : 1;
  if (x->row_seq != y->row_seq)
    return x->row_seq < y->row_seq ? -1 : 1;
  return 0;
}

// Divisions of the line program treat a zero divisor as giving a quotient
// of 0 with the dividend left as the remainder.
uint64_t
quotient (uint64_t a, uint64_t b)
{
  // Dividing by zero gives 0, so a zero line range or zero operations count leaves the address
  // unchanged.
  return b == 0 ? 0 : a / b;
}
uint64_t
remainder (uint64_t a, uint64_t b)
{
  // Paired with quotient, this keeps quotient * b + remainder equal to a, even when b is 0.
  return b == 0 ? a : a % b;
}

// The registers of the line program and the rows it adds.
struct line_machine
{
  // The context that gives the state, object and callbacks for errors and allocation.
  line_context *ctx;
  // The cursor over the program's opcodes, which follow the header.
  bt_dwarf_reader *r;
  const bt_line_header *h;
  // The buffer that push appends rows to.
  bt_growbuf *rows;
  // The file that reset restores, chosen once by run_program.
  const char *initial_file;
  uint64_t address;
  // The operation index within an instruction, which is used when more than one operation fits in
  // an instruction.
  uint64_t op_index;
  const char *file;
  int64_t line;

  // Restores the registers for a new sequence; run_program calls it at the start and extended
  // calls it after each end of sequence.
  void
  reset ()
  {
    address = 0;
    op_index = 0;
    file = initial_file;
    line = 1;
  }
  // Moves by ADV operations. For example, with an instruction length of 4, one operation per
  // instruction and ADV 3, the address grows by 12 and op_index stays 0.
  void
  advance (uint64_t adv)
  {
    uint64_t ops = op_index + adv;
    address
      += h->min_instruction_length * quotient (ops, h->max_ops_per_instruction);
    op_index = remainder (ops, h->max_ops_per_instruction);
  }
  // The sum is computed in unsigned arithmetic, so an overflowing delta wraps instead of
  // overflowing a signed value.
  void
  add_line (int64_t delta)
  {
    line = static_cast<int64_t> (static_cast<uint64_t> (line)
                                 + static_cast<uint64_t> (delta));
  }
  // Appends the current address, file and line as a row, with the line narrowed to int.
  bool
  push ()
  {
    return bt_push_row (
             ctx->state, ctx->object, static_cast<uintptr_t> (address), file,
             static_cast<int> (line), ctx->error_callback, ctx->data, rows)
           != 0;
  }

  // DW_LNE_define_file: a new file name, absolute or in a directory.
  bool
  define_file ()
  {
    // The operands come in the same order as a version 2–4 file entry: name, directory index, time
    // and length.
    const char *name = bt_dwarf_read_string (r);
    uint64_t dir = bt_dwarf_read_uleb128 (r);
    bt_dwarf_read_uleb128 (r);
    bt_dwarf_read_uleb128 (r);
    if (name == nullptr || r->underflow_reported)
      return false;
    if (name[0] == '/')
      {
        file = name;
        return true;
      }
    // As in the header tables, the index must fall within the directory table, and an absolute
    // name skips this check.
    if (dir >= h->dir_count)
      {
        bt_dwarf_error (r, "invalid directory index in line number program", 0);
        return false;
      }
    const char *dirname = h->dir_names[dir];
    if (dirname == nullptr)
      {
        file = name;
        return true;
      }
    file = bt_join_path (ctx->state, dirname, name, ctx->error_callback,
                         ctx->data);
    return file != nullptr;
  }

  // An extended opcode, after its 0 byte.
  bool
  extended ()
  {
    // The length covers the sub-opcode byte and its operands.
    uint64_t len = bt_dwarf_read_uleb128 (r);
    if (r->underflow_reported)
      return false;
    // A zero length has no sub-opcode, so nothing more is read.
    if (len == 0)
      return true;
    unsigned sub = bt_dwarf_read_byte (r);
    switch (sub)
      {
      case DW_LNE_end_sequence:
        // Ending a sequence pushes no row here; it only resets the registers for the next
        // sequence.
        reset ();
        return true;
      case DW_LNE_set_address:
        // The address is read at the header's address size, and op_index restarts at 0.
        address = bt_dwarf_read_addr (r, h->address_size);
        op_index = 0;
        return true;
      case DW_LNE_define_file:
        return define_file ();
      case DW_LNE_set_discriminator:
        bt_dwarf_read_uleb128 (r);
        return true;
      default:
        // An unknown sub-opcode is skipped using its length, less the sub-opcode byte already
        // read.
        return bt_dwarf_advance (r, len - 1) != 0;
      }
  }

  // A standard opcode (below the opcode base, not 0).
  bool
  standard (unsigned op)
  {
    // Column, ISA and the flag opcodes do not affect the rows, so their operands are read and
    // dropped.
    switch (op)
      {
      case DW_LNS_copy:
        return push ();
      case DW_LNS_advance_pc:
        advance (bt_dwarf_read_uleb128 (r));
        return true;
      case DW_LNS_advance_line:
        add_line (bt_dwarf_read_sleb128 (r));
        return true;
      case DW_LNS_set_file:
        {
          uint64_t index = bt_dwarf_read_uleb128 (r);
          if (r->underflow_reported)
            return false;
          if (index >= h->file_count)
            {
              bt_dwarf_error (r, "invalid file number in line number program",
                              0);
              return false;
            }
          file = h->file_names[index];
          return true;
        }
      case DW_LNS_set_column:
      case DW_LNS_set_isa:
        bt_dwarf_read_uleb128 (r);
        return true;
      case DW_LNS_negate_stmt:
      case DW_LNS_set_basic_block:
      case DW_LNS_set_prologue_end:
      case DW_LNS_set_epilogue_begin:
        return true;
      case DW_LNS_const_add_pc:
        // This advances as special opcode 255 would. For example, with an opcode base of 13 and a
        // line range of 14 it advances by 242 / 14 = 17 operations.
        advance (quotient (255 - h->opcode_base, h->line_range));
        return true;
      case DW_LNS_fixed_advance_pc:
        // This operand is a plain address delta: it is not scaled by the instruction length, and
        // it resets op_index.
        address += bt_dwarf_read_u16 (r);
        op_index = 0;
        return true;
      default:
        {
          // An opcode this machine does not know is skipped by reading as many LEB128 operands as
          // the header lists for it.
          unsigned n = h->standard_opcode_lengths[op - 1];
          for (unsigned i = 0; i < n; ++i)
            bt_dwarf_read_uleb128 (r);
          return true;
        }
      }
  }
};

// Runs every opcode up to the end of the program, appending rows to ROWS. Any failed step or any
// read past the end stops the run with 0.
int
run_program (line_context *ctx, bt_dwarf_reader *r, const bt_line_header *h,
             bt_growbuf *rows)
{
  line_machine m;
  m.ctx = ctx;
  m.r = r;
  m.h = h;
  m.rows = rows;
  // With fewer than two file entries, rows start with an empty file name.
  m.initial_file = h->file_count >= 2 ? h->file_names[1] : "";
  m.reset ();
  // R was limited to this unit's program, so the loop ends at the unit's last byte.
  while (r->left > 0)
    {
      unsigned op = bt_dwarf_read_byte (r);
      if (op >= h->opcode_base)
        {
          // A special opcode: address and line advance together, then a row.
          uint64_t d = op - h->opcode_base;
          m.advance (quotient (d, h->line_range));
          m.add_line (h->line_base
                      + static_cast<int64_t> (remainder (d, h->line_range)));
          if (!m.push ())
            return 0;
          continue;
        }
      // Opcode 0 introduces an extended opcode; the other values below the base are standard
      // opcodes.
      bool ok = op == 0 ? m.extended () : m.standard (op);
      if (!ok || r->underflow_reported)
        return 0;
    }
  return !r->underflow_reported;
}

// Steps 1-3 of reading a unit's lines: the cursor R limited to the unit's
// line program, and the version (with the address size) in HEADER.
bool
open_line_program (line_context *ctx, bt_line_header *header,
                   bt_dwarf_reader *r)
{
  const bt_dwarf_object *object = ctx->object;
  const bt_unit *unit = ctx->unit;
  size_t size = object->sections.size[BT_DEBUG_LINE];
  // The unit's offset must fall inside .debug_line before the cursor is moved there.
  if (unit->line_offset >= size)
    {
      ctx->error_callback (ctx->data, "unit line offset out of range", 0);
      return false;
    }
  bt_dwarf_reader_init (r, ".debug_line", object->sections.data[BT_DEBUG_LINE],
                        size, object->big_endian, ctx->error_callback,
                        ctx->data);
  // The cursor is moved to the unit's program by hand, keeping pos and left in step.
  r->pos += unit->line_offset;
  r->left -= static_cast<size_t> (unit->line_offset);
  int is_dwarf64 = 0;
  // The initial length also decides whether offsets in this program are 4 or 8 bytes.
  uint64_t length = bt_dwarf_read_initial_length (r, &is_dwarf64);
  if (r->underflow_reported)
    return false;
  if (length > r->left)
    {
      bt_dwarf_error (r, "DWARF underflow", 0);
      return false;
    }
  // From here on the cursor cannot read past this unit's program.
  r->left = static_cast<size_t> (length);
  ctx->is_dwarf64 = is_dwarf64;

  header->version = bt_dwarf_read_u16 (r);
  if (r->underflow_reported)
    return false;
  if (header->version < 2 || header->version > 5)
    {
      bt_dwarf_error (r, "unsupported line number version", -1);
      return false;
    }
  // Before version 5 the header has no address size field, so the unit's own address size is used.
  if (header->version < 5)
    {
      header->address_size = unit->address_size;
      return true;
    }
  // Version 5 stores the address size and the segment selector size right after the version.
  header->address_size = bt_dwarf_read_byte (r);
  unsigned seg = bt_dwarf_read_byte (r);
  if (r->underflow_reported)
    return false;
  if (seg != 0)
    {
      bt_dwarf_error (r, "non-zero segment_selector_size not supported", -1);
      return false;
    }
  return true;
}

// Step 4 onwards: the header's fields and tables through a cursor limited
// to the header; the program cursor R skips the whole header.
bool
read_line_header (line_context *ctx, bt_line_header *header, bt_dwarf_reader *r)
{
  // The header length is 4 or 8 bytes, depending on the format found by open_line_program.
  uint64_t header_length = bt_dwarf_read_offset (r, ctx->is_dwarf64);
  if (r->underflow_reported)
    return false;
  // hdr reads the header fields and tables within header_length bytes, while r jumps past them to
  // the first opcode.
  bt_dwarf_reader hdr = *r;
  if (header_length > r->left)
    {
      bt_dwarf_error (r, "DWARF underflow", 0);
      return false;
    }
  hdr.left = static_cast<size_t> (header_length);
  bt_dwarf_advance (r, header_length);

  header->min_instruction_length = bt_dwarf_read_byte (&hdr);
  // Only version 4 and later store this field; earlier versions use one operation per instruction.
  header->max_ops_per_instruction
    = header->version >= 4 ? bt_dwarf_read_byte (&hdr) : 1;
  bt_dwarf_read_byte (&hdr); // default is_stmt
  header->line_base = bt_dwarf_read_sbyte (&hdr);
  header->line_range = bt_dwarf_read_byte (&hdr);
  header->opcode_base = bt_dwarf_read_byte (&hdr);
  // The length table is used in place, within the section: standard opcode n has its operand count
  // at index n - 1.
  header->standard_opcode_lengths = hdr.pos;
  // With an opcode base of 0 there is no length table to skip.
  if (header->opcode_base > 0)
    bt_dwarf_advance (&hdr, header->opcode_base - 1);
  if (hdr.underflow_reported)
    return false;

  if (header->version < 5)
    {
      if (!read_v2_tables (ctx, &hdr, header))
        return false;
    }
  else
    {
      // Version 5 stores the directory table first and then the file table, in the same format.
      if (!read_v5_entry_table (ctx, &hdr, header, &header->dir_count,
                                &header->dir_names)
          || !read_v5_entry_table (ctx, &hdr, header, &header->file_count,
                                   &header->file_names))
        return false;
    }
  return !hdr.underflow_reported;
}

// The rows, terminated, trimmed and sorted; false when memory runs out.
bool
finish_rows (line_context *ctx, bt_growbuf *rows, bt_line_entry **table,
             size_t *count)
{
  // A sentinel row with the largest address is added after the real rows; it is not counted and
  // still follows them after sorting.
  bt_line_entry *end = static_cast<bt_line_entry *> (bt_growbuf_extend (
    ctx->state, sizeof (bt_line_entry), ctx->error_callback, ctx->data, rows));
  if (end == nullptr)
    return false;
  end->row_address = ~static_cast<uintptr_t> (0);
  end->row_file = nullptr;
  end->row_line = 0;
  end->row_seq = 0;
  // Trimming may move the buffer, so the table pointer is taken only after it.
  bt_growbuf_trim (ctx->state, rows, ctx->error_callback, ctx->data);
  // The count leaves out the sentinel row.
  size_t n = rows->used / sizeof (bt_line_entry) - 1;
  bt_sort (rows->bytes, n, sizeof (bt_line_entry), compare_rows);
  *table = static_cast<bt_line_entry *> (rows->bytes);
  *count = n;
  return true;
}

} // namespace

int
bt_push_row (bt_state *state, bt_dwarf_object *object, uintptr_t address,
             const char *file, int line, bt_error_callback error_callback,
             void *data, bt_growbuf *vec)
{
  // Row addresses are made absolute by adding the object's load base.
  uintptr_t addr = address + object->load_base;
  size_t count = vec->used / sizeof (bt_line_entry);
  if (count > 0)
    {
      const bt_line_entry *last
        = static_cast<const bt_line_entry *> (vec->bytes) + count - 1;
      // A row identical to the last one adds nothing and is skipped, but it still counts as
      // pushed.
      if (last->row_address == addr && last->row_file == file
          && last->row_line == line)
        return 1;
    }
  bt_line_entry *e = static_cast<bt_line_entry *> (bt_growbuf_extend (
    state, sizeof (bt_line_entry), error_callback, data, vec));
  if (e == nullptr)
    return 0;
  e->row_address = addr;
  e->row_file = file;
  e->row_line = line;
  // The row's index records push order, which compare_rows uses to break ties.
  e->row_seq = static_cast<int> (count);
  return 1;
}

void
bt_free_line_header (bt_state *state, bt_line_header *header,
                     bt_error_callback error_callback, void *data)
{
  // The sizes given to bt_page_free match the counts alloc_names was called with.
  if (header->dir_names != nullptr)
    bt_page_free (state, header->dir_names,
                  header->dir_count * sizeof (const char *), error_callback,
                  data);
  if (header->file_names != nullptr)
    bt_page_free (state, header->file_names,
                  header->file_count * sizeof (const char *), error_callback,
                  data);
  // Clearing the pointers and counts means a second call frees nothing.
  header->dir_names = nullptr;
  header->file_names = nullptr;
  header->dir_count = 0;
  header->file_count = 0;
}

int
bt_load_line_table (bt_state *state, bt_dwarf_object *object,
                    bt_error_callback error_callback, void *data, bt_unit *unit,
                    bt_line_header *header, bt_line_entry **table,
                    size_t *count)
{
  // The header is zeroed first, so the failure path below frees only the tables that were actually
  // built.
  memset (header, 0, sizeof *header);
  *table = BT_ROWS_FAILED;
  *count = 0;
  // is_dwarf64 starts at 0 and is set once open_line_program reads the initial length.
  line_context ctx = {state, object, unit, 0, error_callback, data};
  bt_growbuf rows;
  memset (&rows, 0, sizeof rows);
  bt_dwarf_reader r;
  // A program that produces no rows fails too, without a message.
  if (open_line_program (&ctx, header, &r)
      && read_line_header (&ctx, header, &r)
      && run_program (&ctx, &r, header, &rows) && rows.used != 0
      && finish_rows (&ctx, &rows, table, count))
    return 1;
  // On every failure the rows and header tables are released, and the table is left marked as
  // failed.
  bt_growbuf_release (state, &rows, error_callback, data);
  bt_free_line_header (state, header, error_callback, data);
  *table = BT_ROWS_FAILED;
  *count = 0;
  return 0;
}
