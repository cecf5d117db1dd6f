"""The DocBook reader: tables of (DocBook text, compact JSON form)."""
import json

import pytest

from _ffi_wrapper import convert
from test_docx import short


def read(text, ext=""):
    return json.loads(convert("docbook" + ext, "json", text))


def blocks(text, ext=""):
    return ",".join(short(b) for b in read(text, ext)["blocks"])


def meta(text):
    return {k: short(v) for k, v in read(text)["meta"].items()}


def check(cases):
    for text, expected in cases:
        assert blocks(text) == expected, text


TOKENIZER = [
    ("", ""),
    ('<?xml version="1.0"?>  <!-- c -->\n', ""),
    ("<para>&lt;para&gt;</para>", "Para([<para>])"),
    ("<para>x</emphasis>y</para>", "Para([x]),Plain([y])"),
    ("<para><emphasis role=bold>x</emphasis></para>", "Para([Emph([x])])"),
    ("<para>a < b c>d</para>", "Para([a,_,d])"),
    ("<para>a<!--x-->b<!---->c</para>", "Para([abc])"),
    ("<para>a<!-- never closed</para>", "Para([a])"),
    ("<para><![CDATA[<b>&amp;]]></para>", "Para([<b>&amp;])"),
    ("<para>x<!x y", "Para([x])"),
    ('<para><ulink url="a/b">t</ulink></para>', "Para([Link([,[],[]],[t],[a/b,])])"),
    ("\ufeff<para>x</para>", "Para([x])"),
    ("<db:para>x</db:para>", "Para([x])"),
    ("<para>a\tb</para>", "Para([a,_,b])"),
    ("<programlisting>a\tb</programlisting>", "CodeBlock([,[],[]],a   b)"),
    ("<para>unclosed <emphasis>em", "Para([unclosed,_,Emph([em])])"),
]

ENTITIES = [
    ('<!DOCTYPE a [<!ENTITY e "<emphasis>x</emphasis>">]><para>&e;</para>', "Para([Emph([x])])"),
    ('<!DOCTYPE a [<!ENTITY amp "A"><!ENTITY nbsp "N">]><para>&nbsp;&amp;</para>', "Para([\u00a0&])"),
    ('<!DOCTYPE a [<!ENTITY a "one"><!ENTITY a "two">]><para>&a;</para>', "Para([one])"),
    ('<!DOCTYPE a [<!ENTITY % p "x"><!ENTITY s SYSTEM "f.xml">]><para>&s;</para>', "Para([&s;])"),
    ('<!DOCTYPE a [<!ENTITY a "&b;"><!ENTITY b "z">]><para>&a;</para>', "Para([z])"),
    ('<!DOCTYPE a [<!ENTITY e "v">]><para><![CDATA[&e;]]><!-- &e; -->&e;</para>', "Para([&e;v])"),
    ("<para>&#65;&#x41;&#X41;&#+65;</para>", "Para([AAAA])"),
    ("<para>&#0;&#xD800;&#x110000;</para>", "Para([\ufffd\ufffd\ufffd])"),
    ("<para>&#-65;&#;&#4294967296;</para>", "Para([&#-65;&#;&#4294967296;])"),
    ("<para>&amp;lt; &undeclared; & x;</para>", "Para([&lt;,_,&undeclared;,_,&,_,x;])"),
]

SECTIONS = [
    ("<article><section><title>A</title><para>p</para><section><title>B</title></section></section></article>",
     "Header(1,[,[],[]],[A]),Para([p]),Header(2,[,[],[]],[B])"),
    ("<book><chapter><title>C</title><sect1><title>S</title></sect1></chapter></book>",
     "Header(1,[,[],[]],[C]),Header(2,[,[],[]],[S])"),
    ("<book><part><title>P</title><chapter><title>C</title><sect1><title>S</title></sect1></chapter></part></book>",
     "Header(1,[,[],[]],[P]),Header(2,[,[],[]],[C]),Header(3,[,[],[]],[S])"),
    ('<section xml:id="i" role="r"><info><title>T</title></info></section>', "Header(1,[i,[],[[role,r]]],[T])"),
    ("<simplesect><title>T</title></simplesect>", "Header(1,[,[unnumbered],[]],[T])"),
    ("<bibliodiv><title>B</title></bibliodiv>", "Header(1,[,[],[]],[B])"),
    ("<sect01><title>X</title></sect01><sect6>y</sect6><sect0>z</sect0>", "Header(1,[,[],[]],[X]),Plain([y]),Plain([z])"),
]

