// The spec language interpreter: expands a spec string into the arguments
// of child commands, runs each finished command, and handles conditional
// groups, switch selection, temporary names, response files and spec
// function calls.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "tovra/chunk-pool.h"
#include "tovra/diagnostic.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/obstack.h"
#include "utility/strings.h"
#include "utility/temp-file.h"

vec<const char *> arg_buffer;
vec<const char *> response_arg_buffer;
obstack arg_obstack;
int spec_function_depth;
const char *input_file_name;
const char *input_name_suffix = "";
const char *input_base_name;
size_t base_name_length;
size_t suffixed_base_name_length;
const char *last_temp_name;

static size_t input_file_name_length;
static int input_stat_state;
static dev_t input_device;
static ino_t input_inode;

static int library_file_mark;
static int linker_script_mark;
static int output_file_mark;
static int delete_mark;
static int arg_pending;
static bool in_response_file;
char *spec_suffix_override;
static int response_file_counter;

// Guards against specs that expand themselves without end: %(name) and the
// static specs nest at most this deep, then the run ends with a fatal error
// instead of overflowing the stack.
static int spec_nesting;
static const int max_spec_nesting = 200;

// The spec text being expanded (the innermost one), and the spec and the
// function of the spec-function call whose arguments are being expanded:
// the errors about a spec name them.
static const char *current_spec_text;
static const char *calling_spec_text;
static const char *called_function_name;

struct temp_name_binding
{
  char *suffix;
  int suffix_length;
  int unique;
  char *file_name;
  int file_name_length;
  temp_name_binding *next;
};
static temp_name_binding *temp_name_bindings;

void
setup_arg_buffers ()
{
  arg_buffer.reserve_exact (10);
  response_arg_buffer.reserve_exact (10);
  obstack_setup (&arg_obstack, 0, 0, block_pool_alloc, block_pool_release);
}

char *
save_string (const char *text, size_t length)
{
  tovra_check (strnlen (text, length) == length);
  char *copy = (char *) malloc_or_die (length + 1);
  memcpy (copy, text, length);
  copy[length] = '\0';
  return copy;
}

void
set_current_input (const char *name)
{
  input_file_name = name;
  input_file_name_length = strlen (name);
  input_base_name = path_base_name (name);
  suffixed_base_name_length = strlen (input_base_name);
  base_name_length = suffixed_base_name_length;
  input_name_suffix = "";
  for (size_t i = suffixed_base_name_length; i-- > 1;)
    if (input_base_name[i] == '.')
      {
        base_name_length = i;
        input_name_suffix = input_base_name + i + 1;
        break;
      }
  input_stat_state = 0;
}

static void
clear_marks ()
{
  library_file_mark = 0;
  linker_script_mark = 0;
  output_file_mark = 0;
  delete_mark = 0;
}

static void
add_text (const char *text, size_t length)
{
  obstack_append (&arg_obstack, text, length);
  arg_pending = 1;
}

static void
add_string (const char *text)
{
  add_text (text, strlen (text));
}

void
append_argument (const char *text, int delete_always, int delete_on_failure)
{
  if (in_response_file)
    response_arg_buffer.safe_push (text);
  else
    arg_buffer.safe_push (text);
  if (delete_always || delete_on_failure)
    {
      const char *name = text;
      if (text[0] == '-' && strchr (text, '='))
        name = strrchr (text, '=') + 1;
      note_temp_file (name, delete_always != 0, delete_on_failure != 0);
    }
}

void
finish_argument ()
{
  obstack_append_byte (&arg_obstack, '\0');
  const char *text = (const char *) obstack_finish_object (&arg_obstack);
  arg_pending = 0;
  if (library_file_mark)
    {
      char *found = find_file_in_path (&startfile_search, text, R_OK, true);
      if (found)
        text = found;
    }
  if (linker_script_mark)
    {
      char *found = find_file_in_path (&startfile_search, text, R_OK, true);
      if (!found)
        {
          error_at_current ("unable to locate default linker script %qs in "
                            "the library search paths",
                            text);
          return;
        }
      append_argument ("--script", 0, 0);
      text = found;
    }
  append_argument (text, delete_mark, output_file_mark);
  if (output_file_mark && output_names)
    output_names[current_input_index] = const_cast<char *> (text);
}

static void
open_response_file ()
{
  if (in_response_file)
    fatal_error (current_input_location, "cannot open nested response file");
  in_response_file = true;
}

