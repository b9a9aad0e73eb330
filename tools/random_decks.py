#!/usr/bin/env python3
"""Write random AKI.DAT decks for differential runs of two builds of aki.

    random_decks.py --count N --seed S --out DIR [--manifest FILE]

writes DIR/deck-00001.DAT ... and prints how many decks of each kind it wrote. Deck i
depends only on S and i (its own generator, seeded from both, on which nothing else
draws), so a seed gives the same bytes on every machine, with any Python 3 and with any
--count: deck 17 of seed 1 is the same in a run of 20 decks and in one of 4,000.

The kinds, in roughly these shares (see KINDS):

- valid: multi-case decks with realistic values (0, negative, 1 ... 99 stations; end
  flag 1 in any of columns 41-45, written in decimal or radix form; 0, 2, -1, 7 or blank
  in the cases before it), some with values that give asterisks in the report;
- one kind per error stop the deck can reach: the end of the deck (F6501), F6101, F6302,
  F6303, F6102, F6103, F6104, and the arithmetic stops M6101, M6103, M6104, M6201, M6202,
  M6203, in the first case or after one to three complete cases (so also after a report
  longer than one 1024-byte block), in different records and from different causes;
- damaged: a deck of any other kind with bytes flipped, inserted or deleted, or lines
  duplicated, swapped, cut short or dropped.

F6100 (INTEGER overflow on input) cannot be reached by any deck: the only integer fields
are I5 and I2, and no text of five characters (decimal or radix) goes past 2^31 - 1.

Every deck also varies the texts the reader accepts in unusual ways: fields closed by a
comma, E/D/bare-sign exponents, implied decimals, blanks and tabs inside numbers,
leading zeros, radix integers, names with tabs, commas and 8-bit bytes, remarks past the
last field, records longer than 1024 bytes, empty lines read as records, and the line
ends: LF, CR LF, mixed, CR followed by bytes before the LF, CR alone (a one-record deck),
a last line without line end, Ctrl-Z and NUL tails.

Each numeric field text is read back by a model of the program's field reader
and must give the value it was written for; the kind is what the deck was built to do,
which the program's outcome should match for all but a few decks of the damaged kind.
Python standard library only.
"""

import argparse
import hashlib
import math
import os
import sys
from decimal import Decimal, localcontext

# ---------------------------------------------------------------------------------------
# A generator of its own (splitmix64 from a SHA-256 of the seeds), so the bytes never
# depend on the Python version.


