// The include chains built from the include options: the order of the
// quote-only, bracket, system and after directories, the directories
// dropped as missing or duplicate, the split made by -I-, and the sysroot
// and prefix forms.

#include "file-tree.h"

#include <memory>

namespace
{

using strings = std::vector<std::string>;

// Lets builder_ptr release a builder through include_chains_destroy when the fixture is torn down.
struct builder_deleter
{
  void
  operator() (include_chain_builder *b) const
  {
    include_chains_destroy (b);
  }
};
using builder_ptr = std::unique_ptr<include_chain_builder, builder_deleter>;

// The chain from HEAD as "NAME" or "NAME(sysp)" for system directories.
strings
chain_names (const search_dir *head)
{
  strings out;
  // A directory with sysp 0 gets no suffix, so "d" and "d(0)" never both appear; a system
  // directory added with the extra flag shows as "cdef(2)".
  for (const search_dir *d = head; d; d = d->next)
    out.push_back (std::string (d->name)
                   + (d->sysp ? "(" + std::to_string (d->sysp) + ")" : ""));
  return out;
}

// Each test starts with an empty builder and a tree holding the directories the options name, plus
// file.txt as a path that exists but is not a directory.
class chains_test : public files_test
{
protected:
  chains_test () : builder (include_chains_create ())
  {
    for (const char *d : {"q", "q2", "i1", "i2", "s", "d", "def", "cdef"})
      make_dir (d);
    write ("file.txt", "");
  }
  void
  add (include_chain_kind kind, const char *dir, bool user = true)
  {
    include_chains_add (builder.get (), kind, dir, user);
  }
  // The builder's directories go before the instance does: the instance
  // is left without chains first.
  ~chains_test () override
  {
    set_include_chains (pfile, nullptr, nullptr, false);
  }
  builder_ptr builder;
};

TEST_F (chains_test, OptionOrder)
{
  // The options are added out of chain order; the expected chains show install sorting them into
  // quote, bracket, system, then after, while keeping the order within each kind.
  add (INCLUDE_CHAIN_AFTER, "d");
  add (INCLUDE_CHAIN_SYSTEM, "s");
  add (INCLUDE_CHAIN_BRACKET, "i1");
  add (INCLUDE_CHAIN_QUOTE, "q");
  add (INCLUDE_CHAIN_BRACKET, "i2");
  add (INCLUDE_CHAIN_SYSTEM, "def", false);
  // The trailing true marks the directory with sysp 2 rather than 1, and the search below carries
  // that value onto the included buffer.
  include_chains_add (builder.get (), INCLUDE_CHAIN_SYSTEM, "cdef", false,
                      true);
  include_chains_install (builder.get (), pfile, true);
  EXPECT_EQ ((strings{"q", "i1", "i2", "s(1)", "def(1)", "cdef(2)", "d(1)"}),
             chain_names (pfile->quote_chain));
  EXPECT_EQ ((strings{"i1", "i2", "s(1)", "def(1)", "cdef(2)", "d(1)"}),
             chain_names (pfile->angle_chain));
  EXPECT_FALSE (pfile->skip_source_dir_for_quotes);
  EXPECT_TRUE (messages ().empty ());

  // The installed chains serve the search.
  write ("main.c", "");
  write ("cdef/c.h", "");
  read_main ("main.c");
  // The bracket search walks angle_chain, so c.h is found only through the installed cdef entry.
  ASSERT_TRUE (include ("c.h", true));
  EXPECT_EQ ("cdef/c.h", current_path ());
  EXPECT_EQ (2, pfile->buffers->sysp);
}

TEST_F (chains_test, MissingAndDuplicateDirectories)
{
  add (INCLUDE_CHAIN_QUOTE, "q");
  // "./q" and "i1/" name directories already present and are dropped silently, as the expected
  // messages show only the missing and non-directory cases.
  add (INCLUDE_CHAIN_QUOTE, "./q");
  add (INCLUDE_CHAIN_QUOTE, "i1"); // also a bracket directory
  add (INCLUDE_CHAIN_QUOTE, "nowhere");
  add (INCLUDE_CHAIN_BRACKET, "i1");
  // A directory given both as bracket and system is kept once, at its system place with sysp 1;
  // "i1" likewise leaves the quote list because it is a bracket directory.
  add (INCLUDE_CHAIN_BRACKET, "s"); // also a system directory
  add (INCLUDE_CHAIN_BRACKET, "i1/");
  add (INCLUDE_CHAIN_BRACKET, "file.txt");
  add (INCLUDE_CHAIN_SYSTEM, "s");
  // A missing non-user directory is dropped without a warning.
  add (INCLUDE_CHAIN_SYSTEM, "not-installed", false);
  add (INCLUDE_CHAIN_AFTER, "s");
  include_chains_install (builder.get (), pfile, true);
  EXPECT_EQ ((strings{"q", "i1", "s(1)"}), chain_names (pfile->quote_chain));
  EXPECT_EQ ((strings{"i1", "s(1)"}), chain_names (pfile->angle_chain));
  EXPECT_EQ ((strings{"warning: nowhere: No such file or directory",
                      "warning: file.txt: not a directory"}),
             messages ());
  for (const recorded_message &m : diagnostics)
    EXPECT_EQ (CPP_WARN_MISSING_INCLUDE_DIRS, m.reason);
}

TEST_F (chains_test, MissingDirectoriesAreQuietUnlessAsked)
{
  add (INCLUDE_CHAIN_BRACKET, "nowhere");
  // With the warning flag false, the missing directory is dropped silently, and a chain with no
  // directories left is installed as null.
  include_chains_install (builder.get (), pfile, false);
  EXPECT_TRUE (messages ().empty ());
  EXPECT_EQ (nullptr, pfile->quote_chain);
  EXPECT_EQ (nullptr, pfile->angle_chain);
}

TEST_F (chains_test, SplitMakesEarlierBracketDirectoriesQuoteOnly)
{
  add (INCLUDE_CHAIN_QUOTE, "q");
  add (INCLUDE_CHAIN_BRACKET, "i1");
  EXPECT_TRUE (include_chains_split_quote (builder.get ()));
  // A second split is refused, so only one -I- takes effect.
  EXPECT_FALSE (include_chains_split_quote (builder.get ()));
  add (INCLUDE_CHAIN_BRACKET, "i2");
  include_chains_install (builder.get (), pfile, true);
  EXPECT_EQ ((strings{"q", "i1", "i2"}), chain_names (pfile->quote_chain));
  // After the split, i1 serves only quoted includes and the source directory is no longer searched
  // for them.
  EXPECT_EQ ((strings{"i2"}), chain_names (pfile->angle_chain));
  EXPECT_TRUE (pfile->skip_source_dir_for_quotes);
}

TEST_F (chains_test, SysrootAndPrefix)
{
  make_dir ("root/usr/include");
  make_dir ("pre/x");
  make_dir ("pre/y");
  include_chains_set_sysroot (builder.get (), abs ("root").c_str ());
  // The leading "=" is replaced by the sysroot, giving abs("root") + "/usr/include".
  add (INCLUDE_CHAIN_SYSTEM, "=/usr/include", false);
  include_chains_set_prefix (builder.get (), "pre/");
  // The prefix is prepended as plain text, so "x" becomes "pre/x"; the directory still sorts by
  // its kind, after y.
  include_chains_add_prefixed (builder.get (), INCLUDE_CHAIN_AFTER, "x");
  include_chains_add_prefixed (builder.get (), INCLUDE_CHAIN_BRACKET, "y");
  include_chains_install (builder.get (), pfile, true);
  EXPECT_EQ ((strings{"pre/y", abs ("root") + "/usr/include(1)", "pre/x(1)"}),
             chain_names (pfile->quote_chain));
  EXPECT_TRUE (messages ().empty ());
}

} // namespace
