"""Fits through the module: the command's document, its messages, the
published energies of the public curves, and fits in parallel threads."""
import json
import threading

import numpy as np
import pytest

import tscsim
from conftest import curve_path, run, run_json

X001 = curve_path("glocanin-x001.csv")
X002 = curve_path("glocanin-x002.csv")
X002_E = [1.3830, 1.4826, 1.5828, 2.0022]  # published, README of the curves
X002_TM = [417.21, 456.55, 484.05, 511.69]


def without_seconds(document):
    document = dict(document)
    assert isinstance(document.pop("seconds"), float)
    return document


# Each row: the module's arguments and the command's options for the same fit.
SAME_FITS = [
    (X002, dict(peaks=4, starts=12), ["--peaks", "4", "--starts", "12"]),
    (X001, dict(), []),
    (X001 + "@2", dict(area=1e-4, background="linear"), ["--area", "1e-4", "--background", "linear"]),
    (X002, dict(tm=[417, 457, 484, 512], fix={"E4": 2.0}, bounds={"E": (1.0, 2.5)}, starts=8),
     ["--tm", "417,457,484,512", "--fix", "E4=2", "--bounds", "E=1:2.5", "--starts", "8"]),
    (X002, dict(model=["first", "first", "general", "first"], peaks=4, fix="b3=1.5", starts=5, seed=7),
     ["--model", "first,first,general,first", "--peaks", "4", "--fix", "b3=1.5", "--starts", "5", "--seed", "7"]),
    (X001, dict(weights="poisson", model="general"), ["--weights", "poisson", "--model", "general"]),
]


@pytest.mark.parametrize("path, kwargs, options", SAME_FITS)
def test_to_json_is_the_commands_document(path, kwargs, options):
    result = tscsim.fit(tscsim.read_curve(path), **kwargs)
    mine = json.loads(result.to_json())
    theirs = run_json("fit", "--json", *options, path)
    assert list(mine) == list(theirs)  # the same keys in the same order
    assert without_seconds(mine) == without_seconds(theirs)
    # the attributes say what the document says
    assert result.fom == mine["fom"] and result.converged == mine["converged"]
    assert result.termination == mine["termination"]
    for component, entry in zip(result.components, mine["components"], strict=True):
        for name in ("Im", "Tm", "E", "b", "sigma", "nu", "Nt"):
            assert getattr(component, name) == entry[name]
            assert getattr(component, name + "_err") == entry[name + "_err"]
        assert component.model == entry["model"]


def test_four_peaks_of_x002_give_the_published_energies():
    result = tscsim.fit(tscsim.read_curve(X002), peaks=4)
    assert result.converged and result.termination == "converged"
    assert result.fom < 0.02
    E = [c.E for c in result.components]
    np.testing.assert_allclose(E, X002_E, atol=0.003)
    np.testing.assert_allclose([c.Tm for c in result.components], X002_TM, atol=0.2)
    for c in result.components:
        assert 0 < c.E_err < 0.01
        assert c.nu is None and c.Nt is None  # no heating rate given
    np.testing.assert_allclose(result.fitted + result.residuals, result.y, rtol=1e-12)
    np.testing.assert_allclose(sum(c.curve for c in result.components), result.fitted, rtol=1e-9)


def test_heating_rate_and_area_give_nu_and_nt():
    result = tscsim.fit(tscsim.read_curve(X001), beta=2, area=1e-4)
    (c,) = result.components
    assert c.nu > 0 and c.Nt > 0 and c.nu_err > 0
    # the peak condition of first order: βE/(kTm²) = ν exp(−E/kTm)
    k = 1.381e-23 / 1.602e-19
    assert (2 / 60) * c.E / (k * c.Tm ** 2) == pytest.approx(c.nu * np.exp(-c.E / (k * c.Tm)), rel=1e-6)


def test_a_fit_from_arrays_equals_the_fit_from_the_file():
    read = tscsim.read_curve(X001)
    T = np.asfortranarray(np.stack([read.T, read.y]))
    made = tscsim.Curve(T[0], T[1].astype(np.float32).astype(np.float64))
    assert json.loads(tscsim.fit(made, starts=4).to_json())["fom"] == pytest.approx(
        json.loads(tscsim.fit(read, starts=4).to_json())["fom"], rel=1e-3)


