"""Curves into the module: files as the commands read them, arrays of any
real dtype and memory order, and the exact and legacy curves."""
import csv
import math

import numpy as np
import pytest
from scipy import integrate

import tscsim
from conftest import curve_path, run

X002 = curve_path("glocanin-x002.csv")

# The window's constants, which the curves are defined with.
Q = 1.602e-19
K_EV = 1.381e-23 / 1.602e-19


def csv_columns(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))[1:]
    return np.array([float(r[0]) for r in rows]), np.array([float(r[1]) for r in rows])


class TestReadCurve:
    def test_public_curve_as_the_csv_module_reads_it(self):
        T, y = csv_columns(X002)
        c = tscsim.read_curve(X002)
        assert len(c) == 256
        np.testing.assert_array_equal(c.T, T)
        np.testing.assert_array_equal(c.y, y)
        assert c.beta is None and c.area is None and c.sigma is None
        assert c.warnings == []

    @pytest.mark.parametrize("path, beta, expected", [
        (X002, None, None),
        (X002, 2.5, 2.5),
        (X002, "4", 4.0),
        (X002 + "@3", None, 3.0),
        # the path's own rate comes first, as FILE@BETA before --beta
        (X002 + "@3", 7, 3.0),
    ])
    def test_heating_rate_from_the_path_or_the_argument(self, path, beta, expected):
        assert tscsim.read_curve(path, beta=beta).beta == expected

    def test_celsius_and_columns(self, tmp_path):
        f = tmp_path / "c.txt"
        f.write_text("# I T\n" + "".join("%g %d\n" % (0.5 + i, 100 + i) for i in range(6)))
        c = tscsim.read_curve(f, columns=[2, 1], celsius=True)
        np.testing.assert_allclose(c.T, 373.15 + np.arange(6), rtol=0, atol=1e-12)
        np.testing.assert_array_equal(c.y, 0.5 + np.arange(6))
        assert tscsim.read_curve(str(f), columns="2,1").T[0] == 100

    def test_arrays_are_views_that_cannot_be_written(self):
        c = tscsim.read_curve(X002)
        with pytest.raises(ValueError):
            c.T[0] = 1

    def test_missing_file_is_an_os_error_naming_it(self, tmp_path):
        missing = str(tmp_path / "none.csv")
        with pytest.raises(OSError) as e:
            tscsim.read_curve(missing)
        assert missing in str(e.value)
        assert "開けません" in str(e.value)

    def test_file_without_a_curve_is_a_value_error_with_the_readers_message(self, tmp_path):
        f = tmp_path / "empty.csv"
        f.write_text("T,I\n")
        with pytest.raises(ValueError) as e:
            tscsim.read_curve(f)
        assert str(e.value)  # the reader's own words, not a bare type name
        assert "ValueError" not in str(e.value)


# Arrays of every real dtype and memory order become float64; the rest is
# refused with a message naming the argument.
BASE = np.array([300.0, 320.0, 340.0, 360.0, 380.0, 400.0])


@pytest.mark.parametrize("make", [
    lambda: BASE.copy(),
    lambda: BASE.astype(np.float32),
    lambda: BASE.astype(np.int32),
    lambda: BASE.astype(np.uint16),
    lambda: BASE.astype(np.int64),
    lambda: BASE.astype(">f8"),                                # big-endian
    lambda: np.repeat(BASE, 2)[::2],                           # strided view
    lambda: np.asfortranarray(np.stack([BASE, BASE]))[0],      # a row of a Fortran array
    lambda: BASE[::-1].copy()[::-1],                           # negative stride
    lambda: list(BASE),
    lambda: tuple(int(x) for x in BASE),
], ids=["f8", "f4", "i4", "u2", "i8", "big-endian", "strided", "fortran-row", "reversed", "list", "tuple"])
def test_real_arrays_of_any_dtype_and_order_are_accepted(make):
    expected = tscsim.exact_curve(BASE, 0.8, 1e8, 1e13, 2, T0=300)
    np.testing.assert_array_equal(tscsim.exact_curve(make(), 0.8, 1e8, 1e13, 2, T0=300), expected)
    c = tscsim.Curve(make(), make())
    np.testing.assert_array_equal(c.T, BASE)
    assert c.T.dtype == np.float64


@pytest.mark.parametrize("values, words", [
    (BASE.astype(np.complex128), "complex128"),
    (BASE.astype(object), "object"),
    (np.array(["300", "310"]), "<U3"),
    ("300,310", "文字列"),
    (np.stack([BASE, BASE]), "2 次元"),
    (np.float64(300.0), "0 次元"),
    (None, "ありません"),
])
def test_other_arrays_are_refused_with_a_message(values, words):
    with pytest.raises(ValueError) as e:
        tscsim.exact_curve(values, 0.8, 1e8, 1e13, 2)
    assert "T " in str(e.value) and words in str(e.value)


def test_curve_arrays_must_agree_in_length():
    with pytest.raises(ValueError, match="点の数"):
        tscsim.Curve([1, 2, 3], [1, 2])


def first_order_by_quadrature(T, E, nu, Nt, beta, area, T0):
    """The first-order current from its definition, by adaptive quadrature."""
    rate = nu / (beta / 60.0)
    out = []
    for t in T:
        F, _ = integrate.quad(lambda x: math.exp(-E / (K_EV * x)), T0, t, epsabs=0, epsrel=1e-13, limit=200)
        out.append(Q * area * nu * Nt * 1e4 * math.exp(-E / (K_EV * t)) * math.exp(-rate * F))
    return np.array(out)


