"""The package's documentation against the package: every public name in
both references, a numpydoc table for every parameter of every public
function and method, and one docstring for each function (the extension's
functions that the package wraps carry none of their own)."""

from __future__ import annotations

import inspect
import re

import pytest

import vortlin
from vortlin import _vortlin
from conftest import ROOT

SPHINX_INDEX = (ROOT / "docs" / "api" / "index.rst").read_text(encoding="utf-8")
PYTHON_REFERENCE = (ROOT / "docs" / "reference" / "python.md").read_text(encoding="utf-8")


@pytest.mark.parametrize("name", vortlin.__all__)
def test_every_public_name_is_in_both_references(name):
    assert re.search(rf"^\.\. auto\w+:: vortlin\.{name}$", SPHINX_INDEX, re.MULTILINE), name
    assert re.search(rf"`{name}[`(]", PYTHON_REFERENCE), name


def documented_callables():
    """(label, callable) of each public function and of each method a public
    class defines in Python, properties left out."""
    found = []
    for name in vortlin.__all__:
        item = getattr(vortlin, name)
        if inspect.isfunction(item):
            found.append((name, item))
        elif inspect.isclass(item):
            for member, value in vars(item).items():
                if isinstance(value, classmethod):
                    value = value.__func__
                if not member.startswith("_") and inspect.isfunction(value):
                    found.append((f"{name}.{member}", value))
    found.append(("Fit.loading", vortlin.Fit.loading))
    # The classes: their parameters in the class's docstring (Deck's, made
    # by the extension, in its constructor's); a record's fields may be its
    # Attributes.
    for name in vortlin.__all__:
        item = getattr(vortlin, name)
        if inspect.isclass(item) and not issubclass(item, Exception) and item is not vortlin.Fit:
            found.append((name, item))
    return found


def section(doc: str, title: str) -> str:
    """The body of a numpydoc section: from its underlined title to the next."""
    match = re.search(rf"^\s*{title}\n\s*-+\n(.*?)(?=^\s*\w[\w ]*\n\s*-+\n|\Z)", doc,
                      re.MULTILINE | re.DOTALL)
    return match.group(1) if match else ""


@pytest.mark.parametrize("label, function",
                         [pytest.param(*item, id=item[0]) for item in documented_callables()])
def test_every_parameter_and_result_has_its_numpydoc_entry(label, function):
    doc = inspect.getdoc(function) or ""
    if function is vortlin.Deck:
        doc = inspect.getdoc(vortlin.Deck.__init__)
    signature = inspect.signature(function)
    parameters = [p for p in signature.parameters if p not in ("self", "cls")]
    table = section(doc, "Parameters")
    if inspect.isclass(function):
        table += section(doc, "Attributes")
    for parameter in parameters:
        # An entry "name : type", or "a, b : type" for several alike.
        assert re.search(rf"^\s*(\w+, )*{parameter}(, \w+)* :", table, re.MULTILINE), \
            (label, parameter)
    if not inspect.isclass(function) and signature.return_annotation not in (
            "None", None, inspect.Signature.empty):
        assert section(doc, "Returns").strip(), label


@pytest.mark.parametrize("name", [n for n in vortlin.__all__
                                  if inspect.isfunction(getattr(vortlin, n))
                                  and callable(getattr(_vortlin, n, None))])
def test_a_wrapped_extension_function_leaves_its_documentation_to_the_package(name):
    # nanobind's docstring of a function given none is its signature alone.
    assert "\n" not in getattr(_vortlin, name).__doc__.strip(), name
    assert inspect.getdoc(getattr(vortlin, name)), name


@pytest.mark.parametrize("name", ["kernels", "default_kernel", "FLAG_BITS"])
def test_module_data_is_documented_as_the_packages_own(name):
    """Sphinx reads a module value's docstring from the source beside its
    assignment in vortlin/__init__.py; without one it shows the type's."""
    source = (ROOT / "src" / "python" / "vortlin" / "__init__.py").read_text(encoding="utf-8")
    assert re.search(rf'^{name}: [^\n]+\n"""', source, re.MULTILINE), name


def test_a_bending_optimum_prints_a_summary_not_its_coefficients():
    check = vortlin.check(vortlin.read_deck(str(ROOT / "examples" / "inboard_flap.ccl")))
    best = check.bending_optimum
    printed = str(best)
    assert printed == repr(best)
    assert printed == (f"BendingOptimum(cd={best.cd!r}, efficiency={best.efficiency!r}, "
                       f"span_ratio={best.span_ratio!r}, cd_span_free={best.cd_span_free!r}, "
                       f"terms={check.terms})")
    assert len(best.coefficients) == 80 and len(printed) < 200


def anchor(heading: str) -> str:
    """The anchor a Markdown renderer gives a heading: lower case, its
    punctuation dropped, its blanks hyphens."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


MARKDOWN = [ROOT / "README.md", ROOT / "CHANGELOG.md", ROOT / "src" / "python" / "README.md",
            *sorted((ROOT / "docs").rglob("*.md"))]


@pytest.mark.parametrize("page", MARKDOWN, ids=lambda p: str(p.relative_to(ROOT)))
def test_every_relative_link_reaches_its_page_and_heading(page):
    text = page.read_text(encoding="utf-8")
    for target in re.findall(r"\]\(([^)\s]+)\)", text.replace("\n", " ")):
        if re.match(r"\w+:", target):  # a URL, not a page of the tree
            continue
        path, _, heading = target.partition("#")
        linked = (page.parent / path).resolve() if path else page
        assert linked.exists(), (target, page)
        if heading:
            headings = re.findall(r"^#+ (.+)$", linked.read_text(encoding="utf-8"), re.MULTILINE)
            assert heading in [anchor(h) for h in headings], (target, page)
