#!/usr/bin/env python3
"""Reference values for the kinetics library's tests, evaluated with mpmath at
40 significant digits, written to reference_tables.inc beside this script.

Run from anywhere:  python3 tests/kinetics/make_reference.py
(Debian python3-mpmath; about 20 minutes on two cores, most of it the Gaussian
cases.)

Every value comes from the physics as written, by routes independent of the
library's: the temperature integral as T·E2(E/kT) − T0·E2(E/kT0) at 40
digits (so cancellation near T0 is harmless); the Gaussian distribution by
mpmath's own quadrature over E; a peak's frequency factor by a numerical
root of the slope of the trap's current at Tm, its trap density from Im, and
the peak form's derivatives by mpmath's numerical differentiation of that
whole chain. The inputs are doubles (written with 17 digits, so the test
reads back exactly the numbers evaluated here); the constants are exactly
q = 1.602e-19 C and k = 1.381e-23 J/K.
"""
import os
import random

import mpmath as mp

mp.mp.dps = 40
q = mp.mpf('1.602e-19')
k = mp.mpf('1.381e-23')
kB = k / q  # eV/K
SQUARE_CM_PER_SQUARE_M = 10**4


def F(E, T0, T):
    """∫[T0,T] exp(−E/kT′) dT′."""
    E, T0, T = mp.mpf(E), mp.mpf(T0), mp.mpf(T)
    return T * mp.expint(2, E / (kB * T)) - T0 * mp.expint(2, E / (kB * T0))


def order_factor(A, b):
    """[1 + (b−1)A]^(−b/(b−1)), by log1p so that b next to 1 keeps its digits."""
    b = mp.mpf(b)
    if b == 1:
        return mp.exp(-A)
    if 1 + (b - 1) * A <= 0:
        return mp.mpf(0)
    return mp.exp(-(b / (b - 1)) * mp.log1p((b - 1) * A))


def rate(nu, beta):
    """ν/β with β in K/min: 1/K."""
    return mp.mpf(nu) / (mp.mpf(beta) / 60)


# --- first and general order ------------------------------------------------

def order_current(E, nu, Nt, b, T0, beta, S, T):
    E, nu, Nt, b, T0, S, T = map(mp.mpf, (E, nu, Nt, b, T0, S, T))
    if T < T0:
        return mp.mpf(0)
    a = rate(nu, beta)
    return q * S * nu * Nt * SQUARE_CM_PER_SQUARE_M * mp.exp(-E / (kB * T)) * order_factor(a * F(E, T0, T), b)


def order_slope(E, a, b, T0, T):
    """d ln I/dT of first or general order at T (a = ν/β)."""
    E, a, b, T0, T = map(mp.mpf, (E, a, b, T0, T))
    return E / (kB * T**2) - b * a * mp.exp(-E / (kB * T)) / (1 + (b - 1) * a * F(E, T0, T))


# --- Gaussian distribution of first-order levels -----------------------------

def levels_phi(E0, s, a, T0, T):
    kT = kB * T
    phi = lambda E: -(E - E0)**2 / (2 * s * s) - E / kT - a * F(E, T0, T)
    dphi = lambda E: -(E - E0) / (s * s) - 1 / kT + a * (mp.e1(E / kT) - mp.e1(E / (kB * T0))) / kB
    return phi, dphi


