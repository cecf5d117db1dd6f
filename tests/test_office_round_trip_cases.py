"""Documents written as DOCX or ODT and read back by our own readers: what
the writer puts in the file comes back as it was."""
import json

import pytest

from _ffi_wrapper import convert

API = [1, 23, 1, 2]


def doc(*blocks, meta=None):
    return json.dumps({"rizozi-api-version": API, "meta": meta or {}, "blocks": list(blocks)})


def para(*inlines):
    return {"t": "Para", "c": list(inlines)}


def s(text):
    return {"t": "Str", "c": text}


def link(content, url="https://example.org/"):
    return {"t": "Link", "c": [["", [], []], content, [url, ""]]}


def plain(*inlines):
    return {"t": "Plain", "c": list(inlines)}


def bullets(*items):
    return {"t": "BulletList", "c": list(items)}


def task(box, word, *more):
    return [plain(s(box), {"t": "Space"}, s(word)), *more]


TODO, DONE = "\u2610", "\u2612"

def table(aligns, rows, caption=(), caption_block=plain):
    def cell(*blocks):
        return [["", [], []], {"t": "AlignDefault"}, 1, 1, list(blocks)]
    return {"t": "Table", "c": [
        ["", [], []], [None, [caption_block(*caption)] if caption else []],
        [[{"t": a}, {"t": "ColWidthDefault"}] for a in aligns], [["", [], []], []],
        [[["", [], []], 0, [], [[["", [], []], [cell(*c) for c in r]] for r in rows]]],
        [["", [], []], []]]}


def ordered(start, *items):
    return {"t": "OrderedList", "c": [[start, {"t": "Decimal"}, {"t": "Period"}], list(items)]}


def figure(caption, alt, found=False):
    """A figure of a picture that cannot be found, as written; read back
    (`found`), the picture is its description."""
    picture = alt if found else [{"t": "Image", "c": [["", [], []], alt, ["a.png", ""]]}]
    return {"t": "Figure", "c": [["", [], []], [None, caption], [plain(*picture)]]}


def quote(*blocks):
    return {"t": "BlockQuote", "c": list(blocks)}


def code(text):
    return {"t": "CodeBlock", "c": [["", [], []], text]}


def wrap(kind, *inlines):
    return {"t": kind, "c": list(inlines)}


SP = {"t": "Space"}
TABLE = table(["AlignDefault"], [[[plain(s("t"))]]])
MATH = {"t": "Math", "c": [{"t": "DisplayMath"}, "x"]}

