// The environment handed to the children (through the one env_manager) and
// the two lists of temporary files deleted at the end of the run, after a
// failed compilation and when a fatal signal arrives.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "tovra/chunk-pool.h"
#include "tovra/diagnostic.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/diagnostic-notice.h"
#include "utility/obstack.h"

env_manager driver_env;
obstack env_obstack;
static bool env_obstack_ready;

temp_file_node *always_delete_list;
temp_file_node *failure_delete_list;

void
env_manager::init (bool restore_flag, bool debug_flag)
{
  can_restore = restore_flag;
  debug = debug_flag;
}

const char *
env_manager::getenv (const char *name)
{
  const char *value = ::getenv (name);
  if (debug)
    fprintf (stderr, "env_manager::getenv (%s) -> %s\n", name,
             value ? value : "(null)");
  return value;
}

void
env_manager::xput (const char *text)
{
  if (debug)
    fprintf (stderr, "env_manager::xput (%s)\n", text);
  if (verbose_flag)
    write_notice_line (stderr, text);
  if (can_restore)
    {
      const char *eq = strchr (text, '=');
      tovra_check (eq);
      char *name = strndup_or_die (text, eq - text);
      const char *old = ::getenv (name);
      env_saved_value saved_value = {name, old ? strdup_or_die (old) : nullptr};
      if (debug)
        fprintf (stderr, "saving old value: %s\n", old ? old : "(null)");
      saved.safe_push (saved_value);
    }
  putenv (const_cast<char *> (text));
}

void
env_manager::restore ()
{
  tovra_check (can_restore);
  for (unsigned i = saved.length (); i-- > 0;)
    {
      env_saved_value &v = saved[i];
      if (debug)
        printf ("restoring saved key: %s value: %s\n", v.name,
                v.value ? v.value : "(null)");
      if (v.value)
        setenv (v.name, v.value, 1);
      else
        unsetenv (v.name);
      free (v.name);
      free (v.value);
    }
  saved.truncate (0);
}

void
start_env_text ()
{
  // Texts already handed to putenv stay in their chunks.
  obstack_setup (&env_obstack, 0, 0, block_pool_alloc, block_pool_release);
  env_obstack_ready = true;
}

// The length of TEXT with every quote written as '\''.
static size_t
quoted_length (const char *text)
{
  size_t n = 0;
  for (const char *p = text; *p; p++)
    n += *p == '\'' ? 4 : 1;
  return n;
}

static void
append_quoted_for_env (const char *text)
{
  // Runs without a quote go in whole: an option can be long.
  for (const char *p = text;;)
    {
      const char *quote = strchr (p, '\'');
      if (!quote)
        {
          obstack_append_string (&env_obstack, p);
          return;
        }
      obstack_append (&env_obstack, p, quote - p);
      obstack_append_string (&env_obstack, "'\\''");
      p = quote + 1;
    }
}

// The length of the text put_tovra_options_env builds, so that it grows in
// one step however long the options.
static size_t
tovra_options_length ()
{
  size_t n = sizeof "BINDERIX_TOVRA_OPTIONS=";
  for (int i = 0; i < switch_count; i++)
    {
      const switch_record &sw = switch_table[i];
      n += quoted_length (sw.text) + 4;
      if (sw.args)
        for (const char **a = sw.args; *a; a++)
          n += quoted_length (*a) + 3;
    }
  if (dump_directory)
    n += quoted_length (dump_directory) + 16;
  return n;
}

void
put_tovra_options_env ()
{
  if (!env_obstack_ready)
    start_env_text ();
  size_t needed = tovra_options_length ();
  if (obstack_room (&env_obstack) < needed)
    obstack_add_chunk (&env_obstack, needed);
  obstack_append_string (&env_obstack, "BINDERIX_TOVRA_OPTIONS=");
  for (int i = 0; i < switch_count; i++)
    {
      const switch_record &sw = switch_table[i];
      if (!((sw.liveness & SWITCH_STATE_DROPPED)
            && !(sw.liveness & SWITCH_STATE_KEEP_FOR_DRIVER)))
        {
          obstack_append_string (&env_obstack, "'-");
          append_quoted_for_env (sw.text);
          obstack_append_byte (&env_obstack, '\'');
          if (sw.args)
            for (const char **a = sw.args; *a; a++)
              {
                obstack_append_string (&env_obstack, " '");
                append_quoted_for_env (*a);
                obstack_append_byte (&env_obstack, '\'');
              }
        }
      if (i + 1 < switch_count)
        obstack_append_byte (&env_obstack, ' ');
    }
  if (dump_directory)
    {
      if (switch_count > 0)
        obstack_append_byte (&env_obstack, ' ');
      obstack_append_string (&env_obstack, "'-dumpdir' '");
      append_quoted_for_env (dump_directory);
      obstack_append_byte (&env_obstack, '\'');
    }
  obstack_append_byte (&env_obstack, '\0');
  driver_env.xput ((const char *) obstack_finish_object (&env_obstack));
}

// ---------------------------------------------------------------------
// Temporary files.

static bool
list_has (temp_file_node *list, const char *name)
{
  for (; list; list = list->next)
    if (strcmp (list->name, name) == 0)
      return true;
  return false;
}

void
note_temp_file (const char *name, bool always, bool on_failure)
{
  char *copy = strdup_or_die (name);
  bool taken = false;
  if (always && !list_has (always_delete_list, copy))
    {
      temp_file_node *node = (temp_file_node *) malloc_or_die (sizeof *node);
      node->name = copy;
      node->next = always_delete_list;
      always_delete_list = node;
      taken = true;
    }
  if (on_failure && !list_has (failure_delete_list, copy))
    {
      temp_file_node *node = (temp_file_node *) malloc_or_die (sizeof *node);
      node->name = copy;
      node->next = failure_delete_list;
      failure_delete_list = node;
      taken = true;
    }
  if (!taken)
    free (copy);
}

// IN_SIGNAL: called from the signal handler, where nothing is reported.
static void
remove_file (const char *name, bool in_signal)
{
  struct stat st;
  if (stat (name, &st) < 0 || !S_ISREG (st.st_mode))
    return;
  if (unlink (name) < 0 && verbose_flag && !in_signal)
    error_at_current ("%s: %m", name);
}

void
remove_if_regular_file (const char *name)
{
  remove_file (name, false);
}

void
delete_temp_files_at_exit ()
{
  for (temp_file_node *n = always_delete_list; n; n = n->next)
    remove_if_regular_file (n->name);
  always_delete_list = nullptr;
}

void
fatal_signal_handler (int signum)
{
  signal (signum, SIG_DFL);
  for (temp_file_node *n = failure_delete_list; n; n = n->next)
    remove_file (n->name, true);
  for (temp_file_node *n = always_delete_list; n; n = n->next)
    remove_file (n->name, true);
  always_delete_list = nullptr;
  kill (getpid (), signum);
}

void
clear_failure_list ()
{
  failure_delete_list = nullptr;
}

void
delete_failure_list ()
{
  for (temp_file_node *n = failure_delete_list; n; n = n->next)
    remove_if_regular_file (n->name);
  failure_delete_list = nullptr;
}

// ---------------------------------------------------------------------
// Back to the start values (reset_driver_state).

void
reset_environment_state ()
{
  driver_env.restore ();
  // The texts were handed to putenv; the restored environment no longer
  // holds any of them.
  if (env_obstack_ready)
    obstack_release_to (&env_obstack, nullptr);
  env_obstack_ready = false;
  always_delete_list = nullptr;
  failure_delete_list = nullptr;
}
