// Bounded reading of DWARF sections: the cursor that every read goes
// through and its error reports, attribute values of every known form,
// indexed strings and addresses, and the abbreviation tables of units.
#include <cstring>

#include "backtrace/internal.h"

unsigned long bt_dwarf_work;

namespace
{

// Form codes as they appear in abbreviation tables. The GNU extension codes lie far above 0x30, so
// they fall outside the direct index built below and are found by scanning kNumberForms.
enum
{
  DW_FORM_addr = 0x01,
  DW_FORM_block2 = 0x03,
  DW_FORM_block4 = 0x04,
  DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06,
  DW_FORM_data8 = 0x07,
  DW_FORM_string = 0x08,
  DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a,
  DW_FORM_data1 = 0x0b,
  DW_FORM_flag = 0x0c,
  DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e,
  DW_FORM_udata = 0x0f,
  DW_FORM_ref_addr = 0x10,
  DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12,
  DW_FORM_ref4 = 0x13,
  DW_FORM_ref8 = 0x14,
  DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16,
  DW_FORM_sec_offset = 0x17,
  DW_FORM_exprloc = 0x18,
  DW_FORM_flag_present = 0x19,
  DW_FORM_strx = 0x1a,
  DW_FORM_addrx = 0x1b,
  DW_FORM_ref_sup4 = 0x1c,
  DW_FORM_strp_sup = 0x1d,
  DW_FORM_data16 = 0x1e,
  DW_FORM_line_strp = 0x1f,
  DW_FORM_ref_sig8 = 0x20,
  DW_FORM_implicit_const = 0x21,
  DW_FORM_loclistx = 0x22,
  DW_FORM_rnglistx = 0x23,
  DW_FORM_ref_sup8 = 0x24,
  DW_FORM_strx1 = 0x25,
  DW_FORM_strx2 = 0x26,
  DW_FORM_strx3 = 0x27,
  DW_FORM_strx4 = 0x28,
  DW_FORM_addrx1 = 0x29,
  DW_FORM_addrx2 = 0x2a,
  DW_FORM_addrx3 = 0x2b,
  DW_FORM_addrx4 = 0x2c,
  DW_FORM_GNU_addr_index = 0x1f01,
  DW_FORM_GNU_str_index = 0x1f02,
  DW_FORM_GNU_ref_alt = 0x1f20,
  DW_FORM_GNU_strp_alt = 0x1f21
};

// Only the first underflow on a reader is reported. Later reads that run out stay silent. Callers
// test the sticky underflow_reported flag, so a run of reads can be checked once at its end.
void
underflow (bt_dwarf_reader *reader)
{
  if (!reader->underflow_reported)
    {
      bt_dwarf_error (reader, "DWARF underflow", 0);
      reader->underflow_reported = 1;
    }
}

// Checks that COUNT bytes are left; reports an underflow otherwise.
bool
need (bt_dwarf_reader *reader, size_t count)
{
  if (reader->left >= count)
    return true;
  underflow (reader);
  return false;
}

// Assembles COUNT bytes (1 to 8) into one number in the reader's byte order and steps past them.
// On underflow it returns 0 without moving the cursor. Example: the bytes 01 02 read with count 2
// give 0x0102 big-endian and 0x0201 little-endian.
uint64_t
read_fixed (bt_dwarf_reader *reader, size_t count)
{
  if (!need (reader, count))
    return 0;
  const unsigned char *p = reader->pos;
  uint64_t v = 0;
  if (reader->big_endian)
    {
      for (size_t i = 0; i < count; ++i)
        v = (v << 8) | p[i];
    }
  else
    {
      // In little-endian data the last byte is the most significant, so the loop shifts the bytes
      // in from the end back to the start.
      for (size_t i = count; i > 0; --i)
        v = (v << 8) | p[i - 1];
    }
  reader->pos += count;
  reader->left -= count;
  return v;
}

} // namespace

void
bt_dwarf_reader_init (bt_dwarf_reader *reader, const char *name,
                      const unsigned char *start, size_t size, int big_endian,
                      bt_error_callback error_callback, void *data)
{
  reader->name = name;
  reader->start = start;
  reader->pos = start;
  // A null section is treated as empty, so any read from it underflows instead of touching the
  // null pointer.
  reader->left = start != nullptr ? size : 0;
  reader->big_endian = big_endian;
  reader->error_callback = error_callback;
  reader->data = data;
  reader->underflow_reported = 0;
}

