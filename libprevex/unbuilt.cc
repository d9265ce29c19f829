// Stand-ins for the entry points of the parts of the preprocessor library
// not written yet (pragmas and traditional mode).  Each part deletes its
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