BLOCKS = [
    ("<para>text<itemizedlist><listitem><para>i</para></listitem></itemizedlist>more</para>",
     "Para([text]),BulletList([[Para([i])]]),Para([more])"),
    ('<para role="r">x</para>', "Div([,[],[[wrapper,1],[role,r]]],[Para([x])])"),
    # A paragraph's identifier is kept as an anchor, so references to it resolve.
    ('<para xml:id="i">x</para>', "Para([Span([i,[],[]],[]),x])"),
    ('<para xml:id="i"><itemizedlist><listitem><para>x</para></listitem></itemizedlist></para>',
     "Div([i,[],[]],[BulletList([[Para([x])]])])"),
    ("<para>a<title>t</title>b</para>", "Para([a]),Para([b])"),
    ("<note><para>p</para></note>", "Div([,[note],[]],[Div([,[title],[]],[]),Para([p])])"),
    ('<note xml:id="n" role="r"><title>T</title><para>p</para></note>',
     "Div([n,[note],[[role,r]]],[Div([,[title],[]],[Plain([T])]),Para([p])])"),
    ("<sidebar><para>p</para></sidebar>", "Div([,[sidebar],[]],[Para([p])])"),
    ("<blockquote><attribution>A</attribution><para>q</para></blockquote>",
     "BlockQuote([Para([q]),Para([\u2014 A])])"),
    ("<blockquote><title>T</title><para>q</para></blockquote>",
     "Div([,[],[]],[Div([,[title],[]],[Plain([T])]),BlockQuote([Para([q])])])"),
    ('<programlisting language="c" linenumbering="numbered">\n\nx\r\n\n</programlisting>',
     "CodeBlock([,[c,numberLines],[]],x)"),
    ('<literallayout class="monospaced">a</literallayout>', "CodeBlock([,[],[]],a)"),
    ("<literallayout>a  b\nc</literallayout>", "LineBlock([a\u00a0\u00a0b],[c])"),
    ("<literallayout></literallayout>", "LineBlock([])"),
    ("<equation><mathphrase>x^2</mathphrase></equation>", "Para([Math(DisplayMath,x^2)])"),
    # MathML is read into TeX; the first of math and mathphrase wins.
    ('<equation><math xmlns="http://www.w3.org/1998/Math/MathML"><mfrac><mi>a</mi><mi>b</mi></mfrac>'
     "</math></equation>", "Para([Math(DisplayMath,\\frac{a}{b})])"),
    ("<equation><math><mi>x</mi></math><mathphrase>y</mathphrase></equation>",
     "Para([Math(DisplayMath,x)])"),
    # An equation without math is what it holds.
    ("<equation/>", ""),
    ("<equation><title>T</title><mediaobject><textobject><phrase>E=mc2</phrase></textobject>"
     "</mediaobject></equation>",
     "Div([,[equation],[]],[Div([,[title],[]],[Plain([T])]),Para([Image([,[],[]],[E=mc2],[,])])])"),
    ('<mediaobject><imageobject><imagedata fileref="a.png" width="3in" depth="2in"/></imageobject>'
     "<alt>alt text</alt><textobject>t</textobject></mediaobject>",
     # Beside an alt, a text object is a description shown under the image.
     "Figure([,[],[]],[None,[]],[Para([Image([,[],[[width,3in],[height,2in]]],[alt,_,text],[a.png,])]),Plain([t])])"),
    ('<figure xml:id="f" role="r"><caption>c</caption><title>T</title><mediaobject><imageobject>'
     '<imagedata fileref="a.png"/></imageobject></mediaobject></figure>',
     "Div([,[],[[wrapper,1],[role,r]]],[Figure([f,[],[]],[None,[Plain([T])]],"
     "[Plain([Image([,[],[]],[],[a.png,])])])])"),
    ("<bridgehead> B </bridgehead>", "Para([Strong([B])])"),
    ("<qandaset><qandaentry><question><para>Why</para></question><answer><para>So</para></answer>"
     "</qandaentry></qandaset>", "Para([Strong([Q:]), Why]),Para([Strong([A:]), So])"),
    ("<glosssee>other</glosssee>", "Para([See,_,other.])"),
    ('<orderedlist numeration="upperroman" startingnumber=" 3 "><listitem><para>a</para></listitem></orderedlist>',
     "OrderedList([3,UpperRoman,DefaultDelim],[[Para([a])]])"),
    ('<orderedlist numeration="Upperroman" startingnumber="x"><listitem><para>a</para></listitem></orderedlist>',
     "OrderedList([1,Decimal,DefaultDelim],[[Para([a])]])"),
    ('<itemizedlist spacing="compact"><title>L</title><listitem><para>a</para></listitem></itemizedlist>',
     "Div([,[],[]],[Div([,[title],[]],[Plain([L])]),BulletList([[Plain([a])]])])"),
    ("<procedure><step><para>s</para></step></procedure>",
     "OrderedList([1,DefaultStyle,DefaultDelim],[[Para([s])]])"),
    ("<variablelist><varlistentry><term>a</term><term>b</term><listitem><para>d</para></listitem>"
     "</varlistentry></variablelist>", "DefinitionList([[a; b],[[Para([d])]]])"),
    ("<glosslist><glossentry><glossterm>t</glossterm><glossdef><para>d</para></glossdef></glossentry></glosslist>",
     "DefinitionList([[t],[[Para([d])]]])"),
    ("<glossary><title>G</title><glossentry><glossterm>t</glossterm><glossdef><para>d</para></glossdef>"
     "</glossentry></glossary>", "Header(1,[,[],[]],[G]),Plain([t]),Para([d])"),
    ("<simplelist><member>a</member><member>b</member></simplelist>", "Plain([a]),Plain([b])"),
    ("<informalexample><para>x</para></informalexample>", "Div([,[informalexample],[]],[Para([x])])"),
]

