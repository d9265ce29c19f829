// Internal interface of the backtrace library: the state record, the page
// allocator and growable vectors, the ELF object reader and the DWARF
// readers.  Only the library's own files and its tests include this header.
#ifndef BACKTRACE_INTERNAL_H
#define BACKTRACE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "backtrace/backtrace.h"

struct bt_dwarf_object;
struct bt_sym_table;

// Resolves one address into frames (DWARF or symbol-table fallback).
typedef int (*bt_resolver_fn) (bt_state *state, uintptr_t pc,
                               bt_frame_callback callback,
                               bt_error_callback error_callback, void *data);
// Looks one address up in the symbol tables.
typedef void (*bt_symbol_fn) (bt_state *state, uintptr_t pc,
                              bt_symbol_callback callback,
                              bt_error_callback error_callback, void *data);

struct bt_free_block
{
  bt_free_block *next;
  size_t size;
};

struct bt_state
{
  const char *exe_path;
  int threaded;
  bt_resolver_fn pc_to_line_fn;
  bt_dwarf_object *pc_to_line_data;
  bt_symbol_fn symbol_fn;
  bt_sym_table *symbol_data;
  int init_failed;
  int alloc_lock;
  bt_free_block *free_list;
};

// Loads and stores of fields that other threads may touch: plain accesses
// unless the state is threaded.
template <class T>
inline T
bt_atomic_load (const bt_state *state, T *field)
{
  return state->threaded ? __atomic_load_n (field, __ATOMIC_ACQUIRE) : *field;
}
template <class T>
inline void
bt_atomic_store (const bt_state *state, T *field, T value)
{
  if (state->threaded)
    __atomic_store_n (field, value, __ATOMIC_RELEASE);
  else
    *field = value;
}
// Appends NODE (whose next link is null) at the tail of a singly linked list.
template <class T>
inline void
bt_list_append (bt_state *state, T **head, T *node)
{
  T **link = head;
  for (;;)
    {
      T *cur = bt_atomic_load (state, link);
      if (cur != nullptr)
        {
          link = &cur->next;
          continue;
        }
      if (!state->threaded)
        {
          *link = node;
          return;
        }
      T *expected = nullptr;
      if (__atomic_compare_exchange_n (link, &expected, node, false,
                                       __ATOMIC_RELEASE, __ATOMIC_RELAXED))
        return;
    }
}

// ---------------------------------------------------------------------------
// Frame reporting helpers (state.cc).

// Adapter that turns a symbol lookup into one frame report.
struct bt_symbol_adapter
{
  bt_frame_callback frame_callback;
  bt_error_callback error_callback;
  void *data;
  int result;
};
void bt_symbol_to_frame (void *adapter, uintptr_t pc, const char *symname,
                         uintptr_t symval, uintptr_t symsize);
void bt_symbol_error_to_frame (void *adapter, const char *msg, int errnum);

// ---------------------------------------------------------------------------
// Allocator, growable vectors and sort (alloc.cc).

void *bt_page_alloc (bt_state *state, size_t size,
                     bt_error_callback error_callback, void *data);
void bt_page_free (bt_state *state, void *addr, size_t size,
                   bt_error_callback error_callback, void *data);

struct bt_growbuf
{
  void *bytes;
  size_t used;
  size_t spare;
};
void *bt_growbuf_extend (bt_state *state, size_t size,
                         bt_error_callback error_callback, void *data,
                         bt_growbuf *vec);
void *bt_growbuf_take (bt_state *state, bt_growbuf *vec,
                       bt_error_callback error_callback, void *data);
int bt_growbuf_trim (bt_state *state, bt_growbuf *vec,
                     bt_error_callback error_callback, void *data);
// SIZE rounded up to whole pages when it is large enough (64 KiB or more)
// for bt_page_free to unmap such a block; SIZE itself otherwise.  Large
// buffers allocated with this size go back to the system when freed
// instead of crowding the free list.
size_t bt_whole_page_size (size_t size);
// Gives the whole block of a vector back and leaves it empty.
void bt_growbuf_release (bt_state *state, bt_growbuf *vec,
                         bt_error_callback error_callback, void *data);
void bt_sort (void *base, size_t count, size_t size,
              int (*compare) (const void *, const void *));

// ---------------------------------------------------------------------------
// Finding and opening files (files.cc).

