#!/usr/bin/env python3
"""Generates the differential fixtures of the regex tests, using Python's
`re` as an independent engine.

Random pattern trees are rendered twice: as POSIX syntax (extended, and
for part of them basic) and as the equivalent Python syntax.  For each
(pattern, subject) pair the expected POSIX result is the leftmost-longest
match: the smallest start at which Python's engine can match at all, and
the largest end it can reach from there (asked by anchoring the pattern's
end with a lookahead on the rest of the subject).  Python's own search
span is recorded too; the pairs where it differs from leftmost-longest go
to a second file.

Run once, from anywhere:  python3 tests/regex/gen_cases.py
Writes differential-cases.txt and posix-vs-python.txt next to itself.

File format: one case per line, fields separated by tabs:
  syntax flags (E extended, B basic, I ignore case), pattern, subject,
  expected start, expected end (-1 -1: no match), Python search start, end.
Bytes below 0x21, '%' and above 0x7e are written as %XX.
"""
import os
import random
import re

SEED = 20261214
SUBJECT_ALPHABET = "aabbc.1A _B"
LITERALS = "abc1"
CLASSES = {
    "digit": b"0-9",
    "alpha": b"a-zA-Z",
    "alnum": b"0-9a-zA-Z",
    "upper": b"A-Z",
    "lower": b"a-z",
    "space": b" \\t\\n\\r\\x0b\\x0c",
    "xdigit": b"0-9A-Fa-f",
}


class Node:
    def __init__(self, kind, *args):
        self.kind = kind
        self.args = args


def gen_atom(rng, depth, state):
    r = rng.random()
    if r < 0.45 or depth > 2:
        return Node("lit", rng.choice(LITERALS + "."))
    if r < 0.55:
        return Node("any")
    if r < 0.72:
        items = []
        for _ in range(rng.randint(1, 3)):
            k = rng.random()
            if k < 0.5:
                items.append(("char", rng.choice("abc1._ ")))
            elif k < 0.75:
                lo = rng.choice("ab0A")
                hi = chr(ord(lo) + rng.randint(0, 3))
                items.append(("range", lo, hi))
            else:
                items.append(("class", rng.choice(sorted(CLASSES))))
        return Node("set", rng.random() < 0.25, items)
    if r < 0.78 and state["closed"] and not state["in_loop"]:
        return Node("backref", rng.choice(state["closed"]))
    if r < 0.82 and state["extras"]:
        return Node("word", rng.choice(["w", "W"]))
    state["groups"] += 1
    number = state["groups"]
    child = gen_alt(rng, depth + 1, state)
    state["closed"].append(number)
    return Node("group", child)


def gen_term(rng, depth, state):
    r = rng.random()
    if r < 0.55:
        return gen_atom(rng, depth, state)
    kind = rng.choice(["*", "+", "?", "*", "+", (0, 2), (1, 3), (2, None), (2, 2), (0, 1)])
    saved = state["in_loop"]
    state["in_loop"] = True
    atom = gen_atom(rng, depth, state)
    state["in_loop"] = saved
    if atom.kind == "backref":
        return atom
    return Node("rep", atom, kind)


def gen_concat(rng, depth, state):
    n = rng.randint(1, 3 if depth else 4)
    parts = []
    for _ in range(n):
        if state["extras"] and rng.random() < 0.06:
            parts.append(Node("word", rng.choice(["b", "B"])))
        parts.append(gen_term(rng, depth, state))
    return Node("cat", parts)


def gen_alt(rng, depth, state):
    if rng.random() < 0.3:
        alts = [gen_concat(rng, depth, state) for _ in range(rng.randint(2, 3))]
        if rng.random() < 0.1:
            alts.insert(rng.randint(0, len(alts)), Node("cat", []))
        return Node("alt", alts)
    return gen_concat(rng, depth, state)


def gen_pattern(rng, extras):
    state = {"groups": 0, "closed": [], "in_loop": False, "extras": extras}
    body = gen_alt(rng, 0, state)
    bol = rng.random() < 0.15
    eol = rng.random() < 0.15
    return Node("top", body, bol, eol)


def render(node, dialect):
    """dialect: 'ere', 'bre' or 'py'."""
    k = node.kind
    bre = dialect == "bre"
    if k == "top":
        body, bol, eol = node.args
        # No grouping around the body: a group would shift the numbers of
        # the back references.  An anchor at the start (end) then belongs to
        # the first (last) alternative, the same in all three dialects.
        inner = render(body, dialect)
        return ("^" if bol else "") + inner + (("\\Z" if dialect == "py" else "$") if eol else "")
    if k == "lit":
        c = node.args[0]
        return "\\." if c == "." else c
    if k == "any":
        return "."
    if k == "set":
        negate, items = node.args
        out = "[" + ("^" if negate else "")
        for item in items:
            if item[0] == "char":
                out += item[1]
            elif item[0] == "range":
                out += item[1] + "-" + item[2]
            elif dialect == "py":
                out += CLASSES[item[1]].decode()
            else:
                out += "[:" + item[1] + ":]"
        return out + "]"
    if k == "backref":
        return "(?:\\%d)" % node.args[0] if dialect == "py" else "\\%d" % node.args[0]
    if k == "word":
        return "\\" + node.args[0]
    if k == "group":
        inner = render(node.args[0], dialect)
        return "\\(" + inner + "\\)" if bre else "(" + inner + ")"
    if k == "cat":
        return "".join(render(p, dialect) for p in node.args[0])
    if k == "alt":
        sep = "\\|" if bre else "|"
        return sep.join(render(a, dialect) for a in node.args[0])
    if k == "rep":
        atom, kind = node.args
        a = render(atom, dialect)
        if isinstance(kind, tuple):
            lo, hi = kind
            body = "%d,%s" % (lo, "" if hi is None else hi) if hi != lo else "%d" % lo
            q = "\\{" + body + "\\}" if bre else "{" + body + "}"
        elif kind == "*" or not bre:
            q = kind
        else:
            q = "\\" + kind
        return a + q
    raise AssertionError(k)


