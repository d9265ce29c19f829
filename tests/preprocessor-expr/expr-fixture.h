// A preprocessor instance that evaluates #if expressions and classifies
// numbers given as strings: each text is pushed as the line "#if TEXT",
// read in directive mode as the #if directive would, and the diagnostics
// are recorded with their level, reason and place.
#ifndef TESTS_PREPROCESSOR_EXPR_EXPR_FIXTURE_H
#define TESTS_PREPROCESSOR_EXPR_EXPR_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "libprevex/expr.h"

struct expr_message
{
  cpp_diag_level level;
  int reason;
  std::string text; // %< and %> shown as quotes
  int line;
  int column;
};

class expr_fixture
{
public:
  explicit expr_fixture (int language = CPP_LANG_EXT_C17);
  ~expr_fixture ();
  expr_fixture (const expr_fixture &) = delete;
  expr_fixture &operator= (const expr_fixture &) = delete;

  cpp_settings &
  settings ()
  {
    return pfile->settings;
  }

  // Evaluates TEXT as the expression of an #if (IS_IF) or an #elif; the
  // diagnostics of the evaluation replace the recorded ones.
  bool evaluate (const std::string &text, bool is_if = true);

  // Lexes TEXT, which must be one number, and classifies it; SUFFIX
  // receives a user-defined suffix.  With VALUE the number is also
  // interpreted as an integer.
  unsigned classify (const std::string &text, std::string *suffix = nullptr,
                     expr_value *value = nullptr);

  // Defines NAME as an empty object-like macro.
  void define (const char *name);

  // "LEVEL: TEXT" for every message.
  std::vector<std::string> messages () const;

  cpp_instance *pfile;
  line_map_set *maps;
  std::vector<expr_message> diagnostics;

private:
  // Pushes "#if TEXT" and reads the "#" and "if" in directive mode.
  void begin_line (const std::string &text);
  // Discards the rest of the line and pops its buffer.
  void end_line ();

  std::vector<std::unique_ptr<std::vector<unsigned char>>> texts_;
  bool settings_checked_ = false;
};

// The level names used by messages ().
const char *level_name (cpp_diag_level level);

// Runs the shell COMMAND and appends its standard output to *OUT; false
// when it cannot run or fails.
bool run_command (const std::string &command, std::string *out);
bool have_program (const char *probe);
// The lines of TEXT split at tabs.
std::vector<std::vector<std::string>> tab_lines (const std::string &text);
// The Python evaluator of the tests.
std::string evaluator_script ();

#endif
