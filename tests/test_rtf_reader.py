"""The RTF reader: tables of (RTF text, expected document) per behaviour,
written in the native form with white space collapsed."""
import hashlib
import json

import pytest

import docgen
from _ffi_wrapper import convert


def native(rtf):
    data = rtf.encode("latin-1") if isinstance(rtf, str) else rtf
    return " ".join(convert("rtf", "native", data).split())


def blocks(rtf):
    data = rtf.encode("latin-1") if isinstance(rtf, str) else rtf
    return json.loads(convert("rtf", "json", data))["blocks"]


def para(*inlines):
    return "[ Para [ " + " , ".join(inlines) + " ] ]"


def S(text):
    return f'Str "{text}"'


CHARACTERS = [
    # Not UTF-8: the literal bytes are of the document's code page, as the
    # escapes are.
    (b"{\\rtf1 \xe9\x93\\'93}", para(S("\\233\\8220\\8220"))),
    ("{\\rtf1 \\'81\\'8d\\'8f\\'90\\'9d}", para(S("\\129\\141\\143\\144\\157"))),
    ("{\\rtf1 \\'80\\'9f\\'a0\\'ff}", para(S("\\8364\\376\\160\\255"))),
    ("{\\rtf1 \\'4z}", para(S("4z"))),
    ("{\\rtf1 \\b;}", para("Strong [ " + S(";") + " ]")),
    ("{\\rtf1 \\b ;}", para("Strong [ " + S(";") + " ]")),
    ("{\\rtf1 \\u8216'Hi}", para(S("\\8216Hi"))),
    ("{\\rtf1 \\uc0\\u8216 Hi}", para(S("\\8216Hi"))),
    ("{\\rtf1 \\uc2\\u8216 {ab}cd}", para(S("\\8216d"))),
    ("{\\rtf1 {\\u8216 }x}", para(S("\\8216x"))),
    ("{\\rtf1 \\u-3913 ?}", para(S("\\61623"))),
    ("{\\rtf1 \\u55357?\\u56832?}", para(S("\\128512"))),
    ("{\\rtf1 a\\u56832?b}", para(S("ab"))),
    ("{\\rtf1 \\~\\_\\-\\\\\\{\\}\\*\\|}", para(S("\\160\\8209\\173\\\\{}"))),
    ("{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
     para(S("\\8212\\8211\\8226\\8216\\8217\\8220\\8221"))),
    # Parameters: twenty digits are no parameter; eleven nines clamp.
    ("{\\rtf1 \\b12345678901234567890 x}", para("Strong [ " + S("x") + " ]")),
    ("{\\rtf1 \\b0 x\\b99999999999 y}", para(S("x"), "Strong [ " + S("y") + " ]")),
    # A value past the last code point is the replacement character.
    ("{\\rtf1 \\u99999999999 x}", para(S("\\65533"))),
]


GROUPS = [
    ("{\\rtf1 {\\*\\unknown hidden}shown {\\unknown shown}}", para(S("shown"), "Space", S("shown"))),
    ("{\\rtf1 {\\colortbl;\\red255;}{\\header h}{\\*\\generator g}x}", para(S("x"))),
    ("{\\rtf1 a}b}c", para(S("ab"))),
    ("{\\rtf1 a}}b", para(S("a"))),
    ("{\\rtf1 a {\\v hidden \\line {\\pict\\pngblip 00}} b}", para(S("a"), "Space", S("b"))),
    ("{\\rtf1 {\\v a\\par}b}", para(S("b"))),
    ("{\\rtf1 \\b a\\pard b}", para("Strong [ " + S("a") + " ]", S("b"))),
    ("{\\rtf1 a   b\\tab c}", para(S("a"), "Space", S("b"), "Space", S("c"))),
    ("{\\rtf1    a\\line\\par \\line\\par}", para(S("a"))),
    ("{\\rtf1 {\\caps stra\\'dfe}}", para(S("STRASSE"))),
    ("{\\rtf1 a\\line b}", para(S("a"), "LineBreak", S("b"))),
    ("{\\rtf1 {\\*\\shppict x}}", para(S("x"))),
    ("{\\rtf1 a\\\n b}", '[ Para [ Str "a" ] , Para [ Str "b" ] ]'),
]


