// Tests of compressed debug sections and separate debug files on real
// programs: sections compressed by objcopy in every form it offers give the
// same frames as the uncompressed program; debug links (with their CRC),
// build-id folders under a test debug root, symbolic links, the alternate
// debug file and the embedded ".gnu_debugdata" object are found as the
// library's rules say; a frame in the C library resolves through the
// machine's installed debug files when they are there.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backtrace/debug-files.h"
#include "backtrace/decoders.h"
#include "tests/backtrace-compressed/support.h"

namespace
{

const std::string kFixtures = BT_COMPRESSED_FIXTURE_DIR;
// The compression type of Zstandard sections (not named by every elf.h).
const uint32_t kCompressZstd = 2;

// Points the debug root at a folder for the life of the object.
struct DebugRoot
{
  const char *saved;
  std::string root;
  explicit DebugRoot (const std::string &path)
      : saved (bt_debug_root), root (path)
  {
    bt_debug_root = root.c_str ();
  }
  ~DebugRoot () { bt_debug_root = saved; }
};

struct SectionInfo
{
  std::string name;
  uint64_t addr, size, flags;
};

std::vector<SectionInfo>
sections_of (const std::string &path)
{
  std::vector<SectionInfo> out;
  Bytes f = read_file (path);
  if (f.size () < sizeof (Elf64_Ehdr))
    return out;
  Elf64_Ehdr e;
  memcpy (&e, f.data (), sizeof e);
  if (e.e_shoff == 0 || e.e_shoff + e.e_shnum * sizeof (Elf64_Shdr) > f.size ())
    return out;
  std::vector<Elf64_Shdr> h (e.e_shnum);
  memcpy (h.data (), f.data () + e.e_shoff, e.e_shnum * sizeof (Elf64_Shdr));
  const char *names
    = reinterpret_cast<const char *> (f.data () + h[e.e_shstrndx].sh_offset);
  for (const Elf64_Shdr &s : h)
    out.push_back ({names + s.sh_name, s.sh_addr, s.sh_size, s.sh_flags});
  return out;
}

const SectionInfo *
find_section (const std::vector<SectionInfo> &all, const char *name)
{
  for (const SectionInfo &s : all)
    if (s.name == name)
      return &s;
  return nullptr;
}

// Frames of every address of the program's .text section, read from PATH
// (which may be a stripped copy) as the only object.
struct Frames
{
  std::vector<std::string> frames;
  ErrorLog log;
  int result = 0;
  int with_file = 0;
};

Frames
frames_of (const std::string &path, const std::string &text_from)
{
  Frames out;
  bt_state *state = state_for_file (path, &out.log, &out.result);
  auto secs = sections_of (text_from);
  const SectionInfo *text = find_section (secs, ".text");
  if (text == nullptr || out.result != 1)
    return out;
  for (uint64_t pc = text->addr; pc < text->addr + text->size; ++pc)
    {
      size_t before = out.log.frames.size ();
      bt_resolve_pc (state, pc, ErrorLog::frame, ErrorLog::record, &out.log);
      for (size_t i = before; i < out.log.frames.size (); ++i)
        if (out.log.frames[i].find (" - 0 ") == std::string::npos)
          ++out.with_file;
    }
  out.frames = out.log.frames;
  return out;
}

std::string
sh (const std::string &command)
{
  int status = 0;
  std::string out = run_command (command + " 2>&1", &status);
  return status == 0 ? "" : out.empty () ? "failed" : out;
}

class SeparateDebug : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    dir = std::make_unique<TempDir> ("bt-debug");
    ASSERT_FALSE (dir->path.empty ());
    prog = dir->path + "/pellar";
    ASSERT_EQ (sh ("cp " + kFixtures + "/chain-prog " + prog), "");
    reference = frames_of (prog, prog);
    ASSERT_EQ (reference.result, 1);
    ASSERT_GT (reference.with_file, 100);
  }
  // The program without its debug sections, linked to DEBUG (a path) by
  // a debug link when LINK is set.
  void
  split (const std::string &debug, bool link = true)
  {
    ASSERT_EQ (sh ("objcopy --only-keep-debug " + prog + " " + debug), "");
    std::string stripped = prog + ".stripped";
    ASSERT_EQ (
      sh ("objcopy --strip-debug "
          + (link ? "--add-gnu-debuglink=" + debug + " " : std::string ())
          + prog + " " + stripped),
      "");
    ASSERT_EQ (sh ("mv " + stripped + " " + prog), "");
  }
  void
  expect_full_frames (const std::string &path)
  {
    Frames f = frames_of (path, path);
    EXPECT_EQ (f.result, 1);
    EXPECT_TRUE (f.frames == reference.frames);
    EXPECT_TRUE (f.log.list.empty ()) << f.log.list[0].first;
  }
  void
  expect_no_debug_info (const std::string &path)
  {
    Frames f = frames_of (path, path);
    EXPECT_EQ (f.result, 1);
    EXPECT_EQ (f.with_file, 0);
  }

  std::unique_ptr<TempDir> dir;
  std::string prog;
  Frames reference;
};

