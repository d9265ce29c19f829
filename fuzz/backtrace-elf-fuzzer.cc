// libFuzzer target for the backtrace library's ELF and DWARF readers.  Each
// input is an object file.  It is read as a loaded object is, twice: from an
// in-memory file (through file mappings) and as an image in memory (header
// and section checks, symbol table, the sections that name separate debug
// files, compressed sections, the embedded xz object, the unit map).  Then
// addresses taken from what was read (unit ranges, symbols, a few fixed
// ones) are resolved through the whole lookup (line tables, function
// tables, inlined calls, referenced names) and looked up in the symbol
// tables.  The library keeps what it reads for the life of the process, so
// every mapping it makes for one input is tracked here and released after
// the input (the library's sources are built with mmap and munmap renamed
// to the two functions below).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "backtrace/debug-files.h"
#include "backtrace/internal.h"

namespace
{

// Mappings the library holds now, as [start, end) ranges.
std::vector<std::pair<uintptr_t, uintptr_t>> live_maps;

size_t
page ()
{
  static size_t size = static_cast<size_t> (getpagesize ());
  return size;
}

void
forget_range (uintptr_t start, uintptr_t end)
{
  std::vector<std::pair<uintptr_t, uintptr_t>> kept;
  for (const auto &m : live_maps)
    {
      if (m.second <= start || m.first >= end)
        {
          kept.push_back (m);
          continue;
        }
      if (m.first < start)
        kept.emplace_back (m.first, start);
      if (m.second > end)
        kept.emplace_back (end, m.second);
    }
  live_maps.swap (kept);
}

void
release_all_maps ()
{
  for (const auto &m : live_maps)
    munmap (reinterpret_cast<void *> (m.first), m.second - m.first);
  live_maps.clear ();
}

// Touches every byte of a text the library hands out, so that the
// sanitizers see a text that does not end where it should.
size_t sink;
void
touch (const char *text)
{
  if (text != nullptr)
    sink += strlen (text);
}

void
on_error (void *, const char *msg, int errnum)
{
  touch (msg);
  sink += static_cast<size_t> (errnum);
}

int
on_frame (void *, uintptr_t pc, const char *filename, int lineno,
          const char *function)
{
  touch (filename);
  touch (function);
  sink += pc + static_cast<size_t> (lineno);
  return 0;
}

void
on_symbol (void *, uintptr_t pc, const char *symname, uintptr_t symval,
           uintptr_t symsize)
{
  touch (symname);
  sink += pc + symval + symsize;
}

// Reads the object and resolves addresses taken from it.
void
read_and_resolve (const uint8_t *bytes, size_t size, bool from_file)
{
  bt_state *state = bt_create_state (nullptr, 0, on_error, nullptr);
  if (state == nullptr)
    return;
  bt_resolver_fn resolver = bt_symbols_only_resolve;
  int found_sym = 0, found_dwarf = 0;
  bt_object_request req;
  // A name in a folder that does not exist: debug links and alternate
  // links lead nowhere on the machine (a ".." after a missing folder does
  // not resolve either).
  req.filename = "/nonexistent-bt-fuzz/object";
  req.error_callback = on_error;
  req.resolver = &resolver;
  req.found_sym = &found_sym;
  req.found_dwarf = &found_dwarf;
  if (from_file)
    {
      int fd = memfd_create ("bt-fuzz-object", MFD_CLOEXEC);
      if (fd < 0)
        return;
      if (write (fd, bytes, size) != static_cast<ssize_t> (size))
        {
          close (fd);
          return;
        }
      req.descriptor = fd; // the reader closes it
    }
  else
    {
      req.memory = bytes;
      req.memory_size = size;
    }
  if (bt_elf_read_object (state, &req) != 1)
    return;
  state->pc_to_line_fn = found_dwarf ? resolver : bt_symbols_only_resolve;
  state->symbol_fn = found_sym ? bt_symbol_search : bt_no_symbols_stub;

  std::vector<uintptr_t> pcs = {0, 0x1000, 0x401000};
  if (size >= 8)
    {
      uint64_t tail;
      memcpy (&tail, bytes + size - 8, 8);
      pcs.push_back (static_cast<uintptr_t> (tail));
    }
  for (bt_dwarf_object *o = state->pc_to_line_data; o != nullptr; o = o->next)
    for (size_t i = 0; i < o->unit_ranges_count && i < 16; ++i)
      {
        const bt_unit_range &r = o->unit_ranges[i];
        pcs.push_back (r.low);
        pcs.push_back (r.low + (r.high - r.low) / 2);
        pcs.push_back (r.high - 1);
      }
  for (bt_sym_table *t = state->symbol_data; t != nullptr; t = t->next)
    for (size_t i = 0; i < t->count && i < 16; ++i)
      {
        pcs.push_back (t->symbols[i].address);
        pcs.push_back (t->symbols[i].address + t->symbols[i].size / 2);
      }
  for (uintptr_t pc : pcs)
    {
      bt_resolve_pc (state, pc, on_frame, on_error, nullptr);
      bt_lookup_symbol (state, pc, on_symbol, on_error, nullptr);
    }
}

} // namespace

// The C library declares mmap and munmap as never throwing; the renamed
// declarations that the library's sources see say the same.
extern "C" void *
bt_fuzz_mmap (void *addr, size_t len, int prot, int flags, int fd,
              off_t off) noexcept
{
  void *map = mmap (addr, len, prot, flags, fd, off);
  if (map != MAP_FAILED && len != 0)
    {
      uintptr_t start = reinterpret_cast<uintptr_t> (map);
      live_maps.emplace_back (start,
                              start + (len + page () - 1) / page () * page ());
    }
  return map;
}

extern "C" int
bt_fuzz_munmap (void *addr, size_t len) noexcept
{
  int result = munmap (addr, len);
  if (result == 0)
    {
      uintptr_t start = reinterpret_cast<uintptr_t> (addr);
      forget_range (start, start + (len + page () - 1) / page () * page ());
    }
  return result;
}

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  // No installed debug files take part.
  bt_debug_root = "/nonexistent-bt-fuzz-root";
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *bytes, size_t size)
{
  // A copy of exactly the input's size, so that reads past its end show.
  std::vector<uint8_t> input (bytes, bytes + size);
  read_and_resolve (input.data (), input.size (), true);
  release_all_maps ();
  read_and_resolve (input.data (), input.size (), false);
  release_all_maps ();
  return 0;
}