int bt_ensure_ready (bt_state *state, bt_error_callback error_callback,
                     void *data);
int bt_open_readonly (const char *path, bt_error_callback error_callback,
                      void *data, int *does_not_exist);
int bt_close_fd (int descriptor, bt_error_callback error_callback, void *data);
char *bt_sysctl_path (bt_state *state, int a, int b, int c,
                      bt_error_callback error_callback, void *data);
// Test seam: when set, the passes that ask the system where the running
// program lives (/proc and sysctl) name no candidate.
extern int bt_skip_system_exe_passes;

// ---------------------------------------------------------------------------
// ELF objects (elf.cc).

enum bt_debug_section
{
  BT_DEBUG_INFO,
  BT_DEBUG_LINE,
  BT_DEBUG_ABBREV,
  BT_DEBUG_RANGES,
  BT_DEBUG_STR,
  BT_DEBUG_ADDR,
  BT_DEBUG_STR_OFFSETS,
  BT_DEBUG_LINE_STR,
  BT_DEBUG_RNGLISTS,
  BT_DEBUG_MAX
};

// Names of the nine debug sections, in the order above.
extern const char *const bt_debug_section_names[BT_DEBUG_MAX];

// The nine debug sections of an object as handed to the DWARF reader.
struct bt_dwarf_sections
{
  const unsigned char *data[BT_DEBUG_MAX];
  size_t size[BT_DEBUG_MAX];
};

struct bt_window
{
  const unsigned char *data;
  void *base;
  size_t len;
};
struct bt_object_view
{
  bt_window window;
  int release;
};

// Function-descriptor section of big-endian PowerPC64 objects.
struct bt_opd_section
{
  uint64_t address;
  const unsigned char *data;
  size_t size;
};

struct bt_sym_entry
{
  const char *name;
  uintptr_t address;
  size_t size;
};
struct bt_sym_table
{
  bt_sym_table *next;
  bt_sym_entry *symbols;
  size_t count;
};

int bt_window_map (bt_state *state, int descriptor, uint64_t offset,
                   uint64_t size, bt_error_callback error_callback, void *data,
                   bt_window *view);
void bt_window_unmap (bt_state *state, bt_window *view,
                      bt_error_callback error_callback, void *data);
// OBJECT_SIZE is the size of the memory image, or of the file when MEMORY
// is null; every view is checked against it.
int bt_object_window (bt_state *state, int descriptor,
                      const unsigned char *memory, uint64_t object_size,
                      uint64_t offset, uint64_t size,
                      bt_error_callback error_callback, void *data,
                      bt_object_view *view);
void bt_object_unview (bt_state *state, bt_object_view *view,
                       bt_error_callback error_callback, void *data);

int bt_elf_setup (bt_state *state, const char *filename, int descriptor,
                  bt_error_callback error_callback, void *data,
                  bt_resolver_fn *resolver);

// One object for bt_elf_read_object to read, and where its findings go.
struct bt_object_request
{
  const char *filename = nullptr;
  int descriptor = -1;                   // the open file, or -1 for an image
  const unsigned char *memory = nullptr; // an image in memory, or null
  size_t memory_size = 0;
  uintptr_t base_address = 0;          // added to every address read
  const bt_opd_section *opd = nullptr; // the function descriptors to use
  bt_error_callback error_callback = nullptr;
  void *data = nullptr;
  bt_resolver_fn *resolver = nullptr; // set when DWARF information is added
  int *found_sym = nullptr;           // set when a symbol table is added
  int *found_dwarf = nullptr;         // set when DWARF information is added
  bt_dwarf_object **dwarf_out
    = nullptr; // receives the DWARF record, when asked
  int is_executable = 0;
  int is_debug_file = 0;
  const unsigned char *expected_build_id = nullptr; // a build-id it must carry
  uint32_t expected_build_id_size = 0;
};
// Reads one object: 1 on success (also without debug information), 0 on
// failure, -1 for a position-independent executable, which is left (its
// descriptor open) to the loaded-object walk.  The descriptor is closed
// otherwise.
int bt_elf_read_object (bt_state *state, const bt_object_request *request);
void bt_symbol_search (bt_state *state, uintptr_t pc,
                       bt_symbol_callback callback,
                       bt_error_callback error_callback, void *data);
