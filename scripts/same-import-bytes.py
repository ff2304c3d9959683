#!/usr/bin/env python3
"""sphergen-import of two builds on the real structure files of the tests, compared byte for
byte: every data file written (NAME.dat and its parts), the line on standard output and the
exit status. Standard error is kept beside them but not compared: its reasons are each
system's own words.

The files are those that the packages of PACKAGES ship (found with dpkg -L, as
tests/import/structure_files.py finds them), and, made from them in the compare directory,
an mmCIF file of each PDB file (gemmi convert), an XYZ file of each SDF, MOL and MOL2 file
(obabel), a ChemDoodle JSON, GAMESS-UK input, CML, Marvin, ChemDraw XML and InChI file of the
first few SDF and MOL2 files (obabel) and the CML one once more as generic XML, and a gzip-compressed copy of each file's first of a kind, so that every
reader and zlib is met. The small files of tests/import/fixtures/formats stand in for the
formats that neither a package ships nor obabel writes (WLN, GAMESS-UK and ORCA output). Each run is in a directory of its own with the file copied in, under the file's
own name, as a user would run it.

usage: same-import-bytes.py COMPARE_DIR PACKAGES FIRST_NAME FIRST_COMMAND SECOND_NAME SECOND_COMMAND
  (each COMMAND a program that takes sphergen-import's arguments: the importer, or a script
  that runs it under Wine)
exit status: 0 the builds agree on every file, 1 they differ, 77 no structure file is there
"""

import concurrent.futures
import gzip
import os
import shutil
import subprocess
import sys

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "import",
                        "fixtures", "formats")
# The formats that obabel writes from each of the first few SDF and MOL2 files. Not PubChem
# JSON: the Linux build's Open Babel stops on an assertion of RapidJSON (SIGABRT) after the
# last molecule of every such file, where the Windows build, whose assertions are compiled
# out, reports that it cannot read the next one: neither imports it.
WRITTEN_FORMATS = ("cdjson", "gukin", "cml", "mrv", "cdxml", "inchi")
WRITTEN_FROM = 4
SUFFIXES = {"pdb", "ent", "cif", "mmcif", "xyz", "sdf", "sd", "mol", "mdl", "mol2", "ml2",
            "gro", "pqr", "pdbqt", "cml"}


def read_list(path):
    with open(path, encoding="utf-8") as text:
        return [word for line in text for word in line.split("#", 1)[0].split()]


def packaged_files(packages):
    files = set()
    for package in packages:
        listed = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True,
                                check=False)
        for path in listed.stdout.splitlines() if listed.returncode == 0 else []:
            name = path.lower().removesuffix(".gz")
            if name.rpartition(".")[2] in SUFFIXES and os.path.isfile(path):
                files.add(path)
    return sorted(files)


def made_files(sources, directory):
    """mmCIF, XYZ and gzip files made from the packaged ones; those a tool cannot make are
    left out (a PDB file that gemmi refuses, a tool that is not installed)."""
    os.makedirs(directory, exist_ok=True)
    made = []
    gzipped = set()
    written_from = 0
    for index, source in enumerate(sources):
        base = os.path.basename(source)
        stem, _, suffix = base.lower().rpartition(".")
        target = None
        if suffix == "pdb" and shutil.which("gemmi"):
            target = os.path.join(directory, "%d-%s.cif" % (index, stem))
            command = ["gemmi", "convert", "--to=mmcif", source, target]
        elif suffix in ("sdf", "mol", "mol2") and shutil.which("obabel"):
            target = os.path.join(directory, "%d-%s.xyz" % (index, stem))
            command = ["obabel", source, "-oxyz", "-O", target]
        if target is not None:
            done = subprocess.run(command, capture_output=True, check=False)
            if done.returncode == 0 and os.path.isfile(target) and os.path.getsize(target) > 0:
                made.append(target)
        if suffix in ("sdf", "mol2") and written_from < WRITTEN_FROM and shutil.which("obabel"):
            written_from += 1
            for written in WRITTEN_FORMATS:
                target = os.path.join(directory, "%d-%s.%s" % (index, stem, written))
                done = subprocess.run(["obabel", source, "-l", "1", "-o" + written, "-O", target],
                                      capture_output=True, check=False)
                if done.returncode == 0 and os.path.isfile(target) and os.path.getsize(target) > 0:
                    made.append(target)
                    if written == "cml":
                        # The generic XML reader, which hands the file to CML's by its root.
                        shutil.copyfile(target, target[:-len("cml")] + "xml")
                        made.append(target[:-len("cml")] + "xml")
        if suffix in SUFFIXES and suffix not in gzipped and not base.endswith(".gz"):
            gzipped.add(suffix)
            target = os.path.join(directory, "%d-%s.gz" % (index, base))
            with open(source, "rb") as plain, open(target, "wb") as file, \
                    gzip.GzipFile(fileobj=file, mode="wb", mtime=0) as packed:
                shutil.copyfileobj(plain, packed)
            made.append(target)
    return made


def run(command, source, directory):
    os.makedirs(directory)
    shutil.copyfile(source, os.path.join(directory, os.path.basename(source)))
    with open(os.path.join(directory, "console.txt"), "wb") as out, \
            open(os.path.join(directory, "errors.txt"), "wb") as err:
        status = subprocess.run([command, os.path.basename(source)], cwd=directory,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                check=False, timeout=300).returncode
    with open(os.path.join(directory, "status.txt"), "w", encoding="ascii") as text:
        text.write("%d\n" % status)


def contents(directory, source):
    """What a run left: every file but the input and its standard error, by name."""
    left = {}
    for name in sorted(os.listdir(directory)):
        if name in (os.path.basename(source), "errors.txt"):
            continue
        with open(os.path.join(directory, name), "rb") as data:
            left[name] = data.read()
    return left


def main():
    compare, package_list = sys.argv[1:3]
    builds = [(sys.argv[3], sys.argv[4]), (sys.argv[5], sys.argv[6])]
    shutil.rmtree(compare, ignore_errors=True)
    sources = packaged_files(read_list(package_list))
    if not sources:
        print("no structure file of the packages is installed")
        return 77
    sources += made_files(sources, os.path.join(compare, "made"))
    sources += sorted(os.path.join(FIXTURES, name) for name in os.listdir(FIXTURES))
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for index, source in enumerate(sources):
            for name, command in builds:
                directory = os.path.join(compare, name, str(index))
                jobs.append(pool.submit(run, command, source, directory))
        for job in jobs:
            job.result()
    differ = 0
    written = 0
    for index, source in enumerate(sources):
        first, second = (contents(os.path.join(compare, name, str(index)), source)
                         for name, _ in builds)
        written += sum(1 for name in first if name.endswith(".dat"))
        if first != second:
            differ += 1
            names = sorted(name for name in set(first) | set(second)
                           if first.get(name) != second.get(name))
            print("DIFFERENT: %s (%s; in %s)" % (source, ", ".join(names),
                                                 os.path.join(compare, "*", str(index))))
    if differ:
        print("the %s and %s builds differ on %d of %d structure files"
              % (builds[0][0], builds[1][0], differ, len(sources)))
        return 1
    print("%s and %s agree on %d structure files (%d data files written)"
          % (builds[0][0], builds[1][0], len(sources), written))
    return 0


if __name__ == "__main__":
    sys.exit(main())
