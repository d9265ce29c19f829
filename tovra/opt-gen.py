#!/usr/bin/env python3
# Turns the option data kept in tovra/options/ into C++: the option codes,
# the options record layout and its default image (options-generated.h), and
# the option table, enumerations, documentation suffixes, implications and
# preprocessor mirror (options-generated.cc).  Every count that the rest of
# the system relies on is checked; any mismatch fails the build.
#
# Usage: opt-gen.py DATA-DIR OUTPUT-DIR

import os
import re
import sys

LANGUAGES = ["Ada", "AdaSCIL", "AdaWhy", "C", "C++", "D", "Fortran", "Go",
             "LTO", "WpoDump", "Modula-2", "ObjC", "ObjC++", "Rust"]
LANGUAGE_IDENT = ["Ada", "AdaSCIL", "AdaWhy", "C", "CXX", "D", "Fortran", "Go",
                  "LTO", "WpoDump", "Modula2", "ObjC", "ObjCXX", "Rust"]
CLASSES = {"PARAMS": 0x10000, "WARNINGS": 0x20000, "OPTIMIZERS": 0x40000,
           "DRIVER": 0x80000, "TARGET": 0x100000, "COMMON": 0x200000,
           "JOINED": 0x400000, "SEPARATE": 0x800000,
           "UNDOCUMENTED": 0x1000000, "NOT_RECORDED": 0x2000000}
BITS = {"DISABLED": 0x1, "SEPARATE_ALIAS": 0x8, "NEGATIVE_ALIAS": 0x10,
        "NO_DRIVER_ARG": 0x20, "REJECT_DRIVER": 0x40, "REJECT_NEGATIVE": 0x80,
        "MISSING_OK": 0x100, "UINTEGER": 0x200, "WIDE_INT": 0x400,
        "TOLOWER": 0x800, "SIZE_SUFFIX": 0x1000}
KINDS = ["INTEGER", "EQUAL", "BIT_CLEAR", "BIT_SET", "SIZE", "STRING", "ENUM",
         "DEFERRED"]
N_OPTIONS = 2160
HELP_SENTENCE_LIMIT = 100
OPTCODES = ["NONE", "UNKNOWN", "IGNORED", "REMOVED", "PROGRAM_NAME", "INPUT_FILE"]
ALIAS_SUFFIX = "_alias"

errors = []


def fail(msg):
    errors.append(msg)


def expect(what, got, want):
    if got != want:
        fail("%s: %s, expected %s" % (what, got, want))


def die_if_errors(path):
    if errors:
        for e in errors:
            sys.stderr.write("%s: error: %s\n" % (path, e))
        sys.exit(1)


def unquote(s, where):
    if len(s) < 2 or s[0] != '"' or s[-1] != '"':
        fail("%s: expected a quoted string: %s" % (where, s))
        return ""
    out = []
    i = 1
    while i < len(s) - 1:
        c = s[i]
        if c == '\\':
            i += 1
            c = {"n": "\n", "t": "\t"}.get(s[i], s[i])
        out.append(c)
        i += 1
    return "".join(out)


def split_quoted(s):
    """Split S into words, keeping double-quoted strings whole."""
    return re.findall(r'"(?:[^"\\]|\\.)*"|\S+', s)


def c_string(s):
    if s is None:
        return "nullptr"
    out = []
    for ch in s:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20 or ord(ch) >= 0x7f:
            out.append("\\%03o" % ord(ch))
        else:
            out.append(ch)
    # A '?' pair could form a trigraph in old dialects; keep them apart.
    return '"' + "".join(out).replace("??", '?""?') + '"'


def ident(text):
    return re.sub(r"[^A-Za-z0-9]", "_", text[1:])


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            yield n, line


def read_blocks(path):
    """Blocks: a head line at column 0 and indented attribute lines."""
    blocks = []
    for n, line in read_lines(path):
        if line[0] in " \t":
            if not blocks:
                fail("%s:%d: attribute before the first row" % (path, n))
                continue
            words = split_quoted(line.strip())
            blocks[-1][1].append((n, words))
        else:
            blocks.append((line.strip(), []))
    return blocks


# ---------------------------------------------------------------- reading

