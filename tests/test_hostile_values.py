"""Documents and options at the edges: headings of every level a 64-bit
number can take in every writer, ZIP packages whose entry names stay inside
the folder they are extracted to whatever the options say, and the input and
option types the entry takes as `bytes()` would."""
import io
import json
import zipfile

import pytest

from _ffi_wrapper import convert

MAX = 2**63 - 1
MIN = -(2**63)

TEXT_WRITERS = [
    "html", "html5", "html4", "plain", "native", "latex", "beamer", "commonmark",
    "commonmark_x", "markdown", "markdown_github", "markdown_phpextra", "markdown_mmd",
    "markdown_strict", "gfm", "rst", "mediawiki", "typst", "dokuwiki", "jira", "asciidoc",
    "man", "opml", "org", "revealjs", "ipynb", "rtf", "docbook", "docbook5", "json",
]
BYTE_WRITERS = ["epub", "epub2", "epub3", "docx", "odt"]


def doc(blocks):
    return json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": blocks})


def header(level, text="Title"):
    return {"t": "Header", "c": [level, ["", [], []], [{"t": "Str", "c": text}]]}


def para(text):
    return {"t": "Para", "c": [{"t": "Str", "c": text}]}


LEVELS = [MAX, MAX - 1, MIN, MIN + 1, -1, 0, 7]


@pytest.mark.parametrize("to", TEXT_WRITERS + BYTE_WRITERS)
def test_extreme_heading_levels_in_every_writer(to):
    # One document per writer holds every level, each heading followed by
    # text, and a run of them back to back; a second pass numbers sections.
    blocks = []
    for level in LEVELS:
        blocks += [header(level, f"H{level}"), para(f"under{level}")]
    blocks += [header(level, "bare") for level in LEVELS]
    for options in ({}, {"number_sections": True, "toc": True, "standalone": True}):
        out = convert("json", to, doc(blocks), **options)
        if to in BYTE_WRITERS:
            assert zipfile.ZipFile(io.BytesIO(out)).testzip() is None
        else:
            # Text writers keep every paragraph (man escapes its minus signs).
            for level in LEVELS:
                word = f"under{level}"
                assert (word.replace("-", "\\-") if to == "man" else word) in out, (to, level)


@pytest.mark.parametrize("reader", ["json", "native"])
@pytest.mark.parametrize("level", [MAX, MIN, 0, 6, 7])
def test_beamer_heading_of_any_level_titles_its_group(reader, level):
    # A heading alone in a frame, deeper than the slide level or not, titles
    # one group holding the paragraph after it.
    text = doc([header(level, "Head"), para("Body")])
    if reader == "native":
        text = f'[Header {level} ("",[],[]) [Str "Head"], Para [Str "Body"]]'
    out = convert(reader, "beamer", text)
    assert "Head" in out and "Body" in out
    assert out.index("Head") < out.index("Body")
    if level > 6:
        assert "\\begin{block}{Head}\nBody\n\\end{block}" in out


# --- ZIP entry names -------------------------------------------------------

def assert_relative_entries(package):
    for name in zipfile.ZipFile(io.BytesIO(package)).namelist():
        assert not name.startswith("/") and "\\" not in name, name
        assert all(part not in ("", ".", "..") for part in name.split("/")), name


BAD_SUBDIRECTORIES = ["../evil", "/abs", ".", "..", "a/../b", "a//b", "a/./b", "a\\b",
                      "\\abs", "C:/x", "a/.", "dot.", "nul\0", "a\tb", "q?"]


@pytest.mark.parametrize("to", ["epub2", "epub3"])
@pytest.mark.parametrize("subdirectory", BAD_SUBDIRECTORIES)
def test_hostile_epub_subdirectory_fails_naming_the_option(to, subdirectory):
    with pytest.raises(RuntimeError) as got:
        convert("markdown", to, "# H\n\ntext\n", epub_subdirectory=subdirectory)
    assert "epub_subdirectory" in str(got.value)


@pytest.mark.parametrize("subdirectory, package_path", [
    (None, "EPUB/content.opf"),
    ("OEBPS/", "OEBPS/content.opf"),
    ("", "content.opf"),
    ("///", "content.opf"),
    ("my book/part one", "my book/part one/content.opf"),
    ("livre-été", "livre-été/content.opf"),
    ("a.b/c", "a.b/c/content.opf"),
])
def test_relative_epub_subdirectories_keep_working(subdirectory, package_path):
    book = convert("markdown", "epub3", "# H\n\ntext\n", epub_subdirectory=subdirectory)
    archive = zipfile.ZipFile(io.BytesIO(book))
    assert package_path in archive.namelist()
    assert f'full-path="{package_path}"' in archive.read("META-INF/container.xml").decode()
    assert_relative_entries(book)