FORMATTING = [
    ("{\\rtf1 {\\b a }{\\i b}}", para("Strong [ " + S("a") + " , Space ]", "Emph [ " + S("b") + " ]")),
    ("{\\rtf1 \\b\\ul a}", para("Strong [ Underline [ " + S("a") + " ] ]")),
    ("{\\rtf1 \\super\\sub a}", para("Subscript [ Superscript [ " + S("a") + " ] ]")),
    ("{\\rtf1 {\\b\\i a}{\\i b}}", para("Strong [ Emph [ " + S("a") + " ] ]", "Emph [ " + S("b") + " ]")),
    ("{\\rtf1 \\strike a\\strike0\\scaps b\\nosupersub}",
     para("Strikeout [ " + S("a") + " ]", "SmallCaps [ " + S("b") + " ]")),
]


FONTS = "{\\fonttbl{\\f0\\froman Times;}{\\f1\\fmodern Courier;}{\\fmodern\\f2 X;}}"
STYLES = ("{\\stylesheet{\\s0\\b0 Normal;}{\\s1\\outlinelevel0\\b Heading 1;}{\\s2\\outlinelevel2 H3;}"
          "{\\s3\\f1 Code;}{\\*\\cs10\\i Char;}}")

STRUCTURE = [
    ("{\\rtf1 " + FONTS + "a {\\f1 code} b}", para(S("a"), "Space", 'Code ( "" , [] , [] ) "code"', "Space", S("b"))),
    ("{\\rtf1 " + FONTS + "a {\\f1 x y}}", para(S("a"), "Space", 'Code ( "" , [] , [] ) "x y"')),
    ("{\\rtf1 " + FONTS + "{\\f1\\b x}}", para('Strong [ Code ( "" , [] , [] ) "x" ]')),
    ("{\\rtf1 " + FONTS + "\\f1 x\\line y\\par}", '[ CodeBlock ( "" , [] , [] ) "x\\ny" ]'),
    ("{\\rtf1 " + FONTS + "\\f1 x {\\b y}\\par}",
     para('Code ( "" , [] , [] ) "x "', 'Strong [ Code ( "" , [] , [] ) "y" ]')),
    ("{\\rtf1 " + FONTS + "\\f2 x\\par}", para(S("x"))),
    ("{\\rtf1 " + FONTS + STYLES + "\\s1 {\\b Title}\\par\\pard\\s2 Sub\\par\\pard\\s3 c\\par\\pard n\\par}",
     '[ Header 1 ( "" , [] , [] ) [ Str "Title" ] , Header 3 ( "" , [] , [] ) [ Str "Sub" ] , '
     'CodeBlock ( "" , [] , [] ) "c" , Para [ Str "n" ] ]'),
    ("{\\rtf1 \\outlinelevel-4 {\\b\\i a}\\par}", '[ Header 1 ( "" , [] , [] ) [ Str "a" ] ]'),
    ("{\\rtf1 \\outlinelevel1 {\\b a} b\\par}",
     '[ Header 2 ( "" , [] , [] ) [ Strong [ Str "a" ] , Space , Str "b" ] ]'),
    # Headings by style name when the style gives no outline level, and a
    # heading numbered by a list stands as a heading between list items.
    ("{\\rtf1 {\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs48 Heading 1;}{\\s5 heading 3 ;}{\\s6 Heading;}"
     "{\\s7 Heading 10;}{\\s8\\outlinelevel1 Heading 1;}}"
     "\\pard\\plain\\s1\\b Top\\par\\pard\\plain\\s5 Three\\par\\pard\\plain\\s6 Not\\par"
     "\\pard\\plain\\s7 Ten\\par\\pard\\plain\\s8 Two\\par}",
     '[ Header 1 ( "" , [] , [] ) [ Str "Top" ] , Header 3 ( "" , [] , [] ) [ Str "Three" ] , '
     'Para [ Str "Not" ] , Para [ Str "Ten" ] , Header 2 ( "" , [] , [] ) [ Str "Two" ] ]'),
    ("{\\rtf1 \\pard\\ls1 a\\par\\pard\\ls1\\outlinelevel0 H\\par\\pard\\ls1 b\\par}",
     '[ BulletList [ [ Para [ Str "a" ] ] ] , Header 1 ( "" , [] , [] ) [ Str "H" ] , '
     'BulletList [ [ Para [ Str "b" ] ] ] ]'),
    ("{\\rtf1 {\\info{\\title  Two   words }{\\author}{\\doccomm c}{\\creatim\\yr2020}}x}",
     para(S("x"))),
]