INLINES = [
    ('<emphasis role="bold">b</emphasis><emphasis role="Bold">e</emphasis>'
     '<emphasis role="strikethrough">s</emphasis>', "Strong([b]),Emph([e]),Strikeout([s])"),
    ("<code>a <option>-x</option>\n  b</code>", "Code([,[],[]],a -x b)"),
    ("<varargs>x</varargs>", "Code([,[],[]],(...))"),
    ("<quote>a <quote>b</quote></quote>", "Quoted(DoubleQuote,[a,_,Quoted(SingleQuote,[b])])"),
    ('<quote role="r">q</quote>', "Span([,[],[[wrapper,1],[role,r]]],[Quoted(DoubleQuote,[q])])"),
    ('<link linkend="intro"/>', "Link([,[],[]],[#intro],[#intro,])"),
    ('<link xlink:href="http://x" linkend="i" role="r">t</link>', "Link([,[r],[[role,r]]],[t],[http://x,])"),
    ("<ulink/>", "Link([,[],[]],[],[,])"),
    ("<email>a@b</email>", "Link([,[],[]],[a@b],[mailto:a@b,])"),
    ('<xref linkend="missing"/>', "Link([,[],[]],[???],[#missing,])"),
    ("<optional>o</optional><replaceable>r</replaceable>", "[o]<r>"),
    ('<keycombo><keycap>Ctrl</keycap><keycap>C</keycap></keycombo>', "Span([,[keycombo],[]],[Ctrl+C])"),
    ("<menuchoice><guimenu>File</guimenu><shortcut>x</shortcut><guimenuitem>Open</guimenuitem></menuchoice>",
     "Span([,[menuchoice],[]],[File,_,>,_,Open])"),
    ('<indexterm significance="preferred"><primary>p</primary><secondary>s</secondary></indexterm>',
     "Span([,[indexterm],[[primary,p],[secondary,s],[significance,preferred]]],[])"),
    ("<phrase>p</phrase>", "p"),
    ('<phrase xml:id="i">p</phrase>', "Span([i,[],[]],[p])"),
    ("<citerefentry><refentrytitle>ls</refentrytitle><manvolnum>1</manvolnum></citerefentry>",
     "Code([,[citerefentry],[]],ls(1))"),
    ("<guibutton>OK</guibutton> <acronym>A</acronym>", "OK,_,A"),
    ("<inlineequation><mathphrase>x</mathphrase></inlineequation><inlineequation/>", "Math(InlineMath,x)"),
    ('<inlineequation><mml:math xmlns:mml="http://www.w3.org/1998/Math/MathML"><mml:msup><mml:mi>x</mml:mi>'
     "<mml:mn>2</mml:mn></mml:msup></mml:math></inlineequation>", "Math(InlineMath,x^{2})"),
    ("<footnote><para>n</para></footnote>", "Note([Para([n])])"),
    ("<subscript>1</subscript><superscript>2</superscript>", "Subscript([1]),Superscript([2])"),
]


