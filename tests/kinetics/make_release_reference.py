#!/usr/bin/env python3
"""Reference values for the kinetics beyond first and general order (OTOR,
mixed order) and for every kinetics under a frequency law, evaluated with mpmath at 50 significant digits and written to
release_tables.inc and (the laws) law_tables.inc beside this script.

Run from anywhere:  /usr/bin/python3 tests/kinetics/make_release_reference.py
(Debian python3-mpmath; about a minute.)

The routes are the physics as written, independent of the library's:

- OTOR: the trapped fraction y solves (R/f)(1/y − 1) − (1 − R) ln y = s, here
  by mpmath's Lambert W at 50 digits (its principal branch below R = 1, the
  branch −1 above it, and 1/y = 1 + s/ρ at R = 1), each solution checked
  against the implicit equation by a root finder; the library instead
  polishes its W by Newton's iteration and never uses W next to R = 1.
- Mixed order: y = (1 − α)e^(−(1−α)s)/(1 − α e^(−(1−α)s)), the textbook form,
  checked against mpmath's Taylor-series ODE solver of dy/ds = −y(αy + 1 − α).
- s = (ν/β)·F(T0, T) with F = T·E2(E/kT) − T0·E2(E/kT0) at 50 digits.
- The frequency laws' integral ψ by mpmath's incomplete gamma function
  (power law) or the Arrhenius integral of T − T∞ (VFT), each checked
  against Gauss–Legendre quadrature of the law itself.
- Dipolar relaxation in the dielectric's terms: τ(T) of each law, the
  polarisation of poling, P(T) by Gauss–Legendre quadrature of 1/τ and the
  current S·P/τ.
- A peak's ν by a root of the slope of ln I at Tm, d ln I/dT = E/kT² −
  (ν/β)e^(−E/kT)·g′(y), its Nt from Im, and the peak form's derivatives by
  mpmath's numerical differentiation of that whole chain.

Inputs are doubles written with 17 digits; the constants are exactly
q = 1.602e-19 C and k = 1.381e-23 J/K.
"""
import os
import random

import mpmath as mp

# The constants, the temperature integral and the number format are the
# first reference script's (its values at 40 digits are 1e-40 from these).
from make_reference import F, SQUARE_CM_PER_SQUARE_M, k, kB, num, q, rate

mp.mp.dps = 50

KINDS = {'first': 'FirstOrder', 'general': 'GeneralOrder', 'otor': 'Otor', 'mixed': 'MixedOrder'}


def first_order_nu(E, Tm, beta):
    """ν of the first-order trap that peaks at Tm."""
    x = mp.mpf(E) / (kB * Tm)
    return float(rate(1, beta)**-1 * x / Tm * mp.exp(x))


# --- the release kinetics: y(s), g(y), g′(y) ---------------------------------

def otor_inverse_fraction(s, R, f):
    """z = 1/y with ρ(z − 1) + (1 − R) ln z = s."""
    s, R, f = mp.mpf(s), mp.mpf(R), mp.mpf(f)
    rho, c = R / f, 1 - R
    if s == 0:
        return mp.mpf(1)
    if c == 0:
        z = 1 + s / rho
    else:
        # w = (ρ/c)z solves w·e^w = (ρ/c)·e^((s+ρ)/c).
        arg = (rho / c) * mp.exp((s + rho) / c)
        w = mp.lambertw(arg, 0 if c > 0 else -1)
        z = (c * w / rho).real
    h = lambda zz: rho * (zz - 1) + c * mp.log(zz) - s
    check = mp.findroot(h, z)
    assert abs(check - z) <= mp.mpf(10)**(8 - mp.mp.dps) * z, (s, R, f, z, check)
    return z


def mixed_fraction(s, alpha):
    s, alpha = mp.mpf(s), mp.mpf(alpha)
    ac = 1 - alpha
    e = mp.exp(-ac * s)
    return ac * e / (1 - alpha * e)


