// DWARF compilation units of one object: their headers and abbreviations,
// the address ranges they cover (low/high pc, .debug_ranges and
// .debug_rnglists), and the sorted map from ranges to units.
#include <cstring>

#include "backtrace/internal.h"

namespace
{

enum
{
  DW_TAG_compile_unit = 0x11,
  DW_TAG_subprogram = 0x2e,
  DW_TAG_skeleton_unit = 0x4a,
  DW_AT_name = 0x03,
  DW_AT_stmt_list = 0x10,
  DW_AT_low_pc = 0x11,
  DW_AT_high_pc = 0x12,
  DW_AT_comp_dir = 0x1b,
  DW_AT_ranges = 0x55,
  DW_AT_str_offsets_base = 0x72,
  DW_AT_addr_base = 0x73,
  DW_AT_rnglists_base = 0x74,
  DW_UT_type = 2,
  DW_UT_skeleton = 4,
  DW_UT_split_compile = 5,
  DW_UT_split_type = 6,
  DW_RLE_end_of_list = 0,
  DW_RLE_base_addressx = 1,
  DW_RLE_startx_endx = 2,
  DW_RLE_startx_length = 3,
  DW_RLE_offset_pair = 4,
  DW_RLE_base_address = 5,
  DW_RLE_start_end = 6,
  DW_RLE_start_length = 7
};

// Both kinds of range vectors hold records of this layout.
struct range_record
{
  uintptr_t low, high;
  void *owner;
};

// Appends a range, or extends the last one when it has the same owner and
// ends where the new one starts (or, with BRIDGE_ONE, one byte before).
int
range_add (bt_state *state, void *owner, uintptr_t low, uintptr_t high,
           bt_error_callback error_callback, void *data, bt_growbuf *vec,
           bool bridge_one)
{
  // An empty range contains no address; kept, it would hide a range that
  // starts before it and covers its start.
  if (high <= low)
    return 1;
  if (vec->used >= sizeof (range_record))
    {
      range_record *last = reinterpret_cast<range_record *> (
        static_cast<char *> (vec->bytes) + vec->used - sizeof (range_record));
      if (last->owner == owner
          && (low == last->high || (bridge_one && low == last->high + 1)))
        {
          if (high > last->high)
            last->high = high;
          return 1;
        }
    }
  range_record *r = static_cast<range_record *> (bt_growbuf_extend (
    state, sizeof (range_record), error_callback, data, vec));
  if (r == nullptr)
    return 0;
  r->low = low;
  r->high = high;
  r->owner = owner;
  return 1;
}

uint64_t
max_address (int address_size)
{
  return address_size >= 8
           ? UINT64_MAX
           : (static_cast<uint64_t> (1) << (address_size * 8)) - 1;
}

bool
resolve_address (const bt_dwarf_sections *sections, const bt_unit *unit,
                 int big_endian, uint64_t value, bool is_index,
                 bt_error_callback error_callback, void *data, uint64_t *out)
{
  if (!is_index)
    {
      *out = value;
      return true;
    }
  return bt_dwarf_indexed_address (sections, unit->addrx_base,
                                   unit->address_size, big_endian, value,
                                   error_callback, data, out)
         != 0;
}

} // namespace

// A unit's ranges may bridge a one-byte gap: an address there still falls
// into the unit whose line table covers it.
int
bt_unit_range_add (bt_state *state, void *owner, uintptr_t low, uintptr_t high,
                   bt_error_callback error_callback, void *data,
                   bt_growbuf *vec)
{
  return range_add (state, owner, low, high, error_callback, data, vec, true);
}

// A function's ranges are merged only when they touch, never over a
// one-byte gap as a unit's are: compilers leave one-byte gaps between the
// pieces of an inlined call (an instruction of the caller), and bridging
// them would report the call at that address.
int
bt_func_range_add (bt_state *state, void *owner, uintptr_t low, uintptr_t high,
                   bt_error_callback error_callback, void *data,
                   bt_growbuf *vec)
{
  return range_add (state, owner, low, high, error_callback, data, vec, false);
}