def test_tokenizer_and_entities():
    check(TOKENIZER + ENTITIES)


def test_sections_and_blocks():
    check(SECTIONS + BLOCKS)


def test_inlines():
    for xml, expected in INLINES:
        assert blocks(f"<para>{xml}</para>") == f"Para([{expected}])", xml


def test_cross_references():
    doc = ('<article><section xml:id="s"><title>Sec <emphasis>em</emphasis> tail</title></section>'
           '<para xml:id="p">x</para><para xml:id="l" xreflabel="">y</para>'
           '<table xml:id="t"/><para xml:id="lab" xreflabel="The  label">z</para>'
           '<para><xref linkend="s"/><xref linkend="p"/><xref linkend="l"/><xref linkend="t"/>'
           '<xref linkend="lab"/><xref linkend="s" endterm="p"/></para></article>')
    last = read(doc)["blocks"][-1]
    assert [short(link["c"][1]) for link in last["c"]] == [
        "[Sec,_,tail]", "[para_title]", "[para_title]", "[???]", "[The,_,label]", "[x]"]


def test_metadata():
    assert meta("<article><title>A</title><info><title>B</title></info></article>") == {"title": "MetaInlines([B])"}
    assert meta("<book><article><title>1</title></article><article><title>2</title></article></book>") == {
        "title": "MetaInlines([2])"}
    assert meta("<article><info><author>Direct</author><abstract><para>p</para></abstract></info></article>") == {
        "author": "MetaInlines([])", "abstract": "MetaBlocks([Para([p])])"}
    assert meta("<article><info><authorgroup><author><firstname>A</firstname><surname>B</surname></author>"
                "<editor>E</editor></authorgroup><abstract>text</abstract>"
                "<releaseinfo>r</releaseinfo></info></article>") == {
        "author": "MetaList([MetaInlines([A,_,B])])", "abstract": "MetaInlines([text])",
        "releaseinfo": "MetaInlines([r])"}


def cells(table):
    """Rows of (text, row span, column span) for head and body."""
    _attr, _cap, specs, head, bodies, _foot = table["c"]

    def rows(rs):
        return [[(",".join(short(b) for b in c[4]), c[2], c[3]) for c in r[1]] for r in rs]

    return [(s[0]["t"], s[1].get("c")) for s in specs], rows(head[1]), rows(bodies[0][3])


def one_table(text):
    [t] = read(text)["blocks"]
    assert t["t"] == "Table"
    return cells(t)


