#!/usr/bin/env python3
"""aki-batch run and diff, against the built aki.

    batch_test.py AKI AKI_BATCH [unittest arguments, e.g. Differential]

Every test works in a temporary directory of its own; archives are made by the test,
their reports by aki itself. With AKI_EMULATOR set (tools/wine-run) both programs of a
Windows build run through it; aki-batch then names the files below a folder with
backslashes, which the tests read as slashes."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
AKI = []  # the command that runs aki
BATCH = []
EMULATOR = os.environ.get("AKI_EMULATOR", "")
# aki-batch's worker with faults on the decks that name them (stand_in_worker.cpp).
STAND_IN = os.environ.get("AKI_STAND_IN_WORKER", "")

SAMPLE_DECK = open(os.path.join(SOURCE, "examples", "sample", "AKI.DAT"), "rb").read()
# The sample as two cases: the first without its end flag, the second with more stations.
TWO_CASE_DECK = (
    b"SAMPLE CREEK\r\n"
    b"     400.0       2.5      10.0\r\n"
    b"      20.0       0.0      50.0       5.0    0\r\n"
    b" 3             120.0\r\n"
    b"ST-1             0.0\r\n"
    b"ST-2             2.5\r\n"
    b"ST-3             5.0\r\n"
    b"     500.0       2.0      12.0\r\n"
    b"      25.0       0.0      60.0       4.0    1\r\n"
    b" 4             100.0\r\n"
    b"ST-A             0.0\r\n"
    b"ST-\x81             1.5\r\n"
    b"ST-C             3.0\r\n"
    b"ST-D             4.5\r\n"
)


def run(args, cwd, check_status=None, timeout=300):
    p = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    if check_status is not None and p.returncode != check_status:
        raise AssertionError(f"{args}: status {p.returncode}, expected {check_status}\n"
                             f"stdout: {p.stdout.decode(errors='replace')}\nstderr: {p.stderr.decode(errors='replace')}")
    return p


def run_aki_in(folder):
    """aki as a user runs it: in the deck's folder."""
    p = run(AKI, folder)
    return p.returncode, p.stdout, p.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def json_rows(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def shown(text):
    """A path or a text of aki-batch's with the folder separators of this system."""
    return text.replace("\\", "/") if EMULATOR else text


def by_path(rows):
    return {shown(row["path"]): row for row in rows}


def tree(root):
    """Every file under root with its bytes, to see that nothing was written there."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = read(path)
    return found


class TempTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="aki-batch-test-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def archive_of(self, decks, with_reports):
        """An archive: each deck in a folder of its own, with the report aki writes."""
        root = os.path.join(self.tmp, "archive")
        for name, deck in decks.items():
            folder = os.path.join(root, name)
            write(os.path.join(folder, "AKI.DAT"), deck)
            if with_reports:
                run_aki_in(folder)
        return root


class Differential(TempTest):
    """For random decks the batch gives each deck what aki gives it in its folder."""

    def test_random_decks_as_aki_runs_them(self):
        decks_dir = os.path.join(self.tmp, "random")
        run([sys.executable, os.path.join(SOURCE, "tools", "random_decks.py"), "--count", "200", "--seed", "23",
             "--out", decks_dir], self.tmp, check_status=0)
        decks = {name[:-4]: read(os.path.join(decks_dir, name)) for name in sorted(os.listdir(decks_dir))}
        self.assertEqual(len(decks), 200)
        archive = self.archive_of(decks, with_reports=False)
        before = tree(archive)
        p = run([*BATCH, "run", archive, "--out", "out", "--json", "s.json", "--jobs", "4"], self.tmp)
        self.assertEqual(tree(archive), before, "the batch wrote inside its PATH")
        rows = by_path(json_rows(os.path.join(self.tmp, "s.json")))
        self.assertEqual(len(rows), 200)
        statuses = set()
        for name, deck in decks.items():
            with self.subTest(deck=name):
                alone = os.path.join(self.tmp, "alone", name)
                write(os.path.join(alone, "AKI.DAT"), deck)
                status, stdout, stderr = run_aki_in(alone)
                statuses.add(status)
                out = os.path.join(self.tmp, "out", name)
                report = os.path.join(alone, "AKI.OUT")
                self.assertEqual(os.path.exists(os.path.join(out, "AKI.OUT")), os.path.exists(report))
                if os.path.exists(report):
                    self.assertEqual(read(os.path.join(out, "AKI.OUT")), read(report))
                self.assertEqual(read(os.path.join(out, "stdout.txt")), stdout)
                self.assertEqual(read(os.path.join(out, "stderr.txt")), stderr)
                self.assertFalse(os.path.exists(os.path.join(out, "AKI.DAT")))
                row = rows[os.path.join(archive, name, "AKI.DAT")]
                self.assertEqual(row["exit"], status)
                self.assertEqual(row["status"], "ok" if status == 0 else "stopped")
                self.assertEqual(row["report"], "none")
                lines = [line for line in stderr.decode("latin-1").split("\r\n") if line][:2]
                self.assertEqual(row["message"], " ".join(lines))
        # The random decks reach both endings, so both paths were compared.
        self.assertIn(0, statuses)
        self.assertTrue(statuses - {0})
        self.assertEqual(p.returncode, 1)


def change_record(report, record, edit):
    """The report with one record (from 1, without its CR LF) changed by edit."""
    records = report.split(b"\r\n")
    records[record - 1] = edit(records[record - 1])
    return b"\r\n".join(records)


def replace_column(record, column, char):
    changed = bytearray(record)
    changed[column - 1] = ord(char)
    return bytes(changed)


class Archive(TempTest):
    """An archive whose reports were changed in one field each: the batch names exactly
    those decks and fields."""

    def test_changed_reports_are_named_with_their_fields(self):
        decks = {f"reach-{k}": TWO_CASE_DECK for k in range(6)}
        decks["sample"] = SAMPLE_DECK
        archive = self.archive_of(decks, with_reports=True)
        report = read(os.path.join(archive, "reach-1", "AKI.OUT"))
        # Case 1 is 25 records; case 2's heading starts at record 26, its rows at 44.
        # reach-1: the last digit of BEL(EL.M) of case 1, station 2 (record 21).
        self.assertEqual(report.split(b"\r\n")[20][-7:], b"381.766")
        write(os.path.join(archive, "reach-1", "AKI.OUT"),
              change_record(report, 21, lambda r: replace_column(r, 96, "7")))
        # reach-3: Ho of case 2's heading (record 38, columns 63 to 72: "   2.00000").
        self.assertEqual(report.split(b"\r\n")[37][62:72], b"   2.00000")
        write(os.path.join(archive, "reach-3", "AKI.OUT"),
              change_record(report, 38, lambda r: replace_column(r, 66, "5")))
        # reach-5: one line end, of record 5, as LF alone; and the name in another case.
        lines = report.split(b"\r\n")
        write(os.path.join(archive, "reach-5", "AKI.OUT"),
              b"\r\n".join(lines[:4]) + b"\r\n" + lines[4] + b"\n" + b"\r\n".join(lines[5:]))
        # reach-4's report on file is named in lower case, and stays the same.
        os.rename(os.path.join(archive, "reach-4", "AKI.OUT"), os.path.join(archive, "reach-4", "aki.out"))

        p = run([*BATCH, "run", archive, "--out", "out", "--json", "s.json", "--csv", "s.csv"], self.tmp)
        self.assertEqual(p.returncode, 1, p.stderr)
        rows = by_path(json_rows(os.path.join(self.tmp, "s.json")))

        def row(name):
            return rows[os.path.join(archive, name, "AKI.DAT")]

        self.assertEqual(row("reach-1")["difference"],
                         {"case": 1, "station": "2 ST-2", "column": "BEL(EL.M)", "archived": "381.767",
                          "new": "381.766"})
        self.assertEqual(row("reach-3")["difference"],
                         {"case": 2, "station": "heading", "column": "Ho", "archived": "5.00000", "new": "2.00000"})
        self.assertEqual(row("reach-5")["difference"],
                         {"case": None, "station": None, "column": "line ends", "archived": "LF", "new": "CR LF"})
        self.assertEqual([row(n)["fields_differing"] for n in ("reach-1", "reach-3", "reach-5")], [1, 1, 0])
        differing = sorted(path for path, r in rows.items() if r["report"] != "same")
        self.assertEqual(differing, [os.path.join(archive, n, "AKI.DAT") for n in ("reach-1", "reach-3", "reach-5")])
        for name in ("reach-0", "reach-2", "reach-4", "sample"):
            self.assertEqual((row(name)["status"], row(name)["report"], row(name)["difference"]), ("ok", "same", None))
        self.assertEqual((row("reach-0")["cases"], row("reach-0")["stations"]), (2, 7))
        # Standard output names the three decks and their fields, then the counts.
        text = shown(p.stdout.decode())
        self.assertIn("reach-1/AKI.DAT: ok; report differs in 1 field, first case 1, station 2 ST-2, BEL(EL.M): "
                      "'381.767' -> '381.766'", text)
        self.assertIn("reach-5/AKI.DAT: ok; report differs, first line ends: 'LF' -> 'CR LF'", text)
        self.assertEqual(text.count("report differs"), 3)
        self.assertTrue(text.endswith("7 decks: 7 ok, 0 stopped, 0 crashed, 0 timeout, 0 failed; "
                                      "reports: 4 same, 3 differ, 0 none\n"))
        # The CSV holds the same rows.
        with open(os.path.join(self.tmp, "s.csv"), encoding="utf-8", newline="") as f:
            import csv
            csv_rows = {shown(r["path"]): r for r in csv.DictReader(f)}
        self.assertEqual(set(csv_rows), set(rows))
        self.assertEqual((csv_rows[os.path.join(archive, "reach-3", "AKI.DAT")]["column"],
                          csv_rows[os.path.join(archive, "reach-3", "AKI.DAT")]["archived"]), ("Ho", "5.00000"))

    def test_names_in_a_code_page(self):
        archive = self.archive_of({"reach": TWO_CASE_DECK}, with_reports=True)
        path = os.path.join(archive, "reach", "AKI.OUT")
        # Case 2, station 2 ("ST-\x81", u-umlaut in cp437) is record 46: its BEL changed.
        write(path, change_record(read(path), 46, lambda r: replace_column(r, 96, "0")))
        for encoding, name in (("cp437", "2 ST-\u00fc"), ("cp1252", "2 ST-\ufffd"), (None, "2 ST-\ufffd")):
            with self.subTest(encoding=encoding):
                args = [*BATCH, "run", archive, "--out", "out", "--json", "s.json"]
                if encoding:
                    args += ["--encoding", encoding]
                run(args, self.tmp, check_status=1)
                difference = json_rows(os.path.join(self.tmp, "s.json"))[0]["difference"]
                self.assertEqual((difference["case"], difference["station"], difference["column"]),
                                 (2, name, "BEL(EL.M)"))


class Diff(TempTest):
    """diff on pairs of reports."""

    def report(self, deck):
        folder = tempfile.mkdtemp(dir=self.tmp)
        write(os.path.join(folder, "AKI.DAT"), deck)
        run_aki_in(folder)
        return read(os.path.join(folder, "AKI.OUT"))

    def test_pairs(self):
        two = self.report(TWO_CASE_DECK)
        one = self.report(SAMPLE_DECK)
        records = two.split(b"\r\n")
        # An extra row in case 1: station 2 and its empty record once more.
        extra_row = b"\r\n".join(records[:22] + [records[20], b""] + records[22:])
        trailing = change_record(two, 10, lambda r: r.rstrip(b" "))
        cases = [
            # name, OLD, NEW, status, standard output (every line), standard error
            ("identical", two, two, 0, "", ""),
            ("missing_case", two, one, 1, "case 2: only in the old report\n", ""),
            ("extra_case", one, two, 1, "case 2: only in the new report\n", ""),
            ("extra_row", two, extra_row, 1,
             "case 1, station 3 ST-3, ST.NO.: 'ST-3' -> 'ST-2'\n"
             "case 1, station 3 ST-3, DIS(KM): '15.000' -> '12.500'\n"
             "case 1, station 3 ST-3, I1: '.0294692' -> '.0444570'\n"
             "case 1, station 3 ST-3, I2: '.0587804' -> '.0519590'\n"
             "case 1, station 3 ST-3, I: '.0882496' -> '.0964160'\n"
             "case 1, station 3 ST-3, AVE: '.0923328' -> '.1047063'\n"
             "case 1, station 3 ST-3, CEL(M): '230.832' -> '261.766'\n"
             "case 1, station 3 ST-3, BEL(EL.M): '612.598' -> '381.766'\n"
             "case 1, station 4 ST-3: only in the new report\n", ""),
            ("trailing_blanks", two, trailing, 1, "trailing blanks (record 10): 118 characters -> 50 characters\n", ""),
            ("line_ends", two, two.replace(b"\r\n", b"\n"), 1, "line ends (record 1): CR LF -> LF\n", ""),
            ("last_block", two, two[:2048], 1, None, ""),
            ("not_a_report", two, b"SAMPLE CREEK\r\n", 2, "",
             "aki-batch: 'new' is not a report: line 1: expected the record \"1\" that starts a report\n"),
        ]
        for name, old, new, status, stdout, stderr in cases:
            with self.subTest(pair=name):
                write(os.path.join(self.tmp, "old"), old)
                write(os.path.join(self.tmp, "new"), new)
                p = run([*BATCH, "diff", "old", "new"], self.tmp)
                self.assertEqual(p.returncode, status, p.stderr)
                if stdout is not None:
                    self.assertEqual(p.stdout.decode(), stdout)
                self.assertEqual(p.stderr.decode(), stderr)
        # The report cut at its second block: the rows and the case lost, and the block.
        write(os.path.join(self.tmp, "new"), two[:2048])
        p = run([*BATCH, "diff", "old", "new"], self.tmp)
        self.assertTrue(p.stdout.decode().endswith("last block (record 44): goes on -> ends at byte 2048\n"),
                        p.stdout.decode())

    def test_json(self):
        two = self.report(TWO_CASE_DECK)
        write(os.path.join(self.tmp, "old"), two)
        write(os.path.join(self.tmp, "new"), change_record(two, 13, lambda r: replace_column(r, 30, "1")))
        p = run([*BATCH, "diff", "old", "new", "--json"], self.tmp, check_status=1)
        self.assertEqual(json.loads(p.stdout), {
            "differences": [{"kind": "field", "case": 1, "station": "heading", "column": "B", "old": "20.000",
                             "new": "20.001"}],
            "identical": False, "fields_differing": 1, "error": None})


class Stops(TempTest):
    """A deck that hangs or crashes is said as such, its worker replaced, and the batch goes on."""

    def test_hang_and_crash_among_normal_decks(self):
        decks = {f"reach-{k}": SAMPLE_DECK for k in range(6)}
        decks["hangs"] = SAMPLE_DECK.replace(b"SAMPLE CREEK", b"HANG CREEK")
        decks["crashes"] = SAMPLE_DECK.replace(b"SAMPLE CREEK", b"CRASH CREEK")
        archive = self.archive_of(decks, with_reports=True)
        # A copy of this test's own, so that its processes are told from other tests'.
        worker = os.path.join(self.tmp, "worker-" + os.path.basename(STAND_IN))
        shutil.copy2(STAND_IN, worker)
        started = time.monotonic()
        # One job: every deck after the hang and after the crash goes to the worker that replaced it.
        p = run([*BATCH, "run", archive, "--out", "out", "--json", "s.json", "--timeout", "1", "--worker-program",
                 worker, "--jobs", "1"], self.tmp)
        self.assertLess(time.monotonic() - started, 30)
        self.assertEqual(p.returncode, 1)
        rows = by_path(json_rows(os.path.join(self.tmp, "s.json")))
        statuses = {os.path.basename(os.path.dirname(path)): row["status"] for path, row in rows.items()}
        self.assertEqual(statuses, {**{f"reach-{k}": "ok" for k in range(6)}, "hangs": "timeout",
                                    "crashes": "crashed"})
        self.assertEqual({row["report"] for name, row in rows.items() if "reach-" in name}, {"same"})
        self.assertEqual(rows[os.path.join(archive, "hangs", "AKI.DAT")]["message"], "no end after 1 s")
        crash = "ended by exception 0xC0000005" if EMULATOR else "ended by signal 11"
        self.assertEqual(rows[os.path.join(archive, "crashes", "AKI.DAT")]["message"], crash)
        if not EMULATOR:
            # The hung worker was killed, and the others ended with the batch.
            self.assertEqual(run(["pgrep", "-f", worker], self.tmp).stdout, b"")

    def test_deck_that_stops_before_its_report(self):
        """aki in the deck's folder would leave the report on file as it was: no field is said
        to differ, only that no report was written, or, where the report on file is empty
        too, that it is the same; the output folder holds what aki leaves in a folder of its
        own (an empty AKI.OUT)."""
        cut = SAMPLE_DECK[:SAMPLE_DECK.index(b"\n", 20) + 1]
        archive = self.archive_of({"cut": SAMPLE_DECK, "cut-before": cut}, with_reports=True)
        write(os.path.join(archive, "cut", "AKI.DAT"), cut)
        self.assertEqual(read(os.path.join(archive, "cut-before", "AKI.OUT")), b"")
        p = run([*BATCH, "run", archive, "--out", "out", "--json", "s.json"], self.tmp)
        self.assertEqual(p.returncode, 1)
        rows = by_path(json_rows(os.path.join(self.tmp, "s.json")))
        self.assertEqual(rows[os.path.join(archive, "cut-before", "AKI.DAT")]["report"], "same")
        row = rows[os.path.join(archive, "cut", "AKI.DAT")]
        self.assertEqual((row["status"], row["exit"], row["report"], row["fields_differing"]), ("stopped", 1, "differs", 0))
        self.assertEqual(row["difference"], {"case": None, "station": None, "column": "report",
                                             "archived": "present", "new": "not written"})
        self.assertIn("cut/AKI.DAT: stopped (status 1): run-time error F6501", shown(p.stdout.decode()))
        for name in ("cut", "cut-before"):
            self.assertEqual(read(os.path.join(self.tmp, "out", name, "AKI.OUT")), b"")

    @unittest.skipIf(EMULATOR, "a FIFO is a POSIX file")
    def test_fifo_deck_stops_at_once(self):
        archive = os.path.join(self.tmp, "archive", "pipe")
        os.makedirs(archive)
        os.mkfifo(os.path.join(archive, "AKI.DAT"))
        p = run([*BATCH, "run", os.path.join(self.tmp, "archive"), "--out", "out", "--json", "s.json",
                 "--timeout", "20"], self.tmp, timeout=60)
        self.assertEqual(p.returncode, 1)
        row = json_rows(os.path.join(self.tmp, "s.json"))[0]
        self.assertEqual((row["status"], row["exit"]), ("stopped", 1))
        self.assertTrue(row["message"].startswith("run-time error F6500: READ(AKI.DAT)"), row["message"])


class Interrupt(TempTest):
    """Ctrl-C writes the summary of the decks done; --resume completes it to one whole run's."""

    def test_interrupt_then_resume(self):
        decks = {f"reach-{k:02}": (SAMPLE_DECK if k % 3 else TWO_CASE_DECK).replace(b"SAMPLE", b"SLOW")
                 for k in range(24)}
        archive = self.archive_of(decks, with_reports=True)
        # One report on file changed, so that the summary holds a difference to carry.
        path = os.path.join(archive, "reach-05", "AKI.OUT")
        write(path, change_record(read(path), 19, lambda r: replace_column(r, 96, "9")))
        whole = run([*BATCH, "run", archive, "--out", "whole", "--json", "whole.json", "--csv", "whole.csv",
                     "--worker-program", STAND_IN, "--jobs", "3"], self.tmp)
        self.assertEqual(whole.returncode, 1)
        whole_rows = sorted(json_rows(os.path.join(self.tmp, "whole.json")), key=lambda r: r["path"])
        self.assertEqual(len(whole_rows), 24)

        for kind in ("json", "csv"):
            with self.subTest(summary=kind):
                batch = subprocess.Popen([*BATCH, "run", archive, "--out", "part", f"--{kind}", f"part.{kind}",
                                          "--worker-program", STAND_IN, "--jobs", "3"], cwd=self.tmp,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                time.sleep(0.9)
                batch.send_signal(signal.SIGINT)
                stdout, _ = batch.communicate(timeout=60)
                self.assertEqual(batch.returncode, 130)
                self.assertIn(b"interrupted", stdout)
                rest = run([*BATCH, "run", archive, "--out", "part", "--resume", f"part.{kind}", "--json",
                            "resumed.json", "--worker-program", STAND_IN, "--jobs", "3"], self.tmp)
                self.assertEqual(rest.returncode, whole.returncode)
                self.assertEqual(rest.stdout.splitlines()[-1], whole.stdout.splitlines()[-1])
                if kind == "json":
                    part_rows = json_rows(os.path.join(self.tmp, "part.json"))
                    self.assertTrue(0 < len(part_rows) < 24, len(part_rows))
                resumed_rows = sorted(json_rows(os.path.join(self.tmp, "resumed.json")), key=lambda r: r["path"])
                self.assertEqual(resumed_rows, whole_rows)


class CommandLine(TempTest):
    def test_wrong_command_lines(self):
        write(os.path.join(self.tmp, "a", "AKI.DAT"), SAMPLE_DECK)
        cases = [
            (["run"], "PATH"),
            (["run", "missing"], "'missing': no such file or folder"),
            (["run", "a", "--encoding", "ebcdic"], "'ebcdic' is no code page known here"),
            (["run", "a/AKI.DAT", "--json", "a/AKI.DAT"], "is the input"),
            (["run", "a", "--jobs", "0"], "jobs"),
            (["diff", "a", "a/AKI.DAT"], "'a': is a folder"),
            (["frobnicate"], ""),
        ]
        for args, message in cases:
            with self.subTest(args=" ".join(args)):
                p = run(BATCH + args, self.tmp)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn(message, p.stderr.decode())
        self.assertEqual(read(os.path.join(self.tmp, "a", "AKI.DAT")), SAMPLE_DECK)


if __name__ == "__main__":
    prefix = [EMULATOR] if EMULATOR else []
    AKI, BATCH = prefix + [os.path.abspath(sys.argv[1])], prefix + [os.path.abspath(sys.argv[2])]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