int
bt_note_range_attr (uint64_t attribute, const bt_attr_value *value,
                    bt_range_attrs *attrs)
{
  switch (attribute)
    {
    case DW_AT_low_pc:
      if (value->kind == BT_ATTR_ADDRESS
          || value->kind == BT_ATTR_ADDRESS_INDEX)
        {
          attrs->low_value = value->u.uint;
          attrs->has_low = 1;
          attrs->low_is_index = value->kind == BT_ATTR_ADDRESS_INDEX;
        }
      return 1;
    case DW_AT_high_pc:
      if (value->kind == BT_ATTR_ADDRESS
          || value->kind == BT_ATTR_ADDRESS_INDEX)
        {
          attrs->high_value = value->u.uint;
          attrs->has_high = 1;
          attrs->high_is_index = value->kind == BT_ATTR_ADDRESS_INDEX;
          attrs->high_is_length = 0;
        }
      else if (value->kind == BT_ATTR_UCONST)
        {
          attrs->high_value = value->u.uint;
          attrs->has_high = 1;
          attrs->high_is_length = 1;
          attrs->high_is_index = 0;
        }
      return 1;
    case DW_AT_ranges:
      if (value->kind == BT_ATTR_UCONST
          || value->kind == BT_ATTR_SECTION_OFFSET)
        {
          attrs->ranges_value = value->u.uint;
          attrs->has_ranges = 1;
          attrs->ranges_is_rnglistx = 0;
        }
      else if (value->kind == BT_ATTR_RNGLIST_INDEX)
        {
          attrs->ranges_value = value->u.uint;
          attrs->has_ranges = 1;
          attrs->ranges_is_rnglistx = 1;
        }
      return 1;
    default:
      return 0;
    }
}

namespace
{

// Where the ranges of one DIE are read from and where they go.
struct range_reader
{
  bt_state *state;
  const bt_dwarf_sections *sections;
  uintptr_t base_address;
  int big_endian;
  const bt_unit *unit;
  bt_add_range_fn add;
  void *owner;
  bt_error_callback error_callback;
  void *data;
  bt_growbuf *vec;
  size_t *budget;

