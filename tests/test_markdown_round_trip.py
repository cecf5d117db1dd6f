"""Markdown written in each dialect reads back, with the reader of the same
name, as the document that was written.

Each case is a document, the dialects it is written in, and the text every
one of them writes; the text must read back as the document, after the
normalisation of what the dialect cannot hold.  The generated check writes
random documents in all eight dialects.
"""
import json
import os
import re
import shutil
import subprocess
import urllib.parse

import pytest
from hypothesis import given

import docgen
from _ffi_wrapper import convert

DIALECTS = ("markdown", "commonmark", "commonmark_x", "gfm", "markdown_strict",
            "markdown_phpextra", "markdown_mmd", "markdown_github")
COMMONMARK_FAMILY = ("commonmark", "commonmark_x", "gfm")
STRIKEOUT = ("markdown", "commonmark_x", "gfm", "markdown_github")
NO_ATTR = docgen.NO_ATTR
SPACE = {"t": "Space"}
RULE = {"t": "HorizontalRule"}
BR = {"t": "LineBreak"}
BREAKS = ("Space", "SoftBreak", "LineBreak")


def s(text):
    return {"t": "Str", "c": text}


def words(text):
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append(SPACE)
        out.append(s(w))
    return out


def para(content):
    return {"t": "Para", "c": words(content) if isinstance(content, str) else content}


def plain(content):
    return {"t": "Plain", "c": words(content) if isinstance(content, str) else content}


def code(text, attr=NO_ATTR):
    return {"t": "CodeBlock", "c": [attr, text]}


def bullets(*items):
    return {"t": "BulletList", "c": list(items)}


def ordered(start, *items, style="Decimal", delim="Period"):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], list(items)]}


def quoted(kind, *content):
    return {"t": "Quoted", "c": [{"t": kind}, list(content)]}


def emph(*content):
    return {"t": "Emph", "c": list(content)}


def math(tex):
    return {"t": "Math", "c": [{"t": "InlineMath"}, tex]}


def quote(*blocks):
    return {"t": "BlockQuote", "c": list(blocks)}


def strong(*content):
    return {"t": "Strong", "c": list(content)}


def strike(*content):
    return {"t": "Strikeout", "c": list(content)}


def link(content, url, title=""):
    return {"t": "Link", "c": [NO_ATTR, content, [url, title]]}


def span(*content, attrs=()):
    return {"t": "Span", "c": [["", [], list(attrs)], list(content)]}


def sup(*content):
    return {"t": "Superscript", "c": list(content)}


def icode(text):
    return {"t": "Code", "c": [NO_ATTR, text]}


def header(level, content):
    return {"t": "Header", "c": [level, NO_ATTR, content]}


def cite(mode, key="doe"):
    return {"t": "Cite", "c": [[{"citationId": key, "citationPrefix": [], "citationSuffix": [],
                                 "citationMode": {"t": mode}, "citationNoteNum": 0,
                                 "citationHash": 0}], []]}


def table(head, rows, aligns=None, caption=()):
    """A table of one-line cells ("" an empty cell, a list its inlines);
    no head row when `head` is empty; `caption` the caption's inlines."""
    def cell(text):
        blocks = [plain(text)] if text else []
        return [NO_ATTR, {"t": "AlignDefault"}, 1, 1, blocks]
    width = len(head or rows[0])
    aligns = aligns or ["AlignDefault"] * width
    return {"t": "Table", "c": [
        NO_ATTR, [None, [plain(list(caption))] if caption else []],
        [[{"t": a}, {"t": "ColWidthDefault"}] for a in aligns],
        [NO_ATTR, [[NO_ATTR, [cell(x) for x in head]]] if head else []],
        [[NO_ATTR, 0, [], [[NO_ATTR, [cell(x) for x in r]] for r in rows]]], [NO_ATTR, []]]}


# ---------------------------------------------------------------- normalisation

def _is_separator(node):
    return node["t"] in ("RawBlock", "RawInline") and node["c"][1].strip() == "<!-- -->"


def _expand_tabs(text):
    return "\n".join(line.expandtabs(4) for line in text.split("\n"))


def _trim_no_break(inlines, breaks=("Space", "SoftBreak")):
    out = list(inlines)
    before = None
    while out != before:
        before = list(out)
        for i in (0, -1):
            if out and out[i]["t"] == "Str":
                text = out[i]["c"].lstrip("\u00a0") if i == 0 else out[i]["c"].rstrip("\u00a0")
                if text:
                    out[i] = s(text)
                else:
                    out.pop(i)
        while out and out[0]["t"] in breaks:
            out.pop(0)
        while out and out[-1]["t"] in breaks:
            out.pop()
    return out


EMPHASIS = ("Emph", "Strong", "Strikeout", "Superscript", "Subscript")
CONTAINERS = ("BlockQuote", "BulletList", "OrderedList", "DefinitionList", "Div", "Note")


def _blank_runs(node):
    # The reader expands tabs at the columns of the source, which the marks
    # of a block quote or list shift, so a tab in code inside them may read
    # back as one blank or four: there a run of blanks compares as one tab.
    if node["t"] == "CodeBlock":
        return {"t": "CodeBlock", "c": [node["c"][0],
                                        re.sub(r"[ \t]+", "\t", node["c"][1])]}
    return node


def _join_code(value):
    # Two code spans side by side are one run of backticks: the writers
    # join the second to the first, which keeps its own attributes only
    # when they are written.
    if isinstance(value, dict):
        return {k: _join_code(v) for k, v in value.items()}
    if not isinstance(value, list):
        return value
    out = []
    for x in (_join_code(v) for v in value):
        kind = x.get("t") if isinstance(x, dict) else None
        last = out[-1].get("t") if out and isinstance(out[-1], dict) else None
        if kind == last == "Code" and out[-1]["c"][0] == NO_ATTR:
            out[-1] = {"t": "Code", "c": [x["c"][0], out[-1]["c"][1] + x["c"][1]]}
        elif kind == last == "Strikeout":
            # Two strikeouts side by side are written as one ("~~~~" is
            # one run).
            out[-1] = _join_code({"t": "Strikeout", "c": out[-1]["c"] + x["c"]})
        else:
            out.append(x)
    return out