def cals(specs, body, head=""):
    h = f"<thead>{head}</thead>" if head else ""
    return f"<informaltable><tgroup>{specs}{h}<tbody>{body}</tbody></tgroup></informaltable>"


def row(*entries):
    return "<row>" + "".join(f"<entry{a}>{t}</entry>" for t, a in entries) + "</row>"


E = ("x", "")


def test_tables():
    specs = '<colspec colwidth="1*"/><colspec colwidth="2*" align="center"/><colspec colwidth="1*"/>'
    cols, head, body = one_table(cals(specs, row(E, E, E, E)))
    assert cols == [("AlignDefault", 0.25), ("AlignCenter", 0.5), ("AlignDefault", 0.25)]
    assert body == [[("Plain([x])", 1, 1)] * 3]
    # One colspec without a width: no widths, columns from the rows.
    cols, _, _ = one_table(cals('<colspec colwidth="1*"/><colspec/>', row(E, E, E)))
    assert cols == [("AlignDefault", None)] * 3
    cols, _, _ = one_table(cals('<colspec colwidth="0"/><colspec colwidth="0"/>', row(E)))
    assert cols == [("AlignDefault", None)]
    # namest and nameend give the width of a span, not its place.
    named = '<colspec colname="c1"/><colspec colname="c2"/><colspec colname="c3"/>'
    _, _, body = one_table(cals(named, row(E, E, E) + row(("y", ' namest="c2" nameend="c3"'))))
    assert body[1] == [("Plain([y])", 1, 2), ("", 1, 1)]
    _, _, body = one_table(cals(named, row(("y", ' namest="c3" nameend="c1"'), E, E)))
    assert body == [[("Plain([y])", 1, 1), ("Plain([x])", 1, 1), ("Plain([x])", 1, 1)]]
    # morerows covers the rows below, within the section only.
    _, head, body = one_table(cals("", row(E, E), row(("h", ' morerows="1"'), E)))
    assert head == [[("Plain([h])", 1, 1), ("Plain([x])", 1, 1)]]
    _, _, body = one_table(cals("", row(("a", ' morerows="1"'), E) + row(E) + row(E, ("z", ' morerows="5"'))))
    assert body == [[("Plain([a])", 2, 1), ("Plain([x])", 1, 1)], [("Plain([x])", 1, 1)],
                    [("Plain([x])", 1, 1), ("Plain([z])", 1, 1)]]
    # HTML-like tables: columns from col elements, cells cut and padded.
    cols, _, body = one_table("<table><col/><col align='right'/><tr><td>a</td><td>b</td><td>c</td></tr></table>")
    assert cols == [("AlignDefault", None), ("AlignRight", None)] and len(body[0]) == 2
    _, _, body = one_table("<table><tr><td colspan='2'>a</td></tr><tr><td>a</td><td>b</td><th>c</th></tr></table>")
    assert body == [[("Plain([a])", 1, 1), ("", 1, 1), ("", 1, 1)], [("Plain([a])", 1, 1), ("Plain([b])", 1, 1),
                                                                      ("Plain([c])", 1, 1)]]
    _, _, body = one_table("<table><tr><td>direct</td></tr><tbody><tr><td><para>p</para></td></tr></tbody>"
                           "<tbody><tr><td>2</td></tr></tbody></table>")
    assert body == [[("Para([p])", 1, 1)]]
    # Captions: a title wins over a caption; attributes stay on the table.
    [t] = read('<table xml:id="i" role="r"><caption>c</caption><title>T</title><tr><td>a</td></tr></table>')["blocks"]
    assert t["c"][0] == ["i", [], [["role", "r"]]] and short(t["c"][1][1]) == "[Plain([T])]"


