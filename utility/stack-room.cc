// Where the calling thread's stack ends, read from the thread library (for
// the main thread that is the stack size limit below the top of its stack),
// and the frame scale of this build.
#include "utility/stack-room.h"

#include <algorithm>

#include <pthread.h>
#include <sys/resource.h>
#if defined(__FreeBSD__)
#include <pthread_np.h>
#endif

namespace
{

// Unoptimised and AddressSanitizer builds have frames up to 20 times larger
// than optimised ones.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STACK_ROOM_FAT_FRAMES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
#define STACK_ROOM_FAT_FRAMES 1
#endif
#ifdef STACK_ROOM_FAT_FRAMES
const size_t kFrameScale = 16;
#else
const size_t kFrameScale = 1;
#endif

// The calling thread's stack: its lowest address (0 when unknown) and its
// size.
struct stack_extent
{
  uintptr_t low = 0;
  size_t size = 0;
};

stack_extent
thread_stack ()
{
  pthread_attr_t attr;
#if defined(__FreeBSD__)
  bool have_attr = pthread_attr_init (&attr) == 0;
  if (have_attr && pthread_attr_get_np (pthread_self (), &attr) != 0)
    {
      pthread_attr_destroy (&attr);
      have_attr = false;
    }
#else
  bool have_attr = pthread_getattr_np (pthread_self (), &attr) == 0;
#endif
  if (have_attr)
    {
      void *low = nullptr;
      size_t size = 0;
      int got = pthread_attr_getstack (&attr, &low, &size);
      pthread_attr_destroy (&attr);
      if (got == 0 && low != nullptr)
        return {reinterpret_cast<uintptr_t> (low), size};
    }
  // Without the thread library's answer, the size limit counted from the
  // current frame is near enough for the main thread.
  struct rlimit limit;
  if (getrlimit (RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return {};
  uintptr_t here = stack_room::frame_address ();
  if (here <= limit.rlim_cur)
    return {};
  return {here - limit.rlim_cur, (size_t) limit.rlim_cur};
}

} // namespace

size_t
stack_room::frame_scale ()
{
  return kFrameScale;
}

uintptr_t
stack_room::floor_leaving (size_t reserve, size_t least)
{
  // A thread's stack does not move; reading it once per thread saves the
  // thread library's look at the process's memory map for the main thread.
  static thread_local stack_extent stack;
  if (stack.low == 0)
    stack = thread_stack ();
  if (stack.low == 0)
    return 0;
  size_t kept = reserve * kFrameScale;
  if (least < reserve && stack.size / 4 < kept)
    kept = std::max (stack.size / 4, least * kFrameScale);
  return stack.low + kept;
}
