// The growth rule of the vector, the one part of it that is not inline.

#include "tovra/vec.h"

unsigned
calculate_allocation_1 (unsigned allocated, unsigned desired)
{
  tovra_check (allocated < desired);

  // 4 slots to start with, doubling while small, then half as much again.
  unsigned long long count;
  if (allocated == 0)
    count = 4;
  else if (allocated < 16)
    count = 2ull * allocated;
  else
    count = 3ull * allocated / 2;
  if (count < desired)
    count = desired;

  // Never step over the largest slot count: stop at it while the request
  // allows, and leave a larger request to the caller's check.
  if (count > vec_max_slots)
    count = desired > vec_max_slots ? desired : vec_max_slots;
  return (unsigned) count;
}
