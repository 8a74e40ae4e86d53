"""The package's version is the project's, as CMakeLists.txt gives it."""

from __future__ import annotations

import re
from importlib import metadata

import vortlin
from conftest import ROOT


def test_the_version_is_the_projects_own():
    cmake = (ROOT / "CMakeLists.txt").read_text()
    project = re.search(r"^project\(vortlin VERSION ([0-9.]+)", cmake, re.MULTILINE)
    assert project, "CMakeLists.txt names no project version"
    assert vortlin.__version__ == project.group(1)
    assert metadata.version("vortlin") == project.group(1)
