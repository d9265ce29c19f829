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

namespace
{

// The text as the demangler sends it, in a block that grows by doubling.
struct growing_text
{
  char *text;
  size_t used;
  size_t size;
  bool failed;
};

void
append_piece (const char *piece, size_t len, void *opaque)
{
  growing_text *t = static_cast<growing_text *> (opaque);
  if (t->failed)
    return;
  if (t->used + len + 1 > t->size)
    {
      size_t size = t->size ? t->size : 64;
      while (size < t->used + len + 1)
        size *= 2;
      char *grown = static_cast<char *> (realloc (t->text, size));
      if (!grown)
        {
          t->failed = true;
          return;
        }
      t->text = grown;
      t->size = size;
    }
  memcpy (t->text + t->used, piece, len);
  t->used += len;
  t->text[t->used] = '\0';
}

} // namespace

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
  growing_text t = {nullptr, 0, 0, false};
  int done = demangle_symbol_to_callback (mangled, DM_PARAMS | DM_TYPES,
                                          append_piece, &t);
  if (done && !t.failed && !t.text)
    append_piece ("", 0, &t); // nothing printed: the empty text
  if (!done || t.failed)
    {
      free (t.text);
      *status = done ? -1 : -2;
      return nullptr;
    }
  *status = 0;
  if (buffer && t.used < *length)
    {
      memcpy (buffer, t.text, t.used + 1);
      free (t.text);
      return buffer;
    }
  free (buffer);
  if (length)
    *length = t.size;
  return t.text;
}
