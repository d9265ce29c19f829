// Output files written whole or not at all (utility/whole-file.h), with
// the errors that say which file could not be written.

#include "praxc/praxc.h"

#include <cerrno>
#include <cstdlib>

#include "tovra/diagnostic.h"
#include "utility/checked-alloc.h"
#include "utility/whole-file.h"

struct output_file
{
  char *name;
  whole_file *file;
};

output_file *
output_file_open (const char *name)
{
  whole_file *whole = whole_file_open (name);
  if (!whole)
    {
      error_at_loc (UNKNOWN_LOCATION, "cannot open %qs for writing: %s", name,
                    describe_errno (errno));
      return nullptr;
    }
  output_file *file = (output_file *) calloc_or_die (1, sizeof (output_file));
  file->name = strdup_or_die (name);
  file->file = whole;
  return file;
}

FILE *
output_file_stream (output_file *file)
{
  return whole_file_stream (file->file);
}

bool
output_file_written (output_file *file)
{
  return whole_file_error (file->file) == 0;
}

bool
output_file_close (output_file *file, bool keep)
{
  int err = whole_file_close (file->file, keep);
  if (err)
    error_at_loc (UNKNOWN_LOCATION, "cannot write %qs: %s", file->name,
                  describe_errno (err));
  free (file->name);
  free (file);
  return !err;
}
