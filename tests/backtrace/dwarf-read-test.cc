// Tests of the DWARF readers on hand-made sections: the bounded cursor and
// its messages, forms and abbreviations, units and ranges, line programs,
// functions with inlined calls, and the error texts of malformed units.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "elf-image.h"

namespace
{

using List = std::vector<std::pair<std::string, int>>;
using Frames = std::vector<std::string>;

// Little-endian byte emitter (the hosts these tests run on).
struct Dw
{
  // Bytes emitted so far, in call order; each test hands this vector to a reader or splices it
  // into a section.
  Bytes b;
  Dw &
  u8 (uint64_t v)
  {
    // Keeps only the low eight bits of V, so the wider writers can pass shifted values without
    // masking them first.
    b.push_back (static_cast<unsigned char> (v));
    return *this;
  }
  Dw &
  u16 (uint64_t v)
  {
    // Low byte first, then high byte: u16 (0x0201) emits 01 02, which is how a little-endian DWARF
    // reader expects it.
    return u8 (v).u8 (v >> 8);
  }
  Dw &
  u32 (uint64_t v)
  {
    // Built from two u16 halves, low half first, so the whole 32-bit value lands little-endian.
    return u16 (v).u16 (v >> 16);
  }
  Dw &
  u64 (uint64_t v)
  {
    // Built from two u32 halves, low half first; together with u16 and u32 this emits all eight
    // bytes little-endian.
    return u32 (v).u32 (v >> 32);
  }
  Dw &
  uleb (uint64_t v)
  {
    // Emits seven bits per byte, lowest group first, with bit 7 set on every byte except the last.
    // Zero still produces one 0x00 byte. Example: 300 is 0b1_0010_1100, so the bytes are 0xac then
    // 0x02.
    do
      {
        unsigned char byte = v & 0x7f;
        v >>= 7;
        u8 (byte | (v != 0 ? 0x80 : 0));
      }
    while (v != 0);
    return *this;
  }
  Dw &
  sleb (int64_t v)
  {
    // Signed LEB128 stops once the bits still to write are all copies of the sign and bit 6 of the
    // last byte carries that sign. It relies on >> of a negative int64_t shifting in ones.
    bool more = true;
    while (more)
      {
        unsigned char byte = v & 0x7f;
        v >>= 7;
        // Example: -3 gives byte 0x7d and v becomes -1 with bit 6 set, so one byte is enough. 64
        // gives byte 0x40 and v becomes 0, but bit 6 would read back as negative, so a second byte
        // 0x00 follows (0xc0 0x00).
        more = !((v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40)));
        u8 (byte | (more ? 0x80 : 0));
      }
    return *this;
  }
  Dw &
  str (const std::string &s)
  {
    b.insert (b.end (), s.begin (), s.end ());
    // The terminating zero is part of the string, so "first" takes six bytes and the next string
    // starts right after it.
    return u8 (0);
  }
  Dw &
  bytes (const Bytes &x)
  {
    b.insert (b.end (), x.begin (), x.end ());
    return *this;
  }
  size_t
  size () const
  {
    return b.size ();
  }
};

// Builds a reader over BYTES that reports through ErrorLog::record into LOG, naming NAME in its
// messages. The reader points into BYTES, so the vector must stay alive and unmodified while the
// reader is used.
bt_dwarf_reader
reader_over (const Bytes &bytes, ErrorLog *log,
             const char *name = ".debug_info")
{
  bt_dwarf_reader r;
  bt_dwarf_reader_init (&r, name, bytes.data (), bytes.size (), 0,
                        ErrorLog::record, log);
  return r;
}

// Ten bytes of 0x81 each carry a continuation bit, and the eleventh byte would add bits from 70
// upwards. Both the unsigned and the signed reader must report the overflow at offset 11, which is
// the end of the eleven bytes.
TEST (BacktraceDwarfRead, Leb128Overflow)
{
  Dw d;
  for (int i = 0; i < 10; ++i)
    d.u8 (0x81);
  d.u8 (0x01); // eleventh byte
  ErrorLog log;
  bt_dwarf_reader r = reader_over (d.b, &log);
  // Each of the first ten bytes adds its low bit at shift 7*i, so bits 0, 7, …, 63 are set; the
  // eleventh byte's contribution does not fit and is dropped.
  uint64_t expected = 0;
  for (int i = 0; i < 10; ++i)
    expected |= static_cast<uint64_t> (1) << (7 * i);
  EXPECT_EQ (bt_dwarf_read_uleb128 (&r), expected);
  EXPECT_EQ (log.list,
             (List{{"LEB128 overflows uint64_t in .debug_info at 11", 0}}));
  // A fresh reader over the same bytes, so the signed read starts at offset 0 and its message is
  // logged separately.
  ErrorLog slog;
  bt_dwarf_reader s = reader_over (d.b, &slog);
  bt_dwarf_read_sleb128 (&s);
  EXPECT_EQ (
    slog.list,
    (List{{"signed LEB128 overflows uint64_t in .debug_info at 11", 0}}));
}

// Round-trips each value through sleb and then through uleb of the same bit pattern in one buffer.
// The reads must consume exactly the bytes written (left ends at 0) and log nothing, including the
// ten-byte encodings of INT64_MIN and INT64_MAX.
TEST (BacktraceDwarfRead, Leb128Values)
{
  struct Case
  {
    int64_t value;
  } cases[] = {{0},   {1},   {63},        {64},        {-1},
               {-64}, {-65}, {INT64_MIN}, {INT64_MAX}, {300}};
  for (const Case &c : cases)
    {
      Dw d;
      d.sleb (c.value).uleb (static_cast<uint64_t> (c.value));
      ErrorLog log;
      bt_dwarf_reader r = reader_over (d.b, &log);
      EXPECT_EQ (bt_dwarf_read_sleb128 (&r), c.value);
      EXPECT_EQ (bt_dwarf_read_uleb128 (&r), static_cast<uint64_t> (c.value));
      EXPECT_EQ (r.left, 0u);
      EXPECT_TRUE (log.list.empty ());
    }
}

// Three bytes are too few for u32 and u64, so both reads fail and return 0. A u16 then still reads
// the first two bytes as 0x0201. The last byte is not followed by a zero, so the string read fails
// too. Only the first failure is logged, at offset 0, because the failed reads leave the position
// where it was.
TEST (BacktraceDwarfRead, UnderflowReportedOnce)
{
  Dw d;
  d.u8 (1).u8 (2).u8 (3);
  ErrorLog log;
  bt_dwarf_reader r = reader_over (d.b, &log);
  EXPECT_EQ (bt_dwarf_read_u32 (&r), 0u);
  EXPECT_EQ (r.left, 3u); // a failed fixed-size read does not move
  EXPECT_EQ (bt_dwarf_read_u64 (&r), 0u);
  EXPECT_EQ (bt_dwarf_read_u16 (&r), 0x0201u);
  EXPECT_EQ (bt_dwarf_read_string (&r), nullptr); // no zero byte before the end
  EXPECT_EQ (log.list, (List{{"DWARF underflow in .debug_info at 0", 0}}));
  EXPECT_EQ (r.underflow_reported, 1);
}

// Sizes 1, 2, 4 and 8 each read their own width. Size 3 returns 0 and is reported at offset 7 (1 +
// 2 + 4) without consuming anything, which is why the 8-byte read that follows still finds its
// value.
TEST (BacktraceDwarfRead, AddressSizes)
{
  Dw d;
  d.u8 (0xaa).u16 (0xbbcc).u32 (0x11223344).u64 (0x5566778899aabbccULL);
  ErrorLog log;
  bt_dwarf_reader r = reader_over (d.b, &log);
  EXPECT_EQ (bt_dwarf_read_addr (&r, 1), 0xaau);
  EXPECT_EQ (bt_dwarf_read_addr (&r, 2), 0xbbccu);
  EXPECT_EQ (bt_dwarf_read_addr (&r, 4), 0x11223344u);
  EXPECT_EQ (bt_dwarf_read_addr (&r, 3), 0u);
  EXPECT_EQ (bt_dwarf_read_addr (&r, 8), 0x5566778899aabbccULL);
  EXPECT_EQ (log.list,
             (List{{"unrecognized address size in .debug_info at 7", 0}}));
}

// Returns a zeroed section table in which only the listed slots are filled. The table points into
// the caller's vectors, so those vectors must outlive every use of it.
bt_dwarf_sections
sections_with (std::initializer_list<std::pair<int, const Bytes *>> list)
{
  bt_dwarf_sections s;
  memset (&s, 0, sizeof s);
  for (const auto &p : list)
    {
      s.data[p.first] = p.second->data ();
      s.size[p.first] = p.second->size ();
    }
  return s;
}

