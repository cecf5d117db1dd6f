"""The DOCX reader on small packages zipped from hand-written parts."""
import io
import json
import zipfile

import pytest

from _ffi_wrapper import convert

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def package(parts, method=zipfile.ZIP_STORED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, text in parts.items():
            z.writestr(name, text)
    return buf.getvalue()


def document(body):
    return f"<w:document {W} {R}><w:body>{body}</w:body></w:document>"


def styles(*defs):
    """Style definitions as (id, name, extra XML inside the style)."""
    inner = "".join(
        f'<w:style w:styleId="{i}"><w:name w:val="{n}"/>{extra}</w:style>' for i, n, extra in defs
    )
    return f"<w:styles {W}>{inner}</w:styles>"


def p(content, style=None, ppr=""):
    pstyle = f'<w:pStyle w:val="{style}"/>' if style else ""
    return f"<w:p><w:pPr>{pstyle}{ppr}</w:pPr>{content}</w:p>"


def r(text, rpr=""):
    return f'<w:r><w:rPr>{rpr}</w:rPr><w:t xml:space="preserve">{text}</w:t></w:r>'


def num(num_id, ilvl=0):
    return f'<w:numPr><w:ilvl w:val="{ilvl}"/><w:numId w:val="{num_id}"/></w:numPr>'


LIST_PAYLOADS = {"Para", "Plain", "Emph", "Strong", "Underline", "Strikeout", "Superscript",
                 "Subscript", "SmallCaps", "Note", "BlockQuote", "BulletList", "MetaInlines",
                 "MetaBlocks", "MetaList"}


def short(x):
    """A compact form of the JSON model: Str as its text, Space as _."""
    if isinstance(x, dict):
        t = x["t"]
        if t == "Str":
            return x["c"]
        if t == "Space":
            return "_"
        if "c" not in x:
            return t
        c = x["c"]
        # Nodes with several fields list them without the outer brackets.
        inner = short(c)[1:-1] if isinstance(c, list) and t not in LIST_PAYLOADS else short(c)
        return f"{t}({inner})"
    if isinstance(x, list):
        return "[" + ",".join(short(i) for i in x) + "]"
    return str(x)


def read(parts, ext=""):
    return json.loads(convert("docx" + ext, "json", package(parts)))


def blocks(parts, ext=""):
    return ",".join(short(b) for b in read(parts, ext)["blocks"])


def body(content, **extra):
    parts = {"word/document.xml": document(content)}
    parts.update(extra)
    return parts


STANDARD_STYLES = styles(
    ("H1", "heading 1", ""),
    ("H2", "Heading 2", ""),
    ("H3odd", "heading  03", ""),
    ("H2Char", "Heading 2 Char", ""),
    ("Title", "Title", ""),
    ("Subtitle", "Subtitle", ""),
    ("Author", "Author", ""),
    ("Date", "Date", ""),
    ("Abstract", "Abstract", ""),
    ("Compact", "Compact", ""),
    ("Quote", "Quote", ""),
    ("Code", "Source Code", ""),
    ("Caption", "Caption", ""),
    ("Fancy", "My  Fancy", ""),
    ("FancyHeading", "Fancy Heading", '<w:basedOn w:val="H3"/>'),
    ("H3", "heading 3", ""),
    ("FancyQuote", "Fancy Quote", '<w:basedOn w:val="Quote"/>'),
    ("Loop", "Loop", '<w:basedOn w:val="Loop"/>'),
    ("Verb", "Verbatim Char", ""),
    ("VerbChild", "Code Run", '<w:basedOn w:val="Verb"/>'),
    ("BoldChar", "Loud", "<w:rPr><w:b/></w:rPr>"),
    ("BoldChild", "Louder", '<w:basedOn w:val="BoldChar"/><w:rPr><w:i/></w:rPr>'),
)


def styled(content, ext=""):
    return blocks(body(content, **{"word/styles.xml": STANDARD_STYLES}), ext)


# --- errors and package lookup ------------------------------------------------


def test_errors():
    with pytest.raises(RuntimeError) as error:
        convert("docx", "json", b"not a zip archive")
    assert str(error.value) == "container error: corrupt zip archive: missing end-of-central-directory record"
    # An ODT or EPUB passed as "docx" has no main document part.
    for parts in ({"content.xml": "<office:document/>"}, {}):
        with pytest.raises(RuntimeError) as error:
            convert("docx", "json", package(parts))
        assert str(error.value) == "container error: could not find word/document.xml"
    # A bomb: the central directory claims 2 GiB for a small deflated entry.
    data = bytearray(package({"word/document.xml": document(p(r("a" * 1000)))}, zipfile.ZIP_DEFLATED))
    central = data.index(b"PK\x01\x02")
    data[central + 24:central + 28] = (2**31).to_bytes(4, "little")
    with pytest.raises(RuntimeError, match="inflates beyond 1 GiB"):
        convert("docx", "json", bytes(data))


PACKAGE_CASES = [
    # A main document without a body, or not XML at all, is an empty document.
    ({"word/document.xml": f"<w:document {W}/>"}, ""),
    ({"word/document.xml": "\x00\x01binary"}, ""),
    # _rels/.rels names the main document, relative or as an absolute path.
    (
        {
            "_rels/.rels": '<Relationships><Relationship Type="x/officeDocument" '
            'Target="word/main.xml"/></Relationships>',
            "word/main.xml": document(p(r("main"))),
            "word/document.xml": document(p(r("fallback"))),
        },
        "Para([main])",
    ),
    (
        {
            "_rels/.rels": '<Relationships><Relationship Type="x/officeDocument" '
            'Target="/word/main.xml"/></Relationships>',
            "word/main.xml": document(p(r("absolute"))),
        },
        "Para([absolute])",
    ),
    # A relationship naming a missing part falls back to word/document.xml.
    (
        {
            "_rels/.rels": '<Relationships><Relationship Type="x/officeDocument" '
            'Target="word/gone.xml"/></Relationships>',
            "word/document.xml": document(p(r("fallback"))),
        },
        "Para([fallback])",
    ),
]


LINK_REL = ('<Relationships><Relationship Id="rId1" Type="hyperlink" Target="http://a.example/" '
            'TargetMode="External"/><Relationship Id="rId2" Type="image" Target="media/p.png"/></Relationships>')
LINKED_BODY = p('<w:hyperlink r:id="rId1">' + r("link") + "</w:hyperlink>"
                '<w:r><w:drawing><wp:inline xmlns:wp="wp"><a:graphic xmlns:a="a"><a:blip r:embed="rId2"/>'
                "</a:graphic></wp:inline></w:drawing></w:r>")
LINKED = "Para([Link([,[],[]],[link],[http://a.example/,]),Image([,[],[]],[],[media/p.png,])])"

PACKAGE_CASES += [
    # The relationships are those of the part the package names, beside it.
    ({"_rels/.rels": '<Relationships><Relationship Type="x/officeDocument" Target="word/main.xml"/>'
      "</Relationships>",
      "word/main.xml": document(LINKED_BODY), "word/_rels/main.xml.rels": LINK_REL,
      "word/_rels/document.xml.rels": "<Relationships/>", "word/media/p.png": b"P"}, LINKED),
    ({"_rels/.rels": '<Relationships><Relationship Type="x/officeDocument" Target="doc.xml"/></Relationships>',
      "doc.xml": document(LINKED_BODY), "_rels/doc.xml.rels": LINK_REL, "media/p.png": b"P"}, LINKED),
]


@pytest.mark.parametrize("parts,expected", PACKAGE_CASES)
def test_main_document_lookup(parts, expected):
    assert blocks(parts) == expected


def rels(*entries):
    inner = "".join(
        f'<Relationship Id="{i}" Type="t" Target="{t}"{mode}/>' for i, t, mode in entries
    )
    return f"<Relationships>{inner}</Relationships>"


HEADING_STYLES = lambda sid: styles((sid, "heading 1", ""))  # noqa: E731
HEADING_BODY = document(p(r("x"), style="S"))

STYLE_PART_CASES = [
    # rId10 sorts before rId2, so a/styles.xml is tried first.
    ({"word/_rels/document.xml.rels": rels(("rId10", "a/styles.xml", ""), ("rId2", "styles.xml", "")),
      "word/a/styles.xml": HEADING_STYLES("S"), "word/styles.xml": styles()}, "Header"),
    ({"word/_rels/document.xml.rels": rels(("rId10", "a/styles.xml", ""), ("rId2", "other-styles.xml", "")),
      "word/other-styles.xml": HEADING_STYLES("S")}, "Header"),
    # stylesWithEffects.xml is not a styles part.
    ({"word/_rels/document.xml.rels": rels(("rId1", "stylesWithEffects.xml", "")),
      "word/stylesWithEffects.xml": HEADING_STYLES("S")}, "Para"),
    # An external relationship is never a part; "external" in lower case is.
    ({"word/_rels/document.xml.rels": rels(("rId1", "s/styles.xml", ' TargetMode="External"')),
      "word/s/styles.xml": HEADING_STYLES("S")}, "Para"),
    ({"word/_rels/document.xml.rels": rels(("rId1", "s/styles.xml", ' TargetMode="external"')),
      "word/s/styles.xml": HEADING_STYLES("S")}, "Header"),
    # Absolute and climbing targets start at the package root.
    ({"word/_rels/document.xml.rels": rels(("rId1", "/custom/styles.xml", "")),
      "custom/styles.xml": HEADING_STYLES("S")}, "Header"),
    ({"word/_rels/document.xml.rels": rels(("rId1", "../custom/styles.xml", "")),
      "custom/styles.xml": HEADING_STYLES("S")}, "Header"),
    ({"word/_rels/document.xml.rels": rels(("rId1", "./styles.xml", "")),
      "word/styles.xml": HEADING_STYLES("S")}, "Header"),
]


@pytest.mark.parametrize("parts,kind", STYLE_PART_CASES)
def test_styles_part_lookup(parts, kind):
    parts = dict(parts, **{"word/document.xml": HEADING_BODY})
    assert blocks(parts).startswith(kind + "(")


def test_hyperlink_targets_as_written():
    parts = body(
        p('<w:hyperlink r:id="rId5">' + r("ext") + "</w:hyperlink>")
        + p('<w:hyperlink w:anchor="sec1" r:id="rId5">' + r("anchor") + "</w:hyperlink>")
        + p('<w:hyperlink r:id="nope">' + r("unknown") + "</w:hyperlink>")
        + p('<w:hyperlink r:id="rId5">' + r("") + "</w:hyperlink>"),
        **{"word/_rels/document.xml.rels": rels(("rId5", "http://x.org/a", ' TargetMode="External"'))},
    )
    assert blocks(parts) == (
        "Para([Link([,[],[]],[ext],[http://x.org/a,])]),"
        "Para([Link([,[],[]],[anchor],[http://x.org/a#sec1,])]),"
        "Para([Link([,[],[]],[unknown],[,])])"
    )


# --- styles, headings and identifiers -------------------------------------------


def test_headings_and_identifiers():
    content = (
        p(r("Intro"), style="H1") + p(r("Intro"), style="H2") + p(r("Odd"), style="H3odd")
        + p(r("Char"), style="H2Char") + p(r("Based"), style="FancyHeading")
        + p(r("Été à Paris"), style="H1")
    )
    assert styled(content) == (
        "Header(1,[intro,[],[]],[Intro]),Header(2,[intro-1,[],[]],[Intro]),"
        "Header(3,[odd,[],[]],[Odd]),Para([Char]),"
        "Header(3,[based,[Fancy-Heading],[]],[Based]),"
        "Header(1,[été-à-paris,[],[]],[Été,_,à,_,Paris])"
    )
    ids = [b.split(",")[1] for b in styled(content, "+ascii_identifiers").split("Header(")[1:]]
    assert ids[-1] == "[ete-a-paris"
    gfm = styled(p(r("A  b.c"), style="H1") + p(r("A  b.c"), style="H1"), "+gfm_auto_identifiers")
    assert gfm == "Header(1,[a-bc,[],[]],[A,_,b.c]),Header(1,[a-bc-1,[],[]],[A,_,b.c])"


def test_style_chain_cycle_and_unknown_styles():
    # A style based on itself ends quietly; an unknown style id is no style.
    assert styled(p(r("a"), style="Loop") + p(r("b"), style="Missing")) == "Para([a]),Para([b])"
    assert styled(p(r("a"), style="Loop"), "+styles") == "Div([,[],[[custom-style,Loop]]],[Para([a])])"


CUSTOM_STYLE_CASES = [
    (p(r("a"), style="Fancy"), "", "Para([a])"),
    (p(r("a"), style="Fancy"), "+styles", "Div([,[],[[custom-style,My  Fancy]]],[Para([a])])"),
    (p(r("a"), style="FancyQuote"), "", "BlockQuote([Para([a])])"),
    (p(r("a"), style="FancyQuote"), "+styles",
     "Div([,[],[[custom-style,Fancy Quote]]],[BlockQuote([Para([a])])])"),
    (p(r("a"), style="Quote"), "+styles", "BlockQuote([Para([a])])"),
    (p(r("a"), style="Fancy", ppr='<w:ind w:left="720"/>'), "+styles",
     "Div([,[],[[custom-style,My  Fancy]]],[BlockQuote([Para([a])])])"),
    (p(r("x") + r("y", '<w:rStyle w:val="BoldChar"/>')), "+styles",
     "Para([x,Span([,[],[[custom-style,Loud]]],[Strong([y])])])"),
    (p(r("y", '<w:rStyle w:val="BoldChar"/>')), "", "Para([Strong([y])])"),
]


@pytest.mark.parametrize("content,ext,expected", CUSTOM_STYLE_CASES)
def test_custom_styles(content, ext, expected):
    assert styled(content, ext) == expected


def test_metadata_from_leading_paragraphs():
    content = (
        p(r("The Title"), style="Title") + p(r("Sub"), style="Subtitle")
        + p(r("Ann"), style="Author") + p(r("Bob"), style="Author") + p(r("Today"), style="Date")
        + p(r("One"), style="Abstract") + p(r("Two"), style="Abstract") + p(r("Three"), style="Abstract")
        + p(r("Body")) + p(r("Late"), style="Title")
    )
    doc = read(body(content, **{"word/styles.xml": STANDARD_STYLES}))
    meta = {k: short(v) for k, v in doc["meta"].items()}
    assert meta == {
        "title": "MetaInlines([The,_,Title])",
        "subtitle": "MetaInlines([Sub])",
        "author": "MetaList([MetaInlines([Ann]),MetaInlines([Bob])])",
        "date": "MetaInlines([Today])",
        "abstract": "MetaBlocks([Para([One]),Para([Two]),Para([Three])])",
    }
    assert ",".join(short(b) for b in doc["blocks"]) == "Para([Body]),Para([Late])"
    one = read(body(p(r("Ann"), style="Author") + p(r("Abs"), style="Abstract"),
                    **{"word/styles.xml": STANDARD_STYLES}))["meta"]
    assert short(one["author"]) == "MetaInlines([Ann])"
    assert short(one["abstract"]) == "MetaInlines([Abs])"


PARAGRAPH_CASES = [
    # Net indentation: only a positive left indentation less hanging is a quote.
    (p(r("a"), ppr='<w:ind w:left="720" w:hanging="720"/>'), "", "Para([a])"),
    (p(r("a"), ppr='<w:ind w:left="720" w:hanging="360"/>'), "", "BlockQuote([Para([a])])"),
    (p(r("a"), ppr='<w:ind w:start="10"/>') + p(r("b"), ppr='<w:ind w:left="10"/>'), "",
     "BlockQuote([Para([a]),Para([b])])"),
    # Quote paragraphs around a dropped empty paragraph make two quotes.
    (p(r("a"), style="Quote") + p("") + p(r("b"), style="Quote"), "",
     "BlockQuote([Para([a])]),BlockQuote([Para([b])])"),
    (p(r("a")) + p("") + p(r("b")), "+empty_paragraphs", "Para([a]),Para([]),Para([b])"),
    (p(r("a"), style="Compact"), "", "Plain([a])"),
    # Code paragraphs: one block, breaks and tabs kept, page breaks dropped.
    (p(r("a"), style="Code") + p("", style="Code")
     + p('<w:r><w:t>b</w:t><w:tab/><w:t>c</w:t><w:br/><w:t>d</w:t><w:br w:type="page"/></w:r>',
         style="Code"), "", "CodeBlock([,[],[]],a\n\nb\tc\nd)"),
    (p(r("a"), style="Code", ppr=num(1)), "", "CodeBlock([,[],[]],a)"),
    (p(r("a"), style="Caption") + p(r("b")), "", "Para([a]),Para([b])"),
    (p(r("a"), style="Caption"), "+styles", "Div([,[],[[custom-style,Caption]]],[Para([a])])"),
    # A table ends the metadata run; it gives no block yet.
    ("<w:tbl/>" + p(r("T"), style="Title"), "", "Para([T])"),
    # Structured document tags contribute their blocks.
    ("<w:sdt><w:sdtContent>" + p(r("in")) + "</w:sdtContent></w:sdt>" + p(r("out")), "",
     "Para([in]),Para([out])"),
    (p(r("a")) + "<w:sdt><w:sdtContent><w:sdt><w:sdtContent>" + p(r("b"))
     + "</w:sdtContent></w:sdt>" + p(r("c")) + "</w:sdtContent></w:sdt>" + p(r("d")), "",
     "Para([a]),Para([b]),Para([c]),Para([d])"),
    # Nested blocks close the pending runs; empty nested content does not.
    (p(r("q"), style="Quote") + "<w:sdt><w:sdtContent>" + p(r("in"), style="Quote")
     + "</w:sdtContent></w:sdt>", "", "BlockQuote([Para([q])]),BlockQuote([Para([in])])"),
    (p(r("q"), style="Quote") + "<w:sdt><w:sdtContent>" + p("")
     + "</w:sdtContent></w:sdt>" + p(r("r"), style="Quote"), "", "BlockQuote([Para([q]),Para([r])])"),
]


@pytest.mark.parametrize("content,ext,expected", PARAGRAPH_CASES)
def test_paragraphs(content, ext, expected):
    assert styled(content, ext) == expected


# --- runs -------------------------------------------------------------------------


RUN_CASES = [
    # Deleted text is dropped, inserted text kept.
    (r("a") + '<w:del><w:r><w:delText>b</w:delText></w:r></w:del><w:ins>' + r("c") + "</w:ins>",
     "[ac]"),
    (r(" a") + r("  ") + r("b "), "[a,_,b]"),
    (r("a", "<w:b/>") + r(" ") + r("b", "<w:b/>"), "[Strong([a]),_,Strong([b])]"),
    (r("a", "<w:b/>") + r(" ", "<w:b/>") + r("b", "<w:b/>"), "[Strong([a,_,b])]"),
    (r("a ", "<w:b/>") + r("b"), "[Strong([a]),_,b]"),
    (r("a", "<w:i/><w:b/>") + r("b", "<w:i/>"), "[Emph([Strong([a]),b])]"),
    (r("a", "<w:b/>") + r("b", "<w:b/><w:i/>") + r("c", "<w:i/>"),
     "[Strong([a,Emph([b])]),Emph([c])]"),
    (r("a", "<w:b/><w:i/>"), "[Emph([Strong([a])])]"),
    (r("a", '<w:highlight w:val="yellow"/>'), "[Span([,[mark],[]],[a])]"),
    (r("a", '<w:highlight w:val="none"/><w:u w:val="none"/>'), "[a]"),
    (r("a", '<w:u w:val="double"/><w:strike/><w:smallCaps/>'),
     "[SmallCaps([Strikeout([Underline([a])])])]"),
    (r("a", '<w:vertAlign w:val="superscript"/>') + r("b", '<w:vertAlign w:val="subscript"/>')
     + r("c", '<w:vertAlign w:val="superscript"/><w:vertAlign w:val="baseline"/>'),
     "[Superscript([a]),Subscript([b]),c]"),
    (r("a", '<w:b w:val="0"/>') + r("b", '<w:rStyle w:val="BoldChar"/><w:b w:val="false"/>'),
     "[ab]"),
    (r("a", '<w:rStyle w:val="BoldChild"/>'), "[Emph([Strong([a])])]"),
    (r("a", '<w:rStyle w:val="VerbChild"/><w:b/>'), "[Code([,[],[]],a)]"),
    ('<w:r><w:t>a</w:t><w:br/><w:t> b</w:t></w:r>', "[a,LineBreak,_,b]"),
    ('<w:r><w:t>a </w:t><w:br/></w:r>', "[a,LineBreak]"),
    ('<w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r>', "[ab]"),
    ('<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:noBreakHyphen/></w:r>', "[a,_,b\u2011]"),
    ('<w:r><w:sym w:char="F0E0"/><w:sym w:char="D800"/><w:sym w:char="+41"/></w:r>', "[\uf0e0A]"),
    (r("a", "<w:b/>") + r(" ", "<w:b/>") + r("b", '<w:i/>'), "[Strong([a]),_,Emph([b])]"),
    # Alternate content is read through its fallback only.
    ('<w:r><mc:AlternateContent><mc:Choice><w:t>no</w:t></mc:Choice>'
     '<mc:Fallback><w:t>yes</w:t></mc:Fallback></mc:AlternateContent></w:r>', "[yes]"),
    ('<w:smartTag>' + r("s") + '</w:smartTag><w:moveFrom>' + r("x") + "</w:moveFrom>"
     '<w:moveTo>' + r("t") + "</w:moveTo>", "[st]"),
    # Custom markup only labels the runs it holds.
    ('<w:customXml w:element="x">' + r("c") + '<w:customXml>' + r("d") + "</w:customXml></w:customXml>",
     "[cd]"),
]


@pytest.mark.parametrize("content,expected", RUN_CASES)
def test_runs(content, expected):
    assert styled(p(content)) == f"Para({expected})"


def tc(text):
    return f"<w:tc>{p(r(text))}</w:tc>"


def tbl(rows):
    return f"<w:tbl><w:tblGrid/>{rows}</w:tbl>"


def sdt(inner):
    return f"<w:sdt><w:sdtPr/><w:sdtContent>{inner}</w:sdtContent></w:sdt>"


def custom(inner):
    return f'<w:customXml w:element="part">{inner}</w:customXml>'


def cell_texts(table):
    return [[short(c[4]) for c in row[1]] for row in table["c"][4][0][3]]


# Content controls and custom markup wrap paragraphs, tables, rows and cells;
# what they hold is read where it stands.
WRAPPER_CASES = [
    (custom(p(r("a"))) + p(r("b")), "Para([a]),Para([b])"),
    (custom(custom(p(r("a"))) + sdt(p(r("b")))), "Para([a]),Para([b])"),
    (custom(tbl("<w:tr>" + tc("x") + "</w:tr>")) + p(r("y")), "Table,Para([y])"),
]

TABLE_WRAPPER_CASES = [
    ("<w:tr>" + sdt(tc("a") + tc("b")) + "</w:tr>", [["[Plain([a])]", "[Plain([b])]"]]),
    (sdt("<w:tr>" + tc("a") + "</w:tr>") + "<w:tr>" + tc("b") + "</w:tr>", [["[Plain([a])]"], ["[Plain([b])]"]]),
    (custom("<w:tr>" + tc("a") + custom(tc("b")) + "</w:tr>"), [["[Plain([a])]", "[Plain([b])]"]]),
    ("<w:tr>" + sdt("<w:sdtPr/>") + tc("a") + "</w:tr>", [["[Plain([a])]"]]),
]


@pytest.mark.parametrize("content,expected", WRAPPER_CASES)
def test_wrapped_blocks_are_read(content, expected):
    found = read(body(content, **{"word/styles.xml": STANDARD_STYLES}))["blocks"]
    assert ",".join("Table" if b["t"] == "Table" else short(b) for b in found) == expected


@pytest.mark.parametrize("rows,expected", TABLE_WRAPPER_CASES)
def test_wrapped_rows_and_cells_are_read(rows, expected):
    [table] = read(body(tbl(rows)))["blocks"]
    assert cell_texts(table) == expected


def test_custom_run_styles_stay_apart():
    content = p(r("a", '<w:rStyle w:val="BoldChar"/><w:b w:val="0"/>') + r("b"))
    assert styled(content, "+styles") == "Para([Span([,[],[[custom-style,Loud]]],[a]),b])"


def test_insertions_nest_128_deep():
    inner = r("deep")
    for _ in range(2):
        inner = f"<w:ins>{inner}</w:ins>"
    inner = r("mid") + inner
    for _ in range(128):
        inner = f"<w:ins>{inner}</w:ins>"
    assert styled(p(r("top") + inner)) == "Para([topmid])"


# --- lists ------------------------------------------------------------------------


def level(ilvl, fmt="decimal", start=None, text="%1."):
    start_xml = f'<w:start w:val="{start}"/>' if start is not None else ""
    fmt_xml = f'<w:numFmt w:val="{fmt}"/>' if fmt is not None else ""
    text_xml = f'<w:lvlText w:val="{text}"/>' if text is not None else ""
    return f'<w:lvl w:ilvl="{ilvl}">{start_xml}{fmt_xml}{text_xml}</w:lvl>'


NUMBERING = (
    f"<w:numbering {W}>"
    # A num may refer to an abstractNum that follows it.
    '<w:num w:numId="1"><w:abstractNumId w:val="10"/></w:num>'
    '<w:abstractNum w:abstractNumId="10">' + level(0) + level(1, "lowerLetter", text="%2)")
    + level(8, "upperRoman", text="(%9)") + "</w:abstractNum>"
    '<w:abstractNum w:abstractNumId="20">' + level(0, "bullet") + level(1, "bullet") + "</w:abstractNum>"
    '<w:num w:numId="2"><w:abstractNumId w:val="20"/></w:num>'
    '<w:num w:numId="3"><w:abstractNumId w:val="10"/>'
    '<w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride>'
    '<w:lvlOverride w:ilvl="4"><w:startOverride w:val="9"/></w:lvlOverride></w:num>'
    '<w:abstractNum w:abstractNumId="1">' + level(0, "upperLetter") + "</w:abstractNum>"
    '<w:num w:numId="4"><w:abstractNumId w:val="01"/></w:num>'
    '<w:abstractNum w:abstractNumId="30">' + level(0, "none") + level(1, None, text=None)
    + level(2, "ordinalText") + "</w:abstractNum>"
    '<w:num w:numId="5"><w:abstractNumId w:val="30"/></w:num>'
    "</w:numbering>"
)


def li(text, num_id, ilvl=0, style=None):
    return p(r(text), style=style, ppr=num(num_id, ilvl))


def listed(content, ext=""):
    return blocks(body(content, **{"word/numbering.xml": NUMBERING, "word/styles.xml": STANDARD_STYLES}), ext)


D = "Decimal,Period"
LIST_CASES = [
    (li("a", 1) + li("b", 1) + li("c", 1), f"OrderedList([1,{D}],[[Para([a])],[Para([b])],[Para([c])]])"),
    (li("a", 3) + li("b", 3), f"OrderedList([5,{D}],[[Para([a])],[Para([b])]])"),
    (li("a", 1) + li("b", 1, 1) + li("c", 1, 1) + li("d", 1),
     f"OrderedList([1,{D}],[[Para([a]),OrderedList([1,LowerAlpha,OneParen],[[Para([b])],[Para([c])]])],"
     "[Para([d])]])"),
    # A level-0 item restarts level 1 the next time it is used.
    (li("a", 1) + li("b", 1, 1) + li("c", 1) + li("d", 1, 1),
     f"OrderedList([1,{D}],[[Para([a]),OrderedList([1,LowerAlpha,OneParen],[[Para([b])]])],"
     "[Para([c]),OrderedList([1,LowerAlpha,OneParen],[[Para([d])]])]])"),
    # An interrupted list goes on counting in the same container.
    (li("a", 1) + p(r("x")) + li("b", 1),
     f"OrderedList([1,{D}],[[Para([a])]]),Para([x]),OrderedList([2,{D}],[[Para([b])]])"),
    (li("a", 2) + li("b", 2, 1), "BulletList([[Para([a]),BulletList([[Para([b])]])]])"),
    # A deeper first entry, then shallower ones: two top-level lists.
    (li("a", 1, 1) + li("b", 1),
     f"OrderedList([1,LowerAlpha,OneParen],[[Para([a])]]),OrderedList([1,{D}],[[Para([b])]])"),
    # Undefined numbering, text-compared abstract ids and numFmt none are bullets.
    (li("a", 9), "BulletList([[Para([a])]])"),
    (li("a", 4), "BulletList([[Para([a])]])"),
    # Numbering 0 is none.
    (li("a", 0), "Para([a])"),
    (li("a", 1) + li("b", 0) + li("c", 1),
     f"OrderedList([1,{D}],[[Para([a])]]),Para([b]),OrderedList([2,{D}],[[Para([c])]])"),
    (li("a", 5), "BulletList([[Para([a])]])"),
    (li("a", 5, 1), f"OrderedList([1,{D}],[[Para([a])]])"),
    (li("a", 5, 2), "OrderedList([1,DefaultStyle,Period],[[Para([a])]])"),
    (li("a", 1, 8), "OrderedList([1,UpperRoman,TwoParens],[[Para([a])]])"),
    # Levels out of range read as the nearest of 0 and 8.
    (li("a", 1, 12), "OrderedList([1,UpperRoman,TwoParens],[[Para([a])]])"),
    (li("a", 1, -3), f"OrderedList([1,{D}],[[Para([a])]])"),
    # Different numIds at one level are separate lists; an empty paragraph ends a list.
    (li("a", 1) + li("b", 2), f"OrderedList([1,{D}],[[Para([a])]]),BulletList([[Para([b])]])"),
    (li("a", 2) + p("") + li("b", 2), "BulletList([[Para([a])]]),BulletList([[Para([b])]])"),
    (li("a", 2, style="Compact"), "BulletList([[Plain([a])]])"),
    (li("a", 2, style="H1"), "Header(1,[a,[],[]],[a])"),
    (li("a", 2, style="Fancy"), "BulletList([[Para([a])]])"),
    (li("", 2), "BulletList([[Para([])]])"),
]


@pytest.mark.parametrize("content,expected", LIST_CASES)
def test_lists(content, expected):
    assert listed(content) == expected


def test_list_style_numbering_and_carried_items():
    numbered_style = styles(("ListPara", "List Para", '<w:pPr><w:numPr><w:numId w:val="1"/>'
                             '<w:ilvl w:val="1"/></w:numPr></w:pPr>'))
    parts = body(p(r("a"), style="ListPara") + p(r("b"), style="ListPara", ppr=num(1, 0)),
                 **{"word/numbering.xml": NUMBERING, "word/styles.xml": numbered_style})
    assert blocks(parts) == (
        "OrderedList([1,LowerAlpha,OneParen],[[Para([a])]]),OrderedList([1,Decimal,Period],[[Para([b])]])"
    )
    assert listed(li("a", 2, style="Fancy"), "+styles") == (
        "BulletList([[Div([,[],[[custom-style,My  Fancy]]],[Para([a])])]])"
    )


def test_numbering_zero_cancels_the_style_list():
    numbered = styles(("ListPara", "List Para", '<w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr>'),
                      ("Unlisted", "Unlisted", '<w:basedOn w:val="ListPara"/>'
                       '<w:pPr><w:numPr><w:numId w:val="0"/></w:numPr></w:pPr>'))
    parts = body(p(r("a"), style="ListPara") + p(r("b"), style="ListPara", ppr=num(0))
                 + p(r("c"), style="Unlisted"),
                 **{"word/numbering.xml": NUMBERING, "word/styles.xml": numbered})
    assert blocks(parts) == "OrderedList([1,Decimal,Period],[[Para([a])]]),Para([b]),Para([c])"


def linked_numbering(target_style="Outline"):
    """Numbering 7 names an abstract numbering that links the numbering
    style Outline, whose own numbering 6 holds the levels."""
    return (
        f"<w:numbering {W}>"
        '<w:abstractNum w:abstractNumId="40"><w:numStyleLink w:val="' + target_style + '"/></w:abstractNum>'
        '<w:abstractNum w:abstractNumId="41"><w:styleLink w:val="Outline"/>' + level(0, "upperLetter")
        + level(1, "lowerRoman") + "</w:abstractNum>"
        '<w:abstractNum w:abstractNumId="42"><w:numStyleLink w:val="Loop"/></w:abstractNum>'
        '<w:num w:numId="6"><w:abstractNumId w:val="41"/></w:num>'
        '<w:num w:numId="7"><w:abstractNumId w:val="40"/></w:num>'
        '<w:num w:numId="8"><w:abstractNumId w:val="42"/></w:num>'
        "</w:numbering>"
    )


NUMBERING_STYLES = styles(("Outline", "Outline", '<w:pPr><w:numPr><w:numId w:val="6"/></w:numPr></w:pPr>'),
                     ("Loop", "Loop", '<w:pPr><w:numPr><w:numId w:val="8"/></w:numPr></w:pPr>'))

NUM_STYLE_LINK_CASES = [
    (linked_numbering(), li("a", 7) + li("b", 7, 1) + li("c", 7),
     "OrderedList([1,UpperAlpha,Period],[[Para([a]),OrderedList([1,LowerRoman,Period],[[Para([b])]])],"
     "[Para([c])]])"),
    # A link to a style that is missing, or whose numbering links again,
    # has no levels: bullets.
    (linked_numbering("Missing"), li("a", 7), "BulletList([[Para([a])]])"),
    (linked_numbering(), li("a", 8), "BulletList([[Para([a])]])"),
]


@pytest.mark.parametrize("numbering,content,expected", NUM_STYLE_LINK_CASES)
def test_numbering_style_links_are_followed(numbering, content, expected):
    parts = body(content, **{"word/numbering.xml": numbering, "word/styles.xml": NUMBERING_STYLES})
    assert blocks(parts) == expected


def test_lists_in_containers_count_apart():
    content = li("a", 1) + "<w:sdt><w:sdtContent>" + li("b", 1) + "</w:sdtContent></w:sdt>" + li("c", 1)
    assert listed(content) == (
        f"OrderedList([1,{D}],[[Para([a])]]),OrderedList([1,{D}],[[Para([b])]]),"
        f"OrderedList([2,{D}],[[Para([c])]])"
    )


# --- notes ------------------------------------------------------------------------


def notes_part(kind, *notes):
    inner = "".join(f'<w:{kind} w:id="{i}"{extra}>{content}</w:{kind}>' for i, content, extra in notes)
    return f"<w:{kind}s {W}>{inner}</w:{kind}s>"


def fn(i):
    return f'<w:r><w:footnoteReference w:id="{i}"/></w:r>'


def test_footnotes_and_endnotes():
    parts = body(
        p(r("a") + fn(1) + r(" b") + '<w:r><w:endnoteReference w:id="1"/></w:r>' + fn(-1) + fn(7)),
        **{
            "word/footnotes.xml": notes_part(
                "footnote",
                ("-1", p(r("sep")), ' w:type="separator"'),
                ("0", p(r("cont")), ' w:type="continuationSeparator"'),
                ("1", p(r("note one")) + li("x", 1), ""),
            ),
            "word/endnotes.xml": notes_part("endnote", ("1", p(r("end")), "")),
            "word/numbering.xml": NUMBERING,
            "word/styles.xml": STANDARD_STYLES,
        },
    )
    assert blocks(parts) == (
        "Para([a,Note([Para([note,_,one]),OrderedList([1,Decimal,Period],[[Para([x])]])]),_,b,"
        "Note([Para([end])])])"
    )


def test_notes_in_notes_are_bounded():
    # A note referring to itself ten times is entered once.
    selfish = notes_part("footnote", ("1", p(r("n") + fn(1) * 10), ""))
    assert blocks(body(p(fn(1)), **{"word/footnotes.xml": selfish})) == "Para([Note([Para([n])])])"
    # Notes nest at most eight deep.
    chain = notes_part("footnote", *[(str(i), p(r(str(i)) + fn(i + 1)), "") for i in range(1, 12)])
    text = blocks(body(p(fn(1)), **{"word/footnotes.xml": chain}))
    assert text.count("Note(") == 8
    # Eight notes each referring ten times to the next stay within a budget.
    fan = notes_part("footnote", *[(str(i), p(r("w") + fn(i + 1) * 10), "") for i in range(1, 9)])
    text = blocks(body(p(fn(1)), **{"word/footnotes.xml": fan}))
    assert 8 <= text.count("Note(") < 10_000
    # A note referenced twice from the body reads twice.
    once = notes_part("footnote", ("1", p(r("n")), ""))
    assert blocks(body(p(fn(1) + fn(1)), **{"word/footnotes.xml": once})) == (
        "Para([Note([Para([n])]),Note([Para([n])])])"
    )


# --- hostile input -----------------------------------------------------------------


def test_hostile_inputs_stay_bounded():
    deep = "<w:sdt><w:sdtContent>" * 1_000_000 + p(r("x")) + "</w:sdtContent></w:sdt>" * 1_000_000
    assert blocks(body(deep)) == ""
    # Content controls as deep as parts may nest, a paragraph at each level.
    nested = (p(r("x")) + "<w:sdt><w:sdtContent>") * 1000 + p(r("y")) * 1000 \
        + "</w:sdtContent></w:sdt>" * 1000
    assert blocks(body(nested)).count("Para(") == 2000
    runs = blocks(body(p(r("a", "<w:b/>") + r("b") * 2) + p("".join(r("w", "<w:i/>" if i % 2 else "")
                                                                    for i in range(100_000)))))
    assert runs.count("Emph(") == 50_000
    alternating = "".join(li("a", 1, i % 2) for i in range(100_000))
    out = listed(alternating)
    assert out.count("Para([a])") == 100_000
    truncated = package(body(p(r("a") * 100)))[:-200]
    with pytest.raises(RuntimeError, match="corrupt zip archive"):
        convert("docx", "json", truncated)
    bad = body("<w:p><w:r><w:t>a</w:r></w:p><<w:p>&bogus;\x00</w:body>")
    convert("docx", "json", package(bad))


@pytest.mark.parametrize("to", ["html", "json"])
def test_renders(to):
    parts = body(p(r("Head"), style="H1") + p(r("text") + fn(1)),
                 **{"word/styles.xml": STANDARD_STYLES,
                    "word/footnotes.xml": notes_part("footnote", ("1", p(r("n")), ""))})
    out = convert("docx", to, package(parts))
    assert "Head" in out and "text" in out


LINK_STYLES = styles(("Hyperlink", "Hyperlink", '<w:rPr><w:u w:val="single"/><w:b/></w:rPr>'),
                     ("MyLink", "My Link", '<w:basedOn w:val="Hyperlink"/>'))


# The link style's underline is its look; its other toggles and the run's own
# underline are markup.
@pytest.mark.parametrize("rpr,expected", [
    ('<w:rStyle w:val="Hyperlink"/>', "Para([Strong([a])])"),
    ('<w:rStyle w:val="MyLink"/>', "Para([Strong([a])])"),
    ('<w:rStyle w:val="Hyperlink"/><w:u w:val="single"/>', "Para([Strong([Underline([a])])])"),
])
def test_link_style_underline(rpr, expected):
    assert blocks(body(p(r("a", rpr)), **{"word/styles.xml": LINK_STYLES})) == expected


ABSTRACT_STYLES = styles(("Title", "Title", ""), ("AbstractTitle", "Abstract Title", ""),
                         ("Abstract", "Abstract", ""))


# The label before an abstract belongs to it; anywhere else it is a paragraph.
@pytest.mark.parametrize("content,meta,expected", [
    (p(r("T"), "Title") + p(r("Abstract"), "AbstractTitle") + p(r("S"), "Abstract") + p(r("b")),
     {"title": "MetaInlines([T])", "abstract": "MetaInlines([S])"}, "Para([b])"),
    (p(r("Abstract"), "AbstractTitle") + p(r("b")), {}, "Para([Abstract]),Para([b])"),
    (p(r("Abstract"), "AbstractTitle"), {}, "Para([Abstract])"),
    (p(r("b")) + p(r("Abstract"), "AbstractTitle") + p(r("S"), "Abstract"), {},
     "Para([b]),Para([Abstract]),Para([S])"),
])
def test_abstract_label(content, meta, expected):
    found = read(body(content, **{"word/styles.xml": ABSTRACT_STYLES}))
    assert {k: short(v) for k, v in found["meta"].items()} == meta
    assert ",".join(short(b) for b in found["blocks"]) == expected