def g_and_slope(kind, b, R, f, alpha, s):
    """g(y(s)) and g′(y(s)) (dy/ds = −g)."""
    s = mp.mpf(s)
    if kind == 'first':
        y = mp.exp(-s)
        return y, mp.mpf(1)
    if kind == 'general':
        b = mp.mpf(b)
        if b == 1:
            y = mp.exp(-s)
        else:
            base = 1 + (b - 1) * s
            if base <= 0:
                return mp.mpf(0), mp.mpf(0)
            y = base**(-1 / (b - 1))
        return y**b, b * y**(b - 1)
    if kind == 'otor':
        R, f = mp.mpf(R), mp.mpf(f)
        rho, c = R / f, 1 - R
        y = 1 / otor_inverse_fraction(s, R, f)
        D = c * y + rho
        return y * y / D, y * (c * y + 2 * rho) / D**2
    if kind == 'mixed':
        alpha = mp.mpf(alpha)
        y = mixed_fraction(s, alpha)
        return y * (alpha * y + 1 - alpha), 2 * alpha * y + 1 - alpha
    raise ValueError(kind)


# --- the frequency law: ν(T)·e^(−E/kT) → ν·(T/300 K)^p·e^(−E/k(T − T∞)) --------
# A law is (p, T∞); (0, 0) is a constant ν, and every route below reduces to
# the constant ν's formulas there, digit for digit.
CONSTANT = (0, 0)


def law_phi(E, law, T):
    p, TInf = mp.mpf(law[0]), mp.mpf(law[1])
    return (mp.mpf(T) / 300)**p * mp.exp(-mp.mpf(E) / (kB * (mp.mpf(T) - TInf)))


def law_psi(E, law, T0, T):
    """∫[T0,T] φ dT′: for p ≠ 0 with u = E/kT′ the incomplete gamma function
    (E/k)^(p+1)·300^(−p)·∫[E/kT, E/kT0] u^(−2−p)·e^(−u) du (mpmath's
    gammainc), for VFT the Arrhenius integral of T − T∞; both checked against
    Gauss–Legendre quadrature of φ in law_self_checks."""
    p, TInf = mp.mpf(law[0]), mp.mpf(law[1])
    E, T0, T = mp.mpf(E), mp.mpf(T0), mp.mpf(T)
    if p == 0:
        return F(E, T0 - TInf, T - TInf)
    Ek = E / kB
    # The difference of the two upper functions, with 40 digits more for
    # what it cancels next to T0 (mpmath's own difference gives up there).
    with mp.extradps(40):
        integral = mp.gammainc(-1 - p, Ek / T) - mp.gammainc(-1 - p, Ek / T0)
    return Ek**(p + 1) * mp.mpf(300)**-p * integral


def law_slope(E, law, T):
    """∂ln φ/∂T."""
    p, TInf, T = mp.mpf(law[0]), mp.mpf(law[1]), mp.mpf(T)
    return p / T + mp.mpf(E) / (kB * (T - TInf)**2)


def current(kind, E, nu, Nt, b, R, f, alpha, T0, beta, S, T, law=CONSTANT):
    E, nu, Nt, T0, S, T = map(mp.mpf, (E, nu, Nt, T0, S, T))
    if T < T0:
        return mp.mpf(0)
    s = rate(nu, beta) * law_psi(E, law, T0, T)
    g, _ = g_and_slope(kind, b, R, f, alpha, s)
    return q * S * nu * Nt * SQUARE_CM_PER_SQUARE_M * law_phi(E, law, T) * g


def slope(kind, E, a, b, R, f, alpha, T0, T, law=CONSTANT):
    """d ln I/dT at T (a = ν/β): ∂ln φ/∂T − a·φ(T)·g′(y)."""
    E, a, T0, T = map(mp.mpf, (E, a, T0, T))
    _, gp = g_and_slope(kind, b, R, f, alpha, a * law_psi(E, law, T0, T))
    return law_slope(E, law, T) - a * law_phi(E, law, T) * gp


def bracketed_root(fn, lo, hi):
    """The root of fn between lo and hi (fn(lo) > 0 > fn(hi)): bisection to
    a relative width of 1e-15, then the secant method to the full precision
    from there."""
    lo, hi = mp.mpf(lo), mp.mpf(hi)
    for _ in range(200):
        mid = (lo + hi) / 2
        if fn(mid) > 0:
            lo = mid
        else:
            hi = mid
        if hi - lo <= mp.mpf('1e-15') * abs(mid):
            break
    return mp.findroot(fn, ((lo + hi) / 2, hi))


