// ELF object reader of the backtrace library: header and section checks,
// the sorted symbol table of each object, the DWARF sections handed to the
// DWARF reader, the walk over the loaded objects, and the symbol-table
// lookup used when no object carries DWARF information.
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backtrace/debug-files.h"
#include "backtrace/internal.h"

const char *const bt_debug_section_names[BT_DEBUG_MAX] = {
  ".debug_info",        ".debug_line",     ".debug_abbrev",
  ".debug_ranges",      ".debug_str",      ".debug_addr",
  ".debug_str_offsets", ".debug_line_str", ".debug_rnglists",
};

namespace
{

size_t
page_size ()
{
  long p = getpagesize ();
  return p > 0 ? static_cast<size_t> (p) : 4096;
}

bool
host_is_big_endian ()
{
  const uint16_t probe = 1;
  unsigned char first;
  memcpy (&first, &probe, 1);
  return first == 0;
}

struct section_entry
{
  uint64_t offset;
  uint64_t size;
  int compressed;
};

} // namespace

int
bt_window_map (bt_state *, int descriptor, uint64_t offset, uint64_t size,
               bt_error_callback error_callback, void *data, bt_window *view)
{
  static const unsigned char empty[1] = {0};
  if (size == 0)
    {
      view->data = empty;
      view->base = nullptr;
      view->len = 0;
      return 1;
    }
  size_t pagesz = page_size ();
  uint64_t inpage = offset % pagesz;
  uint64_t start = offset - inpage;
  uint64_t len = size + inpage;
  if (len < size || len > SIZE_MAX - pagesz
      || start > static_cast<uint64_t> (INT64_MAX))
    {
      error_callback (data, "mmap", EOVERFLOW);
      return 0;
    }
  len = (len + pagesz - 1) & ~static_cast<uint64_t> (pagesz - 1);
  void *map = mmap (nullptr, static_cast<size_t> (len), PROT_READ, MAP_PRIVATE,
                    descriptor, static_cast<off_t> (start));
  if (map == MAP_FAILED)
    {
      error_callback (data, "mmap", errno);
      return 0;
    }
  view->base = map;
  view->len = static_cast<size_t> (len);
  view->data = static_cast<const unsigned char *> (map) + inpage;
  return 1;
}

void
bt_window_unmap (bt_state *, bt_window *view, bt_error_callback error_callback,
                 void *data)
{
  if (view->base != nullptr && munmap (view->base, view->len) < 0)
    error_callback (data, "munmap", errno);
  view->base = nullptr;
  view->len = 0;
  view->data = nullptr;
}

int
bt_object_window (bt_state *state, int descriptor, const unsigned char *memory,
                  uint64_t object_size, uint64_t offset, uint64_t size,
                  bt_error_callback error_callback, void *data,
                  bt_object_view *view)
{
  if (offset > object_size || size > object_size - offset)
    {
      error_callback (data,
                      memory != nullptr ? "out of range for in-memory file"
                                        : "file view out of range",
                      0);
      return 0;
    }
  if (memory != nullptr)
    {
      view->window.data = memory + offset;
      view->window.base = nullptr;
      view->window.len = 0;
      view->release = 0;
      return 1;
    }
  if (!bt_window_map (state, descriptor, offset, size, error_callback, data,
                      &view->window))
    return 0;
  view->release = 1;
  return 1;
}

void
bt_object_unview (bt_state *state, bt_object_view *view,
                  bt_error_callback error_callback, void *data)
{
  if (view->release)
    bt_window_unmap (state, &view->window, error_callback, data);
  view->release = 0;
}