// Decodes one attribute value per case from its own small buffer, against shared string,
// string-offset and address sections, then checks the value kind, the value, and the logged
// message with its error number.
TEST (BacktraceDwarfRead, FormsAndTheirMessages)
{
  Dw strs;
  // "first\0" takes six bytes, so .debug_str is 13 bytes long and any offset of 13 or more lies
  // past its end.
  strs.str ("first").str ("second"); // "first" at 0, "second" at 6
  // A separate copy serves as .debug_line_str; only the out-of-range case reads from it.
  Bytes line_strs = strs.b;
  Dw offsets;
  // Two 32-bit string offsets for the indexed-string checks below.
  offsets.u32 (6).u32 (
    100); // index 0 -> "second", index 1 -> out of the section
  Dw addrs;
  // Two 64-bit addresses, at offsets 0 and 8 of .debug_addr.
  addrs.u64 (0x1234).u64 (0x5678);
  bt_dwarf_sections sec = sections_with ({{BT_DEBUG_STR, &strs.b},
                                          {BT_DEBUG_LINE_STR, &line_strs},
                                          {BT_DEBUG_STR_OFFSETS, &offsets.b},
                                          {BT_DEBUG_ADDR, &addrs.b}});
  struct Case
  {
    const char *what;
    uint64_t form;
    Dw data;
    int version, dwarf64;
    bt_attr_kind kind;
    // Example: strp 6 is stored as 7, which names "second"; strp 0 in 64-bit form is stored as 1,
    // which names "first".
    uint64_t value; // or, for strings, offset into .debug_str + 1 (0: null)
    const char *message;
    int errnum;
  };
  // Each failure is reported at the reader's position after the offending read: 4 after a 32-bit
  // string offset that points past its section, 1 after a block length of 50 with no bytes behind
  // it, 1 after an indirect form code, and 0 for a form it does not recognize. ref_addr takes 4
  // bytes in version 2 even with dwarf64 set and 8 bytes in version 4 with dwarf64 set. strp_sup
  // succeeds but yields no value. strx3 assembles its three bytes little-endian.
  std::vector<Case> cases = {
    {"strp", 0x0e, Dw ().u32 (6), 4, 0, BT_ATTR_STRING, 7, nullptr, 0},
    {"strp 64", 0x0e, Dw ().u64 (0), 4, 1, BT_ATTR_STRING, 1, nullptr, 0},
    {"strp far", 0x0e, Dw ().u32 (13), 4, 0, BT_ATTR_NONE, 0,
     "DW_FORM_strp out of range in .debug_info at 4", 0},
    {"line_strp far", 0x1f, Dw ().u32 (99), 5, 0, BT_ATTR_NONE, 0,
     "DW_FORM_line_strp out of range in .debug_info at 4", 0},
    {"strp_sup alone", 0x1d, Dw ().u32 (0), 5, 0, BT_ATTR_NONE, 0, nullptr, 0},
    {"strx1", 0x25, Dw ().u8 (7), 5, 0, BT_ATTR_STRING_INDEX, 7, nullptr, 0},
    {"strx3", 0x27, Dw ().u8 (1).u8 (2).u8 (3), 5, 0, BT_ATTR_STRING_INDEX,
     0x030201, nullptr, 0},
    {"addrx", 0x1b, Dw ().uleb (300), 5, 0, BT_ATTR_ADDRESS_INDEX, 300, nullptr,
     0},
    {"ref_addr v2", 0x10, Dw ().u32 (0x44), 2, 1, BT_ATTR_REF_INFO, 0x44,
     nullptr, 0},
    {"ref_addr v4 64", 0x10, Dw ().u64 (0x44), 4, 1, BT_ATTR_REF_INFO, 0x44,
     nullptr, 0},
    {"sdata", 0x0d, Dw ().sleb (-3), 4, 0, BT_ATTR_SCONST,
     static_cast<uint64_t> (-3), nullptr, 0},
    {"flag_present", 0x19, Dw (), 4, 0, BT_ATTR_UCONST, 1, nullptr, 0},
    {"block1", 0x0a, Dw ().u8 (2).u8 (0).u8 (0), 4, 0, BT_ATTR_BLOCK, 0,
     nullptr, 0},
    {"block beyond", 0x09, Dw ().uleb (50), 4, 0, BT_ATTR_BLOCK, 0,
     "DWARF underflow in .debug_info at 1", 0},
    {"rnglistx", 0x23, Dw ().uleb (3), 5, 0, BT_ATTR_RNGLIST_INDEX, 3, nullptr,
     0},
    {"indirect data2", 0x16, Dw ().uleb (0x05).u16 (0x4242), 4, 0,
     BT_ATTR_UCONST, 0x4242, nullptr, 0},
    {"indirect implicit", 0x16, Dw ().uleb (0x21), 5, 0, BT_ATTR_NONE, 0,
     "DW_FORM_indirect to DW_FORM_implicit_const in .debug_info at 1", 0},
    {"form 2", 0x02, Dw ().u8 (0), 4, 0, BT_ATTR_NONE, 0,
     "unrecognized DWARF form in .debug_info at 0", -1},
  };
  // Each case gets a fresh log and reader. The arguments that vary are the form, the 64-bit flag
  // and the version; the address size is fixed at 4, which is the width the version 2 ref_addr
  // case reads.
  for (Case &c : cases)
    {
      ErrorLog log;
      bt_dwarf_reader r = reader_over (c.data.b, &log);
      bt_attr_value v;
      int ok = bt_dwarf_decode_form (c.form, 0, &r, c.dwarf64, c.version, 4,
                                     &sec, nullptr, &v);
      // Success is expected exactly when a case has no message, so strp_sup must return 1 even
      // though it yields BT_ATTR_NONE.
      EXPECT_EQ (ok, c.message == nullptr ? 1 : 0) << c.what;
      if (c.message != nullptr)
        {
          EXPECT_EQ (log.list, (List{{c.message, c.errnum}})) << c.what;
          continue;
        }
      EXPECT_TRUE (log.list.empty ()) << c.what;
      // A successful decode must consume every byte of its case, neither more nor less.
      EXPECT_EQ (r.left, 0u) << c.what;
      EXPECT_EQ (v.kind, c.kind) << c.what;
      if (c.kind == BT_ATTR_STRING)
        {
          // Strings must come back as pointers into .debug_str itself, at the stored value minus
          // one.
          EXPECT_EQ (v.u.string, reinterpret_cast<const char *> (strs.b.data ())
                                   + c.value - 1)
            << c.what;
        }
      else if (c.kind != BT_ATTR_NONE && c.kind != BT_ATTR_BLOCK)
        {
          // Only kinds that carry a number are compared; block contents and NONE values are not
          // checked.
          EXPECT_EQ (v.u.uint, c.value) << c.what;
        }
    }

  // Indexed strings and addresses.
  ErrorLog log;
  // Resolves string indexes through .debug_str_offsets into .debug_str. Index 0 reads offset 6,
  // which is "second". Index 1 reads offset 100, which is past .debug_str. Index 2 lies past the
  // 8-byte offsets table.
  const char *text = nullptr;
  bt_attr_value idx;
  idx.kind = BT_ATTR_STRING_INDEX;
  idx.u.uint = 0;
  EXPECT_EQ (
    bt_dwarf_text_of (&sec, 0, 0, 0, &idx, ErrorLog::record, &log, &text), 1);
  EXPECT_STREQ (text, "second");
  idx.u.uint = 1;
  EXPECT_EQ (
    bt_dwarf_text_of (&sec, 0, 0, 0, &idx, ErrorLog::record, &log, &text), 0);
  idx.u.uint = 2;
  EXPECT_EQ (
    bt_dwarf_text_of (&sec, 0, 0, 0, &idx, ErrorLog::record, &log, &text), 0);
  // UINT64_MAX / 2 multiplied by a 4-byte entry size and added to a base of 8 would wrap around to
  // a small offset; the call must reject the index instead.
  idx.u.uint = UINT64_MAX / 2; // the offset computation would wrap
  EXPECT_EQ (
    bt_dwarf_text_of (&sec, 0, 0, 8, &idx, ErrorLog::record, &log, &text), 0);
  EXPECT_EQ (
    log.list,
    (List{{"DW_FORM_strx offset out of range in .debug_str_offsets at 8", 0},
          {"DW_FORM_strx value out of range", 0},
          {"DW_FORM_strx value out of range", 0}}));
  log.list.clear ();
  // With a base of 8, index 0 reads the second address, 0x5678. Index 1 would read at 16, which is
  // past the 16-byte section. UINT64_MAX / 4 times 8 wraps, so it must also be rejected.
  uint64_t address = 0;
  EXPECT_EQ (bt_dwarf_indexed_address (&sec, 8, 8, 0, 0, ErrorLog::record, &log,
                                       &address),
             1);
  EXPECT_EQ (address, 0x5678u);
  EXPECT_EQ (bt_dwarf_indexed_address (&sec, 8, 8, 0, 1, ErrorLog::record, &log,
                                       &address),
             0);
  EXPECT_EQ (bt_dwarf_indexed_address (&sec, 0, 8, 0, UINT64_MAX / 4,
                                       ErrorLog::record, &log, &address),
             0);
  EXPECT_EQ (log.list, (List{{"DW_FORM_addrx value out of range", 0},
                             {"DW_FORM_addrx value out of range", 0}}));
}

