#!/usr/bin/env python3
"""Differential sweep of the source lines quoted under notes, run by hand.

  bench/quoted-lines-sweep.py OLD_PRAXC NEW_PRAXC [RUNS] [SEED] [SANITIZER_PRAXC]

Each run writes a header of 10 to 20,000 lines (plain declarations, blank
lines, comments, macros defined on one line, function-like macros, and
definitions continued over several lines by backslash splices; the first
line a definition in about half of them; some headers with CR LF line
ends), then a unit that reaches the header in one of several ways
(#include, -include, -imacros, standard input) and redefines its macros
and calls its function-like macros with too few arguments in a random
order, so that every warning draws a note quoting the definition's line
anywhere in the header, near or far from the lines quoted before.  Both
programs run on the same files with the same options (text, JSON or SARIF
diagnostics); their standard output, standard error and exit status must
match byte for byte (a SARIF log is compared once its artifacts are put in
order of their names, an order the log leaves open, and the program's path
in its arguments is cut to the program's name).  With a third program
(a sanitizer build), every tenth run is repeated through it as well.
Prints the runs, the notes quoted and the first difference, if any; exit
status 1 on a difference.  With SWEEP_KEEP_GOING=1 in the environment it
counts the runs that differ instead of stopping at the first.
"""

import json
import os
import random
import subprocess
import sys
import tempfile


def header_lines(rng, count):
    """The header's lines (without their ends) and its macros: a list of
    (name, parameter count or None, line number)."""
    lines = []
    macros = []
    while len(lines) < count:
        n = len(lines) + 1
        if n == 1 and rng.random() < 0.5:
            kind = rng.choice(["object", "function", "spliced"])
        else:
            kind = rng.choices(
                ["object", "function", "spliced", "plain", "blank", "comment"],
                [5, 3, 2, 3, 1, 1])[0]
        name = "M%d" % n
        if kind == "object":
            lines.append("#define %s %d" % (name, n))
            macros.append((name, None, n))
        elif kind == "function":
            params = rng.randint(1, 3)
            args = ", ".join("a%d" % i for i in range(params))
            lines.append("#define %s(%s) (%s)" % (name, args,
                                                  " + ".join(
                                                      "a%d" % i
                                                      for i in range(params))))
            macros.append((name, params, n))
        elif kind == "spliced":
            pieces = rng.randint(2, 4)
            params = rng.choice([None, 2])
            head = "#define %s%s" % (name, "(x, y)" if params else "")
            lines.append(head + " \\")
            for k in range(1, pieces - 1):
                lines.append("  %d + \\" % k)
            lines.append("  %d" % n)
            macros.append((name, params, n))
        elif kind == "plain":
            lines.append("int v%d;" % n)
        elif kind == "blank":
            lines.append("")
        else:
            lines.append("/* %d */" % n)
    return lines, macros


def unit_text(rng, macros, include_line):
    chosen = rng.sample(macros, rng.randint(1, min(len(macros), 400)))
    out = [include_line] if include_line else []
    for name, params, _ in chosen:
        if params and rng.random() < 0.3:
            # Too few arguments: an error and a "defined here" note.
            out.append("%s(%s)" % (name, ", ".join(["1"] * (params - 1))))
        else:
            out.append("#define %s%s redefined" % (name,
                                                    "(p)" if params else ""))
    return "\n".join(out) + "\n", len(chosen)


def normalized(stderr, fmt):
    if fmt != "sarif-stderr":
        return stderr
    try:
        log = json.loads(stderr)
    except ValueError:
        return stderr
    for run in log.get("runs", []):
        for invocation in run.get("invocations", []):
            arguments = invocation.get("arguments")
            if arguments:
                arguments[0] = os.path.basename(arguments[0])
        run.get("artifacts", []).sort(
            key=lambda a: a.get("location", {}).get("uri", ""))
    return json.dumps(log, sort_keys=True).encode()


def run(program, args, cwd, stdin_text):
    env = dict(os.environ, LANG="C", COLUMNS="80")
    env.pop("TOVRA_COLORS", None)
    p = subprocess.run([program] + args, cwd=cwd, env=env,
                       input=stdin_text, capture_output=True, timeout=300)
    return p.returncode, p.stdout, p.stderr


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    old, new = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    sanitizer = sys.argv[5] if len(sys.argv) > 5 else None
    keep_going = os.environ.get("SWEEP_KEEP_GOING") == "1"
    differing = 0
    statuses = {}
    rng = random.Random(seed)
    notes = 0
    sanitizer_runs = 0
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(runs):
            count = int(round(10 ** rng.uniform(1, 4.301)))
            count = max(10, min(20000, count))
            lines, macros = header_lines(rng, count)
            end = "\r\n" if rng.random() < 0.1 else "\n"
            with open(os.path.join(tmp, "h.h"), "w", newline="") as f:
                f.write(end.join(lines) + end)
            way = rng.choice(["include", "include", "-include", "-imacros",
                              "stdin"])
            text, chosen = unit_text(
                rng, macros,
                '#include "h.h"' if way in ("include", "stdin") else None)
            notes += chosen
            fmt = rng.choices(["text", "json-stderr", "sarif-stderr"],
                              [6, 1, 1])[0]
            args = ["-E", "-fdiagnostics-format=" + fmt]
            if way in ("-include", "-imacros"):
                args += [way, "h.h"]
            stdin_text = None
            if way == "stdin":
                args += ["-"]
                stdin_text = text.encode()
            else:
                with open(os.path.join(tmp, "u.c"), "w") as f:
                    f.write(text)
                args += ["u.c"]
            args += ["-o", "out.i"]
            programs = [old, new]
            if sanitizer and i % 10 == 0:
                programs.append(sanitizer)
                sanitizer_runs += 1
            results = []
            for program in programs:
                status, out, err = run(program, args, tmp, stdin_text)
                written = None
                out_path = os.path.join(tmp, "out.i")
                if os.path.exists(out_path):
                    with open(out_path, "rb") as f:
                        written = f.read()
                    os.unlink(out_path)
                results.append((status, out, normalized(err, fmt), written))
            for program, result in zip(programs[1:], results[1:]):
                if result != results[0] and keep_going:
                    differing += 1
                    statuses[result[0]] = statuses.get(result[0], 0) + 1
                elif result != results[0]:
                    print("run %d (seed %d): %s differs from %s" %
                          (i, seed, program, old))
                    print("  header of %d lines, %s, %s, %s" %
                          (count, way, fmt, " ".join(args)))
                    print("  status %d against %d" % (result[0],
                                                      results[0][0]))
                    keep = os.path.join(tempfile.gettempdir(),
                                        "quoted-lines-sweep-failure")
                    os.makedirs(keep, exist_ok=True)
                    for name in ("h.h", "u.c"):
                        src = os.path.join(tmp, name)
                        if os.path.exists(src):
                            with open(src, "rb") as f, open(
                                    os.path.join(keep, name), "wb") as g:
                                g.write(f.read())
                    with open(os.path.join(keep, "unit.txt"), "w") as f:
                        f.write(text)
                    print("  inputs kept in " + keep)
                    sys.exit(1)
    if differing:
        print("%d runs, %d differ (exit statuses %s)" %
              (runs, differing, ", ".join("%d: %d runs" % kv
                                          for kv in sorted(statuses.items()))))
        sys.exit(1)
    print("%d runs, %d redefinitions and calls, %d through the sanitizer "
          "build: no difference" % (runs, notes, sanitizer_runs))


if __name__ == "__main__":
    main()
