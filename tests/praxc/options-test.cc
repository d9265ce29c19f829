// praxc's options end to end: help listings, the include chains the
// include options build (seen through -v), dependency output, output files
// written whole or not at all, and JSON and SARIF diagnostics.
#include "praxc-fixture.h"
#include "tests/support/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tovra-config.h"

namespace
{

// ---------------------------------------------------------------------
// Help.

// The entry of OPTION in a help listing: its line and the continuation
// lines after it; empty when it is not listed.
std::string
help_entry (const std::string &listing, const std::string &option)
{
  // The option matches only where it opens a line after a two-space indent and is followed by a
  // space, so "-Wcomment" does not match the "-Wcomments" entry, and an option named inside
  // another entry's text is not taken.
  std::string head = "\n  " + option + " ";
  // Searching a copy with a newline in front lets the first line match too. Because that copy is
  // one character longer, the position of its newline is the index in LISTING of the line's first
  // space: listing "  -Wx a\n" matches at 0 in the copy, so start is 0.
  size_t start = ("\n" + listing).find (head);
  if (start == std::string::npos)
    return "";
  // end is the newline that closes the option's own line, or npos when the entry is the last line
  // and has no newline.
  size_t end = listing.find ('\n', start);
  // A following line that opens with 30 spaces is a wrapped part of the description, so the entry
  // grows over it. The first line with less indent (the next option, a heading or a blank line)
  // ends the entry. end is a newline inside the string, so end + 1 never passes the size.
  while (end != std::string::npos
         && listing.compare (end + 1, 30, std::string (30, ' ')) == 0)
    end = listing.find ('\n', end + 1);
  // The closing newline is kept, so the result compares equal to the expected texts, which all end
  // in "\n". With no closing newline, the rest of the listing is returned.
  return listing.substr (start, end == std::string::npos ? std::string::npos
                                                         : end + 1 - start);
}

// One option to look up in the listing that a help request prints, with its entry as expected at
// COLUMNS=80 and at COLUMNS=50.
struct help_case
{
  const char *request;
  const char *option;
  // Descriptions start at column 30, so a line holds up to 50 characters of text at 80 columns and
  // up to 20 at 50 columns.
  const char *at_80;
  const char *at_50;
};

// The -Wnormalized and --param names are wider than the 30-column description start. Their text
// follows the name after one space, and their continuation lines still start at column 30.
const help_case help_cases[] = {
  {"--help=warnings", "-Wcomment",
   "  -Wcomment                   Warn when a comment opener appears inside a\n"
   "                              comment, or a line comment is continued.\n",
   "  -Wcomment                   Warn when a comment\n"
   "                              opener appears\n"
   "                              inside a comment,\n"
   "                              or a line comment\n"
   "                              is continued.\n"},
  {"--help=warnings", "-Wcomments",
   "  -Wcomments                  Same as -Wcomment.\n",
   "  -Wcomments                  Same as -Wcomment.\n"},
  {"--help=warnings", "-Wundef",
   "  -Wundef                     Warn when an undefined identifier is "
   "evaluated in\n"
   "                              #if.\n",
   "  -Wundef                     Warn when an\n"
   "                              undefined\n"
   "                              identifier is\n"
   "                              evaluated in #if.\n"},
  {"--help=warnings", "-Wnormalized=[none|id|nfc|nfkc]",
   "  -Wnormalized=[none|id|nfc|nfkc] Warn about identifiers not in the given\n"
   "                              Unicode normalization form.\n",
   "  -Wnormalized=[none|id|nfc|nfkc] Warn about\n"
   "                              identifiers not in\n"
   "                              the given Unicode\n"
   "                              normalization form.\n"},
  {"--help=optimizers", "-fgcse",
   "  -fgcse                      Eliminate common subexpressions across the "
   "whole\n"
   "                              function.\n",
   "  -fgcse                      Eliminate common\n"
   "                              subexpressions\n"
   "                              across the whole\n"
   "                              function.\n"},
  {"--help=params", "--param=max-inline-insns-auto=<number>",
   "  --param=max-inline-insns-auto=<number> Inline functions not marked "
   "inline\n"
   "                              only up to <number> instructions.\n",
   "  --param=max-inline-insns-auto=<number> Inline\n"
   "                              functions not\n"
   "                              marked inline only\n"
   "                              up to <number>\n"
   "                              instructions.\n"},
};

TEST_F (PraxcTest, HelpEntriesAtTwoWidths)
{
  // Each case runs once per width, so six cases make twelve runs. The trace names the request, the
  // option and the width of any failure.
  for (const help_case &c : help_cases)
    for (int width : {80, 50})
      {
        SCOPED_TRACE (std::string (c.request) + " " + c.option + " at "
                      + std::to_string (width));
        // -quiet leaves out the state column, so entries end with the wrapped description. COLUMNS
        // in the environment sets the width the text is wrapped to.
        praxc_result r = praxc ({"-quiet", c.request},
                                {{"COLUMNS", std::to_string (width)}});
        EXPECT_EQ (r.status, 0);
        EXPECT_EQ (r.err, "");
        // An entry that is not listed yields "" and so fails against the expected text.
        EXPECT_EQ (help_entry (r.out, c.option),
                   width == 80 ? c.at_80 : c.at_50);
      }
}

TEST_F (PraxcTest, HelpHeadingsAndClasses)
{
  praxc_result warnings = praxc ({"-quiet", "--help=warnings"});
  // 57 is the length of the heading with its newline, so only the first line of the output is
  // compared.
  EXPECT_EQ (warnings.out.compare (0, 57,
                                   "The following options control "
                                   "compiler warning messages:\n"),
             0);
  // ^ takes a class away: joined warnings go.
  praxc_result not_joined = praxc ({"-quiet", "--help=warnings,^joined"});
  // -Wcomment is not a joined option and stays, while -Wnormalized=..., whose value is joined to
  // it, is removed.
  EXPECT_NE (help_entry (not_joined.out, "-Wcomment"), "");
  EXPECT_EQ (help_entry (not_joined.out, "-Wnormalized=[none|id|nfc|nfkc]"),
             "");
  // A language name selects that language's options.
  EXPECT_EQ (praxcxx ({"-quiet", "--help=c++"}).out.substr (0, 57),
             "The following options are supported by the language C++:\n");
  // --help lists every group, the language's own first.
  praxc_result all = praxc ({"-quiet", "--help"});
  EXPECT_EQ (all.status, 0);
  // Both headings are searched for anywhere in the output, since --help prints several groups.
  EXPECT_NE (all.out.find ("The following options are specific to just the "
                           "language C:\n"),
             std::string::npos);
  EXPECT_NE (all.out.find ("The following options are language-independent:"
                           "\n"),
             std::string::npos);
  // A word that is no class.
  praxc_result bad = praxc ({"--help=nonsense"});
  // An unknown class word is reported as a warning that quotes the word as given.
  EXPECT_EQ (bad.err, "praxc: warning: unrecognized argument to '--help=' "
                      "option: 'nonsense'\n");
}

TEST_F (PraxcTest, TargetHelpListsTheEnumerationWords)
{
  // At 80 columns the nine register names fit on one line under a four-space indent. At 40 columns
  // they wrap after tpidr_el1, each line keeping that indent. The list ends with a blank line.
  const char *at_80 = "  The register used to access the thread pointer:\n"
                      "    el0 el1 el2 el3 tpidr_el0 tpidr_el1 tpidr_el2 "
                      "tpidr_el3 tpidrro_el0\n\n";
  const char *at_40 = "  The register used to access the thread pointer:\n"
                      "    el0 el1 el2 el3 tpidr_el0 tpidr_el1\n"
                      "    tpidr_el2 tpidr_el3 tpidrro_el0\n\n";
  for (int width : {80, 40})
    {
      praxc_result r = praxc ({"-quiet", "--target-help"},
                              {{"COLUMNS", std::to_string (width)}});
      EXPECT_EQ (r.status, 0);
      // 43 is the length of this heading with its newline.
      EXPECT_EQ (
        r.out.compare (0, 43, "The following options are target specific:\n"),
        0);
      // The width is streamed into the failure message because this loop has no SCOPED_TRACE.
      EXPECT_NE (r.out.find (width == 80 ? at_80 : at_40), std::string::npos)
        << width;
    }
}

// Without -quiet the state column shows the options record after the
// options given: -Wall's implications in C and the level defaults of -O2.
TEST_F (PraxcTest, HelpStateAfterWallAndO2)
{
  // Without -quiet, each entry is the option padded to 30 columns, two tabs, and its state in
  // place of a description.
  praxc_result r
    = praxc ({"-Wall", "-O2", "--help=warnings", "--help=optimizers"},
             {{"COLUMNS", "80"}});
  EXPECT_EQ (r.status, 0);
  // The states expected after -Wall -O2 when compiling C. -Wabi-tag instead shows the languages it
  // is available in.
  struct
  {
    const char *option;
    const char *state;
  } rows[] = {
    {"-Wall", "[enabled]"},
    {"-Wcomment", "[enabled]"},
    {"-Wtrigraphs", "[enabled]"},
    {"-Wmain", "[enabled]"},
    {"-Wextra", "[disabled]"},
    {"-Wabi-tag", "[available in C++, LTO, ObjC++]"},
    {"-fgcse", "[enabled]"},
    {"-ftree-pre", "[enabled]"},
    {"-fgcse-after-reload", "[disabled]"},
  };
  for (const auto &row : rows)
    {
      std::string line = "  " + std::string (row.option);
      // Pads the option column to 30 characters; "  -Wall" (7 characters) gets 23 spaces.
      line.resize (30, ' ');
      // The expected entry is a single line: the padded option, "\t\t", the state and a newline,
      // with no continuation lines.
      EXPECT_EQ (help_entry (r.out, row.option),
                 line + "\t\t" + row.state + "\n");
    }
  // Before the options, the same entries are off.
  praxc_result plain = praxc ({"--help=warnings"});
  // Same layout as above, but with neither -Wall nor -O2 given, so -Wcomment reads disabled.
  EXPECT_EQ (help_entry (plain.out, "-Wcomment"),
             "  -Wcomment                   \t\t[disabled]\n");
}

TEST_F (PraxcTest, PellarHelpWarningsRunsPraxc)
{
  // The directory of the built programs. It is passed to the driver with -B so that the driver
  // runs this praxc.
  std::string children = children_dir ();
  // The driver passes -quiet itself, so the 50-column entry is the one praxc printed for
  // help_cases[0], the -Wcomment entry of --help=warnings.
  praxc_result r = run (program ("pellar"), {"-B", children, "--help=warnings"},
                        {{"COLUMNS", "50"}});
  EXPECT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (help_entry (r.out, "-Wcomment"), help_cases[0].at_50);
  EXPECT_EQ (r.out.compare (0, 57,
                            "The following options control compiler "
                            "warning messages:\n"),
             0);

  // -Q keeps the driver from passing -quiet: the state column shows.
  praxc_result q = run (program ("pellar"), {"-B", children, "-Wall", "-O2",
                                             "-Q", "--help=optimizers"});
  EXPECT_EQ (q.status, 0) << q.err;
  // With -Q the entry becomes the state line, and -O2 given to the driver reaches praxc, so -fgcse
  // shows enabled.
  EXPECT_EQ (help_entry (q.out, "-fgcse"),
             "  -fgcse                      \t\t[enabled]\n");
}

TEST_F (PraxcTest, VersionBanner)
{
  praxc_result r = praxcxx ({"--version"});
  EXPECT_EQ (r.status, 0);
  // Only the first line is compared: the program name, then the two configured version strings,
  // separated by single spaces.
  EXPECT_EQ (r.out.substr (0, r.out.find ('\n') + 1),
             "praxcxx " TOVRA_PKGVERSION " " TOVRA_VERSION_FULL "\n");
}

// ---------------------------------------------------------------------
// Include chains, as -v lists them.

std::string
chain_listing (const std::string &err)
{
  // Everything from the first "Quote includes" heading to the end of standard error. It is "" when
  // -v printed no listing, so a missing listing fails the comparison.
  size_t start = err.find ("Quote includes");
  return start == std::string::npos ? "" : err.substr (start);
}

// Builds the expected -v listing. Each directory sits on its own line behind one space. An empty
// list puts its heading directly before the next heading.
std::string
listing (const std::vector<std::string> &quote,
         const std::vector<std::string> &angle)
{
  std::string text = "Quote includes (\"...\") look first in:\n";
  for (const std::string &d : quote)
    text += " " + d + "\n";
  text += "All includes (<...> and \"...\") then look in:\n";
  for (const std::string &d : angle)
    text += " " + d + "\n";
  return text + "End of the include search list.\n";
}

// One set of include options, with the directories -v should list for quote includes and for all
// includes.
struct chain_case
{
  const char *title;
  std::vector<std::string> args;
  std::vector<std::string> quote;
  std::vector<std::string> angle;
};

// The suffix -v prints after a user directory. System directories are listed bare, so the expected
// lists tell the two kinds apart by it.
const char *const user = " (not a system directory)";

TEST_F (PraxcTest, IncludeOptionsBuildTheChains)
{
  // Each directory the cases expect is created through a file inside it, since directories that do
  // not exist are dropped from the listing.
  for (const char *d :
       {"a", "b", "q", "s", "after", "pre/w", "pre/wb", "root/inc"})
    write_file (std::string (d) + "/.keep", "");
  write_file ("m.c", "int m;\n");
  // Marks a directory as a user one in the expected lists.
  auto u = [] (const char *d) { return std::string (d) + user; };
  // In the -iprefix case, the first -iwithprefix comes before any prefix is set and adds no line
  // to the expected listing. Only the second adds pre/w, listed after the user directories as a
  // system one.
  const chain_case cases[] = {
    {"each kind in its place",
     {"-I", "a", "-iquote", "q", "-isystem", "s", "-idirafter", "after", "-I",
      "b"},
     {"q"},
     {u ("a"), u ("b"), "s", "after"}},
    {"-I- makes the directories before it quote-only",
     {"-I", "a", "-I-", "-I", "b"},
     {"a"},
     {u ("b")}},
    {"-iprefix with -iwithprefix and -iwithprefixbefore",
     {"-iwithprefix", "w", "-iprefix", "pre/", "-iwithprefixbefore", "wb", "-I",
      "a", "-iwithprefix", "w"},
     {},
     {u ("pre/wb"), u ("a"), "pre/w"}},
    {"= stands for the sysroot",
     {"-isysroot", "root", "-I", "=/inc"},
     {},
     {u ("root/inc")}},
    {"a user directory that is also a system one is searched as system",
     {"-I", "a", "-isystem", "a", "-I", "b"},
     {},
     {u ("b"), "a"}},
    {"missing directories are dropped",
     {"-I", "none", "-iquote", "none2", "-I", "a"},
     {},
     {u ("a")}},
  };
  for (const chain_case &c : cases)
    {
      SCOPED_TRACE (c.title);
      // -nostdinc keeps the standard directories out, so the listing holds only what the case's
      // options add; -E keeps m.c from being compiled.
      std::vector<std::string> args = {"-E", "-v", "-nostdinc"};
      args.insert (args.end (), c.args.begin (), c.args.end ());
      args.push_back ("m.c");
      praxc_result r = praxc (args);
      EXPECT_EQ (r.status, 0) << r.err;
      // The whole listing is compared, so order counts as well as membership.
      EXPECT_EQ (chain_listing (r.err), listing (c.quote, c.angle));
    }

  // The missing directory that is dropped silently above draws a warning once
  // -Wmissing-include-dirs is given.
  praxc_result warned = praxc (
    {"-E", "-nostdinc", "-Wmissing-include-dirs", "-I", "none", "m.c"});
  EXPECT_EQ (warned.err, "praxc: warning: none: No such file or directory "
                         "[-Wmissing-include-dirs]\n");
  praxc_result twice = praxc ({"-E", "-I-", "-I-", "m.c"});
  EXPECT_EQ (twice.status, 1);
  EXPECT_EQ (twice.err, "praxc: error: '-I-' given more than once\n");
}

// The ':'-separated directories of LIST.
std::vector<std::string>
split_dirs (const std::string &list)
{
  std::vector<std::string> dirs;
  size_t start = 0;
  // The loop runs while start is at most the size, so a last segment with no ':' after it is still
  // taken. "a:b" gives "a" (end 1), then "b" (end 3); start 4 ends the loop. Empty segments, as in
  // "a::b" or an empty LIST, add nothing.
  while (start <= list.size ())
    {
      size_t end = list.find (':', start);
      if (end == std::string::npos)
        end = list.size ();
      if (end > start)
        dirs.push_back (list.substr (start, end - start));
      start = end + 1;
    }
  return dirs;
}

// The configured standard directories, moved below pre/ (those of the
// compiler's own library directory) or root (the others).
std::vector<std::string>
moved_standard_dirs (const char *list)
{
  // The compiler's own library directory for this target and version. Directories under it move
  // below pre/, which matches -iprefix pre/ in the test below.
  std::string lib = TOVRA_LIBDIR TOVRA_TARGET "/" TOVRA_VERSION "/";
  std::vector<std::string> dirs;
  // A directory made of lib followed by "include" becomes "pre/include", while "/x/include"
  // outside lib becomes "root/x/include", below the -isysroot root.
  for (const std::string &d : split_dirs (list))
    dirs.push_back (d.compare (0, lib.size (), lib) == 0
                      ? "pre/" + d.substr (lib.size ())
                      : "root" + d);
  return dirs;
}

TEST_F (PraxcTest, StandardDirectoriesFollowPrefixAndSysroot)
{
  std::vector<std::string> cxx = moved_standard_dirs (TOVRA_CXX_INCLUDE_DIRS);
  std::vector<std::string> all
    = moved_standard_dirs (TOVRA_SYSTEM_INCLUDE_DIRS);
  // An empty list would leave the comparisons below checking only "a", so the test stops here.
  ASSERT_FALSE (all.empty ());
  // Both sets are created so that none of them is dropped as missing.
  for (const std::string &d : cxx)
    write_file (d + "/.keep", "");
  for (const std::string &d : all)
    write_file (d + "/.keep", "");
  write_file ("a/.keep", "");
  write_file ("m.c", "int m;\n");
  // The same options go to both compilers; -iprefix and -isysroot relocate the standard
  // directories into the scratch tree.
  std::vector<std::string> where
    = {"-E", "-v", "-iprefix", "pre/", "-isysroot", "root", "-I", "a", "m.c"};

  // For C, -I a comes first, then the system directories in their configured order.
  std::vector<std::string> c_angle = {std::string ("a") + user};
  c_angle.insert (c_angle.end (), all.begin (), all.end ());
  EXPECT_EQ (chain_listing (praxc (where).err), listing ({}, c_angle));

  // For C++, the C++ directories sit between -I a and the system directories.
  std::vector<std::string> cxx_angle = {std::string ("a") + user};
  cxx_angle.insert (cxx_angle.end (), cxx.begin (), cxx.end ());
  cxx_angle.insert (cxx_angle.end (), all.begin (), all.end ());
  EXPECT_EQ (chain_listing (praxcxx (where).err), listing ({}, cxx_angle));

  std::vector<std::string> no_cxx = where;
  // -nostdinc++ drops only the C++ directories, which leaves C++ with the C chain.
  no_cxx.insert (no_cxx.begin (), "-nostdinc++");
  EXPECT_EQ (chain_listing (praxcxx (no_cxx).err), listing ({}, c_angle));

  std::vector<std::string> none = where;
  // -nostdinc drops every standard directory, leaving only a.
  none.insert (none.begin (), "-nostdinc");
  EXPECT_EQ (chain_listing (praxcxx (none).err),
             listing ({}, {std::string ("a") + user}));
}

// ---------------------------------------------------------------------
// Dependency output.

struct deps_case
{
  const char *title;
  std::vector<std::string> args;
  // Expected exit status, then the expected standard output.
  int status;
  const char *out;
  const char *file; // null: none expected to be checked
  // Expected contents of file, compared only when file is set.
  const char *file_text;
};

TEST_F (PraxcTest, DependencyOptions)
{
  write_file ("m.c", "int m;\n");
  write_file ("p.h", "int p;\n");
  write_file ("s/sh.h", "int s;\n");
  const deps_case cases[] = {
    {"-M writes the rule instead of the text",
     {"-E", "-M", "m.c"},
     0,
     "m.o: m.c\n",
     nullptr,
     nullptr},
    {"-MT as given, -MQ quoted, -MP phony rules",
     {"-E", "-M", "-MT", "t", "-MQ", "a b$", "-MP", "-include", "p.h", "m.c"},
     0,
     "t a\\ b$$: m.c p.h\np.h:\n",
     nullptr,
     nullptr},
    {"-MM leaves system headers out",
     {"-E", "-MM", "-isystem", "s", "-include", "sh.h", "-include", "p.h",
      "m.c"},
     0,
     "m.o: m.c p.h\n",
     nullptr,
     nullptr},
    {"-M keeps them",
     {"-E", "-M", "-isystem", "s", "-include", "sh.h", "m.c"},
     0,
     "m.o: m.c s/sh.h\n",
     nullptr,
     nullptr},
    {"-MD writes the text and the rule to its file",
     {"-E", "-MD", "m.d", "m.c"},
     0,
     "# 1 \"m.c\"\nint m;\n",
     "m.d",
     "m.o: m.c\n"},
    {"-MF names the file of -MMD",
     {"-E", "-MMD", "x.d", "-MF", "o.d", "m.c"},
     0,
     "# 1 \"m.c\"\nint m;\n",
     "o.d",
     "m.o: m.c\n"},
    {"-M writes to -o",
     {"-E", "-M", "m.c", "-o", "deps.txt"},
     0,
     "",
     "deps.txt",
     "m.o: m.c\n"},
    {"-MG makes missing headers dependencies",
     {"-E", "-M", "-MG", "-include", "none.h", "m.c"},
     0,
     "m.o: m.c none.h\n",
     nullptr,
     nullptr},
  };
  for (const deps_case &c : cases)
    {
      SCOPED_TRACE (c.title);
      // All cases share one directory, so files written by one case remain for the next.
      praxc_result r = praxc (c.args);
      EXPECT_EQ (r.status, c.status) << r.err;
      EXPECT_EQ (r.out, c.out);
      if (c.file)
        {
          // The file holds the same rule that -M writes to standard output.
          EXPECT_EQ (read_file (c.file), c.file_text);
        }
    }
  // -MF o.d took the place of the name given to -MMD, so x.d is never written.
  EXPECT_FALSE (exists ("x.d"));

  // -MG without -M or -MM is refused with status 1.
  praxc_result mg = praxc ({"-E", "-MG", "m.c"});
  EXPECT_EQ (mg.status, 1);
  EXPECT_EQ (mg.err,
             "praxc: error: '-MG' is only meaningful with '-M' or '-MM'\n");

  // The form the driver gives a compiling run: refused, nothing written.
  praxc_result compiling = praxc ({"-quiet", "-MD", "c.d", "m.c", "-o", "m.s"});
  EXPECT_EQ (compiling.status, 1);
  EXPECT_FALSE (exists ("c.d"));
  EXPECT_FALSE (exists ("m.s"));
}

TEST_F (PraxcTest, PellarPassesTheDependencyOptions)
{
  std::string children = children_dir ();
  write_file ("m.c", "int m;\n");
  praxc_result md
    = run (program ("pellar"), {"-B", children, "-E", "-MD", "m.c"});
  EXPECT_EQ (md.status, 0) << md.err;
  EXPECT_EQ (read_file ("m.d"), "m.o: m.c\n");
  praxc_result m
    = run (program ("pellar"), {"-B", children, "-M", "-MT", "out", "m.c"});
  EXPECT_EQ (m.status, 0) << m.err;
  EXPECT_EQ (m.out, "out: m.c\n");
}

// ---------------------------------------------------------------------
// Output files: whole or not at all.

// The names in the scratch directory that are not inputs of these tests.
std::vector<std::string>
leftovers (const std::vector<std::string> &names)
{
  // Every name starting with '.' counts as a leftover. An empty name reads its terminating '\0'
  // and is not kept.
  std::vector<std::string> out;
  for (const std::string &n : names)
    if (n[0] == '.')
      out.push_back (n);
  return out;
}

TEST_F (PraxcTest, OutputFilesAreWholeOrAbsent)
{
  write_file ("m.c", "int m;\n");
  praxc_result ok = praxc ({"-E", "m.c", "-o", "out.i"});
  EXPECT_EQ (ok.status, 0);
  EXPECT_EQ (read_file ("out.i"), "# 1 \"m.c\"\nint m;\n");
  // A successful run leaves only its output and no dot-named file behind.
  EXPECT_TRUE (leftovers (files ()).empty ());

  // A failing run leaves the earlier file as it was and no temporary.
  write_file ("out.i", "earlier\n");
  praxc_result failed
    = praxc ({"-E", "-include", "none.h", "m.c", "-o", "out.i"});
  // The missing -include header fails the run, and the earlier out.i is kept exactly as written.
  EXPECT_EQ (failed.status, 1);
  EXPECT_EQ (read_file ("out.i"), "earlier\n");
  EXPECT_TRUE (leftovers (files ()).empty ());

  praxc_result no_dir = praxc ({"-E", "m.c", "-o", "nodir/out.i"});
  EXPECT_EQ (no_dir.status, 1);
  // The missing directory is reported with the system's error text and is not created.
  EXPECT_EQ (no_dir.err, "praxc: error: cannot open 'nodir/out.i' for "
                         "writing: No such file or directory\n");
  EXPECT_FALSE (exists ("nodir"));

  // The rules cannot be written: neither file is left.
  praxc_result no_deps
    = praxc ({"-E", "-MD", "nodir/m.d", "m.c", "-o", "new.i"});
  EXPECT_EQ (no_deps.status, 1);
  EXPECT_FALSE (exists ("new.i"));
  EXPECT_TRUE (leftovers (files ()).empty ());

  // Something that is not a regular file is written in place.
  EXPECT_EQ (praxc ({"-E", "m.c", "-o", "/dev/null"}).status, 0);

  // Through a symbolic link the file it names is replaced, the link
  // kept.  Where the link leads is worked out when the file is opened: a
  // link to the standard output, named by -o and -MD, leads to the file
  // behind it (the test's capture of the output) for both, though the
  // first one kept replaced that file meanwhile.  The rules are kept
  // first, so the text is what the file holds in the end.
  write_file ("target.i", "old\n");
  // link.i names target.i by a relative path, resolved inside the scratch directory.
  ASSERT_EQ (symlink ("target.i", path ("link.i").c_str ()), 0);
  // /proc/self/fd/1 resolves in the process that opens it, so for praxc it leads to the standard
  // output the test captures.
  ASSERT_EQ (symlink ("/proc/self/fd/1", path ("stdout.i").c_str ()), 0);
  const struct
  {
    std::vector<std::string> args;
    const char *link;
    const char *target; // null: the standard output
  } links[] = {
    {{"-E", "-P", "m.c", "-o", "link.i"}, "link.i", "target.i"},
    {{"-E", "-P", "m.c", "-o", "stdout.i", "-MD", "stdout.i"},
     "stdout.i",
     nullptr},
  };
  for (const auto &l : links)
    {
      SCOPED_TRACE (l.link);
      praxc_result r = praxc (l.args);
      EXPECT_EQ (r.status, 0) << r.err;
      // -P leaves out line markers, so the text is the source line alone. For the standard-output
      // link it is read from r.out.
      EXPECT_EQ (l.target ? read_file (l.target) : r.out, "int m;\n");
      struct stat st;
      // lstat, unlike stat, examines the link itself, which must still be a link after the run.
      ASSERT_EQ (lstat (path (l.link).c_str (), &st), 0);
      EXPECT_TRUE (S_ISLNK (st.st_mode));
      EXPECT_TRUE (leftovers (files ()).empty ());
    }
}

// ---------------------------------------------------------------------
// JSON and SARIF diagnostics.

const char bad_source[] = "int x;\n  \"unterminated\n";

TEST_F (PraxcTest, JsonDiagnostics)
{
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  write_file ("bad.c", bad_source);
  // The unterminated string on the second line gives only a warning, so -E exits with status 0.
  praxc_result r = praxc ({"-E", "-fdiagnostics-format=json", "bad.c"});
  EXPECT_EQ (r.status, 0);
  // The JSON document from standard error is saved so the helper can read it from a file.
  write_file ("diag.json", r.err);
  EXPECT_EQ (eval_json (dir, path ("diag.json"),
                        {"len(doc)", "doc[0]['kind']", "doc[0]['message']",
                         "doc[0]['locations'][0]['caret']['line']",
                         "doc[0]['locations'][0]['caret']['column']"},
                        false),
             "1\n'warning'\n'missing terminating \" character'\n2\n3\n");
}

// The diagnostics about the command line itself come out in the format
// the command line chose, wherever the format option stands: standard
// error then holds one document and nothing else.
TEST_F (PraxcTest, CommandLineDiagnosticsInTheChosenFormat)
{
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  write_file ("x.c", "int x;\n");
  // Three faults: an unknown -f option, a bad -O argument and an unknown -x language.
  const std::vector<std::string> faults
    = {"-fnosuch", "-Ofoo", "-x", "nonsense"};
  // The messages appear in the order the document holds them, which differs from the order the
  // options were given in.
  const char *messages
    = "[\"language 'nonsense' is not one this compiler proper reads\", "
      "\"argument to '-O' should be a non-negative integer, 'g', 's', 'z' or "
      "'fast'\", \"unrecognized command-line option '-fnosuch'\"]\n";
  struct
  {
    const char *format;
    const char *file; // where the document goes, "" for standard error
    const char *expr;
  } cases[] = {
    {"json", "", "[d['message'] for d in doc]"},
    {"json-stderr", "", "[d['message'] for d in doc]"},
    {"sarif-stderr", "",
     "[r['message']['text'] for r in doc['runs'][0]['results']]"},
    {"json-file", "x.c.tovra.json", "[d['message'] for d in doc]"},
    {"sarif-file", "named.sarif",
     "[r['message']['text'] for r in doc['runs'][0]['results']]"},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.format);
      std::vector<std::string> args = {"-E"};
      args.insert (args.end (), faults.begin (), faults.end ());
      // -dumpbase before the format names the file, as it would after
      // the other options.
      args.insert (args.end (),
                   {"-dumpbase", "named",
                    std::string ("-fdiagnostics-format=") + c.format, "x.c"});
      // For json-file the args are {"-E", "-fnosuch", "-Ofoo", "-x", "nonsense", "-dumpbase",
      // "named", format, "x.c"}. Erasing positions 5 and 6 removes "-dumpbase named", so the file
      // is named after x.c.
      if (strcmp (c.format, "json-file") == 0)
        args.erase (args.begin () + 5, args.begin () + 7);
      praxc_result r = praxc (args);
      EXPECT_EQ (r.status, 1);
      std::string doc = "diag.json";
      // A non-empty file means the document went to that file, in which case standard error must
      // be empty.
      if (*c.file)
        {
          EXPECT_EQ (r.err, "");
          doc = c.file;
        }
      else
        write_file (doc, r.err);
      // The helper prints the Python value of the expression, here a list of message strings.
      EXPECT_EQ (eval_json (dir, path (doc), {c.expr}, false), messages)
        << r.err;
      // Removing the document keeps a later case from reading a file left by an earlier one.
      unlink (path (doc).c_str ());
    }
}

