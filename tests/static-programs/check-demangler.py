#!/usr/bin/env python3
# Checks, from the linker's maps, that a statically linked program holds no
# demangler but the suite's: wherever __cxa_demangle is defined in the
# program, the definition is the suite's object (tovra_cxa_demangle), and
# no archive member was taken into the link to satisfy a reference to it.
#
#   check-demangler.py LINK_DIR OBJECT [NAME=MAP]... [--defines NAME=MAP]...
#
# LINK_DIR is the directory the links ran in (relative paths in the maps
# are taken from there), OBJECT the suite's object.  A program given with
# --defines must have __cxa_demangle, from OBJECT; one given without may
# leave it out (a program that never reaches the C++ runtime's terminate
# handler), but if it has one, it must be OBJECT's.  The maps are those
# of ld's -Map=FILE with --cref.

import os
import sys

SYMBOL = '__cxa_demangle'


def read_map(path):
    """The archive members taken for SYMBOL, as (member, referrer) pairs, and
    the files of SYMBOL's cross-reference entry (the defining file first,
    when there is one), or None when the table does not name SYMBOL."""
    lines = open(path, errors='replace').read().splitlines()
    members = []
    entry = None
    section = None
    previous_member = None
    for i, line in enumerate(lines):
        if line.startswith('Archive member included to satisfy reference'):
            section = 'members'
            continue
        if line.startswith('Cross Reference Table'):
            section = 'cref'
            continue
        if section == 'members':
            # "ARCHIVE(MEMBER)" at the left, then "FILE (SYMBOL)" on the same
            # line after blanks, or alone on the next, indented; a blank
            # line after the entries ends the section.
            if not line.strip():
                if previous_member is not None:
                    section = None
                continue
            if not line[0].isspace():
                parts = line.split(None, 1)
                previous_member = parts[0]
                rest = parts[1] if len(parts) > 1 else ''
            else:
                rest = line.strip()
            if rest.endswith('(%s)' % SYMBOL):
                members.append((previous_member, rest[:-len(SYMBOL) - 2].strip()))
        elif section == 'cref':
            if line.startswith(SYMBOL) and (
                    len(line) == len(SYMBOL) or line[len(SYMBOL)].isspace()):
                entry = line[len(SYMBOL):].split()
                for follow in lines[i + 1:]:
                    if not follow or not follow[0].isspace():
                        break
                    entry.append(follow.strip())
                break
    if section != 'cref':
        raise ValueError('%s is not a linker map with cross references' % path)
    return members, entry


def main(argv):
    link_dir, ours = argv[0], os.path.realpath(argv[1])
    programs = []
    i = 2
    while i < len(argv):
        if argv[i] == '--defines':
            name, path = argv[i + 1].split('=', 1)
            programs.append((name, path, True))
            i += 2
        else:
            name, path = argv[i].split('=', 1)
            programs.append((name, path, False))
            i += 1

    def same_file(path):
        return os.path.realpath(os.path.join(link_dir, path)) == ours

    faults = []
    for name, path, defines in programs:
        try:
            members, entry = read_map(path)
        except (OSError, ValueError) as e:
            faults.append('%s: cannot read its link map: %s' % (name, e))
            continue
        for member, referrer in members:
            faults.append('%s: the link took %s to satisfy %s (referenced by '
                          '%s)' % (name, member, SYMBOL, referrer))
        if entry is None:
            if defines:
                faults.append('%s: %s is not in its link map; the suite\'s '
                              'object was not linked' % (name, SYMBOL))
            continue
        if not same_file(entry[0]):
            faults.append('%s: %s comes from %s, not from the suite\'s object'
                          % (name, SYMBOL, entry[0]))
    for f in faults:
        print('static programs: ' + f)
    if faults:
        return 1
    print('static programs: %d link maps, %s only from the suite\'s object'
          % (len(programs), SYMBOL))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
