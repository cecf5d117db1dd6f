"""Writes the ODT seeds: whole packages for fuzz/corpus/odt/ and the same
members joined by 0x01 bytes for fuzz/corpus/odt_parts/."""
import pathlib
import zipfile
import io

root = pathlib.Path(__file__).parent / "corpus"
NS = ('xmlns:office="o" xmlns:style="s" xmlns:text="t" xmlns:table="tb" xmlns:draw="d" xmlns:fo="f" '
      'xmlns:xlink="x" xmlns:svg="sv"')
STYLES = (f'<office:document-styles {NS}><office:styles>'
          '<style:style style:name="Preformatted_20_Text" style:family="paragraph"/>'
          '<style:style style:name="Q" style:family="paragraph" style:parent-style-name="Q">'
          '<style:paragraph-properties fo:margin-left="1cm"/></style:style>'
          '<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold" '
          'fo:font-style="italic" style:text-position="super 58%"/></style:style>'
          '<style:style style:name="Source_20_Text" style:family="text"/>'
          '<text:list-style style:name="L"><text:list-level-style-number text:level="1" style:num-format="a" '
          'style:num-suffix=")"/><text:list-level-style-bullet text:level="2"/></text:list-style>'
          '</office:styles></office:document-styles>')
FORMULA = ('<math xmlns="http://www.w3.org/1998/Math/MathML"><mfrac><mi>a</mi><mrow><mo>(</mo><mi>b</mi>'
           '<mo>)</mo></mrow></mfrac></math>')
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000001e221bc330000000049454e44ae426082")


def content(body):
    return (f'<office:document-content {NS}><office:body><office:text>{body}</office:text></office:body>'
            '</office:document-content>')


SEEDS = {
    "blocks": content('<text:h text:outline-level="2">Intro<text:bookmark text:name="intro"/></text:h>'
                      '<text:p text:style-name="Preformatted_20_Text">x<text:s text:c="3"/>y</text:p>'
                      '<text:p text:style-name="Q">quoted</text:p><text:section><text:p>in</text:p></text:section>'
                      '<text:list text:style-name="L"><text:list-item><text:p>a</text:p><text:list><text:list-item>'
                      '<text:p>b</text:p></text:list-item></text:list></text:list-item></text:list>'),
    "inlines": content('<text:p>a  b<text:tab/><text:line-break/><text:span text:style-name="B">s</text:span>'
                       '<text:span text:style-name="Source_20_Text">c</text:span><text:a xlink:href="u">l</text:a>'
                       '<text:note><text:note-body><text:p>n</text:p></text:note-body></text:note>'
                       '<text:bookmark-ref text:ref-name="x">r</text:bookmark-ref><text:bookmark text:name="x"/>'
                       '<text:reference-mark-start text:name="m"/><office:annotation>no</office:annotation></text:p>'),
    "tables": content('<table:table><table:table-header-rows><table:table-row><table:table-cell '
                      'table:number-columns-spanned="2"><text:p>h</text:p></table:table-cell></table:table-row>'
                      '</table:table-header-rows><table:table-row><table:table-cell table:number-rows-spanned="2">'
                      '<text:p>a</text:p></table:table-cell><table:table-cell/></table:table-row><table:table-row>'
                      '<table:covered-table-cell/></table:table-row></table:table>'),
    "frames": content('<text:p><draw:frame svg:width="1in"><draw:object xlink:href="./Object 1"/>'
                      '<draw:image xlink:href="Pictures/a.png"/></draw:frame></text:p>'
                      '<text:p><draw:frame><draw:text-box><text:p>before<draw:frame><draw:image '
                      'xlink:href="Pictures/a.png"/></draw:frame>Caption</text:p></draw:text-box></draw:frame></text:p>'),
}

for name, body in SEEDS.items():
    members = [body, STYLES, FORMULA, PNG]
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for member, data in zip(["content.xml", "styles.xml", "Object 1/content.xml", "Pictures/a.png"], members):
            z.writestr(member, data)
    (root / "odt").mkdir(parents=True, exist_ok=True)
    (root / "odt" / f"{name}.odt").write_bytes(buf.getvalue())
    (root / "odt_parts").mkdir(parents=True, exist_ok=True)
    joined = b"\x01".join(m.encode() if isinstance(m, str) else m for m in members)
    (root / "odt_parts" / f"{name}.txt").write_bytes(joined)
