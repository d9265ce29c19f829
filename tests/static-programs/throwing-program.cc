// A program that may throw an exception nothing catches, so that its
// static link reaches the C++ runtime's terminate handler.  The build links
// it without the suite's __cxa_demangle, and the check of its link map
// must find the runtime's (tests/static-programs/CMakeLists.txt).
#include <stdexcept>

int
main (int argc, char **)
{
  if (argc > 1)
    throw std::runtime_error ("uncaught");
  return 0;
}
