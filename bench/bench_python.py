"""What the Python module adds to the libraries' own time.

    PYTHONPATH=build/python /usr/bin/python3 bench/bench_python.py [build]

The 60-start fit of x002 (four first-order peaks from Tm 417, 457, 484,
512 K, one thread) through tscsim.fit against the same fit through the
library (bench_fitting's BM_X002_SixtyStartFit/1, run here on the same
machine right after); and exact_curve on 10⁵ points. Medians of repeats.
"""
import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np

import tscsim

build = sys.argv[1] if len(sys.argv) > 1 else "build"
here = os.path.dirname(os.path.abspath(__file__))
x002 = tscsim.read_curve(os.path.join(here, "..", "tests", "data", "glow-curves", "glocanin-x002.csv"))


def median_seconds(call, repeats):
    times = []
    for _ in range(repeats):
        begin = time.perf_counter()
        call()
        times.append(time.perf_counter() - begin)
    return statistics.median(times)


def module_fit():
    result = tscsim.fit(x002, tm=[417, 457, 484, 512], starts=60, threads=1)
    assert result.converged


def library_fit_seconds():
    done = subprocess.run(
        [os.path.join(build, "bench", "bench_fitting"), "--benchmark_filter=BM_X002_SixtyStartFit/1$",
         "--benchmark_repetitions=7", "--benchmark_format=json"], capture_output=True, check=True)
    runs = json.loads(done.stdout)["benchmarks"]
    median = [r for r in runs if r.get("aggregate_name") == "median"][0]
    factor = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[median["time_unit"]]
    return median["real_time"] * factor


module_fit()  # warm: the first call imports numpy's pieces
module = median_seconds(module_fit, 7)
library = library_fit_seconds()
print("fit x002, 60 starts, 1 thread: module %.1f ms, library %.1f ms, module/library %.3f"
      % (module * 1e3, library * 1e3, module / library))

T = np.linspace(250.0, 500.0, 100000)
exact = median_seconds(lambda: tscsim.exact_curve(T, 0.8, 1e8, 1e13, 2.0), 21)
print("exact_curve, 1e5 points, first order: %.2f ms" % (exact * 1e3))
exact = median_seconds(lambda: tscsim.exact_curve(T, 0.8, 1e8, 1e13, 2.0, kinetics="general", b=1.5), 21)
print("exact_curve, 1e5 points, general order: %.2f ms" % (exact * 1e3))
