// Stand-ins for the entry points of the parts of the preprocessor library
// not written yet (directives, pragmas, source files, macros and the macro
// expander).  Each part deletes its stand-ins here when it lands.
//
// A stand-in does only what is true without its part: with no directives
// there is nothing to register, with no macros nothing is unused, with no
// files there is no table to free.  Anything else reports an internal error
// through the client's diagnostic hook and gives the failure result.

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

// Without directives a line starting with '#' is ordinary text: the '#'
// and the rest of the line come back as tokens.
int
cpp_dispatch_directive (cpp_instance *, int)
{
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

// ---- Assertions ----

// Without #assert the predicate and its answer cannot even be read.
bool
evaluate_assertion (cpp_instance *instance, unsigned *value)
{
  report_missing_part (instance, "assertion");
  *value = 0;
  return true;
}
