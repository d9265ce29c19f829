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
//
// Each list holds the names registered for it.  A name the driver made
// itself (a temporary file, a response file) always goes.  Any other name
// is one a spec chose, often the user's own output file: on failure it
// goes only when the file was created or changed after the name was
// registered (by the step that failed, since the list holds only the names
// of the step in progress), so that a file the step could not or did not
// write stays as it was; at the end of the run it goes only when a command
// was started, so that a run that started nothing (-###, a run stopped by
// an error or a print-and-exit option) removes nothing but its own
// temporary files.

static temp_file_node *
find_node (temp_file_node *list, const char *name)
{
  for (; list; list = list->next)
    if (strcmp (list->name, name) == 0)
      return list;
  return nullptr;
}

static file_snapshot
snapshot_of (const struct stat &st)
{
  file_snapshot s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modified_seconds = st.st_mtim.tv_sec;
  s.modified_nanoseconds = st.st_mtim.tv_nsec;
  s.changed_seconds = st.st_ctim.tv_sec;
  s.changed_nanoseconds = st.st_ctim.tv_nsec;
  return s;
}

static file_snapshot
snapshot_file (const char *name)
{
  struct stat st;
  if (stat (name, &st) < 0)
    {
      file_snapshot none = {};
      return none;
    }
  return snapshot_of (st);
}

static temp_file_node *
new_node (char *name, bool made_here, temp_file_node *next)
{
  temp_file_node *node = (temp_file_node *) malloc_or_die (sizeof *node);
  node->name = name;
  node->next = next;
  node->made_here = made_here;
  node->before = made_here ? file_snapshot () : snapshot_file (name);
  return node;
}

void
note_temp_file (const char *name, bool always, bool on_failure, bool made_here)
{
  char *copy = strdup_or_die (name);
  bool taken = false;
  // A name the driver made keeps that standing when a spec registers it
  // again (%w%g.s, %d%u.o).
  temp_file_node *other = find_node (always_delete_list, copy);
  if (!other)
    other = find_node (failure_delete_list, copy);
  if (other && other->made_here)
    made_here = true;
  if (always && !find_node (always_delete_list, copy))
    {
      always_delete_list = new_node (copy, made_here, always_delete_list);
      taken = true;
    }
  if (on_failure && !find_node (failure_delete_list, copy))
    {
      failure_delete_list = new_node (copy, made_here, failure_delete_list);
      taken = true;
    }
  if (!taken)
    free (copy);
}

// Whether the regular file NAME, whose status is NOW, is one the run may
// remove: NODE's rule, or any regular file when NODE is null.
// ON_FAILURE: NODE is on the failure list.
static bool
may_remove (const temp_file_node *node, bool on_failure, const struct stat &now)
{
  if (!node || node->made_here)
    return true;
  if (!on_failure)
    return children_started != 0;
  const file_snapshot &b = node->before;
  file_snapshot n = snapshot_of (now);
  return !b.exists || b.device != n.device || b.inode != n.inode
         || b.size != n.size || b.modified_seconds != n.modified_seconds
         || b.modified_nanoseconds != n.modified_nanoseconds
         || b.changed_seconds != n.changed_seconds
         || b.changed_nanoseconds != n.changed_nanoseconds;
}

// IN_SIGNAL: called from the signal handler, where nothing is reported.
static void
remove_file (const char *name, const temp_file_node *node, bool on_failure,
             bool in_signal)
{
  struct stat st;
  if (stat (name, &st) < 0 || !S_ISREG (st.st_mode)
      || !may_remove (node, on_failure, st))
    return;
  if (unlink (name) < 0 && verbose_flag && !in_signal)
    error_at_current ("%s: %m", name);
}

void
remove_if_regular_file (const char *name)
{
  remove_file (name, nullptr, false, false);
}

void
delete_temp_files_at_exit ()
{
  for (temp_file_node *n = always_delete_list; n; n = n->next)
    remove_file (n->name, n, false, false);
  always_delete_list = nullptr;
}

void
fatal_signal_handler (int signum)
{
  signal (signum, SIG_DFL);
  for (temp_file_node *n = failure_delete_list; n; n = n->next)
    remove_file (n->name, n, true, true);
  for (temp_file_node *n = always_delete_list; n; n = n->next)
    remove_file (n->name, n, false, true);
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
    remove_file (n->name, n, true, false);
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
