#!/usr/bin/env python3
"""Makes the seed corpus of the preprocessor fuzzer from the test fixtures.

Every run of adjacent C string literals in the preprocessor and praxc tests
that looks like preprocessor input (it holds a '#' or a line break) becomes
the main file of one seed, as do the fixture files of the praxc tests and
the lexer and #if fuzzers' seeds; a few hand-made seeds fill the include
tree.  Each seed starts with four settings bytes, varied from seed to seed.
Run from the top of the tree:  fuzz/make-preprocessor-corpus.py
"""
import hashlib
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(TOP, "fuzz", "corpus", "preprocessor")
MAX_LEN = 4000

LITERAL = re.compile(rb'(?<![A-Za-z0-9_\'])"((?:[^"\\\n]|\\.)*)"')
SIMPLE = {b"n": b"\n", b"t": b"\t", b"r": b"\r", b"v": b"\v", b"f": b"\f",
          b"a": b"\a", b"b": b"\b", b"\\": b"\\", b'"': b'"', b"'": b"'",
          b"?": b"?", b"0": b"\0"}


def decode(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i:i + 1]
        if c != b"\\":
            out += c
            i += 1
            continue
        e = body[i + 1:i + 2]
        if e == b"x":
            m = re.match(rb"[0-9A-Fa-f]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF if m else 0)
            i += 2 + (len(m.group(0)) if m else 0)
        elif e in b"01234567" and e:
            m = re.match(rb"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out += SIMPLE.get(e, e)
            i += 2
    return bytes(out)


def fixture_texts(path):
    """The decoded runs of adjacent string literals in one test source."""
    data = open(path, "rb").read()
    texts = []
    run = None
    last_end = None
    for m in LITERAL.finditer(data):
        text = decode(m.group(1))
        if run is not None and data[last_end:m.start()].strip() == b"":
            run += text
        else:
            if run is not None:
                texts.append(run)
            run = text
        last_end = m.end()
    if run is not None:
        texts.append(run)
    return [t for t in texts
            if len(t) >= 4 and (b"#" in t or b"\n" in t) and len(t) <= MAX_LEN]


def sources():
    for area in sorted(os.listdir(os.path.join(TOP, "tests"))):
        if not (area.startswith("preprocessor") or area == "praxc"):
            continue
        base = os.path.join(TOP, "tests", area)
        for name in sorted(os.listdir(base)):
            if name.endswith(".cc"):
                yield os.path.join(base, name)


def whole_files():
    """Fixture and seed files used whole as main files."""
    for rel in ("tests/praxc/corpus", "tests/preprocessor-lexer/fuzz-corpus",
                "tests/preprocessor-expr/fuzz-corpus"):
        base = os.path.join(TOP, rel)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            data = open(os.path.join(base, name), "rb").read()
            if "fuzz-corpus" in rel:
                data = data[2:]  # their own settings bytes
            if len(data) <= MAX_LEN:
                yield data


# Seeds that use the whole tree: main.c, a.h, sub/b.h, inc/c.h, inc2/c.h,
# inc/sys/d.h and the remap file of inc, each ended by a line "%%".
TREE_SEEDS = [
    b'#include "a.h"\n#include <c.h>\nmain\n%%\na\n%%\n%%\n'
    b'#include_next <c.h>\nc1\n%%\nc2\n%%\n',
    b'#include "a.h"\n#include "a.h"\n%%\n#pragma once\nonce\n%%\n',
    b'#include "a.h"\n#include "a.h"\n%%\n#ifndef A_H\n#define A_H\nguarded\n'
    b'#endif\n%%\n',
    b'#if __has_include("a.h") && !__has_include(<nope.h>)\nyes\n#endif\n'
    b'#if __has_include_next(<c.h>)\nnext\n#endif\n%%\n%%\n%%\nc\n%%\n',
    b'#include "a.h"\n%%\n#include "a.h"\n%%\n',
    b'#include "sub/b.h"\n%%\n%%\n#include "b.h"\n#include <sys/d.h>\n%%\n'
    b'%%\n%%\n#include "../c.h"\nd __INCLUDE_LEVEL__ __FILE__\n%%\n',
    b'#define H <c.h>\n#include H\n#define Q "a.h"\n#include Q\n'
    b'#include __FILE__\n%%\nF(1)\n%%\n%%\n#define F(x) x __LINE__\n%%\n',
    b'#include <c.h>\n%%\n%%\n%%\n#include <sys/d.h>\n%%\n%%\n'
    b'# 1 "x.h" 3\nint d;\n%%\nc.h sys/d.h\n',
    b'#define X(a, ...) #a __VA_OPT__(a ## __VA_ARGS__) __COUNTER__\n'
    b'X(1) X(2, 3) X(,)\n#include "a.h"\n%%\n#undef X\n'
    b'#define X(a) [a]\nX(X(1))\n__TIMESTAMP__ __DATE__ __TIME__ __BASE_FILE__\n%%\n',
    b'#if defined(A) || (1 ? 2 : 3) / 0\n#elif 0x7fffffffffffffff + 1\n'
    b'#else\n#include "a.h"\n#endif\n%%\n#error stop\n%%\n',
    b'#line 10 "z.c"\n#include "a.h"\n__LINE__ __FILE__\n%%\n'
    b'#line 3\n__LINE__\n%%\n',
    b'#define EMPTY\n#define f(x) EMPTY x\nf(#include "a.h")\n#include EMPTY\n'
    b'#include\n#include <>\n#include "a.h" extra\n%%\n%%\n',
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        os.remove(os.path.join(OUT, old))
    seen = set()
    texts = []
    for path in sources():
        texts.extend(fixture_texts(path))
    texts.extend(whole_files())
    count = 0
    for index, text in enumerate(TREE_SEEDS + texts):
        if text in seen:
            continue
        seen.add(text)
        # Language: extended C17 or C++20 in turn, now and then another;
        # settings varied, never traditional mode (built apart).
        language = (3, 19, 9, 21, 25)[index % 5]
        settings = bytes([language, (index * 37) & 0xFF, (index * 11) & 0x0F,
                          index % 8])
        seed = settings + text
        name = "seed-" + hashlib.sha1(seed).hexdigest()[:12]
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(seed)
        count += 1
    print("%d seeds in %s" % (count, os.path.relpath(OUT, TOP)))


if __name__ == "__main__":
    sys.exit(main())
