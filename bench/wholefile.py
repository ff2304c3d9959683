#!/usr/bin/env python3
"""Whole-file benchmark of the converter: time, I/O bounds, peak memory, Open Babel.

Run through bench/run.sh, which documents the options. For each size (atom lines) it

  1. makes NAME.dat by repeating the atom lines of examples/PROTEIN.dat (make_atoms.py),
     once, into the data directory; a file already there is reused;
  2. times the converter, both into a new include file (removed before each run) and into
     an existing one (left by the run before), and beside it, alternating, two bounds that
     move the same bytes without converting them:
       - the large-request bound: `cat` of the data file to /dev/null plus `dd bs=1M` of a
         file of the include file's size (iflag=count_bytes);
       - the 512-byte bound: `dd bs=512` reading the data file plus `dd bs=512` writing a
         file of the include file's size, the requests the converter made before it moved
         to 64 KiB ones;
     each bound's file is new or existing as the converter's is. Every command starts after
     a `sync`, so that no writeback of the command before it falls into its time; real, user
     and system time come from the operating system's account of the child (wait4); the
     figures are medians of several runs;
  3. measures the converter's peak resident memory with /usr/bin/time, one further run
     (wait4's figure would count the forking interpreter's own memory);

and times Open Babel's POV-Ray output (obabel -opov) for the structure that PROTEIN.dat
was made from, where obabel and that structure are at hand. The table goes to standard
output and into BENCHMARKS.md, between its two table markers.
"""

import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
import make_atoms  # noqa: E402

PROTEIN = ROOT / "examples" / "PROTEIN.dat"
PROTEIN_ATOMS = 22194
SMALL_BLOCK = 512
TABLE_START = "<!-- whole-file table: start (written by bench/run.sh) -->"
TABLE_END = "<!-- whole-file table: end -->"
# Sizes in atom lines, with the name of their data file (at most eight characters, no ".").
SIZES = {4: ("ATOMS4", 10**4), 6: ("ATOMS6", 10**6), 7: ("ATOMS7", 10**7)}
# The files that the bounds write, beside the converter's include file.
LARGE_OUT = "BOUNDL.inc"
SMALL_OUT = "BOUND5.inc"
WAYS = ("new", "existing")


def timed(argv, cwd, quiet=False):
    """Real, user and system seconds of one command, started after a sync."""
    subprocess.run(["sync"], check=True)
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL if quiet else None)
    _, status, usage = os.wait4(child.pid, 0)
    real = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise SystemExit(f"{' '.join(argv)} failed with status {code}")
    return real, usage.ru_utime, usage.ru_stime


def timed_all(commands, cwd):
    """The summed real, user and system seconds of commands run one after the other."""
    total = (0.0, 0.0, 0.0)
    for command in commands:
        total = tuple(a + b for a, b in zip(total, timed(command, cwd)))
    return total


