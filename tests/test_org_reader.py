"""The Org reader through the pipeline: Org text in, the interchange form out."""
import json

import pytest

from _ffi_wrapper import convert

import markdown_doc as md
from markdown_doc import HR, NO_ATTR as A0, math, note, raw, wrap
from markdown_doc import BR as LB, SOFT as SB, SPACE as SP, s as S, words as W
from markdown_doc import code_block as CB, para as P
from org_mode import needs_emacs, org_mode_output


def code(text, verbatim=False):
    return md.code(text, ["", ["verbatim"] if verbatim else [], []])


def link(url, *content):
    return md.link(content, url)


def image(url):
    return md.image([], url)


def span(ident, classes=(), attrs=(), content=()):
    return md.span(content, md.attr(ident, classes, attrs))


def quoted(kind, *inlines):
    return md.quoted(inlines, kind == "SingleQuote")


def H(level, ident, *inlines):
    return md.header(level, inlines, md.attr(ident))


def DIV(name, *blocks):
    return md.div(*blocks, a=md.attr("", [name, "drawer"]))


def TODO(word):
    return [span("", [word.lower(), word], (), [S(word)]), SP]


def TAGS(*names):
    out = [SP]
    for i, n in enumerate(names):
        if i:
            out.append(S("\u00a0"))
        out.append(span("", ["tag"], [("tag-name", n)], [wrap("SmallCaps", S(n))]))
    return out


def blocks(text, fmt="org"):
    return json.loads(convert(fmt, "json", text))["blocks"]


def inlines(text, fmt="org"):
    out = blocks(text, fmt)
    assert len(out) == 1 and out[0]["t"] == "Para", out
    return out[0]["c"]


ENTRY = [
    ("a\r\nb\r\n\r\nc", "org", [P(S("a"), SB, S("b")), P(S("c"))]),
    ("a\rb", "org", [P(S("a"), SB, S("b"))]),
    ("x[fn:1]\n\n[fn:1] The note.", "org", [P(S("x"), note(P(*W("The note."))))]),
    (" [fn:1] x", "org", [P(note(), SP, S("x"))]),
    ("[fn:a b] x", "org", [P(note(), SP, S("x"))]),
    ("[fn:] x", "org", [P(note(), SP, S("x"))]),
    ("[fn::inline] x", "org", [P(note(P(S("inline"))), SP, S("x"))]),
    ("[fn:A-_9] x\n\n\ny[fn:A-_9]", "org", [P(S("y"), note(P(S("x"))))]),
    # A blank line followed by text stays in the footnote; two end it.
    ("[fn:1] a\nb\n\nc\n\n\nd[fn:1]", "org",
     [P(S("d"), note(P(S("a"), SB, S("b")), P(S("c"))))]),
    ("[fn:1] a\n* H\nr[fn:1]", "org", [H(1, "h", S("H")), P(S("r"), note(P(S("a"))))]),
    ("[fn:1] old\n[fn:1] new\n\n\nr[fn:1]", "org", [P(S("r"), note(P(S("new"))))]),
    ("[fn:1] see[fn:2]\n[fn:2] two\n\n\nr[fn:1]", "org", [P(S("r"), note(P(S("see"), note())))]),
    ("r[fn:9]", "org", [P(S("r"), note())]),
    ("", "org", []),
    # A definition inside a drawer is lifted out of it, as Org does.
    (":note:\n[fn:1] kept\n:end:\n\nr[fn:1]", "org", [DIV("note"), P(S("r"), note(P(S("kept"))))]),
]


@pytest.mark.parametrize("text,fmt,expected", ENTRY)
def test_entry(text, fmt, expected):
    assert blocks(text, fmt) == expected


@pytest.mark.parametrize("block", ["src sh", "example", "SRC", "export html", "comment"])
def test_definition_lines_in_verbatim_blocks_are_not_lifted(block):
    name = block.split(" ")[0]
    text = f"#+begin_{block}\n[fn:1] kept\n#+end_{name}\n\n\nr[fn:1]"
    out = blocks(text)
    assert out[-1] == P(S("r"), note())
    if name != "comment":
        assert "kept" in json.dumps(out[:-1])


def test_unclosed_block_shields_nothing():
    out = blocks("r[fn:1]\n\n#+begin_src\n[fn:1] lifted\n")
    assert out == [P(S("r"), note(P(S("lifted")))), P(S("#+begin"), wrap("Subscript", S("src")))]