TEST_F (SeparateDebug, CompressedSectionsGiveTheSameFrames)
{
  int forms = 0;
  for (const char *form : {"zlib", "zlib-gnu", "zstd"})
    {
      SCOPED_TRACE (form);
      std::string out = dir->path + "/compressed-" + form;
      if (sh (std::string ("objcopy --compress-debug-sections=") + form + " "
              + prog + " " + out)
          != "")
        continue; // this objcopy does not offer the form
      ++forms;
      auto secs = sections_of (out);
      bool compressed = false;
      for (const SectionInfo &s : secs)
        if ((s.flags & SHF_COMPRESSED) != 0 || s.name.rfind (".zdebug", 0) == 0)
          compressed = true;
      EXPECT_TRUE (compressed);
      Frames f = frames_of (out, prog);
      EXPECT_EQ (f.result, 1);
      EXPECT_TRUE (f.frames == reference.frames);
      EXPECT_TRUE (f.log.list.empty ());
    }
  EXPECT_GE (forms, 2);
}

TEST_F (SeparateDebug, BrokenCompressedSectionIsAbsent)
{
  std::string out = dir->path + "/compressed";
  ASSERT_EQ (sh ("objcopy --compress-debug-sections=zlib " + prog + " " + out),
             "");
  // Flip the last byte of .debug_info (its Adler-32 trailer): the section
  // is then absent, and with it every file and line.
  Bytes image = read_file (out);
  Elf64_Ehdr e;
  memcpy (&e, image.data (), sizeof e);
  std::vector<Elf64_Shdr> h (e.e_shnum);
  memcpy (h.data (), image.data () + e.e_shoff,
          e.e_shnum * sizeof (Elf64_Shdr));
  const char *names = reinterpret_cast<const char *> (
    image.data () + h[e.e_shstrndx].sh_offset);
  bool flipped = false;
  for (const Elf64_Shdr &s : h)
    {
      if (strcmp (names + s.sh_name, ".debug_info") == 0
          && (s.sh_flags & SHF_COMPRESSED))
        {
          image[s.sh_offset + s.sh_size - 1] ^= 1;
          flipped = true;
        }
    }
  ASSERT_TRUE (flipped);
  write_file (out, image);
  Frames f = frames_of (out, prog);
  EXPECT_EQ (f.result, 1);
  EXPECT_EQ (f.with_file, 0);
  // Reported once, when the object is read; its symbol table still serves.
  ASSERT_EQ (f.log.list.size (), 1u);
  EXPECT_EQ (f.log.list[0].first,
             "compressed section .debug_info could not be expanded");
  EXPECT_EQ (f.log.list[0].second, 0);
  ErrorLog log;
  int result = 0;
  bt_state *state = state_for_file (out, &log, &result);
  std::string addr
    = run_command ("nm " + prog + " | sed -n 's/ T _Z12chain_helperi$//p'");
  ASSERT_FALSE (addr.empty ());
  ErrorLog found;
  bt_lookup_symbol (state, strtoull (addr.c_str (), nullptr, 16) + 1,
                    ErrorLog::symbol, ErrorLog::record, &found);
  EXPECT_EQ (found.symbol_name, "_Z12chain_helperi");
}

