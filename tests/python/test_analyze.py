"""The analysis methods through the module: tscsim-analyze's document, and
the energies of curves made with a known trap."""
import json

import numpy as np
import pytest

import tscsim
from conftest import curve_path, run_json

X001 = curve_path("glocanin-x001.csv")
X002 = curve_path("glocanin-x002.csv")


@pytest.mark.parametrize("path, kwargs, options", [
    (X001, {}, []),
    (X002 + "@2", {"area": 1e-4}, ["--area", "1e-4"]),
    (X001 + "@5", {"rise_fraction": 0.05}, ["--rise-fraction", "0.05"]),
])
def test_to_json_is_the_commands_document(path, kwargs, options):
    mine = tscsim.analyze(tscsim.read_curve(path), **kwargs)
    assert json.loads(mine.to_json()) == run_json("analyze", "--json", *options, path)
    assert mine.document() == json.loads(mine.to_json())


def test_curves_of_a_known_trap_at_three_heating_rates(tmp_path):
    # One first-order trap (E = 1.0 eV, ν = 1e10 /s) heated at 1, 2 and 5 K/min.
    T = np.arange(300.0, 480.0, 0.5)
    paths, curves = [], []
    for beta in (1, 2, 5):
        I = tscsim.exact_curve(T, 1.0, 1e10, 1e10, beta, area=1e-4, T0=300)
        path = tmp_path / ("b%d.txt" % beta)
        path.write_text("".join("%.17g %.17g\n" % p for p in zip(T, I)))
        paths.append("%s@%d" % (path, beta))
        curves.append(tscsim.read_curve(paths[-1], area=1e-4))
    mine = tscsim.analyze(curves)
    document = mine.document()
    assert document == run_json("analyze", "--json", "--area", "1e-4", *paths)
    rate = document["heating_rate"]
    assert rate["reason"] is None
    assert rate["E"] == pytest.approx(1.0, abs=0.01)
    # the released charge of each curve is q·S·Nt: Nt back within a percent
    for f in document["files"]:
        assert f["charge"]["Nt"] == pytest.approx(1e10, rel=0.01)


def test_curves_from_arrays_are_analysed_like_files():
    read = tscsim.read_curve(X001 + "@2")
    made = tscsim.Curve(read.T[::-1], read.y[::-1], beta=2)  # sorted as the command sorts
    a = tscsim.analyze(read).document()
    b = tscsim.analyze(made).document()
    assert a["peaks"] == b["peaks"] and a["bucci"] == b["bucci"]


@pytest.mark.parametrize("args, words", [
    (([],), "解析する曲線がありません"),
    ((tscsim.Curve([1, 2], [1, 2]),), None),
])
def test_bad_input_is_a_value_error(args, words):
    with pytest.raises(ValueError) as e:
        tscsim.analyze(*args)
    assert str(e.value)
    if words:
        assert words in str(e.value)
