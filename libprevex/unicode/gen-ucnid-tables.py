#!/usr/bin/env python3
"""Generate the identifier-character table, the canonical composition pairs
and the character-name trie used by identifier checking and named escapes.

Reads the Unicode Character Database files (UnicodeData.txt, NameAliases.txt,
DerivedCoreProperties.txt, DerivedNormalizationProps.txt) from a directory,
by default /usr/share/unicode (Debian's unicode-data package, Unicode 15.0),
and beside this script unicode-15.1-identifier-additions.txt (what 15.1
changed) and identifier-annexes.txt (the language standards' lists).  Writes
the C++ include file ucnid-tables.inc with:

  ucn_identifier_table   rows {flags, canonical combining class, last code
                         point}; row i covers the code points after row i-1
  ucn_context_chars,     for each character that may compose with the one
  ucn_context_starters   before it (NFC quick check Maybe), the starters it
                         composes with (sorted)
  unicode_name_fragments the texts of the name trie's nodes
  unicode_name_trie      the character names and name aliases (types
                         control, correction, alternate and figment)

Flags of the identifier table are only kept for characters that some
language allows in identifiers; every other code point gets the flags of
a plain normalized character (identifier-NFC, NFC, NFKC) and combining
class 0, so that runs of them share one row.

Usage: gen-ucnid-tables.py [UCD-DIR] [OUTPUT]
"""
import os
import re
import sys

MAX_CP = 0x10FFFF
HERE = os.path.dirname(os.path.abspath(__file__))

UCN_C99 = 0x1
UCN_C99_NOT_START = 0x2
UCN_CXX = 0x4
UCN_C11 = 0x8
UCN_C11_NOT_START = 0x10
UCN_XID = 0x20
UCN_XID_NOT_START = 0x40
UCN_NFC_IDENT = 0x80
UCN_NFC = 0x100
UCN_NFKC = 0x200
UCN_CONTEXT = 0x400

# Surrogate values that stand for the algorithmic name prefixes.
ALGORITHMIC_PREFIXES = [
    'HANGUL SYLLABLE ',
    'CJK UNIFIED IDEOGRAPH-',
    'TANGUT IDEOGRAPH-',
    'KHITAN SMALL SCRIPT CHARACTER-',
    'NUSHU CHARACTER-',
    'CJK COMPATIBILITY IDEOGRAPH-',
]


def parse_range(text):
    text = text.strip()
    if '..' in text:
        a, b = text.split('..')
        return int(a, 16), int(b, 16)
    v = int(text, 16)
    return v, v


def data_lines(path):
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(';')]


def read_unicode_data(ucd):
    gc = {}
    ccc = {}
    names = {}
    decomp = {}
    first = None
    for fields in data_lines(os.path.join(ucd, 'UnicodeData.txt')):
        cp = int(fields[0], 16)
        name = fields[1]
        if name.endswith(', First>'):
            first = cp
            continue
        lo = first if name.endswith(', Last>') else cp
        first = None
        for c in range(lo, cp + 1):
            gc[c] = fields[2]
            if int(fields[3]):
                ccc[c] = int(fields[3])
        if not name.startswith('<'):
            names[cp] = name
        if fields[5] and not fields[5].startswith('<'):
            decomp[cp] = [int(x, 16) for x in fields[5].split()]
    return gc, ccc, names, decomp


def read_property(path, wanted):
    out = {w: set() for w in wanted}
    for fields in data_lines(path):
        if fields[1] in wanted and (len(fields) < 3 or fields[2] != 'N'):
            lo, hi = parse_range(fields[0])
            key = fields[1] if len(fields) < 3 else (fields[1], fields[2])
            out[fields[1]].update(range(lo, hi + 1))
    return out


