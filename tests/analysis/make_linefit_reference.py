#!/usr/bin/env python3
"""The least-squares lines of the table in test_analysis_linefit.cpp, in
50-digit mpmath from the normal equations on raw sums (Cramer's rule), so
independent of the library's centred sums in long double:

    slope, intercept, their standard errors and covariance from
    s² = Σw·r²/(n − 2) and the inverse of [[Σw, Σwx], [Σwx, Σwx²]].

The data are printed with 17 digits, so that C++ reads the same doubles.

    /usr/bin/python3 make_linefit_reference.py
"""
import math

import mpmath as mp

mp.mp.dps = 50
K_EV = 1.380649e-23 / 1.602176634e-19  # the tests' own k; only makes x Arrhenius-like


def cases():
    yield "textbook", [0, 1, 2, 3], [1, 3, 2, 4], []
    yield "weighted", [1, 2, 3, 4, 5], [2.1, 3.9, 6.2, 7.8, 10.1], [1, 2, 1, 4, 0.5]
    T = [300 + 5 * i for i in range(9)]
    x = [1 / (K_EV * t) for t in T]
    yield "arrhenius", x, [14 - 1.2 * xi + 0.01 * math.sin(1.7 * i) for i, xi in enumerate(x)], []
    x = [30 + 1e-4 * i for i in range(10)]
    yield "offset", x, [-1.2 * xi + 1e-6 * (i % 3 - 1) for i, xi in enumerate(x)], []
    x = [0.5 * i - 7 for i in range(40)]
    yield "long", x, [3.25 + 0.75 * xi + 0.3 * math.cos(0.9 * i) for i, xi in enumerate(x)], \
        [1 + (i % 4) for i in range(40)]


def fit(x, y, w):
    x = [mp.mpf(v) for v in x]
    y = [mp.mpf(v) for v in y]
    w = [mp.mpf(v) for v in w] if w else [mp.mpf(1)] * len(x)
    n = len(x)
    sw = mp.fsum(w)
    sx = mp.fsum(wi * xi for wi, xi in zip(w, x))
    sy = mp.fsum(wi * yi for wi, yi in zip(w, y))
    sxx = mp.fsum(wi * xi * xi for wi, xi in zip(w, x))
    sxy = mp.fsum(wi * xi * yi for wi, xi, yi in zip(w, x, y))
    det = sw * sxx - sx * sx
    b = (sw * sxy - sx * sy) / det
    a = (sxx * sy - sx * sxy) / det
    s2 = mp.fsum(wi * (yi - a - b * xi) ** 2 for wi, xi, yi in zip(w, x, y)) / (n - 2)
    return a, b, mp.sqrt(s2 * sxx / det), mp.sqrt(s2 * sw / det), -s2 * sx / det


def numbers(values):
    return "{" + ", ".join(repr(float(v)) for v in values) + "}"


for name, x, y, w in cases():
    a, b, sa, sb, cov = fit(x, y, w)
    print('    {"%s", %s, %s, %s, %s, %s, %s, %s, %s},' % (
        name, numbers(x), numbers(y), numbers(w),
        *(mp.nstr(v, 17) for v in (a, b, sa, sb, cov))))
