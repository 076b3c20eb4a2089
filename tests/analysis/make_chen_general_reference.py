#!/usr/bin/env python3
"""Chen's general-order peak-shape energies on exact general-order peaks, for
the table in test_analysis_peakshape.cpp: 30-digit mpmath, the peak and its
half-intensity points of

    ln I(T) = -E/kT - b/(b-1)·ln(1 + (b-1)·(nu/beta)·(T·E2(E/kT) - T0·E2(E/kT0)))

found by bisection, and Chen's constants for the symmetry factor
mu_g = delta/omega (Chen 1969; Chen and McKeever 1997):

    E_tau   = (1.51 + 3.0(mu_g - 0.42))·kTm²/tau   - (1.58 + 4.2(mu_g - 0.42))·2kTm
    E_delta = (0.976 + 7.3(mu_g - 0.42))·kTm²/delta
    E_omega = (2.52 + 10.2(mu_g - 0.42))·kTm²/omega - 2kTm

Prints E_alpha/E - 1 and mu_g for each case. k = 1.381e-23/1.602e-19 eV/K,
the constants every result of the program is computed with; beta in K/min.

    /usr/bin/python3 make_chen_general_reference.py
"""
import mpmath as mp

mp.mp.dps = 30
K = mp.mpf("1.381e-23") / mp.mpf("1.602e-19")

# b, E (eV), nu (1/s), beta (K/min), T0 (K)
CASES = [
    ("1.5", "1.0", "1e12", "60", "250"),
    ("1.5", "0.6", "1e10", "6", "120"),
    ("2", "1.2", "1e13", "60", "250"),
    ("2", "0.5", "1e6", "12", "150"),
]


def bisect(f, lo, hi, steps=140):
    flo = f(lo)
    for _ in range(steps):
        mid = (lo + hi) / 2
        fm = f(mid)
        if (fm > 0) == (flo > 0):
            lo, flo = mid, fm
        else:
            hi = mid
    return (lo + hi) / 2


for b, E, nu, beta, T0 in CASES:
    b, E, nu, T0 = mp.mpf(b), mp.mpf(E), mp.mpf(nu), mp.mpf(T0)
    rate = nu / (mp.mpf(beta) / 60)
    integral = lambda T: T * mp.expint(2, E / (K * T)) - T0 * mp.expint(2, E / (K * T0))
    lnI = lambda T: -E / (K * T) - b / (b - 1) * mp.log(1 + (b - 1) * rate * integral(T))
    slope = lambda T: mp.diff(lnI, T)
    Tm = bisect(slope, T0 + 1, 3 * T0 + 600)
    half = lnI(Tm) - mp.log(2)
    w = K * Tm**2 / E
    T1 = bisect(lambda T: lnI(T) - half, max(Tm - 10 * w, T0 + 1e-9), Tm)
    T2 = bisect(lambda T: lnI(T) - half, Tm, Tm + 20 * w)
    tau, delta, omega = Tm - T1, T2 - Tm, T2 - T1
    mu = delta / omega
    d = mu - mp.mpf("0.42")
    kTm2 = K * Tm**2
    e_tau = (mp.mpf("1.51") + 3 * d) * kTm2 / tau - (mp.mpf("1.58") + mp.mpf("4.2") * d) * 2 * K * Tm
    e_delta = (mp.mpf("0.976") + mp.mpf("7.3") * d) * kTm2 / delta
    e_omega = (mp.mpf("2.52") + mp.mpf("10.2") * d) * kTm2 / omega - 2 * K * Tm
    values = (Tm, e_tau / E - 1, e_delta / E - 1, e_omega / E - 1, mu)
    print("    {%s, %s, %s, %s, %s, %s, %s, %s, %s, %s}," % (
        mp.nstr(b, 3), mp.nstr(E, 3), mp.nstr(nu, 3), beta, mp.nstr(T0, 4),
        *(mp.nstr(x, 10) for x in values)))
