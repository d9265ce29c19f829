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
    ".debug_info",        ".debug_line", ".debug_abbrev",
    ".debug_ranges",      ".debug_str",  ".debug_addr",
    ".debug_str_offsets", ".debug_line_str", ".debug_rnglists",
};

namespace {

size_t page_size() {
  long p = getpagesize();
  return p > 0 ? static_cast<size_t>(p) : 4096;
}

bool host_is_big_endian() {
  const uint16_t probe = 1;
  unsigned char first;
  memcpy(&first, &probe, 1);
  return first == 0;
}

struct section_entry {
  uint64_t offset;
  uint64_t size;
  int compressed;
};

}  // namespace

int bt_window_map(bt_state *, int descriptor, uint64_t offset, uint64_t size,
                  bt_error_callback error_callback, void *data, bt_window *view) {
  static const unsigned char empty[1] = {0};
  if (size == 0) {
    view->data = empty;
    view->base = nullptr;
    view->len = 0;
    return 1;
  }
  size_t pagesz = page_size();
  uint64_t inpage = offset % pagesz;
  uint64_t start = offset - inpage;
  uint64_t len = size + inpage;
  if (len < size || len > SIZE_MAX - pagesz ||
      start > static_cast<uint64_t>(INT64_MAX)) {
    error_callback(data, "mmap", EOVERFLOW);
    return 0;
  }
  len = (len + pagesz - 1) & ~static_cast<uint64_t>(pagesz - 1);
  void *map = mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_PRIVATE, descriptor,
                   static_cast<off_t>(start));
  if (map == MAP_FAILED) {
    error_callback(data, "mmap", errno);
    return 0;
  }
  view->base = map;
  view->len = static_cast<size_t>(len);
  view->data = static_cast<const unsigned char *>(map) + inpage;
  return 1;
}

void bt_window_unmap(bt_state *, bt_window *view, bt_error_callback error_callback,
                     void *data) {
  if (view->base != nullptr && munmap(view->base, view->len) < 0)
    error_callback(data, "munmap", errno);
  view->base = nullptr;
  view->len = 0;
  view->data = nullptr;
}

int bt_object_window(bt_state *state, int descriptor, const unsigned char *memory,
                     uint64_t object_size, uint64_t offset, uint64_t size,
                     bt_error_callback error_callback, void *data, bt_object_view *view) {
  if (offset > object_size || size > object_size - offset) {
    error_callback(data,
                   memory != nullptr ? "out of range for in-memory file"
                                     : "file view out of range",
                   0);
    return 0;
  }
  if (memory != nullptr) {
    view->window.data = memory + offset;
    view->window.base = nullptr;
    view->window.len = 0;
    view->release = 0;
    return 1;
  }
  if (!bt_window_map(state, descriptor, offset, size, error_callback, data, &view->window))
    return 0;
  view->release = 1;
  return 1;
}

void bt_object_unview(bt_state *state, bt_object_view *view, bt_error_callback error_callback,
                      void *data) {
  if (view->release)
    bt_window_unmap(state, &view->window, error_callback, data);
  view->release = 0;
}

namespace {

int compare_symbols(const void *a, const void *b) {
  const bt_sym_entry *x = static_cast<const bt_sym_entry *>(a);
  const bt_sym_entry *y = static_cast<const bt_sym_entry *>(b);
  if (x->address < y->address)
    return -1;
  if (x->address > y->address)
    return 1;
  return 0;
}

// Per-call context of bt_elf_read_object: the views that must be released
// when reading stops early.
struct object_reader {
  bt_state *state;
  int descriptor;
  const unsigned char *memory;
  uint64_t object_size;
  bt_error_callback error_callback;
  void *data;
  bt_object_view shdrs, names, symtab, strtab, opd;
  int have_shdrs, have_names, have_symtab, have_strtab, have_opd;

