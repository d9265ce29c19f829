// Stand-ins for the entry points of the parts of the preprocessor library
// not written yet (directives, pragmas and traditional mode).  Each part
// deletes its stand-ins here when it lands.
//
// A stand-in does only what is true without its part: with no directives
// there is nothing to register, with no macros nothing is unused, with no
// files there is no table to free.  Anything else reports an internal error
// through the client's diagnostic hook and gives the failure result.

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

// ---- Pragmas ----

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

// ---- Include directives ----

char *
read_angle_header_operand (cpp_instance *instance)
{
  report_missing_part (instance, "a header name made of tokens");
  return nullptr;
}

// ---- Traditional mode ----

macro_record *
create_traditional_definition (cpp_instance *instance)
{
  report_missing_part (instance, "traditional macro definition");
  return nullptr;
}

// Without traditional definitions no record has replacement text.
size_t
traditional_text_length (const macro_record *)
{
  return 0;
}

unsigned char *
copy_traditional_text (const macro_record *, unsigned char *dest)
{
  return dest;
}

bool
traditional_expansions_differ (const macro_record *, const macro_record *)
{
  return false;
}

bool
read_logical_line (cpp_instance *instance)
{
  report_missing_part (instance, "traditional preprocessing");
  return false;
}
