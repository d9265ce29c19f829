#!/bin/sh
# Driver start-up and long link lines, run by hand (never in CI):
#   bench/driver-startup.sh [BUILD_DIR]
# 1. "pellar -### -c x.c": median wall time and peak resident memory over
#    20 runs.
# 2. A link of 10,000 and of 100,000 object files named in an @file, under
#    -###: wall time (median of 5) and peak memory, so that the growth from
#    one to the other can be checked to be about linear, and the driver's
#    own CPU time (user + system); the least of the 5 runs is given too.
# 3. "pellar -### -c x.c -DX=<100,000 bytes>": the write calls it makes
#    (strace -c, when strace is installed), the time of 100 such runs one
#    after the other, and one run with 100 such options from an @file.
# Stub children and the plug-in file live in a temporary directory that is
# removed at the end.
set -eu
build=${1:-build}
pellar=$(cd "$build/bin" && pwd)/pellar
[ -x "$pellar" ] || { echo "no pellar in $build/bin" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pellar-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
exec python3 - "$pellar" "$work" <<'PY'
import os, shutil, statistics, subprocess, sys, time

pellar, work = sys.argv[1], sys.argv[2]
for name in ("praxcxx", "praxc", "as", "binderix2", "ld", "wporelay"):
    p = os.path.join(work, name)
    with open(p, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(p, 0o755)
open(os.path.join(work, "libwpohook.so"), "w").close()
open(os.path.join(work, "x.c"), "w").close()

def measure(args, runs, cpu=None):
    times, peaks, cpus = [], [], []
    for _ in range(runs):
        start = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            fd = os.open(os.devnull, os.O_WRONLY)
            os.dup2(fd, 1)
            os.dup2(fd, 2)
            os.chdir(work)
            os.execv(pellar, [pellar, "-B", work + "/"] + args)
        _, status, usage = os.wait4(pid, 0)
        times.append(time.perf_counter() - start)
        peaks.append(usage.ru_maxrss)
        cpus.append(usage.ru_utime + usage.ru_stime)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("pellar failed: %s" % " ".join(args)[:200])
    if cpu is not None:
        cpu.extend([statistics.median(cpus), min(cpus), min(times)])
    return statistics.median(times), max(peaks)

t, m = measure(["-###", "-c", "x.c"], 20)
print("pellar -### -c x.c: median %.2f ms, peak %d KiB (20 runs)" % (t * 1e3, m))

objdir = os.path.join(work, "objs")
os.mkdir(objdir)
results = {}
for n in (10000, 100000):
    names = []
    for i in range(n):
        name = os.path.join(objdir, "o%06d.o" % i)
        if not os.path.exists(name):
            open(name, "w").close()
        names.append(name)
    at = os.path.join(work, "link-%d.args" % n)
    with open(at, "w") as f:
        f.write("\n".join(names) + "\n")
    cpu = []
    t, m = measure(["-###", "@" + at, "-o", "prog"], 5, cpu)
    results[n] = t
    # The least of the runs as well: on a busy machine the median moves
    # with the load.
    print("@file link of %d objects under -###: median %.1f ms wall, "
          "%.1f ms CPU; least %.1f ms wall, %.1f ms CPU; peak %d KiB "
          "(5 runs)" % (n, t * 1e3, cpu[0] * 1e3, cpu[2] * 1e3,
                        cpu[1] * 1e3, m))
print("time ratio 100,000 / 10,000: %.1f (10 is linear)"
      % (results[100000] / results[10000]))

big = "-DX=" + "y" * 100000
args = ["-###", "-c", "x.c", big]
if shutil.which("strace"):
    log = os.path.join(work, "strace.out")
    with open(os.devnull, "w") as null:
        subprocess.run(["strace", "-f", "-c", "-e", "trace=write,writev", "-o", log,
                        pellar, "-B", work + "/"] + args, cwd=work,
                       stdout=null, stderr=null, check=True)
    calls = 0
    for line in open(log):
        words = line.split()
        if len(words) >= 5 and words[-1] in ("write", "writev"):
            calls += int(words[3])
    print("pellar -### -c x.c -DX=<100,000 bytes>: %d write calls" % calls)
start = time.perf_counter()
for _ in range(100):
    measure(args, 1)
print("100 runs of pellar -### -c x.c -DX=<100,000 bytes>: %.2f s"
      % (time.perf_counter() - start))
at = os.path.join(work, "defines.args")
with open(at, "w") as f:
    for i in range(100):
        f.write("-DX%d=%s\n" % (i, "y" * 100000))
t, m = measure(["-###", "-c", "x.c", "@" + at], 3)
print("one run with 100 -D options of 100,000 bytes (@file): median %.1f ms, "
      "peak %d KiB (3 runs)" % (t * 1e3, m))
PY
