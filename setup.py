# What scikit-build needs beyond pyproject.toml: the version, the package, and the CMake build of its compiled part.
import re
from pathlib import Path

from skbuild import setup


def project_version():
    """The version of project(quorv VERSION ...) in CMakeLists.txt, the one place it is written."""
    text = (Path(__file__).parent / "CMakeLists.txt").read_text()
    return re.search(r"^project\(quorv VERSION ([0-9.]+)", text, re.M).group(1)


setup(
    version=project_version(),
    packages=["quorv", "quorv.compat"],
    package_dir={"quorv": "python/quorv", "quorv.compat": "python/quorv/compat"},
    # The type stubs go into the wheel beside the packages.
    package_data={"quorv": ["__init__.pyi", "xarray.pyi", "py.typed"], "quorv.compat": ["emcee.pyi", "pymbar.pyi"]},
    # Only the module, with the library linked into it, is installed into
    # the wheel; the program, its tests and its manual page are left out.
    cmake_args=["-DQUORV_TESTS=OFF", "-DQUORV_PYTHON=ON", "-DBUILD_SHARED_LIBS=OFF"],
    cmake_install_target="quorv_python_install",
    # CMake installs quorv/_core beside the package's source, python/quorv.
    cmake_install_dir="python",
)