def levels_points(phi, dphi, E0, s, T):
    """Breakpoints for ∫exp(φ) dE over E > 0: the mode, found on a grid and
    refined by bisecting φ′, then steps of the local width w (and, on the
    slowly falling high side, of max(w, kT)) that double away from it. Past
    the last of them exp(φ) is below e^(−60) of its peak."""
    kT = kB * T
    lo = max(mp.mpf('1e-9'), E0 - 30 * s)
    hi = E0 + 60 * s + 200 * kT
    n = 80
    grid = [lo + (hi - lo) * i / n for i in range(n + 1)]
    values = [phi(E) for E in grid]
    i = max(range(len(grid)), key=lambda j: values[j])
    mode = grid[i]
    if 0 < i < n:  # φ′ falls through 0 between the neighbours: bisect
        a, b = grid[i - 1], grid[i + 1]
        for _ in range(70):
            m = (a + b) / 2
            a, b = (m, b) if dphi(m) > 0 else (a, m)
        mode = (a + b) / 2
    width = 1 / mp.sqrt(-mp.diff(phi, mode, 2))
    top = phi(mode)
    points = {mode}
    for sign, scale in ((1, width), (1, max(width, kT)), (-1, width)):
        for j in range(-1, 12):
            E = mode + sign * scale * 2**j
            if E <= 0:
                points.add(mp.mpf(0))
                break
            points.add(E)
            if phi(E) - top < -60:
                break
    return sorted(points | {mp.mpf(0)}), mode


def levels_integral(E0, s, a, T0, T, weights=(None,)):
    """exp(−φ_mode)·∫ exp(φ)·weight dE for each weight (None: 1), and φ_mode.
    Gauss–Legendre between the breakpoints, at 30 digits."""
    with mp.workdps(30):
        E0, s, a, T0, T = map(mp.mpf, (E0, s, a, T0, T))
        phi, dphi = levels_phi(E0, s, a, T0, T)
        points, mode = levels_points(phi, dphi, E0, s, T)
        top = phi(mode)
        results = []
        for w in weights:
            f = (lambda E: mp.exp(phi(E) - top)) if w is None else (lambda E: mp.exp(phi(E) - top) * w(E))
            results.append(mp.quad(f, points, method='gauss-legendre'))
        return results, top


def gaussian_current(E0, nu, Nt, s, T0, beta, S, T):
    E0, nu, Nt, s, T0, S, T = map(mp.mpf, (E0, nu, Nt, s, T0, S, T))
    if T < T0:
        return mp.mpf(0)
    norm = s * mp.sqrt(2 * mp.pi) * mp.ncdf(E0 / s)
    (U,), top = levels_integral(E0, s, rate(nu, beta), T0, T)
    return q * S * nu * Nt * SQUARE_CM_PER_SQUARE_M * U * mp.exp(top) / norm


def gaussian_slope(E0, a, s, T0, T):
    """d ln I/dT of the distribution at T, by differentiating under the integral."""
    E0, a, s, T0, T = map(mp.mpf, (E0, a, s, T0, T))
    slope = lambda E: E / (kB * T**2) - a * mp.exp(-E / (kB * T))
    (U, UT), _ = levels_integral(E0, s, a, T0, T, (None, slope))
    return UT / U


# --- both forms ----------------------------------------------------------------

def current(kind, E, nu, Nt, b, s, T0, beta, S, T):
    if kind == 'gaussian' and s > 0:
        return gaussian_current(E, nu, Nt, s, T0, beta, S, T)
    return order_current(E, nu, Nt, b if kind == 'general' else 1, T0, beta, S, T)


def slope(kind, E, a, b, s, T0, T):
    if kind == 'gaussian' and s > 0:
        return gaussian_slope(E, a, s, T0, T)
    return order_slope(E, a, b if kind == 'general' else 1, T0, T)


def peak_of(kind, E, nu, Nt, b, s, T0, beta, S):
    """Tm and Im of a trap: the root of the slope of its current."""
    a = rate(nu, beta)
    E = mp.mpf(E)
    x = mp.mpf(2) * mp.lambertw(mp.sqrt(a * E / kB) / 2).real  # first-order start
    Tm = mp.findroot(lambda T: slope(kind, E, a, b, s, T0, T), E / (kB * x))
    return Tm, current(kind, E, nu, Nt, b, s, T0, beta, S, Tm)


# The peak form is heated at this rate over this area; the current it gives
# must not depend on either.
PEAK_BETA = 2
PEAK_S = 1e-6


def peak_rate(kind, Tm, E, b, s, T0):
    """ln(ν/β) of the trap whose curve peaks at Tm, by a root of the slope."""
    Tm, E = mp.mpf(Tm), mp.mpf(E)
    start = mp.log(E / (kB * Tm**2)) + E / (kB * Tm)
    return mp.findroot(lambda la: slope(kind, E, mp.exp(la), b, s, T0, Tm), start)


