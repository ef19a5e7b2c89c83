# Type stubs of quorv.compat.pymbar: pymbar's timeseries functions from exact lag sums.
from typing import Literal, Sequence, overload

import numpy as np
from numpy.typing import ArrayLike

class ParameterError(ValueError):
    """An error in the input parameters has been detected."""

def statistical_inefficiency(
    A_n: ArrayLike,
    B_n: ArrayLike | None = None,
    fast: bool = False,
    mintime: float = 3,
    fft: bool = False,
) -> float: ...
@overload
def statistical_inefficiency_multiple(
    A_kn: ArrayLike | Sequence[ArrayLike],
    fast: bool = False,
    return_correlation_function: Literal[False] = False,
) -> float: ...
@overload
def statistical_inefficiency_multiple(
    A_kn: ArrayLike | Sequence[ArrayLike], fast: bool, return_correlation_function: Literal[True]
) -> tuple[float, list[tuple[int, float]]]: ...
def detect_equilibration(
    A_t: ArrayLike, fast: bool = True, nskip: int = 1
) -> tuple[int | np.integer, float | np.float32, float | np.float32]: ...
def subsample_correlated_data(
    A_t: ArrayLike,
    g: float | None = None,
    fast: bool = False,
    conservative: bool = False,
    verbose: bool = False,
) -> list[int] | range: ...

statisticalInefficiency = statistical_inefficiency
statisticalInefficiencyMultiple = statistical_inefficiency_multiple
detectEquilibration = detect_equilibration
subsampleCorrelatedData = subsample_correlated_data
