"""The Typst reader through convert, and the Typst compiler as its judge."""
import importlib.metadata
import json

import pytest

import pins
from _ffi_wrapper import convert


def blocks(text, fmt="typst"):
    return json.loads(convert(fmt, "json", text))["blocks"]


def test_served_and_utf8_checked():
    assert blocks("= A") == [{"t": "Header", "c": [1, ["", [], []], [{"t": "Str", "c": "A"}]]}]
    with pytest.raises(RuntimeError, match="input is not valid UTF-8"):
        convert("typst", "json", b"a\xffb")
    assert blocks("\ufeff") == []


@pytest.mark.parametrize("fmt, expected", [
    ("typst", [{"t": "Str", "c": "漢"}, {"t": "SoftBreak"}, {"t": "Str", "c": "字"}]),
    ("typst+east_asian_line_breaks", [{"t": "Str", "c": "漢"}, {"t": "Str", "c": "字"}]),
])
def test_east_asian_line_breaks(fmt, expected):
    assert blocks("漢\n字", fmt) == [{"t": "Para", "c": expected}]


def test_references_to_labels_stay_links():
    doc = blocks("= Intro <i>\nSee @i and @knuth @lamport.")
    assert doc[0]["c"][1][0] == "i"
    para = doc[1]["c"]
    assert para[2]["t"] == "Link" and para[2]["c"][2] == ["#i", ""]
    cite = para[6]
    assert cite["t"] == "Cite"
    assert [c["citationId"] for c in cite["c"][0]] == ["knuth", "lamport"]


# The compiler every Typst check runs against, in the release the Makefile pins.
@pytest.fixture(scope="module")
def typst_oracle():
    typst = pytest.importorskip("typst")
    assert importlib.metadata.version("typst") == pins.pinned("typst")
    return typst


# Show rules that leave a probe before each element the compiler sees.
PROBES = r'''#show heading: it => [#metadata((kind: "heading", level: it.level, label: if it.has("label") { str(it.label) } else { "" })) <probe>#it]
#show emph: it => [#metadata((kind: "emph")) <probe>#it]
#show strong: it => [#metadata((kind: "strong")) <probe>#it]
#show raw: it => [#metadata((kind: "raw", text: it.text, block: it.block, lang: if it.lang == none { "" } else { it.lang })) <probe>#it]
#show list.item: it => [#metadata((kind: "list")) <probe>#it]
#show enum.item: it => [#metadata((kind: "enum")) <probe>#it]
#show terms.item: it => [#metadata((kind: "term")) <probe>#it]
'''

# Deliberate differences, kept out of the table below:
# - the compiler shows a term in strong emphasis (its probes are dropped);
# - three backticks opening a line start a raw block here, closed on the
#   same line or not; two backticks are an empty span there and open a span
#   running to the next two here; a raw span inside a line drops its
#   language tag here;
# - an unclosed "*" or "_" is text here and an error there;
# - "#" code is not evaluated here yet, so no document below holds any.
DOCUMENTS = [
    "= One\n== Two\n======= Seven",
    "= Labelled\n<lab> text after",
    "= Own line <own>\ntext after",
    "=No heading",
    "- a\n  - b\n    - c\n- d",
    "- a\n- b\nplain\n- c",
    "+ a\n+ b\n3. c",
    "/ Term: description\n/ (a: b): d",
    "Some *strong* and _emph_ text, *nested _both_*.",
    "snake_case_word and under_scored",
    "漢*字*漢 and a*b*c",
    "`raw` and ` spaced `\n\n```py\n  code\n    more\n  ```",
    "```\nno tag\n```",
    "Para\n- interrupt\n  *in item*",
    "*across\nlines*",
    "a \\* b \\_c\\_",
]


def reader_probes(doc_blocks):
    out = []

    def inlines(xs):
        for x in xs:
            t, c = x["t"], x.get("c")
            if t == "Emph":
                out.append({"kind": "emph"})
                inlines(c)
            elif t == "Strong":
                out.append({"kind": "strong"})
                inlines(c)
            elif t == "Code":
                out.append({"kind": "raw", "text": c[1], "block": False, "lang": ""})
            elif t in ("Link", "Span", "Quoted", "Cite"):
                inlines(c[-2] if t == "Link" else c[-1])

    def blocks_(bs):
        for b in bs:
            t, c = b["t"], b.get("c")
            if t == "Header":
                out.append({"kind": "heading", "level": c[0], "label": c[1][0]})
                inlines(c[2])
            elif t in ("Para", "Plain"):
                inlines(c)
            elif t == "CodeBlock":
                classes = c[0][1]
                out.append({"kind": "raw", "text": c[1], "block": True, "lang": classes[0] if classes else ""})
            elif t in ("BulletList", "OrderedList"):
                for item in (c if t == "BulletList" else c[1]):
                    out.append({"kind": "list" if t == "BulletList" else "enum"})
                    blocks_(item)
            elif t == "DefinitionList":
                for term, definitions in c:
                    out.append({"kind": "term"})
                    inlines(term)
                    for d in definitions:
                        blocks_(d)
            elif t == "Div":
                blocks_(c[1])

    blocks_(doc_blocks)
    return out


def compiler_probes(typst, path):
    found = json.loads(typst.query(str(path), "<probe>", field="value"))
    out = []
    for probe in found:
        if probe["kind"] == "strong" and out and out[-1]["kind"] == "term":
            continue
        out.append(probe)
    return out


@pytest.mark.parametrize("doc", DOCUMENTS)
def test_compiler_agrees(typst_oracle, tmp_path, doc):
    path = tmp_path / "main.typ"
    path.write_text(PROBES + doc, encoding="utf-8")
    assert reader_probes(blocks(doc)) == compiler_probes(typst_oracle, path)
