// The fixture of the source-file tests: a temporary directory tree that is
// the working directory while a test runs, and a preprocessor instance on
// line maps of its own whose diagnostics and file opens are recorded.
#ifndef TESTS_PREPROCESSOR_FILES_FILE_TREE_H
#define TESTS_PREPROCESSOR_FILES_FILE_TREE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libprevex/internal.h"

struct recorded_message
{
  cpp_diag_level level;
  int reason;
  std::string text;
};

// Moves the line maps to the next line and past its first 20 columns, as
// the lexer does while it reads an include directive; returns the start of
// that line.
location_t read_directive_line (line_map_set *maps);

class files_test : public ::testing::Test
{
protected:
  files_test ();
  ~files_test () override;

  // Writes CONTENT to the file REL (below the tree), making its
  // directories; returns REL.
  std::string write (const std::string &rel, const std::string &content);
  void make_dir (const std::string &rel);
  // The absolute path of REL.
  std::string
  abs (const std::string &rel) const
  {
    return root + "/" + rel;
  }

  // A search directory owned by the fixture; chains link them with next.
  search_dir *dir (const std::string &name, unsigned sysp = 0);
  // Installs QUOTE-ONLY dirs followed by ANGLE dirs as the chains.
  void set_chains (const std::vector<search_dir *> &quote_only,
                   const std::vector<search_dir *> &angle,
                   bool skip_source_dir = false);

  // The main file read through the lookup (null when it is not read).
  const char *read_main (const char *name);
  // An include from the current buffer, on a fresh directive line.
  bool include (const char *name, bool angle = false,
                include_kind kind = INCLUDE_PLAIN);
  // Pops the top buffer.
  void pop ();

  // The path of the file of the top buffer, "" when it has none.
  std::string current_path () const;
  unsigned depth () const;
  // How often PATH (as the library spelt it) was opened or tried.
  unsigned opens_of (const std::string &path) const;
  unsigned
  total_opens () const
  {
    return (unsigned) opened.size ();
  }
  // Each message as "LEVEL: TEXT" (LEVEL one of warning, pedwarn, error,
  // ice, note, fatal).
  std::vector<std::string> messages () const;

public:
  std::string root;
  std::string saved_cwd;
  line_map_set *maps;
  cpp_instance *pfile;
  std::vector<recorded_message> diagnostics;
  std::vector<std::string> opened;

private:
  std::vector<search_dir *> owned_dirs;
  std::vector<char *> owned_names;
};

#endif
