"""The reStructuredText reader end to end, as tables of (input, expected
blocks) in the JSON form."""

import pytest

from _ffi_wrapper import convert
from rst_json import A0, SB, SP, blocks, read, s, w


def para(*inl):
    return {"t": "Para", "c": list(inl) if len(inl) != 1 or isinstance(inl[0], dict) else inl[0]}


def p(text):
    return {"t": "Para", "c": w(text)}


def pl(text):
    return {"t": "Plain", "c": w(text)}


def header(level, ident, inl):
    return {"t": "Header", "c": [level, [ident, [], []], inl]}


def code_block(text):
    return {"t": "CodeBlock", "c": [A0, text]}


def quote(*bs):
    return {"t": "BlockQuote", "c": list(bs)}


def bullets(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(start, style, delim, *items):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], [list(i) for i in items]]}


def deflist(*items):
    return {"t": "DefinitionList", "c": [[term, [list(d) for d in defs]] for term, defs in items]}


def code(text):
    return {"t": "Code", "c": [A0, text]}


def emph(*inl):
    return {"t": "Emph", "c": list(inl)}


def strong(*inl):
    return {"t": "Strong", "c": list(inl)}


HR = {"t": "HorizontalRule"}


LINES = [
    ("", []),
    ("a\r\nb\rc", [para(s("a"), SB, s("b"), SB, s("c"))]),
    ("ab\tc", [para(s("ab"), SP, s("c"))]),
    ("  \t \n\nx", [p("x")]),
    ("x   \ny\t", [para(s("x"), SB, s("y"))]),
    ("\ufeffword", [p("\ufeffword")]),
    ("\n\n\n", []),
]


@pytest.mark.parametrize("text,expected", LINES)
def test_line_preparation(text, expected):
    doc = read(text)
    assert doc["meta"] == {} and doc["rizozi-api-version"] == [1, 23, 1, 2]
    assert doc["blocks"] == expected


ORDER = [
    # Hyphens: four a transition, three an option, one a bullet, two text.
    ("a\n\n----\n\nb", [p("a"), HR, p("b")]),
    ("a\n\n---\n\nb", [p("a"), deflist(([code("---")], [[]])), p("b")]),
    ("-", [bullets([])]),
    ("--", [p("--")]),
    # Title length rules.
    ("Title\n=====", [header(1, "title", w("Title"))]),
    ("Title\n===", [para(s("Title"), SB, s("==="))]),
    ("=====\nTitle\n=====", [header(1, "title", w("Title"))]),
    ("======\nTitle\n=====\n\nx", [p("x")] and None),
    # An adornment line right under a paragraph line ends the paragraph.
    ("some text\nmore\n--------\n\nafter", [para(s("some"), SP, s("text"), SB, s("more")), HR, p("after")]),
    ("ab\n----\ncd", [header(1, "ab", w("ab")), p("cd")]),
]


@pytest.mark.parametrize("text,expected", [c for c in ORDER if c[1] is not None])
def test_order_of_tests(text, expected):
    assert blocks(text) == expected


def test_unequal_overline_is_no_title():
    out = blocks("======\nTitle\n=====\n\nx")
    assert all(b["t"] != "Header" for b in out)
    assert out[-1] == p("x")


LITERALS = [
    ("Text::\n\n    code\n      more\n\nafter",
     [para(s("Text:")), code_block("code\n  more"), p("after")]),
    ("Text ::\n\n    code", [p("Text"), code_block("code")]),
    ("::\n\n    code", [code_block("code")]),
    ("Text::", [p("Text::")]),
    ("Text::\n\n", [p("Text::")]),
    ("Text::\n\nplain", [p("Text::"), p("plain")]),
    ("Quoted::\n\n> one\n> two\nthree", [para(s("Quoted:")), code_block("> one\n> two"), p("three")]),
    ("Text::\n\n    a\n\n    b\n\nc", [para(s("Text:")), code_block("a\n\nb"), p("c")]),
]


@pytest.mark.parametrize("text,expected", LITERALS)
def test_literal_blocks(text, expected):
    assert blocks(text) == expected


NBSP = "\u00a0"