namespace
{

// Appends TEXT to BUF (of SIZE bytes, kept NUL-terminated) at *POS.
void
append_text (char *buf, size_t size, size_t *pos, const char *text)
{
  // Stops one byte short of SIZE so the terminator always fits; text that does not fit is dropped
  // without notice. *POS must be below SIZE on entry.
  while (*text != '\0' && *pos + 1 < size)
    buf[(*pos)++] = *text++;
  buf[*pos] = '\0';
}

} // namespace

// "MSG in SECTION at OFFSET", formatted without the C library's stdio so
// that nothing here touches the process heap.
void
bt_dwarf_error (bt_dwarf_reader *reader, const char *msg, int errnum)
{
  char buf[200];
  size_t pos = 0;
  append_text (buf, sizeof buf, &pos, msg);
  append_text (buf, sizeof buf, &pos, " in ");
  append_text (buf, sizeof buf, &pos, reader->name);
  append_text (buf, sizeof buf, &pos, " at ");
  // The reported offset is where the cursor stands. A fixed-width read that underflowed does not
  // move, so the offset is then the start of the value that did not fit.
  int offset = static_cast<int> (reader->pos - reader->start);
  char digits[16];
  int n = 0;
  // The magnitude is taken in unsigned arithmetic, so negating the most negative int cannot
  // overflow.
  unsigned v = offset < 0 ? 0u - static_cast<unsigned> (offset)
                          : static_cast<unsigned> (offset);
  // A do-while loop, so an offset of 0 still yields the digit "0". Digits come out least
  // significant first and are reversed into NUMBER below.
  do
    {
      digits[n++] = static_cast<char> ('0' + v % 10);
      v /= 10;
    }
  while (v != 0);
  if (offset < 0)
    digits[n++] = '-';
  // At most ten digits plus a sign and a NUL, so 16 bytes are enough.
  char number[16];
  for (int i = 0; i < n; ++i)
    number[i] = digits[n - 1 - i];
  number[n] = '\0';
  append_text (buf, sizeof buf, &pos, number);
  reader->error_callback (reader->data, buf, errnum);
}

uint8_t
bt_dwarf_read_byte (bt_dwarf_reader *reader)
{
  return static_cast<uint8_t> (read_fixed (reader, 1));
}
int8_t
bt_dwarf_read_sbyte (bt_dwarf_reader *reader)
{
  return static_cast<int8_t> (read_fixed (reader, 1));
}
uint16_t
bt_dwarf_read_u16 (bt_dwarf_reader *reader)
{
  return static_cast<uint16_t> (read_fixed (reader, 2));
}
uint32_t
bt_dwarf_read_u24 (bt_dwarf_reader *reader)
{
  return static_cast<uint32_t> (read_fixed (reader, 3));
}
uint32_t
bt_dwarf_read_u32 (bt_dwarf_reader *reader)
{
  return static_cast<uint32_t> (read_fixed (reader, 4));
}
uint64_t
bt_dwarf_read_u64 (bt_dwarf_reader *reader)
{
  return read_fixed (reader, 8);
}

// Only sizes 1, 2, 4 and 8 are read. Any other size is reported and yields 0, and it leaves both
// the cursor and underflow_reported unchanged.
uint64_t
bt_dwarf_read_addr (bt_dwarf_reader *reader, int size)
{
  switch (size)
    {
    case 1:
    case 2:
    case 4:
    case 8:
      return read_fixed (reader, static_cast<size_t> (size));
    default:
      bt_dwarf_error (reader, "unrecognized address size", 0);
      return 0;
    }
}

uint64_t
bt_dwarf_read_offset (bt_dwarf_reader *reader, int is_dwarf64)
{
  // Section offsets are 4 bytes wide, or 8 bytes in 64-bit DWARF.
  return is_dwarf64 ? read_fixed (reader, 8) : read_fixed (reader, 4);
}

// A 32-bit length of 0xffffffff marks 64-bit DWARF, and the real length follows in 8 bytes. Every
// other value is returned as it stands. If the first read underflows, the result is 0 and
// *IS_DWARF64 is set to 0.
uint64_t
bt_dwarf_read_initial_length (bt_dwarf_reader *reader, int *is_dwarf64)
{
  uint64_t len = read_fixed (reader, 4);
  if (len == 0xffffffff)
    {
      *is_dwarf64 = 1;
      return read_fixed (reader, 8);
    }
  *is_dwarf64 = 0;
  return len;
}

