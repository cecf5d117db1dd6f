"""The DOCX reader's tables, pictures, complex fields, symbol fonts and
equations, on small packages zipped from hand-written parts."""
import io
import json
import re
import shutil
import subprocess
import zipfile

import pytest

from _ffi_wrapper import convert
from test_docx import blocks, body, p, package, r, read, short

M = 'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"'
RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships"


def rels(*entries):
    """Relationships as (id, target) or (id, target, "External")."""
    inner = ""
    for e in entries:
        mode = f' TargetMode="{e[2]}"' if len(e) > 2 else ""
        inner += f'<Relationship Id="{e[0]}" Type="image" Target="{e[1]}"{mode}/>'
    return f'<Relationships xmlns="{RELS_NS}">{inner}</Relationships>'


# --- tables -------------------------------------------------------------------


def tc(content, pr=""):
    return f"<w:tc><w:tcPr>{pr}</w:tcPr>{content}</w:tc>"


def cell(text, pr="", jc=None):
    ppr = f'<w:jc w:val="{jc}"/>' if jc else ""
    return tc(p(r(text), ppr=ppr), pr)


def tr(*cells, header=None):
    trpr = ""
    if header is not None:
        trpr = "<w:trPr><w:tblHeader/></w:trPr>" if header is True else \
            f'<w:trPr><w:tblHeader w:val="{header}"/></w:trPr>'
    return f"<w:tr>{trpr}{''.join(cells)}</w:tr>"


def tbl(*rows, grid=None, look=None):
    g = "" if grid is None else "<w:tblGrid>" + "".join(f'<w:gridCol w:w="{w}"/>' for w in grid) + "</w:tblGrid>"
    pr = f"<w:tblPr>{look}</w:tblPr>" if look else ""
    return f"<w:tbl>{pr}{g}{''.join(rows)}</w:tbl>"


SPAN = lambda n: f'<w:gridSpan w:val="{n}"/>'  # noqa: E731
RESTART = '<w:vMerge w:val="restart"/>'
CONTINUE = "<w:vMerge/>"
ALIGN = {"AlignLeft": "L", "AlignRight": "R", "AlignCenter": "C", "AlignDefault": ""}


def table_summary(t):
    """Columns as "align:width", then head and body rows as cells joined by
    "|", a cell as its blocks with "/rN" and "/cN" for spans."""
    _attr, caption, colspecs, head, bodies, _foot = t["c"]

    def col(column):
        align, width = column
        w = "d" if width["t"] == "ColWidthDefault" else f"{width['c']:.4g}"
        return ALIGN[align["t"]] + ":" + w

    def row(rw):
        out = []
        for _a, align, rs, cs, bl in rw[1]:
            s = ",".join(short(b) for b in bl) + ALIGN[align["t"]]
            s += f"/r{rs}" if rs != 1 else ""
            s += f"/c{cs}" if cs != 1 else ""
            out.append(s)
        return "|".join(out)

    assert len(bodies) == 1
    parts = [" ".join(col(c) for c in colspecs)]
    parts.append("H:" + ";".join(row(x) for x in head[1]))
    parts.append("B:" + ";".join(row(x) for x in bodies[0][3]))
    if caption[1]:
        parts.append("cap:" + ",".join(short(b) for b in caption[1]))
    return " ".join(parts)


