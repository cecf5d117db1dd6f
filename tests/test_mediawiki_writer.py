"""The MediaWiki writer: documents given as JSON, written byte for byte."""
import json

import pytest

from _ffi_wrapper import convert

VERSION = [1, 23, 1, 2]


def doc(*blocks):
    return json.dumps({"rizozi-api-version": VERSION, "meta": {}, "blocks": list(blocks)})


def wiki(*blocks, **options):
    return convert("json", "mediawiki", doc(*blocks), **options)


def t(tag, c=None):
    return {"t": tag} if c is None else {"t": tag, "c": c}


def S(text):
    return t("Str", text)


SP = t("Space")
SB = t("SoftBreak")


def words(text):
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append(SP)
        out.append(S(w))
    return out


def para(text):
    return t("Para", words(text))


def plain(text):
    return t("Plain", words(text))


def attr(ident="", classes=(), kvs=()):
    return [ident, list(classes), [list(kv) for kv in kvs]]


def header(level, text, ident=""):
    return t("Header", [level, attr(ident), words(text)])


def code(text, classes=(), kvs=()):
    return t("CodeBlock", [attr("", classes, kvs), text])


def link(content, url, title=""):
    return t("Link", [attr(), content, [url, title]])


def image(url, content=(), title="", classes=(), kvs=()):
    return t("Image", [attr("", classes, kvs), list(content), [url, title]])


def bullets(*items):
    return t("BulletList", [list(i) for i in items])


def ordered(start, style, *items):
    return t("OrderedList", [[start, t(style), t("DefaultDelim")], [list(i) for i in items]])


def deflist(*items):
    return t("DefinitionList", [[words(term), [list(d) for d in defs]] for term, defs in items])


def cell(blocks, align="AlignDefault", rows=1, cols=1, a=None):
    return [a or attr(), t(align), rows, cols, list(blocks)]


def row(*cells):
    return [attr(), list(cells)]


def table(head, bodies, aligns=None, caption=(), row_heads=0, tattr=None):
    n = max(len(r[1]) for r in head + [r for b in bodies for r in b])
    aligns = aligns or ["AlignDefault"] * n
    return t("Table", [tattr or attr(), [None, list(caption)],
                       [[t(a), t("ColWidthDefault")] for a in aligns],
                       [attr(), head],
                       [[attr(), row_heads, [], b] for b in bodies],
                       [attr(), []]])


