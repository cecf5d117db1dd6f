"""MathML in HTML pages: with raw_html a math element becomes TeX math through
the MathML reader, over the HTML reader's own tree."""

import json

import pytest

import _ffi_wrapper


def inlines(html, source="html+raw_html"):
    doc = json.loads(_ffi_wrapper.convert(source, "json", "<p>" + html + "</p>"))
    return doc["blocks"][0]["c"] if doc["blocks"] else []


def im(tex):
    return {"t": "Math", "c": [{"t": "InlineMath"}, tex]}


def dm(tex):
    return {"t": "Math", "c": [{"t": "DisplayMath"}, tex]}


CASES = [
    ("inline", "<math><mi>x</mi><mo>+</mo><mn>1</mn></math>", [im("x + 1")]),
    ("display block", '<math display="block"><msup><mi>x</mi><mn>2</mn></msup></math>', [dm("x^{2}")]),
    ("display other", '<math display="inline"><mi>x</mi></math>', [im("x")]),
    ("display is case-sensitive", '<math display="Block"><mi>x</mi></math>', [im("x")]),
    ("upper-case tags are lower-cased", "<MATH><MFRAC><MI>a</MI><MI>b</MI></MFRAC></MATH>", [im(r"\frac{a}{b}")]),
    ("empty formula gives nothing", "a<math><mrow></mrow></math>b", [{"t": "Str", "c": "ab"}]),
    ("text in a layout element is not read", "<math>x<mrow>y</mrow></math>", []),
    ("a prefixed name matches nothing", "<math><m:mfrac><mi>a</mi><mi>b</mi></m:mfrac></math>", [im("ab")]),
    ("attributes by their whole name", '<math><mi mathvariant="bold">x</mi><mi m:mathvariant="bold">y</mi></math>',
     [im(r"\mathbf{x}y")]),
    ("comments are skipped in token text", "<math><mi>a<!-- c -->b</mi></math>", [im("ab")]),
    ("fences and tables", "<math><mo>(</mo><mtable><mtr><mtd><mn>1</mn></mtd></mtr></mtable><mo>)</mo></math>",
     [im("\\begin{pmatrix}\n1\n\\end{pmatrix}")]),
    ("semantics keeps the presentation",
     '<math><semantics><mi>x</mi><annotation encoding="application/x-tex">x</annotation></semantics></math>',
     [im("x")]),
]


@pytest.mark.parametrize("name,html,expected", CASES, ids=[c[0] for c in CASES])
def test_math_in_raw_mode(name, html, expected):
    assert inlines(html) == expected


def test_without_raw_mode_math_is_its_text():
    # Each token is a symbol of its own: their texts do not run together.
    assert inlines("<math><mi>x</mi><mo>+</mo></math>", "html") == [
        {"t": "Str", "c": "x"}, {"t": "Space"}, {"t": "Str", "c": "+"}
    ]


def test_ms_quotes_are_escaped():
    assert inlines('<math><ms lquote="\\input{x}">s</ms></math>') == [
        im("\\text{\\textbackslash input\\{x\\}s\u201d}")
    ]


def test_deep_math_survives():
    # The tree stops at its depth bound, the formula at its own; the leaves
    # past either are not read, and the document still round-trips.
    n = 1_000_000
    doc = _ffi_wrapper.convert("html+raw_html", "json", "<math>" * n + "<mi>deep</mi>" + "</math>" * n)
    assert json.loads(_ffi_wrapper.convert("json", "json", doc)) == json.loads(doc)
    shallow = "<math>" + "<mrow>" * 200 + "<mi>deep</mi>" + "</mrow>" * 200 + "</math>"
    assert inlines(shallow) == [im("deep")]
