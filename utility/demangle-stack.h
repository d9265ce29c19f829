// The machine stack one demangling may use: the recursive parser and printer
// measure how far below the entry point they have gone, so that a deeply
// nested name fails cleanly instead of overflowing a small stack.
#ifndef UTILITY_DEMANGLE_STACK_H
#define UTILITY_DEMANGLE_STACK_H

#include "utility/demangle.h"
#include "utility/stack-room.h"

#include <cstddef>
#include <cstdint>

namespace demangle_stack
{

using stack_room::frame_address;
using stack_room::frame_scale;

// The lowest frame address allowed to a demangling entered at BASE: the
// budget of stack below its entry point for the parse arrays placed on the
// stack, the printer's arrays and both recursions.
uintptr_t limit_below (uintptr_t base);

// The lowest frame address allowed to a demangling with OPTIONS entered in
// the calling function, 0 when DM_NO_RECURSE_LIMIT lifts the limits.
__attribute__ ((always_inline)) inline uintptr_t
entry_limit (int options)
{
  return (options & DM_NO_RECURSE_LIMIT) ? 0 : limit_below (frame_address ());
}

} // namespace demangle_stack

// print_tree_to_callback with the lowest frame address its recursion may
// reach (0 for no limit), so that the printer shares the budget of the
// parse that built TREE.  When the printer's arrays cannot be allocated
// the result is 0 and *OUT_OF_MEMORY (when not null) is set.
int print_tree_within (int options, demangle_node *tree, demangle_sink sink,
                       void *opaque, uintptr_t stack_limit,
                       bool *out_of_memory);

#endif
