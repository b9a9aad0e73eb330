"""Fixtures of the module's tests: the built programs (from ctest's environment) and the
native program's run of a deck in a fresh temporary directory."""

import dataclasses
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ.get("AKI_SOURCE_DIR", Path(__file__).resolve().parents[2]))
SAMPLE_DECK = SOURCE_DIR / "examples" / "sample" / "AKI.DAT"


def _program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} is not set: run these tests through ctest, or set it to the built program")
    return path


@dataclasses.dataclass
class NativeRun:
    status: int
    report: bytes  # b"" when the run made no AKI.OUT
    screen: bytes
    stderr: bytes


@pytest.fixture(scope="session")
def aki_binary():
    return _program("AKI_BINARY")


@pytest.fixture(scope="session")
def aki_deck_binary():
    return _program("AKI_DECK_BINARY")


@pytest.fixture(scope="session")
def native(aki_binary):
    """native(deck_bytes) runs the built aki on the deck as AKI.DAT in a fresh directory
    (deck_bytes None: no AKI.DAT at all)."""

    def run(deck_bytes):
        with tempfile.TemporaryDirectory() as directory:
            if deck_bytes is not None:
                Path(directory, "AKI.DAT").write_bytes(deck_bytes)
            ran = subprocess.run([aki_binary], cwd=directory, capture_output=True, stdin=subprocess.DEVNULL)
            report = Path(directory, "AKI.OUT")
            return NativeRun(ran.returncode, report.read_bytes() if report.exists() else b"", ran.stdout, ran.stderr)

    return run


@pytest.fixture(scope="session")
def random_decks(tmp_path_factory):
    """200 random decks of every kind (valid, asterisks, each error stop, damaged)."""
    directory = tmp_path_factory.mktemp("random")
    subprocess.run([sys.executable, str(SOURCE_DIR / "tools" / "random_decks.py"), "--count", "200", "--seed", "23",
                    "--out", str(directory)], check=True, capture_output=True)
    decks = sorted(directory.glob("*.DAT"))
    assert len(decks) == 200
    return decks