def peak_of(kind, E, nu, Nt, b, R, f, alpha, T0, beta, S, law=CONSTANT):
    """Tm and Im of a trap: the root of the slope of its current, bracketed
    on a grid above T0."""
    a = rate(nu, beta)
    E, T0 = mp.mpf(E), mp.mpf(T0)
    sl = lambda T: slope(kind, E, a, b, R, f, alpha, T0, T, law)
    lo = T0
    assert sl(lo) > 0, 'no peak above T0'
    step = T0 / 100
    hi = lo + step
    while sl(hi) > 0:
        lo, hi = hi, hi + step
    Tm = bracketed_root(sl, lo, hi)
    return Tm, current(kind, E, nu, Nt, b, R, f, alpha, T0, beta, S, Tm, law)


# The peak form is heated at this rate over this area; its current must not
# depend on either.
PEAK_BETA = 2
PEAK_S = 1e-6


def peak_rate(kind, Tm, E, b, R, f, alpha, T0, law=CONSTANT):
    """ln(ν/β) of the trap whose curve peaks at Tm, by a root of the slope."""
    Tm, E = mp.mpf(Tm), mp.mpf(E)
    start = mp.log(law_slope(E, law, Tm)) - mp.log(law_phi(E, law, Tm))
    sl = lambda la: slope(kind, E, mp.exp(la), b, R, f, alpha, T0, Tm, law)
    lo, hi = start - 1, start + 1
    while sl(lo) < 0:
        lo -= 2
    while sl(hi) > 0:
        hi += 2
    return bracketed_root(sl, lo, hi)


def peak_current(kind, Im, Tm, E, b, R, f, alpha, T0, T, law=CONSTANT):
    lnA = peak_rate(kind, Tm, E, b, R, f, alpha, T0, law)
    nu = mp.exp(lnA) * PEAK_BETA / 60
    at = lambda t: current(kind, E, nu, 1, b, R, f, alpha, T0, PEAK_BETA, PEAK_S, t, law)
    return mp.mpf(Im) * at(T) / at(Tm)


def peak_gradient(kind, Im, Tm, E, b, R, f, alpha, T0, T, law=CONSTANT):
    """I and ∂I/∂(Im, Tm, E, p), p the kinetics' own parameter (b, R or α)."""
    I = peak_current(kind, Im, Tm, E, b, R, f, alpha, T0, T, law)
    d = lambda fn, v: mp.diff(fn, mp.mpf(v))
    dTm = d(lambda v: peak_current(kind, Im, v, E, b, R, f, alpha, T0, T, law), Tm)
    dE = d(lambda v: peak_current(kind, Im, Tm, v, b, R, f, alpha, T0, T, law), E)
    if kind == 'otor':
        dP = d(lambda v: peak_current(kind, Im, Tm, E, b, v, f, alpha, T0, T, law), R)
    elif kind == 'mixed':
        dP = d(lambda v: peak_current(kind, Im, Tm, E, b, R, f, v, T0, T, law), alpha)
    elif kind == 'general':
        dP = d(lambda v: peak_current(kind, Im, Tm, E, v, R, f, alpha, T0, T, law), b)
    else:
        dP = mp.mpf(0)
    return [I, I / Im, dTm, dE, dP]


def self_checks():
    """The closed forms against mpmath's ODE solver of dy/ds = −g(y)."""
    for kind, R, f, alpha in (('otor', 0.3, 1.0, 0), ('otor', 4.0, 0.5, 0), ('mixed', 1, 1, 0.7)):
        with mp.workdps(25):
            if kind == 'otor':
                rho, c = mp.mpf(R) / f, 1 - mp.mpf(R)
                rhs = lambda s, y: -y * y / (c * y + rho)
            else:
                al = mp.mpf(alpha)
                rhs = lambda s, y: -y * (al * y + 1 - al)
            sol = mp.odefun(rhs, 0, mp.mpf(1))
            for s in (mp.mpf('0.3'), mp.mpf(2), mp.mpf(7)):
                y = 1 / otor_inverse_fraction(s, R, f) if kind == 'otor' else mixed_fraction(s, alpha)
                assert abs(sol(s) / y - 1) < mp.mpf(10)**-18, (kind, s, sol(s), y)


