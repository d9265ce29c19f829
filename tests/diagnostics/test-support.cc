// Helpers shared by the printer tests.

#include "test-support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "utility/check.h"

scoped_env::~scoped_env ()
{
  // Entries are restored in reverse order, so a name set twice ends with the value it had before
  // the first set.
  for (auto it = m_saved.rbegin (); it != m_saved.rend (); ++it)
    if (it->was_set)
      setenv (it->name.c_str (), it->value.c_str (), 1);
    else
      unsetenv (it->name.c_str ());
}

void
scoped_env::set (const char *name, const char *value)
{
  const char *old = getenv (name);
  // The old value is copied into a std::string before setenv or unsetenv, which may invalidate the
  // pointer getenv returned.
  m_saved.push_back ({name, old != nullptr, old ? old : ""});
  if (value)
    setenv (name, value, 1);
  else
    unsetenv (name);
}

scoped_stderr::scoped_stderr (bool terminal)
{
  // Output already buffered for stderr goes to its old target first.
  fflush (stderr);
  int fd = -1;
  if (terminal)
    {
      m_master = posix_openpt (O_RDWR | O_NOCTTY);
      // On any failure the constructor returns with m_ok false and descriptor 2 untouched.
      if (m_master < 0 || grantpt (m_master) != 0 || unlockpt (m_master) != 0)
        return;
      const char *name = ptsname (m_master);
      if (name == nullptr)
        return;
      fd = open (name, O_RDWR | O_NOCTTY);
    }
  else
    {
      FILE *f = tmpfile ();
      if (f == nullptr)
        return;
      // The duplicate keeps the temporary file open after fclose.
      fd = dup (fileno (f));
      fclose (f);
    }
  if (fd < 0)
    return;
  m_saved_fd = dup (STDERR_FILENO);
  dup2 (fd, STDERR_FILENO);
  close (fd);
  m_ok = m_saved_fd >= 0;
}

scoped_stderr::~scoped_stderr ()
{
  if (m_saved_fd >= 0)
    {
      dup2 (m_saved_fd, STDERR_FILENO);
      close (m_saved_fd);
    }
  if (m_master >= 0)
    close (m_master);
}

static void
exiting_check_reporter (const char *path, int line, const char *function)
{
  fprintf (stderr, "internal check: in %s, at %s:%d\n", function, path, line);
  fflush (stderr);
  // _exit skips stdio flushing and atexit handlers, so the message is flushed just before.
  _exit (4);
}

void
install_exiting_check_reporter ()
{
  assertion_report_hook = exiting_check_reporter;
}

std::string
check_failure_regex (const char *function, const char *file)
{
  return std::string ("internal check: in ") + function + ", at " + file
         + ":[0-9]+";
}