namespace
{

// Decodes LEB128, where each byte carries 7 bits, the low group comes first, and every byte except
// the last has its high bit set. Example: the bytes e5 8e 26 give 0x65 | 0x0e<<7 | 0x26<<14 =
// 624485. Bytes beyond the tenth are still consumed, so the cursor ends after the whole number,
// but they add no bits and are reported once.
uint64_t
read_leb128 (bt_dwarf_reader *reader, bool is_signed)
{
  uint64_t value = 0;
  unsigned shift = 0;
  size_t count = 0;
  bool overflow_reported = false;
  unsigned char byte;
  do
    {
      if (!need (reader, 1))
        return 0;
      byte = *reader->pos++;
      --reader->left;
      ++count;
      if (count <= 10)
        {
          // Ten bytes reach shift 63, so this guard only matters for the tenth byte, whose bits
          // above bit 63 are dropped.
          if (shift < 64)
            value |= static_cast<uint64_t> (byte & 0x7f) << shift;
          shift += 7;
        }
      else if (!overflow_reported)
        {
          bt_dwarf_error (reader,
                          is_signed ? "signed LEB128 overflows uint64_t"
                                    : "LEB128 overflows uint64_t",
                          0);
          overflow_reported = true;
        }
    }
  while (byte & 0x80);
  // Bit 6 of the last byte is the sign. When it is set, every bit from SHIFT up is filled with
  // ones. Example: the single byte 7f leaves shift at 7, and filling bits 7 to 63 gives -1. At
  // shift 64 or more all bits are already defined.
  if (is_signed && shift < 64 && (byte & 0x40))
    value |= ~static_cast<uint64_t> (0) << shift;
  return value;
}

} // namespace

uint64_t
bt_dwarf_read_uleb128 (bt_dwarf_reader *reader)
{
  return read_leb128 (reader, false);
}

int64_t
bt_dwarf_read_sleb128 (bt_dwarf_reader *reader)
{
  return static_cast<int64_t> (read_leb128 (reader, true));
}

// Returns a pointer into the section data itself. The NUL must lie within the bytes left;
// otherwise the read underflows, returns null and does not move. On success the cursor ends just
// past the NUL.
const char *
bt_dwarf_read_string (bt_dwarf_reader *reader)
{
  const void *nul
    = reader->left != 0 ? memchr (reader->pos, '\0', reader->left) : nullptr;
  if (nul == nullptr)
    {
      underflow (reader);
      return nullptr;
    }
  const char *text = reinterpret_cast<const char *> (reader->pos);
  size_t len = static_cast<size_t> (static_cast<const unsigned char *> (nul)
                                    - reader->pos)
               + 1;
  reader->pos += len;
  reader->left -= len;
  return text;
}

// COUNT is compared in 64 bits before it is narrowed, so a huge block length from the data fails
// here instead of wrapping.
int
bt_dwarf_advance (bt_dwarf_reader *reader, uint64_t count)
{
  if (count > reader->left)
    {
      underflow (reader);
      return 0;
    }
  reader->pos += count;
  reader->left -= static_cast<size_t> (count);
  return 1;
}

// Yields text at OFFSET only when a NUL ends it inside the section. A null section, an offset at
// or past the end, or a missing terminator each give null. Nothing is reported here; callers
// choose the message.
const char *
bt_section_text (const unsigned char *section, size_t size, uint64_t offset)
{
  if (section == nullptr || offset >= size)
    return nullptr;
  if (memchr (section + offset, '\0', size - static_cast<size_t> (offset))
      == nullptr)
    return nullptr;
  return reinterpret_cast<const char *> (section + offset);
}

