// The texts the driver prints and exits with: the usage text of --help,
// the version banner and the configuration report of -v; and the checks
// that what it printed reached its standard output and standard error.
#include <cstdio>
#include <cstring>

#include "tovra-config.h"
#include "tovra/diagnostic.h"
#include "tovra/tovra.h"
#include "utility/diagnostic-notice.h"
#include "utility/file-names.h"

namespace
{

// One row of the --help text: an option and its description.
struct help_row
{
  const char *option;
  const char *description; // lines separated by '\n'; null: no line
};

// One entry: two blanks, the option, blanks up to column 27 (at least one),
// then the description; further description lines start at column 27.
void
print_help_row (const help_row &row)
{
  size_t length = strlen (row.option);
  printf ("  %s", row.option);
  if (!row.description)
    {
      putchar ('\n');
      return;
    }
  // Two blanks plus an option of up to 24 bytes, padded to 25, put the description at column 27;
  // e.g. "-v" (2 bytes) gets 23 blanks. Longer options get a single blank.
  if (length >= 25)
    putchar (' ');
  else
    printf ("%*s", (int) (25 - length), "");
  for (const char *p = row.description; *p; p++)
    {
      putchar (*p);
      // Continuation lines are indented by 27 blanks so they line up under the first line.
      if (*p == '\n')
        printf ("%27s", "");
    }
  putchar ('\n');
}

// These rows are printed before the line that describes --help={...}, so their last row has no
// description.
const help_row rows_before_use[] = {
  {"-pass-exit-codes", "Exit with highest error code from a phase."},
  {"--help", "Display this information."},
  {"--target-help", "Display target specific command line options "
                    "(including assembler and linker options)."},
  {"--help={common|optimizers|params|target|warnings|[^]{joined|separate|"
   "undocumented}}[,...].",
   nullptr},
};

// These rows follow the hint; a "\n" inside a description starts an indented continuation line.
const help_row rows_after_use[] = {
  {"--version", "Display compiler version information."},
  {"-dumpspecs", "Display all of the built in spec strings."},
  {"-dumpversion", "Display the version of the compiler."},
  {"-dumpmachine", "Display the compiler's target processor."},
  {"-foffload=<targets>", "Specify offloading targets."},
  {"-print-search-dirs",
   "Display the directories in the compiler's search path."},
  {"-print-libtovra-file-name",
   "Display the name of the compiler's companion library."},
  {"-print-file-name=<lib>", "Display the full path to library <lib>."},
  {"-print-prog-name=<prog>",
   "Display the full path to compiler component <prog>."},
  {"-print-multiarch", "Display the target's normalized ORMEL triplet, "
                       "used as\na component in the library path."},
  {"-print-multi-directory",
   "Display the root directory for versions of libtovra."},
  {"-print-multi-lib", "Display the mapping between command line options "
                       "and\nmultiple library search directories."},
  {"-print-multi-os-directory", "Display the relative path to OS libraries."},
  {"-print-sysroot", "Display the target libraries directory."},
  {"-print-sysroot-headers-suffix",
   "Display the sysroot suffix used to find headers."},
  {"-Wa,<options>", "Pass comma-separated <options> on to the assembler."},
  {"-Wp,<options>", "Pass comma-separated <options> on to the preprocessor."},
  {"-Wl,<options>", "Pass comma-separated <options> on to the linker."},
  {"-Xassembler <arg>", "Pass <arg> on to the assembler."},
  {"-Xpreprocessor <arg>", "Pass <arg> on to the preprocessor."},
  {"-Xlinker <arg>", "Pass <arg> on to the linker."},
  {"-save-temps", "Do not delete intermediate files."},
  {"-save-temps=<arg>", "Do not delete intermediate files."},
  {"-no-canonical-prefixes", "Do not canonicalize paths when building "
                             "relative\nprefixes to other tovra "
                             "components."},
  {"-pipe", "Use pipes rather than intermediate files."},
  {"-time", "Time the execution of each subprocess."},
  {"-specs=<file>", "Override built-in specs with the contents of <file>."},
  {"-std=<standard>", "Assume that the input sources are for <standard>."},
  {"--sysroot=<directory>", "Use <directory> as the root directory for "
                            "headers\nand libraries."},
  {"-B <directory>", "Add <directory> to the compiler's search paths."},
  {"-v", "Display the programs invoked by the compiler."},
  {"-###", "Like -v but options quoted and commands not executed."},
  {"-E", "Preprocess only; do not compile, assemble or link."},
  {"-S", "Compile only; do not assemble or link."},
  {"-c", "Compile and assemble, but do not link."},
  {"-o <file>", "Place the output into <file>."},
  {"-pie", "Create a dynamically linked position independent\n"
           "executable."},
  {"-shared", "Create a shared library."},
  {"-x <language>", "Specify the language of the following input files.\n"
                    "Permissible languages include: c c++ assembler none\n"
                    "'none' means revert to the default behavior of\n"
                    "guessing the language based on the file's extension."},
};

} // namespace

void
display_help ()
{
  printf ("Usage: %s [options] file...\n", program_basename);
  printf ("Options:\n");
  for (const help_row &row : rows_before_use)
    print_help_row (row);
  // This is the description of the last row of rows_before_use, printed on its own line at column
  // 27.
  printf ("%27sDisplay specific types of command line options.\n", "");
  // The hint about -v is left out when -v was given.
  if (!verbose_flag)
    printf ("  (Use '-v --help' to display command line options of "
            "sub-processes).\n");
  for (const help_row &row : rows_after_use)
    print_help_row (row);
  printf ("\nOptions starting with -g, -f, -m, -O, -W, or --param are "
          "automatically\n passed on to the various sub-processes invoked "
          "by %s.  In order to pass\n other options on to these processes "
          "the -W<letter> options must be used.\n",
          program_basename);
}

void
print_configuration (FILE *stream)
{
  write_notice (stream, "Target: %s\n", TOVRA_TARGET);
  write_notice (stream, "Configured with: %s\n", TOVRA_CONFIGURE_COMMAND);
  write_notice (stream, "Thread model: %s\n", "posix");
  write_notice (stream, "Supported LTO compression algorithms: zlib");
  write_notice (stream, "\n");
  // The short banner is used only when version_spec equals the first blank-separated word of the
  // full version text; otherwise the banner names both the driver version and the executed
  // version.
  const char *full = TOVRA_VERSION_FULL;
  size_t first_word = strcspn (full, " ");
  if (strlen (version_spec) == first_word
      && strncmp (version_spec, full, first_word) == 0)
    write_notice (stream, "tovra version %s %s\n", full, TOVRA_PKGVERSION " ");
  else
    write_notice (stream,
                  "tovra driver version %s %sexecuting tovra "
                  "version %s\n",
                  full, TOVRA_PKGVERSION " ", version_spec);
}

bool
standard_output_written ()
{
  // An error is reported only for standard output; a failed standard error only makes
  // status_after_printing return 1.
  if (!stream_write_failed (stdout))
    return true;
  error_at_current ("cannot write the standard output");
  return false;
}

int
status_after_printing ()
{
  // Standard output is checked first, so its error is issued before the status is chosen; the
  // status is 0 only when neither stream failed.
  bool written = standard_output_written ();
  return written && !stream_write_failed (stderr) ? 0 : 1;
}
