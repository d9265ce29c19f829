// A preprocessor instance for the macro tests: texts preprocessed from
// strings or from files of a temporary tree, with the #define, #undef and
// #include lines handled by the fixture itself (as the directive code would
// call the macro and file layers), output printed with the spacing of a -E
// printer, and every diagnostic recorded with the places it points at.
#ifndef TESTS_PREPROCESSOR_MACROS_MACRO_FIXTURE_H
#define TESTS_PREPROCESSOR_MACROS_MACRO_FIXTURE_H

#include <string>
#include <vector>

#include "libprevex/macro.h"

// A location as "LINE:COLUMN" (the spelling point and the expansion point
// of a virtual location differ).
struct recorded_diagnostic
{
  cpp_diag_level level;
  int reason;
  std::string text;
  location_t location;
  std::string spelled;  // where the spelling point lies
  std::string expanded; // where the expansion point lies
};

// One expanded token with the places of its location.
struct expanded_token
{
  std::string spelling;
  bool virtual_location;
  std::string spelled;
  std::string expanded;
};

class macro_fixture
{
public:
  // With STRING_INPUT the line maps start in "test.c" and texts are pushed
  // as buffers; without it files are written to a temporary tree and read
  // as the main file.
  explicit macro_fixture (int language = CPP_LANG_EXT_C17,
                          bool string_input = true);
  ~macro_fixture ();
  macro_fixture (const macro_fixture &) = delete;
  macro_fixture &operator= (const macro_fixture &) = delete;

  cpp_settings &
  settings ()
  {
    return pfile->settings;
  }

  // Runs TEXT (what follows "#define ") as a #define line would; true when
  // the definition was installed.
  bool define (const std::string &text);
  // The textual form of NAME's definition, "" when it is no user macro.
  std::string definition (const std::string &name);
  ident_node *node (const std::string &name);

  // Preprocesses TEXT: one output line per source line that produced
  // tokens, spaced as a -E printer spaces them.
  std::string run (const std::string &text);
  // Reads TEXT as the rest of a directive line, macro-expanded; the tokens
  // are printed with one blank between each.
  std::string run_directive (const std::string &text);
  // The spellings of the tokens of TEXT, lexed without expansion.
  std::vector<std::string> raw_tokens (const std::string &text);
  // The expanded tokens of TEXT (padding left out) with their places.
  std::vector<expanded_token> expand (const std::string &text);

  // Files: REL is written below the tree (made on first use).
  std::string write (const std::string &rel, const std::string &content);
  // Reads REL as the main file (the tree, then INCLUDE_DIRS below it, are
  // the include directories); false when it is not found.
  bool read_main (const std::string &rel);
  // The same, then preprocesses it.  Lines "#if ..." print their rest as
  // a conditional directive would read it.
  std::string run_file (const std::string &rel);
  std::vector<std::string> include_dirs;

  // Each message as "LEVEL: TEXT".
  std::vector<std::string> messages () const;
  std::string place (location_t location, linemap_resolve_kind kind) const;

  cpp_instance *pfile;
  line_map_set *maps;
  std::vector<recorded_diagnostic> diagnostics;
  std::string root;

  // Set by the line-change hook: the next token starts an output line.
  bool new_line = false;

private:
  void push (const std::string &text);
  std::string print_tokens (bool directive);
  // Handles the directive line whose '#' was just read (#define, #undef,
  // #include and #if as above); the text of others is printed.
  void directive (const lexed_token *hash, std::string &out);

  std::vector<std::vector<unsigned char> *> texts_;
  struct include_chain_builder *chains_ = nullptr;
};

#endif