def read_options(path):
    rows = []
    for head, attrs in read_blocks(path):
        r = {"text": head, "help": None, "missing": None, "warn": None,
             "alias": None, "alias_arg": None, "neg_alias_arg": None,
             "negation": None, "langs": [], "classes": [], "bits": [],
             "range": None, "var": None, "kind": "INTEGER",
             "kind_value": 0, "enum": None, "nargs": 1}
        for n, w in attrs:
            where = "%s:%d" % (path, n)
            key, args = w[0], w[1:]
            if key == "flags":
                for a in args:
                    if a in LANGUAGES:
                        r["langs"].append(a)
                    elif a in CLASSES:
                        r["classes"].append(a)
                    else:
                        fail("%s: unknown flag %s" % (where, a))
            elif key == "bits":
                for a in args:
                    if a not in BITS:
                        fail("%s: unknown bit %s" % (where, a))
                r["bits"] += args
            elif key == "alias":
                r["alias"] = args[0]
                if len(args) > 1:
                    r["alias_arg"] = unquote(args[1], where)
                if len(args) > 2:
                    r["neg_alias_arg"] = unquote(args[2], where)
            elif key == "negation":
                r["negation"] = args[0]
            elif key == "range":
                r["range"] = (int(args[0]), int(args[1]))
            elif key in ("missing", "warn", "help"):
                r[key] = unquote(args[0], where)
            elif key == "var":
                r["var"] = args[0]
            elif key == "kind":
                if args[0] not in KINDS:
                    fail("%s: unknown kind %s" % (where, args[0]))
                r["kind"] = args[0]
                if len(args) > 1:
                    r["kind_value"] = int(args[1], 0)
            elif key == "enum":
                r["enum"] = (int(args[0]), int(args[1]))
            elif key == "nargs":
                r["nargs"] = int(args[0])
            else:
                fail("%s: unknown attribute %s" % (where, key))
        rows.append(r)
    return rows


def read_variables(path, columns=3):
    out = []
    for n, line in read_lines(path):
        w = line.split()
        if len(w) != columns:
            fail("%s:%d: expected name, type%s" % (
                path, n, " and initial value" if columns == 3 else ""))
            continue
        out.append(tuple(w))
    return out


def read_defaults(path, layout):
    """The initial value of every option variable, given once each, in
    groups whose comments say why."""
    names = set(n for n, _ in layout)
    values = {}
    for n, line in read_lines(path):
        w = line.split()
        where = "%s:%d" % (path, n)
        if len(w) != 2:
            fail("%s: expected a variable and its initial value" % where)
            continue
        if w[0] not in names:
            fail("%s: unknown variable %s" % (where, w[0]))
        elif w[0] in values:
            fail("%s: second initial value for %s" % (where, w[0]))
        values[w[0]] = w[1]
    for v, _ in layout:
        if v not in values:
            fail("%s: no initial value for %s" % (path, v))
    return [(v, ty, values.get(v, "0")) for v, ty in layout]


def read_enums(path):
    enums = []
    for head, attrs in read_blocks(path):
        m = re.match(r"^enum (\d+)$", head)
        if not m:
            fail("%s: bad enumeration head %s" % (path, head))
            continue
        e = {"index": int(m.group(1)), "heading": None, "unknown": None,
             "values": []}
        for n, w in attrs:
            where = "%s:%d" % (path, n)
            if w[0] == "heading":
                e["heading"] = unquote(w[1], where)
            elif w[0] == "unknown":
                e["unknown"] = unquote(w[1], where)
            elif w[0] == "value":
                flags = 0
                rest = w[3:]
                while rest:
                    if rest[0] == "set":
                        flags |= int(rest[1]) << 2
                        rest = rest[2:]
                    elif rest[0] == "canonical":
                        flags |= 1
                        rest = rest[1:]
                    elif rest[0] == "driver-only":
                        flags |= 2
                        rest = rest[1:]
                    else:
                        fail("%s: unknown value attribute %s" % (where, rest[0]))
                        break
                e["values"].append((w[1], int(w[2]), flags))
            else:
                fail("%s: unknown attribute %s" % (where, w[0]))
        enums.append(e)
    return enums


# ---------------------------------------------------------------- checks

