"""aki from Python: the Aki-Koishi bed slope and bed elevation program, run in this process.

    >>> import aki
    >>> result = aki.run("examples/sample/AKI.DAT")
    >>> result.status, result.report[:3]
    (0, b'1\\r\\n')
    >>> result.cases[0].stations.bed_elevation
    array([120.        , 381.76587237, 612.59790883])

aki.run gives what the program itself gives for the deck: the exact bytes of AKI.OUT,
the screen output, the exit status and the message, and beside them the doubles each
printed row was written from. aki.Deck reads, makes and checks decks with aki-deck's
own code. The program's state is one per process: runs are serialized by a lock, and
the interpreter's lock is let go while a run lasts.

Built for Debian's interpreter, /usr/bin/python3, with its NumPy (and pandas for
to_pandas()); docs/python.md in the source tree has the whole interface.
"""

import os
from dataclasses import dataclass, field
from typing import List, Optional, Sequence, Tuple

import numpy

from . import _aki

__all__ = ["run", "RunResult", "CaseResult", "Stations", "RunError", "Deck", "Case", "CheckResult", "Warning",
           "Outcome"]

STATION_COLUMNS = _aki.STATION_COLUMNS
_CASE_VALUES = _aki.CASE_VALUES


class RunError(Exception):
    """A run that did not end normally, raised by aki.run(..., check=True).

    status and message are the program's exit status and message (its two lines joined
    by a newline); result is the whole RunResult, report and finished cases included."""

    def __init__(self, result):
        super().__init__(f"aki stopped with status {result.status}: {result.message}")
        self.status = result.status
        self.message = result.message
        self.result = result


class Stations:
    """The stations of one case, one NumPy array per column: name (str), distance,
    printed_distance (DIS(KM)), i1, i2, slope (I), average_slope (AVE), reach_length
    (DX(M)), elevation_change (CEL(M)), bed_elevation (BEL(EL.M)), as the doubles the
    program computed. len() is the number of stations."""

    __slots__ = ("name",) + STATION_COLUMNS

    def __init__(self, names, columns):
        self.name = numpy.array(names, dtype=object)  # of str: a str dtype would drop trailing NULs
        for column, values in zip(STATION_COLUMNS, columns):
            setattr(self, column, values)

    def __len__(self):
        return len(self.distance)

    def __repr__(self):
        return f"<aki.Stations of {len(self)} stations>"


class CaseResult:
    """One case as the program printed it: stream_name, b, io and ho of its heading, the
    values read for it (io_reciprocal, distance_offset, x1, x2, d1, d2,
    first_bed_elevation, end_flag, station_count) and its stations."""

    __slots__ = ("stream_name", "end_flag", "station_count", "_values", "_names", "_columns", "_first", "_end",
                 "_stations")

    def __init__(self, stream_name, values, integers, names, columns, first, end):
        self.stream_name = stream_name
        self._values = values
        self.end_flag = int(integers[0])
        self.station_count = int(integers[1])
        self._names = names
        # The run's columns of all stations, this case's from first to end: sliced when
        # asked for, so that a run of thousands of cases makes no arrays it is not asked for.
        self._columns = columns
        self._first = first
        self._end = end
        self._stations = None

    def __getattr__(self, name):
        # The case's doubles, by the names the program gives them.
        if name in _CASE_VALUES:
            return float(self._values[_CASE_VALUES.index(name)])
        raise AttributeError(f"'CaseResult' object has no attribute '{name}'")

    @property
    def stations(self):
        if self._stations is None:
            names = self._names.split("\n") if self._end > self._first else []
            self._stations = Stations(names, [column[self._first:self._end] for column in self._columns])
        return self._stations

    def to_pandas(self):
        """The stations as a pandas DataFrame, a column per station value."""
        pandas = _pandas()
        stations = self.stations
        return pandas.DataFrame({"name": stations.name, **{c: getattr(stations, c) for c in STATION_COLUMNS}})

    def __repr__(self):
        return f"<aki.CaseResult {self.stream_name!r}: {self.station_count} stations, B = {self.b!r}>"


