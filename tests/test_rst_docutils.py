"""The reStructuredText reader against docutils, the format's real consumer:
each document under tests/rst/ is read by both, and both trees are reduced to
one outline of structure (block and inline kinds, nesting, section depth
against header level, list kinds with enumerator type and start, emphasis,
strong and literals).  Words, whitespace and quote characters are left out."""

import json
import pathlib

import pytest

from _ffi_wrapper import convert

docutils_core = pytest.importorskip("docutils.core")
from docutils import nodes  # noqa: E402

CORPUS = sorted((pathlib.Path(__file__).parent / "rst").glob("*.rst"))

ADMONITIONS = ("attention", "caution", "danger", "error", "hint", "important", "note", "tip", "warning")

STYLES = {"Decimal": "arabic", "DefaultStyle": "arabic", "LowerAlpha": "loweralpha",
          "UpperAlpha": "upperalpha", "LowerRoman": "lowerroman", "UpperRoman": "upperroman"}


# --- this reader's JSON -------------------------------------------------------

def ours_inlines(inlines):
    out = []
    for node in inlines:
        t = node["t"]
        if t == "Emph":
            out.append(("emph", tuple(ours_inlines(node["c"]))))
        elif t == "Strong":
            out.append(("strong", tuple(ours_inlines(node["c"]))))
        elif t == "Code":
            out.append(("literal",))
        elif t == "Link" and "citation" in node["c"][0][1]:
            out.append(("cite",))
        elif t == "Link":
            out.append(("link", node["c"][2][0], tuple(ours_inlines(node["c"][1]))))
        elif t == "Note":
            out.append(("note", tuple(ours_blocks(node["c"]))))
        elif t == "Image":
            out.append(("image", node["c"][2][0]))
        elif t == "Span" and "title-ref" in node["c"][0][1]:
            out.append(("title_reference", tuple(ours_inlines(node["c"][1]))))
        elif t == "Span" and node["c"][0][1]:
            out.append(("inline", tuple(node["c"][0][1]), tuple(ours_inlines(node["c"][1]))))
        elif t == "Span":
            out.extend(ours_inlines(node["c"][1]))
        elif t == "RawInline":
            out.append(("raw", node["c"][0]))
        elif t == "Math":
            out.append(("math",))
        elif t in ("Subscript", "Superscript"):
            out.append((t.lower(), tuple(ours_inlines(node["c"]))))
        elif t in ("Str", "Space", "SoftBreak", "LineBreak"):
            continue
        else:
            out.append((t.lower(),))
    return out


def ours_blocks(blocks):
    out = []
    for node in blocks:
        t, c = node["t"], node.get("c")
        if t == "Para" and c and all(i["t"] == "Math" and i["c"][0]["t"] == "DisplayMath" for i in c):
            out.extend([("math_block",)] * len(c))
            continue
        if t == "Div" and c[0][0] == "citations":
            # The citation list at the end; docutils keeps citations in place.
            continue
        if t == "Para" and len(c) == 1 and c[0]["t"] == "Image":
            # An image directive; docutils has no paragraph around it.
            out.append(("image", c[0]["c"][2][0]))
        elif t == "Para" and len(c) == 1 and c[0]["t"] == "Link" and [i["t"] for i in c[0]["c"][1]] == ["Image"]:
            out.append(("link", c[0]["c"][2][0], (("image", c[0]["c"][1][0]["c"][2][0]),)))
        elif t == "Figure":
            image = c[2][0]["c"][0]
            out.append(("figure", image["c"][2][0], tuple(ours_blocks(c[1][1]))))
        elif t in ("Para", "Plain"):
            out.append(("para", tuple(ours_inlines(c))))
        elif t == "Table":
            def rows(rs):
                return tuple(tuple((cell[2], cell[3], tuple(ours_blocks(cell[4]))) for cell in r[1]) for r in rs)
            caption = tuple(ours_blocks(c[1][1]))
            out.append(("table", caption, rows(c[3][1]), rows(c[4][0][3])))
        elif t == "Header":
            out.append(("header", c[0], tuple(ours_inlines(c[2]))))
        elif t == "CodeBlock":
            out.append(("literal",) + tuple(c[0][1][:1]))
        elif t == "RawBlock":
            out.append(("raw", c[0]))
        elif t == "Div" and c[0][1][:1] and c[0][1][0] in ADMONITIONS:
            body = [b for b in c[1] if not (b["t"] == "Div" and b["c"][0][1] == ["title"])]
            out.append(("admonition", c[0][1][0], tuple(ours_blocks(body))))
        elif t == "Div" and c[0][1][:1] and c[0][1][0] in ("admonition", "topic", "sidebar"):
            out.append((c[0][1][0], tuple(ours_blocks(c[1]))))
        elif t == "BlockQuote":
            out.append(("quote", tuple(ours_blocks(c))))
        elif t == "LineBlock":
            out.append(("lineblock",))
        elif t == "HorizontalRule":
            out.append(("transition",))
        elif t == "BulletList":
            out.append(("bullet", tuple(tuple(ours_blocks(i)) for i in c)))
        elif t == "OrderedList":
            start, style, _ = c[0]
            out.append(("enumerated", STYLES[style["t"]], start,
                        tuple(tuple(ours_blocks(i)) for i in c[1])))
        elif t == "DefinitionList":
            out.append(("deflist", tuple((tuple(ours_inlines(term)), tuple(ours_blocks(d[0]))) for term, d in c)))
        else:
            out.append((t.lower(),))
    return out


