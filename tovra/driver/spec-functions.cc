// The functions a spec can call with %:name(args): tests of the
// environment, files, versions and option values, output-list edits, spec
// file inclusion, dump options and the target's CPU hooks.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>

#include "tovra-config.h"
#include "tovra/diagnostic.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/obstack.h"
#include "utility/regex.h"
#include "utility/strings.h"

static const char *
environment_spec_function (int argc, const char **argv)
{
  // Any argument count other than two yields null rather than an error.
  if (argc != 2)
    return nullptr;
  const char *value = driver_env.getenv (argv[0]);
  if (!value)
    {
      // When undefined variables are allowed, expansion goes on with "/" followed by the
      // variable's name instead of stopping.
      if (undefined_env_allowed)
        return concat_strings ("/", argv[0], nullptr);
      fatal_error (current_input_location,
                   "environment variable %qs not defined", argv[0]);
    }
  size_t n = strlen (value);
  // Each value character takes two bytes, its backslash and itself, and then come the suffix and
  // the terminator. Value "ab" with suffix "/x" needs 2*2 + 2 + 1 = 7 bytes.
  char *result = (char *) malloc_or_die (2 * n + strlen (argv[1]) + 1);
  char *q = result;
  for (const char *p = value; *p; p++)
    {
      *q++ = '\\';
      *q++ = *p;
    }
  // The copy of the suffix also writes the terminator, so the escaping loop never has to.
  strcpy (q, argv[1]);
  return result;
}

// Only absolute paths can pass. A relative name fails even if a file by that name is readable from
// the working directory.
static bool
readable_absolute (const char *path)
{
  return path[0] == '/' && access (path, R_OK) == 0;
}

static const char *
exists_spec_function (int argc, const char **argv)
{
  // The path itself is the result, so the spec text that uses it gets the checked file's name.
  if (argc == 1 && readable_absolute (argv[0]))
    return argv[0];
  return nullptr;
}

static const char *
exists_else_spec_function (int argc, const char **argv)
{
  if (argc != 2)
    return nullptr;
  // The first argument if that file is readable, otherwise the second argument unchanged.
  return readable_absolute (argv[0]) ? argv[0] : argv[1];
}

static const char *
exists_then_else_spec_function (int argc, const char **argv)
{
  if (argc != 2 && argc != 3)
    return nullptr;
  if (readable_absolute (argv[0]))
    return argv[1];
  // With only two arguments, a missing file yields null.
  return argc == 3 ? argv[2] : nullptr;
}

// Each sanitizer name is tested against its own mask in flag_sanitize. "undefined" counts as on
// when any masked bit is set that is not also set in flag_sanitize_trap. "leak" counts only when
// its bit is set and none of the other bits in its mask are.
static const char *
sanitizer_spec_function (int argc, const char **argv)
{
  if (argc != 1)
    return nullptr;
  unsigned s = (unsigned) program_options.flag_sanitize;
  unsigned trap = (unsigned) program_options.flag_sanitize_trap;
  const char *n = argv[0];
  bool on = false;
  if (strcmp (n, "address") == 0)
    on = s & 0x2;
  else if (strcmp (n, "hwaddress") == 0)
    on = s & 0x20000000;
  else if (strcmp (n, "kernel-address") == 0)
    on = s & 0x4;
  else if (strcmp (n, "kernel-hwaddress") == 0)
    on = s & 0x40000000;
  else if (strcmp (n, "thread") == 0)
    on = s & 0x8;
  else if (strcmp (n, "undefined") == 0)
    on = (s & 0x3ffffe0 & ~trap) != 0;
  else if (strcmp (n, "leak") == 0)
    on = (s & 0x19) == 0x10;
  // The empty string is the true result and null the false one, the same as in the numeric tests
  // below.
  return on ? "" : nullptr;
}

// Clears every output name that file_name_compare finds equal to the argument, not just the first
// one. The result is always null, because the effect is on output_names.
static const char *
remove_outfile_spec_function (int argc, const char **argv)
{
  check_spec_function_arguments ("remove-outfile", argc, 1, 1);
  // Self specs run before the output list exists.
  if (!output_names)
    return nullptr;
  for (int i = 0; i < input_file_count; i++)
    if (output_names[i] && file_name_compare (output_names[i], argv[0]) == 0)
      output_names[i] = nullptr;
  return nullptr;
}

