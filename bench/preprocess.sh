#!/bin/sh
# Preprocessing speed and memory against clang, run by hand (never in CI):
#   bench/preprocess.sh [BUILD_DIR] [RUNS]
# Three translation units are made from headers of this machine: the C
# library's standard headers, the kernel's user API headers (those clang
# preprocesses cleanly on their own) and LLVM's C API headers.  Each is
# preprocessed with "praxc -E" and with "clang -E", one run of each in turn,
# RUNS times (default 15); both get -undef -nostdinc, the same include
# directories and the same predefined macros (clang's own, dumped once into
# a file both read with -imacros), so both read the same text.  Printed per
# unit: the output size, the median wall time of each and their ratio, and
# the peak resident memory of each.  The Release build (make bench) gives
# the figures worth quoting: bench/preprocess.sh build-bench
set -eu
build=${1:-build}
runs=${2:-15}
praxc=$(cd "$build/bin" && pwd)/praxc
[ -x "$praxc" ] || { echo "no praxc in $build/bin" >&2; exit 1; }
command -v clang >/dev/null || { echo "clang is needed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/praxc-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
exec python3 - "$praxc" "$work" "$runs" <<'PY'
import glob, os, statistics, subprocess, sys, time

praxc, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
resource = subprocess.run(["clang", "-print-resource-dir"], capture_output=True,
                          text=True, check=True).stdout.strip()
multiarch = subprocess.run(["clang", "-print-multiarch"], capture_output=True,
                           text=True).stdout.strip() or "x86_64-linux-gnu"
dirs = [os.path.join(resource, "include"), "/usr/include/" + multiarch,
        "/usr/include", "/usr/lib/llvm-14/include"]
dirs = [d for d in dirs if os.path.isdir(d)]
macros = os.path.join(work, "predefined.h")
with open(macros, "w") as f:
    f.write(subprocess.run(["clang", "-x", "c", "-std=gnu17", "-dM", "-E",
                            "/dev/null"], capture_output=True, text=True,
                           check=True).stdout)
common = ["-E", "-undef", "-nostdinc", "-imacros", macros]
for d in dirs:
    common += ["-isystem", d]

def clang_accepts(header):
    path = os.path.join(work, "probe.c")
    with open(path, "w") as f:
        f.write("#include <%s>\n" % header)
    return subprocess.run(["clang", "-std=gnu17"] + common + [path], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0

libc = ["assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h",
        "inttypes.h", "iso646.h", "limits.h", "locale.h", "math.h", "setjmp.h",
        "signal.h", "stdalign.h", "stdarg.h", "stdatomic.h", "stdbool.h",
        "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "stdnoreturn.h",
        "string.h", "tgmath.h", "threads.h", "time.h", "uchar.h", "wchar.h",
        "wctype.h", "unistd.h", "fcntl.h", "pthread.h", "sys/stat.h",
        "sys/types.h", "sys/socket.h", "netinet/in.h", "dirent.h", "regex.h"]
linux = sorted(os.path.relpath(p, "/usr/include")
               for p in glob.glob("/usr/include/linux/*.h"))
llvmc = sorted(os.path.relpath(p, "/usr/lib/llvm-14/include")
               for p in glob.glob("/usr/lib/llvm-14/include/llvm-c/*.h"))
units = {}
for name, headers in (("libc", libc), ("linux", linux), ("llvm-c", llvmc)):
    kept = [h for h in headers if clang_accepts(h)]
    if not kept:
        continue
    path = os.path.join(work, name + ".c")
    with open(path, "w") as f:
        for h in kept:
            f.write("#include <%s>\n" % h)
    units[name] = (path, len(kept))

# The same dialect under each compiler's name for it.
dialect = {praxc: "-std=ormel17", "clang": "-std=gnu17"}

def run(program, path):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.execvp(program, [program, dialect[program]] + common + [path])
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    return elapsed, usage.ru_maxrss, os.waitstatus_to_exitcode(status)

print("%-7s %7s %9s %10s %10s %6s %11s %11s" % (
    "unit", "headers", "out KiB", "praxc ms", "clang ms", "ratio",
    "praxc KiB", "clang KiB"))
for name, (path, count) in units.items():
    out = subprocess.run([praxc, dialect[praxc]] + common + [path],
                         capture_output=True)
    if out.returncode != 0:
        sys.stderr.write("praxc failed on %s:\n%s\n"
                         % (name, out.stderr.decode(errors="replace")[:2000]))
        continue
    times = {"praxc": [], "clang": []}
    peaks = {"praxc": 0, "clang": 0}
    for _ in range(runs):
        for program, key in ((praxc, "praxc"), ("clang", "clang")):
            t, m, rc = run(program, path)
            times[key].append(t)
            peaks[key] = max(peaks[key], m)
    p = statistics.median(times["praxc"])
    c = statistics.median(times["clang"])
    print("%-7s %7d %9d %10.2f %10.2f %6.2f %11d %11d" % (
        name, count, len(out.stdout) // 1024, p * 1e3, c * 1e3, p / c,
        peaks["praxc"], peaks["clang"]))
PY
