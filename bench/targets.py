#!/usr/bin/env python3
"""The converter against its targets, paired with a baseline build in the same run.

For each processor set (the first 2, the first 4 and all of the processors that the process
may use, by `taskset -c`), each size (10^6 and 10^7 atom lines, made from examples/PROTEIN.dat
by make_atoms.py) and each way (into a new include file, removed before each run, and into
an existing one, left by the run before), it times, interleaved (every command once, then
again, `--runs` times), each command after a `sync`:

  - this build with its default plan, and with SPHERGEN_THREADS=2 (the writing thread beside
    the converting one) and =1 (one thread);
  - the baseline build (another checkout's build directory, `--baseline`) with its default
    plan and with SPHERGEN_THREADS=1;
  - the large-request bound: `cat` of the data file to /dev/null plus `dd bs=1M` writing a
    file of the include file's size, new or existing as the converter's is.

Every command has a directory of its own (the data file linked into it), so that each
existing include file is its own command's. Wall time is the parent's clock around the
child, processor time the child's user + system time (wait4); the figures are medians. Peak
resident memory comes from one further run under /usr/bin/time. The table goes to standard
output and, with --update, into BENCHMARKS.md between its targets markers.

    bench/targets.py --build build-bench --baseline ../main/build-bench --data DIR [--runs 7]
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

TABLE_START = "<!-- targets table: start (written by bench/run.sh) -->"
TABLE_END = "<!-- targets table: end -->"
SIZES = {6: ("ATOMS6", 10**6), 7: ("ATOMS7", 10**7)}
WALL_TARGET = {6: 2.0, 7: 2.5}
BOUND_OUT = "BOUNDL.inc"
PEAK_TARGET_KIB = 4 * 1024


def processor_sets():
    allowed = sorted(os.sched_getaffinity(0))
    sets = {}
    for count in (2, 4):
        if len(allowed) > count:
            sets[str(count)] = allowed[:count]
    sets[f"{len(allowed)} (all)"] = allowed
    return sets


def commands(build, baseline):
    """(label, program or None for the bound, SPHERGEN_THREADS or None for unset)."""
    chosen = [("this, default", build, None), ("this, 2 threads", build, "2"),
              ("this, 1 thread", build, "1")]
    if baseline is not None:
        chosen += [("baseline, default", baseline, None), ("baseline, 1 thread", baseline, "1")]
    return chosen + [("bound", None, None)]


def include_of(directory, name):
    for entry in directory.iterdir():
        if entry.name.upper() == name + ".INC":
            return entry
    return None


def run(argv, cwd, env):
    subprocess.run(["sync"], check=True)
    start = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"targets.py: {' '.join(map(str, argv))} ended with status {status}")
    return wall, usage.ru_utime + usage.ru_stime


def environment(threads):
    env = dict(os.environ)
    env.pop("SPHERGEN_THREADS", None)
    if threads is not None:
        env["SPHERGEN_THREADS"] = threads
    return env


def time_command(command, cpus, directory, name, include_size, new):
    label, program, threads = command
    pin = ["taskset", "-c", ",".join(map(str, cpus))]
    if program is None:
        if new:
            (directory / BOUND_OUT).unlink(missing_ok=True)
        cat = run(pin + ["cat", f"{name}.dat"], directory, environment(None))
        dd = run(pin + ["dd", "if=/dev/zero", f"of={BOUND_OUT}", "bs=1M",
                        f"count={include_size}", "iflag=count_bytes", "status=none"],
                 directory, environment(None))
        return cat[0] + dd[0], cat[1] + dd[1]
    if new:
        old = include_of(directory, name)
        if old is not None:
            old.unlink()
    return run(pin + [str(program), name.lower()], directory, environment(threads))


def peak_kib(program, threads, directory, name):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", str(program), name.lower()],
                            cwd=directory, env=environment(threads), check=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(result.stderr.strip().splitlines()[-1])


def measure(options):
    build = (options.build / "sphergen").resolve()
    baseline = (options.baseline / "sphergen").resolve() if options.baseline else None
    chosen = commands(build, baseline)
    data_dir = options.data.resolve()
    sets = processor_sets()
    results = {}
    peaks = {}
    for exponent in options.sizes:
        name, atoms = SIZES[exponent]
        data = data_dir / f"{name}.dat"
        if not data.exists():
            make_atoms.make(str(ROOT / "examples" / "PROTEIN.dat"), atoms, str(data))
        directories = []
        for index, _ in enumerate(chosen):
            directory = data_dir / f"command{index}"
            directory.mkdir(exist_ok=True)
            link = directory / data.name
            if not link.exists():
                os.link(data, link)
            directories.append(directory)
        # One run of this build first: the include file's size, for the bound.
        run([str(build), name.lower()], directories[0], environment("1"))
        include_size = include_of(directories[0], name).stat().st_size
        for index, command in enumerate(chosen):
            if command[1] is not None:
                peaks[(exponent, command[0])] = peak_kib(command[1], command[2],
                                                         directories[index], name)
        for new in (True, False):
            for _ in range(options.runs):
                for label, cpus in sets.items():
                    for index, command in enumerate(chosen):
                        results.setdefault((exponent, new, label, command[0]), []).append(
                            time_command(command, cpus, directories[index], name,
                                         include_size, new))
        for directory in directories:
            for entry in directory.iterdir():
                if entry.suffix.lower() == ".inc":
                    entry.unlink()
    return chosen, sets, results, peaks


def median(values, index):
    return statistics.median(v[index] for v in values)


def table(options, chosen, sets, results, peaks):
    has_baseline = any(c[0].startswith("baseline") for c in chosen)
    lines = [
        f"Medians of {options.runs} interleaved runs; wall and processor (user + system) time "
        "in ms; \"÷ bound\" is the wall time over the large-request bound's (target: at most "
        "2.0x at 10^6, 2.5x at 10^7), \"CPU ÷ base 1\" the processor time over the baseline's "
        "one-thread run (target: at most 1.00x), \"wall ÷ base\" the wall time over the "
        "baseline's default.",
        "",
        "| lines | include | CPUs | command | wall | CPU | ÷ bound | CPU ÷ base 1 | wall ÷ base |",
        "|---|---|---|---|---:|---:|---:|---:|---:|",
    ]
    for exponent in options.sizes:
        for new in (True, False):
            for label in sets:
                key = (exponent, new, label)
                bound = median(results[key + ("bound",)], 0)
                base_cpu = base_wall = None
                if has_baseline:
                    base_cpu = median(results[key + ("baseline, 1 thread",)], 1)
                    base_wall = median(results[key + ("baseline, default",)], 0)
                for command in chosen:
                    values = results[key + (command[0],)]
                    wall, cpu = median(values, 0), median(values, 1)
                    over_bound = f"{wall / bound:.2f}x" if command[1] is not None else ""
                    cpu_ratio = (f"{cpu / base_cpu:.2f}x"
                                 if base_cpu and command[1] is not None else "")
                    wall_ratio = (f"{wall / base_wall:.2f}x"
                                  if base_wall and command[1] is not None else "")
                    lines.append(
                        f"| 10^{exponent} | {'new' if new else 'existing'} | {label} | "
                        f"{command[0]} | {wall * 1000:.0f} | {cpu * 1000:.0f} | {over_bound} | "
                        f"{cpu_ratio} | {wall_ratio} |")
    lines += ["", "Peak resident memory (KiB, /usr/bin/time, all processors, target at most "
              f"{PEAK_TARGET_KIB}):", "", "| lines | command | peak |", "|---|---|---:|"]
    for (exponent, label), kib in sorted(peaks.items()):
        lines.append(f"| 10^{exponent} | {label} | {kib} |")
    return "\n".join(lines)


def write_report(report, text):
    content = report.read_text(encoding="utf-8")
    pattern = re.compile(re.escape(TABLE_START) + ".*?" + re.escape(TABLE_END), re.S)
    if not pattern.search(content):
        sys.exit(f"targets.py: no targets markers in {report}")
    replacement = f"{TABLE_START}\n{text}\n{TABLE_END}"
    report.write_text(pattern.sub(lambda _: replacement, content), encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build-bench")
    parser.add_argument("--baseline", type=Path, help="a baseline build directory")
    parser.add_argument("--data", type=Path, required=True)
    parser.add_argument("--sizes", default="6,7", help="powers of ten of atom lines (6, 7)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--update", action="store_true")
    options = parser.parse_args()
    options.sizes = [int(s) for s in options.sizes.split(",") if int(s) in SIZES]
    chosen, sets, results, peaks = measure(options)
    text = table(options, chosen, sets, results, peaks)
    print(text)
    if options.update:
        write_report(ROOT / "BENCHMARKS.md", text)


if __name__ == "__main__":
    main()
