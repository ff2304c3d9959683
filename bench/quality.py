#!/usr/bin/env python3
"""The render qualities of sphergen-scene: time and closeness to a render of many samples.

    bench/quality.py [BUILD_DIR] [--molecule NAME] [--runs N] [--size WxH]

For the bundled molecule (PROTEIN by default: 4JSV, 22,194 atoms) at 640 x 480:

1. `sphergen-scene --render --quality Q` for draft, normal and final, the qualities
   interleaved run by run: wall time and the CPU time of it and its children (wait4), and
   POV-Ray's own trace time (its "Trace Time" statistic) from running the scene's render
   command, the one in its comment, once per run. That run also times POV-Ray's stages by
   the moment each of its console lines arrives (it writes them unbuffered): its start up to
   its options' listing, the parse, the render up to its statistics, and its shutdown after
   them. POV-Ray spends about 0.6 s of every run waiting between its stages whatever the
   quality (its threads pass their messages on ticks of 50 ms), so the trace time is where
   the qualities differ.
2. The PSNR of each quality's picture against a render of many samples: the normal scene with
   the key light's grid at 32 x 32 and every pixel antialiased to depth 4 at threshold 0
   (+A0.0 +AM2 +R4). The pictures are POV-Ray's 8-bit PPMs (+FP) of the same render
   commands; PSNR = 10 log10(255^2 / the mean squared difference of the samples).

Needs povray. Scratch files go to a directory under ${TMPDIR:-/tmp}, removed at the end.
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

QUALITIES = ["draft", "normal", "final"]


def timed(args, cwd):
    """Wall and CPU seconds (user + system of the child and its children) of one run."""
    start = time.monotonic()
    child = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.stderr.read()
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"failed ({child.returncode}): {' '.join(args)}")
    return wall, usage.ru_utime + usage.ru_stime


def render_command(scene_path):
    """POV-Ray's options after the scene's name in the render command of its comment."""
    with open(scene_path, encoding="latin-1") as scene:
        for line in scene:
            match = re.match(r"//   povray \+I\S+ (.*)", line.rstrip("\r\n"))
            if match:
                return match.group(1).split()
    sys.exit(f"{scene_path} names no render command")


# The console lines that open POV-Ray's stages, in their order.
STAGE_MARKS = ["Parser Options", "==== [Rendering", "Render Statistics"]
STAGES = ["start", "parse", "render", "shutdown"]


def traced(options, scene, picture, cwd):
    """POV-Ray's trace time, and the seconds of its stages (STAGES) by its console lines."""
    start = time.monotonic()
    child = subprocess.Popen(["povray", "+I" + scene, "+O" + picture, "+FP"] + options, cwd=cwd,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    text, seen = [], []
    for raw in child.stderr:
        line = raw.decode("latin-1")
        text.append(line)
        if len(seen) < len(STAGE_MARKS) and line.startswith(STAGE_MARKS[len(seen)]):
            seen.append(time.monotonic() - start)
    if child.wait() != 0 or len(seen) != len(STAGE_MARKS):
        missing = STAGE_MARKS[len(seen):]
        sys.exit(f"povray failed ({child.returncode}) on {scene}, or printed none of {missing}:\n"
                 + "".join(text)[-2000:])
    moments = [0.0] + seen + [time.monotonic() - start]
    stages = [later - earlier for earlier, later in zip(moments, moments[1:])]
    trace = float(re.search(r"Trace Time:.*\((\S+) seconds\)", "".join(text)).group(1))
    return trace, stages


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255"
    return data[at + 1:]


def psnr(a, b):
    squares = sum((x - y) ** 2 for x, y in zip(a, b))
    return float("inf") if squares == 0 else 10 * math.log10(255 ** 2 * len(a) / squares)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build"))
    parser.add_argument("--molecule", default="PROTEIN")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size", default="640x480")
    args = parser.parse_args()
    width, height = args.size.split("x")
    build = os.path.abspath(args.build)
    scene_tool = os.path.join(build, "sphergen-scene")
    if shutil.which("povray") is None:
        sys.exit("missing: povray")
    work = tempfile.mkdtemp(prefix="sphergen-quality-")
    try:
        shutil.copy(os.path.join(root, "examples", args.molecule + ".dat"), work)
        subprocess.run([os.path.join(build, "sphergen"), args.molecule], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        options = {}
        for quality in QUALITIES:
            subprocess.run([scene_tool, "--quality", quality, "--width", width, "--height", height,
                            "--output", quality + ".pov", args.molecule], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
            options[quality] = render_command(os.path.join(work, quality + ".pov"))
        times = {quality: [] for quality in QUALITIES}
        stages = {quality: [] for quality in QUALITIES}
        for _ in range(args.runs):
            for quality in QUALITIES:
                wall, cpu = timed([scene_tool, "--render", "--quality", quality, "--width", width,
                                   "--height", height, "--output", quality + ".pov",
                                   args.molecule], work)
                trace, parts = traced(options[quality], quality + ".pov", quality + ".ppm", work)
                times[quality].append((wall, cpu, trace))
                stages[quality].append(parts)

        # The reference: the normal scene with many more samples.
        with open(os.path.join(work, "normal.pov"), encoding="latin-1") as scene:
            text = scene.read()
        grid = "  4, 4 adaptive 0 circular orient }"
        assert grid in text
        with open(os.path.join(work, "many.pov"), "w", encoding="latin-1", newline="") as scene:
            scene.write(text.replace(grid, "  32, 32 adaptive 0 circular orient }"))
        start = time.monotonic()
        subprocess.run(["povray", "+Imany.pov", "+Omany.ppm", "+FP", "+W" + width, "+H" + height,
                        "+A0.0", "+AM2", "+R4", "-D"], cwd=work, check=True, capture_output=True)
        reference_time = time.monotonic() - start
        reference = read_ppm(os.path.join(work, "many.ppm"))

        print(f"{args.molecule} at {width} x {height}, {args.runs} runs, medians (min to max);"
              f" the reference render took {reference_time:.1f} s")
        print("| quality | POV-Ray's options | --render wall | --render CPU | trace time |"
              " PSNR against the reference |")
        print("|---|---|---|---|---|---|")
        for quality in QUALITIES:
            columns = []
            for i, unit in ((0, "s"), (1, "s"), (2, "s")):
                values = [run[i] for run in times[quality]]
                columns.append(f"{statistics.median(values):.3f} {unit} "
                               f"({min(values):.3f} to {max(values):.3f})")
            picture = read_ppm(os.path.join(work, quality + ".ppm"))
            print(f"| {quality} | `{' '.join(options[quality])}` | {' | '.join(columns)} |"
                  f" {psnr(picture, reference):.1f} dB |")
        print()
        print("POV-Ray's stages in the render command's run, medians (min to max):")
        print("| quality | " + " | ".join(STAGES) + " | whole run |")
        print("|---" * (len(STAGES) + 2) + "|")
        for quality in QUALITIES:
            columns = []
            for i in range(len(STAGES) + 1):
                values = [sum(run) if i == len(STAGES) else run[i] for run in stages[quality]]
                columns.append(f"{statistics.median(values):.3f} s "
                               f"({min(values):.3f} to {max(values):.3f})")
            print(f"| {quality} | {' | '.join(columns)} |")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
