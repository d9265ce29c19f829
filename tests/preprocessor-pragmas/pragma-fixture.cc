// The fixture of the pragma tests.

#include "pragma-fixture.h"

#include "libprevex/internal.h"

#include <cstdlib>

strings
pragmas_test::run (const std::string &text)
{
  write ("main.c", text);
  return read ("main.c");
}

strings
pragmas_test::read (const char *name)
{
  strings out;
  if (!open_main (name))
    return out;
  mark_builtin_macros (pfile);
  // A line of the output holds the tokens of one source line (a macro's
  // tokens count on the line of its use); a deferred pragma has a line of
  // its own.
  std::string line;
  std::string line_place;
  bool after_pragma = false;
  for (int guard = 0; guard < 100000; guard++)
    {
      location_t location;
      const lexed_token *token
        = cpp_next_token_with_location (pfile, &location);
      if (token->type == CPP_EOF)
        break;
      if (token->type == CPP_PADDING)
        continue;
      tokens.push_back (*token);
      std::string w = where (linemap_resolve_location (
        maps, location, RESOLVE_EXPANSION_POINT, nullptr));
      std::string place = w.substr (0, w.rfind (':')) + ":";
      if (line.empty () || place != line_place || after_pragma
          || token->type == CPP_PRAGMA)
        {
          if (!line.empty ())
            out.push_back (line);
          line = line_place = place;
        }
      after_pragma = token->type == CPP_PRAGMA_EOL;
      line += " ";
      if (token->type == CPP_PRAGMA)
        line += "<pragma " + std::to_string (token->val.pragma) + ">";
      else if (token->type == CPP_PRAGMA_EOL)
        line += "<eol>";
      else
        line += cpp_token_text (pfile, token);
    }
  if (!line.empty ())
    out.push_back (line);
  return out;
}