def read_quick_checks(ucd):
    nfc_no, nfc_maybe, nfkc_no, nfkc_maybe, excl = set(), set(), set(), set(), set()
    for fields in data_lines(os.path.join(ucd, 'DerivedNormalizationProps.txt')):
        lo, hi = parse_range(fields[0])
        r = range(lo, hi + 1)
        if fields[1] == 'NFC_QC':
            (nfc_no if fields[2] == 'N' else nfc_maybe).update(r)
        elif fields[1] == 'NFKC_QC':
            (nfkc_no if fields[2] == 'N' else nfkc_maybe).update(r)
        elif fields[1] == 'Full_Composition_Exclusion':
            excl.update(r)
    return nfc_no, nfc_maybe, nfkc_no, nfkc_maybe, excl


def read_annexes(path):
    sections = {}
    current = None
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            if line.startswith('['):
                current = sections.setdefault(line.strip('[]'), set())
                continue
            for word in line.replace(',', ' ').split():
                if '-' in word:
                    a, b = word.split('-')
                    current.update(range(int(a, 16), int(b, 16) + 1))
                else:
                    current.add(int(word, 16))
    return sections


def read_additions(path, names, gc, xid_start, xid_continue):
    for fields in data_lines(path):
        kind = fields[0]
        lo, hi = parse_range(fields[1])
        if kind == 'name':
            names[lo] = fields[2]
        elif kind == 'assigned':
            for c in range(lo, hi + 1):
                gc[c] = fields[2]
        elif kind == 'xid_start':
            xid_start.update(range(lo, hi + 1))
            xid_continue.update(range(lo, hi + 1))
        elif kind == 'xid_continue':
            xid_continue.update(range(lo, hi + 1))
        else:
            sys.exit('unknown addition kind ' + kind)


def canonical_decomposition(c, decomp):
    if c not in decomp:
        return [c]
    out = []
    for d in decomp[c]:
        out.extend(canonical_decomposition(d, decomp))
    return out


def identifier_table(ucd):
    gc, ccc, names, decomp = read_unicode_data(ucd)
    props = read_property(os.path.join(ucd, 'DerivedCoreProperties.txt'),
                          ('XID_Start', 'XID_Continue'))
    xid_start, xid_continue = props['XID_Start'], props['XID_Continue']
    read_additions(os.path.join(HERE, 'unicode-15.1-identifier-additions.txt'),
                   names, gc, xid_start, xid_continue)
    nfc_no, nfc_maybe, nfkc_no, nfkc_maybe, excl = read_quick_checks(ucd)
    annex = read_annexes(os.path.join(HERE, 'identifier-annexes.txt'))
    c99 = annex['c99'] | annex['c99-digits']
    c99_digits = annex['c99-digits']
    cxx = annex['cxx98']
    c11 = annex['c11'] | annex['c11-not-start']
    c11_not_start = annex['c11-not-start']

    def allowed(c):
        return (c in c99 or c in cxx or c in c11
                or (c >= 0x80 and c in xid_continue))

    def flags_of(c):
        if not allowed(c):
            return UCN_NFC_IDENT | UCN_NFC | UCN_NFKC, 0
        f = 0
        if c in c99:
            f |= UCN_C99
            if c in c99_digits:
                f |= UCN_C99_NOT_START
        if c in cxx:
            f |= UCN_CXX
        if c in c11:
            f |= UCN_C11
            if c in c11_not_start:
                f |= UCN_C11_NOT_START
        if c in xid_continue:
            f |= UCN_XID
            if c not in xid_start:
                f |= UCN_XID_NOT_START
        if c not in nfc_no and c not in nfc_maybe:
            f |= UCN_NFC
        if c not in nfkc_no and c not in nfkc_maybe:
            f |= UCN_NFKC
        if c in nfc_maybe:
            f |= UCN_CONTEXT
        # Identifier-NFC: normalized, or not normalized but with a canonical
        # decomposition that holds a character outside the C99 list, so that
        # no C99 identifier spells it in NFC.
        if c not in nfc_no:
            f |= UCN_NFC_IDENT
        elif any(d not in c99 for d in decomp.get(c, [c])):
            f |= UCN_NFC_IDENT
        return f, ccc.get(c, 0)

    rows = []
    for c in range(MAX_CP + 1):
        v = flags_of(c)
        if rows and rows[-1][0] == v:
            rows[-1][1] = c
        else:
            rows.append([v, c])

    # Canonical primary composites, keyed by the second character.
    pairs = {}
    for c, d in decomp.items():
        if len(d) == 2 and c not in excl:
            pairs.setdefault(d[1], set()).add(d[0])
    context = sorted(c for c in nfc_maybe
                     if not (0x1161 <= c <= 0x1175 or 0x11A8 <= c <= 0x11C2))
    for c in context:
        if c not in pairs:
            sys.exit('U+%04X may compose but has no composition' % c)
    return rows, [(c, sorted(pairs[c])) for c in context], names


