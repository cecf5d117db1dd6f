"""Jira: text the writer escapes reads back as text, and the reader reads the writer's forms."""

import json

import pytest

from _ffi_wrapper import convert

V = [1, 23, 1, 2]


def doc(*blocks):
    return json.dumps({"rizozi-api-version": V, "meta": {}, "blocks": list(blocks)})


def words(text):
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append({"t": "Space"})
        out.append({"t": "Str", "c": w})
    return out


def blocks_of(text, fmt="jira"):
    return json.loads(convert(fmt, "json", text))["blocks"]


# Paragraph texts that hold markers or look like a block start: written as
# Jira, read back, they are one paragraph with the same words.
TEXT_CASES = [
    ("C++", "C\\+\\+"),
    ("a +b+ c", "a \\+b\\+ c"),
    ("2^10^ and ~x~", None),
    ("a | b", None),
    ("h1. not a heading", "h1\\. not a heading"),
    ("bq. not a quote", "bq\\. not a quote"),
    ("# not a list", "\\# not a list"),
    ("* nor this", None),
    ("- nor this", None),
    ("h9. just text", "h9. just text"),
]


@pytest.mark.parametrize("text,written", TEXT_CASES)
def test_text_reads_back_as_text(text, written):
    out = convert("json", "jira", doc({"t": "Para", "c": words(text)}))
    if written is not None:
        assert out.strip() == written
    back = blocks_of(out)
    assert back == [{"t": "Para", "c": words(text)}], out


def test_a_guarded_line_after_a_line_break():
    para = {"t": "Para", "c": words("a") + [{"t": "LineBreak"}] + words("h2. b")}
    out = convert("json", "jira", doc(para))
    assert out.strip() == "a\nh2\\. b"
    assert blocks_of(out) == [para]


# Forms the writer makes when markup touches a word.
READ_CASES = [
    ("The {{mmap}}ed pages", [{"t": "Str", "c": "The"}, {"t": "Space"},
                              {"t": "Code", "c": [["", [], []], "mmap"]}, {"t": "Str", "c": "ed"},
                              {"t": "Space"}, {"t": "Str", "c": "pages"}]),
    ("H{~}2{~}O", [{"t": "Str", "c": "H"}, {"t": "Subscript", "c": [{"t": "Str", "c": "2"}]},
                   {"t": "Str", "c": "O"}]),
    ("a{*}b{*}c", [{"t": "Str", "c": "a"}, {"t": "Strong", "c": [{"t": "Str", "c": "b"}]},
                   {"t": "Str", "c": "c"}]),
    ("x\\^2\\^ and \\~y\\~", words("x^2^ and ~y~")),
    ("|a\\|b|c|", None),
]


@pytest.mark.parametrize("text,inlines", READ_CASES)
def test_reader_reads_the_writers_forms(text, inlines):
    got = blocks_of(text)
    if inlines is None:
        table = got[0]
        assert table["t"] == "Table"
        cells = table["c"][4][0][3][0][1]
        assert [c[4][0]["c"] for c in cells] == [[{"t": "Str", "c": "a|b"}], [{"t": "Str", "c": "c"}]]
    else:
        assert got == [{"t": "Para", "c": inlines}]


# Inline pieces touching letters survive a round trip through the writer.
ROUND_TRIPS = [
    [{"t": "Code", "c": [["", [], []], "mmap"]}, {"t": "Str", "c": "ed"}],
    [{"t": "Str", "c": "H"}, {"t": "Subscript", "c": [{"t": "Str", "c": "2"}]}, {"t": "Str", "c": "O"}],
    [{"t": "Str", "c": "x"}, {"t": "Superscript", "c": [{"t": "Str", "c": "10"}]}],
]


@pytest.mark.parametrize("inlines", ROUND_TRIPS)
def test_pieces_touching_words_round_trip(inlines):
    out = convert("json", "jira", doc({"t": "Para", "c": inlines}))
    assert blocks_of(out) == [{"t": "Para", "c": inlines}], out