def test_footnote_keyword_and_metadata_stay_out_of_document():
    out = json.loads(convert("org", "json", "[fn:1] * not a headline\n\n\nr"))
    assert out["meta"] == {}
    assert out["blocks"] == [P(S("r"))]


IDENTIFIERS = [
    ("* \n* Section\n* Section", "org",
     [H(1, "section-1"), H(1, "section-2", S("Section")), H(1, "section-3", S("Section"))]),
    ("* A b\n* A b", "org", [H(1, "a-b", *W("A b")), H(1, "a-b-1", *W("A b"))]),
    ("* Intro\n:PROPERTIES:\n:CUSTOM_ID: intro\n:END:\n* Intro", "org",
     [H(1, "intro", S("Intro")), H(1, "intro-1", S("Intro"))]),
    ("* Intro\n:properties:\n:custom_id:  mine \n:Custom_ID: last\n:end:", "org-auto_identifiers",
     [H(1, "last", S("Intro"))]),
    ("* Intro", "org-auto_identifiers", [H(1, "", S("Intro"))]),
    ("* Über uns!", "org", [H(1, "über-uns", *W("Über uns!"))]),
    ("* Über uns!", "org+ascii_identifiers", [H(1, "uber-uns", *W("Über uns!"))]),
    ("* A  b", "org+gfm_auto_identifiers", [H(1, "a-b", *W("A b"))]),
    ("* 1 A.b", "org+gfm_auto_identifiers", [H(1, "1-ab", *W("1 A.b"))]),
    ("* 1 A.b", "org", [H(1, "a.b", *W("1 A.b"))]),
]


@pytest.mark.parametrize("text,fmt,expected", IDENTIFIERS)
def test_identifiers(text, fmt, expected):
    assert blocks(text, fmt) == expected


HEADLINES = [
    ("******** Deep", [H(6, "deep", S("Deep"))]),
    ("*\tx", [P(S("*"), SP, S("x"))]),
    ("*x", [P(S("*x"))]),
    ("* TODO Write it", [H(1, "write-it", *TODO("TODO"), *W("Write it"))]),
    ("* DONE", [H(1, "section-1", *TODO("DONE"))]),
    ("* TODOs", [H(1, "todos", S("TODOs"))]),
    ("* todo x", [H(1, "todo-x", *W("todo x"))]),
    ("* Title :a:b_c:@x:", [H(1, "title", S("Title"), *TAGS("a", "b_c", "@x"))]),
    ("* TODO Title    :work::home:  ", [H(1, "title", *TODO("TODO"), S("Title"), *TAGS("work", "home"))]),
    ("* :tag:", [H(1, "tag", S(":tag:"))]),
    ("* Title :a-b:", [H(1, "title-a-b", *W("Title :a-b:"))]),
    ("* Title ::", [H(1, "title", *W("Title ::"))]),
    ("* Title :::", [H(1, "title", *W("Title :::"))]),
    ("* H\n\n:PROPERTIES:\n:CUSTOM_ID: x\n:END:\nafter", [H(1, "h", S("H")), P(S("after"))]),
    # An unclosed property drawer is text: the rest of the document stays.
    ("* H\n:PROPERTIES:\n:CUSTOM_ID: x\n* Next", [
        H(1, "h", S("H")),
        P(S(":PROPERTIES:"), SB, S(":CUSTOM"), wrap("Subscript", S("ID")), S(":"), SP, S("x")),
        H(1, "next", S("Next"))]),
    (":logbook:\nnote\n\nmore", [P(S(":logbook:"), SB, S("note")), P(S("more"))]),
    (":LOGBOOK:\nnote\n:END:\nmore", [P(S("more"))]),
    # A drawer without its closing line is text, as in Org.
    (":notes:\nkept\n* H", [P(S(":notes:"), SB, S("kept")), H(1, "h", S("H"))]),
    (":notes:", [P(S(":notes:"))]),
    (":notes:\n:end:", [DIV("notes")]),
    (":a:\n:b:\nx\n:end:\ny\n:end:", [DIV("a", P(S(":b:"), SB, S("x"))), P(S("y"), SB, S(":end:"))]),
    ("::", [P(S("::"))]),
    (":", [CB("\n")]),
    (": a\n:  b\n:\nc", [CB("a\n b\n\n"), P(S("c"))]),
    (":end:", [P(S(":end:"))]),
    (":END:\ntext", [P(S(":END:"), SB, S("text"))]),
    ("-----", [HR]),
    ("  --------  ", [HR]),
    ("----", [P(S("\u2014-"))]),
    ("# comment\n#\ntext\n# more", [P(S("text"))]),
    ("#not a comment", [P(S("#not"), SP, S("a"), SP, S("comment"))]),
    ("a\n  b\n* H", [P(S("a"), SB, S("b")), H(1, "h", S("H"))]),
    ("a\n: code\nb", [P(S("a")), CB("code\n"), P(S("b"))]),
    ("a\n-----\nb", [P(S("a")), HR, P(S("b"))]),
    ("a\n:box:\nb\n:end:", [P(S("a")), DIV("box", P(S("b")))]),
]


