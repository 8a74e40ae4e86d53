"""The architecture page against the build: its table of modules names the
modules of VORTLIN_MODULES in their order, each with the modules its
targets link, and its table of public headers names every header of
include/vortlin.

    python3 architecture.py PAGE INCLUDEDIR MODULE=USED,USED... ...
"""

from __future__ import annotations

import re
import sys
from pathlib import Path


def table_rows(text: str, first_heading: str) -> list[list[str]]:
    """The rows of the first table whose header row starts with first_heading."""
    rows: list[list[str]] = []
    inside = False
    for line in text.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.startswith("|"):
            if inside:
                break
            continue
        if not inside:
            inside = cells[0] == first_heading
            continue
        if set(line) <= set("|-: "):
            continue
        rows.append(cells)
    return rows


def names(cell: str) -> list[str]:
    return re.findall(r"`([^`]+)`", cell)


def main(argv: list[str]) -> int:
    page, include = Path(argv[0]), Path(argv[1])
    built = {}
    for spec in argv[2:]:
        module, _, used = spec.partition("=")
        built[module] = [u for u in used.split(",") if u]
    text = page.read_text(encoding="utf-8")
    faults = []

    rows = table_rows(text, "module")
    shown = {}
    for row in rows:
        module = names(row[0])[0].removeprefix("src/")
        shown[module] = names(row[3])
    if list(shown) != list(built):
        faults.append(f"the modules shown are {list(shown)}, the build's {list(built)}")
    for module, used in built.items():
        if module in shown and sorted(shown[module]) != sorted(used):
            faults.append(f"{module} is shown using {shown[module]}; it links {used}")

    headers = {path.name.removesuffix(".in") for path in include.iterdir()
               if path.name.endswith((".hpp", ".hpp.in"))}
    listed = {names(row[0])[0] for row in table_rows(text, "header")}
    for header in sorted(headers - listed):
        faults.append(f"the public header {header} is not in the table of headers")
    for header in sorted(listed - headers):
        faults.append(f"the table of headers names {header}, which is not in {include}")

    for fault in faults:
        print(f"{page.name}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
