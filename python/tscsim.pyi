"""Thermally stimulated current: measured curves, exact and legacy glow curves, fits of trap levels.

Units: T in K, E in eV, nu in 1/s, Nt in 1/cm^2, beta in K/min, area in m^2, currents in A.
"""
from os import PathLike
from typing import Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

_Array = npt.ArrayLike
_Number = Union[float, int, str]
_List = Union[str, Sequence[Union[str, float, int]]]

class Curve:
    def __init__(self, T: _Array, y: _Array, sigma: Optional[_Array] = None, beta: Optional[float] = None,
                 area: Optional[float] = None) -> None: ...
    @property
    def T(self) -> npt.NDArray[np.float64]: ...
    @property
    def y(self) -> npt.NDArray[np.float64]: ...
    @property
    def sigma(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def beta(self) -> Optional[float]: ...
    @property
    def area(self) -> Optional[float]: ...
    @property
    def warnings(self) -> list[str]: ...
    @property
    def path(self) -> str: ...
    def __len__(self) -> int: ...

def read_curve(path: Union[str, PathLike[str]], beta: Optional[_Number] = None, columns: Optional[_List] = None,
               celsius: bool = False, area: Optional[_Number] = None) -> Curve: ...

def exact_curve(T: _Array, E: float, nu: float, Nt: float, beta: float, area: float = 1.0,
                T0: Optional[float] = None, kinetics: str = "first", b: Optional[float] = None,
                R: Optional[float] = None, fill: Optional[float] = None, alpha: Optional[float] = None,
                sigma: Optional[float] = None, nu_power: Optional[float] = None,
                vft: Optional[float] = None) -> npt.NDArray[np.float64]: ...

class LegacyCurve:
    @property
    def T(self) -> npt.NDArray[np.float64]: ...
    @property
    def I(self) -> npt.NDArray[np.float64]: ...
    @property
    def peak(self) -> Tuple[float, float]: ...
    def text(self, peak: bool = False, crlf: bool = False) -> str: ...

def legacy_curve(et: _Number = "0.8", nu: _Number = "1e8", nt: _Number = "1e13", t0: _Number = "200",
                 tend: _Number = "400", beta: _Number = "2", area: _Number = "1e-6") -> LegacyCurve: ...

class Component:
    model: str
    at_bound: list[str]
    Im: float
    Im_err: Optional[float]
    Tm: float
    Tm_err: Optional[float]
    E: float
    E_err: Optional[float]
    b: Optional[float]
    b_err: Optional[float]
    sigma: Optional[float]
    sigma_err: Optional[float]
    nu: Optional[float]
    nu_err: Optional[float]
    Nt: Optional[float]
    Nt_err: Optional[float]
    @property
    def curve(self) -> npt.NDArray[np.float64]: ...

class FitResult:
    fom: float
    chi2_reduced: Optional[float]
    r2: float
    converged: bool
    termination: str
    components: list[Component]
    notes: list[str]
    seconds: float
    @property
    def T(self) -> npt.NDArray[np.float64]: ...
    @property
    def y(self) -> npt.NDArray[np.float64]: ...
    @property
    def fitted(self) -> npt.NDArray[np.float64]: ...
    @property
    def residuals(self) -> npt.NDArray[np.float64]: ...
    def to_json(self) -> str: ...

def fit(curve: Curve, model: _List = "first", peaks: Optional[int] = None, tm: Optional[_Array] = None,
        fix: Union[None, str, Mapping[str, Optional[float]], Sequence[str]] = None,
        bounds: Union[None, str, Mapping[str, Tuple[Optional[float], Optional[float]]]] = None,
        background: str = "none", weights: str = "none", starts: int = 60, seed: int = 1, threads: int = 0,
        max_time: float = 60, beta: Optional[float] = None, area: Optional[float] = None,
        spread: float = 0.2, all_starts: bool = False) -> FitResult: ...

class Analysis:
    def to_json(self) -> str: ...
    def document(self) -> dict: ...

def analyze(curves: Union[Curve, Sequence[Curve]], area: Optional[float] = None, rise_fraction: float = 0.1,
            beta: Optional[float] = None) -> Analysis: ...

class Simulation:
    def to_json(self) -> str: ...
    def csv(self) -> str: ...
    def rows(self) -> dict[str, npt.NDArray[np.float64]]: ...

def simulate(model: Union[dict, str, PathLike[str]], max_time: float = 60) -> Simulation: ...