def law_quadrature(f, E, TInf, T0, T):
    """∫[T0,T] f dT′ of an integrand that falls as φ does below T: Gauss–
    Legendre on pieces a quarter of the decay length k(T − T∞)²/E long from T
    down, until f has fallen below 1e-35 of f(T); then one piece to T0."""
    T0, T = mp.mpf(T0), mp.mpf(T)
    points = [T]
    while points[-1] > T0 and f(points[-1]) > mp.mpf('1e-35') * f(T):
        t = points[-1]
        points.append(max(T0, t - kB * (t - TInf)**2 / E / 4))
    if points[-1] > T0:
        points.append(T0)
    return mp.quad(f, points[::-1], method='gauss-legendre')


def law_self_checks():
    """The laws' integrals against Gauss–Legendre quadrature of φ itself."""
    for E, law, T0, T in ((0.7, (2, 0), 150, 260), (1.1, (-1.5, 0), 200, 330), (0.35, (1, 0), 90, 140),
                          (0.9, (7.5, 0), 120, 180), (0.5, (0, 80), 120, 200), (1.3, (0, 210), 240, 300)):
        direct = law_quadrature(lambda t: law_phi(E, law, t), E, law[1], T0, T)
        assert abs(direct / law_psi(E, law, T0, T) - 1) < mp.mpf(10)**-18, (E, law, direct)


# --- the cases -------------------------------------------------------------------

OTOR_R = [1e-6, 1e-3, 0.1, 0.5, 0.96, 0.962, 0.99, 0.9900001, 0.999999, 1.0, 1.000001, 1.0099999, 1.01,
          1.128, 2.0, 10.0, 100.0]


def trap_kinds():
    kinds = [('otor', 1.0, R, 1.0, 0.0) for R in OTOR_R]
    kinds += [('otor', 1.0, R, f, 0.0) for R, f in ((0.5, 0.3), (1.0, 0.5), (3.0, 0.05), (100.0, 0.9))]
    kinds += [('mixed', 1.0, 1.0, 1.0, al) for al in (0.0, 1e-9, 0.1, 0.5, 0.9, 0.999, 1 - 1e-9)]
    return kinds


def trap_cases(rng):
    """Traps across their curves: just above T0, the rising edge, the peak,
    the fall and far down the tail; Im to judge each current by."""
    cases = []
    for kind, b, R, f, alpha in trap_kinds():
        for _ in range(2):
            E = rng.uniform(0.2, 1.8)
            beta = 10**rng.uniform(-1, 1.5)
            # A peak near Tm, heated from well below it.
            Tm = rng.uniform(80, 500)
            nu = first_order_nu(E, Tm, beta)
            T0 = Tm * rng.uniform(0.3, 0.85)
            S = 10**rng.uniform(-7, -4)
            Nt = 10**rng.uniform(9, 16)
            trap = (kind, E, nu, Nt, b, R, f, alpha, T0, beta, S)
            Tm, Im = peak_of(*trap)
            width = Tm * Tm * kB / E
            for T in (T0 + 1e-6, T0 + 1e-3, Tm - 3 * width, Tm - 1e-3, Tm + 0.5 * width, Tm + 3 * width,
                      Tm + 12 * width, Tm + 40 * width):
                T = float(T)
                if T >= T0:
                    cases.append((trap, T, Im))
    return cases


def peak_cases(rng):
    cases = []
    kinds = [('otor', 1.0, R, 1.0, 0.0) for R in (1e-6, 0.2, 0.962, 0.999999, 1.0, 1.000001, 1.128, 7.0, 100.0)]
    kinds += [('otor', 1.0, 0.5, 0.2, 0.0), ('otor', 1.0, 2.0, 0.6, 0.0)]
    kinds += [('mixed', 1.0, 1.0, 1.0, al) for al in (0.0, 0.05, 0.5, 0.95, 1 - 1e-6)]
    for kind, b, R, f, alpha in kinds:
        E = rng.uniform(0.4, 1.6)
        Tm = rng.uniform(150, 450)
        T0 = Tm - rng.uniform(8, 120)
        Im = 10**rng.uniform(-13, -8)
        for off in (-rng.uniform(5, 30), -1e-3, 2e-5, rng.uniform(3, 15), rng.uniform(20, 60)):
            T = Tm + off
            if T >= T0:
                cases.append((kind, Im, Tm, E, b, R, f, alpha, T0, T))
    return cases


