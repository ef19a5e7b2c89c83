"""quorv.compat: emcee's and pymbar's correlation times from quorv's exact lag sums.

DESCRIPTION
    Modules with the functions, the arguments and the answers of two
    packages that estimate correlation times, one import away:

        from quorv.compat import emcee as autocorr      # for: from emcee import autocorr
        from quorv.compat import pymbar as timeseries   # for: from pymbar import timeseries

    - quorv.compat.emcee: integrated_time, function_1d, auto_window,
      get_autocorr_time (a sampler's) and AutocorrError, as emcee 3.1.4
      (Debian's python3-emcee) defines them.
    - quorv.compat.pymbar: statistical_inefficiency (and _fft, _multiple),
      integrated_autocorrelation_time (and _multiple), the normalized
      fluctuation correlation functions, detect_equilibration (and
      _binary_search) and subsample_correlated_data (with the camelCase
      names of pymbar 3 as aliases) and ParameterError, as pymbar 3.1.0
      (Debian's python3-pymbar, whose module calls itself 3.0.5) defines
      them.

    Each figure is the package's formula; only the summation differs. The
    lag sums run directly, each in increasing order of its products, one
    block of lags at a time, and stop at the block where the package's rule
    (Sokal's window, the first C(t) <= 0) stops, instead of an FFT of the
    whole series or one numpy pass per lag; where the package's own answer
    is an FFT's and the window or run is foreseen beyond the lags that one
    FFT costs, the answer is that FFT, formed as the package forms it. So the figures agree with the
    packages' to rounding (about 1e-12 relative, the FFT's own error where
    the package uses one), and the time follows the lags the rule needs,
    not the length of the series. help() of each module gives the
    definitions, the speed and where the packages' behaviour was kept.
"""

from quorv.compat import emcee, pymbar

__all__ = ["emcee", "pymbar"]
