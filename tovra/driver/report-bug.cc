// The -freport-bug follow-up of a compiler proper that ended with an
// internal error: the command is run again up to three times, and when the
// failure repeats identically a preprocessed test case is stored in a
// uniquely named file of the temporary directory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tovra/diagnostic.h"
#include "tovra/tovra.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/pex.h"
#include "utility/temp-file.h"

// Compares two files byte for byte. It gives true only when both files open, have the same size
// and every chunk matches. A file that is missing or unreadable gives false, so a run whose output
// went missing never counts as identical.
bool
same_file_contents (const char *a, const char *b)
{
  int fa = open (a, O_RDONLY);
  int fb = open (b, O_RDONLY);
  bool same = false;
  // One allocation holds both chunks. File A is read into the first 4096 bytes and file B into the
  // second half, then memcmp compares the two halves.
  char *buffer = (char *) malloc_or_die (8192);
  struct stat sa, sb;
  if (fa >= 0 && fb >= 0 && fstat (fa, &sa) == 0 && fstat (fb, &sb) == 0
      && sa.st_size == sb.st_size)
    {
      same = true;
      off_t left = sa.st_size;
      while (left > 0 && same)
        {
          // A 10000-byte file is read in chunks of 4096, 4096 and 1808 bytes. A read shorter than
          // its chunk makes the files count as different.
          size_t chunk = left > 4096 ? 4096 : (size_t) left;
          if (read (fa, buffer, chunk) != (ssize_t) chunk
              || read (fb, buffer + 4096, chunk) != (ssize_t) chunk
              || memcmp (buffer, buffer + 4096, chunk) != 0)
            same = false;
          left -= chunk;
        }
    }
  if (fa >= 0)
    close (fa);
  if (fb >= 0)
    close (fb);
  free (buffer);
  return same;
}

// Closes F, the report file NAME; false, with an error naming the file,
// when some of what was written to it was lost (a full disk).
static bool
close_report_file (FILE *f, const char *name)
{
  // stream_close_checked gives the error number of a lost write or a failed close. It is copied
  // into errno so that %m in the message names it.
  int err = stream_close_checked (f);
  if (err)
    {
      errno = err;
      error_at_current ("cannot write %qs: %m", name);
    }
  return !err;
}

// Runs ARGV once, sending standard output to OUT_NAME and standard error to ERR_NAME, appending to
// them when APPEND is set. With WRITE_CONFIGURATION the configuration is first added to ERR_NAME.
// It gives 2 for exit status 4, and 1 for exit status 0 or death by a signal. It gives 0 for any
// other ending, or when no status was obtained.
int
run_repro_attempt (char **argv, const char *out_name, const char *err_name,
                   bool write_configuration, bool append)
{
  if (write_configuration)
    {
      FILE *f = fopen (err_name, "a");
      if (f)
        {
          // errno is cleared so that the %m of close_report_file does not report an older error.
          errno = 0;
          print_configuration (f);
          fputc ('\n', f);
          close_report_file (f, err_name);
        }
    }
  pex_pipeline *pex = pex_create (PEX_PIPE_STAGES, argv[0], nullptr);
  int flags = PEX_FINAL_STAGE | PEX_PATH_SEARCH
              | (append ? PEX_OUTPUT_APPEND | PEX_ERROR_APPEND : 0);
  int err = 0;
  const char *msg
    = pex_run_stage (pex, flags, argv[0], argv, out_name, err_name, &err);
  // A non-null message means the child could not be started, which ends the run. The system error
  // is added when pex_run_stage gave one.
  if (msg)
    {
      if (err)
        {
          errno = err;
          fatal_error (current_input_location, "cannot execute %qs: %s: %m",
                       argv[0], msg);
        }
      fatal_error (current_input_location, "cannot execute %qs: %s", argv[0],
                   msg);
    }
  int status = 0;
  int result = 0;
  if (pex_get_status (pex, 1, &status))
    {
      if (WIFEXITED (status) && WEXITSTATUS (status) == 4)
        result = 2;
      else if ((WIFEXITED (status) && WEXITSTATUS (status) == 0)
               || WIFSIGNALED (status))
        result = 1;
    }
  pex_destroy (pex);
  return result;
}

