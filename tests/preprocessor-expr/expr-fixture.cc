// The fixture of the number and expression tests.

#include "expr-fixture.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/support/line-maps.h"
#include "utility/checked-alloc.h"

namespace
{

// The fixture that record appends to. Each constructor points it at the new fixture, and a
// destructor clears it only if it still points there. So among several live fixtures the newest
// one collects the messages, and after it is destroyed none does until another is built.
expr_fixture *current;

// The diagnostic hook stores each message's level, reason, formatted text and the line and column
// of its first location, and returns true on every path.
bool
record (cpp_instance *, cpp_diag_level level, cpp_warn_reason reason,
        rich_location *richloc, const char *msgid, va_list *ap)
{
  // With no live fixture the message is dropped, but it is still reported as handled.
  if (current == nullptr)
    return true;
  // The diagnostics engine's quoting directives, shown as quotes.
  std::string format;
  // Each "%<" or "%>" pair becomes one quote, and the extra p++ skips the '<' or '>'. For example,
  // "missing %<)%> in expression" becomes "missing ')' in expression".
  for (const char *p = msgid; *p; p++)
    if (p[0] == '%' && (p[1] == '<' || p[1] == '>'))
      {
        format += '\'';
        p++;
      }
    else
      format += *p;
  // vsnprintf keeps at most 2047 characters plus the terminator, so a longer message is cut short.
  char text[2048];
  // Formatting from a copy leaves the caller's list *ap where it was.
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, format.c_str (), copy);
  va_end (copy);

  expr_message m = {level, (int) reason, text, 0, 0};
  if (richloc)
    {
      // Columns count the "#if " that begin_line puts first, so TEXT starts at column 5 and the
      // '/' of "1 / 0" is at column 7.
      expanded_location where = richloc->expanded_location_at (0);
      m.line = where.line;
      m.column = where.column;
    }
  current->diagnostics.push_back (m);
  return true;
}

} // namespace

// The level's value indexes the table, so the entries must stay in cpp_diag_level's order and
// LEVEL must be one of the seven.
const char *
level_name (cpp_diag_level level)
{
  static const char *const names[]
    = {"warning", "warning-syshdr", "pedwarn", "error", "ice", "note", "fatal"};
  return names[level];
}