// Gives the compressed section NAME of the ELF file PATH new contents, a
// compression header of TYPE and SIZE followed by STREAM, placed at the end
// of the file; false when there is no such section.
bool
replace_compressed_section (const std::string &path, const char *name,
                            uint32_t type, uint64_t size, const Bytes &stream)
{
  Bytes image = read_file (path);
  Elf64_Ehdr e;
  memcpy (&e, image.data (), sizeof e);
  const char *names = nullptr;
  {
    Elf64_Shdr strh;
    memcpy (&strh,
            image.data () + e.e_shoff + e.e_shstrndx * sizeof (Elf64_Shdr),
            sizeof strh);
    names = reinterpret_cast<const char *> (image.data () + strh.sh_offset);
  }
  for (unsigned i = 0; i < e.e_shnum; ++i)
    {
      Elf64_Shdr h;
      memcpy (&h, image.data () + e.e_shoff + i * sizeof (Elf64_Shdr),
              sizeof h);
      if (strcmp (names + h.sh_name, name) != 0
          || (h.sh_flags & SHF_COMPRESSED) == 0)
        continue;
      Elf64_Chdr c;
      memcpy (&c, image.data () + h.sh_offset, sizeof c);
      c.ch_type = type;
      c.ch_size = size;
      image.resize ((image.size () + 7) & ~size_t (7));
      h.sh_offset = image.size ();
      h.sh_size = sizeof c + stream.size ();
      const unsigned char *header
        = reinterpret_cast<const unsigned char *> (&c);
      image.insert (image.end (), header, header + sizeof c);
      image.insert (image.end (), stream.begin (), stream.end ());
      memcpy (image.data () + e.e_shoff + i * sizeof (Elf64_Shdr), &h,
              sizeof h);
      write_file (path, image);
      return true;
    }
  return false;
}

TEST_F (SeparateDebug, ZstdSectionsOfAnyValidFrames)
{
  // The program's .debug_info and .debug_line, compressed again by the
  // zstd tool as a pipe writes them (no content size), split into several
  // frames with skippable frames between, give the same frames.
  std::string out = dir->path + "/zstd";
  if (sh ("objcopy --compress-debug-sections=zstd " + prog + " " + out) != "")
    GTEST_SKIP () << "objcopy cannot compress with zstd";
  for (const char *name : {".debug_info", ".debug_line"})
    {
      SCOPED_TRACE (name);
      std::string raw = dir->path + "/raw";
      ASSERT_EQ (sh (std::string ("objcopy --dump-section ") + name + "=" + raw
                     + " " + prog + " " + raw + ".unused"),
                 "");
      Bytes contents = read_file (raw);
      ASSERT_GT (contents.size (), 100u);
      size_t half = contents.size () / 2;
      write_file (raw + ".1",
                  Bytes (contents.begin (), contents.begin () + half));
      write_file (raw + ".2",
                  Bytes (contents.begin () + half, contents.end ()));
      ASSERT_EQ (
        sh ("zstd -q -3 -c < " + raw + ".1 > " + raw
            + ".z && "
              "printf '\\132\\052\\115\\030\\003\\000\\000\\000abc' >> "
            + raw
            + ".z && "
              "zstd -q -1 -c --no-check < "
            + raw + ".2 >> " + raw + ".z"),
        "");
      Bytes stream = read_file (raw + ".z");
      // Piped: neither frame states its content size.
      ASSERT_EQ (stream[4] & 0xe0, 0);
      ASSERT_TRUE (replace_compressed_section (out, name, kCompressZstd,
                                               contents.size (), stream));
    }
  Frames f = frames_of (out, prog);
  EXPECT_EQ (f.result, 1);
  EXPECT_TRUE (f.frames == reference.frames);
  EXPECT_TRUE (f.log.list.empty ());

  // A compression header stating one byte less than the frames hold.
  std::string raw = dir->path + "/raw";
  Bytes stream = read_file (raw + ".z");
  Bytes contents = read_file (raw);
  ASSERT_TRUE (replace_compressed_section (out, ".debug_line", kCompressZstd,
                                           contents.size () - 1, stream));
  Frames g = frames_of (out, prog);
  EXPECT_EQ (g.result, 1);
  EXPECT_EQ (g.with_file, 0);
  ASSERT_FALSE (g.log.list.empty ());
  EXPECT_EQ (g.log.list[0].first,
             "compressed section .debug_line could not be expanded");
  EXPECT_EQ (g.log.list[0].second, 0);
}

