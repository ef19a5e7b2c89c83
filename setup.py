# What scikit-build needs beyond pyproject.toml: the package, and the CMake build of its compiled part.
from skbuild import setup

setup(
    packages=["quorv", "quorv.compat"],
    package_dir={"quorv": "python/quorv", "quorv.compat": "python/quorv/compat"},
    # Only the module, with the library linked into it, is installed into
    # the wheel; the program, its tests and its manual page are left out.
    cmake_args=["-DQUORV_TESTS=OFF", "-DQUORV_PYTHON=ON", "-DBUILD_SHARED_LIBS=OFF"],
    cmake_install_target="quorv_python_install",
    # CMake installs quorv/_quorv beside the package's source, python/quorv.
    cmake_install_dir="python",
)
