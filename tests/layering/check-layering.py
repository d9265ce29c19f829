#!/usr/bin/env python3
# Checks the library graph against the libraries' symbols: every symbol a
# library needs from another library must come from one it may use (the
# graph written by cmake/libraries.cmake, followed transitively), so an
# upward call that skips the hooks fails the build's tests.  Also checks
# that each named program carries the symbols it must install at start-up,
# and that a program holds nothing of a library it must not link.
#
#   check-layering.py GRAPH NM LIB=ARCHIVE... [--program PATH=SYMBOL]...
#                     [--program-without PATH=LIB]... [--plant FROM:TO]
#
# --plant adds a made-up reference from library FROM to a symbol of TO, to
# show that a wrong-way arrow is caught.

import subprocess
import sys


def read_graph(path):
    uses = {}
    for line in open(path):
        if ':' in line:
            lib, deps = line.split(':', 1)
            uses[lib.strip()] = deps.split()
    return uses


def closure(uses, lib):
    seen = set()
    todo = list(uses.get(lib, []))
    while todo:
        d = todo.pop()
        if d not in seen:
            seen.add(d)
            todo.extend(uses.get(d, []))
    return seen


def symbols(nm, path):
    out = subprocess.run([nm, '-g', path], capture_output=True, text=True,
                         check=True).stdout
    strong, weak, undefined = set(), set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] in ('U', 'w', 'v'):
            undefined.add(parts[1])
        elif len(parts) == 3:
            kind, name = parts[1], parts[2]
            if kind in 'TDBRCGS':
                strong.add(name)
            elif kind in 'WVuiv':
                weak.add(name)
    return strong, weak, undefined - strong - weak


def main(argv):
    graph, nm = argv[0], argv[1]
    libs, programs, plants, withouts = {}, [], [], []
    i = 2
    while i < len(argv):
        if argv[i] == '--program':
            programs.append(argv[i + 1].split('=', 1))
            i += 2
        elif argv[i] == '--program-without':
            withouts.append(argv[i + 1].split('=', 1))
            i += 2
        elif argv[i] == '--plant':
            plants.append(argv[i + 1].split(':', 1))
            i += 2
        else:
            name, path = argv[i].split('=', 1)
            libs[name] = path
            i += 1
    uses = read_graph(graph)
    table = {name: symbols(nm, path) for name, path in libs.items()}
    for src, dst in plants:
        table[src][2].add(sorted(table[dst][0])[0])

    providers = {}
    for name, (strong, weak, _) in table.items():
        for s in strong:
            providers.setdefault(s, set()).add(name)
    for name, (strong, weak, _) in table.items():
        for s in weak:
            if s not in providers:
                providers.setdefault(s, set()).add(name)

    faults = []
    for name, (_, _, undefined) in sorted(table.items()):
        allowed = closure(uses, name)
        wrong = {}
        for s in undefined:
            owners = providers.get(s, set()) - {name}
            if owners and not owners & allowed:
                for o in owners:
                    wrong.setdefault(o, []).append(s)
        for o, syms in sorted(wrong.items()):
            faults.append('%s uses %d symbol(s) of %s, which it may not use '
                          '(e.g. %s)' % (name, len(syms), o, sorted(syms)[0]))
    for path, symbol in programs:
        strong, _, _ = symbols(nm, path)
        if symbol not in strong:
            faults.append('%s does not define %s' % (path, symbol))
    for path, lib in withouts:
        strong, _, _ = symbols(nm, path)
        linked = strong & table[lib][0]
        if linked:
            faults.append('%s holds %d symbol(s) of %s (e.g. %s)'
                          % (path, len(linked), lib, sorted(linked)[0]))

    for f in faults:
        print('layering: ' + f)
    if faults:
        return 1
    edges = sum(len(closure(uses, n)) for n in libs)
    print('layering: %d libraries, %d allowed pairs, no wrong-way use'
          % (len(libs), edges))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
