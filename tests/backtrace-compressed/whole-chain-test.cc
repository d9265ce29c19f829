// The whole chain at work: a program linked with the suite's libraries and
// built with debug information hits an internal error, or fails an
// internal check, in a child process; its standard error shows the
// backtrace with demangled names and file:line positions, at most 20
// frames, stopping before main, and the process exits with status 4.
#include <gtest/gtest.h>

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

} // namespace
