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


# (writer, document, blocks expected back)
CASES = {
    "docx plain link": ("docx", doc(para(link([s("here")]))), [para(link([s("here")]))]),
    "docx underlined link text": (
        "docx", doc(para(link([{"t": "Underline", "c": [s("here")]}]))),
        [para(link([{"t": "Underline", "c": [s("here")]}]))]),
    "docx link among words": (
        "docx", doc(para(s("a"), {"t": "Space"}, link([{"t": "Strong", "c": [s("b")]}]))),
        [para(s("a"), {"t": "Space"}, link([{"t": "Strong", "c": [s("b")]}]))]),
}


@pytest.mark.parametrize("name", CASES)
def test_written_then_read_back(name):
    fmt, source, expected = CASES[name]
    back = json.loads(convert(fmt, "json", convert("json", fmt, source)))
    assert back["blocks"] == expected