def ours(text):
    return ours_blocks(json.loads(convert("rst", "json", text))["blocks"])


# --- the docutils tree ----------------------------------------------------------

# What this reader does not produce in place: definitions it collects, and
# docutils' own reports.
SKIPPED = (nodes.comment, nodes.target, nodes.citation, nodes.footnote, nodes.substitution_definition,
           nodes.system_message, nodes.label)


def their_inlines(node):
    out = []
    document = node.document
    for child in node.children:
        if isinstance(child, nodes.Text):
            continue
        if isinstance(child, nodes.emphasis):
            out.append(("emph", tuple(their_inlines(child))))
        elif isinstance(child, nodes.strong):
            out.append(("strong", tuple(their_inlines(child))))
        elif isinstance(child, nodes.literal):
            out.append(("literal",))
        elif isinstance(child, nodes.citation_reference):
            out.append(("cite",))
        elif isinstance(child, nodes.reference):
            url = child.get("refuri") or "#" + child.get("refid", "")
            out.append(("link", url, tuple(their_inlines(child))))
        elif isinstance(child, nodes.footnote_reference):
            body = document.ids[child["refid"]]
            out.append(("note", tuple(their_blocks(body))))
        elif isinstance(child, nodes.image):
            out.append(("image", child["uri"]))
        elif isinstance(child, nodes.title_reference):
            out.append(("title_reference", tuple(their_inlines(child))))
        elif isinstance(child, nodes.inline) and child["classes"]:
            out.append(("inline", tuple(child["classes"]), tuple(their_inlines(child))))
        elif isinstance(child, nodes.raw):
            out.append(("raw", child["format"]))
        elif isinstance(child, (nodes.subscript, nodes.superscript)):
            out.append((child.tagname, tuple(their_inlines(child))))
        elif isinstance(child, (nodes.inline, nodes.target)):
            out.extend(their_inlines(child))
        else:
            out.append((child.tagname,))
    return out