SIMPLE = [
    ("| one\n|     four\n|\n| two\n  cont",
     [{"t": "LineBlock", "c": [w("one"), [s(NBSP * 4 + "four")], [], [s("two"), SP, s("cont")]]}]),
    ("  quoted\n  text\n\n  -- Author", [quote(para(s("quoted"), SB, s("text")), p("-- Author"))]),
    ("  a\n\n    b\n\nc", [quote(p("a"), quote(p("b"))), p("c")]),
    (".. a comment\n   continued\n\n   still\n\nafter", [p("after")]),
    ("..\n\nx", [p("x")]),
    (".. _target: http://x\n\nx", [p("x")]),
    # Definitions make nothing in place; citations are listed at the end.
    (".. [1] a footnote\n.. [CIT] a citation\n.. |s| replace:: x\n__ anon\n\nx",
     [p("x"), {"t": "Div", "c": [["citations", [], []], [{"t": "DefinitionList", "c": [
         [[{"t": "Span", "c": [["CIT", ["citation-label"], []], [s("CIT")]]}], [[p("a citation")]]]]}]]}]),
]


@pytest.mark.parametrize("text,expected", SIMPLE)
def test_simple_blocks(text, expected):
    assert blocks(text) == expected


def test_title_levels_by_first_appearance_across_bodies():
    text = "A\n---\n\n  B\n  ===\n\n  C\n  ---\n\nD\n===\n\n====\nE\n====\n"
    out = blocks(text)
    assert out[0] == header(1, "a", w("A"))
    inner = out[1]["c"]
    assert [h["c"][0] for h in inner] == [2, 1]
    assert out[2]["c"][0] == 2 and out[3]["c"][0] == 3


IDENTIFIERS = [
    ("rst", ["title", "title-1", "section", "héllo-wörld"]),
    ("rst-auto_identifiers", ["", "", "", ""]),
    ("rst+gfm_auto_identifiers", ["title", "title-1", "section", "héllo-wörld"]),
    ("rst+gfm_auto_identifiers+ascii_identifiers", ["title", "title-1", "section", "hello-world"]),
    ("rst+ascii_identifiers", ["title", "title-1", "section", "hello-world"]),
]


@pytest.mark.parametrize("fmt,ids", IDENTIFIERS)
def test_identifiers(fmt, ids):
    text = "Title\n=====\n\nTitle\n=====\n\n!!!\n===\n\nHéllo  Wörld\n============\n"
    out = blocks(text, fmt)
    assert [b["c"][1][0] for b in out] == ids


def test_plain_identifiers_keep_accents_without_ascii():
    out = blocks("Héllo\n=====\n")
    assert out[0]["c"][1][0] == "héllo"


LISTS = [
    ("- a\n* b\n+ c", [bullets([pl("a")], [pl("b")], [pl("c")])]),
    ("- a\n\n- b", [bullets([pl("a")], [pl("b")])]),
    ("- a\n\n  a2\n- b", [bullets([p("a"), p("a2")], [p("b")])]),
    ("\u2022 a\n\u2043 b", [bullets([pl("a")], [pl("b")])]),
    ("-   wide\n    body", [bullets([{"t": "Plain", "c": [s("wide"), SB, s("body")]}])]),
    ("#. a\n#. b", [ordered(1, "DefaultStyle", "DefaultDelim", [pl("a")], [pl("b")])]),
    ("1. a\n2. b", [ordered(1, "Decimal", "Period", [pl("a")], [pl("b")])]),
    ("3) a\n4) b", [ordered(3, "Decimal", "OneParen", [pl("a")], [pl("b")])]),
    ("(a) a\n(b) b", [ordered(1, "LowerAlpha", "TwoParens", [pl("a")], [pl("b")])]),
    ("C. a\nD. b", [ordered(3, "UpperAlpha", "Period", [pl("a")], [pl("b")])]),
    ("i. a\nii. b", [ordered(1, "LowerRoman", "Period", [pl("a")], [pl("b")])]),
    ("iv. a\nv. b", [ordered(4, "LowerRoman", "Period", [pl("a")], [pl("b")])]),
    ("IV) a\nV) b", [ordered(4, "UpperRoman", "OneParen", [pl("a")], [pl("b")])]),
    ("v. a", [ordered(22, "LowerAlpha", "Period", [pl("a")])]),
    ("1. a\n#. b", [ordered(1, "Decimal", "Period", [pl("a")], [pl("b")])]),
    # No check of the sequence.
    ("1. a\n5. b\n2. c", [ordered(1, "Decimal", "Period", [pl("a")], [pl("b")], [pl("c")])]),
    # A change of delimiter ends the list.
    ("1. a\n2) b", [para(s("1."), SP, s("a"), SB, s("2)"), SP, s("b"))]),
    ("1. a\n\n2) b", [ordered(1, "Decimal", "Period", [pl("a")]),
                    ordered(2, "Decimal", "OneParen", [pl("b")])]),
    # Not well formed: an unindented text line follows.
    ("1. a\nplain", [para(s("1."), SP, s("a"), SB, s("plain"))]),
    ("A. Smith\nwrote", [para(s("A."), SP, s("Smith"), SB, s("wrote"))]),
    # An enumerator alone on its line is an empty item, as docutils reads it.
    ("1.", [ordered(1, "Decimal", "Period", [])]),
    ("ab. x", [p("ab. x")]),
    ("2147483647. x", [ordered(2147483647, "Decimal", "Period", [pl("x")])]),
    ("2147483648. x", [p("2147483648. x")]),
    ("- a\n\n  - b\n\n    c", [bullets([pl("a"), bullets([p("b"), p("c")])])]),
]