namespace
{

int
compare_symbols (const void *a, const void *b)
{
  const bt_sym_entry *x = static_cast<const bt_sym_entry *> (a);
  const bt_sym_entry *y = static_cast<const bt_sym_entry *> (b);
  if (x->address < y->address)
    return -1;
  if (x->address > y->address)
    return 1;
  return 0;
}

// What one scan over the section headers found.
struct section_scan
{
  section_entry sections[BT_DEBUG_MAX];  // the debug sections
  section_entry zsections[BT_DEBUG_MAX]; // the same in the older z form
  bt_link_sections links;                // sections naming other debug files
  uint64_t symtab_index, dynsym_index, opd_index;
};

// The DWARF sections' views: one over their whole span, or one each when
// they lie far apart.
struct dwarf_views
{
  bool use_span;
  uint64_t lowest, highest, total;
  bt_object_view span;
  bt_object_view single[2][BT_DEBUG_MAX];
  bt_dwarf_sections dw, zdw;
};

// Per-call context of bt_elf_read_object: the request, what has been read
// so far, and the views that must be released when reading stops early.
struct object_reader
{
  bt_state *state;
  const bt_object_request *req;
  int descriptor;
  const unsigned char *memory;
  uint64_t object_size;
  bt_error_callback error_callback;
  void *data;
  Elf64_Ehdr ehdr;
  int big_endian;
  uint64_t shnum, shstrndx;
  uint64_t names_size;
  const char *names;
  section_scan scan;
  bt_opd_section own_opd;
  const bt_opd_section *opd;
  bt_object_view shdrs, names_view, symtab, strtab, opd_view;
  int have_shdrs, have_names, have_symtab, have_strtab, have_opd;

