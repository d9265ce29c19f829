// The hook through which the source-file cache reads a file in a named
// character set: the locations library holds the pointer, the
// preprocessor library installs its converted-source reader there.
#ifndef LIBPREVEX_CONVERTED_SOURCE_H
#define LIBPREVEX_CONVERTED_SOURCE_H

#include <cstddef>

// A whole file converted to UTF-8: DATA holds LEN bytes inside the block
// TO_FREE, which the receiver frees.  All three are 0 when the file could
// not be read.
struct converted_source
{
  char *to_free;
  const char *data;
  size_t len;
};

// Reads PATH converted from CHARSET to UTF-8.  Null until a program
// installs the reader; while it is, files with a charset read as
// unreadable.
extern converted_source (*converted_source_reader) (const char *path,
                                                    const char *charset);

#endif
