// The C++ language part of pellar: C-family sources are compiled as C++,
// and a link gets the C++ runtime library, the maths library and the shared
// support library.
#include <cstdlib>
#include <cstring>

#include "tovra/opts.h"
#include "tovra/tovra.h"
#include "utility/checked-alloc.h"

#define MATH_LIBRARY_MARK 4
#define C_LIBRARY_MARK 8
#define LANGUAGE_WRAP_MARK 2
#define DROP_MARK 0x10

static bool
ends_with (const char *name, size_t len, const char *tail)
{
  size_t n = strlen (tail);
  return len >= n && strcmp (name + len - n, tail) == 0;
}

// What the scan of the command line found: whether and how the runtime is
// linked (LIBRARY: -1 never, 0 not yet known, 1 yes, 2 statically), the
// options that change the libraries, and a mark per option.
struct cxx_scan
{
  int library = 0;
  bool contracts = false;
  int profiling = 0;
  bool static_link = false;
  bool static_support = false;
  int runtime = 1; // 1 the suite's own, 2 libc++
  bool just_given_language = false;
  int wrapped = 0; // C-family inputs to be compiled as C++
  unsigned char *marks = nullptr;
};

// An input file NAME (option I): C-family sources are marked to be
// compiled as C++, and any input other than a header asks for the runtime.
static void
note_input_file (const char *arg, unsigned i, cxx_scan &s)
{
  size_t len = strlen (arg);
  if (len < 2)
    {
      if (s.library == 0)
        s.library = 1;
      return;
    }
  if (!s.just_given_language && len >= 3)
    {
      if (ends_with (arg, len, ".c") || ends_with (arg, len, ".h")
          || ends_with (arg, len, ".i"))
        {
          s.marks[i] = LANGUAGE_WRAP_MARK;
          s.wrapped++;
        }
    }
  if (s.library == 0 && !s.just_given_language)
    {
      if (ends_with (arg, len, ".H") || ends_with (arg, len, ".h"))
        ;
      else if (len == 3
               || (len == 4 && !ends_with (arg, len, ".hp")
                   && !ends_with (arg, len, ".hh")))
        s.library = 1;
      else if (len > 4
               && !(
                 ends_with (arg, len, ".hpp") || ends_with (arg, len, ".hp")
                 || ends_with (arg, len, ".hxx") || ends_with (arg, len, ".h++")
                 || ends_with (arg, len, ".HPP") || ends_with (arg, len, ".tcc")
                 || ends_with (arg, len, ".hh")))
        s.library = 1;
    }
  s.just_given_language = false;
}

// Scans the ARGC options of OLD into S.
static void
scan_options (const decoded_option *old, unsigned argc, cxx_scan &s)
{
  for (unsigned i = 1; i < argc; i++)
    {
      const decoded_option *d = &old[i];
      if (d->errors & DECODE_ERR_MISSING_ARG)
        continue;
      const char *arg = d->arg;
      switch (d->code)
        {
        case OPT_E:
        case OPT_M:
        case OPT_MM:
        case OPT_S:
        case OPT_c:
        case OPT_fsyntax_only:
        case OPT_nodefaultlibs:
        case OPT_nostdlib:
        case OPT_r:
          s.library = -1;
          break;
        case OPT_nostdlib__:
          s.library = -1;
          s.marks[i] = DROP_MARK;
          break;
        case OPT_fcontracts:
          s.contracts = true;
          break;
        case OPT_l:
          if (strcmp (arg, "m") == 0)
            s.marks[i] = MATH_LIBRARY_MARK;
          else if (strcmp (arg, "c") == 0)
            s.marks[i] = C_LIBRARY_MARK;
          else if (s.library == 0)
            s.library = 1;
          break;
        case OPT_Wl_:
        case OPT_Xlinker:
          if (s.library == 0)
            s.library = 1;
          break;
        case OPT_p:
        case OPT_pg:
          s.profiling++;
          break;
        case OPT_static:
          s.static_link = true;
          break;
        case OPT_static_libtovra:
          s.static_support = true;
          break;
        case OPT_static_libstroba:
          if (s.library != -1)
            s.library = 2;
          s.marks[i] = DROP_MARK;
          break;
        case OPT_stdlib_:
          s.runtime = strcmp (arg, "libc++") == 0 ? 2 : 1;
          break;
        case OPT_x:
          if (s.library == 0
              && (strcmp (arg, "c++") == 0
                  || strcmp (arg, "c++-cpp-output") == 0
                  || strcmp (arg, "objective-c++") == 0
                  || strcmp (arg, "objective-c++-cpp-output") == 0))
            s.library = 1;
          s.just_given_language = true;
          break;
        case OPTCODE_INPUT_FILE:
          note_input_file (d->arg, i, s);
          break;
        default:
          break;
        }
    }
}

