// Address lookup through DWARF: finding the object, unit, line row and
// function that cover an address, reading a unit's function table with its
// inlined calls on first use, and reporting inlined calls innermost first.
#include <cstring>

#include "backtrace/internal.h"

namespace
{

enum
{
  DW_TAG_entry_point = 0x03,
  DW_TAG_compile_unit = 0x11,
  DW_TAG_inlined_subroutine = 0x1d,
  DW_TAG_subprogram = 0x2e,
  DW_TAG_skeleton_unit = 0x4a,
  DW_AT_name = 0x03,
  DW_AT_low_pc = 0x11,
  DW_AT_abstract_origin = 0x31,
  DW_AT_specification = 0x47,
  DW_AT_call_file = 0x58,
  DW_AT_call_line = 0x59,
  DW_AT_linkage_name = 0x6e,
  DW_AT_MIPS_linkage_name = 0x2007
};

// References (DW_AT_abstract_origin, DW_AT_specification) followed to
// find one function's name.  Each DIE is followed at most once per name,
// and at most this many in all, so that references that lead back to
// their own DIE (or fan out to the same DIEs again) cost a bounded number
// of DIE reads instead of a number that grows with the power of the chain's
// length.
const int kMaxReferences = 32;

// The DIEs (object and offset in ".debug_info") already followed for the
// name being looked up.
struct reference_walk
{
  int count;
  const bt_dwarf_object *object[kMaxReferences];
  uint64_t offset[kMaxReferences];

