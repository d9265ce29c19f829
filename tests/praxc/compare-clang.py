#!/usr/bin/env python3
"""praxc against clang on real headers and on a nested include tree.

For a sample of this machine's headers (the C library's, the kernel's user
API, GoogleTest's and GoogleMock's) it checks that
  (a) the tokens of `praxc -E` equal those of `clang -E` (line markers and
      pragma lines left out, white space ignored), and
  (b) the `-dM` dumps hold the same definitions, sorted;
and on a generated include tree that
  (c) every token of `-E` lands on the same file and line, the files are
      entered and left in the same order, and `-M` names the same files.
Both sides run with -undef -nostdinc, the same include directories and one
shared macro file (-imacros) that pins what the two compilers define
differently: the standard and target macros and the answers of the
__has_* operators.  Headers of the compiler (stddef.h, ...) and of the C++
library come from a stub directory the script writes; the C++ library
headers of the machine are never read.

Exit status 0 when all agree, 1 on a difference, 77 when clang is missing.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

C_HEADERS = [
    "assert.h", "ctype.h", "dirent.h", "errno.h", "fcntl.h", "inttypes.h",
    "locale.h", "math.h", "netdb.h", "netinet/in.h", "poll.h", "pthread.h",
    "regex.h", "setjmp.h", "signal.h", "stdint.h", "stdio.h", "stdlib.h",
    "string.h", "sys/ioctl.h", "sys/mman.h", "sys/socket.h", "sys/stat.h",
    "sys/wait.h", "termios.h", "time.h", "unistd.h", "wchar.h",
]
KERNEL_HEADERS = [
    "linux/bpf.h", "linux/fs.h", "linux/futex.h", "linux/if.h",
    "linux/if_ether.h", "linux/input.h", "linux/ioctl.h", "linux/netlink.h",
    "linux/perf_event.h", "linux/rtnetlink.h", "linux/socket.h",
    "linux/stat.h", "linux/types.h",
]
CXX_HEADERS = ["gtest/gtest.h", "gmock/gmock.h", "gtest/gtest-spi.h"]

SYSTEM_DIRS = ["/usr/include/x86_64-linux-gnu", "/usr/include"]

# What both sides see first.  The host's target macros, so that the C
# library takes its real paths, with the version numbers clang 14 gives
# in __GNUC__, __GNUC_MINOR__ and __GNUC_PATCHLEVEL__; the standard
# macros clang keeps under -undef; the __has_* operators pinned, and
# __LINE__, whose line for a macro invocation spread over several lines
# differs (praxc: the line of the macro name; clang: the line of the
# closing parenthesis).
PIN_COMMON = """\
#define __STDC__ 1
#define __STDC_HOSTED__ 1
#define __STDC_UTF_16__ 1
#define __STDC_UTF_32__ 1
#define __GNUC__ 4
#define __GNUC_MINOR__ 2
#define __GNUC_PATCHLEVEL__ 1
#define __x86_64__ 1
#define __x86_64 1
#define __amd64__ 1
#define __linux__ 1
#define __linux 1
#define __gnu_linux__ 1
#define __unix__ 1
#define __unix 1
#define __ELF__ 1
#define __LP64__ 1
#define _LP64 1
#define __CHAR_BIT__ 8
#define __SIZEOF_SHORT__ 2
#define __SIZEOF_INT__ 4
#define __SIZEOF_LONG__ 8
#define __SIZEOF_LONG_LONG__ 8
#define __SIZEOF_POINTER__ 8
#define __SIZEOF_SIZE_T__ 8
#define __SIZEOF_WCHAR_T__ 4
#define __SIZEOF_INT128__ 16
#define __SIZEOF_LONG_DOUBLE__ 16
#define __ORDER_LITTLE_ENDIAN__ 1234
#define __ORDER_BIG_ENDIAN__ 4321
#define __ORDER_PDP_ENDIAN__ 3412
#define __BYTE_ORDER__ __ORDER_LITTLE_ENDIAN__
#define __SCHAR_MAX__ 127
#define __SHRT_MAX__ 32767
#define __INT_MAX__ 2147483647
#define __LONG_MAX__ 9223372036854775807L
#define __LONG_LONG_MAX__ 9223372036854775807LL
#define __WCHAR_MAX__ 2147483647
#define __WCHAR_MIN__ (-__WCHAR_MAX__ - 1)
#define __SIZE_TYPE__ long unsigned int
#define __PTRDIFF_TYPE__ long int
#define __WCHAR_TYPE__ int
#define __WINT_TYPE__ unsigned int
#define __INTMAX_TYPE__ long int
#define __UINTMAX_TYPE__ long unsigned int
#define __CHAR16_TYPE__ unsigned short
#define __CHAR32_TYPE__ unsigned int
#define __LINE__ 0
#define __has_attribute(x) 0
#define __has_cpp_attribute(x) 0
#define __has_c_attribute(x) 0
#define __has_builtin(x) 0
#define __has_feature(x) 0
#define __has_extension(x) 0
"""
PIN_C = PIN_COMMON + "#define __STDC_VERSION__ 201710L\n"
PIN_CXX = PIN_COMMON + """\
#define __cplusplus 201703L
#define __STDCPP_DEFAULT_NEW_ALIGNMENT__ 16UL
#define __STDCPP_THREADS__ 1
"""

# The compiler's own headers, written fresh for the comparison.
STUB_HEADERS = {
    "stddef.h": """\