TEST_F (PraxcTest, SarifLogsCarryTheToolAndValidate)
{
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  write_file ("bad.c", bad_source);
  // sarif-file writes bad.c.sarif, named after the source, and nothing to standard error.
  praxc_result r
    = praxc ({"-E", "-P", "-fdiagnostics-format=sarif-file", "bad.c"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  ASSERT_TRUE (exists ("bad.c.sarif"));
  // The expected lines follow the order of the expressions below; the version strings come from
  // the configuration. The [1:] below drops the first argument, so only the given options are
  // compared.
  std::string expected = "'praxc'\n"
                         "'praxc " TOVRA_PKGVERSION " " TOVRA_VERSION_FULL "'\n"
                         "'" TOVRA_VERSION "'\n"
                         "'" TOVRA_DOCUMENTATION_ROOT_URL "'\n"
                         "'c'\n"
                         "['-E', '-P', '-fdiagnostics-format=sarif-file', "
                         "'bad.c']\n"
                         "{'tovra/language': 'C', 'tovra/mode': 'preprocess'}\n"
                         "'warning'\n"
                         "2\n";
  // With the final true, the helper also validates the document. It adds "valid" after the values,
  // or reports no-jsonschema when it cannot validate.
  std::string verdict = eval_json (
    dir, path ("bad.c.sarif"),
    {"doc['runs'][0]['tool']['driver']['name']",
     "doc['runs'][0]['tool']['driver']['fullName']",
     "doc['runs'][0]['tool']['driver']['version']",
     "doc['runs'][0]['tool']['driver']['informationUri']",
     "doc['runs'][0]['artifacts'][0]['sourceLanguage']",
     "doc['runs'][0]['invocations'][0]['arguments'][1:]",
     "doc['runs'][0]['invocations'][0]['properties']",
     "doc['runs'][0]['results'][0]['level']",
     "doc['runs'][0]['results'][0]['locations'][0]['physicalLocation']"
     "['region']['startLine']"},
    true);
  // Without the validator, the values are not compared either.
  if (verdict.find ("no-jsonschema") != std::string::npos)
    GTEST_SKIP () << "the jsonschema module is not installed";
  EXPECT_EQ (verdict, expected + "valid\n");
}

TEST_F (PraxcTest, SarifOnStandardErrorForCxxAndOwnErrors)
{
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  write_file ("bad.cc", bad_source);
  praxc_result warned = praxcxx ({"-E", "-P",
                                  "-fdiagnostics-format="
                                  "sarif-stderr",
                                  "bad.cc"});
  // The SARIF log is saved from standard error so the helper can read it.
  write_file ("warned.sarif", warned.err);
  std::string verdict
    = eval_json (dir, path ("warned.sarif"),
                 {"doc['runs'][0]['artifacts'][0]['sourceLanguage']",
                  "doc['runs'][0]['invocations'][0]['properties']"
                  "['tovra/language']"},
                 true);
  if (verdict.find ("no-jsonschema") != std::string::npos)
    GTEST_SKIP () << "the jsonschema module is not installed";
  // SARIF names the language "cplusplus", while the tool's own property says "C++".
  EXPECT_EQ (verdict, "'cplusplus'\n'C++'\nvalid\n");

  // praxc's own error, without a source location.
  praxc_result refused
    = praxc ({"-fdiagnostics-format=sarif-stderr", "bad.cc"});
  // Without -E, this run fails with status 1.
  EXPECT_EQ (refused.status, 1);
  write_file ("refused.sarif", refused.err);
  // With no location there is no artifact, and the mode reads "compile" since -E is absent.
  EXPECT_EQ (eval_json (dir, path ("refused.sarif"),
                        {"doc['runs'][0]['results'][0]['level']",
                         "doc['runs'][0]['artifacts']",
                         "doc['runs'][0]['invocations'][0]['properties']"
                         "['tovra/mode']"},
                        true),
             "'error'\n[]\n'compile'\nvalid\n");
}

// A system header reached through a symbolic link is known by its
// resolved path when that is shorter, in the markers, in __FILE__ and in
// the dependency rules, unless -fno-canonical-system-headers; a user
// directory's headers keep the path they were found under.
TEST_F (PraxcTest, CanonicalSystemHeaderPaths)
{
  // The header records its own name through __FILE__, so the output shows which path praxc used
  // for it.
  write_file ("f/s.h", "const char *f = __FILE__;\n");
  // f/longname.h is a link to s.h in the same directory, with a longer name than its target.
  ASSERT_EQ (symlink ("s.h", path ("f/longname.h").c_str ()), 0);
  write_file ("t.c", "#include <longname.h>\n");
  // The scratch directory may itself sit behind links. realpath gives the fully resolved form in
  // memory from malloc, which is freed below.
  char *real = realpath (dir.c_str (), nullptr);
  ASSERT_NE (real, nullptr);
  std::string resolved = std::string (real) + "/f/s.h";
  free (real);
  std::string linked = path ("f/longname.h");
  // The resolved path must be the shorter one, or the system cases could not tell it from the
  // linked one.
  ASSERT_LT (resolved.size (), linked.size ());

  struct path_case
  {
    std::vector<std::string> options;
    bool system;
    std::string shown; // the header's path in the output
  };
  const std::string system_dir = path ("f");
  // The fourth case gives both options, and the later -fcanonical-system-headers decides. The last
  // case finds the header through -I, a user directory, which keeps the linked path.
  const path_case cases[] = {
    {{"-isystem", system_dir}, true, resolved},
    {{"-isystem", system_dir, "-fcanonical-system-headers"}, true, resolved},
    {{"-isystem", system_dir, "-fno-canonical-system-headers"}, true, linked},
    {{"-fno-canonical-system-headers", "-fcanonical-system-headers", "-isystem",
      system_dir},
     true,
     resolved},
    {{"-I", system_dir}, false, linked},
  };
  for (const path_case &c : cases)
    {
      std::string trace;
      for (const std::string &o : c.options)
        trace += " " + o;
      SCOPED_TRACE (trace);
      std::vector<std::string> args = {"-E", "t.c"};
      args.insert (args.end (), c.options.begin (), c.options.end ());
      praxc_result text = praxc (args);
      EXPECT_EQ (text.status, 0) << text.err;
      EXPECT_EQ (text.out, "# 1 \"t.c\"\n# 1 \"" + c.shown + "\" 1"
                             + (c.system ? " 3" : "") + "\nconst char *f = \""
                             + c.shown + "\";\n# 2 \"t.c\" 2\n");
      // The same run with -M must name the header by the same path, at the end of a rule line.
      args.push_back ("-M");
      praxc_result rule = praxc (args);
      EXPECT_EQ (rule.status, 0) << rule.err;
      EXPECT_NE (rule.out.find (" " + c.shown + "\n"), std::string::npos)
        << rule.out;
    }
}

} // namespace

// A class and a language together: the class's heading is printed whole,
// never with the language's name run into it.
TEST_F (PraxcTest, HelpHeadingOfAClassAndALanguage)
{
  // Each case pairs a class with a language, and the heading expected is the class's own.
  struct
  {
    const char *program;
    const char *request;
    const char *heading;
  } cases[] = {
    {"praxc", "--help=c,warnings",
     "The following options control compiler warning messages:\n"},
    {"praxcxx", "--help=c++,optimizers",
     "The following options control optimizations:\n"},
    {"praxc", "--help=go,target",
     "The following options are target specific:\n"},
    {"praxc", "--help=common,fortran",
     "The following options are language-independent:\n"},
    {"praxc", "--help=c,params", "The following options control parameters:\n"},
    {"praxc", "--help=c",
     "The following options are supported by the language C:\n"},
  };
  for (const auto &c : cases)
    {
      // program picks praxc or praxcxx by the case's name.
      praxc_result r = run (program (c.program), {"-quiet", c.request});
      EXPECT_EQ (r.status, 0) << c.request;
      // Only as much output as the heading's length is compared.
      EXPECT_EQ (r.out.substr (0, strlen (c.heading)), c.heading) << c.request;
    }
}