TABLE_CASES = [
    # widths against the base 9370 - 10n
    (tbl(tr(cell("a"), cell("b")), grid=[4680, 4680]), ":0.5 :0.5 H: B:Plain([a])|Plain([b])"),
    (tbl(tr(cell("a"), cell("b")), grid=[2000, 2000]), ":0.2139 :0.2139 H: B:Plain([a])|Plain([b])"),
    (tbl(tr(cell("a")), grid=[9360]), ":1 H: B:Plain([a])"),
    (tbl(tr(cell("a"), cell("b")), grid=[0, 0]), ":d :d H: B:Plain([a])|Plain([b])"),
    (tbl(tr(cell("a")), grid=["x", 9360]), ":0 :1 H: B:Plain([a])"),
    # no grid: the widest row counts its cells
    (tbl(tr(cell("a"), cell("b")), tr(cell("c"), cell("d"), cell("e"))),
     ":d :d :d H: B:Plain([a])|Plain([b]);Plain([c])|Plain([d])|Plain([e])"),
    # a span clipped at the grid, extra cells dropped
    (tbl(tr(cell("a"), cell("b"), cell("c"), cell("d", SPAN(3)), cell("e")), grid=[1, 1, 1, 1]),
     ":0.0001072 :0.0001072 :0.0001072 :0.0001072 H: B:Plain([a])|Plain([b])|Plain([c])|Plain([d])"),
    (tbl(tr(cell("a", SPAN(2)), cell("b")), tr(cell("c"), cell("d"), cell("e")), grid=[0, 0, 0]),
     ":d :d :d H: B:Plain([a])/c2|Plain([b]);Plain([c])|Plain([d])|Plain([e])"),
    (tbl(tr(cell("a", SPAN(0)), cell("b", SPAN(-2))), grid=[0, 0]), ":d :d H: B:Plain([a])|Plain([b])"),
    # vertical merges
    (tbl(tr(cell("a", RESTART), cell("b")), tr(cell("", CONTINUE), cell("c")), tr(cell("x", CONTINUE), cell("d")),
         grid=[0, 0]),
     ":d :d H: B:Plain([a])/r3|Plain([b]);Plain([c]);Plain([d])"),
    (tbl(tr(cell("a", RESTART), cell("b")), tr(cell("c"), cell("d")), grid=[0, 0]),
     ":d :d H: B:Plain([a])|Plain([b]);Plain([c])|Plain([d])"),
    (tbl(tr(cell("a", SPAN(2) + RESTART), cell("b")), tr(cell("", SPAN(2) + CONTINUE), cell("c")), grid=[0, 0, 0]),
     ":d :d :d H: B:Plain([a])/r2/c2|Plain([b]);Plain([c])"),
    # head rows by flag
    (tbl(tr(cell("a"), header=True), tr(cell("b"), header="1"), tr(cell("c")), grid=[0]),
     ":d H:Plain([a]);Plain([b]) B:Plain([c])"),
    (tbl(tr(cell("a")), tr(cell("b"), header=True), tr(cell("c")), grid=[0],
         look='<w:tblLook w:val="04A0"/>'),
     ":d H: B:Plain([a]);Plain([b]);Plain([c])"),
    (tbl(tr(cell("a"), header="false"), tr(cell("b"), header="0"), grid=[0]), ":d H:Plain([a]) B:Plain([b])"),
    (tbl(tr(cell("a"), header=True), tr(cell("b"), header=True), grid=[0]), ":d H:Plain([a]);Plain([b]) B:"),
    # head rows by table look
    (tbl(tr(cell("a")), tr(cell("b")), grid=[0], look='<w:tblLook w:val="04A0"/>'), ":d H:Plain([a]) B:Plain([b])"),
    (tbl(tr(cell("a")), tr(cell("b")), grid=[0], look='<w:tblLook w:val=" +0020 "/>'), ":d H:Plain([a]) B:Plain([b])"),
    (tbl(tr(cell("a")), tr(cell("b")), grid=[0], look='<w:tblLook w:val="0480" w:firstRow="1"/>'),
     ":d H:Plain([a]) B:Plain([b])"),
    (tbl(tr(cell("a")), tr(cell("b")), grid=[0], look='<w:tblLook w:val="0480" w:firstRow="0"/>'),
     ":d H: B:Plain([a]);Plain([b])"),
    (tbl(tr(cell("a")), tr(cell("b")), grid=[0], look='<w:tblLook w:val="10020" w:firstRow="off"/>'),
     ":d H: B:Plain([a]);Plain([b])"),
    (tbl(tr(cell("a")), tr(cell("b")), grid=[0], look='<w:tblLook w:firstRow="true"/>'),
     ":d H:Plain([a]) B:Plain([b])"),
    # alignments: from the first body cell of each column that is not merged on
    (tbl(tr(cell("h", jc="center"), cell("i", jc="both"), header=True),
         tr(cell("a", jc="left"), cell("b", jc="right")), tr(cell("c", jc="right"), cell("d", jc="center")),
         grid=[0, 0]),
     "L:d R:d H:Plain([h])C|Plain([i])L B:Plain([a])L|Plain([b])R;Plain([c])R|Plain([d])C"),
    (tbl(tr(cell("a", SPAN(2), jc="right")), tr(cell("b"), cell("c", jc="center")), grid=[0, 0]),
     "R:d C:d H: B:Plain([a])R/c2;Plain([b])|Plain([c])C"),
    (tbl(tr(cell("a", jc="distribute")), grid=[0]), ":d H: B:Plain([a])"),
    # cell content: one paragraph is Plain, more stay Para; tables nest
    (tbl(tr(tc(p(r("a")) + p(r("b"))), tc(""))), ":d :d H: B:Para([a]),Para([b])|"),
    (tbl(tr(tc(tbl(tr(cell("in")), grid=[0]) + p("")))),
     ":d H: B:Table([,[],[]],[None,[]],[[AlignDefault,ColWidthDefault]],[[,[],[]],[]],[[[,[],[]],0,[],"
     "[[[,[],[]],[[[,[],[]],AlignDefault,1,1,[Plain([in])]]]]]]],[[,[],[]],[]])"),
]