TEST_F (SeparateDebug, CompressedSectionCheckedInMemory)
{
  // SHF_COMPRESSED sections with each defect, expanded as an object's
  // sections are: the defective ones become absent; none fails the object.
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  std::string text
    = "debug information of some unit, debug information of some unit";
  Bytes z = zlib_stream (text);
  auto chdr = [] (uint32_t type, uint64_t size) {
    Bytes b (24, 0);
    memcpy (b.data (), &type, 4);
    memcpy (b.data () + 8, &size, 8);
    uint64_t align = 1;
    memcpy (b.data () + 16, &align, 8);
    return b;
  };
  struct
  {
    const char *name;
    Bytes section;
    bool expands;
  } cases[] = {
    {"good", chdr (1, text.size ()), true},
    {"unknown-type", chdr (3, text.size ()), false},
    {"size-mismatch", chdr (1, text.size () + 1), false},
    {"size-beyond-memory", chdr (1, uint64_t (1) << 62), false},
    {"size-wraps", chdr (1, ~uint64_t (0) - 5), false},
    {"short", Bytes (20, 0), false},
  };
  Bytes good = chdr (1, text.size ());
  good.insert (good.end (), z.begin (), z.end ());
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      Bytes section = c.section;
      if (section.size () == 24)
        section.insert (section.end (), z.begin (), z.end ());
      bt_dwarf_sections dw, zdw;
      memset (&dw, 0, sizeof dw);
      memset (&zdw, 0, sizeof zdw);
      int compressed[BT_DEBUG_MAX] = {};
      dw.data[BT_DEBUG_STR] = section.data ();
      dw.size[BT_DEBUG_STR] = section.size ();
      compressed[BT_DEBUG_STR] = 1;
      // A good section beside it is expanded whatever becomes of this one.
      dw.data[BT_DEBUG_LINE_STR] = good.data ();
      dw.size[BT_DEBUG_LINE_STR] = good.size ();
      compressed[BT_DEBUG_LINE_STR] = 1;
      ErrorLog log;
      ASSERT_EQ (bt_expand_sections (state, &dw, compressed, &zdw,
                                     ErrorLog::record, &log),
                 1);
      ASSERT_EQ (dw.size[BT_DEBUG_LINE_STR], text.size ());
      EXPECT_EQ (
        memcmp (dw.data[BT_DEBUG_LINE_STR], text.data (), text.size ()), 0);
      if (c.expands)
        {
          ASSERT_EQ (dw.size[BT_DEBUG_STR], text.size ());
          EXPECT_EQ (memcmp (dw.data[BT_DEBUG_STR], text.data (), text.size ()),
                     0);
          EXPECT_TRUE (log.list.empty ());
        }
      else
        {
          EXPECT_EQ (dw.size[BT_DEBUG_STR], 0u);
          EXPECT_EQ (dw.data[BT_DEBUG_STR], nullptr);
          ASSERT_EQ (log.list.size (), 1u);
          EXPECT_EQ (log.list[0].first,
                     "compressed section .debug_str could not be expanded");
          EXPECT_EQ (log.list[0].second, 0);
        }
    }

  // The older z form: a section that begins with "ZLIB" but does not
  // expand is reported under its own name; one that does not begin with
  // "ZLIB" is no compressed section and is ignored.
  Bytes zform
    = {'Z', 'L', 'I', 'B', 0, 0,
       0,   0,   0,   0,   0, static_cast<unsigned char> (text.size ())};
  zform.insert (zform.end (), z.begin (), z.end ());
  Bytes zbroken = zform;
  zbroken.back () ^= 1;
  Bytes zother = zform;
  zother[3] = 'C';
  struct
  {
    const char *name;
    const Bytes *section;
    bool expands, reported;
  } zcases[] = {
    {"good", &zform, true, false},
    {"broken", &zbroken, false, true},
    {"short", new Bytes (zform.begin (), zform.begin () + 9), false, true},
    {"not-zlib", &zother, false, false},
  };
  for (auto &c : zcases)
    {
      SCOPED_TRACE (c.name);
      bt_dwarf_sections dw, zdw;
      memset (&dw, 0, sizeof dw);
      memset (&zdw, 0, sizeof zdw);
      int compressed[BT_DEBUG_MAX] = {};
      zdw.data[BT_DEBUG_LINE] = c.section->data ();
      zdw.size[BT_DEBUG_LINE] = c.section->size ();
      ErrorLog log;
      ASSERT_EQ (bt_expand_sections (state, &dw, compressed, &zdw,
                                     ErrorLog::record, &log),
                 1);
      EXPECT_EQ (dw.size[BT_DEBUG_LINE], c.expands ? text.size () : 0u);
      if (c.reported)
        {
          ASSERT_EQ (log.list.size (), 1u);
          EXPECT_EQ (log.list[0].first,
                     "compressed section .zdebug_line could not be expanded");
          EXPECT_EQ (log.list[0].second, 0);
        }
      else
        {
          EXPECT_TRUE (log.list.empty ());
        }
    }
}