#ifndef STUB_STDDEF_H
#define STUB_STDDEF_H
typedef __SIZE_TYPE__ size_t;
typedef __PTRDIFF_TYPE__ ptrdiff_t;
#ifndef __cplusplus
typedef __WCHAR_TYPE__ wchar_t;
#endif
#define NULL ((void *) 0)
#define offsetof(t, m) __builtin_offsetof (t, m)
#endif
""",
    "stdarg.h": """\
#ifndef STUB_STDARG_H
#define STUB_STDARG_H
typedef __builtin_va_list va_list;
typedef __builtin_va_list __gnuc_va_list;
#define va_start(v, l) __builtin_va_start (v, l)
#define va_end(v) __builtin_va_end (v)
#define va_arg(v, t) __builtin_va_arg (v, t)
#endif
""",
    "stdbool.h": "#define bool _Bool\n#define true 1\n#define false 0\n",
    "limits.h": "#ifndef STUB_LIMITS_H\n#define STUB_LIMITS_H\n"
                "#define CHAR_BIT __CHAR_BIT__\n#endif\n",
    "float.h": "#define FLT_RADIX 2\n",
    "stdalign.h": "#define alignas _Alignas\n",
    "stdnoreturn.h": "#define noreturn _Noreturn\n",
}

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def make_stubs(stub_dir):
    """The compiler headers above, and an empty file for every <name> the
    GoogleTest headers include that the system directories lack (the C++
    library's headers among them)."""
    for name, text in STUB_HEADERS.items():
        write(os.path.join(stub_dir, name), text)
    for top in ("/usr/include/gtest", "/usr/include/gmock"):
        for root, _, files in os.walk(top):
            for f in files:
                try:
                    text = open(os.path.join(root, f), errors="replace").read()
                except OSError:
                    continue
                for name in INCLUDE_RE.findall(text):
                    if any(os.path.exists(os.path.join(d, name))
                           for d in SYSTEM_DIRS + [stub_dir]):
                        continue
                    write(os.path.join(stub_dir, name), "")


# ---------------------------------------------------------------------
# Tokens.

PUNCTUATORS = sorted("""
%:%: ... <<= >>= <=> -> ++ -- << >> <= >= == != && || *= /= %= += -= &= ^= |=
## <: :> <% %> %: :: .* ->*
[ ] ( ) { } . & * + - ~ ! / % < > ^ | ? : ; = , # @ $ \\ `
""".split(), key=len, reverse=True)
TOKEN_RE = re.compile(
    r"""(?P<space>\s+)
      | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
      | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
      | (?P<number>\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z_]|[0-9A-Za-z_.])*)
      | (?P<name>[A-Za-z_][A-Za-z_0-9]*)
      | (?P<punct>""" + "|".join(re.escape(p) for p in PUNCTUATORS) + r""")
      | (?P<other>.)""", re.X | re.S)
MARKER_RE = re.compile(r'^#\s*(\d+)\s+"((?:\\.|[^"\\])*)"((?:\s+\d)*)\s*$')
DIRECTIVE_RE = re.compile(r'^\s*#\s*(pragma|line|ident)\b')


def tokens_of(text, cxx=False):
    tokens = [m.group(0) for m in TOKEN_RE.finditer(text)
              if m.lastgroup != "space"]
    if not cxx:
        return tokens
    # C++: "<::" not followed by ':' or '>' is '<' then '::'.
    fixed = []
    for i, tok in enumerate(tokens):
        nxt = tokens[i + 1] if i + 1 < len(tokens) else ""
        if tok == "<:" and nxt.startswith(":") and not nxt.startswith("::") \
                and not nxt.startswith(":>"):
            fixed += ["<", "::"]
            tokens[i + 1] = nxt[1:]
            if not tokens[i + 1]:
                tokens[i + 1] = None
            continue
        if tok is not None:
            fixed.append(tok)
    return fixed


def unquote(name):
    return re.sub(r'\\(.)', r'\1', name)


def placed_tokens(output):
    """(file, line, token) for every token of -E output, with the markers
    read; also the enter/leave events ((flag, file) for flags 1 and 2)."""
    placed, events = [], []
    file, line = None, 1
    for text in output.split("\n"):
        m = MARKER_RE.match(text)
        if m:
            before = file
            line, file = int(m.group(1)), os.path.normpath(unquote(m.group(2)))
            flags = m.group(3).split()
            # Entering and leaving the pseudo files of the predefined
            # macros is left out.
            pseudo = file.startswith("<") or (before or "").startswith("<")
            if ("1" in flags or "2" in flags) and not pseudo:
                events.append((flags[0], file))
            continue
        if DIRECTIVE_RE.match(text):
            line += 1
            continue
        for tok in tokens_of(text):
            placed.append((file, line, tok))
        line += 1
    return placed, events


def stream_tokens(output, cxx):
    kept = []
    for text in output.split("\n"):
        if MARKER_RE.match(text) or DIRECTIVE_RE.match(text):
            continue
        kept.append(text)
    return tokens_of("\n".join(kept), cxx)


def definitions(dump):
    return sorted(" ".join(tokens_of(l)) for l in dump.split("\n")
                  if l.strip())


# ---------------------------------------------------------------------
# Running.

def run(cmd, cwd=None):
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, universal_newlines=True,
                       errors="replace")
    return r.returncode, r.stdout, r.stderr