@pytest.mark.parametrize("xml,expected", TABLE_CASES, ids=range(len(TABLE_CASES)))
def test_tables(xml, expected):
    [t] = read(body(xml))["blocks"]
    assert t["t"] == "Table"
    assert table_summary(t) == expected


def test_table_edges():
    # A table without rows gives nothing, but still ends the metadata run.
    styles = ('<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
              '<w:style w:styleId="T"><w:name w:val="Title"/></w:style>'
              '<w:style w:styleId="C"><w:name w:val="Caption"/></w:style>'
              '<w:style w:styleId="L"><w:name w:val="List"/></w:style></w:styles>')
    doc = read(body(tbl(grid=[100]) + p(r("t"), "T"), **{"word/styles.xml": styles}))
    assert doc["blocks"] == [{"t": "Para", "c": [{"t": "Str", "c": "t"}]}] and doc["meta"] == {}

    # Lists are numbered within each cell.
    numbering = ('<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
                 '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/>'
                 '<w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>'
                 '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>')
    item = lambda t: p(r(t), ppr='<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>')  # noqa: E731
    doc = read(body(item("x") + tbl(tr(tc(item("a") + item("b")), tc(item("c")))) + item("y"),
                    **{"word/numbering.xml": numbering}))
    lists = [b for b in doc["blocks"] if b["t"] == "OrderedList"]
    assert [x["c"][0][0] for x in lists] == [1, 2]
    cells = doc["blocks"][1]["c"][4][0][3][0][1]
    assert [c[4][0]["c"][0][0] for c in cells] == [1, 1]

    # Captions pair with the table or picture beside them.
    cap = p(r("Cap"), "C")
    t = tbl(tr(cell("a")), grid=[0])
    for xml in (cap + t, t + cap):
        [b] = read(body(xml, **{"word/styles.xml": styles}))["blocks"]
        assert b["t"] == "Table" and table_summary(b).endswith("cap:Para([Cap])")
    pic = p(drawing("rId1"))
    parts = {"word/_rels/document.xml.rels": rels(("rId1", "media/a.png")), "word/styles.xml": styles,
             "word/media/a.png": b"png"}
    for xml in (cap + pic, pic + cap):
        assert blocks(body(xml, **parts)) == \
            "Figure([,[],[]],[None,[Para([Cap])]],[Plain([Image([,[],[[width,1.0in],[height,0.5in]]],[],[media/a.png,])])])"
    # A caption between two tables goes to the first; a caption with nothing
    # beside it stays a paragraph.
    got = [table_summary(b) if b["t"] == "Table" else short(b)
           for b in read(body(t + cap + t + p(r("x")) + cap, **parts))["blocks"]]
    assert got == [":d H: B:Plain([a]) cap:Para([Cap])", ":d H: B:Plain([a])", "Para([x])", "Para([Cap])"]


# --- text boxes ---------------------------------------------------------------


def box_content(*paragraphs):
    return "<w:txbxContent>" + "".join(paragraphs) + "</w:txbxContent>"


def drawing_box(content):
    return ('<w:drawing><wp:anchor xmlns:wp="wp"><a:graphic xmlns:a="a"><a:graphicData>'
            '<wps:wsp xmlns:wps="wps"><wps:txbx>' + content + "</wps:txbx></wps:wsp>"
            "</a:graphicData></a:graphic></wp:anchor></w:drawing>")


def vml_box(content):
    return '<w:pict><v:shape xmlns:v="v"><v:textbox>' + content + "</v:textbox></v:shape></w:pict>"


def alternate(choice, fallback):
    inner = ""
    if choice is not None:
        inner += '<mc:Choice Requires="wps">' + choice + "</mc:Choice>"
    if fallback is not None:
        inner += "<mc:Fallback>" + fallback + "</mc:Fallback>"
    return '<mc:AlternateContent xmlns:mc="mc">' + inner + "</mc:AlternateContent>"


BOX = box_content(p(r("boxed")))
TEXT_BOX_CASES = [
    # A DrawingML box and a VML box: a Div after the paragraph of the anchor.
    (p(r("before") + "<w:r>" + drawing_box(BOX) + "</w:r>" + r(" after")),
     "Para([before,_,after]),Div([,[],[]],[Para([boxed])])"),
    (p("<w:r>" + vml_box(BOX) + "</w:r>"), "Div([,[],[]],[Para([boxed])])"),
    # The same box as a choice and its fallback is read once, from the
    # fallback; a choice alone is read too.
    (p("<w:r>" + alternate(drawing_box(BOX), vml_box(BOX)) + "</w:r>") + p(r("next")),
     "Div([,[],[]],[Para([boxed])]),Para([next])"),
    (p("<w:r>" + alternate(drawing_box(BOX), None) + "</w:r>"), "Div([,[],[]],[Para([boxed])])"),
    (p(alternate("<w:r>" + drawing_box(BOX) + "</w:r>", None)), "Div([,[],[]],[Para([boxed])])"),
    # A box holding a table and two paragraphs; two boxes of one drawing.
    (p("<w:r>" + drawing_box(box_content(p(r("one")), tbl(tr(cell("c"))), p(r("two")))) + "</w:r>"),
     "Div([,[],[]],[Para([one]),Table"),
    (p("<w:r>" + drawing_box(BOX + box_content(p(r("second")))) + "</w:r>"),
     "Div([,[],[]],[Para([boxed])]),Div([,[],[]],[Para([second])])"),
    # A box in a box: the inner one follows its own anchor's paragraph.
    (p("<w:r>" + drawing_box(box_content(p(r("out") + "<w:r>" + drawing_box(BOX) + "</w:r>"))) + "</w:r>"),
     "Div([,[],[]],[Para([out]),Div([,[],[]],[Para([boxed])])])"),
    # An empty box adds nothing.
    (p(r("x") + "<w:r>" + drawing_box(box_content()) + "</w:r>"), "Para([x])"),
]


