"""The report as text against the vortlin.out the program writes."""

from __future__ import annotations

import datetime
import re

import pytest

import vortlin
from conftest import CLOCKS, EXAMPLE_DECKS, EXAMPLES, ROOT

MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec"


def computed_on(report: bytes) -> datetime.datetime:
    """The date and time of a report's header."""
    found = re.search(rb"Computed on (\d\d):(\d\d) *(\d+)(\w{3})(\d{4})\r\n", report)
    assert found, report[:200]
    hour, minute, day, month, year = found.groups()
    return datetime.datetime(int(year), MONTHS.index(month.decode()) // 3 + 1, int(day), int(hour), int(minute))


def as_bytes(text: str) -> bytes:
    return text.encode("utf-8", "surrogateescape")


@pytest.mark.parametrize("path", EXAMPLE_DECKS, ids=lambda p: p.stem)
def test_report_is_the_programs_vortlin_out(path, run_vortlin):
    run = run_vortlin(path)
    deck = vortlin.read_deck(str(run.directory / path.name))
    text = vortlin.report(deck, computed_on(run.report), name=path.name)
    assert as_bytes(text) == run.report


def test_every_kernel_and_thread_count_writes_the_same_report(run_vortlin):
    run = run_vortlin(EXAMPLES / "inboard_flap.ccl")
    deck = vortlin.read_deck(str(EXAMPLES / "inboard_flap.ccl"))
    when = computed_on(run.report)
    for kernel in vortlin.kernels:
        for threads in (1, 3):
            text = vortlin.report(deck, when, name="inboard_flap.ccl", kernel=kernel, threads=threads)
            assert as_bytes(text) == run.report, (kernel, threads)


GOLDEN = ROOT / "tests" / "fixtures" / "golden"
# The reference decks whose run writes the whole report (status 0).
GOLDEN_REPORTS = sorted(p for p in GOLDEN.iterdir() if (p / "status").read_text() == "0\n")


@pytest.mark.parametrize("threads", [1, 2, 0])
@pytest.mark.parametrize("directory", GOLDEN_REPORTS, ids=lambda p: p.name)
def test_the_512_bit_kernel_writes_the_reference_decks_reports(directory, threads):
    """The reports computed independently of this program, from the 512-bit set where the
    processor has it (else the best set it has), on one, two and every thread."""
    deck = vortlin.read_deck(str(directory / (directory.name + ".ccl")))
    text = vortlin.report(deck, datetime.datetime(2027, 1, 4, 7, 30), name=directory.name + ".ccl",
                          kernel="avx512", threads=threads)
    masked = re.sub(rb"Computed on [^\r\n]*", b"Computed on <date>", as_bytes(text))
    assert masked == (directory / "vortlin.out").read_bytes()


def test_a_deck_without_terms_reports_what_the_program_leaves(write_deck, run_vortlin):
    path = write_deck("noterms.ccl", ["TITLE no loading at all", "SPAN 4", "LOADING", "a line of words"])
    run = run_vortlin(path)
    assert b"Fourier" not in run.report
    text = vortlin.report(vortlin.read_deck(str(path)), computed_on(run.report), name=path.name)
    assert as_bytes(text) == run.report


def test_a_deck_from_arrays_reports_like_its_file(run_vortlin):
    run = run_vortlin(EXAMPLES / "rolling.ccl")
    read = vortlin.read_deck(str(EXAMPLES / "rolling.ccl"))
    made = vortlin.Deck(read.y, read.ccl, span=read.span, sref=read.sref, symmetric=read.symmetric,
                        terms=read.terms, title=" " + read.title)
    assert as_bytes(vortlin.report(made, computed_on(run.report), name="rolling.ccl")) == run.report


def test_the_header_takes_the_clock_and_the_decks_name():
    deck = vortlin.read_deck(str(EXAMPLES / "elliptic"))
    before = datetime.datetime.now().replace(second=0, microsecond=0)
    text = vortlin.report(deck)
    after = datetime.datetime.now().replace(second=0, microsecond=0)
    assert computed_on(as_bytes(text)) in (before, after)
    # The name the deck opened under is the path with ".ccl"; the header holds
    # the 80 columns the program reads a deck name in, wherever the checkout is.
    opened = str(EXAMPLES / "elliptic.ccl")
    assert deck.name == opened
    assert f"   Input file: {opened[:80]}\r\n" in text
    assert all(line.endswith("\r") for line in text.split("\n")[:-1]) and text.endswith("\r\n")


@pytest.mark.parametrize("when, text", CLOCKS, ids=[text for _, text in CLOCKS])
def test_the_headers_date_reads_back_on_every_kind_of_day(when, text):
    report = vortlin.report(vortlin.Deck([0.1], [0.2]), when, name="d.ccl")
    assert f"    Computed on {text}\r\n" in report
    assert computed_on(as_bytes(report)) == when


def test_a_long_name_is_cut_as_the_dialogue_cuts_it():
    text = vortlin.report(vortlin.Deck([0.1], [0.2]), datetime.datetime(2009, 1, 28, 9, 5), name="x" * 100)
    assert " Input file: " + "x" * 80 + "\r\n" in text
    assert "Computed on 09:05 28Jan2009\r\n" in text


@pytest.mark.parametrize("when, error", [("today", TypeError), (datetime.date(2009, 1, 28), TypeError)])
def test_a_bad_date_is_refused(when, error):
    with pytest.raises(error, match="when must be a datetime"):
        vortlin.report(vortlin.Deck([0.1], [0.2]), when)


def test_the_report_is_made_without_a_file(run_vortlin, tmp_path, monkeypatch):
    """No file appears in the working or the temporary folder, and a
    temporary folder that cannot hold one changes nothing."""
    run = run_vortlin(EXAMPLES / "inboard_flap.ccl")
    deck = vortlin.read_deck(str(EXAMPLES / "inboard_flap.ccl"))
    when = computed_on(run.report)
    working, temporary = tmp_path / "working", tmp_path / "temporary"
    working.mkdir()
    temporary.mkdir()
    monkeypatch.chdir(working)
    for folder in (temporary, tmp_path / "no such folder"):
        monkeypatch.setenv("TMPDIR", str(folder))
        text = vortlin.report(deck, when, name="inboard_flap.ccl")
        assert as_bytes(text) == run.report, folder
        assert list(working.iterdir()) == [] and list(temporary.iterdir()) == []