def peakof_cases(rng):
    cases = []
    kinds = [('otor', 1.0, R, 1.0, 0.0) for R in (1e-6, 0.5, 0.999999, 1.0, 1.128, 30.0)]
    kinds += [('otor', 1.0, 0.8, 0.1, 0.0), ('mixed', 1.0, 1.0, 1.0, 0.3), ('mixed', 1.0, 1.0, 1.0, 0.99)]
    for kind, b, R, f, alpha in kinds:
        E = rng.uniform(0.3, 1.8)
        beta = 10**rng.uniform(-1, 1.5)
        Tm = rng.uniform(100, 450)
        nu = first_order_nu(E, Tm, beta)
        T0 = Tm * rng.uniform(0.2, 0.6)
        cases.append((kind, E, nu, 1e13, b, R, f, alpha, T0, beta, 1e-6))
    return cases


# Each kinetics under the power laws and VFT (the Gaussian takes none).
LAWS = [(2, 0), (1, 0), (-1.5, 0), (0.5, 0), (4.25, 0), (-6, 0), (0, 40), (0, 150)]
LAW_KINDS = [('first', 1.0, 1.0, 1.0, 0.0), ('general', 1.7, 1.0, 1.0, 0.0), ('general', 0.6, 1.0, 1.0, 0.0),
             ('otor', 1.0, 0.4, 1.0, 0.0), ('otor', 1.0, 5.0, 0.5, 0.0), ('mixed', 1.0, 1.0, 1.0, 0.6)]


def law_nu(E, Tm, beta, law):
    """ν whose first-order curve under the law peaks near Tm."""
    return first_order_nu(E, Tm - law[1], beta) / float((mp.mpf(Tm) / 300)**law[0])


def law_trap_cases(rng):
    cases = []
    for i, law in enumerate(LAWS):
        for j, (kind, b, R, f, alpha) in enumerate(LAW_KINDS):
            if (i + j) % 2:  # half the pairs, every law and kinetics among them
                continue
            while True:  # until a trap whose current rises from T0 to a peak
                E = rng.uniform(0.2, 1.8)
                beta = 10**rng.uniform(-1, 1.5)
                Tm = law[1] + rng.uniform(80, 450)
                nu = law_nu(E, Tm, beta, law)
                T0 = law[1] + (Tm - law[1]) * rng.uniform(0.3, 0.85)
                S = 10**rng.uniform(-7, -4)
                Nt = 10**rng.uniform(9, 16)
                trap = (kind, E, nu, Nt, b, R, f, alpha, T0, beta, S)
                if slope(kind, E, rate(nu, beta), b, R, f, alpha, T0, T0, law) > 0:
                    break
            Tm, Im = peak_of(*trap, law)
            width = (Tm - law[1])**2 * kB / E
            for T in (T0 + 1e-6, T0 + 1e-2, Tm - 3 * width, Tm - 1e-3, Tm + 0.5 * width, Tm + 3 * width,
                      Tm + 12 * width, Tm + 40 * width):
                T = float(T)
                if T >= T0:
                    cases.append((trap, law, T, Im))
    # Levels so shallow that E/kT falls below 1 over the curve, where the
    # incomplete gamma function takes over from its continued fraction.
    for kind, E, law, Tm in (('first', 0.012, (2, 0), 150), ('general', 0.03, (-1, 0), 200),
                             ('first', 0.015, (1, 0), 260), ('mixed', 0.01, (5.5, 0), 120)):
        beta = 2
        trap = (kind, E, law_nu(E, Tm, beta, law), 1e12, 1.5, 1.0, 1.0, 0.5, Tm * 0.4, beta, 1e-6)
        Tm, Im = peak_of(*trap, law)
        for T in (trap[8] + 1e-3, 0.8 * Tm, Tm, 1.5 * Tm, 3 * Tm):
            cases.append((trap, law, float(T), Im))
    return cases


def law_peak_cases(rng):
    cases = []
    for i, law in enumerate(LAWS):
        kind, b, R, f, alpha = LAW_KINDS[i % len(LAW_KINDS)]
        E = rng.uniform(0.4, 1.6)
        Tm = law[1] + rng.uniform(150, 450)
        T0 = Tm - rng.uniform(8, 100)
        Im = 10**rng.uniform(-13, -8)
        for off in (-rng.uniform(5, 30), 2e-5, rng.uniform(3, 15), rng.uniform(20, 60)):
            cases.append((kind, Im, Tm, E, b, R, f, alpha, T0, Tm + off, law))
    return cases


