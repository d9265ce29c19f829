// Tests of the ELF reader and the symbol-table fallback: fixture programs
// without debugging information (one statically linked) checked against
// llvm-nm, and small in-memory images with broken headers and tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <elf.h>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "elf-image.h"

namespace
{

// BT_FIXTURE_DIR must be defined by the build for this to compile.
std::string
fixture (const char *name)
{
  return std::string (BT_FIXTURE_DIR) + "/" + name;
}

// Prefers llvm-nm-14 and falls back to plain llvm-nm; an empty result makes the nm tests skip.
std::string
nm_program ()
{
  std::string p = find_program ("llvm-nm-14");
  return p.empty () ? find_program ("llvm-nm") : p;
}

bool
exists (const std::string &path)
{
  return access (path.c_str (), X_OK) == 0;
}

// Runs the static fixture in walk mode and expects frames named from the symbol table alone,
// innermost first.
TEST (BacktraceSymbols, StaticProgramWithoutDebugInfoListsItsFunctions)
{
  if (!exists (fixture ("symbols-static")))
    GTEST_SKIP () << "no static fixture (static libraries missing)";
  int status;
  std::string out = run_command (fixture ("symbols-static") + " walk", &status);
  EXPECT_EQ (status, 0) << out;
  std::istringstream in (out);
  std::string line;
  std::vector<std::string> functions;
  while (std::getline (in, line))
    {
      // Any line not starting with "frame " is treated as an error report and fails the test.
      EXPECT_EQ (line.rfind ("frame ", 0), 0u)
        << line; // no error reports at all
      std::istringstream fields (line.substr (6));
      std::string function, file;
      int lineno = -1;
      fields >> function >> file >> lineno;
      EXPECT_EQ (file, "-");
      EXPECT_EQ (lineno, 0);
      functions.push_back (function);
    }
  const char *expected[]
    = {"symbols_fixture_level_three", "symbols_fixture_level_two",
       "symbols_fixture_level_one", "main"};
  ASSERT_GE (functions.size (), 4u) << out;
  for (int i = 0; i < 4; ++i)
    EXPECT_NE (functions[i].find (expected[i]), std::string::npos) << out;
}

// Every sized function symbol that llvm-nm lists is found by address, with
// one of the names at that address, its address and its size.
void
check_lookup_against_nm (const char *name)
{
  std::string nm = nm_program ();
  if (nm.empty ())
    GTEST_SKIP () << "llvm-nm not found";
  std::string program = fixture (name);
  if (!exists (program))
    GTEST_SKIP () << "no fixture " << name;
  std::string listing = run_command (nm + " -S --defined-only " + program);
  // Maps each address to every name nm lists there with its size, since aliases such as weak and
  // strong names can share one address.
  std::map<unsigned long, std::map<std::string, unsigned long>> by_address;
  std::istringstream in (listing);
  std::string line;
  while (std::getline (in, line))
    {
      std::istringstream fields (line);
      std::string addr, size, type, sym;
      if (!(fields >> addr >> size >> type >> sym))
        continue;
      // Only text symbols (T, t, W, w) are compared; data and other kinds are skipped.
      if (type != "T" && type != "t" && type != "W" && type != "w")
        continue;
      unsigned long a = std::stoul (addr, nullptr, 16),
                    s = std::stoul (size, nullptr, 16);
      // Zero-size symbols are dropped because the lookup never matches them.
      if (s != 0)
        by_address[a][sym] = s;
    }
  ASSERT_GT (by_address.size (), 3u);
  char tmpl[] = "/tmp/bt-nm-XXXXXX";
  int fd = mkstemp (tmpl);
  ASSERT_GE (fd, 0);
  std::string addrs;
  // Writes one address per line as "0x" followed by hex digits, the input of the fixture's lookup
  // mode.
  for (const auto &entry : by_address)
    addrs += std::to_string (0) + "x" + [&] {
      char b[32];
      snprintf (b, sizeof b, "%lx", entry.first);
      return std::string (b);
    }() + "\n";
  ASSERT_EQ (write (fd, addrs.data (), addrs.size ()),
             static_cast<ssize_t> (addrs.size ()));
  close (fd);
  int status;
  // The fixture answers each address with "pc name value size", all hex except the name.
  std::string out = run_command (program + " lookup " + tmpl, &status);
  unlink (tmpl);
  EXPECT_EQ (status, 0);
  std::istringstream res (out);
  size_t checked = 0, mismatches = 0;
  while (std::getline (res, line))
    {
      std::istringstream fields (line);
      std::string pc, sym, value, size;
      ASSERT_TRUE (static_cast<bool> (fields >> pc >> sym >> value >> size))
        << line;
      unsigned long a = std::stoul (pc, nullptr, 16);
      auto it = by_address.find (a);
      ASSERT_NE (it, by_address.end ()) << line;
      ++checked;
      auto named = it->second.find (sym);
      // A hit passes when its name is among those nm gave for the address, its value equals that
      // address and its size is the one nm gave for that name.
      if (named == it->second.end () || std::stoul (value, nullptr, 16) != a
          || std::stoul (size, nullptr, 16) != named->second)
        {
          // Only the first nine mismatches are reported so one broken table cannot flood the
          // output; all of them are still counted.
          if (++mismatches < 10)
            ADD_FAILURE () << "lookup of " << pc << " gave " << line;
        }
    }
  // Equal counts show the fixture answered as many lookups as addresses were written.
  EXPECT_EQ (checked, by_address.size ());
  EXPECT_EQ (mismatches, 0u);
}

TEST (BacktraceSymbols, LookupMatchesNmStatic)
{
  check_lookup_against_nm ("symbols-static");
}
TEST (BacktraceSymbols, LookupMatchesNmPie)
{
  check_lookup_against_nm ("symbols-pie");
}

// ---------------------------------------------------------------------------
// In-memory images.

struct Lookup
{
  int calls = 0;
  std::string name;
  uintptr_t value = 0, size = 0;
};

// Uses a fresh ErrorLog so the symbol fields describe only this lookup, then moves any error
// reports into ERRORS; bt_lookup_symbol is expected to return 1 even on a miss.
Lookup
lookup (bt_state *state, uintptr_t pc, ErrorLog *errors)
{
  ErrorLog log;
  EXPECT_EQ (
    bt_lookup_symbol (state, pc, ErrorLog::symbol, ErrorLog::record, &log), 1);
  errors->list.insert (errors->list.end (), log.list.begin (), log.list.end ());
  Lookup l;
  l.calls = log.symbol_calls;
  l.name = log.symbol_name;
  l.value = log.symbol_value;
  l.size = log.symbol_size;
  return l;
}

// Section indexes are 0 null, 1 .text, 2 the symbols, 3 their names and 4 the name table; the link
// 3 points the symbol table at its strings.
std::vector<ImageSection>
symbol_sections (const std::vector<ImageSymbol> &symbols,
                 uint32_t type = SHT_SYMTAB)
{
  auto tables = build_symbols (symbols);
  // Section 1 is .text, 2 the symbols, 3 their names.
  return {
    {".text", SHT_PROGBITS, Bytes (64, 0x90)},
    {type == SHT_SYMTAB ? ".symtab" : ".dynsym", type, tables.first, 3},
    {type == SHT_SYMTAB ? ".strtab" : ".dynstr", SHT_STRTAB, tables.second}};
}

// Addresses are chosen so that the cases below test each range edge: alpha covers 0x1000 to
// 0x101f, beta 0x1020 to 0x102f, table 0x2000 to 0x20ff.
const std::vector<ImageSymbol> kSymbols = {
  {"alpha", 0x1000, 0x20, STT_FUNC, 1},
  {"beta", 0x1020, 0x10, STT_FUNC, 1},
  {"empty", 0x1040, 0, STT_FUNC, 1},
  {"table", 0x2000, 0x100, STT_OBJECT, 1},
  {"label", 0x3000, 0x10, STT_NOTYPE, 1},
  {"extern_fn", 0x4000, 0x10, STT_FUNC, 0},
};

TEST (BacktraceElf, SymbolLookupRules)
{
  ErrorLog errors;
  int result;
  bt_state *state = state_for_image (
    build_elf_image (symbol_sections (kSymbols)), &errors, &result);
  ASSERT_EQ (result, 1);
  EXPECT_TRUE (errors.list.empty ());
  // Cases probe the first and last byte of a range, 0x1030 just past beta, 0x20ff as table's last
  // byte, and 0xfff just before alpha; a miss still calls back once with name "".
  struct Case
  {
    uintptr_t pc;
    const char *name;
    uintptr_t value, size;
  } cases[] = {
    {0x1000, "alpha", 0x1000, 0x20},
    {0x101f, "alpha", 0x1000, 0x20},
    {0x1020, "beta", 0x1020, 0x10},
    {0x1030, "", 0, 0},
    {0x1040, "", 0, 0}, // size 0 never matches
    {0x20ff, "table", 0x2000, 0x100},
    {0x3000, "", 0, 0}, // only functions and objects
    {0x4000, "", 0, 0}, // undefined symbols are not kept
    {0xfff, "", 0, 0},
  };
  for (const Case &c : cases)
    {
      Lookup l = lookup (state, c.pc, &errors);
      EXPECT_EQ (l.calls, 1);
      EXPECT_EQ (l.name, c.name) << std::hex << c.pc;
      EXPECT_EQ (l.value, c.value) << std::hex << c.pc;
      EXPECT_EQ (l.size, c.size) << std::hex << c.pc;
    }
  EXPECT_TRUE (errors.list.empty ());
}

TEST (BacktraceElf, FramesFromSymbolsOnly)
{
  ErrorLog errors;
  int result;
  bt_state *state = state_for_image (
    build_elf_image (symbol_sections (kSymbols, SHT_DYNSYM)), &errors, &result);
  ASSERT_EQ (result, 1);
  ErrorLog log;
  // 0x1024 lies 4 bytes into beta and yields its name; 0x5000 matches no symbol and still yields a
  // frame with function "-".
  bt_resolve_pc (state, 0x1024, ErrorLog::frame, ErrorLog::record, &log);
  bt_resolve_pc (state, 0x5000, ErrorLog::frame, ErrorLog::record, &log);
  EXPECT_EQ (log.frames,
             (std::vector<std::string>{"1024 - 0 beta", "5000 - 0 -"}));
  EXPECT_TRUE (log.list.empty ());
  EXPECT_TRUE (errors.list.empty ());
}

// With only a .text section, resolving a pc gives no frame, and a lookup reports without calling
// the symbol callback; each path logs its own message with errnum -1.
TEST (BacktraceElf, NoSymbolsAtAll)
{
  ErrorLog errors;
  int result;
  bt_state *state = state_for_image (
    build_elf_image ({{".text", SHT_PROGBITS, Bytes (16, 0)}}), &errors,
    &result);
  ASSERT_EQ (result, 1);
  EXPECT_EQ (
    bt_resolve_pc (state, 0x10, ErrorLog::frame, ErrorLog::record, &errors), 0);
  EXPECT_TRUE (errors.frames.empty ());
  EXPECT_EQ (
    bt_lookup_symbol (state, 0x10, ErrorLog::symbol, ErrorLog::record, &errors),
    1);
  EXPECT_EQ (errors.symbol_calls, 0);
  using List = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ (errors.list, (List{{"no debug info in ELF executable", -1},
                                {"no symbol table in ELF executable", -1}}));
}

TEST (BacktraceElf, PositionIndependentExecutableIsLeftForTheWalk)
{
  // ET_DYN is the type of a position-independent executable.
  Bytes image = build_elf_image (symbol_sections (kSymbols), ET_DYN);
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  ErrorLog errors;
  bt_resolver_fn resolver = nullptr;
  int found_sym = 0, found_dwarf = 0;
  bt_object_request req;
  req.filename = "image";
  req.memory = image.data ();
  req.memory_size = image.size ();
  req.error_callback = ErrorLog::record;
  req.data = &errors;
  req.resolver = &resolver;
  req.found_sym = &found_sym;
  req.found_dwarf = &found_dwarf;
  req.is_executable = 1;
  // Read as the executable, a position-independent image is refused with -1 and no symbol data is
  // stored.
  EXPECT_EQ (bt_elf_read_object (state, &req), -1);
  EXPECT_EQ (found_sym, 0);
  EXPECT_EQ (state->symbol_data, nullptr);
  // Read as a loaded object with a base address, its symbols move.
  req.is_executable = 0;
  // With base 0x10000, alpha at 0x1000 is expected at 0x11000, so pc 0x11004 lies 4 bytes into it.
  req.base_address = 0x10000;
  EXPECT_EQ (bt_elf_read_object (state, &req), 1);
  EXPECT_EQ (found_sym, 1);
  // The state was not made by state_for_image, so the symbol search and symbols-only resolver are
  // installed here.
  state->symbol_fn = bt_symbol_search;
  state->pc_to_line_fn = bt_symbols_only_resolve;
  Lookup l = lookup (state, 0x11004, &errors);
  EXPECT_EQ (l.name, "alpha");
  EXPECT_EQ (l.value, 0x11000u);
}

// Unlike put, writes without growing the image, so AT plus the value's size must lie within it.
template <class T>
void
poke (Bytes &image, size_t at, T value)
{
  memcpy (image.data () + at, &value, sizeof value);
}

Elf64_Ehdr
header_of (const Bytes &image)
{
  Elf64_Ehdr e;
  memcpy (&e, image.data (), sizeof e);
  return e;
}

// Offset of section header INDEX, read from e_shoff of the image as it currently is.
size_t
shdr_at (const Bytes &image, size_t index)
{
  return header_of (image).e_shoff + index * sizeof (Elf64_Shdr);
}

// Each case edits a copy of a valid image in one place and expects the read to fail with 0, and
// either exactly one report with errnum 0 or no report at all.
TEST (BacktraceElf, BrokenObjectsAreRejectedWithTheirMessages)
{
  const Bytes good = build_elf_image (symbol_sections (kSymbols));
  // The valid image has five sections: null, .text, symbols, strings and the name table at index
  // shnum - 1.
  const size_t shnum = header_of (good).e_shnum;
  struct Case
  {
    const char *what;
    std::function<void (Bytes &)> edit;
    const char *message; // null: rejected without a message
  } cases[] = {
    {"magic", [] (Bytes &b) { b[1] = 'X'; }, "executable file is not ELF"},
    {"version", [] (Bytes &b) { b[EI_VERSION] = 2; },
     "executable file is unrecognized ELF version"},
    {"class", [] (Bytes &b) { b[EI_CLASS] = ELFCLASS32; },
     "executable file is unexpected ELF class"},
    {"foreign endian",
     [] (Bytes &b) {
       // Flipping to the other byte order is refused as readily as an unset encoding.
       b[EI_DATA] = b[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
     },
     "executable file has unknown endianness"},
    {"no encoding", [] (Bytes &b) { b[EI_DATA] = 0; },
     "executable file has unknown endianness"},
    {"short", [] (Bytes &b) { b.resize (40); },
     "out of range for in-memory file"},
    {"headers beyond the end",
     [] (Bytes &b) {
       // Leaves room for a single 64-byte header where five are expected.
       poke<uint64_t> (b, offsetof (Elf64_Ehdr, e_shoff), b.size () - 64);
     },
     "out of range for in-memory file"},
    {"huge section count",
     [] (Bytes &b) {
       // A zero e_shnum sends the reader to the null header's sh_size for the count; that many
       // 64-byte headers overflows 64 bits when multiplied out.
       poke<uint16_t> (b, offsetof (Elf64_Ehdr, e_shnum), 0);
       poke<uint64_t> (b, shdr_at (b, 0) + offsetof (Elf64_Shdr, sh_size),
                       UINT64_MAX / 8);
     },
     "out of range for in-memory file"},
    {"name table outside the image",
     [&] (Bytes &b) {
       // The name table is 33 bytes, so starting it 4 bytes before the end runs past the image.
       poke<uint64_t> (
         b, shdr_at (b, shnum - 1) + offsetof (Elf64_Shdr, sh_offset),
         b.size () - 4);
     },
     "out of range for in-memory file"},
    {"name offset",
     [] (Bytes &b) { poke<uint32_t> (b, shdr_at (b, 1), 100000); },
     "ELF section name out of range"},
    {"name table without its final zero",
     [&] (Bytes &b) {
       size_t names = shdr_at (b, shnum - 1);
       uint64_t off, size;
       memcpy (&off, b.data () + names + offsetof (Elf64_Shdr, sh_offset), 8);
       memcpy (&size, b.data () + names + offsetof (Elf64_Shdr, sh_size), 8);
       // Dropping one byte leaves the last name, ".shstrtab", without its terminating zero.
       poke<uint64_t> (b, names + offsetof (Elf64_Shdr, sh_size), size - 1);
     },
     "ELF section name out of range"},
    {"name-table index",
     [&] (Bytes &b) {
       // Index shnum is one past the last header.
       poke<uint16_t> (b, offsetof (Elf64_Ehdr, e_shstrndx), shnum);
     },
     nullptr},
    {"no sections",
     [] (Bytes &b) {
       // No section headers at all is refused without a message.
       poke<uint16_t> (b, offsetof (Elf64_Ehdr, e_shnum), 0);
       poke<uint64_t> (b, offsetof (Elf64_Ehdr, e_shoff), 0);
     },
     nullptr},
    {"strtab link",
     [&] (Bytes &b) {
       // The symbol table's link now names index shnum, one past the last section.
       poke<uint32_t> (b, shdr_at (b, 2) + offsetof (Elf64_Shdr, sh_link),
                       shnum);
     },
     "ELF symbol table strtab link out of range"},
    {"symbol name",
     [&] (Bytes &b) {
       size_t sym = 0;
       memcpy (&sym,
               b.data () + shdr_at (b, 2) + offsetof (Elf64_Shdr, sh_offset),
               8);
       // Offset 24 is the first symbol after the null one (alpha), and its st_name is set far past
       // the 30-byte string table.
       poke<uint32_t> (b, sym + 24, 5000);
     },
     "symbol string index out of range"},
    {"string table cut short",
     [&] (Bytes &b) {
       // "\0alpha\0beta\0empty\0ta": "table" loses its end.
       poke<uint64_t> (b, shdr_at (b, 3) + offsetof (Elf64_Shdr, sh_size), 20);
     },
     "symbol string index out of range"},
    {"symbols outside the image",
     [&] (Bytes &b) {
       // A 1 GiB symbol table cannot fit in the image.
       poke<uint64_t> (b, shdr_at (b, 2) + offsetof (Elf64_Shdr, sh_size),
                       1u << 30);
     },
     "out of range for in-memory file"},
  };
  for (const Case &c : cases)
    {
      Bytes image = good;
      c.edit (image);
      ErrorLog errors;
      // -5 is not a value the read returns, so a result left unset would fail the check.
      int result = -5;
      state_for_image (image, &errors, &result);
      EXPECT_EQ (result, 0) << c.what;
      if (c.message == nullptr)
        {
          EXPECT_TRUE (errors.list.empty ()) << c.what;
        }
      else
        {
          ASSERT_EQ (errors.list.size (), 1u) << c.what;
          EXPECT_EQ (errors.list[0].first, c.message) << c.what;
          EXPECT_EQ (errors.list[0].second, 0) << c.what;
        }
    }
}

TEST (BacktraceElf, SectionCountInTheFirstHeader)
{
  // 1198 empty sections, then the symbol table: 1200 with the null section
  // and the name table, more than the header's count would say after the
  // escape.
  std::vector<ImageSection> sections;
  // Sections are .pad at 1 to 1195, .text at 1196, .symtab at 1197, .strtab at 1198 (its link) and
  // the names at 1199.
  for (int i = 0; i < 1195; ++i)
    sections.push_back ({".pad", SHT_PROGBITS, {}});
  auto tables = build_symbols ({{"far_function", 0x9000, 0x10, STT_FUNC, 1}});
  sections.push_back ({".text", SHT_PROGBITS, Bytes (16, 0)});
  sections.push_back ({".symtab", SHT_SYMTAB, tables.first, 1198});
  sections.push_back ({".strtab", SHT_STRTAB, tables.second});
  Bytes image = build_elf_image (sections);
  ASSERT_EQ (header_of (image).e_shnum, 1200);
  // The count is moved to the null header's sh_size, so the symbol is found only if the reader
  // honours that escape.
  poke<uint16_t> (image, offsetof (Elf64_Ehdr, e_shnum), 0);
  poke<uint64_t> (image, shdr_at (image, 0) + offsetof (Elf64_Shdr, sh_size),
                  1200);
  ErrorLog errors;
  int result;
  bt_state *state = state_for_image (image, &errors, &result);
  ASSERT_EQ (result, 1);
  EXPECT_EQ (lookup (state, 0x9008, &errors).name, "far_function");
  EXPECT_TRUE (errors.list.empty ());
}

TEST (BacktraceElf, FileViewsAreCheckedAgainstTheFileSize)
{
  Bytes image = build_elf_image (symbol_sections (kSymbols));
  // The symbol table's size is stretched to 1 MiB while the file stays small.
  poke<uint64_t> (image, shdr_at (image, 2) + offsetof (Elf64_Shdr, sh_size),
                  1u << 20);
  char path[] = "/tmp/bt-elf-XXXXXX";
  int fd = mkstemp (path);
  ASSERT_GE (fd, 0);
  ASSERT_EQ (write (fd, image.data (), image.size ()),
             static_cast<ssize_t> (image.size ()));
  close (fd);
  ErrorLog errors;
  int result;
  state_for_file (path, &errors, &result);
  unlink (path);
  EXPECT_EQ (result, 0);
  ASSERT_EQ (errors.list.size (), 1u);
  // Read through a descriptor, the oversized table is refused with a file-view message rather than
  // the in-memory one.
  EXPECT_EQ (errors.list[0].first, "file view out of range");
  EXPECT_EQ (errors.list[0].second, 0);
}

} // namespace