@pytest.mark.parametrize("text,expected", HEADLINES)
def test_headlines_and_lines(text, expected):
    assert blocks(text) == expected


INLINES = [
    ("*bold*", "org", [wrap("Strong", S("bold"))]),
    ("a*b*", "org", [S("a*b*")]),
    ("* x*", "org", None),  # a headline
    ("x *a *", "org", [S("x"), SP, S("*a"), SP, S("*")]),
    ("x * x*", "org", [S("x"), SP, S("*"), SP, S("x*")]),
    ("*a\nb\nc*", "org", [S("*a"), SB, S("b"), SB, S("c*")]),
    ("*a\nb*", "org", [wrap("Strong", S("a"), SB, S("b"))]),
    ("*x*y", "org", [S("*x*y")]),
    ("*x*.", "org", [wrap("Strong", S("x")), S(".")]),
    ("(/e/) -_u_- +s+", "org",
     [S("("), wrap("Emph", S("e")), S(")"), SP, S("-"), wrap("Underline", S("u")), S("-"), SP,
      wrap("Strikeout", S("s"))]),
    ("=a\nb=", "org", [code("a b", True)]),
    ("~x~", "org", [code("x")]),
    ("=*no*=", "org", [code("*no*", True)]),
    ("snake_case_name", "org", [S("snake"), wrap("Subscript", S("case")), wrap("Subscript", S("name"))]),
    ("x^{a b}", "org", [S("x"), wrap("Superscript", S("a"), SP, S("b"))]),
    ("x^{}", "org", [S("x"), wrap("Superscript")]),
    ("x^{a{b}c}d", "org", [S("x"), wrap("Superscript", S("a{b}c")), S("d")]),
    ("x^{a\nb}", "org", [S("x^{a"), SB, S("b}")]),
    # A brace whose match lies past the emphasis it stands in is unmatched.
    ("/x^{a/ b}", "org", [wrap("Emph", S("x^{a")), SP, S("b}")]),
    ("x^{a /b^{c}/}", "org",
     [S("x"), wrap("Superscript", S("a"), SP, wrap("Emph", S("b"), wrap("Superscript", S("c"))))]),
    ("x^-1", "org", [S("x"), wrap("Superscript", S("-1"))]),
    ("x^1.5,", "org", [S("x"), wrap("Superscript", S("1.5")), S(",")]),
    ("x^,", "org", [S("x^,")]),
    ("^2", "org", [S("^2")]),
    ("x__1", "org", [S("x__1")]),
    ("$a$", "org", [math("a")]),
    ("$ a$", "org", [S("$"), SP, S("a$")]),
    ("2$a$", "org", [S("2$a$")]),
    ("$a$b", "org", [S("$a$b")]),
    ("$a $b$", "org", [math("a $b")]),
    ("a$$x$$b", "org", [S("a"), math("x", True), S("b")]),
    ("$$a\nb$$", "org", [math("a\nb", True)]),
    ("$$x", "org", [S("$$x")]),
    ("\\(a\nb\\) \\[c\\]", "org", [math("a\nb"), SP, math("c", True)]),
    ("\\(\\)x", "org", [math(""), S("x")]),
    ("\\alpha{}b", "org", [S("\u03b1b")]),
    ("\\alpha b", "org", [S("\u03b1"), SP, S("b")]),
    ("\\foo{}x", "org", [raw("latex", "\\foo"), S("x")]),
    ("\\sup2", "org", [S("\u22832")]),
    ("a\\\\  \nb", "org", [S("a"), LB, S("b")]),
    ("a\\\\b", "org", [S("a"), LB, S("b")]),
    ("a\\", "org", [S("a\\")]),
    ("\\1", "org", [S("\\1")]),
    ("a--b---c----d...e", "org", [S("a\u2013b\u2014c\u2014-d\u2026e")]),
    ("a-b..c", "org", [S("a-b..c")]),
    ("it's 'a' \"b\".", "org", [S("it's"), SP, S("'a'"), SP, S("\"b\".")]),
    ("it's 'a' \"b\".", "org+smart",
     [S("it\u2019s"), SP, quoted("SingleQuote", S("a")), SP, quoted("DoubleQuote", S("b")), S(".")]),
    ("'' x", "org+smart", [quoted("SingleQuote"), SP, S("x")]),
    ("\"a\nb\"", "org+smart", [S("\"a"), SB, S("b\"")]),
    ("[[a/b][a *b*]]", "org", [link("a/b", S("a"), SP, wrap("Strong", S("b")))]),
    ("[[file:notes.txt]]", "org", [link("notes.txt", S("file:notes.txt"))]),
    ("[[file:x][]]", "org", [link("x")]),
    ("[[./a.PNG]]", "org", [image("./a.PNG")]),
    ("[[file:a.svg]]", "org", [image("a.svg")]),
    ("[[a][b]c]]", "org", [link("a", S("b]c"))]),
    ("[[]]", "org", [link("", S(""))]),
    ("[[file:]]", "org", [link("", S("file:"))]),
    ("[[a\nb]]", "org", [link("a\nb", S("a\nb"))]),
    ("see http://a/b.", "org", [S("see"), SP, link("http://a/b", S("http://a/b")), S(".")]),
    ("xhttp://a", "org", [S("xhttp://a")]),
    ("(http://a)", "org", [S("("), link("http://a", S("http://a")), S(")")]),
    ("http://", "org", [link("http://", S("http://"))]),
    ("https://a/?q=1;'", "org", [link("https://a/?q=1", S("https://a/?q=1")), S(";'")]),
    ("ftp://x/y", "org", [link("ftp://x/y", S("ftp://x/y"))]),
    ("HTTP://x", "org", [S("HTTP://x")]),
    ("<12:30>", "org", [link("12:30", S("12:30"))]),
    ("<a b:c>", "org", [S("<a"), SP, S("b:c>")]),
    ("<abc>", "org", [S("<abc>")]),
    ("<:a> <a:>", "org", [S("<:a>"), SP, S("<a:>")]),
    ("<a_b:c> <x//y:///z>", "org",
     [S("<a"), wrap("Subscript", S("b")), S(":c>"), SP, link("x//y:///z", S("x//y:///z"))]),
    ("<2024-01-02 Tue>", "org", [S("<2024-01-02"), SP, S("Tue>")]),
    ("<<here>>  next", "org", [span("here"), S("next")]),
    ("<<>> <<a>b>>", "org", [S("<<>>"), SP, S("<<a>b>>")]),
    ("[fn::see [x]]", "org", [note(P(S("see"), SP, S("[x]")))]),
    ("[fn:: *a* ]", "org", [note(P(wrap("Strong", S("a"))))]),
    ("[fn:x:y]", "org", [note(P(S("y")))]),
    ("[fn:1", "org", [S("[fn:1")]),
    ("@@html:b@@", "org", [raw("html", "b")]),
    ("@@latex:@@@", "org", [raw("latex", ""), S("@")]),
    ("@@:x@@", "org", [S("@@:x@@")]),
    ("[cite:@key]", "org-citations", [S("[cite:@key]")]),
    ("*a *a =b=", "org", [S("*a"), SP, S("*a"), SP, code("b", True)]),
    ("a\u00a0b", "org", [S("a\u00a0b")]),
    # A word joiner just inside a marker, beside a blank or another joiner,
    # escapes the blank and goes; so does one after a verbatim's marker
    # character before a character after which it would close. Elsewhere
    # a joiner is text.
    ("=\u2060 x \u2060=", "org", [code(" x ", True)]),
    ("~\u2060 \u2060~", "org", [code(" ")]),
    ("=\u2060\u2060x\u2060\u2060=", "org", [code("\u2060x\u2060", True)]),
    ("=x=\u2060 y=", "org", [code("x= y", True)]),
    ("~x~\u2060\\y~", "org", [code("x~\\y")]),
    ("/\u2060 e \u2060/", "org", [wrap("Emph", SP, S("e"), SP)]),
    ("*\u2060\u2060b*", "org", [wrap("Strong", S("\u2060b"))]),
    ("=\u2060x\u2060=", "org", [code("\u2060x\u2060", True)]),
    ("=\u2060=", "org", [code("\u2060", True)]),
    ("=x=\u2060y= =a\u2060, b=", "org", [code("x=\u2060y", True), SP, code("a\u2060, b", True)]),
    ("~x=\u2060 y~", "org", [code("x=\u2060 y")]),
    ("/\u2060e\u2060/ a\u2060 b", "org", [wrap("Emph", S("\u2060e\u2060")), SP, S("a\u2060"), SP, S("b")]),
]


