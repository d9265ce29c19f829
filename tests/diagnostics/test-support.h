// Helpers shared by the printer tests: scoped environment settings, a
// scoped standard error that is (or is not) a terminal, and a reporter for
// failed internal checks that ends a death-test child with status 4.
#ifndef TESTS_DIAGNOSTICS_TEST_SUPPORT_H
#define TESTS_DIAGNOSTICS_TEST_SUPPORT_H

#include <string>
#include <utility>
#include <vector>

// Sets or unsets environment variables for its lifetime.
class scoped_env
{
public:
  scoped_env () = default;
  ~scoped_env ();
  scoped_env (const scoped_env &) = delete;
  scoped_env &operator= (const scoped_env &) = delete;

  // VALUE null unsets NAME.
  void set (const char *name, const char *value);

private:
  struct saved
  {
    std::string name;
    bool was_set;
    std::string value;
  };
  std::vector<saved> m_saved;
};

// Points descriptor 2 at a pseudo-terminal (TERMINAL) or at a temporary
// file for its lifetime.
class scoped_stderr
{
public:
  explicit scoped_stderr (bool terminal);
  ~scoped_stderr ();
  scoped_stderr (const scoped_stderr &) = delete;
  scoped_stderr &operator= (const scoped_stderr &) = delete;

  bool
  ok () const
  {
    return m_ok;
  }

private:
  int m_saved_fd = -1;
  int m_master = -1;
  bool m_ok = false;
};

// Makes a failed internal check print "internal check: in FUNC, at
// FILE:LINE" and exit with status 4.  Install it inside a death-test
// statement only.
void install_exiting_check_reporter ();

// Regular expression for the message of a check failing in FUNCTION of
// source file FILE.
std::string check_failure_regex (const char *function, const char *file);

#endif