TEST_F (SeparateDebug, DebugLinkCandidates)
{
  // Beside the program, in its .debug folder, and under the debug root
  // followed by the program's folder.
  struct
  {
    const char *name;
    std::string place;
  } cases[] = {
    {"beside", ""},
    {"dot-debug", ".debug/"},
    {"root", "root"},
  };
  split (dir->path + "/pellar.debug");
  Bytes debug = read_file (dir->path + "/pellar.debug");
  ASSERT_EQ (sh ("rm " + dir->path + "/pellar.debug"), "");
  expect_no_debug_info (prog);
  for (auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      std::string target;
      if (c.place == "root")
        {
          target = dir->path + "/root" + dir->path + "/pellar.debug";
          ASSERT_EQ (sh ("mkdir -p " + dir->path + "/root" + dir->path), "");
        }
      else
        {
          ASSERT_EQ (sh ("mkdir -p " + dir->path + "/" + c.place), "");
          target = dir->path + "/" + c.place + "pellar.debug";
        }
      write_file (target, debug);
      DebugRoot root (dir->path + "/root");
      expect_full_frames (prog);
      ASSERT_EQ (sh ("rm " + target), "");
    }
}

TEST_F (SeparateDebug, DebugLinkCrcMismatchesAreSilent)
{
  split (dir->path + "/pellar.debug");
  std::string debug = dir->path + "/pellar.debug";
  Bytes good = read_file (debug);
  {
    // The CRC at the 4-aligned offset after "pellar.debug" and its zero: 16.
    auto secs = sections_of (prog);
    ASSERT_NE (find_section (secs, ".gnu_debuglink"), nullptr);
    EXPECT_EQ (find_section (secs, ".gnu_debuglink")->size, 20u);
  }
  Bytes changed = good;
  changed[changed.size () / 2] ^= 1;
  write_file (debug, changed);
  expect_no_debug_info (prog);
  write_file (debug, Bytes ());
  Frames empty = frames_of (prog, prog);
  EXPECT_EQ (empty.with_file, 0);
  EXPECT_TRUE (empty.log.list.empty ());
  write_file (debug, good);
  expect_full_frames (prog);
}

