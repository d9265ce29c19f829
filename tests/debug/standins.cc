// Runtime stand-ins linked into the tests of the debug object.
#include "tests/debug/standins.h"

#include <atomic>
#include <mutex>

#include "libstroba-v3/include/ormel-debug.h"

namespace
{
// The 16 mutexes that get_mutex hands out, statically initialised so they can be locked before any
// test code runs.
pthread_mutex_t pool[16]
  = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER,
     PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER,
     PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER,
     PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER,
     PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER,
     PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER,
     PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER,
     PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER};
std::atomic<bool> recording (false);
// Created by start_lock_recording and freed by stop_lock_recording; the wrappers only append to it
// while recording is true.
std::vector<int> *events;

int
pool_index (pthread_mutex_t *m)
{
  // Mutexes outside the pool give -1, so other locks taken in the process are never recorded.
  if (m >= pool && m < pool + 16)
    return (int) (m - pool);
  return -1;
}
} // namespace

pthread_mutex_t &
__ormel_internal::get_mutex (unsigned char index)
{
  // Masking keeps any index in range: 17 & 15 = 1.
  return pool[index & 15];
}

pthread_mutex_t *
pool_mutex (int index)
{
  return &pool[index];
}

void
start_lock_recording ()
{
  delete events;
  // Any vector left by an unfinished recording is freed first; deleting null does nothing.
  events = new std::vector<int>;
  recording = true;
}

std::vector<int>
stop_lock_recording ()
{
  recording = false;
  std::vector<int> out = *events;
  delete events;
  events = nullptr;
  return out;
}

// The tests link with -Wl,--wrap for both calls, so the debug object's
// locking goes through here.
extern "C" int __real_pthread_mutex_lock (pthread_mutex_t *m);
extern "C" int __real_pthread_mutex_unlock (pthread_mutex_t *m);

extern "C" int
__wrap_pthread_mutex_lock (pthread_mutex_t *m)
{
  // The lock is recorded after it is acquired and the unlock before release, so each entry is
  // written while the mutex is held.
  int r = __real_pthread_mutex_lock (m);
  if (recording && pool_index (m) >= 0)
    events->push_back (pool_index (m) + 1);
  return r;
}

extern "C" int
__wrap_pthread_mutex_unlock (pthread_mutex_t *m)
{
  if (recording && pool_index (m) >= 0)
    events->push_back (-(pool_index (m) + 1));
  return __real_pthread_mutex_unlock (m);
}