def law_peakof_cases(rng):
    cases = []
    for i, law in enumerate(LAWS):
        kind, b, R, f, alpha = LAW_KINDS[(i + 3) % len(LAW_KINDS)]
        E = rng.uniform(0.3, 1.8)
        beta = 10**rng.uniform(-1, 1.5)
        Tm = law[1] + rng.uniform(100, 450)
        T0 = law[1] + (Tm - law[1]) * rng.uniform(0.2, 0.6)
        cases.append((kind, E, law_nu(E, Tm, beta, law), 1e13, b, R, f, alpha, T0, beta, 1e-6, law))
    return cases


# --- dipolar relaxation ----------------------------------------------------------
# In the dielectric's terms, written afresh: τ(T), the polarisation of poling
# and P(T) = P0·exp(−(1/β)∫dT′/τ) by quadrature, J = P/τ, I = S·J.
H_PLANCK = mp.mpf('6.62607015e-34')
DEBYE = mp.mpf('3.33564e-30')
RELAXATIONS = {'arrhenius': 'Arrhenius', 'eyring': 'Eyring', 'vft': 'Vft'}


def relaxation_time(relax, E, tau0, dS, TInf, T):
    E, T = mp.mpf(E), mp.mpf(T)
    if relax == 'eyring':
        return H_PLANCK / (k * T) * mp.exp(-mp.mpf(dS)) * mp.exp(E / (kB * T))
    if relax == 'vft':
        return mp.mpf(tau0) * mp.exp(E / (kB * (T - mp.mpf(TInf))))
    return mp.mpf(tau0) * mp.exp(E / (kB * T))


def frozen_polarisation(relax, E, tau0, dS, TInf, Tp, tp, Ep, N, mu):
    Tp = mp.mpf(Tp)
    moment = mp.mpf(mu) * DEBYE
    equilibrium = mp.mpf(N) * moment**2 * mp.mpf(Ep) / (3 * k * Tp)
    return equilibrium, equilibrium * -mp.expm1(-mp.mpf(tp) / relaxation_time(relax, E, tau0, dS, TInf, Tp))


def depolarisation_current(relax, E, tau0, dS, TInf, P0, T0, beta, S, T):
    inverse = lambda t: 1 / relaxation_time(relax, E, tau0, dS, TInf, t)
    beta = mp.mpf(beta) / 60
    released = law_quadrature(inverse, E, TInf, T0, T) / beta
    return mp.mpf(S) * mp.mpf(P0) * mp.exp(-released) * inverse(mp.mpf(T))


def dipole_cases(rng):
    """Relaxations of each law, poled and heated; the peak's current (as a
    first-order trap of ν = 1/τ0, Nt = P0/q) to judge each current by."""
    cases = []
    for relax, E, tau0, dS, TInf in (('arrhenius', 0.9, 1e-13, 0, 0), ('arrhenius', 0.35, 2e-9, 0, 0),
                                     ('arrhenius', 1.6, 1e-18, 0, 0), ('eyring', 0.8, 0, 3.5, 0),
                                     ('eyring', 1.2, 0, -4.0, 0), ('eyring', 0.55, 0, 25.0, 0),
                                     ('vft', 0.12, 1e-12, 0, 180), ('vft', 0.05, 3e-10, 0, 60)):
        beta = 10**rng.uniform(-0.5, 1)
        S = 10**rng.uniform(-5, -3)
        if relax == 'eyring':
            nu, law = (k * 300 / H_PLANCK) * mp.exp(dS), (1, 0)
        else:
            nu, law = 1 / mp.mpf(tau0), (0, TInf)
        # Poled near where τ is a minute, heated from well below that.
        Tp = float(bracketed_root(lambda t: mp.log(relaxation_time(relax, E, tau0, dS, TInf, t) / 60),
                                  TInf + 1, TInf + 3000))
        T0 = TInf + (Tp - TInf) * 0.6
        tp = 10**rng.uniform(1, 3.5)
        Ep, N, mu = 10**rng.uniform(5, 7.5), 10**rng.uniform(24, 27), rng.uniform(0.5, 5)
        equilibrium, P0 = frozen_polarisation(relax, E, tau0, dS, TInf, Tp, tp, Ep, N, mu)
        Nt = float(P0 / q / SQUARE_CM_PER_SQUARE_M)
        Tm, Im = peak_of('first', E, float(nu), Nt, 1, 1, 1, 0, T0, beta, S, law)
        width = (Tm - TInf)**2 * kB / E
        for T in (T0 + 1e-3, Tm - 4 * width, Tm - 1e-2, Tm + width, Tm + 6 * width, Tm + 20 * width):
            inputs = (E, tau0, dS, TInf, Tp, tp, Ep, N, mu, T0, beta, S, float(T))
            cases.append((relax, inputs, (equilibrium, P0, depolarisation_current(relax, E, tau0, dS, TInf, P0,
                                                                                   T0, beta, S, T), Im)))
    return cases