def normalise_common(node, tabs_kept=False):
    t = node["t"]
    if t in EMPHASIS and node["c"]:
        # Emphasis cannot open or close beside a blank: writers put the
        # blanks outside it.
        content = node["c"]
        lead = [x for x in content[:1] if x["t"] in ("Space", "SoftBreak")]
        trail = [x for x in content[-1:] if x["t"] in ("Space", "SoftBreak")]
        if lead or trail:
            inner = content[len(lead):len(content) - len(trail)]
            return [SPACE] * bool(lead) + ([{"t": t, "c": inner}] if inner else []) + \
                [SPACE] * bool(trail)
    if t in CONTAINERS and not tabs_kept:
        node = docgen.walk(node, _blank_runs)
    if t == "Table":
        # Text tables show a column's alignment, and the reader takes an
        # unmarked column for a left-aligned one.
        attr, caption, specs, (head_attr, head), *rest = node["c"]
        specs = [[{"t": "AlignDefault"} if al["t"] == "AlignLeft" else al, w] for al, w in specs]
        # A pipe table always has a header line: a head of empty cells and
        # no head are one table.
        if all(not cell[4] for row in head for cell in row[1]):
            head = []
        if not caption[1]:
            # A table's attributes are written after its caption.
            attr = NO_ATTR
        return {"t": t, "c": [attr, caption, specs, [head_attr, head], *rest]}
    if _is_separator(node):
        # The empty comment a writer puts between blocks, or inlines, that
        # would merge.
        return []
    if t in ("RawBlock", "RawInline"):
        # A raw HTML block keeps its line end when read.
        return {"t": t, "c": [node["c"][0], node["c"][1].rstrip("\n")]}
    if t == "DefinitionList":
        # A term is one line: its line breaks read back as blanks.  An empty
        # term is written as a no-break space, which the trims remove.
        return {"t": t, "c": [[_trim_no_break(docgen.walk(term, lambda x: normalise_common(
            SPACE if x["t"] == "LineBreak" else x))), defs] for term, defs in node["c"]]}
    if t == "LineBlock":
        # A break inside a line of a line block starts the next line.
        lines = []
        for line in node["c"]:
            lines.append([])
            for x in line:
                if x["t"] == "LineBreak":
                    lines.append([])
                else:
                    lines[-1].append(x)
        return {"t": t, "c": lines}
    if t == "Header":
        # Readers make identifiers of their own for headings, and a heading
        # is one line: its line breaks read back as blanks.
        level, attr, content = node["c"]
        content = docgen.walk(content, lambda x: normalise_common(SPACE if x["t"] == "LineBreak"
                                                                  else x))
        # The reader trims no-break spaces at a heading's ends too.
        content = _trim_no_break(content)
        return {"t": t, "c": [level, ["", attr[1], attr[2]], content]}
    if t == "Math":
        # "\$" is TeX's dollar sign: the form a dollar takes inside "$...$".
        kind, tex = node["c"]
        return {"t": t, "c": [kind, tex.replace("\\$", "$")]}
    if t == "Link" and any(x["t"] == "Link" for x in node["c"][1]):
        # Links do not nest: a link inside one is written as its text.
        attr, content, target = node["c"]
        flat = []
        for x in content:
            flat.extend(x["c"][1] if x["t"] == "Link" else [x])
        return {"t": t, "c": [attr, flat, target]}
    if t == "Link" and len(node["c"][1]) == 1 and node["c"][1][0]["t"] == "Str" and \
            urllib.parse.unquote(node["c"][2][0]) == "mailto:" + node["c"][1][0]["c"]:
        # Bare e-mail addresses become links where bare URIs do, escaped
        # "@" or not (cmark-gfm links them alike): such a link compares as
        # its text.
        return node["c"][1][0]
    if t == "Link" and len(node["c"][1]) == 1 and node["c"][1][0]["t"] == "Str" and \
            urllib.parse.unquote(node["c"][2][0]) == node["c"][1][0]["c"]:
        # An address shown as itself is an autolink, which the reader marks
        # with a class outside the CommonMark dialects and percent-encodes.
        return {"t": t, "c": [NO_ATTR, node["c"][1], [node["c"][1][0]["c"], node["c"][2][1]]]}
    if t == "Quoted" and not node["c"][1]:
        # Empty quotes are written as the characters they show.
        return s("\u2018\u2019" if node["c"][0]["t"] == "SingleQuote" else "\u201c\u201d")
    if t == "Cite":
        # The reader makes a citation's text from its source and numbers it.
        citations = [dict(c, citationNoteNum=0) for c in node["c"][0]]
        if len(citations) > 1:
            # Only a citation on its own is written in the text ("@doe"):
            # in a bracketed group an author in the text is a normal one.
            citations = [dict(c, citationMode={"t": "NormalCitation"})
                         if c["citationMode"]["t"] == "AuthorInText" else c for c in citations]
        return {"t": t, "c": [citations, []]}
    if t == "Span" and node["c"][0] == NO_ATTR:
        # A span without attributes is written as its content.
        return node["c"][1]
    if t == "CodeBlock":
        # The Markdown-mode readers expand tabs in code to stops every four
        # columns (the CommonMark ones keep them, `tabs_kept`); a final line
        # feed after a line that is not blank is that line's end to the
        # writers, and a blank line to the reader, so code compares without
        # it.
        text = node["c"][1]
        if text.endswith("\n") and text[:-1].rsplit("\n", 1)[-1].strip(" \t"):
            text = text[:-1]
        return {"t": t, "c": [node["c"][0], text if tabs_kept else _expand_tabs(text)]}
    if t in ("Plain", "Para") and all(x["t"] in ("Space", "SoftBreak", "LineBreak")
                                      for x in node["c"]):
        # A paragraph of nothing but breaks is written as nothing.
        return []
    if t in ("Plain", "Para") and node["c"]:
        # The reader trims no-break spaces at a paragraph's ends, like blanks,
        # and the writers leave out the hard breaks there.
        node = {"t": t, "c": _trim_no_break(node["c"], BREAKS)}
        if not node["c"]:
            return []
    if t == "Strikeout":
        # Strikeout does not nest: "~~~~" is one run.
        flat = []
        for x in node["c"]:
            flat.extend(x["c"] if x["t"] == "Strikeout" else [x])
        node = {"t": t, "c": flat}
    if t == "Figure" and len(node["c"][2]) == 1 and node["c"][2][0]["t"] in ("Plain", "Para"):
        # With implicit figures a paragraph of one image reads back as a
        # figure captioned with the image's description.
        image = node["c"][2][0]["c"]
        caption = node["c"][1][1]
        if len(image) == 1 and image[0]["t"] == "Image" and \
                [b["c"] for b in caption] == [image[0]["c"][1]]:
            return {"t": "Plain", "c": image}
    if t == "Div" and node["c"][0] == ["", ["{}"], []]:
        # The reader takes the empty braces of "::: {}" for a class.
        return {"t": t, "c": [NO_ATTR, node["c"][1]]}

    if t == "Para":
        # Markdown has no Plain outside tight lists and one looseness per
        # list, not per block of an item: paragraphs compare as plain text.
        return {"t": "Plain", "c": node["c"]}
    if t == "Span" and node["c"][0] in (["", ["smallcaps"], []], ["", ["underline"], []]):
        # The reader leaves the span that stands for small capitals or
        # underlining a span.
        kind = "SmallCaps" if node["c"][0][1] == ["smallcaps"] else "Underline"
        return {"t": kind, "c": node["c"][1]}
    return node


def _merge_repeated_emphasis(value, enclosing=None):
    # Inside emphasis of one kind, emphasis of that kind right after
    # emphasis of that kind would want a third delimiter, and there are
    # two: the writers write the two as one.
    if isinstance(value, dict):
        inner = value["t"] if value.get("t") in ("Emph", "Strong") else enclosing
        return {k: _merge_repeated_emphasis(v, inner) for k, v in value.items()}
    if not isinstance(value, list):
        return value
    out = []
    for x in (_merge_repeated_emphasis(v, enclosing) for v in value):
        if enclosing and isinstance(x, dict) and x.get("t") == enclosing and out and \
                isinstance(out[-1], dict) and out[-1].get("t") == enclosing:
            out[-1] = _merge_repeated_emphasis({"t": enclosing, "c": out[-1]["c"] + x["c"]},
                                               enclosing)
        else:
            out.append(x)
    return out


QUOTE_MARKS = {"SingleQuote": ("\u2018", "\u2019"), "DoubleQuote": ("\u201c", "\u201d")}


def _shown(quoted):
    marks = QUOTE_MARKS[quoted["c"][0]["t"]]
    return [s(marks[0])] + quoted["c"][1] + [s(marks[1])]


def _quotes_side_by_side(value):
    # A quotation right after one of its kind would open in the run that
    # closes the first, and one at the edge of a quotation of its kind that
    # holds more than it would join the outer one's run: either is written
    # as the characters it shows.
    if isinstance(value, dict):
        value = {k: _quotes_side_by_side(v) for k, v in value.items()}
        if value.get("t") == "Quoted" and len(value["c"][1]) > 1:
            kind, content = value["c"]
            same = [isinstance(x, dict) and x.get("t") == "Quoted" and x["c"][0] == kind
                    for x in (content[0], content[-1])]
            content = (_shown(content[0]) if same[0] else content[:1]) + content[1:-1] + \
                (_shown(content[-1]) if same[1] else content[-1:])
            value = {"t": "Quoted", "c": [kind, content]}
        return value
    if not isinstance(value, list):
        return value
    out = []
    for x in (_quotes_side_by_side(v) for v in value):
        kind = x.get("t") if isinstance(x, dict) else None
        if kind == "Quoted" and out and isinstance(out[-1], dict) and \
                out[-1].get("t") == "Quoted" and out[-1]["c"][0] == x["c"][0]:
            out.extend(_shown(x))
        else:
            out.append(x)
    return out


def _quotes_that_would_close(value, open_kinds=frozenset(), parent=None):
    # Inside a quotation of its kind, a quotation whose opening mark has no
    # blank before it and no letter or digit after it could also close, and
    # the reader would close the outer one there: it is written as the
    # characters it shows.  Right after the outer one's opening mark it is
    # passed over as a closer.  Notes are written apart from the text.
    if isinstance(value, dict):
        if value.get("t") == "Note":
            return {"t": "Note", "c": _quotes_that_would_close(value["c"])}
        if value.get("t") == "Quoted":
            kind, content = value["c"]
            inner = open_kinds | {kind["t"]}
            return {"t": "Quoted", "c": [kind, _quotes_that_would_close(content, inner,
                                                                        kind["t"])]}
        return {k: _quotes_that_would_close(v, open_kinds) for k, v in value.items()}
    if not isinstance(value, list):
        return value
    out = []
    for i, x in enumerate(value):
        y = _quotes_that_would_close(x, open_kinds)
        if isinstance(x, dict) and x.get("t") == "Quoted" and x["c"][0]["t"] in open_kinds:
            first = x["c"][1][0]
            letter = first["t"] == "Str" and first["c"][:1].isalnum()
            blank_before = i > 0 and value[i - 1].get("t") in BREAKS
            first_inside = i == 0 and parent == x["c"][0]["t"]
            if not letter and not blank_before and not first_inside:
                out.extend(_shown(y))
                continue
        out.append(y)
    return out


FANCY = ("markdown", "commonmark_x")
STARTNUM = ("markdown", "commonmark", "commonmark_x", "gfm")
CODE_ATTRIBUTES = ("markdown", "commonmark_x")
ROMAN_LETTERS = {5: 22, 10: 24, 50: 12, 100: 3, 500: 4, 1000: 13}


