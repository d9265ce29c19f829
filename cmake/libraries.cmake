# Libraries and programs of the suite.
#
# Each subsystem is one static library.  Its source files are listed by the
# files in cmake/sources/: each appends project-relative paths to the list
# variable of its library (TOVRA_<LIB>_SOURCES), so work on different parts
# of one subsystem touches different list files.  Programs are defined by the
# files in cmake/programs/, read after every library exists.

set(TOVRA_LIBRARIES
  backtrace     # stack walk, ELF and DWARF readers, decompressors
  demangle      # C++ symbol demangler
  foundation    # allocation, strings, @ files, processes, containers, regex
  locations     # line maps, rich locations, character sets, file cache
  preprocessor  # the preprocessor library
  diagnostics   # diagnostic context, printer, output formats
  textart       # canvases, styles, tables, widgets
  options       # option table, decoding, handling
  driver        # driver core shared by pellar and quillan
)

set(TOVRA_INCLUDE_DIRS
  ${CMAKE_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/libprevex/include
  ${CMAKE_BINARY_DIR}/generated)

file(GLOB _tovra_source_lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/sources/*.cmake)
list(SORT _tovra_source_lists)
foreach(_list IN LISTS _tovra_source_lists)
  include(${_list})
endforeach()

file(WRITE ${CMAKE_BINARY_DIR}/generated/empty-library.cc
  "// Placeholder for a library whose sources are not written yet.\n")

foreach(_lib IN LISTS TOVRA_LIBRARIES)
  string(TOUPPER ${_lib} _LIB)
  set(_srcs)
  foreach(_s IN LISTS TOVRA_${_LIB}_SOURCES)
    if(IS_ABSOLUTE ${_s})
      list(APPEND _srcs ${_s})
    else()
      list(APPEND _srcs ${CMAKE_SOURCE_DIR}/${_s})
    endif()
  endforeach()
  if(NOT _srcs)
    set(_srcs ${CMAKE_BINARY_DIR}/generated/empty-library.cc)
  endif()
  add_library(tovra_${_lib} STATIC ${_srcs})
  target_include_directories(tovra_${_lib} PUBLIC ${TOVRA_INCLUDE_DIRS})
  if(TOVRA_${_LIB}_DEPENDS)
    add_dependencies(tovra_${_lib} ${TOVRA_${_LIB}_DEPENDS})
  endif()
endforeach()

# Link order, lower layers last.  Upward calls (the assertion reporter into
# the diagnostics engine) go through hooks installed at start-up, so the
# lower libraries never name the upper ones; the few mutual references
# between the engine's parts are resolved by linking the group repeatedly.
target_link_libraries(tovra_foundation PUBLIC tovra_backtrace tovra_demangle)
target_link_libraries(tovra_locations PUBLIC tovra_foundation)
target_link_libraries(tovra_preprocessor PUBLIC tovra_locations)
target_link_libraries(tovra_diagnostics PUBLIC tovra_textart tovra_options tovra_locations)
target_link_libraries(tovra_textart PUBLIC tovra_diagnostics tovra_locations)
target_link_libraries(tovra_options PUBLIC tovra_diagnostics tovra_locations)
target_link_libraries(tovra_driver PUBLIC tovra_options tovra_diagnostics tovra_textart tovra_preprocessor)
foreach(_lib diagnostics textart options)
  set_property(TARGET tovra_${_lib} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
endforeach()

file(GLOB _tovra_program_lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/programs/*.cmake)
list(SORT _tovra_program_lists)
foreach(_list IN LISTS _tovra_program_lists)
  include(${_list})
endforeach()