class Rng:
    MASK = (1 << 64) - 1

    def __init__(self, *seeds):
        # The start state is a hash of the seeds: states that differ by a multiple of the
        # increment would give the same stream shifted.
        key = ":".join(str(s) for s in seeds).encode()
        self.state = int.from_bytes(hashlib.sha256(key).digest()[:8], "little")

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n if n > 0 else 0

    def int(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def real(self):
        return (self.next() >> 11) * (1.0 / (1 << 53))

    def uniform(self, lo, hi):
        return lo + (hi - lo) * self.real()

    def loguniform(self, lo, hi):
        return math.exp(self.uniform(math.log(lo), math.log(hi)))

    def chance(self, p):
        return self.real() < p

    def choice(self, seq):
        return seq[self.below(len(seq))]

    def weighted(self, pairs):
        total = sum(w for w, _ in pairs)
        x = self.real() * total
        for w, v in pairs:
            x -= w
            if x < 0:
                return v
        return pairs[-1][1]


# ---------------------------------------------------------------------------------------
# The reader's model: the field collection and conversion of the program's read side.

DBL_MAX = 1.7976931348623157e308
# Largest double plus half a unit in its last place: a real field at or above it is F6104.
OVERFLOW_TEXT_LIMIT = Decimal(2) ** 1024 - Decimal(2) ** 970


def collect(field):
    """numberText of a numeric field's bytes (at most w of them, as placed in the record)."""
    out = []
    for b in field:
        c = chr(b)
        if c in "\r\n":
            break
        if c == ",":
            break
        if c in " \t":
            continue
        if c == "0" and not out:
            continue
        out.append(c)
    return "".join(out)


def digit_value(c):
    if "0" <= c <= "9":
        return ord(c) - 48
    if "A" <= c <= "Z":
        return ord(c) - 55
    if "a" <= c <= "z":
        return ord(c) - 87
    return 36


def parse_integer(t):
    """(value, 0) or (0, message number) for an I field's numberText."""
    pos, neg = 0, False
    if pos < len(t) and t[pos] in "+-":
        neg = t[pos] == "-"
        pos += 1
    base, radix, v = 10, False, 0
    for c in t[pos:]:
        if c == "#":
            if radix:
                return 0, 6302
            radix = True
            base = 16 if v == 0 else v
            if base < 2 or base > 36:
                return 0, 6303
            v = 0
            continue
        dv = digit_value(c)
        if dv >= base:
            return 0, 6101
        v = v * base + dv
        if v > 0xFFFFFFFF:
            return 0, 6100
    if base == 10 and v > 0x7FFFFFFF:
        return 0, 6100
    bits = (-v if neg else v) & 0xFFFFFFFF
    return (bits - (1 << 32) if bits & 0x80000000 else bits), 0


def parse_real(t, d):
    """(Decimal value, 0) or (None, message number) for an F field's numberText: the exact
    decimal M x 10^E that the program scales, before its rounding to double."""
    pos, neg, n = 0, False, len(t)
    if pos < n and t[pos] in "+-":
        neg = t[pos] == "-"
        pos += 1
    q, sig, ndig, saw_digit, saw_point, nonzero = 0, 0, 0, False, False, False
    while pos < n:
        c = t[pos]
        if c == ".":
            if saw_point:
                if not saw_digit:
                    return None, 6102
                break
            saw_point = True
            pos += 1
            continue
        if not ("0" <= c <= "9"):
            break
        saw_digit = True
        if not nonzero:
            if c == "0":
                if saw_point:
                    q -= 1
                pos += 1
                continue
            nonzero = True
        if ndig < 18:
            sig = sig * 10 + ord(c) - 48
            ndig += 1
        if not saw_point:
            q += 1
        pos += 1
    sig *= 10 ** (18 - ndig)
    exponent = 0
    if pos < n:
        c = t[pos]
        letter = c in "EeDd"
        if letter or c in "+-":
            negexp = c == "-"
            pos += 1
            if letter and pos < n and t[pos] in "+-":
                negexp = t[pos] == "-"
                pos += 1
            if pos == n or not ("0" <= t[pos] <= "9"):
                return None, 6103
            while pos < n and "0" <= t[pos] <= "9":
                exponent = 16383 if exponent > 1638 else exponent * 10 + ord(t[pos]) - 48
                pos += 1
            if negexp:
                exponent = -exponent
    if pos != n:
        return None, 6103
    e10 = exponent + q - 18 - (0 if saw_point else d)
    e10 = max(-346, min(314, e10))
    if not nonzero:
        return Decimal(0), 0
    with localcontext() as ctx:
        ctx.prec = 60
        value = Decimal(sig).scaleb(e10)
        if value >= OVERFLOW_TEXT_LIMIT:
            return None, 6104
        return (-value if neg else value), 0


def read_real_field(field, d=6):
    return parse_real(collect(field), d)


def read_int_field(field):
    return parse_integer(collect(field))


# ---------------------------------------------------------------------------------------
# Field texts. A slot is the bytes a field takes in its record: exactly w bytes, or fewer
# ending in a comma (which closes the field; the next one starts after it).

D = 6  # decimals of every real field of the deck


def dec(x, places):
    return Decimal(f"{x:.{places}f}")


def parts(v):
    """(negative, digits, exponent) with v = +-int(digits) * 10^exponent, digits without
    trailing zeros; None for zero."""
    if v == 0:
        return None
    sign, digs, exp = v.as_tuple()
    s = "".join(map(str, digs)).lstrip("0")
    stripped = len(s) - len(s.rstrip("0"))
    return bool(sign), s.rstrip("0"), exp + stripped


def point_text(digs, exp, rng, exotic):
    """int(digs) * 10^exp written with a point."""
    n, pos = len(digs), len(digs) + exp
    if pos <= 0:
        s = "." + "0" * (-pos) + digs
        if rng.chance(0.5):
            s = "0" + s
    elif pos >= n:
        s = digs + "0" * (pos - n) + "."
        if rng.chance(0.6 if not exotic else 0.4):
            s += "0"
    else:
        s = digs[:pos] + "." + digs[pos:]
    if exotic and rng.chance(0.3):
        s += "0" * rng.int(1, 3)
    return s


def exponent_suffix(k, rng):
    letter = rng.weighted([(4, "E"), (1, "e"), (3, "D"), (1, "d"), (3, "")])
    if letter == "":
        return ("-" if k < 0 else "+") + str(abs(k))
    if k < 0:
        return letter + "-" + str(-k)
    return letter + ("+" if rng.chance(0.3) else "") + str(k)


def real_candidates(v, rng, exotic):
    """Texts (without padding) that read as v, most ordinary first."""
    p = parts(v)
    if p is None:
        zeros = ["0.0", "0.", ".0", "0", "", ".", "-0.0", "0E5", "+", "-", "E5", "-.0D-3", "000", "+0."]
        return [rng.choice(zeros) if exotic else rng.choice(["0.0", "0.", "", "0"])]
    neg, digs, exp = p
    sign = "-" if neg else ("+" if exotic and rng.chance(0.15) else "")
    out = []
    plain = point_text(digs, exp, rng, False)
    if exotic:
        form = rng.weighted([(3, "point"), (3, "exp"), (2, "implied"), (1, "implied_exp")])
        if form == "exp":
            k = rng.int(-4, 4) if rng.chance(0.7) else rng.int(-12, 12)
            out.append(point_text(digs, exp - k, rng, True) + exponent_suffix(k, rng))
        elif form == "implied" and exp + D >= 0:
            out.append(digs + "0" * (exp + D))
        elif form == "implied_exp":
            k = rng.int(exp + D - 4, exp + D)
            if exp + D - k >= 0:
                out.append(digs + "0" * (exp + D - k) + exponent_suffix(k, rng))
        out.append(point_text(digs, exp, rng, True))
    out.append(plain)
    # Compact forms for values too long for their field.
    lead = len(digs) + exp - 1
    out.append(digs[0] + "." + digs[1:] + "E" + str(lead))
    out.append(digs[0] + "." + digs[1:] + ("-" if lead < 0 else "+") + str(abs(lead)))
    return [sign + t for t in out]


def decorate(text, w, rng, exotic, comma_ok=True):
    """Places text in a slot of width w: leading zeros, inner blanks and tabs, padding,
    or a closing comma. Returns None when it does not fit."""
    if len(text) > w:
        return None
    if exotic:
        room = w - len(text)
        if room > 1 and rng.chance(0.2):
            # Leading zeros, before the sign or after it.
            z = "0" * rng.int(1, min(3, room - 1))
            if text[:1] and text[0] in "+-" and rng.chance(0.5):
                text = text[0] + z + text[1:]
            else:
                text = z + text
        room = w - len(text)
        if room > 1 and len(text) > 1 and rng.chance(0.25):
            for _ in range(rng.int(1, min(3, room - 1))):
                i = rng.int(1, len(text) - 1)
                text = text[:i] + rng.choice([" ", " ", "\t"]) + text[i:]
    room = w - len(text)
    if comma_ok and room >= 1 and rng.chance(0.25 if exotic else 0.02):
        pre = " " * rng.int(0, min(room - 1, 3)) if exotic else ""
        return (pre + text + ",").encode("latin-1")
    how = rng.weighted([(8, "right"), (2 if exotic else 0.3, "left"), (1 if exotic else 0, "split")])
    if how == "right":
        s = " " * room + text
    elif how == "left":
        s = text + " " * room
    else:
        a = rng.int(0, room)
        s = " " * a + text + " " * (room - a)
    if exotic and rng.chance(0.1):
        s = s.replace(" ", "\t", 1)
    return s.encode("latin-1")


def real_slot(v, w, rng, exotic):
    for text in real_candidates(v, rng, exotic):
        slot = decorate(text, w, rng, exotic)
        if slot is not None:
            value, err = read_real_field(slot)
            # (Exponents below -346 are clamped: a different decimal, the same zero.)
            if err or (value != v and not float(value) == float(v) == 0.0):
                raise AssertionError(f"real slot {slot!r} reads {value}/{err}, not {v}")
            return slot
    raise ValueError(f"{v} does not fit F{w}.{D}")


def radix_text(v, rng):
    """v >= 0 in one of the radix forms: #hex, or base#digits for a few bases."""
    forms = []
    hexd = format(v, "X")
    forms.append("#" + (hexd if rng.chance(0.7) else hexd.lower()))
    for base in (2, 3, 8, 10, 16, 36):
        ds, x = "", v
        while True:
            ds = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[x % base] + ds
            x //= base
            if x == 0:
                break
        forms.append(f"{base}#{ds}")
    return rng.choice(forms)


def int_slot(v, w, rng, exotic):
    cands = []
    if exotic and rng.chance(0.4):
        r = radix_text(abs(v), rng)
        cands.append(("-" + r) if v < 0 else r)
    if exotic and v > 0 and rng.chance(0.2):
        cands.append("+" + str(v))
    if v == 0 and rng.chance(0.5):
        cands.append(rng.choice(["", "0", "-", "+", "#0", "00"] if exotic else ["", "0"]))
    cands.append(str(v))
    for text in cands:
        slot = decorate(text, w, rng, exotic)
        if slot is not None:
            value, err = read_int_field(slot)
            if err or value != v:
                raise AssertionError(f"integer slot {slot!r} reads {value}/{err}, not {v}")
            return slot
    raise ValueError(f"{v} does not fit I{w}")


# ---------------------------------------------------------------------------------------
# Names.

RIVERS = ["SAMPLE CREEK", "TONE RIVER", "KISO-GAWA", "SHINANO RIVER", "YODO RIVER", "AKI-KAWA",
          "KATSURA", "TENRYU RIVER  REACH 3", "CHIKUGO R. (LOWER)", "ISHIKARI", "KUMA RIVER"]


def high_bytes(rng, n):
    return bytes(rng.int(0xA1, 0xFE) if rng.chance(0.7) else rng.int(0x80, 0xFF) for _ in range(n))


def stream_name(rng, exotic):
    r = rng.below(10)
    if r < 5:
        s = rng.choice(RIVERS).encode()
    elif r < 6:
        s = high_bytes(rng, 2 * rng.int(2, 10)) + b" " + rng.choice(RIVERS).encode()
    elif r < 7:
        s = rng.choice(RIVERS).encode().replace(b" ", b"\t") + b",\t" + b"1,2,3"
    elif r < 8:
        s = b""
    elif r < 9:
        s = (b" " * rng.int(0, 20)) + bytes(rng.int(0x20, 0x7E) for _ in range(rng.int(1, 60)))
    else:
        s = bytes(rng.choice([rng.int(0x20, 0x7E), rng.int(0x80, 0xFF), 9, 0x1A, 0])
                  for _ in range(rng.int(60, 80)))
    return s[:80]


def station_name(rng, k, exotic):
    r = rng.below(16 if exotic else 8)
    if r < 3:
        s = f"ST-{k}"
    elif r < 5:
        s = f"NO.{k}"
    elif r < 6:
        s = f"{rng.int(0, 99)}K+{rng.int(0, 999):03d}"
    elif r < 7:
        s = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") for _ in range(10))
    elif r < 8:
        s = " " * rng.int(1, 5) + f"S{k}"
    elif r < 9:
        s = f"ST\t{k}"
    elif r < 10:
        s = f"ST,{k},A"
    elif r < 11:
        s = ""
    elif r < 13:
        return (high_bytes(rng, rng.int(1, 4) * 2) + str(k).encode())[:10]
    elif r < 14:
        s = "\t" * rng.int(1, 3) + str(k)
    else:
        return bytes(rng.choice([rng.int(0x20, 0x7E), rng.int(0x80, 0xFF), 9, 0x1A, 0]) for _ in range(10))
    return s.encode("latin-1")[:10]


# ---------------------------------------------------------------------------------------
# Cases and their approximate arithmetic (for picking values and naming the outcome).

EXP_I1 = 1.4285714626312256
EXP_I2 = 0.4285714328289032
FACTOR_I2 = 0.9857142567634583
LOG10_DBL_MAX = math.log10(DBL_MAX)
LOG10_EXT_MAX = 16384 * math.log10(2)  # 10^y beyond the extended format


class Case:
    def __init__(self):
        self.ior = self.ho = self.off = Decimal(0)
        self.x1 = self.x2 = self.d1 = self.d2 = Decimal(0)
        self.flag = 1
        self.count = 0
        self.elev = Decimal(0)
        self.stations = []  # (name bytes, distance Decimal)
        self.slot_texts = {}  # (record, field) -> bytes: a slot written as given
        self.record_texts = {}  # record -> bytes: a whole record written as given
        self.empty_records = set()  # records written as empty lines (all fields blank)

    def records(self):
        names = ["p1", "p2", "cnt"] + [("st", k) for k in range(1, max(self.count, 0) + 1)]
        return names


class MathStop(Exception):
    pass


def log10abs(x):
    return -math.inf if x == 0 else math.log10(abs(x))


def check(x):
    if math.isinf(x) or math.isnan(x) or abs(x) > DBL_MAX:
        raise MathStop("M6104")
    return x


def ten_to(y):
    """10^y as (float or None when above the double range, log10)."""
    if y * math.log2(10) >= 16384:
        raise MathStop("M6203")
    if y > 308:
        return None, y
    return 10.0 ** y, y


def simulate_case(c, entry1):
    """Runs the equations on floats: raises MathStop with the expected message, else
    updates entry1 (distance, i1, i2 of station 1, kept from case to case)."""
    ior = float(c.ior)
    if ior == 0:
        raise MathStop("M6103")
    if abs(ior) < 1 / DBL_MAX:
        raise MathStop("M6104")
    io = 1 / ior
    x1, x2, d1, d2 = float(c.x1), float(c.x2), float(c.d1), float(c.d2)
    xspan = check(x1 - x2)
    for d in (d1, d2):
        if d == 0:
            raise MathStop("M6202")
        if d < 0:
            raise MathStop("M6201")
    lsum = math.log10(d1) - math.log10(d2)
    if lsum == 0 or c.d1 == c.d2:
        raise MathStop("M6101" if xspan == 0 else "M6103")
    if log10abs(xspan) - log10abs(lsum) > LOG10_DBL_MAX:
        raise MathStop("M6104")
    b = xspan / lsum
    ho = float(c.ho)
    n = c.count
    terms = []
    for k in range(n):
        x = float(c.stations[k][1])
        num = x1 - x
        if b == 0:
            raise MathStop("M6101" if num == 0 else "M6103")
        if log10abs(num) - log10abs(b) > LOG10_DBL_MAX:
            raise MathStop("M6104")
        t1 = num / b
        y1 = t1 * EXP_I1
        p, _ = ten_to(y1)
        if y1 + log10abs(io) > LOG10_DBL_MAX:
            raise MathStop("M6104")
        i1 = 0.0 if p is None else p * io
        t2 = -t1
        y2 = t2 * EXP_I2
        p, _ = ten_to(y2)
        if ho != 0 and y2 + log10abs(ho) > LOG10_DBL_MAX:
            raise MathStop("M6104")
        hop = 0.0 if (p is None or ho == 0) else p * ho
        if log10abs(hop) + log10abs(FACTOR_I2) - log10abs(b) > LOG10_DBL_MAX:
            raise MathStop("M6104")
        i2 = hop * FACTOR_I2 / b
        terms.append((x, i1, i2, check(i1 + i2)))
    if n >= 1:
        entry1[:] = [terms[0][0], terms[0][1], terms[0][2]]
    dist1, i11, i21 = entry1
    off = float(c.off)
    check(dist1 + off)
    s = i11 + i21
    if math.isinf(s) or math.isinf(s / 2 * dist1 * 1000):
        raise MathStop("M6104")
    bel = float(c.elev)
    for k in range(1, n):
        x, xprev = terms[k][0], terms[k - 1][0]
        ave = (terms[k - 1][3] + terms[k][3]) / 2
        dx = x - xprev
        if math.isinf(dx) or math.isinf(dx * ave * 1000) or math.isinf(dx * 1000):
            raise MathStop("M6104")
        cel = dx * ave * 1000
        bel = check(cel + bel)
        check(x + off)


def predict(cases):
    """The expected arithmetic outcome of cases read in full: '0' or a message code."""
    entry1 = [0.0, 0.0, 0.0]
    for c in cases:
        try:
            simulate_case(c, entry1)
        except MathStop as stop:
            return str(stop)
    return "0"


# ---------------------------------------------------------------------------------------
# Case values.


def realistic_case(rng, asterisks=False):
    c = Case()
    c.ior = dec(rng.loguniform(20, 5000), rng.int(0, 2))
    c.ho = dec(rng.loguniform(0.1, 20), rng.int(1, 3))
    c.off = Decimal(0) if rng.chance(0.3) else dec(rng.uniform(0, 60), rng.int(1, 3))
    while True:
        x1, x2 = dec(rng.uniform(0, 60), rng.int(0, 3)), dec(rng.uniform(0, 60), rng.int(0, 3))
        if abs(x1 - x2) >= 1:
            break
    while True:
        d1, d2 = dec(rng.loguniform(0.5, 500), rng.int(0, 2)), dec(rng.loguniform(0.5, 500), rng.int(0, 2))
        if d1 > 0 and d2 > 0 and max(d1, d2) / min(d1, d2) > Decimal("1.2"):
            break
    c.x1, c.x2, c.d1, c.d2 = x1, x2, d1, d2
    c.count = rng.weighted([(8, 0), (6, -rng.int(1, 9)), (10, 1), (45, rng.int(2, 10)), (20, rng.int(11, 40)),
                            (8, rng.int(41, 98)), (3, 99)])
    c.elev = dec(rng.uniform(-50, 3000), rng.int(0, 3))
    lo, hi = float(min(x1, x2)), float(max(x1, x2))
    x = rng.uniform(lo - 5, hi + 5)
    direction = rng.weighted([(8, 1), (1, -1), (1, 0)])
    step = rng.loguniform(0.05, 3)
    for k in range(1, max(c.count, 0) + 1):
        name = station_name(rng, k, rng.chance(0.3))
        c.stations.append([name, dec(x, rng.int(1, 3))])
        if direction == 0:
            x = rng.uniform(lo - 5, hi + 5)
        elif not rng.chance(0.03):
            x += direction * step * rng.uniform(0.3, 1.7)
    if asterisks:
        which = rng.below(8)
        if which == 0:
            c.off = dec(rng.uniform(90, 9999), 2)  # DIS(KM) past 99.999
        elif which == 1:
            c.ior = dec(rng.loguniform(1e-6, 1e-3), 8)  # Io and I1 too wide
            c.ior = c.ior if c.ior != 0 else Decimal("0.00001")
        elif which == 2:
            c.ho = dec(rng.loguniform(1e3, 1e7), 1)  # Ho and I2
        elif which == 3:
            c.elev = Decimal(f"{rng.loguniform(1e8, 1e40):.6E}")  # BEL
        elif which == 4:
            c.x1 = dec(rng.uniform(1e5, 9e6), 0)  # B and DX
            for s in c.stations:
                s[1] = dec(float(s[1]) * rng.uniform(100, 1e4), 0)
        elif which == 5:
            c.off = dec(-rng.uniform(100, 900), 1)  # negative DIS(KM)
        elif which == 6:
            c.d1 = c.d2 * Decimal("1.0001")  # huge B, tiny slopes
            c.d1 = dec(float(c.d1), 6) if c.d1 != c.d2 else c.d2 + Decimal("0.01")
        else:
            c.ho = Decimal(f"{rng.loguniform(1e-320, 1e-300):.3E}")  # subnormal Ho
    return c


def edge_values(rng, c):
    """Values whose report digits lie near a rounding tie, or at the edge of the ranges."""
    r = rng.below(6)
    if r == 0:
        c.elev = Decimal(f"{rng.int(0, 9999)}.{rng.int(0, 999):03d}5")
    elif r == 1:
        c.off = Decimal(f"{rng.int(0, 50)}.{rng.int(0, 99):02d}5")
    elif r == 2:
        c.ho = Decimal(f"{rng.int(0, 9)}.{rng.int(0, 9999):04d}5")
    elif r == 3:
        c.elev = Decimal(rng.choice(["1.797693134862E308", "2.225073858507E-308", "4.9E-324",
                                     "-1.79769313486E308", "1E-330", "12345678901.234567"]))
    elif r == 4:
        c.d2 = Decimal("1E-320") if rng.chance(0.5) else c.d2  # subnormal d: an ordinary number
    else:
        for s in c.stations[:3]:
            s[1] = Decimal(f"{s[1]:.2f}") + Decimal("0.0005")


def valid_cases(rng, n, asterisks_share=0.0, edge_share=0.0):
    """n cases that the model says run through: last flag set by the caller."""
    out = []
    entry1 = [0.0, 0.0, 0.0]
    while len(out) < n:
        c = realistic_case(rng, asterisks=rng.chance(asterisks_share))
        if rng.chance(edge_share):
            edge_values(rng, c)
        try:
            trial = list(entry1)
            simulate_case(c, trial)
        except MathStop:
            continue
        entry1[:] = trial
        c.flag = rng.weighted([(5, 0), (2, 2), (2, -1), (1, 7), (2, 99999), (3, "blank")])
        out.append(c)
    return out


# ---------------------------------------------------------------------------------------
# Rendering a deck.

LAYOUT = {"p1": [("F", 10), ("F", 10), ("F", 10)],
          "p2": [("F", 10), ("F", 10), ("F", 10), ("F", 10), ("I", 5)],
          "cnt": [("I", 2), ("F", 18)],
          "st": [("A", 10), ("F", 10)]}


def record_values(c, rec):
    if rec == "p1":
        return [c.ior, c.ho, c.off]
    if rec == "p2":
        return [c.x1, c.x2, c.d1, c.d2, c.flag]
    if rec == "cnt":
        return [c.count, c.elev]
    k = rec[1]
    return list(c.stations[k - 1])


def render_record(c, rec, rng, exotic):
    if rec in c.record_texts:
        return c.record_texts[rec]
    if rec in c.empty_records:
        return b""
    layout = LAYOUT[rec if isinstance(rec, str) else "st"]
    vals = record_values(c, rec)
    out = b""
    for i, ((kind, w), v) in enumerate(zip(layout, vals)):
        if (rec, i) in c.slot_texts:
            out += c.slot_texts[(rec, i)]
        elif kind == "A":
            out += v.ljust(w)[:w]
        elif kind == "I":
            if v == "blank":
                out += b" " * w
            else:
                out += int_slot(v, w, rng, exotic)
        else:
            out += real_slot(v, w, rng, exotic)
    return out


def finish_record(line, rng, remark_share):
    """Remarks past the last field, or trailing blanks dropped."""
    if rng.chance(remark_share):
        r = rng.below(6)
        if r == 0:
            line += b"   " + bytes(rng.int(0x21, 0x7E) for _ in range(rng.int(1, 1500 if rng.chance(0.2) else 40)))
        elif r == 1:
            line += b"  REMARK: " + b"-" * rng.int(0, 1200)
        elif r == 2:
            line += b"\t1,2,3 ..5 #G 1E999"
        elif r == 3:
            line += high_bytes(rng, rng.int(2, 30))
        elif r == 4:
            line += b"\x1a\x00 not the end"
        else:
            line += b" " * rng.int(1, 2000)
    elif rng.chance(0.5):
        line = line.rstrip(b" ")
    return line


def render_cases(cases, rng, exotic_share, remark_share=0.08):
    lines = []
    for c in cases:
        for rec in c.records():
            exotic = rng.chance(exotic_share)
            line = render_record(c, rec, rng, exotic)
            if rec not in c.record_texts and rec not in c.empty_records:
                line = finish_record(line, rng, remark_share)
            lines.append(line)
    return lines


def trailing_garbage(rng):
    """Records after the last case read: never read, so anything."""
    r = rng.below(5)
    if r == 0:
        return []
    if r == 1:
        return [b"", b"     ..5  #G  1E999   garbage after the last case"]
    if r == 2:
        return [bytes(rng.int(0x20, 0xFF) for _ in range(rng.int(1, 200)))]
    if r == 3:
        return [b"     400.0       2.5      10.0", b"      20.0       0.0      50.0       5.0    1", b"1#"]
    return [b""] * rng.int(1, 3)


def join_lines(lines, rng, eol_mode=None):
    eol_mode = eol_mode or rng.weighted([(55, "lf"), (30, "crlf"), (8, "mixed"), (7, "cr_junk")])
    out = bytearray()
    for i, line in enumerate(lines):
        out += line
        last = i == len(lines) - 1
        if eol_mode == "lf":
            eol = b"\n"
        elif eol_mode == "crlf":
            eol = b"\r\n"
        elif eol_mode == "mixed":
            eol = rng.choice([b"\n", b"\r\n"])
        elif eol_mode == "cr":
            eol = b"\r"
        else:
            eol = b"\r" + bytes(rng.int(0x20, 0x7E) for _ in range(rng.int(0, 12))) + b"\n" \
                if rng.chance(0.3) else b"\r\n"
        if last and eol_mode != "cr" and rng.chance(0.12):
            eol = b""  # a last line without line end
        out += eol
    tail = rng.weighted([(88, b""), (6, b"\x1a" * rng.int(1, 3)), (3, b"\x00" * rng.int(1, 700)),
                         (3, bytes(rng.choice([0, 0x1a]) for _ in range(rng.int(1, 40))))])
    out += tail
    return bytes(out)


def name_record(name, rng):
    """The stream-name record: remarks only past column 80."""
    if rng.chance(0.06):
        return finish_record(name.ljust(80), rng, 1.0)
    return name


def render_deck(name, cases, rng, exotic_share, garbage=True, eol_mode=None):
    lines = [name_record(name, rng)] + render_cases(cases, rng, exotic_share)
    if garbage:
        lines += trailing_garbage(rng)
    return join_lines(lines, rng, eol_mode)


# ---------------------------------------------------------------------------------------
# Deck kinds.


def deck_style(rng):
    return rng.weighted([(5, 0.0), (3, 0.15), (2, 0.6)])


def leading_cases(rng, max_before=3):
    """Complete cases before the one that stops the run (none in 40 % of decks)."""
    n = 0 if rng.chance(0.4) else rng.int(1, max_before)
    return valid_cases(rng, n, asterisks_share=0.1)


def kind_valid(rng):
    n = rng.weighted([(3, 1), (4, rng.int(2, 4)), (1, rng.int(5, 12))])
    cases = valid_cases(rng, n, asterisks_share=0.08, edge_share=0.15)
    cases[-1].flag = 1
    return render_deck(stream_name(rng, False), cases, rng, deck_style(rng)), "0"


def kind_asterisks(rng):
    n = rng.int(1, 3)
    cases = valid_cases(rng, n, asterisks_share=1.0)
    cases[-1].flag = 1
    return render_deck(stream_name(rng, False), cases, rng, deck_style(rng)), "0"


def empty_line_cases(rng):
    """Valid cases in which some records are empty lines read as zeros."""
    while True:
        cases = valid_cases(rng, rng.int(1, 3))
        cases[-1].flag = 1
        c = rng.choice(cases)
        if rng.chance(0.5) or c.count < 1:
            c.count, c.elev, c.stations = 0, Decimal(0), []
            c.empty_records.add("cnt")
        else:
            k = rng.int(1, c.count)
            c.stations[k - 1] = [b"", Decimal(0)]
            c.empty_records.add(("st", k))
        if predict(cases) == "0":
            return cases


def kind_empty_lines(rng):
    cases = empty_line_cases(rng)
    return render_deck(stream_name(rng, False), cases, rng, deck_style(rng)), "0"


def kind_eof(rng):
    r = rng.below(9)
    name = stream_name(rng, False)
    if r == 0:
        return rng.choice([b"", b"\x1a", b"\x00\x00\x1a", b"\x1a" * 5]), "F6501"
    if r == 1:
        # Only the stream name (and maybe Ctrl-Z), or the name and one parameter record.
        lines = [name] if rng.chance(0.5) else [name, b"     400.0       2.5      10.0"]
        return join_lines(lines, rng), "F6501"
    cases = valid_cases(rng, rng.int(1, 4), asterisks_share=0.05)
    if r in (2, 3, 4):
        # No case with end flag 1: every case is reported, then the end of the deck.
        return render_deck(name, cases, rng, deck_style(rng), garbage=False), "F6501"
    if r == 5:
        # CR-only line ends: one record.
        cases[-1].flag = 1
        return render_deck(name, cases, rng, deck_style(rng), garbage=False, eol_mode="cr"), "F6501"
    if r == 6:
        # The last case lacks station records.
        cases[-1].flag = 1
        last = cases[-1]
        if last.count < 1:
            last.count = rng.int(1, 20)
            last.stations = realistic_case(rng).stations or [[b"ST-1", Decimal("1.0")]]
            while len(last.stations) < last.count:
                last.stations.append([b"ST-X", last.stations[-1][1]])
            if predict(cases) != "0":
                return kind_eof(rng)
        lines = [name] + render_cases(cases, rng, deck_style(rng))
        drop = rng.int(1, last.count)
        return join_lines(lines[:-drop], rng), "F6501"
    # Cut at a record boundary before the last record the run needs.
    cases[-1].flag = 1
    lines = [name] + render_cases(cases, rng, deck_style(rng))
    # Only the last case has flag 1, so any cut before its last record ends the deck early.
    keep = rng.int(1, len(lines) - 1)
    return join_lines(lines[:keep], rng), "F6501"


def error_case_values(rng):
    while True:
        c = realistic_case(rng)
        if predict([c]) == "0":
            return c


def read_error_places(c, integer):
    """The fields of case c that the run reads, as (record, field, width)."""
    if integer:
        return [("p2", 4, 5), ("cnt", 0, 2)]
    places = [("p1", 0, 10), ("p1", 1, 10), ("p1", 2, 10), ("p2", 0, 10), ("p2", 1, 10), ("p2", 2, 10),
              ("p2", 3, 10), ("cnt", 1, 18)]
    places += [(("st", k), 1, 10) for k in range(1, max(c.count, 0) + 1)]
    return places


def text_slots(texts, w, rng, code, d=6):
    """Slots of width w for texts that the model reads as the error code."""
    out = []
    for t in texts:
        for _ in range(3):
            slot = decorate(t, w, rng, rng.chance(0.5), comma_ok=False)
            if slot is None:
                continue
            got = (read_real_field(slot, d) if d is not None else read_int_field(slot))[1]
            if got == code:
                out.append(slot)
                break
    return out


I5_F6101 = ["1.0", "12A", "A", "1-", "+-1", "1+", "x", "1 A", "3#9", "2#2", "#G", "Z", "1e1", "-A", "1.", "*",
            "\xb1", "8#8", "ONE", "+ 1-"]
I2_F6101 = ["1.", "A", "-A", "++", "#G", ".1", "1A", "x", "\t.", "Z", "+-"]
I5_F6302 = ["#1#", "##", "2#1#1", "#F#", "16##", "#1#1", "-##", "#A#B", "3##"]
I2_F6302 = ["##"]
I5_F6303 = ["1#1", "37#1", "40#1", "99#", "1#", "-1#1", "+1#", "50#", "1#0", "37#"]
I2_F6303 = ["1#"]
F_F6102 = ["..5", "..", "-..5", "+..", ". .5", "..1E5", "0..5", "..0", "-..", "...", "..5E", "+..1D2"]
F_F6103 = ["1.5E", "1.5+", "1..5", "ABC", "1.5X", "1E+", "1.0.0", "1-", "E", "D", "+E", "1.5E+-3", "1.5EE3",
           "X", "#1", "1/2", "\xb5", "1.5E3.", "12-", "1 .5.", "--", "1E", "5D+", ".E", "1.5e-x", "-+1", "1.2.3E4",
           "1\x1a", "INF", "NAN", "0X1P3"]
F_F6104 = ["1.E400", "1E309", "2E308", "1.8E308", "-1E309", "9.9D999", "1E99999", "1+400", "1.E315", "-2.D308",
           "1E315", "1.8+308", "1.79770E308", "17977.E304", "1.797693134863E308", "9.99999999999999E999"]


READ_ERROR_TEXTS = {6101: (I5_F6101, I2_F6101), 6302: (I5_F6302, I2_F6302), 6303: (I5_F6303, I2_F6303),
                    6102: (F_F6102, None), 6103: (F_F6103, None), 6104: (F_F6104, None)}


def kind_read_error(rng, code):
    before = leading_cases(rng)
    c = error_case_values(rng)
    integer = code in (6101, 6302, 6303)
    if code == 6103 and c.count >= 1 and rng.chance(0.15):
        # A station name that runs into the distance field.
        k = rng.int(1, c.count)
        c.record_texts[("st", k)] = b"LONGSTATIONNAME   " + str(c.stations[k - 1][1]).encode()
    else:
        rec, field, w = rng.choice(read_error_places(c, integer))
        texts5, texts2 = READ_ERROR_TEXTS[code]
        texts = texts2 if w == 2 else texts5
        slots = text_slots([rng.choice(texts) for _ in range(4)] + [texts[0]], w, rng, code,
                           None if integer else D)
        c.slot_texts[(rec, field)] = slots[0]
    c.flag = rng.choice([1, 1, 0])
    after = valid_cases(rng, rng.int(0, 2))
    if after:
        after[-1].flag = 1
    return render_deck(stream_name(rng, False), before + [c] + after, rng, deck_style(rng)), f"F{code}"


def solve_station_for_exponent(c, y, side):
    """A distance that puts the exponent of I1 (side 1) or of I2 (side 2) at about y."""
    x1 = float(c.x1)
    b = (float(c.x1) - float(c.x2)) / (math.log10(float(c.d1)) - math.log10(float(c.d2)))
    t = y / (EXP_I1 if side == 1 else EXP_I2)
    x = x1 - t * b if side == 1 else x1 + t * b
    intlen = len(str(int(abs(x)))) + (x < 0)
    if intlen + 1 > 10:
        return None
    return dec(x, max(0, min(3, 9 - intlen)))


def kind_math(rng, code):
    before = leading_cases(rng)
    for _ in range(200):
        c = error_case_values(rng)
        way = math_way(rng, c, code)
        if way is None:
            continue
        cases = before + [c]
        got = predict(cases)
        if got == code:
            break
    else:
        raise RuntimeError(f"no case found for {code}")
    c.flag = rng.choice([1, 1, 0])
    after = valid_cases(rng, rng.int(0, 2))
    if after:
        after[-1].flag = 1
    return render_deck(stream_name(rng, False), cases + after, rng, deck_style(rng)), code


def ensure_stations(rng, c, minimum=1):
    if c.count < minimum:
        c.count = rng.int(minimum, 8)
        x = float(min(c.x1, c.x2))
        c.stations = [[station_name(rng, k, False), dec(x + k * 0.7, 2)] for k in range(1, c.count + 1)]


def math_way(rng, c, code):
    """Changes case c so that it stops with code; returns a name for the way, or None."""
    r = rng.below(6)
    if code == "M6103":
        if r == 0:
            c.ior = Decimal(0)
            if rng.chance(0.3):
                c.d1 = Decimal(0)  # io comes before the logarithms
        elif r == 1:
            c.empty_records.add("p1")
            c.ior = c.ho = c.off = Decimal(0)
        elif r in (2, 3):
            c.d2 = c.d1  # the same value, written independently
        else:
            c.x2 = c.x1
            ensure_stations(rng, c)
            if c.stations[0][1] == c.x1:
                c.stations[0][1] += Decimal("0.5")
        return r
    if code == "M6101":
        if r < 3:
            c.d2 = c.d1
            c.x2 = c.x1
        else:
            c.x2 = c.x1
            ensure_stations(rng, c)
            c.stations[0][1] = c.x1
        return r
    if code == "M6201":
        neg = -Decimal(rng.choice(["5.0", "1E-300", ".1", "250.", "1", "4.9E-324", "1E300"]))
        if r < 3:
            c.d1 = neg
            if rng.chance(0.3):
                c.d2 = Decimal(0)  # d1 is examined first
        else:
            c.d2 = neg
        return r
    if code == "M6202":
        zero = Decimal(0) if rng.chance(0.7) else Decimal("1E-330")  # underflows to zero
        if r < 2:
            c.d1 = zero
            if rng.chance(0.3):
                c.d2 = -Decimal("3.5")
        elif r < 4:
            c.d2 = zero
        elif r == 4:
            c.empty_records.add("p2")
            c.x1 = c.x2 = c.d1 = c.d2 = Decimal(0)
            c.flag = 0
        else:
            c.d1 = Decimal(0)
            c.d2 = Decimal(0)
        return r
    if code == "M6203":
        ensure_stations(rng, c)
        side = rng.choice([1, 2])
        y = rng.choice([rng.uniform(4940, 9000), rng.uniform(9900, 30000), rng.uniform(4933, 4935)])
        x = solve_station_for_exponent(c, y, side)
        if x is None:
            return None
        c.stations[rng.below(c.count)][1] = x
        return r
    if code == "M6104":
        if r == 0:
            c.ior = Decimal(rng.choice(["1E-310", "4.9E-324", "-1E-320", "5E-309", "2.5E-315"]))
        elif r == 1:
            c.x1, c.x2 = Decimal("1.7E308"), -Decimal(rng.choice(["1.7E308", "9E307", "1E308"]))
        elif r == 2:
            c.x1 = Decimal(rng.choice(["1E306", "5.E307", "1E308"]))
            c.x2 = Decimal(0)
            c.d1, c.d2 = Decimal("1.000001"), Decimal(1)
        elif r == 3:
            ensure_stations(rng, c)
            side = rng.choice([1, 2])
            y = rng.choice([rng.uniform(320, 4900), rng.uniform(309.5, 312)])
            x = solve_station_for_exponent(c, y, side)
            if x is None:
                return None
            c.stations[rng.below(c.count)][1] = x
        elif r == 4:
            # An elevation change past the double range: I1 near 1E305 or more over a reach.
            ensure_stations(rng, c, 1)
            c.ior = Decimal(rng.choice(["1E-305", "2E-306", "1E-306", "3E-305"]))
            c.d1, c.d2 = Decimal(10), Decimal(1)
            if rng.chance(0.5):
                # Station 1 at x1 = 10: its own change, 1000 * I/2 * 10 km, overflows.
                c.x1, c.x2 = Decimal(10), Decimal(0)
                c.stations[0][1] = Decimal(10)
            else:
                # Station 1 at 0: no change of its own; the reach to station 2 overflows.
                c.x1, c.x2 = Decimal(0), Decimal(-10)
                ensure_stations(rng, c, 2)
                c.stations[0][1] = Decimal(0)
            for s in c.stations[1:]:
                s[1] = c.x1 + dec(rng.uniform(-5, 5), 2)
        else:
            # A huge Ho over a small B: I2 past the double range.
            c.ho = Decimal(rng.choice(["1.5E308", "1E308", "9E307"]))
            c.x1, c.x2 = Decimal("0.5"), Decimal(0)
            c.d1, c.d2 = Decimal(10), Decimal(1)
            ensure_stations(rng, c)
            c.stations[0][1] = Decimal("0.5")
        return r
    raise ValueError(code)


MUTATIONS = ["flip", "flip", "bit", "delete", "insert", "dup_line", "cut_line", "drop_line", "swap_lines", "truncate"]


def kind_damaged(rng):
    base_kind = rng.weighted([(6, kind_valid), (2, kind_asterisks), (2, kind_empty_lines),
                              (1, lambda r: kind_math(r, rng.choice(["M6103", "M6104", "M6203"])))])
    data, _ = base_kind(rng)
    data = bytearray(data)
    for _ in range(rng.weighted([(5, 1), (3, 2), (2, rng.int(3, 8))])):
        if not data:
            break
        m = rng.choice(MUTATIONS)
        i = rng.below(len(data))
        if m == "flip":
            data[i] = rng.choice([rng.int(0, 255), ord(rng.choice(" 0123456789.,+-EDe#\t\r\n"))])
        elif m == "bit":
            data[i] ^= 1 << rng.below(8)
        elif m == "delete":
            del data[i:i + rng.int(1, 4)]
        elif m == "insert":
            data[i:i] = bytes([rng.choice([rng.int(0, 255), ord(rng.choice(" 0.,-E#\t\r\n"))])])
        else:
            lines = bytes(data).split(b"\n")
            j = rng.below(len(lines))
            if m == "dup_line":
                lines.insert(j, lines[j])
            elif m == "cut_line":
                lines[j] = lines[j][:rng.below(len(lines[j]) + 1)]
            elif m == "drop_line":
                del lines[j]
            elif m == "swap_lines" and len(lines) > 1:
                k = rng.below(len(lines))
                lines[j], lines[k] = lines[k], lines[j]
            elif m == "truncate":
                lines = lines[:j + 1]
                lines[-1] = lines[-1][:rng.below(len(lines[-1]) + 1)]
            data = bytearray(b"\n".join(lines))
    return bytes(data), "damaged"


# (weight, kind name, function). With 4,000 decks each error stop comes about 190 times.
KINDS = [
    (110, "valid", kind_valid),
    (40, "asterisks", kind_asterisks),
    (25, "empty-lines", kind_empty_lines),
    (75, "F6501", kind_eof),
    (48, "F6101", lambda r: kind_read_error(r, 6101)),
    (48, "F6302", lambda r: kind_read_error(r, 6302)),
    (48, "F6303", lambda r: kind_read_error(r, 6303)),
    (48, "F6102", lambda r: kind_read_error(r, 6102)),
    (48, "F6103", lambda r: kind_read_error(r, 6103)),
    (48, "F6104", lambda r: kind_read_error(r, 6104)),
    (48, "M6101", lambda r: kind_math(r, "M6101")),
    (48, "M6103", lambda r: kind_math(r, "M6103")),
    (48, "M6104", lambda r: kind_math(r, "M6104")),
    (48, "M6201", lambda r: kind_math(r, "M6201")),
    (48, "M6202", lambda r: kind_math(r, "M6202")),
    (48, "M6203", lambda r: kind_math(r, "M6203")),
    (125, "damaged", kind_damaged),
]


def make_deck(seed, index):
    """The bytes of deck index (1-based) of seed, and its kind."""
    rng = Rng(seed, index)
    name, func = rng.weighted([(w, (n, f)) for w, n, f in KINDS])
    for _ in range(100):
        try:
            data, expected = func(rng)
            return data, name, expected
        except ValueError:
            continue  # a value that fits no field: draw again (the same way for a seed)
    raise RuntimeError(f"deck {index} of seed {seed}: no deck of kind {name}")


def main(argv=None):
    ap = argparse.ArgumentParser(description="Write random AKI.DAT decks (deck-00001.DAT, ...) for "
                                             "differential runs of two builds of aki.")
    ap.add_argument("--count", type=int, required=True, help="number of decks")
    ap.add_argument("--seed", type=int, required=True, help="seed: the same seed gives the same decks")
    ap.add_argument("--out", required=True, help="directory for the decks (created if missing)")
    ap.add_argument("--manifest", help="also write FILE: one line per deck, its name, kind and expected outcome")
    args = ap.parse_args(argv)
    if args.count < 0 or args.count > 99999:
        ap.error("--count must lie from 0 to 99999")
    os.makedirs(args.out, exist_ok=True)
    kinds = {}
    manifest = []
    for i in range(1, args.count + 1):
        data, kind, expected = make_deck(args.seed, i)
        name = f"deck-{i:05d}.DAT"
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
        kinds[kind] = kinds.get(kind, 0) + 1
        manifest.append(f"{name} {kind} {expected}\n")
    if args.manifest:
        with open(args.manifest, "w") as f:
            f.writelines(manifest)
    print(f"{args.count} decks (seed {args.seed}) in {args.out}")
    for w, name, _ in KINDS:
        if name in kinds:
            print(f"  {kinds[name]:6d}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