def normaliser(dialect, tabs_kept=None):
    """The rules of `dialect`'s round trip; `tabs_kept` says whether its
    reader keeps tabs in code (by default, the CommonMark dialects do)."""
    if tabs_kept is None:
        tabs_kept = dialect in COMMONMARK_FAMILY

    def dialect_rules(node):
        t = node["t"]
        if t == "OrderedList":
            # Without fancy lists only decimal numbers are written; without
            # start numbers every list counts from 1; the CommonMark dialects
            # tell "." from ")" only.
            (start, style, delim), items = node["c"]
            style, delim = style["t"], delim["t"]
            if dialect not in FANCY or style == "DefaultStyle":
                style = "Decimal"
            if dialect not in FANCY:
                delim = "OneParen" if dialect in COMMONMARK_FAMILY and \
                    delim in ("OneParen", "TwoParens") else "Period"
            if delim == "DefaultDelim":
                delim = "Period"
            if dialect not in STARTNUM:
                start = 1
            if dialect in FANCY and style in ("UpperRoman", "LowerRoman") and \
                    start in ROMAN_LETTERS:
                # A list's first marker of one roman letter other than "I"
                # reads as a letter, and the roman markers after it start a
                # list of their own.
                alpha = "UpperAlpha" if style == "UpperRoman" else "LowerAlpha"
                first = {"t": t, "c": [[ROMAN_LETTERS[start], {"t": alpha}, {"t": delim}],
                                       items[:1]]}
                if len(items) == 1:
                    return first
                return [first, {"t": t, "c": [[start + 1, {"t": style}, {"t": delim}],
                                              items[1:]]}]
            return {"t": t, "c": [[start, {"t": style}, {"t": delim}], items]}
        if t in ("Link", "Image") and dialect not in COMMONMARK_FAMILY:
            # These readers percent-encode the blanks of a URL.
            attr, content, (url, title) = node["c"]
            return {"t": t, "c": [attr, content, [url.replace(" ", "%20"), title]]}
        if t == "Code" and dialect not in COMMONMARK_FAMILY:
            # These readers trim every blank at a code span's ends.
            return {"t": t, "c": [node["c"][0], node["c"][1].strip(" ")]}
        if t == "CodeBlock" and dialect == "markdown_strict":
            # Without fences code is indented, which holds no blank first
            # or last line and no empty code.
            text = node["c"][1].strip("\n")
            lines = text.split("\n")
            while lines and not lines[0].strip(" \t"):
                lines.pop(0)
            while lines and not lines[-1].strip(" \t"):
                lines.pop()
            if not lines:
                return []
            node = {"t": t, "c": [node["c"][0], "\n".join(lines)]}
        if t == "Table" and dialect == "markdown":
            # A multiline table gives every column a relative width, and
            # the documents drawn have none.
            attr, caption, specs, *rest = node["c"]
            specs = [[al, {"t": "ColWidthDefault"}] for al, _ in specs]
            return {"t": t, "c": [attr, caption, specs, *rest]}
        if t == "CodeBlock" and dialect not in CODE_ATTRIBUTES:
            # Only a language is written after a fence, and nothing at all
            # where there are no fences.
            attr, text = node["c"]
            classes = attr[1][:1] if dialect != "markdown_strict" else []
            return {"t": t, "c": [["", classes, []], text]}
        return node

    def code_attributes(node):
        # Only some dialects write a code span's attributes; without them
        # two spans side by side are one.
        if node["t"] == "Code" and dialect not in CODE_ATTRIBUTES:
            return {"t": "Code", "c": [NO_ATTR, node["c"][1]]}
        return node

    def run(blocks):
        blocks = docgen.walk(docgen.walk(blocks, code_attributes),
                             lambda node: normalise_common(node, tabs_kept))
        blocks = _quotes_that_would_close(_quotes_side_by_side(blocks))
        return docgen.walk(_join_code(_merge_repeated_emphasis(blocks)), dialect_rules)
    return run


def write_and_read(doc_blocks, dialect):
    doc = docgen.doc_json(doc_blocks)
    return docgen.round_trip(doc, dialect, normalise=normaliser(dialect))


# ---------------------------------------------------------------- cases

# Text that reads as a bare URL where bare URIs become links: the ":" after
# a scheme and, where "www." addresses are linked, the "." after "www" are
# escaped, and no reader links an address through those.
BARE_ADDRESS_ROWS = [
    ("bare URLs", [para("see http://x.org, https://a.b/c and ftp://a.b")],
     ("gfm", "markdown_github"), "see http\\://x.org, https\\://a.b/c and ftp\\://a.b"),
    ("bare URL in angle brackets", [para("<http://foo.bar/baz bim>")], ("gfm", "markdown_github"),
     "\\<http\\://foo.bar/baz bim\\>"),
    ("bare URL before brackets", [para([s("http://x.org[x]^y")])], ("gfm", "markdown_github"),
     "http\\://x.org\\[x\\]^y"),
    ("www address", [para([s("(www.x.org)"), SPACE, emph(s("www.a.b")), SPACE, s("awww.x.org")])],
     ("gfm",),
     "(www\\.x.org) *www\\.a.b* awww.x.org"),
    ("no address", [para("http: //x.org www x.www.y http://")], ("gfm", "markdown_github"),
     "http: //x.org www x.www.y http\\://"),
    ("www address, markdown_github", [para([s("(www.x.org)"), SPACE, s("http://a.b/c")])],
     ("markdown_github",), "(www.x.org) http\\://a.b/c"),
]