def test_padding_bound():
    # One row of 100,000 entries and 100,000 one-entry rows would ask for
    # ten billion cells: the read fails, naming the bound.
    wide = "<tr>" + "<td>x</td>" * 100000 + "</tr>"
    narrow = "<tr><td>x</td></tr>" * 100000
    with pytest.raises(RuntimeError, match="1,048,576 cells plus 16 per input byte"):
        convert("docbook", "json", f"<table>{wide}{narrow}</table>")
    with pytest.raises(RuntimeError, match="1,048,576 cells plus 16 per input byte"):
        convert("docbook", "json", cals("", "<row>" + "<entry>x</entry>" * 100000 + "</row>"
                                        + "<row><entry>x</entry></row>" * 100000))


def test_copy_bound():
    # Many cross references to one long title, and uri elements nested
    # inside each other, copy text held once in the input.
    title = "w " * 10_000
    xrefs = ('<section xml:id="s"><title>' + title + "</title></section><para>"
             + '<xref linkend="s"/>' * 10_000 + "</para>")
    with pytest.raises(RuntimeError, match="64 bytes per input byte plus 16 MiB"):
        read(xrefs)
    with pytest.raises(RuntimeError, match="64 bytes per input byte plus 16 MiB"):
        read("<para>" + "<uri>" * 500 + "x" * 200_000)
    # Ordinary use stays well inside it.
    few = read('<section xml:id="s"><title>' + title + "</title></section><para>"
               + '<xref linkend="s"/>' * 20 + "<uri><uri>http://x</uri></uri></para>")
    links = [i for i in few["blocks"][1]["c"] if i["t"] == "Link"]
    assert len(links) == 21 and all(link["c"][1] for link in links)


def test_east_asian_line_breaks():
    text = "<para>\u4e2d\u6587\n\u4e2d\u6587 <emphasis>\u5b57</emphasis>\nabc\n\u4e2d</para>"
    assert blocks(text, "+east_asian_line_breaks") == (
        "Para([\u4e2d\u6587,\u4e2d\u6587,_,Emph([\u5b57]),SoftBreak,abc,SoftBreak,\u4e2d])")
    assert blocks("<para>\u4e2d\n<emphasis>\u5b57</emphasis></para>", "+east_asian_line_breaks") == (
        "Para([\u4e2d,Emph([\u5b57])])")


def test_hostile_inputs():
    # Nesting past the open-element limit, truncated text and junk.
    deep = "<section>" * 600 + "x" + "</section>" * 600 + "<para>after</para>"
    assert blocks(deep).endswith("Para([after])")
    assert "x" in blocks(deep)
    assert blocks("<para>trunc<emph") == "Para([trunc])"
    read("\x00\x01<\x02>&#x;<<![CDATA[")
    laughs = '<!DOCTYPE a [<!ENTITY l0 "ha">' + "".join(
        f'<!ENTITY l{i} "{("&l%d;" % (i - 1)) * 10}">' for i in range(1, 10)) + "]><para>&l9;</para>"
    text = read(laughs)["blocks"][0]["c"][0]["c"]
    assert 1000 < len(text) <= 2 * 4194304


FIXTURES = __import__("pathlib").Path(__file__).parent.parent / "velto-readers" / "tests" / "fixtures" / "docbook"


def run_ok(*command):
    import subprocess
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    return done.returncode == 0, done.stdout + done.stderr


