"""The OPML writer, byte for byte: sections nested by level, notes filled
to the columns under each wrap mode, the escapes, the standalone template,
the blocks before the first header, and standalone output read back by
xmllint and ElementTree."""

import json
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest

import _ffi_wrapper


def S(text):
    return {"t": "Str", "c": text}


def h(level, *content):
    return {"t": "Header", "c": [level, ["", [], []], list(content)]}


def para(*content):
    return {"t": "Para", "c": list(content)}


def doc(blocks, meta=None):
    model = json.loads(_ffi_wrapper.convert("markdown", "json", ""))
    model["blocks"] = blocks
    if meta is not None:
        model["meta"] = meta
    return json.dumps(model)


def well_formed(page):
    if shutil.which("xmllint"):
        subprocess.run(["xmllint", "--noout", "-"], input=page.encode(), check=True)
    return ET.fromstring(page.encode())


def opml(blocks, **options):
    return _ffi_wrapper.convert("json", "opml", doc(blocks), **options)


@pytest.mark.parametrize("blocks,expected", [
    ([h(1, S("a")), h(2, S("b")), h(2, S("c")), h(1, S("d"))],
     '<outline text="a">\n  <outline text="b">\n  </outline>\n  <outline text="c">\n  </outline>\n</outline>\n'
     '<outline text="d">\n</outline>'),
    ([h(2, S("two")), h(1, S("one"))], '<outline text="two">\n</outline>\n<outline text="one">\n</outline>'),
    ([h(1, S("a")), h(3, S("c")), h(2, S("b"))],
     '<outline text="a">\n  <outline text="c">\n  </outline>\n  <outline text="b">\n  </outline>\n</outline>'),
    ([h(1, S("T")), para(S("p"))], '<outline text="T" _note="p">\n</outline>'),
    ([h(1, S("T")), para(S("p")), para(S("q"))], '<outline text="T" _note="p&#10;&#10;q">\n</outline>'),
    ([h(1, {"t": "Emph", "c": [S("e")]}, S(" & <"))], '<outline text="&lt;em&gt;e&lt;/em&gt; &amp;amp; &amp;lt;">\n</outline>'),
    # Blocks before the first header are the note of an outline without
    # text; a document without headers is that one outline.
    ([para(S("intro")), h(1, S("T"))], '<outline text="" _note="intro">\n</outline>\n<outline text="T">\n</outline>'),
    ([para(S("only"))], '<outline text="" _note="only">\n</outline>'),
    ([], ""),
], ids=["1 2 2 1", "2 then 1", "1 3 2", "note", "two paragraphs", "html text", "blocks first", "no header", "empty"])
def test_sections(blocks, expected):
    assert opml(blocks) == expected


WORDS = [para(*[S("word") if i % 2 == 0 else {"t": "Space"} for i in range(23)])]


@pytest.mark.parametrize("options,note", [
    ({}, "word word word word word word word word word word word word"),
    ({"columns": 20}, "word word word word&#10;word word word word&#10;word word word word"),
    ({"columns": 20, "wrap": "none"}, "word word word word word word word word word word word word"),
    ({"columns": 20, "wrap": "preserve"}, "word word word word word word word word word word word word"),
])
def test_notes_fill_to_the_columns(options, note):
    assert opml([h(1, S("T"))] + WORDS, **options) == f'<outline text="T" _note="{note}">\n</outline>'


def test_escapes():
    text = 'a\tb\rc"d\x01e\u00e9'
    out = opml([h(1, S(text)), {"t": "CodeBlock", "c": [["", [], []], text + "\n<&>"]}])
    assert out == ('<outline text="a&#9;b&#13;c&quot;de\u00e9" _note="    a&#9;b&#13;c&quot;de\u00e9&#10;'
                   '    &lt;&amp;&gt;">\n</outline>')


META = {"title": {"t": "MetaInlines", "c": [S("A & B <x>")]}, "date": {"t": "MetaInlines", "c": [S("d")]}}


@pytest.mark.parametrize("authors,owner", [
    (None, ""),
    (["Ann"], "    <ownerName>Ann</ownerName>\n"),
    (["Ann", "Bob"], "    <ownerName>Ann; Bob</ownerName>\n"),
])
def test_standalone_template(authors, owner):
    meta = dict(META)
    if authors is not None:
        meta["author"] = {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [S(a)]} for a in authors]}
    out = _ffi_wrapper.convert("json", "opml", doc([h(1, S("T"))], meta), standalone=True)
    well_formed(out)
    assert out == ('<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n'
                   "    <title>A &amp; B \\&lt;x\\&gt;</title>\n    <dateModified>d</dateModified>\n"
                   + owner + '  </head>\n  <body>\n<outline text="T">\n</outline>\n  </body>\n</opml>\n')


HOSTILE = 'x & y < z\t"q"\r\x02 \u00e9'


