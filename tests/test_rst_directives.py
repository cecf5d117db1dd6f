"""The reStructuredText reader's image and figure directives, image
substitutions and the files "include" reads, as tables of (input, expected
blocks)."""

import os

import pytest

from _ffi_wrapper import convert
from rst_json import A0, SP, blocks, s, w


def para(*inl):
    return {"t": "Para", "c": list(inl)}


def plain(*inl):
    return {"t": "Plain", "c": list(inl)}


def attr(ident="", classes=(), attrs=()):
    return [ident, list(classes), [list(a) for a in attrs]]


def image(url, alt, a=A0):
    return {"t": "Image", "c": [a, alt, [url, ""]]}


def link(content, url):
    return {"t": "Link", "c": [A0, content, [url, ""]]}


def figure(a, caption, img):
    return {"t": "Figure", "c": [a, [None, caption], [plain(img)]]}


def destinations(node, out):
    if isinstance(node, dict):
        if node.get("t") in ("Link", "Image"):
            out.append(node["c"][2][0])
        for v in node.values():
            destinations(v, out)
    elif isinstance(node, list):
        for v in node:
            destinations(v, out)
    return out


def read(text):
    out = blocks(text)
    # No reference is left unresolved.
    assert not any(d.startswith("\0") for d in destinations(out, []))
    return out


def sized(*attrs):
    return attr(attrs=attrs)


IMAGES = [
    # Without options: "image" as the alternative text, empty title and Attr.
    (".. image:: a.png", [para(image("a.png", [s("image")]))]),
    # The destination (the first line) loses its blanks; the last "alt"
    # wins, as one Str.
    (".. image:: a b\n   c.png\n", [para(image("ab", [s("image")]))]),
    (".. image:: a.png\n   :alt: first\n   :alt: two words\n", [para(image("a.png", [s("two words")]))]),
    (".. image:: a.png\n   :alt:\n", [para(image("a.png", [s("")]))]),
    # An indented line after an option ends the options.
    (".. image:: a.png\n   :alt: x\n      more\n", [para(image("a.png", [s("x")]))]),
    # Sizes under scales.
    (".. image:: a.png\n   :width: 200\n   :scale: 50%\n", [para(image("a.png", [s("image")], sized(("width", "100px"))))]),
    (".. image:: a.png\n   :width: 200\n   :scale: 50\n", [para(image("a.png", [s("image")], sized(("width", "10000px"))))]),
    (".. image:: a.png\n   :scale: 0.5\n   :width: 200px\n   :scale: 2\n",
     [para(image("a.png", [s("image")], sized(("width", "100px"))))]),
    (".. image:: a.png\n   :width: 10.7 px\n   :height: 50%\n   :width: 12.5em\n   :height: 2.0em\n",
     [para(image("a.png", [s("image")], sized(("width", "10px"), ("height", "50.0%"), ("width", "12.5em"),
                                               ("height", "2em"))))]),
    (".. image:: a.png\n   :width: 33.3%\n   :height: auto\n   :width: 1.2.3px\n   :scale: abc\n",
     [para(image("a.png", [s("image")], sized(("width", "33.3%"), ("height", "auto"), ("width", "1.2.3px"))))]),
    # Halves round to the even neighbour.
    (".. image:: a.png\n   :width: 5\n   :height: 7\n   :scale: 50%\n",
     [para(image("a.png", [s("image")], sized(("width", "2px"), ("height", "4px"))))]),
    # A number beyond every double keeps what was written, so does a scale
    # beyond them applied to zero; a finite product is written in full.
    (".. image:: a.png\n   :width: " + "9" * 400 + "\n   :height: 1" + "0" * 300 + "em\n",
     [para(image("a.png", [s("image")], sized(("width", "9" * 400), ("height", "1" + "0" * 300 + "em"))))]),
    (".. image:: a.png\n   :scale: " + "9" * 400 + "\n   :width: 0\n   :height: 2em\n",
     [para(image("a.png", [s("image")], sized(("width", "0"), ("height", "2em"))))]),
    (".. image:: a.png\n   :width: 1" + "0" * 300 + "\n",
     [para(image("a.png", [s("image")], sized(("width", "1" + "0" * 300 + "px"))))]),
    # Classes, alignment, name, target.
    (".. image:: a.png\n   :class: a b\n   :align: center\n   :name: pic\n",
     [para(image("a.png", [s("image")], attr("pic", ["a", "b", "align-center"])))]),
    (".. image:: a.png\n   :align:\n   :align: left\n", [para(image("a.png", [s("image")]))]),
    (".. image:: a.png\n   :target: http://t\n   :target: http://u\n",
     [para(link([image("a.png", [s("image")])], "http://t"))]),
]