// Builds an abbreviation table with one subprogram entry per code, in the given order. Each entry
// has no children, a string name and a 0x1c attribute with implicit_const -7 written inline, and
// the table ends with code 0.
Bytes
abbrevs_with_codes (std::initializer_list<uint64_t> codes)
{
  Dw d;
  for (uint64_t code : codes)
    d.uleb (code)
      .uleb (0x2e)
      .u8 (0)
      .uleb (0x03)
      .uleb (0x08)
      .uleb (0x1c)
      .uleb (0x21)
      .sleb (-7)
      .uleb (0)
      .uleb (0);
  d.uleb (0);
  return d.b;
}

// Checks that codes are found both in a consecutive table and in a sparse, out-of-order one, that
// a missing code logs an error, that dropping the table empties it, and that a bad offset or a
// truncated table fails to load.
TEST (BacktraceDwarfRead, Abbreviations)
{
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  ErrorLog log;
  Bytes consecutive = abbrevs_with_codes ({1, 2, 3});
  bt_abbrev_table t;
  ASSERT_EQ (bt_dwarf_load_abbrevs (state, 0, consecutive.data (),
                                    consecutive.size (), 0, ErrorLog::record,
                                    &log, &t),
             1);
  ASSERT_EQ (t.count, 3u);
  // With codes 1, 2 and 3, code 2 must resolve to the second slot of the loaded entries.
  const bt_abbrev *a = bt_dwarf_find_abbrev (&t, 2, ErrorLog::record, &log);
  ASSERT_EQ (a, &t.entries[1]);
  EXPECT_EQ (a->tag, 0x2eu);
  ASSERT_EQ (a->attr_count, 2u);
  EXPECT_EQ (a->attr_specs[1].form, 0x21u);
  EXPECT_EQ (a->attr_specs[1].implicit_value, -7);

  Bytes sparse = abbrevs_with_codes ({20, 10});
  ASSERT_EQ (bt_dwarf_load_abbrevs (state, 0, sparse.data (), sparse.size (), 0,
                                    ErrorLog::record, &log, &t),
             1);
  ASSERT_NE (bt_dwarf_find_abbrev (&t, 20, ErrorLog::record, &log), nullptr);
  EXPECT_EQ (bt_dwarf_find_abbrev (&t, 20, ErrorLog::record, &log)->code, 20u);
  // Code 5 is in neither table, so the lookup returns null and logs one message.
  EXPECT_EQ (bt_dwarf_find_abbrev (&t, 5, ErrorLog::record, &log), nullptr);
  EXPECT_EQ (log.list, (List{{"invalid abbreviation code", 0}}));
  bt_dwarf_drop_abbrevs (state, &t, ErrorLog::record, &log);
  EXPECT_EQ (t.count, 0u);

  log.list.clear ();
  // An offset equal to the section size leaves nothing to read, so the load fails before it parses
  // anything.
  EXPECT_EQ (bt_dwarf_load_abbrevs (state, sparse.size (), sparse.data (),
                                    sparse.size (), 0, ErrorLog::record, &log,
                                    &t),
             0);
  // Five bytes hold the code, tag, children flag and the first attribute pair; reading the next
  // attribute then runs off the end.
  Bytes cut (sparse.begin (), sparse.begin () + 5);
  EXPECT_EQ (bt_dwarf_load_abbrevs (state, 0, cut.data (), cut.size (), 0,
                                    ErrorLog::record, &log, &t),
             0);
  ASSERT_EQ (log.list.size (), 2u);
  EXPECT_EQ (log.list[0],
             (std::pair<std::string, int>{"abbrev offset out of range", 0}));
  // rfind at position 0 only checks that the message starts with this prefix, so the offset it
  // names is not pinned.
  EXPECT_EQ (log.list[1].first.rfind ("DWARF underflow in .debug_abbrev", 0),
             0u);
}

// ---------------------------------------------------------------------------
// Whole objects: one compilation unit with a line program.

enum
{
  // Codes start at 1 and follow declaration order; standard_abbrevs must emit its entries in this
  // same order, and the DIE builders write their fields in each entry's attribute order.
  kAbbrevUnit
  = 1, // compile_unit: name, comp_dir, stmt_list, low_pc, high_pc(len)
  kAbbrevFunction,      // subprogram with children: name, low_pc, high_pc(len)
  kAbbrevInlined,       // inlined_subroutine: abstract_origin, low_pc, high_pc,
                        // call_file, call_line
  kAbbrevAbstract,      // subprogram: name
  kAbbrevSpecified,     // subprogram: DW_AT_specification, low_pc, high_pc
  kAbbrevRangesUnit,    // compile_unit: name, comp_dir, stmt_list, ranges
  kAbbrevBlock,         // lexical_block with children, no attributes
  kAbbrevLinkage,       // subprogram: name, low_pc, high_pc, linkage_name
  kAbbrevRangesFunction // subprogram: name, ranges
};

// Each entry is code, tag, children flag, then attribute and form pairs closed by 0, 0; a final
// code 0 ends the table. The forms fix the field widths the DIE builders write: 0x08 is an inline
// string, 0x17 and 0x06 are four bytes, 0x01 is eight bytes at address size 8, 0x13 is a four-byte
// unit-relative reference, and 0x0b is one byte.
Bytes
standard_abbrevs ()
{
  Dw d;
  // Writes the attribute list of the entry just started, together with its 0, 0 terminator.
  auto attrs = [&] (std::initializer_list<std::pair<int, int>> list) {
    for (auto &p : list)
      d.uleb (p.first).uleb (p.second);
    d.uleb (0).uleb (0);
  };
  d.uleb (kAbbrevUnit).uleb (0x11).u8 (1);
  attrs (
    {{0x03, 0x08}, {0x1b, 0x08}, {0x10, 0x17}, {0x11, 0x01}, {0x12, 0x06}});
  d.uleb (kAbbrevFunction).uleb (0x2e).u8 (1);
  attrs ({{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x06}});
  d.uleb (kAbbrevInlined).uleb (0x1d).u8 (0);
  attrs (
    {{0x31, 0x13}, {0x11, 0x01}, {0x12, 0x06}, {0x58, 0x0b}, {0x59, 0x0b}});
  d.uleb (kAbbrevAbstract).uleb (0x2e).u8 (0);
  attrs ({{0x03, 0x08}});
  d.uleb (kAbbrevSpecified).uleb (0x2e).u8 (0);
  attrs ({{0x47, 0x13}, {0x11, 0x01}, {0x12, 0x06}});
  d.uleb (kAbbrevRangesUnit).uleb (0x11).u8 (1);
  attrs ({{0x03, 0x08}, {0x1b, 0x08}, {0x10, 0x17}, {0x55, 0x17}});
  d.uleb (kAbbrevBlock).uleb (0x0b).u8 (1);
  attrs ({});
  d.uleb (kAbbrevLinkage).uleb (0x2e).u8 (0);
  attrs ({{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x06}, {0x6e, 0x08}});
  d.uleb (kAbbrevRangesFunction).uleb (0x2e).u8 (0);
  attrs ({{0x03, 0x08}, {0x55, 0x17}});
  d.uleb (0);
  return d.b;
}