  // Counts one range-list entry against the pass's budget; false (after a
  // report) when the budget is spent.
  bool
  spend () const
  {
    if (*budget == 0)
      {
        error_callback (data, "range lists read more than once", 0);
        return false;
      }
    --*budget;
    bt_count_work ();
    return true;
  }
  // Adds [LOW, HIGH) moved by the object's base address.
  int
  add_range (uint64_t low, uint64_t high) const
  {
    return add (state, owner, static_cast<uintptr_t> (low + base_address),
                static_cast<uintptr_t> (high + base_address), error_callback,
                data, vec);
  }
  int
  indexed_address (uint64_t index, uint64_t *address) const
  {
    return bt_dwarf_indexed_address (sections, unit->addrx_base,
                                     unit->address_size, big_endian, index,
                                     error_callback, data, address);
  }
  // A cursor named NAME over SECTION from OFFSET (below its size) on.
  bt_dwarf_reader
  cursor (const char *name, int section, uint64_t offset) const
  {
    bt_dwarf_reader r;
    bt_dwarf_reader_init (&r, name, sections->data[section],
                          sections->size[section], big_endian, error_callback,
                          data);
    r.pos += offset;
    r.left -= static_cast<size_t> (offset);
    return r;
  }
};

// DW_AT_low_pc with DW_AT_high_pc (an address or a length).
int
add_low_high (const range_reader &rr, const bt_range_attrs *attrs)
{
  uint64_t low, high;
  if (!resolve_address (rr.sections, rr.unit, rr.big_endian, attrs->low_value,
                        attrs->low_is_index, rr.error_callback, rr.data, &low))
    return 0;
  if (attrs->high_is_length)
    {
      high = low + attrs->high_value;
    }
  else if (!resolve_address (rr.sections, rr.unit, rr.big_endian,
                             attrs->high_value, attrs->high_is_index,
                             rr.error_callback, rr.data, &high))
    {
      return 0;
    }
  return rr.add_range (low, high);
}

// A range list of ".debug_ranges" (DWARF 2 to 4) at OFFSET.
int
read_debug_ranges (const range_reader &rr, uint64_t offset, uint64_t base)
{
  if (offset >= rr.sections->size[BT_DEBUG_RANGES])
    {
      rr.error_callback (rr.data, "ranges offset out of range", 0);
      return 0;
    }
  bt_dwarf_reader r = rr.cursor (".debug_ranges", BT_DEBUG_RANGES, offset);
  int size = rr.unit->address_size;
  uint64_t all_ones = max_address (size);
  for (;;)
    {
      if (!rr.spend ())
        return 0;
      uint64_t first = bt_dwarf_read_addr (&r, size);
      uint64_t second = bt_dwarf_read_addr (&r, size);
      if (r.underflow_reported
          || (size != 1 && size != 2 && size != 4 && size != 8))
        return 0;
      if (first == 0 && second == 0)
        return 1;
      if (first == all_ones)
        {
          base = second;
          continue;
        }
      if (!rr.add_range (first + base, second + base))
        return 0;
    }
}

// The offset in ".debug_rnglists" of the list that the attributes name:
// through the unit's offset table for a range-list index.
bool
find_rnglist (const range_reader &rr, const bt_range_attrs *attrs,
              uint64_t *list_offset)
{
  const bt_unit *unit = rr.unit;
  size_t size = rr.sections->size[BT_DEBUG_RNGLISTS];
  if (!attrs->ranges_is_rnglistx)
    {
      *list_offset = attrs->ranges_value;
      if (*list_offset >= size)
        {
          rr.error_callback (rr.data, "rnglists offset out of range", 0);
          return false;
        }
      return true;
    }
  uint64_t width = unit->offset64 ? 8 : 4;
  uint64_t pos;
  if (attrs->ranges_value > (UINT64_MAX - unit->rnglistx_base) / width
      || (pos = unit->rnglistx_base + attrs->ranges_value * width) >= size
      || width > size - pos)
    {
      rr.error_callback (rr.data, "rnglists offset out of range", 0);
      return false;
    }
  bt_dwarf_reader r = rr.cursor (".debug_rnglists", BT_DEBUG_RNGLISTS, pos);
  uint64_t entry = bt_dwarf_read_offset (&r, unit->offset64);
  if (entry > UINT64_MAX - unit->rnglistx_base
      || entry + unit->rnglistx_base >= size)
    {
      rr.error_callback (rr.data, "rnglists index offset out of range", 0);
      return false;
    }
  *list_offset = entry + unit->rnglistx_base;
  return true;
}

// What one range-list entry said.
enum rle_step
{
  kRleFailed,
  kRleEnd,
  kRleBase,
  kRleRange
};

// Reads one entry of a range list: a new base in *BASE, or a range in *LOW
// and *HIGH (before the object's base address is added).
rle_step
read_rnglist_entry (const range_reader &rr, bt_dwarf_reader *r, uint64_t *base,
                    uint64_t *low, uint64_t *high)
{
  int size = rr.unit->address_size;
  unsigned kind = bt_dwarf_read_byte (r);
  if (r->underflow_reported)
    return kRleFailed;
  switch (kind)
    {
    case DW_RLE_end_of_list:
      return kRleEnd;
    case DW_RLE_base_addressx:
      {
        uint64_t index = bt_dwarf_read_uleb128 (r);
        if (r->underflow_reported || !rr.indexed_address (index, base))
          return kRleFailed;
        return kRleBase;
      }
    case DW_RLE_startx_endx:
      {
        uint64_t ia = bt_dwarf_read_uleb128 (r);
        uint64_t ib = bt_dwarf_read_uleb128 (r);
        if (r->underflow_reported || !rr.indexed_address (ia, low)
            || !rr.indexed_address (ib, high))
          return kRleFailed;
        return kRleRange;
      }
    case DW_RLE_startx_length:
      {
        uint64_t ia = bt_dwarf_read_uleb128 (r);
        uint64_t len = bt_dwarf_read_uleb128 (r);
        if (r->underflow_reported || !rr.indexed_address (ia, low))
          return kRleFailed;
        *high = *low + len;
        return kRleRange;
      }
    case DW_RLE_offset_pair:
      *low = bt_dwarf_read_uleb128 (r) + *base;
      *high = bt_dwarf_read_uleb128 (r) + *base;
      return r->underflow_reported ? kRleFailed : kRleRange;
    case DW_RLE_base_address:
      *base = bt_dwarf_read_addr (r, size);
      return r->underflow_reported ? kRleFailed : kRleBase;
    case DW_RLE_start_end:
      *low = bt_dwarf_read_addr (r, size);
      *high = bt_dwarf_read_addr (r, size);
      return r->underflow_reported ? kRleFailed : kRleRange;
    case DW_RLE_start_length:
      *low = bt_dwarf_read_addr (r, size);
      *high = *low + bt_dwarf_read_uleb128 (r);
      return r->underflow_reported ? kRleFailed : kRleRange;
    default:
      r->pos -= 1; // report at the kind byte's own offset
      r->left += 1;
      bt_dwarf_error (r, "unrecognized DW_RLE value", -1);
      return kRleFailed;
    }
}

// A range list of ".debug_rnglists" (DWARF 5).
int
read_rnglist (const range_reader &rr, const bt_range_attrs *attrs,
              uint64_t base)
{
  uint64_t list_offset;
  if (!find_rnglist (rr, attrs, &list_offset))
    return 0;
  bt_dwarf_reader r
    = rr.cursor (".debug_rnglists", BT_DEBUG_RNGLISTS, list_offset);
  for (;;)
    {
      if (!rr.spend ())
        return 0;
      uint64_t low = 0, high = 0;
      switch (read_rnglist_entry (rr, &r, &base, &low, &high))
        {
        case kRleFailed:
          return 0;
        case kRleEnd:
          return 1;
        case kRleBase:
          break;
        case kRleRange:
          if (!rr.add_range (low, high))
            return 0;
          break;
        }
    }
}

} // namespace