BLOCKS = [
    ("empty document", [], {}, ""),
    ("two paragraphs", [para("a"), para("b")], {}, "a\n\nb"),
    # The wiki knows no Plain: text on the next line would join it.
    ("plain then para", [plain("a"), para("b")], {}, "a\n\nb"),
    ("plain then line block", [plain("a"), t("LineBlock", [[S("b")]]), plain("c")], {}, "a\n\nb\n\nc"),
    ("plain then list", [plain("a"), bullets([plain("b")])], {}, "a\n* b"),
    ("code then rule", [code("x"), t("HorizontalRule")], {}, "<pre>x</pre>\n\n-----"),
    ("guard on para", [para("*x")], {}, "<nowiki></nowiki>*x"),
    # A Plain starts a line too: unguarded it would read back as a list.
    ("guard on plain", [plain("*x")], {}, "<nowiki></nowiki>*x"),
    ("guard on each marker", [para("#a"), para(":b"), para(";c")], {},
     "<nowiki></nowiki>#a\n\n<nowiki></nowiki>:b\n\n<nowiki></nowiki>;c"),
    ("heading level 0", [header(0, "T")], {}, "= T ="),
    ("heading level 9", [header(9, "T")], {}, "====== T ======"),
    ("empty heading", [t("Header", [2, attr(), []])], {}, "== =="),
    ("identifier equals title", [header(1, "Intro", "Intro")], {}, "= Intro ="),
    ("underscore for space", [header(1, "Two words", "Two_words")], {}, "= Two words ="),
    ("anchor when different", [header(1, "Two words", "two-words")], {},
     '<span id="two-words"></span>\n= Two words ='),
    ("anchor escaped", [header(1, "T", 'a"b')], {}, '<span id="a&quot;b"></span>\n= T ='),
    ("line block", [t("LineBlock", [words("a b"), [S("c")]])], {}, "a b<br />\nc"),
    ("known language numbered", [code("x<y", ["lua", "numberLines"], [["startFrom", "5"]])], {},
     '<syntaxhighlight lang="lua" line start="5">x<y</syntaxhighlight>'),
    ("numbered without start", [code("x", ["python", "number-lines"])], {},
     '<syntaxhighlight lang="python" line>x</syntaxhighlight>'),
    ("unknown class", [code("a<b&c", ["foo", "lua"])], {}, '<pre class="foo lua">a&lt;b&amp;c</pre>'),
    ("trailing newlines end at the document's end", [t("RawBlock", ["html", "<b>\n\n"])], {}, "<b>"),
    ("raw html then para", [t("RawBlock", ["html", "<b>\n\n"]), para("p")], {}, "<b>\n\np"),
    ("raw mediawiki", [t("RawBlock", ["mediawiki", "{{T}}"])], {}, "{{T}}"),
    ("raw latex dropped", [para("a"), t("RawBlock", ["latex", "\\x"]), para("b")], {}, "a\n\nb"),
    ("raw format compared exactly", [t("RawBlock", ["HTML", "<b>"])], {}, ""),
    ("block quote", [t("BlockQuote", [para("a"), para("b")])], {}, "<blockquote>a\n\nb\n</blockquote>"),
    ("quote then para", [t("BlockQuote", [plain("a")]), para("b")], {}, "<blockquote>a\n</blockquote>\nb"),
    ("empty div", [t("Div", [attr("d"), []])], {}, '<div id="d">\n</div>'),
    ("div ending in para", [t("Div", [attr("", ["c"]), [para("a")]])], {}, '<div class="c">\na\n\n</div>'),
    ("div ending in plain", [t("Div", [attr(), [plain("a")]])], {}, "<div>\na\n</div>"),
    ("div data attribute", [t("Div", [attr("", [], [["x", "1"], ["title", "t"]]), [plain("a")]])], {},
     '<div data-x="1" title="t">\na\n</div>'),
    ("thumbnail figure", [t("Figure", [attr("f"), [None, [plain("cap")]],
                                       [t("Para", [image("pic.png", [S("Cap")], "fig:")])]])], {},
     '<div id="f" class="figure">\n[[File:pic.png|thumb|none|alt=Cap|Cap]]\n</div>'),
    ("other figure", [t("Figure", [attr(), [None, [plain("cap")]], [para("a")]])], {},
     '<div class="figure">\na\n\n</div>'),
]


@pytest.mark.parametrize("name,blocks,options,expected", BLOCKS, ids=[c[0] for c in BLOCKS])
def test_blocks(name, blocks, options, expected):
    assert wiki(*blocks, **options) == expected


HTML_SEPARATORS = [
    ([para("a"), para("b")], "<li><p>a</p>\n<p>b</p></li>"),
    # A heading begins a line of its own.
    ([header(2, "h"), para("b")], "<li>\n== h ==\n\n<p>b</p></li>"),
    ([t("HorizontalRule"), plain("b")], "<li>\n\n-----\n\nb</li>"),
    ([plain("a"), t("HorizontalRule")], "<li>a\n\n-----</li>"),
    ([t("Para", [])], "<li><p></p></li>"),
]


@pytest.mark.parametrize("item,expected", HTML_SEPARATORS)
def test_separators_in_html(item, expected):
    # The second item has three blocks, too many for a wiki list line.
    out = wiki(bullets(item, [plain("x"), plain("y"), plain("z")]))
    assert out == "<ul>\n" + expected + "\n<li>x\n\ny\n\nz</li></ul>"