def row(kind, inputs, outputs):
    fields = [f'TKinetics::{KINDS[kind]}'] + [repr(float(v)) for v in inputs] + [num(v) for v in outputs]
    return '    {' + ', '.join(fields) + '},\n'


def main():
    self_checks()
    law_self_checks()
    rng = random.Random(20240917)
    out = ['// Generated by make_release_reference.py; do not edit. Reference values at 50 digits.\n']

    out.append('\n// {kinetics, E, nu, Nt, b, R, fill, alpha, T0, beta, S, T, I, Im}\n'
               'const TReleaseTrapCase kReleaseTrapCases[] = {\n')
    for trap, T, Im in trap_cases(rng):
        out.append(row(trap[0], trap[1:] + (T,), (current(*trap, T), Im)))
    out.append('};\n')

    out.append('\n// {kinetics, Im, Tm, E, b, R, fill, alpha, T0, T, I, dIm, dTm, dE, dP}\n'
               'const TReleasePeakCase kReleasePeakCases[] = {\n')
    for c in peak_cases(rng):
        out.append(row(c[0], c[1:], peak_gradient(*c)))
    out.append('};\n')

    out.append('\n// {kinetics, E, nu, Nt, b, R, fill, alpha, T0, beta, S, Tm, Im}\n'
               'const TReleasePeakOfCase kReleasePeakOfCases[] = {\n')
    for c in peakof_cases(rng):
        out.append(row(c[0], c[1:], peak_of(*c)))
    out.append('};\n')

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'release_tables.inc')
    with open(path, 'w', encoding='utf-8') as f:
        f.writelines(out)
    print('wrote', path)

    rng = random.Random(20261217)
    out = ['// Generated by make_release_reference.py; do not edit. Reference values at 50 digits.\n']
    out.append('\n// {kinetics, E, nu, Nt, b, R, fill, alpha, a, TInf, T0, beta, S, T, I, Im}\n'
               'const TLawTrapCase kLawTrapCases[] = {\n')
    for trap, law, T, Im in law_trap_cases(rng):
        out.append(row(trap[0], trap[1:8] + law + trap[8:] + (T,), (current(*trap, T, law), Im)))
    out.append('};\n')

    out.append('\n// {kinetics, Im, Tm, E, b, R, fill, alpha, a, TInf, T0, T, I, dIm, dTm, dE, dP}\n'
               'const TLawPeakCase kLawPeakCases[] = {\n')
    for c in law_peak_cases(rng):
        out.append(row(c[0], c[1:8] + c[10] + c[8:10], peak_gradient(*c)))
    out.append('};\n')

    out.append('\n// {kinetics, E, nu, Nt, b, R, fill, alpha, a, TInf, T0, beta, S, Tm, Im}\n'
               'const TLawPeakOfCase kLawPeakOfCases[] = {\n')
    for c in law_peakof_cases(rng):
        out.append(row(c[0], c[1:8] + c[11] + c[8:11], peak_of(*c)))
    out.append('};\n')

    out.append('\n// {relaxation, E, tau0, dS/k, TInf, Tp, tp, Ep, N, mu, T0, beta, S, T, Peq, P0, I, Im}\n'
               'const TDipoleCase kDipoleCases[] = {\n')
    for relax, inputs, outputs in dipole_cases(rng):
        fields = [f'TRelaxation::{RELAXATIONS[relax]}'] + [repr(float(v)) for v in inputs]
        out.append('    {' + ', '.join(fields + [num(v) for v in outputs]) + '},\n')
    out.append('};\n')

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'law_tables.inc')
    with open(path, 'w', encoding='utf-8') as f:
        f.writelines(out)
    print('wrote', path)


if __name__ == '__main__':
    main()