def hostile_reference_doc():
    # A reference document whose own entries try to leave the folder: the
    # writer copies only the parts it knows, by their own names.
    normal = convert("markdown", "docx", "text\n")
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(normal)) as src, zipfile.ZipFile(out, "w") as dst:
        for item in src.infolist():
            dst.writestr(item, src.read(item))
        for name in ["../evil.xml", "/abs.xml", "word/../../x.xml", "a\\b.xml", "word//s.xml"]:
            dst.writestr(zipfile.ZipInfo(name), b"<x/>")
    return out.getvalue()


HOSTILE_DOCUMENT = (
    "# H\n\n![pic](../../etc/passwd.png) ![p](/abs/x.png) ![q](a\\b.png)"
    " ![d](data:image/png;base64,iVBORw0KGgo=) ![e](data:image/../../x;base64,AAAA)\n"
)


@pytest.mark.parametrize("to, options", [
    ("docx", {"docx_reference_doc": hostile_reference_doc()}),
    ("docx", {}),
    ("odt", {}),
    ("epub2", {"epub_cover_image": b"\x89PNG\r\n\x1a\n", "epub_split_level": MAX}),
    ("epub3", {"epub_subdirectory": "OEBPS/", "epub_split_level": 0,
               "epub_stylesheets": ["../x.css", "/y.css"]}),
])
def test_packages_hold_only_relative_entry_names(to, options):
    assert_relative_entries(convert("markdown", to, HOSTILE_DOCUMENT, **options))


# --- input and option types ------------------------------------------------

def test_numpy_arrays_and_integers_are_bytes():
    np = pytest.importorskip("numpy")
    assert convert("markdown", "json", np.array([104, 105], dtype=np.uint8)) == \
        convert("markdown", "json", b"hi")
    # Wider items are their bytes in memory, as bytes() takes them.
    wide = np.array([0x69680000 >> 16], dtype="<u2")
    assert convert("markdown", "json", wide) == convert("markdown", "json", bytes(wide))
    assert convert("markdown", "json", memoryview(b"hi")) == convert("markdown", "json", b"hi")
    cover = [np.uint8(0x89), np.int64(0x50), 0x4E, np.uint16(0x47)]
    for value in (cover, np.array(cover, dtype=np.uint8), bytearray(cover)):
        book = convert("markdown", "epub3", "text\n", epub_cover_image=value)
        names = zipfile.ZipFile(io.BytesIO(book)).namelist()
        assert any(n.startswith("EPUB/media/") for n in names)


@pytest.mark.parametrize("name, value, error", [
    ("columns", -1, ValueError),
    ("toc_depth", -(2**70), ValueError),
    ("epub_split_level", -1, ValueError),
    ("columns", 2**64, OverflowError),
    ("epub_cover_image", [256], ValueError),
    ("epub_cover_image", [-1], ValueError),
    ("epub_cover_image", [2**70], ValueError),
    ("epub_cover_image", [1.0], TypeError),
    ("docx_reference_doc", [0, 300], ValueError),
])
def test_out_of_range_values_raise_as_bytes_does(name, value, error):
    with pytest.raises(error) as got:
        convert("json", "json", doc([]), **{name: value})
    assert got.value.__notes__ == [f"while processing '{name}'"]
    if name == "epub_cover_image" and error is ValueError:
        with pytest.raises(ValueError) as reference:
            bytes(value)
        assert str(got.value) == str(reference.value)


# --- nested tables in reStructuredText -------------------------------------

A = ["", [], []]


def rst_table(inner, rows, cols):
    def cell(c, r):
        blocks = [{"t": "Plain", "c": [{"t": "Str", "c": f"w{c}r{r}"}]}]
        return [A, {"t": "AlignDefault"}, 1, 1, blocks + ([inner] if inner and c == 0 else [])]
    body = [[A, [cell(c, r) for c in range(cols)]] for r in range(rows)]
    return {"t": "Table", "c": [A, [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * cols,
                                [A, []], [[A, 0, [], body]], [A, []]]}


def nested(depth, rows=2, cols=2):
    tables = [None]
    for _ in range(depth):
        tables.append(rst_table(tables[-1], rows, cols))
    return tables[1:]


@pytest.mark.parametrize("depth", [2, 4, 6])
def test_rst_nested_table_is_drawn_as_it_is_alone(depth):
    # A table's text does not depend on the cell around it, so each nested
    # table appears inside the outer ones line for line as it is written on
    # its own: measuring passes that reuse its measure change nothing.
    tables = nested(depth)
    whole = convert("json", "rst", doc([tables[-1]]))
    for inner in tables[:-1]:
        alone = convert("json", "rst", doc([inner])).strip("\n").split("\n")
        lines = whole.split("\n")
        start = next(i for i, l in enumerate(lines) if alone[0] in l)
        column = lines[start].index(alone[0])
        for k, line in enumerate(alone):
            assert lines[start + k][column:column + len(line)] == line


def test_rst_tables_nested_twelve_deep_keep_every_cell():
    out = convert("json", "rst", doc([nested(12, rows=2, cols=2)[-1]]))
    for r in range(2):
        for c in range(2):
            assert f"w{c}r{r}" in out
    # Every table holds its inner one in both rows: 2^12 - 1 tables in all.
    assert out.count("w1r1") == 2**12 - 1
