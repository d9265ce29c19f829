// Files written whole or not at all: the text goes to a temporary file in
// the directory of the file it is meant for, which replaces that file only
// when everything was written.  A failed write (a full disk, a file-size
// limit) so leaves the old file as it was, and no temporary behind.  The
// temporary is named after the file, "." NAME ".XXXXXX", with NAME cut
// short when the name would otherwise be too long for the directory.  A
// name that is not a regular file (/dev/null, a FIFO, a device), or a
// symbolic link to one, is written in place.  So is a regular file the
// process may write in a directory where it may not create a temporary:
// its text is gathered in a file of the temporary directory that has no
// name (nothing is left of it however the process ends) and copied over
// the file's when it is kept, so that the old text is lost only when that
// last copy fails; a signal named below that comes during the copy waits
// until it is done.  Where a symbolic link leads is worked out once, when
// the file is opened.
// Temporary files still open when the process ends (through exit, or a
// signal that ends it and that the process does not ignore; the faults
// of its own code, such as SIGSEGV, are left out) are removed.
#ifndef UTILITY_WHOLE_FILE_H
#define UTILITY_WHOLE_FILE_H

#include <cstdio>

struct whole_file;

// Opens NAME for writing; null with errno set when nothing could be
// created.
whole_file *whole_file_open (const char *name);
FILE *whole_file_stream (whole_file *file);
// The name FILE was opened with.
const char *whole_file_name (whole_file *file);
// 0 while everything written to the stream so far got there (what it
// holds is flushed first), else the reason (an errno value) why some of it
// did not; the first reason is kept for whole_file_close.
int whole_file_error (whole_file *file);
// Whether FILE is written over its file in place when it is closed (see
// above), rather than through a temporary written as the text comes: a
// failure to write it shows only then.
bool whole_file_written_at_close (whole_file *file);
// Closes FILE and frees it.  With KEEP and everything written, the text
// replaces the named file; otherwise the temporary file is removed.  The
// result is 0, or the reason (an errno value) why the text was not
// written or could not replace the file.
int whole_file_close (whole_file *file, bool keep);

#endif