INLINES = [
    ("escaping", [S("a&b<\"c\">")], {}, "a&amp;b&lt;&quot;c&quot;&gt;"),
    ("controls dropped, tab kept", [S("a\rb\fc\td")], {}, "a" + "b" + "c\td"),
    ("spaces collapse", [S("Hello"), SP, SP, S("world")], {}, "Hello world"),
    ("edge spaces dropped at top", [SP, S("a"), SP], {}, "a"),
    ("edge spaces kept nested", [t("Emph", [SP, S("x"), SP])], {}, "'' x ''"),
    ("strong and others", [t("Strong", [S("s")]), t("Underline", [S("u")]), t("Strikeout", [S("k")]),
                           t("Superscript", [S("p")]), t("Subscript", [S("b")]), t("SmallCaps", [S("c")])], {},
     "'''s'''<u>u</u><s>k</s><sup>p</sup><sub>b</sub>c"),
    ("soft break preserved", [S("a"), SB, S("b")], {"wrap": "preserve"}, "a\nb"),
    ("soft break otherwise", [S("a"), SB, S("b")], {}, "a b"),
    ("soft break at start under preserve", [SB, S("b")], {"wrap": "preserve"}, "b"),
    ("raw of other format", [S("x"), SP, t("RawInline", ["latex", "\\y"]), SP, S("y")], {}, "x y"),
    ("raw html inline", [t("RawInline", ["html", "<i>"])], {}, "<i>"),
    # A bracket of the text is a reference, so it cannot join a link's.
    ("bracket before link", [S("["), link([S("a")], "A")], {}, "&#91;[[A|a]]"),
    ("bracket, space, link", [S("["), SP, link([S("a")], "A")], {}, "&#91; [[A|a]]"),
    ("bare url", [link([S("http://e.org/a")], "http://e.org/a")], {}, "http://e.org/a"),
    ("bracketed url", [link([S("site")], "http://e.org/a")], {}, "[http://e.org/a site]"),
    ("unclean url with own label", [link([S("http://e.org/ä")], "http://e.org/ä")], {},
     "[http://e.org/ä http&#58;//e.org/ä]"),
    ("unclean url, styled own label", [link([t("Emph", [S("http://e.org/ä")])], "http://e.org/ä")], {},
     "[http://e.org/ä ''http&#58;//e.org/ä'']"),
    ("unknown scheme is internal", [link([S("x")], "foo:bar")], {}, "[[foo:bar|x]]"),
    ("internal same label", [link([S("Main_Page")], "Main_Page")], {}, "[[Main_Page]]"),
    ("internal leading slash", [link([S("help")], "/Help")], {}, "[[Help|help]]"),
    ("link inside link", [link([S("a"), SP, link([S("b")], "B")], "A")], {}, "[[A|a <span>b</span>]]"),
    ("external image", [image("http://e.org/p.png", [S("alt")])], {},
     "<nowiki></nowiki>http://e.org/p.png<nowiki></nowiki>"),
    ("percent width, height", [image("pic.png", kvs=[["width", "50%"], ["height", "20"]])], {},
     "[[File:pic.png|x20px]]"),
    ("inch width", [image("pic.png", kvs=[["width", "1in"]])], {}, "[[File:pic.png|96px]]"),
    ("both sizes", [image("pic.png", kvs=[["width", "10px"], ["height", "2.5cm"]])], {},
     "[[File:pic.png|10x94px]]"),
    ("negative length", [image("pic.png", kvs=[["width", "-1in"]])], {}, "[[File:pic.png]]"),
    ("classes and caption", [image("pic.png", [S("c")], classes=["a", "b"])], {},
     "[[File:pic.png|class=a b|c]]"),
    ("title without caption", [image("pic.png", title="T")], {}, "[[File:pic.png|T]]"),
    ("figure image without caption", [image("pic.png", title="fig:")], {}, "[[File:pic.png|thumb|none|fig:]]"),
    ("quotes", [t("Quoted", [t("SingleQuote"), [S("x")]]), t("Quoted", [t("DoubleQuote"), [S("y")]])], {},
     "\u2018x\u2019\u201cy\u201d"),
    ("code", [t("Code", [attr("i"), "a<b"])], {}, "<code>a&lt;b</code>"),
    ("line break", [S("a"), t("LineBreak"), S("b")], {}, "a<br />\nb"),
    ("math", [t("Math", [t("InlineMath"), "x^2"]), t("Math", [t("DisplayMath"), "a<b"])], {},
     '<math display="inline">x^2</math><math display="block">a<b</math>'),
    ("span", [t("Span", [attr("s", [], [["k", "v"]]), [S("x")]])], {}, '<span id="s" data-k="v">x</span>'),
    ("cite keeps content", [t("Cite", [[], [S("c")]])], {}, "c"),
]