def escaped(text, codec):
    """`text` in a code page, every byte from 0x80 up, and the backslash
    and braces, as a hexadecimal escape."""
    return "".join(chr(b) if b < 0x80 and chr(b) not in "\\{}" else "\\'%02x" % b for b in text.encode(codec))


# (the document's code page, the font's character set, the text in the
# page's script). The bytes are read in the font's set, else the page.
CODE_PAGES = [
    (1252, None, "Ça coûte 5 € – déjà vu"),
    (1250, None, "Zażółć gęślą jaźń, příliš žluťoučký"),
    (1251, None, "Ухвала суду"),
    (1253, None, "Καλημέρα κόσμε"),
    (1254, None, "Günaydın, İstanbul ağışçö"),
    (1257, None, "Labas rytas, ąčęėįšųūž"),
    (874, None, "สวัสดีครับ"),
    (932, None, "日本語のテキスト、ｶﾀｶﾅ"),
    (936, None, "中华人民共和国最高人民法院"),
    (949, None, "대한민국 법원 판결"),
    (950, None, "中華民國臺灣繁體"),
    (1252, 204, "Ухвала"),
    (1252, 238, "Příliš žluťoučký kůň"),
    (1252, 161, "Ελληνικά"),
    (1252, 162, "Ağaç ışık"),
    (1252, 128, "漢字かな"),
    (1252, 134, "简体中文"),
    (1252, 136, "繁體中文"),
    (1252, 129, "한국어"),
    (1251, 0, "Déjà"),
]
CHARSET_PAGES = {None: None, 0: 1252, 128: 932, 129: 949, 134: 936, 136: 950, 161: 1253, 162: 1254,
                 204: 1251, 238: 1250}


@pytest.mark.parametrize("page,charset,text", CODE_PAGES)
def test_bytes_are_read_in_the_code_page_of_the_font(page, charset, text):
    codec = "cp%d" % (CHARSET_PAGES[charset] or page)
    font = "\\f0" + ("" if charset is None else "\\fcharset%d" % charset)
    rtf = "{\\rtf1\\ansi\\ansicpg%d{\\fonttbl{%s Font;}}\\f0 %s\\par}" % (page, font, escaped(text, codec))
    assert convert("rtf", "plain", rtf.encode("ascii")).strip() == text


CODE_PAGE_CASES = [
    # A group's font ends with the group; "\\plain" returns to the default
    # font; a font without a character set reads in the document's page.
    ("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}{\\f2 C;}}"
     "\\'e9{\\f1 \\'e9}\\'e9\\f1\\'e9\\plain\\'e9\\f2\\'e9\\par}", "éйéйéé"),
    # The character set may follow groups inside the font's entry.
    ("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss{\\*\\panose 020b0604020202020204}\\fcharset204 A;}}\\f0\\'e9\\par}", "й"),
    # "\\cpg" beats the character set.
    ("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0\\cpg1253 A;}}\\f0\\'e1\\par}", "α"),
    # Double-byte: a trail byte written as a character or an escaped
    # backslash, a lead byte without its trail, and a "\\u" whose fallback
    # is the two bytes.
    ("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 M;}}\\f0 \\'83A\\'95\\\\\\'82\\par}", "ア表\ufffd"),
    ("{\\rtf1\\ansi\\ansicpg932\\uc2 \\u26085\\'93\\'fa\\'96\\'7b\\par}", "日本"),
    # Literal bytes of a file that is not UTF-8.
    (b"{\\rtf1\\ansi\\ansicpg1251 \xd3\xf5\xe2\xe0\xeb\xe0\\par}", "Ухвала"),
    (b"{\\rtf1\\ansi\\ansicpg936 \xd6\xd0\xce\xc4\\par}", "中文"),
    # The Mac and DOS pages.
    ("{\\rtf1\\mac \\'8e\\'d2\\par}", "é“"),
    ("{\\rtf1\\pc \\'82\\'b0\\par}", "é░"),
]


