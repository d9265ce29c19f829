// Stand-ins for the entry points of the parts of the preprocessor library
// not written yet (the token lexer, directives, source files, macros and
// dependency output).  Each part deletes its stand-ins here when it lands.
//
// A stand-in does only what is true without its part: with no directives
// there is nothing to register, with no macros nothing is unused, with no
// files there is no table to free.  Anything else reports an internal error
// through the client's diagnostic hook and gives the failure result.

#include "internal.h"

namespace
{

void
report_missing_part (cpp_instance *instance, const char *what)
{
  cpp_report (instance, CPP_DIAG_ICE, "%s is not available in this build",
              what);
}

} // namespace

// ---- Token lexer and token fetcher ----

// Without a lexer the only token the input can give is the end of input.
lexed_token *
cpp_lex_one_token (cpp_instance *instance)
{
  lexed_token *token = cpp_scratch_token (instance);
  if (instance->buffers)
    report_missing_part (instance, "the token lexer");
  token->type = CPP_EOF;
  token->flags = 0;
  if (instance->pinned_token_location)
    token->location = instance->pinned_token_location;
  return token;
}

// Pending lookaheads come first; every other token comes from the lexer.
const lexed_token *
_cpp_lex_token (cpp_instance *instance)
{
  if (instance->next_token_slot == instance->current_run->limit)
    {
      instance->current_run = next_token_run (instance->current_run);
      instance->next_token_slot = instance->current_run->base;
    }
  if (instance->lookahead_count)
    {
      instance->lookahead_count--;
      return instance->next_token_slot++;
    }
  return cpp_lex_one_token (instance);
}

// Without the macro expander every token comes straight from the lexer.
const lexed_token *
cpp_next_token (cpp_instance *instance)
{
  return _cpp_lex_token (instance);
}

const lexed_token *
cpp_next_token_with_location (cpp_instance *instance, location_t *location)
{
  const lexed_token *token = cpp_next_token (instance);
  if (location)
    *location = token->location;
  return token;
}

// ---- Directives and pragmas ----

void
register_directive_names (cpp_instance *)
{
}

void
register_default_pragmas (cpp_instance *)
{
}

int
cpp_dispatch_directive (cpp_instance *instance, int)
{
  report_missing_part (instance, "directive handling");
  return 0;
}

void
define_builtin_text (cpp_instance *instance, const char *)
{
  report_missing_part (instance, "macro definition");
}

// ---- Macros ----

int
warn_unused_macro (cpp_instance *, ident_node *)
{
  return 1;
}
