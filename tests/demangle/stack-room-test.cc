// Tests of the measure of the stack left: the end of the calling thread's
// stack as the recursions of the demangler and the macro expander see it.
#include "utility/stack-room.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

namespace
{

// The room between the current frame and the lowest frame address allowed
// with no reserve, in a thread whose whole stack is STACK bytes; with a
// reserve of 4 KiB; and with a reserve of 64 KiB that may shrink to a
// quarter of the stack but not below 16 KiB.
struct room_probe
{
  uintptr_t room = 0;
  uintptr_t reserved_room = 0;
  uintptr_t shared_room = 0;
  static void *
  body (void *data)
  {
    room_probe *p = static_cast<room_probe *> (data);
    uintptr_t here = stack_room::frame_address ();
    p->room = here - stack_room::floor_leaving (0);
    p->reserved_room = here - stack_room::floor_leaving (4096);
    p->shared_room = here - stack_room::floor_leaving (64 * 1024, 16 * 1024);
    return nullptr;
  }
};

room_probe
probe_thread (size_t stack)
{
  room_probe probe;
  pthread_attr_t attr;
  pthread_attr_init (&attr);
  EXPECT_EQ (pthread_attr_setstacksize (&attr, stack), 0);
  pthread_t thread;
  EXPECT_EQ (pthread_create (&thread, &attr, room_probe::body, &probe), 0);
  pthread_join (thread, nullptr);
  pthread_attr_destroy (&attr);
  return probe;
}

// A thread's room is its own stack less what its first frames took, and a
// reserve takes its size (times the frame scale) off it; on a stack too
// small to spare a reserve, a quarter of the stack, or the least reserve
// when that is more.
TEST (StackRoom, ThreadStacksOfEverySizeAreMeasured)
{
  const struct
  {
    size_t kib;
    size_t shared_kib; // what the shrinking reserve keeps
  } cases[]
    = {{32, 16}, {64, 16}, {128, 32}, {256, 64}, {1024, 64}, {8192, 64}};
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.kib);
      size_t scale = stack_room::frame_scale ();
      size_t stack = c.kib * 1024 * scale;
      room_probe p = probe_thread (stack);
      EXPECT_LE (p.room, stack);
      EXPECT_GE (p.room, stack - 16 * 1024 * scale);
      EXPECT_EQ (p.room - p.reserved_room, 4096 * scale);
      EXPECT_EQ (p.room - p.shared_room, c.shared_kib * 1024 * scale);
    }
}

// The main thread's room is bounded by the stack size limit.
TEST (StackRoom, MainThreadRoomIsWithinTheStackLimit)
{
  struct rlimit limit;
  ASSERT_EQ (getrlimit (RLIMIT_STACK, &limit), 0);
  uintptr_t floor = stack_room::floor_leaving (0);
  ASSERT_NE (floor, 0u);
  uintptr_t here = stack_room::frame_address ();
  EXPECT_LT (floor, here);
  if (limit.rlim_cur != RLIM_INFINITY)
    EXPECT_LE (here - floor, limit.rlim_cur);
}

} // namespace
