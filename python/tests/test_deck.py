"""aki.Deck: exact bytes kept, values read and written by aki-deck's own code, its check."""

import json
import subprocess

import pytest

import aki
from conftest import SAMPLE_DECK

SAMPLE = SAMPLE_DECK.read_bytes()


def test_a_deck_read_runs_its_exact_bytes(tmp_path):
    # CR LF line ends, a remark past the last field, a Ctrl-Z tail: nothing rewritten.
    odd = SAMPLE.replace(b"\n", b"\r\n").replace(b"      10.0\r\n", b"      10.0 km\r\n") + b"\x1a"
    path = tmp_path / "odd.dat"
    path.write_bytes(odd)
    deck = aki.Deck.read(path)
    assert deck.to_bytes() == odd
    assert aki.run(deck).report == aki.run(path).report
    assert deck.cases[0].distance_offset == 10.0


def test_values_to_deck_and_back_give_the_same_report(random_decks, tmp_path):
    compared = 0
    for path in random_decks:
        read = aki.Deck.read(path)
        try:
            cases = read.cases
        except ValueError as error:
            assert "does not read to its end" in str(error)
            continue
        made = aki.Deck(stream_name=read.stream_name, cases=cases)
        try:
            written = tmp_path / "written.dat"
            made.write(written)
        except ValueError as error:  # a name holding a CR, which no canonical deck holds
            assert "name" in str(error), (path.name, error)
            continue
        assert aki.Deck.read(written).cases == cases, path.name
        original, again = aki.run(path), aki.run(written)
        assert (again.status, again.report, again.stderr) == (original.status, original.report,
                                                              original.stderr), path.name
        compared += 1
    assert compared >= 50  # the fixture holds enough decks that read to their end


def test_values_of_deck_as_aki_deck_writes_them(aki_deck_binary, tmp_path):
    json_text = subprocess.run([aki_deck_binary, "to-json", str(SAMPLE_DECK)], capture_output=True,
                               check=True).stdout.decode()
    (tmp_path / "deck.json").write_text(json_text)
    canonical = subprocess.run([aki_deck_binary, "from-json", str(tmp_path / "deck.json")], capture_output=True,
                               check=True).stdout
    from_text, from_path = aki.Deck.from_json(json_text), aki.Deck.from_json(tmp_path / "deck.json")
    assert from_text.to_bytes() == from_path.to_bytes() == canonical
    assert json.loads(from_text.to_json()) == json.loads(json_text)


def test_a_deck_made_of_values():
    deck = aki.Deck(stream_name="SWEEP", cases=[
        aki.Case(io_reciprocal=400.0, ho=2.5, distance_offset=10.0, x1=20.0, x2=0.0, d1=d1, d2=5.0,
                 first_bed_elevation=120.0, stations=[("ST-1", 0.0), ("ST-2", 2.5), ("ST-3", 5.0)])
        for d1 in (50.0, 1 / 64)])
    text = deck.to_bytes()
    assert text.split(b"\r\n")[2:6] == [b"       20.        0.       50.        5.    0",
                                        b" 3              120.", b"ST-1              0.", b"ST-2             2.5"]
    assert b"  0.015625" in text  # the fewest digits that read back exactly
    result = aki.run(deck, check=True)
    assert [case.d1 for case in result.cases] == [50.0, 1 / 64]
    assert [case.end_flag for case in result.cases] == [0, 1]


@pytest.mark.parametrize("make, error, words", [
    (lambda: aki.Deck(stream_name=1), TypeError, "stream_name must be a str"),
    (lambda: aki.Deck("S", cases=[{"x1": 1}]), TypeError, "aki.Case"),
    (lambda: aki.Deck("S" * 81, [aki.Case(400, 2.5, 20, 0, 50, 5, 120)]).to_bytes(), ValueError, "stream"),
    (lambda: aki.Deck("S", [aki.Case("400", 2.5, 20, 0, 50, 5, 120)]).to_bytes(), TypeError, "io_reciprocal"),
    (lambda: aki.Deck("S", [aki.Case(float("nan"), 2.5, 20, 0, 50, 5, 120)]).to_bytes(), ValueError, ""),
    (lambda: aki.Deck("S", [aki.Case(400, 2.5, 20, 0, 50, 5, 120, stations=[("ST", 1, 2)])]).to_bytes(), TypeError,
     "station"),
    (lambda: aki.Deck("S", [aki.Case(400, 2.5, 20, 0, 50, 5, 120, end_flag=1)] * 2).to_bytes(), ValueError,
     "endFlag 1"),
    (lambda: aki.Deck("S", [aki.Case(400, 2.5, 20, 0, 0.1 + 0.2, 5, 120)]).to_bytes(), ValueError,
     "nearest that fits is 0.3"),
    (lambda: aki.Deck.from_json('{"streamName": "S", "cases": [{"x1": 1}]}'), ValueError, ""),
    (lambda: aki.Deck.from_bytes(SAMPLE.replace(b"    1\n", b"    0\n")).cases, ValueError,
     "F6501: READ"),
    (lambda: aki.Deck.from_bytes("text"), TypeError, "bytes"),
], ids=["stream name type", "case type", "stream name too long", "value type", "nan", "station shape",
        "end flag before the last", "no text of 10 columns", "json missing values", "does not read to its end", "text not bytes"])
def test_decks_that_cannot_be(make, error, words):
    with pytest.raises(error, match=words):
        make()


def test_check_says_what_aki_deck_check_says(random_decks, aki_deck_binary):
    for path in random_decks[:40]:
        shown = json.loads(subprocess.run([aki_deck_binary, "check", "--json", str(path)],
                                          capture_output=True).stdout)
        checked = aki.Deck.read(path).check()
        assert [(w.line, w.first, w.last, w.kind, w.message) for w in checked.warnings] == [
            (w["line"], w["first"], w["last"], w["kind"], w["message"]) for w in shown["warnings"]], path.name
        outcome = shown["outcome"]
        assert (checked.outcome.kind, checked.outcome.status, checked.outcome.message) == (
            outcome["kind"], outcome["status"], outcome["message"]), path.name
        assert checked.outcome.line == outcome.get("line", 0)
        assert checked.outcome.status == aki.run(path).status


def test_check_of_the_sample_with_a_point_left_out():
    checked = aki.Deck.from_bytes(SAMPLE.replace(b"     400.0", b"       400")).check()
    assert [(w.line, w.first, w.last, w.kind) for w in checked.warnings] == [(2, 1, 10, "noDecimalPoint")]
    assert (checked.outcome.kind, checked.outcome.status, checked.outcome.cases) == ("normal", 0, 1)
