// A preprocessor instance that lexes texts given as strings: its own line
// maps with "test.c" entered at line 1, buffers pushed from strings, and a
// diagnostic hook that records each message with its location, ranges and
// labels.
#ifndef TESTS_PREPROCESSOR_LEXER_LEX_FIXTURE_H
#define TESTS_PREPROCESSOR_LEXER_LEX_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "libprevex/lex-internal.h"

// Where a location lies: its line and the columns of its range.
struct place
{
  int line;
  int first;
  int last;
  bool
  operator== (const place &o) const
  {
    return line == o.line && first == o.first && last == o.last;
  }
};

struct recorded_range
{
  place where;
  int show_kind;
  std::string label; // empty without a label
};

struct recorded_message
{
  cpp_diag_level level;
  int reason;
  std::string text;
  place where; // of the primary location (column override applied)
  std::vector<recorded_range> ranges; // every range, the primary first
  bool escaped;                       // the source is to be escaped when quoted
};

struct lexed_token_view
{
  int type;
  std::string spelling; // as written (identifiers verbatim)
  unsigned flags;
  place where;
};

class lex_fixture
{
public:
  explicit lex_fixture (int language = CPP_LANG_EXT_C17);
  ~lex_fixture ();
  lex_fixture (const lex_fixture &) = delete;
  lex_fixture &operator= (const lex_fixture &) = delete;

  cpp_settings &
  settings ()
  {
    return pfile->settings;
  }

  // Pushes TEXT as a new buffer, as the file reader would leave it.
  input_buffer *push (const std::string &text, bool already_clean = false);

  // Fetches the first line of the top buffer, as the lexer does before a
  // directive starts on it.
  void prime ();

  // Lexes with cpp_lex_one_token (or, with FETCH, _cpp_lex_token) up to
  // the end of the input; the end-of-input token is not included.
  std::vector<lexed_token_view> lex_all (bool fetch = false);

  // The tokens as "KIND:spelling", or just the spelling for an operator
  // spelled as its kind.
  std::vector<std::string> kinds (bool fetch = false);

  // "LEVEL: TEXT" for every message.
  std::vector<std::string> messages () const;
  // The messages of one level, texts only.
  std::vector<std::string> texts (cpp_diag_level level) const;

  place where (location_t loc) const;
  lexed_token_view view (const lexed_token *token) const;
  static std::string describe (const lexed_token_view &token);

  cpp_instance *pfile;
  line_map_set *maps;
  std::vector<recorded_message> diagnostics;

private:
  std::vector<std::unique_ptr<std::vector<unsigned char>>> texts_;
};

// The kind name used by the fixture: the spelling of an operator, the
// name of another kind.
std::string kind_name (int type);

#endif