  // Records a DIE about to be followed; false when it was followed
  // already for this name, or when the budget is spent.
  bool
  enter (const bt_dwarf_object *o, uint64_t off)
  {
    for (int i = 0; i < count; ++i)
      if (object[i] == o && offset[i] == off)
        return false;
    if (count == kMaxReferences)
      return false;
    object[count] = o;
    offset[count] = off;
    ++count;
    return true;
  }
};

// Range search over a sorted array terminated by an all-ones entry: among
// ranges starting at the same address, the narrowest one containing PC.
template <class R>
const R *
range_search (const R *arr, size_t count, uintptr_t pc)
{
  if (arr == nullptr || count == 0 || pc == ~static_cast<uintptr_t> (0))
    return nullptr;
  size_t lo = 0, hi = count;
  size_t found = count;
  while (lo < hi)
    {
      size_t mid = lo + (hi - lo) / 2;
      if (pc < arr[mid].low)
        hi = mid;
      else if (pc > arr[mid + 1].low)
        lo = mid + 1;
      else
        {
          found = mid;
          break;
        }
    }
  if (found == count)
    return nullptr;
  size_t i = found;
  while (i + 1 < count && pc == arr[i + 1].low)
    ++i;
  for (;;)
    {
      if (pc < arr[i].high)
        return &arr[i];
      if (i == 0 || arr[i - 1].low < arr[i].low)
        return nullptr;
      --i;
    }
}

int
compare_function_ranges (const void *a, const void *b)
{
  const bt_function_range *x = static_cast<const bt_function_range *> (a);
  const bt_function_range *y = static_cast<const bt_function_range *> (b);
  if (x->low != y->low)
    return x->low < y->low ? -1 : 1;
  if (x->high != y->high)
    return x->high > y->high ? -1 : 1;
  const char *xn = x->function->name;
  const char *yn = y->function->name;
  if (xn == yn)
    return 0;
  if (xn == nullptr)
    return -1;
  if (yn == nullptr)
    return 1;
  return strcmp (xn, yn);
}

struct lookup_context
{
  bt_state *state;
  bt_dwarf_object *object;
  bt_unit *unit;
  const bt_line_header *lhdr;
  bt_error_callback error_callback;
  void *data;
  size_t range_budget; // see bt_range_budget
};

const char *name_of_die (bt_dwarf_object *object, bt_unit *unit,
                         uint64_t offset, bt_error_callback error_callback,
                         void *data, reference_walk *walk);

bt_unit *
unit_at_offset (bt_dwarf_object *object, uint64_t offset)
{
  size_t lo = 0, hi = object->units_count;
  while (lo < hi)
    {
      size_t mid = lo + (hi - lo) / 2;
      bt_unit *u = object->units[mid];
      if (offset < u->info_begin)
        hi = mid;
      else if (offset >= u->info_end)
        lo = mid + 1;
      else
        return u;
    }
  return nullptr;
}

const char *
name_via_reference (bt_dwarf_object *object, bt_unit *unit, uint64_t attribute,
                    const bt_attr_value *value,
                    bt_error_callback error_callback, void *data,
                    reference_walk *walk)
{
  if (attribute != DW_AT_abstract_origin && attribute != DW_AT_specification)
    return nullptr;
  bt_dwarf_object *target = object;
  bt_unit *u = nullptr;
  uint64_t offset = 0; // in the target's ".debug_info"
  switch (value->kind)
    {
    case BT_ATTR_REF_INFO:
      u = unit_at_offset (object, value->u.uint);
      offset = value->u.uint;
      break;
    case BT_ATTR_UCONST:
    case BT_ATTR_REF_UNIT:
      u = unit;
      offset = unit->info_begin + value->u.uint;
      break;
    case BT_ATTR_REF_ALT_INFO:
      target = object->alt_object;
      if (target == nullptr)
        return nullptr;
      u = unit_at_offset (target, value->u.uint);
      offset = value->u.uint;
      break;
    default:
      return nullptr;
    }
  if (u == nullptr || !walk->enter (target, offset))
    return nullptr;
  return name_of_die (target, u, offset - u->info_begin, error_callback, data,
                      walk);
}

const char *
name_of_die (bt_dwarf_object *object, bt_unit *unit, uint64_t offset,
             bt_error_callback error_callback, void *data, reference_walk *walk)
{
  if (offset < unit->die_offset
      || offset - unit->die_offset >= unit->die_length)
    {
      error_callback (data, "abstract origin or specification out of range", 0);
      return nullptr;
    }
  uint64_t skip = offset - unit->die_offset;
  bt_dwarf_reader r;
  bt_dwarf_reader_init (&r, ".debug_info", object->sections.data[BT_DEBUG_INFO],
                        object->sections.size[BT_DEBUG_INFO],
                        object->big_endian, error_callback, data);
  r.pos = unit->die_start + skip;
  r.left = unit->die_length - static_cast<size_t> (skip);
  uint64_t code = bt_dwarf_read_uleb128 (&r);
  if (r.underflow_reported)
    return nullptr;
  if (code == 0)
    {
      bt_dwarf_error (&r, "invalid abstract origin or specification", 0);
      return nullptr;
    }
  const bt_abbrev *abbrev
    = bt_dwarf_find_abbrev (&unit->abbrev_table, code, error_callback, data);
  if (abbrev == nullptr)
    return nullptr;
  bt_count_work ();
  const char *name = nullptr;
  for (size_t i = 0; i < abbrev->attr_count; ++i)
    {
      const bt_attr_spec &spec = abbrev->attr_specs[i];
      bt_attr_value v;
      if (!bt_dwarf_decode_form (
            spec.form, spec.implicit_value, &r, unit->offset64, unit->version,
            unit->address_size, &object->sections, object->alt_object, &v))
        return nullptr;
      switch (spec.attribute)
        {
        case DW_AT_linkage_name:
        case DW_AT_MIPS_linkage_name:
          {
            const char *text = nullptr;
            if (!bt_dwarf_text_of (&object->sections, unit->offset64,
                                   object->big_endian, unit->strx_base, &v,
                                   error_callback, data, &text))
              return nullptr;
            if (text != nullptr)
              return text;
            break;
          }
        case DW_AT_specification:
          {
            const char *text = name_via_reference (
              object, unit, spec.attribute, &v, error_callback, data, walk);
            if (text != nullptr)
              name = text;
            break;
          }
        case DW_AT_name:
          if (name == nullptr)
            {
              const char *text = nullptr;
              if (!bt_dwarf_text_of (&object->sections, unit->offset64,
                                     object->big_endian, unit->strx_base, &v,
                                     error_callback, data, &text))
                return nullptr;
              name = text;
            }
          break;
        default:
          break;
        }
    }
  return name;
}

// Finishes a vector of function ranges: terminator, trim, sort.
int
finish_ranges (bt_state *state, bt_growbuf *vec,
               bt_error_callback error_callback, void *data, bool trim,
               bt_function_range **out, size_t *count)
{
  size_t n = vec->used / sizeof (bt_function_range);
  bt_function_range *end = static_cast<bt_function_range *> (bt_growbuf_extend (
    state, sizeof (bt_function_range), error_callback, data, vec));
  if (end == nullptr)
    return 0;
  end->low = ~static_cast<uintptr_t> (0);
  end->high = ~static_cast<uintptr_t> (0);
  end->function = nullptr;
  bt_function_range *arr;
  if (trim)
    {
      bt_growbuf_trim (state, vec, error_callback, data);
      arr = static_cast<bt_function_range *> (vec->bytes);
    }
  else
    {
      arr = static_cast<bt_function_range *> (
        bt_growbuf_take (state, vec, error_callback, data));
    }
  bt_sort (arr, n, sizeof (bt_function_range), compare_function_ranges);
  *out = arr;
  *count = n;
  return 1;
}

// The text of a string attribute value, through the string sections.
bool
text_of (lookup_context *ctx, const bt_attr_value &v, const char **text)
{
  const bt_dwarf_object *object = ctx->object;
  return bt_dwarf_text_of (&object->sections, ctx->unit->offset64,
                           object->big_endian, ctx->unit->strx_base, &v,
                           ctx->error_callback, ctx->data, text)
         != 0;
}

// One attribute of a function DIE: its call site, its name (a linkage name
// wins over a referenced name, which wins over DW_AT_name) or its ranges.
bool
note_function_attr (lookup_context *ctx, bt_dwarf_reader *r,
                    const bt_attr_spec &spec, const bt_attr_value &v,
                    bt_function *function, bool *linkage_taken,
                    reference_walk *walk, bt_range_attrs *attrs)
{
  switch (spec.attribute)
    {
    case DW_AT_call_file:
      if (v.kind == BT_ATTR_UCONST)
        {
          if (ctx->lhdr == nullptr || v.u.uint >= ctx->lhdr->file_count)
            {
              bt_dwarf_error (
                r, "invalid file number in DW_AT_call_file attribute", 0);
              return false;
            }
          function->call_file = ctx->lhdr->file_names[v.u.uint];
        }
      return true;
    case DW_AT_call_line:
      if (v.kind == BT_ATTR_UCONST)
        function->call_line = static_cast<int> (v.u.uint);
      return true;
    case DW_AT_linkage_name:
    case DW_AT_MIPS_linkage_name:
      {
        const char *text = nullptr;
        if (!text_of (ctx, v, &text))
          return false;
        if (text != nullptr)
          {
            function->name = text;
            *linkage_taken = true;
          }
        return true;
      }
    case DW_AT_abstract_origin:
    case DW_AT_specification:
      if (!*linkage_taken)
        {
          const char *text
            = name_via_reference (ctx->object, ctx->unit, spec.attribute, &v,
                                  ctx->error_callback, ctx->data, walk);
          if (text != nullptr)
            function->name = text;
        }
      return true;
    case DW_AT_name:
      if (function->name == nullptr)
        {
          const char *text = nullptr;
          if (!text_of (ctx, v, &text))
            return false;
          function->name = text;
        }
      return true;
    default:
      bt_note_range_attr (spec.attribute, &v, attrs);
      return true;
    }
}

// Decodes the attributes of one DIE.  A unit's DW_AT_low_pc becomes *BASE;
// a function's attributes fill FUNCTION and ATTRS.
bool
read_die_attributes (lookup_context *ctx, bt_dwarf_reader *r,
                     const bt_abbrev *abbrev, bt_function *function,
                     bt_range_attrs *attrs, uint64_t *base)
{
  const bt_dwarf_object *object = ctx->object;
  const bt_unit *unit = ctx->unit;
  bool is_unit
    = abbrev->tag == DW_TAG_compile_unit || abbrev->tag == DW_TAG_skeleton_unit;
  bool linkage_taken = false;
  // One walk serves all references of the DIE: its name costs at most
  // kMaxReferences DIE reads, however many references it has.
  reference_walk walk;
  walk.count = 0;
  for (size_t i = 0; i < abbrev->attr_count; ++i)
    {
      const bt_attr_spec &spec = abbrev->attr_specs[i];
      bt_attr_value v;
      if (!bt_dwarf_decode_form (
            spec.form, spec.implicit_value, r, unit->offset64, unit->version,
            unit->address_size, &object->sections, object->alt_object, &v))
        return false;
      if (is_unit && spec.attribute == DW_AT_low_pc)
        {
          if (v.kind == BT_ATTR_ADDRESS)
            {
              *base = v.u.uint;
            }
          else if (v.kind == BT_ATTR_ADDRESS_INDEX)
            {
              if (!bt_dwarf_indexed_address (
                    &object->sections, unit->addrx_base, unit->address_size,
                    object->big_endian, v.u.uint, ctx->error_callback,
                    ctx->data, base))
                return false;
            }
        }
      if (function != nullptr
          && !note_function_attr (ctx, r, spec, v, function, &linkage_taken,
                                  &walk, attrs))
        return false;
    }
  return true;
}

int gather_functions (lookup_context *ctx, uint64_t base, bt_dwarf_reader *r,
                      bt_growbuf *functions, bt_growbuf *inlined, int depth);

// The children of a DIE: those of a function gather its inlined calls in
// a vector of their own, which becomes the function's sorted table.
bool
gather_children (lookup_context *ctx, uint64_t base, bt_dwarf_reader *r,
                 bt_growbuf *functions, bt_growbuf *inlined,
                 bt_function *function, int depth)
{
  if (function == nullptr)
    return gather_functions (ctx, base, r, functions, inlined, depth + 1) != 0;
  bt_growbuf calls;
  memset (&calls, 0, sizeof calls);
  if (!gather_functions (ctx, base, r, functions, &calls, depth + 1))
    return false;
  return calls.used == 0
         || finish_ranges (ctx->state, &calls, ctx->error_callback, ctx->data,
                           true, &function->func_ranges,
                           &function->func_range_count)
              != 0;
}

int
gather_functions (lookup_context *ctx, uint64_t base, bt_dwarf_reader *r,
                  bt_growbuf *functions, bt_growbuf *inlined, int depth)
{
  if (depth > BT_MAX_DIE_DEPTH)
    {
      bt_dwarf_error (r, "DIE nesting too deep", 0);
      return 0;
    }
  bt_state *state = ctx->state;
  bt_dwarf_object *object = ctx->object;
  while (r->left > 0)
    {
      uint64_t code = bt_dwarf_read_uleb128 (r);
      if (r->underflow_reported)
        return 0;
      if (code == 0)
        return 1;
      const bt_abbrev *abbrev = bt_dwarf_find_abbrev (
        &ctx->unit->abbrev_table, code, ctx->error_callback, ctx->data);
      if (abbrev == nullptr)
        return 0;
      bt_count_work ();
      bool is_function = abbrev->tag == DW_TAG_subprogram
                         || abbrev->tag == DW_TAG_entry_point
                         || abbrev->tag == DW_TAG_inlined_subroutine;
      bt_function *function = nullptr;
      if (is_function)
        {
          function = static_cast<bt_function *> (bt_page_alloc (
            state, sizeof (bt_function), ctx->error_callback, ctx->data));
          if (function == nullptr)
            return 0;
          memset (function, 0, sizeof *function);
        }
      bt_range_attrs attrs;
      memset (&attrs, 0, sizeof attrs);
      if (!read_die_attributes (ctx, r, abbrev, function, &attrs, &base))
        return 0;
      // A function needs a name and an address range to count.
      if (function != nullptr
          && (function->name == nullptr
              || !(attrs.has_ranges || (attrs.has_low && attrs.has_high))))
        {
          bt_page_free (state, function, sizeof (bt_function),
                        ctx->error_callback, ctx->data);
          function = nullptr;
        }
      if (function != nullptr)
        {
          bt_growbuf *target
            = abbrev->tag == DW_TAG_inlined_subroutine ? inlined : functions;
          if (!bt_gather_ranges (
                state, &object->sections, object->load_base, object->big_endian,
                ctx->unit, base, &attrs, bt_func_range_add, function,
                ctx->error_callback, ctx->data, target, &ctx->range_budget))
            return 0;
        }
      if (abbrev->has_children
          && !gather_children (ctx, base, r, functions, inlined, function,
                               depth))
        return 0;
    }
  return 1;
}

// Reads the function table of a unit; false leaves the unit without one.
bool
read_function_table (bt_state *state, bt_dwarf_object *object, bt_unit *unit,
                     const bt_line_header *lhdr,
                     bt_error_callback error_callback, void *data,
                     bt_function_range **out, size_t *count)
{
  *out = nullptr;
  *count = 0;
  lookup_context ctx = {state,
                        object,
                        unit,
                        lhdr,
                        error_callback,
                        data,
                        bt_range_budget (&object->sections)};
  bt_dwarf_reader r;
  bt_dwarf_reader_init (&r, ".debug_info", object->sections.data[BT_DEBUG_INFO],
                        object->sections.size[BT_DEBUG_INFO],
                        object->big_endian, error_callback, data);
  r.pos = unit->die_start;
  r.left = unit->die_length;
  bt_growbuf fresh;
  memset (&fresh, 0, sizeof fresh);
  bool use_spare = !state->threaded;
  bt_growbuf *vec = use_spare ? &object->spare : &fresh;
  while (r.left > 0)
    {
      if (!gather_functions (&ctx, 0, &r, vec, vec, 0))
        {
          // The partial table is dropped; the spare vector keeps its memory.
          if (use_spare)
            {
              vec->spare += vec->used;
              vec->used = 0;
            }
          else
            {
              bt_growbuf_release (state, vec, error_callback, data);
            }
          return false;
        }
    }
  if (vec->used == 0)
    return true;
  return finish_ranges (state, vec, error_callback, data, !use_spare, out,
                        count)
         != 0;
}

// Reports the inlined calls below FUNCTION at PC, deepest first.
int
emit_inlined (uintptr_t pc, const bt_function *function,
              bt_frame_callback callback, void *data, const char **filename,
              int *lineno)
{
  const bt_function_range *match
    = range_search (function->func_ranges, function->func_range_count, pc);
  if (match == nullptr)
    return 0;
  const bt_function *inner = match->function;
  int ret = emit_inlined (pc, inner, callback, data, filename, lineno);
  if (ret != 0)
    return ret;
  ret = callback (data, pc, *filename, *lineno, inner->name);
  if (ret != 0)
    return ret;
  *filename = inner->call_file;
  *lineno = inner->call_line;
  return 0;
}

const char *
unit_absolute_path (bt_state *state, bt_unit *unit,
                    bt_error_callback error_callback, void *data, bool *failed)
{
  *failed = false;
  if (unit->unit_path != nullptr)
    return unit->unit_path;
  const char *path = unit->unit_name;
  if (path != nullptr && path[0] != '/' && unit->unit_dir != nullptr)
    {
      path = bt_join_path (state, unit->unit_dir, path, error_callback, data);
      if (path == nullptr)
        {
          *failed = true;
          return nullptr;
        }
    }
  unit->unit_path = path;
  return path;
}

// Reports a frame for which the DWARF information names no function (no
// unit covers the address, the unit's lines could not be read, or no
// function of the unit holds it).  The name then comes from the symbol
// tables, when one of their symbols holds the address: an object without
// DWARF information of its own (a program stripped of it, while the C
// library has debug files) or a unit whose functions live elsewhere (split
// DWARF) still has its frames named.
int
report_unnamed (bt_state *state, uintptr_t pc, const char *filename, int lineno,
                bt_frame_callback callback, void *data)
{
  return callback (data, pc, filename, lineno, bt_symbol_name_at (state, pc));
}

} // namespace