static const char *
replace_outfile_spec_function (int argc, const char **argv)
{
  // Each matching entry gets its own copy of the replacement name.
  check_spec_function_arguments ("replace-outfile", argc, 2, 2);
  if (!output_names)
    return nullptr;
  for (int i = 0; i < input_file_count; i++)
    if (output_names[i] && file_name_compare (output_names[i], argv[0]) == 0)
      output_names[i] = strdup_or_die (argv[1]);
  return nullptr;
}

// Before comparing, both texts must be dotted decimal numbers without leading zeros. "10.2.0" and
// "0.5" pass, while "01.2", "1..2" and "1." stop with a fatal error. The pattern is compiled on
// every call and freed before returning.
int
compare_version_strings (const char *a, const char *b)
{
  regex_pattern re{};
  int rc = posix_regex_compile (&re, "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$",
                                REGEX_COMPILE_EXTENDED | REGEX_COMPILE_NOSUB);
  // The pattern is fixed, so a failure to compile it is an internal error.
  tovra_check (rc == 0);
  const char *texts[2] = {a, b};
  for (const char *t : texts)
    {
      rc = posix_regex_execute (&re, t, 0, nullptr, 0);
      if (rc == REGEX_NOMATCH)
        fatal_error (current_input_location, "invalid version number %qs", t);
      // The matcher gives up on texts too long for its limits; such a
      // version is neither taken as valid nor called malformed.
      if (rc == REGEX_ESPACE)
        fatal_error (current_input_location,
                     "cannot check version number %qs: %s", t,
                     regex_error_messages[rc]);
      // Any matcher result other than a match, no match or out of space is unexpected.
      tovra_check (rc == 0);
    }
  posix_regex_free (&re);
  // strverscmp compares runs of digits by their numeric value. So "10.1" is greater than "9.3",
  // and "1.10" is greater than "1.9", where strcmp would say the opposite.
  return strverscmp (a, b);
}

// Arguments are the operator, one or two versions, an option prefix, and the text to return when
// the test holds. For example, ">= 10.3 mver= -lx" returns "-lx" when the last live option
// starting with "mver=" has a value of at least 10.3.
static const char *
version_compare_spec_function (int argc, const char **argv)
{
  if (argc < 3)
    fatal_error (current_input_location,
                 "too few arguments to %%:version-compare");
  const char *op = argv[0];
  if (!*op)
    fatal_error (current_input_location,
                 "unknown operator %qs in %%:version-compare", op);
  // An operator whose second character is < or > and whose first is not ! takes two versions, as
  // "><" and "<>" do. ">=" has '=' second, "<" has the terminator second, and "!<" starts with !,
  // so each of these takes one.
  int nversions = ((op[1] == '<' || op[1] == '>') && op[0] != '!') ? 2 : 1;
  // The count must be exact: operator, versions, prefix and result text.
  if (argc != 3 + nversions)
    fatal_error (current_input_location,
                 "too many arguments to %%:version-compare");
  const char *prefix = argv[1 + nversions];
  size_t len = strlen (prefix);
  const char *value = nullptr;
  // The scan does not stop at a match, so the last live option carrying the prefix decides. That
  // means a later -mver=2 overrides an earlier -mver=1.
  for (int i = 0; i < switch_count; i++)
    if (strncmp (switch_table[i].text, prefix, len) == 0
        && switch_is_live (i, (int) len))
      value = switch_table[i].text + len;
  // With no matching option both stay -1. Then ">=" and "><" are false, while "<" and "<>" are
  // true. "!<" and "!>" are true explicitly.
  int c1 = -1, c2 = -1;
  if (value)
    {
      c1 = compare_version_strings (value, argv[1]);
      if (nversions == 2)
        c2 = compare_version_strings (value, argv[2]);
    }
  bool result;
  if (strcmp (op, ">=") == 0)
    result = c1 >= 0;
  else if (strcmp (op, "!<") == 0)
    result = c1 >= 0 || !value;
  else if (strcmp (op, "<") == 0)
    result = c1 < 0;
  else if (strcmp (op, "!>") == 0)
    result = c1 < 0 || !value;
  else if (strcmp (op, "><") == 0)
    result = c1 >= 0 && c2 < 0;
  else if (strcmp (op, "<>") == 0)
    result = c1 < 0 || c2 >= 0;
  else
    fatal_error (current_input_location,
                 "unknown operator %qs in %%:version-compare", op);
  // The last argument is the text handed back when the test holds.
  return result ? argv[argc - 1] : nullptr;
}