class RunResult:
    """What a run of the program gave: status (the exit status), message (the message's
    two lines joined by a newline, "" after a normal end), report (the bytes of AKI.OUT),
    screen (the bytes of standard output), stderr (the bytes of standard error) and cases
    (a CaseResult per case written, those before a stop included)."""

    __slots__ = ("status", "message", "report", "screen", "stderr", "cases")

    def __init__(self, status, report, screen, stderr, cases):
        self.status = status
        self.report = report
        self.screen = screen
        self.stderr = stderr
        self.message = _message_of(stderr)
        self.cases = cases

    def check_returncode(self):
        """Raises RunError if the run did not end normally."""
        if self.status != 0:
            raise RunError(self)

    def to_pandas(self):
        """Every case's stations as one pandas DataFrame, with the case's number (from 1)
        in the column "case"."""
        pandas = _pandas()
        frames = [case.to_pandas().assign(case=number) for number, case in enumerate(self.cases, 1)]
        if not frames:
            return pandas.DataFrame(columns=["case", "name", *STATION_COLUMNS])
        frame = pandas.concat(frames, ignore_index=True)
        return frame[["case", "name", *STATION_COLUMNS]]

    def __repr__(self):
        return f"<aki.RunResult status={self.status} cases={len(self.cases)} report={len(self.report)} bytes>"


def _message_of(stderr):
    # "\r\nrun-time error F6416: OPEN(AKI.DAT)\r\n- file not found\r\n" holds the two lines.
    lines = stderr.decode("latin-1").split("\r\n")
    return "\n".join(line for line in lines if line)


def _pandas():
    try:
        import pandas
    except ImportError as missing:
        raise ImportError("to_pandas() needs pandas, which is not installed (pip install pandas, "
                          "or Debian's python3-pandas)") from missing
    return pandas


def run(deck, *, check=False):
    """Runs aki on the deck in this process, as the program itself runs on AKI.DAT.

    deck: a path (str or os.PathLike) to a deck file, the deck's bytes, or an aki.Deck.
    A path is read as the program reads AKI.DAT: a missing file gives the program's own
    "run-time error F6416: OPEN(AKI.DAT)" result, status 1. Nothing is written to disk.

    Returns a RunResult: status, message, report (the exact AKI.OUT bytes), screen
    (standard output), and cases, per case written the stream name, b, io, ho and the
    stations as NumPy arrays (result.cases[0].stations.bed_elevation) of the doubles the
    program computed. result.to_pandas() gives them as one DataFrame.

    check=True raises aki.RunError (with .status, .message and .result) when the run
    does not end normally, as subprocess.run(check=True) raises CalledProcessError.
    Any stop of the program's own (a deck error, the end of the deck, an arithmetic
    error, a fatal one) is a result, never an exception of its own; a deck of a wrong
    type is a TypeError.

    Runs are serialized (the program's state is one per process); the interpreter's
    lock is let go while one lasts.
    """
    if not isinstance(check, bool):
        raise TypeError(f"check must be True or False, not {type(check).__name__}")
    deck_bytes, deck_path = _deck_argument(deck)
    (status, report, screen, stderr, stream_name, values, integers, offsets, names,
     columns) = _aki.run(deck_bytes, deck_path)
    bounds = offsets.tolist()
    cases = [CaseResult(stream_name, values[number], integers[number], names[number], columns, bounds[number],
                        bounds[number + 1]) for number in range(len(values))]
    result = RunResult(status, report, screen, stderr, cases)
    if check:
        result.check_returncode()
    return result


def _deck_argument(deck):
    # (bytes, None) or (None, path as bytes) for _aki.run.
    if isinstance(deck, Deck):
        return deck.to_bytes(), None
    if isinstance(deck, (bytes, bytearray, memoryview)):
        return bytes(deck), None
    if isinstance(deck, str) and ("\n" in deck or "\r" in deck):
        raise ValueError("a str deck is a path, and this one holds a line end: pass the deck's text as bytes "
                         "(text.encode()) or as an aki.Deck")
    if isinstance(deck, (str, os.PathLike)):
        path = os.fsencode(deck)
        if not path or b"\0" in path:
            raise ValueError(f"not a file path: {deck!r}")
        return None, path
    raise TypeError(f"deck must be a path (str or os.PathLike), bytes or an aki.Deck, not {type(deck).__name__}")


