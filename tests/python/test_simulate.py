"""Simulations through the module: tscsim-simulate's document, and a first-
order system whose peak the peak condition knows."""
import json
import math

import numpy as np
import pytest
from scipy import optimize

import tscsim
from conftest import run

K_EV = 1.381e-23 / 1.602e-19

# One trap without retrapping, emptied into plenty of recombination centres:
# first-order kinetics, whose TL peaks where βE/(kTm²) = ν·exp(−E/kTm).
FIRST_ORDER = {
    "sample": {"area": 1e-4, "thickness": 0.1, "mobility": 100, "field": 100},
    "traps": [{"N": 1e10, "n0": 1e10, "E": 1.0, "nu": 1e12, "A": 0}],
    "centres": [{"M": 1e12, "m0": 1e10, "Ah": 0, "B": 1e-6, "radiative": True}],
    "nc0": 0, "nv0": 0, "T0": 300,
    "stages": [{"heat": {"to": 480, "beta": 60}}],
    "step": 0.1,
}


def write_model(tmp_path, model):
    path = tmp_path / "model.json"
    path.write_text(json.dumps(model))
    return path


@pytest.mark.parametrize("given", ["dict", "text", "path", "str path"])
def test_the_commands_document_and_csv(tmp_path, given):
    path = write_model(tmp_path, FIRST_ORDER)
    model = {"dict": FIRST_ORDER, "text": json.dumps(FIRST_ORDER), "path": path, "str path": str(path)}[given]
    s = tscsim.simulate(model)
    assert json.loads(s.to_json()) == json.loads(run("simulate", "--json", str(path)).stdout)
    assert s.csv() == run("simulate", str(path)).stdout.decode()


def test_first_order_peak_where_the_peak_condition_puts_it():
    rows = tscsim.simulate(FIRST_ORDER).rows()
    T, TL = rows["T"], rows["TL"]
    assert T.dtype == np.float64 and len(T) == len(TL)
    E, nu, beta = 1.0, 1e12, 1.0  # K/s
    Tm = optimize.brentq(lambda t: beta * E / (K_EV * t * t) - nu * math.exp(-E / (K_EV * t)), 300, 480)
    assert abs(T[np.argmax(TL)] - Tm) < 0.15
    # every electron released recombines once: the light sums to n0
    assert np.trapz(TL, T) / beta == pytest.approx(1e10, rel=1e-3)


@pytest.mark.parametrize("change, words", [
    (lambda m: m["traps"][0].update(E=-1), "E"),
    (lambda m: m.pop("stages"), "stages"),
    (lambda m: m.update(extra=1), "extra"),
])
def test_a_bad_document_is_a_value_error_with_the_readers_message(tmp_path, change, words):
    model = json.loads(json.dumps(FIRST_ORDER))
    change(model)
    with pytest.raises(ValueError) as e:
        tscsim.simulate(model)
    path = write_model(tmp_path, model)
    done = run("simulate", str(path), check=False)
    assert done.returncode == 1
    theirs = done.stderr.decode().strip().removeprefix("tscsim-simulate: ")
    assert words in str(e.value)
    # the command names its file where the module says "model"
    assert str(e.value).replace("model", str(path), 1) == theirs or str(e.value) == theirs


def test_a_missing_file_is_an_os_error(tmp_path):
    with pytest.raises(OSError):
        tscsim.simulate(tmp_path / "none.json")
