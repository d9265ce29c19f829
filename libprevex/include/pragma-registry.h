// The pragma registry of a preprocessor instance as its client sees it:
// pragmas that run a handler inside the library, pragmas deferred to the
// client as PRAGMA ... PRAGMA_EOL token lines, and the saving of the
// registered names across a precompiled-header load.
#ifndef LIBPREVEX_PRAGMA_REGISTRY_H
#define LIBPREVEX_PRAGMA_REGISTRY_H

#include <cstdint>

#include "vexprep.h"

typedef void (*pragma_handler) (cpp_instance *instance);

// One registered pragma or pragma namespace, in instance memory.
struct pragma_registration
{
  pragma_registration *next; // the next entry of the same list
  ident_node *name;
  bool is_namespace;
  bool builtin;
  bool deferred;
  // A namespace: the name after it is macro-expanded.  A pragma: its
  // tokens are.
  bool expand_tokens;
  union
  {
    pragma_registration *space; // a namespace's own list
    uint32_t ident;             // a deferred pragma's client number
    pragma_handler handler;
  } payload;
};

// Registers #pragma [SPACE] NAME to run HANDLER while the line is read;
// with EXPAND the handler reads macro-expanded tokens.  SPACE may be null.
// Conflicts are internal errors reported through the diagnostic hook.
void register_pragma_handler (cpp_instance *instance, const char *space,
                              const char *name, pragma_handler handler,
                              bool expand);
// Registers #pragma [SPACE] NAME as deferred: the line comes back to the
// client as a PRAGMA token holding IDENT, the line's tokens (expanded with
// EXPAND) and a PRAGMA_EOL token.  With EXPAND_NAME the name after SPACE
// is macro-expanded before it is looked up.
void register_deferred_pragma (cpp_instance *instance, const char *space,
                               const char *name, uint32_t ident, bool expand,
                               bool expand_name);

// The names of every registered pragma and namespace as heap strings in a
// heap array, in the registry's order; reload_pragma_names puts them back
// on the entries (after the identifier pool was replaced) and frees them.
char **snapshot_pragma_names (cpp_instance *instance);
void reload_pragma_names (cpp_instance *instance, char **names);

#endif