size_t
bt_range_budget (const bt_dwarf_sections *sections)
{
  // Every entry takes at least one byte.
  return sections->size[BT_DEBUG_RANGES] + sections->size[BT_DEBUG_RNGLISTS];
}

int
bt_gather_ranges (bt_state *state, const bt_dwarf_sections *sections,
                  uintptr_t base_address, int big_endian, const bt_unit *unit,
                  uint64_t base, const bt_range_attrs *attrs,
                  bt_add_range_fn add, void *owner,
                  bt_error_callback error_callback, void *data, bt_growbuf *vec,
                  size_t *budget)
{
  range_reader rr
    = {state, sections,       base_address, big_endian, unit,  add,
       owner, error_callback, data,         vec,        budget};
  if (attrs->has_low && attrs->has_high)
    return add_low_high (rr, attrs);
  if (!attrs->has_ranges)
    return 1;
  if (unit->version < 5)
    return read_debug_ranges (rr, attrs->ranges_value, base);
  return read_rnglist (rr, attrs, base);
}

namespace
{

// The abbreviation tables read so far for one object, by their offset in
// ".debug_abbrev": units that name the same offset (all the units of a
// program built with link-time optimisation do) share one table, read
// once.  The tables read may not take more bytes than the section has:
// tables that overlap (offsets inside one another, each read to its end)
// would make the reading quadratic in the section's size.
struct abbrev_cache
{
  struct slot
  {
    uint64_t offset;
    const bt_unit *unit; // null in an empty slot
  };
  slot *slots;
  size_t capacity; // a power of two, or 0
  size_t used;
  size_t bytes_left; // of the section, for the tables not read yet