def peak_current(kind, Im, Tm, E, b, s, T0, T):
    lnA = peak_rate(kind, Tm, E, b, s, T0)
    nu = mp.exp(lnA) * PEAK_BETA / 60
    at = lambda t: current(kind, E, nu, 1, b, s, T0, PEAK_BETA, PEAK_S, t)
    return mp.mpf(Im) * at(T) / at(Tm)


def central_difference(f, v):
    """f′(v) by a central difference with a relative step of 1e-9 at 30
    digits: truncation and rounding both near 1e-18 of the derivative, for a
    fraction of mpmath.diff's work (it doubles the working precision, which
    the Gaussian's quadratures pay for many times over)."""
    v = mp.mpf(v)
    h = abs(v) * mp.mpf('1e-9')
    return (f(v + h) - f(v - h)) / (2 * h)


def peak_gradient(kind, Im, Tm, E, b, s, T0, T):
    """I and ∂I/∂(Im, Tm, E, b, σ), 0 for parameters the kinetics lacks."""
    I = peak_current(kind, Im, Tm, E, b, s, T0, T)
    d = central_difference if kind == 'gaussian' else (lambda f, v: mp.diff(f, mp.mpf(v)))
    dIm = I / Im
    dTm = d(lambda v: peak_current(kind, Im, v, E, b, s, T0, T), Tm)
    dE = d(lambda v: peak_current(kind, Im, Tm, v, b, s, T0, T), E)
    db = d(lambda v: peak_current(kind, Im, Tm, E, v, s, T0, T), b) if kind == 'general' else 0
    ds = d(lambda v: peak_current(kind, Im, Tm, E, b, v, T0, T), s) if kind == 'gaussian' else 0
    return [I, dIm, dTm, dE, db, ds]


# --- the cases -------------------------------------------------------------------

def integral_cases():
    """E/kT from 1 to 300 at T, T − T0 from 1e-6 K to 1e5 K, and T below T0."""
    cases = []
    for gap in (1e-6, 1e-4, 1e-2, 1.0, 30.0, 1e3, 1e5):
        for x in (1.0, 3.0, 10.0, 30.0, 100.0, 300.0):
            for T in (max(300.0, 2 * gap), max(77.0, 1.1 * gap)):
                E = float(x * kB * T)
                cases.append((E, T - gap, T))
    for gap in (1e-6, 1.0, 50.0):
        for x in (1.0, 40.0, 300.0):
            T0 = 300.0
            cases.append((float(x * kB * T0), T0, T0 - gap))
    return cases


def trap_cases(rng):
    """Traps of every kinetics at temperatures across their curves: just above
    T0, on the rising edge, around the peak, far down the tail."""
    cases = []
    orders = [('first', 1.0)] + [('general', b) for b in (0.3, 0.5, 0.9, 1 - 1e-7, 1 + 1e-7, 1.5, 2.0, 3.0)]
    for kind, b in orders:
        for _ in range(16):
            E = rng.uniform(0.1, 2.0)
            nu = 10**rng.uniform(5, 14)
            T0 = rng.uniform(30, 350)
            beta = 10**rng.uniform(-1, 1.5)
            S = 10**rng.uniform(-7, -4)
            Nt = 10**rng.uniform(9, 16)
            T = T0 + 10**rng.uniform(-6, 5)
            cases.append((kind, E, nu, Nt, b, 0.0, T0, beta, S, T))
    for s in (0.002, 0.02, 0.05, 0.1, 0.25):
        for _ in range(6):
            E = rng.uniform(0.3, 1.8)
            nu = 10**rng.uniform(6, 13)
            T0 = rng.uniform(50, 300)
            beta = 10**rng.uniform(-1, 1.5)
            T = T0 + 10**rng.uniform(-6, 3.3)
            cases.append(('gaussian', E, nu, 1e13, 1.0, s, T0, beta, 1e-6, T))
    return cases


