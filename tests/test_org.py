import json
import shutil
import subprocess

import pytest

from _ffi_wrapper import convert

VERSION = [1, 23, 1, 2]


def doc(blocks, meta=None):
    return json.dumps({"rizozi-api-version": VERSION, "meta": meta or {}, "blocks": blocks})


def s(text):
    return {"t": "Str", "c": text}


def words(text):
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append({"t": "Space"})
        out.append(s(w))
    return out


def header(level, title, ident="", classes=()):
    return {"t": "Header", "c": [level, [ident, list(classes), []], words(title)]}


def para(text):
    return {"t": "Para", "c": words(text)}


def plain(inlines):
    return {"t": "Plain", "c": inlines}


CELL = lambda text: [["", [], []], {"t": "AlignDefault"}, 1, 1, [plain(words(text))]]
ROW = lambda *cells: [["", [], []], [CELL(c) for c in cells]]
SPEC = [{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]
A0 = ["", [], []]

FIXTURE = [
    header(1, "TODO First part", "first"),
    para("Some * text - that + wraps 1. at # every :x: odd | word [fn:1] a lot of times over"),
    header(2, "Code", "code"),
    {"t": "CodeBlock", "c": [["", ["python"], []], "* not a headline\n#+not a keyword\n,* kept\nx = 1\n"]},
    {"t": "Table", "c": [A0, [None, []], [SPEC, SPEC], [A0, [ROW("a", "b")]],
                         [[A0, 0, [], [ROW("ccc", "d")]]], [A0, []]]},
    header(1, "Lists", "lists"),
    {"t": "BulletList", "c": [[plain([s("\u2610"), {"t": "Space"}, s("open")])],
                              [plain([s("\u2612"), {"t": "Space"}, s("done")])]]},
    {"t": "OrderedList", "c": [[5, {"t": "Decimal"}, {"t": "Period"}],
                               [[plain(words("five"))], [plain(words("six"))]]]},
    para("See"),
    {"t": "Para", "c": [s("note"), {"t": "Note", "c": [para("the note")]}, {"t": "Space"},
                        {"t": "Link", "c": [A0, words("here"), ["notes.org", ""]]}]},
]


def org_text(columns=72):
    return convert("json", "org", doc(FIXTURE), columns=columns)


def test_standalone_fills_the_default_template():
    meta = {"title": {"t": "MetaInlines", "c": [s("T")]},
            "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [s("A")]},
                                              {"t": "MetaInlines", "c": [s("B")]}]},
            "date": {"t": "MetaInlines", "c": [s("D")]}}
    out = convert("json", "org", doc([para("Body.")], meta), standalone=True)
    assert out == "#+title: T\n\n#+author: A; B\n#+date: D\n\nBody.\n"


def test_orgparse_reads_the_headline_tree():
    orgparse = pytest.importorskip("orgparse")
    for columns in (72, 10):
        root = orgparse.loads(org_text(columns))
        nodes = [(n.level, n.heading, n.todo, n.properties.get("CUSTOM_ID")) for n in root[1:]]
        assert nodes == [(1, "First part", "TODO", "first"), (2, "Code", None, "code"),
                         (1, "Lists", None, "lists")]


ELISP = r"""
(progn
  (require 'org) (require 'org-element) (require 'ox-html)
  (with-temp-buffer
    (insert-file-contents (car command-line-args-left))
    (org-mode)
    (let ((tree (org-element-parse-buffer)))
      (org-element-map tree 'headline
        (lambda (h) (princ (format "H %d %s\n" (org-element-property :level h)
                                   (org-element-property :raw-value h)))))
      (org-element-map tree 'src-block
        (lambda (b) (princ (format "S %s %S\n" (org-element-property :language b)
                                   (org-element-property :value b)))))
      (org-element-map tree 'table-row
        (lambda (r) (princ (format "R %s\n" (org-element-property :type r)))))
      (org-element-map tree 'item
        (lambda (i) (princ (format "I %S %S %S\n" (org-element-property :bullet i)
                                   (org-element-property :checkbox i)
                                   (org-element-property :counter i)))))
      (org-element-map tree 'footnote-definition
        (lambda (f) (princ (format "F %s\n" (org-element-property :label f)))))
      (org-element-map tree 'link
        (lambda (l) (princ (format "L %s %s\n" (org-element-property :type l)
                                   (org-element-property :path l)))))
      (org-element-map tree 'paragraph
        (lambda (p) (princ (format "P %s\n" (replace-regexp-in-string
                                             "\n" " " (substring-no-properties
                                                       (org-element-interpret-data p)))))))))
    (let ((org-export-with-broken-links t)) (org-html-export-as-html))
    (princ "EXPORTED\n")))
"""