@pytest.mark.parametrize("rtf,expected", CODE_PAGE_CASES)
def test_code_page_cases(rtf, expected):
    data = rtf.encode("ascii") if isinstance(rtf, str) else rtf
    assert convert("rtf", "plain", data).strip() == expected


def test_metadata_is_read_in_the_code_page():
    rtf = b"{\\rtf1\\ansi\\ansicpg1251{\\info{\\title \\'c4\\'e0}}x\\par}"
    assert "Да" in convert("rtf", "plain", rtf, standalone=True)


LINES_AND_TABS = [
    # A backslash before a line feed or carriage return ends a paragraph.
    ("{\\rtf1\\ansi one\\\ntwo\\\r\nthree\\\rfour\\par}",
     '[ Para [ Str "one" ] , Para [ Str "two" ] , Para [ Str "three" ] , Para [ Str "four" ] ]'),
    # A literal tab is white space, and one character of a fallback.
    ("{\\rtf1\\ansi one\ttwo\\par}", para(S("one"), "Space", S("two"))),
    ("{\\rtf1\\ansi\\uc1 a\\u8804\tb\\par}", para(S("a\\8804b"))),
    ("{\\rtf1\\ansi\\uc2 a\\u8804\t\tb\\par}", para(S("a\\8804b"))),
]


@pytest.mark.parametrize("rtf,expected", LINES_AND_TABS)
def test_line_ends_and_tabs(rtf, expected):
    assert native(rtf) == expected


@pytest.mark.parametrize("rtf,expected", CHARACTERS + GROUPS + FORMATTING + STRUCTURE)
def test_reads(rtf, expected):
    assert native(rtf) == expected


def test_metadata():
    doc = json.loads(convert("rtf", "json", b"{\\rtf1 {\\info{\\title  Two   words }{\\author}"
                                            b"{\\doccomm c}{\\*\\company Co}{\\creatim\\yr2020}}x}"))
    assert doc["meta"] == {
        "title": {"t": "MetaInlines", "c": [{"t": "Str", "c": "Two"}, {"t": "Space"}, {"t": "Str", "c": "words"}]},
        "doccomm": {"t": "MetaInlines", "c": [{"t": "Str", "c": "c"}]},
        "company": {"t": "MetaInlines", "c": [{"t": "Str", "c": "Co"}]},
    }


LISTS = ("{\\*\\listtable{\\list\\listid7{\\listlevel\\levelnfc23{\\leveltext x;}}"
         "{\\listlevel\\levelnfc0\\levelstartat3}}"
         "{\\list\\listid9{\\listlevel\\levelnfcn4\\levelnfc0}}{\\list\\listid5{\\listlevel\\levelnfc0\\levelnfcn4}}}"
         "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid9\\ls2}"
         "{\\listoverride\\listid5\\ls3}}")


def item(level, ls, text):
    return f"\\pard\\ls{ls}\\ilvl{level} {text}\\par"


LIST_CASES = [
    (item(0, 1, "a") + item(1, 1, "b") + item(0, 1, "c"),
     '[ BulletList [ [ Para [ Str "a" ] , OrderedList ( 3 , Decimal , Period ) [ [ Para [ Str "b" ] ] ] ] , '
     '[ Para [ Str "c" ] ] ] ]'),
    (item(0, 1, "a") + item(0, 1, "b") + item(0, 2, "c"),
     '[ BulletList [ [ Para [ Str "a" ] ] , [ Para [ Str "b" ] ] ] , '
     'OrderedList ( 1 , Decimal , Period ) [ [ Para [ Str "c" ] ] ] ]'),
    (item(0, 3, "a"), '[ OrderedList ( 1 , Decimal , Period ) [ [ Para [ Str "a" ] ] ] ]'),
    (item(1, 1, "a") + "\\pard after\\par",
     '[ OrderedList ( 3 , Decimal , Period ) [ [ Para [ Str "a" ] ] ] , Para [ Str "after" ] ]'),
    # An unknown list is a bullet list.
    (item(0, 42, "a"), '[ BulletList [ [ Para [ Str "a" ] ] ] ]'),
    (item(0, 1, "a") + "\\trowd\\cellx10\\pard\\intbl t\\cell\\row" + item(0, 1, "b"),
     None),
]


