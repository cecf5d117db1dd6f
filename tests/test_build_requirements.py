"""A machine that lacks a build requirement: CMake stops at the configure
step naming the Debian package to install, and the one line that installs
every requirement, which is the README's."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parent.parent


def _pkgconfig_dir_with(tmp_path, module):
    # A pkg-config search path that holds one of the two modules only.
    pcfiledir = subprocess.run(["pkg-config", "--variable", "pcfiledir", module],
                               capture_output=True, text=True, check=True).stdout.strip()
    only = tmp_path / "pc"
    only.mkdir()
    shutil.copy(Path(pcfiledir) / f"{module}.pc", only)
    return {"PKG_CONFIG_LIBDIR": str(only)}


CASES = [
    # (what hides the requirement, the Debian package named)
    ({"define": "PKG_CONFIG_EXECUTABLE=/nonexistent/pkg-config"}, "pkg-config"),
    ({"pkgconfig_only": "libdeflate"}, "libpcre2-dev"),
    ({"pkgconfig_only": "libpcre2-8"}, "libdeflate-dev"),
    ({"define": "CMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON"}, "nlohmann-json3-dev"),
    ({"define": "CMAKE_DISABLE_FIND_PACKAGE_Boost=ON"}, "libboost-context-dev"),
]


def _readme_line():
    (line,) = re.findall(r"^\s*sudo (apt-get install .*)$", (REPO / "README.md").read_text(), re.M)
    return line


@pytest.mark.parametrize("hide, package", CASES)
def test_missing_requirement_names_its_package(tmp_path, hide, package):
    env = None
    args = ["cmake", "-S", str(REPO), "-B", str(tmp_path / "tree"), "-G", "Ninja"]
    if "define" in hide:
        args.append("-D" + hide["define"])
    else:
        env = os.environ | _pkgconfig_dir_with(tmp_path, hide["pkgconfig_only"])
    done = subprocess.run(args, capture_output=True, text=True, env=env)
    assert done.returncode != 0
    message = " ".join(done.stderr.split())
    assert f"not found: install the Debian package {package}." in message
    assert _readme_line() in message


def test_readme_line_installs_the_makefile_build_packages():
    makefile = (REPO / "Makefile").read_text()
    (block,) = re.findall(r"^BUILD_APT_PACKAGES = \\\n(.*?)# end", makefile, re.M | re.S)
    listed = set(_readme_line().split()[2:])
    wanted = {p.strip(" \t\\") for p in block.splitlines()} - {""}
    # ccache only speeds rebuilds up; everything else is needed.
    assert wanted - {"ccache"} <= listed
    assert listed - wanted == set()
