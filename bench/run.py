#!/usr/bin/env python3
"""Times the three builds of matrix and scalar and prints each kernel's cost.

Each build runs with one repetition count, chosen so that the plain build
takes about --seconds, several times, interleaved (baseline, plain, SIMD)
so that load from other processes spreads over all three. The figures are
medians of CPU time (user + system, which other processes on a shared
machine disturb less than wall time); wall-clock medians are shown beside.
A kernel's own time is its build's time minus the baseline build's time.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

VARIANTS = ("base", "plain", "sse")


def run_once(path, reps, size):
    """Returns (cpu seconds, wall seconds) of one run of a program."""
    start = time.perf_counter()
    proc = subprocess.Popen([path, str(reps), str(size)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{path} {reps} {size} failed ({proc.returncode}): {err}")
    expected = f"Rep = {reps} / size = {size}\n"
    if err != expected:
        sys.exit(f"{path}: unexpected output {err!r}, wanted {expected!r}")
    return usage.ru_utime + usage.ru_stime, wall


def calibrate(path, size, seconds):
    """Repetitions for about `seconds` of the given build, at least 1."""
    reps = 1
    while True:
        cpu, _ = run_once(path, reps, size)
        if cpu >= min(0.2, seconds) or reps >= 1 << 30:
            return max(1, round(reps * seconds / max(cpu, 1e-9)))
        reps *= 4 if cpu < 0.02 else 2


def check_build(build):
    """Warns when the benchmark programs were not built optimised."""
    flags = os.path.join(build, "bench", "CMakeFiles", "scalar-plain.dir",
                         "flags.make")
    try:
        with open(flags) as f:
            text = f.read()
    except OSError:
        sys.exit(f"{build} has no benchmark programs configured"
                 " (cmake -S . -B build, then build the bench targets)")
    if not re.search(r"-O[23s]\b", text):
        print(f"warning: {build} is not an optimised build;"
              " figures mean little", file=sys.stderr)
    if "-fsanitize" in text:
        print(f"warning: {build} is built with sanitizers; figures mean"
              " little", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build",
                        help="CMake build folder (default: build)")
    parser.add_argument("--size", type=int, default=2048,
                        help="vector length / matrix order (default: 2048)")
    parser.add_argument("--runs", type=int, default=5,
                        help="runs of each build (default: 5)")
    parser.add_argument("--seconds", type=float, default=1.0,
                        help="target run time of the plain build (default: 1)")
    parser.add_argument("programs", nargs="*", metavar="scalar|matrix",
                        help="programs to time (default: both)")
    opts = parser.parse_args()
    opts.programs = opts.programs or ["scalar", "matrix"]
    for program in opts.programs:
        if program not in ("scalar", "matrix"):
            parser.error(f"unknown program {program!r}: scalar or matrix")
    if opts.runs < 1 or opts.seconds <= 0:
        sys.exit("--runs must be at least 1 and --seconds positive")
    check_build(opts.build)

    print(f"size {opts.size}, {opts.runs} runs per build, medians of CPU time"
          " (wall time in brackets)")
    for program in opts.programs:
        paths = {v: os.path.join(opts.build, "bench", f"{program}-{v}")
                 for v in VARIANTS}
        for path in paths.values():
            if not os.access(path, os.X_OK):
                sys.exit(f"{path} is missing: build the benchmark targets")
        reps = calibrate(paths["plain"], opts.size, opts.seconds)
        cpu = {v: [] for v in VARIANTS}
        wall = {v: [] for v in VARIANTS}
        for _ in range(opts.runs):
            for v in VARIANTS:
                c, w = run_once(paths[v], reps, opts.size)
                cpu[v].append(c)
                wall[v].append(w)
        med = {v: statistics.median(cpu[v]) for v in VARIANTS}
        med_wall = {v: statistics.median(wall[v]) for v in VARIANTS}

        print(f"\n{program}: {reps} repetitions")
        for v in VARIANTS:
            spread = max(cpu[v]) - min(cpu[v])
            print(f"  {program}-{v:<5} {med[v]:9.3f} s  [{med_wall[v]:.3f} s]"
                  f"  spread {spread:.3f} s")
        # Dot products per repetition: one per matrix element, or one.
        dots = opts.size * opts.size if program == "matrix" else 1
        elements = reps * dots * opts.size
        kernel = {v: med[v] - med["base"] for v in ("plain", "sse")}
        for v in ("plain", "sse"):
            per_element = kernel[v] / elements * 1e9 if elements else 0.0
            print(f"  kernel {v:<5} {kernel[v]:9.3f} s"
                  f"  ({per_element:.3f} ns per element)")
        if kernel["sse"] > 0 and kernel["plain"] > 0:
            print(f"  kernel speed-up plain/SIMD: "
                  f"{kernel['plain'] / kernel['sse']:.2f}x"
                  f"  (SIMD kernel takes {kernel['sse'] / kernel['plain']:.1%}"
                  " of the plain kernel's time)")
        else:
            print("  kernel speed-up: not measurable (a kernel time is not "
                  "above the baseline's noise; raise --seconds or --size)")


if __name__ == "__main__":
    main()
