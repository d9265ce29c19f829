// The Fortran language part of quillan: a link gets the Fortran runtime
// library "quillan" (statically with -static-libquillan) and then the maths
// library after the user's inputs, and the runtime library's spec file is
// read before the link.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tovra-config.h"
#include "tovra/diagnostic.h"
#include "tovra/opts.h"
#include "tovra/tovra.h"
#include "utility/checked-alloc.h"

#define FORTRAN_LIBRARY "quillan"
#define MATH_LIBRARY "m"

// The rewritten option list while the hook runs.  CURRENT stays GIVEN for as
// long as the new list is an unchanged prefix of the caller's.
struct fortran_arg_list
{
  decoded_option *given;
  unsigned count;
  decoded_option *current;
  unsigned given_count;
  unsigned capacity;
  const char *library;
};

static fortran_arg_list args;

static bool
same_text (const char *a, const char *b)
{
  return a == b || (a && b && strcmp (a, b) == 0);
}

static bool
same_option (const decoded_option *a, const decoded_option *b)
{
  if (a->code != b->code || !same_text (a->arg, b->arg)
      || !same_text (a->original_text, b->original_text)
      || a->canonical_count != b->canonical_count || a->value != b->value
      || a->errors != b->errors)
    return false;
  for (int i = 0; i < 4; i++)
    if (!same_text (a->canonical[i], b->canonical[i]))
      return false;
  return true;
}

// Appends OPTION to the new list, copying the caller's list at the first
// difference.
static void
append_fortran_option (const decoded_option *option)
{
  if (args.current == args.given)
    {
      if (args.count < args.given_count
          && same_option (option, &args.given[args.count]))
        {
          args.count++;
          return;
        }
      args.capacity = 4 * args.given_count + 20;
      args.current = (decoded_option *) malloc_or_die (
        args.capacity * sizeof (decoded_option));
      if (args.count)
        memcpy (args.current, args.given, args.count * sizeof (decoded_option));
    }
  if (args.count == args.capacity)
    fatal_error (current_input_location,
                 "overflowed output argument list for %qs",
                 option->original_text);
  args.current[args.count++] = *option;
}

static void
append_generated (size_t code, const char *arg)
{
  decoded_option option;
  generate_option (code, arg, 1, CL_DRIVER, &option);
  append_fortran_option (&option);
}

static void
add_fortran_library (bool static_library)
{
  if (static_library)
    {
      append_generated (OPT_Wl_, "-Bstatic");
      append_generated (OPT_l, FORTRAN_LIBRARY);
      append_generated (OPT_Wl_, "-Bdynamic");
    }
  else
    append_generated (OPT_l, FORTRAN_LIBRARY);
}

static void
print_fortran_version ()
{
  printf ("ORMEL Fortran %s%s\n", TOVRA_PKGVERSION " ", TOVRA_VERSION_FULL);
  printf ("%s\n%s\n\n", TOVRA_COPYRIGHT_LINE, TOVRA_LICENSE_NOTICE);
  exit (status_after_printing ());
}

// What the first scan of the command line found.
struct fortran_scan
{
  int outputs = 0;
  int inputs = 0;
  bool static_runtime = false;
  bool static_link = false;
  bool verbose = false;
};

// The first scan of the N options of GIVEN: outputs, inputs, the static
// options and -v; --version prints the Fortran banner and exits; options
// that stop before linking drop the runtime library.  False on --help,
// whose usage text the core prints from the untouched command line.
static bool
scan_fortran_options (const decoded_option *given, unsigned n, fortran_scan &s)
{
  for (unsigned i = 1; i < n; i++)
    {
      const decoded_option *d = &given[i];
      if (d->errors & DECODE_ERR_MISSING_ARG)
        continue;
      switch (d->code)
        {
        case OPT_o:
          s.outputs++;
          break;
        case OPTCODE_INPUT_FILE:
        case OPT_l:
          s.inputs++;
          break;
        case OPT_static_libquillan:
          s.static_runtime = true;
          break;
        case OPT_static:
          s.static_link = true;
          break;
        case OPT_v:
          s.verbose = true;
          break;
        case OPT__help:
          // The core prints its usage text from the untouched command line.
          return false;
        case OPT__version:
          print_fortran_version ();
          break;
        case OPT_E:
        case OPT_S:
        case OPT_c:
        case OPT_fsyntax_only:
        case OPT_nodefaultlibs:
        case OPT_nostdlib:
        case OPT_r:
          args.library = nullptr;
          break;
        default:
          break;
        }
    }
  return true;
}

