// Eight threads attach and detach iterators of shared containers at the
// same time, and swap containers of their own whose pool mutexes they share
// with the others; run under a race detector, the bookkeeping must be clean.
#include <cstdio>
#include <pthread.h>

#include "libstroba-v3/include/ormel-debug.h"

using namespace __ormel_debug;

namespace
{
struct Seq : _Safe_sequence_base
{
  Seq () : _Safe_sequence_base () {}
};
struct It : _Safe_iterator_base
{
  It () : _Safe_iterator_base () {}
};

Seq containers[4];

void *
work (void *arg)
{
  long id = (long) arg;
  It its[8];
  Seq own[2];
  It own_its[2];
  own_its[0]._M_attach (&own[0], false);
  own_its[1]._M_attach (&own[1], true);
  for (int round = 0; round < 200; ++round)
    {
      for (int i = 0; i < 8; ++i)
        its[i]._M_attach (&containers[(id + i + round) % 4], i % 2 == 0);
      own[round % 2]._M_swap (own[(round + 1) % 2]);
      for (int i = 0; i < 8; ++i)
        its[i]._M_detach ();
    }
  own[0]._M_detach_all ();
  own[1]._M_detach_all ();
  return nullptr;
}
} // namespace

int
main ()
{
  pthread_t threads[8];
  for (long i = 0; i < 8; ++i)
    pthread_create (&threads[i], nullptr, work, (void *) i);
  for (pthread_t t : threads)
    pthread_join (t, nullptr);
  for (Seq &s : containers)
    s._M_detach_all ();
  puts ("done");
  return 0;
}
