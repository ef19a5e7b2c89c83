# Type stubs of quorv.xarray: the analyses for xarray DataArrays and Datasets with named dims.
from typing import Literal, TypeVar

import xarray

_Data = TypeVar("_Data", xarray.DataArray, xarray.Dataset)

def rhat(
    data: _Data,
    method: Literal["rank", "basic"] = "rank",
    chain_dim: str = "chain",
    draw_dim: str = "draw",
    threads: int | None = None,
) -> _Data: ...
def ess(
    data: _Data,
    method: Literal["bulk", "tail", "mean"] = "bulk",
    relative: bool = False,
    chain_dim: str = "chain",
    draw_dim: str = "draw",
    threads: int | None = None,
) -> _Data: ...
def mcse(data: _Data, chain_dim: str = "chain", draw_dim: str = "draw", threads: int | None = None) -> _Data: ...
def summarize_chains(
    data: xarray.DataArray, chain_dim: str = "chain", draw_dim: str = "draw", threads: int | None = None
) -> xarray.Dataset: ...
def gamma_method(
    data: xarray.DataArray,
    S: float = 1.5,
    window: int | None = None,
    chain_dim: str = "chain",
    draw_dim: str = "draw",
    threads: int | None = None,
    tau_exp: float | None = None,
    n_sigma: float = 1.0,
) -> xarray.Dataset: ...
def summarize_series(data: xarray.DataArray, dim: str = "draw", threads: int | None = None) -> xarray.Dataset: ...
def autocorrelation(
    data: xarray.DataArray,
    dim: str = "draw",
    max_lag: int | None = None,
    lag_dim: str = "lag",
    threads: int | None = None,
) -> xarray.DataArray: ...
