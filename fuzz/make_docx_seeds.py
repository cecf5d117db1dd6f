"""Writes the DOCX seeds: whole packages for fuzz/corpus/docx/ and the same
parts joined by 0x01 bytes for fuzz/corpus/docx_parts/."""
import io
import pathlib
import zipfile

root = pathlib.Path(__file__).parent / "corpus"
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'

STYLES = (
    f'<w:styles {W}><w:style w:styleId="H1"><w:name w:val="heading 1"/></w:style>'
    '<w:style w:styleId="Q"><w:name w:val="Quote"/></w:style>'
    '<w:style w:styleId="C"><w:name w:val="Source Code"/></w:style>'
    '<w:style w:styleId="T"><w:name w:val="Title"/></w:style>'
    '<w:style w:styleId="Cap"><w:name w:val="Caption"/></w:style>'
    '<w:style w:styleId="F"><w:name w:val="Fancy"/><w:basedOn w:val="H1"/><w:rPr><w:b/></w:rPr></w:style>'
    '<w:style w:styleId="V"><w:name w:val="Verbatim Char"/></w:style></w:styles>'
)
NUMBERING = (
    f'<w:numbering {W}><w:abstractNum w:abstractNumId="0">'
    '<w:lvl w:ilvl="0"><w:start w:val="3"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1)"/></w:lvl>'
    '<w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>'
    '<w:num w:numId="1"><w:abstractNumId w:val="0"/>'
    '<w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride></w:num></w:numbering>'
)
FOOTNOTES = (
    f'<w:footnotes {W}><w:footnote w:type="separator" w:id="-1"><w:p/></w:footnote>'
    '<w:footnote w:id="1"><w:p><w:r><w:t>note</w:t></w:r>'
    '<w:r><w:footnoteReference w:id="1"/></w:r></w:p></w:footnote></w:footnotes>'
)


M = 'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"'
RELS = (
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="image" Target="media/a.png"/>'
    '<Relationship Id="rId2" Type="image" Target="http://x/y.png" TargetMode="External"/>'
    '<Relationship Id="rId3" Type="image" Target="/word/media/a.png"/></Relationships>'
)
PNG = "\x89PNG\r\n"


def para(inner, style=None, ppr=""):
    s = f'<w:pStyle w:val="{style}"/>' if style else ""
    return f"<w:p><w:pPr>{s}{ppr}</w:pPr>{inner}</w:p>"


