// The fixture of the directive tests: a temporary directory tree that is
// the working directory while a test runs, and a preprocessor instance on
// line maps of its own that reads a main file from the tree and records
// the tokens it hands out (line by line, with file and line), its
// diagnostics and what it tells the client's hooks.
#ifndef TESTS_PREPROCESSOR_DIRECTIVES_DIRECTIVE_FIXTURE_H
#define TESTS_PREPROCESSOR_DIRECTIVES_DIRECTIVE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libprevex/directives.h"

using strings = std::vector<std::string>;

// Prints a table case's source text with its line ends and other control
// characters escaped, so that each case shows by its text in test listings.
void print_case_text (const char *text, std::ostream *os);

struct recorded_message
{
  cpp_diag_level level;
  int reason;
  std::string text;
  std::string where; // "file:line:column", or "" without a location
  unsigned fixits;
  std::string fixit; // the first fix-it's text
};

class directives_test : public ::testing::Test
{
protected:
  directives_test ();
  ~directives_test () override;

  // Writes CONTENT to the file REL below the tree, making its directories.
  void write (const std::string &rel, const std::string &content);
  std::string
  abs (const std::string &rel) const
  {
    return root + "/" + rel;
  }
  // Installs quote-only directories, then directories for both kinds of
  // include (paths relative to the tree), with the given system levels.
  void set_chains (const strings &quote_only, const strings &angle,
                   unsigned angle_sysp = 0);

  // Reads NAME as the main file (false when it is not found).
  bool open_main (const char *name = "main.c");
  // Writes TEXT as main.c and reads it.
  void open_text (const std::string &text);
  // Reads every token to the end and returns the output: one line per
  // logical line, "file:line: tokens" with single blanks between tokens.
  strings lines ();
  // open_text and lines together.
  strings
  run (const std::string &text)
  {
    open_text (text);
    return lines ();
  }

  // "LEVEL: TEXT" for each message (LEVEL one of warning, pedwarn, error,
  // ice, note, fatal).
  strings messages () const;
  // "file:line: LEVEL: TEXT" for each message.
  strings located_messages () const;
  // The place a location stands for, "file:line:column".
  std::string where (location_t loc) const;

  // Makes NAME a defined macro for the conditionals, its use already
  // reported.
  void define_for_test (const char *name);
  ident_node *identifier (const char *name);

public:
  std::string root;
  std::string saved_cwd;
  line_map_set *maps;
  cpp_instance *pfile;
  std::vector<recorded_message> diagnostics;
  // "file:line" of each file change the client heard of ("-" for none).
  strings file_changes;
  // Each include: "#include "name"" or with <name>, and its comments.
  strings includes;
  strings idents;
  strings pragmas;

private:
  std::vector<search_dir *> owned_dirs;
  std::vector<char *> owned_names;
  // Names define_for_test defines once the main file is open.
  strings pending_defines;
};

#endif