TEST_F (SeparateDebug, DebugLinkFollowsSymbolicLinks)
{
  // bin/pellar -> ../libexec/pellar; the debug file lies beside the target.
  ASSERT_EQ (sh ("mkdir -p " + dir->path + "/bin " + dir->path + "/libexec"),
             "");
  ASSERT_EQ (sh ("mv " + prog + " " + dir->path + "/libexec/pellar"), "");
  prog = dir->path + "/libexec/pellar";
  split (dir->path + "/libexec/pellar.debug");
  ASSERT_EQ (
    symlink ("../libexec/pellar", (dir->path + "/bin/pellar").c_str ()), 0);
  // A chain of links: first -> bin/pellar -> ../libexec/pellar.
  ASSERT_EQ (symlink ("bin/pellar", (dir->path + "/first").c_str ()), 0);
  expect_full_frames (dir->path + "/bin/pellar");
  expect_full_frames (dir->path + "/first");
  // A loop of links ends the resolution without hanging.
  ASSERT_EQ (symlink ("loop-b", (dir->path + "/loop-a").c_str ()), 0);
  ASSERT_EQ (symlink ("loop-a", (dir->path + "/loop-b").c_str ()), 0);
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  ErrorLog log;
  EXPECT_EQ (bt_search_linked_file (state, (dir->path + "/loop-a").c_str (),
                                    "pellar.debug", ErrorLog::record, &log),
             -1);
  EXPECT_TRUE (log.list.empty ());
}

TEST_F (SeparateDebug, BuildIdPath)
{
  bt_state *state = bt_create_state (nullptr, 0, nullptr, nullptr);
  const unsigned char id[] = {0xab, 0xcd, 0xef};
  size_t alloc = 0;
  char *path = bt_build_id_path (state, id, 3, nullptr, nullptr, &alloc);
  ASSERT_NE (path, nullptr);
  EXPECT_STREQ (path, "/usr/lib/debug/.build-id/ab/cdef.debug");
}

TEST_F (SeparateDebug, BuildIdFolderWinsOverDebugLink)
{
  std::string id = build_id_hex (prog);
  ASSERT_GE (id.size (), 4u);
  // The debug link names the other program's debug file (its CRC is right);
  // the build-id folder holds this program's.
  std::string other_debug = dir->path + "/other.debug";
  ASSERT_EQ (sh ("objcopy --only-keep-debug " + kFixtures + "/other-prog "
                 + other_debug),
             "");
  ASSERT_EQ (
    sh ("objcopy --only-keep-debug " + prog + " " + dir->path + "/own.debug"),
    "");
  ASSERT_EQ (sh ("objcopy --strip-debug --add-gnu-debuglink=" + other_debug
                 + " " + prog + " " + prog + ".s && mv " + prog + ".s " + prog),
             "");
  {
    DebugRoot root (dir->path + "/root");
    // Without the build-id folder, the linked file (the wrong program's) is
    // read.
    Frames linked = frames_of (prog, prog);
    EXPECT_TRUE (linked.frames != reference.frames);
  }
  std::string folder = dir->path + "/root/.build-id/" + id.substr (0, 2);
  ASSERT_EQ (sh ("mkdir -p " + folder + " && mv " + dir->path + "/own.debug "
                 + folder + "/" + id.substr (2) + ".debug"),
             "");
  DebugRoot root (dir->path + "/root");
  expect_full_frames (prog);
}