@pytest.mark.parametrize("xml,expected", TEXT_BOX_CASES)
def test_text_boxes(xml, expected):
    assert blocks(body(xml)).startswith(expected)


def test_text_boxes_nest_boundedly():
    xml = BOX
    for _ in range(40):
        xml = box_content(p(r("t") + "<w:r>" + drawing_box(xml) + "</w:r>"))
    got = blocks(body(p("<w:r>" + drawing_box(xml) + "</w:r>")))
    assert got.count("Div(") == 8


def test_picture_in_a_choice():
    xml = "<w:r>" + alternate(drawing("rId1")[len("<w:r><w:rPr><w:b/></w:rPr>"):-6], None) + "</w:r>"
    got = image_of(xml, [("rId1", "media/a.png")], **{"word/media/a.png": b"A"})
    assert got == "Para([Image([,[],[[width,1.0in],[height,0.5in]]],[],[media/a.png,])])"


# --- pictures -----------------------------------------------------------------


def drawing(rid, cx=914400, cy=457200, descr=None, attr="r:embed"):
    d = "" if descr is None else f' descr="{descr}"'
    return (f'<w:r><w:rPr><w:b/></w:rPr><w:drawing><wp:inline xmlns:wp="wp"><wp:extent cx="{cx}" cy="{cy}"/>'
            f'<wp:docPr id="1"{d}/><a:graphic xmlns:a="a"><a:blip {attr}="{rid}"/></a:graphic></wp:inline>'
            "</w:drawing></w:r>")


def vml(attrs):
    return f'<w:r><w:pict><v:shape xmlns:v="v"><v:imagedata {attrs}/></v:shape></w:pict></w:r>'


def epub_media(parts):
    """The media files an EPUB made from the document holds, by bytes."""
    z = zipfile.ZipFile(io.BytesIO(convert("docx", "epub", package(parts))))
    return sorted(z.read(n) for n in z.namelist() if n.startswith("EPUB/media/"))


def image_of(xml, rel_list, **extra):
    parts = body(p(xml), **{"word/_rels/document.xml.rels": rels(*rel_list)}, **extra)
    return blocks(parts)


PICTURE_CASES = [
    (drawing("rId1"), "Para([Image([,[],[[width,1.0in],[height,0.5in]]],[],[media/a.PNG,])])"),
    (drawing("rId1", 1, 0), "Para([Image([,[],[[width,0.0000010936132983377078in]]],[],[media/a.PNG,])])"),
    (drawing("rId1", 0, 1371600), "Para([Image([,[],[[height,1.5in]]],[],[media/a.PNG,])])"),
    (drawing("rId1", -5, "+1828800"), "Para([Image([,[],[[height,2.0in]]],[],[media/a.PNG,])])"),
    (drawing("rId1", " 5", "1e3"), "Para([Image([,[],[]],[],[media/a.PNG,])])"),
    (drawing("rId1", 9223372036854775807, 9223372036854775808),
     "Para([Image([,[],[[width,10086802315020.533in]]],[],[media/a.PNG,])])"),
    (drawing("rId1", descr="two  \twords"), "Para([Image([,[],[[width,1.0in],[height,0.5in]]],[two,_,words],"
                                             "[media/a.PNG,])])"),
    (drawing("rId1", attr="embed"), "Para([Image([,[],[[width,1.0in],[height,0.5in]]],[],[media/a.PNG,])])"),
    (drawing("rId9"), ""),
    (drawing("rId3", attr="r:link"), "Para([Image([,[],[[width,1.0in],[height,0.5in]]],[],[http://x/p.png,])])"),
    (drawing("rId2"), "Para([Image([,[],[[width,1.0in],[height,0.5in]]],[],[media/b.emf,])])"),
    # An absolute part name names the part a relative target would.
    (drawing("rId4"), "Para([Image([,[],[[width,1.0in],[height,0.5in]]],[],[media/c.png,])])"),
    (vml('r:id="rId1"'), "Para([Image([,[],[]],[],[media/a.PNG,])])"),
    (vml('o:title="x"'), ""),
    # In a bold run, still no Strong; beside text, an ordinary inline.
    (r("see", "<w:b/>") + drawing("rId1", 0, 0), "Para([Strong([see]),Image([,[],[]],[],[media/a.PNG,])])"),
]