# (writer, document, blocks expected back)
CASES = {
    # Found by the generated round trips.
    "docx figure": (
        "docx", doc({"t": "Figure", "c": [["", [], []], [None, [plain(s("cap"))]],
                                          [plain({"t": "Image", "c": [["", [], []], [s("alt")], ["a.png", ""]]})]]}),
        [{"t": "Figure", "c": [["", [], []], [None, [para(s("cap"))]], [plain(s("alt"))]]}]),
    "docx a figure whose picture has no description": (
        "docx", doc(figure([plain(s("cap"))], [])), [figure([para(s("cap"))], [], True)]),
    "docx a figure without a caption": ("docx", doc(figure([], [s("alt")])), [figure([], [s("alt")], True)]),
    # A table's caption stands before it, not after the table before.
    "docx a table, then a table with a caption": (
        "docx", doc(TABLE, table(["AlignDefault"], [[[plain(s("u"))]]], [s("cap")])),
        [TABLE, table(["AlignDefault"], [[[plain(s("u"))]]], [s("cap")], para)]),
    "docx a cell whose text writes nothing keeps its column's alignment": (
        "docx", doc(table(["AlignCenter"], [[[plain({"t": "RawInline", "c": ["html", "<b>"]})]],
                                            [[plain(s("x"))]]])), None),
    "docx quote and code in a list item": (
        "docx", doc(bullets([plain(s("a")), quote(para(s("q")), para(s("r"))), code("c")])),
        [bullets([plain(s("a")), quote(para(s("q")), para(s("r"))), code("c")])]),
    "docx an item opening with a list": (
        "docx", doc(bullets([bullets([plain(s("a"))])])), [bullets([bullets([plain(s("a"))])])]),
    "docx an empty first cell keeps its column's alignment": (
        "docx", doc(table(["AlignCenter"], [[[]], [[plain(s("x"))]]])), None),
    "odt underline and small capitals": (
        "odt", doc(para(wrap("Underline", s("u")), SP, wrap("SmallCaps", s("c")))),
        [para(wrap("Underline", s("u")), SP, wrap("SmallCaps", s("c")))]),
    "odt a tab in code": ("odt", doc(code("\ta\n\tb")), [code("\ta\n\tb")]),
    "odt a relative link": ("odt", doc(para(link([s("x")], "a.png"))), [para(link([s("x")], "a.png"))]),
    "odt a table's caption": (
        "odt", doc(para(s("before")), table(["AlignDefault"], [[[plain(s("x"))]]], [s("cap")])),
        [para(s("before")), table(["AlignDefault"], [[[plain(s("x"))]]], [s("cap")])]),
    "odt display math in a quotation": (
        "odt", doc(quote(para(s("a")), para(MATH), para(s("b")))), [quote(para(s("a")), para(MATH), para(s("b")))]),
    "odt a quotation in a list item": (
        "odt", doc(bullets([plain(s("a")), quote(para(s("q")))])), [bullets([para(s("a")), quote(para(s("q")))])]),
    "odt quotation marks in bold": (
        "odt", doc(para(wrap("Strong", {"t": "Quoted", "c": [{"t": "DoubleQuote"}, [s("q")]]}))),
        [para(wrap("Strong", s("\u201c")), wrap("Strong", s("q")), wrap("Strong", s("\u201d")))]),
    "docx task list": ("docx", doc(bullets(task(TODO, "a"), task(DONE, "b"))),
                       [bullets(task(TODO, "a"), task(DONE, "b"))]),
    "docx task items with more paragraphs and a nested list": (
        "docx", doc(bullets(task(TODO, "a", para(s("more"))),
                            task(DONE, "b", bullets(task(DONE, "c"), task(TODO, "d")),
                                 bullets([plain(s("e"))])))),
        [bullets(task(TODO, "a", para(s("more"))),
                 task(DONE, "b", bullets(task(DONE, "c"), task(TODO, "d")), bullets([plain(s("e"))])))]),
    # Only a list whose every item has a box is a task list; in another the
    # box is the item's text.
    "docx a box in one item of a bullet list": (
        "docx", doc(bullets(task(TODO, "a"), [plain(s("b"))])),
        [bullets(task(TODO, "a"), [plain(s("b"))])]),
    "docx a task list then a bullet list": (
        "docx", doc(bullets(task(TODO, "a")), para(s("x")), bullets([plain(s("b"))])),
        [bullets(task(TODO, "a")), para(s("x")), bullets([plain(s("b"))])]),
    "docx bullet items of several paragraphs": (
        "docx", doc(bullets([para(s("a")), para(s("b"))], [para(s("c")), bullets([plain(s("d"))]), para(s("e"))])),
        [bullets([para(s("a")), para(s("b"))], [para(s("c")), bullets([plain(s("d"))]), para(s("e"))])]),
    "docx an ordered item of several paragraphs": (
        "docx", doc({"t": "OrderedList", "c": [[2, {"t": "Decimal"}, {"t": "Period"}],
                                               [[para(s("a")), para(s("b"))], [para(s("c"))]]]}),
        [{"t": "OrderedList", "c": [[2, {"t": "Decimal"}, {"t": "Period"}],
                                    [[para(s("a")), para(s("b"))], [para(s("c"))]]]}]),
    "docx plain link": ("docx", doc(para(link([s("here")]))), [para(link([s("here")]))]),
    "docx underlined link text": (
        "docx", doc(para(link([{"t": "Underline", "c": [s("here")]}]))),
        [para(link([{"t": "Underline", "c": [s("here")]}]))]),
    "docx link among words": (
        "docx", doc(para(s("a"), {"t": "Space"}, link([{"t": "Strong", "c": [s("b")]}]))),
        [para(s("a"), {"t": "Space"}, link([{"t": "Strong", "c": [s("b")]}]))]),
    "odt list from 3": (
        "odt", doc({"t": "OrderedList", "c": [[3, {"t": "Decimal"}, {"t": "Period"}],
                                              [[{"t": "Plain", "c": [s("a")]}], [{"t": "Plain", "c": [s("b")]}]]]}),
        [{"t": "OrderedList", "c": [[3, {"t": "Decimal"}, {"t": "Period"}],
                                    [[{"t": "Plain", "c": [s("a")]}], [{"t": "Plain", "c": [s("b")]}]]]}]),
    "odt inline and display math": (
        "odt", doc(para(s("x"), {"t": "Math", "c": [{"t": "InlineMath"}, "a"]}),
                   para({"t": "Math", "c": [{"t": "DisplayMath"}, "b"]})),
        [para(s("x"), {"t": "Math", "c": [{"t": "InlineMath"}, "a"]}),
         para({"t": "Math", "c": [{"t": "DisplayMath"}, "b"]})]),
    # A list item holds no table in ODF: the lists close around it and go
    # on after it, the item's rest in a list header.
    "odt a table in a list item, then more of the item": (
        "odt", doc(bullets([plain(s("a")), TABLE, para(s("b"))], [plain(s("c"))])),
        [bullets([para(s("a")), TABLE, para(s("b"))], [plain(s("c"))])]),
    "odt a table ending an item, the last too": (
        "odt", doc(bullets([plain(s("a")), TABLE], [plain(s("c")), TABLE])),
        [bullets([para(s("a")), TABLE], [para(s("c")), TABLE])]),
    "odt a table in a nested item, the outer item going on": (
        "odt", doc(bullets([plain(s("a")), bullets([plain(s("b")), TABLE]), para(s("c"))], [plain(s("d"))])),
        [bullets([para(s("a")), bullets([para(s("b")), TABLE]), para(s("c"))], [plain(s("d"))])]),
    "odt two tables in an ordered item": (
        "odt", doc(ordered(3, [plain(s("a")), TABLE, TABLE], [plain(s("b"))])),
        [ordered(3, [para(s("a")), TABLE, TABLE], [plain(s("b"))])]),
    "odt a table in a note in a list item": (
        "odt", doc(bullets([plain(s("a"), {"t": "Note", "c": [TABLE]})], [plain(s("b"))])),
        [bullets([plain(s("a"), {"t": "Note", "c": [TABLE]})], [plain(s("b"))])]),
    "odt a list in a table in a list item": (
        "odt", doc(bullets([plain(s("a")), table(["AlignDefault"], [[[bullets([plain(s("x"))])]]])])),
        [bullets([para(s("a")), table(["AlignDefault"], [[[bullets([plain(s("x"))])]]])])]),
    "odt a division with an identifier in a list item": (
        "odt", doc(bullets([plain(s("a")), {"t": "Div", "c": [["s1", [], []], [para(s("in")), TABLE]]}, para(s("b"))],
                           [plain(s("c"))])),
        [bullets([para(s("a")), para(s("in")), TABLE, para(s("b"))], [plain(s("c"))])]),
    "odt a list, a table, a list": (
        "odt", doc(bullets([plain(s("a"))]), TABLE, bullets([plain(s("b"))])),
        [bullets([plain(s("a"))]), TABLE, bullets([plain(s("b"))])]),
}