namespace
{

// How the value of a form that holds one number is read.
enum number_width
{
  kUleb = 0,     // unsigned LEB128
  kSleb = -1,    // signed LEB128
  kOffset = -2,  // 4 bytes, or 8 in 64-bit DWARF
  kAddress = -3, // the unit's address size
  kRefAddr = -4  // an address in version 2, an offset later
};

// One row of the table: the form, the kind of value it yields, and the number of bytes read or one
// of the number_width codes.
struct number_form
{
  uint64_t form;
  bt_attr_kind kind;
  int width; // bytes, or one of number_width
};

// Every form whose value is a single number. DW_FORM_flag is read like data1, and the two GNU
// index forms are read as unsigned LEB128 with kind BT_ATTR_SECTION_OFFSET. No row may use
// BT_ATTR_NONE, because the index below uses that kind to mark an empty slot.
constexpr number_form kNumberForms[] = {
  {DW_FORM_addr, BT_ATTR_ADDRESS, kAddress},
  {DW_FORM_data1, BT_ATTR_UCONST, 1},
  {DW_FORM_flag, BT_ATTR_UCONST, 1},
  {DW_FORM_data2, BT_ATTR_UCONST, 2},
  {DW_FORM_data4, BT_ATTR_UCONST, 4},
  {DW_FORM_data8, BT_ATTR_UCONST, 8},
  {DW_FORM_udata, BT_ATTR_UCONST, kUleb},
  {DW_FORM_sdata, BT_ATTR_SCONST, kSleb},
  {DW_FORM_strx, BT_ATTR_STRING_INDEX, kUleb},
  {DW_FORM_strx1, BT_ATTR_STRING_INDEX, 1},
  {DW_FORM_strx2, BT_ATTR_STRING_INDEX, 2},
  {DW_FORM_strx3, BT_ATTR_STRING_INDEX, 3},
  {DW_FORM_strx4, BT_ATTR_STRING_INDEX, 4},
  {DW_FORM_addrx, BT_ATTR_ADDRESS_INDEX, kUleb},
  {DW_FORM_addrx1, BT_ATTR_ADDRESS_INDEX, 1},
  {DW_FORM_addrx2, BT_ATTR_ADDRESS_INDEX, 2},
  {DW_FORM_addrx3, BT_ATTR_ADDRESS_INDEX, 3},
  {DW_FORM_addrx4, BT_ATTR_ADDRESS_INDEX, 4},
  {DW_FORM_ref1, BT_ATTR_REF_UNIT, 1},
  {DW_FORM_ref2, BT_ATTR_REF_UNIT, 2},
  {DW_FORM_ref4, BT_ATTR_REF_UNIT, 4},
  {DW_FORM_ref8, BT_ATTR_REF_UNIT, 8},
  {DW_FORM_ref_udata, BT_ATTR_REF_UNIT, kUleb},
  {DW_FORM_ref_addr, BT_ATTR_REF_INFO, kRefAddr},
  {DW_FORM_sec_offset, BT_ATTR_SECTION_OFFSET, kOffset},
  {DW_FORM_ref_sup4, BT_ATTR_SECTION_OFFSET, 4},
  {DW_FORM_ref_sup8, BT_ATTR_SECTION_OFFSET, 8},
  {DW_FORM_loclistx, BT_ATTR_SECTION_OFFSET, kUleb},
  {DW_FORM_GNU_addr_index, BT_ATTR_SECTION_OFFSET, kUleb},
  {DW_FORM_GNU_str_index, BT_ATTR_SECTION_OFFSET, kUleb},
  {DW_FORM_rnglistx, BT_ATTR_RNGLIST_INDEX, kUleb},
  {DW_FORM_ref_sig8, BT_ATTR_TYPE_SIGNATURE, 8},
};

// The table above indexed by form, for the forms of DWARF 5 itself.
struct number_form_index
{
  // 0x30 covers every DWARF 5 form code, the highest being 0x2c, so these are looked up directly
  // by code.
  static const uint64_t kSize = 0x30;
  number_form by_form[kSize];
  // Built at compile time. Codes without a row get BT_ATTR_NONE; rows for codes above kSize are
  // left for the linear scan in find_number_form.
  constexpr number_form_index () : by_form ()
  {
    for (uint64_t i = 0; i < kSize; ++i)
      by_form[i] = {i, BT_ATTR_NONE, 0};
    for (const number_form &f : kNumberForms)
      if (f.form < kSize)
        by_form[f.form] = f;
  }
};
constexpr number_form_index kNumberFormIndex;

// The entry of a form that holds one number, or null.
const number_form *
find_number_form (uint64_t form)
{
  if (form < number_form_index::kSize)
    {
      const number_form &f = kNumberFormIndex.by_form[form];
      return f.kind != BT_ATTR_NONE ? &f : nullptr;
    }
  // Only the GNU codes reach this scan, so it stays short.
  for (const number_form &f : kNumberForms)
    if (f.form == form)
      return &f;
  return nullptr;
}

// Sets the kind first, then reads the number as the width says. Positive widths are byte counts
// passed to read_fixed. The result is 1 unless the reader has underflowed at any time, including
// before this call, since the flag is sticky.
int
decode_number (const number_form &f, bt_dwarf_reader *reader, int is_dwarf64,
               int version, int address_size, bt_attr_value *value)
{
  value->kind = f.kind;
  switch (f.width)
    {
    case kUleb:
      value->u.uint = bt_dwarf_read_uleb128 (reader);
      break;
    case kSleb:
      value->u.sint = bt_dwarf_read_sleb128 (reader);
      break;
    case kOffset:
      value->u.uint = bt_dwarf_read_offset (reader, is_dwarf64);
      break;
    case kAddress:
      value->u.uint = bt_dwarf_read_addr (reader, address_size);
      break;
    case kRefAddr:
      // In version 2 a reference address is address-sized; later versions use an offset-sized
      // value.
      value->u.uint = version == 2 ? bt_dwarf_read_addr (reader, address_size)
                                   : bt_dwarf_read_offset (reader, is_dwarf64);
      break;
    default:
      value->u.uint = read_fixed (reader, static_cast<size_t> (f.width));
      break;
    }
  return !reader->underflow_reported;
}

// Forms whose data is skipped: blocks, expressions and 16-byte constants.
// Returns -1 for any other form.
int
skip_block_form (uint64_t form, bt_dwarf_reader *reader, bt_attr_value *value)
{
  // Reads the length prefix in its own width, then skips that many bytes, so the cursor lands on
  // the next attribute. DW_FORM_data16 needs no prefix and skips a fixed 16 bytes.
  uint64_t length;
  switch (form)
    {
    case DW_FORM_block2:
      length = bt_dwarf_read_u16 (reader);
      break;
    case DW_FORM_block4:
      length = bt_dwarf_read_u32 (reader);
      break;
    case DW_FORM_block:
      length = bt_dwarf_read_uleb128 (reader);
      break;
    case DW_FORM_block1:
      length = bt_dwarf_read_byte (reader);
      break;
    case DW_FORM_data16:
      length = 16;
      break;
    case DW_FORM_exprloc:
      value->kind = BT_ATTR_EXPRESSION;
      // An expression is skipped like a block but marked BT_ATTR_EXPRESSION, so callers can tell
      // the two kinds apart.
      return bt_dwarf_advance (reader, bt_dwarf_read_uleb128 (reader));
    default:
      return -1;
    }
  value->kind = BT_ATTR_BLOCK;
  return bt_dwarf_advance (reader, length);
}

// Strings in place or in a string section, and references into the
// alternate file.  Returns -1 for any other form.
int
decode_text_form (uint64_t form, bt_dwarf_reader *reader, int is_dwarf64,
                  const bt_dwarf_sections *sections, const bt_dwarf_object *alt,
                  bt_attr_value *value)
{
  // A string stored in place is returned as a pointer into the section being read. A missing
  // terminator makes this return 0.
  if (form == DW_FORM_string)
    {
      value->kind = BT_ATTR_STRING;
      value->u.string = bt_dwarf_read_string (reader);
      return value->u.string != nullptr;
    }
  if (form != DW_FORM_strp && form != DW_FORM_line_strp
      && form != DW_FORM_strp_sup && form != DW_FORM_GNU_strp_alt
      && form != DW_FORM_GNU_ref_alt)
    return -1;
  // Every other form handled here carries an offset 4 or 8 bytes wide.
  uint64_t offset = bt_dwarf_read_offset (reader, is_dwarf64);
  if (reader->underflow_reported)
    return 0;
  // Without an alternate object the value stays BT_ATTR_NONE. Decoding still succeeds, so the
  // DIE's remaining attributes are read.
  if (form == DW_FORM_GNU_ref_alt)
    {
      if (alt != nullptr)
        {
          value->kind = BT_ATTR_REF_ALT_INFO;
          value->u.uint = offset;
        }
      return 1;
    }
  const char *text;
  const char *problem;
  // DW_FORM_strp and DW_FORM_line_strp resolve in this object's own sections. The supplementary
  // and GNU alternate forms resolve in the alternate object's .debug_str.
  if (form == DW_FORM_strp || form == DW_FORM_line_strp)
    {
      int which = form == DW_FORM_strp ? BT_DEBUG_STR : BT_DEBUG_LINE_STR;
      text = bt_section_text (sections->data[which], sections->size[which],
                              offset);
      problem = form == DW_FORM_strp ? "DW_FORM_strp out of range"
                                     : "DW_FORM_line_strp out of range";
    }
  else
    {
      if (alt == nullptr)
        return 1; // no alternate file: no text
      text = bt_section_text (alt->sections.data[BT_DEBUG_STR],
                              alt->sections.size[BT_DEBUG_STR], offset);
      problem = "DW_FORM_strp_sup out of range";
    }
  // An offset with no terminated text is reported at the cursor, which now stands just after the
  // offset.
  if (text == nullptr)
    {
      bt_dwarf_error (reader, problem, 0);
      return 0;
    }
  value->kind = BT_ATTR_STRING;
  value->u.string = text;
  return 1;
}

} // namespace

