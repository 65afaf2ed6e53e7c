"""Builds the quorvel package with the library inside it.

The library is built by the project's own CMake build (its flags, its export
map and its checks), never by setuptools' compiler: the build configures the
top-level project with only the library on (no tests, quorvel-run,
examples or install rules) in a temporary folder, builds the
`quorvel` target and copies the file into quorvel/lib/. The version is the
one of the project() call in the top-level CMakeLists.txt.
"""
import os
import pathlib
import re
import shutil
import tempfile

from setuptools import setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

PROJECT = pathlib.Path(__file__).resolve().parent.parent
LIBRARY_NAMES = ("quorvel.so", "quorvel.dll", "quorvel.dylib")


def project_version():
    cmakelists = PROJECT / "CMakeLists.txt"
    try:
        text = cmakelists.read_text()
    except OSError as e:
        raise SystemExit(f"quorvel: the package is built from the project's source tree, "
                         f"and {cmakelists} cannot be read: {e}") from None
    found = re.search(r"project\(\s*quorvel\s+VERSION\s+([0-9][0-9.]*)", text)
    if found is None:
        raise SystemExit(f"quorvel: no 'project(quorvel VERSION ...)' in {cmakelists}")
    return found.group(1)


class build_with_library(build_py):
    """Copies the Python files, then builds the library with CMake and puts
    it and the version into the built package."""

    def run(self):
        # pip builds in the source tree: nothing of an earlier build may
        # reach the wheel.
        package = pathlib.Path(self.build_lib) / "quorvel"
        shutil.rmtree(package, ignore_errors=True)
        super().run()
        (package / "_version.py").write_text(
            f'# Written by setup.py from the project() call in CMakeLists.txt.\n'
            f'__version__ = "{project_version()}"\n')
        target = package / "lib"
        target.mkdir(exist_ok=True)
        # A fresh CMake build every time: no cache left from another
        # compiler, other flags or an older tree.
        with tempfile.TemporaryDirectory(prefix="quorvel-cmake-") as binary_dir:
            built = self.build_library(pathlib.Path(binary_dir))
            shutil.copy2(built, target / built.name)

    def build_library(self, binary_dir):
        cmake = os.environ.get("CMAKE", "cmake")
        jobs = str(min(os.cpu_count() or 1, 8))
        self.spawn([cmake, "-S", str(PROJECT), "-B", str(binary_dir),
                    "-DCMAKE_BUILD_TYPE=Release", "-DQUORVEL_BUILD_TESTS=OFF",
                    "-DQUORVEL_BUILD_CLI=OFF", "-DQUORVEL_BUILD_EXAMPLES=OFF",
                    "-DQUORVEL_INSTALL=OFF"])
        self.spawn([cmake, "--build", str(binary_dir), "--target", "quorvel",
                    "--parallel", jobs])
        found = [binary_dir / "bin" / name for name in LIBRARY_NAMES
                 if (binary_dir / "bin" / name).is_file()]
        if len(found) != 1:
            raise SystemExit(f"quorvel: expected one of {', '.join(LIBRARY_NAMES)} "
                             f"in {binary_dir / 'bin'}, found {len(found)}")
        return found[0]


class platform_wheel(bdist_wheel):
    """A wheel for one platform (it holds a native library) and any Python 3:
    the library is loaded through ctypes, not as an extension module."""

    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


setup(version=project_version(),
      cmdclass={"build_py": build_with_library, "bdist_wheel": platform_wheel})