def general_order_by_ode(T, E, nu, Nt, beta, area, T0, b):
    """General order (May–Partridge) by integrating dn/dT = -(ν/β) n0 (n/n0)^b exp(-E/kT)."""
    from scipy.integrate import solve_ivp
    rate = nu / (beta / 60.0)
    sol = solve_ivp(lambda t, x: [-rate * max(x[0], 0) ** b * math.exp(-E / (K_EV * t))], (T0, max(T)), [1.0],
                    t_eval=T, rtol=1e-12, atol=1e-15, method="DOP853")
    x = sol.y[0]
    return Q * area * nu * Nt * 1e4 * x ** b * np.exp(-E / (K_EV * np.asarray(T)))


class TestExactCurve:
    T = np.linspace(300, 420, 25)

    @pytest.mark.parametrize("E, nu, beta", [(0.8, 1e8, 2), (1.2, 1e12, 10), (0.6, 1e6, 0.5)])
    def test_first_order_against_quadrature(self, E, nu, beta):
        got = tscsim.exact_curve(self.T, E, nu, 1e13, beta, area=1e-6, T0=300)
        want = first_order_by_quadrature(self.T, E, nu, 1e13, beta, 1e-6, 300)
        np.testing.assert_allclose(got, want, rtol=1e-8, atol=1e-300)

    @pytest.mark.parametrize("kinetics, b", [("general", 1.5), ("second", None), ("general", 2.5)])
    def test_general_order_against_an_ode(self, kinetics, b):
        got = tscsim.exact_curve(self.T, 0.8, 1e8, 1e13, 2, area=1e-6, T0=300, kinetics=kinetics, b=b)
        want = general_order_by_ode(self.T, 0.8, 1e8, 1e13, 2, 1e-6, 300, 2 if b is None else b)
        np.testing.assert_allclose(got, want, rtol=1e-7)

    def test_the_same_digits_as_the_command(self):
        # tscsim-curve --method exact on the walk's steps 200..400 K
        done = run("curve", "--method", "exact", "--order", "1.7", "--nu-power", "2")
        lines = [line.split() for line in done.stdout.decode().splitlines()]
        T = np.array([float(a) for a, _ in lines])
        want = np.array([float(b) for _, b in lines])
        got = tscsim.exact_curve(T, 0.8, 1e8, 1e13, 2, area=1e-6, T0=200, kinetics="general", b=1.7, nu_power=2)
        # the command prints 15 significant digits
        np.testing.assert_allclose(got, want, rtol=1e-14, atol=0)

    @pytest.mark.parametrize("kwargs, words", [
        (dict(E=-1), "E"),
        (dict(kinetics="third"), "kinetics takes first, second, general, gaussian, otor, mixed, not 'third'"),
        (dict(b=1.5), "b needs kinetics='general'"),
        (dict(kinetics="general"), "kinetics='general' needs b"),
        (dict(kinetics="second", b=3), "b does not apply"),
        (dict(sigma=0.1, kinetics="otor"), "sigma needs kinetics='gaussian'"),
        (dict(nu_power=1, vft=100), "exclude each other"),
        (dict(beta="fast"), "fast"),
    ])
    def test_bad_parameters_are_value_errors_with_a_message(self, kwargs, words):
        args = dict(T=self.T, E=0.8, nu=1e8, Nt=1e13, beta=2)
        args.update(kwargs)
        with pytest.raises((ValueError, TypeError)) as e:
            tscsim.exact_curve(**args)
        assert words in str(e.value)


class TestLegacyCurve:
    @pytest.mark.parametrize("inputs", [
        {},
        {"et": "1.1", "nu": "1e12", "t0": "300", "tend": "500", "beta": "5"},
        {"et": 0.5, "nu": 1e6, "nt": 3e12, "t0": 150, "tend": 250, "beta": 0.5, "area": 2e-4},
        {"t0": "400", "tend": "300"},  # exchanged as the window exchanges them
    ])
    def test_the_commands_lines_digit_for_digit(self, inputs):
        options = []
        for name, value in inputs.items():
            options += ["--" + name, value if isinstance(value, str) else repr(float(value))]
        c = tscsim.legacy_curve(**inputs)
        assert c.text() == run("curve", *options).stdout.decode()
        assert c.text(peak=True) == run("curve", "--peak", *options).stdout.decode()
        assert c.text(crlf=True) == run("curve", "--crlf", *options).stdout.decode()
        assert len(c.T) == len(c.I) == c.text().count("\n")
        assert c.peak == (c.T[np.argmax(c.I)], c.I.max())

    @pytest.mark.parametrize("inputs", [
        {"et": "abc"},
        {"nu": "1e400"},
        {"beta": "2,5"},
        {"t0": "0", "tend": "1e7"},
    ])
    def test_the_commands_message_for_bad_inputs(self, inputs):
        options = []
        for name, value in inputs.items():
            options += ["--%s=%s" % (name, value)]
        done = run("curve", *options, check=False)
        assert done.returncode == 1
        message = done.stderr.decode().strip().removeprefix("tscsim-curve: ")
        with pytest.raises(ValueError) as e:
            tscsim.legacy_curve(**inputs)
        assert str(e.value) == message
