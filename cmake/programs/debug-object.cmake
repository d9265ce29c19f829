# The checked-container support object debug.o (build/lib/debug.o), linked
# into user programs built in the C++ runtime's debug mode.
add_library(tovra_debug_object OBJECT ${CMAKE_SOURCE_DIR}/libstroba-v3/src/c++11/debug.cc)
target_include_directories(tovra_debug_object PRIVATE ${CMAKE_SOURCE_DIR})
# The layout checks use offsetof on records with fields in base classes.
target_compile_options(tovra_debug_object PUBLIC -Wno-invalid-offsetof)
set_target_properties(tovra_debug_object PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/lib/debug.o
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_OBJECTS:tovra_debug_object> ${CMAKE_BINARY_DIR}/lib/debug.o
  DEPENDS tovra_debug_object $<TARGET_OBJECTS:tovra_debug_object>
  COMMAND_EXPAND_LISTS
  VERBATIM)
add_custom_target(debug_object ALL DEPENDS ${CMAKE_BINARY_DIR}/lib/debug.o)