ROWS = [
    # A table after a list is no continuation of the last item.
    ("table after list", [bullets([plain("a")]), table(["h", "k"], [["1", "2"]])],
     ("markdown",), "- a\n\n<!-- -->\n\n  h   k\n  -   -\n  1   2"),
    # A tight item's Plain is followed by a blank line unless a list follows.
    ("rule after plain", [bullets([plain("a"), RULE])], DIALECTS,
     "- a\n\n  " + "-" * 70),
    ("code after plain", [bullets([plain("a"), code("x")])],
     tuple(d for d in DIALECTS if d not in COMMONMARK_FAMILY), "- a\n\n      x"),
    ("para after plain", [bullets([plain("a"), para("b")])], DIALECTS, "- a\n\n  b"),
    ("list after plain", [bullets([plain("a"), bullets([plain("b")])])], DIALECTS, "- a\n  - b"),
    # Only a list numbered from 1 interrupts a CommonMark paragraph.
    ("ordered from 3 after plain",
     [bullets([plain("a"), ordered(3, [plain("b")], [plain("c")])])], COMMONMARK_FAMILY,
     "- a\n\n  3.  b\n  4.  c"),
    ("ordered from 3 after plain, markdown",
     [bullets([plain("a"), ordered(3, [plain("b")], [plain("c")])])], ("markdown",),
     "- a\n  3.  b\n  4.  c"),
    # Fancy and example list markers opening a paragraph.
    ("roman marker", [para("v. important")], ("markdown", "commonmark_x"), "v\\. important"),
    ("letter paren marker", [para("c) third")], ("markdown", "commonmark_x"), "c\\) third"),
    ("two parens marker", [para("(a) x")], ("markdown", "commonmark_x"), "\\(a) x"),
    # Right after a list a first marker "I" reads as the letter.
    ("roman list after a list",
     [bullets([plain("a")]), ordered(1, [RULE], [RULE], style="UpperRoman")],
     ("markdown", "commonmark_x"), "- a\n\n<!-- -->\n\nI.  * * *\nII. * * *"),
    ("roman list after a list in an item",
     [bullets([plain("a"), bullets([plain("b")]),
               ordered(1, [plain("c")], style="LowerRoman", delim="TwoParens")])],
     ("markdown", "commonmark_x"), "- a\n  - b\n\n  <!-- -->\n\n  (i) c"),
    ("hash marker", [para("#. x")], ("markdown", "commonmark_x"), "#\\. x"),
    ("example marker", [para("(@) x")], ("markdown",), "(\\@) x"),
    # Tildes opening a paragraph, or brought to a line start by filling.
    ("tilde fence", [para("~~~ b"), para("c")], ("commonmark",), "\\~~~ b\n\nc"),
    ("tilde fence filled", [para("x" * 70 + " ~~~ b")], ("commonmark",),
     "x" * 70 + " ~~~\nb"),
    ("tilde fence, phpextra", [para("~~~ b"), para("c")], ("markdown_phpextra",),
     "&#126;~~ b\n\nc"),
    # A first line that reads as metadata or a title block.
    ("key value line", [para("Note: this matters."), para("x")], ("markdown_mmd",),
     "<!-- -->\n\nNote: this matters.\n\nx"),
    ("percent title", [para("%title")], ("markdown",), "<!-- -->\n\n%title"),
    # Definition markers and div fences opening a paragraph.
    ("definition marker", [para("Term"), para(": def")], ("markdown", "commonmark_x"),
     "Term\n\n\\: def"),
    ("definition marker, entity", [para("Term"), para(": def")],
     ("markdown_phpextra", "markdown_mmd"), "Term\n\n&#58; def"),
    ("div fence", [para("::: x"), para("y")], ("markdown", "commonmark_x"), "\\::: x\n\ny"),
    # Two indented code blocks would be one.
    ("two code blocks", [code("one"), code("two")], DIALECTS,
     "    one\n\n<!-- -->\n\n    two"),
    # Blanks at a code span's ends, and tabs in code, are kept where the
    # reader keeps them.
    ("code span ending in a blank",
     [para([s("run"), SPACE, icode("pip install -e "), SPACE, s("now")])], COMMONMARK_FAMILY,
     "run `pip install -e ` now"),
    ("code spans with blanks at their ends", [para([icode(" a "), SPACE, icode("  "), SPACE, icode(" `")])],
     COMMONMARK_FAMILY, None),
    ("code with tabs", [code("\ta\tb\n\t\tc")], COMMONMARK_FAMILY, None),
    ("code with tabs in an item and a quote",
     [bullets([code("\tx\ty")]), {"t": "BlockQuote", "c": [code("\tz")]}], COMMONMARK_FAMILY, None),
    # Nested emphasis of one kind takes the other delimiter.
    ("emphasis in emphasis", [para([emph(emph(s("foo")))])], DIALECTS, "*_foo_*"),
    ("strong in strong", [para([{"t": "Strong", "c": [{"t": "Strong", "c": [s("foo")]}]}])],
     DIALECTS, "**__foo__**"),
    # Blanks at the ends of emphasis go outside it.
    ("emphasis opening with a blank", [para([s("x"), emph(SPACE, s("a"))])], DIALECTS,
     "x *a*"),
    ("emphasis closing with a blank", [para([s("x"), SPACE, emph(s("a"), SPACE), s("y")])],
     DIALECTS, "x *a* y"),
    # A rule opening an item stands on the marker line.
    ("rule opening an item", [bullets([RULE, para("x")])], DIALECTS, "- * * *\n\n  x"),
    # Code an indented block cannot carry is fenced.
    ("empty code", [code("")], DIALECTS[:4] + DIALECTS[5:7], None),
    ("code with a blank first line", [code("\nfoo")], ("markdown", "commonmark", "gfm"),
     "```\n\nfoo\n```"),
    # Blank last lines are all written: the line feed before the closing
    # fence ends the last of them.
    ("code with a blank last line", [code("foo\n\n")], ("markdown", "commonmark", "gfm"),
     "```\nfoo\n\n\n```"),
    ("code of a blank line", [code("\n")], ("markdown", "commonmark", "gfm"), "```\n\n\n```"),
    # Characters raw text cannot hold at that place.
    ("blank line in text", [para([s("foo\n\nbar")])], DIALECTS, "foo&#10;&#10;bar"),
    ("tab at line start", [para([s("\tfoo")])], DIALECTS, "&#9;foo"),
    # Smart punctuation readers would change straight quotes, dashes, dots.
    ("smart", [para("a--b x...y don't")], ("markdown", "commonmark_x"),
     "a-\\-b x..\\.y don\\'t"),
    ("smart, typographic", [para("a\u2013b x\u2026y don\u2019t")], ("markdown", "commonmark_x"),
     "a--b x...y don't"),
    # A heading ending in "#".
    ("heading ending in hash", [header(1, [s("a"), SPACE, s("#")])],
     ("markdown_strict", "markdown_phpextra", "markdown_mmd"), "# a \\# #"),
    ("heading ending in hash, commonmark", [header(1, [s("a"), SPACE, s("#")])],
     ("commonmark", "gfm"), "# a \\#"),
    # A dollar inside math.
    ("dollar in math", [para([math("a$b")])],
     ("markdown", "commonmark_x", "gfm", "markdown_mmd"), "$a\\$b$"),
    ("code attributes", [para([{"t": "Code", "c": [["", ["c"], []], "*"]}])],
     ("markdown", "commonmark_x"), "`*`{.c}"),
    # A heading is one line.
    ("line break in heading", [header(1, [s("a"), {"t": "LineBreak"}, s("b")])],
     ("markdown", "commonmark", "gfm"), "# a b"),
    ("line break in a term", [{"t": "DefinitionList", "c": [
        [[s("a"), {"t": "LineBreak"}, s("b")], [[plain("c")]]]]}],
     ("markdown", "markdown_phpextra", "commonmark_x"), "a b\n: c"),
    # Found by the generated check.
    ("link in a link", [para([{"t": "Link", "c": [NO_ATTR, [
        s("x"), SPACE, {"t": "Link", "c": [NO_ATTR, [s("a")], ["#in", ""]]}], ["#out", ""]]}])],
     DIALECTS, "[x a](#out)"),
    ("line break in a line of a line block",
     [{"t": "LineBlock", "c": [[s("a"), {"t": "LineBreak"}, s("b")], [s("c")]]}], ("markdown",),
     "| a\n| b\n| c"),
    ("hyphen runs make a rule", [para("-- --")],
     tuple(d for d in DIALECTS if d not in ("markdown", "commonmark_x")), "\\-- --"),
    ("hyphen runs, smart", [para("-- --")], ("markdown", "commonmark_x"), "-\\- -\\-"),
    ("bare address", [para("Bar@x")], ("gfm",), "Bar\\@x"),
    *BARE_ADDRESS_ROWS,
    # A note's text is written after the link its reference stands in, where
    # bare URLs are linked.
    ("bare URL in a note in a link",
     [para([link([{"t": "Note", "c": [para("http://x.org")]}], "/u")])], ("gfm", "markdown_github"),
     "[[^1]](/u)\n\n[^1]: http\\://x.org"),
    # No bare URL is linked in link text.
    ("URL as link text", [para([link([s("http://x.org")], "/u")])], ("gfm",), "[http://x.org](/u)"),
    # A delimiter beside punctuation on its inner side needs a blank or
    # punctuation on the other: a letter there is written as a reference.
    ("letter before an opener beside punctuation",
     [para([s("CAPS"), strong(s("(x)"))])], DIALECTS, "CAP&#83;**(x)**"),
    ("letter after a closer beside punctuation", [para([strong(s("a:")), s("ok")])], DIALECTS,
     "**a:**&#111;k"),
    ("no-break space inside emphasis", [para([s("x"), SPACE, emph(s("\u00a0a"))])], DIALECTS,
     "x *&#160;a*"),
    ("backslash before an encoded letter", [para([s("a\\b"), emph(s("(c)"))])], DIALECTS,
     "a\\\\&#98;*(c)*"),
    ("emphasis after emphasis", [para([emph(s("a")), emph(s("b"))])], DIALECTS, "*a*_b_"),
    ("strong after strong in strong",
     [para([strong(s("x"), strong(s("a")), strong(s("(b)")), s("y"))])], DIALECTS,
     "**&#120;__a(b)__&#121;**"),
    ("emphasis after emphasis in emphasis", [para([emph(emph(s("a")), emph(s("*")))])],
     DIALECTS, "*_a\\*_*"),
    # Emphasis right before emphasis of the enclosing kind takes the
    # enclosing delimiter, which the one after it could only take to close
    # the enclosing emphasis.
    ("strong after emphasis in strong", [para([strong(emph(s("a")), strong(icode("x")))])],
     DIALECTS, "***a*__`x`__**"),
    ("emphasis after strong in emphasis", [para([emph(strong(s("a")), emph(icode("x")))])],
     DIALECTS, "***a**_`x`_*"),
    ("strong after emphasis after text in strong",
     [para([strong(s("b"), emph(s("a")), strong(s("x")))])], DIALECTS, "**b*a*__x__**"),
    ("emphasis after an escaped underscore", [para([emph(s("_"), emph(icode("x")))])],
     COMMONMARK_FAMILY, "*\\__`x`_*"),
    # A heading is one line, inside its links and emphasis too.
    ("line break in a heading's link", [header(1, [link([s("a"), BR, s("b")], "#x")])],
     DIALECTS, "# [a b](#x)"),
    ("line break in a heading's emphasis", [header(2, [emph(s("a"), BR, s("b"))])], DIALECTS,
     "## *a b*"),
    ("title without destination", [para([link([s("a")], "", "t")])], DIALECTS, '[a](<> "t")'),
    ("code spans side by side", [para([icode("a"), icode("b")])], DIALECTS, "`ab`"),
    # Past four blanks after a marker an item's text starts one blank after
    # it.
    ("indented code opening an ordered item", [ordered(1, [code("x\ny")])], DIALECTS,
     "1.     x\n       y"),
    ("two lists in a note",
     [para([s("a"), {"t": "Note", "c": [bullets([plain("b")]), bullets([plain("c")])]}])],
     ("markdown", "commonmark_x", "gfm", "markdown_phpextra", "markdown_mmd", "markdown_github"),
     "a[^1]\n\n[^1]:\n    - b\n\n    <!-- -->\n\n    - c"),
    ("tilde in strikeout", [para([strike(s("foo~"))])], ("markdown", "commonmark_x", "gfm"),
     "~~foo\\~~~"),
    ("strikeout in strikeout", [para([strike(strike(s("a")))])], STRIKEOUT, "~~a~~"),
    ("strikeouts side by side", [para([strike(s("a")), strike(s("b"))])], STRIKEOUT, "~~ab~~"),
    # In gfm tildes flank as stars do: a letter outside a strikeout whose
    # inner side is punctuation is written as a reference.
    ("strikeout of code after a letter", [para([s("a"), strike(icode("x"))])], ("gfm",),
     "&#97;~~`x`~~"),
    ("strikeout of code before a letter", [para([strike(icode("x")), s("a")])], ("gfm",),
     "~~`x`~~&#97;"),
    ("strikeout of emphasis between letters", [para([s("a"), strike(emph(s("b"))), s("c")])],
     ("gfm",), "&#97;~~*b*~~&#99;"),
    ("strikeout of punctuation after a letter", [para([s("a"), strike(s(".b"))])], ("gfm",),
     "&#97;~~.b~~"),
    ("strikeout between letters", [para([s("a"), strike(s("b")), s("c")])], STRIKEOUT,
     "a~~b~~c"),
    ("strikeout of code after a letter, loose tildes", [para([s("a"), strike(icode("x"))])],
     ("markdown", "commonmark_x", "markdown_github"), "a~~`x`~~"),
    # In the CommonMark dialects a block quote, an ATX heading and fenced
    # code interrupt a paragraph, so a tight item's Plain is followed by one
    # line feed before them; an item of a rule alone keeps its list tight.
    ("quote after plain", [bullets([plain("a"), quote(para("b"))], [plain("c")])],
     COMMONMARK_FAMILY, "- a\n  > b\n- c"),
    ("heading after plain", [bullets([plain("a"), header(2, words("h"))])], COMMONMARK_FAMILY,
     "- a\n  ## h"),
    ("fenced code after plain", [bullets([plain("a"), code("\nx")])], COMMONMARK_FAMILY,
     "- a\n  ```\n\n  x\n  ```"),
    ("rule item in a tight list", [bullets([plain("Foo")], [RULE])], COMMONMARK_FAMILY,
     "- Foo\n- * * *"),
    # Nothing continues a heading, a rule or code, and only a paragraph
    # continues a quote lazily: in a tight item the next block follows them
    # on the next line, and code after another block is fenced.
    ("code after plain, commonmark", [bullets([plain("a"), code("x")], [plain("b")])],
     COMMONMARK_FAMILY, "- a\n  ```\n  x\n  ```\n- b"),
    ("text after a heading in a tight item",
     [bullets([header(1, words("Foo"))], [header(2, words("Bar")), plain("baz")])],
     COMMONMARK_FAMILY, "- # Foo\n- ## Bar\n  baz"),
    ("code after a quote in a tight item",
     [bullets([plain("a"), quote(para("b")), code("c")], [plain("d")])], COMMONMARK_FAMILY,
     "- a\n  > b\n  ```\n  c\n  ```\n- d"),
    ("text after indented code in a tight item", [bullets([code("c"), plain("d")])],
     COMMONMARK_FAMILY, "-     c\n  d"),
    ("text after a rule in a tight item", [bullets([plain("a")], [RULE, plain("d")])],
     COMMONMARK_FAMILY, "- a\n- * * *\n  d"),
    # Readers trim no-break spaces at a paragraph's ends: a break before
    # one would end the paragraph in a backslash.
    ("no-break space after a break", [para([s("a"), BR, s("\u00a0")])], COMMONMARK_FAMILY,
     "a\\\n&#160;"),
    ("no-break spaces opening a paragraph", [para([s("\u00a0\u00a0a")])], DIALECTS,
     "&#160;&#160;a"),
    # A hard break ending a paragraph breaks nothing, and its backslash
    # would read back as text.
    ("break ending a note", [para([s("x"), {"t": "Note", "c": [para([BR])]}])],
     ("commonmark_x", "gfm"), "x[^1]\n\n[^1]:"),
    ("break ending a paragraph", [para([s("a"), BR])], DIALECTS, "a"),
    ("marker before a break written as blanks", [para([s("1."), BR, s("x")])],
     ("markdown_github", "markdown_strict"), "1\\.  \nx"),
    # A lazy line of a note is read outside it when it would start a block
    # there: the lines after the label's are indented.
    ("marker after a break in a note",
     [para([s("x"), {"t": "Note", "c": [para([s("a"), BR, s("2)")])]}])],
     ("commonmark_x", "gfm"), "x[^1]\n\n[^1]: a\\\n    2)"),
    ("break opening a note", [para([s("x"), {"t": "Note", "c": [para([BR, s("(a)")])]}])],
     ("commonmark_x",), "x[^1]\n\n[^1]: \\(a)"),
    ("marker after a break opening a note",
     [para([s("x"), {"t": "Note", "c": [para([{"t": "SoftBreak"}, s("-")])]}])],
     ("commonmark_x", "gfm"), "x[^1]\n\n[^1]: \\-"),
    # A term is a line of its own, which must not read as a block start.
    ("list marker as a term", [{"t": "DefinitionList", "c": [[[s("1.")], [[plain("x")]]],
                                                             [[s("-")], [[plain("y")]]]]}],
     ("markdown", "commonmark_x"), "1\\.\n: x\n\n\\-\n: y"),
    ("empty quotes", [para([{"t": "Quoted", "c": [{"t": "SingleQuote"}, []]}])],
     ("markdown", "commonmark_x"), "&#8216;&#8217;"),
    # Quotes side by side would make one run of the quote between them:
    # the second is written as the characters it shows.
    ("single quotes side by side", [para([quoted("SingleQuote", s("a")),
                                          quoted("SingleQuote", s("b"))])],
     ("markdown", "commonmark_x"), "'a'<!-- -->'b'"),
    # A quotation at the edge of one of its kind that holds more would join
    # the outer quote's run: it is the characters it shows.
    ("quotation opening a quotation of its kind",
     [para([quoted("SingleQuote", quoted("SingleQuote", s("-")), s("a"))])],
     ("markdown", "commonmark_x"), "'&#8216;-&#8217;a'"),
    ("quotation ending a quotation of its kind",
     [para([quoted("DoubleQuote", s("a"), quoted("DoubleQuote", s("-")))])],
     ("markdown", "commonmark_x"), '"a&#8220;-&#8221;"'),
    # Without raw HTML for the comment, the second is the characters it shows.
    ("single quotes side by side without raw HTML",
     [para([quoted("SingleQuote", s("a")), quoted("SingleQuote", s("b"))])],
     ("markdown-raw_html", "commonmark_x-raw_html"), "'a'&#8216;b&#8217;"),
    ("double quotes side by side, the second nested",
     [para([quoted("DoubleQuote", s("a")), quoted("DoubleQuote", quoted("DoubleQuote", s("b")))])],
     ("markdown", "commonmark_x"), '"a"<!-- -->""b""'),
    ("quote closing between punctuation in a quote",
     [para([quoted("SingleQuote", quoted("SingleQuote", s("B"), SPACE, s(":")), s("k"))])],
     ("commonmark_x",), "'&#8216;B :&#8217;k'"),
    # A caret before a bracket opens an inline note: a superscript's caret
    # beside a span, link, citation or note's mark has a comment between.
    ("superscript before a span holding a note",
     [para([sup(s("a")), {"t": "SmallCaps", "c": [{"t": "Note", "c": [RULE, RULE]}]}])],
     ("markdown",), None),
    ("superscript before a link, a citation and a note",
     [para([sup(s("a")), link([s("l")], "/u"), SPACE, sup(s("b")), cite("NormalCitation"),
            SPACE, sup(s("c")), {"t": "Note", "c": [para("n")]}])],
     ("markdown",), "^a^<!-- -->[l](/u) ^b^<!-- -->[@doe] ^c^<!-- -->[^1]\n\n[^1]: n"),
    ("superscript opening with a span",
     [para([sup(span(s("a"), attrs=[["k", "v"]]), s("b"))])], ("markdown",),
     '^<!-- -->[a]{k="v"}b^'),
    ("superscript ending a span before a span",
     [para([span(s("x"), sup(s("a"))), span(s("b"), attrs=[["k", "v"]])])], ("markdown",),
     'x^a^<!-- -->[b]{k="v"}'),
    ("caret before a span without superscripts",
     [para([s("x^"), span(s("a"), attrs=[["k", "v"]])])], ("markdown-superscript",),
     'x\\^[a]{k="v"}'),
    # "!" before brackets opens an image.
    ("bang before a span", [para([s("x!"), {"t": "Span", "c": [["", [], [["k", "v"]]], [s("a")]]}])],
     ("markdown", "commonmark_x"), 'x\\![a]{k="v"}'),
    ("bang before a note", [para([s("x!"), {"t": "Note", "c": [para("n")]}])],
     ("markdown", "commonmark_x", "gfm"), "x\\![^1]\n\n[^1]: n"),
    # ... also where the "!" ends what an element before holds.
    ("bang ending a span before an underline",
     [para([span(s("x!")), {"t": "Underline", "c": [s("a")]}])],
     ("commonmark_x",), "x\\![a]{.underline}"),
    ("bang ending emphasis before a span",
     [para([emph(s("x!")), span(s("a"), attrs=[["k", "v"]])])],
     ("markdown", "commonmark_x"), '*x!*[a]{k="v"}'),
    ("bang ending a span before a link",
     [para([span(s("x!")), link([s("a")], "/u")])],
     ("markdown", "commonmark_x", "gfm", "commonmark"), "x\\![a](/u)"),
    ("bang ending link text before a note",
     [para([span(link([s("x!")], "/u")), {"t": "Note", "c": [para("n")]}])],
     ("markdown", "commonmark_x", "gfm"), "[x!](/u)[^1]\n\n[^1]: n"),
    ("bang ending a nested span before small caps",
     [para([span(span(s("x"), s("!"))), {"t": "SmallCaps", "c": [s("a")]}])],
     ("markdown", "commonmark_x"), "x\\![a]{.smallcaps}"),
    ("escaped backslash then bang ending a span before a link",
     [para([span(s("x\\!")), link([s("a")], "/u")])],
     ("markdown", "commonmark_x", "gfm"), "x\\\\\\![a](/u)"),
    # Inside a link's brackets an unescaped "[" after "\!" would take the
    # link's own "]".
    ("bang and bracket in link text", [para([link([s("a![x]")], "http://x.org/")])],
     ("commonmark", "gfm", "markdown"), "[a\\!\\[x\\]](http://x.org/)"),
    ("bang and bracket in an image description",
     [para([{"t": "Image", "c": [NO_ATTR, [s("![x]")], ["i.png", ""]]}, s("b")])],
     ("commonmark", "gfm", "markdown"), "![\\!\\[x\\]](i.png)b"),
    ("quote in a quote between punctuation",
     [para([quoted("DoubleQuote", quoted("DoubleQuote", math("x"))), s("I")])],
     ("commonmark_x",), '""$x$""&#73;'),
    ("three quotes side by side", [para([quoted("SingleQuote", s(w)) for w in "abc"])],
     ("markdown", "commonmark_x"), "'a'<!-- -->'b'<!-- -->'c'"),
    ("empty term", [{"t": "DefinitionList", "c": [[[], [[plain("x")]]]]}],
     ("markdown", "commonmark_x"), "&#160;\n: x"),
    # A digit right after a closing dollar keeps it from closing.
    ("digit after math", [para([math("x"), s("1.")])], ("commonmark_x", "gfm"), "$x$&#49;."),
    # Under smart, a quote beside a letter on its outer side reads as the
    # other quote.
    ("letter after a closing quote",
     [para([{"t": "Quoted", "c": [{"t": "DoubleQuote"}, [s("a")]]}, s("ok")])],
     ("markdown", "commonmark_x"), '"a"&#111;k'),
    # After a hard break a word starts a line.
    ("underline after a break", [para([s("a"), BR, s("=")])], ("gfm", "commonmark_x", "markdown"),
     "a\\\n&#61;"),
    ("underline after a break, commonmark", [para([s("a"), BR, s("=")])], ("commonmark",),
     "a\\\n\\="),
    # Text tables the reader would end elsewhere take the pipe form: a body
    # row of empty cells is a blank line, and an empty header cell hides its
    # column's alignment.
    ("table with an empty row", [table([], [["a", "b"], ["", ""]])], ("markdown",),
     "|     |     |\n|-----|-----|\n| a   | b   |\n|     |     |"),
    # The reader finds columns at character positions: cells are padded by
    # characters, in every text form.
    ("table with wide characters", [table(["h", "k"], [["\u6f22\u5b57", "b"]])], ("markdown",),
     "  h      k\n  -      -\n  \u6f22\u5b57     b"),
    ("grid table with wide characters",
     [table([], [["\u6f22\u5b57", [s("a"), BR, s("b")]], ["", ""]])], ("markdown",), None),
    ("multiline table with wide characters",
     [table(["h", "k"], [["\u6f22\u5b57", [s("a"), BR, s("b")]]])], ("markdown",), None),
    ("alignment under an empty header cell",
     [table(["h", ""], [["a", "b"]], aligns=["AlignDefault", "AlignRight"])], ("markdown",),
     "| h   |     |\n|-----|----:|\n| a   |   b |"),
    # The border above a multiline table's header shows its columns.
    ("multiline table with a header",
     [table(["h", "k"], [["x", [s("a"), BR, s("b")]]])], ("markdown",),
     "  --- ----\n  h   k\n  --- ----\n  x   a\\\n      b\n\n  --- ----"),
    # A table's dash line after "- " would make the marker line a rule.
    ("table opening an item", [bullets([table([], [["a", "b"]])])], ("markdown",),
     "-\n    --- -\n    a   b\n    --- -"),
    ("one column under a header", [table(["h"], [["x"]])], ("markdown",),
     "| h   |\n|-----|\n| x   |"),
    # A marker alone on its line interrupts no paragraph.
    ("item opening with a table after a tight plain",
     [bullets([plain("a"), ordered(1, [table([], [["b", "c"]])])])], ("markdown",),
     "- a\n\n  1.\n       --- -\n       b   c\n       --- -"),
    # Inside an item an example marker after a break starts an item.
    ("example marker after a break in an item", [bullets([plain([s("a"), BR, s("(@)")])])],
     ("markdown",), "- a\\\n  (\\@)"),
    ("at sign after punctuation", [para("a)@x")], ("markdown",), "a)\\@x"),
    ("marker after a break, first in a span",
     [{"t": "DefinitionList", "c": [[[s("t")], [[plain([s("a"), BR, {"t": "Span", "c": [
         NO_ATTR, [s("-"), SPACE, s("b")]]}])]]]]}], ("markdown",), "t\n: a\\\n  &#45; b"),
    # A bar in a code span of a cell: only the CommonMark readers take its
    # backslash away, the others pass over code spans.
    ("bar in code in a table", [table(["h"], [[[icode("a|b")]]], )], ("markdown_phpextra",),
     "| h     |\n|-------|\n| `a|b` |"),
    ("bar in code in a table, gfm", [table(["h"], [[[icode("a|b")]]], )], ("gfm",),
     "| h      |\n|--------|\n| `a\\|b` |"),
    # Without fences the blank lines at the ends of code are left out, and
    # the code still meets its separator.
    ("code with blank ends, strict", [code("\nx\n\n"), code("y")], ("markdown_strict",),
     "    x\n\n<!-- -->\n\n    y"),
    # A quote's paragraph is no tight item's: outside the CommonMark
    # dialects no list interrupts it.
    ("list after a paragraph in a quote in an item",
     [bullets([quote(plain("a"), bullets([plain("b")]))])],
     ("markdown", "markdown_phpextra", "markdown_mmd", "markdown_strict"), "- > a\n  >\n  > - b"),
    # A term starts a line as a paragraph does.
    ("marker opening a term", [{"t": "DefinitionList", "c": [[[s("+")], [[plain("d")]]]]}],
     ("markdown", "markdown_phpextra", "markdown_mmd"), "\\+\n: d"),
    # A closing "[...]" of a heading, escaped or not, is read as its
    # identifier.
    ("heading ending in a bracket", [header(2, [s("foo[x]")])],
     ("markdown_phpextra", "markdown_mmd"), "## foo\\[x&#93;"),
    ("heading ending in a note", [header(2, [{"t": "Note", "c": [plain("w")]}])],
     ("markdown_mmd",), "## [^1]&#32;\n\n[^1]: w"),
    # A paragraph of an image alone is a figure where figures are implicit.
    ("lone image", [para([{"t": "Image", "c": [NO_ATTR, [s("foo")], ["/url", ""]]}])],
     ("markdown", "markdown_mmd"), "![foo](/url)&#32;"),
    ("lone image before more of a definition",
     [{"t": "DefinitionList", "c": [[[s("t")], [[plain([{"t": "Image", "c": [
         ["x", [], []], [s("f")], ["a", ""]]}]), para("f")]]]]}], ("markdown",),
     "t\n\n: ![f](a){#x}&#32;\n\n  f"),
    # These readers give an autolink a class: a link without one is
    # written out.
    ("link shown as its address", [para([link([s("http://x.org")], "http://x.org")])],
     ("markdown", "markdown_strict", "markdown_phpextra", "markdown_mmd"),
     "[http://x.org](http://x.org)"),
    ("autolink", [para([{"t": "Link", "c": [["", ["uri"], []], [s("http://x.org")],
                                             ["http://x.org", ""]]}])],
     ("markdown", "markdown_strict", "markdown_phpextra", "markdown_mmd"), "<http://x.org>"),
    ("seven hashes", [para("####### foo")],
     ("markdown", "markdown_strict", "markdown_phpextra", "markdown_mmd"), "\\####### foo"),
    # An item of a rule or code alone keeps a list tight.
    ("rule item in a tight list, markdown", [bullets([plain("Foo")], [RULE])],
     ("markdown", "markdown_strict", "markdown_phpextra", "markdown_mmd"), "- Foo\n- * * *"),
    # A hard break after a first word that is a marker keeps it escaped.
    ("marker before a break", [para([s("1."), BR, s("a")])],
     ("markdown_mmd", "markdown_strict"), "1\\.  \na"),
    # A table whose first line is indented past four blanks in an item.
    ("table indented in an item", [ordered(1, [table(["", "a"], [["a", ""]])])], ("markdown",),
     None),
    # A rule ending a div is read as one.
    ("rule ending a div", [{"t": "Div", "c": [["", ["x"], []], [para("a"), RULE]]}],
     ("markdown",), "::: x\na\n\n" + "-" * 72 + "\n:::"),
    # Inside emphasis, emphasis of the other kind before emphasis of the
    # enclosing kind takes the enclosing delimiter: the enclosing one after
    # it would pair with the enclosing emphasis, or, beside its closer, not
    # pair at all (these readers pair only runs of one length, or three).
    ("strong before the emphasis closing emphasis",
     [para([emph(strong(s("a")), emph(s("b")))])],
     ("markdown", "markdown_strict", "markdown_phpextra", "markdown_mmd"), "***a**_b_*"),
    ("strong before the emphasis closing emphasis, after text",
     [para([emph(s("x"), strong(emph(s("a")), s("c")), emph(s("b")))])],
     ("markdown", "markdown_strict", "markdown_phpextra", "markdown_mmd"),
     "*&#120;**_a_&#99;**_b_*"),
    ("emphasis opening with code after strong in emphasis",
     [para([emph(strong(s("a")), emph(icode("x"), s("b")), SPACE, s("c"))])],
     ("markdown", "markdown_strict", "markdown_phpextra", "markdown_mmd"), "***a**_`x`b_ c*"),
    ("strong opening with code after emphasis in strong",
     [para([strong(emph(s("a")), strong(icode("x"), s("b")), SPACE, s("c"))])],
     ("markdown", "markdown_strict", "markdown_phpextra", "markdown_mmd"), "***a*__`x`b__ c**"),
    # Below a marker alone on its line an item's column is one blank past
    # the marker.
    ("table opening an ordered item before a heading",
     [ordered(1, [table([], [["a"]]), header(1, words("a"))])], ("markdown",),
     "1.\n     ---\n     a\n     ---\n\n   # a"),
    # Below a definition's colon alone on its line the column is one past
    # the colon.
    ("table opening a definition before code",
     [{"t": "DefinitionList", "c": [[[s("a")], [[plain("a")], [table([], [["a"]]),
                                                             code("x = 1")]]]]}],
     ("markdown",), "a\n\n: a\n\n:\n   ---\n   a\n   ---\n\n     x = 1"),
    # A simple table's header line pushed four blanks in by a right-aligned
    # first column is indented code: the pipe form holds it.
    ("right-aligned first column under a header",
     [table(["a", "b"], [["1", "2"]], aligns=["AlignRight", "AlignDefault"])], ("markdown",),
     "|   a | b   |\n|----:|-----|\n|   1 | 2   |"),
    # Braces closing a caption give the table its attributes.
    ("caption ending in code attributes",
     [table(["h", "k"], [["1", "2"]], caption=[s("c"), SPACE,
                                                {"t": "Code", "c": [["a", [], []], "x"]}])],
     ("markdown",), "  h   k\n  -   -\n  1   2\n\n  : c `x`{#a} {}"),
    # Under smart a straight quote right after a closing one of its kind
    # opens nothing.
    ("quotations side by side",
     [para([{"t": "Quoted", "c": [{"t": "SingleQuote"}, [s("a")]]},
            {"t": "Quoted", "c": [{"t": "SingleQuote"}, [s("a")]]}])], ("markdown",),
     "'a'<!-- -->'a'"),
    # Inside a quotation of its kind, a quotation whose opening mark could
    # also close (no blank before it, no letter after it) is written as the
    # characters it shows; with a blank before it, it nests.
    ("quotation after punctuation inside one of its kind",
     [para([quoted("DoubleQuote", s("a"), quoted("DoubleQuote", s("-")), s("a"))])],
     ("markdown", "commonmark_x"), '"a&#8220;-&#8221;a"'),
    ("quotation of emphasis after a letter inside one of its kind",
     [para([quoted("SingleQuote", s("a"), SPACE, s("x"), quoted("SingleQuote", emph(s("b"))),
                   SPACE, s("c"))])],
     ("markdown", "commonmark_x"), "'a x&#8216;*b*&#8217; c'"),
    ("quotation at the start of emphasis inside one of its kind",
     [para([quoted("DoubleQuote", s("a"), emph(quoted("DoubleQuote", s("-")), SPACE, s("c")))])],
     ("markdown", "commonmark_x"), '"&#97;*&#8220;-&#8221; c*"'),
    ("quotation after a blank inside one of its kind",
     [para([quoted("DoubleQuote", s("a"), SPACE, quoted("DoubleQuote", s("-")), SPACE, s("c"))])],
     ("markdown", "commonmark_x"), '"a "-" c"'),
    # A line block's second line of dashes, colons and bars would be a pipe
    # table's delimiter row.
    # A table cell's text is trimmed as a paragraph's is: a hard break at
    # its edge is left out and a no-break space there is a reference.
    ("break and no-break space in a multiline cell",
     [table([], [[[BR, s("\u00a0")], "", "`"]], caption=[s("C")])], ("markdown",),
     "  ------   -- ----\n  &#160;      \\`\n\n  -------- -- ----\n\n  : C"),
    # A note's mark opening a paragraph with a colon after it would be the
    # note's definition.
    ("colon after a note opening a paragraph",
     [para([{"t": "Note", "c": [quote(plain("a"))]}, s(":")])], ("markdown", "commonmark_x"),
     "[^1]\\:\n\n[^1]:\n    > a"),
    ("colon after a note opening a paragraph, phpextra",
     [para([{"t": "Note", "c": [plain("a")]}, s(":x")])], ("markdown_phpextra", "markdown_mmd"),
     "[^1]&#58;x\n\n[^1]: a"),
    # A simple table's header line starts as a paragraph would.
    ("marker opening a simple table's header",
     [table([[s("1."), SPACE, s("a")], "C"], [["o", "x"]])], ("markdown",),
     "  1\\. a   C\n  -----   -\n  o       x"),
    ("dash opening a simple table's header in an item",
     [quote(ordered(1, [table([[s("-"), SPACE, s("a")], "C"], [["o", ""]])]))], ("markdown",),
     "> 1.\n>      \\- a   C\n>      ----   -\n>      o      "),
    ("no-break space opening a line of a multiline cell",
     [table([], [[[s("w"), BR, s("\u00a0ok")], "", "`"]], caption=[s("C")])], ("markdown",),
     "  --         -- ----\n  w\\            \\`\n  &#160;ok      \n\n"
     "  ---------- -- ----\n\n  : C"),
    ("code in strikeouts side by side", [header(5, [strike(icode("$")), strike(icode("$"))])],
     ("markdown",), "##### ~~`$$`~~"),
    ("line block over a dash", [{"t": "LineBlock", "c": [[s("w")], [s("-")]]}], ("markdown",),
     "| w\n| \\-"),
    ("line block broken over an alignment",
     [{"t": "DefinitionList", "c": [[[s("C")], [[{"t": "LineBlock", "c": [[s("w"), BR, s(":-:")]]}]]]]}],
     ("markdown",), "C\n\n: | w\n  | \\:-:"),
    # A grid cell that cannot break as narrow as its share of the width
    # (a code span's attributes) widens its column.
    ("unbreakable grid cell in an item",
     [ordered(1, [table(["", [{"t": "Code", "c": [["", ["warning", "c"], [["data-x", "v"]]],
                                                  "x"]}], ""],
                        [["a a a a naive http://x.org", "a", [s("a"), SPACE, s("a"), BR, s("b")]]],
                        aligns=["AlignRight", "AlignDefault", "AlignDefault"])])],
     ("markdown",),
     "1.  +----------------------------+-----------------------------+------+\n"
     "    |                            | `x`{.warning .c data-x=\"v\"} |      |\n"
     "    +===========================:+=============================+======+\n"
     "    | a a a a naive http://x.org | a                           | a a\\ |\n"
     "    |                            |                             | b    |\n"
     "    +----------------------------+-----------------------------+------+"),
    # A citation key runs on into the letters after it and needs no letter
    # before it; a bracketed group before a bracket or a parenthesis would
    # be a link's text.
    ("letters after a citation", [para([cite("AuthorInText"), s("CAPS")])], ("markdown",),
     "@doe&#67;APS"),
    ("key punctuation after a citation", [para([cite("AuthorInText"), s("/a/")])], ("markdown",),
     "@doe&#47;a/"),
    ("letter before a citation", [para([s("x"), cite("AuthorInText")])], ("markdown",),
     "&#120;@doe"),
    ("citations side by side", [para([cite("AuthorInText"), cite("AuthorInText")])],
     ("markdown",), "@doe<!-- -->@doe"),
    ("strong after a citation", [para([emph(cite("AuthorInText"), strong(s("b")))])],
     ("markdown",), "*@doe<!-- -->__b__*"),
    ("quotation after a citation", [para([cite("AuthorInText"), quoted("SingleQuote", s(":"))])],
     ("markdown",), "@doe<!-- -->':'"),
    # A letter made a reference to let emphasis close keeps an at sign
    # after it from starting a citation.
    ("at sign after a letter after strong", [para([strong(s("'")), s("I@x")])], ("markdown",),
     "**\\'**&#73;&#64;x"),
    ("bracketed citations side by side",
     [para([cite("NormalCitation"), cite("SuppressAuthor", "x")])], ("markdown",),
     "[@doe]<!-- -->[-@x]"),
    ("link after a bracketed citation", [para([cite("NormalCitation"), link([s("l")], "/u")])],
     ("markdown",), "[@doe]<!-- -->[l](/u)"),
    ("parenthesis after a bracketed citation", [para([cite("NormalCitation"), s("(a)")])],
     ("markdown",), "[@doe]\\(a)"),
    # A text-table row of nothing but dashes reads as a border.
    ("row of dashes in a text table", [plain("a"), table([], [["-"]])], ("markdown",),
     "a\n\n|     |\n|-----|\n| -   |"),
    ("row of dashes under a header", [table(["h", "k"], [["-", "- --"], ["x", "y"]])],
     ("markdown", "markdown_phpextra", "markdown_mmd"), None),
    # A column without alignment shows none: its dashes span exactly its
    # header's text.
    ("unaligned columns of a simple table", [table(["a", "b"], [["1234", "2"]])], ("markdown",),
     "  a      b\n  -      -\n  1234   2"),
    # Where the reader takes an element's content as Markdown, HTML whose
    # text would read as markup is fenced.
    ("citation key in raw HTML", [{"t": "RawBlock", "c": ["html", "<p><b>@name</b> text</p>"]}],
     ("markdown",), "```{=html}\n<p><b>@name</b> text</p>\n```"),
    # An autolink's text is its URL as written.
    ("link text that is its URL decoded", [para([link([s("http://x/A")], "http://x/%41")])],
     DIALECTS, "[http://x/A](http://x/%41)"),
    ("link text that is its URL", [para([link([s("http://x/%41")], "http://x/%41")])],
     COMMONMARK_FAMILY, "<http://x/%41>"),
    # A ballot box stays on its item's marker line.
    ("ballot box before a long link",
     [bullets([plain([s("\u2612"), SPACE, link([s("a")], "https://x.org/" + "b" * 70)])])],
     ("commonmark",), "- \u2612 [a](https://x.org/" + "b" * 70 + ")"),
    # A letter made a reference so that inner emphasis can open is checked
    # again as the outer emphasis's inner side.
    ("emphasis opening emphasis after a letter", [para([s("a"), emph(s("a"), emph(s("a")))])],
     DIALECTS, "&#97;*&#97;_a_*"),
    # A list of one item that is a paragraph alone stays loose.
    ("one item of a paragraph", [bullets([para("a")]), para("b")], DIALECTS,
     "- a\n\n  <!-- -->\n\nb"),
    ("one numbered item of a paragraph", [ordered(1, [para("a")])], DIALECTS,
     "1.  a\n\n    <!-- -->"),
    # In CommonMark the other bullet ends a list inside a tight item, where
    # a comment after a blank line would make the item loose.
    ("bullet lists side by side in an item",
     [bullets([plain("a"), bullets([plain("b")]), bullets([plain("c")]), bullets([plain("d")])],
              [plain("e")])],
     COMMONMARK_FAMILY, "- a\n  - b\n  + c\n  - d\n- e"),
    # Raw HTML that ends only at its closing mark keeps its blank lines.
    ("comment with blank line", [{"t": "RawBlock", "c": ["html", "<!-- Foo\n\nbar -->"]}],
     DIALECTS, "<!-- Foo\n\nbar -->"),
]