  int
  view (uint64_t offset, uint64_t size, bt_object_view *out)
  {
    return bt_object_window (state, descriptor, memory, object_size, offset,
                             size, error_callback, data, out);
  }
  void
  release (bt_object_view *v, int *have)
  {
    if (*have)
      bt_object_unview (state, v, error_callback, data);
    *have = 0;
  }
  void
  release_headers ()
  {
    release (&shdrs, &have_shdrs);
    release (&names_view, &have_names);
    release (&symtab, &have_symtab);
  }
  void
  out_of_range ()
  {
    error_callback (data,
                    memory != nullptr ? "out of range for in-memory file"
                                      : "file view out of range",
                    0);
  }
  void
  close_descriptor ()
  {
    if (descriptor >= 0)
      {
        bt_close_fd (descriptor, error_callback, data);
        descriptor = -1;
      }
  }
  // Failure: everything is released and the descriptor closed.
  int
  fail ()
  {
    release_headers ();
    release (&strtab, &have_strtab);
    release (&opd_view, &have_opd);
    close_descriptor ();
    return 0;
  }
};

Elf64_Shdr
section_header (const object_reader &r, uint64_t index)
{
  Elf64_Shdr h;
  memcpy (&h, r.shdrs.window.data + (index - 1) * sizeof (Elf64_Shdr),
          sizeof h);
  return h;
}

// The size of the object, from the image or the open file.
bool
find_object_size (object_reader &r)
{
  if (r.memory != nullptr)
    {
      r.object_size = r.req->memory_size;
      if (r.object_size < sizeof (Elf64_Ehdr))
        {
          r.error_callback (r.data, "out of range for in-memory file", 0);
          return false;
        }
      return true;
    }
  struct stat st;
  if (fstat (r.descriptor, &st) < 0)
    {
      r.error_callback (r.data, "fstat", errno);
      return false;
    }
  r.object_size = st.st_size < 0 ? 0 : static_cast<uint64_t> (st.st_size);
  if (r.object_size < sizeof (Elf64_Ehdr))
    {
      // Too short to hold an ELF header: whatever it is, it is not ELF.
      r.error_callback (r.data, "executable file is not ELF", 0);
      return false;
    }
  return true;
}

// Steps 1-2: the ELF header and its checks.
bool
read_elf_header (object_reader &r)
{
  bt_object_view hv;
  if (!r.view (0, sizeof r.ehdr, &hv))
    return false;
  memcpy (&r.ehdr, hv.window.data, sizeof r.ehdr);
  bt_object_unview (r.state, &hv, r.error_callback, r.data);
  const unsigned char *id = r.ehdr.e_ident;
  const char *problem = nullptr;
  if (id[EI_MAG0] != ELFMAG0 || id[EI_MAG1] != ELFMAG1 || id[EI_MAG2] != ELFMAG2
      || id[EI_MAG3] != ELFMAG3)
    problem = "executable file is not ELF";
  else if (id[EI_VERSION] != EV_CURRENT)
    problem = "executable file is unrecognized ELF version";
  else if (id[EI_CLASS] != ELFCLASS64)
    problem = "executable file is unexpected ELF class";
  // Only the host's own data encoding is accepted: the ELF header, section
  // headers, symbols and notes are read in host order, so an object of the
  // other byte order (a big-endian one on the little-endian hosts the
  // suite runs on) would be read as nonsense.  It is refused with "executable
  // file has unknown endianness" (error number 0), as an unknown encoding
  // is, and the DWARF readers' byte swapping is never needed.
  else if (id[EI_DATA] != (host_is_big_endian () ? ELFDATA2MSB : ELFDATA2LSB))
    problem = "executable file has unknown endianness";
  if (problem != nullptr)
    {
      r.error_callback (r.data, problem, 0);
      return false;
    }
  r.big_endian = id[EI_DATA] == ELFDATA2MSB;
  return true;
}

// Step 4: section count and name-table index, possibly in the first
// section header.
bool
find_section_count (object_reader &r)
{
  r.shnum = r.ehdr.e_shnum;
  r.shstrndx = r.ehdr.e_shstrndx;
  if ((r.shnum == 0 || r.shstrndx == SHN_XINDEX) && r.ehdr.e_shoff != 0)
    {
      bt_object_view first;
      if (!r.view (r.ehdr.e_shoff, sizeof (Elf64_Shdr), &first))
        return false;
      Elf64_Shdr h;
      memcpy (&h, first.window.data, sizeof h);
      bt_object_unview (r.state, &first, r.error_callback, r.data);
      if (r.shnum == 0)
        r.shnum = h.sh_size;
      if (r.shstrndx == SHN_XINDEX)
        {
          r.shstrndx = h.sh_link;
          if (r.shstrndx >= r.shnum && r.shstrndx >= 0x10000)
            r.shstrndx -= 0x100;
        }
    }
  return !(r.shnum == 0 || r.shstrndx == 0 || r.shstrndx >= r.shnum);
}

// Step 5: the section headers from the second on, and the name table.
bool
view_section_headers (object_reader &r)
{
  if (r.shnum - 1 > UINT64_MAX / sizeof (Elf64_Shdr)
      || r.ehdr.e_shoff > UINT64_MAX - sizeof (Elf64_Shdr))
    {
      r.out_of_range ();
      return false;
    }
  if (!r.view (r.ehdr.e_shoff + sizeof (Elf64_Shdr),
               (r.shnum - 1) * sizeof (Elf64_Shdr), &r.shdrs))
    return false;
  r.have_shdrs = 1;
  Elf64_Shdr names_hdr = section_header (r, r.shstrndx);
  r.names_size = names_hdr.sh_type == SHT_NOBITS ? 0 : names_hdr.sh_size;
  if (!r.view (names_hdr.sh_offset, r.names_size, &r.names_view))
    return false;
  r.have_names = 1;
  r.names = reinterpret_cast<const char *> (r.names_view.window.data);
  return true;
}

// Records a debug section (or its older z form) by name; false when the
// name is none of them.
bool
note_debug_section (section_scan &scan, const char *name, const Elf64_Shdr &h)
{
  for (int j = 0; j < BT_DEBUG_MAX; ++j)
    {
      if (strcmp (name, bt_debug_section_names[j]) == 0)
        {
          scan.sections[j].offset = h.sh_offset;
          scan.sections[j].size = h.sh_size;
          scan.sections[j].compressed = (h.sh_flags & SHF_COMPRESSED) != 0;
          return true;
        }
      if (name[0] == '.' && name[1] == 'z'
          && strcmp (name + 2, bt_debug_section_names[j] + 1) == 0)
        {
          scan.zsections[j].offset = h.sh_offset;
          scan.zsections[j].size = h.sh_size;
          return true;
        }
    }
  return false;
}

// Records the first of each section that points at other debug
// information, as far as this object looks for it.
void
note_link_section (const object_reader &r, section_scan &scan, const char *name,
                   const Elf64_Shdr &h, uint64_t index)
{
  bt_link_sections &links = scan.links;
  if (strcmp (name, ".note.gnu.build-id") == 0)
    {
      if ((!r.req->is_debug_file || r.req->expected_build_id != nullptr)
          && links.build_id_size == 0)
        {
          links.build_id_offset = h.sh_offset;
          links.build_id_size = h.sh_size;
        }
    }
  else if (strcmp (name, ".gnu_debuglink") == 0)
    {
      if (!r.req->is_debug_file && links.debuglink_size == 0)
        {
          links.debuglink_offset = h.sh_offset;
          links.debuglink_size = h.sh_size;
        }
    }
  else if (strcmp (name, ".gnu_debugaltlink") == 0)
    {
      if (links.debugaltlink_size == 0)
        {
          links.debugaltlink_offset = h.sh_offset;
          links.debugaltlink_size = h.sh_size;
        }
    }
  else if (strcmp (name, ".gnu_debugdata") == 0)
    {
      if (links.debugdata_size == 0)
        {
          links.debugdata_offset = h.sh_offset;
          links.debugdata_size = h.sh_size;
        }
    }
  else if (strcmp (name, ".opd") == 0 && r.ehdr.e_machine == EM_PPC64
           && (r.ehdr.e_flags & 3) < 2 && h.sh_type == SHT_PROGBITS)
    {
      scan.opd_index = index;
    }
}

// Step 6: one scan over the sections.
bool
scan_sections (object_reader &r)
{
  section_scan &scan = r.scan;
  memset (&scan, 0, sizeof scan);
  for (uint64_t i = 1; i < r.shnum; ++i)
    {
      Elf64_Shdr h = section_header (r, i);
      if (h.sh_type == SHT_SYMTAB)
        scan.symtab_index = i;
      else if (h.sh_type == SHT_DYNSYM)
        scan.dynsym_index = i;
      if (h.sh_name >= r.names_size
          || memchr (r.names + h.sh_name, '\0', r.names_size - h.sh_name)
               == nullptr)
        {
          r.error_callback (r.data, "ELF section name out of range", 0);
          return false;
        }
      const char *name = r.names + h.sh_name;
      if (h.sh_type == SHT_NOBITS)
        continue; // no bytes in the file
      if (!note_debug_section (scan, name, h))
        note_link_section (r, scan, name, h, i);
    }
  return true;
}

// The function-descriptor section to read symbol values through: the
// one given, or this object's own.
bool
choose_opd (object_reader &r)
{
  r.opd = r.req->opd;
  if (r.opd != nullptr || r.scan.opd_index == 0)
    return true;
  Elf64_Shdr h = section_header (r, r.scan.opd_index);
  if (!r.view (h.sh_offset, h.sh_size, &r.opd_view))
    return false;
  r.have_opd = 1;
  r.own_opd.address = h.sh_addr;
  r.own_opd.data = r.opd_view.window.data;
  r.own_opd.size = h.sh_size;
  r.opd = &r.own_opd;
  return true;
}

bool
symbol_is_kept (const Elf64_Sym &sym)
{
  int type = ELF64_ST_TYPE (sym.st_info);
  return (type == STT_FUNC || type == STT_OBJECT) && sym.st_shndx != SHN_UNDEF;
}

// Fills ENTRIES with the kept symbols of the viewed table; false when a
// name lies outside the string table.
bool
fill_symbols (object_reader &r, size_t nsyms, const char *strtab,
              uint64_t strtab_size, bt_sym_entry *entries, size_t *count)
{
  const unsigned char *symbase = r.symtab.window.data;
  const bt_opd_section *opd = r.opd;
  size_t n = 0;
  for (size_t i = 0; i < nsyms; ++i)
    {
      Elf64_Sym sym;
      memcpy (&sym, symbase + i * sizeof sym, sizeof sym);
      if (!symbol_is_kept (sym))
        continue;
      if (sym.st_name >= strtab_size)
        {
          r.error_callback (r.data, "symbol string index out of range", 0);
          return false;
        }
      uint64_t value = sym.st_value;
      if (opd != nullptr && value >= opd->address
          && value - opd->address < opd->size
          && opd->size - (value - opd->address) >= 8)
        memcpy (&value, opd->data + (value - opd->address), 8);
      entries[n].name = strtab + sym.st_name;
      entries[n].address = static_cast<uintptr_t> (value + r.req->base_address);
      entries[n].size = static_cast<size_t> (sym.st_size);
      ++n;
    }
  *count = n;
  return true;
}

// Step 7: the symbol table, when the object has one, sorted and appended
// to the state's list.
bool
read_symbol_table (object_reader &r)
{
  uint64_t sym_index
    = r.scan.symtab_index != 0 ? r.scan.symtab_index : r.scan.dynsym_index;
  if (sym_index == 0)
    return true;
  Elf64_Shdr symh = section_header (r, sym_index);
  if (symh.sh_link >= r.shnum)
    {
      r.error_callback (r.data, "ELF symbol table strtab link out of range", 0);
      return false;
    }
  Elf64_Shdr strh;
  memset (&strh, 0, sizeof strh);
  if (symh.sh_link != 0)
    strh = section_header (r, symh.sh_link);
  if (strh.sh_type == SHT_NOBITS)
    strh.sh_size = 0;
  if (!r.view (symh.sh_offset, symh.sh_size, &r.symtab))
    return false;
  r.have_symtab = 1;
  if (!r.view (strh.sh_offset, strh.sh_size, &r.strtab))
    return false;
  r.have_strtab = 1;
  const char *strtab = reinterpret_cast<const char *> (r.strtab.window.data);
  // Names must end inside the table: only offsets before its last zero
  // byte are usable.
  uint64_t strtab_size = strh.sh_size;
  while (strtab_size > 0 && strtab[strtab_size - 1] != '\0')
    --strtab_size;

  size_t nsyms = symh.sh_size / sizeof (Elf64_Sym);
  size_t kept = 0;
  for (size_t i = 0; i < nsyms; ++i)
    {
      Elf64_Sym sym;
      memcpy (&sym, r.symtab.window.data + i * sizeof sym, sizeof sym);
      if (symbol_is_kept (sym))
        ++kept;
    }
  size_t bytes = kept * sizeof (bt_sym_entry);
  bt_sym_entry *entries = nullptr;
  if (bytes != 0)
    {
      entries = static_cast<bt_sym_entry *> (
        bt_page_alloc (r.state, bytes, r.error_callback, r.data));
      if (entries == nullptr)
        return false;
    }
  size_t n = 0;
  if (!fill_symbols (r, nsyms, strtab, strtab_size, entries, &n))
    {
      bt_page_free (r.state, entries, bytes, r.error_callback, r.data);
      return false;
    }
  bt_sort (entries, n, sizeof (bt_sym_entry), compare_symbols);
  bt_sym_table *table = static_cast<bt_sym_table *> (
    bt_page_alloc (r.state, sizeof (bt_sym_table), r.error_callback, r.data));
  if (table == nullptr)
    {
      bt_page_free (r.state, entries, bytes, r.error_callback, r.data);
      return false;
    }
  table->next = nullptr;
  table->symbols = entries;
  table->count = n;
  bt_list_append (r.state, &r.state->symbol_data, table);
  *r.req->found_sym = 1;
  r.release (&r.symtab, &r.have_symtab);
  r.have_strtab = 0; // the names point into it for good
  return true;
}

// Step 9, first half: the span of the DWARF sections in the file; false
// when one of them lies outside it.
bool
measure_dwarf_sections (object_reader &r, dwarf_views &v)
{
  v.lowest = UINT64_MAX;
  v.highest = 0;
  v.total = 0;
  for (int pass = 0; pass < 2; ++pass)
    {
      const section_entry *table
        = pass == 0 ? r.scan.sections : r.scan.zsections;
      for (int j = 0; j < BT_DEBUG_MAX; ++j)
        {
          if (table[j].size == 0)
            continue;
          if (table[j].offset > r.object_size
              || table[j].size > r.object_size - table[j].offset)
            {
              r.out_of_range ();
              return false;
            }
          if (table[j].offset < v.lowest)
            v.lowest = table[j].offset;
          if (table[j].offset + table[j].size > v.highest)
            v.highest = table[j].offset + table[j].size;
          v.total += table[j].size;
        }
    }
  return true;
}

// Step 9, second half: one view over the span, or one view each when the
// sections lie far apart; the section pointers point into the views.
bool
map_dwarf_sections (object_reader &r, dwarf_views &v)
{
  v.use_span = !(v.highest - v.lowest >= 0x20000000
                 && v.highest - v.lowest >= v.total + 0x10000);
  if (v.use_span && !r.view (v.lowest, v.highest - v.lowest, &v.span))
    return false;
  for (int pass = 0; pass < 2; ++pass)
    {
      const section_entry *table
        = pass == 0 ? r.scan.sections : r.scan.zsections;
      bt_dwarf_sections *out = pass == 0 ? &v.dw : &v.zdw;
      for (int j = 0; j < BT_DEBUG_MAX; ++j)
        {
          if (table[j].size == 0)
            continue;
          if (v.use_span)
            {
              out->data[j] = v.span.window.data + (table[j].offset - v.lowest);
            }
          else
            {
              if (!r.view (table[j].offset, table[j].size, &v.single[pass][j]))
                return false;
              out->data[j] = v.single[pass][j].window.data;
            }
          out->size[j] = static_cast<size_t> (table[j].size);
        }
    }
  return true;
}

void
release_dwarf_views (object_reader &r, dwarf_views &v)
{
  bt_object_unview (r.state, &v.span, r.error_callback, r.data);
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 0; j < BT_DEBUG_MAX; ++j)
      bt_object_unview (r.state, &v.single[pass][j], r.error_callback, r.data);
}