// The name of the symbol whose range holds PC, from the symbol tables read
// so far, or null; nothing is reported.
const char *bt_symbol_name_at (bt_state *state, uintptr_t pc);
void bt_no_symbols_stub (bt_state *state, uintptr_t pc,
                         bt_symbol_callback callback,
                         bt_error_callback error_callback, void *data);
int bt_symbols_only_resolve (bt_state *state, uintptr_t pc,
                             bt_frame_callback callback,
                             bt_error_callback error_callback, void *data);

// Sections that point at separate debug information, noted while an
// object's section headers are scanned (file offset and size; size 0 when
// absent).  Reading them is the job of the separate-debug-file support.
struct bt_link_sections
{
  uint64_t build_id_offset, build_id_size;
  uint64_t debuglink_offset, debuglink_size;
  uint64_t debugaltlink_offset, debugaltlink_size;
  uint64_t debugdata_offset, debugdata_size;
};

// Separate debug files (debug-files.cc): returns 1 when a debug file (or
// embedded object) was taken, with *RESULT the result for the object; 0
// when the object's own sections are to be read, with *ALT_OUT the DWARF
// record of its alternate debug file or null.
int bt_try_separate_debug (bt_state *state, const bt_object_request *req,
                           int descriptor, uint64_t object_size,
                           const bt_link_sections *links,
                           const bt_opd_section *opd, bt_dwarf_object **alt_out,
                           int *result);

// Compressed sections (compressed.cc).  Every section marked compressed, or
// present only in the older z form, is expanded into SECTIONS; one that
// cannot be expanded is reported and left absent.  Returns 0 only when
// memory ran out.
int bt_expand_sections (bt_state *state, bt_dwarf_sections *sections,
                        const int compressed[BT_DEBUG_MAX],
                        const bt_dwarf_sections *zsections,
                        bt_error_callback error_callback, void *data);
// Reports (error number 0) that the compressed section NAME could not be
// expanded; with ZFORM the name is given in its older ".zdebug" spelling.
void bt_report_unexpanded (bt_error_callback error_callback, void *data,
                           const char *name, bool zform);

// ---------------------------------------------------------------------------
// DWARF reader (dwarf-read.cc).

struct bt_dwarf_reader
{
  const char *name;
  const unsigned char *start;
  const unsigned char *pos;
  size_t left;
  int big_endian;
  bt_error_callback error_callback;
  void *data;
  int underflow_reported;
};

void bt_dwarf_reader_init (bt_dwarf_reader *reader, const char *name,
                           const unsigned char *start, size_t size,
                           int big_endian, bt_error_callback error_callback,
                           void *data);
void bt_dwarf_error (bt_dwarf_reader *reader, const char *msg, int errnum);
uint8_t bt_dwarf_read_byte (bt_dwarf_reader *reader);
int8_t bt_dwarf_read_sbyte (bt_dwarf_reader *reader);
uint16_t bt_dwarf_read_u16 (bt_dwarf_reader *reader);
uint32_t bt_dwarf_read_u24 (bt_dwarf_reader *reader);
uint32_t bt_dwarf_read_u32 (bt_dwarf_reader *reader);
uint64_t bt_dwarf_read_u64 (bt_dwarf_reader *reader);
uint64_t bt_dwarf_read_addr (bt_dwarf_reader *reader, int size);
uint64_t bt_dwarf_read_offset (bt_dwarf_reader *reader, int is_dwarf64);
uint64_t bt_dwarf_read_initial_length (bt_dwarf_reader *reader,
                                       int *is_dwarf64);
uint64_t bt_dwarf_read_uleb128 (bt_dwarf_reader *reader);
int64_t bt_dwarf_read_sleb128 (bt_dwarf_reader *reader);
const char *bt_dwarf_read_string (bt_dwarf_reader *reader);
int bt_dwarf_advance (bt_dwarf_reader *reader, uint64_t count);

// The text at OFFSET of a string section, or null when the offset is not
// inside the section or the text does not end inside it.
const char *bt_section_text (const unsigned char *section, size_t size,
                             uint64_t offset);