def check_counts(rows, code, enums, var_layout, image_values, fixed):
    texts = [r["text"] for r in rows]
    expect("option rows", len(rows), N_OPTIONS)
    for a, b in zip(texts, texts[1:]):
        if not a.encode() < b.encode():
            fail("option texts out of order: %s, %s" % (a, b))
    for t in texts:
        if not t.startswith("-"):
            fail("option text without '-': %s" % t)
        if len(t) - 1 > 255:
            fail("option text too long: %s" % t)

    def count(pred):
        return sum(1 for r in rows if pred(r))

    def has(r, c):
        return c in r["classes"]

    lang_counts = [19, 17, 17, 397, 539, 107, 215, 19, 64, 16, 100, 413, 534, 24]
    for lang, want in zip(LANGUAGES, lang_counts):
        expect("rows of language %s" % lang, count(lambda r: lang in r["langs"]), want)
    class_counts = {"PARAMS": 302, "WARNINGS": 448, "OPTIMIZERS": 531,
                    "DRIVER": 246, "TARGET": 46, "COMMON": 1022, "JOINED": 660,
                    "SEPARATE": 85, "UNDOCUMENTED": 46, "NOT_RECORDED": 1}
    for c, want in class_counts.items():
        expect("rows with CL_%s" % c, count(lambda r: has(r, c)), want)
    expect("rows without a language", count(lambda r: not r["langs"]), 1188)
    expect("driver rows with CL_COMMON",
           count(lambda r: has(r, "DRIVER") and has(r, "COMMON")), 76)
    expect("driver rows with CL_TARGET",
           count(lambda r: has(r, "DRIVER") and has(r, "TARGET")), 0)
    expect("rows both joined and separate",
           count(lambda r: has(r, "JOINED") and has(r, "SEPARATE")), 34)
    expect("CL_NOT_RECORDED row",
           [r["text"] for r in rows if has(r, "NOT_RECORDED")], ["-cpp="])
    for r in rows:
        if r["text"].startswith("--param=") != has(r, "PARAMS"):
            fail("CL_PARAMS and the --param= texts disagree: %s" % r["text"])

    bit_counts = {"DISABLED": 1, "SEPARATE_ALIAS": 0, "NEGATIVE_ALIAS": 0,
                  "NO_DRIVER_ARG": 7, "REJECT_DRIVER": 4, "REJECT_NEGATIVE": 340,
                  "MISSING_OK": 36, "UINTEGER": 358, "WIDE_INT": 7,
                  "TOLOWER": 5, "SIZE_SUFFIX": 6}
    for b, want in bit_counts.items():
        expect("rows with OPTBIT_%s" % b, count(lambda r: b in r["bits"]), want)
    expect("rows with several separate words", count(lambda r: r["nargs"] != 1), 0)

    # Aliases.
    expect("alias rows", count(lambda r: r["alias"] not in (None, "IGNORED", "REMOVED")), 196)
    expect("ignored rows", count(lambda r: r["alias"] == "IGNORED"), 45)
    expect("removed rows", count(lambda r: r["alias"] == "REMOVED"), 56)
    for r in rows:
        a = r["alias"]
        if r["neg_alias_arg"] is not None and r["alias_arg"] is None:
            fail("negative alias argument without an alias argument: %s" % r["text"])
        if a in (None, "IGNORED", "REMOVED"):
            if r["alias_arg"] is not None:
                fail("alias argument without an alias: %s" % r["text"])
            continue
        if a not in code:
            fail("alias of an unknown option: %s -> %s" % (r["text"], a))
            continue
        t = rows[code[a]]
        if t["alias"] is not None and "SEPARATE_ALIAS" not in t["bits"]:
            fail("alias target is itself an alias: %s -> %s" % (r["text"], a))

    # Kinds and variables.
    kind_counts = [1738, 61, 1, 3, 6, 260, 70, 21]
    for k, want in zip(KINDS, kind_counts):
        expect("rows of kind OPTVAR_%s" % k, count(lambda r: r["kind"] == k), want)
    for r in rows:
        joined_or_sep = has(r, "JOINED") or has(r, "SEPARATE")
        if r["var"] is None and joined_or_sep and r["kind"] == "INTEGER" \
                and "UINTEGER" not in r["bits"] and "WIDE_INT" not in r["bits"]:
            fail("joined or separate option without a variable must be a string: %s" % r["text"])
        if (r["kind"] == "ENUM") != (r["enum"] is not None):
            fail("enumeration row given to a non-enumerated option or missing: %s" % r["text"])
        if r["var"] is not None and r["var"] not in var_layout:
            fail("unknown variable %s of %s" % (r["var"], r["text"]))
    deferred_vars = set(r["var"] for r in rows if r["kind"] == "DEFERRED")
    expect("variables of the deferred options", len(deferred_vars), 1)
    expect("distinct option variables",
           len(set(r["var"] for r in rows if r["var"] is not None)), 1387)
    option_vars = [v for v in var_layout if v not in fixed]
    used = set(r["var"] for r in rows)
    for v in option_vars:
        if v not in used:
            fail("variable used by no option: %s" % v)
    param_vars = set(r["var"] for r in rows if has(r, "PARAMS") and r["var"])
    nonzero = [v for v in option_vars if image_values[v] not in (0, None)]
    expect("non-zero variables of the default image", len(nonzero), 622)
    expect("non-zero parameters of the default image",
           sum(1 for v in nonzero if v in param_vars), 271)
    expect("fixed fields", len(fixed), 51)

    # Ranges, messages.
    expect("rows with a range", count(lambda r: r["range"] is not None), 136)
    expect("rows with a missing-argument message", count(lambda r: r["missing"] is not None), 44)

    # Enumerations.
    expect("enumeration rows", len(enums), 67)
    for i, e in enumerate(enums):
        if e["index"] != i:
            fail("enumeration rows out of order at %d" % i)
    expect("options using an enumeration", count(lambda r: r["enum"] is not None), 70)
    for r in rows:
        if r["enum"] is not None:
            idx, mode = r["enum"]
            if not 0 <= idx < len(enums) or mode not in (0, 1, 2):
                fail("bad enumeration reference of %s" % r["text"])
                continue
            vals = enums[idx]["values"]
            sets = [f >> 2 for _, _, f in vals]
            if mode == 1:
                if not all(1 <= s <= 64 for s in sets):
                    fail("enum-set value without a set number: %s" % r["text"])
                elif sorted(set(sets)) != list(range(1, max(sets) + 1)) or max(sets) < 2:
                    fail("enum-set numbers not consecutive from 1: %s" % r["text"])
            elif mode == 2:
                if any(sets) or any(v <= 0 or v & (v - 1) for _, v, _ in vals):
                    fail("bit-set values must be powers of two: %s" % r["text"])
            elif any(sets):
                fail("set numbers in a single-word enumeration: %s" % r["text"])
    for e in enums:
        words = [w for w, _, _ in e["values"]]
        # The list of row 20 keeps its historical order.
        if e["index"] != 20 and words != sorted(words, key=lambda w: w.encode()):
            fail("enumeration %d is not sorted" % e["index"])
        if len(set(words)) != len(words):
            fail("enumeration %d repeats a word" % e["index"])
    expect("enumeration words marked canonical or driver-only",
           sum(1 for e in enums for _, _, f in e["values"] if f & 3), 0)


