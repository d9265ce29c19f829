// The whole chain at work: a program linked with the suite's libraries and
// built with debug information hits an internal error, or fails an
// internal check, in a child process; its standard error shows the
// backtrace with demangled names and file:line positions, at most 20
// frames, stopping before main, and the process exits with status 4.  The
// same program stripped of its DWARF names its frames from its symbol
// table, also when its C library has debug files.
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <regex>
#include <string>

#include "tests/backtrace-compressed/support.h"

namespace
{

struct Frame
{
  std::string function, file;
  int line;
};

std::vector<Frame>
frames_in (const std::string &err)
{
  std::vector<Frame> out;
  static const std::regex frame ("0x[0-9a-f]+ ([^\n]+)\n\t([^\n]*):([0-9]+)\n");
  for (std::sregex_iterator it (err.begin (), err.end (), frame), end;
       it != end; ++it)
    out.push_back ({(*it)[1], (*it)[2], std::stoi ((*it)[3])});
  return out;
}

TEST (WholeChain, InternalErrorAndFailedCheck)
{
  for (const char *mode : {"ice", "check"})
    {
      SCOPED_TRACE (mode);
      int status = -1;
      std::string err = run_command (std::string (WHOLE_CHAIN_PROGRAM) + " "
                                       + mode + " 2>&1 >/dev/null",
                                     &status);
      EXPECT_EQ (status, 4) << err;
      EXPECT_NE (err.find ("internal compiler error"), std::string::npos)
        << err;
      std::vector<Frame> frames = frames_in (err);
      ASSERT_GE (frames.size (), 2u) << err;
      EXPECT_LE (frames.size (), 20u);
      // The frames below main, innermost first, demangled, with positions in
      // the program's own source.
      const Frame &inner = frames[frames.size () - 2];
      const Frame &outer = frames.back ();
      EXPECT_EQ (inner.function, "whole_chain::report_failure(int)") << err;
      EXPECT_EQ (outer.function, "whole_chain::descend(int)") << err;
      for (const Frame *f : {&inner, &outer})
        {
          EXPECT_NE (f->file.find ("whole-chain-program.cc"), std::string::npos)
            << err;
          EXPECT_GT (f->line, 0);
        }
      for (const Frame &f : frames)
        EXPECT_EQ (f.function.find ("main"), std::string::npos) << err;
    }
}

// The program stripped of its DWARF (llvm-objcopy --strip-debug) reports
// its own frames by their symbol names: with no debug files anywhere, and
// with a stand-in debug root that holds a debug file (with DWARF) for its C
// library, so that another loaded object has DWARF while the program has
// none.
TEST (WholeChain, StrippedProgramNamesItsFramesFromItsSymbols)
{
  std::string objcopy = find_program ("llvm-objcopy-14");
  if (objcopy.empty ())
    objcopy = find_program ("llvm-objcopy");
  if (objcopy.empty () || find_program ("readelf").empty ())
    GTEST_SKIP () << "llvm-objcopy or readelf not found";
  TempDir dir ("bt-stripped");
  std::string prog = dir.path + "/chain";
  ASSERT_EQ (
    run_status (objcopy + " --strip-debug " + WHOLE_CHAIN_PROGRAM + " " + prog),
    0);
  ASSERT_EQ (run_status ("readelf -S " + prog + " | grep -q debug_info"), 1)
    << "the program still has DWARF";

  // The C library this process runs with (the program's, too).
  Dl_info info;
  ASSERT_NE (dladdr (reinterpret_cast<void *> (&fputs), &info), 0);
  std::string libc = info.dli_fname;
  std::string id = build_id_hex (libc);
  ASSERT_GE (id.size (), 4u) << libc;
  // Its stand-in debug file: the DWARF of the unstripped program (its
  // addresses land somewhere in the C library, which is all it takes).
  std::string empty_root = dir.path + "/empty";
  std::string root = dir.path + "/root";
  std::string folder = root + "/.build-id/" + id.substr (0, 2);
  ASSERT_EQ (run_status ("mkdir -p " + empty_root + " " + folder), 0);
  ASSERT_EQ (run_status (objcopy + " --only-keep-debug --remove-section=.symtab"
                         + " --remove-section=.strtab " + WHOLE_CHAIN_PROGRAM
                         + " " + folder + "/" + id.substr (2) + ".debug"),
             0);

  for (const std::string *debug_root : {&empty_root, &root})
    {
      SCOPED_TRACE (*debug_root);
      int status = -1;
      std::string err = run_command ("WHOLE_CHAIN_DEBUG_ROOT=" + *debug_root
                                       + " " + prog + " ice 2>&1 >/dev/null",
                                     &status);
      EXPECT_EQ (status, 4) << err;
      std::vector<Frame> frames = frames_in (err);
      ASSERT_GE (frames.size (), 2u) << err;
      // main is recognised, so the report stops before it.
      EXPECT_LT (frames.size (), 20u) << err;
      const Frame &inner = frames[frames.size () - 2];
      const Frame &outer = frames.back ();
      EXPECT_EQ (inner.function, "whole_chain::report_failure(int)") << err;
      EXPECT_EQ (outer.function, "whole_chain::descend(int)") << err;
      EXPECT_EQ (outer.file, "???") << err;
      EXPECT_EQ (outer.line, 0) << err;
      for (const Frame &f : frames)
        EXPECT_EQ (f.function.find ("main"), std::string::npos) << err;
    }
}

} // namespace
