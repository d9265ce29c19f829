# The demangler, and the measure of the stack left to a deep recursion that
# it uses to stay within its budget.
list(APPEND TOVRA_DEMANGLE_SOURCES
  utility/demangle.cc
  utility/demangle-print.cc
  utility/stack-room.cc)