class Comparison:
    def __init__(self, bin_dir, work, verbose):
        self.bin_dir = bin_dir
        self.work = work
        self.verbose = verbose
        self.failures = []
        self.headers = 0
        self.tokens = 0
        self.macros = 0

    def fail(self, what, detail):
        self.failures.append(what)
        print("DIFFERENT: %s\n%s" % (what, detail), file=sys.stderr)

    def first_difference(self, ours, theirs):
        n = 0
        while n < min(len(ours), len(theirs)) and ours[n] == theirs[n]:
            n += 1
        return ("  at token %d: praxc %r, clang %r"
                % (n, ours[n:n + 8], theirs[n:n + 8]))

    def commands(self, cxx, args):
        ours = [os.path.join(self.bin_dir, "praxcxx" if cxx else "praxc")]
        theirs = ["clang", "-x", "c++" if cxx else "c",
                  "-std=c++17" if cxx else "-std=gnu17"]
        if cxx:
            ours.append("-std=c++17")
        return ours + args, theirs + args

    def headers_unit(self, label, names, cxx, stub_dir, subdir):
        """One translation unit including NAMES."""
        tu = os.path.join(self.work, subdir, "tu.cc" if cxx else "tu.c")
        write(tu, "".join("#include <%s>\n" % n for n in names))
        name = label
        pin = os.path.join(self.work, "pin-cxx.h" if cxx else "pin-c.h")
        base = ["-undef", "-nostdinc", "-imacros", pin]
        for d in SYSTEM_DIRS:
            base += ["-isystem", d]
        base += ["-idirafter", stub_dir]
        ours, theirs = self.commands(cxx, base + ["-E", tu])
        s1, out1, err1 = run(ours)
        s2, out2, err2 = run(theirs + ["-Wno-builtin-macro-redefined"])
        if s2 != 0:
            print("skipped %s: clang fails: %s" % (name, err2[:200]),
                  file=sys.stderr)
            return
        self.headers += len(names)
        if s1 != 0:
            self.fail("praxc -E %s" % name, err1[:2000])
            return
        t1, t2 = stream_tokens(out1, cxx), stream_tokens(out2, cxx)
        self.tokens += len(t2)
        if t1 != t2:
            self.fail("tokens of %s" % name, self.first_difference(t1, t2))

        ours, theirs = self.commands(cxx, base + ["-E", "-dM", tu])
        _, out1, err1 = run(ours)
        _, out2, _ = run(theirs + ["-Wno-builtin-macro-redefined"])
        d1, d2 = definitions(out1), definitions(out2)
        # What clang defines even under -undef (its driver adds it) is no
        # part of the comparison unless praxc defines it too.
        if not hasattr(self, "clang_residue"):
            _, empty, _ = run(["clang", "-undef", "-dM", "-E", "-x", "c",
                               "/dev/null"])
            self.clang_residue = set(definitions(empty))
        d2 = sorted(set(d2) - (self.clang_residue - set(d1)))
        self.macros += len(d2)
        if d1 != d2:
            only1 = sorted(set(d1) - set(d2))[:5]
            only2 = sorted(set(d2) - set(d1))[:5]
            self.fail("-dM of %s" % name,
                      "  only praxc: %r\n  only clang: %r" % (only1, only2))
        if self.verbose:
            print("%-24s %7d tokens %5d macros" % (name, len(t2), len(d2)))

    def include_tree(self):
        """A nested tree: quote and angle includes, a subdirectory, a
        computed include, #include_next, an include guard and a second
        include of a guarded file, long gaps between lines."""
        root = os.path.join(self.work, "tree")
        gap = "\n" * 12
        write(os.path.join(root, "main.c"),
              '#include "a.h"\nint m1;\n#include <sys1.h>\n'
              '#define HDR "c.h"\n#include HDR\n' + gap + 'int m2;\n'
              '#include "a.h"\n#include "sub/b.h"\nint __LINE__ m3;\n')
        write(os.path.join(root, "inc/a.h"),
              '#ifndef A_H\n#define A_H\nint a1;\n#include "sub/b.h"\n'
              + gap + 'int a2 = __INCLUDE_LEVEL__;\n#endif\n')
        write(os.path.join(root, "inc/sub/b.h"),
              'int b1;\n#include "../c.h"\nint b2;\n')
        write(os.path.join(root, "inc/c.h"), 'int c1;\n')
        write(os.path.join(root, "c.h"), 'int c_local;\n')
        write(os.path.join(root, "sys1/sys1.h"),
              'int s1;\n#include_next <sys1.h>\nint s1_end;\n')
        write(os.path.join(root, "sys2/sys1.h"), 'int s2;\n')
        args = ["-undef", "-nostdinc", "-Iinc", "-isystem", "sys1",
                "-isystem", "sys2"]
        ours, theirs = self.commands(False, args + ["-E", "main.c"])
        s1, out1, err1 = run(ours, cwd=root)
        s2, out2, err2 = run(theirs, cwd=root)
        if s1 != 0 or s2 != 0:
            self.fail("include tree -E", err1 + err2)
            return
        p1, e1 = placed_tokens(out1)
        p2, e2 = placed_tokens(out2)
        p2 = [p for p in p2 if not p[0].startswith("<")]
        e2 = [e for e in e2 if not e[1].startswith("<")]
        if p1 != p2:
            self.fail("include tree: token places",
                      self.first_difference(p1, p2))
        if e1 != e2:
            self.fail("include tree: files entered and left",
                      "  praxc %r\n  clang %r" % (e1, e2))
        self.tokens += len(p2)

        for extra in ([], ["-MM"], ["-MP", "-MT", "x.o"]):
            flag = ["-E"] + ([] if extra == ["-MM"] else ["-M"])
            ours, theirs = self.commands(False, args + flag + extra + ["main.c"])
            _, d1, err1 = run(ours, cwd=root)
            _, d2, _ = run(theirs, cwd=root)
            if self.deps(d1) != self.deps(d2):
                self.fail("include tree: %s" % " ".join(flag + extra),
                          "  praxc %r\n  clang %r" % (d1, d2))

    @staticmethod
    def deps(text):
        # A header reached twice under the same name through different
        # directories is listed twice by praxc, once by clang: the names
        # are compared once each.
        rules = []
        for rule in text.replace("\\\n", " ").split("\n"):
            if not rule.strip():
                continue
            target, _, deps = rule.partition(":")
            names = [os.path.normpath(d) for d in deps.split()]
            rules.append((target.strip(), tuple(dict.fromkeys(names))))
        rules = list(dict.fromkeys(rules))
        return rules


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", required=True,
                        help="directory of praxc and praxcxx")
    parser.add_argument("--each", action="store_true",
                        help="one translation unit per header (default: one "
                        "per group of headers)")
    parser.add_argument("-v", "--verbose", action="store_true")
    args = parser.parse_args()
    if shutil.which("clang") is None:
        print("clang is not installed; nothing compared")
        return 77

    def present(names):
        return [h for h in names
                if any(os.path.exists(os.path.join(d, h)) for d in SYSTEM_DIRS)]

    # Each group is one translation unit; with --each, one per header.
    groups = [("C library", present(C_HEADERS), False),
              ("kernel", present(KERNEL_HEADERS), False),
              ("GoogleTest", present(CXX_HEADERS), True)]
    if args.each:
        groups = [(h, [h], cxx) for _, names, cxx in groups for h in names]

    with tempfile.TemporaryDirectory(prefix="praxc-clang-") as work:
        write(os.path.join(work, "pin-c.h"), PIN_C)
        write(os.path.join(work, "pin-cxx.h"), PIN_CXX)
        stub_dir = os.path.join(work, "stubs")
        make_stubs(stub_dir)
        cmp = Comparison(os.path.abspath(args.bin), work, args.verbose)
        # The units run side by side, each in its own directory.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            jobs = [pool.submit(cmp.headers_unit, label, names, cxx,
                                stub_dir, "unit%d" % i)
                    for i, (label, names, cxx) in enumerate(groups) if names]
            jobs.append(pool.submit(cmp.include_tree))
            for job in jobs:
                job.result()

    print("compared %d headers, %d tokens, %d macro definitions; "
          "%d differences" % (cmp.headers, cmp.tokens, cmp.macros,
                              len(cmp.failures)))
    return 1 if cmp.failures else 0


if __name__ == "__main__":
    sys.exit(main())