ABSTRACT = "---\ntitle: T\nauthor: A\nabstract: |\n  One.\n\n  Two.\n---\n\nBody.\n"


@pytest.mark.parametrize("source", [ABSTRACT, ABSTRACT.replace("|\n  One.\n\n  Two.", "Short.")])
def test_docx_abstract_comes_back(source):
    written = json.loads(convert("markdown", "json", source))
    back = json.loads(convert("docx", "json", convert("markdown", "docx", source)))
    assert back["meta"] == written["meta"]
    assert back["blocks"] == written["blocks"]


TITLE_BLOCK = "---\ntitle: T *e*\nsubtitle: S\nauthor: [A, B]\ndate: D\n---\n\nBody.\n"


@pytest.mark.parametrize("source", [TITLE_BLOCK, "---\ntitle: T\nauthor: A\n---\n\n# H\n"])
def test_odt_title_block_comes_back(source):
    written = json.loads(convert("markdown", "json", source))
    back = json.loads(convert("odt", "json", convert("markdown", "odt", source)))
    assert back["meta"] == written["meta"]
    assert back["blocks"] == written["blocks"]


@pytest.mark.parametrize("name", CASES)
def test_written_then_read_back(name):
    fmt, source, expected = CASES[name]
    back = json.loads(convert(fmt, "json", convert("json", fmt, source)))
    if expected is None:
        # A table: its column alignment, widths aside.
        specs = back["blocks"][0]["c"][2]
        assert [a["t"] for a, _ in specs] == [a["t"] for a, _ in json.loads(source)["blocks"][0]["c"][2]]
        return
    if fmt == "docx":
        # Column widths are always written.
        for b in back["blocks"]:
            if b["t"] == "Table":
                b["c"][2] = [[a, {"t": "ColWidthDefault"}] for a, _ in b["c"][2]]
    assert back["blocks"] == expected