static const char *
include_spec_function (int argc, const char **argv)
{
  // The name is searched in startfile_search. When that fails, the name is read exactly as given.
  check_spec_function_arguments ("include", argc, 1, 1);
  char *found = find_file_in_path (&startfile_search, argv[0], R_OK, true);
  read_spec_file (found ? found : argv[0], false, false);
  free (found);
  return nullptr;
}

static const char *
find_file_spec_function (int argc, const char **argv)
{
  check_spec_function_arguments ("find-file", argc, 1, 1);
  // Absolute names are copied unchanged without a search.
  if (argv[0][0] == '/')
    return strdup_or_die (argv[0]);
  char *found = find_file_in_path (&startfile_search, argv[0], R_OK, true);
  // A name that is not found comes back as given.
  return found ? found : argv[0];
}

static const char *
find_plugindir_spec_function (int argc, const char **)
{
  // The result is "-iplugindir=" followed by the found plugin directory, or the bare word "plugin"
  // when the search fails.
  check_spec_function_arguments ("find-plugindir", argc, 0, 0);
  char *found = find_file_in_path (&startfile_search, "plugin", R_OK, false);
  const char *dir = found ? found : "plugin";
  char *result = concat_strings ("-iplugindir=", dir, nullptr);
  free (found);
  return result;
}

static const char *
asm_header_spec_function (int, const char **)
{
  // puts adds its own newline after the text's "\n", so each line is followed by a blank line.
  puts ("Assembler options\n=================\n");
  puts ("Use \"-Wa,OPTION\" to pass \"OPTION\" to the assembler.\n");
  // The flush makes the heading leave the buffer before anything written later.
  fflush (stdout);
  return nullptr;
}

// Slot 1 holds the dump name used while compare_debug_mode is negative, and slot 0 the one used
// otherwise. Each slot owns its string, which is freed when replaced and on reset.
char *compare_debug_dump_names[2];
// Sized for "0x" and sixteen hex digits of a 64-bit unsigned long plus the terminator. An empty
// text means no seed is pending.
static char random_seed_text[19];

static char *quote_for_spec (const char *value);

// The last argument of expanding SPEC (and a blank), as a new string, or
// null when it gave none.
static char *
expand_to_last_argument (const char *spec)
{
  expand_spec_anew (spec, nullptr);
  do_spec_1 (" ", 0, nullptr);
  if (arg_buffer.is_empty ())
    return nullptr;
  // The copy is the caller's to free.
  return strdup_or_die (arg_buffer.last ());
}

// Takes a seed from /dev/urandom when possible. If the device cannot be opened, gives a short read
// or yields zero, the seed is the current time in milliseconds XORed with the process id. For
// example, tv_sec 1000 and tv_usec 500000 give 1000500, which is then XORed with the pid.
static void
choose_random_seed ()
{
  unsigned long value = 0;
  FILE *f = fopen ("/dev/urandom", "rb");
  if (f)
    {
      // A short read is treated as failure, so the time fallback runs.
      if (fread (&value, sizeof value, 1, f) != 1)
        value = 0;
      fclose (f);
    }
  if (value == 0)
    {
      struct timeval tv;
      gettimeofday (&tv, nullptr);
      value = ((unsigned long) tv.tv_sec * 1000 + tv.tv_usec / 1000)
              ^ (unsigned long) getpid ();
    }
  // %#lx prefixes "0x" to nonzero values.
  snprintf (random_seed_text, sizeof random_seed_text, "%#lx", value);
}