  int view(uint64_t offset, uint64_t size, bt_object_view *out) {
    return bt_object_window(state, descriptor, memory, object_size, offset, size,
                            error_callback, data, out);
  }
  void release(bt_object_view *v, int *have) {
    if (*have)
      bt_object_unview(state, v, error_callback, data);
    *have = 0;
  }
  void release_headers() {
    release(&shdrs, &have_shdrs);
    release(&names, &have_names);
    release(&symtab, &have_symtab);
  }
  // Failure: everything is released and the descriptor closed.
  int fail() {
    release_headers();
    release(&strtab, &have_strtab);
    release(&opd, &have_opd);
    if (descriptor >= 0) {
      bt_close_fd(descriptor, error_callback, data);
      descriptor = -1;
    }
    return 0;
  }
};

Elf64_Shdr section_header(const object_reader &r, uint64_t index) {
  Elf64_Shdr h;
  memcpy(&h, r.shdrs.window.data + (index - 1) * sizeof(Elf64_Shdr), sizeof h);
  return h;
}

}  // namespace

int bt_elf_read_object(bt_state *state, const char *filename, int descriptor,
                       const unsigned char *memory, size_t memory_size, uintptr_t base_address,
                       const bt_opd_section *opd_in, bt_error_callback error_callback,
                       void *data, bt_resolver_fn *resolver, int *found_sym, int *found_dwarf,
                       bt_dwarf_object **dwarf_out, int is_executable, int is_debug_file,
                       const unsigned char *expected_build_id,
                       uint32_t expected_build_id_size) {
  object_reader r;
  memset(&r, 0, sizeof r);
  r.state = state;
  r.descriptor = memory != nullptr ? -1 : descriptor;
  r.memory = memory;
  r.error_callback = error_callback;
  r.data = data;

  if (memory != nullptr) {
    r.object_size = memory_size;
    if (memory_size < sizeof(Elf64_Ehdr)) {
      error_callback(data, "out of range for in-memory file", 0);
      return 0;
    }
  } else {
    struct stat st;
    if (fstat(descriptor, &st) < 0) {
      error_callback(data, "fstat", errno);
      return r.fail();
    }
    r.object_size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    if (r.object_size < sizeof(Elf64_Ehdr)) {
      // Too short to hold an ELF header: whatever it is, it is not ELF.
      error_callback(data, "executable file is not ELF", 0);
      return r.fail();
    }
  }

  // 1-2. The ELF header.
  Elf64_Ehdr ehdr;
  {
    bt_object_view hv;
    if (!r.view(0, sizeof ehdr, &hv))
      return r.fail();
    memcpy(&ehdr, hv.window.data, sizeof ehdr);
    bt_object_unview(state, &hv, error_callback, data);
  }
  if (ehdr.e_ident[EI_MAG0] != ELFMAG0 || ehdr.e_ident[EI_MAG1] != ELFMAG1 ||
      ehdr.e_ident[EI_MAG2] != ELFMAG2 || ehdr.e_ident[EI_MAG3] != ELFMAG3) {
    error_callback(data, "executable file is not ELF", 0);
    return r.fail();
  }
  if (ehdr.e_ident[EI_VERSION] != EV_CURRENT) {
    error_callback(data, "executable file is unrecognized ELF version", 0);
    return r.fail();
  }
  if (ehdr.e_ident[EI_CLASS] != ELFCLASS64) {
    error_callback(data, "executable file is unexpected ELF class", 0);
    return r.fail();
  }
  // The headers are read in host order, so only the host's encoding is
  // accepted; a foreign-endian object is an unknown endianness here.
  int encoding = ehdr.e_ident[EI_DATA];
  int host_encoding = host_is_big_endian() ? ELFDATA2MSB : ELFDATA2LSB;
  if (encoding != host_encoding) {
    error_callback(data, "executable file has unknown endianness", 0);
    return r.fail();
  }
  int big_endian = encoding == ELFDATA2MSB;

  // 3. A position-independent executable is read by the loaded-object walk.
  if (is_executable && ehdr.e_type == ET_DYN)
    return -1;

  // 4. Section count and name-table index, possibly in the first header.
  uint64_t shnum = ehdr.e_shnum;
  uint64_t shstrndx = ehdr.e_shstrndx;
  if ((shnum == 0 || shstrndx == SHN_XINDEX) && ehdr.e_shoff != 0) {
    bt_object_view first;
    if (!r.view(ehdr.e_shoff, sizeof(Elf64_Shdr), &first))
      return r.fail();
    Elf64_Shdr h;
    memcpy(&h, first.window.data, sizeof h);
    bt_object_unview(state, &first, error_callback, data);
    if (shnum == 0)
      shnum = h.sh_size;
    if (shstrndx == SHN_XINDEX) {
      shstrndx = h.sh_link;
      if (shstrndx >= shnum && shstrndx >= 0x10000)
        shstrndx -= 0x100;
    }
  }
  if (shnum == 0 || shstrndx == 0 || shstrndx >= shnum)
    return r.fail();

  // 5. Section headers from the second on, and the name table.
  if (shnum - 1 > UINT64_MAX / sizeof(Elf64_Shdr) ||
      ehdr.e_shoff > UINT64_MAX - sizeof(Elf64_Shdr)) {
    error_callback(data,
                   memory != nullptr ? "out of range for in-memory file" : "file view out of range",
                   0);
    return r.fail();
  }
  if (!r.view(ehdr.e_shoff + sizeof(Elf64_Shdr), (shnum - 1) * sizeof(Elf64_Shdr), &r.shdrs))
    return r.fail();
  r.have_shdrs = 1;
  Elf64_Shdr names_hdr = section_header(r, shstrndx);
  uint64_t names_size = names_hdr.sh_type == SHT_NOBITS ? 0 : names_hdr.sh_size;
  if (!r.view(names_hdr.sh_offset, names_size, &r.names))
    return r.fail();
  r.have_names = 1;
  const char *names = reinterpret_cast<const char *>(r.names.window.data);

  // 6. One scan over the sections.
  section_entry sections[BT_DEBUG_MAX];
  section_entry zsections[BT_DEBUG_MAX];
  memset(sections, 0, sizeof sections);
  memset(zsections, 0, sizeof zsections);
  bt_link_sections links;
  memset(&links, 0, sizeof links);
  uint64_t symtab_index = 0, dynsym_index = 0, opd_index = 0;
  for (uint64_t i = 1; i < shnum; ++i) {
    Elf64_Shdr h = section_header(r, i);
    if (h.sh_type == SHT_SYMTAB)
      symtab_index = i;
    else if (h.sh_type == SHT_DYNSYM)
      dynsym_index = i;
    if (h.sh_name >= names_size ||
        memchr(names + h.sh_name, '\0', names_size - h.sh_name) == nullptr) {
      error_callback(data, "ELF section name out of range", 0);
      return r.fail();
    }
    const char *name = names + h.sh_name;
    if (h.sh_type == SHT_NOBITS)
      continue;  // no bytes in the file
    bool matched = false;
    for (int j = 0; j < BT_DEBUG_MAX && !matched; ++j) {
      if (strcmp(name, bt_debug_section_names[j]) == 0) {
        sections[j].offset = h.sh_offset;
        sections[j].size = h.sh_size;
        sections[j].compressed = (h.sh_flags & SHF_COMPRESSED) != 0;
        matched = true;
      } else if (name[0] == '.' && name[1] == 'z' &&
                 strcmp(name + 2, bt_debug_section_names[j] + 1) == 0) {
        zsections[j].offset = h.sh_offset;
        zsections[j].size = h.sh_size;
        matched = true;
      }
    }
    if (matched)
      continue;
    if (strcmp(name, ".note.gnu.build-id") == 0) {
      if ((!is_debug_file || expected_build_id != nullptr) && links.build_id_size == 0) {
        links.build_id_offset = h.sh_offset;
        links.build_id_size = h.sh_size;
      }
    } else if (strcmp(name, ".gnu_debuglink") == 0) {
      if (!is_debug_file && links.debuglink_size == 0) {
        links.debuglink_offset = h.sh_offset;
        links.debuglink_size = h.sh_size;
      }
    } else if (strcmp(name, ".gnu_debugaltlink") == 0) {
      if (links.debugaltlink_size == 0) {
        links.debugaltlink_offset = h.sh_offset;
        links.debugaltlink_size = h.sh_size;
      }
    } else if (strcmp(name, ".gnu_debugdata") == 0) {
      if (links.debugdata_size == 0) {
        links.debugdata_offset = h.sh_offset;
        links.debugdata_size = h.sh_size;
      }
    } else if (strcmp(name, ".opd") == 0 && ehdr.e_machine == EM_PPC64 &&
               (ehdr.e_flags & 3) < 2 && h.sh_type == SHT_PROGBITS) {
      opd_index = i;
    }
  }

  // An alternate debug file must carry the build-id its user expects.
  if (expected_build_id != nullptr && links.build_id_size != 0 &&
      !bt_build_id_matches(state, r.descriptor, memory, r.object_size, &links,
                           expected_build_id, expected_build_id_size, error_callback, data))
    return r.fail();

  // The function-descriptor section of this object, when it has one.
  bt_opd_section own_opd;
  const bt_opd_section *opd = opd_in;
  if (opd == nullptr && opd_index != 0) {
    Elf64_Shdr h = section_header(r, opd_index);
    if (!r.view(h.sh_offset, h.sh_size, &r.opd))
      return r.fail();
    r.have_opd = 1;
    own_opd.address = h.sh_addr;
    own_opd.data = r.opd.window.data;
    own_opd.size = h.sh_size;
    opd = &own_opd;
  }

  // 7. The symbol table.
  uint64_t sym_index = symtab_index != 0 ? symtab_index : dynsym_index;
  if (sym_index != 0) {
    Elf64_Shdr symh = section_header(r, sym_index);
    if (symh.sh_link >= shnum) {
      error_callback(data, "ELF symbol table strtab link out of range", 0);
      return r.fail();
    }
    Elf64_Shdr strh;
    memset(&strh, 0, sizeof strh);
    if (symh.sh_link != 0)
      strh = section_header(r, symh.sh_link);
    if (strh.sh_type == SHT_NOBITS)
      strh.sh_size = 0;
    if (!r.view(symh.sh_offset, symh.sh_size, &r.symtab))
      return r.fail();
    r.have_symtab = 1;
    if (!r.view(strh.sh_offset, strh.sh_size, &r.strtab))
      return r.fail();
    r.have_strtab = 1;
    const char *strtab = reinterpret_cast<const char *>(r.strtab.window.data);
    // Names must end inside the table: only offsets before its last zero
    // byte are usable.
    uint64_t strtab_size = strh.sh_size;
    while (strtab_size > 0 && strtab[strtab_size - 1] != '\0')
      --strtab_size;

    size_t nsyms = symh.sh_size / sizeof(Elf64_Sym);
    const unsigned char *symbase = r.symtab.window.data;
    size_t kept = 0;
    for (size_t i = 0; i < nsyms; ++i) {
      Elf64_Sym sym;
      memcpy(&sym, symbase + i * sizeof sym, sizeof sym);
      int type = ELF64_ST_TYPE(sym.st_info);
      if ((type == STT_FUNC || type == STT_OBJECT) && sym.st_shndx != SHN_UNDEF)
        ++kept;
    }
    size_t bytes = kept * sizeof(bt_sym_entry);
    bt_sym_entry *entries = nullptr;
    if (bytes != 0) {
      entries = static_cast<bt_sym_entry *>(bt_page_alloc(state, bytes, error_callback, data));
      if (entries == nullptr)
        return r.fail();
    }
    size_t n = 0;
    for (size_t i = 0; i < nsyms; ++i) {
      Elf64_Sym sym;
      memcpy(&sym, symbase + i * sizeof sym, sizeof sym);
      int type = ELF64_ST_TYPE(sym.st_info);
      if (!((type == STT_FUNC || type == STT_OBJECT) && sym.st_shndx != SHN_UNDEF))
        continue;
      if (sym.st_name >= strtab_size) {
        error_callback(data, "symbol string index out of range", 0);
        bt_page_free(state, entries, bytes, error_callback, data);
        return r.fail();
      }
      uint64_t value = sym.st_value;
      if (opd != nullptr && value >= opd->address && value - opd->address < opd->size &&
          opd->size - (value - opd->address) >= 8)
        memcpy(&value, opd->data + (value - opd->address), 8);
      entries[n].name = strtab + sym.st_name;
      entries[n].address = static_cast<uintptr_t>(value + base_address);
      entries[n].size = static_cast<size_t>(sym.st_size);
      ++n;
    }
    bt_sort(entries, n, sizeof(bt_sym_entry), compare_symbols);
    bt_sym_table *table = static_cast<bt_sym_table *>(
        bt_page_alloc(state, sizeof(bt_sym_table), error_callback, data));
    if (table == nullptr) {
      bt_page_free(state, entries, bytes, error_callback, data);
      return r.fail();
    }
    table->next = nullptr;
    table->symbols = entries;
    table->count = n;
    bt_list_append(state, &state->symbol_data, table);
    *found_sym = 1;
    r.release(&r.symtab, &r.have_symtab);
    r.have_strtab = 0;  // the names point into it for good
  }

  // 8. Separate debug information.
  r.release_headers();
  bt_dwarf_object *alt = nullptr;
  {
    int result = 0;
    if (bt_try_separate_debug(state, filename, r.descriptor, memory, r.object_size, &links,
                              base_address, opd, error_callback, data, resolver, found_sym,
                              found_dwarf, &alt, is_debug_file, &result)) {
      if (r.descriptor >= 0)
        bt_close_fd(r.descriptor, error_callback, data);
      return result;
    }
  }

  // 9. The DWARF sections: one view over their span, or one view each when
  // they lie far apart.
  uint64_t lowest = UINT64_MAX, highest = 0, total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const section_entry *table = pass == 0 ? sections : zsections;
    for (int j = 0; j < BT_DEBUG_MAX; ++j) {
      if (table[j].size == 0)
        continue;
      if (table[j].offset > r.object_size || table[j].size > r.object_size - table[j].offset) {
        error_callback(data,
                       memory != nullptr ? "out of range for in-memory file"
                                         : "file view out of range",
                       0);
        return r.fail();
      }
      if (table[j].offset < lowest)
        lowest = table[j].offset;
      if (table[j].offset + table[j].size > highest)
        highest = table[j].offset + table[j].size;
      total += table[j].size;
    }
  }
  if (total == 0) {
    if (r.descriptor >= 0)
      bt_close_fd(r.descriptor, error_callback, data);
    return 1;
  }

  bt_object_view span;
  memset(&span, 0, sizeof span);
  bt_object_view single[2][BT_DEBUG_MAX];
  memset(single, 0, sizeof single);
  bool use_span = !(highest - lowest >= 0x20000000 && highest - lowest >= total + 0x10000);
  bt_dwarf_sections dw, zdw;
  memset(&dw, 0, sizeof dw);
  memset(&zdw, 0, sizeof zdw);
  int compressed[BT_DEBUG_MAX];
  bool map_failed = false;
  if (use_span) {
    if (!r.view(lowest, highest - lowest, &span))
      map_failed = true;
  }
  for (int pass = 0; pass < 2 && !map_failed; ++pass) {
    const section_entry *table = pass == 0 ? sections : zsections;
    bt_dwarf_sections *out = pass == 0 ? &dw : &zdw;
    for (int j = 0; j < BT_DEBUG_MAX; ++j) {
      if (table[j].size == 0)
        continue;
      if (use_span) {
        out->data[j] = span.window.data + (table[j].offset - lowest);
      } else {
        if (!r.view(table[j].offset, table[j].size, &single[pass][j])) {
          map_failed = true;
          break;
        }
        out->data[j] = single[pass][j].window.data;
      }
      out->size[j] = static_cast<size_t>(table[j].size);
    }
  }
  for (int j = 0; j < BT_DEBUG_MAX; ++j)
    compressed[j] = sections[j].compressed && sections[j].size != 0;
  if (r.descriptor >= 0) {
    bt_close_fd(r.descriptor, error_callback, data);
    r.descriptor = -1;
  }
  auto release_dwarf_views = [&]() {
    bt_object_unview(state, &span, error_callback, data);
    for (int pass = 0; pass < 2; ++pass)
      for (int j = 0; j < BT_DEBUG_MAX; ++j)
        bt_object_unview(state, &single[pass][j], error_callback, data);
  };
  if (map_failed) {
    release_dwarf_views();
    return 0;
  }

  // 10. Compressed sections.
  if (!bt_expand_sections(state, &dw, compressed, &zdw, error_callback, data)) {
    release_dwarf_views();
    return 0;
  }

  // Views that no section points into any more (their sections were
  // expanded into memory of their own) are released.
  {
    auto in_use = [&](const bt_object_view &v, const unsigned char *start, uint64_t len) {
      if (!v.release)
        return true;
      for (int j = 0; j < BT_DEBUG_MAX; ++j)
        if (dw.data[j] != nullptr && dw.data[j] >= start && dw.data[j] < start + len)
          return true;
      return false;
    };
    if (use_span && !in_use(span, span.window.data, highest - lowest))
      bt_object_unview(state, &span, error_callback, data);
    for (int pass = 0; pass < 2; ++pass) {
      const section_entry *table = pass == 0 ? sections : zsections;
      for (int j = 0; j < BT_DEBUG_MAX; ++j)
        if (!use_span && !in_use(single[pass][j], single[pass][j].window.data, table[j].size))
          bt_object_unview(state, &single[pass][j], error_callback, data);
    }
  }

  // Without a .debug_info section there is nothing to resolve addresses with.
  if (dw.size[BT_DEBUG_INFO] == 0 || dw.data[BT_DEBUG_INFO] == nullptr) {
    release_dwarf_views();
    return 1;
  }

  // 11. The DWARF reader.
  bt_resolver_fn dwarf_resolver = nullptr;
  if (!bt_dwarf_build(state, base_address, &dw, big_endian, alt, error_callback, data,
                      &dwarf_resolver, dwarf_out)) {
    release_dwarf_views();
    return 0;
  }
  *found_dwarf = 1;
  *resolver = dwarf_resolver;
  return 1;
}

