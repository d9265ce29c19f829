#!/bin/sh
# Makes the seed corpus of the backtrace ELF/DWARF fuzzer: small programs
# built with clang from the backtrace test fixtures in the debug-information
# shapes the readers know (DWARF 2, 4 and 5, 64-bit DWARF, type units, split
# DWARF skeletons, compressed sections in both forms, an embedded xz
# object, debug and alternate links, a shared object, a relocatable object,
# symbols only).  The seeds are kept in the tree; run again only to renew
# them.  The findings (fuzz/corpus/backtrace-elf-findings) are kept apart:
# the hostile files of the tests and the inputs that once found faults.
#   fuzz/make-backtrace-elf-corpus.sh [OUT-DIR]   (default fuzz/corpus/backtrace-elf)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/fuzz/corpus/backtrace-elf}
fixtures=$top/tests/backtrace/fixtures
cxx=${CXX:-clang++}
objcopy=${OBJCOPY:-llvm-objcopy}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
cp "$fixtures"/inline-chain-main.cc "$fixtures"/inline-chain-helper.cc \
   "$fixtures"/inline-chain.h "$fixtures"/relative-lib.cc .
src="inline-chain-main.cc inline-chain-helper.cc"

program () {
  name=$1
  shift
  $cxx -std=c++17 "$@" -o "$out/$name" $src
}

program dwarf2-O0 -gdwarf-2 -O0 -fno-pie -no-pie
program dwarf4-O2-pie -gdwarf-4 -O2 -fPIE -pie
program dwarf5-O2 -gdwarf-5 -O2 -fno-pie -no-pie
program dwarf64-v5-O1 -gdwarf-5 -gdwarf64 -O1 -fno-pie -no-pie
program types-dwarf4-O2 -gdwarf-4 -fdebug-types-section -O2 -fno-pie -no-pie
program types-dwarf5-O0 -gdwarf-5 -fdebug-types-section -O0 -fPIE -pie
program symbols-only -g0 -O2 -fno-pie -no-pie

# Split DWARF: the skeletons only (the .dwo files are not read).
for v in 4 5; do
  for s in inline-chain-main inline-chain-helper; do
    $cxx -std=c++17 -gdwarf-$v -gsplit-dwarf -O2 -c -o $s-$v.o $s.cc
  done
  $cxx -o "$out/split-dwarf$v" inline-chain-main-$v.o inline-chain-helper-$v.o
done
for s in inline-chain-main inline-chain-helper; do
  $cxx -std=c++17 -gdwarf-5 -gsplit-dwarf -fsplit-dwarf-inlining -O2 -c \
    -o $s-i.o $s.cc
done
$cxx -o "$out/split-inlining-dwarf5" inline-chain-main-i.o inline-chain-helper-i.o

# Compressed sections, both forms.
$objcopy --compress-debug-sections=zlib "$out/dwarf5-O2" "$out/compressed-zlib"
$objcopy --compress-debug-sections=zlib-gnu "$out/dwarf4-O2-pie" \
  "$out/compressed-zlib-gnu"

# A relocatable object and a shared object.
$cxx -std=c++17 -gdwarf-5 -O2 -c -o "$out/relocatable-dwarf5.o" inline-chain-helper.cc
$cxx -std=c++17 -gdwarf-4 -O1 -fPIC -shared -o "$out/shared-dwarf4.so" \
  relative-lib.cc

# Debug links and an alternate link that lead nowhere, and an embedded xz
# object holding the symbol table (CRC-32 and CRC-64 checks).
$objcopy --only-keep-debug "$out/dwarf4-O2-pie" linked.debug
$objcopy --strip-debug --add-gnu-debuglink=linked.debug "$out/dwarf4-O2-pie" \
  "$out/debuglink"
printf 'alternate.debug\0\001\002\003\004\005\006\007\010' > altlink
$objcopy --add-section .gnu_debugaltlink=altlink "$out/dwarf5-O2" "$out/altlink"
$objcopy --strip-all "$out/symbols-only" stripped
$objcopy --only-keep-debug "$out/symbols-only" mini
for check in crc32 crc64; do
  xz --format=xz --check=$check -c mini > mini.xz
  $objcopy --add-section .gnu_debugdata=mini.xz stripped \
    "$out/debugdata-$check"
done

chmod 644 "$out"/*
ls -l "$out"
