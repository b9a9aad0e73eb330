"""Builds the extension aki._aki with the project's CMake build (pybind11's cmake_example
shape): the whole source tree above this folder, configured with AKI_BUILD_PYTHON for
the interpreter that runs this build."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = Path(__file__).resolve().parent.parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build_dir = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("AKI_BUILD_JOBS", "6")
        subprocess.run(["cmake", "-S", str(SOURCE_DIR), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                        "-DAKI_BUILD_PYTHON=ON", "-DAKI_BUILD_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_aki", f"-j{jobs}"], check=True)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build_dir / "python" / "aki" / target.name, target)


setup(ext_modules=[CMakeExtension("aki._aki")], cmdclass={"build_ext": CMakeBuild})