FIGURES = [
    (".. figure:: f.png\n", [figure(A0, [], image("f.png", []))]),
    # The first paragraph is a Plain caption and the alternative text.
    (".. figure:: f.png\n\n   Cap *x*.\n\n   More.\n",
     [figure(A0, [plain(s("Cap"), SP, {"t": "Emph", "c": [s("x")]}, s(".")), para(s("More."))],
             image("f.png", [s("Cap"), SP, {"t": "Emph", "c": [s("x")]}, s(".")]))]),
    (".. figure:: f.png\n   :alt: A\n\n   Cap\n", [figure(A0, [plain(s("Cap"))], image("f.png", [s("A")]))]),
    (".. figure:: f.png\n\n   - item\n",
     [figure(A0, [{"t": "BulletList", "c": [[plain(s("item"))]]}], image("f.png", []))]),
    # Figure classes; the image keeps the class words, name and sizes; no target.
    (".. figure:: f.png\n   :figclass: f\n   :class: c\n   :align: left\n   :name: n\n   :width: 50%\n"
     "   :target: http://t\n",
     [figure(attr(classes=["f", "c", "align-left"]), [], image("f.png", [], attr("n", ["c"], [("width", "50.0%")])))]),
]


SUBSTITUTIONS = [
    ("|pic| x\n\n.. |pic| image:: p.png\n", [para(image("p.png", [s("pic")]), SP, s("x"))]),
    ("|a pic|\n\n.. |A  Pic| image:: p.png\n   :alt: shown\n   :class: c\n   :align: top\n   :height: 3\n",
     [para(image("p.png", [s("shown")], attr(classes=["c", "align-top"], attrs=[("height", "3px")])))]),
    ("|two words|\n\n.. |two words| image:: p.png\n", [para(image("p.png", w("two words")))]),
    ("|pic|_\n\n.. |pic| image:: p.png\n.. _pic: http://t\n", [para(link([image("p.png", [s("pic")])], "http://t"))]),
]


@pytest.mark.parametrize("text,expected", IMAGES + FIGURES + SUBSTITUTIONS)
def test_images_and_figures(text, expected):
    assert read(text) == expected


def test_internal_target_names_a_figure_s_block():
    out = read(".. _fig:\n\n.. figure:: f.png\n\n   Cap\n\nsee fig_\n")
    assert out[0]["t"] == "Div" and out[0]["c"][0] == attr("fig")
    assert out[0]["c"][1][0]["t"] == "Figure"
    assert out[1] == para(s("see"), SP, link([s("fig")], "#fig"))


def test_image_substitutions_are_charged_to_the_expansion_budget():
    # Each reference copies the image; copies past the bound fail the read.
    alt = "a" * 100_000
    with pytest.raises(RuntimeError, match="expansion passed"):
        convert("rst", "json", "|p| " * 2_000 + "\n\n.. |p| image:: p.png\n   :alt: " + alt + "\n")
    assert convert("rst", "json", "|p| " * 20 + "\n\n.. |p| image:: p.png\n   :alt: " + alt + "\n").count(alt) == 20


# (files in the tree, text of the document, blocks appended).  Paths are
# relative to the working directory, which is the root of what may be read.
def inc(path):
    return ".. include:: " + path + "\n\nend\n"


END = [para(s("end"))]
A = [para(s("from"), SP, s("a"))]

