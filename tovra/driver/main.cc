// The program entry of the compiler drivers: one driver object on the
// stack runs the main sequence, whose result is the exit status.
#include "tovra/tovra.h"

int
main (int argc, char **argv)
{
  driver d (false, false);
  return d.main (argc, argv);
}
