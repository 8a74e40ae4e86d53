"""The documentation's examples, run and compared with what they show.

The convention (docs/dev/testing.md tells it to writers):

- A fenced block marked ``console`` is a shell session: every line that
  starts with ``$ `` is a command, the lines after it, up to the next
  command, are what it prints (standard output and standard error, as a
  terminal shows them). The commands of one block run one after the other in
  one shell, so ``cd`` carries on to the next.
- A fenced block marked ``python`` is a whole script; the block marked
  ``text`` right after it (nothing but blank lines between) is what it
  prints. A script without one must run without error.
- Blocks marked otherwise (``sh`` for the build and install commands,
  ``cmake``, ``cpp``, ``ini``, a plain fence) are shown and not run here.

Every example runs in a fresh temporary folder holding a copy of the
repository's ``examples/``, with ``vortlin`` and ``vortlin-check`` of the
build first on the path and ``python`` the interpreter the tests run under.
Before the comparison, lines lose their CR LF ends and trailing blanks, and
dates and times (``21:14 30Dec2026``, ``2026-12-30``) are masked in both,
the temporary folder is left out of the paths printed, and a line ``...``
in the shown output stands for any number of lines.

Run as a program it checks the shell sessions that need no Python package,
and with --packages that the first file (the README) names every Debian
package the given install script installs:
    python3 examples.py --programs DIR... [--packages install-deps.sh] FILE.md...
"""

from __future__ import annotations

import argparse
import dataclasses
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]

FENCE = re.compile(r"^(```+)\s*([A-Za-z0-9_+-]*)\s*$")
MASKS = [
    # The program's text: hour and minute of two digits, the day in a field
    # of three (blank-padded: " 4Jan2027" after the minute).
    (re.compile(r"\b\d\d:\d\d [ \d]\d[A-Z][a-z]{2}\d{4}\b"), "HH:MM DDMonYYYY"),
    (re.compile(r"\b\d{4}-\d\d-\d\d\b"), "YYYY-MM-DD"),
]
ELISION = "..."
# A marker line between the commands of one session, never in an output.
SEPARATOR = "\x1e-vortlin-example-command-\x1e"


@dataclasses.dataclass
class Example:
    """One runnable example of a document."""

    source: Path
    line: int  # of the opening fence
    kind: str  # "console" or "python"
    code: str
    shown: str | None  # the output shown, None where a script shows none

    @property
    def where(self) -> str:
        try:
            name = self.source.relative_to(REPOSITORY)
        except ValueError:
            name = self.source
        return f"{name}:{self.line}"

    @property
    def needs_python(self) -> bool:
        """Whether it runs the Python package (a script, or a session calling python)."""
        if self.kind == "python":
            return True
        return any(command.split()[:1] == ["python"] for command, _ in sessioncommands(self.code))


def fencedblocks(text: str) -> list[tuple[int, str, str]]:
    """(line of the fence, info word, content) of every fenced block."""
    blocks = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        fence, info, start = match.group(1), match.group(2), i
        body = []
        i += 1
        while i < len(lines) and lines[i].strip() != fence:
            body.append(lines[i])
            i += 1
        blocks.append((start + 1, info, "\n".join(body) + "\n"))
        i += 1
    return blocks


def examples(source: Path) -> list[Example]:
    """The runnable examples of a Markdown file, in order."""
    text = source.read_text(encoding="utf-8")
    lines = text.splitlines()
    blocks = fencedblocks(text)
    found = []
    for index, (line, info, body) in enumerate(blocks):
        if info == "console":
            found.append(Example(source, line, "console", body, None))
        elif info == "python":
            shown = None
            if index + 1 < len(blocks) and blocks[index + 1][1] == "text":
                end = line + body.count("\n") + 1  # the closing fence's line
                between = lines[end: blocks[index + 1][0] - 1]
                if all(not part.strip() for part in between):
                    shown = blocks[index + 1][2]
            found.append(Example(source, line, "python", body, shown))
    return found


def sessioncommands(code: str) -> list[tuple[str, str]]:
    """(command, shown output) of every command of a console session."""
    commands: list[tuple[str, list[str]]] = []
    for line in code.splitlines():
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands:
            commands[-1][1].append(line)
        elif line.strip():
            raise ValueError(f"a console block must start with a command ('$ '), not {line!r}")
    return [(command, "\n".join(out) + ("\n" if out else "")) for command, out in commands]


def normalised(text: str) -> list[str]:
    """The lines compared: CR LF ends and trailing blanks gone, dates masked."""
    result = []
    for line in text.replace("\r\n", "\n").split("\n"):
        line = line.rstrip()
        for pattern, mask in MASKS:
            line = pattern.sub(mask, line)
        result.append(line)
    while result and not result[-1]:
        result.pop()
    return result


def matches(shown: list[str], actual: list[str]) -> bool:
    """Whether the actual lines are the shown ones, each "..." standing for any lines."""
    if not shown:
        return not actual
    if shown[0] == ELISION:
        rest = shown[1:]
        return any(matches(rest, actual[start:]) for start in range(len(actual) + 1))
    return bool(actual) and shown[0] == actual[0] and matches(shown[1:], actual[1:])