INCLUDES = [
    ({"a.rst": "from a\n"}, inc("a.rst"), A + END),
    ({"sub/b.rst": "from a\n"}, inc("sub/b.rst"), A + END),
    ({"a.rst": "from a\n", "sub/b.rst": ""}, inc("sub/../a.rst"), A + END),
    ({"a.rst": "from a\n"}, inc("  a.rst  "), A + END),
    # An included file has its own titles, targets and substitutions, and
    # its own includes follow the same rule.
    ({"a.rst": "T\n=\n\n.. include:: sub/b.rst\n", "sub/b.rst": "from a\n"}, inc("a.rst"),
     [{"t": "Header", "c": [1, ["t", [], []], [s("T")]]}] + A + END),
    # Refused: absolute, empty, outside the tree.
    ({"a.rst": "from a\n"}, inc("/a.rst"), END),
    ({"a.rst": "from a\n"}, ".. include::\n\nend\n", END),
    ({}, inc("../x.rst"), END),
    ({"sub/b.rst": ""}, inc("sub/../../x.rst"), END),
    # Unreadable: missing, not UTF-8, a directory.
    ({}, inc("missing.rst"), END),
    ({"bad.rst": b"from \xff\n"}, inc("bad.rst"), END),
    ({"sub/b.rst": ""}, inc("sub"), END),
    ({"sub/b.rst": ""}, inc("."), END),
]


def make_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text if isinstance(text, bytes) else text.encode())


@pytest.fixture
def tree(tmp_path, monkeypatch):
    root = tmp_path / "root"
    root.mkdir()
    (tmp_path / "x.rst").write_text("outside\n")
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "x.rst").write_text("outside\n")
    monkeypatch.chdir(root)
    return root


@pytest.mark.parametrize("files,text,expected", INCLUDES)
def test_include_reads_only_inside_the_working_directory(tree, files, text, expected):
    make_tree(tree, files)
    assert read(text) == expected


def test_include_refuses_links_out_of_the_tree_and_fifos(tree):
    os.symlink(tree.parent / "x.rst", tree / "file-link.rst")
    os.symlink(tree.parent / "outside", tree / "dir-link")
    (tree / "a.rst").write_text("from a\n")
    os.symlink(tree / "a.rst", tree / "inner-link.rst")
    os.mkfifo(tree / "fifo.rst")
    for path in ("file-link.rst", "dir-link/x.rst", "fifo.rst"):
        assert read(inc(path)) == END, path
    # A link that stays inside the tree is followed.
    assert read(inc("inner-link.rst")) == A + END


def test_include_nests_64_levels(tree):
    for k in range(70):
        (tree / f"l{k}.rst").write_text(f"level{k}\n\n.. include:: l{k + 1}.rst\n")
    out = read(inc("l1.rst"))
    # The document includes l1 at level 1, ..., l64 at level 64; l65 is dropped.
    assert [b["c"][0]["c"] for b in out[:-1]] == [f"level{k}" for k in range(1, 65)]


def test_include_that_doubles_stops_at_the_files_bound(tree):
    (tree / "self.rst").write_text("x\n\n.. include:: self.rst\n.. include:: self.rst\n")
    with pytest.raises(RuntimeError, match="include read more than 1,000 files"):
        convert("rst", "json", inc("self.rst"))


def test_include_past_the_bytes_bound_fails(tree):
    (tree / "big.rst").write_bytes(b"x" * (64 * 1024 * 1024 + 1))
    with pytest.raises(RuntimeError, match="include read more than 64 MiB"):
        convert("rst", "json", inc("big.rst"))


# An include is textual: the included file's titles continue the including
# document's outline, as docutils reads them.
@pytest.mark.parametrize("files,text,levels", [
    ({"chap.rst": "Chapter\n-------\n\nText.\n"}, "Book\n====\n\nIntro.\n\n.. include:: chap.rst\n", [1, 2]),
    ({"chap.rst": "Chapter\n=======\n\nText.\n"}, "Book\n----\n\nIntro.\n\n.. include:: chap.rst\n", [1, 2]),
    ({"chap.rst": "Chapter\n-------\n\nText.\n"}, "Book\n----\n\nIntro.\n\n.. include:: chap.rst\n", [1, 1]),
    ({"chap.rst": "Sub\n~~~\n\nText.\n"},
     "Book\n====\n\n.. include:: chap.rst\n\nPart\n----\n\nAfter\n~~~~~\n", [1, 2, 3, 2]),
])
def test_included_titles_continue_the_outline(tree, files, text, levels):
    make_tree(tree, files)
    assert [b["c"][0] for b in read(text) if b["t"] == "Header"] == levels


# Form and vertical feeds are white space: an editor's footer after them is
# a comment, as in docutils.
@pytest.mark.parametrize("text", [
    "Text.\n\n..\f Emacs settings\n\n   Local Variables:\n   End:\n",
    "Text.\n\n..\v comment\n",
    "Text.\f\n",
])
def test_page_feeds_are_white_space(text):
    assert read(text) == [para(s("Text."))]