// Views that no section points into any more (their sections were
// expanded into memory of their own) are released.
void
release_unused_views (object_reader &r, dwarf_views &v)
{
  auto in_use = [&] (const bt_object_view &view, const unsigned char *start,
                     uint64_t len) {
    if (!view.release)
      return true;
    for (int j = 0; j < BT_DEBUG_MAX; ++j)
      if (v.dw.data[j] != nullptr && v.dw.data[j] >= start
          && v.dw.data[j] < start + len)
        return true;
    return false;
  };
  if (v.use_span && !in_use (v.span, v.span.window.data, v.highest - v.lowest))
    bt_object_unview (r.state, &v.span, r.error_callback, r.data);
  for (int pass = 0; pass < 2; ++pass)
    {
      const section_entry *table
        = pass == 0 ? r.scan.sections : r.scan.zsections;
      for (int j = 0; j < BT_DEBUG_MAX; ++j)
        if (!v.use_span
            && !in_use (v.single[pass][j], v.single[pass][j].window.data,
                        table[j].size))
          bt_object_unview (r.state, &v.single[pass][j], r.error_callback,
                            r.data);
    }
}

// Steps 9-11: the DWARF sections are mapped, expanded where compressed and
// handed to the DWARF reader.
int
read_dwarf (object_reader &r, bt_dwarf_object *alt)
{
  dwarf_views v;
  memset (&v, 0, sizeof v);
  if (!measure_dwarf_sections (r, v))
    return r.fail ();
  if (v.total == 0)
    {
      r.close_descriptor ();
      return 1;
    }
  bool mapped = map_dwarf_sections (r, v);
  int compressed[BT_DEBUG_MAX];
  for (int j = 0; j < BT_DEBUG_MAX; ++j)
    compressed[j]
      = r.scan.sections[j].compressed && r.scan.sections[j].size != 0;
  r.close_descriptor ();
  if (!mapped)
    {
      release_dwarf_views (r, v);
      return 0;
    }

  // 10. Compressed sections.
  if (!bt_expand_sections (r.state, &v.dw, compressed, &v.zdw, r.error_callback,
                           r.data))
    {
      release_dwarf_views (r, v);
      return 0;
    }
  release_unused_views (r, v);

  // Without a .debug_info section there is nothing to resolve addresses with.
  if (v.dw.size[BT_DEBUG_INFO] == 0 || v.dw.data[BT_DEBUG_INFO] == nullptr)
    {
      release_dwarf_views (r, v);
      return 1;
    }

  // 11. The DWARF reader.
  bt_resolver_fn dwarf_resolver = nullptr;
  if (!bt_dwarf_build (r.state, r.req->base_address, &v.dw, r.big_endian, alt,
                       r.error_callback, r.data, &dwarf_resolver,
                       r.req->dwarf_out))
    {
      release_dwarf_views (r, v);
      return 0;
    }
  *r.req->found_dwarf = 1;
  *r.req->resolver = dwarf_resolver;
  return 1;
}

} // namespace