// The second scan: the options copied, the runtime library placed before
// the maths library as the user's -l options ask.  *STATE is 0 normally, 1
// when the runtime was just added and the maths library is due, 2 when the
// user's maths library follows the runtime; *OPEN_LANGUAGE tells whether an
// "-x" language is in force.
static void
place_fortran_libraries (const decoded_option *given, unsigned n,
                         bool static_library, int *state, bool *open_language)
{
  for (unsigned i = 1; i < n; i++)
    {
      const decoded_option *d = &given[i];
      if ((d->errors & DECODE_ERR_MISSING_ARG)
          || (d->code == OPTCODE_INPUT_FILE && !d->arg[0]))
        {
          append_fortran_option (d);
          continue;
        }
      if (d->code == OPTCODE_INPUT_FILE)
        {
          bool standard_input = strcmp (d->arg, "-") == 0;
          if (*state == 1 && (standard_input || !*open_language))
            append_generated (OPT_l, MATH_LIBRARY);
          *state = 0;
          append_fortran_option (d);
        }
      else if (d->code == OPT_l && *open_language)
        {
          *state = 0;
          append_fortran_option (d);
        }
      else if (d->code == OPT_l && strcmp (d->arg, MATH_LIBRARY) == 0)
        {
          if (*state == 1)
            *state = 2;
          else
            add_fortran_library (static_library);
          append_fortran_option (d);
        }
      else if (d->code == OPT_l && strcmp (d->arg, FORTRAN_LIBRARY) == 0)
        {
          add_fortran_library (static_library);
          *state = 1;
          *open_language = false;
        }
      else if (d->code == OPT_l)
        {
          if (*state == 1)
            append_generated (OPT_l, MATH_LIBRARY);
          *state = 0;
          append_fortran_option (d);
        }
      else
        {
          if (*state == 1)
            append_generated (OPT_l, MATH_LIBRARY);
          if (d->code == OPT_x)
            *open_language = strcmp (d->arg, "none") != 0;
          *state = 0;
          append_fortran_option (d);
        }
    }
}

// The libraries still due at the end of the command line.
static void
finish_fortran_libraries (bool static_library, int state, bool open_language)
{
  if (args.library)
    {
      if (open_language)
        append_generated (OPT_x, "none");
      if (state == 0)
        {
          add_fortran_library (static_library);
          append_generated (OPT_l, MATH_LIBRARY);
        }
      else if (state == 1)
        append_generated (OPT_l, MATH_LIBRARY);
    }
}

void
lang_specific_driver (decoded_option **options_ptr, unsigned *count_ptr, int *)
{
  decoded_option *given = *options_ptr;
  unsigned n = *count_ptr;

  args.given = args.current = given;
  args.count = 0;
  args.given_count = n;
  args.capacity = 0;
  args.library = FORTRAN_LIBRARY;

  if (n < 2)
    {
      args.library = nullptr;
      append_fortran_option (&given[0]);
      *options_ptr = args.current;
      *count_ptr = args.count;
      return;
    }

  fortran_scan s;
  if (!scan_fortran_options (given, n, s))
    return;
  if (s.outputs && !s.inputs)
    fatal_error (current_input_location,
                 "no input files; unwilling to write output files");
  if (!s.inputs)
    args.library = nullptr;
  append_fortran_option (&given[0]);

  const bool static_library = s.static_runtime && !s.static_link;
  int state = 0;
  bool open_language = false;
  place_fortran_libraries (given, n, static_library, &state, &open_language);
  finish_fortran_libraries (static_library, state, open_language);

  if (s.verbose && args.current != args.given)
    {
      // Made whole first: standard error is unbuffered.
      std::string line = "Driving:";
      for (unsigned i = 0; i < args.count; i++)
        {
          line += ' ';
          line += args.current[i].original_text;
        }
      line += '\n';
      fwrite (line.data (), 1, line.size (), stderr);
    }

  *options_ptr = args.current;
  *count_ptr = args.count;
}

int
lang_specific_link_prep ()
{
  if (args.library)
    run_spec ("%:include(libquillan.spec)");
  return 0;
}
