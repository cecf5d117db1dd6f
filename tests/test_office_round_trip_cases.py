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

# (writer, document, blocks expected back)
CASES = {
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
    assert back["blocks"] == expected
