#!/bin/sh
# Builds a corpus of distinct mangled names from the symbol tables of the
# C++ libraries installed on this machine, with the text an independent
# demangler (llvm-cxxfilt) prints for each.
#
#   make_corpus.sh OUTDIR [base|wide]
#
# "base" (the default) takes LLVM, clang, GoogleTest, Google Benchmark and
# Boost.  "wide" takes further libraries that the base set does not cover
# (ICU, LLVM's C++ runtime libc++, libc++abi and libunwind, gRPC, protobuf,
# Abseil and the others named below, some static LLVM archives with their
# internal names) and the names of tests/demangle/corpus-cxx20.cc compiled
# with clang++ when it is there, leaving out the names of the base set.
# Every pattern names its library: none may reach a library that is not
# listed (the system's default C++ runtime in particular).
#
# Writes OUTDIR/names.txt (one mangled name a line, sorted, distinct) and
# OUTDIR/expected.txt (llvm-cxxfilt's text for the same line).  Exits 77
# when llvm-nm or llvm-cxxfilt is missing, 1 when too few names were found.
set -eu
out=${1:?usage: make_corpus.sh OUTDIR [base|wide]}
set_name=${2:-base}
NM=${LLVM_NM:-llvm-nm}
FILT=${LLVM_CXXFILT:-llvm-cxxfilt}
CXX=${CLANGXX:-clang++}
here=$(cd "$(dirname "$0")" && pwd)
command -v "$NM" >/dev/null 2>&1 || exit 77
command -v "$FILT" >/dev/null 2>&1 || exit 77
mkdir -p "$out"

base_patterns='
  /usr/lib/llvm-*/lib/libLLVM-*.so
  /usr/lib/x86_64-linux-gnu/libLLVM-*.so*
  /usr/lib/*/libclang-cpp.so*
  /usr/lib/llvm-*/lib/libclang-cpp.so*
  /usr/lib/*/libgtest*.a /usr/lib/*/libgmock*.a
  /usr/lib/*/libbenchmark*.so* /usr/lib/*/libbenchmark*.a
  /usr/lib/*/libboost_*.so* /usr/lib/*/libboost_*.a'

wide_patterns='
  /usr/lib/*/libicu*.so* /usr/lib/*/libicu*.a
  /usr/lib/*/libc++.so* /usr/lib/*/libc++abi.so*
  /usr/lib/llvm-*/lib/libc++.so* /usr/lib/llvm-*/lib/libc++.a
  /usr/lib/llvm-*/lib/libc++abi.so* /usr/lib/llvm-*/lib/libc++abi.a
  /usr/lib/llvm-*/lib/libc++experimental.a
  /usr/lib/llvm-*/lib/libunwind.so* /usr/lib/llvm-*/lib/libunwind.a
  /usr/lib/*/libgrpc*.so* /usr/lib/*/libprotobuf*.so* /usr/lib/*/libprotoc*.so*
  /usr/lib/*/libabsl_*.so*
  /usr/lib/*/libz3.so* /usr/lib/*/libfmt.so* /usr/lib/*/libspdlog.so*
  /usr/lib/*/libre2.so* /usr/lib/*/libtinyxml2.so* /usr/lib/*/libjsoncpp.so*
  /usr/lib/*/libgccpp.so* /usr/lib/*/libgmpxx.so* /usr/lib/*/libgmpxx.a
  /usr/lib/*/libncurses++*.a /usr/lib/*/libx265.so* /usr/lib/*/libheif.so*
  /usr/lib/llvm-*/lib/libLLVMSupport.a /usr/lib/llvm-*/lib/libLLVMCore.a
  /usr/lib/llvm-*/lib/libLLVMOrc*.a /usr/lib/llvm-*/lib/libLLVMJITLink.a
  /usr/lib/llvm-*/lib/libLLVMRuntimeDyld.a /usr/lib/llvm-*/lib/libLLVMObject.a
  /usr/lib/llvm-*/lib/libLLVMDebugInfoPDB.a /usr/lib/llvm-*/lib/libLLVMOption.a
  /usr/lib/llvm-*/lib/libLLVMExecutionEngine.a /usr/lib/llvm-*/lib/libLLVMPasses.a'

# The distinct "_Z" names (without version suffixes "@@...") of the files
# matching PATTERNS: dynamic symbols of shared objects, all symbols of
# archives.  Demangler libraries are left out.  llvm-nm runs once for
# each kind of file (it is slow to start).
collect() {
  shared=
  archives=
  for pattern in $1; do
    for f in $pattern; do
      [ -f "$f" ] && [ ! -L "$f" ] || continue
      case $f in
        *emangle*) ;;
        *.a) archives="$archives $f" ;;
        *) shared="$shared $f" ;;
      esac
    done
  done
  {
    [ -z "$shared" ] || "$NM" -D -j $shared 2>/dev/null || true
    [ -z "$archives" ] || "$NM" -j $archives 2>/dev/null || true
  } | sed -n 's/@.*//; /^_Z[A-Za-z0-9_.$]*$/p' | LC_ALL=C sort -u
}

case $set_name in
  base)
    collect "$base_patterns" > "$out/names.txt"
    minimum=70000
    ;;
  wide)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    collect "$base_patterns" > "$tmp/base.txt"
    {
      collect "$wide_patterns"
      if command -v "$CXX" >/dev/null 2>&1 &&
         "$CXX" -std=c++20 -c -o "$tmp/cxx20.o" "$here/corpus-cxx20.cc" 2>/dev/null; then
        "$NM" -j "$tmp/cxx20.o" | sed -n '/^_Z[A-Za-z0-9_.$]*$/p'
      fi
    } | LC_ALL=C sort -u | LC_ALL=C comm -23 - "$tmp/base.txt" > "$out/names.txt"
    minimum=1000
    ;;
  *)
    echo "make_corpus.sh: unknown set $set_name" >&2
    exit 2
    ;;
esac

"$FILT" < "$out/names.txt" > "$out/expected.txt"
n=$(wc -l < "$out/names.txt")
[ "$n" -ge "$minimum" ] || { echo "make_corpus.sh: only $n names" >&2; exit 1; }
echo "$n"
