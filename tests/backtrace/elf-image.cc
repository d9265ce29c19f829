// Test support: in-memory ELF images and single-object states.
#include "elf-image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Writes the raw bytes of VALUE at offset AT and grows OUT first when it is too short. Writing at
// out.size() therefore appends, and writing at 0 overwrites bytes already there, as the final ELF
// header does.
template <class T>
void
put (Bytes &out, size_t at, const T &value)
{
  if (out.size () < at + sizeof value)
    out.resize (at + sizeof value);
  memcpy (out.data () + at, &value, sizeof value);
}

bt_state *
new_state ()
{
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  return state;
}

// Copies the outcome of bt_elf_read_object into the state: RESOLVER may have been replaced by the
// read, and symbol search is switched on only when a symbol table was found.
void
install (bt_state *state, bt_resolver_fn resolver, int found_sym)
{
  state->pc_to_line_fn = resolver;
  state->symbol_fn = found_sym ? bt_symbol_search : bt_no_symbols_stub;
}

} // namespace

int
ErrorLog::frame (void *data, uintptr_t pc, const char *file, int line,
                 const char *function)
{
  char buf[512];
  snprintf (buf, sizeof buf, "%lx %s %d %s", static_cast<unsigned long> (pc),
            file != nullptr ? file : "-", line,
            function != nullptr ? function : "-");
  static_cast<ErrorLog *> (data)->frames.push_back (buf);
  return 0;
}

// Counts every call but keeps only the last reported symbol; a null name is stored as "" so a miss
// reads as name "", value 0, size 0.
void
ErrorLog::symbol (void *data, uintptr_t, const char *name, uintptr_t value,
                  uintptr_t size)
{
  ErrorLog *log = static_cast<ErrorLog *> (data);
  ++log->symbol_calls;
  log->symbol_name = name != nullptr ? name : "";
  log->symbol_value = value;
  log->symbol_size = size;
}

// Lays out a 64-byte placeholder header, each section's data on an 8-byte boundary, the
// section-name table, padding, then the headers: null, SECTIONS, names. One 16-byte section gives
// data at 64, a 17-byte name table "\0.text\0.shstrtab\0" at 80, headers at 104, e_shnum 3 and
// e_shstrndx 2.
Bytes
build_elf_image (const std::vector<ImageSection> &sections, uint16_t type)
{
  Bytes out (sizeof (Elf64_Ehdr), 0);
  // Name offset 0 is the leading zero, so the null section header gets an empty name.
  std::string names (1, '\0');
  std::vector<uint64_t> offsets, name_offsets;
  for (const ImageSection &s : sections)
    {
      while (out.size () % 8 != 0)
        out.push_back (0);
      offsets.push_back (out.size ());
      out.insert (out.end (), s.data.begin (), s.data.end ());
      name_offsets.push_back (names.size ());
      names += s.name;
      names.push_back ('\0');
    }
  uint64_t shstr_name = names.size ();
  names += ".shstrtab";
  names.push_back ('\0');
  uint64_t shstr_offset = out.size ();
  out.insert (out.end (), names.begin (), names.end ());
  while (out.size () % 8 != 0)
    out.push_back (0);
  uint64_t shoff = out.size ();
  Elf64_Shdr null_hdr;
  memset (&null_hdr, 0, sizeof null_hdr);
  put (out, out.size (), null_hdr);
  for (size_t i = 0; i < sections.size (); ++i)
    {
      Elf64_Shdr h;
      memset (&h, 0, sizeof h);
      h.sh_name = static_cast<uint32_t> (name_offsets[i]);
      h.sh_type = sections[i].type;
      h.sh_flags = sections[i].flags;
      h.sh_offset = offsets[i];
      h.sh_size = sections[i].data.size ();
      h.sh_link = sections[i].link;
      // 24 is sizeof (Elf64_Sym), the entry size a symbol table needs; other sections get 0.
      h.sh_entsize
        = sections[i].type == SHT_SYMTAB || sections[i].type == SHT_DYNSYM ? 24
                                                                           : 0;
      put (out, out.size (), h);
    }
  Elf64_Shdr strhdr;
  memset (&strhdr, 0, sizeof strhdr);
  strhdr.sh_name = static_cast<uint32_t> (shstr_name);
  strhdr.sh_type = SHT_STRTAB;
  strhdr.sh_offset = shstr_offset;
  strhdr.sh_size = names.size ();
  put (out, out.size (), strhdr);

  Elf64_Ehdr e;
  memset (&e, 0, sizeof e);
  memcpy (e.e_ident, ELFMAG, SELFMAG);
  e.e_ident[EI_CLASS] = ELFCLASS64;
  // The first byte in memory of a 16-bit 1 is 1 only on a little-endian host, so the image always
  // matches the host's byte order.
  uint16_t probe = 1;
  unsigned char first;
  memcpy (&first, &probe, 1);
  e.e_ident[EI_DATA] = first == 1 ? ELFDATA2LSB : ELFDATA2MSB;
  e.e_ident[EI_VERSION] = EV_CURRENT;
  e.e_type = type;
  e.e_machine = EM_X86_64;
  e.e_version = EV_CURRENT;
  e.e_ehsize = sizeof e;
  e.e_shoff = shoff;
  e.e_shentsize = sizeof (Elf64_Shdr);
  // The count adds the null header and the name table, and the name table is the last index.
  e.e_shnum = static_cast<uint16_t> (sections.size () + 2);
  e.e_shstrndx = static_cast<uint16_t> (sections.size () + 1);
  // The header is written last because it needs e_shoff, known only after the sections and names
  // are placed.
  put (out, 0, e);
  return out;
}

