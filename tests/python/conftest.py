"""Shared fixtures: the example decks, and runs of the real vortlin and
vortlin-check binaries in a temporary directory."""

from __future__ import annotations

import datetime
import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
EXAMPLE_DECKS = sorted(EXAMPLES.glob("*.ccl"))
BUILD = Path(os.environ.get("VORTLIN_BUILD_DIR", ROOT / "build" / "default")).resolve()

# Days of one digit (blank-padded) and of two, hours and minutes of one digit.
CLOCKS = [
    (datetime.datetime(2027, 1, 4, 7, 5), "07:05  4Jan2027"),
    (datetime.datetime(2027, 2, 9, 0, 0), "00:00  9Feb2027"),
    (datetime.datetime(2026, 12, 30, 21, 18), "21:18 30Dec2026"),
    (datetime.datetime(2027, 10, 10, 10, 10), "10:10 10Oct2027"),
]


def _program(relative: str) -> Path:
    path = BUILD / relative
    if not path.is_file():
        pytest.fail(f"{path} is missing: build it first (cmake --workflow --preset default), "
                    "or point VORTLIN_BUILD_DIR at a build directory")
    return path


@dataclass
class Run:
    console: str       # standard output, CR LF kept
    report: bytes      # vortlin.out
    status: int
    directory: Path

    def console_values(self, label: str) -> list[str]:
        """The text after label on each console line that starts with it."""
        return [line.split(label, 1)[1].strip() for line in self.console.splitlines()
                if line.strip().startswith(label)]

    def report_line(self, start: str) -> str:
        for line in self.report.decode("latin-1").split("\r\n"):
            if line.startswith(start):
                return line
        raise AssertionError(f"no report line starts with {start!r}")


@pytest.fixture(scope="session")
def vortlin_program() -> Path:
    return _program("src/driver/vortlin")


@pytest.fixture(scope="session")
def check_program() -> Path:
    return _program("src/check/vortlin-check")


@pytest.fixture
def run_vortlin(vortlin_program, tmp_path):
    """Runs vortlin on a copy of the deck in a temporary directory, the deck's
    file name typed at the prompt."""

    def run(deck: Path) -> Run:
        if deck.parent.resolve() != tmp_path.resolve():
            shutil.copy(deck, tmp_path / deck.name)
        done = subprocess.run([str(vortlin_program)], input=(deck.name + "\n").encode(),
                              capture_output=True, cwd=tmp_path, timeout=120)
        report = (tmp_path / "vortlin.out").read_bytes()
        return Run(done.stdout.decode("latin-1"), report, done.returncode, tmp_path)

    return run


@pytest.fixture
def write_deck(tmp_path):
    """Writes a deck file from its lines and returns its path."""

    def write(name: str, lines: list[str]) -> Path:
        path = tmp_path / name
        path.write_text("\n".join(lines) + "\n")
        return path

    return write
