"""What every HTML flavour writes into text and start tags: no C0 control
a page may not hold, and each attribute name once per element."""
import io
import json
import re
import subprocess
import zipfile

import pytest

from _ffi_wrapper import convert

CONTROLS = "".join(chr(c) for c in range(0x20) if chr(c) not in "\t\n\r")


def doc(blocks):
    return json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": blocks})


def attr(ident="", classes=(), pairs=()):
    return [ident, list(classes), [list(p) for p in pairs]]


def para(*inlines):
    return {"t": "Para", "c": list(inlines)}


def text(s):
    return {"t": "Str", "c": s}


def link(a, url, title, words="x"):
    return {"t": "Link", "c": [a, [text(words)], [url, title]]}


def image(a, url, title, words="x"):
    return {"t": "Image", "c": [a, [text(words)], [url, title]]}


def body(to, blocks):
    out = convert("json", to, doc(blocks))
    if isinstance(out, bytes):
        archive = zipfile.ZipFile(io.BytesIO(out))
        out = archive.read("EPUB/text/ch001.xhtml").decode()
    return out


HTML_FLAVOURS = ["html5", "html4", "revealjs", "epub2", "epub3"]


@pytest.mark.parametrize("to", HTML_FLAVOURS)
def test_c0_controls_are_dropped_in_text_and_attributes(to):
    blocks = [
        para(text(f"a{CONTROLS}b\tc"),
             link(attr("i\x01d", ["c\x02"], [("title", "t\x0bx")]), "u\x00rl", "ti\x1ftle"),
             {"t": "Code", "c": [attr(), "co\x07de"]},
             {"t": "Math", "c": [{"t": "InlineMath"}, "x\x08y"]}),
        {"t": "CodeBlock", "c": [attr(classes=["k\x03"]), "block\x1bcode"]},
        {"t": "Header", "c": [1, attr(), [text("he\x0cad")]]},
    ]
    out = body(to, blocks)
    assert not re.search("[\x00-\x08\x0b\x0c\x0e-\x1f]", out)
    for word in ("ab", "co", "de", "block", "code", "head", "xy"):
        assert word in out, word


# A form feed is white space in HTML text, so an HTML page keeps it in code
# as written; XML holds no form feed, so the XHTML flavours drop it.
@pytest.mark.parametrize("to, kept", [
    ("html5", True), ("revealjs", True), ("html4", False), ("epub2", False), ("epub3", False),
])
def test_form_feed_in_code_blocks(to, kept):
    out = body(to, [{"t": "CodeBlock", "c": [attr(), "a\x0cb\n\x0c\nc"]}])
    assert ("<code>a\x0cb\n\x0c\nc</code>" in out) == kept
    assert kept or "<code>ab\n\nc</code>" in out


def test_c0_controls_leave_the_pages_well_formed(tmp_path):
    # xmllint reads the XHTML flavours as XML: one control would end it.
    if subprocess.run(["which", "xmllint"], capture_output=True).returncode != 0:
        pytest.skip("xmllint is not installed")
    blocks = [para(text(f"a{CONTROLS}b"), link(attr(pairs=[("data-x", "\x01")]), "u\x02", "\x03"))]
    for n, to in enumerate(["html4", "epub2", "epub3"]):
        page = convert("json", to, doc(blocks), standalone=True)
        if isinstance(page, bytes):
            page = zipfile.ZipFile(io.BytesIO(page)).read("EPUB/text/ch001.xhtml").decode()
        path = tmp_path / f"page{n}.xhtml"
        path.write_text(page, encoding="utf-8")
        result = subprocess.run(["xmllint", "--noout", str(path)], capture_output=True, text=True)
        assert result.returncode == 0, (to, result.stderr)


def start_tags(out, name):
    return re.findall(rf"<{name}\b[^>]*>", out)


def attribute_names(tag):
    return re.findall(r"\s([\w:-]+)=", tag)


@pytest.mark.parametrize("to", ["html5", "html4", "revealjs", "epub3", "epub2"])
@pytest.mark.parametrize("inline, element, expected", [
    # The first written wins: the attributes come before the target's title.
    # (Targets a book holds or may point to: a web address, a data image.)
    (link(attr(pairs=[("title", "mine")]), "https://h/u", "target"), "a", {"title": "mine", "href": "https://h/u"}),
    (link(attr(pairs=[("href", "other")]), "https://h/u", ""), "a", {"href": "https://h/u"}),
    (link(attr("i", ["c"], [("id", "j"), ("class", "d"), ("title", "a"), ("title", "b")]),
          "https://h/u", "t"), "a", {"id": "i", "class": "c", "title": "a"}),
    (image(attr(pairs=[("title", "mine"), ("src", "s"), ("alt", "a")]), "data:image/png;base64,AA", "target"),
     "img", {"title": "target", "alt": "x"}),
])
def test_each_attribute_written_once(to, inline, element, expected):
    out = body(to, [para(inline)])
    tags = start_tags(out, element)
    assert len(tags) == 1, out
    names = attribute_names(tags[0])
    assert len(names) == len(set(names)), tags[0]
    for key, value in expected.items():
        if to == "revealjs" and key == "src":
            key = "data-src"
        assert f'{key}="{value}"' in tags[0], (key, tags[0])
