#!/usr/bin/env python3
"""Names typed in each code page, through the tools with --encoding: a deck whose
stream and station names hold a few characters of the page, run by aki, gives an SVG
and a CSV of aki-profile showing those characters, and aki-deck's check and to-json
name them; to-json and from-json, and from-csv, give the deck's bytes back.

Usage: names_in_code_pages_test.py AKI AKI_DECK AKI_PROFILE
"""

import json
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

AKI, AKI_DECK, AKI_PROFILE = (None, None, None)

# A few characters of each page and their bytes, written out from the pages' charts.
CHARACTERS = {
    "utf-8": [("é", b"\xc3\xa9"), ("あ", b"\xe3\x81\x82")],
    "latin-1": [("é", b"\xe9"), ("ß", b"\xdf"), ("Ü", b"\xdc")],
    "cp437": [("Ü", b"\x9a"), ("é", b"\x82"), ("ß", b"\xe1")],
    "cp850": [("Ü", b"\x9a"), ("ø", b"\x9b"), ("Á", b"\xb5")],
    "cp852": [("ł", b"\x88"), ("Č", b"\xac"), ("ő", b"\x8b")],
    "cp866": [("Д", b"\x84"), ("ж", b"\xa6"), ("Я", b"\x9f")],
    "cp1250": [("Š", b"\x8a"), ("ł", b"\xb3"), ("ő", b"\xf5")],
    "cp1251": [("Д", b"\xc4"), ("ж", b"\xe6"), ("Я", b"\xdf")],
    "cp1252": [("€", b"\x80"), ("é", b"\xe9"), ("Ÿ", b"\x9f")],
    "cp932": [("あ", b"\x82\xa0"), ("ア", b"\x83\x41"), ("川", b"\x90\xec")],
    "cp936": [("中", b"\xd6\xd0"), ("文", b"\xce\xc4"), ("河", b"\xba\xd3")],
    "cp949": [("한", b"\xc7\xd1"), ("강", b"\xb0\xad")],
    "cp950": [("中", b"\xa4\xa4"), ("文", b"\xa4\xe5"), ("河", b"\xaa\x65")],
}

SVG = "{http://www.w3.org/2000/svg}"


def deck_of(characters):
    """A deck of one case: the stream name holds every character, station k the k-th."""
    stream = b"RIVER " + b"".join(code for _, code in characters)
    lines = [stream, b"     400.0       2.5      10.0", b"      20.0       0.0      50.0       5.0    1",
             b"%2d             120.0" % len(characters)]
    for k, (_, code) in enumerate(characters):
        lines.append((b"S" + code).ljust(10) + b"%10.1f" % (2.5 * k))
    return b"\r\n".join(lines) + b"\r\n"


def run(directory, *command, stdin=None):
    return subprocess.run(command, cwd=directory, input=stdin, capture_output=True, timeout=60)