def difference(example: Example, shown: str, actual: str, what: str) -> str | None:
    """None when the outputs agree, else a message showing both."""
    if matches(normalised(shown), normalised(actual)):
        return None
    return (f"{example.where}: `{what}` printed:\n{actual}"
            f"--- where the documentation shows:\n{shown}")


def withoutfolder(text: str, folder: Path) -> str:
    """The text with the example's folder left out of the paths in it (a
    Python warning names the script by its whole path)."""
    for prefix in {str(folder) + os.sep, str(folder.resolve()) + os.sep}:
        text = text.replace(prefix, "")
    return text


def workspace() -> Path:
    """A fresh folder of its own with a copy of the example decks."""
    folder = Path(tempfile.mkdtemp(prefix="vortlin-example-"))
    shutil.copytree(REPOSITORY / "examples", folder / "examples")
    return folder


def environment(programs: list[str], python: str | None, folder: Path) -> dict[str, str]:
    env = dict(os.environ)
    paths = [str(Path(p).resolve()) for p in programs]
    if python:
        # "python" in a session is the interpreter the tests run under.
        # A script, not a link: a virtual environment's interpreter knows
        # itself by the path it is started from.
        bindir = folder / ".python-bin"
        bindir.mkdir()
        launcher = bindir / "python"
        launcher.write_text(f"#!/bin/sh\nexec {shlex.quote(python)} \"$@\"\n")
        launcher.chmod(0o755)
        paths.insert(0, str(bindir))
    env["PATH"] = os.pathsep.join(paths + [env.get("PATH", "")])
    env["LC_ALL"] = "C"
    env.pop("OPENBLAS_NUM_THREADS", None)
    return env


def runconsole(example: Example, programs: list[str], python: str | None) -> list[str]:
    """Runs a session; the differences found, empty when it shows what it prints."""
    commands = sessioncommands(example.code)
    folder = workspace()
    try:
        script = "exec 2>&1\n" + "".join(
            f"{command}\nprintf '%s\\n' '{SEPARATOR}'\n" for command, _ in commands)
        run = subprocess.run(["bash", "-c", script], cwd=folder, capture_output=True,
                             env=environment(programs, python, folder), timeout=600)
        printed = withoutfolder(run.stdout.decode("utf-8", "replace"), folder)
        outputs = printed.split(SEPARATOR + "\n")
        problems = []
        for i, (command, shown) in enumerate(commands):
            actual = outputs[i] if i < len(outputs) else "(the session ended before it)\n"
            problem = difference(example, shown, actual, f"$ {command}")
            if problem:
                problems.append(problem)
        return problems
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def runpython(example: Example, programs: list[str], python: str) -> list[str]:
    """Runs a script; the differences found, empty when it prints what it shows."""
    folder = workspace()
    try:
        script = folder / "example.py"
        script.write_text(example.code, encoding="utf-8")
        run = subprocess.run([python, str(script)], cwd=folder, capture_output=True,
                             env=environment(programs, python, folder), timeout=600)
        out = withoutfolder(run.stdout.decode("utf-8", "replace"), folder)
        if run.returncode != 0:
            return [f"{example.where}: the script failed ({run.returncode}):\n{out}"
                    f"{run.stderr.decode('utf-8', 'replace')}"]
        if example.shown is None:
            return []
        problem = difference(example, example.shown, out, "the script")
        return [problem] if problem else []
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(example: Example, programs: list[str], python: str | None) -> list[str]:
    if example.kind == "console":
        return runconsole(example, programs, python)
    assert python, "a Python example needs an interpreter"
    return runpython(example, programs, python)


def installedpackages(script: Path) -> list[str]:
    """The package names of the script's "packages=( ... )" list."""
    match = re.search(r"^packages=\((.*?)^\)", script.read_text(), re.MULTILINE | re.DOTALL)
    if not match:
        raise ValueError(f"{script} has no packages=( ... ) list")
    return match.group(1).split()


def unnamedpackages(readme: Path, script: Path) -> list[str]:
    text = readme.read_text(encoding="utf-8")
    return [name for name in installedpackages(script) if f"`{name}`" not in text]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--programs", nargs="+", default=[],
                        help="folders of vortlin and vortlin-check")
    parser.add_argument("--packages", type=Path, help="the install script whose packages the "
                        "first file must name")
    parser.add_argument("files", nargs="+", type=Path)
    args = parser.parse_args()
    problems = []
    if args.packages:
        problems += [f"{args.files[0]} does not name the package `{name}` that "
                     f"{args.packages.name} installs"
                     for name in unnamedpackages(args.files[0], args.packages)]
    ran = 0
    for source in args.files:
        for example in examples(source.resolve()):
            if example.needs_python:
                continue  # the Python suite runs these, with the package installed
            ran += 1
            problems += run(example, args.programs, None)
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"{ran} shell examples run, {len(problems)} differ")
    return 1 if problems or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
