#!/usr/bin/env python3
"""What the writing thread costs and gives: the converter on one data file of 2,000,000 atom
lines (made from examples/PROTEIN.dat by make_atoms.py), pinned with `taskset -c` to the
first 2, the first 4 and all of the processors that the process may use, with
SPHERGEN_THREADS=1 and 2 (the thread beside the converting one) and with it unset (the
default plan). The runs are interleaved (every setting once,
then again), each into a new include file; wall time is the parent's clock around the run,
processor time the child's user + system time (wait4). Medians, and each against
SPHERGEN_THREADS=1 on the same processors.

Run through bench/run.sh (which passes --update on to write the table into BENCHMARKS.md,
between its two threads markers), or alone:

    bench/threads.py --build build-bench --data DIR [--runs 5] [--update]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
import make_atoms  # noqa: E402

TABLE_START = "<!-- threads table: start (written by bench/run.sh) -->"
TABLE_END = "<!-- threads table: end -->"
LINES = 2_000_000
NAME = "THREADS"
SETTINGS = ["1", "2", None]  # None: SPHERGEN_THREADS unset


def processor_sets():
    allowed = sorted(os.sched_getaffinity(0))
    sets = {}
    for count in (2, 4):
        if len(allowed) > count:
            sets[str(count)] = allowed[:count]
    sets[f"{len(allowed)} (all)"] = allowed
    return sets


def run_once(sphergen, data_dir, cpus, threads):
    include = data_dir / f"{NAME}.inc"
    if include.exists():
        include.unlink()
    env = dict(os.environ)
    env.pop("SPHERGEN_THREADS", None)
    if threads is not None:
        env["SPHERGEN_THREADS"] = threads
    argv = ["taskset", "-c", ",".join(map(str, cpus)), str(sphergen), NAME.lower()]
    start = time.monotonic()
    process = subprocess.Popen(argv, cwd=data_dir, env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"threads.py: {' '.join(argv)} ended with status {status}")
    return wall, usage.ru_utime + usage.ru_stime


def table(results, sets, runs):
    lines = [
        f"{LINES:,} atom lines, medians of {runs} interleaved runs; wall and processor "
        "(user + system) time in ms, and each against SPHERGEN_THREADS=1 on the same processors.",
        "",
        "| processors | SPHERGEN_THREADS | wall | CPU | wall ÷ one thread | CPU ÷ one thread |",
        "|---|---|---:|---:|---:|---:|",
    ]
    for label in sets:
        one_wall = statistics.median(w for w, _ in results[(label, "1")])
        one_cpu = statistics.median(c for _, c in results[(label, "1")])
        for threads in SETTINGS:
            key = (label, threads)
            wall = statistics.median(w for w, _ in results[key])
            cpu = statistics.median(c for _, c in results[key])
            name = threads if threads is not None else "unset (default)"
            lines.append(
                f"| {label} | {name} | {wall * 1000:.0f} | {cpu * 1000:.0f} | "
                f"{wall / one_wall:.2f} | {cpu / one_cpu:.2f} |"
            )
    return "\n".join(lines)


def write_report(report, text):
    content = report.read_text(encoding="utf-8")
    pattern = re.compile(re.escape(TABLE_START) + ".*?" + re.escape(TABLE_END), re.S)
    if not pattern.search(content):
        sys.exit(f"threads.py: no threads markers in {report}")
    replacement = f"{TABLE_START}\n{text}\n{TABLE_END}"
    report.write_text(pattern.sub(lambda _: replacement, content), encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build-bench")
    parser.add_argument("--data", type=Path, required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--update", action="store_true")
    options = parser.parse_args()
    sphergen = (options.build / "sphergen").resolve()
    data_dir = options.data.resolve()
    data = data_dir / f"{NAME}.dat"
    if not data.exists():
        make_atoms.make(str(ROOT / "examples" / "PROTEIN.dat"), LINES, str(data))
    sets = processor_sets()
    results = {}
    for _ in range(options.runs):
        for label, cpus in sets.items():
            for threads in SETTINGS:
                results.setdefault((label, threads), []).append(
                    run_once(sphergen, data_dir, cpus, threads)
                )
    (data_dir / f"{NAME}.inc").unlink(missing_ok=True)
    text = table(results, sets, options.runs)
    print(text)
    if options.update:
        write_report(ROOT / "BENCHMARKS.md", text)


if __name__ == "__main__":
    main()