int
bt_elf_read_object (bt_state *state, const bt_object_request *req)
{
  object_reader r;
  memset (&r, 0, sizeof r);
  r.state = state;
  r.req = req;
  r.memory = req->memory;
  r.descriptor = req->memory != nullptr ? -1 : req->descriptor;
  r.error_callback = req->error_callback;
  r.data = req->data;

  if (!find_object_size (r))
    {
      if (r.memory != nullptr)
        return 0;
      return r.fail ();
    }
  if (!read_elf_header (r))
    return r.fail ();
  // 3. A position-independent executable is read by the loaded-object walk.
  if (req->is_executable && r.ehdr.e_type == ET_DYN)
    return -1;
  if (!find_section_count (r) || !view_section_headers (r)
      || !scan_sections (r))
    return r.fail ();

  // An alternate debug file must carry the build-id its user expects.
  if (req->expected_build_id != nullptr && r.scan.links.build_id_size != 0
      && !bt_build_id_matches (state, r.descriptor, r.memory, r.object_size,
                               &r.scan.links, req->expected_build_id,
                               req->expected_build_id_size, r.error_callback,
                               r.data))
    return r.fail ();
  if (!choose_opd (r) || !read_symbol_table (r))
    return r.fail ();

  // 8. Separate debug information.
  r.release_headers ();
  bt_dwarf_object *alt = nullptr;
  int result = 0;
  if (bt_try_separate_debug (state, req, r.descriptor, r.object_size,
                             &r.scan.links, r.opd, &alt, &result))
    {
      r.close_descriptor ();
      return result;
    }
  return read_dwarf (r, alt);
}