def uses_extras(node):
    if node.kind == "word":
        return True
    for a in node.args:
        if isinstance(a, Node) and uses_extras(a):
            return True
        if isinstance(a, list) and any(isinstance(x, Node) and uses_extras(x) for x in a):
            return True
    return False


def leftmost_longest(py_pattern, flags, subject):
    """The POSIX answer, found by asking Python's engine about every span."""
    n = len(subject)
    anchored = {}
    for start in range(n + 1):
        for end in range(n, start - 1, -1):
            rx = anchored.get(end)
            if rx is None:
                rx = re.compile(b"(?:" + py_pattern + b")(?=" + re.escape(subject[end:]) + b"\\Z)", flags)
                anchored[end] = rx
            m = rx.match(subject, start)
            if m is not None and m.end() == end:
                return start, end
    return -1, -1


def encode(text):
    out = []
    for ch in text:
        o = ord(ch)
        if o < 0x21 or o > 0x7E or ch == "%":
            out.append("%%%02X" % o)
        else:
            out.append(ch)
    return "".join(out)


def main():
    rng = random.Random(SEED)
    here = os.path.dirname(os.path.abspath(__file__))
    rows_agree = []
    rows_differ = []
    seen = set()
    # Hand-picked pairs first, then random ones.
    fixed = [
        ("a|ab", ["ab", "xab"]),
        ("(a|ab)(c|bcd)", ["abcd"]),
        ("x*", ["", "xxx", "axx"]),
        ("(a*)*b", ["aab", "b", "c"]),
        ("(a|b)*c", ["ababc", "abab"]),
        ("a.c", ["abc", "a.c", "ac"]),
        ("[[:alpha:]]+[[:digit:]]", ["ab1", "1a"]),
        ("^ab|cd$", ["abcd", "xcd", "cdx"]),
        ("(ab|a)(bc|c)?", ["abc"]),
        ("(a)(b)?\\2", ["abb", "ab"]),
    ]
    def add_case(syntax, posix, py, icase, subject):
        key = (syntax, posix, subject)
        if key in seen:
            return
        seen.add(key)
        flags = re.DOTALL | (re.IGNORECASE if icase else 0)
        pyb = py.encode()
        sb = subject.encode()
        m = re.compile(pyb, flags).search(sb)
        py_span = (m.start(), m.end()) if m else (-1, -1)
        want = leftmost_longest(pyb, flags, sb)
        if (want[0] < 0) != (py_span[0] < 0):
            raise SystemExit("oracle disagreement on %r %r" % (py, subject))
        row = "\t".join([syntax + ("I" if icase else ""), encode(posix), encode(subject),
                         str(want[0]), str(want[1]), str(py_span[0]), str(py_span[1])])
        (rows_agree if want == py_span else rows_differ).append(row)

    py_of_fixed = {
        "^ab|cd$": "^ab|cd\\Z",
    }
    for pat, subjects in fixed:
        py = py_of_fixed.get(pat, pat)
        py = py.replace("[[:alpha:]]", "[a-zA-Z]").replace("[[:digit:]]", "[0-9]")
        py = py.replace("\\2", "(?:\\2)")
        for s in subjects:
            add_case("E", pat, py, False, s)

    patterns = 0
    while patterns < 170:
        extras = rng.random() < 0.2
        tree = gen_pattern(rng, extras)
        ere = render(tree, "ere")
        py = render(tree, "py")
        try:
            re.compile(py.encode())
        except re.error:
            continue
        patterns += 1
        icase = rng.random() < 0.15
        subjects = set()
        while len(subjects) < 4:
            subjects.add("".join(rng.choice(SUBJECT_ALPHABET) for _ in range(rng.randint(0, 9))))
        dialects = [("E", ere)]
        if rng.random() < 0.35 and not uses_extras(tree):
            dialects.append(("B", render(tree, "bre")))
        for syntax, posix in dialects:
            for s in sorted(subjects):
                # Python's \B never matches in an empty string.
                if s == "" and "\\B" in py:
                    continue
                add_case(syntax, posix, py, icase, s)

    header = ("# Generated by gen_cases.py (seed %d); do not edit by hand.\n"
              "# flags\tpattern\tsubject\tposix-start\tposix-end\tpython-start\tpython-end\n" % SEED)
    with open(os.path.join(here, "differential-cases.txt"), "w") as f:
        f.write(header)
        f.write("# Python's search span equals the leftmost-longest span.\n")
        f.write("\n".join(rows_agree) + "\n")
    with open(os.path.join(here, "posix-vs-python.txt"), "w") as f:
        f.write(header)
        f.write("# Python's search (leftmost, first alternative) and the POSIX\n"
                "# leftmost-longest span differ; the POSIX columns are expected.\n")
        f.write("\n".join(rows_differ) + "\n")
    print("%d agreeing, %d differing cases" % (len(rows_agree), len(rows_differ)))


if __name__ == "__main__":
    main()
