// The default hooks.
#include <cstdint>

#include <gtest/gtest.h>

#include "tovra/hooks.h"

namespace
{

// Each default hook ignores its arguments, whatever their number or type, and returns a fixed
// value; hook_third_arg_is_null looks only at its third argument.
TEST (DefaultHooks, Behaviours)
{
  hook_do_nothing ();
  hook_do_nothing (5);
  hook_do_nothing (static_cast<void *> (nullptr));
  EXPECT_EQ (hook_return_int_0 (), 0);
  EXPECT_EQ (hook_return_int_0 (7), 0);
  EXPECT_EQ (hook_return_int_0 (static_cast<const void *> ("x")), 0);
  EXPECT_EQ (hook_return_int_1 (), 1);
  EXPECT_EQ (hook_return_int_1 (0), 1);
  EXPECT_TRUE (hook_return_int_1 (false, nullptr));
  EXPECT_EQ (hook_return_int_2 (), 2);
  EXPECT_EQ (hook_return_null (), nullptr);
  EXPECT_EQ (hook_return_null (static_cast<const void *> ("x")), nullptr);
  int third = 0;
  EXPECT_TRUE (hook_third_arg_is_null (&third, &third, nullptr));
  EXPECT_FALSE (hook_third_arg_is_null (nullptr, nullptr, &third));
}

} // namespace