def check_help(rows, code):
    """Help texts: every documented row has one (an alias of a row that has
    one may go without: help output describes it as "Same as ..."), no
    undocumented row has one, and each is one sentence of at most
    HELP_SENTENCE_LIMIT characters after an optional argument synopsis."""
    for r in rows:
        text, h = r["text"], r["help"]
        documented = "UNDOCUMENTED" not in r["classes"]
        if h is None:
            a = r["alias"]
            borrowed = a in code and rows[code[a]]["help"] is not None
            if documented and not borrowed:
                fail("documented option without a help text: %s" % text)
            continue
        if not documented:
            fail("help text for an undocumented option: %s" % text)
            continue
        synopsis, tab, sentence = h.rpartition("\t")
        if "\t" in synopsis:
            fail("help text of %s holds more than one TAB" % text)
        if len(sentence) > HELP_SENTENCE_LIMIT:
            fail("help text of %s is longer than %d characters (%d)"
                 % (text, HELP_SENTENCE_LIMIT, len(sentence)))
        if not re.match(r"[A-Z].*[.]$", sentence) or "  " in sentence \
                or any(not " " <= c <= "~" for c in h if c != "\t"):
            fail("help text of %s is not one plain sentence" % text)
        if tab and not synopsis.startswith(text):
            fail("help synopsis of %s does not begin with the option" % text)
        if tab and r["range"] is not None:
            fail("help text of %s has a synopsis; help output shows its range" % text)


def compute_negations(rows, code):
    neg = []
    for r in rows:
        n = r["negation"]
        if n is None:
            n = "none" if "JOINED" in r["classes"] else "self"
        if n == "self":
            neg.append(code[r["text"]])
        elif n == "none":
            neg.append(-1)
        elif n in code:
            neg.append(code[n])
        else:
            fail("negation names an unknown option: %s -> %s" % (r["text"], n))
            neg.append(-1)
    # Rings: following negation from a row leads back to it.
    ring_sizes = {}
    exceptions = []
    for i in range(len(rows)):
        if neg[i] < 0:
            continue
        j, steps = neg[i], 1
        while j != i and steps <= 4 and neg[j] >= 0:
            j, steps = neg[j], steps + 1
        if j != i:
            exceptions.append(rows[i]["text"])
        else:
            ring_sizes[steps] = ring_sizes.get(steps, 0) + 1
    expect("rows that do not lie on a ring", exceptions, ["-cpp="])
    expect("rows cancelling themselves", ring_sizes.get(1, 0), 1160)
    expect("rows in pairs", ring_sizes.get(2, 0), 6)
    expect("rows in rings of three", ring_sizes.get(3, 0), 3)
    expect("rows in rings of four", ring_sizes.get(4, 0), 8)
    expect("joined rows cancelling themselves",
           sum(1 for i, r in enumerate(rows) if "JOINED" in r["classes"] and neg[i] == i), 46)
    expect("rows without CL_JOINED and without negation",
           sum(1 for i, r in enumerate(rows) if "JOINED" not in r["classes"] and neg[i] == -1), 369)
    return neg