// Chooses the file for -fdump-final-insns and shares one random seed between the two compilations
// of a compare-debug run. A name the user gave, other than ".", is recorded but no option is
// added, since the command line already carries it. Otherwise a name is derived and passed in a
// new option.
static const char *
compare_debug_dump_opt_spec_function (int argc, const char **)
{
  if (argc)
    fatal_error (current_input_location,
                 "too many arguments to %%:compare-debug-dump-opt");
  char *given = expand_to_last_argument ("%{fdump-final-insns=*:%*}");
  char *name;
  char *result = nullptr;
  if (given && strcmp (given, ".") != 0)
    {
      // With compare-debug off, an explicit name is simply left in force and nothing is recorded.
      if (!compare_debug_mode)
        {
          free (given);
          return nullptr;
        }
      name = given;
    }
  else
    {
      // "." asks for a name built from the base name, whatever the mode.
      if (given)
        name = expand_to_last_argument ("%B.vqd");
      else
        {
          if (!compare_debug_mode)
            return nullptr;
          // Without save-temps the name comes from %g, and with it from %B, so it is kept next to
          // the other saved files.
          name = expand_to_last_argument ("%{!save-temps*:%g.vqd}"
                                          "%{save-temps*:%B.vqd}");
        }
      free (given);
      tovra_check (name != nullptr);
      char *quoted = quote_for_spec (name);
      result = concat_strings ("-fdump-final-insns=", quoted, nullptr);
      free (quoted);
    }
  // A negative mode marks the second compilation, which uses slot 1.
  int which = compare_debug_mode < 0 ? 1 : 0;
  free (compare_debug_dump_names[which]);
  compare_debug_dump_names[which] = name;
  // The first compilation picks a fresh seed on each call, and the second reuses it.
  if (which == 0)
    choose_random_seed ();
  if (random_seed_text[0])
    {
      // The seed goes inside %{!frandom-seed=*:...}, so a seed the user gave explicitly wins.
      char *text
        = concat_strings ("%{!frandom-seed=*:-frandom-seed=", random_seed_text,
                          "} ", result ? result : "", nullptr);
      free (result);
      result = text;
    }
  // Clearing the seed after the second compilation makes the next pair choose its own.
  if (which == 1)
    random_seed_text[0] = '\0';
  return result;
}

static const char *
compare_debug_self_spec_function (int argc, const char **)
{
  if (argc)
    fatal_error (current_input_location,
                 "too many arguments to %%:compare-debug-self-opt");
  // Adds options only for the second compilation, where the mode is negative. It drops the output,
  // dependency and dump options, compiles to assembly into %j with warnings off, and adds
  // -fcompare-debug-second unless it is already given.
  if (compare_debug_mode >= 0)
    return nullptr;
  return concat_strings ("%<o %<MD %<MMD %<MF* %<MG %<MP %<MQ* %<MT* "
                         "%<fdump-final-insns=* -w -S -o %j "
                         "%{!fcompare-debug-second:-fcompare-debug-second} ",
                         compare_debug_option ? compare_debug_option : "",
                         nullptr);
}

// Turns each -lNAME, each "-l NAME" pair and each argument ending in ".a" into a pass-through
// plugin option, and ignores everything else. For example, "-lm", "-l", "z", "x.a", "-O2" give "
// -plugin-opt=-pass-through=-lm -plugin-opt=-pass-through=-lz -plugin-opt=-pass-through=x.a ".
static const char *
plugin_pass_libs_spec_func (int argc, const char **argv)
{
  char *result = strdup_or_die (" ");
  for (int i = 0; i < argc; i++)
    {
      const char *a = argv[i];
      if (strncmp (a, "-l", 2) == 0)
        {
          const char *name = a + 2;
          if (!*name)
            {
              // A trailing "-l" with no name after it ends the scan and adds nothing.
              if (i + 1 >= argc)
                break;
              name = argv[++i];
            }
          result = reconcat_strings (
            result, result, "-plugin-opt=-pass-through=-l", name, " ", nullptr);
        }
      else
        {
          size_t n = strlen (a);
          if (n >= 2 && strcmp (a + n - 2, ".a") == 0)
            result = reconcat_strings (
              result, result, "-plugin-opt=-pass-through=", a, " ", nullptr);
        }
    }
  return result;
}

// VALUE quoted so that the spec interpreter reads it back as one word.
static char *
quote_for_spec (const char *value)
{
  // An empty value becomes the two characters %" instead of an empty string.
  if (!*value)
    return strdup_or_die ("%\"");
  size_t n = strlen (value);
  char *result = (char *) malloc_or_die (2 * n + 1);
  char *q = result;
  for (const char *p = value; *p; p++)
    {
      if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '|' || *p == '%'
          || *p == '\\')
        *q++ = '\\';
      *q++ = *p;
    }
  *q = '\0';
  return result;
}

