// The program entry of the compiler drivers: the source-file cache gets the
// preprocessor library's reader of files in a named character set, then one
// driver object on the stack runs the main sequence, whose result is the
// exit status.
#include "tovra/tovra.h"
#include "vexprep.h"

int
main (int argc, char **argv)
{
  install_converted_source_reader ();
  driver d (false, false);
  return d.main (argc, argv);
}
