#!/usr/bin/env python3
"""Generate the compact code-point range tables used for display width,
combining-character and printability tests.

Reads the Unicode Character Database files (UnicodeData.txt,
EastAsianWidth.txt, DerivedAge.txt) from a directory, by default
/usr/share/unicode (Debian's unicode-data package, Unicode 15.0), plus
unicode-15.1-additions.txt beside this script, and writes the C++ include
file with three range tables:

  wcwidth_table     width 0/1/2 per code point, Unicode 15.1 (the whole
                    Hangul Jamo Extended-B block U+D7B0..U+D7FF counts as
                    width 0, its unassigned code points included)
  combining_table   canonical combining class != 0, Unicode 12.1
  printable_table   not Cc/Cf/Cs/Co/Cn, Unicode 12.1

A table is two parallel arrays: ascending range ends and one value per range.
Range i covers the code points above end i-1 up to end i.  Neighbouring
ranges differ in value.  Tables for Unicode 12.1 are the 15.0 data filtered
by DerivedAge (characters assigned after 12.1 count as unassigned).

Usage: gen-unicode-tables.py [UCD-DIR] [OUTPUT]
"""
import os
import sys

MAX_CP = 0x10FFFF
HERE = os.path.dirname(os.path.abspath(__file__))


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
    gc = ['Cn'] * (MAX_CP + 1)
    ccc = [0] * (MAX_CP + 1)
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
            ccc[c] = int(fields[3])
    return gc, ccc


def read_eaw(ucd):
    eaw = ['N'] * (MAX_CP + 1)
    for fields in data_lines(os.path.join(ucd, 'EastAsianWidth.txt')):
        lo, hi = parse_range(fields[0])
        for c in range(lo, hi + 1):
            eaw[c] = fields[1]
    return eaw


def read_age(ucd):
    age = [None] * (MAX_CP + 1)
    for fields in data_lines(os.path.join(ucd, 'DerivedAge.txt')):
        lo, hi = parse_range(fields[0])
        ver = tuple(int(x) for x in fields[1].split('.'))
        for c in range(lo, hi + 1):
            age[c] = ver
    return age


def apply_additions(path, gc, eaw):
    for fields in data_lines(path):
        lo, hi = parse_range(fields[0])
        for c in range(lo, hi + 1):
            if gc[c] != 'Cn':
                sys.exit('U+%04X in additions is already assigned' % c)
            gc[c] = fields[1]
            eaw[c] = fields[2]


def ranges(values, upto):
    """Run-length ranges of values[0..upto] as [(end, value)]."""
    out = []
    for c in range(upto + 1):
        v = values(c)
        if out and out[-1][1] == v:
            out[-1][0] = c
        else:
            out.append([c, v])
    return out


PREPENDED_CONCATENATION_MARKS = set(
    list(range(0x0600, 0x0606)) + [0x06DD, 0x070F, 0x0890, 0x0891, 0x08E2,
                                   0x110BD, 0x110CD])


def wcwidth_of(gc, eaw):
    def width(c):
        cat = gc[c]
        if cat in ('Mn', 'Me'):
            return 0
        if cat == 'Cf' and c != 0x00AD and c not in PREPENDED_CONCATENATION_MARKS:
            return 0
        if 0x1160 <= c <= 0x11FF:
            return 0
        # The whole Hangul Jamo Extended-B block counts as combining jamo,
        # its few unassigned code points included, so that a terminal never
        # sees a lone medial vowel or final consonant take a column.
        if 0xD7B0 <= c <= 0xD7FF:
            return 0
        if 0x3248 <= c <= 0x324F:
            return 2
        if cat != 'Cn' and eaw[c] in ('W', 'F'):
            return 2
        return 1
    return width


def emit(out, name, table, comment):
    out.append('// %s: %d ranges.' % (comment, len(table)))
    out.append('static const uint32_t %s_ends[%d] = {' % (name, len(table)))
    for i in range(0, len(table), 8):
        out.append('  ' + ' '.join('0x%04x,' % e for e, _ in table[i:i + 8]))
    out.append('};')
    out.append('static const unsigned char %s_values[%d] = {' % (name, len(table)))
    for i in range(0, len(table), 24):
        out.append('  ' + ' '.join('%d,' % v for _, v in table[i:i + 24]))
    out.append('};')
    out.append('')


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode'
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        HERE, '..', 'unicode-tables.inc')
    gc, ccc = read_unicode_data(ucd)
    eaw = read_eaw(ucd)
    age = read_age(ucd)

    # Unicode 12.1 views of the 15.0 data.
    def assigned_by_12_1(c):
        return age[c] is not None and age[c] <= (12, 1)

    combining = ranges(lambda c: 1 if assigned_by_12_1(c) and ccc[c] != 0 else 0,
                       MAX_CP - 1)

    def printable(c):
        if c < 0x20:
            return 0
        cat = gc[c] if assigned_by_12_1(c) else 'Cn'
        return 0 if cat in ('Cc', 'Cf', 'Cs', 'Co', 'Cn') else 1
    printable_ranges = ranges(printable, MAX_CP - 1)

    # Unicode 15.1 for the widths.
    apply_additions(os.path.join(HERE, 'unicode-15.1-additions.txt'), gc, eaw)
    width = ranges(wcwidth_of(gc, eaw), MAX_CP)
    # Everything past the last range not of width 1 is width 1 and is left
    # out of the table.
    while width and width[-1][1] == 1:
        width.pop()

    out = ['// Generated by libprevex/unicode/gen-unicode-tables.py from the',
           '// Unicode Character Database; do not edit.',
           '']
    emit(out, 'wcwidth_table', width,
         'Display width of code points, Unicode 15.1')
    emit(out, 'combining_table', combining,
         'Canonical combining class not 0, Unicode 12.1')
    emit(out, 'printable_table', printable_ranges,
         'Printable code points, Unicode 12.1')
    with open(output, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))
    print('wcwidth %d, combining %d, printable %d' %
          (len(width), len(combining), len(printable_ranges)))


if __name__ == '__main__':
    main()