def compute_prefix_chains(rows):
    joined = dict((r["text"], i) for i, r in enumerate(rows) if "JOINED" in r["classes"])
    chains = []
    for r in rows:
        # The longest joined option whose text is a proper prefix.
        t = r["text"]
        best = None
        for k in range(len(t) - 1, 0, -1):
            if t[:k] in joined:
                best = joined[t[:k]]
                break
        chains.append(best)
    expect("rows with a prefix chain", sum(1 for c in chains if c is not None), 119)
    return chains


DOC_PAGES = {
    "tovra/AArch64-Options.html": 29, "tovra/Assembler-Options.html": 1,
    "tovra/C-Dialect-Options.html": 21, "tovra/C_002b_002b-Dialect-Options.html": 123,
    "tovra/Code-Gen-Options.html": 33, "tovra/Darwin-Options.html": 1,
    "tovra/Debugging-Options.html": 37, "tovra/Developer-Options.html": 57,
    "tovra/Diagnostic-Message-Formatting-Options.html": 24,
    "tovra/Directory-Options.html": 14, "tovra/Instrumentation-Options.html": 56,
    "tovra/Link-Options.html": 31,
    "tovra/Objective-C-and-Objective-C_002b_002b-Dialect-Options.html": 23,
    "tovra/Optimize-Options.html": 242, "tovra/Overall-Options.html": 19,
    "tovra/Preprocessor-Options.html": 42, "tovra/Static-Analyzer-Options.html": 72,
    "tovra/System-V-Options.html": 2, "tovra/Warning-Options.html": 256,
    "mezrix/Code-Generation.html": 19, "mezrix/Developer-Options.html": 2,
    "mezrix/Directory-Options.html": 8, "mezrix/Linking.html": 5,
    "mezrix/Runtime-Options.html": 21, "mezrix/Warnings.html": 16,
    "quillan/Code-Gen-Options.html": 1, "quillan/Fortran-Dialect-Options.html": 4,
}


def encode_anchor(name):
    return "".join(c if (c.isascii() and (c.isalnum() or c == "-")) else "_%04x" % ord(c)
                   for c in name)


def read_doc_urls(path, code):
    urls = [[None, None, None] for _ in range(N_OPTIONS)]
    pages = {}
    for n, line in read_lines(path):
        w = line.split()
        where = "%s:%d" % (path, n)
        if len(w) != 3 or w[1] not in ("default", "D", "Fortran"):
            fail("%s: expected option, kind and suffix" % where)
            continue
        text, kind, suffix = w
        if text not in code:
            fail("%s: unknown option %s" % (where, text))
            continue
        slot = ("default", "D", "Fortran").index(kind)
        if urls[code[text]][slot] is not None:
            fail("%s: second %s suffix for %s" % (where, kind, text))
        page, _, anchor = suffix.partition("#")
        want_dir = {"default": "tovra/", "D": "mezrix/", "Fortran": "quillan/"}[kind]
        if not page.startswith(want_dir) or not page.endswith(".html"):
            fail("%s: suffix %s is not in the manual %s" % (where, suffix, want_dir))
        name = text[1:]
        negative = name[0] + "no-" + name[1:]
        forms = [name, negative, name + "-1"]
        if name.endswith("="):
            forms += [name[:-1], negative[:-1]]
        if anchor not in ["index-" + encode_anchor(f) for f in forms]:
            fail("%s: anchor %s is no form of %s" % (where, anchor, text))
        pages[page] = pages.get(page, 0) + 1
        urls[code[text]][slot] = suffix
    expect("documentation pages", pages, DOC_PAGES)
    expect("rows with a default suffix", sum(1 for u in urls if u[0]), 1083)
    expect("rows with a D suffix", sum(1 for u in urls if u[1]), 71)
    expect("rows with only a D suffix", sum(1 for u in urls if u[1] and not u[0]), 42)
    expect("rows with a D suffix on another page than the default",
           sum(1 for u in urls if u[1] and u[0] and u[0] != u[1]), 29)
    expect("rows with a Fortran suffix", sum(1 for u in urls if u[2]), 5)
    expect("rows with a Fortran suffix and a default", sum(1 for u in urls if u[2] and u[0]), 3)
    expect("rows with a D and a Fortran suffix", sum(1 for u in urls if u[1] and u[2]), 0)
    return urls


IMPLICATION_COUNTS = {"common": 36, "Ada": 0, "AdaSCIL": 0, "AdaWhy": 0, "C": 88,
                      "C++": 96, "D": 4, "Fortran": 27, "Go": 0, "LTO": 12,
                      "WpoDump": 0, "Modula-2": 0, "ObjC": 86, "ObjC++": 94,
                      "Rust": 1}
