# The demangler, and the measure of the stack left to a deep recursion that
# it and the preprocessor's macro expander share (the lowest library that
# needs it).
list(APPEND TOVRA_DEMANGLE_SOURCES
  utility/demangle.cc
  utility/demangle-print.cc
  utility/stack-room.cc)
