#!/bin/sh
# Driver start-up and long link lines, run by hand (never in CI):
#   bench/driver-startup.sh [BUILD_DIR]
# 1. "pellar -### -c x.c" against "clang -### -c x.c" and /bin/true (the
#    cost of starting any process), run in turns in the same loop, 200
#    runs each: median and least wall and CPU time, the ratio of the
#    medians to clang's, and peak resident memory.  With valgrind, the
#    instructions each executes (callgrind, on a copy without debug
#    information, which valgrind may not read), which the machine's load
#    does not move.
# 2. A link of 10,000 and of 100,000 object files named in an @file, under
#    -###: wall time (median of 5) and peak memory, so that the growth from
#    one to the other can be checked to be about linear, and the driver's
#    own CPU time (user + system); the least of the 5 runs is given too.
# 3. "pellar -### -c x.c -DX=<100,000 bytes>": the write calls it makes
#    (strace -c, when strace is installed), the time of 100 such runs one
#    after the other, and one run with 100 such options from an @file.
# 4. "-mcpu=native" with a CPU description whose Features line has 100,000
#    and 1,000,000 words: the time should grow tenfold (linear).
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

def spawn_times(argv):
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull,
                                        os.O_WRONLY, 0),
                                       (os.POSIX_SPAWN_OPEN, 2, os.devnull,
                                        os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % " ".join(argv))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss

os.chdir(work)
clang = shutil.which("clang")
contenders = [("pellar", [pellar, "-B", work + "/", "-###", "-c", "x.c"])]
if clang:
    contenders.append(("clang", [clang, "-###", "-c", "x.c"]))
contenders.append(("true", ["/bin/true"]))
labels = {"pellar": "pellar -### -c x.c", "clang": "clang -### -c x.c",
          "true": "/bin/true"}
samples = {name: [] for name, _ in contenders}
for _ in range(200):
    for name, argv in contenders:
        samples[name].append(spawn_times(argv))
medians = {}
for name, _ in contenders:
    walls = [w for w, c, m in samples[name]]
    cpus = [c for w, c, m in samples[name]]
    medians[name] = (statistics.median(walls), statistics.median(cpus))
    print("%s: wall median %.3f ms, least %.3f ms; CPU median "
          "%.3f ms, least %.3f ms; peak %d KiB (200 runs)"
          % (labels[name], medians[name][0] * 1e3, min(walls) * 1e3,
             medians[name][1] * 1e3, min(cpus) * 1e3,
             max(m for w, c, m in samples[name])))
if "clang" in medians:
    print("pellar / clang: wall %.3f, CPU %.3f (medians)"
          % (medians["pellar"][0] / medians["clang"][0],
             medians["pellar"][1] / medians["clang"][1]))
if shutil.which("valgrind"):
    # llvm-strip refuses a static program whose .rela.plt (the indirect
    # functions' relocations) has no symbol table for its link: the next
    # stripper is tried, and without one the copy keeps its debug
    # information.
    copy = os.path.join(work, "pellar-stripped")
    for stripper in ("llvm-strip", "strip"):
        shutil.copy(pellar, copy)
        if shutil.which(stripper) and subprocess.run(
                [stripper, "--strip-debug", copy],
                stderr=subprocess.DEVNULL).returncode == 0:
            break
    else:
        shutil.copy(pellar, copy)
    counts = {}
    for name, argv in contenders[:2]:
        if name == "pellar":
            argv = [copy] + argv[1:]
        out = os.path.join(work, "callgrind.out")
        r = subprocess.run(["valgrind", "--tool=callgrind",
                            "--callgrind-out-file=" + out] + argv,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           text=True)
        for line in r.stderr.splitlines():
            if "Collected :" in line:
                counts[name] = int(line.split()[-1])
    for name, n in counts.items():
        print("%s: %d instructions (callgrind)" % (labels[name], n))
    if len(counts) == 2:
        print("pellar / clang instructions: %.4f"
              % (counts["pellar"] / counts["clang"]))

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

cpuinfo = os.path.join(work, "cpuinfo")
os.environ["TOVRA_CPUINFO"] = cpuinfo
for words in (100000, 1000000):
    with open(cpuinfo, "w") as f:
        f.write("CPU implementer\t: 0x41\nCPU variant\t: 0x0\n"
                "CPU part\t: 0xd08\nFeatures\t: fp asimd crc32")
        for i in range(words):
            f.write(" w%d" % i)
        f.write("\n")
    t, m = measure(["-###", "-c", "-mcpu=native", "x.c"], 3)
    print("-mcpu=native, a Features line of %d words: median %.1f ms "
          "(3 runs)" % (words, t * 1e3))
PY