@pytest.mark.parametrize("text,fmt,expected", INLINES)
def test_inlines(text, fmt, expected):
    if expected is None:
        assert blocks(text, fmt)[0]["t"] == "Header"
    else:
        assert inlines(text, fmt) == expected


def test_spent_budget_keeps_verbatim_text():
    # The failed searches of the first openers spend the whole budget.
    out = inlines("*a " * 1000 + "=b=")
    assert out[-1] == S("=b=")
    assert all(x["t"] in ("Str", "Space") for x in out)


def test_note_copies_are_bounded():
    definition = "[fn:1] " + "word " * 2000 + "\n\n\n"
    # Below the bound every reference copies its definition.
    out = inlines(definition + "r" + "[fn:1]" * 10)[1:]
    assert len(out) == 10 and all(x["c"] for x in out)
    # Past it the read fails, naming the bound, rather than leave notes empty.
    with pytest.raises(RuntimeError, match="Org footnote copies past 64 bytes per input byte"):
        convert("org", "json", definition + "r" + "[fn:1]" * 3000)


def test_padding_past_the_bound_fails():
    page = "|" + " h |" * 2000 + "\n" + "| x |\n" * 2000
    with pytest.raises(RuntimeError, match="Org table rows padded past 1,048,576 cells"):
        convert("org", "json", page)


