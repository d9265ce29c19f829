#!/bin/sh
# Preprocessing speed and memory against clang, run by hand (never in CI):
#   bench/preprocess.sh [BUILD_DIR] [RUNS] [BASELINE_DIR]
# Translation units are made from headers of this machine:
#   C:   the C library's standard headers, the kernel's user API headers
#        (those clang preprocesses cleanly on their own), LLVM's C API
#        headers, and the public headers of two large C projects (CPython's
#        Python.h, OpenSSL's TLS and X.509 headers);
#   C++: macro-heavy units: Boost's preprocessor library, a set of MPL
#        headers, the Spirit Qi, Karma and Lex umbrella headers, and
#        GoogleMock's all-in-one header, over LLVM's C++ library (libc++).
# A unit whose headers are not installed is skipped with a message
# (Debian: libboost-dev, libgmock-dev, libc++-14-dev, python3-dev,
# libssl-dev).  Each unit is preprocessed with "praxc -E" and "clang -E",
# one run of each in turn, RUNS times (default 15); both get -undef
# -nostdinc, the same include directories and the same predefined macros
# (clang's own, dumped once into a file both read with -imacros), so both
# read the same text.  Printed per unit: the output size, the median wall
# time of each and their ratio, and the median peak resident memory of each
# and their ratio.
# With BASELINE_DIR, praxc's output of each unit is compared byte for byte
# with BASELINE_DIR/UNIT.i, which is written first when it is missing: run
# once with the build before a change to save the baseline, then with the
# build after it.  A difference is reported and makes the exit status 1.
# UNITS="qi gmock" limits the run to the units named.
# The Release build (make bench) gives the figures worth quoting:
#   bench/preprocess.sh build-bench
set -eu
build=${1:-build}
runs=${2:-15}
baseline=${3:-}
praxc=$(cd "$build/bin" && pwd)/praxc
[ -x "$praxc" ] || { echo "no praxc in $build/bin" >&2; exit 1; }
command -v clang >/dev/null || { echo "clang is needed" >&2; exit 1; }
if [ -n "$baseline" ]; then
  mkdir -p "$baseline"
  baseline=$(cd "$baseline" && pwd)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/praxc-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
python3 - "$praxc" "$work" "$runs" "$baseline" "${UNITS:-}" <<'PY'
import concurrent.futures, glob, os, statistics, subprocess, sys, time

praxc, work, runs, baseline, wanted = sys.argv[1:6]
runs = int(runs)
wanted = wanted.split()
praxcxx = os.path.join(os.path.dirname(praxc), "praxcxx")
if not os.access(praxcxx, os.X_OK):
    praxcxx = praxc
resource = subprocess.run(["clang", "-print-resource-dir"], capture_output=True,
                          text=True, check=True).stdout.strip()
multiarch = subprocess.run(["clang", "-print-multiarch"], capture_output=True,
                           text=True).stdout.strip() or "x86_64-linux-gnu"
# LLVM's C++ library; the C++ library headers of the other toolchain are
# never read.
libcxx = "/usr/lib/llvm-14/include/c++/v1"
c_dirs = [os.path.join(resource, "include"), "/usr/include/" + multiarch,
          "/usr/include", "/usr/lib/llvm-14/include"]
c_dirs = [d for d in c_dirs if os.path.isdir(d)]
cxx_dirs = [libcxx] + c_dirs if os.path.isdir(libcxx) else []

def predefined(name, language, std):
    """clang's predefined macros for LANGUAGE, in WORK/NAME."""
    with open(os.path.join(work, name), "w") as f:
        f.write(subprocess.run(["clang", "-x", language, std, "-dM", "-E",
                                "/dev/null"], capture_output=True, text=True,
                               check=True).stdout)
    return name

# Everything runs in WORK with relative names, so that the line markers of
# the output are the same from one run of the script to the next.
c_macros = predefined("predefined.h", "c", "-std=gnu17")
cxx_macros = predefined("predefined-cxx.h", "c++", "-std=gnu++17")

def common(cxx):
    args = ["-E", "-undef", "-nostdinc", "-imacros",
            cxx_macros if cxx else c_macros]
    for d in (cxx_dirs if cxx else c_dirs):
        args += ["-isystem", d]
    return args

# The same dialect under each compiler's name for it.
def commands(cxx):
    if cxx:
        return ([praxcxx, "-std=ormel++17"] + common(True),
                ["clang", "-x", "c++", "-std=gnu++17"] + common(True))
    return ([praxc, "-std=ormel17"] + common(False),
            ["clang", "-x", "c", "-std=gnu17"] + common(False))

# libc++ chooses how to build <atomic> from __has_feature, which clang
# answers itself and praxc on its own (no front end behind it) answers 0:
# left to that, praxc would skip <atomic> and everything it includes,
# reading less text than clang, and the gmock unit would stop at its
# #error.  The choice clang's answers make (the configuration header's
# macro naming the atomics implementation) is read from clang and given to
# both, so that both read the same text.
if cxx_dirs:
    config = subprocess.run(commands(True)[1] + ["-dM", "-"],
                            input=b"#include <__config>\n",
                            capture_output=True, cwd=work).stdout.decode()
    with open(os.path.join(work, cxx_macros), "a") as f:
        for line in config.splitlines():
            words = line.split()
            if len(words) >= 2 and words[0] == "#define" \
                    and words[1].endswith("_ATOMIC_IMP"):
                f.write(line + "\n")