RULES = {"none": "IMPLY_VALUE", "1": "IMPLY_ONE", "2": "IMPLY_TWO", "3": "IMPLY_THREE",
         "format>0": "IMPLY_FORMAT_ABOVE_0", "format>1": "IMPLY_FORMAT_ABOVE_1",
         "unused-and-extra": "IMPLY_UNUSED_AND_EXTRA"}


def read_implications(path, code, rows):
    lists = {k: [] for k in IMPLICATION_COUNTS}
    for n, line in read_lines(path):
        w = line.split()
        where = "%s:%d" % (path, n)
        if len(w) != 4 or w[0] not in lists or w[3] not in RULES:
            fail("%s: expected handler, trigger, implied option and rule" % where)
            continue
        for t in w[1:3]:
            if t not in code:
                fail("%s: unknown option %s" % (where, t))
        if w[1] in code and w[2] in code:
            if rows[code[w[2]]]["var"] is None:
                fail("%s: implied option %s has no variable" % (where, w[2]))
            lists[w[0]].append((code[w[1]], code[w[2]], RULES[w[3]]))
    for k, want in IMPLICATION_COUNTS.items():
        expect("implications of %s" % k, len(lists[k]), want)
    return lists


def read_mirror(path, code, rows):
    out = []
    for n, line in read_lines(path):
        w = line.split()
        where = "%s:%d" % (path, n)
        if len(w) != 3 or w[0] not in code or w[1] not in ("ubyte", "sbyte", "int32") \
                or w[2] not in ("truncate", "boolean", "copy"):
            fail("%s: expected option, field type and store rule" % where)
            continue
        if rows[code[w[0]]]["var"] is None:
            fail("%s: mirrored option %s has no variable" % (where, w[0]))
        out.append((code[w[0]], w[1], w[2]))
    expect("mirrored warning settings", len(out), 25)
    return out


# ---------------------------------------------------------------- output

C_TYPES = {"uint64": "uint64_t", "int": "int", "int64": "int64_t", "byte": "unsigned char",
           "string": "const char *", "bytes-pointer": "unsigned char *",
           "vector-pointer": "void *", "deferred": "void *"}


def field_decl(name, ty):
    m = re.match(r"^(\w+)\[(\d+)\]$", ty)
    if m:
        return "%s %s[%s];" % (C_TYPES[m.group(1)], name, m.group(2))
    t = C_TYPES[ty]
    return "%s%s%s;" % (t, "" if t.endswith("*") else " ", name)


def init_value(ty, value):
    m = re.match(r"^(\w+)\[(\d+)\]$", ty)
    if m:
        return "{" + ", ".join([init_value(m.group(1), value)] * int(m.group(2))) + "}"
    if value in ("null", "0") and (ty.endswith("pointer") or ty in ("string", "deferred")):
        return "nullptr"
    v = int(value, 0)
    if ty == "int64" or ty == "uint64":
        return "INT64_C(%d)" % v if ty == "int64" else "UINT64_C(%d)" % v
    return str(v)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: opt-gen.py DATA-DIR OUTPUT-DIR\n")
        sys.exit(2)
    data, out = sys.argv[1], sys.argv[2]
    rows = read_options(os.path.join(data, "options.txt"))
    fixed_list = read_variables(os.path.join(data, "fixed-fields.txt"))
    layout = read_variables(os.path.join(data, "variables.txt"), 2)
    enums = read_enums(os.path.join(data, "enums.txt"))
    die_if_errors(data)
    # A missing or repeated initial value is reported with the other
    # faults of the data.
    var_list = read_defaults(os.path.join(data, "defaults.txt"), layout)

    code = {}
    for i, r in enumerate(rows):
        if r["text"] in code:
            fail("option %s listed twice" % r["text"])
        code[r["text"]] = i
    fixed = [n for n, _, _ in fixed_list]
    var_layout = {}
    image_values = {}
    for n, ty, v in fixed_list + var_list:
        if n in var_layout:
            fail("variable %s defined twice" % n)
        var_layout[n] = ty
        try:
            image_values[n] = None if v == "null" else int(v, 0)
        except ValueError:
            fail("initial value of %s is not a number: %s" % (n, v))
            image_values[n] = None
    for n, ty, _ in var_list:
        if ty not in ("int", "int64", "string", "deferred"):
            fail("variable %s has an unknown type %s" % (n, ty))
    for r in rows:
        v = r["var"]
        if v is None or v not in var_layout:
            continue
        ty = var_layout[v]
        want = {"STRING": ("string",), "DEFERRED": ("deferred",), "ENUM": ("int",)}.get(
            r["kind"], ("int", "int64"))
        if ty not in want:
            fail("variable %s of %s has type %s" % (v, r["text"], ty))
        if ("WIDE_INT" in r["bits"]) != (ty == "int64"):
            fail("variable %s of %s: 64-bit variables go with OPTBIT_WIDE_INT" % (v, r["text"]))

    # Option code names; an alias whose name clashes with its target's gets
    # a suffix.
    names = {}
    for i, r in enumerate(rows):
        names.setdefault("OPT_" + ident(r["text"]), []).append(i)
    opt_names = [None] * len(rows)
    clashes = 0
    for name, idx in names.items():
        if len(idx) == 1:
            opt_names[idx[0]] = name
            continue
        clashes += 1
        aliases = [i for i in idx if rows[i]["alias"] in [rows[j]["text"] for j in idx]]
        if len(idx) != 2 or len(aliases) != 1:
            fail("option names clash: %s" % ", ".join(rows[i]["text"] for i in idx))
            continue
        for i in idx:
            opt_names[i] = name + (ALIAS_SUFFIX if i in aliases else "")
    expect("option names shared by an alias and its target", clashes, 5)
    if len(set(n for n in opt_names if n)) != len([n for n in opt_names if n]):
        fail("an alias suffix makes a name clash")

    check_counts(rows, code, enums, var_layout, image_values, fixed)
    check_help(rows, code)
    neg = compute_negations(rows, code)
    chains = compute_prefix_chains(rows)
    urls = read_doc_urls(os.path.join(data, "doc-urls.txt"), code)
    impl = read_implications(os.path.join(data, "implications.txt"), code, rows)
    mirror = read_mirror(os.path.join(data, "cpp-mirror.txt"), code, rows)
    die_if_errors(data)

    os.makedirs(out, exist_ok=True)
    write_if_changed(os.path.join(out, "options-generated.h"),
                     gen_header(rows, opt_names, fixed_list, var_list))
    write_if_changed(os.path.join(out, "options-generated.cc"),
                     gen_source(rows, opt_names, code, enums, fixed_list, var_list,
                                neg, chains, urls, impl, mirror))


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