@pytest.mark.parametrize("xml,expected", PICTURE_CASES, ids=range(len(PICTURE_CASES)))
def test_pictures(xml, expected):
    rel_list = [("rId1", "../media/a.PNG"), ("rId2", "word/media/b.emf"),
                ("rId3", "http://x/p.png", "External"), ("rId4", "/word/media/c.png")]
    got = image_of(xml, rel_list, **{"word/media/a.PNG": b"A", "word/media/b.emf": b"B"})
    assert got == expected


def test_picture_media():
    rel_list = [("rId1", "../media/a.PNG"), ("rId2", "./media/a.PNG"), ("rId3", "http://x/p.png", "External"),
                ("rId4", "/word/media/c.png"), ("rId5", "media/gone.png")]
    parts = body(p(drawing("rId1") + drawing("rId2") + drawing("rId3", attr="r:link") + drawing("rId4")
                   + drawing("rId5")),
                 **{"word/_rels/document.xml.rels": rels(*rel_list), "word/media/a.PNG": b"\x89PNG-a",
                    "word/media/c.png": b"\x89PNG-c", "word/word/media/c.png": b"never"})
    # Two drawings of one target, one media entry; the absolute part name
    # is the part "word/media/c.png"; linked and missing pictures add nothing.
    assert epub_media(parts) == [b"\x89PNG-a", b"\x89PNG-c"]
    # The DOCX writer embeds the same bytes again, once per drawing: each
    # picture it writes has its own relationship and media part.
    try:
        written = convert("docx", "docx", package(parts))
    except RuntimeError as err:
        if "not enabled" in str(err):
            return
        raise
    out = zipfile.ZipFile(io.BytesIO(written))
    assert sorted(out.read(n) for n in out.namelist() if n.startswith("word/media/")) == (
        [b"\x89PNG-a"] * 2 + [b"\x89PNG-c"])


# --- complex fields -----------------------------------------------------------


def fld(kind):
    return f'<w:r><w:fldChar w:fldCharType="{kind}"/></w:r>'


def instr(text):
    return f'<w:r><w:instrText xml:space="preserve">{text}</w:instrText></w:r>'


def field(code, result):
    return fld("begin") + instr(code) + fld("separate") + result + fld("end")


FIELD_CASES = [
    (field('HYPERLINK "http://a.b/c d" \\l "sec 1"', r("x")), "Link([,[],[]],[x],[http://a.b/c d#sec 1,])"),
    (field('HYPERLINK \\l "sec1"', r("x")), "Link([,[],[]],[x],[#sec1,])"),
    (field("HYPERLINK", r("x")), "x"),
    (field('hyperlink "u"', r("x")), "Link([,[],[]],[x],[u,])"),
    (field('HYPERLINK \\L "anchor"', r("x")), "Link([,[],[]],[x],[anchor,])"),
    (field('HYPERLINK \\o "tip" \\t "_blank" "u"', r("x")), "Link([,[],[]],[x],[u,])"),
    (field('HYPERLINK "u" \\l', r("x")), "Link([,[],[]],[x],[u,])"),
    (field('HYPERLINK "a\\"b\\\\c\\d"', r("x")), 'Link([,[],[]],[x],[a"b\\c\\d,])'),
    (field('HYPERLINK"u"\\l"a"', r("x")), "Link([,[],[]],[x],[u#a,])"),
    (field('HYPERLINK "" \\l ""', r("x")), "Link([,[],[]],[x],[#,])"),
    (field('HYPERLINK ""', r("x")), "x"),
    (field("HYPERLINK\u3000u", r("x")), "Link([,[],[]],[x],[u,])"),
    (field("PAGEREF _Toc1 \\h", r("3")), "Link([,[],[]],[3],[#_Toc1,])"),
    (field("PAGEREF _Toc1", r("3")), "3"),
    (field("REF \\H bm \\* MERGEFORMAT", r("see")), "Link([,[],[]],[see],[#bm,])"),
    (field("REF \\h", r("see")), "see"),
    (field("PAGE", r("7")), "7"),
    # the result keeps its formatting inside the link
    (field("HYPERLINK u", r("a", "<w:b/>") + r(" b")), "Link([,[],[]],[Strong([a]),_,b],[u,])"),
    # a nested field is resolved first
    (field("HYPERLINK outer", r("a ") + field("HYPERLINK inner", r("b")) + r(" c")),
     "Link([,[],[]],[a,_,Link([,[],[]],[b],[inner,]),_,c],[outer,])"),
    (field("HYPERLINK u", r("a ") + field("PAGE", r("1"))), "Link([,[],[]],[a,_,1],[u,])"),
    # without a separator: no link and no text
    (r("a ") + fld("begin") + instr("HYPERLINK u") + r("hidden") + fld("end") + r(" b"), "a,_,b"),
    # instruction-phase text in ordinary text elements is dropped
    (fld("begin") + instr("PAGE") + r("code") + fld("separate") + r("1") + fld("end"), "1"),
    # a field spread over many runs
    (fld("begin") + instr("HYPER") + instr("LINK ") + instr('"u') + instr('rl"') + fld("separate")
     + r("a") + r(" ") + r("b") + fld("end") + r("!"), "Link([,[],[]],[a,_,b],[url,]),!"),
    # a second separator moves the start of the result
    (fld("begin") + instr("HYPERLINK u") + fld("separate") + r("a ") + fld("separate") + r("b") + fld("end"),
     "a,_,Link([,[],[]],[b],[u,])"),
    # separators and ends without a field do nothing; a field left open
    # keeps what followed its separator
    (fld("separate") + fld("end") + r("a ") + fld("begin") + instr("HYPERLINK u") + fld("separate") + r("b"),
     "a,_,b"),
]


