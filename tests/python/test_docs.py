"""The documentation's Python examples and the shell sessions that call
Python, run and compared with what they show (tests/docs/examples.py has the
convention; the C++ suite runs the other shell sessions)."""

from __future__ import annotations

import sys

import pytest

import vortlin

from conftest import BUILD, CLOCKS, ROOT

sys.path.insert(0, str(ROOT / "tests" / "docs"))
import examples as documentation  # noqa: E402

DOCUMENTS = [ROOT / "README.md", ROOT / "docs" / "guide.md", ROOT / "src" / "python" / "README.md"]
PROGRAMS = [str(BUILD / "src" / "driver"), str(BUILD / "src" / "check")]

PYTHON_EXAMPLES = [example for document in DOCUMENTS for example in documentation.examples(document)
                   if example.needs_python]


def test_the_documents_hold_python_examples():
    assert PYTHON_EXAMPLES, "no Python example found: the block markers are not read"


@pytest.mark.parametrize("example", PYTHON_EXAMPLES, ids=lambda example: example.where)
def test_example_prints_what_the_documentation_shows(example, vortlin_program, check_program):
    problems = documentation.run(example, PROGRAMS, sys.executable)
    assert not problems, "\n".join(problems)


@pytest.mark.parametrize("when, text", CLOCKS, ids=[text for _, text in CLOCKS])
def test_the_documents_date_mask_covers_the_reports_date(when, text):
    header = vortlin.report(vortlin.Deck([0.1], [0.2]), when, name="d.ccl").split("\r\n")[3]
    assert header == f"    Computed on {text}"
    assert documentation.normalised(header) == documentation.normalised("    Computed on 21:18 30Dec2026")