// Rewrites OUT_NAME with the lines of ERR_NAME commented out, then the
// command line.
static bool
write_test_case_header (const char *out_name, const char *err_name,
                        char *const *argv)
{
  // A line longer than 255 bytes arrives from fgets in pieces; at_start puts "// " only before the
  // first piece of each line.
  FILE *out = fopen (out_name, "wb");
  FILE *err = fopen (err_name, "rb");
  errno = 0;
  if (out && err)
    {
      char line[256];
      bool at_start = true;
      while (fgets (line, sizeof line, err))
        {
          if (at_start)
            fputs ("// ", out);
          fputs (line, out);
          at_start = strchr (line, '\n') != nullptr;
        }
    }
  if (err)
    fclose (err);
  // The header file is closed and reopened in append mode before the command line is added after
  // the commented error text.
  if (out && !close_report_file (out, out_name))
    return false;
  out = fopen (out_name, "a");
  if (!out)
    return false;
  errno = 0;
  fputs ("\n//", out);
  for (char *const *a = argv; *a; a++)
    fprintf (out, " %s", *a);
  fputs ("\n\n", out);
  return close_report_file (out, out_name);
}

// Gives up without a message unless all of these hold: the input is a named file, the command has
// exactly one -o and has -quiet, and it has neither -E nor -ftime-report. Otherwise the command
// runs three times. The test case is written into the third output file only when every run gives
// 2 and the first two runs wrote identical outputs and identical error texts.
void
reproduce_internal_error (const char *const *command)
{
  if (!input_file_name || strcmp (input_file_name, "-") == 0 || !command
      || !command[0])
    return;
  int count = 0, outputs = 0;
  bool quiet = false;
  for (const char *const *a = command; *a; a++, count++)
    {
      if (strcmp (*a, "-E") == 0 || strcmp (*a, "-ftime-report") == 0)
        return;
      if (strncmp (*a, "-o", 2) == 0)
        outputs++;
      if (strcmp (*a, "-quiet") == 0)
        quiet = true;
    }
  if (outputs != 1 || !quiet)
    return;

  // The command with its output sent to standard output and two options
  // that make the runs comparable; room for "-E" and the null.
  char **argv = (char **) calloc_or_die (count + 5, sizeof (char *));
  // Example: {praxc, -quiet, -ofoo.s, x.c} (count 4) becomes {praxc, -quiet, -o-, x.c,
  // -frandom-seed=0, -fdump-noaddr}, with n 6. A separate "-o foo.s" becomes "-o -" and foo.s is
  // skipped. So n never passes count+3, and the later -E and its null fit in the count+5 slots.
  int n = 0;
  for (int i = 0; i < count; i++)
    {
      const char *a = command[i];
      if (strncmp (a, "-o", 2) == 0 && a[2])
        argv[n++] = const_cast<char *> ("-o-");
      else if (strcmp (a, "-o") == 0)
        {
          argv[n++] = const_cast<char *> ("-o");
          argv[n++] = const_cast<char *> ("-");
          if (i + 1 < count)
            i++;
        }
      else
        argv[n++] = const_cast<char *> (a);
    }
  argv[n++] = const_cast<char *> ("-frandom-seed=0");
  argv[n++] = const_cast<char *> ("-fdump-noaddr");
  argv[n] = nullptr;

  char *names[6] = {};
  int attempt = 0;
  bool reproduced = true;
  // Attempt K writes names[2K] and names[2K+1]. Only the third attempt adds the configuration and
  // appends. Any attempt that does not give 2 ends the loop, and the later names stay null.
  for (; attempt < 3; attempt++)
    {
      names[2 * attempt] = create_temp_file (".out");
      names[2 * attempt + 1] = create_temp_file (".err");
      if (run_repro_attempt (argv, names[2 * attempt], names[2 * attempt + 1],
                             attempt == 2, attempt == 2)
          != 2)
        {
          reproduced = false;
          break;
        }
    }
  bool kept = false;
  // Only the first two attempts are compared. The third attempt's files become the report: its
  // .out file is rewritten by write_test_case_header from its .err text.
  if (reproduced && same_file_contents (names[0], names[2])
      && same_file_contents (names[1], names[3]))
    {
      if (write_test_case_header (names[4], names[5], argv))
        {
          // "-E" goes right after "-fdump-noaddr", the last argument.
          argv[n++] = const_cast<char *> ("-E");
          argv[n] = nullptr;
          // The -E run appends the preprocessed source after the header. Its result must be 1
          // (exit 0 or a signal) for the file to be kept.
          if (run_repro_attempt (argv, names[4], names[5], false, true) == 1)
            {
              fprintf (stderr,
                       "Preprocessed source stored into %s file,"
                       " please attach this to your bugreport.\n",
                       names[4]);
              kept = true;
            }
        }
    }
  else
    fprintf (stderr, "The bug is not reproducible, so it is likely a "
                     "hardware or OS problem.\n");
  for (int i = 0; i < 6; i++)
    if (names[i])
      {
        // Every temporary file is removed except a kept report, names[4]. Each name is freed
        // either way.
        if (!(kept && i == 4))
          unlink (names[i]);
        free (names[i]);
      }
  free (argv);
}
