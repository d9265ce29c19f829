// Range-checked numbers from the environment.

#include "tovra/diagnostic-env.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

bool
env_int_in_range (const char *name, long min, long max, int *value)
{
  const char *text = getenv (name);
  if (text == nullptr)
    return false;
  char *end;
  errno = 0;
  long n = strtol (text, &end, 10);
  // end == text rejects text with no leading number. COLUMNS="120x" reads as 120, while "0" or
  // "abc" fail and columns_from_environment falls back to INT_MAX.
  if (end == text || errno == ERANGE || n < min || n > max || n < INT_MIN
      || n > INT_MAX)
    return false;
  *value = (int) n;
  return true;
}

int
columns_from_environment ()
{
  int columns;
  if (env_int_in_range ("COLUMNS", 1, INT_MAX, &columns))
    return columns;
  return INT_MAX;
}