// A version 4 unit header (32-bit) around DIES; DIE offsets in the unit
// start at 11.
Bytes
unit_v4 (const Bytes &dies, int version = 4)
{
  // The length covers version (2), abbreviation offset (4), address size (1) and the DIEs. Within
  // the unit, the version sits at 4, the abbreviation offset at 6, the address size (8) at 10, and
  // the first DIE code at 11; the error tests edit exactly these bytes.
  Dw d;
  d.u32 (2 + 4 + 1 + dies.size ()).u16 (version).u32 (0).u8 (8).bytes (dies);
  return d.b;
}

// Header fields a test may vary, plus the opcodes appended after the header.
struct LineOptions
{
  int version = 4;
  int max_ops = 1;
  int line_range = 14;
  int seg_selector = 0;
  Dw program;
};

// Line program: directories {"src"}, files {"a.c" in 1, "b.h" in 0}.
Bytes
line_v4 (const LineOptions &o)
{
  // After the version and header_length come these fields: minimum instruction length 1, maximum
  // operations per instruction (written from version 4 on), default_is_stmt 1, line_base -5,
  // line_range, and opcode_base 13.
  Dw hdr;
  hdr.u8 (1); // min_instruction_length
  if (o.version >= 4)
    hdr.u8 (o.max_ops);
  hdr.u8 (1).u8 (static_cast<uint8_t> (-5)).u8 (o.line_range).u8 (13);
  // One operand count for each of the 12 standard opcodes below opcode_base 13.
  for (int n : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1})
    hdr.u8 (n);
  // One include directory, "src", then the empty string that ends the list. Each file entry is a
  // name, a directory index, a time and a length; "a.c" is in directory 1 and "b.h" in directory
  // 0, which is the unit's own directory.
  hdr.str ("src").u8 (0);
  hdr.str ("a.c").uleb (1).uleb (0).uleb (0);
  hdr.str ("b.h").uleb (0).uleb (0).uleb (0);
  hdr.u8 (0);
  Dw d;
  Dw body;
  // Layout: unit length at 0, version at 4, header_length at 6, header from 10. With the default
  // options the header is 38 bytes, so the program starts at 48.
  body.u16 (o.version);
  body.u32 (hdr.size ()).bytes (hdr.b).bytes (o.program.b);
  d.u32 (body.size ()).bytes (body.b);
  return d.b;
}

// Extended opcode: a 0 escape, length 9, sub-opcode 2, then an 8-byte address, 11 bytes in all.
Dw &
set_address (Dw &p, uint64_t a)
{
  return p.u8 (0).uleb (9).u8 (2).u64 (a);
}
Dw &
end_sequence (Dw &p)
{
  // Extended opcode of length 1 with sub-opcode 1, which closes the sequence.
  return p.u8 (0).uleb (1).u8 (1);
}

// Rows: 0x1000 a.c:10, 0x1010 b.h:20, 0x1020 a.c:11, end at 0x1100.
Dw
standard_program ()
{
  // Opcode 3 advances the line and opcode 1 appends a row. Opcode 2 advances the address by its
  // operand times the minimum instruction length of 1, and opcode 4 sets the file. The line starts
  // at 1, so +9 gives 10; 0x1020 + 0xe0 reaches 0x1100.
  Dw p;
  set_address (p, 0x1000);
  p.u8 (3).sleb (9).u8 (1);             // line 10, copy
  p.u8 (2).uleb (0x10).u8 (4).uleb (2); // +0x10, file 2
  p.u8 (3).sleb (10).u8 (1);            // line 20, copy
  p.u8 (2).uleb (0x10).u8 (4).uleb (1); // +0x10, file 1
  p.u8 (3).sleb (-9).u8 (1);            // line 11, copy
  p.u8 (2).uleb (0xe0);
  end_sequence (p);
  return p;
}

// DIEs of the standard unit: [0xf00, 0x1200) with G (abstract) and F at
// [0x1000, 0x1100) into which G is inlined at [0x1010, 0x1020), called
// from file CALL_FILE line 40.
Bytes
standard_dies (int call_file = 1, int origin = -1)
{
  // Unit fields in abbreviation order: name, comp_dir, stmt_list 0, low_pc 0xf00, and high_pc as a
  // length of 0x300, which ends the range at 0x1200.
  Dw d;
  d.uleb (kAbbrevUnit)
    .str ("x.c")
    .str ("/build")
    .u32 (0)
    .u64 (0xf00)
    .u32 (0x300);
  // The unit header is 11 bytes and the unit DIE 28, so G's DIE sits at 39; references in this
  // unit are counted from the unit start. Following on, F's DIE is at 42, the inlined DIE at 57
  // with its call_file byte at 74, and the zero that ends F's children at 76.
  size_t g = 11 + d.size ();
  d.uleb (kAbbrevAbstract).str ("G");
  d.uleb (kAbbrevFunction).str ("F").u64 (0x1000).u32 (0x100);
  // A negative ORIGIN keeps the correct reference to G; the error tests pass other offsets
  // instead.
  d.uleb (kAbbrevInlined)
    .u32 (origin < 0 ? g : static_cast<uint64_t> (origin))
    .u64 (0x1010)
    .u32 (0x10)
    .u8 (call_file)
    .u8 (40);
  d.u8 (0); // end of F's children
  d.u8 (0); // end of the unit's children
  return d.b;
}

struct Object
{
  // One byte vector per section; an empty vector leaves that section absent.
  Bytes info, abbrev, line, ranges, rnglists, addr, str, line_str, str_offsets;
  bt_dwarf_sections
  sections () const
  {
    bt_dwarf_sections s;
    memset (&s, 0, sizeof s);
    // Position i fills slot i of the section table, so this order has to follow the section
    // enumeration. Empty sections stay null with size 0.
    const Bytes *all[BT_DEBUG_MAX]
      = {&info, &line,        &abbrev,   &ranges,  &str,
         &addr, &str_offsets, &line_str, &rnglists};
    for (int i = 0; i < BT_DEBUG_MAX; ++i)
      if (all[i] != nullptr && !all[i]->empty ())
        {
          s.data[i] = all[i]->data ();
          s.size[i] = all[i]->size ();
        }
    return s;
  }
};

// The unit, abbreviations and line program used by most whole-object tests, built with the default
// line options.
Object
standard_object ()
{
  Object o;
  o.info = unit_v4 (standard_dies ());
  o.abbrev = standard_abbrevs ();
  LineOptions lo;
  lo.program = standard_program ();
  o.line = line_v4 (lo);
  return o;
}

// Builds the DWARF record of OBJECT into a new state; *BUILT is the result.
bt_state *
state_for_object (const Object &object, ErrorLog *log, int *built,
                  uintptr_t base = 0)
{
  // The state points into the sections, so every object is copied into a vector that is never
  // cleared. reserve keeps the elements from being moved while fewer than 1000 have been added.
  static std::vector<Object> kept; // the sections must outlive the state
  kept.reserve (1000);
  kept.push_back (object);
  bt_dwarf_sections s = kept.back ().sections ();
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  // bt_dwarf_build fills in the resolver. If the build fails, the state falls back to a resolver
  // that uses symbols only.
  bt_resolver_fn resolver = nullptr;
  *built = bt_dwarf_build (state, base, &s, 0, nullptr, ErrorLog::record, log,
                           &resolver, nullptr);
  state->pc_to_line_fn = *built ? resolver : bt_symbols_only_resolve;
  // A stub symbol lookup, so that frame names come from the DWARF alone unless add_symbols
  // replaces it.
  state->symbol_fn = bt_no_symbols_stub;
  return state;
}

// Resolves PC and returns one string per frame, innermost first, in the form "pc-in-hex file line
// function" with "-" for a missing part. Messages are gathered on their own and then appended to
// LOG, so the frames never mix with them.
Frames
resolve (bt_state *state, uintptr_t pc, ErrorLog *log)
{
  ErrorLog frames;
  bt_resolve_pc (state, pc, ErrorLog::frame, ErrorLog::record, &frames);
  log->list.insert (log->list.end (), frames.list.begin (), frames.list.end ());
  return frames.frames;
}

TEST (BacktraceDwarfObject, FramesFilesAndLines)
{
  ErrorLog log;
  int built;
  bt_state *state = state_for_object (standard_object (), &log, &built);
  ASSERT_EQ (built, 1);
  EXPECT_EQ (resolve (state, 0x1014, &log),
             (Frames{"1014 /build/b.h 20 G", "1014 src/a.c 40 F"}));
  EXPECT_EQ (resolve (state, 0x1005, &log), (Frames{"1005 src/a.c 10 F"}));
  EXPECT_EQ (resolve (state, 0x1080, &log), (Frames{"1080 src/a.c 11 F"}));
  // Before the unit's first row: its file, joined with its directory.
  EXPECT_EQ (resolve (state, 0xf80, &log), (Frames{"f80 /build/x.c 0 -"}));
  // Covered by no unit.
  EXPECT_EQ (resolve (state, 0x5000, &log), (Frames{"5000 - 0 -"}));
  EXPECT_TRUE (log.list.empty ());
}