BANNER = "// Generated by tovra/opt-gen.py from tovra/options/*.txt.  Do not edit.\n"


def gen_header(rows, opt_names, fixed_list, var_list):
    o = [BANNER, "#ifndef TOVRA_OPTIONS_GENERATED_H\n#define TOVRA_OPTIONS_GENERATED_H\n\n",
         "#include <cstdint>\n\n",
         "// Option codes: the row numbers of option_table.\nenum opt_code\n{\n"]
    for i, n in enumerate(opt_names):
        o.append("  %s = %d,  // %s\n" % (n, i, rows[i]["text"]))
    o.append("  N_OPTS = %d,\n" % len(rows))
    for k, n in enumerate(OPTCODES):
        o.append("  OPTCODE_%s = %d%s\n" % (n, len(rows) + k, "," if k < len(OPTCODES) - 1 else ""))
    o.append("};\n\n")
    o.append("// The record of every option variable: the fixed fields, the variables\n"
             "// of the options (named after the option that owns them) and the\n"
             "// front-end marks.\nstruct options_struct\n{\n")
    for n, ty, _ in fixed_list:
        o.append("  %s\n" % field_decl(n, ty))
    for n, ty, _ in var_list:
        o.append("  %s\n" % field_decl(n, ty))
    o.append("  unsigned char front_end_marks[11];\n};\n\n#endif\n")
    return "".join(o)