namespace
{

struct phdr_walk
{
  bt_state *state;
  bt_error_callback error_callback;
  void *data;
  bt_resolver_fn *resolver;
  int *found_sym;
  int *found_dwarf;
  const char *exe_filename;
  int exe_descriptor;
};

int
phdr_callback (struct dl_phdr_info *info, size_t, void *vdata)
{
  phdr_walk *walk = static_cast<phdr_walk *> (vdata);
  const char *filename = info->dlpi_name;
  int descriptor;
  if (filename == nullptr || filename[0] == '\0')
    {
      // The main program.
      if (walk->exe_descriptor < 0)
        return 0;
      descriptor = walk->exe_descriptor;
      filename = walk->exe_filename;
      walk->exe_descriptor = -1;
    }
  else
    {
      // The name is opened as given, relative names too (an object opened
      // as "./lib.so" or found through a relative library path); an object
      // whose name opens no file (the vDSO) is skipped.
      if (walk->exe_descriptor >= 0)
        {
          bt_close_fd (walk->exe_descriptor, walk->error_callback, walk->data);
          walk->exe_descriptor = -1;
        }
      int does_not_exist;
      descriptor = bt_open_readonly (filename, walk->error_callback, walk->data,
                                     &does_not_exist);
      if (descriptor < 0)
        return 0;
    }
  bt_resolver_fn object_resolver = nullptr;
  int found_dwarf = 0;
  bt_object_request req;
  req.filename = filename;
  req.descriptor = descriptor;
  req.base_address = info->dlpi_addr;
  req.error_callback = walk->error_callback;
  req.data = walk->data;
  req.resolver = &object_resolver;
  req.found_sym = walk->found_sym;
  req.found_dwarf = &found_dwarf;
  if (bt_elf_read_object (walk->state, &req) == 1 && found_dwarf)
    {
      *walk->found_dwarf = 1;
      *walk->resolver = object_resolver;
    }
  return 0;
}

} // namespace