TEST_F (SeparateDebug, AlternateFileWithOtherBuildIdIsNotUsed)
{
  // The alternate link names a real debug file whose build-id differs from
  // the one the link expects: the program's own DWARF is still read.
  std::string alt = dir->path + "/alt.debug";
  ASSERT_EQ (
    sh ("objcopy --only-keep-debug " + kFixtures + "/other-prog " + alt), "");
  Bytes link = {'a', 'l', 't', '.', 'd', 'e', 'b', 'u', 'g', 0};
  for (int i = 0; i < 20; ++i)
    link.push_back (static_cast<unsigned char> (i));
  write_file (dir->path + "/altlink", link);
  ASSERT_EQ (sh ("objcopy --add-section .gnu_debugaltlink=" + dir->path
                 + "/altlink " + prog + " " + prog + ".a && mv " + prog + ".a "
                 + prog),
             "");
  expect_full_frames (prog);
}

TEST_F (SeparateDebug, AlternateFileOfDwz)
{
  if (find_program ("dwz").empty ())
    GTEST_SKIP () << "dwz not installed";
  std::string copy = dir->path + "/copy";
  ASSERT_EQ (sh ("cp " + prog + " " + copy), "");
  std::string common = dir->path + "/common.debug";
  if (sh ("dwz -m " + common + " -M common.debug " + prog + " " + copy) != "")
    GTEST_SKIP () << "dwz could not share anything between the programs";
  expect_full_frames (prog);
  // Without the common file, the names that moved there are missing.
  ASSERT_EQ (sh ("mv " + common + " " + common + ".away"), "");
  Frames without = frames_of (prog, prog);
  EXPECT_TRUE (without.frames != reference.frames);
}

TEST_F (SeparateDebug, EmbeddedDebugData)
{
  // A stripped program carrying an xz-compressed object with its function
  // symbols in .gnu_debugdata.
  std::string d = dir->path;
  ASSERT_EQ (
    sh ("nm " + prog
        + " --format=posix --defined-only | awk '$2 ~ /[Tt]/ {print $1}' "
          "| sort > "
        + d + "/funcsyms"),
    "");
  ASSERT_EQ (sh ("objcopy --only-keep-debug " + prog + " " + d + "/full.debug"),
             "");
  ASSERT_EQ (
    sh ("objcopy -S --remove-section .gdb_index --remove-section .comment "
        "--keep-symbols="
        + d + "/funcsyms " + d + "/full.debug " + d + "/mini"),
    "");
  ASSERT_EQ (sh ("xz -T1 -c " + d + "/mini > " + d + "/mini.xz"), "");
  ASSERT_EQ (sh ("strip --strip-all -o " + d + "/stripped " + prog), "");
  ASSERT_EQ (sh ("objcopy --add-section .gnu_debugdata=" + d + "/mini.xz " + d
                 + "/stripped " + d + "/with-data"),
             "");
  for (const char *name : {"with-data", "stripped"})
    {
      SCOPED_TRACE (name);
      ErrorLog log;
      int result = 0;
      bt_state *state = state_for_file (d + "/" + name, &log, &result);
      ASSERT_EQ (result, 1);
      auto secs = sections_of (prog);
      // An address inside chain_helper, found through the program's symbols.
      std::string addr
        = run_command ("nm " + prog + " | sed -n 's/ T _Z12chain_helperi$//p'");
      ASSERT_FALSE (addr.empty ());
      uintptr_t pc = strtoull (addr.c_str (), nullptr, 16) + 1;
      ErrorLog found;
      if (state->symbol_fn != nullptr)
        state->symbol_fn (state, pc, ErrorLog::symbol, ErrorLog::record,
                          &found);
      if (std::string (name) == "with-data")
        EXPECT_EQ (found.symbol_name, "_Z12chain_helperi");
      else
        EXPECT_NE (found.symbol_name, "_Z12chain_helperi");
    }
  // A broken stream is reported and the program's own sections are read.
  Bytes xz = read_file (d + "/mini.xz");
  xz[xz.size () / 2] ^= 0x10;
  write_file (d + "/mini-bad.xz", xz);
  ASSERT_EQ (sh ("objcopy --add-section .gnu_debugdata=" + d + "/mini-bad.xz "
                 + prog + " " + d + "/bad-data"),
             "");
  Frames f = frames_of (d + "/bad-data", d + "/bad-data");
  EXPECT_EQ (f.result, 1);
  EXPECT_TRUE (f.frames == reference.frames);
  ASSERT_EQ (f.log.list.size (), 1u);
  EXPECT_EQ (f.log.list[0].first,
             "compressed section .gnu_debugdata could not be expanded");
  EXPECT_EQ (f.log.list[0].second, 0);
}

