// The default hooks and the target's common hook record.
#include <cstdint>

#include <gtest/gtest.h>

#include "tovra/hooks.h"
#include "tovra/opts/target-hooks.h"

// Stand-ins for what the option machinery and the driver's target part
// provide to the record in the programs.
struct level_default {
  int level_class;
  uint64_t code;
  const char *arg;
  int value;
};
const level_default aarch64_level_defaults_table[] = {{0, 0, nullptr, 0}};
bool aarch64_option_hook(options_struct *, options_struct *, const decoded_option *,
                         location_t) {
  return true;
}

namespace {

TEST(TargetHooks, RecordSlots) {
  const target_common_hook_record &r = target_common_hooks;
  EXPECT_EQ(r.option_hook, &aarch64_option_hook);
  EXPECT_EQ(r.level_defaults_table, aarch64_level_defaults_table);
  EXPECT_EQ(r.default_flags, 0);
  EXPECT_EQ(r.unwind_tables_default, 0);
  EXPECT_EQ(r.named_sections, 1);
  EXPECT_EQ(r.strip_dotdot_always, 0);
  r.init_options_hook(nullptr);
  EXPECT_EQ(r.unwind_style_hook(nullptr), 2);
  // Split stacks are not supported, so a request for them is rejected.
  EXPECT_FALSE(r.split_stack_hook(true, nullptr));
  EXPECT_FALSE(r.split_stack_hook(false, nullptr));
  for (int code = 0; code < 2200; code += 37) {
    vec<const char *> values = r.option_values_hook(code, code % 2 ? "pre" : nullptr);
    EXPECT_FALSE(values.exists());
    EXPECT_EQ(values.length(), 0u);
  }
  const char *chosen = "aarch64/lp64";
  EXPECT_EQ(r.multilib_select_hook(nullptr, 0, chosen, "d", "m", "mm", "e", "r"), chosen);
  EXPECT_EQ(r.multilib_select_hook(nullptr, 3, nullptr, "d", "m", "mm", "e", "r"), nullptr);
}

TEST(DefaultHooks, Behaviours) {
  hook_do_nothing();
  hook_do_nothing(5);
  hook_do_nothing(static_cast<void *>(nullptr));
  EXPECT_EQ(hook_return_int_0(), 0);
  EXPECT_EQ(hook_return_int_0(7), 0);
  EXPECT_EQ(hook_return_int_0(static_cast<const void *>("x")), 0);
  EXPECT_EQ(hook_return_int_1(), 1);
  EXPECT_EQ(hook_return_int_1(0), 1);
  EXPECT_TRUE(hook_return_int_1(false, nullptr));
  EXPECT_EQ(hook_return_int_2(), 2);
  EXPECT_EQ(hook_return_null(), nullptr);
  EXPECT_EQ(hook_return_null(static_cast<const void *>("x")), nullptr);
  int third = 0;
  EXPECT_TRUE(hook_third_arg_is_null(&third, &third, nullptr));
  EXPECT_FALSE(hook_third_arg_is_null(nullptr, nullptr, &third));
}

}  // namespace