int
bt_elf_setup (bt_state *state, const char *filename, int descriptor,
              bt_error_callback error_callback, void *data,
              bt_resolver_fn *resolver)
{
  bt_resolver_fn chosen = bt_symbols_only_resolve;
  int found_sym = 0;
  int found_dwarf = 0;
  bt_object_request req;
  req.filename = filename;
  req.descriptor = descriptor;
  req.error_callback = error_callback;
  req.data = data;
  req.resolver = &chosen;
  req.found_sym = &found_sym;
  req.found_dwarf = &found_dwarf;
  req.is_executable = 1;
  int ret = bt_elf_read_object (state, &req);
  if (ret == 0)
    return 0;

  phdr_walk walk;
  walk.state = state;
  walk.error_callback = error_callback;
  walk.data = data;
  walk.resolver = &chosen;
  walk.found_sym = &found_sym;
  walk.found_dwarf = &found_dwarf;
  walk.exe_filename = filename;
  walk.exe_descriptor = ret < 0 ? descriptor : -1;
  dl_iterate_phdr (phdr_callback, &walk);
  if (walk.exe_descriptor >= 0)
    bt_close_fd (walk.exe_descriptor, error_callback, data);

  if (found_sym)
    {
      bt_atomic_store (state, &state->symbol_fn,
                       static_cast<bt_symbol_fn> (bt_symbol_search));
    }
  else if (state->threaded)
    {
      bt_symbol_fn expected = nullptr;
      __atomic_compare_exchange_n (
        &state->symbol_fn, &expected,
        static_cast<bt_symbol_fn> (bt_no_symbols_stub), false, __ATOMIC_RELEASE,
        __ATOMIC_RELAXED);
    }
  else if (state->symbol_fn == nullptr)
    {
      state->symbol_fn = bt_no_symbols_stub;
    }

  bt_resolver_fn current = bt_atomic_load (state, &state->pc_to_line_fn);
  if (current != nullptr && current != bt_symbols_only_resolve)
    *resolver = current;
  else
    *resolver = chosen;
  return 1;
}

