// Stand-ins for the entry points of the parts of the preprocessor library
// not written yet (pragmas).  Each part deletes its
// stand-ins here when it lands.
//
// A stand-in does only what is true without its part: with no pragmas
// there is nothing to register, with no traditional definitions no record
// has replacement text.  Anything else reports an internal error through
// the client's diagnostic hook and gives the failure result.

#include "directives.h"
#include "lex-internal.h"
#include "macro.h"

namespace
{

void
report_missing_part (cpp_instance *instance, const char *what)
{
  cpp_report (instance, CPP_DIAG_ICE, "%s is not available in this build",
              what);
}

} // namespace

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

// Without #pragma poison no poisoning place is recorded.
location_t
poisoned_location_of (cpp_instance *, const ident_node *)
{
  return 0;
}

// Without the pragma code _Pragma cannot run its pragma.
int
run_pragma_operator (cpp_instance *instance, location_t)
{
  report_missing_part (instance, "the _Pragma operator");
  return 0;
}
