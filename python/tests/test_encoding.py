"""encoding=: names read from the code page they were typed in and written back in it."""

import pytest

import aki

# "KAWA あ" and stations "ST-ア", "ST-川" in cp932, then one invalid lead byte.
CP932_DECK = (b"KAWA \x82\xa0\r\n"
              b"     400.0       2.5      10.0\r\n"
              b"      20.0       0.0      50.0       5.0    1\r\n"
              b" 3             120.0\r\n"
              b"ST-\x83\x41            0.0\r\n"
              b"ST-\x90\xec            2.5\r\n"
              b"ST-\x82" + b" " * 13 + b"5.0\r\n")
# Its values in the canonical layout, the names in cp932.
CP932_CANONICAL = (b"KAWA \x82\xa0\r\n"
                   b"      400.       2.5       10.\r\n"
                   b"       20.        0.       50.        5.    1\r\n"
                   b" 3              120.\r\n"
                   b"ST-\x83\x41" + b" " * 13 + b"0.\r\n"
                   b"ST-\x90\xec" + b" " * 12 + b"2.5\r\n"
                   b"ST-\x82" + b" " * 14 + b"5.\r\n")


def test_names_read_in_the_code_page_and_written_back_byte_for_byte():
    deck = aki.Deck.from_bytes(CP932_DECK, encoding="cp932")
    assert [name for name, _ in deck.cases[0].stations] == ["ST-ア", "ST-川", "ST-\uef82"]
    assert deck.stream_name == "KAWA あ"
    made = aki.Deck(deck.stream_name, deck.cases, encoding="cp932")
    assert made.to_bytes() == CP932_CANONICAL
    again = aki.Deck.from_bytes(made.to_bytes(), encoding="cp932")
    assert again.cases == deck.cases and again.stream_name == deck.stream_name
    # Without the code page the bytes are today's private-use characters.
    plain = aki.Deck.from_bytes(CP932_DECK)
    assert plain.cases and plain.stream_name == "KAWA \uef82\uefa0"


def test_run_names_the_stations_in_the_code_page():
    result = aki.run(CP932_DECK, encoding="cp932", check=True)
    assert result.cases[0].stream_name == "KAWA あ"
    assert list(result.cases[0].stations.name) == ["ST-ア", "ST-川", "ST-\uef82"]
    # An aki.Deck brings its own.
    assert aki.run(aki.Deck.from_bytes(CP932_DECK, encoding="sjis")).cases[0].stream_name == "KAWA あ"
    assert aki.run(CP932_DECK).cases[0].stream_name == "KAWA \uef82\uefa0"


def test_a_character_the_page_cannot_hold_and_an_unknown_page():
    deck = aki.Deck("KAWA", [aki.Case(400.0, 2.5, 20.0, 0.0, 50.0, 5.0, 120.0,
                                      stations=[("ST-1", 0.0), ("ST-€", 2.5)])], encoding="cp437")
    with pytest.raises(ValueError, match=r'case 1, station 2, the name "ST-€": character 4, U\+20AC "€", '
                                         r"has no code in cp437"):
        deck.to_bytes()
    with pytest.raises(ValueError, match=r"unknown encoding \"ebcdic\"; the known ones: utf-8, latin-1, cp437"):
        aki.run(CP932_DECK, encoding="ebcdic")
    with pytest.raises(TypeError):
        aki.Deck.from_bytes(CP932_DECK, encoding=932)


def test_check_warns_of_a_character_cut_by_the_name():
    split = CP932_DECK.replace(b"ST-\x83\x41            0.0", b"ST-456789\x83\x41      0.0")
    warnings = aki.Deck.from_bytes(split, encoding="cp932").check().warnings
    assert [(w.line, w.first, w.last, w.kind) for w in warnings][:1] == [(5, 10, 11, "splitCharacter")]
    assert all(w.kind != "splitCharacter" for w in aki.Deck.from_bytes(split).check().warnings)