# The entity table, written out again: name and code point.
ALL_ENTITIES = """
alpha:03B1 beta:03B2 gamma:03B3 delta:03B4 epsilon:03F5 zeta:03B6 eta:03B7 theta:03B8
iota:03B9 kappa:03BA lambda:03BB mu:03BC nu:03BD xi:03BE omicron:03BF pi:03C0 rho:03C1
sigma:03C3 sigmaf:03C2 tau:03C4 upsilon:03C5 phi:03C6 chi:03C7 psi:03C8 omega:03C9
varpi:03D6 varphi:03D5 vartheta:03D1 Alpha:0391 Beta:0392 Gamma:0393 Delta:0394
Epsilon:0395 Zeta:0396 Eta:0397 Theta:0398 Iota:0399 Kappa:039A Lambda:039B Mu:039C Nu:039D
Xi:039E Omicron:039F Pi:03A0 Rho:03A1 Sigma:03A3 Tau:03A4 Upsilon:03A5 Phi:03A6 Chi:03A7
Psi:03A8 Omega:03A9 aacute:00E1 eacute:00E9 iacute:00ED oacute:00F3 uacute:00FA auml:00E4
euml:00EB iuml:00EF ouml:00F6 uuml:00FC ntilde:00F1 ccedil:00E7 szlig:00DF cdot:010B
larr:2190 rarr:2192 uarr:2191 darr:2193 harr:2194 lArr:21D0 rArr:21D2 uArr:21D1 dArr:21D3
hArr:21D4 Leftarrow:21D0 Rightarrow:21D2 Leftrightarrow:21D4 pm:00B1 plusmn:00B1 mp:2213
times:00D7 div:00F7 minus:2212 sum:2211 prod:220F radic:221A infin:221E nabla:2207
partial:2202 forall:2200 exist:2203 empty:2205 isin:2208 notin:2209 ni:220B prop:221D
ang:2220 or:2228 cap:2229 cup:222A int:222B sim:223C cong:2245 asymp:2248 ne:2260
equiv:2261 le:2264 ge:2265 sub:2282 sup:2283 sube:2286 supe:2287 oplus:2295 otimes:2297
perp:22A5 sdot:22C5 lowast:2217 prime:2032 Prime:2033 deg:00B0 ndash:2013 mdash:2014
lsquo:2018 rsquo:2019 ldquo:201C rdquo:201D laquo:00AB raquo:00BB dots:2026 hellip:2026
bull:2022 middot:00B7 dagger:2020 Dagger:2021 permil:2030 sect:00A7 para:00B6 nbsp:00A0
shy:00AD copy:00A9 reg:00AE trade:2122 euro:20AC cent:00A2 pound:00A3 yen:00A5 amp:0026
lt:003C gt:003E dollar:0024 vert:007C ast:002A slash:002F under:005F plus:002B equal:003D
tilde:007E
""".split()