@dataclass
class Case:
    """The values of one case of a deck, by the program's names: io_reciprocal (1/Io),
    ho, distance_offset (km added to DIS(KM)), x1, x2 (km), d1, d2,
    first_bed_elevation (m), end_flag (None: 1 for the last case of the deck and 0
    before it) and stations, a list of (name, distance in km)."""

    io_reciprocal: float
    ho: float
    x1: float
    x2: float
    d1: float
    d2: float
    first_bed_elevation: float
    distance_offset: float = 0.0
    end_flag: Optional[int] = None
    stations: List[Tuple[str, float]] = field(default_factory=list)


_CASE_FIELDS = ("io_reciprocal", "ho", "distance_offset", "x1", "x2", "d1", "d2", "first_bed_elevation")


@dataclass
class Warning:
    """A warning of aki-deck check: where (line, columns first to last), its kind and
    its one-line message."""

    line: int
    first: int
    last: int
    kind: str
    message: str


@dataclass
class Outcome:
    """How aki would end on the deck, as aki-deck check predicts it: kind ("normal",
    "deckError", "endOfFile", "arithmetic"), status, message (two lines joined by a
    newline, "" for a normal end), where (line, columns, field, record, case, station,
    step) and, after a normal end, the cases and stations computed."""

    kind: str
    status: int
    message: str
    line: int
    first: int
    last: int
    field: str
    record: str
    case: int
    station: int
    step: Optional[str]
    cases: int
    stations: int


@dataclass
class CheckResult:
    warnings: List[Warning]
    outcome: Outcome


