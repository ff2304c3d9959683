#!/usr/bin/env python3
"""sphergen-import on every structure file that the Debian packages named in a package list
ship (found with dpkg -L when the test runs, so that a new file in a package is tested too),
each compared with a peer's reading of the same file: PyMOL's Python module for PDB and
mmCIF, obabel for the other formats. Both sides follow the importer's default choice of
atoms: the first model (state 1, the first molecule), the first alternate location of each
atom and, at a place that holds two residues, the residue met first; the atoms that the
peer cannot name an element for (PyMOL's "M", Open Babel's "*") are set against the
importer's count of virtual sites and dummy atoms. The kept atoms' count, their elements
and that count must agree.

An exception is a file with its reason, in EXCEPTIONS: "refused" where the importer and the
peer both refuse the file, "differs" where the importer's reading (or its refusal) and the
peer's differ for the reason given. An exception that no longer holds fails the test as well.

usage: structure_files.py IMPORTER PACKAGES EXCEPTIONS
exit status: 0 every file as expected, 1 a file not, 77 a package or a peer is missing
"""

import collections
import concurrent.futures
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
SUFFIXES = {"pdb", "ent", "cif", "mmcif", "xyz", "sdf", "sd", "mol", "mdl", "mol2", "ml2",
            "gro", "pqr", "pdbqt", "cml"}
PYMOL_SUFFIXES = {"pdb", "ent", "cif", "mmcif"}
ELEMENTS = set(
    "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge "
    "As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm "
    "Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th "
    "Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf Db Sg Bh Hs Mt Ds Rg Cn Nh Fl Mc Lv Ts Og"
    .split())


def element_of(symbol):
    """A peer's element symbol as the importer writes it, or None for no element."""
    symbol = symbol.strip()
    symbol = symbol[:1].upper() + symbol[1:].lower()
    if symbol == "D":
        return "H"
    return symbol if symbol in ELEMENTS else None


def reading(symbols):
    """The peer's reading: its atoms' elements, and how many atoms it names no element for."""
    elements = collections.Counter()
    unnamed = 0
    for symbol in symbols:
        element = element_of(symbol)
        if element is None:
            unnamed += 1
        else:
            elements[element] += 1
    return {"elements": dict(elements), "unnamed": unnamed}


# ---- the PyMOL peer, run in an interpreter that has PyMOL's module


def pymol_peer(paths):
    from pymol import cmd  # noqa: PLC0415 (only the peer's interpreter has it)

    results = {}
    for path in paths:
        cmd.delete("all")
        try:
            cmd.load(path, "m", quiet=1)
            model = cmd.get_model("m", state=1)
        except Exception as error:  # PyMOL raises its own errors for a file it refuses
            results[path] = {"error": str(error).strip() or type(error).__name__}
            continue
        if not model.atom:
            results[path] = {"error": "no atoms loaded"}
            continue
        residue_of_place = {}
        conformers = set()
        symbols = []
        for atom in model.atom:
            if atom.alt:
                place = (atom.segi, atom.chain, atom.resi)
                first = residue_of_place.setdefault(place, atom.resn)
                if first != atom.resn:
                    continue
                key = (place, atom.resn, atom.name)
                if key in conformers:
                    continue
                conformers.add(key)
            symbols.append(atom.symbol)
        results[path] = reading(symbols)
    return results


def pymol_interpreter():
    for interpreter in (sys.executable, "/usr/bin/python3"):
        if not interpreter or not os.path.exists(interpreter):
            continue
        probe = subprocess.run([interpreter, "-c", "from pymol import cmd"],
                               capture_output=True, check=False)
        if probe.returncode == 0:
            return interpreter
    return None


def read_with_pymol(interpreter, paths):
    done = subprocess.run([interpreter, __file__, "--pymol-peer"], input=json.dumps(paths),
                          capture_output=True, text=True, check=False, timeout=600)
    if done.returncode != 0:
        raise RuntimeError("the PyMOL peer failed: " + done.stderr[-2000:])
    return json.loads(done.stdout.splitlines()[-1])


# ---- the obabel peer


def read_with_obabel(path, suffix):
    done = subprocess.run(["obabel", "-i" + suffix, path, "-oxyz", "-l", "1"],
                          capture_output=True, text=True, check=False, timeout=300)
    lines = done.stdout.splitlines()
    if done.returncode != 0 or len(lines) < 2 or not lines[0].strip().isdigit():
        why = [line for line in done.stderr.splitlines() if line.strip()]
        return {"error": why[-1].strip() if why else "no molecule"}
    count = int(lines[0])
    if count == 0:
        return {"error": "no atoms"}
    return reading(line.split()[0] for line in lines[2:2 + count])


# ---- the importer


def read_with_importer(importer, path, work):
    done = subprocess.run([importer, path, "F"], cwd=work, capture_output=True, text=True,
                          check=False, timeout=300)
    if done.returncode != 0:
        return {"error": done.stderr.strip() or "status %d" % done.returncode,
                "status": done.returncode}
    header = {}
    with open(os.path.join(work, "F.dat"), encoding="latin-1", newline="") as dat:
        for line in dat:
            if line.startswith("atomlocation("):
                break
            key, _, value = line.rstrip("\r\n").partition(": ")
            header[key] = value
    atoms = re.fullmatch(r"(\d+) read, (\d+) kept, (\d+) left out(?: \((.*)\))?",
                         header["atoms"])
    virtual = re.search(r"(\d+) virtual sites? ", atoms.group(4) or "")
    elements = {}
    for part in header["elements in the order of the include file's slots"].split(", "):
        symbol, count = part.split()
        elements[symbol] = int(count)
    return {"elements": elements, "unnamed": int(virtual.group(1)) if virtual else 0}


