// The C++ symbol demangler (Itanium C++ ABI names): a pure function of its
// input and option bits that returns readable text or null.
#ifndef UTILITY_DEMANGLE_H
#define UTILITY_DEMANGLE_H

#include <cstddef>

enum {
  DM_PARAMS = 0x1,
  DM_QUALIFIERS = 0x2,
  DM_JAVA = 0x4,
  DM_VERBOSE = 0x8,
  DM_TYPES = 0x10,
  DM_RET_POSTFIX = 0x20,
  DM_RET_DROP = 0x40,
  DM_V3 = 0x4000,
  DM_NO_RECURSE_LIMIT = 0x40000
};

typedef void (*demangle_sink)(const char *text, size_t len, void *opaque);

char *demangle_symbol(const char *mangled, int options);
int demangle_symbol_to_callback(const char *mangled, int options,
                                demangle_sink sink, void *opaque);

#endif
