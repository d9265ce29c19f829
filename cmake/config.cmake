# Build-time settings compiled into the generated header <tovra-config.h>.
# Each is a cache variable so that a build can override it with -D.
set(TOVRA_VERSION_FULL "14.0.1 20240331 (experimental)" CACHE STRING "Full version text")
set(TOVRA_TARGET "aarch64-quendax-freebsd14.0" CACHE STRING "Target triplet")
set(TOVRA_PREFIX "/usr/local/" CACHE STRING "Install prefix")
set(TOVRA_BINDIR "/usr/local/bin/" CACHE STRING "Install bin directory")
set(TOVRA_LIBDIR "/usr/local/lib/tovra14/tovra/" CACHE STRING "Install library directory")
set(TOVRA_LIBEXECDIR "/usr/local/libexec/tovra14/tovra/" CACHE STRING "Install libexec directory")
set(TOVRA_ASSEMBLER_PATH "/usr/local/bin/as" CACHE STRING "Absolute path of the assembler")
set(TOVRA_LINKER_PATH "/usr/local/bin/ld" CACHE STRING "Absolute path of the linker")
set(TOVRA_BUGURL "https://tovra.example.org/bugs/" CACHE STRING "Bug-report address")
set(TOVRA_DOCUMENTATION_ROOT_URL "https://tovra.example.org/onlinedocs/" CACHE STRING "Documentation base URL")
set(TOVRA_PKGVERSION "(Tovra)" CACHE STRING "Package-version text")
set(TOVRA_CONFIGURE_COMMAND "../configure --prefix=/usr/local --target=aarch64-quendax-freebsd14.0 --enable-languages=c,c++,fortran,lto" CACHE STRING "Recorded configure command line")
set(TOVRA_COPYRIGHT_LINE "Copyright (C) 2024 The Tovra Project." CACHE STRING "Rights-holder line of --version")
set(TOVRA_LICENSE_NOTICE "This is free software; see the source for copying conditions.  There is NO\\nwarranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE." CACHE STRING "Two-line licence notice of --version")
set(TOVRA_PLUGIN_NAME "libwpohook.so" CACHE STRING "File name of the link-time-optimisation plug-in")

string(REGEX MATCH "^[^ ]+" TOVRA_VERSION "${TOVRA_VERSION_FULL}")
string(REGEX MATCH "^[0-9]+" TOVRA_MAJOR_VERSION "${TOVRA_VERSION}")

# The standard include directories of the compilers proper for the target,
# searched after those the options name and dropped by -nostdinc: the C++
# library's headers (C++ only, searched first; -nostdinc++ drops them too),
# then those of every language.  Each list is separated by ':'.  A
# directory below the compiler's own library directory follows the
# installation when it is moved (-iprefix); the others lie below -isysroot.
set(TOVRA_CXX_INCLUDE_DIRS
  "${TOVRA_PREFIX}include/c++/${TOVRA_VERSION}:${TOVRA_PREFIX}include/c++/${TOVRA_VERSION}/${TOVRA_TARGET}:${TOVRA_PREFIX}include/c++/${TOVRA_VERSION}/backward"
  CACHE STRING "Standard C++ include directories")
set(TOVRA_SYSTEM_INCLUDE_DIRS
  "${TOVRA_LIBDIR}${TOVRA_TARGET}/${TOVRA_VERSION}/include:${TOVRA_PREFIX}include:${TOVRA_LIBDIR}${TOVRA_TARGET}/${TOVRA_VERSION}/include-fixed:${TOVRA_PREFIX}${TOVRA_TARGET}/include:/usr/include"
  CACHE STRING "Standard include directories of every language")

configure_file(${CMAKE_SOURCE_DIR}/cmake/tovra-config.h.in
               ${CMAKE_BINARY_DIR}/generated/tovra-config.h @ONLY)
