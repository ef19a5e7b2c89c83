# The convergence diagnostics written out in numpy and scipy as the peers
# compute them, one parameter at a time: ranks by scipy.stats.rankdata,
# normal scores by scipy.special.ndtri, autocovariances by an FFT per chain.
# An oracle of another shape for the tests (agreement to rounding), and the
# baseline of bench/chains_bench.py.
import numpy as np
from scipy.special import ndtri
from scipy.stats import rankdata


def split_chains(x):
    """(chain, draw) -> (2*chain, draw//2); an odd middle draw dropped."""
    n = x.shape[1]
    if n == 1:
        return x
    half = n // 2
    return np.concatenate([x[:, :half], x[:, n - half:]], axis=0)


def z_scale(x):
    r = rankdata(x, method="average").reshape(x.shape)
    return ndtri((r - 3 / 8) / (x.size + 1 / 4))


def not_diagnosable(x):
    return not np.all(np.isfinite(x)) or np.ptp(x) < np.finfo(float).eps


def _rhat(x):
    if x.shape[1] < 2 or not_diagnosable(x):
        return np.nan
    n = x.shape[1]
    between = n * np.var(x.mean(axis=1), ddof=1)
    within = np.mean(np.var(x, axis=1, ddof=1))
    return np.sqrt((between / within + n - 1) / n)


def autocovariance(x):
    """Lags 0 ... n-1 of each row, divisor n, by an FFT of twice the length."""
    n = x.shape[-1]
    size = 2 ** int(np.ceil(np.log2(2 * n)))
    d = x - x.mean(axis=-1, keepdims=True)
    f = np.fft.rfft(d, size)
    return np.fft.irfft(f * np.conj(f), size)[..., :n] / n


def _ess(x):
    m, n = x.shape
    if n < 3 or not_diagnosable(x):
        return np.nan
    acov = autocovariance(x)
    mean_var = acov[:, 0].mean() * n / (n - 1)
    var_plus = mean_var * (n - 1) / n
    if m > 1:
        var_plus += np.var(x.mean(axis=1), ddof=1)
    mean_acov = acov.mean(axis=0)
    rho = np.zeros(n)
    t = 0
    even, odd = 1.0, 1 - (mean_var - mean_acov[1]) / var_plus
    rho[0], rho[1] = even, odd
    while t < n - 5 and not np.isnan(even + odd) and even + odd > 0:
        t += 2
        even = 1 - (mean_var - mean_acov[t]) / var_plus
        odd = 1 - (mean_var - mean_acov[t + 1]) / var_plus
        if even + odd >= 0:
            rho[t], rho[t + 1] = even, odd
    max_t = t
    if even > 0:
        rho[max_t] = even
    t = 0
    while t <= max_t - 4:
        t += 2
        if rho[t] + rho[t + 1] > rho[t - 2] + rho[t - 1]:
            rho[t] = (rho[t - 2] + rho[t - 1]) / 2
            rho[t + 1] = rho[t]
    s = m * n
    tau = -1 + 2 * rho[: max(max_t, 1)].sum() + rho[max_t]
    return s / max(tau, 1 / np.log10(s))


def rhat(x, method="rank"):
    if not_diagnosable(x):
        return np.nan
    if method == "basic":
        return _rhat(split_chains(x))
    bulk = _rhat(z_scale(split_chains(x)))
    tail = _rhat(z_scale(split_chains(np.abs(x - np.median(x)))))
    return np.nan if np.isnan(bulk) or np.isnan(tail) else max(bulk, tail)


def ess(x, method="bulk"):
    if not_diagnosable(x):
        return np.nan
    if method == "bulk":
        return _ess(z_scale(split_chains(x)))
    if method == "mean":
        return _ess(split_chains(x))
    low, high = (_ess(split_chains((x <= np.quantile(x, p)).astype(float))) for p in (0.05, 0.95))
    return np.nan if np.isnan(low) or np.isnan(high) else min(low, high)


def mcse(x):
    return np.std(x, ddof=1) / np.sqrt(ess(x, "mean"))