// Decodes one value of FORM and leaves the cursor after it. The number table is tried first, then
// blocks, then text; each helper returns -1 for a form it does not handle. Returns 1 on success
// and 0 after a report. IMPLICIT_VALUE is used only by DW_FORM_implicit_const.
int
bt_dwarf_decode_form (uint64_t form, int64_t implicit_value,
                      bt_dwarf_reader *reader, int is_dwarf64, int version,
                      int address_size, const bt_dwarf_sections *sections,
                      const bt_dwarf_object *alt, bt_attr_value *value)
{
  // DW_FORM_indirect names the real form in the data; it is followed in a
  // loop, which always consumes input, so it cannot recurse.
  bool indirect = false;
  for (;;)
    {
      // Cleared on every round, so a form that succeeds without a value, or a failure, leaves kind
      // NONE and 0 rather than data from an earlier indirect step.
      value->kind = BT_ATTR_NONE;
      value->u.uint = 0;
      if (const number_form *f = find_number_form (form))
        return decode_number (*f, reader, is_dwarf64, version, address_size,
                              value);
      int r = skip_block_form (form, reader, value);
      if (r < 0)
        r = decode_text_form (form, reader, is_dwarf64, sections, alt, value);
      if (r >= 0)
        return r;
      switch (form)
        {
        case DW_FORM_flag_present:
          value->kind = BT_ATTR_UCONST;
          value->u.uint = 1;
          return 1;
        case DW_FORM_implicit_const:
          // That constant lives only in the abbreviation, so reaching it through data that names
          // the form is rejected; implicit_value was also cleared below.
          if (indirect)
            {
              bt_dwarf_error (reader,
                              "DW_FORM_indirect to DW_FORM_implicit_const", 0);
              return 0;
            }
          value->kind = BT_ATTR_UCONST;
          value->u.uint = static_cast<uint64_t> (implicit_value);
          return 1;
        case DW_FORM_indirect:
          // Each round reads at least one byte, so a chain of indirect forms ends when the data
          // runs out.
          form = bt_dwarf_read_uleb128 (reader);
          if (reader->underflow_reported)
            return 0;
          implicit_value = 0;
          indirect = true;
          continue;
        default:
          bt_dwarf_error (reader, "unrecognized DWARF form", -1);
          return 0;
        }
    }
}