// With a base of 0x10000, the inlined frames move to 0x11014, and the unrelocated address 0x1014
// now falls in no unit.
TEST (BacktraceDwarfObject, LoadBaseIsAddedEverywhere)
{
  ErrorLog log;
  int built;
  bt_state *state
    = state_for_object (standard_object (), &log, &built, 0x10000);
  ASSERT_EQ (built, 1);
  EXPECT_EQ (resolve (state, 0x11014, &log),
             (Frames{"11014 /build/b.h 20 G", "11014 src/a.c 40 F"}));
  EXPECT_EQ (resolve (state, 0x1014, &log), (Frames{"1014 - 0 -"}));
}

// Each edit makes the build fail with one message. The version is reported at 6, just after its
// two bytes. Adding 10 to the length runs past the section, reported at 4 after the length field.
// Byte 11 is the first DIE code, and byte 6 is the abbreviation offset.
TEST (BacktraceDwarfObject, UnitErrors)
{
  struct Case
  {
    const char *what;
    std::function<void (Object &)> edit;
    List expected;
  } cases[] = {
    {"version 6",
     [] (Object &o) { o.info = unit_v4 (standard_dies (), 6); },
     {{"unrecognized DWARF version in .debug_info at 6", -1}}},
    {"version 1",
     [] (Object &o) { o.info = unit_v4 (standard_dies (), 1); },
     {{"unrecognized DWARF version in .debug_info at 6", -1}}},
    {"length beyond the section",
     [] (Object &o) { o.info[0] += 10; },
     {{"DWARF underflow in .debug_info at 4", 0}}},
    {"abbreviation code",
     [] (Object &o) { o.info[11] = 60; },
     {{"invalid abbreviation code", 0}}},
    {"abbreviation offset",
     [] (Object &o) { o.info[6] = 0xff; },
     {{"abbrev offset out of range", 0}}},
    {"unknown form",
     [] (Object &o) {
       // Abbreviation bytes 0 to 3 are code 1, tag 0x11, the children flag and the name attribute,
       // so byte 4 is its form. The form 0x02 is reported at 12, just after the DIE code at 11.
       o.abbrev[4] = 0x02; // the unit's first attribute form
     },
     {{"unrecognized DWARF form in .debug_info at 12", -1}}},
  };
  for (const Case &c : cases)
    {
      Object o = standard_object ();
      c.edit (o);
      ErrorLog log;
      int built;
      state_for_object (o, &log, &built);
      EXPECT_EQ (built, 0) << c.what;
      EXPECT_EQ (log.list, c.expected) << c.what;
    }
}

// Each edit breaks only the line program: the unit still builds, but an address in it resolves to
// no file, line or function, and the error is logged only on the first lookup.
TEST (BacktraceDwarfObject, LineProgramErrors)
{
  struct Case
  {
    const char *what;
    std::function<void (Object &)> edit;
    List expected;
  } cases[] = {
    {"version 6",
     [] (Object &o) { o.line[4] = 6; },
     {{"unsupported line number version in .debug_line at 6", -1}}},
    {"line offset",
     [] (Object &o) {
       // A unit DIE without children whose stmt_list, 5000, points far past the .debug_line
       // section.
       Dw d;
       d.uleb (kAbbrevUnit)
         .str ("x.c")
         .str ("/build")
         .u32 (5000)
         .u64 (0xf00)
         .u32 (0x300)
         .u8 (0);
       o.info = unit_v4 (d.b);
     },
     {{"unit line offset out of range", 0}}},
    {"file number",
     [] (Object &o) {
       LineOptions lo;
       // Only two files exist, so setting file 3 fails. With the program at 48, set_address ends
       // at 59, and opcode 4 and its operand take 59 and 60, which puts the report at 61.
       set_address (lo.program, 0x1000).u8 (4).uleb (3).u8 (1);
       o.line = line_v4 (lo);
     },
     {{"invalid file number in line number program in .debug_line at 61", 0}}},
    {"directory index in the header",
     [] (Object &o) {
       // "a.c" names directory 1; make it 5.
       for (size_t i = 0; i + 4 < o.line.size (); ++i)
         if (memcmp (&o.line[i], "a.c", 4) == 0)
           {
             // The name "a.c" starts at 33, so its directory index is at 37. The report comes at
             // 40, after the entry's index, time and length.
             o.line[i + 4] = 5;
             break;
           }
     },
     {{"invalid directory index in line number program header in .debug_line "
       "at 40",
       0}}},
    {"directory index of a defined file",
     [] (Object &o) {
       LineOptions lo;
       set_address (lo.program, 0x1000);
       // Extended opcode 3 defines "n.c" in directory 9, but only one directory exists. Its fields
       // occupy 59 to 68, so the report comes at 69.
       lo.program.u8 (0)
         .uleb (7)
         .u8 (3)
         .str ("n.c")
         .uleb (9)
         .uleb (0)
         .uleb (0)
         .u8 (1);
       o.line = line_v4 (lo);
     },
     {{"invalid directory index in line number program in .debug_line at 69",
       0}}},
    {"no rows",
     [] (Object &o) {
       LineOptions lo;
       // A sequence that ends without appending any row: nothing is logged, yet the lookup still
       // finds no line and no function.
       set_address (lo.program, 0x1000);
       end_sequence (lo.program);
       o.line = line_v4 (lo);
     },
     {}},
  };
  for (const Case &c : cases)
    {
      Object o = standard_object ();
      c.edit (o);
      ErrorLog log;
      int built;
      bt_state *state = state_for_object (o, &log, &built);
      ASSERT_EQ (built, 1) << c.what;
      // The unit's lines failed: no file, no line, no function.
      EXPECT_EQ (resolve (state, 0x1014, &log), (Frames{"1014 - 0 -"}))
        << c.what;
      EXPECT_EQ (log.list, c.expected) << c.what;
      // Reported once: the unit stays marked.
      ErrorLog again;
      EXPECT_EQ (resolve (state, 0x1015, &again), (Frames{"1015 - 0 -"}))
        << c.what;
      EXPECT_TRUE (again.list.empty ()) << c.what;
    }
}

TEST (BacktraceDwarfObject, ZeroDivisorsInTheLineProgram)
{
  // Runs once with maximum operations set to 0 and once with line_range set to 0. The special
  // opcodes and const_add_pc divide by one of these, and the lookups must neither crash nor log
  // anything.
  for (int which = 0; which < 2; ++which)
    {
      LineOptions lo;
      (which == 0 ? lo.max_ops : lo.line_range) = 0;
      set_address (lo.program, 0x1000);
      lo.program.u8 (20).u8 (40).u8 (8).u8 (
        1); // special opcodes, const_add_pc, copy
      // Opcode 9 adds a fixed 16-bit amount without dividing, so the address reaches 0x1020 and
      // advance_line 100 followed by copy still appends a row there.
      lo.program.u8 (9).u16 (0x20).u8 (3).sleb (100).u8 (
        1); // fixed_advance_pc still moves
      Object o = standard_object ();
      o.line = line_v4 (lo);
      ErrorLog log;
      int built;
      bt_state *state = state_for_object (o, &log, &built);
      ASSERT_EQ (built, 1);
      Frames f = resolve (state, 0x1005, &log);
      ASSERT_EQ (f.size (), 1u) << which;
      EXPECT_EQ (f[0].rfind ("1005 src/a.c ", 0), 0u) << f[0];
      Frames later = resolve (state, 0x1025, &log);
      ASSERT_EQ (later.size (), 1u);
      EXPECT_NE (later[0].find (" F"), std::string::npos) << later[0];
      EXPECT_TRUE (log.list.empty ());
    }
}