BODIES = {
    "basic": para('<w:r><w:t>Title</w:t></w:r>', "T") + para('<w:r><w:t>Head</w:t></w:r>', "H1")
    + para('<w:r><w:rPr><w:b/><w:i/></w:rPr><w:t xml:space="preserve">bold </w:t></w:r>'
           '<w:r><w:rPr><w:rStyle w:val="V"/></w:rPr><w:t>code</w:t></w:r>'
           '<w:r><w:footnoteReference w:id="1"/></w:r>'),
    "lists": "".join(para(f'<w:r><w:t>item {i}</w:t></w:r>', None,
                          f'<w:numPr><w:ilvl w:val="{i % 2}"/><w:numId w:val="1"/></w:numPr>')
                     for i in range(4)),
    "blocks": para('<w:r><w:t>q</w:t></w:r>', "Q") + para('<w:r><w:t>c</w:t><w:br/><w:tab/></w:r>', "C")
    + para("<w:r><w:t>cap</w:t></w:r>", "Cap") + para('<w:r><w:t>ind</w:t></w:r>', None,
                                                      '<w:ind w:left="720" w:hanging="360"/>')
    + "<w:sdt><w:sdtContent>" + para("<w:ins><w:r><w:t>in</w:t></w:r></w:ins>") + "</w:sdtContent></w:sdt>"
    + para('<w:hyperlink w:anchor="a"><w:r><w:t>link</w:t></w:r></w:hyperlink>', "F"),
    "tables": '<w:tbl><w:tblPr><w:tblLook w:val="04A0" w:firstRow="1"/></w:tblPr>'
    '<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="3000"/><w:gridCol w:w="0"/></w:tblGrid>'
    '<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr>'
    + para('<w:r><w:t>h</w:t></w:r>', None, '<w:jc w:val="center"/>') + '</w:tc><w:tc><w:p/></w:tc></w:tr>'
    '<w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr>' + para('<w:r><w:t>a</w:t></w:r>') + '</w:tc>'
    '<w:tc><w:tbl><w:tr><w:tc>' + para('<w:r><w:t>in</w:t></w:r>') + '</w:tc></w:tr></w:tbl><w:p/></w:tc>'
    '<w:tc>' + para('<w:r><w:t>b</w:t></w:r>', None, '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>')
    + '</w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>'
    + para("<w:r><w:t>cap</w:t></w:r>", "Cap"),
    "drawings": para('<w:r><w:drawing><wp:inline xmlns:wp="wp"><wp:extent cx="914400" cy="457200"/>'
                     '<wp:docPr id="1" descr="alt text"/><a:graphic xmlns:a="a"><a:blip r:embed="rId1"/>'
                     '</a:graphic></wp:inline></w:drawing></w:r>'
                     '<w:r><w:pict><v:shape xmlns:v="v"><v:imagedata r:id="rId1"/></v:shape></w:pict></w:r>'
                     '<w:r><w:drawing><a:blip r:link="rId2"/></w:drawing></w:r>'
                     '<w:r><w:drawing><a:blip r:embed="rId3"/></w:drawing></w:r>')
    + para("<w:r><w:t>cap</w:t></w:r>", "Cap")
    + para('<w:r><w:rPr><w:rFonts w:ascii="Symbol" w:hAnsi="Wingdings"/></w:rPr><w:t>abg 1J</w:t></w:r>'),
    "fields": para('<w:r><w:fldChar w:fldCharType="begin"/></w:r>'
                   '<w:r><w:instrText xml:space="preserve"> HYPERLINK "http://x" \\l "a\\"b" \\o "t"</w:instrText></w:r>'
                   '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>x </w:t></w:r>'
                   '<w:r><w:fldChar w:fldCharType="begin"/><w:instrText>PAGEREF _Toc1 \\h</w:instrText>'
                   '<w:fldChar w:fldCharType="separate"/><w:t>3</w:t><w:fldChar w:fldCharType="end"/></w:r>'
                   '<w:r><w:fldChar w:fldCharType="end"/></w:r>'
                   '<w:r><w:fldChar w:fldCharType="begin"/><w:instrText>PAGE</w:instrText>'
                   '<w:fldChar w:fldCharType="end"/></w:r>'),
    "math": f'<w:p><m:oMath {M}><m:f><m:num><m:r><m:t>1</m:t></m:r></m:num><m:den><m:r><m:t>2</m:t></m:r>'
    '</m:den></m:f><m:sSubSup><m:e><m:r><m:t>x</m:t></m:r></m:e><m:sub><m:r><m:t>i</m:t></m:r></m:sub>'
    '<m:sup><m:r><m:t>2</m:t></m:r></m:sup></m:sSubSup><m:rad><m:deg/><m:e><m:r><m:t>y</m:t></m:r></m:e></m:rad>'
    '<m:nary><m:naryPr><m:chr m:val="\u2211"/></m:naryPr><m:sub><m:r><m:t>k</m:t></m:r></m:sub><m:sup/>'
    '<m:e><m:d><m:dPr><m:begChr m:val="["/><m:endChr m:val="]"/><m:sepChr m:val=","/></m:dPr>'
    '<m:e><m:r><m:t>a%</m:t></m:r></m:e><m:e><m:r><m:t>b</m:t></m:r></m:e></m:d></m:e></m:nary>'
    '<m:func><m:fName><m:r><m:t> sin</m:t></m:r></m:fName><m:e><m:acc><m:accPr><m:chr m:val="\u20d7"/></m:accPr>'
    '<m:e><m:r><m:t>v</m:t></m:r></m:e></m:acc></m:e></m:func><m:m><m:mr><m:e><m:r><m:t>a</m:t></m:r></m:e>'
    '<m:e/></m:mr></m:m><m:eqArr><m:e><m:bar><m:barPr><m:pos m:val="top"/></m:barPr><m:e/></m:bar></m:e>'
    '<m:e><m:groupChr><m:e/></m:groupChr><m:limLow><m:e/><m:lim/></m:limLow></m:e></m:eqArr>'
    '<m:sPre><m:sub/><m:sup/><m:e/></m:sPre></m:oMath>'
    f'<m:oMathPara {M}><m:oMath><m:r><m:t>\u03b1\u00b1\\</m:t></m:r></m:oMath></m:oMathPara></w:p>',
}

(root / "docx").mkdir(parents=True, exist_ok=True)
(root / "docx_parts").mkdir(parents=True, exist_ok=True)
for name, body in BODIES.items():
    R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
    document = f"<w:document {W} {R}><w:body>{body}</w:body></w:document>"
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, text in [("word/document.xml", document), ("word/styles.xml", STYLES),
                            ("word/numbering.xml", NUMBERING), ("word/footnotes.xml", FOOTNOTES),
                            ("word/_rels/document.xml.rels", RELS), ("word/media/a.png", PNG)]:
            z.writestr(zipfile.ZipInfo(entry, (1980, 1, 1, 0, 0, 0)), text)
    (root / "docx" / f"{name}.docx").write_bytes(buf.getvalue())
    joined = "\x01".join([document, STYLES, NUMBERING, FOOTNOTES, RELS, PNG])
    (root / "docx_parts" / f"{name}.txt").write_bytes(b"\x01" + joined.encode())

# A bomb: the main part inflates to some 3 MB, far more than 100 times its size.
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    info = zipfile.ZipInfo("word/document.xml", (1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, f"<w:document {W}><w:body>" + para("<w:r><w:t>a</w:t></w:r>") * 60000
               + "</w:body></w:document>")
(root / "docx" / "bomb.docx").write_bytes(buf.getvalue())