static void
close_response_file ()
{
  if (!in_response_file)
    fatal_error (current_input_location,
                 "cannot close nonexistent response file");
  in_response_file = false;
  if (response_arg_buffer.is_empty ())
    return;
  char *name;
  if (save_temps_mode)
    {
      const char *base;
      bool dot = true;
      if (dump_base && *dump_base)
        base = dump_base;
      else if (dump_directory && *dump_directory)
        {
          base = dump_directory;
          dot = !dumpdir_dash_added;
        }
      else
        base = "a";
      char number[32];
      snprintf (number, sizeof number, "%d", response_file_counter++);
      name = concat_strings (base, dot ? ".args." : "args.", number, nullptr);
    }
  else
    name = create_temp_file (nullptr);
  // -### runs nothing that would read the file, and a kept name (a.args.0,
  // say) may be a file of the user's: it is printed, not written.  A
  // temporary one is written and goes at the end like every other.
  if (save_temps_mode && dry_run_count)
    response_arg_buffer.truncate (0);
  else
    {
      FILE *f = fopen (name, "w");
      if (!f)
        fatal_error (current_input_location,
                     "could not open temporary response file %s", name);
      response_arg_buffer.safe_push (nullptr);
      int status = arg_vector_write (
        const_cast<char *const *> (response_arg_buffer.address ()), f);
      response_arg_buffer.truncate (0);
      if (status)
        fatal_error (current_input_location,
                     "could not write to temporary response file %s", name);
      if (fclose (f) != 0)
        fatal_error (current_input_location,
                     "could not close temporary response file %s", name);
    }
  append_argument (concat_strings ("@", name, nullptr), 0, 0);
  if (!save_temps_mode)
    note_temp_file (name, true, true, true);
  free (name);
}

// ---------------------------------------------------------------------
// Temporary names.

static bool
names_input_file (const char *name)
{
  if (!input_file_name)
    return false;
  if (strcmp (name, input_file_name) == 0)
    return true;
  if (input_stat_state == 0)
    {
      struct stat st;
      if (stat (input_file_name, &st) == 0)
        {
          input_stat_state = 1;
          input_device = st.st_dev;
          input_inode = st.st_ino;
        }
      else
        input_stat_state = -1;
    }
  struct stat st;
  if (input_stat_state < 0 || stat (name, &st) < 0)
    return false;
  return st.st_dev == input_device && st.st_ino == input_inode;
}

static bool
temp_suffix_char (char c)
{
  return c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
         || (c >= '0' && c <= '9');
}

// P is after the letter; returns the position after the suffix.
static const char *
skip_temp_suffix (const char *p)
{
  while (temp_suffix_char (*p))
    p++;
  if (p[0] == '%' && p[1] == 'O')
    p += 2;
  return p;
}

static const char *
handle_temp_name (const char *spec, char letter, const char *p)
{
  const char *start = p;
  while (temp_suffix_char (*p))
    p++;
  char *suffix = save_string (start, p - start);
  if (p[0] == '%' && p[1] == 'O')
    {
      p += 2;
      if (temp_suffix_char (*p))
        fatal_error (current_input_location, "spec %qs has invalid %<%%0%c%>",
                     spec, *p);
      suffix = reconcat_strings (suffix, suffix, ".o", nullptr);
    }
  if (compare_debug_mode < 0)
    suffix = reconcat_strings (suffix, ".vq", suffix, nullptr);

  if (save_temps_mode)
    {
      const char *sfx = suffix;
      if (*sfx && output_base_length == 0 && base_name_length == 0
          && !dumpdir_dash_added)
        sfx++;
      // At the link the dump directory is the output's name and a dot
      // ("prog.", "a."): "prog.res", not "prog..res".
      else if (sfx[0] == '.' && output_base_length == 0 && base_name_length == 0
               && dump_directory && *dump_directory
               && dump_directory[strlen (dump_directory) - 1] == '.')
        sfx++;
      char *base = (output_base && *output_base)
                     ? strdup_or_die (output_base)
                     : save_string (input_base_name ? input_base_name : "",
                                    base_name_length);
      char *name = concat_strings (dump_directory ? dump_directory : "", base,
                                   sfx, nullptr);
      free (base);
      if (!names_input_file (name))
        {
          obstack_append (&arg_obstack, name, strlen (name) + 1);
          arg_pending = 1;
          delete_mark = 0;
          free (name);
          free (suffix);
          return p;
        }
      free (name);
    }

  int unique = (letter == 'u' || letter == 'U' || letter == 'j');
  int length = (int) strlen (suffix);
  temp_name_binding *b = temp_name_bindings;
  for (; b; b = b->next)
    if (b->suffix_length == length && strcmp (b->suffix, suffix) == 0
        && b->unique == unique)
      break;
  if (!b || letter == 'u' || letter == 'j')
    {
      if (!b)
        {
          b = (temp_name_binding *) calloc_or_die (1, sizeof *b);
          b->next = temp_name_bindings;
          temp_name_bindings = b;
        }
      else
        free (b->suffix);
      b->suffix = strdup_or_die (suffix);
      b->suffix_length = length;
      b->unique = unique;
      b->file_name = create_temp_file (suffix);
      b->file_name_length = (int) strlen (b->file_name);
      // A temporary file exists from its creation on: make sure it goes
      // away whatever happens to the command that was to use it.
      note_temp_file (b->file_name, true, false, true);
    }
  last_temp_name = b->file_name;
  add_string (b->file_name);
  delete_mark = 1;
  free (suffix);
  return p;
}