def gen_source(rows, opt_names, code, enums, fixed_list, var_list, neg, chains,
               urls, impl, mirror):
    o = [BANNER, '#include "tovra/opts.h"\n\n#include <cstddef>\n\n',
         "static_assert (sizeof (options_struct) < OPTION_NO_VARIABLE,\n"
         "               \"variable offsets must fit option_entry::var_offset\");\n\n"]
    o.append("const unsigned int option_table_size = %d;\n" % len(rows))
    o.append("const unsigned int option_language_count = %d;\n" % len(LANGUAGES))
    o.append("const char *const option_language_names[] = {\n  %s\n};\n\n"
             % ", ".join(c_string(l) for l in LANGUAGES))
    # Enumerations.
    for e in enums:
        o.append("static const option_enum_arg enum_values_%d[] = {\n" % e["index"])
        for w, v, f in e["values"]:
            o.append("  {%s, %d, %du},\n" % (c_string(w), v, f))
        o.append("  {nullptr, 0, 0u}\n};\n")
    o.append("\n// One accessor pair per enumeration; every variable is a 32-bit int.\n")
    for e in enums:
        i = e["index"]
        o.append("static void enum_set_%d (void *var, int value) { *static_cast<int *> (var) = value; }\n" % i)
        o.append("static int enum_get_%d (const void *var) { return *static_cast<const int *> (var); }\n" % i)
    o.append("\nconst unsigned int option_enum_table_size = %d;\n" % len(enums))
    o.append("const option_enum option_enum_table[] = {\n")
    for e in enums:
        i = e["index"]
        o.append("  {%s, %s, enum_values_%d, 4, enum_set_%d, enum_get_%d},\n"
                 % (c_string(e["heading"]), c_string(e["unknown"]), i, i, i))
    o.append("};\n\n")
    # The option table.
    o.append("const option_entry option_table[] = {\n")
    for i, r in enumerate(rows):
        flags = 0
        for l in r["langs"]:
            flags |= 1 << LANGUAGES.index(l)
        for c in r["classes"]:
            flags |= CLASSES[c]
        bits = 0
        for b in r["bits"]:
            bits |= BITS[b]
        bits |= (r["nargs"] - 1) << 1
        a = r["alias"]
        alias_of = {"IGNORED": "OPTCODE_IGNORED", "REMOVED": "OPTCODE_REMOVED",
                    None: "OPTCODE_NONE"}.get(a)
        if alias_of is None:
            alias_of = opt_names[code[a]]
        chain = "OPTCODE_NONE" if chains[i] is None else opt_names[chains[i]]
        var = ("offsetof (options_struct, %s)" % r["var"]) if r["var"] else "OPTION_NO_VARIABLE"
        enum_index = r["enum"][0] if r["enum"] else 0
        kind_value = r["enum"][1] if r["enum"] else r["kind_value"]
        lo, hi = r["range"] if r["range"] else (0, -1)
        o.append("  /* %d */ {%s, %s, %s, %s, %s, %s,\n"
                 "    %s, %s, %d, %d, 0x%x, 0x%x,\n"
                 "    %s, %d, OPTVAR_%s, %d, %d, %d},\n"
                 % (i, c_string(r["text"]), c_string(r["help"]), c_string(r["missing"]),
                    c_string(r["warn"]), c_string(r["alias_arg"]), c_string(r["neg_alias_arg"]),
                    alias_of, chain, len(r["text"]) - 1, neg[i], flags, bits,
                    var, enum_index, r["kind"], kind_value, lo, hi))
    o.append("};\n\n")
    # Field names and the default image.
    o.append("const unsigned int options_struct_field_count = %d;\n" % len(fixed_list))
    o.append("const options_struct_field options_struct_field_names[] = {\n")
    for n, _, _ in fixed_list:
        o.append("  {%s, offsetof (options_struct, %s)},\n" % (c_string(n), n))
    o.append("};\n\n")
    o.append("const options_struct options_default_image = {\n")
    for n, ty, v in fixed_list + var_list:
        o.append("  %s,  // %s\n" % (init_value(ty, v), n))
    o.append("  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}  // front_end_marks\n};\n\n")
    # Documentation suffixes.
    o.append("const option_doc_url option_doc_urls[] = {\n")
    for i, u in enumerate(urls):
        o.append("  {%s, %s, %s},  // %s\n" % (c_string(u[0]), c_string(u[1]),
                                               c_string(u[2]), rows[i]["text"]))
    o.append("};\n\n")
    # Implications.
    def impl_array(name, lst):
        if not lst:
            return ""
        s = ["static const option_implication %s[] = {\n" % name]
        for t, m, rule in lst:
            s.append("  {%s, %s, %s},\n" % (opt_names[t], opt_names[m], rule))
        s.append("};\n")
        return "".join(s)
    o.append(impl_array("common_implication_rows", impl["common"]))
    o.append("const option_implication_list common_option_implications = "
             "{common_implication_rows, %d};\n\n" % len(impl["common"]))
    for l, li in zip(LANGUAGES, LANGUAGE_IDENT):
        o.append(impl_array("%s_implication_rows" % li, impl[l]))
    o.append("const option_implication_list language_option_implications[] = {\n")
    for l, li in zip(LANGUAGES, LANGUAGE_IDENT):
        if impl[l]:
            o.append("  {%s_implication_rows, %d},  // %s\n" % (li, len(impl[l]), l))
        else:
            o.append("  {nullptr, 0},  // %s\n" % l)
    o.append("};\n\n")
    # The preprocessor mirror.
    o.append("const unsigned int cpp_settings_mirror_size = %d;\n" % len(mirror))
    o.append("const cpp_mirror_entry cpp_settings_mirror[] = {\n")
    for c, f, s in mirror:
        o.append("  {%s, CPP_MIRROR_%s, CPP_MIRROR_%s},\n" % (opt_names[c], f.upper(), s.upper()))
    o.append("};\n")
    return "".join(o)


if __name__ == "__main__":
    main()