  size_t
  home (uint64_t offset) const
  {
    return static_cast<size_t> ((offset * 0x9e3779b97f4a7c15ULL) >> 32)
           & (capacity - 1);
  }
  // The unit whose table starts at OFFSET, or null.
  const bt_unit *
  find (uint64_t offset) const
  {
    if (capacity == 0)
      return nullptr;
    for (size_t i = home (offset);; i = (i + 1) & (capacity - 1))
      {
        if (slots[i].unit == nullptr)
          return nullptr;
        if (slots[i].offset == offset)
          return slots[i].unit;
      }
  }
  void
  place (uint64_t offset, const bt_unit *unit)
  {
    size_t i = home (offset);
    while (slots[i].unit != nullptr)
      i = (i + 1) & (capacity - 1);
    slots[i].offset = offset;
    slots[i].unit = unit;
  }
  // Records UNIT's table at OFFSET; false when memory runs out.
  bool
  add (bt_state *state, uint64_t offset, const bt_unit *unit,
       bt_error_callback error_callback, void *data)
  {
    if (2 * (used + 1) > capacity)
      {
        size_t grown = capacity == 0 ? 16 : 2 * capacity;
        slot *fresh = static_cast<slot *> (
          bt_page_alloc (state, grown * sizeof (slot), error_callback, data));
        if (fresh == nullptr)
          return false;
        memset (fresh, 0, grown * sizeof (slot));
        slot *old = slots;
        size_t old_capacity = capacity;
        slots = fresh;
        capacity = grown;
        for (size_t i = 0; i < old_capacity; ++i)
          if (old[i].unit != nullptr)
            place (old[i].offset, old[i].unit);
        if (old != nullptr)
          bt_page_free (state, old, old_capacity * sizeof (slot),
                        error_callback, data);
      }
    place (offset, unit);
    ++used;
    return true;
  }
  void
  release (bt_state *state, bt_error_callback error_callback, void *data)
  {
    if (slots != nullptr)
      bt_page_free (state, slots, capacity * sizeof (slot), error_callback,
                    data);
    slots = nullptr;
    capacity = used = 0;
  }
};

struct build_context
{
  bt_state *state;
  const bt_dwarf_sections *sections;
  uintptr_t base_address;
  int big_endian;
  bt_dwarf_object *alt;
  bt_error_callback error_callback;
  void *data;
  bt_growbuf *ranges;
  size_t range_budget; // see bt_range_budget
  abbrev_cache abbrevs;
};

// Reads one level of DIEs of a unit for its address ranges.  *DONE is set
// when the unit DIE itself gave the ranges.
int
read_unit_level (build_context *ctx, bt_unit *unit, bt_dwarf_reader *r,
                 int depth, bool *done)
{
  if (depth > BT_MAX_DIE_DEPTH)
    {
      bt_dwarf_error (r, "DIE nesting too deep", 0);
      return 0;
    }
  while (r->left > 0)
    {
      uint64_t code = bt_dwarf_read_uleb128 (r);
      if (r->underflow_reported)
        return 0;
      if (code == 0)
        return 1;
      const bt_abbrev *abbrev = bt_dwarf_find_abbrev (
        &unit->abbrev_table, code, ctx->error_callback, ctx->data);
      if (abbrev == nullptr)
        return 0;
      bt_count_work ();
      bool is_unit = abbrev->tag == DW_TAG_compile_unit
                     || abbrev->tag == DW_TAG_skeleton_unit;
      bt_range_attrs attrs;
      memset (&attrs, 0, sizeof attrs);
      bt_attr_value name_value, dir_value;
      name_value.kind = BT_ATTR_NONE;
      dir_value.kind = BT_ATTR_NONE;
      for (size_t i = 0; i < abbrev->attr_count; ++i)
        {
          const bt_attr_spec &spec = abbrev->attr_specs[i];
          bt_attr_value v;
          if (!bt_dwarf_decode_form (
                spec.form, spec.implicit_value, r, unit->offset64,
                unit->version, unit->address_size, ctx->sections, ctx->alt, &v))
            return 0;
          if (bt_note_range_attr (spec.attribute, &v, &attrs))
            continue;
          if (!is_unit)
            continue;
          switch (spec.attribute)
            {
            case DW_AT_stmt_list:
              if (v.kind == BT_ATTR_UCONST || v.kind == BT_ATTR_SECTION_OFFSET)
                unit->line_offset = v.u.uint;
              break;
            case DW_AT_name:
              name_value = v;
              break;
            case DW_AT_comp_dir:
              dir_value = v;
              break;
            case DW_AT_str_offsets_base:
              if (v.kind == BT_ATTR_SECTION_OFFSET)
                unit->strx_base = v.u.uint;
              break;
            case DW_AT_addr_base:
              if (v.kind == BT_ATTR_SECTION_OFFSET)
                unit->addrx_base = v.u.uint;
              break;
            case DW_AT_rnglists_base:
              if (v.kind == BT_ATTR_SECTION_OFFSET)
                unit->rnglistx_base = v.u.uint;
              break;
            default:
              break;
            }
        }
      if (is_unit)
        {
          // Resolved only now: an index may need a base given after it.
          if (!bt_dwarf_text_of (
                ctx->sections, unit->offset64, ctx->big_endian, unit->strx_base,
                &name_value, ctx->error_callback, ctx->data, &unit->unit_name)
              || !bt_dwarf_text_of (
                ctx->sections, unit->offset64, ctx->big_endian, unit->strx_base,
                &dir_value, ctx->error_callback, ctx->data, &unit->unit_dir))
            return 0;
        }
      if (is_unit || abbrev->tag == DW_TAG_subprogram)
        {
          // The base of relative range entries is the DIE's low address; an
          // index into .debug_addr is resolved first.
          uint64_t base = attrs.low_value;
          if (attrs.has_low && attrs.low_is_index
              && !bt_dwarf_indexed_address (
                ctx->sections, unit->addrx_base, unit->address_size,
                ctx->big_endian, attrs.low_value, ctx->error_callback,
                ctx->data, &base))
            return 0;
          if (!bt_gather_ranges (ctx->state, ctx->sections, ctx->base_address,
                                 ctx->big_endian, unit, base, &attrs,
                                 bt_unit_range_add, unit, ctx->error_callback,
                                 ctx->data, ctx->ranges, &ctx->range_budget))
            return 0;
          if (is_unit
              && (attrs.has_ranges || (attrs.has_low && attrs.has_high)))
            {
              *done = true;
              return 1;
            }
        }
      if (abbrev->has_children)
        {
          if (!read_unit_level (ctx, unit, r, depth + 1, done))
            return 0;
          if (*done)
            return 1;
        }
    }
  return 1;
}

int
compare_unit_ranges (const void *a, const void *b)
{
  const bt_unit_range *x = static_cast<const bt_unit_range *> (a);
  const bt_unit_range *y = static_cast<const bt_unit_range *> (b);
  if (x->low != y->low)
    return x->low < y->low ? -1 : 1;
  if (x->high != y->high)
    return x->high > y->high ? -1 : 1;
  if (x->unit->line_offset != y->unit->line_offset)
    return x->unit->line_offset < y->unit->line_offset ? -1 : 1;
  return 0;
}

void
free_units (bt_state *state, bt_growbuf *units,
            bt_error_callback error_callback, void *data)
{
  bt_unit **list = static_cast<bt_unit **> (units->bytes);
  size_t n = units->used / sizeof (bt_unit *);
  for (size_t i = 0; i < n; ++i)
    {
      if (!list[i]->abbrev_shared)
        bt_dwarf_drop_abbrevs (state, &list[i]->abbrev_table, error_callback,
                               data);
      bt_page_free (state, list[i], sizeof (bt_unit), error_callback, data);
    }
  bt_growbuf_release (state, units, error_callback, data);
}

} // namespace