@pytest.mark.parametrize("name,blocks,dialects,text", ROWS, ids=[r[0] for r in ROWS])
def test_written_text_reads_back(name, blocks, dialects, text):
    for dialect in dialects:
        expected, got, written = write_and_read(blocks, dialect)
        if text is not None:
            assert written == text, dialect
        assert got == expected, f"{dialect} wrote {written!r}, read back {got}"


CMARK_GFM = shutil.which("cmark-gfm")


@pytest.mark.skipif(CMARK_GFM is None, reason="cmark-gfm is not installed")
@pytest.mark.parametrize("name,blocks,dialects,text", BARE_ADDRESS_ROWS,
                         ids=[r[0] for r in BARE_ADDRESS_ROWS])
def test_escaped_address_is_no_link(name, blocks, dialects, text):
    # Here the reader, and for gfm cmark-gfm, must make no link at all.
    for dialect in dialects:
        assert '"Link"' not in convert(dialect, "json", text), dialect
    if "gfm" not in dialects:
        return
    html = subprocess.run([CMARK_GFM, "-e", "autolink"], input=text, capture_output=True,
                          text=True, check=True).stdout
    assert "<a " not in html


# ---------------------------------------------------------------- generated

# What each dialect's profile leaves out, because the dialect has no syntax
# for it: those kinds are written as raw HTML or as plain text, which reads
# back as other nodes.
_HTML_ONLY = ("Underline", "SmallCaps", "Table", "Figure", "Div", "LineBlock")
CANNOT_HOLD = {
    # A figure whose caption is not its image's description is written as
    # an image with an "alt" attribute, which the reader leaves an image.
    "markdown": ("Figure",),
    "commonmark": _HTML_ONLY + ("Strikeout", "Superscript", "Subscript", "Math", "Cite",
                                "Note", "DefinitionList", "Span", "Quoted"),
    # No caption syntax for tables, and no citations.
    "commonmark_x": ("LineBlock", "Figure", "Table", "Cite"),
    "gfm": _HTML_ONLY + ("Superscript", "Subscript", "Cite", "DefinitionList", "Span",
                         "Quoted"),
    "markdown_strict": _HTML_ONLY + ("Strikeout", "Superscript", "Subscript", "Math", "Cite",
                                     "Note", "DefinitionList", "Span", "Quoted"),
    "markdown_phpextra": _HTML_ONLY + ("Strikeout", "Superscript", "Subscript", "Math", "Cite",
                                       "Span", "Quoted"),
    "markdown_mmd": _HTML_ONLY + ("Strikeout", "Cite", "Span", "Quoted"),
    "markdown_github": _HTML_ONLY + ("Superscript", "Subscript", "Math", "Cite",
                                     "DefinitionList", "Span", "Quoted"),
}
# Dialects without attribute syntax on code, links, images and headings
# (MultiMarkdown has identifiers on headings only, and writes the other
# attributes as raw HTML).
NO_ATTRIBUTES = ("commonmark", "gfm", "markdown_strict", "markdown_github", "markdown_mmd")


