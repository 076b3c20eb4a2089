"""A first session with the tscsim module: read a public glow curve, resolve
it into its four peaks, print each trap level with its standard error, and
compare the fit with the exact curve of the first level.

    PYTHONPATH=build/python /usr/bin/python3 docs/tutorial.py [OUT.png]

matplotlib is optional: without it the plot is left out.
"""
import os
import sys

import numpy as np

import tscsim

here = os.path.dirname(os.path.abspath(__file__))
curve = tscsim.read_curve(os.path.join(here, "..", "tests", "data", "glow-curves", "glocanin-x002.csv"))
print("%d points, %.1f to %.1f K" % (len(curve), curve.T[0], curve.T[-1]))

# Four first-order peaks from the curve's own maxima and shoulders.
result = tscsim.fit(curve, peaks=4)
print("FOM %.4f %%, converged: %s" % (result.fom, result.converged))
for i, c in enumerate(result.components, 1):
    print("peak %d: Tm = %.2f K, E = %.4f ± %.4f eV" % (i, c.Tm, c.E, c.E_err))

# The same numbers as `tscsim-fit --json --peaks 4 glocanin-x002.csv`.
document = result.to_json()
assert '"components"' in document

# Given a heating rate the fit also gives ν: the exact curve of that trap
# then lies on the fitted component.
rated = tscsim.fit(curve, peaks=4, beta=1.0, area=1.0)
first = rated.components[0]
# Im in counts stands for a current q·S·ν·Nt·…: scale the exact curve to it.
exact = tscsim.exact_curve(curve.T, first.E, first.nu, 1e10, beta=1.0, T0=curve.T[0])
exact *= first.Im / exact.max()
print("first peak: exact curve against the fitted component, largest difference %.2g of Im"
      % (np.max(np.abs(exact - first.curve)) / first.Im))

try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no plot")
    sys.exit(0)

figure, axes = plt.subplots()
axes.plot(curve.T, curve.y, ".", label="measured")
axes.plot(result.T, result.fitted, label="fit")
for c in result.components:
    axes.plot(result.T, c.curve, "--", label="E = %.3f eV" % c.E)
axes.set_xlabel("T [K]")
axes.set_ylabel("signal")
axes.legend()
figure.savefig(sys.argv[1] if len(sys.argv) > 1 else "tutorial.png")
