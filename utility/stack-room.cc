// Where the calling thread's stack ends, read from the thread library (for
// the main thread that is the stack size limit below the top of its stack),
// and the frame scale of this build.
#include "utility/stack-room.h"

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

// The lowest address of the calling thread's stack, 0 when unknown.
uintptr_t
thread_stack_end ()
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
        return reinterpret_cast<uintptr_t> (low);
    }
  // Without the thread library's answer, the size limit counted from the
  // current frame is near enough for the main thread.
  struct rlimit limit;
  if (getrlimit (RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 0;
  uintptr_t here = stack_room::frame_address ();
  return here > limit.rlim_cur ? here - limit.rlim_cur : 0;
}

} // namespace

size_t
stack_room::frame_scale ()
{
  return kFrameScale;
}

uintptr_t
stack_room::floor_leaving (size_t reserve)
{
  // A thread's stack does not move; reading it once per thread saves the
  // thread library's look at the process's memory map for the main thread.
  static thread_local uintptr_t end = 0;
  if (end == 0)
    end = thread_stack_end ();
  if (end == 0)
    return 0;
  return end + reserve * kFrameScale;
}