@pytest.mark.parametrize("name,inlines,options,expected", INLINES, ids=[c[0] for c in INLINES])
def test_inlines(name, inlines, options, expected):
    assert wiki(t("Para", inlines), **options) == expected


def test_notes_close_with_references():
    note = t("Note", [para("n")])
    assert wiki(t("Para", [note])) == "<ref>n</ref>\n\n<references />"
    assert wiki(t("Para", [S("a"), note]), para("b")) == "a<ref>n</ref>\n\nb\n\n<references />"


def test_colon_in_term_is_protected():
    assert wiki(deflist(("a:b", [[plain("d")]]))) == "; a<nowiki>:</nowiki>b\n: d"


TABLES = [
    ("head and body", table([row(cell([plain("a")]), cell([plain("b")]))],
                            [[row(cell([plain("c")]), cell([plain("d")]))]]),
     '{| class="wikitable"\n|-\n! a\n! b\n|-\n| c\n| d\n|}'),
    ("row head column", table([], [[row(cell([plain("a")]), cell([plain("b")]))]], row_heads=1),
     '{| class="wikitable"\n|-\n! a\n| b\n|}'),
    ("spans", table([], [[row(cell([plain("x")], cols=2)), row(cell([plain("y")], rows=2), cell([plain("z")]))]]),
     '{| class="wikitable"\n|-\n| colspan="2"| x\n|-\n| rowspan="2"| y\n| z\n|}'),
    ("alignment from column", table([], [[row(cell([plain("a")]), cell([plain("b")], "AlignCenter"))]],
                                    aligns=["AlignRight", "AlignRight"]),
     '{| class="wikitable"\n|-\n| style="text-align: right;"| a\n| style="text-align: center;"| b\n|}'),
    ("empty cells", table([], [[row(cell([]), cell([], a=attr("i")))]]),
     '{| class="wikitable"\n|-\n|\n| id="i"|\n|}'),
    ("empty header cell", table([row(cell([]))], []), '{| class="wikitable"\n|-\n!\n|}'),
    ("caption", table([], [[row(cell([plain("a")]))]], caption=[para("Cap")]),
     '{| class="wikitable"\n|+ Cap\n|-\n| a\n|}'),
    ("two paragraphs", table([], [[row(cell([para("a"), para("b")]))]]),
     '{| class="wikitable"\n|-\n| a\n\nb\n|}'),
    ("bad keys left out", table([], [[row(cell([plain("a")], a=attr("", ["c"], [['x"y', "1"], ["a b", "2"],
                                                                                 ["title", "left"], ["k", "<"]])))]]),
     '{| class="wikitable"\n|-\n| class="c" title="left" data-k="&lt;"| a\n|}'),
    ("table attributes", table([], [[row(cell([plain("a")]))]], tattr=attr("t", ["x"])),
     '{| id="t" class="wikitable x"\n|-\n| a\n|}'),
]


@pytest.mark.parametrize("name,block,expected", TABLES, ids=[c[0] for c in TABLES])
def test_tables(name, block, expected):
    assert wiki(block) == expected