def include_lines(headers):
    """An #include line per header: quoted when absolute, else angled."""
    return "".join(("#include \"%s\"\n" if os.path.isabs(h) else
                    "#include <%s>\n") % h for h in headers)

def clang_accepts(headers, cxx):
    text = include_lines(headers)
    return subprocess.run(commands(cxx)[1] + ["-"], input=text.encode(),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          cwd=work).returncode == 0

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
openssl = ["openssl/ssl.h", "openssl/x509v3.h", "openssl/evp.h",
           "openssl/pem.h", "openssl/ocsp.h", "openssl/cms.h"]
mpl = ["boost/mpl/vector.hpp", "boost/mpl/list.hpp", "boost/mpl/map.hpp",
       "boost/mpl/set.hpp", "boost/mpl/vector_c.hpp", "boost/mpl/range_c.hpp",
       "boost/mpl/transform.hpp", "boost/mpl/fold.hpp",
       "boost/mpl/for_each.hpp", "boost/mpl/sort.hpp", "boost/mpl/copy.hpp",
       "boost/mpl/find_if.hpp", "boost/mpl/count_if.hpp",
       "boost/mpl/lambda.hpp", "boost/mpl/bind.hpp", "boost/mpl/apply.hpp",
       "boost/mpl/string.hpp", "boost/mpl/inherit_linearly.hpp"]

# name, C++?, headers, per-header filter?, what to install when missing
catalogue = [
    ("libc", False, libc, True, None),
    ("linux", False, linux, True, None),
    ("llvm-c", False, llvmc, True, None),
    ("python", False, sorted(glob.glob("/usr/include/python3*/Python.h"))[-1:],
     False, "python3-dev"),
    ("openssl", False, openssl, False, "libssl-dev"),
    ("pp", True, ["boost/preprocessor.hpp"], False, "libboost-dev"),
    ("mpl", True, mpl, False, "libboost-dev"),
    ("qi", True, ["boost/spirit/include/qi.hpp"], False, "libboost-dev"),
    ("karma", True, ["boost/spirit/include/karma.hpp"], False, "libboost-dev"),
    ("lex", True, ["boost/spirit/include/lex_lexertl.hpp"], False,
     "libboost-dev"),
    ("gmock", True, ["gmock/gmock.h", "gtest/gtest.h"], False, "libgmock-dev"),
]

def installed(header, cxx):
    if os.path.isabs(header):
        return os.path.exists(header)
    return any(os.path.exists(os.path.join(d, header))
               for d in (cxx_dirs if cxx else c_dirs))

units = []
for name, cxx, headers, filtered, package in catalogue:
    if wanted and name not in wanted:
        continue
    if cxx and not cxx_dirs:
        print("skipped %s: LLVM's C++ library is not installed (libc++-14-dev)"
              % name)
        continue
    missing = [h for h in headers if not installed(h, cxx)]
    if not headers or missing:
        print("skipped %s: %s not installed%s" % (
            name, ", ".join(missing) or "its headers are",
            " (%s)" % package if package else ""))
        continue
    if filtered:
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            accepted = list(pool.map(lambda h: clang_accepts([h], cxx),
                                     headers))
        kept = [h for h, ok in zip(headers, accepted) if ok]
    else:
        kept = headers if clang_accepts(headers, cxx) else []
    if not kept:
        print("skipped %s: clang does not preprocess it here" % name)
        continue
    path = name + (".cc" if cxx else ".c")
    with open(os.path.join(work, path), "w") as f:
        f.write(include_lines(kept))
    units.append((name, cxx, path, len(kept)))

def run(command):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.chdir(work)
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.execvp(command[0], command)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    return elapsed, usage.ru_maxrss, os.waitstatus_to_exitcode(status)

different = []
print("%-8s %7s %9s %10s %10s %6s %11s %11s %6s" % (
    "unit", "headers", "out KiB", "praxc ms", "clang ms", "ratio",
    "praxc KiB", "clang KiB", "ratio"))
for name, cxx, path, count in units:
    ours, theirs = commands(cxx)
    out = subprocess.run(ours + [path], capture_output=True, cwd=work)
    if out.returncode != 0:
        sys.stderr.write("praxc failed on %s:\n%s\n"
                         % (name, out.stderr.decode(errors="replace")[:2000]))
        different.append(name)
        continue
    if baseline:
        saved = os.path.join(baseline, name + ".i")
        if os.path.exists(saved):
            with open(saved, "rb") as f:
                if f.read() != out.stdout:
                    different.append(name)
        else:
            with open(saved, "wb") as f:
                f.write(out.stdout)
    times = {"praxc": [], "clang": []}
    peaks = {"praxc": [], "clang": []}
    for _ in range(runs):
        for command, key in ((ours, "praxc"), (theirs, "clang")):
            t, m, rc = run(command + [path])
            times[key].append(t)
            peaks[key].append(m)
    p, c = statistics.median(times["praxc"]), statistics.median(times["clang"])
    pm, cm = statistics.median(peaks["praxc"]), statistics.median(peaks["clang"])
    print("%-8s %7d %9d %10.2f %10.2f %6.2f %11d %11d %6.2f" % (
        name, count, len(out.stdout) // 1024, p * 1e3, c * 1e3, p / c,
        pm, cm, pm / cm), flush=True)
if different:
    print("praxc output differs from the baseline (or praxc failed): %s"
          % " ".join(different))
    sys.exit(1)
if baseline:
    print("praxc output identical to the baseline in %s" % baseline)
PY