TEST_F (SeparateDebug, EmbeddedDebugDataOfSeveralBlocks)
{
  // The embedded object compressed in blocks of 4 KiB: its symbols serve
  // the stripped program.
  std::string d = dir->path;
  ASSERT_EQ (sh ("objcopy --only-keep-debug " + prog + " " + d + "/full.debug"),
             "");
  ASSERT_EQ (
    sh ("xz -T1 -c --block-size=4096 " + d + "/full.debug > " + d + "/full.xz"),
    "");
  {
    // More than one block: the index counts its records after its indicator.
    Bytes xz = read_file (d + "/full.xz");
    ASSERT_GT (xz.size (), 24u);
    uint32_t backward;
    memcpy (&backward, xz.data () + xz.size () - 8, 4);
    size_t index = xz.size () - 12 - (static_cast<size_t> (backward) + 1) * 4;
    ASSERT_GT (xz[index + 1], 2);
  }
  ASSERT_EQ (sh ("strip --strip-all -o " + d + "/stripped " + prog), "");
  ASSERT_EQ (sh ("objcopy --add-section .gnu_debugdata=" + d + "/full.xz " + d
                 + "/stripped " + d + "/with-data"),
             "");
  Frames f = frames_of (d + "/with-data", prog);
  EXPECT_EQ (f.result, 1);
  EXPECT_TRUE (f.frames == reference.frames);
  EXPECT_TRUE (f.log.list.empty ());
}

// Reports the frames of an address in the running process.
struct ProcessFrames
{
  std::vector<std::string> files, functions;
  static int
  frame (void *data, uintptr_t, const char *file, int, const char *function)
  {
    ProcessFrames *p = static_cast<ProcessFrames *> (data);
    p->files.push_back (file != nullptr ? file : "");
    p->functions.push_back (function != nullptr ? function : "");
    return 0;
  }
  static void
  error (void *, const char *, int)
  {
  }
};

TEST (InstalledDebugFiles, FrameInTheCLibrary)
{
  // The C library's own qsort (a sanitizer may put its own in front).
  void *libc = dlopen ("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (libc == nullptr)
    GTEST_SKIP () << "no libc.so.6 in this process";
  void *qsort_address = dlsym (libc, "qsort");
  ASSERT_NE (qsort_address, nullptr);
  Dl_info info;
  ASSERT_NE (dladdr (qsort_address, &info), 0);
  std::string id = build_id_hex (info.dli_fname);
  struct stat st;
  if (id.size () < 4
      || stat (("/usr/lib/debug/.build-id/" + id.substr (0, 2) + "/"
                + id.substr (2) + ".debug")
                 .c_str (),
               &st)
           != 0)
    GTEST_SKIP () << "no installed debug file for " << info.dli_fname;
  bt_state *state = bt_create_state (nullptr, 0, ProcessFrames::error, nullptr);
  ProcessFrames frames;
  bt_resolve_pc (state, reinterpret_cast<uintptr_t> (qsort_address) + 4,
                 ProcessFrames::frame, ProcessFrames::error, &frames);
  ASSERT_FALSE (frames.files.empty ());
  EXPECT_NE (frames.files.back (), "");
  EXPECT_NE (frames.functions.back ().find ("qsort"), std::string::npos)
    << frames.functions.back ();
}

} // namespace
