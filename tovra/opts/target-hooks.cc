// The target's common hook record.
#include "tovra/opts/target-hooks.h"

#include "tovra/hooks.h"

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