def peak_cases(rng):
    """Peaks of every kinetics, the current and its gradient at temperatures
    below Tm, near it (where the closed forms cancel most), and past it."""
    cases = []
    kinds = [('first', 1.0, 0.0)] * 4 + [('general', b, 0.0) for b in (0.4, 0.8, 1.0, 1 + 1e-6, 1.7, 2.0, 2.6)]
    kinds += [('gaussian', 1.0, s) for s in (0.01, 0.05, 0.12)]
    for kind, b, s in kinds:
        E = rng.uniform(0.4, 1.6)
        Tm = rng.uniform(150, 450)
        T0 = Tm - rng.uniform(15, 120)
        Im = 10**rng.uniform(-13, -8)
        count = 3 if kind == 'gaussian' else 5
        offsets = [-rng.uniform(5, 30), -1e-3, 2e-5, rng.uniform(3, 15), rng.uniform(20, 60)][:count]
        for off in offsets:
            cases.append((kind, Im, Tm, E, b, s, T0, Tm + off))
    return cases


def peakof_cases(rng):
    cases = []
    kinds = [('first', 1.0, 0.0)] * 6 + [('general', b, 0.0) for b in (0.3, 0.7, 1 + 1e-8, 1.5, 2.0, 3.0)]
    kinds += [('gaussian', 1.0, s) for s in (0.02, 0.1)]
    for kind, b, s in kinds:
        E = rng.uniform(0.3, 1.8)
        nu = 10**rng.uniform(6, 13)
        T0 = rng.uniform(30, 120)
        beta = 10**rng.uniform(-1, 1.5)
        cases.append((kind, E, nu, 1e13, b, s, T0, beta, 1e-6))
    return cases


def num(v):
    """20 digits; values below the double range as 0 (the test expects no
    more than underflow there)."""
    v = mp.mpf(v)
    if abs(v) < mp.mpf('1e-300'):
        return '0.0'
    return mp.nstr(v, 20, min_fixed=mp.inf, max_fixed=-mp.inf)


def row(inputs, outputs, kind=None):
    fields = ([f'TKinetics::{ {"first": "FirstOrder", "general": "GeneralOrder", "gaussian": "Gaussian"}[kind]}']
              if kind else [])
    fields += [repr(float(v)) for v in inputs] + [num(v) for v in outputs]
    return '    {' + ', '.join(fields) + '},\n'


def main():
    rng = random.Random(20240610)
    out = ['// Generated by make_reference.py; do not edit. Reference values at 40 digits.\n']

    out.append('\n// {E, T0, T, F}\nconst TIntegralCase kIntegralCases[] = {\n')
    for E, T0, T in integral_cases():
        out.append(row((E, T0, T), (F(E, T0, T),)))
    out.append('};\n')

    out.append('\n// {kinetics, E, nu, Nt, b, sigma, T0, beta, S, T, I}\nconst TTrapCase kTrapCases[] = {\n')
    for c in trap_cases(rng):
        kind, rest = c[0], c[1:]
        out.append(row(rest, (current(kind, *rest),), kind))
    out.append('};\n')

    out.append('\n// {kinetics, Im, Tm, E, b, sigma, T0, T, I, dIm, dTm, dE, db, dSigma}\n'
               'const TPeakCase kPeakCases[] = {\n')
    for c in peak_cases(rng):
        kind, rest = c[0], c[1:]
        out.append(row(rest, peak_gradient(kind, *rest), kind))
    out.append('};\n')

    out.append('\n// {kinetics, E, nu, Nt, b, sigma, T0, beta, S, Tm, Im}\nconst TPeakOfCase kPeakOfCases[] = {\n')
    for c in peakof_cases(rng):
        kind, rest = c[0], c[1:]
        out.append(row(rest, peak_of(kind, *rest), kind))
    out.append('};\n')

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'reference_tables.inc')
    with open(path, 'w', encoding='utf-8') as f:
        f.writelines(out)
    print('wrote', path)


if __name__ == '__main__':
    main()