@pytest.mark.parametrize("xml,expected", FIELD_CASES, ids=range(len(FIELD_CASES)))
def test_fields(xml, expected):
    got = blocks(body(p(xml)))
    assert got == f"Para([{expected}])"


def test_field_across_paragraphs():
    # A field cannot span paragraphs: the later paragraph's text stays.
    got = blocks(body(p(fld("begin") + instr("HYPERLINK u") + fld("separate") + r("a"))
                      + p(r("b") + fld("end"))))
    assert got == "Para([a]),Para([b])"


# --- symbol fonts -------------------------------------------------------------


def font(ascii=None, hansi=None):
    a = f' w:ascii="{ascii}"' if ascii else ""
    h = f' w:hAnsi="{hansi}"' if hansi else ""
    return f"<w:rFonts{a}{h}/>"


SYMBOL_CASES = [
    (r("abg", font("Symbol")), "\u03b1\u03b2\u03b3"),
    (r("a b", font("Symbol")), "\u03b1\u00a0\u03b2"),
    (r("1J", font("Wingdings")), "\U0001F4C2\u263A"),
    (r("1 J", font("Wingdings")), "\U0001F4C2 \u263A"),
    (r("a", font("Times New Roman", "Symbol")), "\u03b1"),
    (r("a", font("Symbol", "Arial")), "\u03b1"),
    (r("a", font(None, "Wingdings")), "\u264B"),
    (r("a", font("symbol")), "a"),
    (r("a", font("Wingdings 2", "Webdings")), "a"),
    (r("\u00e9\uf061~`", font("Symbol")), "\u00e9\uf061\u223c\uf8e5"),
    (r("CFJjVW", font("Symbol")), "\u03a7\u03a6\u03d1\u03d5\u03c2\u2126"),
    # a "sym" element is not looked up in the table
    ('<w:r><w:rPr><w:rFonts w:ascii="Symbol"/></w:rPr><w:sym w:font="Symbol" w:char="0061"/></w:r>', "a"),
]


@pytest.mark.parametrize("xml,expected", SYMBOL_CASES, ids=range(len(SYMBOL_CASES)))
def test_symbol_fonts(xml, expected):
    [para] = read(body(p(xml)))["blocks"]
    text = "".join(i["c"] if i["t"] == "Str" else " " for i in para["c"])
    assert text == expected


# --- equations ----------------------------------------------------------------


def mr(text):
    return f'<m:r><m:t xml:space="preserve">{text}</m:t></m:r>'


def el(name, *children, **props):
    return f"<m:{name}>{''.join(children)}</m:{name}>"


def e(*c):
    return el("e", *c)


def prop(name, val):
    return f'<m:{name} m:val="{val}"/>'


def delim(*operands, beg=None, end=None, sep=None):
    pr = ""
    if beg is not None:
        pr += prop("begChr", beg)
    if end is not None:
        pr += prop("endChr", end)
    if sep is not None:
        pr += prop("sepChr", sep)
    return el("d", el("dPr", pr), *operands)


def nary(chr_, sub, sup, operand):
    pr = el("naryPr", prop("chr", chr_)) if chr_ else ""
    parts = [pr]
    if sub is not None:
        parts.append(el("sub", sub))
    if sup is not None:
        parts.append(el("sup", sup))
    return el("nary", *parts, e(operand))


