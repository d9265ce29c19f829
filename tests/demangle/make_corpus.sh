#!/bin/sh
# Builds a corpus of distinct mangled names from the symbol tables of the
# C++ libraries installed on this machine, with the text an independent
# demangler (llvm-cxxfilt) prints for each.
#
#   make_corpus.sh OUTDIR
#
# Writes OUTDIR/names.txt (one mangled name a line, sorted, distinct) and
# OUTDIR/expected.txt (llvm-cxxfilt's text for the same line).  Exits 77
# when llvm-nm or llvm-cxxfilt is missing, 1 when too few names were found.
set -eu
out=${1:?usage: make_corpus.sh OUTDIR}
NM=${LLVM_NM:-llvm-nm}
FILT=${LLVM_CXXFILT:-llvm-cxxfilt}
command -v "$NM" >/dev/null 2>&1 || exit 77
command -v "$FILT" >/dev/null 2>&1 || exit 77
mkdir -p "$out"

libs=
for pattern in \
    '/usr/lib/llvm-*/lib/libLLVM-*.so' \
    '/usr/lib/x86_64-linux-gnu/libLLVM-*.so*' \
    '/usr/lib/*/libclang-cpp.so*' \
    '/usr/lib/llvm-*/lib/libclang-cpp.so*' \
    '/usr/lib/*/libgtest*.a' '/usr/lib/*/libgmock*.a' \
    '/usr/lib/*/libbenchmark*.so*' '/usr/lib/*/libbenchmark*.a' \
    '/usr/lib/*/libboost_*.so*' '/usr/lib/*/libboost_*.a'; do
  for f in $pattern; do
    [ -f "$f" ] && [ ! -L "$f" ] && libs="$libs $f"
  done
done

# Dynamic symbols of shared objects, all symbols of archives; only names in
# the "_Z" scheme, without version suffixes ("@@...").
{
  for f in $libs; do
    case $f in
      *.a) "$NM" -j "$f" 2>/dev/null || true ;;
      *) "$NM" -D -j "$f" 2>/dev/null || true ;;
    esac
  done
} | sed -n 's/@.*//; /^_Z[A-Za-z0-9_.$]*$/p' | LC_ALL=C sort -u > "$out/names.txt"

"$FILT" < "$out/names.txt" > "$out/expected.txt"
n=$(wc -l < "$out/names.txt")
[ "$n" -ge 70000 ] || { echo "make_corpus.sh: only $n names" >&2; exit 1; }
echo "$n"
