#!/bin/sh
# Time and peak memory of "praxc -E" on hostile input, run by hand (never in
# CI):  bench/hostile-input.sh [BUILD_DIR] [TIME_LIMIT_SECONDS]
# The inputs: a macro that pushes and pops itself through _Pragma while it
# expands; a header that includes itself twice (by its own name, and as
# "./" followed by its name, a longer name at each level); 20,000 and 300,000
# warnings ("backslash and newline separated by space") on one logical
# line; a '#' line inside the arguments of a macro in assembler input; one
# macro argument of 800,000 and 1,600,000 tokens, written as one argument
# ("arg-one"), as that many arguments of a variadic macro ("arg-va", twice
# the tokens with the commas) and one token a line ("arg-lines"), each also
# run through clang -E when clang is installed, for comparison; 80,000 and
# 320,000 self-referencing macros used on one line in traditional mode
# ("recursive", an error each), and 12,500 and 50,000 redefinitions of one
# macro ("redefined", a warning and a note each), with clang -E too
# (clang -traditional-cpp for the first); 25,000 and 100,000 macros, each
# then redefined ("redefined-far", a warning and a note quoting a line as
# far back each), with clang -E too; 50,000, 100,000 and 400,000 macros,
# then each redefined in a shuffled order ("redefined-random", each note
# quoting a line far from the last), with clang -E too; a name pasted
# together by a chain of 4,000 and 16,000 "##" in one definition
# ("paste-name"), each paste adding a digit, and the same chain building a
# number ("paste-number"), and chains of 16,000 and 64,000 pastes adding an
# e with acute accent written in UTF-8 ("paste-utf8") or as a universal
# character name ("paste-ucn"), or a dollar sign ("paste-dollar"), also run
# through clang -E.
# Each run is cut at the time limit (default 60 s); printed per input: the
# exit status (124 when cut), the wall time, the user and the system CPU
# time, the peak resident memory and the lines written to standard error.
# Needs GNU time as /usr/bin/time.
set -eu
build=${1:-build}
limit=${2:-60}
praxc=$(cd "$build/bin" && pwd)/praxc
[ -x "$praxc" ] || { echo "no praxc in $build/bin" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/praxc-hostile-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

printf '%s\n%s\n' \
  '#define X a _Pragma("push_macro(\"X\")") _Pragma("pop_macro(\"X\")") X' \
  'X' > push-pop.c
printf '#include "self.h"\n#include "self.h"\n' > self.h
printf '#include "self.h"\nint main;\n' > self.c
printf '#include "./dot.h"\n#include "./dot.h"\n' > dot.h
printf '#include "dot.h"\nint main;\n' > dot.c
python3 - <<'PY'
for n in (20000, 300000):
    with open("spliced-%d.c" % n, "w") as f:
        f.write("a \\ \n" * n + "x\n")
PY
printf '#define f(x, y) [x|y]\nf(a,\n# comment\nb)\n' > hash-in-args.S
python3 - <<'PY'
for n in (80000, 320000):
    with open("recursive-%d.c" % n, "w") as f:
        f.write("".join("#define r%d y r%d\n" % (i, i) for i in range(n)))
        f.write(" ".join("r%d" % i for i in range(n)) + "\n")
for n in (12500, 50000):
    with open("redefined-%d.c" % n, "w") as f:
        f.write("".join("#define M %d\n" % i for i in range(n)))
for n in (25000, 100000):
    with open("redefined-far-%d.c" % n, "w") as f:
        f.write("".join("#define M%d 1\n" % i for i in range(n)))
        f.write("".join("#define M%d 2\n" % i for i in range(n)))
import random
for n in (50000, 100000, 400000):
    order = list(range(n))
    random.Random(7).shuffle(order)
    with open("redefined-random-%d.c" % n, "w") as f:
        f.write("".join("#define M%d %d\n" % (i, i) for i in range(n)))
        f.write("".join("#define M%d %d\n" % (i, i + 1) for i in order))
PY
python3 - <<'PY'
for n in (800000, 1600000):
    with open("arg-one-%d.c" % n, "w") as f:
        f.write("#define F(x) x\nF(" + " ".join(["y"] * n) + ")\n")
    with open("arg-va-%d.c" % n, "w") as f:
        f.write("#define F(...) __VA_ARGS__\nF(" + ",".join(["y"] * n) + ")\n")
    with open("arg-lines-%d.c" % n, "w") as f:
        f.write("#define F(x) x\nF(\n" + "\n".join(["y"] * n) + "\n)\n")
for n in (4000, 16000):
    chain = "#define P(a) a" + " ## 1" * n + "\n"
    with open("paste-name-%d.c" % n, "w") as f:
        f.write(chain + "P(x)\n")
    with open("paste-number-%d.c" % n, "w") as f:
        f.write(chain + "P(1)\n")
for n in (16000, 64000):
    for shape, piece in (("utf8", "\u00e9"), ("ucn", "\\u00e9"),
                         ("dollar", "$")):
        with open("paste-%s-%d.c" % (shape, n), "w", encoding="utf-8") as f:
            f.write("#define P(a) a" + (" ## " + piece) * n + "\nP(x)\n")
PY

# run NAME ARGS...: praxc -E -P ARGS; with compiler=clang, clang -E -P.
compiler=$praxc
run () {
  name=$1
  shift
  status=0
  /usr/bin/time -o time.txt -v timeout "$limit" "$compiler" -E -P "$@" \
    > out.txt 2> err.txt || status=$?
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
  user=$(sed -n 's/.*User time (seconds): //p' time.txt)
  sys=$(sed -n 's/.*System time (seconds): //p' time.txt)
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
  printf '%-24s status %3s  %10s  %7s s user  %6s s sys  %8s KiB  %8s lines on stderr\n' \
    "$name" "$status" "$wall" "$user" "$sys" "$rss" "$(wc -l < err.txt)"
}

run push-pop push-pop.c
run self-include self.c
run dot-self-include dot.c
run spliced-20000 spliced-20000.c
run spliced-300000 spliced-300000.c
run hash-in-args -x assembler-with-cpp hash-in-args.S
# both NAME ARGS...: run with praxc, then with clang when it is installed.
both () {
  compiler=$praxc
  run "$@"
  if command -v clang > /dev/null; then
    shift
    compiler=clang
    run "  clang" "$@"
    compiler=$praxc
  fi
}

for n in 800000 1600000; do
  for shape in one va lines; do
    both "arg-$shape-$n" "arg-$shape-$n.c"
  done
done
for n in 4000 16000; do
  for shape in name number; do
    both "paste-$shape-$n" "paste-$shape-$n.c"
  done
done
for n in 80000 320000; do
  both "recursive-$n" -traditional-cpp "recursive-$n.c"
done
for n in 12500 50000; do
  both "redefined-$n" "redefined-$n.c"
done
for n in 25000 100000; do
  both "redefined-far-$n" "redefined-far-$n.c"
done
for n in 50000 100000 400000; do
  both "redefined-random-$n" "redefined-random-$n.c"
done
for n in 16000 64000; do
  for shape in utf8 ucn dollar; do
    both "paste-$shape-$n" "paste-$shape-$n.c"
  done
done
