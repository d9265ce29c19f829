# Libraries and programs of the suite.
#
# Each subsystem is one static library.  Its source files are listed by the
# files in cmake/sources/: each appends project-relative paths to the list
# variable of its library (TOVRA_<LIB>_SOURCES), so work on different parts
# of one subsystem touches different list files.  Programs are defined by the
# files in cmake/programs/, read after every library exists.

# The libraries, lowest first, each with the libraries it may use directly
# (it also reaches what those use).  The graph has no cycle: a lower layer
# that must reach a higher one (the assertion reporter calling into the
# diagnostics engine, the file cache reading converted source through the
# preprocessor library) does so through a hook that the higher layer or the
# program installs at start-up.  ARCHITECTURE.md draws the graph; the
# layering test (tests/layering) checks the libraries' symbols against it.
set(TOVRA_LIBRARIES
  backtrace     # stack walk, ELF and DWARF readers, decompressors
  demangle      # C++ symbol demangler
  foundation    # allocation, strings, @ files, processes, containers, regex
  locations     # line maps, rich locations, character sets, file cache
  preprocessor  # the preprocessor library
  printer       # pretty printer, message formatting, colours, hyperlinks
  textart       # canvases, styles, tables, widgets
  diagnostics   # diagnostic context, source quoting, output formats
  options       # option table, decoding, handling, target hooks
  driver        # driver core shared by pellar and quillan
)
set(TOVRA_USES_backtrace)
set(TOVRA_USES_demangle)
set(TOVRA_USES_foundation backtrace demangle)
set(TOVRA_USES_locations foundation)
set(TOVRA_USES_preprocessor locations)
set(TOVRA_USES_printer foundation)
set(TOVRA_USES_textart printer locations)
set(TOVRA_USES_diagnostics textart printer locations)
set(TOVRA_USES_options diagnostics)
set(TOVRA_USES_driver options)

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

# Each library links the ones it may use; the graph is written out for the
# layering test.  A library may only name one listed before it.
set(_tovra_graph "")
set(_tovra_seen)
foreach(_lib IN LISTS TOVRA_LIBRARIES)
  foreach(_dep IN LISTS TOVRA_USES_${_lib})
    if(NOT _dep IN_LIST _tovra_seen)
      message(FATAL_ERROR "library ${_lib} uses ${_dep}, which is not below it")
    endif()
    target_link_libraries(tovra_${_lib} PUBLIC tovra_${_dep})
  endforeach()
  list(APPEND _tovra_seen ${_lib})
  string(REPLACE ";" " " _uses "${TOVRA_USES_${_lib}}")
  string(APPEND _tovra_graph "${_lib}: ${_uses}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/generated/library-graph.txt "${_tovra_graph}")

file(GLOB _tovra_program_lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/programs/*.cmake)
list(SORT _tovra_program_lists)
foreach(_list IN LISTS _tovra_program_lists)
  include(${_list})
endforeach()

# The delivered programs are linked statically (the C library, the C++
# runtime and its support library in the program itself, no dynamic loader):
# resolving the shared runtimes' symbols and relocating the option table's
# pointers took most of a short driver run (bench/driver-startup.sh), and
# every page the loader touches costs a fault.  Sanitizer builds stay
# dynamic, as their runtimes require.
#
# The C++ runtime's default terminate handler demangles the type of an
# uncaught exception with __cxa_demangle, and a static link would take the
# runtime's own demangler for it.  The programs that reach that handler
# (TOVRA_DEMANGLING_PROGRAMS) get the object tovra_cxa_demangle instead,
# the suite's demangler behind that entry point: an object file on the link
# line, not an archive member, so that the linker has the definition before
# it searches the runtime's libraries.  Each static link writes a map with
# cross references to link-maps/PROGRAM.map, from which tests/static-programs
# checks where __cxa_demangle came from.
add_library(tovra_cxa_demangle OBJECT ${CMAKE_SOURCE_DIR}/utility/cxa-demangle.cc)
target_include_directories(tovra_cxa_demangle PRIVATE ${TOVRA_INCLUDE_DIRS})
target_link_libraries(tovra_cxa_demangle PUBLIC tovra_demangle)
set(TOVRA_STATIC_PROGRAMS pellar quillan praxc praxcxx tovra-ar tovra-ranlib tovra-nm)
set(TOVRA_DEMANGLING_PROGRAMS pellar quillan praxc praxcxx)
if(NOT TOVRA_SANITIZE)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/link-maps)
  foreach(_program IN LISTS TOVRA_STATIC_PROGRAMS)
    if(TARGET ${_program})
      target_link_options(${_program} PRIVATE -static
        -Wl,-Map=${CMAKE_BINARY_DIR}/link-maps/${_program}.map,--cref)
      if(_program IN_LIST TOVRA_DEMANGLING_PROGRAMS)
        target_link_libraries(${_program} PRIVATE tovra_cxa_demangle)
      endif()
    endif()
  endforeach()
endif()
