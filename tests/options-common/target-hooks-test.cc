// The target's common hook record and the AArch64 option handler it holds.
#include <cstdint>

#include <gtest/gtest.h>

#include "tovra/opts.h"
#include "tovra/opts/target-hooks.h"

namespace
{

TEST (TargetHooks, RecordSlots)
{
  const target_common_hook_record &r = target_common_hooks;
  EXPECT_EQ (r.option_hook, &aarch64_option_hook);
  EXPECT_EQ (r.level_defaults_table, aarch64_level_defaults_table);
  EXPECT_EQ (r.default_flags, 0);
  EXPECT_EQ (r.unwind_tables_default, 0);
  EXPECT_EQ (r.named_sections, 1);
  EXPECT_EQ (r.strip_dotdot_always, 0);
  r.init_options_hook (nullptr);
  EXPECT_EQ (r.unwind_style_hook (nullptr), 2);
  // Split stacks are not supported, so a request for them is rejected.
  EXPECT_FALSE (r.split_stack_hook (true, nullptr));
  EXPECT_FALSE (r.split_stack_hook (false, nullptr));
  for (int code = 0; code < 2200; code += 37)
    {
      vec<const char *> values
        = r.option_values_hook (code, code % 2 ? "pre" : nullptr);
      EXPECT_FALSE (values.exists ());
      EXPECT_EQ (values.length (), 0u);
    }
  const char *chosen = "aarch64/lp64";
  EXPECT_EQ (
    r.multilib_select_hook (nullptr, 0, chosen, "d", "m", "mm", "e", "r"),
    chosen);
  EXPECT_EQ (
    r.multilib_select_hook (nullptr, 3, nullptr, "d", "m", "mm", "e", "r"),
    nullptr);
}

TEST (TargetHooks, OptionHandlerStoresTargetOptions)
{
  options_struct opts = {};
  decoded_option d = {};
  d.code = OPT_mcpu_;
  d.arg = "cortex-a72";
  EXPECT_TRUE (aarch64_option_hook (&opts, nullptr, &d, 0));
  EXPECT_STREQ (opts.x_mcpu_, "cortex-a72");
  d.code = OPT_mstrict_align;
  d.value = 1;
  EXPECT_TRUE (aarch64_option_hook (&opts, nullptr, &d, 0));
  EXPECT_EQ (opts.target_flags & 0x4, 0x4);
  d.value = 0;
  EXPECT_TRUE (aarch64_option_hook (&opts, nullptr, &d, 0));
  EXPECT_EQ (opts.target_flags & 0x4, 0);
  // -mgeneral-regs-only keeps the assembler's flags and drops the
  // floating-point features from the compiler's.
  opts.aarch64_asm_isa_flags = ~0ull;
  d.code = OPT_mgeneral_regs_only;
  EXPECT_TRUE (aarch64_option_hook (&opts, nullptr, &d, 0));
  EXPECT_EQ (opts.aarch64_asm_isa_flags, ~0ull);
  EXPECT_NE (opts.aarch64_isa_flags, ~0ull);
  // Options the handler does not know are accepted and change nothing.
  d.code = OPT_Wall;
  EXPECT_TRUE (aarch64_option_hook (&opts, nullptr, &d, 0));
}

} // namespace