enum bt_attr_kind
{
  BT_ATTR_NONE,
  BT_ATTR_ADDRESS,
  BT_ATTR_ADDRESS_INDEX,
  BT_ATTR_UCONST,
  BT_ATTR_SCONST,
  BT_ATTR_STRING,
  BT_ATTR_STRING_INDEX,
  BT_ATTR_REF_UNIT,
  BT_ATTR_REF_INFO,
  BT_ATTR_REF_ALT_INFO,
  BT_ATTR_SECTION_OFFSET,
  BT_ATTR_TYPE_SIGNATURE,
  BT_ATTR_RNGLIST_INDEX,
  BT_ATTR_BLOCK,
  BT_ATTR_EXPRESSION
};

struct bt_attr_value
{
  bt_attr_kind kind;
  union
  {
    uint64_t uint;
    int64_t sint;
    const char *string;
  } u;
};

struct bt_attr_spec
{
  uint64_t attribute;
  uint64_t form;
  int64_t implicit_value;
};
struct bt_abbrev
{
  uint64_t code;
  uint64_t tag;
  int has_children;
  size_t attr_count;
  bt_attr_spec *attr_specs;
};
struct bt_abbrev_table
{
  size_t count;
  bt_abbrev *entries;
};

int bt_dwarf_decode_form (uint64_t form, int64_t implicit_value,
                          bt_dwarf_reader *reader, int is_dwarf64, int version,
                          int address_size, const bt_dwarf_sections *sections,
                          const bt_dwarf_object *alt, bt_attr_value *value);
int bt_dwarf_text_of (const bt_dwarf_sections *sections, int is_dwarf64,
                      int big_endian, uint64_t str_offsets_base,
                      const bt_attr_value *value,
                      bt_error_callback error_callback, void *data,
                      const char **text);
int bt_dwarf_indexed_address (const bt_dwarf_sections *sections,
                              uint64_t addr_base, int address_size,
                              int big_endian, uint64_t index,
                              bt_error_callback error_callback, void *data,
                              uint64_t *address);
// Reads the abbreviation table at OFFSET; *SPAN, when asked, receives the
// number of bytes the table takes.
int bt_dwarf_load_abbrevs (bt_state *state, uint64_t offset,
                           const unsigned char *abbrev_data, size_t abbrev_size,
                           int big_endian, bt_error_callback error_callback,
                           void *data, bt_abbrev_table *table,
                           size_t *span = nullptr);
const bt_abbrev *bt_dwarf_find_abbrev (const bt_abbrev_table *table,
                                       uint64_t code,
                                       bt_error_callback error_callback,
                                       void *data);
void bt_dwarf_drop_abbrevs (bt_state *state, bt_abbrev_table *table,
                            bt_error_callback error_callback, void *data);

// ---------------------------------------------------------------------------
// DWARF units and ranges (dwarf-units.cc).

struct bt_line_entry;
struct bt_function_range;

struct bt_unit
{
  const unsigned char *die_start;
  size_t die_length;
  size_t die_offset;
  uint64_t info_begin, info_end;
  int version;
  int offset64;
  int address_size;
  uint64_t line_offset;
  uint64_t strx_base, addrx_base, rnglistx_base;
  const char *unit_name;
  const char *unit_dir;
  const char *unit_path;
  bt_abbrev_table abbrev_table;
  int abbrev_shared; // the table belongs to an earlier unit of the object
  bt_line_entry *rows;
  size_t row_count;
  bt_function_range *func_ranges;
  size_t func_range_count;
};

struct bt_unit_range
{
  uintptr_t low, high;
  bt_unit *unit;
};

struct bt_range_attrs
{
  uint64_t low_value;
  int has_low, low_is_index;
  uint64_t high_value;
  int has_high, high_is_length, high_is_index;
  uint64_t ranges_value;
  int has_ranges, ranges_is_rnglistx;
};

struct bt_dwarf_object
{
  bt_dwarf_object *next;
  bt_dwarf_object *alt_object;
  uintptr_t load_base;
  bt_unit_range *unit_ranges;
  size_t unit_ranges_count;
  bt_unit **units;
  size_t units_count;
  bt_dwarf_sections sections;
  int big_endian;
  bt_growbuf spare;
  size_t spare_count;
};

// Marks a unit whose line information could not be read.
#define BT_ROWS_FAILED                                                         \
  (reinterpret_cast<bt_line_entry *> (~static_cast<uintptr_t> (0)))

typedef int (*bt_add_range_fn) (bt_state *state, void *owner, uintptr_t low,
                                uintptr_t high,
                                bt_error_callback error_callback, void *data,
                                bt_growbuf *vec);