// Builds " -dumpdir D -dumpbase B -dumpbase-ext E", quoting each value. The extension comes from
// dump_base_ext if set. If only a dump base was given, the extension is empty. Otherwise the
// argument is used, and failing that, "." followed by the input suffix.
static const char *
dumps_spec_func (int argc, const char **argv)
{
  if (argc > 1)
    fatal_error (current_input_location, "too many arguments for %%:dumps");
  const char *ext = dump_base_ext;
  if (dump_base && *dump_base && !ext)
    ext = "";
  if (argc == 1 && !ext)
    ext = argv[0];

  char *result = strdup_or_die ("");
  if (dump_directory)
    {
      char *q = quote_for_spec (dump_directory);
      result = reconcat_strings (result, result, " -dumpdir ", q, nullptr);
      free (q);
    }

  // The base, and the length of its extension part (-1: it has none).
  char *base;
  long ext_part = -1;
  // The characters of dump_base past the length of output_base count as its extension part. For
  // example, "a.x" with output base "a" gives 2. When output_base is longer than dump_base, no
  // extension part is known.
  if (dump_base && *dump_base)
    {
      base = strdup_or_die (dump_base);
      size_t lo = output_base ? strlen (output_base) : 0;
      if (lo <= strlen (base))
        ext_part = (long) (strlen (base) - lo);
    }
  else if (output_base && *output_base)
    base = strdup_or_die (output_base);
  else
    {
      base = save_string (input_base_name ? input_base_name : "",
                          suffixed_base_name_length);
      if (input_name_suffix && *input_name_suffix)
        ext_part = (long) strlen (input_name_suffix) + 1;
    }
  // chosen_ext outlives the call because ext points into it until quoting. It is replaced and
  // freed on the next call.
  static char *chosen_ext;
  if (!ext)
    {
      free (chosen_ext);
      chosen_ext = (input_name_suffix && *input_name_suffix)
                     ? concat_strings (".", input_name_suffix, nullptr)
                     : strdup_or_die ("");
      ext = chosen_ext;
    }
  size_t lb = strlen (base);
  // When the extension part is unknown, the short-circuit skips the strcmp, so base + lb -
  // ext_part is never formed. For base "foo.c" with part 2 and ext ".c", the base is kept in the
  // first compilation. In the second compilation it becomes "foo.vq.c".
  if (compare_debug_mode < 0 || ext_part < 0
      || strcmp (base + lb - ext_part, ext) != 0)
    {
      if (ext_part > 0)
        base[lb - ext_part] = '\0';
      char *b = concat_strings (base, compare_debug_mode < 0 ? ".vq" : "", ext,
                                nullptr);
      free (base);
      base = b;
    }
  char *q = quote_for_spec (base);
  result = reconcat_strings (result, result, " -dumpbase ", q, nullptr);
  free (q);
  free (base);
  // -dumpbase-ext is added only for a non-empty extension.
  if (*ext)
    {
      char *e = quote_for_spec (ext);
      result = reconcat_strings (result, result, " -dumpbase-ext ", e, nullptr);
      free (e);
    }
  return result;
}

// Reads a decimal number.  The text can come straight from the command
// line (-ftree-parallelize-loops=abc), so a text that is not wholly a
// decimal number (no digits, anything after them, or out of range) makes
// the test false rather than an internal error; the compiler proper
// reports the option itself.
static bool
read_decimal (const char *text, long *value)
{
  char *end;
  // strtol sets errno only on overflow, so a value left over from earlier would otherwise make a
  // good number fail.
  errno = 0;
  *value = strtol (text, &end, 10);
  // "" fails because nothing is read. "12x" fails on the leftover 'x'.
  return end != text && *end == '\0' && errno == 0;
}

// Only the last two arguments are compared, and earlier ones are ignored. For example, "4" and "1"
// give true, and a single argument gives false.
static const char *
greater_than_spec_func (int argc, const char **argv)
{
  check_spec_function_arguments ("gt", argc, 1, -1);
  if (argc == 1)
    return nullptr;
  long a, b;
  if (!read_decimal (argv[argc - 2], &a) || !read_decimal (argv[argc - 1], &b))
    return nullptr;
  return a > b ? "" : nullptr;
}

// True when the current level is strictly greater than the single argument. Any other argument
// count is fatal, and the message names the calling spec function.
static const char *
level_greater_than (int argc, const char **argv, const char *name, long level)
{
  if (argc != 1)
    fatal_error (current_input_location, "wrong number of arguments to %%:%s",
                 name);
  long n;
  if (!read_decimal (argv[0], &n))
    return nullptr;
  return level > n ? "" : nullptr;
}

static const char *
debug_level_greater_than_spec_func (int argc, const char **argv)
{
  return level_greater_than (argc, argv, "debug-level-gt",
                             program_options.debug_info_level);
}

static const char *
dwarf_version_greater_than_spec_func (int argc, const char **argv)
{
  return level_greater_than (argc, argv, "dwarf-version-gt",
                             program_options.x_gdwarf_);
}