namespace
{

enum unit_step
{
  kUnitFailed,
  kUnitSkipped,
  kUnitRead
};

// A new, empty unit appended to UNITS; null when memory runs out.
bt_unit *
new_unit (build_context *ctx, bt_growbuf *units)
{
  bt_unit *unit = static_cast<bt_unit *> (bt_page_alloc (
    ctx->state, sizeof (bt_unit), ctx->error_callback, ctx->data));
  if (unit == nullptr)
    return nullptr;
  memset (unit, 0, sizeof *unit);
  bt_unit **slot = static_cast<bt_unit **> (bt_growbuf_extend (
    ctx->state, sizeof (bt_unit *), ctx->error_callback, ctx->data, units));
  if (slot == nullptr)
    {
      bt_page_free (ctx->state, unit, sizeof (bt_unit), ctx->error_callback,
                    ctx->data);
      return nullptr;
    }
  *slot = unit;
  return unit;
}

// The abbreviation table of UNIT, read at OFFSET or shared with an earlier
// unit that names the same offset.
bool
unit_abbrevs (build_context *ctx, bt_unit *unit, uint64_t offset)
{
  abbrev_cache &cache = ctx->abbrevs;
  if (const bt_unit *earlier = cache.find (offset))
    {
      unit->abbrev_table = earlier->abbrev_table;
      unit->abbrev_shared = 1;
      return true;
    }
  const bt_dwarf_sections *sections = ctx->sections;
  size_t span = 0;
  if (!bt_dwarf_load_abbrevs (
        ctx->state, offset, sections->data[BT_DEBUG_ABBREV],
        sections->size[BT_DEBUG_ABBREV], ctx->big_endian, ctx->error_callback,
        ctx->data, &unit->abbrev_table, &span))
    return false;
  if (span > cache.bytes_left)
    {
      ctx->error_callback (ctx->data, "abbreviation tables overlap", 0);
      return false;
    }
  cache.bytes_left -= span;
  return cache.add (ctx->state, offset, unit, ctx->error_callback, ctx->data);
}

// Reads the unit at INFO's cursor: its header, its abbreviations and the
// top of its DIE tree for its ranges.  INFO moves past the unit; type
// units are skipped.
unit_step
read_one_unit (build_context *ctx, bt_dwarf_reader *info, bt_growbuf *units)
{
  const unsigned char *unit_start = info->pos;
  int is_dwarf64 = 0;
  uint64_t length = bt_dwarf_read_initial_length (info, &is_dwarf64);
  if (info->underflow_reported)
    return kUnitFailed;
  if (length > info->left)
    {
      bt_dwarf_error (info, "DWARF underflow", 0);
      info->underflow_reported = 1;
      return kUnitFailed;
    }
  // A cursor limited to this unit.
  bt_dwarf_reader r = *info;
  r.left = static_cast<size_t> (length);
  info->pos += length;
  info->left -= static_cast<size_t> (length);

  int version = bt_dwarf_read_u16 (&r);
  if (r.underflow_reported)
    return kUnitFailed;
  if (version < 2 || version > 5)
    {
      bt_dwarf_error (&r, "unrecognized DWARF version", -1);
      return kUnitFailed;
    }
  int unit_type = 0;
  int address_size = 0;
  if (version == 5)
    {
      unit_type = bt_dwarf_read_byte (&r);
      if (unit_type == DW_UT_type || unit_type == DW_UT_split_type)
        return kUnitSkipped;
      address_size = bt_dwarf_read_byte (&r);
    }
  bt_unit *unit = new_unit (ctx, units);
  if (unit == nullptr)
    return kUnitFailed;
  uint64_t abbrev_offset = bt_dwarf_read_offset (&r, is_dwarf64);
  if (r.underflow_reported)
    return kUnitFailed;
  if (!unit_abbrevs (ctx, unit, abbrev_offset))
    return kUnitFailed;
  if (version < 5)
    address_size = bt_dwarf_read_byte (&r);
  if (unit_type == DW_UT_skeleton || unit_type == DW_UT_split_compile)
    bt_dwarf_advance (&r, 8);
  if (r.underflow_reported)
    return kUnitFailed;

  unit->info_begin = static_cast<uint64_t> (unit_start - info->start);
  unit->info_end = unit->info_begin + length + (is_dwarf64 ? 12 : 4);
  unit->die_start = r.pos;
  unit->die_length = r.left;
  unit->die_offset = static_cast<size_t> (r.pos - unit_start);
  unit->version = version;
  unit->offset64 = is_dwarf64;
  unit->address_size = address_size;
  unit->rows = nullptr;

  bool done = false;
  if (!read_unit_level (ctx, unit, &r, 0, &done) || r.underflow_reported)
    return kUnitFailed;
  return kUnitRead;
}

// After the last unit: the terminated, sorted range map and the record,
// appended to the state's list.  Null when memory runs out.
bt_dwarf_object *
publish_record (build_context *ctx, bt_growbuf *units, bt_growbuf *ranges)
{
  bt_state *state = ctx->state;
  bt_unit_range *end = static_cast<bt_unit_range *> (bt_growbuf_extend (
    state, sizeof (bt_unit_range), ctx->error_callback, ctx->data, ranges));
  if (end == nullptr)
    return nullptr;
  end->low = ~static_cast<uintptr_t> (0);
  end->high = ~static_cast<uintptr_t> (0);
  end->unit = nullptr;
  bt_growbuf_trim (state, units, ctx->error_callback, ctx->data);
  bt_growbuf_trim (state, ranges, ctx->error_callback, ctx->data);
  size_t range_count = ranges->used / sizeof (bt_unit_range) - 1;
  bt_sort (ranges->bytes, range_count, sizeof (bt_unit_range),
           compare_unit_ranges);

  bt_dwarf_object *record = static_cast<bt_dwarf_object *> (bt_page_alloc (
    state, sizeof (bt_dwarf_object), ctx->error_callback, ctx->data));
  if (record == nullptr)
    return nullptr;
  memset (record, 0, sizeof *record);
  record->alt_object = ctx->alt;
  record->load_base = ctx->base_address;
  record->unit_ranges = static_cast<bt_unit_range *> (ranges->bytes);
  record->unit_ranges_count = range_count;
  record->units = static_cast<bt_unit **> (units->bytes);
  record->units_count = units->used / sizeof (bt_unit *);
  record->sections = *ctx->sections;
  record->big_endian = ctx->big_endian;
  bt_list_append (state, &state->pc_to_line_data, record);
  return record;
}

} // namespace