// Errors in function DIEs are logged, but the unit's line rows survive, so 0x1005 still resolves
// to a.c:10.
TEST (BacktraceDwarfObject, FunctionErrorsKeepTheLines)
{
  struct Case
  {
    const char *what;
    Bytes dies;
    List expected;
  } cases[] = {
    {"call file",
     standard_dies (9),
     {{"invalid file number in DW_AT_call_file attribute in .debug_info at 75",
       0}}},
    {"origin outside the unit",
     standard_dies (1, 5000),
     {{"abstract origin or specification out of range", 0}}},
    {"origin at the end of a level",
     standard_dies (1, 76),
     {{"invalid abstract origin or specification in .debug_info at 77", 0}}},
  };
  for (const Case &c : cases)
    {
      Object o = standard_object ();
      o.info = unit_v4 (c.dies);
      ErrorLog log;
      int built;
      bt_state *state = state_for_object (o, &log, &built);
      ASSERT_EQ (built, 1) << c.what;
      Frames f = resolve (state, 0x1005, &log);
      EXPECT_EQ (log.list, c.expected) << c.what;
      ASSERT_EQ (f.size (), 1u) << c.what;
      EXPECT_EQ (f[0].rfind ("1005 src/a.c 10", 0), 0u)
        << c.what << ": " << f[0];
    }
}

// The unit covers [0x1000, 0x1200). "plain" has a linkage name, which is preferred over its plain
// name. The next DIE takes its name from "plain" through DW_AT_specification. The last DIE refers
// to itself and gets no name.
TEST (BacktraceDwarfObject, NamesFromLinkageAndSpecification)
{
  Dw d;
  d.uleb (kAbbrevUnit)
    .str ("x.c")
    .str ("/build")
    .u32 (0)
    .u64 (0x1000)
    .u32 (0x200);
  // 11 header bytes plus the 28-byte unit DIE put this declaration at 39, the same offset G has in
  // the standard unit.
  size_t decl = 11 + d.size ();
  d.uleb (kAbbrevLinkage)
    .str ("plain")
    .u64 (0x1100)
    .u32 (0x10)
    .str ("_Z5plainv");
  // A declaration with a linkage name, and its definition through
  // DW_AT_specification.
  d.uleb (kAbbrevSpecified).u32 (decl).u64 (0x1000).u32 (0x10);
  // A definition whose DW_AT_specification names itself: no name, no function.
  size_t self = 11 + d.size ();
  d.uleb (kAbbrevSpecified).u32 (self).u64 (0x1020).u32 (0x10);
  d.u8 (0);
  Object o = standard_object ();
  o.info = unit_v4 (d.b);
  ErrorLog log;
  int built;
  bt_state *state = state_for_object (o, &log, &built);
  ASSERT_EQ (built, 1);
  EXPECT_EQ (resolve (state, 0x1005, &log),
             (Frames{"1005 src/a.c 10 _Z5plainv"}));
  EXPECT_EQ (resolve (state, 0x1104, &log),
             (Frames{"1104 src/a.c 11 _Z5plainv"}));
  // The self-referencing DIE covers 0x1020 to 0x1030: the line is found but no function name, and
  // nothing is logged.
  EXPECT_EQ (resolve (state, 0x1024, &log), (Frames{"1024 src/a.c 11 -"}));
  EXPECT_TRUE (log.list.empty ());
}

// Gives STATE a symbol table: head [0xf00, 0x1000), F's own symbol
// [0x1000, 0x1100), tail [0x1100, 0x1200) and outside [0x5000, 0x5010).
void
add_symbols (bt_state *state)
{
  // Each entry is a name, a start address and a size. The array and the table are static because
  // the state keeps pointers to them after this function returns.
  static bt_sym_entry entries[] = {{"_Z4headv", 0xf00, 0x100},
                                   {"_Z1Fv", 0x1000, 0x100},
                                   {"_Z4tailv", 0x1100, 0x100},
                                   {"_Z7outsidev", 0x5000, 0x10}};
  static bt_sym_table table = {nullptr, entries, 4};
  state->symbol_data = &table;
  state->symbol_fn = bt_symbol_search;
}

// Where the DWARF information names no function for an address, the frame
// takes its name from the symbol tables; a function the DWARF names keeps
// that name.
TEST (BacktraceDwarfObject, FunctionlessFramesTakeTheSymbolName)
{
  // Each case resolves one address on the same state, with the symbol table added after the build.
  struct Case
  {
    const char *what;
    uintptr_t pc;
    Frames expected;
  } cases[] = {
    {"named by the DWARF",
     0x1014,
     {"1014 /build/b.h 20 G", "1014 src/a.c 40 F"}},
    {"before the unit's first row", 0xf80, {"f80 /build/x.c 0 _Z4headv"}},
    {"a row but no function", 0x1180, {"1180 src/a.c 11 _Z4tailv"}},
    {"covered by no unit", 0x5004, {"5004 - 0 _Z7outsidev"}},
    {"in no symbol either", 0x6000, {"6000 - 0 -"}},
  };
  ErrorLog log;
  int built;
  bt_state *state = state_for_object (standard_object (), &log, &built);
  ASSERT_EQ (built, 1);
  add_symbols (state);
  for (const Case &c : cases)
    EXPECT_EQ (resolve (state, c.pc, &log), c.expected) << c.what;
  EXPECT_TRUE (log.list.empty ());

  // A unit whose lines cannot be read has no functions either.
  Object o = standard_object ();
  LineOptions lo;
  lo.version = 6;
  lo.program = standard_program ();
  o.line = line_v4 (lo);
  ErrorLog failed_log;
  state = state_for_object (o, &failed_log, &built);
  ASSERT_EQ (built, 1);
  add_symbols (state);
  EXPECT_EQ (resolve (state, 0x1005, &failed_log), (Frames{"1005 - 0 _Z1Fv"}));
  EXPECT_EQ (failed_log.list.size (), 1u);
}

// Hostile files kept as fixtures (made by fixtures/make-hostile-files.py),
// each small, each making naive readers do work far beyond linear in its
// size (an hour or gigabytes), resolve with counted work (DIEs decoded,
// abbreviations and range-list entries read) within a bound linear in the
// file:
// - reference-cycle: 800 functions named through declarations whose
//   DW_AT_specification references lead back to themselves (A -> A, B, A;
//   B -> B, A, B) or run round a ring of 40; each name follows each DIE
//   once and at most 32 references in all;
// - shared-range-list: 6000 functions that all name one list of 2000
//   ranges; the lists read in one pass may not have more entries than the
//   range sections have bytes;
// - overlapping-abbrevs: 1000 units whose abbreviation tables start inside
//   one another; the tables read for an object may not take more bytes
//   than the section has.
TEST (BacktraceDwarfObject, HostileFilesCostLinearWork)
{
  // bt_dwarf_work is a global counter, so each case measures the difference across the build and
  // its lookups. The lower bound of half the limit checks that the counter really counts the work.
  struct Case
  {
    const char *file;
    int result;
    std::vector<std::pair<uintptr_t, Frames>> lookups;
    List messages;
    unsigned long max_work;
  } cases[] = {
    {"reference-cycle.elf",
     1,
     {// Named through A, which ends at B's name, and through the ring,
      // which ends where the budget of 32 references does.
      {0x1004, {"1004 cycle.c 1 b"}},
      {0x1014, {"1014 cycle.c 1 c1"}},
      {0x41f4, {"41f4 cycle.c 1 c1"}}},
     {},
     // 843 DIEs, 4 abbreviations, 32 references for each of 800 names.
     843 + 4 + 800 * 32},
    {"shared-range-list.elf",
     1,
     {// The unit keeps its lines, without functions.
      {0x1004, {"1004 cycle.c 1 -"}}},
     {{"range lists read more than once", 0}},
     // 6003 DIEs, 3 abbreviations, and the list section's 9958 bytes.
     6003 + 3 + 9958},
    {"overlapping-abbrevs.elf",
     0,
     {},
     {{"abbreviation tables overlap", 0}},
     // The first unit's table of 1000 abbreviations and its DIE; the
     // second unit's table, which overlaps it.
     1000 + 1 + 999},
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.file);
      // TOVRA_SOURCE_DIR is supplied when the test is built and points at the source tree that
      // holds the fixtures.
      std::string path = std::string (TOVRA_SOURCE_DIR)
                         + "/tests/backtrace/fixtures/" + c.file;
      unsigned long before = bt_dwarf_work;
      ErrorLog log;
      int result = 0;
      bt_state *state = state_for_file (path, &log, &result);
      ASSERT_EQ (result, c.result);
      for (const auto &lookup : c.lookups)
        EXPECT_EQ (resolve (state, lookup.first, &log), lookup.second);
      unsigned long work = bt_dwarf_work - before;
      EXPECT_LE (work, c.max_work);
      EXPECT_GT (work, c.max_work / 2);
      EXPECT_EQ (log.list, c.messages);
    }
}