def test_a_fit_out_of_time_returns_its_best_result_marked():
    result = tscsim.fit(tscsim.read_curve(curve_path("glocanin-x009.csv")), model="general", peaks=9,
                        starts=20000, max_time=0.3, all_starts=True)
    assert not result.converged
    assert result.termination == "time_limit"
    assert len(result.components) == 9 and np.isfinite(result.fom)
    assert json.loads(result.to_json())["termination"] == "time_limit"


# Each row: the module's arguments, the command's options, what both say.
BAD_FITS = [
    (dict(model="third"), ["--model", "third"], "not 'third'"),
    (dict(background="cubic"), ["--background", "cubic"], "not 'cubic'"),
    (dict(weights="column"), ["--weights", "column"], None),
    (dict(fix="Q1=2"), ["--fix", "Q1=2"], "Q1"),
    (dict(bounds="E=1"), ["--bounds", "E=1"], "NAME=LOWER:UPPER"),
    (dict(beta=-1), ["--beta", "-1"], "昇温速度 β は正の数にしてください"),
    (dict(area=0), ["--area", "0"], "電極面積 S は正の数にしてください"),
    (dict(tm=[100]), ["--tm", "100"], None),
    (dict(fix={"E9": 1.0}), ["--fix", "E9=1"], None),
]


@pytest.mark.parametrize("kwargs, options, words", BAD_FITS)
def test_bad_input_is_a_value_error_with_the_commands_message(kwargs, options, words):
    with pytest.raises(ValueError) as e:
        tscsim.fit(tscsim.read_curve(X001), **kwargs)
    done = run("fit", *options, X001, check=False)
    assert done.returncode in (1, 2)
    theirs = done.stderr.decode().splitlines()[0].removeprefix("tscsim-fit: ")
    # Option names are the module's (peaks, not --peaks); the rest is the same.
    assert str(e.value).replace("--", "") == theirs.replace("--", "") or str(e.value) in theirs
    if words:
        assert words in str(e.value)


@pytest.mark.parametrize("kwargs, words", [
    (dict(peaks=0), "peaks needs a whole number from 1 to 20"),
    (dict(peaks=2.5), "peaks needs a whole number"),
    (dict(peaks=True), "peaks needs a whole number"),
    (dict(peaks=2, tm=[400]), "peaks and tm exclude each other"),
    (dict(starts=0), "starts needs a whole number from 1"),
    (dict(max_time=0), "max_time needs a positive number of seconds"),
    (dict(max_time=float("nan")), "max_time needs a positive number of seconds"),
    (dict(spread=11), "spread needs a number from 0 to 10"),
    (dict(bounds={"E": 3}), "(lower, upper)"),
    (dict(bounds={"E": "0:3"}), "(lower, upper)"),
])
def test_bad_options_of_the_module_are_value_errors(kwargs, words):
    with pytest.raises(ValueError) as e:
        tscsim.fit(tscsim.read_curve(X001), **kwargs)
    assert words in str(e.value)


def test_two_fits_in_two_threads_give_the_results_of_two_sequential_fits():
    curves = [tscsim.read_curve(X002), tscsim.read_curve(X001)]
    kwargs = [dict(peaks=4, starts=10, threads=2), dict(starts=10, threads=2, background="constant")]
    sequential = [without_seconds(json.loads(tscsim.fit(c, **k).to_json())) for c, k in zip(curves, kwargs)]
    results = [None, None]

    def work(i):
        results[i] = without_seconds(json.loads(tscsim.fit(curves[i], **kwargs[i]).to_json()))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == sequential


def test_the_interpreter_runs_on_while_a_fit_runs():
    curve = tscsim.read_curve(X002)
    started = threading.Event()

    def work():
        started.set()
        tscsim.fit(curve, peaks=4, starts=200, threads=1)

    thread = threading.Thread(target=work)
    thread.start()
    started.wait()
    # Python work done while the fit is still running: none at all if the
    # fit held the interpreter's lock to its end.
    steps = 0
    while thread.is_alive() and steps < 100000:
        steps += 1
    thread.join()
    assert steps == 100000
