# Type stubs of quorv.compat.emcee: emcee's autocorrelation functions from exact lag sums.
import numpy as np
from numpy.typing import ArrayLike, NDArray

class AutocorrError(Exception):
    """Raised if the chain is too short to estimate an autocorrelation time."""

    tau: NDArray[np.float64]
    def __init__(self, tau: NDArray[np.float64], *args: object, **kwargs: object) -> None: ...

def function_1d(x: ArrayLike) -> NDArray[np.float64]: ...
def auto_window(taus: NDArray[np.float64], c: float) -> int: ...
def integrated_time(
    x: ArrayLike, c: float = 5, tol: float = 50, quiet: bool = False
) -> NDArray[np.float64]: ...
def get_autocorr_time(
    chain: ArrayLike | object,
    discard: int = 0,
    thin: int = 1,
    c: float = 5,
    tol: float = 50,
    quiet: bool = False,
) -> NDArray[np.float64]: ...
