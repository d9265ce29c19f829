// Pieces shared by the printer and the message formatter: the obstack
// helpers both use on a printer's output buffer.  Not for other clients.
#ifndef TOVRA_PRETTY_PRINT_INTERNAL_H
#define TOVRA_PRETTY_PRINT_INTERNAL_H

#include "tovra/pretty-print.h"

// Shrink the object being grown on OB to its first SIZE bytes.
inline void
pp_obstack_truncate (obstack *ob, size_t size)
{
  ob->next_free = ob->object_base + size;
}

// Append printf-style text to the current obstack of PP, through its
// digit buffer when the text fits there.  No fixed limit on the length.
void pp_append_formatted_scalar (pretty_printer *pp, const char *format, ...)
  __attribute__ ((format (printf, 2, 3)));

// Append the bytes directly to the current obstack, keeping line_length
// (a newline resets it); no prefix and no wrapping.
void pp_append_raw (pretty_printer *pp, const char *text, size_t length);

// Drop the chunk records of formatting that never reached phase 3 (their
// chunks go with the chunk obstack).
void pp_release_chunk_records (output_buffer *buf);

#endif