def test_every_entity_gives_its_code_point():
    assert len(ALL_ENTITIES) == 159
    names = [e.split(":")[0] for e in ALL_ENTITIES]
    glyphs = "".join(chr(int(e.split(":")[1], 16)) for e in ALL_ENTITIES)
    assert inlines("".join("\\" + n + "{}" for n in names)) == [S(glyphs)]
    # Case matters: no other spelling of a name is an entity.
    for n in names:
        for other in {n.upper(), n.lower(), n.capitalize()} - set(names):
            assert inlines("\\" + other) == [raw("latex", "\\" + other)]


ENTITIES = [
    ("alpha", "\u03b1"), ("Alpha", "\u0391"), ("epsilon", "\u03f5"), ("cdot", "\u010b"),
    ("sdot", "\u22c5"), ("middot", "\u00b7"), ("minus", "\u2212"), ("nbsp", "\u00a0"),
    ("shy", "\u00ad"), ("lt", "<"), ("gt", ">"), ("amp", "&"), ("Leftrightarrow", "\u21d4"),
]


@pytest.mark.parametrize("name,glyph", ENTITIES)
def test_entities(name, glyph):
    assert inlines("a\\" + name + "{}b") == [S("a" + glyph + "b")]


@pytest.mark.parametrize("name", ["ALPHA", "alp", "x", "Alphas"])
def test_unknown_entity_names_are_raw_latex(name):
    assert inlines("\\" + name) == [raw("latex", "\\" + name)]


def test_invalid_utf8_fails_with_the_pipeline_error():
    with pytest.raises(RuntimeError, match="not valid UTF-8"):
        convert("org", "json", b"* a\xff")


@pytest.mark.parametrize("opener,closer", [("/*", "*/"), ("[fn::", "]"), ("x^{", "}")])
def test_deep_inline_nesting_does_not_crash(opener, closer):
    text = opener * 100000 + "a" + closer * 100000
    assert blocks(text)[0]["t"] == "Para"


def test_many_unclosed_drawers_are_text():
    out = blocks(":d:\n" * 100000 + "x")
    assert len(out) == 1 and out[0]["t"] == "Para"


# Org mode itself, in batch, against the reader on the same files.
EMACS_FILES = [
    """* TODO First headline :work:urgent:
:PROPERTIES:
:CUSTOM_ID: first
:END:
Text with a [[https://example.com/a][link]] and [[file:notes.org]].
** DONE Second
*** Third level :a_b:@home:
**** Fourth
***** Fifth
****** Sixth
******** Eighth
* todo lower case
* TODOs are not keywords
* Tags need a blank:x:
* Title :a-b:
* Detached

:PROPERTIES:
:CUSTOM_ID: lost
:END:
Plain http://example.org/x. and <https://example.net> and [[./a/b.png]].
""",
    """Before the first headline[fn:1].
*not a headline*
* A
:properties:
:custom_id: lower-case
:end:
** B   :one:two:
:PROPERTIES:
:Custom_ID:  spaced
:END:
*\tTab is no headline
* DONE Finished
[fn:1] A note with [[http://example.com/n]].
""",
]

EMACS_ELISP = r"""
(org-element-map tree 'headline
  (lambda (h) (princ (format "H %d %S %S %S %S\n" (org-element-property :level h)
                             (org-element-property :raw-value h)
                             (org-element-property :todo-keyword h)
                             (org-element-property :tags h)
                             (org-element-property :CUSTOM_ID h)))))
(org-element-map tree 'link
  (lambda (l) (princ (format "L %S\n" (org-element-property :raw-link l)))))
"""


