"""Sphinx configuration of the Python API reference: autodoc from the
installed package's docstrings (scripts/test-python.sh builds it with
warnings as errors)."""

import vortlin

project = "vortlin"
author = "the vortlin developers"
copyright = "2026, the vortlin developers"
release = vortlin.__version__
# napoleon reads the numpydoc sections (Parameters, Returns, ...) of the
# docstrings that have them.
extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon"]
napoleon_google_docstring = False
napoleon_numpy_docstring = True
# Attributes sections as fields of the class, not entries beside the members.
napoleon_use_ivar = True
autodoc_default_options = {"members": True, "undoc-members": False}
autodoc_member_order = "bysource"
# A class shows its constructor's signature and docstring with its own.
autoclass_content = "both"
# The extension's functions carry their signature in the first docstring line.
autodoc_docstring_signature = True
autodoc_typehints = "signature"
# NumPy's array types by their names, not spelt out as the unions they are.
autodoc_type_aliases = {"npt.ArrayLike": "numpy.typing.ArrayLike",
                        "npt.NDArray": "numpy.typing.NDArray"}
html_theme = "alabaster"
exclude_patterns = ["_build"]
