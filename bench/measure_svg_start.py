#!/usr/bin/env python3
"""The start of a flag of the set beside rsvg-convert drawing its SVG 640
wide: the median of RUNS runs of each, pinned to CPU and taken in turn, run
by run, so that whatever else the machine does falls on all of them alike.
Each program given waves it (--flag=NAME, NAME the file's without .svg) with
one frame captured and with none (read, folded and fitted, no frame drawn or
written).
  bench/measure_svg_start.py CPU RUNS FLAG_SET_SVG FLAG_BINARY [OTHER_FLAG_BINARY...]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__.strip())
    cpu, runs, svg, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    name = os.path.basename(svg)[: -len(".svg")].lstrip("_")
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "x.png")
        commands = [["rsvg-convert", "-w", "640", svg, "-o", out]]
        for program in programs:
            for frames in ("1", "0"):
                commands.append([program, "--flag=" + name, "--output=" + out, "--frames=" + frames])
        times = [[] for _ in commands]
        for _ in range(runs):
            for command, taken in zip(commands, times):
                start = time.perf_counter()
                subprocess.run(["taskset", "-c", cpu] + command, stdout=subprocess.DEVNULL, check=True)
                taken.append((time.perf_counter() - start) * 1000)
    peer = statistics.median(times[0])
    print("%-40s %8.2f ms" % ("rsvg-convert -w 640", peer))
    for command, taken in zip(commands[1:], times[1:]):
        median = statistics.median(taken)
        print("%-40s %8.2f ms  %.2f x" % (command[0] + " " + command[-1], median, median / peer))


main()
