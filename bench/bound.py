#!/usr/bin/env python3
"""The converter against the large-request bound, into a new and into an existing include file.

The bound is what the machine takes to move the same bytes in large requests: `cat` of the
data file to /dev/null plus `dd bs=1M` of a file of the include file's size. For each size
and each way (include file new, or there from the run before), the converter and the bound
run alternately, so that both meet the same load; every command starts after a `sync`, so
that no writeback of a run before it falls into its time. Real, user and system time come
from the operating system's account of the child (wait4); the converter's peak resident
memory from one further run under /usr/bin/time (wait4's figure would count the forking
interpreter's own memory).

    cmake --workflow --preset bench && bench/bound.py [--build build-bench] [--sizes 6,7]
        [--runs 5] [--data DIR] [--program PATH]

The data files (made from examples/PROTEIN.dat by make_atoms.py, about 0.5 GB for 10^7
atom lines) are kept in --data and reused.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def timed(argv, cwd, stdout=subprocess.DEVNULL):
    """Real, user and system seconds of one command."""
    subprocess.run(["sync"], check=True)
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    real = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with status {os.waitstatus_to_exitcode(status)}")
    return real, usage.ru_utime, usage.ru_stime


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def peak_kib(argv, cwd):
    """Peak resident memory of one run, in KiB, as /usr/bin/time reports it."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True)
    return int(run.stderr.strip().splitlines()[-1])


def include_of(directory, name):
    for entry in directory.iterdir():
        if entry.name.upper() == name + ".INC":
            return entry
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build-bench"))
    parser.add_argument("--program", help="the converter to time (default: BUILD/sphergen)")
    parser.add_argument("--sizes", default="6,7", help="powers of ten of atom lines")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--data", default=None, help="directory for the data files (default BUILD/bench-data)")
    args = parser.parse_args()
    program = Path(args.program or Path(args.build) / "sphergen").resolve()
    if not program.exists():
        sys.exit(f"no converter at {program}: build it first")
    data_dir = Path(args.data or Path(args.build) / "bench-data")
    data_dir.mkdir(parents=True, exist_ok=True)

    print(f"converter: {program}; medians of {args.runs} runs, alternating with the bound")
    print("| atom lines | include file | way | sphergen real (user, sys) | bound real (user, sys) | ratio | peak RSS |")
    print("|---:|---:|---|---:|---:|---:|---:|")
    for power in (int(p) for p in args.sizes.split(",")):
        lines = 10 ** power
        name = f"B{power}"
        data = data_dir / f"{name}.dat"
        if not data.exists():
            subprocess.run([sys.executable, str(ROOT / "bench/make_atoms.py"), str(ROOT / "examples/PROTEIN.dat"),
                            str(lines), str(data)], check=True)
        work = data_dir / f"work{power}"
        work.mkdir(exist_ok=True)
        (work / f"{name}.dat").unlink(missing_ok=True)
        (work / f"{name}.dat").symlink_to(data)
        for old in list(work.glob("*.inc")) + list(work.glob("*.INC")) + [work / "OUT"]:
            old.unlink(missing_ok=True)
        timed([str(program), name], work)
        size = include_of(work, name).stat().st_size
        converter_cmd = [str(program), name]
        cat_cmd = ["cat", str(data)]
        dd_cmd = ["dd", "if=/dev/zero", f"of={work / 'OUT'}", "bs=1M", f"count={size}", "iflag=count_bytes",
                  "status=none"]
        for way in ("new", "existing"):
            ours, bound = [], []
            for _ in range(args.runs):
                if way == "new":
                    include_of(work, name).unlink()
                ours.append(timed(converter_cmd, work))
                if way == "new":
                    (work / "OUT").unlink(missing_ok=True)
                bound.append(add(timed(cat_cmd, work), timed(dd_cmd, work)))
            if include_of(work, name).stat().st_size != size:
                sys.exit("the include file changed its size")
            peak = peak_kib(converter_cmd, work)

            def med(runs, i):
                return statistics.median(r[i] for r in runs)

            print(f"| {lines:,} | {size / 1e6:.1f} MB | {way} | {med(ours, 0):.3f} s ({med(ours, 1):.3f}, "
                  f"{med(ours, 2):.3f}) | {med(bound, 0):.3f} s ({med(bound, 1):.3f}, {med(bound, 2):.3f}) | "
                  f"{med(ours, 0) / med(bound, 0):.2f} | {peak / 1024:.2f} MiB |", flush=True)
        for old in list(work.glob("*.inc")) + list(work.glob("*.INC")) + [work / "OUT"]:
            old.unlink(missing_ok=True)


if __name__ == "__main__":
    main()
