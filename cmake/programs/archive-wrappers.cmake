# tovra-ar, tovra-ranlib and tovra-nm: one source built three times.
add_library(tovra_archive_prefixes STATIC ${CMAKE_SOURCE_DIR}/archive-wrappers/prefix-list.cc)
target_include_directories(tovra_archive_prefixes PUBLIC ${TOVRA_INCLUDE_DIRS})
target_link_libraries(tovra_archive_prefixes PUBLIC tovra_foundation)

foreach(_tool ar ranlib nm)
  add_executable(tovra-${_tool} ${CMAKE_SOURCE_DIR}/archive-wrappers/wrapper.cc)
  target_link_libraries(tovra-${_tool} PRIVATE tovra_archive_prefixes)
  set(_rewrite 0)
  if(_tool STREQUAL "ar")
    set(_rewrite 1)
  endif()
  target_compile_definitions(tovra-${_tool} PRIVATE
    WRAPPER_OWN_NAME="tovra-${_tool}" WRAPPER_TOOL_NAME="${_tool}"
    WRAPPER_REWRITE_FIRST_ARGUMENT=${_rewrite})
endforeach()