EQUATIONS = [
    (el("sSup", e(mr("x")), el("sup", mr("2"))), "x^{2}"),
    (el("sSub", e(mr("a")), el("sub", mr("i"))), "a_{i}"),
    (el("sSubSup", e(mr("a")), el("sub", mr("i")), el("sup", mr("2"))), "a_{i}^{2}"),
    (el("sSup", e(mr("x"))), "x^{}"),
    (el("sPre", el("sub", mr("1")), el("sup", mr("2")), e(mr("X"))), "{}_{1}^{2}X"),
    (mr("\u03b1+\u03b2"), "\\alpha +\\beta "),
    (mr("\u03b9\u00b1\u22c5"), "\u03b9\\pm \\cdot "),
    (el("f", el("fPr", prop("type", "lin")), el("num", mr("1")), el("den", mr("2"))), "\\frac{1}{2}"),
    (el("f", el("den", mr("2"))), "\\frac{}{2}"),
    (el("rad", el("deg"), e(mr("x"))), "\\sqrt{x}"),
    (el("rad", el("deg", mr("3")), e(mr("x"))), "\\sqrt[3]{x}"),
    (el("rad", e(mr("x"))), "\\sqrt{x}"),
    (nary(None, "", "", mr("x")), "\\int x"),
    (nary("\u2211", mr("i=1"), mr("n"), mr("i")), "\\sum_{i=1}^{n}i"),
    (nary("\u222e", None, mr("b"), mr("f")), "\\oint^{b}f"),
    (nary("\u2a06", None, None, mr("A")), "\\bigsqcup A"),
    (nary("x", None, None, mr("A")), "\\int A"),
    (delim(e(mr("x"))), "(x)"),
    (delim(e(mr("x")), beg="[", end="]"), "\\lbrack x\\rbrack"),
    (delim(e(mr("x")), beg="|", end="|"), "|x|"),
    (delim(e(mr("x")), beg="{"), "\\left\\{ x \\right)"),
    (delim(e(mr("a")), e(mr("b"))), "\\left( a \\middle| b \\right)"),
    (delim(e(mr("a")), e(mr("b")), sep=","), "\\left( a,b \\right)"),
    (delim(e(mr("a")), e(mr("b")), sep="|"), "\\left( a \\middle| b \\right)"),
    (delim(e(mr("a")), e(mr("b")), sep="\u2223"), "\\left( a\u2223b \\right)"),
    (delim(e(mr("x")), beg=""), "\\left. x \\right)"),
    (delim(e(mr("x")), beg="\u27e8", end="\u27e9"), "\\left\\langle x \\right\\rangle"),
    (delim(e(mr("x")), beg="\u230a", end="\u230b"), "\\left\\lfloor x \\right\\rfloor"),
    (delim(e(mr("x")), beg="\u2308", end="\u2309"), "\\left\\lceil x \\right\\rceil"),
    (delim(e(mr("x")), beg="\u2016", end="\u2016"), "\\left\\| x \\right\\|"),
    (delim(e(el("f", el("num", mr("1")), el("den", mr("2"))))), "\\left( \\frac{1}{2} \\right)"),
    (delim(), "()"),
    # a closing command before a letter is kept apart from it
    (delim(e(mr("x")), beg="[", end="]") + mr("y"), "\\lbrack x\\rbrack y"),
    (delim(e(mr("x")), beg="\u27e8", end="\u27e9") + mr("2"), "\\left\\langle x \\right\\rangle2"),
    (delim(e(mr("x")), beg="[", end="]") + el("func", el("fName", mr("sin")), e(mr("x"))),
     "\\lbrack x\\rbrack\\sin x"),
    (delim(e(mr("x")), beg="[", end="]") + el("func", el("fName", mr("f")), e(mr("x"))),
     "\\lbrack x\\rbrack f x"),
    (el("m", el("mr", e(mr("a")), e(mr("b"))), el("mr", e(mr("c")), e(mr("d")))),
     "\\begin{matrix}\na & b \\\\\nc & d\n\\end{matrix}"),
    (el("m"), "\\begin{matrix}\n\n\\end{matrix}"),
    (el("eqArr", e(mr("x=1")), e(mr("y=2"))), "\\begin{array}{r}\nx=1 \\\\\ny=2\n\\end{array}"),
    (el("func", el("fName", mr("sin")), e(mr("x"))), "\\sin x"),
    (el("func", el("fName", mr(" lim ")), e(mr("x"))), "\\lim x"),
    (el("func", el("fName", mr("f")), e(mr("x"))), "f x"),
    (el("func", el("fName", el("limLow", e(mr("lim")), el("lim", mr("n\u2192\u221e")))), e(mr("a"))),
     "lim_{n\\to \\infty } a"),
    (el("func", el("fName", mr(" ") + el("func", el("fName", mr(" max ")), e()) + mr(" ")), e(mr("x"))),
     "\\max x"),
    (el("func", el("fName"), e(mr("x"))), " x"),
    (el("acc", el("accPr", prop("chr", "\u0302")), e(mr("a"))), "\\widehat{a}"),
    (el("acc", el("accPr", prop("chr", "\u20d7")), e(mr("v"))), "\\vec{v}"),
    (el("acc", el("accPr", prop("chr", "\u0308")), e(mr("x"))), "\\ddot{x}"),
    (el("acc", e(mr("a"))), "\\widehat{a}"),
    (el("bar", e(mr("x"))), "\\underline{x}"),
    (el("bar", el("barPr", prop("pos", "top")), e(mr("x"))), "\\overline{x}"),
    (el("groupChr", e(mr("x"))), "\\overbrace{x}"),
    (el("groupChr", el("groupChrPr", prop("chr", "\u23df")), e(mr("x"))), "\\underbrace{x}"),
    (el("limLow", e(mr("lim")), el("lim", mr("n"))), "lim_{n}"),
    (el("limUpp", e(mr("X")), el("lim", mr("k"))), "X^{k}"),
    (el("box", e(mr("x"))) + el("borderBox", e(mr("y"))), "xy"),
    (e("<w:bookmarkStart/>stray", mr("x")), "x"),
]

