# The test files that Debian ships with emcee and pymbar, run against quorv.compat in place of the packages' modules.
import importlib.util
import sys
from pathlib import Path

import pytest

from quorv.compat import emcee as q_emcee
from quorv.compat import pymbar as q_pymbar


def package_test_file(package, relative):
    """The path of a test file of an installed package, or a skip when the
    package or its tests are not installed."""
    module = pytest.importorskip(package, reason=f"{package} is not installed (Debian package python3-{package})")
    path = Path(module.__file__).parent / relative
    if not path.is_file():
        pytest.skip(f"{package} is installed without its tests ({relative})")
    return path


def load_with(path, replaced, name):
    """The test module at path, imported while the modules named in
    `replaced` (module name -> replacement) stand in for the package's own,
    both in sys.modules and as attributes of their parent packages; every
    other module of the package stays the package's."""
    saved_modules = {module: sys.modules.get(module) for module in replaced}
    saved_attributes = {}
    for module, replacement in replaced.items():
        parent, _, child = module.rpartition(".")
        importlib.import_module(module)
        saved_attributes[module] = getattr(sys.modules[parent], child)
        sys.modules[module] = replacement
        setattr(sys.modules[parent], child, replacement)
    try:
        found = importlib.util.spec_from_file_location(name, path)
        loaded = importlib.util.module_from_spec(found)
        found.loader.exec_module(loaded)
    finally:
        for module in replaced:
            parent, _, child = module.rpartition(".")
            sys.modules[module] = saved_modules[module]
            setattr(sys.modules[parent], child, saved_attributes[module])
    return loaded


# Test name -> why it fails against the package itself on Debian, so that it
# is not expected to pass here either if quorv.compat were the package; with
# quorv.compat in its place every one of them is run and must pass.
FAILING_AGAINST_THE_PACKAGE = {
    "test_statistical_inefficiency_fft": "pymbar 3.1.0 passes acf(unbiased=True), renamed adjusted in statsmodels 0.13",
    "test_statistical_inefficiency_fft_gaussian": "the same keyword",
    "test_detectEquil_binary": "the same keyword",
    "test_compare_detectEquil": "the same keyword",
}

EMCEE_TESTS = ["test_1d", "test_nd", "test_too_short", "test_autocorr_multi_works"]
PYMBAR_TESTS = [
    "test_statistical_inefficiency_single",
    "test_statistical_inefficiency_multiple",
    "test_statistical_inefficiency_fft",
    "test_statistical_inefficiency_fft_gaussian",
    "test_detectEquil",
    "test_detectEquil_binary",
    "test_compare_detectEquil",
    "test_detectEquil_constant_trailing",
    "test_correlationFunctionMultiple",
]


@pytest.fixture(scope="module")
def emcee_tests():
    path = package_test_file("emcee", "tests/unit/test_autocorr.py")
    return load_with(path, {"emcee.autocorr": q_emcee}, "emcee_test_autocorr_on_quorv")


@pytest.fixture(scope="module")
def pymbar_tests():
    path = package_test_file("pymbar", "tests/test_timeseries.py")
    return load_with(path, {"pymbar.timeseries": q_pymbar}, "pymbar_test_timeseries_on_quorv")


def test_the_lists_are_the_files_tests(emcee_tests, pymbar_tests):
    """A test added to or removed from a package's file shows here."""
    assert sorted(n for n in vars(emcee_tests) if n.startswith("test_")) == sorted(EMCEE_TESTS)
    assert sorted(n for n in vars(pymbar_tests) if n.startswith("test_")) == sorted(PYMBAR_TESTS)


@pytest.mark.parametrize("name", EMCEE_TESTS)
def test_emcee_test_autocorr(emcee_tests, name):
    assert getattr(emcee_tests, "integrated_time") is q_emcee.integrated_time
    getattr(emcee_tests, name)()


@pytest.mark.parametrize("name", PYMBAR_TESTS)
def test_pymbar_test_timeseries(pymbar_tests, name):
    assert pymbar_tests.timeseries is q_pymbar
    getattr(pymbar_tests, name)()
