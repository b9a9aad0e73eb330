"""aki.run against the native program, and its values against the report it printed."""

import subprocess
import sys
import threading

import numpy
import pytest

import aki
from conftest import SAMPLE_DECK

# The station row's fields after the name: (result attribute, first column, width,
# decimals), columns from 1.
ROW_FIELDS = [
    ("printed_distance", 16, 6, 3),
    ("i1", 22, 11, 7),
    ("i2", 33, 11, 7),
    ("slope", 44, 11, 7),
    ("average_slope", 55, 11, 7),
    ("reach_length", 66, 9, 1),
    ("elevation_change", 75, 10, 3),
    ("bed_elevation", 85, 12, 3),
]
PARAMETER_FIELDS = [("b", 21, 10, 3), ("io", 42, 10, 5), ("ho", 63, 10, 5)]


def deck_bytes_of_name(name):
    # The deck bytes of a name as the module gives it: U+EF80 + (byte - 0x80) stands
    # for a byte that is not part of UTF-8.
    return b"".join(bytes([ord(c) - 0xEF80 + 0x80]) if 0xEF80 <= ord(c) <= 0xEFFF else c.encode() for c in name)


def field(record, first, width):
    return record[first - 1:first - 1 + width].decode("latin-1")


def expect_values_as_printed(result):
    """Every double of result.cases, formatted by the report's own conversion, is the
    text the report holds for it."""
    records = result.report.split(b"\r\n")
    at = 0
    for case in result.cases:
        assert records[at] == b"1"
        parameters = records[at + 12]
        for name, first, width, decimals in PARAMETER_FIELDS:
            assert aki._format_field(getattr(case, name), width, decimals) == field(parameters, first, width), name
        stations = case.stations
        assert len(stations) == max(case.station_count, 0)
        for k in range(len(stations)):
            row = records[at + 18 + 2 * k]
            assert row[5:15] == (deck_bytes_of_name(stations.name[k]) + b" " * 10)[:10]
            for name, first, width, decimals in ROW_FIELDS:
                value = getattr(stations, name)[k]
                assert aki._format_field(value, width, decimals) == field(row, first, width), (k, name)
        at += 19 + 2 * len(stations)
        assert records[at - 1] == b"    " + b"=" * 94


def test_random_decks_give_the_programs_bytes_and_the_values_it_printed(random_decks, native):
    stops = set()
    for number, path in enumerate(random_decks):
        deck = path.read_bytes()
        expected = native(deck)
        # Alternately by path and by bytes: both are read as AKI.DAT.
        result = aki.run(path if number % 2 else deck)
        assert (result.status, result.screen, result.stderr) == (expected.status, expected.screen,
                                                                  expected.stderr), path.name
        assert result.report == expected.report, path.name
        assert result.message == "\n".join(line for line in expected.stderr.decode("latin-1").split("\r\n") if line)
        expect_values_as_printed(result)
        stops.add(result.message.split(":")[0])
    # The decks reach the normal end and several kinds of stop.
    assert {"", "run-time error F6501", "run-time error M6103"} <= stops


def test_sample_values():
    result = aki.run(SAMPLE_DECK, check=True)
    (case,) = result.cases
    assert (case.stream_name, case.io, case.ho, case.end_flag, case.station_count) == ("SAMPLE CREEK", 0.0025, 2.5,
                                                                                        1, 3)
    assert case.b == pytest.approx(20.0, rel=2**-52)
    assert list(case.stations.name) == ["ST-1", "ST-2", "ST-3"]
    assert case.stations.bed_elevation.dtype == numpy.float64
    numpy.testing.assert_allclose(case.stations.i1, [0.0670674001, 0.0444569883, 0.0294692176], atol=5e-11)
    numpy.testing.assert_allclose(case.stations.bed_elevation, [120.0, 381.7658723736, 612.5979088328], atol=5e-11)
    numpy.testing.assert_array_equal(case.stations.reach_length, [0.0, 2500.0, 2500.0])
    assert result.message == "" and result.screen.startswith(b"         ==== TERMINATE")


SAMPLE = SAMPLE_DECK.read_bytes()
ONE_CASE_THEN_EOF = SAMPLE.replace(b"    1\n", b"    0\n")
D1_IS_D2 = SAMPLE.replace(b"       5.0    1", b"      50.0    1")
NOT_A_NUMBER = SAMPLE.replace(b"120.0", b"12O.0")