namespace
{

// The symbol whose range holds PC: the first table in list order that has
// one, searched by address; null when none has.
const bt_sym_entry *
find_symbol (bt_state *state, uintptr_t pc)
{
  for (bt_sym_table *table = bt_atomic_load (state, &state->symbol_data);
       table != nullptr; table = bt_atomic_load (state, &table->next))
    {
      size_t lo = 0, hi = table->count;
      while (lo < hi)
        {
          size_t mid = lo + (hi - lo) / 2;
          const bt_sym_entry &e = table->symbols[mid];
          if (pc < e.address)
            hi = mid;
          else if (pc - e.address >= e.size)
            lo = mid + 1;
          else
            return &e;
        }
    }
  return nullptr;
}

} // namespace

void
bt_symbol_search (bt_state *state, uintptr_t pc, bt_symbol_callback callback,
                  bt_error_callback, void *data)
{
  const bt_sym_entry *e = find_symbol (state, pc);
  if (e != nullptr)
    callback (data, pc, e->name, e->address, e->size);
  else
    callback (data, pc, nullptr, 0, 0);
}

const char *
bt_symbol_name_at (bt_state *state, uintptr_t pc)
{
  const bt_sym_entry *e = find_symbol (state, pc);
  return e != nullptr ? e->name : nullptr;
}

void
bt_no_symbols_stub (bt_state *, uintptr_t, bt_symbol_callback,
                    bt_error_callback error_callback, void *data)
{
  error_callback (data, "no symbol table in ELF executable", -1);
}

int
bt_symbols_only_resolve (bt_state *state, uintptr_t pc,
                         bt_frame_callback callback,
                         bt_error_callback error_callback, void *data)
{
  bt_symbol_fn fn = bt_atomic_load (state, &state->symbol_fn);
  if (fn == nullptr || fn == bt_no_symbols_stub)
    {
      error_callback (data, "no debug info in ELF executable", -1);
      return 0;
    }
  bt_symbol_adapter adapter;
  adapter.frame_callback = callback;
  adapter.error_callback = error_callback;
  adapter.data = data;
  adapter.result = 0;
  fn (state, pc, bt_symbol_to_frame, bt_symbol_error_to_frame, &adapter);
  return adapter.result;
}
