// The C++ ABI's demangling entry point, __cxa_demangle, answered by the
// suite's demangler.  The build gives this object to every program it
// links statically, ahead of the C++ runtime's libraries, so that the
// runtime's own callers (the message of the default terminate handler
// about an uncaught exception) demangle through it and the program holds
// no demangler but the suite's.  Tests that stand in for the runtime link
// it as well.
//
// The interface: MANGLED is a mangled name ("_Z...") or, failing that, a
// type's mangling ("i" is int).  BUFFER, when not null, is a block from
// malloc of *LENGTH bytes: the text is written there when it fits;
// otherwise BUFFER is freed and the text comes in a new block from malloc,
// whose size is stored in *LENGTH (when LENGTH is not null).  The result
// is the text, or null; *STATUS (when STATUS is not null) says why: 0 the
// text, -1 memory ran out, -2 MANGLED is not a valid mangling, -3 the
// arguments are wrong (no MANGLED, or a BUFFER without LENGTH).  On a null
// result BUFFER is untouched and still the caller's.
#include <cstdlib>
#include <cstring>

#include "utility/demangle.h"

extern "C" char *
__cxa_demangle (const char *mangled, char *buffer, size_t *length, int *status)
{
  int ignored;
  if (!status)
    status = &ignored;
  if (!mangled || (buffer && !length))
    {
      *status = -3;
      return nullptr;
    }
  char *text = demangle_symbol_status (mangled, DM_PARAMS | DM_TYPES, status);
  if (!text)
    return nullptr;
  size_t size = strlen (text) + 1;
  if (buffer && size <= *length)
    {
      memcpy (buffer, text, size);
      free (text);
      return buffer;
    }
  free (buffer);
  if (length)
    *length = size;
  return text;
}
