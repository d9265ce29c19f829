// The target's common hook record and the AArch64 option handler it holds.
#include "tovra/opts/target-hooks.h"

#include "tovra/hooks.h"
#include "tovra/opts.h"

// The initializers follow the field order of target_common_hook_record: option handler, init hook,
// level-default table, default_flags, unwind-style, split-stack, option-values and multilib hooks,
// then the three byte flags (unwind tables 0, named sections 1, strip dotdot 0).
const target_common_hook_record target_common_hooks = {
  aarch64_option_hook,
  hook_do_nothing,
  aarch64_level_defaults_table,
  0,
  hook_return_int_2,
  hook_return_int_0,
  hook_return_null,
  hook_return_third_arg,
  0,
  1,
  0,
};

// Feature bits that -mgeneral-regs-only takes out of the ISA flags.
static const uint64_t fp_flags_off = 0x3807ff1f198ull;

// The assembler's copy keeps MASK in full. fp_flags_off is cleared only from the compiler's copy,
// and only while bit 0x2 of target_flags, the bit -mgeneral-regs-only sets, is on.
void
apply_asm_isa_flags (options_struct *opts, uint64_t mask)
{
  opts->aarch64_asm_isa_flags = mask;
  opts->aarch64_isa_flags = mask;
  if (opts->target_flags & 0x2)
    opts->aarch64_isa_flags &= ~fp_flags_off;
}

bool
aarch64_option_hook (options_struct *opts, options_struct *,
                     const decoded_option *decoded, location_t)
{
  switch (decoded->code)
    {
    case OPT_march_:
      opts->x_march_ = decoded->arg;
      break;
    case OPT_mcpu_:
      opts->x_mcpu_ = decoded->arg;
      break;
    case OPT_mtune_:
      opts->x_mtune_ = decoded->arg;
      break;
    // Reapplying the current assembler flags removes the floating-point bits from the compiler's
    // set immediately, not only on the next mask applied.
    case OPT_mgeneral_regs_only:
      opts->target_flags |= 0x2;
      apply_asm_isa_flags (opts, opts->aarch64_asm_isa_flags);
      break;
    case OPT_mfix_cortex_a53_835769:
      opts->x_mfix_cortex_a53_835769 = (int) decoded->value;
      break;
    case OPT_momit_leaf_frame_pointer:
      opts->x_momit_leaf_frame_pointer = (int) decoded->value;
      break;
    case OPT_moutline_atomics:
      opts->x_moutline_atomics = (int) decoded->value;
      break;
    // A positive value sets bit 0x4 and any other value clears it, so a later negated option
    // undoes an earlier one.
    case OPT_mstrict_align:
      if (decoded->value > 0)
        opts->target_flags |= 0x4;
      else
        opts->target_flags &= ~0x4;
      break;
    default:
      break;
    }
  // Every code is accepted, including codes this switch does not list.
  return true;
}
