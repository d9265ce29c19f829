list(APPEND TOVRA_DEMANGLE_SOURCES utility/demangle-placeholder.cc)
