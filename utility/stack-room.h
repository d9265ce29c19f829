// The machine stack left to a recursion that input can drive deep: the
// current frame's address, how much larger than an optimised build's this
// build's frames are, and where the calling thread's stack ends, so that such
// a recursion stops cleanly before it overflows the stack.
#ifndef UTILITY_STACK_ROOM_H
#define UTILITY_STACK_ROOM_H

#include <cstddef>
#include <cstdint>

namespace stack_room
{

// How many times larger than those of an optimised build the frames of this
// build are: 1, or 16 when it was built unoptimised or with
// AddressSanitizer, whose frames take up to 20 times the stack.  Stack
// budgets and reserves are larger by the same factor.
size_t frame_scale ();

// The current frame's address; the stack grows down.
__attribute__ ((always_inline)) inline uintptr_t
frame_address ()
{
  return reinterpret_cast<uintptr_t> (__builtin_frame_address (0));
}

// The lowest frame address the calling thread may reach while RESERVE bytes
// (times frame_scale) of its stack stay free below it, for the work done
// after a recursion's last check (reporting why it stopped, say); 0 when
// the end of the thread's stack cannot be found.  On a stack too small to
// spare RESERVE, a quarter of the stack stays free instead, but never less
// than LEAST bytes (times frame_scale); LEAST of RESERVE or more keeps
// RESERVE whatever the stack.
uintptr_t floor_leaving (size_t reserve, size_t least);
inline uintptr_t
floor_leaving (size_t reserve)
{
  return floor_leaving (reserve, reserve);
}

} // namespace stack_room

#endif