def profile(dialect):
    # Raw text is written through unchanged and reads back as whatever it
    # says; superscript and subscript cannot hold a blank.
    return docgen.Profile(attributes=dialect not in NO_ATTRIBUTES, whitespace_words=True,
                          raw_formats=()).without(*CANNOT_HOLD[dialect], "Superscript",
                                                  "Subscript")


def _without_heading_ids(blocks):
    return docgen.walk(blocks, lambda x: {"t": "Header", "c": [x["c"][0], NO_ATTR, x["c"][2]]}
                       if x["t"] == "Header" else x)


# Outside the CommonMark dialects only a heading or code is followed on
# the next line: a paragraph needs a blank line before a quote or code.
NOT_COMMONMARK = tuple(d for d in DIALECTS if d not in COMMONMARK_FAMILY)
TIGHT_ITEMS = [
    ([bullets([plain("a"), code("x")], [plain("b")])], COMMONMARK_FAMILY),
    ([bullets([header(1, words("Foo"))], [header(2, words("Bar")), plain("baz")])], DIALECTS),
    ([bullets([plain("a"), quote(para("b")), code("c")], [plain("d")])], COMMONMARK_FAMILY),
    ([bullets([code("c"), plain("d")])], DIALECTS),
    ([bullets([plain("a")], [RULE, plain("d")])], COMMONMARK_FAMILY),
    ([ordered(1, [plain("a"), header(3, words("h")), code("x", ["", ["py"], []]), plain("b")])],
     COMMONMARK_FAMILY),
    ([bullets([header(2, words("h")), code("x"), header(3, words("k"))],
              [plain("b")])], DIALECTS),
]


