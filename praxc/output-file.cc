// Output files written whole or not at all (utility/whole-file.h), with
// the errors that say which file could not be written.

#include "praxc/praxc.h"

#include <cerrno>
#include <string>

#include "tovra/diagnostic.h"
#include "utility/whole-file.h"

output_file *
output_file_open (const char *name)
{
  whole_file *file = whole_file_open (name);
  if (!file)
    error_at_loc (UNKNOWN_LOCATION, "cannot open %qs for writing: %s", name,
                  describe_errno (errno));
  return file;
}

FILE *
output_file_stream (output_file *file)
{
  return whole_file_stream (file);
}

bool
output_file_written (output_file *file)
{
  return whole_file_error (file) == 0;
}

bool
output_file_written_at_close (output_file *file)
{
  return whole_file_written_at_close (file);
}

bool
output_file_close (output_file *file, bool keep)
{
  std::string name = whole_file_name (file);
  int err = whole_file_close (file, keep);
  if (err)
    error_at_loc (UNKNOWN_LOCATION, "cannot write %qs: %s", name.c_str (),
                  describe_errno (err));
  return !err;
}
