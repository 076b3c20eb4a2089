#!/usr/bin/python3
"""References for the rate-equation engine, and the check of tscsim-simulate against them.

    /usr/bin/python3 check_simulate.py write [NAME...]
        integrates every model in models/ (or those named) independently of the engine and writes
        reference/NAME.csv
    /usr/bin/python3 check_simulate.py check PROGRAM NAME
        runs PROGRAM (tscsim-simulate) on models/NAME.json and compares its CSV with reference/NAME.csv

The references:

- every model: SciPy's Radau at rtol 1e-12 with the analytic Jacobian, on populations scaled by the model's
  largest density, isothermal stages in time and heating stages in temperature (dy/dT = f/beta; the engine
  integrates in time). LSODA at the same tolerance must agree with it to 1e-9 where a column exceeds 1e-6 of
  its peak, or the script refuses to write;
- models named otor-*.json (one filled trap, one centre holding the same charge, capture far faster than the
  release, so that n_c stays in quasi-equilibrium): the quasi-equilibrium OTOR current
  I = q S d p n^2 / (n + R (N - n)), R = A/B, with n from its exact implicit solution
  (1 - R) ln(n/n0) - R N (1/n - 1/n0) = -(nu/beta) F(T0, T) found by mpmath at 30 digits, F the temperature
  integral by mpmath's quadrature. The engine's TL (times q S d) follows it to within the quasi-equilibrium's
  own error, of the order of p/(A (N - n) + B m).

The check: TL, I_released and I_conduction to 1e-6 relative and every population to 1e-6 relative wherever the
reference exceeds 1e-6 of the column's peak; t and T as in the reference (T exactly).
"""
import csv
import io
import json
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MODELS = os.path.join(HERE, "models")
REFERENCE = os.path.join(HERE, "reference")

# The constants the program computes with (model/PhysicalConstants.h).
Q = 1.602e-19
K_EV = 1.381e-23 / Q

TOLERANCE = 1e-6  # relative, where a column exceeds ABOVE of its peak
ABOVE = 1e-6
ORACLES_AGREE = 1e-9
OTOR_TOLERANCE = 2e-5  # the quasi-equilibrium's own error in the otor-* models, see QuasiEquilibriumError


def ModelNames():
    return sorted(name[:-5] for name in os.listdir(MODELS) if name.endswith(".json"))


def LoadModel(name):
    with open(os.path.join(MODELS, name + ".json"), encoding="utf-8") as f:
        return json.load(f)


def Header(model):
    return (["t", "T", "nc", "TL", "I_released", "I_conduction"]
            + ["n%d" % (i + 1) for i in range(len(model["traps"]))]
            + ["m%d" % (j + 1) for j in range(len(model["centres"]))])


def HeatingTemperatures(start, end, step):
    """The engine's rows of one heating stage: start, start + step, ..., and end itself."""
    slack = 1e-9 * step
    count = 0 if end - start <= slack else math.floor((end - start - slack) / step) + 1
    return [start + k * step for k in range(count)] + [end]


