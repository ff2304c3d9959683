#!/usr/bin/env python3
"""Checks that the includes of src/ run one way.

    check_includes.py SRC_DIR

The services (SRC_DIR/services/) never include a program's folder (convert/, scene/); the
errors service is the leaf and includes no other service; the text and number services do
not include each other. Every include of every .h and .cpp file below SRC_DIR, in quotes or
in angle brackets, is read as a path from SRC_DIR, the way the libraries include. Prints each
include that breaks a rule, with its file and line, and exits with 1 when there is one, else 0.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def folder(path):
    """The folder that a path from src/ belongs to: "services/files" or "convert"."""
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) >= 2 and parts[0] == "services":
        return "services/" + parts[1]
    return parts[0] if parts else ""


def broken_rule(including, included):
    """Why `including` (a folder) may not include `included` (a folder), or None."""
    if not including.startswith("services/"):
        return None
    if included in ("convert", "scene"):
        return "a service includes a program's folder"
    if including == "services/errors" and included.startswith("services/") and included != including:
        return "the errors service includes another service"
    if {including, included} == {"services/text", "services/numbers"}:
        return "the text and number services may not include one another"
    return None


def main(argv):
    if len(argv) != 2:
        print("usage: check_includes.py SRC_DIR", file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    files = sorted(p for p in root.rglob("*") if p.suffix in (".h", ".cpp"))
    if not files:
        print(f"no source files below {root}", file=sys.stderr)
        return 2
    failures = 0
    for path in files:
        including = folder(path.relative_to(root).as_posix())
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            why = broken_rule(including, folder(match.group(1)))
            if why:
                print(f"{path.relative_to(root)}:{number}: {why}: {match.group(1)}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