// The arguments are a prefix text, a file name and a directory. The include search path is tried
// first, and then a temporary list made of the directory, a finclude directory relative to the
// library directory, and one under the sysroot or /usr/include. The result is the prefix joined to
// the found path.
static const char *
preinclude_file_spec_function (int argc, const char **argv)
{
  if (argc != 3)
    return nullptr;
  search_path temp = {nullptr, 0, "preinclude"};
  insert_search_prefix (&temp, argv[2], nullptr, 1, 0, 0);
  insert_search_prefix (&temp,
                        TOVRA_LIBDIR TOVRA_TARGET
                        "/" TOVRA_VERSION "/../../../../../" TOVRA_TARGET
                        "/include/finclude/",
                        nullptr, 1, 0, 0);
  if (sysroot_path)
    {
      char *root = strdup_or_die (sysroot_path);
      size_t n = strlen (root);
      // Dropping one trailing slash keeps "/sys/" from becoming "/sys//usr/include/finclude/".
      if (n && root[n - 1] == '/')
        root[n - 1] = '\0';
      char *dir = concat_strings (
        root, sysroot_headers_suffix ? sysroot_headers_suffix : "",
        "/usr/include/finclude/", nullptr);
      insert_search_prefix (&temp, dir, "TOVRA", 1, 0, 0);
      free (dir);
      free (root);
    }
  else
    insert_search_prefix (&temp, "/usr/include/finclude/", "TOVRA", 1, 0, 0);
  char *found = find_file_in_path (&include_search, argv[1], R_OK, false);
  if (!found)
    found = find_file_in_path (&temp, argv[1], R_OK, false);
  // The temporary list and its prefix strings are freed before returning, and only the found path
  // survives.
  for (search_prefix *p = temp.head; p;)
    {
      search_prefix *next = p->next;
      free (p->prefix);
      free (p);
      p = next;
    }
  if (!found)
    return nullptr;
  char *result = concat_strings (argv[0], found, nullptr);
  free (found);
  return result;
}

static const char *
concat_args_spec_function (int argc, const char **argv)
{
  // A single argument is returned as is. More arguments are joined without separators, so "-I" and
  // "dir" give "-Idir".
  if (argc == 1)
    return argv[0];
  for (int i = 0; i < argc; i++)
    obstack_append_string (&arg_obstack, argv[i]);
  obstack_append_byte (&arg_obstack, '\0');
  return (const char *) obstack_finish_object (&arg_obstack);
}

// The names are those written after %: in specs. The null entry ends the table for
// lookup_spec_function.
const spec_function spec_function_table[] = {
  {"getenv", environment_spec_function},
  {"if-exists", exists_spec_function},
  {"if-exists-else", exists_else_spec_function},
  {"if-exists-then-else", exists_then_else_spec_function},
  {"sanitize", sanitizer_spec_function},
  {"replace-outfile", replace_outfile_spec_function},
  {"remove-outfile", remove_outfile_spec_function},
  {"version-compare", version_compare_spec_function},
  {"include", include_spec_function},
  {"find-file", find_file_spec_function},
  {"find-plugindir", find_plugindir_spec_function},
  {"print-asm-header", asm_header_spec_function},
  {"compare-debug-dump-opt", compare_debug_dump_opt_spec_function},
  {"compare-debug-self-opt", compare_debug_self_spec_function},
  {"pass-through-libs", plugin_pass_libs_spec_func},
  {"dumps", dumps_spec_func},
  {"gt", greater_than_spec_func},
  {"debug-level-gt", debug_level_greater_than_spec_func},
  {"dwarf-version-gt", dwarf_version_greater_than_spec_func},
  {"fortran-preinclude-file", preinclude_file_spec_function},
  {"join", concat_args_spec_function},
  {"local_cpu_detect", host_detect_local_cpu},
  {"rewrite_mcpu", aarch64_rewrite_mcpu},
  {nullptr, nullptr},
};

// Linear search by exact name. The first entry wins, and an unknown name gives null.
const spec_function *
lookup_spec_function (const char *name)
{
  for (const spec_function *sf = spec_function_table; sf->name; sf++)
    if (strcmp (sf->name, name) == 0)
      return sf;
  return nullptr;
}

// Back to the start values (reset_driver_state).
void
reset_spec_function_state ()
{
  // Frees both recorded dump names and clears any pending seed, so the next compare-debug pair
  // starts fresh.
  for (char *&name : compare_debug_dump_names)
    {
      free (name);
      name = nullptr;
    }
  random_seed_text[0] = '\0';
}