int
bt_dwarf_build (bt_state *state, uintptr_t base_address,
                const bt_dwarf_sections *sections, int big_endian,
                bt_dwarf_object *alt, bt_error_callback error_callback,
                void *data, bt_resolver_fn *resolver,
                bt_dwarf_object **record_out)
{
  bt_growbuf units;
  bt_growbuf ranges;
  memset (&units, 0, sizeof units);
  memset (&ranges, 0, sizeof ranges);
  build_context ctx;
  ctx.state = state;
  ctx.sections = sections;
  ctx.base_address = base_address;
  ctx.big_endian = big_endian;
  ctx.alt = alt;
  ctx.error_callback = error_callback;
  ctx.data = data;
  ctx.ranges = &ranges;
  ctx.range_budget = bt_range_budget (sections);
  memset (&ctx.abbrevs, 0, sizeof ctx.abbrevs);
  ctx.abbrevs.bytes_left = sections->size[BT_DEBUG_ABBREV];

  bool ok = true;
  bt_dwarf_reader info;
  bt_dwarf_reader_init (&info, ".debug_info", sections->data[BT_DEBUG_INFO],
                        sections->size[BT_DEBUG_INFO], big_endian,
                        error_callback, data);
  while (ok && info.left > 0)
    ok = !info.underflow_reported
         && read_one_unit (&ctx, &info, &units) != kUnitFailed;
  bt_dwarf_object *record
    = ok ? publish_record (&ctx, &units, &ranges) : nullptr;
  ctx.abbrevs.release (state, error_callback, data);
  if (record == nullptr)
    {
      free_units (state, &units, error_callback, data);
      bt_growbuf_release (state, &ranges, error_callback, data);
      return 0;
    }
  *resolver = bt_dwarf_resolve;
  if (record_out != nullptr)
    *record_out = record;
  return 1;
}