@pytest.mark.parametrize("body,expected", LIST_CASES)
def test_lists(body, expected):
    got = native("{\\rtf1 " + LISTS + body + "}")
    if expected is not None:
        assert got == expected
    else:
        kinds = [b["t"] for b in blocks("{\\rtf1 " + LISTS + body + "}")]
        assert kinds == ["BulletList", "Table", "BulletList"]


def cells(table):
    return [[[b for b in c[4]] for c in row[1]] for row in table["c"][4][0][3]]


def test_tables():
    bs = blocks("{\\rtf1 \\trowd\\cellx10\\cellx20\\pard\\intbl a\\cell b\\cell\\row"
                "\\trowd\\pard\\intbl c\\cell d\\cell e\\cell\\row \\pard after\\par"
                "\\trowd\\intbl x\\cell y\\row}")
    assert [b["t"] for b in bs] == ["Table", "Para", "Table"]
    assert len(bs[0]["c"][2]) == 3
    assert [len(r) for r in cells(bs[0])] == [3, 3]
    assert cells(bs[0])[0][2] == []
    assert [[c[0]["c"][0]["c"] for c in r] for r in cells(bs[2])] == [["x", "y"]]
    # A row definition wider than its cells pads every row.
    bs = blocks("{\\rtf1 \\trowd" + "\\cellx1" * 5 + "\\intbl a\\cell\\row}")
    assert [len(r) for r in cells(bs[0])] == [5]


def shape(bs):
    """Paragraphs as their text, tables as lists of rows of cell shapes."""
    out = []
    for b in bs:
        if b["t"] == "Table":
            out.append([[shape(c) for c in row] for row in cells(b)])
        elif b["t"] == "Para":
            out.append("".join(i["c"] if i["t"] == "Str" else " " for i in b["c"]))
        else:
            out.append(b["t"])
    return out


def nested_row(depth, *texts):
    """Cells of a table nested `depth` deep, and their row's end."""
    end = "\\nestcell" if depth > 1 else "\\cell"
    row = "".join("\\pard\\intbl\\itap%d %s%s" % (depth, t, end) for t in texts)
    if depth > 1:
        return row + "{\\*\\nesttableprops\\trowd" + "\\cellx1" * len(texts) + "\\nestrow}{\\nonesttables\\par}"
    return row + "{\\trowd" + "\\cellx1" * len(texts) + "\\row}"


NESTED_TABLES = [
    # A table in the second cell, its two rows, and text after it in the
    # same cell.
    ("\\pard\\intbl\\itap1 A\\cell " + nested_row(2, "x", "y") + nested_row(2, "z", "w")
     + nested_row(1, "after") + "\\pard out\\par",
     [[[["A"], [[[["x"], ["y"]], [["z"], ["w"]]], "after"]]], "out"]),
    # Three deep, then a second outer row.
    ("\\pard\\intbl\\itap2 a\\nestcell " + nested_row(3, "deep") + nested_row(2, "") + nested_row(1, "b")
     + nested_row(1, "c", "d"),
     [[[[[[["a"], [[[["deep"]]]]]], "b"], []], [["c"], ["d"]]]]),
    # Cells without a depth are cells of the outermost table.
    ("\\pard\\intbl a\\nestcell b\\cell\\row", [[[["a"], ["b"]]]]),
    ("\\pard\\intbl a\\nestcell b\\nestrow c\\par", [[[["a"], ["b"]]], "c"]),
    # A cell no cell end closes keeps its text.
    ("\\pard\\intbl a", [[[["a"]]]]),
]


@pytest.mark.parametrize("body,expected", NESTED_TABLES)
def test_nested_tables(body, expected):
    assert shape(blocks("{\\rtf1\\ansi " + body + "}")) == expected


def test_nesting_is_bounded():
    body = "".join("\\pard\\intbl\\itap%d t\\nestcell " % d for d in range(1, 200))
    depth, bs = 0, blocks("{\\rtf1 " + body + "\\itap100000 u\\nestcell\\row}")
    while bs and bs[-1]["t"] == "Table":
        depth += 1
        bs = cells(bs[-1])[-1][-1]
    assert depth == 64


PNG = "89504e470d0a1a0a"
PNG_NAME = hashlib.sha1(bytes.fromhex(PNG)).hexdigest() + ".png"