// 5000 nested lexical blocks, each with children, then the function "deep", whose own children end
// at once. The 5001 zeros close the blocks and the unit.
TEST (BacktraceDwarfObject, DeepNestingIsCapped)
{
  Dw d;
  d.uleb (kAbbrevUnit)
    .str ("x.c")
    .str ("/build")
    .u32 (0)
    .u64 (0x1000)
    .u32 (0x200);
  for (int i = 0; i < 5000; ++i)
    d.uleb (kAbbrevBlock);
  d.uleb (kAbbrevFunction).str ("deep").u64 (0x1000).u32 (0x10).u8 (0);
  for (int i = 0; i < 5001; ++i)
    d.u8 (0);
  Object o = standard_object ();
  o.info = unit_v4 (d.b);
  ErrorLog log;
  int built;
  bt_state *state = state_for_object (o, &log, &built);
  // The function is never reached, so 0x1005 has its line but no name, and the only message is the
  // nesting error.
  ASSERT_EQ (built, 1); // the unit's own range ends its reading early
  Frames f = resolve (state, 0x1005, &log);
  EXPECT_EQ (f, (Frames{"1005 src/a.c 10 -"}));
  ASSERT_EQ (log.list.size (), 1u);
  EXPECT_EQ (log.list[0].first.rfind ("DIE nesting too deep in .debug_info", 0),
             0u);
}

// The unit and the function both take DW_AT_ranges offset 0 and have no low_pc. The pairs are
// 64-bit: [0x1000, 0x1010), then a base entry of 0x2000 that turns [0x100, 0x110) into [0x2100,
// 0x2110), then 0, 0 to end the list.
TEST (BacktraceDwarfObject, RangeLists)
{
  // .debug_ranges: a base-address entry applies to the pairs after it.
  Dw ranges;
  ranges.u64 (0x1000).u64 (0x1010);
  ranges.u64 (UINT64_MAX).u64 (0x2000);
  ranges.u64 (0x100).u64 (0x110).u64 (0).u64 (0);
  Dw d;
  d.uleb (kAbbrevRangesUnit).str ("r.c").str ("/build").u32 (0).u32 (0);
  d.uleb (kAbbrevRangesFunction).str ("split").u32 (0);
  d.u8 (0);
  Object o = standard_object ();
  o.info = unit_v4 (d.b);
  o.ranges = ranges.b;
  ErrorLog log;
  int built;
  bt_state *state = state_for_object (o, &log, &built);
  ASSERT_EQ (built, 1);
  EXPECT_EQ (resolve (state, 0x1005, &log), (Frames{"1005 src/a.c 10 split"}));
  EXPECT_EQ (resolve (state, 0x2105, &log), (Frames{"2105 src/a.c 11 split"}));
  // 0x1105 would be covered only if the base applied to the second pair were 0x1000. The only base
  // in effect is 0x2000, so this address falls in no unit.
  EXPECT_EQ (resolve (state, 0x1105, &log),
             (Frames{"1105 - 0 -"})); // no base applied
  EXPECT_TRUE (log.list.empty ());

  // The same object, but its unit names ranges offset 4096 in a 48-byte .debug_ranges section, so
  // the whole build fails.
  Object far = o;
  Dw d2;
  d2.uleb (kAbbrevRangesUnit)
    .str ("r.c")
    .str ("/build")
    .u32 (0)
    .u32 (4096)
    .u8 (0);
  far.info = unit_v4 (d2.b);
  ErrorLog log2;
  state_for_object (far, &log2, &built);
  EXPECT_EQ (built, 0);
  EXPECT_EQ (log2.list, (List{{"ranges offset out of range", 0}}));
}

// A DWARF 5 unit: name by strx1, directory by line_strp, low_pc by addrx,
// ranges from .debug_rnglists (by index or offset), and a version 5 line
// table whose first file is absolute.  LIST is the range list itself.
Object
v5_object (const Bytes &list, bool use_rnglistx, uint32_t rnglist_entry = 4,
           uint32_t ranges_offset = 4)
{
  // Abbreviation 1 is the unit, whose attributes are read with forms strx1, line_strp, sec_offset,
  // addrx, rnglistx or sec_offset, and three sec_offset bases (string offsets, addresses, range
  // lists). Abbreviation 2 is the subprogram: inline name, addrx low_pc and a data4 length.
  Object o;
  Dw ab;
  ab.uleb (1).uleb (0x11).u8 (1);
  for (auto p :
       std::vector<std::pair<int, int>>{{0x03, 0x25},
                                        {0x1b, 0x1f},
                                        {0x10, 0x17},
                                        {0x11, 0x1b},
                                        {0x55, use_rnglistx ? 0x23 : 0x17},
                                        {0x72, 0x17},
                                        {0x73, 0x17},
                                        {0x74, 0x17}})
    ab.uleb (p.first).uleb (p.second);
  ab.uleb (0).uleb (0);
  ab.uleb (2)
    .uleb (0x2e)
    .u8 (0)
    .uleb (0x03)
    .uleb (0x08)
    .uleb (0x11)
    .uleb (0x1b)
    .uleb (0x12)
    .uleb (0x06)
    .uleb (0)
    .uleb (0);
  ab.uleb (0);
  o.abbrev = ab.b;
  o.str = Dw ().u8 (0).str ("v5.c").b;                // "v5.c" at 1
  o.str_offsets = Dw ().u32 (0).u32 (1).b;            // index 1 -> "v5.c"
  o.addr = Dw ().u64 (0).u64 (0x3000).u64 (0x3100).b; // base 8: 0x3000, 0x3100
  o.line_str
    = Dw ().u8 (0).str ("/build").str ("/abs/x.c").str ("rel.c").b; // 1, 8, 17
  // The 32-bit word at 0 is the single entry of the offset table and defaults to 4, where the list
  // begins. The error cases move it past the section.
  o.rnglists = Dw ()
                 .u32 (rnglist_entry)
                 .bytes (list)
                 .b; // base 0: one offset, then the list
  Dw dies;
  // In order: code 1, name index 1 ("v5.c"), comp_dir at 1 ("/build"), stmt_list 0, and low_pc
  // index 0 (0x3000). Then comes the range list, either as index 0 or as the offset RANGES_OFFSET.
  dies.uleb (1).u8 (1).u32 (1).u32 (0).uleb (0);
  if (use_rnglistx)
    dies.uleb (0);
  else
    dies.u32 (ranges_offset);
  // The string-offset base is 0, the address base 8 (so index 0 is 0x3000 and index 1 is 0x3100),
  // and the range-list base 0.
  dies.u32 (0).u32 (8).u32 (0);
  // "five" starts at address index 1, 0x3100, with length 0x20, so it covers [0x3100, 0x3120).
  dies.uleb (2).str ("five").uleb (1).u32 (0x20);
  dies.u8 (0);
  // A version 5 unit header: length, version 5, unit type 1, address size 8, abbreviation offset
  // 0; the DIEs then start at 12.
  o.info = Dw ()
             .u32 (2 + 1 + 1 + 4 + dies.size ())
             .u16 (5)
             .u8 (1)
             .u8 (8)
             .u32 (0)
             .bytes (dies.b)
             .b;
  Dw hdr;
  hdr.u8 (1).u8 (1).u8 (1).u8 (static_cast<uint8_t> (-5)).u8 (14).u8 (13);
  for (int n : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1})
    hdr.u8 (n);
  // One directory format, path as line_strp, and one directory at 1, "/build". Two file formats
  // follow: path as line_strp, and directory index as data1.
  hdr.u8 (1).uleb (1).uleb (0x1f).uleb (1).u32 (1);
  // Two files: "/abs/x.c" at 8 and "rel.c" at 17, both in directory 0. File numbering starts at 0
  // in version 5.
  hdr.u8 (2)
    .uleb (1)
    .uleb (0x1f)
    .uleb (2)
    .uleb (0x0b)
    .uleb (2)
    .u32 (8)
    .u8 (0)
    .u32 (17)
    .u8 (0);
  Dw prog;
  set_address (prog, 0x3000);
  prog.u8 (4).uleb (0).u8 (3).sleb (4).u8 (1); // file 0 "/abs/x.c", line 5
  prog.u8 (2).uleb (0x100).u8 (4).uleb (1).u8 (
    1); // 0x3100, file 1 "rel.c", line 5
  prog.u8 (2).uleb (0x20);
  end_sequence (prog);
  Dw body;
  // Layout: length at 0, version at 4, address size at 6, segment selector size at 7,
  // header_length at 8, header from 12.
  body.u16 (5).u8 (8).u8 (0).u32 (hdr.size ()).bytes (hdr.b).bytes (prog.b);
  o.line = Dw ().u32 (body.size ()).bytes (body.b).b;
  return o;
}