@pytest.mark.skipif(shutil.which("emacs") is None, reason="emacs-nox is not installed")
@pytest.mark.parametrize("columns", [72, 10])
def test_org_mode_reads_the_output(tmp_path, columns):
    path = tmp_path / "doc.org"
    path.write_text(org_text(columns), encoding="utf-8")
    run = subprocess.run(["emacs", "--batch", "-Q", "--eval", ELISP, str(path)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert [l for l in lines if l.startswith("H ")] == ["H 1 First part", "H 2 Code", "H 1 Lists"]
    assert 'S python "* not a headline\n#+not a keyword\n,* kept\nx = 1\n"' in run.stdout
    assert [l for l in lines if l.startswith("R ")] == ["R standard", "R rule", "R standard"]
    items = [l for l in lines if l.startswith("I ")]
    assert items == ['I "- " off nil', 'I "- " on nil', 'I "5. " nil 5', 'I "6. " nil nil']
    assert [l for l in lines if l.startswith("F ")] == ["F 1"]
    assert "L file notes.org" in lines
    assert "EXPORTED" in lines
    # The filled paragraph stays one paragraph: no word became markup.
    assert any(l.startswith("P Some") and "times over" in l for l in lines)


# Raw HTML as current Org writes it: an export block and export snippets,
# which the reader reads back as raw HTML.
HTML_IN_ORG = [
    ("<table><tr><td>a</td></tr></table>\n", "#+begin_export html\n<table><tr><td>a</td></tr></table>\n#+end_export",
     [{"t": "RawBlock", "c": ["html", "<table><tr><td>a</td></tr></table>\n"]}]),
    # A line Org would read as a headline is escaped with a comma.
    ("<div>\n* x\n</div>\n", "#+begin_export html\n<div>\n,* x\n</div>\n#+end_export",
     [{"t": "RawBlock", "c": ["html", "<div>\n* x\n</div>\n"]}]),
    ("a <b>x</b>\n", "a @@html:<b>@@x@@html:</b>@@",
     [{"t": "Para", "c": [{"t": "Str", "c": "a"}, {"t": "Space"}, {"t": "RawInline", "c": ["html", "<b>"]},
                          {"t": "Str", "c": "x"}, {"t": "RawInline", "c": ["html", "</b>"]}]}]),
    # "@@" would end the snippet; HTML reads the reference as "@".
    ('a <img src="x@@y">\n', 'a @@html:<img src="x@&#64;y">@@',
     [{"t": "Para", "c": [{"t": "Str", "c": "a"}, {"t": "Space"},
                          {"t": "RawInline", "c": ["html", '<img src="x@&#64;y">']}]}]),
]


@pytest.mark.parametrize("markdown, org, blocks", HTML_IN_ORG)
def test_raw_html_is_exported_as_current_org_reads_it(markdown, org, blocks):
    written = convert("gfm", "org", markdown).strip()
    assert written == org
    assert json.loads(convert("org", "json", written))["blocks"] == blocks


def test_old_html_block_is_a_special_block():
    # Current Org no longer knows "#+begin_html": its content is text.
    blocks = json.loads(convert("org", "json", "#+begin_html\n<b>x</b>\n#+end_html\n"))["blocks"]
    assert blocks[0]["t"] == "Div" and blocks[0]["c"][0][1] == ["html"]


# Links Org could not resolve on export keep their text.
UNRESOLVED_LINKS = [
    ("[t](#nowhere)\n", "t"),
    ("# Head {#h}\n\n[t](#h)\n", "* Head\n:PROPERTIES:\n:CUSTOM_ID: h\n:END:\n[[#h][t]]"),
    ("<ip:port> and [u](slack://x)\n", "ip:port and u"),
    ("[m](mailto:a@b.c) [d](doi:10.1/x)\n", "[[mailto:a@b.c][m]] [[doi:10.1/x][d]]"),
]


@pytest.mark.parametrize("markdown, org", UNRESOLVED_LINKS)
def test_links_org_cannot_resolve(markdown, org):
    assert convert("markdown", "org", markdown).strip() == org