# Characters TeX reads as markup, in run text.
SPECIAL_RUNS = [
    ("%", "\\%"), ("#", "\\#"), ("&", "\\&"), ("$", "\\$"), ("_", "\\_"), ("{", "\\{"),
    ("}", "\\}"), ("~", "\\text{\\textasciitilde}"), ("^", "\\text{\\textasciicircum}"),
    ("\\", "\\text{\\textbackslash}"),
]


def omath(xml):
    return f"<m:oMath {M}>{xml}</m:oMath>"


def formula(xml, display=False):
    content = f"<m:oMathPara {M}>{omath(xml)}</m:oMathPara>" if display else omath(xml)
    [para] = read(body(f"<w:p>{content}</w:p>"))["blocks"]
    [m] = para["c"]
    assert m["t"] == "Math"
    return m["c"][0]["t"], m["c"][1]


@pytest.mark.parametrize("xml,tex", EQUATIONS, ids=range(len(EQUATIONS)))
def test_equations(xml, tex):
    assert formula(xml) == ("InlineMath", tex)


def test_special_characters():
    for char, tex in SPECIAL_RUNS:
        text = {"&": "&amp;"}.get(char, char)
        got = formula(mr(f"a{text}b"))[1]
        assert got == f"a{tex}b"
        # The TeX math parser reads the character back.
        doc = {"rizozi-api-version": [1, 23, 1, 2], "meta": {},
               "blocks": [{"t": "Para", "c": [{"t": "Math", "c": [{"t": "InlineMath"}, got]}]}]}
        assert convert("json", "plain", json.dumps(doc)).strip() == f"a{char}b"


def test_math_placement():
    # Display math from the first formula of an oMathPara; inline math in
    # runs takes the run's formatting.
    para = f"<m:oMathPara {M}>{omath(mr('a'))}{omath(mr('b'))}</m:oMathPara>"
    assert blocks(body(f"<w:p>{para}</w:p>")) == "Para([Math(DisplayMath,a)])"
    assert blocks(body(f"<w:p><m:oMathPara {M}/></w:p>")) == ""
    run = f"<w:r><w:rPr><w:b/></w:rPr>{omath(mr('x'))}</w:r>"
    assert blocks(body(p(r("s ") + run))) == "Para([s,_,Strong([Math(InlineMath,x)])])"
    assert blocks(body(p(omath("")))) == "Para([Math(InlineMath,)])"


def compiles(tex_formulas, tmp_path):
    lines = []
    for t in tex_formulas:
        lines.append(f"\\({t}\\)\n\n\\[{t}\\]\n")
    src = "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n" + "\n".join(lines) + \
        "\\end{document}\n"
    (tmp_path / "m.tex").write_text(src, encoding="utf-8")
    done = subprocess.run(["pdflatex", "-halt-on-error", "-interaction=nonstopmode", "m.tex"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=120)
    return done.returncode == 0, done.stdout[-2000:]


@pytest.mark.skipif(shutil.which("pdflatex") is None, reason="pdflatex is not installed")
def test_equations_compile(tmp_path):
    # Every TeX of the table (non-ASCII letters the map keeps aside) and
    # every run with a special character compiles.
    texs = [formula(x)[1] for x, _ in EQUATIONS]
    texs = [t for t in texs if all(ord(c) < 128 for c in t)]
    texs += [formula(mr(f"a{ {'&': '&amp;'}.get(c, c) }b"))[1] for c, _ in SPECIAL_RUNS]
    ok, log = compiles(texs, tmp_path)
    assert ok, log