def test_standalone_output_is_well_formed():
    meta = {"title": {"t": "MetaInlines", "c": [S(HOSTILE)]}, "author": {"t": "MetaInlines", "c": [S(HOSTILE)]}}
    blocks = [h(1, S(HOSTILE)), para(S(HOSTILE)), h(2, S("b")), {"t": "CodeBlock", "c": [["", [], []], HOSTILE]}]
    out = _ffi_wrapper.convert("json", "opml", doc(blocks, meta), standalone=True)
    root = well_formed(out)
    outlines = root.findall(".//outline")
    assert [o.get("text") for o in outlines] == ['x &amp; y &lt; z\t"q"\r \u00e9', "b"]
    assert outlines[1].get("_note") == "    " + HOSTILE.replace("\x02", "")


def test_round_trip_of_headings_and_notes():
    md = ('# One\n\npara *x*\n\n- a\n- b\n\n## Two\n\n> quoted "text" -- here\n\n### Three: "quoted"\n\n'
          "# Four\n\n### Five\n\ntext\n")
    model = json.loads(_ffi_wrapper.convert("markdown", "json", md))
    page = _ffi_wrapper.convert("json", "opml", json.dumps(model), standalone=True)
    back = json.loads(_ffi_wrapper.convert("opml", "json", page))
    # What changes on purpose: headings lose their identifiers, levels are
    # renumbered by nesting (Five, a level 3 under a level 1, comes back as
    # 2), and a quotation in a heading is written with curly quotes, which
    # read back as text.
    for b in model["blocks"]:
        if b["t"] == "Header":
            b["c"][1] = ["", [], []]
    model["blocks"][5]["c"][2][2] = S("\u201cquoted\u201d")
    model["blocks"][7]["c"][0] = 2
    assert back["blocks"] == model["blocks"]


SAMPLES = ["README.md", "docs/ARCHITECTURE.md", "bench/README.md", "bench/markdown/README.md",
           "velto-highlight/tests/samples/markdown.md"]

# Smart punctuation of heading text, undone for comparison.
TYPOGRAPHIC = str.maketrans({"\u2026": "...", "\u2013": "--", "\u2014": "---", "\u2018": "'", "\u2019": "'",
                             "\u201c": '"', "\u201d": '"'})


def plain_heading(inlines):
    out = []
    for i in inlines:
        if i["t"] == "Quoted":
            q = '"' if i["c"][0]["t"] == "DoubleQuote" else "'"
            out += [S(q)] + plain_heading(i["c"][1]) + [S(q)]
            continue
        if i["t"] == "Str":
            i = S(i["c"].translate(TYPOGRAPHIC))
        elif i["t"] == "Code":
            i = {"t": "Code", "c": [i["c"][0], i["c"][1].translate(TYPOGRAPHIC)]}
        elif isinstance(i.get("c"), list) and i["c"] and isinstance(i["c"][-1], list):
            i = {"t": i["t"], "c": i["c"][:-1] + [plain_heading(i["c"][-1])]}
        if out and out[-1]["t"] == "Str" and i["t"] == "Str":
            out[-1] = S(out[-1]["c"] + i["c"])
        else:
            out.append(i)
    return out


def outline_tree(blocks):
    # (nesting depth, heading, note) per heading, the depth computed as the
    # writer nests: under the nearest earlier heading of a lower level.
    out, open_levels = [], []
    for b in blocks:
        if b["t"] == "Header":
            while open_levels and open_levels[-1] >= b["c"][0]:
                open_levels.pop()
            open_levels.append(b["c"][0])
            out.append([len(open_levels), plain_heading(b["c"][2]), []])
        else:
            if not out:
                out.append([1, [], []])
            out[-1][2].append(b)
    return out


@pytest.mark.parametrize("path", SAMPLES)
def test_markdown_samples_round_trip(path, request):
    model = json.loads(_ffi_wrapper.convert("markdown", "json", open(request.config.rootpath / path).read()))
    page = _ffi_wrapper.convert("json", "opml", json.dumps(model), standalone=True, wrap="preserve")
    back = outline_tree(json.loads(_ffi_wrapper.convert("opml", "json", page))["blocks"])
    # Levels come back as the nesting depth, headings without identifiers
    # and with smart punctuation; a note is what the Markdown writer and
    # reader make of the section's blocks (their own losses, such as a
    # table's default alignments written as left, are not the outline's).
    expected = []
    for depth, heading, note in outline_tree(model["blocks"]):
        section = dict(model, blocks=note)
        again = _ffi_wrapper.convert("json", "markdown", json.dumps(section), wrap="preserve")
        expected.append([depth, heading, json.loads(_ffi_wrapper.convert("markdown", "json", again))["blocks"]])
    assert [x[:2] for x in back] == [x[:2] for x in expected]
    assert back == expected