// Turns a name value into text. A string passes straight through, and a string index is looked up
// in .debug_str_offsets at STR_OFFSETS_BASE. Any other kind, including NONE, leaves *TEXT
// untouched and still succeeds. Returns 0 after reporting through ERROR_CALLBACK.
int
bt_dwarf_text_of (const bt_dwarf_sections *sections, int is_dwarf64,
                  int big_endian, uint64_t str_offsets_base,
                  const bt_attr_value *value, bt_error_callback error_callback,
                  void *data, const char **text)
{
  if (value->kind == BT_ATTR_STRING)
    {
      *text = value->u.string;
      return 1;
    }
  if (value->kind != BT_ATTR_STRING_INDEX)
    return 1;
  uint64_t width = is_dwarf64 ? 8 : 4;
  uint64_t size = sections->size[BT_DEBUG_STR_OFFSETS];
  uint64_t offset;
  // The checks are ordered so nothing overflows: first the product and sum, then the offset, then
  // the width against the rest. Example: width 4, base 8, index 3 gives offset 20, which needs a
  // section of at least 24 bytes.
  if (value->u.uint > (UINT64_MAX - str_offsets_base) / width
      || (offset = str_offsets_base + value->u.uint * width) > size
      || width > size - offset)
    {
      error_callback (data, "DW_FORM_strx value out of range", 0);
      return 0;
    }
  bt_dwarf_reader reader;
  // The cursor spans the whole section, so any report gives a section offset. It is moved straight
  // to OFFSET because the check above has already shown that the entry fits.
  bt_dwarf_reader_init (
    &reader, ".debug_str_offsets", sections->data[BT_DEBUG_STR_OFFSETS],
    static_cast<size_t> (size), big_endian, error_callback, data);
  reader.pos += offset;
  reader.left -= static_cast<size_t> (offset);
  uint64_t str_offset = bt_dwarf_read_offset (&reader, is_dwarf64);
  const char *s = bt_section_text (sections->data[BT_DEBUG_STR],
                                   sections->size[BT_DEBUG_STR], str_offset);
  if (s == nullptr)
    {
      // Reported at the cursor, which now stands just after the offset entry that was read.
      bt_dwarf_error (&reader, "DW_FORM_strx offset out of range", 0);
      return 0;
    }
  *text = s;
  return 1;
}