def their_blocks(node, depth=0):
    out = []
    for child in node.children:
        if isinstance(child, SKIPPED):
            continue
        if isinstance(child, nodes.section):
            title, *rest = child.children
            out.append(("header", depth + 1, tuple(their_inlines(title))))
            out.extend(their_blocks(nodes.Element("", *rest), depth + 1))
        elif isinstance(child, nodes.paragraph):
            out.append(("para", tuple(their_inlines(child))))
        elif isinstance(child, nodes.image):
            out.append(("image", child["uri"]))
        elif isinstance(child, nodes.reference):
            out.append(("link", child["refuri"], tuple(their_inlines(child))))
        elif isinstance(child, nodes.table):
            group = next(c for c in child.children if isinstance(c, nodes.tgroup))
            title = [("para", tuple(their_inlines(c))) for c in child.children if isinstance(c, nodes.title)]

            def rows(kind):
                section = next((c for c in group.children if isinstance(c, kind)), None)
                if section is None:
                    return ()
                return tuple(tuple((e.get("morerows", 0) + 1, e.get("morecols", 0) + 1,
                                    tuple(their_blocks(e, depth))) for e in r.children) for r in section.children)
            out.append(("table", tuple(title), rows(nodes.thead), rows(nodes.tbody)))
        elif isinstance(child, nodes.figure):
            image = next(c for c in child.children if isinstance(c, nodes.image))
            caption = []
            for part in child.children:
                if isinstance(part, nodes.caption):
                    caption.append(("para", tuple(their_inlines(part))))
                elif isinstance(part, nodes.legend):
                    caption.extend(their_blocks(part, depth))
            out.append(("figure", image["uri"], tuple(caption)))
        elif isinstance(child, nodes.literal_block):
            classes = child["classes"]
            out.append(("literal",) + (tuple(classes[1:2]) if classes[:1] == ["code"] else ()))
        elif isinstance(child, nodes.raw):
            out.append(("raw", child["format"]))
        elif isinstance(child, nodes.math_block):
            out.append(("math_block",))
        elif isinstance(child, nodes.rubric):
            out.append(("para", (("strong", tuple(their_inlines(child))),)))
        elif isinstance(child, nodes.Admonition) and child.tagname in ADMONITIONS:
            out.append(("admonition", child.tagname, tuple(their_blocks(child, depth))))
        elif isinstance(child, (nodes.admonition, nodes.topic, nodes.sidebar)):
            shown = []
            for part in child.children:
                if isinstance(part, nodes.title):
                    inl = tuple(their_inlines(part))
                    shown.append(("para", inl if isinstance(child, nodes.admonition) else (("strong", inl),)))
                elif not isinstance(part, nodes.subtitle):
                    shown.extend(their_blocks(nodes.Element("", part), depth))
            out.append((child.tagname, tuple(shown)))
        elif isinstance(child, nodes.block_quote):
            out.append(("quote", tuple(their_blocks(child, depth))))
        elif isinstance(child, nodes.line_block):
            out.append(("lineblock",))
        elif isinstance(child, nodes.transition):
            out.append(("transition",))
        elif isinstance(child, nodes.bullet_list):
            out.append(("bullet", tuple(tuple(their_blocks(i, depth)) for i in child.children)))
        elif isinstance(child, nodes.enumerated_list):
            out.append(("enumerated", child["enumtype"], int(child.get("start", 1)),
                        tuple(tuple(their_blocks(i, depth)) for i in child.children)))
        elif isinstance(child, nodes.definition_list):
            items = []
            for item in child.children:
                term = next(c for c in item.children if isinstance(c, nodes.term))
                definition = next(c for c in item.children if isinstance(c, nodes.definition))
                shown = their_inlines(term) + [("classifier",) for c in item.children
                                               if isinstance(c, nodes.classifier)]
                items.append((tuple(shown), tuple(their_blocks(definition, depth))))
            out.append(("deflist", tuple(items)))
        elif isinstance(child, nodes.field_list):
            out.append(("deflist", tuple((tuple(their_inlines(f[0])), tuple(their_blocks(f[1], depth)))
                                         for f in child.children)))
        elif isinstance(child, nodes.option_list):
            out.append(("deflist", tuple(((("literal",),), tuple(their_blocks(item[1], depth)))
                                         for item in child.children)))
        else:
            out.append((child.tagname,))
    return out


def theirs(text):
    tree = docutils_core.publish_doctree(text, settings_overrides={
        "doctitle_xform": False, "docinfo_xform": False, "report_level": 5, "halt_level": 5,
        "file_insertion_enabled": False, "raw_enabled": True})
    return their_blocks(tree)


@pytest.mark.parametrize("path", CORPUS, ids=[p.stem for p in CORPUS])
def test_corpus_matches_docutils(path):
    text = path.read_text(encoding="utf-8")
    assert ours(text) == theirs(text)


# The reader's deliberate differences from docutils: each input below reads
# differently, for the reason given.
DIFFERENCES = [
    ("flat headers: a title inside a block quote is a header; docutils allows sections only at the top",
     "Title\n=====\n\n  Inner\n  -----\n\n  text"),
    ("mixed bullets: one list, where docutils starts a new list at another bullet character",
     "- a\n* b"),
    ("no attribution: the dash line stays a paragraph of the quote",
     "  A quote.\n\n  -- Author"),
    ("no classifiers: ' : classifier' stays in the term, docutils splits it off",
     "term : class\n    definition"),
    ("no check of the enumerator sequence: docutils starts a new list at 5",
     "1. a\n5. b"),
    ("docutils warns on a title underline shorter than the title; this reader reads text",
     "para\n\nTitle\n====\n\nx"),
]


@pytest.mark.parametrize("reason,text", DIFFERENCES, ids=[d[0].split(":")[0] for d in DIFFERENCES])
def test_listed_differences_from_docutils(reason, text):
    assert ours(text) != theirs(text), reason


def test_include_paths_differ_from_docutils(tmp_path, monkeypatch):
    # Include paths are relative to the working directory; docutils resolves
    # an included file's own includes against that file's directory.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "a.rst").write_text(".. include:: b.rst\n")
    (tmp_path / "b.rst").write_text("- from the working directory\n")
    (tmp_path / "sub" / "b.rst").write_text("From the including file's directory.\n")
    text = ".. include:: sub/a.rst\n"
    tree = docutils_core.publish_doctree(text, source_path=str(tmp_path / "doc.rst"), settings_overrides={
        "doctitle_xform": False, "docinfo_xform": False, "report_level": 5, "halt_level": 5})
    assert ours(text) == [("bullet", ((("para", ()),),))]
    assert their_blocks(tree) == [("para", ())]