LISTS = [
    ("bullets", bullets([plain("a")], [plain("b")]), "* a\n* b"),
    ("ordered", ordered(1, "Decimal", [plain("a")], [plain("b")]), "# a\n# b"),
    ("start 3", ordered(3, "DefaultStyle", [plain("a")]), '<ol start="3">\n<li>a</li></ol>'),
    ("negative start, alpha", ordered(-2, "LowerAlpha", [plain("a")]),
     '<ol start="-2" style="list-style-type: lower-alpha;">\n<li>a</li></ol>'),
    ("roman", ordered(1, "UpperRoman", [plain("a")]),
     '<ol style="list-style-type: upper-roman;">\n<li>a</li></ol>'),
    ("three blocks", bullets([plain("a"), plain("b"), plain("c")], [plain("d")]),
     "<ul>\n<li>a\n\nb\n\nc</li>\n<li>d</li></ul>"),
    ("two paragraphs", bullets([para("a"), para("b")]), "<ul>\n<li><p>a</p>\n<p>b</p></li></ul>"),
    ("item and nested", bullets([plain("a"), bullets([plain("b")])]), "* a\n** b"),
    # The nested list's line carries the item's marker: "* ** b" reads back
    # as text.
    ("only nested", bullets([bullets([plain("b")])]), "** b"),
    ("empty item", bullets([], [plain("b")]), "*\n* b"),
    ("empty text", bullets([t("Plain", [])]), "*"),
    ("guard after marker", bullets([para("#x")], [plain("#y")]), "* <nowiki></nowiki>#x\n* #y"),
    ("definition", deflist(("T", [[plain("d")], []])), "; T\n: d\n: "),
    ("empty term", t("DefinitionList", [[[], [[plain("d")]]]]), ";\n: d"),
    ("definition holding a list", deflist(("T", [[bullets([plain("x")])]])), "; T\n:* x"),
    ("definition, para and list", deflist(("T", [[para("a"), bullets([plain("x")])]])), "; T\n: a\n:* x"),
    ("code makes an HTML definition list", deflist(("T", [[code("c")]]), ("U", [[plain("u")]])),
     "<dl>\n<dt>T</dt>\n<dd><pre>c</pre></dd>\n<dt>U</dt>\n<dd>u</dd></dl>"),
    ("HTML lists inside HTML items", bullets([plain("a"), plain("b"), bullets([plain("c")])]),
     "<ul>\n<li>a\n\nb\n<ul>\n<li>c</li></ul></li></ul>"),
    ("mixed nesting", ordered(1, "DefaultStyle", [plain("a"), deflist(("t", [[plain("d")]]))]), "# a\n#; t\n#: d"),
]


@pytest.mark.parametrize("name,block,expected", LISTS, ids=[c[0] for c in LISTS])
def test_lists(name, block, expected):
    assert wiki(block) == expected


def test_soft_break_in_list_line_is_a_space():
    item = [t("Plain", [S("a"), SB, S("b")])]
    assert wiki(bullets(item), wrap="preserve") == "* a b"


LANGUAGES = """
    abc actionscript ada agda apache asn1 asp ats awk bash bibtex boo c changelog clojure cmake
    coffee coldfusion comments commonlisp cpp crystal cs css curry d dart debiancontrol default
    diff djangotemplate dockerfile dosbat dot doxygen doxygenlua dtd eiffel elixir elm email
    erlang fasm fortranfixed fortranfree fsharp gap gcc gdscript gleam glsl gnuassembler go gpr
    graphql groovy hamlet haskell haxe html idris ini isocpp j java javadoc javascript
    javascriptreact json jsp julia kotlin latex lex lilypond literatecurry literatehaskell lua
    m4 makefile mandoc markdown mathematica matlab maxima mediawiki metafont mips modelines
    modula2 modula3 monobasic mustache nasm nim nix noweb objectivec objectivecpp ocaml octave
    odin opencl orgmode pascal perl php pike postscript povray powershell prolog protobuf pure
    purebasic purescript python qml r racket raku relaxng relaxngcompact rest rhtml roff ruby
    sass scala scheme sci scss sed sgml sml spdxcomments sql sqlmysql sqlpostgresql stan stata
    swift systemverilog tcl tcsh terraform texinfo tlaplus toml typescript typst verilog vhdl
    xml xorg xslt xul yacc yaml zig zsh js ts py rb c++ c# objective-c shell console pl ps1
    docker make
""".split()


def test_every_language_name_selects_syntaxhighlight():
    assert len(LANGUAGES) == 174
    for name in LANGUAGES:
        assert wiki(code("x", [name])) == f'<syntaxhighlight lang="{name}">x</syntaxhighlight>'
        other = name.upper() if name != name.upper() else name.lower()
        if other not in LANGUAGES:
            assert wiki(code("x", [other])) == f'<pre class="{other}">x</pre>'


def deep(open_, leaf, close, n):
    return ('{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":['
            + open_ * n + leaf + close * n + "]}")


DEPTH = 1_000_000
X = '{"t":"Plain","c":[{"t":"Str","c":"x"}]}'
PX = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'
PLAINS = '{"t":"Plain","c":[{"t":"Str","c":"a"}]},{"t":"Plain","c":[{"t":"Str","c":"b"}]},'


EMPH = '{"t":"Emph","c":['


