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
}

(root / "docx").mkdir(parents=True, exist_ok=True)
(root / "docx_parts").mkdir(parents=True, exist_ok=True)
for name, body in BODIES.items():
    document = f"<w:document {W}><w:body>{body}</w:body></w:document>"
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, text in [("word/document.xml", document), ("word/styles.xml", STYLES),
                            ("word/numbering.xml", NUMBERING), ("word/footnotes.xml", FOOTNOTES)]:
            z.writestr(zipfile.ZipInfo(entry, (1980, 1, 1, 0, 0, 0)), text)
    (root / "docx" / f"{name}.docx").write_bytes(buf.getvalue())
    joined = "\x01".join([document, STYLES, NUMBERING, FOOTNOTES])
    (root / "docx_parts" / f"{name}.txt").write_bytes(b"\x01" + joined.encode())