// ---------------------------------------------------------------------
// Path options of %D, %P and %I.

struct path_option
{
  const char *option;
  const char *append;
  size_t append_length;
  bool omit_relative;
  bool separate;
  bool resolve;
};

static void *
emit_path_option (char *directory, void *data)
{
  path_option *rec = (path_option *) data;
  char *dir
    = rec->resolve ? resolved_path_dup (directory) : strdup_or_die (directory);
  if (rec->omit_relative && dir[0] != '/')
    {
      free (dir);
      return nullptr;
    }
  char *full = concat_strings (dir, rec->append, nullptr);
  free (dir);
  if (!names_directory (full, true))
    {
      free (full);
      return nullptr;
    }
  do_spec_1 (rec->option, 1, nullptr);
  if (rec->separate)
    do_spec_1 (" ", 0, nullptr);
  size_t n = strlen (full);
  if (rec->append_length == 0 && n > 1 && full[n - 1] == '/')
    full[n - 1] = '\0';
  do_spec_1 (full, 1, nullptr);
  do_spec_1 (" ", 0, nullptr);
  free (full);
  return nullptr;
}

static void
emit_option_list (const vec<const char *> &list)
{
  for (unsigned i = 0; i < list.length (); i++)
    {
      do_spec_1 (list[i], 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
    }
}

static void
emit_include_options ()
{
  if (multilib_directory)
    {
      do_spec_1 ("-imultilib", 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
      do_spec_1 (multilib_directory, 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
    }
  if (multiarch_directory)
    {
      do_spec_1 ("-imultiarch", 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
      do_spec_1 (multiarch_directory, 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
    }
  if (exec_prefix)
    {
      do_spec_1 ("-iprefix", 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
      do_spec_1 (exec_prefix, 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
    }
  if (sysroot_given || (sysroot_path && sysroot_headers_suffix))
    {
      do_spec_1 ("-isysroot", 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
      do_spec_1 (sysroot_path ? sysroot_path : "", 1, nullptr);
      if (sysroot_headers_suffix)
        do_spec_1 (sysroot_headers_suffix, 1, nullptr);
      do_spec_1 (" ", 0, nullptr);
    }
  path_option rec = {"-isystem", "include", 7, false, true, false};
  walk_search_path (&include_search, false, 0, emit_path_option, &rec);
  extern const char *sysroot_hdrs_suffix_spec;
  if (sysroot_hdrs_suffix_spec && *sysroot_hdrs_suffix_spec)
    {
      char *append = concat_strings (
        "include-fixed/", multilib_directory ? multilib_directory : "",
        nullptr);
      path_option fixed
        = {"-isystem", append, strlen (append), false, true, false};
      walk_search_path (&include_search, false, 0, emit_path_option, &fixed);
      free (append);
    }
  else
    {
      if (multiarch_directory)
        {
          char *append
            = concat_strings ("include-fixed/", multiarch_directory, nullptr);
          path_option fixed
            = {"-isystem", append, strlen (append), false, true, false};
          walk_search_path (&include_search, false, 0, emit_path_option,
                            &fixed);
          free (append);
        }
      path_option fixed = {"-isystem", "include-fixed", 13, false, true, false};
      walk_search_path (&include_search, false, 0, emit_path_option, &fixed);
    }
}

// ---------------------------------------------------------------------
// Spec function calls.

static bool
spec_function_name_char (char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
         || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

static const char *
call_spec_function (const char *p, bool *returned_nonnull,
                    const char *matched_part)
{
  const char *name_start = p;
  while (*p && *p != '(')
    {
      if (!spec_function_name_char (*p))
        fatal_error (current_input_location, "malformed spec function name");
      p++;
    }
  if (*p != '(')
    fatal_error (current_input_location, "no arguments for spec function");
  char *name = save_string (name_start, p - name_start);
  const char *args_start = ++p;
  int depth = 1;
  while (*p)
    {
      if (*p == '(')
        depth++;
      else if (*p == ')' && --depth == 0)
        break;
      p++;
    }
  if (*p != ')')
    fatal_error (current_input_location, "malformed spec function arguments");
  char *args = save_string (args_start, p - args_start);
  p++;

  const spec_function *sf = lookup_spec_function (name);
  if (!sf)
    fatal_error (current_input_location, "unknown spec function %qs", name);

  spec_function_depth++;
  const char *saved_calling_spec = calling_spec_text;
  const char *saved_function_name = called_function_name;
  calling_spec_text = current_spec_text;
  called_function_name = name;
  vec<const char *> saved_args = arg_buffer;
  vec<const char *> saved_response = response_arg_buffer;
  int saved_marks[4]
    = {library_file_mark, linker_script_mark, output_file_mark, delete_mark};
  int saved_pending = arg_pending;
  char *saved_override = spec_suffix_override;
  spec_suffix_override = nullptr;
  bool saved_in_response = in_response_file;
  size_t pending_size = obstack_object_size (&arg_obstack);
  char *pending_text = nullptr;
  if (pending_size)
    {
      pending_text = (char *) malloc_or_die (pending_size);
      memcpy (pending_text, obstack_base (&arg_obstack), pending_size);
      obstack_finish_object (&arg_obstack);
    }
  arg_buffer = vec<const char *> ();
  response_arg_buffer = vec<const char *> ();
  arg_buffer.reserve_exact (10);
  response_arg_buffer.reserve_exact (10);
  in_response_file = false;

  if (expand_spec_anew (args, matched_part) != 0)
    fatal_error (current_input_location,
                 "error in arguments to spec function %qs", name);
  const char *result
    = sf->function ((int) arg_buffer.length (), arg_buffer.address ());

  arg_buffer.release ();
  response_arg_buffer.release ();
  arg_buffer = saved_args;
  response_arg_buffer = saved_response;
  library_file_mark = saved_marks[0];
  linker_script_mark = saved_marks[1];
  output_file_mark = saved_marks[2];
  delete_mark = saved_marks[3];
  arg_pending = saved_pending;
  free (spec_suffix_override);
  spec_suffix_override = saved_override;
  in_response_file = saved_in_response;
  if (pending_text)
    {
      obstack_append (&arg_obstack, pending_text, pending_size);
      free (pending_text);
    }
  calling_spec_text = saved_calling_spec;
  called_function_name = saved_function_name;
  spec_function_depth--;

  free (name);
  free (args);
  if (returned_nonnull)
    *returned_nonnull = result != nullptr;
  if (result && do_spec_1 (result, 0, nullptr) < 0)
    return nullptr;
  return p;
}

void
check_spec_function_arguments (const char *name, int argc, int least, int most)
{
  if (argc < least)
    fatal_error (current_input_location,
                 "spec %qs calls %<%%:%s%> with too few arguments",
                 current_spec_text, name);
  if (most >= 0 && argc > most)
    fatal_error (current_input_location,
                 "spec %qs calls %<%%:%s%> with too many arguments",
                 current_spec_text, name);
}

void
finish_pending_argument ()
{
  if (arg_pending)
    finish_argument ();
}

const char *
expand_braces_function_call (const char *p, bool *returned_nonnull)
{
  return call_spec_function (p, returned_nonnull, nullptr);
}

// ---------------------------------------------------------------------
// The interpreter.

static int
expand_named (const char *name, size_t length, const char *whole_spec)
{
  spec_entry *sp = lookup_spec (name, length);
  if (!sp || !*sp->value_ref)
    return 0;
  if (++spec_nesting > max_spec_nesting)
    fatal_error (current_input_location, "spec %qs expands itself too deeply",
                 sp->name);
  (void) whole_spec;
  int r = do_spec_1 (*sp->value_ref, 0, nullptr);
  spec_nesting--;
  return r;
}

static int
expand_static (const char *value)
{
  if (!value)
    return 0;
  if (++spec_nesting > max_spec_nesting)
    fatal_error (current_input_location, "spec %qs expands itself too deeply",
                 value);
  int r = do_spec_1 (value, 0, nullptr);
  spec_nesting--;
  return r;
}

// A lone "|" that starts or ends the collected commands, or follows
// another, leaves a stage of the pipeline without a program.  That is a
// fault of SPEC, the spec being expanded, and ends the run; the process
// starter is never handed a stage without a program.
static void
check_pipeline_stages (const char *spec)
{
  unsigned n = arg_buffer.length ();
  for (unsigned i = 0; i < n; i++)
    if (strcmp (arg_buffer[i], "|") == 0
        && (i == 0 || i + 1 == n || strcmp (arg_buffer[i + 1], "|") == 0))
      fatal_error (current_input_location,
                   "spec %qs has a pipeline with an empty command", spec);
}

static int
end_of_command ()
{
  // The arguments of a spec function are text, never a command to run.
  if (spec_function_depth > 0)
    fatal_error (current_input_location,
                 "spec %qs ends a command inside the arguments of "
                 "%<%%:%s%>",
                 calling_spec_text, called_function_name);
  if (arg_pending)
    finish_argument ();
  if (!arg_buffer.is_empty () && strcmp (arg_buffer.last (), "|") == 0)
    {
      if (pipe_mode)
        return 1;
      arg_buffer.pop ();
    }
  put_tovra_options_env ();
  if (!arg_buffer.is_empty ())
    {
      check_pipeline_stages (current_spec_text);
      int r = execute ();
      if (r != 0)
        return -1;
    }
  arg_buffer.truncate (0);
  response_arg_buffer.truncate (0);
  clear_marks ();
  arg_pending = 0;
  return 0;
}

// %< and %>: mark the switches named by the word at P.
static const char *
drop_switches (const char *p, bool keep_for_driver)
{
  const char *start = p;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n')
    p++;
  size_t n = p - start;
  bool prefix = n > 0 && start[n - 1] == '*';
  if (prefix)
    n--;
  for (int i = 0; i < switch_count; i++)
    {
      const char *text = switch_table[i].text;
      if (prefix ? strncmp (text, start, n) == 0
                 : (strncmp (text, start, n) == 0 && text[n] == '\0'))
        {
          switch_table[i].liveness |= SWITCH_STATE_DROPPED;
          if (keep_for_driver)
            switch_table[i].liveness |= SWITCH_STATE_KEEP_FOR_DRIVER;
          if (switch_table[i].recognised)
            switch_table[i].accepted = 1;
        }
    }
  return p;
}

// %i with combined inputs: every input of the current compiler, marked
// as compiled (through a response file when @ files were used).
static void
add_combined_input_names ()
{
  if (arg_pending)
    finish_argument ();
  if (argument_files_used)
    open_response_file ();
  for (int i = 0; i < input_file_count; i++)
    {
      input_file *in = &input_files[i];
      if (in->language && in->language[0] == '*')
        continue;
      if (in->compiler != current_compiler)
        continue;
      append_argument (in->name, 0, 0);
      in->compiled = 1;
    }
  if (argument_files_used)
    close_response_file ();
}

// %o: the output names of every input (through a response file when @
// files were used).
static void
add_output_names ()
{
  if (arg_pending)
    finish_argument ();
  if (argument_files_used)
    open_response_file ();
  for (int i = 0; i < input_file_count; i++)
    if (output_names && output_names[i])
      append_argument (output_names[i], 0, 0);
  if (argument_files_used)
    close_response_file ();
}

// %b and %B take the base name of the current input: a spec that uses them
// where there is none (self specs, the link) is at fault, and so is an
// input whose name ends in "/".
static void
need_input_base_name (const char *spec, char d)
{
  if (suffixed_base_name_length != 0)
    return;
  if (!input_base_name)
    fatal_error (current_input_location,
                 "spec %qs uses %<%%%c%> where no input file is current", spec,
                 d);
  fatal_error (current_input_location,
               "spec %qs uses %<%%%c%>, but input file %qs has no base name",
               spec, d, input_file_name);
}

// Whether /dev/null exists, is not a directory and can be written (%j).
static bool
dev_null_usable ()
{
  struct stat st;
  return stat ("/dev/null", &st) == 0 && !S_ISDIR (st.st_mode)
         && access ("/dev/null", W_OK) == 0;
}

// %e and %n (D): the rest of the line at P as an error or a note; P moves
// past the line.  False after an error, which ends the spec.
static bool
report_spec_message (char d, const char *&p)
{
  const char *start = p;
  while (*p && *p != '\n')
    p++;
  char *text = save_string (start, p - start);
  if (d == 'e')
    {
      error_at_current ("%s", text);
      free (text);
      return false;
    }
  inform_at_loc (UNKNOWN_LOCATION, "%s", text);
  free (text);
  if (*p)
    p++;
  return true;
}

// %x{OPTION} at P of SPEC: OPTION joins the linker options once; P moves
// past the braces.  False when it was already there.
static bool
add_linker_option_once (const char *spec, const char *&p)
{
  if (*p != '{')
    fatal_error (current_input_location, "spec %qs has invalid %<%%x%c%>", spec,
                 *p);
  const char *start = ++p;
  while (*p && *p != '}')
    p++;
  if (!*p)
    fatal_error (current_input_location, "spec %qs invalid", spec);
  char *option = save_string (start, p - start);
  p++;
  for (unsigned i = 0; i < linker_option_list.length (); i++)
    if (strcmp (linker_option_list[i], option) == 0)
      {
        free (option);
        return false;
      }
  linker_option_list.safe_push (option);
  return true;
}

// The static spec that the letter D of %1, %2, %a, %A, %E, %G, %l, %L, %S
// and %C stands for (%C: the current compiler's own preprocessor spec when
// it has one).
static const char *
static_spec_of_letter (char d)
{
  switch (d)
    {
    case '1':
      return praxc_spec;
    case '2':
      return praxcxx_spec;
    case 'a':
      return asm_spec;
    case 'A':
      return asm_final_spec;
    case 'E':
      return endfile_spec;
    case 'G':
      return libtovra_spec;
    case 'l':
      return link_spec;
    case 'L':
      return lib_spec;
    case 'S':
      return startfile_spec;
    case 'C':
      return (current_compiler && current_compiler->preprocessor_spec)
               ? current_compiler->preprocessor_spec
               : cpp_spec;
    }
  return nullptr;
}

// %@{...} at P of SPEC: the arguments of the group go into a response file
// when @ files were used.  Gives the position after the group, or null
// when the group failed.
static const char *
expand_into_response_file (const char *spec, const char *p)
{
  if (*p != '{')
    fatal_error (current_input_location, "spec %qs has invalid %<%%@%c%>", spec,
                 *p);
  if (argument_files_used)
    {
      if (arg_pending)
        finish_argument ();
      open_response_file ();
    }
  p = expand_braces (p + 1);
  if (!p)
    return nullptr;
  if (argument_files_used)
    {
      if (arg_pending)
        finish_argument ();
      close_response_file ();
    }
  return p;
}

// One %D directive (the letter after '%') of SPEC, P just past it; P moves
// past what the directive reads.  True when do_spec_1 must stop and return
// *RESULT.
//
// The directives, by group: literal text (%%, %"); file names (%b %B %i %o,
// temporary names %g %u %U %j %m %|, the marks %d %w %s %T %V, %O %M %R);
// search paths (%D %P %I); messages (%e %n); named and static specs (%(
// %1 %2 %a %A %E %G %l %L %S %C); the matched part and suffix (%* %.);
// switches and option lists (%< %> %x %X %Y %Z); conditional groups (%{
// %W %@); spec functions (%:).
static bool
do_percent_directive (const char *spec, char d, const char *&p,
                      const char *matched_part, int *result)
{
  switch (d)
    {
      // -----------------------------------------------------------------
      // Literal text.

    case '\0':
      fatal_error (current_input_location, "spec %qs invalid", spec);
    case '%':
      obstack_append_byte (&arg_obstack, '%');
      break;
    case '"':
      if (arg_pending)
        finish_argument ();
      arg_pending = 1;
      finish_argument ();
      break;
      // -----------------------------------------------------------------
      // File names: the input's base name, the inputs, the outputs, temporary
      // names and the marks on the next argument.

    case 'b':
    case 'B':
      need_input_base_name (spec, d);
      if (!output_file_mark && dump_directory && *dump_directory)
        add_string (dump_directory);
      if (!output_file_mark && output_base && *output_base)
        add_string (output_base);
      else
        add_text (input_base_name, base_name_length);
      if (compare_debug_mode < 0)
        add_string (".vq");
      if (d == 'B')
        add_string (input_base_name + base_name_length);
      arg_pending = 1;
      break;
    case 'i':
      if (!input_file_name)
        fatal_error (current_input_location,
                     "spec %qs uses %<%%%c%> where no input file is current",
                     spec, d);
      if (inputs_combined)
        add_combined_input_names ();
      else
        add_text (input_file_name, input_file_name_length);
      break;
    case 'o':
      add_output_names ();
      break;
    case 'g':
    case 'u':
    case 'U':
      p = handle_temp_name (spec, d, p);
      break;
    case 'j':
      if (!save_temps_mode && dev_null_usable ())
        {
          add_string ("/dev/null");
          delete_mark = 0;
          p = skip_temp_suffix (p);
        }
      else
        p = handle_temp_name (spec, 'j', p);
      break;
    case 'm':
      if (pipe_mode)
        p = skip_temp_suffix (p);
      else
        p = handle_temp_name (spec, 'm', p);
      break;
    case '|':
      if (pipe_mode)
        {
          add_string ("-");
          delete_mark = 0;
          p = skip_temp_suffix (p);
        }
      else
        p = handle_temp_name (spec, '|', p);
      break;
    case 'd':
      delete_mark = 2;
      break;
    case 'w':
      output_file_mark = 1;
      break;
    case 's':
      library_file_mark = 1;
      break;
    case 'T':
      linker_script_mark = 1;
      break;
    case 'V':
      if (output_names)
        output_names[current_input_index] = nullptr;
      break;
    case 'O':
      add_string (".o");
      break;
    case 'M':
      obstack_append_string (
        &arg_obstack, multilib_os_directory ? multilib_os_directory : ".");
      break;
    case 'R':
      if (sysroot_path)
        obstack_append_string (&arg_obstack, sysroot_path);
      if (sysroot_suffix)
        obstack_append_string (&arg_obstack, sysroot_suffix);
      break;
      // -----------------------------------------------------------------
      // Search paths.

    case 'D':
      {
        path_option rec = {"-L", "", 0, false, false, false};
        walk_search_path (&startfile_search, true, 0, emit_path_option, &rec);
      }
      break;
    case 'P':
      {
        path_option rec = {"-rpath", "", 0, false, true, true};
        walk_search_path (&startfile_search, true, 0, emit_path_option, &rec);
      }
      break;
    case 'I':
      emit_include_options ();
      break;
      // -----------------------------------------------------------------
      // Messages.

    case 'e':
    case 'n':
      if (!report_spec_message (d, p))
        {
          *result = -1;
          return true;
        }
      break;
      // -----------------------------------------------------------------
      // Named specs.

    case '(':
      {
        const char *start = p;
        while (*p && *p != ')')
          p++;
        int r = expand_named (start, p - start, spec);
        if (*p == ')')
          p++;
        if (r != 0)
          {
            *result = r;
            return true;
          }
      }
      break;
      // -----------------------------------------------------------------
      // The suffix override and the matched part.

    case '.':
      {
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '%')
          p++;
        free (spec_suffix_override);
        spec_suffix_override = save_string (start - 1, p - start + 1);
      }
      break;
    case '*':
      if (!matched_part)
        error_at_current ("spec failure: %<%%*%> has not been "
                          "initialized by pattern match");
      else
        {
          if (*matched_part)
            do_spec_1 (matched_part, 1, nullptr);
          if (*p == '}' || *p == '\0')
            do_spec_1 (" ", 0, nullptr);
        }
      break;
      // -----------------------------------------------------------------
      // Switches and option lists.

    case '<':
    case '>':
      p = drop_switches (p, d == '>');
      break;
    case 'x':
      if (!add_linker_option_once (spec, p))
        {
          // An option already in the list ends the whole spec.
          *result = 0;
          return true;
        }
      break;
    case 'X':
      emit_option_list (linker_option_list);
      break;
    case 'Y':
      emit_option_list (assembler_option_list);
      break;
    case 'Z':
      emit_option_list (preprocessor_option_list);
      break;
      // -----------------------------------------------------------------
      // Static specs.

    case '1':
    case '2':
    case 'a':
    case 'A':
    case 'E':
    case 'G':
    case 'l':
    case 'L':
    case 'S':
    case 'C':
      {
        int r = expand_static (static_spec_of_letter (d));
        if (r != 0)
          {
            *result = r;
            return true;
          }
      }
      break;
      // -----------------------------------------------------------------
      // Conditional groups.

    case '{':
      p = expand_braces (p);
      if (!p)
        {
          *result = -1;
          return true;
        }
      break;
    case 'W':
      {
        if (*p != '{')
          fatal_error (current_input_location, "spec %qs has invalid %<%%W%c%>",
                       spec, *p);
        unsigned before = arg_buffer.length ();
        p = expand_braces (p + 1);
        if (!p)
          {
            *result = -1;
            return true;
          }
        if (arg_pending)
          finish_argument ();
        if (arg_buffer.length () > before)
          note_temp_file (arg_buffer.last (), false, true);
      }
      break;
    case '@':
      p = expand_into_response_file (spec, p);
      if (!p)
        {
          *result = -1;
          return true;
        }
      break;
      // -----------------------------------------------------------------
      // Spec functions.

    case ':':
      p = call_spec_function (p, nullptr, matched_part);
      if (!p)
        {
          *result = -1;
          return true;
        }
      break;
    default:
      error_at_current ("spec failure: unrecognized spec option %qc", d);
      break;
    }
  return false;
}

static int expand_spec_text (const char *spec, const char *matched_part);

int
do_spec_1 (const char *spec, int in_switch, const char *matched_part)
{
  if (in_switch)
    {
      obstack_append_string (&arg_obstack, spec);
      arg_pending = 1;
      return 0;
    }
  const char *outer_spec = current_spec_text;
  current_spec_text = spec;
  int r = expand_spec_text (spec, matched_part);
  current_spec_text = outer_spec;
  return r;
}

static int
expand_spec_text (const char *spec, const char *matched_part)
{
  // Plain characters build the current argument; a blank ends it, a newline
  // ends the command, "|" joins commands into a pipeline, a backslash quotes
  // the next character and "%" starts a directive (do_percent_directive).
  const char *p = spec;
  while (*p)
    {
      char c = *p++;
      switch (c)
        {
        case '\n':
          {
            int r = end_of_command ();
            if (r < 0)
              return -1;
          }
          break;
        case '|':
          if (arg_pending)
            finish_argument ();
          add_text ("|", 1);
          break;
        case ' ':
        case '\t':
          if (arg_pending)
            finish_argument ();
          clear_marks ();
          break;
        case '\\':
          if (!*p)
            fatal_error (current_input_location, "spec %qs invalid", spec);
          add_text (p, 1);
          p++;
          break;
        case '%':
          {
            char d = *p++;
            int result;
            if (do_percent_directive (spec, d, p, matched_part, &result))
              return result;
          }
          break;
        default:
          add_text (&c, 1);
          break;
        }
    }
  if (spec_function_depth > 0 && arg_pending)
    finish_argument ();
  return 0;
}

int
expand_spec_anew (const char *spec, const char *matched_part)
{
  arg_buffer.truncate (0);
  response_arg_buffer.truncate (0);
  clear_marks ();
  arg_pending = 0;
  free (spec_suffix_override);
  spec_suffix_override = nullptr;
  int r = do_spec_1 (spec, 0, matched_part);
  if (arg_pending)
    finish_argument ();
  return r;
}

int
run_spec (const char *spec)
{
  int r = expand_spec_anew (spec, nullptr);
  if (r != 0)
    return r;
  if (!arg_buffer.is_empty () && strcmp (arg_buffer.last (), "|") == 0)
    arg_buffer.pop ();
  put_tovra_options_env ();
  if (!arg_buffer.is_empty ())
    {
      check_pipeline_stages (spec);
      return execute ();
    }
  return 0;
}

void
apply_self_spec (const char *spec)
{
  // A self spec can hold a whole command (a newline ends one, and it runs);
  // when that command fails, or %e stops the expansion, the buffer still
  // holds the failed command's words, ended by the null of its execution,
  // and they are no options.  The run is marked failed as after a failed
  // compilation, and the self spec adds nothing.
  if (expand_spec_anew (spec, nullptr) < 0)
    {
      arg_buffer.truncate (0);
      if (!any_errors_reported ())
        main_dc->kind_counts[KIND_ERROR]++;
      return;
    }
  do_spec_1 (" ", 0, nullptr);
  for (int i = 0; i < switch_count; i++)
    if (switch_table[i].liveness & SWITCH_STATE_DROPPED)
      switch_table[i].liveness |= SWITCH_STATE_DROPPED_FOR_GOOD;
  if (arg_buffer.is_empty ())
    return;

  unsigned argc = arg_buffer.length () + 1;
  const char **argv
    = (const char **) malloc_or_die ((argc + 1) * sizeof (char *));
  argv[0] = "";
  for (unsigned i = 0; i < arg_buffer.length (); i++)
    argv[i + 1] = arg_buffer[i];
  argv[argc] = nullptr;
  decoded_option *decoded;
  unsigned count;
  decode_command_line (argc, argv, CL_DRIVER, &decoded, &count);
  for (unsigned i = 1; i < count; i++)
    {
      const decoded_option *d = &decoded[i];
      if (d->code == OPTCODE_INPUT_FILE)
        {
          if (strcmp (d->arg, "-") == 0)
            fatal_error (current_input_location,
                         "spec-generated switch is just %<-%>");
          fatal_error (current_input_location,
                       "switch %qs does not start with %<-%>", d->arg);
        }
      if (d->code == OPT_fcompare_debug || d->code == OPT_fcompare_debug_second
          || d->code == OPT_fcompare_debug_ || d->code == OPT_o)
        {
          if (d->canonical_count)
            keep_switch (d->canonical[0], (int) d->canonical_count - 1,
                         d->canonical + 1, false, true);
          continue;
        }
      read_cmdline_option (&program_options, &program_options_set, d, 0,
                           CL_DRIVER, &driver_handlers, main_dc);
    }
  free (decoded);
  free (argv);
  terminate_switches ();
  settle_late_dump_names ();
}

// ---------------------------------------------------------------------
// Back to the start values (reset_driver_state, reset_argument_state).

void
reset_spec_state ()
{
  arg_buffer.release ();
  response_arg_buffer.release ();
  spec_function_depth = 0;
  input_file_name = nullptr;
  input_file_name_length = 0;
  input_name_suffix = "";
  input_base_name = nullptr;
  base_name_length = suffixed_base_name_length = 0;
  input_stat_state = 0;
  clear_marks ();
  arg_pending = 0;
  in_response_file = false;
  free (spec_suffix_override);
  spec_suffix_override = nullptr;
  response_file_counter = 0;
  spec_nesting = 0;
  current_spec_text = calling_spec_text = called_function_name = nullptr;
  // The files of the bindings were removed at the end of the run; a new
  // run must not hand their names out again.
  for (temp_name_binding *b = temp_name_bindings; b;)
    {
      temp_name_binding *next = b->next;
      free (b->suffix);
      free (b->file_name);
      free (b);
      b = next;
    }
  temp_name_bindings = nullptr;
  last_temp_name = nullptr;
}

void
release_arg_obstack ()
{
  obstack_release_to (&arg_obstack, nullptr);
}