// Reads entry INDEX of .debug_addr, counting from ADDR_BASE in entries ADDRESS_SIZE bytes wide. A
// size of zero or less fails the range check. Example: size 8, base 8, index 2 gives offset 24,
// which needs a section of at least 32 bytes.
int
bt_dwarf_indexed_address (const bt_dwarf_sections *sections, uint64_t addr_base,
                          int address_size, int big_endian, uint64_t index,
                          bt_error_callback error_callback, void *data,
                          uint64_t *address)
{
  uint64_t size = sections->size[BT_DEBUG_ADDR];
  uint64_t width = address_size > 0 ? static_cast<uint64_t> (address_size) : 0;
  uint64_t offset;
  if (width == 0 || index > (UINT64_MAX - addr_base) / width
      || (offset = addr_base + index * width) > size || width > size - offset)
    {
      error_callback (data, "DW_FORM_addrx value out of range", 0);
      return 0;
    }
  bt_dwarf_reader reader;
  bt_dwarf_reader_init (&reader, ".debug_addr", sections->data[BT_DEBUG_ADDR],
                        static_cast<size_t> (size), big_endian, error_callback,
                        data);
  reader.pos += offset;
  reader.left -= static_cast<size_t> (offset);
  *address = bt_dwarf_read_addr (&reader, address_size);
  return !reader.underflow_reported;
}

namespace
{

// Compares rather than subtracts, because the difference of two 64-bit codes does not fit in an
// int.
int
compare_abbrevs (const void *a, const void *b)
{
  const bt_abbrev *x = static_cast<const bt_abbrev *> (a);
  const bt_abbrev *y = static_cast<const bt_abbrev *> (b);
  return x->code < y->code ? -1 : x->code > y->code ? 1 : 0;
}

// Skips or reads the attribute pairs of one abbreviation; returns the
// number of pairs, or -1 after an underflow.
long
read_attr_specs (bt_dwarf_reader *reader, bt_attr_spec *out)
{
  long count = 0;
  for (;;)
    {
      uint64_t name = bt_dwarf_read_uleb128 (reader);
      uint64_t form = bt_dwarf_read_uleb128 (reader);
      if (reader->underflow_reported)
        return -1;
      if (name == 0)
        return count;
      int64_t implicit_value = 0;
      if (form == DW_FORM_implicit_const)
        {
          implicit_value = bt_dwarf_read_sleb128 (reader);
          if (reader->underflow_reported)
            return -1;
        }
      if (out != nullptr)
        {
          out[count].attribute = name;
          out[count].form = form;
          out[count].implicit_value = implicit_value;
        }
      ++count;
    }
}

} // namespace

// Frees each spec array with the size it was allocated with, then the entry array. It then empties
// the table, so a second call does nothing. Entries whose spec array is null are skipped.
void
bt_dwarf_drop_abbrevs (bt_state *state, bt_abbrev_table *table,
                       bt_error_callback error_callback, void *data)
{
  if (table->entries != nullptr)
    {
      for (size_t i = 0; i < table->count; ++i)
        if (table->entries[i].attr_specs != nullptr)
          bt_page_free (state, table->entries[i].attr_specs,
                        table->entries[i].attr_count * sizeof (bt_attr_spec),
                        error_callback, data);
      bt_page_free (state, table->entries, table->count * sizeof (bt_abbrev),
                    error_callback, data);
    }
  table->count = 0;
  table->entries = nullptr;
}