namespace {

struct phdr_walk {
  bt_state *state;
  bt_error_callback error_callback;
  void *data;
  bt_resolver_fn *resolver;
  int *found_sym;
  int *found_dwarf;
  const char *exe_filename;
  int exe_descriptor;
};

int phdr_callback(struct dl_phdr_info *info, size_t, void *vdata) {
  phdr_walk *walk = static_cast<phdr_walk *>(vdata);
  const char *filename = info->dlpi_name;
  int descriptor;
  if (filename == nullptr || filename[0] == '\0') {
    // The main program.
    if (walk->exe_descriptor < 0)
      return 0;
    descriptor = walk->exe_descriptor;
    filename = walk->exe_filename;
    walk->exe_descriptor = -1;
  } else {
    // Objects without an absolute file name (the vDSO) have no file to read.
    if (filename[0] != '/')
      return 0;
    if (walk->exe_descriptor >= 0) {
      bt_close_fd(walk->exe_descriptor, walk->error_callback, walk->data);
      walk->exe_descriptor = -1;
    }
    int does_not_exist;
    descriptor = bt_open_readonly(filename, walk->error_callback, walk->data, &does_not_exist);
    if (descriptor < 0)
      return 0;
  }
  bt_resolver_fn object_resolver = nullptr;
  int found_dwarf = 0;
  if (bt_elf_read_object(walk->state, filename, descriptor, nullptr, 0, info->dlpi_addr,
                         nullptr, walk->error_callback, walk->data, &object_resolver,
                         walk->found_sym, &found_dwarf, nullptr, 0, 0, nullptr, 0) == 1 &&
      found_dwarf) {
    *walk->found_dwarf = 1;
    *walk->resolver = object_resolver;
  }
  return 0;
}

}  // namespace