@pytest.mark.parametrize("text,expected", LISTS)
def test_bullet_and_enumerated_lists(text, expected):
    assert blocks(text) == expected


def test_roman_value_past_the_signed_range_is_no_enumerator():
    # 2,147,484 times M is 2,147,484,000.
    text = "M" * 2_147_484 + ". x"
    assert blocks(text) == [p(text)]
    assert blocks("M" * 2_147_483 + ". x")[0]["c"][0][0] == 2_147_483_000


FIELDS = [
    (":name: text", [deflist((w("name"), [[pl("text")]]))]),
    (":a b: one\n:c:d: two\n   more",
     [deflist((w("a b"), [[pl("one")]]), ([s("c:d")], [[{"t": "Plain", "c": [s("two"), SB, s("more")]}]]))]),
    (":empty:\n:x: y", [deflist((w("empty"), [[]]), (w("x"), [[pl("y")]]))]),
    (":a: one\n\n   two", [deflist((w("a"), [[p("one"), p("two")]]))]),
    ("::x: y", [p("::x: y")]),
    (":nocolon", [p(":nocolon")]),
]


@pytest.mark.parametrize("text,expected", FIELDS)
def test_field_lists(text, expected):
    assert blocks(text) == expected


OPTIONS = [
    ("-a, --all  show all", [deflist(([code("-a, --all")], [[p("show all")]]))]),
    ("--file=FILE  read it\n-o out      write\n/V  help",
     [deflist(([code("--file=FILE")], [[p("read it")]]), ([code("-o out")], [[p("write")]]),
              ([code("/V")], [[p("help")]]))]),
    ("-x\n    described below", [deflist(([code("-x")], [[p("described below")]]))]),
    ("-fFILE  joined", [deflist(([code("-fFILE")], [[p("joined")]]))]),
    ("--  no name", [p("-- no name")]),
]


@pytest.mark.parametrize("text,expected", OPTIONS)
def test_option_lists(text, expected):
    assert blocks(text) == expected


DEFINITIONS = [
    ("term\n  definition", [deflist((w("term"), [[p("definition")]]))]),
    ("term : not a classifier\n  def\nnext\n  two\n\n  para",
     [deflist((w("term : not a classifier"), [[p("def")]]), (w("next"), [[p("two"), p("para")]]))]),
    ("term\n\n  quoted", [p("term"), quote(p("quoted"))]),
]


@pytest.mark.parametrize("text,expected", DEFINITIONS)
def test_definition_lists(text, expected):
    assert blocks(text) == expected


def inl(text, fmt="rst"):
    out = blocks(text, fmt)
    assert len(out) == 1 and out[0]["t"] == "Para", out
    return out[0]["c"]


CITE = {"t": "Link", "c": [["", ["citation"], []], [s("[CIT2002]")], ["#CIT2002", ""]]}

