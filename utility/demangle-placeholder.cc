// Placeholder used until the demangler is built: nothing demangles.
#include "utility/demangle.h"

char *demangle_symbol(const char *, int) { return nullptr; }
int demangle_symbol_to_callback(const char *, int, demangle_sink, void *) { return 0; }