// Copies the options of OLD that stay into FRESH (C-family inputs between
// "-x c++" and "-x none"); the first -lm and -lc are held back, their
// indices in *MATH_INDEX and *C_INDEX, to follow the runtime.  Gives the
// count.
static unsigned
copy_options (const decoded_option *old, unsigned argc, const cxx_scan &s,
              decoded_option *fresh, int *math_index, int *c_index)
{
  unsigned j = 0;
  fresh[j++] = old[0];
  for (unsigned i = 1; i < argc; i++)
    {
      if (s.marks[i] == DROP_MARK)
        continue;
      if (s.library > 0 && s.marks[i] == MATH_LIBRARY_MARK && *math_index < 0)
        {
          *math_index = (int) i;
          continue;
        }
      if (s.library > 0 && s.marks[i] == C_LIBRARY_MARK && *c_index < 0)
        {
          *c_index = (int) i;
          continue;
        }
      if (s.marks[i] == LANGUAGE_WRAP_MARK)
        {
          const char *arg = old[i].arg;
          size_t len = strlen (arg);
          const char *lang = arg[len - 1] == 'h'   ? "c++-header"
                             : arg[len - 1] == 'i' ? "c++-cpp-output"
                                                   : "c++";
          generate_option (OPT_x, lang, 1, CL_DRIVER, &fresh[j++]);
          fresh[j++] = old[i];
          generate_option (OPT_x, "none", 1, CL_DRIVER, &fresh[j++]);
          continue;
        }
      fresh[j++] = old[i];
    }
  return j;
}

// Appends the runtime libraries to FRESH at *J (the C++ runtime, -lm, the
// held-back -lm and -lc) and counts those added in *ADDED.
static void
add_runtime_libraries (const decoded_option *old, const cxx_scan &s,
                       int math_index, int c_index, decoded_option *fresh,
                       unsigned *jp, int *added)
{
  unsigned &j = *jp;
  if (s.library > 0)
    {
      if (s.contracts && s.runtime == 1)
        {
          generate_option (OPT_l, "strobaexp", 1, CL_DRIVER, &fresh[j++]);
          (*added)++;
        }
      if (s.library == 2 && !s.static_link)
        generate_option (OPT_Wl_, "-Bstatic", 1, CL_DRIVER, &fresh[j++]);
      if (s.runtime == 2)
        {
          generate_option (OPT_l, "c++", 1, CL_DRIVER, &fresh[j++]);
          generate_option (OPT_l, "cxxrt", 1, CL_DRIVER, &fresh[j++]);
          *added += 2;
        }
      else
        {
          generate_option (OPT_l, "stroba", 1, CL_DRIVER, &fresh[j++]);
          (*added)++;
        }
      if (s.library == 2 && !s.static_link)
        generate_option (OPT_Wl_, "-Bdynamic", 1, CL_DRIVER, &fresh[j++]);
      if (math_index >= 0)
        fresh[j++] = old[math_index];
      else
        {
          generate_option (OPT_l, s.profiling ? "m_p" : "m", 1, CL_DRIVER,
                           &fresh[j++]);
          (*added)++;
        }
      if (c_index >= 0)
        fresh[j++] = old[c_index];
    }
  if (!s.static_support && !s.static_link)
    generate_option (OPT_shared_libtovra, nullptr, 1, CL_DRIVER, &fresh[j++]);
}

void
lang_specific_driver (decoded_option **options_ptr, unsigned *count_ptr,
                      int *added_libraries)
{
  decoded_option *old = *options_ptr;
  unsigned argc = *count_ptr;
  int added = 0;

  if (argc < 2)
    {
      decoded_option *fresh
        = (decoded_option *) malloc_or_die (2 * sizeof (decoded_option));
      fresh[0] = old[0];
      generate_option (OPT_shared_libtovra, nullptr, 1, CL_DRIVER, &fresh[1]);
      *options_ptr = fresh;
      *count_ptr = 2;
      return;
    }

  cxx_scan s;
  s.marks = (unsigned char *) calloc_or_die (argc, 1);
  scan_options (old, argc, s);

  unsigned capacity = argc + 2 * s.wrapped + 8;
  decoded_option *fresh
    = (decoded_option *) malloc_or_die (capacity * sizeof (decoded_option));
  int math_index = -1, c_index = -1;
  unsigned j = copy_options (old, argc, s, fresh, &math_index, &c_index);
  add_runtime_libraries (old, s, math_index, c_index, fresh, &j, &added);

  free (s.marks);
  *options_ptr = fresh;
  *count_ptr = j;
  *added_libraries += added;
}

int
lang_specific_link_prep ()
{
  return 0;
}