def Integrate(model, method):
    """Every row of the recorded heating stages: (t, T, populations), populations as in the engine's state."""
    import numpy as np
    from scipy.integrate import solve_ivp

    traps, centres = model["traps"], model["centres"]
    I, J = len(traps), len(centres)
    D = I + J + 2
    N = np.array([t["N"] for t in traps], float)
    E = np.array([t["E"] for t in traps], float)
    nu = np.array([t["nu"] for t in traps], float)
    A = np.array([t["A"] for t in traps], float)
    M = np.array([c["M"] for c in centres], float)
    Ah = np.array([c["Ah"] for c in centres], float)
    B = np.array([c["B"] for c in centres], float)
    scale = max([model.get("nc0", 0), model.get("nv0", 0)] + list(N) + list(M)
                + [s["irradiate"]["rate"] * s["irradiate"]["time"] for s in model["stages"] if "irradiate" in s])
    N, M = N / scale, M / scale

    def rates(y, T, G):
        n, m, nc, nv = y[:I], y[I:I + J], y[-2], y[-1]
        p = nu * np.exp(-E / (K_EV * T))
        dn = A * scale * (N - n) * nc - p * n
        recombination = B * scale * m * nc
        holes = Ah * scale * (M - m) * nv
        return np.concatenate([dn, holes - recombination, [G - dn.sum() - recombination.sum(), G - holes.sum()]])

    def jacobian(y, T):
        n, m, nc, nv = y[:I], y[I:I + J], y[-2], y[-1]
        p = nu * np.exp(-E / (K_EV * T))
        a, b, ah = A * scale, B * scale, Ah * scale
        jm = np.zeros((D, D))
        c, v = D - 2, D - 1
        for i in range(I):
            jm[i, i] = -a[i] * nc - p[i]
            jm[i, c] = a[i] * (N[i] - n[i])
            jm[c, i] = a[i] * nc + p[i]
        for j in range(J):
            k = I + j
            jm[k, k] = -ah[j] * nv - b[j] * nc
            jm[k, c] = -b[j] * m[j]
            jm[k, v] = ah[j] * (M[j] - m[j])
            jm[c, k] = -b[j] * nc
            jm[v, k] = ah[j] * nv
        jm[c, c] = -(a * (N - n)).sum() - (b * m).sum()
        jm[v, v] = -(ah * (M - m)).sum()
        return jm

    atol = np.array([1e-22] * (I + J) + [1e-30, 1e-30])
    y = np.array([t.get("n0", 0) for t in traps] + [c.get("m0", 0) for c in centres]
                 + [model.get("nc0", 0), model.get("nv0", 0)], float) / scale
    T, t = model.get("T0"), 0.0
    rows, continues = [], False
    for stage in model["stages"]:
        (kind, p), = stage.items()
        recorded = False
        if kind == "cool":
            T = p["to"]
        elif kind in ("irradiate", "relax"):
            T = p["T"]
            G = p["rate"] / scale if kind == "irradiate" else 0.0
            if p["time"] > 0:
                sol = solve_ivp(lambda tt, yy: rates(yy, T, G), (0, p["time"]), y, method=method,
                                jac=lambda tt, yy: jacobian(yy, T), rtol=1e-12, atol=atol)
                assert sol.success, sol.message
                y = sol.y[:, -1]
            t += p["time"]
        else:
            beta = p["beta"] / 60
            start, end = T, p["to"]
            record = p.get("record", True)
            Ts = HeatingTemperatures(start, end, model.get("step", 1)) if record else [end]
            if record and continues:
                Ts = Ts[1:]
            if end > start:
                sol = solve_ivp(lambda TT, yy: rates(yy, TT, 0) / beta, (start, end), y, method=method,
                                jac=lambda TT, yy: jacobian(yy, TT) / beta, rtol=1e-12, atol=atol,
                                t_eval=Ts, dense_output=False)
                assert sol.success, sol.message
                states = sol.y.T
                y = sol.y[:, -1]
            else:
                states = [y] * len(Ts)
            if record:
                for TT, yy in zip(Ts, states):
                    rows.append((t + (TT - start) / beta, TT, yy * scale))
            t += (end - start) / beta
            T = end
            recorded = record
        continues = recorded
    return rows


def Columns(model, rows):
    """The command's columns from the populations."""
    sample = model["sample"]
    area = sample["area"] * 1e4  # cm²
    traps, centres = model["traps"], model["centres"]
    I = len(traps)
    table = []
    for t, T, y in rows:
        n, m, nc = y[:I], y[I:-2], y[-2]
        released = sum(tr["nu"] * math.exp(-tr["E"] / (K_EV * T)) * n[i] if tr["nu"] else 0.0
                       for i, tr in enumerate(traps))
        tl = sum(c["B"] * m[j] * nc for j, c in enumerate(centres) if c.get("radiative", True))
        table.append([t, T, nc, tl, Q * area * sample["thickness"] * released,
                      Q * sample["mobility"] * sample["field"] * nc * area] + list(n) + list(m))
    return table


def ReadCsv(text):
    lines = list(csv.reader(io.StringIO(text)))
    return lines[0], [[float(x) for x in line] for line in lines[1:]]


def WriteCsv(path, header, table):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(",".join(header) + "\n")
        for row in table:
            f.write(",".join(repr(float(x)) for x in row) + "\n")


def WorstRelative(reference, values, above=ABOVE):
    """The largest |value/reference - 1| where |reference| exceeds `above` of the column's peak, and its row."""
    peak = max(abs(r) for r in reference)
    worst, where = 0.0, None
    for k, (r, v) in enumerate(zip(reference, values)):
        if peak > 0 and abs(r) > above * peak:
            e = abs(v / r - 1)
            if e > worst:
                worst, where = e, k
    return worst, where


def OtorParameters(model):
    (trap,), (centre,) = model["traps"], model["centres"]
    (heat,) = [s["heat"] for s in model["stages"]]
    return trap, centre, heat