class NamesInCodePages(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="aki-names-")
        self.dir = Path(self.directory.name)

    def tearDown(self):
        self.directory.cleanup()

    def write_deck(self, characters):
        (self.dir / "AKI.DAT").write_bytes(deck_of(characters))
        ran = run(self.dir, AKI)
        self.assertEqual(ran.returncode, 0, ran.stderr)

    def test_profile_draws_the_names_of_each_page(self):
        for page, characters in CHARACTERS.items():
            with self.subTest(page=page):
                self.write_deck(characters)
                stations = ["S" + character for character, _ in characters]
                stream = "RIVER " + "".join(character for character, _ in characters)

                ran = run(self.dir, AKI_PROFILE, "--csv", "--encoding", page)
                self.assertEqual((ran.returncode, ran.stderr), (0, b""))
                rows = (self.dir / "AKI-1.csv").read_bytes().decode("utf-8").split("\r\n")[1:-1]
                self.assertEqual([row.split(",")[0] for row in rows], stations)

                ran = run(self.dir, AKI_PROFILE, "--encoding=" + page.upper())
                self.assertEqual((ran.returncode, ran.stderr), (0, b""))
                svg = ElementTree.fromstring((self.dir / "AKI-1.svg").read_bytes())
                labels = [element.text for element in svg.iter(SVG + "text")
                          if element.get("class") == "station-label"]
                self.assertEqual(labels, stations)
                titles = [element.text for element in svg.iter(SVG + "text") if element.get("class") == "title"]
                self.assertEqual(titles, [stream])

    def test_without_the_option_names_stay_as_today(self):
        self.write_deck(CHARACTERS["cp437"])
        ran = run(self.dir, AKI_PROFILE, "--csv")
        self.assertEqual(ran.returncode, 0)
        rows = (self.dir / "AKI-1.csv").read_bytes().decode("utf-8").split("\r\n")[1:-1]
        self.assertEqual([row.split(",")[0] for row in rows], ["S\ufffd"] * 3)
        values = json.loads(run(self.dir, AKI_DECK, "to-json", "AKI.DAT").stdout)
        self.assertEqual(values["cases"][0]["stations"][0]["name"], "S\uef9a")

    def test_deck_check_and_to_json_name_the_characters(self):
        for page, characters in CHARACTERS.items():
            with self.subTest(page=page):
                self.write_deck(characters)
                stations = ["S" + character for character, _ in characters]
                ran = run(self.dir, AKI_DECK, "to-json", "--encoding", page, "AKI.DAT")
                self.assertEqual((ran.returncode, ran.stderr), (0, b""))
                values = json.loads(ran.stdout)
                self.assertEqual(values["streamName"], "RIVER " + "".join(c for c, _ in characters))
                self.assertEqual([s["name"] for s in values["cases"][0]["stations"]], stations)

                ran = run(self.dir, AKI_DECK, "check", "--json", "--encoding", page, "AKI.DAT")
                self.assertEqual(ran.returncode, 0, ran.stderr)
                checked = json.loads(ran.stdout)
                names = [record["fields"][0] for record in checked["records"] if record["role"] == "station"]
                self.assertEqual([field["value"] for field in names], stations)
                self.assertEqual([field["text"] for field in names], [name.ljust(10 - len(code) + 1)
                                                                      for name, (_, code) in zip(stations, characters)])

                ran = run(self.dir, AKI_DECK, "check", "--encoding", page, "AKI.DAT")
                for name in stations:
                    self.assertIn(('-> "%s"\n' % name).encode(), ran.stdout)

    def canonical_deck(self, characters):
        """The deck of deck_of in the canonical layout, its names' bytes as they are."""
        self.write_deck(characters)
        values = run(self.dir, AKI_DECK, "to-json", "AKI.DAT")
        made = run(self.dir, AKI_DECK, "from-json", "-", stdin=values.stdout)
        self.assertEqual((made.returncode, made.stderr), (0, b""))
        self.assertNotEqual(made.stdout, deck_of(characters))
        return made.stdout

    def test_from_json_and_from_csv_write_the_names_back_in_the_page(self):
        for page, characters in CHARACTERS.items():
            with self.subTest(page=page):
                deck = self.canonical_deck(characters)
                (self.dir / "AKI.DAT").write_bytes(deck)
                values = run(self.dir, AKI_DECK, "to-json", "--encoding", page, "AKI.DAT")
                self.assertEqual(values.returncode, 0, values.stderr)
                made = run(self.dir, AKI_DECK, "from-json", "--encoding", page, "-", stdin=values.stdout)
                self.assertEqual((made.returncode, made.stderr, made.stdout), (0, b"", deck))

                # The same deck from a table of the stations' UTF-8 names.
                table = "name,distance\n" + "".join(
                    "S%s,%.1f\n" % (character, 2.5 * k) for k, (character, _) in enumerate(characters))
                (self.dir / "stations.csv").write_bytes(table.encode("utf-8"))
                stream = "RIVER " + "".join(character for character, _ in characters)
                made = run(self.dir, AKI_DECK, "from-csv", "stations.csv", "--encoding", page, "--stream-name", stream,
                           "--io-reciprocal", "400", "--ho", "2.5", "--distance-offset", "10", "--x1", "20",
                           "--x2", "0", "--d1", "50", "--d2", "5", "--first-bed-elevation", "120")
                self.assertEqual((made.returncode, made.stderr, made.stdout), (0, b"", deck))

    def test_without_the_option_from_json_writes_utf_8(self):
        document = run(self.dir, AKI_DECK, "to-json", "-", stdin=deck_of(CHARACTERS["cp437"])).stdout
        document = document.replace("S\uef9a".encode(), "SÜ".encode())
        made = run(self.dir, AKI_DECK, "from-json", "-", stdin=document)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertIn(b"\r\nS\xc3\x9c   ", made.stdout)
        made = run(self.dir, AKI_DECK, "from-json", "--encoding", "cp437", "-", stdin=document)
        self.assertIn(b"\r\nS\x9a     ", made.stdout)

    def test_a_name_the_page_cannot_hold(self):
        # The deck's document with one station name changed to text.
        document = run(self.dir, AKI_DECK, "to-json", "-", stdin=deck_of(CHARACTERS["cp437"])).stdout
        def with_name(name):
            return document.replace("S\uef9a".encode(), json.dumps(name).strip('"').encode(), 1)
        cases = [
            # page, station name, the message after "aki-deck: -: "
            ("cp437", "S€", 'line 16, column 19: case 1, station 1, name "S€": character 2, U+20AC "€", '
                             "has no code in cp437"),
            ("cp932", "Sß", 'line 16, column 19: case 1, station 1, name "Sß": character 2, U+00DF "ß", '
                             "has no code in cp932"),
            ("cp1251", "S\u5ddd", 'line 16, column 19: case 1, station 1, name "S川": character 2, U+5DDD "川", '
                                   "has no code in cp1251"),
            # The bytes in the page are longer than the name's columns.
            ("cp932", "S川川川川川", 'line 16, column 19: case 1, station 1, stationName "S川川川川川" is 11 bytes, '
                                 "longer than its 10 columns"),
        ]
        for page, name, message in cases:
            with self.subTest(page=page, name=name):
                made = run(self.dir, AKI_DECK, "from-json", "--encoding", page, "-", "-o", "OUT.DAT",
                           stdin=with_name(name))
                self.assertEqual((made.returncode, made.stdout), (1, b""))
                self.assertEqual(made.stderr.decode(), "aki-deck: -: " + message + "\n")
                self.assertFalse((self.dir / "OUT.DAT").exists())
        # Four characters of two bytes fit.
        made = run(self.dir, AKI_DECK, "from-json", "--encoding", "cp932", "-", stdin=with_name("S川川川川"))
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertIn(b"\r\n" + (b"S" + b"\x90\xec" * 4).ljust(10) + b"0.".rjust(10) + b"\r\n", made.stdout)

        options = ["--io-reciprocal", "400", "--ho", "2.5", "--x1", "20", "--x2", "0", "--d1", "50", "--d2", "5",
                   "--first-bed-elevation", "120"]
        (self.dir / "stations.csv").write_bytes("name,distance\nA,0.0\nB€,2.5\n".encode())
        made = run(self.dir, AKI_DECK, "from-csv", "stations.csv", "--encoding", "cp850", "--stream-name", "R",
                   *options)
        self.assertEqual((made.returncode, made.stdout), (1, b""))
        self.assertEqual(made.stderr.decode(), 'aki-deck: stations.csv: row 3, column 1: the name "B€": character 2, '
                                               'U+20AC "€", has no code in cp850\n')
        made = run(self.dir, AKI_DECK, "from-csv", "stations.csv", "--encoding", "cp866", "--stream-name", "RÜ",
                   *options)
        self.assertEqual((made.returncode, made.stdout), (1, b""))
        self.assertEqual(made.stderr.decode(), 'aki-deck: --stream-name "RÜ": character 2, U+00DC "Ü", '
                                               'has no code in cp866\n')

    def test_an_unknown_code_page_is_a_wrong_command_line(self):
        known = b"utf-8, latin-1, cp437, cp850, cp852, cp866, cp1250, cp1251, cp1252, cp932, cp936, cp949, cp950"
        for command in ([AKI_PROFILE, "--encoding", "ebcdic"], [AKI_PROFILE, "--encoding=ebcdic"],
                        [AKI_DECK, "check", "--encoding", "ebcdic"], [AKI_DECK, "to-json", "--encoding", "ebcdic"],
                        [AKI_DECK, "from-json", "--encoding", "ebcdic", "-"],
                        [AKI_DECK, "from-csv", "--encoding", "ebcdic", "-", "--stream-name", "R", "--io-reciprocal",
                         "1", "--ho", "1", "--x1", "1", "--x2", "0", "--d1", "1", "--d2", "1",
                         "--first-bed-elevation", "0"]):
            with self.subTest(command=command[1:]):
                ran = run(self.dir, *command)
                self.assertEqual(ran.returncode, 2)
                self.assertIn(b"unknown code page", ran.stderr)
                self.assertIn(b"ebcdic", ran.stderr)
                self.assertIn(known, ran.stderr)
                self.assertEqual(ran.stdout, b"")


if __name__ == "__main__":
    AKI, AKI_DECK, AKI_PROFILE = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