// Makes two passes over the same bytes: the first counts entries so one array can be allocated,
// the second fills it. *SPAN receives the table's size, including its terminating zero code. A
// table whose first code is 0 gives success with an empty table. On failure the table is left
// empty.
int
bt_dwarf_load_abbrevs (bt_state *state, uint64_t offset,
                       const unsigned char *abbrev_data, size_t abbrev_size,
                       int big_endian, bt_error_callback error_callback,
                       void *data, bt_abbrev_table *table, size_t *span)
{
  table->count = 0;
  table->entries = nullptr;
  // Checked before the cursor is moved, so it stays inside the section.
  if (offset >= abbrev_size)
    {
      error_callback (data, "abbrev offset out of range", 0);
      return 0;
    }
  bt_dwarf_reader start;
  bt_dwarf_reader_init (&start, ".debug_abbrev", abbrev_data, abbrev_size,
                        big_endian, error_callback, data);
  start.pos += offset;
  start.left -= static_cast<size_t> (offset);

  // First pass: count.
  bt_dwarf_reader reader = start;
  size_t count = 0;
  for (;;)
    {
      uint64_t code = bt_dwarf_read_uleb128 (&reader);
      if (reader.underflow_reported)
        return 0;
      if (code == 0)
        break;
      // The tag and the children byte are skipped while counting.
      bt_dwarf_read_uleb128 (&reader);
      bt_dwarf_read_byte (&reader);
      if (read_attr_specs (&reader, nullptr) < 0)
        return 0;
      bt_count_work ();
      ++count;
    }
  if (span != nullptr)
    *span = static_cast<size_t> (reader.pos - start.pos);
  if (count == 0)
    return 1;

  bt_abbrev *entries = static_cast<bt_abbrev *> (
    bt_page_alloc (state, count * sizeof (bt_abbrev), error_callback, data));
  if (entries == nullptr)
    return 0;
  // Zeroing leaves attr_specs null and attr_count 0 in entries not filled yet, so
  // bt_dwarf_drop_abbrevs frees only what was allocated if filling stops partway.
  memset (entries, 0, count * sizeof (bt_abbrev));
  table->entries = entries;
  table->count = count;

  // Second pass: fill.
  reader = start;
  for (size_t i = 0; i < count; ++i)
    {
      bt_abbrev *a = &entries[i];
      a->code = bt_dwarf_read_uleb128 (&reader);
      a->tag = bt_dwarf_read_uleb128 (&reader);
      a->has_children = bt_dwarf_read_byte (&reader) != 0;
      // This entry's pairs are counted on a copy of the cursor so exactly N specs can be
      // allocated. The real cursor then reads them again below; that read is not checked because
      // the copy already passed over the same bytes.
      bt_dwarf_reader probe = reader;
      long n = read_attr_specs (&probe, nullptr);
      if (n < 0)
        {
          bt_dwarf_drop_abbrevs (state, table, error_callback, data);
          return 0;
        }
      if (n > 0)
        {
          a->attr_specs = static_cast<bt_attr_spec *> (bt_page_alloc (
            state, static_cast<size_t> (n) * sizeof (bt_attr_spec),
            error_callback, data));
          if (a->attr_specs == nullptr)
            {
              bt_dwarf_drop_abbrevs (state, table, error_callback, data);
              return 0;
            }
          a->attr_count = static_cast<size_t> (n);
        }
      read_attr_specs (&reader, a->attr_specs);
    }
  // Sorted by code so that bt_dwarf_find_abbrev can fall back to a binary search.
  bt_sort (entries, count, sizeof (bt_abbrev), compare_abbrevs);
  return 1;
}

// Entry CODE-1 is tried first, which hits whenever the codes run densely from 1. Otherwise a
// binary search runs. Example: for codes 1, 2 and 5, code 2 hits directly, while 5 exceeds the
// count of 3 and is found at index 2. An unknown code is reported and gives null.
const bt_abbrev *
bt_dwarf_find_abbrev (const bt_abbrev_table *table, uint64_t code,
                      bt_error_callback error_callback, void *data)
{
  if (code >= 1 && code <= table->count
      && table->entries[code - 1].code == code)
    return &table->entries[code - 1];
  size_t lo = 0, hi = table->count;
  while (lo < hi)
    {
      // Computes the midpoint without summing lo and hi, so the sum cannot overflow.
      size_t mid = lo + (hi - lo) / 2;
      if (table->entries[mid].code < code)
        lo = mid + 1;
      else if (table->entries[mid].code > code)
        hi = mid;
      else
        return &table->entries[mid];
    }
  error_callback (data, "invalid abbreviation code", 0);
  return nullptr;
}
