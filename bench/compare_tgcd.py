#!/usr/bin/python3
"""The fit command against the reference tool of the field, tgcd (R, CRAN),
on the public four- and nine-peak curves, the same number of peaks each.

    /usr/bin/python3 bench/compare_tgcd.py build/cli/tscsim-fit [RUNS]

tscsim-fit is timed as a whole process (start-up, reading, start values, fit,
table), tgcd as its call tgcd::tgcd(...) inside R (R's own start-up left
out, which favours tgcd) and as the whole Rscript process. tgcd starts from
tscsim-fit's own result (held inside tgcd's bounds), with its default 60
trials: its easiest start. Medians of RUNS runs (default 5), run in turn.

Skips (status 0, a line saying why) where Rscript or the tgcd package is
missing: R_LIBS may name the folder tgcd is installed in.
"""
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CURVES = os.path.join(HERE, "..", "tests", "data", "glow-curves")

# curve, tscsim-fit's options, tgcd's model, tgcd's columns
CASES = [
    ("glocanin-x002.csv", [], "f1", 3),
    ("glocanin-x009.csv", ["--model", "general", "--peaks", "9"], "g1", 4),
]

R_SCRIPT = r"""
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(tgcd))
d <- as.matrix(read.csv(args[1]))
ini <- as.matrix(read.csv(args[2], header = FALSE))
runs <- as.integer(args[4])
for (i in seq(runs)) {
  sink(nullfile())
  t <- system.time(r <- tgcd(d, npeak = nrow(ini), model = args[3], inisPAR = ini,
                             edit.inis = FALSE, nstart = 60, plot = FALSE))
  sink()
  cat(sprintf("TGCD %.9g %.6f %.6f\n", r$FOM, t[["user.self"]] + t[["sys.self"]], t[["elapsed"]]))
}
"""


def timed(command):
    """Wall and CPU seconds of one whole process, and its output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, done


def start_rows(result, columns):
    """tscsim-fit's components as tgcd's Im, E, Tm[, b] rows, inside tgcd's
    bounds (E 0.3-4 eV, b 1-2)."""
    rows = []
    for c in result["components"]:
        row = [c["Im"], min(max(c["E"], 0.31), 3.99), c["Tm"]]
        if columns == 4:
            row.append(min(max(c["b"] if c["b"] is not None else 1.5, 1.01), 1.99))
        rows.append(",".join("%.6g" % v for v in row))
    return "\n".join(rows) + "\n"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    fit = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    rscript = shutil.which("Rscript")
    if rscript is None:
        print("skipped: no Rscript (apt-get install r-base-core)")
        return
    probe = subprocess.run([rscript, "-e", "library(tgcd)"], capture_output=True, text=True)
    if probe.returncode != 0:
        print("skipped: R has no tgcd package (R CMD INSTALL it, R_LIBS naming its folder)")
        return
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "tgcd.R")
        with open(script, "w") as out:
            out.write(R_SCRIPT)
        print("%-18s %-10s %12s %10s %10s" % ("curve", "tool", "FOM [%]", "wall [s]", "CPU [s]"))
        for name, options, model, columns in CASES:
            curve = os.path.join(CURVES, name)
            ours, theirs, whole = [], [], []
            result = None
            for _ in range(runs):
                wall, cpu, done = timed([fit, "--json"] + options + [curve])
                if done.returncode not in (0, 3):
                    sys.exit(done.stderr)
                result = json.loads(done.stdout)
                ours.append((wall, cpu))
            rows = os.path.join(folder, "start.csv")
            with open(rows, "w") as out:
                out.write(start_rows(result, columns))
            for _ in range(runs):
                wall, cpu, done = timed([rscript, script, curve, rows, model, "1"])
                if done.returncode != 0:
                    sys.exit(done.stderr)
                line = [l for l in done.stdout.splitlines() if l.startswith("TGCD ")][0].split()
                theirs.append((float(line[1]), float(line[3]), float(line[2])))
                whole.append((wall, cpu))
            fit_wall = statistics.median(w for w, _ in ours)
            fit_cpu = statistics.median(c for _, c in ours)
            call_wall = statistics.median(t[1] for t in theirs)
            call_cpu = statistics.median(t[2] for t in theirs)
            print("%-18s %-10s %12.6g %10.4f %10.4f" % (name, "tscsim-fit", result["fom"], fit_wall, fit_cpu))
            print("%-18s %-10s %12.6g %10.4f %10.4f" % ("", "tgcd call", theirs[0][0], call_wall, call_cpu))
            print("%-18s %-10s %12s %10.4f %10.4f" % ("", "Rscript", "",
                                                     statistics.median(w for w, _ in whole),
                                                     statistics.median(c for _, c in whole)))
            print("%-18s tgcd's call / tscsim-fit: %.1f wall, %.1f CPU" % ("", call_wall / fit_wall,
                                                                         call_cpu / fit_cpu))


if __name__ == "__main__":
    main()
