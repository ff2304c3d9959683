#!/usr/bin/env python3
"""Peak memory and time of the name lookup in a large directory.

A data file is looked up entry by entry, whatever the case of its name, in every directory
on its path. This puts examples/CAFFEINE.dat, spelt in lower case (so that no entry is
spelt as typed and the whole directory is read), into directories of several sizes, and
runs `sphergen caffeine` there: the peak resident set size (/usr/bin/time -v) and the
wall time, the best of several runs of each binary given.

    cmake --workflow --preset bench
    bench/lookup_memory.py build-bench/sphergen [OLDER_BINARY ...] [--sizes 30000,300000]

The directories (empty files named like unrelated-file-000001.txt) go to
build-bench/bench-data/lookup-N and are reused by later runs.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CAFFEINE = ROOT / "examples" / "CAFFEINE.dat"


def directory_of(size, data_root):
    """A directory of `size` entries: size - 1 unrelated files and caffeine.dat."""
    path = data_root / f"lookup-{size}"
    marker = path / ".complete"
    if not marker.exists():
        shutil.rmtree(path, ignore_errors=True)
        path.mkdir(parents=True)
        for i in range(1, size):
            os.close(os.open(path / f"unrelated-file-{i:06d}.txt", os.O_CREAT | os.O_WRONLY, 0o644))
        shutil.copyfile(CAFFEINE, path / "caffeine.dat")
        marker.touch()  # a hidden entry more; the lookup reads it like any other
    for leftover in ("CAFFEINE.inc", "caffeine.inc"):
        (path / leftover).unlink(missing_ok=True)
    return path


def measure(binary, directory, runs):
    """Best peak RSS (KiB) and best wall time (s) of `runs` conversions."""
    peaks, times = [], []
    for _ in range(runs):
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-v", str(binary), "caffeine"], cwd=directory,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        times.append(time.perf_counter() - start)
        if result.returncode != 0:
            raise SystemExit(f"{binary} exited with {result.returncode}:\n{result.stderr}")
        found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
        if not found:
            raise SystemExit("no maximum resident set size in the output of /usr/bin/time -v")
        peaks.append(int(found.group(1)))
    (directory / "CAFFEINE.inc").unlink(missing_ok=True)
    return min(peaks), min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binaries", nargs="+", type=Path)
    parser.add_argument("--sizes", default="1000,30000,100000,300000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--data", type=Path, help="where the directories go "
                        "(default: bench-data beside the first binary)")
    args = parser.parse_args()
    if not Path("/usr/bin/time").exists():
        sys.exit("/usr/bin/time is missing: apt-get install time")
    data_root = args.data or args.binaries[0].resolve().parent / "bench-data"
    print("| entries | " + " | ".join(f"{b} peak RSS | {b} time" for b in args.binaries) + " |")
    print("|---:|" + "---:|---:|" * len(args.binaries))
    for size in (int(s) for s in args.sizes.split(",")):
        directory = directory_of(size, data_root)
        cells = []
        for binary in args.binaries:
            peak, seconds = measure(binary.resolve(), directory, args.runs)
            cells += [f"{peak / 1024:.2f} MiB", f"{seconds * 1000:.1f} ms"]
        print(f"| {size:,} | " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
