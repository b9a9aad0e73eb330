#!/usr/bin/env python3
"""Installs a configured, built tree into a temporary prefix, as cpack does for its
packages, and checks what lands there: for Linux, the Debian package's files (stripped
programs, manual pages compressed with gzip -9n, the machine-readable copyright file
with LICENSE's terms, the changelog, the sample deck); for Windows, the zip's folder
with its text files in CR LF.

usage: check_install.py CMAKE SOURCE_DIR BUILD_DIR linux|windows VERSION [PAGE]

PAGE: for Windows, the web build's aki.html that the zip must hold, byte for byte."""
import gzip
import pathlib
import struct
import subprocess
import sys
import tempfile

cmake, source, build, system, version = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
page = pathlib.Path(sys.argv[6]) if len(sys.argv) > 6 else None
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def section_names(path):
    """The section names of a 64-bit little-endian ELF file."""
    data = path.read_bytes()
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQ", data, shoff + k * shentsize) for k in range(shnum)]
    names_at, names_size = headers[shstrndx][4], headers[shstrndx][5]
    names = data[names_at:names_at + names_size]
    return {names[h[0]:names.index(b"\0", h[0])].decode() for h in headers}


def check_gzip(path, original):
    """Compressed by gzip -9n: no name, no time, best compression; the original inside."""
    head = path.read_bytes()[:10]
    flags, mtime, extra = head[3], struct.unpack_from("<I", head, 4)[0], head[8]
    expect(flags & 0x08 == 0 and mtime == 0, f"{path.name}: the gzip header holds a name or a time")
    expect(extra == 2, f"{path.name}: not compressed with -9")
    expect(gzip.decompress(path.read_bytes()) == original, f"{path.name}: does not hold its source")


def check_linux(root):
    files = {str(p.relative_to(root)) for p in root.rglob("*") if p.is_file()}
    expected = {
        "bin/aki", "bin/aki-batch", "bin/aki-deck", "bin/aki-profile",
        "share/man/man1/aki.1.gz", "share/man/man1/aki-batch.1.gz", "share/man/man1/aki-deck.1.gz",
        "share/man/man1/aki-profile.1.gz",
        "share/doc/aki/copyright", "share/doc/aki/changelog.gz", "share/doc/aki/examples/AKI.DAT",
    }
    expect(files == expected, f"installed files: extra {sorted(files - expected)}, missing {sorted(expected - files)}")
    for program in ("aki", "aki-batch", "aki-deck", "aki-profile"):
        if (root / "bin" / program).is_file():
            names = section_names(root / "bin" / program)
            expect(".symtab" not in names and ".debug_info" not in names, f"bin/{program} is not stripped")
    for page in ("aki.1", "aki-batch.1", "aki-deck.1", "aki-profile.1"):
        # The page's header names the version the programs' --version shows.
        header = (source / "man" / page).read_text().split("\n", 1)[0]
        expect(f'"aki {version}"' in header, f"{page}: its .TH line does not name aki {version}: {header}")
        if (root / "share/man/man1" / f"{page}.gz").is_file():
            check_gzip(root / "share/man/man1" / f"{page}.gz", (source / "man" / page).read_bytes())
    doc = root / "share/doc/aki"
    if (doc / "copyright").is_file():
        copyright_text = (doc / "copyright").read_text()
        expect(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
               "copyright: not in the machine-readable format")
        expect("\nFiles: *\nCopyright: 2026 aki developers\nLicense: Expat\n" in copyright_text,
               "copyright: no Files paragraph for the whole tree")
        # The license paragraph's field, unindented, is LICENSE from its first term on.
        terms = copyright_text.split("\nLicense: Expat\n", 2)[-1]
        unfolded = "".join("\n" if line == " ." else line[1:] + "\n" for line in terms.splitlines())
        license_text = (source / "LICENSE").read_text()
        expect(unfolded == license_text[license_text.index("Permission"):], "copyright: not LICENSE's terms")
    if (doc / "changelog.gz").is_file():
        changelog = gzip.decompress((doc / "changelog.gz").read_bytes()).decode()
        expect(changelog.startswith(f"aki ({version}) "), f"changelog: its first entry is not version {version}")
    if (doc / "examples/AKI.DAT").is_file():
        expect((doc / "examples/AKI.DAT").read_bytes() == (source / "examples/sample/AKI.DAT").read_bytes(),
               "examples/AKI.DAT is not the sample deck")


def check_windows(root):
    files = {str(p.relative_to(root)) for p in root.rglob("*") if p.is_file()}
    expected = {"aki.exe", "aki-profile.exe", "aki-deck.exe", "aki-batch.exe", "README.txt", "LICENSE.txt", "AKI.DAT"}
    if page:
        expected.add("aki.html")
    expect(files == expected, f"installed files: extra {sorted(files - expected)}, missing {sorted(expected - files)}")
    for name, origin in (("README.txt", "packaging/windows/README.txt"), ("LICENSE.txt", "LICENSE"),
                         ("AKI.DAT", "examples/sample/AKI.DAT")):
        if not (root / name).is_file():
            continue
        text = (root / name).read_bytes()
        lines = text.split(b"\n")
        expect(lines[-1] == b"" and all(line.endswith(b"\r") for line in lines[:-1]), f"{name}: not every line ends in CR LF")
        expect(text.replace(b"\r\n", b"\n") == (source / origin).read_bytes().replace(b"\r\n", b"\n"),
               f"{name}: not the text of {origin}")
    if page and (root / "aki.html").is_file():
        expect((root / "aki.html").read_bytes() == page.read_bytes(), f"aki.html: not the page {page}")


with tempfile.TemporaryDirectory() as prefix:
    subprocess.run([cmake, "--install", build, "--prefix", prefix, "--strip"], check=True, stdout=subprocess.DEVNULL)
    (check_linux if system == "linux" else check_windows)(pathlib.Path(prefix))
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