def image(name, attrs="[]"):
    return f'Image ( "" , [] , {attrs} ) [ Str "image" ] ( "{name}" , "" )'


PICTURES = [
    ("{\\pict{\\*\\blipuid 0123abcd}\\pngblip " + PNG + "}", para(image(PNG_NAME))),
    ("{\\pict\\pngblip\\jpegblip " + PNG + "}", para(image(PNG_NAME))),
    ("{\\pict\\pngblip\\picwgoal2880\\pichgoal720 " + PNG + "}",
     para(image(PNG_NAME, '[ ( "width" , "2.0in" ) , ( "height" , "0.5in" ) ]'))),
    ("{\\pict " + PNG + "}", "[]"),
    ("{\\pict\\pngblip}", "[]"),
    ("{\\pict\\jpegblip\\bin4 \xff\xd8xy}",
     para(image(hashlib.sha1(b"\xff\xd8xy").hexdigest() + ".jpg"))),
    ("{\\pict\\emfblip 01020}",
     para(image(hashlib.sha1(b"\x01\x02").hexdigest() + ".emf"))),
    ("{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + PNG + "}}}{\\sp{\\sn other}{\\sv x}}"
     "{\\shptxt box\\par}}", '[ Para [ ' + image(PNG_NAME) + ' , Str "box" ] ]'),
    # Binary data past the end takes what there is.
    ("{\\pict\\pngblip\\bin99 \x01", para(image(hashlib.sha1(b"\x01}").hexdigest() + ".png"))),
]


@pytest.mark.parametrize("body,expected", PICTURES)
def test_pictures(body, expected):
    assert native("{\\rtf1 " + body + "}") == expected


def link(target, *inlines):
    return 'Link ( "" , [] , [] ) [ ' + " , ".join(inlines) + f' ] ( "{target}" , "" )'


FIELDS = [
    ('{\\field{\\*\\fldinst{HYPERLINK "http://x.org/"}}{\\fldrslt a {\\b b} c}}',
     para(link("http://x.org/", S("a"), "Space"), "Strong [ " + link("http://x.org/", S("b")) + " ]",
          link("http://x.org/", "Space", S("c")))),
    ('{\\field{\\*\\fldinst{HYPERLINK \\\\l "name"}}{\\fldrslt a}}', para(link("#name", S("a")))),
    ('{\\field{\\*\\fldinst{HYPERLINK}}{\\fldrslt a}}', para(link("", S("a")))),
    ('{\\field{\\*\\fldinst{ PAGE }}{\\fldrslt 3}}', para(S("3"))),
    ('{\\field{\\*\\fldinst{HYPERLINK "http://x.org/"}}}', "[]"),
    ('{\\field{\\*\\fldinst{HYPERLINK "u"}}{\\fldrslt a\\par b}}', para(link("u", S("a"), S("b")))),
    ("{\\*\\bkmkstart m}{\\*\\bkmkend m}x", para(S("x"))),
    ("{\\*\\bkmkstart  m }a{\\*\\bkmkend m} b", para('Span ( "m" , [] , [] ) [ Str "a" ]', "Space", S("b"))),
    ("{\\*\\bkmkstart m}a b", para('Span ( "m" , [] , [] ) [ Str "a" , Space , Str "b" ]')),
    ("{\\b a{\\*\\footnote \\pard x\\par}}",
     para('Strong [ Str "a" , Note [ Para [ Str "x" ] ] ]')),
    ("a{\\v{\\*\\footnote x}}", para(S("a"))),
    # A placeholder field shows the text of its instruction when it has no
    # result, in the field's own formatting.
    ("{\\field{\\*\\fldinst MACROBUTTON None Enter your text here}}",
     para(S("Enter"), "Space", S("your"), "Space", S("text"), "Space", S("here"))),
    ("a {\\b{\\field{\\*\\fldinst {macrobutton  NoMacro  [Type \\'e9]}}{\\fldrslt }}}",
     para(S("a"), "Space", "Strong [ " + S("[Type") + " , Space , " + S("\\233]") + " ]")),
    ("{\\field{\\*\\fldinst MACROBUTTON None Enter}{\\fldrslt shown}}", para(S("shown"))),
    ("{\\field{\\*\\fldinst MACROBUTTON DoIt}}x", para(S("x"))),
    ("{\\field{\\*\\fldinst PAGE}}x", para(S("x"))),
]


