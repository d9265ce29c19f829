// Stand-ins for the entry points of the parts of the preprocessor library
// not written yet (pragmas, #if expressions, macros and the macro
// expander, traditional mode).  Each part deletes its stand-ins here when it
// lands.
//
// A stand-in does only what is true without its part: with no directives
// there is nothing to register, with no macros nothing is unused, with no
// files there is no table to free.  Anything else reports an internal error
// through the client's diagnostic hook and gives the failure result.

#include "directives.h"
#include "expr.h"
#include "lex-internal.h"

namespace
{

void
report_missing_part (cpp_instance *instance, const char *what)
{
  cpp_report (instance, CPP_DIAG_ICE, "%s is not available in this build",
              what);
}

} // namespace

// ---- Macro expansion ----

// Without the macro expander every token comes straight from the lexer;
// comments kept inside a directive are not part of its operands.
const lexed_token *
cpp_next_token (cpp_instance *instance)
{
  const lexed_token *token = _cpp_lex_token (instance);
  while (token->type == CPP_COMMENT && instance->lex.directive_mode)
    token = _cpp_lex_token (instance);
  return token;
}

const lexed_token *
cpp_next_token_with_location (cpp_instance *instance, location_t *location)
{
  const lexed_token *token = cpp_next_token (instance);
  if (location)
    *location = token->location;
  return token;
}

// Without contexts there is nothing to pop.
void
_cpp_pop_context (cpp_instance *instance)
{
  report_missing_part (instance, "macro expansion");
}

// ---- Pragmas ----

void
register_default_pragmas (cpp_instance *)
{
}

// With no pragma registered every pragma is unknown: the client's hook
// gets the line, its first token given back to be read again.
void
run_pragma_directive (cpp_instance *instance)
{
  instance->lex.expansion_blocked++;
  const lexed_token *token = cpp_next_token (instance);
  if (instance->hooks.on_unknown_pragma)
    {
      _cpp_backup_tokens (instance, 1);
      instance->hooks.on_unknown_pragma (instance, token);
    }
  instance->lex.expansion_blocked--;
}

// ---- Traditional mode ----

// Without the traditional scanner a directive reads its line as tokens;
// the directive's end takes back the blocking raised here.
void
prepare_traditional_directive (cpp_instance *instance)
{
  instance->lex.expansion_blocked++;
}

// Nothing was laid over the buffer.
void
remove_overlay (cpp_instance *)
{
}

// ---- Macros ----

bool
create_macro_definition (cpp_instance *instance, ident_node *, location_t)
{
  report_missing_part (instance, "macro definition");
  return false;
}

void
drop_macro_definition (ident_node *node)
{
  node->node_type = IDENT_VOID;
  node->value.pointer = nullptr;
  node->flags &= ~(IDENT_DISABLED | IDENT_USED);
}

int
warn_unused_macro (cpp_instance *, ident_node *)
{
  return 1;
}

// Without deferred macros every use is known at once.
int
_cpp_notify_macro_use (cpp_instance *, ident_node *node, location_t)
{
  node->flags |= IDENT_USED;
  return 1;
}

// Without macro records there is no definition to mark.
void
mark_macro_used (ident_node *)
{
}

// Without the macro expander no macro is being expanded.
bool
in_system_macro (cpp_instance *)
{
  return false;
}

// Without #define there are no user macros to take arguments.
bool
macro_is_function_like (const ident_node *)
{
  return false;
}

// ---- Pragmas ----

// Without #pragma poison no poisoning place is recorded.
location_t
poisoned_location_of (cpp_instance *, const ident_node *)
{
  return 0;
}
