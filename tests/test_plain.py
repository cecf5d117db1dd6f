import json
from pathlib import Path

import pytest

from _ffi_wrapper import convert

ROOT = Path(__file__).resolve().parent.parent
CORPUS = sorted((ROOT / "fuzz" / "corpus" / "markdown").glob("*")) + [ROOT / "examples" / "demo.md"]
VERSION = [1, 23, 1, 2]


def doc(blocks, meta=None):
    return json.dumps({"rizozi-api-version": VERSION, "meta": meta or {}, "blocks": blocks})


@pytest.mark.parametrize("path", CORPUS, ids=lambda p: p.name)
def test_markdown_corpus_converts_and_fills_within_columns(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    for columns in (20, 72):
        convert("markdown", "plain", text, columns=columns)
    blocks = json.loads(convert("markdown", "json", text))["blocks"]
    for block in blocks:
        # Code spans and TeX are single pieces, spaces and all.
        if block["t"] != "Para" or '"Code"' in json.dumps(block) or '"Math"' in json.dumps(block):
            continue
        for columns in (20, 72):
            for line in convert("json", "plain", doc([block]), columns=columns).split("\n"):
                assert len(line) <= columns or " " not in line.strip(), (columns, line)


def test_standalone_fills_the_default_template():
    meta = {
        "title": {"t": "MetaInlines", "c": [{"t": "Str", "c": "T"}]},
        "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [{"t": "Str", "c": "A"}]},
                                          {"t": "MetaInlines", "c": [{"t": "Str", "c": "B"}]}]},
        "date": {"t": "MetaInlines", "c": [{"t": "Str", "c": "D"}]},
    }
    body = [{"t": "Para", "c": [{"t": "Str", "c": "Body."}]}]
    def standalone(keys, **options):
        return convert("json", "plain", doc(body, {k: meta[k] for k in keys}), standalone=True,
                       **options)
    assert standalone(["title", "author", "date"]) == "T\nA; B\nD\n\nBody.\n"
    assert standalone(["title"]) == "T\n\nBody.\n"
    assert standalone(["author"]) == "A; B\n\nBody.\n"
    assert standalone(["date"]) == "D\n\nBody.\n"
    assert standalone(["author", "date"]) == "A; B\nD\n\nBody.\n"
    assert standalone([]) == "Body.\n"
    with_toc = convert("markdown", "plain", "# One\n\n# Two\n\nBody.", standalone=True, toc=True)
    assert with_toc == "- One\n- Two\n\nOne\n\nTwo\n\nBody.\n"


def test_smart_extension_on_the_format_name():
    text = doc([{"t": "Para", "c": [{"t": "Str", "c": "a\u2014b"},
                                     {"t": "Quoted", "c": [{"t": "DoubleQuote"}, [{"t": "Str", "c": "q"}]]}]}])
    assert convert("json", "plain", text) == "a\u2014b\u201cq\u201d"
    assert convert("json", "plain+smart", text) == 'a---b"q"'


A = ["", [], []]


def two_cells(left, right):
    def cell(bs):
        return [A, {"t": "AlignDefault"}, 1, 1, bs]

    specs = [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * 2
    return {"t": "Table", "c": [A, [None, []], specs, [A, []],
                                [[A, 0, [], [[A, [cell(left), cell(right)]]]]], [A, []]]}


def para(word):
    return {"t": "Para", "c": [{"t": "Str", "c": word}]}


# Grid tables nested in cells are rendered once to measure them and once to
# draw them; only the drawn output counts against the budget, so a modest
# document never meets it, while a very deep one still does.
@pytest.mark.parametrize("depth,fits", [(21, True), (40, True), (300, False)])
def test_nested_grid_tables_charge_only_their_output(depth, fits):
    # Built as text: the nesting is deeper than Python's JSON encoder goes.
    left, right = json.dumps(two_cells(["@"], [para("y"), para("z")])).split('"@"')
    text = doc(["@"]).replace('"@"', left * depth + json.dumps(para("x")) + right * depth)
    if fits:
        out = convert("json", "plain", text)
        assert out.count("x") == 1 and out.count("y") == depth and out.count("z") == depth
    else:
        with pytest.raises(Exception, match="far larger"):
            convert("json", "plain", text)


# (from, input, plain text): a figure keeps its caption and every block of
# it; the caption's leading paragraphs describe a lone image.
FIGURES = [
    ("rst", ".. figure:: p.png\n\n   Caption.\n\n   Legend para.\n\n   - item one\n",
     "[Caption.\nLegend para.]\n\n- item one"),
    ("rst", ".. figure:: p.png\n\n   Caption.\n\n   Legend.\n\n   = =\n   a b\n   = =\n",
     "[Caption.\nLegend.]\n\n  --- ---\n  a   b\n  --- ---"),
    ("rst", ".. figure:: p.png\n   :alt: Alt\n\n   Caption.\n", "[Caption.]"),
    ("html", "<figure><p>body</p><figcaption>Cap.</figcaption></figure>", "body\n\nCap."),
    ("html", "<figure><img src='p.png' alt='A'><figcaption><ul><li>x</li></ul></figcaption></figure>",
     "[A]\n\n- x"),
]


@pytest.mark.parametrize("source,text,expected", FIGURES)
def test_figure_keeps_its_caption(source, text, expected):
    assert convert(source, "plain", text) == expected