expr_fixture::expr_fixture (int language)
{
  maps = (line_map_set *) calloc_or_die (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  maps->default_range_bits = 5;
  linemap_add (maps, LC_ENTER, 0, "test.c", 1);
  linemap_line_start (maps, 1, 80);
  pfile = cpp_create_instance (language, nullptr, maps, nullptr);
  pfile->hooks.diagnostic = record;
  cpp_setup_converters (pfile);
  current = this;
}

expr_fixture::~expr_fixture ()
{
  cpp_destroy_instance (pfile);
  free_line_maps (maps);
  if (current == this)
    current = nullptr;
}

void
expr_fixture::begin_line (const std::string &text)
{
  // The settings are complete when the first line is read.
  if (!settings_checked_)
    {
      // This runs once per fixture, so settings must be changed before the first evaluate,
      // classify or define call.
      check_settings (pfile);
      settings_checked_ = true;
    }
  std::string line = "#if " + text;
  auto bytes
    = std::make_unique<std::vector<unsigned char>> (line.begin (), line.end ());
  // The bytes hold "#if TEXT", a newline and 16 zero bytes, but the length passed covers only "#if
  // TEXT".
  bytes->push_back ('\n');
  bytes->resize (bytes->size () + 16, 0);
  push_input_buffer (pfile, bytes->data (), line.size (), false);
  // The pushed buffer points into these bytes, so texts_ keeps them alive until end_line pops it.
  // The unique_ptr keeps their address fixed when texts_ grows.
  texts_.push_back (std::move (bytes));
  fetch_next_line (pfile);
  pfile->lex.directive_mode = 1;
  // After '#' and 'if' are read, TEXT's first token is the next one lexed, as after a real #if.
  cpp_lex_one_token (pfile); // #
  cpp_lex_one_token (pfile); // if
}

void
expr_fixture::end_line ()
{
  // This drains whatever the evaluation left of the line. The 100000-token cap ends the loop even
  // if CPP_EOF never comes.
  for (int guard = 0; guard < 100000; guard++)
    if (_cpp_lex_token (pfile)->type == CPP_EOF)
      break;
  pfile->lex.directive_mode = 0;
  // The buffer is popped before texts_ releases the bytes it reads.
  pop_input_buffer (pfile);
  texts_.clear ();
}

bool
expr_fixture::evaluate (const std::string &text, bool is_if)
{
  diagnostics.clear ();
  begin_line (text);
  bool result = evaluate_if_expression (pfile, is_if);
  end_line ();
  return result;
}

unsigned
expr_fixture::classify (const std::string &text, std::string *suffix,
                        expr_value *value)
{
  diagnostics.clear ();
  begin_line (text);
  const lexed_token *token = _cpp_lex_token (pfile);
  unsigned flags = 0;
  if (token->type == CPP_NUMBER)
    {
      const char *start;
      // classify_number sets start to the user-defined suffix inside the spelling, or to null when
      // there is none. For "12_km" the suffix runs from '_' to the token's end.
      flags = classify_number (pfile, token, &start, token->location);
      if (suffix)
        *suffix
          = start ? std::string (start, (size_t) (token->val.str.text
                                                  + token->val.str.len - start))
                  : std::string ();
      if (value)
        *value = interpret_integer (pfile, token, flags);
    }
  else
    diagnostics.push_back (
      {CPP_DIAG_FATAL, 0, "not one number: " + text, 0, 0});
  // Any token after the number, as in "1 2", adds the same fatal-level message; a token that is no
  // number leaves the flags at 0.
  if (_cpp_lex_token (pfile)->type != CPP_EOF)
    diagnostics.push_back (
      {CPP_DIAG_FATAL, 0, "not one number: " + text, 0, 0});
  end_line ();
  return flags;
}

void
expr_fixture::define (const char *name)
{
  if (!settings_checked_)
    {
      check_settings (pfile);
      settings_checked_ = true;
    }
  define_macro_from_text (pfile, name);
}

std::vector<std::string>
expr_fixture::messages () const
{
  std::vector<std::string> out;
  for (const expr_message &m : diagnostics)
    out.push_back (std::string (level_name (m.level)) + ": " + m.text);
  return out;
}

bool
run_command (const std::string &command, std::string *out)
{
  FILE *pipe = popen (command.c_str (), "r");
  if (!pipe)
    return false;
  char buffer[4096];
  size_t n;
  while ((n = fread (buffer, 1, sizeof buffer, pipe)) > 0)
    out->append (buffer, n);
  return pclose (pipe) == 0;
}

bool
have_program (const char *probe)
{
  // Starting a program can be slow (python3 through a version manager's
  // shims); each probe runs once.
  static std::map<std::string, bool> known;
  // PROBE runs through the shell with all output discarded, and counts as present on exit status
  // 0. The answer is cached by the probe's text.
  auto it = known.find (probe);
  if (it == known.end ())
    it = known
           .emplace (
             probe,
             system ((std::string (probe) + " > /dev/null 2>&1").c_str ()) == 0)
           .first;
  return it->second;
}

// For example, "a\tb\n\nc" gives {{"a","b"},{""},{"c"}}, and a final newline adds no empty line.
std::vector<std::vector<std::string>>
tab_lines (const std::string &text)
{
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  while (start < text.size ())
    {
      size_t end = text.find ('\n', start);
      if (end == std::string::npos)
        end = text.size ();
      std::vector<std::string> fields;
      size_t field = start;
      for (;;)
        {
          size_t tab = text.find ('\t', field);
          // A tab past this line's newline belongs to a later line, so the field ends at the
          // newline.
          if (tab == std::string::npos || tab > end)
            tab = end;
          fields.push_back (text.substr (field, tab - field));
          if (tab == end)
            break;
          field = tab + 1;
        }
      lines.push_back (fields);
      start = end + 1;
    }
  return lines;
}

std::string
evaluator_script ()
{
  return std::string (TOVRA_SOURCE_DIR) + "/tests/preprocessor-expr/if_eval.py";
}