INLINE = [
    # Start-string, end-string and quote-pair rules: what follows a
    # start-string must not close what comes before it.
    ("a*b*", [s("a*b*")]),
    ("(*b*)", [s("("), emph(s("b")), s(")")]),
    ("'*b*'", [s("'"), emph(s("b")), s("'")]),
    ("<**b**>", [s("<"), strong(s("b")), s(">")]),
    ("\"*b*\"", [s("\""), emph(s("b")), s("\"")]),
    ("\"*\" x", w("\"*\" x")),
    ("(*) x *y*", w("(*) x ") + [emph(s("y"))]),
    ("\u00ab*\u00bb x *y*", w("\u00ab*\u00bb x ") + [emph(s("y"))]),
    ("'``x``' \"``\"", [s("'"), code("x"), s("'"), SP, s("\"``\"")]),
    ("x * b*", w("x * b*")),
    # Emphasis quirks: a closing "*" after a blank, a swallowed inner run.
    ("*a *", [emph(s("a"))]),
    ("*one two **three*", [emph(s("one"), SP, s("two"), s("three"))]),
    ("**a***", [strong(s("a")), s("*")]),
    ("**a b**c", [strong(s("a"), SP, s("b")), s("c")]),
    ("**\\*x**", [strong(s("*x"))]),
    ("\\*a\\*", [s("*a*")]),
    ("*a", [s("*a")]),
    ("**a", [s("**a")]),
    # Literals.
    ("``a  *b*\nc``", [code("a  *b* c")]),
    ("x ``\\n`` y", [s("x"), SP, code("\\n"), SP, s("y")]),
    ("``a`", [s("``a`")]),
    ("`interpreted`", [{"t": "Span", "c": [["", ["title-ref"], []], [s("interpreted")]]}]),
    # Escapes and the spacing of push_text.
    ("a\\\nb", [s("ab")]),
    ("a\\ b", [s("ab")]),
    # A backslash at the end escapes the line end, as in docutils.
    ("end\\", [s("end")]),
    ("a  b\n\\  c", [s("a"), SP, s("b"), SB, s("c")]),
    ("a\u00a0b", [s("a\u00a0b")]),
    # Citation references; footnote references stay text without bodies.
    ("see [CIT2002]_.", [s("see"), SP, CITE, s(".")]),
    ("see [1]_ and [#]_ [*]_", w("see [1]_ and [#]_ [*]_")),
    ("[CIT2002]_x", [s("[CIT2002]_x")]),
    ("x [CIT2002] y", w("x [CIT2002] y")),
    # Smart punctuation is off by default.
    ("it's \"q\" a--b ...", w("it's \"q\" a--b ...")),
]


@pytest.mark.parametrize("text,expected", INLINE)
def test_inline_markup(text, expected):
    assert inl(text) == expected


def q(kind, *content):
    return {"t": "Quoted", "c": [{"t": kind}, list(content)]}


SMART = [
    ("it's", [s("it\u2019s")]),
    ("a 'b' c", [s("a"), SP, q("SingleQuote", s("b")), SP, s("c")]),
    ("\"hi there\"", [q("DoubleQuote", s("hi"), SP, s("there"))]),
    ("\"x", [s("\u201cx")]),
    ("x\" y", [s("x\u201d"), SP, s("y")]),
    ("a--b", [s("a\u2013b")]),
    ("a----b", [s("a\u2014-b")]),
    ("a---b", [s("a\u2014b")]),
    ("wait....", [s("wait\u2026.")]),
    ("\"outer 'inner' x\"", [q("DoubleQuote", s("outer"), SP, q("SingleQuote", s("inner")), SP, s("x"))]),
]


@pytest.mark.parametrize("text,expected", SMART)
def test_smart_punctuation(text, expected):
    assert inl(text, "rst+smart") == expected


def test_titles_trim_and_define_targets():
    out = blocks("Title *x* \n=========\n")
    assert out == [header(1, "title-x", [s("Title"), SP, emph(s("x"))])]


def test_html_output():
    html = convert("rst", "html5", "Title\n=====\n\n- *a*\n- ``b``\n")
    assert '<h1 id="title">Title</h1>' in html
    assert "<em>a</em>" in html and "<code>b</code>" in html


def test_deep_nesting_is_bounded():
    # Past 256 nested bodies the rest is read as text, its markers included.
    for text, kind in [("- " * 1_000_000, "BulletList"), ("1. " * 1_000_000, "OrderedList"),
                       (":a: " * 1_000_000, "DefinitionList")]:
        out = convert("rst", "json", text)
        assert out.count('"t":"%s"' % kind) == 257
        assert out.count('"t":"Para"') + out.count('"t":"Plain"') == 1
    quotes = convert("rst", "json", "\n\n".join(" " * k + "x" for k in range(400)))
    assert quotes.count('"t":"BlockQuote"') == 257 and quotes.count('"t":"Para"') == 258


HUGE = [
    "word " * 2_000_000,
    "a " + "[" * 1_000_000,
    "*a " * 300_000,
    "``a " * 300_000,
    "[x] " * 300_000,
]


@pytest.mark.parametrize("text", HUGE, ids=["paragraph", "brackets", "stars", "literals", "labels"])
def test_huge_input_reads(text):
    # The JSON text is checked as text: decoding it would take gigabytes.
    out = convert("rst", "json", text)
    assert out.count('"t":"Para"') == 1 and out.endswith("]}]}") and '"blocks":[{"t":"Para"' in out


def test_unclosed_quotes_with_smart():
    out = convert("rst+smart", "json", '("a ' * 100_000)
    assert out.count("(\u201ca") == 100_000
