#!/usr/bin/env python3
"""Runs the code lines of README.md's "Examples" section, in order, as one
shell script with "set -e" from a directory that looks like the top of the
tree: its "build" is the build directory under test, so that
"$PWD/build/bin" names its programs, and every other entry is a link to the
source tree's own.

    run-readme-examples.py README.md BUILD_DIR

Exit 0 when every line succeeded, 1 when one failed (the script's output
shows which), 77 (skipped) when a tool the examples name is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


HERE_DOCUMENT = re.compile(r"<<-?\s*'?\"?(\w+)")
# Follows every line: ends the script with the line's status unless it is 0.
LINE_STATUS = ('line_status=$?; [ "$line_status" = 0 ] || '
               '{ echo "(status $line_status)"; exit "$line_status"; }')


def example_lines(readme):
    """The commands indented by four blanks in the Examples section: one a
    line, except that a command with a here-document (<<'EOF') runs on to
    the line that ends the document."""
    lines, inside = [], False
    with open(readme, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                inside = line.strip() == "## Examples"
                continue
            if inside and line.startswith("    "):
                lines.append(line[4:].rstrip("\n"))
    commands, i = [], 0
    while i < len(lines):
        command = lines[i]
        here = HERE_DOCUMENT.search(command)
        i += 1
        if here:
            while i < len(lines) and command.split("\n")[-1] != here.group(1):
                command += "\n" + lines[i]
                i += 1
        commands.append(command)
    return commands


def main():
    readme, build = sys.argv[1], os.path.abspath(sys.argv[2])
    lines = example_lines(readme)
    if not lines:
        print("no Examples section in %s" % readme)
        return 1
    for tool in ("clang", "clang++", "llvm-config", "ar", "nm", "make"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return 77
    libdir = subprocess.run(["llvm-config", "--libdir"], capture_output=True,
                            text=True).stdout.strip()
    if not os.path.exists(os.path.join(libdir, "LLVMgold.so")):
        print("skipped: no LLVMgold.so in %s" % libdir)
        return 77
    with tempfile.TemporaryDirectory() as top:
        os.symlink(build, os.path.join(top, "build"))
        source = os.path.dirname(os.path.abspath(readme))
        for entry in os.listdir(source):
            if entry != "build" and not entry.startswith("."):
                os.symlink(os.path.join(source, entry),
                           os.path.join(top, entry))
        # "set -e" passes over a failure before the last command of an
        # and-or list ("make && ./prog" with make failing), so the status
        # of every line is checked as well.
        script = "set -e\n" + "".join(
            "printf '%%s\\n' %s\n%s\n%s\n" % (shlex_quote("$ " + l), l,
                                             LINE_STATUS)
            for l in lines)
        env = dict(os.environ)
        # The examples run as from a user's shell: the make that runs the
        # tests must not hand its flags and jobserver to the examples' make.
        for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL"):
            env.pop(name, None)
        # The scratch directories the examples make go below TOP.
        env["TMPDIR"] = top
        env["PWD"] = top
        if sanitized(build):
            # The objects of a sanitizer build need its runtimes: clang
            # adds the option to every command the examples run.
            env["CCC_OVERRIDE_OPTIONS"] = "# +-fsanitize=address,undefined"
        result = subprocess.run(["/bin/sh", "-c", script], cwd=top, env=env,
                                stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        sys.stdout.write(result.stdout)
        if result.returncode != 0:
            print("an example failed (status %d)" % result.returncode)
            return 1
    return 0


def sanitized(build):
    """Whether BUILD was configured with TOVRA_SANITIZE on."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"),
                  encoding="utf-8") as f:
            return any(line.strip() in ("TOVRA_SANITIZE:BOOL=ON",
                                        "TOVRA_SANITIZE:BOOL=TRUE")
                       for line in f)
    except OSError:
        return False


def shlex_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


if __name__ == "__main__":
    sys.exit(main())