def peak_kib(command, cwd):
    """The maximum resident set size of a command, in KiB, from /usr/bin/time."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], cwd=cwd, check=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(result.stderr.strip().splitlines()[-1])


def include_of(directory, name):
    """The include file that the converter wrote for NAME, whatever the case of its name."""
    for entry in directory.iterdir():
        if entry.name.upper() == name + ".INC":
            return entry
    return None


def large_bound(data, include_size):
    return [["cat", data],
            ["dd", "if=/dev/zero", f"of={LARGE_OUT}", "bs=1M", f"count={include_size}",
             "iflag=count_bytes", "status=none"]]


def small_bound(data, include_size):
    blocks = -(-include_size // SMALL_BLOCK)
    return [["dd", f"if={data}", "of=/dev/null", f"bs={SMALL_BLOCK}", "status=none"],
            ["dd", "if=/dev/zero", f"of={SMALL_OUT}", f"bs={SMALL_BLOCK}", f"count={blocks}",
             "status=none"]]


def medians(runs):
    return tuple(statistics.median(run[i] for run in runs) for i in range(3))


def remove(path):
    if path is not None:
        path.unlink(missing_ok=True)


def measure_size(sphergen, data_dir, exponent, runs):
    name, atoms = SIZES[exponent]
    data = data_dir / f"{name}.dat"
    if not data.exists() or data.stat().st_mtime < max(PROTEIN.stat().st_mtime,
                                                       (HERE / "make_atoms.py").stat().st_mtime):
        print(f"making {data} ({atoms} atom lines)", file=sys.stderr, flush=True)
        partial = data.with_suffix(".part")
        make_atoms.make(PROTEIN, atoms, partial)
        partial.rename(data)
    convert = [str(sphergen), name]
    # One untimed run: the data file into the page cache, and the include file's size.
    remove(include_of(data_dir, name))
    timed(convert, data_dir)
    include_size = include_of(data_dir, name).stat().st_size
    bounds = {"large": large_bound(data.name, include_size),
              "small": small_bound(data.name, include_size)}
    outputs = {"large": data_dir / LARGE_OUT, "small": data_dir / SMALL_OUT}
    row = {"atoms": atoms, "data_bytes": data.stat().st_size, "include_bytes": include_size,
           "runs": runs}
    for way in WAYS:
        times = {"sphergen": [], "large": [], "small": []}
        for _ in range(runs):
            if way == "new":
                remove(include_of(data_dir, name))
            times["sphergen"].append(timed(convert, data_dir))
            for bound, commands in bounds.items():
                if way == "new":
                    remove(outputs[bound])
                times[bound].append(timed_all(commands, data_dir))
        if include_of(data_dir, name).stat().st_size != include_size:
            raise SystemExit(f"the include file of {name} changed its size")
        row[way] = {key: medians(value) for key, value in times.items()}
    row["peak_kib"] = peak_kib(convert, data_dir)
    remove(include_of(data_dir, name))
    for output in outputs.values():
        remove(output)
    return row


def find_structure(given):
    """4JSV.pdb: the path given, or extracted from Debian's python3-pdbfixer package."""
    if given:
        return Path(given), None
    if not shutil.which("apt-get") or not shutil.which("dpkg-deb"):
        return None, None
    scratch = Path(tempfile.mkdtemp(prefix="sphergen-pdb-"))
    fetched = subprocess.run(["apt-get", "download", "python3-pdbfixer"], cwd=scratch,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    packages = list(scratch.glob("python3-pdbfixer_*.deb"))
    if fetched.returncode != 0 or not packages:
        return None, scratch
    subprocess.run(["dpkg-deb", "-x", str(packages[0]), str(scratch / "root")], check=True)
    found = list((scratch / "root").rglob("4JSV.pdb"))
    return (found[0] if found else None), scratch


def measure_open_babel(sphergen, pdb_path, runs):
    """Atoms per second of obabel -opov (with and without bond perception) and ours."""
    obabel = shutil.which("obabel")
    if not obabel:
        return {"missing": "obabel is not installed (apt-get install openbabel)"}
    structure, scratch = find_structure(pdb_path)
    try:
        if structure is None or not structure.exists():
            return {"missing": "4JSV.pdb could not be had (python3-pdbfixer not downloadable)"}
        atoms = sum(1 for line in structure.read_bytes().splitlines()
                    if line.startswith((b"ATOM  ", b"HETATM")))
        work = Path(tempfile.mkdtemp(prefix="sphergen-ob-"))
        shutil.copy(PROTEIN, work / "PROTEIN.dat")
        result = {"atoms": atoms, "version": subprocess.run(
            [obabel, "-V"], capture_output=True, text=True).stdout.strip()}
        variants = {"obabel -opov -ab": [obabel, str(structure), "-opov", "-O", "out.pov", "-ab"],
                    "obabel -opov": [obabel, str(structure), "-opov", "-O", "out.pov"]}
        ours = [str(sphergen), "PROTEIN"]
        # The default mode (bond perception) takes seconds: one run. Then `-ab` and sphergen
        # alternate, three of ours to each of its, so that both meet the same machine state
        # (Open Babel's speed here moves by a factor of two with the load).
        result["obabel -opov"] = timed(variants["obabel -opov"], work, quiet=True)
        timed(ours, work)
        babel_times, our_times = [], []
        for _ in range(max(runs, 5)):
            babel_times.append(timed(variants["obabel -opov -ab"], work, quiet=True))
            our_times.extend(timed(ours, work) for _ in range(3))
        result["obabel -opov -ab"] = medians(babel_times)
        result["sphergen"] = medians(our_times)
        result["runs"] = (len(babel_times), len(our_times))
        shutil.rmtree(work)
        return result
    finally:
        if scratch is not None:
            shutil.rmtree(scratch, ignore_errors=True)


def first_line(path, key):
    try:
        for line in Path(path).read_text().splitlines():
            if line.startswith(key):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def machine(sphergen_build):
    cache = Path(sphergen_build) / "CMakeCache.txt"
    compiler, build_type = "unknown", "unknown"
    if cache.exists():
        text = cache.read_text()
        if found := re.search(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", text, re.M):
            compiler = found.group(1)
        if found := re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", text, re.M):
            build_type = found.group(1)
    if compiler != "unknown":
        version = subprocess.run([compiler, "--version"], capture_output=True, text=True)
        compiler = version.stdout.splitlines()[0] if version.returncode == 0 else compiler
    memory_kib = int(first_line("/proc/meminfo", "MemTotal").split()[0])
    return {
        "CPU": first_line("/proc/cpuinfo", "model name"),
        "cores": str(os.cpu_count()),
        "memory": f"{memory_kib / 1024 / 1024:.1f} GiB",
        "kernel": f"{platform.system()} {platform.release()}",
        "compiler": f"{compiler} ({build_type} build)",
    }


def seconds(value):
    return f"{value * 1000:.1f} ms" if value < 10 else f"{value:.2f} s"


def split(times):
    """Real time, with user and system time after it."""
    real, user, system = times
    return f"{seconds(real)} ({user * 1000:.0f} + {system * 1000:.0f})"


def table(sizes, babel, facts):
    lines = ["Machine: " + "; ".join(f"{key} {value}" for key, value in facts.items()) + ".", ""]
    lines += ["| atom lines | data file | include file | include file is | sphergen "
              "| large-request bound | sphergen / large | 512-byte bound | sphergen / 512 "
              "| atoms/s | peak RSS |",
              "|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|"]
    for row in sizes:
        for way in WAYS:
            ours, large, small = (row[way][key] for key in ("sphergen", "large", "small"))
            lines.append(
                f"| {row['atoms']:,} | {row['data_bytes'] / 1e6:.1f} MB "
                f"| {row['include_bytes'] / 1e6:.1f} MB | {way} | {split(ours)} "
                f"| {split(large)} | {ours[0] / large[0]:.2f} "
                f"| {split(small)} | {ours[0] / small[0]:.2f} "
                f"| {row['atoms'] / ours[0]:,.0f} | {row['peak_kib'] / 1024:.2f} MiB |")
    runs = ", ".join(f"{row['runs']} at {row['atoms']:,}" for row in sizes)
    lines += ["", "Times are real time with user + system time in milliseconds after it. "
              f"Medians of runs ({runs}) for each way, converter and bounds alternating, each "
              "command after a `sync`. The large-request bound is `cat` of the data file to "
              "/dev/null plus `dd bs=1M iflag=count_bytes` of a file of the include file's "
              "size; the 512-byte bound is the same bytes by `dd bs=512`. The include file is "
              "new (removed before each run) or existing (left by the run before); the "
              "bounds' files likewise. Peak RSS from `/usr/bin/time`, one further run."]
    lines.append("")
    if "missing" in babel:
        lines.append(f"Open Babel: not measured: {babel['missing']}.")
    else:
        ours = babel["atoms"] / babel["sphergen"][0]
        lines += [f"Open Babel ({babel['version']}) on 4JSV.pdb, {babel['atoms']:,} atoms, "
                  "against sphergen on PROTEIN.dat made from it:", "",
                  "| program | time | atoms/s | sphergen is faster by |", "|---|---:|---:|---:|"]
        for label in ("obabel -opov", "obabel -opov -ab"):
            rate = babel["atoms"] / babel[label][0]
            lines.append(f"| `{label}` | {split(babel[label])} | {rate:,.0f} "
                         f"| {ours / rate:.1f}x |")
        lines.append(f"| `sphergen PROTEIN` | {split(babel['sphergen'])} | {ours:,.0f} | |")
        babel_runs, our_runs = babel["runs"]
        lines += ["", f"`obabel -opov` one run; `obabel -opov -ab` and sphergen alternating, "
                  f"medians of {babel_runs} and {our_runs} runs, each after a `sync`; the "
                  "include file existing."]
    return "\n".join(lines) + "\n"


def write_report(report, text):
    block = f"{TABLE_START}\n{text}{TABLE_END}"
    if report.exists():
        old = report.read_text()
        if TABLE_START in old and TABLE_END in old:
            before, rest = old.split(TABLE_START, 1)
            after = rest.split(TABLE_END, 1)[1]
            report.write_text(before + block + after)
            return
        report.write_text(old.rstrip("\n") + "\n\n" + block + "\n")
        return
    report.write_text("# Benchmarks\n\n" + block + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="build directory holding sphergen")
    parser.add_argument("--data", help="directory for the data files (default BUILD/bench-data)")
    parser.add_argument("--sizes", default="4,6,7", help="powers of ten of atom lines")
    parser.add_argument("--runs", type=int, default=5, help="timed runs per size (3 at 10^7)")
    parser.add_argument("--pdb", help="4JSV.pdb, instead of fetching python3-pdbfixer")
    parser.add_argument("--report", default=str(ROOT / "BENCHMARKS.md"))
    parser.add_argument("--no-report", action="store_true", help="print the table only")
    args = parser.parse_args()

    build = Path(args.build).resolve()
    sphergen = build / "sphergen"
    if not sphergen.exists():
        raise SystemExit(f"{sphergen} is missing: build it first")
    data_dir = Path(args.data).resolve() if args.data else build / "bench-data"
    # The converter refuses a name that holds a ".", so the data files are reached from
    # their own directory by name.
    data_dir.mkdir(parents=True, exist_ok=True)
    sizes = []
    for exponent in (int(text) for text in args.sizes.split(",")):
        runs = min(args.runs, 3) if exponent >= 7 else args.runs
        row = measure_size(sphergen, data_dir, exponent, runs)
        for way in WAYS:
            print(f"10^{exponent}, {way} include file: sphergen {split(row[way]['sphergen'])}, "
                  f"large-request bound {split(row[way]['large'])}, 512-byte bound "
                  f"{split(row[way]['small'])}", file=sys.stderr, flush=True)
        print(f"10^{exponent}: peak {row['peak_kib']} KiB", file=sys.stderr, flush=True)
        sizes.append(row)
    babel = measure_open_babel(sphergen, args.pdb, args.runs)
    text = table(sizes, babel, machine(build))
    print(text)
    if not args.no_report:
        write_report(Path(args.report), text)


if __name__ == "__main__":
    main()