std::pair<Bytes, Bytes>
build_symbols (const std::vector<ImageSymbol> &symbols)
{
  // Both tables start with a null entry: 24 zero bytes for symbol 0 and a leading zero byte so
  // string offset 0 is empty; "alpha" then gets name offset 1 and "beta" offset 7.
  Bytes syms (sizeof (Elf64_Sym), 0), strs (1, 0);
  for (const ImageSymbol &s : symbols)
    {
      Elf64_Sym sym;
      memset (&sym, 0, sizeof sym);
      sym.st_name = static_cast<uint32_t> (strs.size ());
      strs.insert (strs.end (), s.name.begin (), s.name.end ());
      strs.push_back (0);
      // Every symbol is given global binding; only its type comes from IMAGE_SYMBOL.
      sym.st_info
        = static_cast<unsigned char> (ELF64_ST_INFO (STB_GLOBAL, s.type));
      sym.st_shndx = s.shndx;
      sym.st_value = s.value;
      sym.st_size = s.size;
      put (syms, syms.size (), sym);
    }
  return {syms, strs};
}

bt_state *
state_for_image (const Bytes &image, ErrorLog *errors, int *result)
{
  bt_state *state = new_state ();
  // The image must outlive the state, which lives for good.
  static std::vector<Bytes> kept;
  // Pointers handed to earlier states stay valid only while the vector never reallocates, which
  // this capacity ensures for the first 1000 images.
  kept.reserve (1000);
  kept.push_back (image);
  const unsigned char *copy = kept.back ().data ();
  // Starts from the symbols-only resolver, which the read may replace through req.resolver.
  bt_resolver_fn resolver = bt_symbols_only_resolve;
  int found_sym = 0, found_dwarf = 0;
  bt_object_request req;
  req.filename = "image";
  req.memory = copy;
  req.memory_size = image.size ();
  req.error_callback = ErrorLog::record;
  req.data = errors;
  req.resolver = &resolver;
  req.found_sym = &found_sym;
  req.found_dwarf = &found_dwarf;
  *result = bt_elf_read_object (state, &req);
  install (state, resolver, found_sym);
  return state;
}

bt_state *
state_for_file (const std::string &path, ErrorLog *errors, int *result)
{
  bt_state *state = new_state ();
  int fd = open (path.c_str (), O_RDONLY | O_CLOEXEC);
  // When the file cannot be opened the state is returned as created, with no reader installed and
  // *result set to 0.
  if (fd < 0)
    {
      *result = 0;
      return state;
    }
  bt_resolver_fn resolver = bt_symbols_only_resolve;
  int found_sym = 0, found_dwarf = 0;
  bt_object_request req;
  req.filename = path.c_str ();
  req.descriptor = fd;
  req.error_callback = ErrorLog::record;
  req.data = errors;
  req.resolver = &resolver;
  req.found_sym = &found_sym;
  req.found_dwarf = &found_dwarf;
  *result = bt_elf_read_object (state, &req);
  install (state, resolver, found_sym);
  return state;
}

std::string
run_command (const std::string &command, int *status)
{
  std::string out;
  FILE *p = popen (command.c_str (), "r");
  if (p == nullptr)
    {
      if (status != nullptr)
        *status = -1;
      return out;
    }
  char buf[4096];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, p)) > 0)
    out.append (buf, n);
  int st = pclose (p);
  if (status != nullptr)
    *status = WIFEXITED (st) ? WEXITSTATUS (st) : -1;
  return out;
}

// Tries each ':'-separated entry of PATH, or "/usr/bin:/bin" when PATH is unset, and returns the
// first executable candidate.
std::string
find_program (const char *name)
{
  const char *path = getenv ("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // Using <= lets a trailing empty entry after a final ':' be tried too, as "/" followed by the
  // name.
  while (start <= dirs.size ())
    {
      size_t end = dirs.find (':', start);
      if (end == std::string::npos)
        end = dirs.size ();
      std::string candidate = dirs.substr (start, end - start) + "/" + name;
      if (access (candidate.c_str (), X_OK) == 0)
        return candidate;
      start = end + 1;
    }
  return "";
}
