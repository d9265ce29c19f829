// Stand-ins for the parts of the C++ runtime that the debug object calls:
// the pool of 16 mutexes and a recorder of the order in which pool mutexes
// are locked.  __cxa_demangle comes from the suite's own definition, the
// object tovra_cxa_demangle that the tests link beside these.
#ifndef TESTS_DEBUG_STANDINS_H
#define TESTS_DEBUG_STANDINS_H

#include <pthread.h>
#include <vector>

// While recording, every lock and unlock of a pool mutex is appended as
// (+index) or (-index).
void start_lock_recording ();
std::vector<int> stop_lock_recording ();
pthread_mutex_t *pool_mutex (int index);

#endif