def read_names(ucd, names):
    """All names to look up: explicit names (not the algorithmic ones) and
    the aliases other than abbreviations."""
    out = {}
    for c, name in names.items():
        if any(name.startswith(p) for p in ALGORITHMIC_PREFIXES):
            continue
        out[name] = c
    for fields in data_lines(os.path.join(ucd, 'NameAliases.txt')):
        if fields[2] in ('control', 'correction', 'alternate', 'figment'):
            out[fields[1]] = int(fields[0], 16)
    for i, p in enumerate(ALGORITHMIC_PREFIXES):
        out[p] = 0xD800 + i
    return out


class Node:
    __slots__ = ('text', 'value', 'children')

    def __init__(self, text):
        self.text = text
        self.value = None
        self.children = {}


def build_radix(names):
    root = Node('')
    for name, value in names.items():
        node = root
        rest = name
        while True:
            child = node.children.get(rest[0])
            if child is None:
                leaf = Node(rest)
                leaf.value = value
                node.children[rest[0]] = leaf
                break
            t = child.text
            n = 0
            while n < len(t) and n < len(rest) and t[n] == rest[n]:
                n += 1
            if n < len(t):
                split = Node(t[:n])
                child.text = t[n:]
                split.children[child.text[0]] = child
                node.children[rest[0]] = split
                child = split
            rest = rest[n:]
            node = child
            if not rest:
                if node.value is not None:
                    sys.exit('duplicate name ' + name)
                node.value = value
                break
    return root


def split_pieces(node):
    """Splits node texts into words, each with the separators before it,
    so that texts are drawn from a shared list of words and a hyphen is
    never cut off from the character after it."""
    for key, child in list(node.children.items()):
        split_pieces(child)
        pieces = re.findall(r'[ -]*[^ -]{1,60}|[ -]+', child.text)
        if len(pieces) == 1:
            continue
        head = Node(pieces[0])
        node.children[key] = head
        tail = head
        for piece in pieces[1:-1]:
            n = Node(piece)
            tail.children[piece[0]] = n
            tail = n
        child.text = pieces[-1]
        tail.children[child.text[0]] = child


