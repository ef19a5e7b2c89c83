# Type stubs of quorv.xarray: the analyses for xarray DataArrays and Datasets with named dims.
from collections.abc import Sequence
from typing import Literal, TypeVar

import pandas
import xarray

_Data = TypeVar("_Data", xarray.DataArray, xarray.Dataset)

def rhat(
    data: _Data,
    method: Literal["rank", "basic"] = "rank",
    chain_dim: str = "chain",
    draw_dim: str = "draw",
    threads: int | None = None,
) -> _Data: ...
def rhat_nested(
    data: _Data,
    superchains: int | Sequence[object],
    chain_dim: str = "chain",
    draw_dim: str = "draw",
    threads: int | None = None,
) -> _Data: ...
def summary(
    data: xarray.DataArray | xarray.Dataset,
    hdi_prob: float = 0.94,
    chain_dim: str = "chain",
    draw_dim: str = "draw",
    threads: int | None = None,
) -> pandas.DataFrame: ...
def ess(
    data: _Data,
    method: Literal["bulk", "tail", "mean", "median", "sd", "quantile", "basic"] = "bulk",
    relative: bool = False,
    prob: float | None = None,
    chain_dim: str = "chain",
    draw_dim: str = "draw",
    threads: int | None = None,
) -> _Data: ...
def mcse(
    data: _Data,
    method: Literal["mean", "median", "sd", "quantile"] = "mean",
    prob: float | None = None,
    chain_dim: str = "chain",
    draw_dim: str = "draw",
    threads: int | None = None,
) -> _Data: ...
def summarize_chains(
    data: xarray.DataArray | xarray.Dataset, chain_dim: str = "chain", draw_dim: str = "draw", threads: int | None = None
) -> xarray.Dataset | dict[str, xarray.Dataset]: ...
def gamma_method(
    data: xarray.DataArray | xarray.Dataset,
    S: float = 1.5,
    window: int | None = None,
    chain_dim: str = "chain",
    draw_dim: str = "draw",
    threads: int | None = None,
    tau_exp: float | None = None,
    n_sigma: float = 1.0,
    max_lag: int = 1024,
    split_every: int = 4,
) -> xarray.Dataset | dict[str, xarray.Dataset]: ...
def summarize_series(
    data: xarray.DataArray | xarray.Dataset, dim: str = "draw", threads: int | None = None
) -> xarray.Dataset | dict[str, xarray.Dataset]: ...
def autocorrelation(
    data: _Data,
    dim: str = "draw",
    max_lag: int | None = None,
    lag_dim: str = "lag",
    threads: int | None = None,
) -> _Data: ...