@pytest.mark.parametrize("blocks,dialects", TIGHT_ITEMS)
def test_tight_items_read_back_tight(blocks, dialects):
    # The round trip above compares paragraphs as plain text; here the
    # document must read back exactly, its Plain blocks not made paragraphs
    # by a blank line between the blocks of an item.
    for dialect in dialects:
        expected, got, written = docgen.round_trip(docgen.doc_json(blocks), dialect,
                                                   normalise=_without_heading_ids)
        assert got == expected, f"{dialect} wrote {written!r}"


def test_rule_in_table_cell_fits_the_budget():
    # A rule takes the width it is given: measured in a cell it has none.
    html = ('<table><tr><td colspan="4"><hr></td></tr>'
            '<tr><td>a</td><td>b</td></tr></table>')
    for dialect in DIALECTS:
        assert convert("html", dialect, html)


# Dialects whose check still finds faults run only when a count is asked
# for (`make roundtrip`); the others run in every test run, with the
# small count.
OPEN = {}


def _generated_case(dialect):
    if dialect not in OPEN:
        return dialect
    return pytest.param(dialect, marks=pytest.mark.xfail(
        "DOCGEN_EXAMPLES" not in os.environ, run=False,
        reason="known open round-trip faults (" + OPEN[dialect] + "); run with DOCGEN_EXAMPLES"))


@pytest.mark.parametrize("dialect", [_generated_case(d) for d in DIALECTS])
def test_generated_markdown_round_trip(dialect):
    @docgen.examples(15)
    @given(docgen.documents(profile(dialect)))
    def check(doc):
        docgen.assert_round_trip(doc, dialect, normalise=normaliser(dialect))
    check()