@pytest.mark.parametrize("open_,leaf,close,size", [
    ('{"t":"BlockQuote","c":[', PX, "]}", 26 * DEPTH + 1),
    ('{"t":"Div","c":[["",[],[]],[', PX, "]]}", 14 * DEPTH + 1),
    # Italics do not nest: inside the first every Emph is its content.
    ('{"t":"Para","c":[' + EMPH, EMPH * (DEPTH - 1) + '{"t":"Str","c":"x"}' + "]}" * (DEPTH - 1), "]}]}",
     len("''x''")),
    ('{"t":"Para","c":[{"t":"Note","c":[', PX, "]}]}", 11 * DEPTH + 1 + len("\n\n<references />")),
    # Three blocks per item: every level is an HTML list.
    ('{"t":"BulletList","c":[[' + PLAINS, X, "]]}", 24 * DEPTH + 2),
], ids=["quotes", "divisions", "emphasis", "notes", "html lists"])
def test_deep_documents_write_in_full(open_, leaf, close, size):
    depth = 1 if open_.endswith(EMPH) else DEPTH
    assert len(convert("json", "mediawiki", deep(open_, leaf, close, depth))) == size


def test_deep_compact_list_ends_in_the_budget_error():
    # Each line repeats the markers of every level above it.
    inner = '{"t":"BulletList","c":[[' + X + "]]}"
    nested = deep('{"t":"BulletList","c":[[' + X + ",", inner, "]]}", 100_000)
    with pytest.raises(RuntimeError, match="far larger than the document"):
        convert("json", "mediawiki", nested)
    out = convert("json", "mediawiki", deep('{"t":"BulletList","c":[[' + X + ",", inner, "]]}", 100))
    assert out.split("\n")[-1] == "*" * 101 + " x"


# An independent reading of the output: the wiki parser finds the structure
# each fixture was built with.
mwparserfromhell = pytest.importorskip("mwparserfromhell")


def test_parser_reads_headings_links_and_refs():
    note = t("Note", [para("n")])
    text = wiki(header(1, "Top"), header(3, "Sub", "s"),
                t("Para", [link([S("page")], "Main"), SP, link([S("site")], "http://e.org/"), note]),
                t("Para", [S("b"), t("Note", [para("m")])]))
    code = mwparserfromhell.parse(text)
    assert [(h.level, str(h.title).strip()) for h in code.filter_headings()] == [(1, "Top"), (3, "Sub")]
    assert [(str(w.title), str(w.text)) for w in code.filter_wikilinks()] == [("Main", "page")]
    assert [(str(e.url), str(e.title)) for e in code.filter_external_links()] == [("http://e.org/", "site")]
    tags = [str(tag.tag) for tag in code.filter_tags() if str(tag.tag) in ("ref", "references")]
    assert tags == ["ref", "ref", "references"]
    assert [str(tag.contents) for tag in code.filter_tags() if str(tag.tag) == "ref"] == ["n", "m"]


def test_parser_reads_tables():
    block = table([row(cell([plain("h1")]), cell([plain("h2")]))],
                  [[row(cell([plain("a")], cols=2)), row(cell([plain("b")], rows=2), cell([plain("c")]))]])
    code = mwparserfromhell.parse(wiki(block))
    [tab] = code.filter_tags(matches=lambda n: str(n.tag) == "table")
    rows = [n for n in tab.contents.nodes if getattr(n, "tag", None) == "tr"]
    cells = [[(str(c.tag), str(c.contents).strip(), {str(a.name): str(a.value) for a in c.attributes})
              for c in r.contents.nodes if getattr(c, "tag", None) in ("th", "td")] for r in rows]
    assert cells == [[("th", "h1", {}), ("th", "h2", {})], [("td", "a", {"colspan": "2"})],
                     [("td", "b", {"rowspan": "2"}), ("td", "c", {})]]


def test_parser_reads_code_and_lists():
    text = wiki(code("print(1)", ["python"]), bullets([plain("a"), bullets([plain("b")])]),
                ordered(1, "DefaultStyle", [plain("c")]))
    code_ = mwparserfromhell.parse(text)
    [hl] = code_.filter_tags(matches=lambda n: str(n.tag) == "syntaxhighlight")
    assert str(hl.get("lang").value) == "python" and str(hl.contents) == "print(1)"
    markers = [str(n.wiki_markup) for n in code_.filter_tags() if str(n.tag) == "li"]
    assert markers == ["*", "*", "*", "#"]