def QuasiEquilibriumCurve(model):
    """Rows (t, T, I) of the quasi-equilibrium OTOR current of an otor-* model."""
    import mpmath as mp
    mp.mp.dps = 30
    trap, centre, heat = OtorParameters(model)
    N, n0, E, nu = (mp.mpf(trap[k]) for k in ("N", "n0", "E", "nu"))
    R = mp.mpf(trap["A"]) / mp.mpf(centre["B"])
    beta = mp.mpf(heat["beta"]) / 60
    T0 = mp.mpf(model["T0"])
    k = mp.mpf(1.381e-23) / mp.mpf(1.602e-19)
    sample = model["sample"]
    charge = mp.mpf(1.602e-19) * mp.mpf(sample["area"]) * 10**4 * mp.mpf(sample["thickness"])
    rows = []
    F, previous = mp.mpf(0), T0
    n = n0
    for T in HeatingTemperatures(model["T0"], heat["to"], model.get("step", 1)):
        T = mp.mpf(T)
        F += mp.quad(lambda x: mp.exp(-E / (k * x)), [previous, T])
        previous = T
        target = -(nu / beta) * F
        # In u = ln n (n falls by many decades) the left side rises strictly with u for every n <= N, so
        # the root is bracketed between the previous n and one far enough below it.
        g = lambda u: (1 - R) * (u - mp.log(n0)) - R * N * (mp.exp(-u) - 1 / n0) - target
        high = mp.log(n)
        low = high - 1
        while g(low) > 0:
            low = high - 2 * (high - low)
        n = mp.exp(mp.findroot(g, (low, high), solver="anderson"))
        p = nu * mp.exp(-E / (k * T))
        current = charge * p * n**2 / (n + R * (N - n))
        rows.append([float((T - T0) / beta), float(T), float(current)])
    return rows


def Write(names):
    os.makedirs(REFERENCE, exist_ok=True)
    for name in names or ModelNames():
        model = LoadModel(name)
        if name.startswith("otor-"):
            WriteCsv(os.path.join(REFERENCE, name + ".csv"), ["t", "T", "I_otor"], QuasiEquilibriumCurve(model))
            print(name, "quasi-equilibrium OTOR by mpmath")
            continue
        radau = Columns(model, Integrate(model, "Radau"))
        lsoda = Columns(model, Integrate(model, "LSODA"))
        header = Header(model)
        for c in range(2, len(header)):
            worst, where = WorstRelative([r[c] for r in radau], [r[c] for r in lsoda])
            if worst > ORACLES_AGREE:
                sys.exit("%s: Radau and LSODA differ by %.3g in %s at row %s" % (name, worst, header[c], where))
        WriteCsv(os.path.join(REFERENCE, name + ".csv"), header, radau)
        print(name, len(radau), "rows; Radau and LSODA agree")


def Check(program, name):
    model_path = os.path.join(MODELS, name + ".json")
    run = subprocess.run([program, model_path], capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    if run.returncode != 0 or run.stderr:
        sys.exit("%s: exit %d, %s" % (name, run.returncode, run.stderr.strip()))
    header, table = ReadCsv(run.stdout)
    model = LoadModel(name)
    if header != Header(model):
        sys.exit("%s: header %s" % (name, header))
    with open(os.path.join(REFERENCE, name + ".csv"), encoding="utf-8") as f:
        reference_header, reference = ReadCsv(f.read())
    if len(table) != len(reference):
        sys.exit("%s: %d rows, the reference has %d" % (name, len(table), len(reference)))
    failures = []
    for r, (row, ref) in enumerate(zip(table, reference)):
        if row[1] != ref[1] or abs(row[0] - ref[0]) > 1e-12 * max(1.0, abs(ref[0])):
            failures.append("row %d: t, T = %r, %r; the reference %r, %r" % (r + 1, row[0], row[1], ref[0], ref[1]))
            break
    if name.startswith("otor-"):
        trap, centre, heat = OtorParameters(model)
        sample = model["sample"]
        charge = Q * sample["area"] * 1e4 * sample["thickness"]
        # The engine starts with n_c = 0, out of quasi-equilibrium for the first 1/(A(N - n) + B m) seconds
        # (below a microsecond here): the first row is not compared.
        worst, where = WorstRelative([ref[2] for ref in reference[1:]], [charge * row[3] for row in table[1:]])
        where = None if where is None else where + 1
        print("%s: TL (q S d) against the quasi-equilibrium OTOR current: worst %.3g at T = %g"
              % (name, worst, reference[where][1] if where is not None else float("nan")))
        if worst > OTOR_TOLERANCE:
            failures.append("TL against the quasi-equilibrium OTOR current: %.3g" % worst)
    else:
        for c in range(2, len(header)):
            worst, where = WorstRelative([ref[c] for ref in reference], [row[c] for row in table])
            print("%s: %-12s worst %.3g at T = %s" % (name, header[c], worst,
                                                       reference[where][1] if where is not None else "-"))
            if worst > TOLERANCE:
                failures.append("%s: %.3g at row %d" % (header[c], worst, where + 1))
    if failures:
        sys.exit("%s: %s" % (name, "; ".join(failures)))


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "write":
        Write(sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        Check(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