def describe(result):
    if "error" in result:
        return "refused: " + result["error"]
    elements = ", ".join("%s %d" % item for item in sorted(result["elements"].items()))
    return "%d atoms (%s), %d without element" % (sum(result["elements"].values()), elements,
                                                  result["unnamed"])


def structure_files(packages):
    files = []
    missing = []
    for package in packages:
        listed = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True,
                                check=False)
        if listed.returncode != 0:
            missing.append(package)
            continue
        for path in listed.stdout.splitlines():
            name = path.lower()
            if name.endswith(".gz"):
                name = name[:-3]
            if name.rpartition(".")[2] in SUFFIXES and os.path.isfile(path):
                files.append(path)
    return sorted(set(files)), missing


def read_list(path):
    with open(path, encoding="utf-8") as text:
        return [line.split("#", 1)[0].strip() for line in text
                if line.split("#", 1)[0].strip()]


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--pymol-peer":
        print(json.dumps(pymol_peer(json.loads(sys.stdin.read()))))
        return 0
    importer, package_list, exception_list = sys.argv[1:4]
    packages = " ".join(read_list(package_list)).split()
    exceptions = {}
    for line in read_list(exception_list):
        path, kind, reason = (part.strip() for part in line.split(":", 2))
        exceptions[path] = (kind, reason)

    if shutil.which("dpkg") is None:
        print("skipped: no dpkg to list the packages' files")
        return SKIP
    files, missing = structure_files(packages)
    interpreter = pymol_interpreter()
    if missing or interpreter is None or shutil.which("obabel") is None:
        print("skipped: not installed: " + ", ".join(
            missing + ([] if interpreter else ["PyMOL's Python module (python3-pymol)"]) +
            ([] if shutil.which("obabel") else ["obabel (openbabel)"])))
        return SKIP

    with tempfile.TemporaryDirectory() as scratch:
        # The peers read the uncompressed bytes; the importer reads the file itself.
        plain = {}
        for index, path in enumerate(files):
            if path.endswith(".gz"):
                target = os.path.join(scratch, "%d-%s" % (index, os.path.basename(path)[:-3]))
                with gzip.open(path, "rb") as source, open(target, "wb") as out:
                    shutil.copyfileobj(source, out)
                plain[path] = target
            else:
                plain[path] = path

        def suffix_of(path):
            return plain[path].rpartition(".")[2].lower()

        def ours(indexed):
            index, path = indexed
            work = os.path.join(scratch, "import-%d" % index)
            os.mkdir(work)
            return read_with_importer(importer, path, work)

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            imported = dict(zip(files, pool.map(ours, enumerate(files))))
            babel_files = [path for path in files if suffix_of(path) not in PYMOL_SUFFIXES]
            babel = dict(zip(babel_files, pool.map(
                lambda path: read_with_obabel(plain[path], suffix_of(path)), babel_files)))
        pymol_files = [path for path in files if suffix_of(path) in PYMOL_SUFFIXES]
        pymol = read_with_pymol(interpreter, [plain[path] for path in pymol_files])
        peer = dict(babel)
        peer.update({path: pymol[plain[path]] for path in pymol_files})

    failures = []
    tally = collections.Counter()
    for path in files:
        mine, theirs = imported[path], peer[path]
        peer_name = "PyMOL" if path in pymol_files else "obabel"
        kind, reason = exceptions.get(path, (None, None))
        got_in = "error" not in mine
        same = got_in and "error" not in theirs and mine == theirs
        tally["got in"] += got_in
        tally["match the peer"] += same
        if kind == "refused":
            if got_in or "error" not in theirs:
                failures.append("%s: listed as refused by both (%s), but sphergen-import %s "
                                "and %s %s" % (path, reason, describe(mine), peer_name,
                                               describe(theirs)))
            else:
                tally["refused by both"] += 1
                print("refused by both: %s: %s" % (path, reason))
        elif kind == "differs":
            if same:
                failures.append("%s: listed as differing (%s), but sphergen-import %s "
                                "and %s %s" % (path, reason, describe(mine), peer_name,
                                               describe(theirs)))
            else:
                tally["differ as listed"] += 1
                tally["refused, the peer not"] += not got_in
                print("differs as listed: %s: %s\n  sphergen-import %s\n  %s %s" %
                      (path, reason, describe(mine), peer_name, describe(theirs)))
        elif not same:
            failures.append("%s:\n  sphergen-import %s\n  %s %s" %
                            (path, describe(mine), peer_name, describe(theirs)))
    print("%d files: %d got in, %d match the peer, %d refused by both, %d differ as listed "
          "(%d of them refused by the importer alone)" %
          (len(files), tally["got in"], tally["match the peer"], tally["refused by both"],
           tally["differ as listed"], tally["refused, the peer not"]))
    for path in sorted(set(exceptions) - set(files)):
        print("an exception for a file no package ships now: " + path)
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures or not files else 0


if __name__ == "__main__":
    sys.exit(main())
