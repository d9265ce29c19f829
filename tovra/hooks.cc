// Default hooks (see hooks.h).
#include "tovra/hooks.h"

#include "utility/check.h"

// Defines the fixed-behaviour default hooks; each ignores its arguments except
// hook_return_third_arg and hook_third_arg_is_null, which look only at the third. Overloads of one
// name share a result, so any of them can fill a hook slot whose signature matches.
void
hook_do_nothing (void)
{
}
void
hook_do_nothing (void *)
{
}
void
hook_do_nothing (int)
{
}
void
hook_do_nothing (options_struct *)
{
}

int
hook_return_int_0 (void)
{
  return 0;
}
int
hook_return_int_0 (const void *)
{
  return 0;
}
int
hook_return_int_0 (int)
{
  return 0;
}
// The bool overloads give false here, and true in hook_return_int_1, matching the 0 and 1 of their
// int siblings.
bool
hook_return_int_0 (bool, options_struct *)
{
  return false;
}

int
hook_return_int_1 (void)
{
  return 1;
}
int
hook_return_int_1 (const void *)
{
  return 1;
}
int
hook_return_int_1 (int)
{
  return 1;
}
bool
hook_return_int_1 (bool, options_struct *)
{
  return true;
}

int
hook_return_int_2 (void)
{
  return 2;
}
int
hook_return_int_2 (options_struct *)
{
  return 2;
}

void *
hook_return_null (void)
{
  return nullptr;
}
void *
hook_return_null (const void *)
{
  return nullptr;
}
// An empty vector is this overload's null, since its return type is a vector rather than a
// pointer.
vec<const char *>
hook_return_null (int, const char *)
{
  return vec<const char *> ();
}

// The other seven arguments are ignored.
const char *
hook_return_third_arg (const switch_record *, int, const char *multilib_dir,
                       const char *, const char *, const char *, const char *,
                       const char *)
{
  return multilib_dir;
}

bool
hook_third_arg_is_null (const void *, const void *, const void *third)
{
  return third == nullptr;
}

int
hook_int_rtx_insn_unreachable (const void *)
{
  tovra_unreachable ();
}