int bt_elf_setup(bt_state *state, const char *filename, int descriptor,
                 bt_error_callback error_callback, void *data, bt_resolver_fn *resolver) {
  bt_resolver_fn chosen = bt_symbols_only_resolve;
  int found_sym = 0;
  int found_dwarf = 0;
  int ret = bt_elf_read_object(state, filename, descriptor, nullptr, 0, 0, nullptr,
                               error_callback, data, &chosen, &found_sym, &found_dwarf, nullptr,
                               1, 0, nullptr, 0);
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
  dl_iterate_phdr(phdr_callback, &walk);
  if (walk.exe_descriptor >= 0)
    bt_close_fd(walk.exe_descriptor, error_callback, data);

  if (found_sym) {
    bt_atomic_store(state, &state->symbol_fn, static_cast<bt_symbol_fn>(bt_symbol_search));
  } else if (state->threaded) {
    bt_symbol_fn expected = nullptr;
    __atomic_compare_exchange_n(&state->symbol_fn, &expected,
                                static_cast<bt_symbol_fn>(bt_no_symbols_stub), false,
                                __ATOMIC_RELEASE, __ATOMIC_RELAXED);
  } else if (state->symbol_fn == nullptr) {
    state->symbol_fn = bt_no_symbols_stub;
  }

  bt_resolver_fn current = bt_atomic_load(state, &state->pc_to_line_fn);
  if (current != nullptr && current != bt_symbols_only_resolve)
    *resolver = current;
  else
    *resolver = chosen;
  return 1;
}

