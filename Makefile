# Convenience front end over CMake and Ninja.
#   make                 build everything into build/ (programs in build/bin/)
#   make check           build and run every test
#   make check-sanitize  the same suite under AddressSanitizer + UBSan (build-asan/)
#   make bench           build the benchmarks into build-bench/bench/ (run by hand)
#   make fuzz            build the libFuzzer targets with clang into build-fuzz/fuzz/
#   make format          reformat the C++ sources with clang-format (.clang-format)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest
CLANG_FORMAT ?= clang-format
# The compilers: clang and clang++ unless named on the command line or in
# the environment (make's own defaults do not count).
ifeq ($(origin CC),default)
CC = clang
endif
ifeq ($(origin CXX),default)
CXX = clang++
endif
COMPILERS = -DCMAKE_C_COMPILER=$(CC) -DCMAKE_CXX_COMPILER=$(CXX)

.PHONY: all build check check-sanitize bench fuzz format clean

all: build

build/build.ninja:
	$(CMAKE) -S . -B build -G Ninja $(COMPILERS)

build: build/build.ninja
	$(CMAKE) --build build -j $(JOBS)

check: build
	$(CTEST) --test-dir build --output-on-failure -j $(JOBS)

build-asan/build.ninja:
	$(CMAKE) -S . -B build-asan -G Ninja $(COMPILERS) -DCMAKE_BUILD_TYPE=Debug -DTOVRA_SANITIZE=ON

check-sanitize: build-asan/build.ninja
	$(CMAKE) --build build-asan -j $(JOBS)
	# AddressSanitizer's red zones make clang's unoptimised frames several
	# times larger than real ones, so the recursion limits (the demangler's
	# nesting limit) that fit 8 MiB of real frames get a 64 MiB stack here.
	ulimit -s 65536 && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(CTEST) --test-dir build-asan --output-on-failure -j $(JOBS) -LE no-sanitize

build-bench/build.ninja:
	$(CMAKE) -S . -B build-bench -G Ninja $(COMPILERS) -DCMAKE_BUILD_TYPE=Release \
	  -DTOVRA_BUILD_TESTS=OFF -DTOVRA_BUILD_BENCHMARKS=ON

bench: build-bench/build.ninja
	$(CMAKE) --build build-bench -j $(JOBS)

build-fuzz/build.ninja:
	$(CMAKE) -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DTOVRA_SANITIZE=ON -DTOVRA_BUILD_TESTS=OFF -DTOVRA_BUILD_FUZZERS=ON

fuzz: build-fuzz/build.ninja
	$(CMAKE) --build build-fuzz -j $(JOBS)

# Every C++ source and header git tracks; generated code lives in the build
# directories and the committed generated tables are .inc files, so neither
# is touched.
format:
	git ls-files -z '*.cc' '*.h' | xargs -0 $(CLANG_FORMAT) -i --style=file

clean:
	rm -rf build build-asan build-bench build-fuzz
