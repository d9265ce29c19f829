// Pragmas inside the preprocessor library: the registry's lookup and
// insertion, the string operand of _Pragma and of the macro-saving
// pragmas, and the restoring of a definition saved by push_macro.
#ifndef LIBPREVEX_PRAGMAS_H
#define LIBPREVEX_PRAGMAS_H

#include "directives.h"
#include "pragma-registry.h"

// Adds an entry for [SPACE] NAME (SPACE null for the top level) and
// returns it with every flag clear; null, after an internal error, when
// the registration conflicts with an earlier one.  EXPAND_NAME asks for
// the name after SPACE to be macro-expanded.
pragma_registration *add_pragma_registration (cpp_instance *instance,
                                              const char *space,
                                              const char *name,
                                              bool expand_name);

// Reads '(' string ')' with macro expansion; the string token, or null
// when the operand is not of that shape.
const lexed_token *read_pragma_string (cpp_instance *instance);

// Puts back the definition SAVED recorded (the record itself is left to
// the caller).
void cpp_pop_definition (cpp_instance *instance, pushed_macro *saved);

// The entry of a name in the instance's own pool of other strings: a
// poisoned name records where it was poisoned.
struct extra_string_entry : string_pool_entry
{
  location_t location;
};

#endif