void bt_symbol_search(bt_state *state, uintptr_t pc, bt_symbol_callback callback,
                      bt_error_callback, void *data) {
  for (bt_sym_table *table = bt_atomic_load(state, &state->symbol_data); table != nullptr;
       table = bt_atomic_load(state, &table->next)) {
    size_t lo = 0, hi = table->count;
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      const bt_sym_entry &e = table->symbols[mid];
      if (pc < e.address) {
        hi = mid;
      } else if (pc - e.address >= e.size) {
        lo = mid + 1;
      } else {
        callback(data, pc, e.name, e.address, e.size);
        return;
      }
    }
  }
  callback(data, pc, nullptr, 0, 0);
}

void bt_no_symbols_stub(bt_state *, uintptr_t, bt_symbol_callback,
                        bt_error_callback error_callback, void *data) {
  error_callback(data, "no symbol table in ELF executable", -1);
}

int bt_symbols_only_resolve(bt_state *state, uintptr_t pc, bt_frame_callback callback,
                            bt_error_callback error_callback, void *data) {
  bt_symbol_fn fn = bt_atomic_load(state, &state->symbol_fn);
  if (fn == nullptr || fn == bt_no_symbols_stub) {
    error_callback(data, "no debug info in ELF executable", -1);
    return 0;
  }
  bt_symbol_adapter adapter;
  adapter.frame_callback = callback;
  adapter.error_callback = error_callback;
  adapter.data = data;
  adapter.result = 0;
  fn(state, pc, bt_symbol_to_frame, bt_symbol_error_to_frame, &adapter);
  return adapter.result;
}