def test_real_documents():
    import shutil
    article = (FIXTURES / "article4.xml").read_text(encoding="utf-8")
    book = (FIXTURES / "book5.xml").read_text(encoding="utf-8")
    # The test documents are valid DocBook 4.5 and 5.
    if shutil.which("xmllint") and __import__("os").path.exists("/usr/share/xml/docbook/schema/dtd/4.5/docbookx.dtd"):
        ok, log = run_ok("xmllint", "--valid", "--noout", "--nonet", str(FIXTURES / "article4.xml"))
        assert ok, log
    rng = "/usr/share/xml/docbook/schema/rng/5.0/docbook.rng"
    if shutil.which("jing") and __import__("os").path.exists(rng):
        ok, log = run_ok("jing", rng, str(FIXTURES / "book5.xml"))
        assert ok, log

    doc = read(article)
    assert meta(article) == {"title": "MetaInlines([The,_,Harbour,_,2.1,_,guide])",
                             "author": "MetaInlines([Ada,_,Byron])", "date": "MetaInlines([2026])"}
    got = [short(b)[:40] for b in doc["blocks"]]
    assert got[0] == "Header(1,[intro,[],[]],[Introduction])"
    assert "Code([,[],[]],make install)" in short(doc["blocks"][1])
    assert "Link([,[],[]],[Usage],[#usage,])" in short(doc["blocks"][1])
    assert short(doc["blocks"][4]) == "CodeBlock([,[sh],[]],harbour --run <file> & wait)"
    _, head, body = cells(doc["blocks"][5])
    assert head == [[("Plain([Key])", 1, 1), ("Plain([Value])", 1, 1)]]
    assert body == [[("Plain([k])", 2, 1), ("Plain([v1])", 1, 1)], [("Plain([v2])", 1, 1)]]

    doc = read(book)
    assert meta(book) == {"title": "MetaInlines([Field,_,notes])"}
    assert [b["c"][0] for b in doc["blocks"] if b["t"] == "Header"] == [1, 2]
    # The equation's title stands above it.
    assert short(doc["blocks"][-1]) == (
        "Div([,[equation],[]],[Div([,[title],[]],[Plain([Area])]),Para([Math(DisplayMath,a^2 + b^2)])])")


# (DocBook, the text it shows as plain text): names of parts read apart,
# and the titles and leading blocks a reader sees are kept where they stand.
SHOWN = [
    ("<article><info><author><personname><firstname>Jane</firstname><surname>Doe</surname></personname>"
     "</author></info><para>x</para></article>", "Jane Doe"),
    ("<para><author><personname><firstname>Jane</firstname><surname>Doe</surname></personname></author></para>",
     "Jane Doe"),
    ("<table><info><title>Costs</title></info><tgroup cols='1'><tbody><row><entry>c</entry></row></tbody>"
     "</tgroup></table>", "Costs"),
    ("<equation><title>Euler</title><mathphrase>e</mathphrase></equation>", "Euler"),
    ("<formalgroup><title>Both</title><figure><title>One</title><mediaobject><imageobject>"
     "<imagedata fileref='a.png'/></imageobject></mediaobject></figure></formalgroup>", "Both"),
    ("<itemizedlist><para>This is a preamble.</para><listitem><para>i</para></listitem></itemizedlist>",
     "This is a preamble.\n\n- i"),
    ("<bibliolist><title>Books</title><biblioentry><title>XML</title><subtitle>Tools</subtitle>"
     "</biblioentry></bibliolist>", "Books\n\nXMLTools"),
    ("<bibliolist><bibliomixed><biblioid>A</biblioid>, <title>A title</title>.</bibliomixed></bibliolist>",
     "A, A title."),
    ("<article><section><title>S</title><subtitle>The sub</subtitle><para>p</para></section></article>",
     "The sub"),
    ("<procedure><step><title>First</title><para>do</para></step></procedure>", "First"),
    ("<variablelist><varlistentry><term>a</term><listitem><para>A</para></listitem></varlistentry>"
     "<phrase><varlistentry><term>b</term><listitem><para>B</para></listitem></varlistentry></phrase>"
     "</variablelist>", "b\n\n  B"),
    ("<note><info><title>Careful</title></info><para>p</para></note>", "Careful"),
    ("<mediaobject><imageobject><imagedata fileref='d.png'/></imageobject><textobject><phrase>Duck</phrase>"
     "</textobject><textobject><para>A long description.</para></textobject><caption><para>The Duck</para>"
     "</caption></mediaobject>", "A long description.\n\nThe Duck"),
]


@pytest.mark.parametrize("xml,shown", SHOWN)
def test_text_a_reader_sees_is_kept(xml, shown):
    assert shown in convert("docbook", "plain", xml, standalone=True)