@pytest.mark.parametrize("body,expected", FIELDS)
def test_fields_bookmarks_and_notes(body, expected):
    assert native("{\\rtf1 " + body + "}") == expected


DEEP = [
    "{" * 600 + "x" + "}" * 600,
    "{" * 1_000_000 + "x" + "}" * 1_000_000,
    "{\\*\\bkmkstart " + "{" * 1_000_000 + "}" * 1_000_000 + "}",
    "{\\pict\\pngblip " + "{" * 1_000_000 + "}" * 1_000_000 + "}",
    "{\\field{\\*\\fldinst " + "{" * 1_000_000 + "}" * 1_000_000 + "}}",
    "{\\info " + "{" * 1_000_000 + "}" * 1_000_000 + "}",
    "{\\colortbl " + "{" * 1_000_000 + "}" * 1_000_000 + "}",
    "{\\field{\\fldrslt " * 600 + "f" + "}}" * 600,
    "{" * 1_000_000,
    "\\bin999 x",
    "\\u65 " + "{" * 1_000_000,
]


@pytest.mark.parametrize("body", DEEP, ids=range(len(DEEP)))
def test_deep_and_truncated_input_never_fails(body):
    convert("rtf", "native", ("{\\rtf1 a " + body + " b\\par}").encode())
    convert("rtf", "native", ("{\\rtf1 a " + body).encode())


def test_text_in_the_outer_groups_is_kept():
    assert native("{\\rtf1 " + "{" * 600 + "x" + "}" * 600 + "y}") == para(S("y"))
    assert native("{\\rtf1 " + "{" * 510 + "x" + "}" * 510 + "y}") == para(S("xy"))
    assert native("{\\rtf1 " + "{\\field{\\fldrslt " * 600 + "f" + "}}" * 600 + "}") == "[]"
    assert native("{\\rtf1 " + "{\\field{\\fldrslt " * 200 + "f" + "}}" * 200 + "}") == para(S("f"))


# Documents that LibreOffice turns into RTF with its own stylesheets, list
# tables, fields, bookmarks, footnotes and pictures.
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET
import zipfile

SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
PIXEL = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
         "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")
FIXTURE_MD = f"""# Big heading

Some *italic* and **bold** text with a [link](http://example.org/p) and a note[^1].

## Second level

1. first numbered
2. second numbered
    - inner bullet

| head a | head b |
|--------|--------|
| cell one | cell two |

![pixel]({PIXEL})

[^1]: Footnote words here.
"""
FIXTURE_HTML = ("<html><body><h1>Html heading</h1><h2>Html second</h2><p>Para <b>bold</b> <a href='http://example.com/'>anchor "
                "text</a></p><ul><li>bullet one</li><li>bullet two</li></ul><ol><li>number one</li></ol>"
                "<table border=1><tr><td>t1</td><td>t2</td></tr></table></body></html>")


NESTED_HTML = ("<html><body><table border=1><tr><td>o1</td><td>o2<table border=1><tr><td>n1</td><td>n2</td></tr>"
               "<tr><td>n3</td><td>n4</td></tr></table>after</td></tr><tr><td>o3</td><td>o4</td></tr></table>"
               "</body></html>")


@pytest.fixture(scope="module")
def office_rtf(tmp_path_factory):
    if SOFFICE is None:
        pytest.skip("LibreOffice is not installed")
    out = tmp_path_factory.mktemp("rtf_in")
    (out / "from_odt.odt").write_bytes(convert("markdown", "odt", FIXTURE_MD))
    (out / "from_html.html").write_text(FIXTURE_HTML, encoding="utf-8")
    (out / "nested.html").write_text(NESTED_HTML, encoding="utf-8")
    profile = f"-env:UserInstallation=file://{out / 'profile'}"
    subprocess.run([SOFFICE, "--headless", profile, "--convert-to", "rtf:Rich Text Format", "--outdir",
                    str(out / "rtf"), str(out / "from_odt.odt"), str(out / "from_html.html"),
                    str(out / "nested.html")],
                   check=True, capture_output=True, timeout=300)
    files = [str(out / "rtf" / n) for n in ("from_odt.rtf", "from_html.rtf")]
    subprocess.run([SOFFICE, "--headless", profile, "--convert-to", "txt:Text", "--outdir", str(out / "txt")]
                   + files, check=True, capture_output=True, timeout=300)
    subprocess.run([SOFFICE, "--headless", profile, "--convert-to", "odt", "--outdir", str(out / "odt")]
                   + files, check=True, capture_output=True, timeout=300)
    return out