def leb128(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


class Fragments:
    def __init__(self):
        self.text = ''
        self.cache = {}

    def offset(self, s):
        if s in self.cache:
            return self.cache[s]
        i = self.text.find(s)
        if i < 0:
            # Reuse an overlap with the end of the text when there is one.
            for k in range(min(len(s) - 1, len(self.text)), 0, -1):
                if self.text.endswith(s[:k]):
                    i = len(self.text) - k
                    self.text += s[k:]
                    break
            else:
                i = len(self.text)
                self.text += s
        if i > 0xFFFF:
            sys.exit('name fragments exceed 64 KiB')
        self.cache[s] = i
        return i


def serialize_run(nodes, frags):
    nodes = sorted(nodes, key=lambda n: n.text)
    child_blobs = [serialize_run(list(n.children.values()), frags)
                   if n.children else b'' for n in nodes]
    heads = []
    for i, n in enumerate(nodes):
        if len(n.text) == 1 and 0x20 <= ord(n.text) < 0x60:
            b = bytearray([0x80 | (ord(n.text) - 0x20)])
        else:
            off = frags.offset(n.text)
            b = bytearray([len(n.text), off & 0xFF, off >> 8])
        if n.value is not None:
            b[0] |= 0x40
            c = (n.value >> 16) & 0x1F
            if i == len(nodes) - 1:
                c |= 0x40
            if n.children:
                c |= 0x80
            b += bytes([n.value & 0xFF, (n.value >> 8) & 0xFF, c])
        heads.append(bytes(b))
    # A run whose last node has no value ends with 0xFF.
    end = b'' if nodes[-1].value is not None else b'\xff'
    # Child offsets depend on their own encoded sizes: iterate to a fixpoint.
    sizes = [1] * len(nodes)
    while True:
        encoded = []
        for i, n in enumerate(nodes):
            if not n.children:
                encoded.append(b'')
                continue
            after = sum(len(heads[j]) + (sizes[j] if nodes[j].children else 0)
                        for j in range(i + 1, len(nodes))) + len(end)
            before_blobs = sum(len(child_blobs[j]) for j in range(i))
            encoded.append(leb128(after + before_blobs))
        new_sizes = [len(e) if nodes[i].children else 1
                     for i, e in enumerate(encoded)]
        if new_sizes == sizes:
            break
        sizes = new_sizes
    out = bytearray()
    for i in range(len(nodes)):
        out += heads[i] + encoded[i]
    out += end
    for blob in child_blobs:
        out += blob
    return bytes(out)


def emit_bytes(out, data, per_line=16):
    for i in range(0, len(data), per_line):
        out.append('  ' + ' '.join('0x%02x,' % b for b in data[i:i + per_line]))


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode'
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        HERE, '..', 'ucnid-tables.inc')
    rows, context, names = identifier_table(ucd)
    all_names = read_names(ucd, names)
    root = build_radix(all_names)
    split_pieces(root)
    frags = Fragments()
    words = set()
    for name in all_names:
        words.update(w for w in re.findall(r'[ -]*[^ -]+', name) if len(w) > 1)
    for w in sorted(words, key=lambda w: (-len(w), w)):
        frags.offset(w)
    trie = serialize_run(list(root.children.values()), frags)

    out = ['// Generated by libprevex/unicode/gen-ucnid-tables.py from the',
           '// Unicode Character Database and the identifier annexes of the',
           '// language standards; do not edit.',
           '']
    out.append('#define UCN_IDENTIFIER_ROWS %d' % len(rows))
    out.append('static const ucn_identifier_row ucn_identifier_table[%d] = {'
               % len(rows))
    for (flags, cc), end in rows:
        out.append('  {0x%03x, %d, 0x%04x},' % (flags, cc, end))
    out.append('};')
    out.append('')
    starters = []
    out.append('static const ucn_context_char ucn_context_chars[%d] = {'
               % len(context))
    for c, firsts in context:
        out.append('  {0x%04x, %d, %d},' % (c, len(starters), len(firsts)))
        starters.extend(firsts)
    out.append('};')
    out.append('static const uint32_t ucn_context_starters[%d] = {'
               % len(starters))
    for i in range(0, len(starters), 8):
        out.append('  ' + ' '.join('0x%04x,' % s for s in starters[i:i + 8]))
    out.append('};')
    out.append('')
    out.append('// %d names and aliases, %d algorithmic prefixes.'
               % (len(all_names) - len(ALGORITHMIC_PREFIXES),
                  len(ALGORITHMIC_PREFIXES)))
    out.append('static const char unicode_name_fragments[%d] ='
               % (len(frags.text) + 1))
    for i in range(0, len(frags.text), 72):
        out.append('  "%s"' % frags.text[i:i + 72])
    out[-1] += ';'
    out.append('static const unsigned char unicode_name_trie[%d] = {' % len(trie))
    emit_bytes(out, trie)
    out.append('};')
    out.append('')
    with open(output, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))
    print('identifier rows %d, context chars %d, names %d, fragments %d, '
          'trie %d bytes' % (len(rows), len(context), len(all_names),
                             len(frags.text), len(trie)))


if __name__ == '__main__':
    main()