def _elisp(value):
    if value is None:
        return "nil"
    if isinstance(value, list):
        return "(" + " ".join(_elisp(v) for v in value) + ")" if value else "nil"
    return json.dumps(value, ensure_ascii=False)


def _reader_lines(text):
    out = []

    def walk_inlines(xs):
        for x in xs:
            if x["t"] in ("Link", "Image"):
                out.append("L " + _elisp(x["c"][2][0]))
            c = x.get("c")
            if x["t"] in ("Emph", "Strong", "Underline", "Strikeout", "Superscript", "Subscript",
                          "SmallCaps"):
                walk_inlines(c)
            elif x["t"] in ("Link", "Span", "Quoted"):
                walk_inlines(c[1])
            elif x["t"] == "Note":
                walk_blocks(c)

    def walk_blocks(bs):
        for b in bs:
            if b["t"] == "Header":
                level, (ident, _, _), content = b["c"]
                todo, tags, title = None, [], []
                for x in content:
                    classes = x["c"][0][1] if x["t"] == "Span" else []
                    if "todo" in classes or "done" in classes:
                        todo = classes[1]
                    elif "tag" in classes:
                        tags.append(x["c"][0][2][0][1])
                    else:
                        title.append(x)
                words = []
                for x in title:
                    words.append(" " if x["t"] == "Space" else x["c"] if x["t"] == "Str" else "")
                out.append(f"H {level} {_elisp(''.join(words).strip())} {_elisp(todo)} "
                           f"{_elisp(tags)} {_elisp(ident or None)}")
                walk_inlines(content)
            elif b["t"] in ("Para", "Plain"):
                walk_inlines(b["c"])
            elif b["t"] == "Div":
                walk_blocks(b["c"][1])

    walk_blocks(blocks(text, "org-auto_identifiers"))
    return out


# Deliberate differences: the reader caps headline levels at 6, gives a file
# link's path without its "file:" prefix, and reads a headline of a lone
# "TODO" or "DONE" as that keyword with an empty title (Org mode takes it as
# the title), so the files hold no such headline.
def _as_reader_reads(line):
    if line.startswith("H "):
        level, rest = line[2:].split(" ", 1)
        return f"H {min(int(level), 6)} {rest}"
    if line.startswith('L "file:'):
        return 'L "' + line[len('L "file:'):]
    return line


@needs_emacs
@pytest.mark.parametrize("index", range(len(EMACS_FILES)))
def test_org_mode_agrees_on_headlines_and_links(tmp_path, index):
    text = EMACS_FILES[index]
    emacs = [_as_reader_reads(l) for l in org_mode_output(tmp_path, text, EMACS_ELISP).splitlines()]
    reader = _reader_lines(text)
    assert sorted(reader) == sorted(emacs)


ROUND_TRIP = [
    [H(1, "intro", S("Intro")), H(2, "second", *TODO("TODO"), S("Second")),
     H(3, "done", *TODO("DONE"), *W("Done it"))],
    [P(*W("Some"), SP, wrap("Emph", S("emph")), SP, wrap("Strong", S("strong")), SP,
       wrap("Underline", S("u")), SP, wrap("Strikeout", S("s")), SP, code("v", True), SP,
       S("x"), wrap("Superscript", S("2")), SP, S("y"), wrap("Subscript", S("i")), SP,
       math("a+b"), SP, math("c", True), SP, link("https://example.com/a", *W("a link")), SP,
       image("pic.png"), SP, S("note"), note(P(*W("The note."))), LB, S("after"))],
    [P(S("\u2014dash\u2013\u2026"), SP, raw("latex", "\\foo"), SP, link("notes.org", S("here")))],
    [HR, DIV("notes", P(S("inside"))), P(S("end"))],
    [P(S("two"), note(P(S("a")), P(S("b"))), SP, S("notes"), note(P(S("c"))))],
]


@pytest.mark.parametrize("doc_blocks", ROUND_TRIP)
def test_org_writer_output_reads_back(doc_blocks):
    doc = {"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": doc_blocks}
    org = convert("json", "org", json.dumps(doc), wrap="none")
    assert blocks(org) == doc_blocks, org