def office_headings(odt):
    """(outline level, text) of each heading LibreOffice sees in a document."""
    ns = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
    with zipfile.ZipFile(odt) as z:
        root = ET.fromstring(z.read("content.xml"))
    return [(int(h.get(ns + "outline-level")), " ".join("".join(h.itertext()).split()))
            for h in root.iter(ns + "h")]


def our_headings(doc):
    found = []

    def text(node):
        return " ".join(w for w in re.split(r"\s+", " ".join(
            n["c"] for n in docgen.nodes(node) if n["t"] == "Str")) if w)

    for n in docgen.nodes(doc["blocks"]):
        if n["t"] == "Header":
            found.append((n["c"][0], text(n["c"][2])))
    return found


# Headings: from the ODT, LibreOffice's own reading of its RTF is the judge;
# from the page, the page's headings (LibreOffice writes the first level's
# style without its outline level and then reads it as a plain paragraph).
def test_libreoffice_rtf_headings(office_rtf):
    data = (office_rtf / "rtf" / "from_odt.rtf").read_bytes()
    doc = json.loads(convert("rtf", "json", data))
    assert our_headings(doc) == office_headings(office_rtf / "odt" / "from_odt.odt") == [
        (1, "Big heading"), (2, "Second level")]
    assert not any(n["t"] == "Strong" for h in docgen.nodes(doc["blocks"]) if h["t"] == "Header"
                   for n in docgen.nodes(h["c"][2]))
    data = (office_rtf / "rtf" / "from_html.rtf").read_bytes()
    doc = json.loads(convert("rtf", "json", data))
    assert our_headings(doc) == [(1, "Html heading"), (2, "Html second")]
    assert (2, "Html second") in office_headings(office_rtf / "odt" / "from_html.odt")


def document_words(doc):
    found = []
    for n in docgen.nodes(doc["blocks"]):
        if n["t"] == "Str":
            found.extend(re.findall(r"\w+", n["c"]))
        elif n["t"] in ("Code", "CodeBlock"):
            found.extend(re.findall(r"\w+", n["c"][1]))
    return found


def kinds(doc):
    return {n["t"] for n in docgen.nodes(doc["blocks"])}


def test_libreoffice_rtf_reads_every_word_and_the_structure(office_rtf):
    for name in ("from_odt", "from_html"):
        data = (office_rtf / "rtf" / f"{name}.rtf").read_bytes()
        doc = json.loads(convert("rtf", "json", data))
        shown = (office_rtf / "txt" / f"{name}.txt").read_text(encoding="utf-8-sig")
        # Numbers aside (list numbers, note marks), every word in order.
        expected = [w for w in (re.sub(r"\d", "", w) for w in re.findall(r"\w+", shown)) if w]
        flat = re.sub(r"\d", "", "".join(document_words(doc)))
        at = 0
        for w in expected:
            found = flat.find(w, at)
            assert found >= 0, (name, w)
            at = found + len(w)
        found = kinds(doc)
        assert {"Table", "Link", "BulletList"} <= found, (name, found)
        if name == "from_odt":
            assert {"Header", "OrderedList", "Note", "Image"} <= found, found
            assert "Footnote" in document_words(doc)
            # The picture is in the media store: written again, it is embedded.
            assert "\\pngblip" in convert("rtf", "rtf", data)


def test_libreoffice_nested_tables(office_rtf):
    """The nested table LibreOffice writes (\\itap, \\nestcell, \\nestrow)
    is a table inside the outer cell."""
    bs = blocks((office_rtf / "rtf" / "nested.rtf").read_bytes())
    got = [b for b in shape(bs) if b]
    assert got == [[[["o1"], ["o2", [[["n1"], ["n2"]], [["n3"], ["n4"]]], "after"]], [["o3"], ["o4"]]]]