@pytest.mark.parametrize("deck, status, message, cases", [
    (NOT_A_NUMBER, 1, "run-time error F6103: READ(AKI.DAT)\n- invalid REAL", 0),
    (ONE_CASE_THEN_EOF, 1, "run-time error F6501: READ(AKI.DAT)\n- end of file encountered", 1),
    (ONE_CASE_THEN_EOF + D1_IS_D2.split(b"\n", 1)[1], 131,
     "run-time error M6103: MATH\n- floating-point error: divide by 0", 1),
    (None, 1, "run-time error F6416: OPEN(AKI.DAT)\n- file not found", 0),
], ids=["deck error", "end of file", "arithmetic after a case", "missing deck"])
def test_check_raises_where_the_run_stops(tmp_path, native, deck, status, message, cases):
    argument = tmp_path / "absent.dat" if deck is None else deck
    unchecked = aki.run(argument)
    with pytest.raises(aki.RunError) as raised:
        aki.run(argument, check=True)
    error = raised.value
    assert (error.status, error.message) == (status, message)
    assert error.result.report == unchecked.report == native(deck).report
    assert len(error.result.cases) == cases
    assert str(status) in str(error) and message in str(error)


def test_a_run_after_a_stopped_one_is_clean():
    clean = aki.run(SAMPLE)
    # A far station leaves values in the run's storage; the case without stations after
    # it adds its offset to what entry 1 holds (0 in a fresh run, 1E308 after it).
    far = b"FAR\n     400.0       2.5       0.0\n    1.E308       0.0      50.0       5.0    1\n" \
          b" 1             120.0\nFAR          1.E308\n"
    no_stations = b"EMPTY\n     400.0       2.5    1.E308\n      20.0       0.0      50.0       5.0    1\n" \
                  b" 0             120.0\n"
    fresh = aki.run(no_stations)
    for before in (D1_IS_D2, NOT_A_NUMBER, ONE_CASE_THEN_EOF, far):
        aki.run(before)
        again = aki.run(SAMPLE)
        assert (again.status, again.report, again.screen) == (clean.status, clean.report, clean.screen)
        aki.run(before)
        after = aki.run(no_stations)
        assert (after.status, after.report, after.stderr) == (fresh.status, fresh.report, fresh.stderr)


def test_runs_from_threads_are_serialized():
    expected = {deck: aki.run(deck) for deck in (SAMPLE, D1_IS_D2, ONE_CASE_THEN_EOF)}
    failures = []

    def work(deck):
        for _ in range(20):
            got = aki.run(deck)
            if (got.status, got.report, got.stderr) != (expected[deck].status, expected[deck].report,
                                                        expected[deck].stderr):
                failures.append(deck)

    threads = [threading.Thread(target=work, args=(deck,)) for deck in list(expected) * 2]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_to_pandas():
    result = aki.run(SAMPLE + ONE_CASE_THEN_EOF.split(b"\n", 1)[1])  # two cases, the first with end flag 1
    frame = result.to_pandas()
    assert list(frame.columns) == ["case", "name", *aki.STATION_COLUMNS]
    assert list(frame["case"]) == [1, 1, 1]
    numpy.testing.assert_array_equal(frame["bed_elevation"], result.cases[0].stations.bed_elevation)
    assert list(result.cases[0].to_pandas()["name"]) == ["ST-1", "ST-2", "ST-3"]


def test_to_pandas_without_pandas_says_so():
    # A fresh interpreter in which importing pandas fails.
    code = ("import sys; sys.modules['pandas'] = None\n"
            "import aki\n"
            "try:\n"
            "    aki.run(open(sys.argv[1], 'rb').read()).to_pandas()\n"
            "except ImportError as error:\n"
            "    print(error)\n")
    shown = subprocess.run([sys.executable, "-c", code, str(SAMPLE_DECK)], capture_output=True, text=True, check=True)
    assert "to_pandas() needs pandas" in shown.stdout


@pytest.mark.parametrize("call, error, words", [
    (lambda: aki.run(42), TypeError, "deck must be a path"),
    (lambda: aki.run(None), TypeError, "deck must be a path"),
    (lambda: aki.run(SAMPLE.decode()), ValueError, "pass the deck's text as bytes"),
    (lambda: aki.run(""), ValueError, "not a file path"),
    (lambda: aki.run(SAMPLE, check="yes"), TypeError, "check must be True or False"),
    (lambda: aki.run(SAMPLE, True), TypeError, "positional argument"),
    (lambda: aki._format_field(1.0, 0, 0), ValueError, "width"),
    (lambda: aki._format_field(1.0, 6, 6), ValueError, "decimals"),
], ids=["int", "None", "text as path", "empty path", "check not bool", "check positional", "width 0",
        "decimals too many"])
def test_wrong_arguments(call, error, words):
    with pytest.raises(error, match=words):
        call()