// startx_length(0, 0x10); base_addressx(1); offset_pair(0, 0x40); end.
Bytes
standard_rnglist ()
{
  // Index 0 gives [0x3000, 0x3010). The base then becomes index 1, 0x3100, and the offset pair
  // covers [0x3100, 0x3140). Code 0 ends the list.
  return Dw ()
    .u8 (3)
    .uleb (0)
    .uleb (0x10)
    .u8 (1)
    .uleb (1)
    .u8 (4)
    .uleb (0)
    .uleb (0x40)
    .u8 (0)
    .b;
}

TEST (BacktraceDwarfObject, Version5Unit)
{
  // Runs once with the ranges reached through the index table and once with them reached by direct
  // offset; both must give the same frames.
  for (bool indexed : {true, false})
    {
      ErrorLog log;
      int built;
      bt_state *state = state_for_object (
        v5_object (standard_rnglist (), indexed), &log, &built);
      ASSERT_EQ (built, 1) << indexed;
      // An absolute name in the file table stands as it is.
      EXPECT_EQ (resolve (state, 0x3005, &log), (Frames{"3005 /abs/x.c 5 -"}));
      EXPECT_EQ (resolve (state, 0x3105, &log),
                 (Frames{"3105 /build/rel.c 5 five"}));
      // 0x3130 is inside the unit's second range but past the end of "five", so only the line is
      // found. 0x3050 lies between the two ranges and is covered by nothing.
      EXPECT_EQ (resolve (state, 0x3130, &log),
                 (Frames{"3130 /build/rel.c 5 -"}));
      EXPECT_EQ (resolve (state, 0x3050, &log), (Frames{"3050 - 0 -"}));
      EXPECT_TRUE (log.list.empty ());
    }
}

TEST (BacktraceDwarfObject, Version5Errors)
{
  struct Case
  {
    const char *what;
    Object object;
    List expected;
  } cases[] = {
    {"offset beyond the section",
     v5_object (standard_rnglist (), false, 4, 4000),
     {{"rnglists offset out of range", 0}}},
    {"index entry beyond the section",
     v5_object (standard_rnglist (), true, 4000),
     {{"rnglists index offset out of range", 0}}},
    {"unknown entry kind",
     v5_object (Dw ().u8 (9).b, true),
     {{"unrecognized DW_RLE value in .debug_rnglists at 4", -1}}},
    {"list without its end",
     v5_object (Dw ().u8 (3).uleb (0).b, true),
     {{"DWARF underflow in .debug_rnglists at 6", 0}}},
    {"address index",
     v5_object (Dw ().u8 (3).uleb (7).uleb (1).u8 (0).b, true),
     {{"DW_FORM_addrx value out of range", 0}}},
  };
  for (const Case &c : cases)
    {
      ErrorLog log;
      int built;
      state_for_object (c.object, &log, &built);
      EXPECT_EQ (built, 0) << c.what;
      EXPECT_EQ (log.list, c.expected) << c.what;
    }

  // Line table: a segment selector, and a file entry without a path.
  Object seg = v5_object (standard_rnglist (), true);
  // Byte 7 is the segment selector size; it is reported at 8, just after that byte.
  seg.line[4 + 2 + 1] = 4;
  Object nopath = v5_object (standard_rnglist (), true);
  // The file table's first format pair: path -> an unknown content type.
  for (size_t i = 0; i + 3 < nopath.line.size (); ++i)
    if (nopath.line[i] == 2 && nopath.line[i + 1] == 1
        && nopath.line[i + 2] == 0x1f && nopath.line[i + 3] == 2)
      {
        // The pattern matches the file format count 2 followed by the path pair (1, 0x1f) and the
        // next content type 2. Replacing 1 with 0x7f leaves the file entries without a path, which
        // is reported at 49, the end of the first entry.
        nopath.line[i + 1] = 0x7f;
        break;
      }
  struct LineCase
  {
    const char *what;
    Object object;
    List expected;
  } line_cases[] = {
    {"segment selector",
     seg,
     {{"non-zero segment_selector_size not supported in .debug_line at 8",
       -1}}},
    {"file without a path",
     nopath,
     {{"missing file name in line number program header in .debug_line at 49",
       0}}},
  };
  for (const LineCase &c : line_cases)
    {
      ErrorLog log;
      int built;
      bt_state *state = state_for_object (c.object, &log, &built);
      ASSERT_EQ (built, 1) << c.what;
      EXPECT_EQ (resolve (state, 0x3005, &log), (Frames{"3005 - 0 -"}))
        << c.what;
      EXPECT_EQ (log.list, c.expected) << c.what;
    }
}

TEST (BacktraceDwarfRanges, AdjacentRangesOfOneOwner)
{
  // Adds ranges straight into growable buffers; a and b serve only as two distinct owners.
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  int a, b;
  bt_growbuf units{};
  // For units, a one-byte gap between ranges of the same owner is bridged, ranges of another owner
  // are never merged, and the empty range is dropped, which leaves two entries.
  bt_unit_range_add (state, &a, 0x1000, 0x1010, nullptr, nullptr, &units);
  bt_unit_range_add (state, &a, 0x1011, 0x1020, nullptr, nullptr,
                     &units); // bridged
  bt_unit_range_add (state, &b, 0x1020, 0x1030, nullptr, nullptr,
                     &units); // other owner
  bt_unit_range_add (state, &b, 0x1030, 0x1030, nullptr, nullptr,
                     &units); // empty
  ASSERT_EQ (units.used, 2 * sizeof (bt_unit_range));
  const bt_unit_range *u = static_cast<const bt_unit_range *> (units.bytes);
  EXPECT_EQ (u[0].low, 0x1000u);
  EXPECT_EQ (u[0].high, 0x1020u);
  EXPECT_EQ (u[1].low, 0x1020u);

  bt_growbuf funcs{};
  // For functions, ranges that touch are merged but a one-byte gap is kept, so again two entries
  // remain.
  bt_func_range_add (state, &a, 0x1000, 0x1010, nullptr, nullptr, &funcs);
  bt_func_range_add (state, &a, 0x1010, 0x1018, nullptr, nullptr,
                     &funcs); // touching
  bt_func_range_add (state, &a, 0x1019, 0x1020, nullptr, nullptr,
                     &funcs); // a gap stays
  ASSERT_EQ (funcs.used, 2 * sizeof (bt_function_range));
  const bt_function_range *f
    = static_cast<const bt_function_range *> (funcs.bytes);
  EXPECT_EQ (f[0].high, 0x1018u);
  EXPECT_EQ (f[1].low, 0x1019u);
}

// narrow.c comes first in .debug_info, yet the sorted ranges must place the wider unit first. Both
// units read line program 0, which is why frames show src/a.c.
TEST (BacktraceDwarfRanges, WiderUnitFirstAmongEqualStarts)
{
  // Two units starting at 0x1000: the narrow one (x.c, lines) and a wide one.
  Object o = standard_object ();
  Dw wide;
  wide.uleb (kAbbrevUnit)
    .str ("wide.c")
    .str ("/build")
    .u32 (0)
    .u64 (0x1000)
    .u32 (0x2000)
    .u8 (0);
  Dw narrow;
  narrow.uleb (kAbbrevUnit)
    .str ("narrow.c")
    .str ("/build")
    .u32 (0)
    .u64 (0x1000)
    .u32 (0x10)
    .u8 (0);
  o.info = unit_v4 (narrow.b);
  Bytes second = unit_v4 (wide.b);
  o.info.insert (o.info.end (), second.begin (), second.end ());
  ErrorLog log;
  int built;
  bt_state *state = state_for_object (o, &log, &built);
  ASSERT_EQ (built, 1);
  bt_dwarf_object *obj = state->pc_to_line_data;
  ASSERT_EQ (obj->unit_ranges_count, 2u);
  EXPECT_STREQ (obj->unit_ranges[0].unit->unit_name, "wide.c");
  EXPECT_STREQ (obj->unit_ranges[1].unit->unit_name, "narrow.c");
  // The narrowest range containing the address wins.
  EXPECT_EQ (resolve (state, 0x1005, &log), (Frames{"1005 src/a.c 10 -"}));
  // 0x1805 is covered only by the wide unit, so it still resolves to one frame.
  EXPECT_EQ (resolve (state, 0x1805, &log).size (), 1u);
  EXPECT_TRUE (log.list.empty ());
}

} // namespace
