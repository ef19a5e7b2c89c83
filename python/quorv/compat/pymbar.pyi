# Type stubs of quorv.compat.pymbar: pymbar's timeseries functions from exact lag sums.
from typing import Literal, Sequence, overload

import numpy as np
from numpy.typing import ArrayLike, NDArray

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
def statistical_inefficiency_fft(
    A_n: ArrayLike, mintime: float = 3, memsafe: bool | None = None
) -> float: ...
def integrated_autocorrelation_time(
    A_n: ArrayLike, B_n: ArrayLike | None = None, fast: bool = False, mintime: float = 3
) -> float: ...
def integrated_autocorrelation_time_multiple(
    A_kn: ArrayLike | Sequence[ArrayLike], fast: bool = False
) -> float: ...
def normalized_fluctuation_correlation_function(
    A_n: ArrayLike, B_n: ArrayLike | None = None, N_max: int | None = None, norm: bool = True
) -> NDArray[np.float64]: ...
def normalized_fluctuation_correlation_function_multiple(
    A_kn: list[ArrayLike],
    B_kn: list[ArrayLike] | None = None,
    N_max: int | None = None,
    norm: bool = True,
    truncate: bool = False,
) -> NDArray[np.float64]: ...
def detect_equilibration_binary_search(
    A_t: ArrayLike, bs_nodes: int = 10
) -> tuple[int | np.integer, float, float]: ...
def subsample_correlated_data(
    A_t: ArrayLike,
    g: float | None = None,
    fast: bool = False,
    conservative: bool = False,
    verbose: bool = False,
) -> list[int] | range: ...

statisticalInefficiency = statistical_inefficiency
statisticalInefficiencyMultiple = statistical_inefficiency_multiple
statisticalInefficiency_fft = statistical_inefficiency_fft
detectEquilibration = detect_equilibration
detectEquilibration_binary_search = detect_equilibration_binary_search
subsampleCorrelatedData = subsample_correlated_data
integratedAutocorrelationTime = integrated_autocorrelation_time
integratedAutocorrelationTimeMultiple = integrated_autocorrelation_time_multiple
normalizedFluctuationCorrelationFunction = normalized_fluctuation_correlation_function
normalizedFluctuationCorrelationFunctionMultiple = normalized_fluctuation_correlation_function_multiple