int
bt_dwarf_find_pc (bt_state *state, bt_dwarf_object *object, uintptr_t pc,
                  bt_frame_callback callback, bt_error_callback error_callback,
                  void *data, int *found)
{
  *found = 1;
  const bt_unit_range *entry
    = range_search (object->unit_ranges, object->unit_ranges_count, pc);
  if (entry == nullptr)
    {
      *found = 0;
      return 0;
    }
  bt_unit *unit = entry->unit;
  while (bt_atomic_load (state, &unit->rows) == BT_ROWS_FAILED
         && entry > object->unit_ranges && (entry - 1)->low <= pc
         && pc < (entry - 1)->high)
    {
      --entry;
      unit = entry->unit;
    }

  bt_line_entry *rows = bt_atomic_load (state, &unit->rows);
  if (rows == nullptr)
    {
      bt_line_header lhdr;
      bt_line_entry *table;
      size_t count;
      bt_function_range *funcs = nullptr;
      size_t func_count = 0;
      if (bt_load_line_table (state, object, error_callback, data, unit, &lhdr,
                              &table, &count))
        {
          read_function_table (state, object, unit, &lhdr, error_callback, data,
                               &funcs, &func_count);
          bt_free_line_header (state, &lhdr, error_callback, data);
        }
      bt_atomic_store (state, &unit->row_count, count);
      bt_atomic_store (state, &unit->func_ranges, funcs);
      bt_atomic_store (state, &unit->func_range_count, func_count);
      bt_atomic_store (state, &unit->rows, table);
      rows = table;
    }
  if (rows == BT_ROWS_FAILED)
    return report_unnamed (state, pc, nullptr, 0, callback, data);

  size_t count = bt_atomic_load (state, &unit->row_count);
  // The last row whose address is not above PC.
  size_t lo = 0, hi = count;
  while (lo < hi)
    {
      size_t mid = lo + (hi - lo) / 2;
      if (rows[mid].row_address <= pc)
        lo = mid + 1;
      else
        hi = mid;
    }
  const bt_line_entry *row = lo == 0 ? nullptr : &rows[lo - 1];

  bt_function_range *funcs = bt_atomic_load (state, &unit->func_ranges);
  size_t func_count = bt_atomic_load (state, &unit->func_range_count);
  const bt_function_range *fmatch = range_search (funcs, func_count, pc);
  if (row == nullptr && fmatch == nullptr)
    {
      // Before the unit's first row and in no function: all that is known is
      // the unit itself.
      bool failed;
      const char *path
        = unit_absolute_path (state, unit, error_callback, data, &failed);
      if (failed)
        {
          *found = 0;
          return 0;
        }
      return report_unnamed (state, pc, path, 0, callback, data);
    }
  if (fmatch == nullptr)
    return report_unnamed (state, pc, row->row_file, row->row_line, callback,
                           data);

  // Code before the unit's first row (cold parts placed ahead of the rest
  // of the unit) still names its function and inlined calls; the innermost
  // frame then has no file and line 0.
  const char *filename = row != nullptr ? row->row_file : nullptr;
  int lineno = row != nullptr ? row->row_line : 0;
  int ret
    = emit_inlined (pc, fmatch->function, callback, data, &filename, &lineno);
  if (ret != 0)
    return ret;
  return callback (data, pc, filename, lineno, fmatch->function->name);
}

int
bt_dwarf_resolve (bt_state *state, uintptr_t pc, bt_frame_callback callback,
                  bt_error_callback error_callback, void *data)
{
  for (bt_dwarf_object *object
       = bt_atomic_load (state, &state->pc_to_line_data);
       object != nullptr; object = bt_atomic_load (state, &object->next))
    {
      int found = 0;
      int ret = bt_dwarf_find_pc (state, object, pc, callback, error_callback,
                                  data, &found);
      if (found)
        return ret;
    }
  return report_unnamed (state, pc, nullptr, 0, callback, data);
}
