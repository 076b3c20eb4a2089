#!/usr/bin/env python3
"""The relative errors of Chen's first-order peak-shape energies on exact
first-order peaks, and the peaks' symmetry factor, for the table in
test_analysis_peakshape.cpp: 30-digit mpmath, the half-intensity points of

    ln I(T) = -E/kT - a·T·E2(E/kT) + const,   a = (E/kTm²)·exp(E/kTm)

found by bisection (k = 1, Tm = 400; the shape depends only on u = E/kTm).

    python3 make_chen_reference.py
"""
import mpmath as mp

mp.mp.dps = 30


def bisect(f, lo, hi, steps=120):
    flo = f(lo)
    for _ in range(steps):
        mid = (lo + hi) / 2
        fm = f(mid)
        if (fm > 0) == (flo > 0):
            lo, flo = mid, fm
        else:
            hi = mid
    return (lo + hi) / 2


for u in [10, 20, 30, 60]:
    Tm = mp.mpf(400)
    E = u * Tm
    a = (E / Tm**2) * mp.exp(E / Tm)
    lnI = lambda T: -E / T - a * T * mp.expint(2, E / T)
    half = lnI(Tm) - mp.log(2)
    w = Tm / u
    T1 = bisect(lambda T: lnI(T) - half, max(Tm - 10 * w, Tm / 20), Tm)
    T2 = bisect(lambda T: lnI(T) - half, Tm, Tm + 20 * w)
    tau, delta, omega = Tm - T1, T2 - Tm, T2 - T1
    e_tau = 1.51 * Tm**2 / tau - 1.58 * 2 * Tm
    e_delta = mp.mpf("0.976") * Tm**2 / delta
    e_omega = mp.mpf("2.52") * Tm**2 / omega - 2 * Tm
    values = (e_tau / E - 1, e_delta / E - 1, e_omega / E - 1, delta / omega)
    print("    {%d, %s, %s, %s, %s}," % (u, *(mp.nstr(x, 8) for x in values)))