int bt_dwarf_build (bt_state *state, uintptr_t base_address,
                    const bt_dwarf_sections *sections, int big_endian,
                    bt_dwarf_object *alt, bt_error_callback error_callback,
                    void *data, bt_resolver_fn *resolver,
                    bt_dwarf_object **record_out);
// The range-list entries one pass over an object's DIEs may read: as many
// as the range sections have bytes, so that a pass that reads each list
// once never runs out, while DIEs that all name one long list (the same
// bytes read again and again) stop when the budget is spent.
size_t bt_range_budget (const bt_dwarf_sections *sections);
// Reads the ranges of one DIE and adds them; *BUDGET counts down the
// range-list entries read (see bt_range_budget).
int bt_gather_ranges (bt_state *state, const bt_dwarf_sections *sections,
                      uintptr_t base_address, int big_endian,
                      const bt_unit *unit, uint64_t base,
                      const bt_range_attrs *attrs, bt_add_range_fn add,
                      void *owner, bt_error_callback error_callback, void *data,
                      bt_growbuf *vec, size_t *budget);
int bt_unit_range_add (bt_state *state, void *owner, uintptr_t low,
                       uintptr_t high, bt_error_callback error_callback,
                       void *data, bt_growbuf *vec);
int bt_func_range_add (bt_state *state, void *owner, uintptr_t low,
                       uintptr_t high, bt_error_callback error_callback,
                       void *data, bt_growbuf *vec);
// Fills the range attributes from one decoded attribute; returns whether
// the attribute was one of low_pc, high_pc or ranges.
int bt_note_range_attr (uint64_t attribute, const bt_attr_value *value,
                        bt_range_attrs *attrs);

// Greatest depth of nested DIEs the readers follow.  Deeper nesting fails
// the unit with "DIE nesting too deep", so that no file can exhaust the
// machine stack through the readers' recursion.
enum
{
  BT_MAX_DIE_DEPTH = 512
};

// Test seam: the work the DWARF readers have done since the process
// started, one unit for each DIE decoded, abbreviation read and range-list
// entry read, so that tests can bound the work a file causes (counted
// work, not time).
extern unsigned long bt_dwarf_work;
inline void
bt_count_work ()
{
  __atomic_fetch_add (&bt_dwarf_work, 1, __ATOMIC_RELAXED);
}

// ---------------------------------------------------------------------------
// Line programs (dwarf-lines.cc).

struct bt_line_header
{
  int version;
  int address_size;
  unsigned min_instruction_length;
  unsigned max_ops_per_instruction;
  int line_base;
  unsigned line_range;
  unsigned opcode_base;
  const unsigned char *standard_opcode_lengths;
  size_t dir_count;
  const char **dir_names;
  size_t file_count;
  const char **file_names;
};

struct bt_line_entry
{
  uintptr_t row_address;
  const char *row_file;
  int row_line;
  int row_seq;
};

int bt_load_line_table (bt_state *state, bt_dwarf_object *object,
                        bt_error_callback error_callback, void *data,
                        bt_unit *unit, bt_line_header *header,
                        bt_line_entry **table, size_t *count);
void bt_free_line_header (bt_state *state, bt_line_header *header,
                          bt_error_callback error_callback, void *data);
int bt_push_row (bt_state *state, bt_dwarf_object *object, uintptr_t address,
                 const char *file, int line, bt_error_callback error_callback,
                 void *data, bt_growbuf *vec);
// DIRECTORY "/" NAME in new memory, or null when memory runs out.
const char *bt_join_path (bt_state *state, const char *directory,
                          const char *name, bt_error_callback error_callback,
                          void *data);

// ---------------------------------------------------------------------------
// Functions and address lookup (dwarf-lookup.cc).

struct bt_function
{
  const char *name;
  const char *call_file;
  int call_line;
  bt_function_range *func_ranges;
  size_t func_range_count;
};

struct bt_function_range
{
  uintptr_t low, high;
  bt_function *function;
};

int bt_dwarf_resolve (bt_state *state, uintptr_t pc, bt_frame_callback callback,
                      bt_error_callback error_callback, void *data);
int bt_dwarf_find_pc (bt_state *state, bt_dwarf_object *object, uintptr_t pc,
                      bt_frame_callback callback,
                      bt_error_callback error_callback, void *data, int *found);

#endif