class Deck:
    """An input deck: read from a file or bytes (Deck.read, Deck.from_bytes: its exact
    bytes are kept and run), from aki-deck to-json's JSON (Deck.from_json), or made of
    values, Deck(stream_name=..., cases=[aki.Case(...), ...]). to_bytes() and write()
    give a deck made of values in aki-deck from-json's canonical layout; cases gives the
    values of a deck read, when it reads to its end."""

    def __init__(self, stream_name="", cases: Sequence[Case] = ()):
        if not isinstance(stream_name, str):
            raise TypeError(f"stream_name must be a str, not {type(stream_name).__name__}")
        self.stream_name = stream_name
        self._cases = list(cases)
        for case in self._cases:
            if not isinstance(case, Case):
                raise TypeError(f"cases must be aki.Case values, not {type(case).__name__}")
        self._bytes = None  # the exact bytes of a deck read, until its values are changed

    @classmethod
    def from_bytes(cls, data):
        """The deck of these bytes, kept exactly; values only when asked for."""
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError(f"data must be bytes, not {type(data).__name__}")
        deck = cls.__new__(cls)
        deck.stream_name = None
        deck._cases = None
        deck._bytes = bytes(data)
        return deck

    @classmethod
    def read(cls, path):
        """The deck in the file, its bytes kept exactly."""
        with open(path, "rb") as file:
            return cls.from_bytes(file.read())

    @classmethod
    def from_json(cls, text_or_path):
        """The deck of an aki-deck to-json document: its text, or the path of a file
        that holds it. Raises ValueError for a document no deck is made of."""
        if isinstance(text_or_path, (bytes, bytearray)):
            text = bytes(text_or_path).decode("utf-8")
        elif isinstance(text_or_path, str) and text_or_path.lstrip().startswith("{"):
            text = text_or_path
        elif isinstance(text_or_path, (str, os.PathLike)):
            with open(text_or_path, encoding="utf-8") as file:
                text = file.read()
        else:
            raise TypeError(f"from_json takes JSON text or a path, not {type(text_or_path).__name__}")
        return cls._of_values(_aki.values_from_json(text))

    @classmethod
    def _of_values(cls, values):
        cases = [Case(**{name: case[name] for name in _CASE_FIELDS}, end_flag=case["end_flag"],
                      stations=list(case["stations"])) for case in values["cases"]]
        return cls(values["stream_name"], cases)

    def _read_values(self):
        status, stderr, values = _aki.read_values(self._bytes)
        if values is None:
            raise ValueError(f"the deck does not read to its end, so it has no values: {_message_of(stderr)}")
        read = Deck._of_values(values)
        self.stream_name, self._cases = read.stream_name, read._cases

    @property
    def cases(self):
        """The cases' values (aki.Case); for a deck read, ValueError when it does not
        read to its end (the message says where aki stops)."""
        if self._cases is None:
            self._read_values()
        return self._cases

    @cases.setter
    def cases(self, cases):
        self._cases = list(cases)
        self._bytes = None

    def _values(self):
        cases = self.cases
        values = []
        for number, case in enumerate(cases, 1):
            if not isinstance(case, Case):
                raise TypeError(f"case {number} must be an aki.Case, not {type(case).__name__}")
            entry = {name: _real(getattr(case, name), name, number) for name in _CASE_FIELDS}
            end_flag = case.end_flag
            if end_flag is None:
                end_flag = 1 if number == len(cases) else 0
            if isinstance(end_flag, bool) or not isinstance(end_flag, int):
                raise TypeError(f"case {number}: end_flag must be an int or None, not {type(end_flag).__name__}")
            entry["end_flag"] = end_flag
            entry["stations"] = [_station(station, number) for station in case.stations]
            values.append(entry)
        if not isinstance(self.stream_name, str):
            raise TypeError(f"stream_name must be a str, not {type(self.stream_name).__name__}")
        return {"stream_name": self.stream_name, "cases": values}

    def to_bytes(self):
        """The deck's bytes: those read, or for a deck of values the canonical layout of
        aki-deck from-json, which aki reads to exactly these values. ValueError names
        a value no deck can hold (with the nearest that fits)."""
        if self._bytes is not None:
            return self._bytes
        return _aki.deck_text(self._values())

    def write(self, path):
        """Writes to_bytes() to the file, whole or not at all."""
        data = self.to_bytes()
        temporary = f"{os.fspath(path)}.{os.getpid()}.tmp"
        with open(temporary, "wb") as file:
            file.write(data)
        os.replace(temporary, path)

    def to_json(self):
        """The values as aki-deck to-json writes them."""
        return _aki.values_json(self._values())

    def check(self):
        """What aki-deck check says of the deck: its warnings and the predicted outcome."""
        checked = _aki.check(self.to_bytes())
        return CheckResult([Warning(**w) for w in checked["warnings"]], Outcome(**checked["outcome"]))

    def __eq__(self, other):
        return isinstance(other, Deck) and self.to_bytes() == other.to_bytes()

    def __repr__(self):
        if self._cases is None:
            return f"<aki.Deck of {len(self._bytes)} bytes>"
        return f"<aki.Deck {self.stream_name!r}: {len(self._cases)} cases>"


def _real(value, name, number):
    if isinstance(value, bool) or not isinstance(value, (int, float, numpy.floating, numpy.integer)):
        raise TypeError(f"case {number}: {name} must be a number, not {type(value).__name__}")
    return float(value)


def _station(station, number):
    try:
        name, distance = station
    except (TypeError, ValueError):
        raise TypeError(f"case {number}: a station must be a (name, distance) pair, not {station!r}") from None
    if not isinstance(name, str):
        raise TypeError(f"case {number}: a station name must be a str, not {type(name).__name__}")
    return name, _real(distance, "a station distance", number)


def _format_field(value, width, decimals):
    """The text of value in Fw.d as the report writes it, right-justified to width:
    _format_field(0.0670674001, 11, 7) is "   .0670674"."""
    return _aki.format_field(float(value), int(width), int(decimals))
