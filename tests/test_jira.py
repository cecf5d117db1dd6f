"""Jira: text the writer escapes reads back as text, and the reader reads the writer's forms."""

import dataclasses
import json

import pytest
from hypothesis import given

import docgen
from _ffi_wrapper import convert

V = [1, 23, 1, 2]


def doc(*blocks):
    return json.dumps({"rizozi-api-version": V, "meta": {}, "blocks": list(blocks)})


def words(text):
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append({"t": "Space"})
        out.append({"t": "Str", "c": w})
    return out


def blocks_of(text, fmt="jira"):
    return json.loads(convert(fmt, "json", text))["blocks"]


# Paragraph texts that hold markers or look like a block start: written as
# Jira, read back, they are one paragraph with the same words.
TEXT_CASES = [
    ("C++", "C\\+\\+"),
    ("a +b+ c", "a \\+b\\+ c"),
    ("2^10^ and ~x~", None),
    ("a | b", None),
    ("h1. not a heading", "h1\\. not a heading"),
    ("bq. not a quote", "bq\\. not a quote"),
    ("# not a list", "\\# not a list"),
    ("* nor this", None),
    ("- nor this", None),
    ("h9. just text", "h9. just text"),
]


@pytest.mark.parametrize("text,written", TEXT_CASES)
def test_text_reads_back_as_text(text, written):
    out = convert("json", "jira", doc({"t": "Para", "c": words(text)}))
    if written is not None:
        assert out.strip() == written
    back = blocks_of(out)
    assert back == [{"t": "Para", "c": words(text)}], out


def test_a_guarded_line_after_a_line_break():
    para = {"t": "Para", "c": words("a") + [{"t": "LineBreak"}] + words("h2. b")}
    out = convert("json", "jira", doc(para))
    assert out.strip() == "a\nh2\\. b"
    assert blocks_of(out) == [para]


# Forms the writer makes when markup touches a word.
READ_CASES = [
    ("The {{mmap}}ed pages", [{"t": "Str", "c": "The"}, {"t": "Space"},
                              {"t": "Code", "c": [["", [], []], "mmap"]}, {"t": "Str", "c": "ed"},
                              {"t": "Space"}, {"t": "Str", "c": "pages"}]),
    ("H{~}2{~}O", [{"t": "Str", "c": "H"}, {"t": "Subscript", "c": [{"t": "Str", "c": "2"}]},
                   {"t": "Str", "c": "O"}]),
    ("a{*}b{*}c", [{"t": "Str", "c": "a"}, {"t": "Strong", "c": [{"t": "Str", "c": "b"}]},
                   {"t": "Str", "c": "c"}]),
    ("x\\^2\\^ and \\~y\\~", words("x^2^ and ~y~")),
    ("|a\\|b|c|", None),
]


@pytest.mark.parametrize("text,inlines", READ_CASES)
def test_reader_reads_the_writers_forms(text, inlines):
    got = blocks_of(text)
    if inlines is None:
        table = got[0]
        assert table["t"] == "Table"
        cells = table["c"][4][0][3][0][1]
        assert [c[4][0]["c"] for c in cells] == [[{"t": "Str", "c": "a|b"}], [{"t": "Str", "c": "c"}]]
    else:
        assert got == [{"t": "Para", "c": inlines}]


# Inline pieces touching letters survive a round trip through the writer.
ROUND_TRIPS = [
    [{"t": "Code", "c": [["", [], []], "mmap"]}, {"t": "Str", "c": "ed"}],
    [{"t": "Str", "c": "H"}, {"t": "Subscript", "c": [{"t": "Str", "c": "2"}]}, {"t": "Str", "c": "O"}],
    [{"t": "Str", "c": "x"}, {"t": "Superscript", "c": [{"t": "Str", "c": "10"}]}],
]


@pytest.mark.parametrize("inlines", ROUND_TRIPS)
def test_pieces_touching_words_round_trip(inlines):
    out = convert("json", "jira", doc({"t": "Para", "c": inlines}))
    assert blocks_of(out) == [{"t": "Para", "c": inlines}], out


# An image's parameters hold the characters that would end one, or the
# image; the description is its plain text on one line.
IMAGE_CASES = [
    # description, read back as, title, attributes
    (words("a!,b\\"), "a!,b\\", "t, x!", [["width", "3,4"]]),
    (words("two") + [{"t": "LineBreak"}, {"t": "Emph", "c": words("lines")}], "two lines", "",
     [["height", "!"]]),
]


@pytest.mark.parametrize("description,alt,title,attributes", IMAGE_CASES)
def test_image_parameters_read_back(description, alt, title, attributes):
    image = {"t": "Image", "c": [["", [], attributes], description, ["a.png", title]]}
    out = convert("json", "jira", doc({"t": "Para", "c": [image]}))
    assert blocks_of(out) == [{"t": "Para", "c": [{"t": "Image", "c": [
        ["", [], [["alt", alt]] + attributes], [], ["a.png", title]]}]}], out


# Generated documents written as Jira read back as the same document, after
# this normalisation of what the markup cannot hold: a Plain is a paragraph;
# a list item holds one paragraph, so its paragraphs are lines of one; an
# ordered list has no start number or style; a code block keeps its first
# class only, and monospace no blanks at its ends; a table has no caption,
# alignments or widths; two neighbouring emphases of one kind are one; an
# address shown as itself is a link.  Attributes are not written, but for
# identifiers, which become anchors: an anchor is dropped.  Small capitals
# are strong; a quotation is its marks and text; a citation is its text; a
# span, a division and a figure are their content (a figure's caption is
# not written); a line block is a paragraph of lines; math is the text it is
# written as; a mark inside one of its kind is its text.  A link has no
# title or attributes, and with no text shows its address (an e-mail
# address without its scheme); a link to an address with no scheme the
# reader knows reads back as the text it is written as.  An image has its
# address and title only here (its description and attributes are checked
# above).  A note is written as text: its number in brackets where it
# stands, its blocks at the end, a paragraph on its number's line.  A
# definition list is a bullet list, an item per term holding the term as
# strong text and then the blocks of its definitions, each on the lines
# after it; as in any list item, its paragraphs are lines of one, and so
# are two neighbouring tables, and a rule is left out, since a rule line
# ends the list.  A blank line ends a list too: in a quote in an item the
# paragraphs are lines of one as well, a rule in a quote or a division in
# an item is left out, and an item with nothing left leaves no line.
NO_ATTR = ["", [], []]
LISTED = ("Para", "Plain", "BlockQuote", "Div", "Header", "CodeBlock", "HorizontalRule", "Table")
GENERATED = docgen.Profile(
    raw_formats=(), depth=1,
    blocks=frozenset({"Para", "Header", "CodeBlock", "BulletList", "OrderedList", "HorizontalRule",
                      "Table", "BlockQuote", "LineBlock", "Div", "Figure", "DefinitionList"}),
    inlines=frozenset({"Str", "Space", "Emph", "Strong", "Code", "LineBreak", "SoftBreak",
                       "Underline", "Strikeout", "Superscript", "Subscript", "SmallCaps",
                       "Quoted", "Cite", "Span", "Math", "Link", "Image", "Note"}),
    nesting=(("BulletList", LISTED), ("OrderedList", LISTED), ("DefinitionList", LISTED),
             ("BlockQuote", ("Para", "Header", "CodeBlock", "BulletList", "OrderedList",
                             "HorizontalRule", "Table")),
             ("Div", ("Para", "Header", "CodeBlock", "BulletList", "OrderedList",
                      "HorizontalRule", "Table", "BlockQuote"))))
WRAPPERS = ("Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript")


def _read_back(n):
    """The inlines the reader makes of the writer's form of one inline."""
    back = blocks_of(convert("json", "jira", doc({"t": "Para", "c": [n]})))
    return back[0]["c"] if back else []


def _math(n):
    """Math is the inlines it is written as, display math between breaks."""
    inlines = _read_back(n)
    if n["c"][0]["t"] == "DisplayMath":
        return [{"t": "LineBreak"}] + inlines + [{"t": "LineBreak"}]
    return inlines


def _link(n):
    """A link has no title or attributes; with no text it shows its address."""
    url = n["c"][2][0]
    content = n["c"][1] or [{"t": "Str", "c": url[len("mailto:"):] if url.startswith("mailto:") else url}]
    return {"t": "Link", "c": [NO_ATTR, content, [url, ""]]}


def _unlinked(n):
    """The reader takes only addresses with a scheme, or anchors, as links:
    any other link reads back as the text it is written as."""
    if n["t"] == "Link" and not n["c"][2][0].startswith(("http://", "https://", "mailto:", "#")):
        return _read_back(n)
    return n


def _definitions(n):
    """A definition list is a bullet list, an item per term: the term as
    strong text, then the blocks of its definitions on the following lines."""
    items = []
    for term, definitions in n["c"]:
        items.append([{"t": "Para", "c": [{"t": "Strong", "c": term}]}]
                     + [b for blocks in definitions for b in blocks])
    return {"t": "BulletList", "c": items}


def _unwrap(n):
    """Kinds Jira writes as other kinds."""
    t = n["t"]
    if t == "SmallCaps":
        return {"t": "Strong", "c": n["c"]}
    if t == "Quoted":
        mark = {"t": "Str", "c": "'" if n["c"][0]["t"] == "SingleQuote" else '"'}
        return [mark] + n["c"][1] + [mark]
    if t == "Cite":
        return n["c"][1]
    if t == "Span":
        return n["c"][1]
    if t in ("Div", "Figure"):
        return n["c"][-1]
    if t == "LineBlock":
        inlines = []
        for line in n["c"]:
            inlines += ([{"t": "LineBreak"}] if inlines else []) + line
        return {"t": "Para", "c": inlines}
    if t == "DefinitionList":
        return _definitions(n)
    if t == "Math":
        return _math(n)
    if t == "Image":
        return {"t": t, "c": [NO_ATTR, [], [n["c"][2][0], n["c"][2][1]]]}
    if t == "Link":
        return _link(n)
    if t == "Header":
        return {"t": t, "c": [n["c"][0], NO_ATTR, n["c"][2]]}
    if t == "CodeBlock":
        return {"t": t, "c": [["", n["c"][0][1], []], n["c"][1]]}
    if t in ("Para", "Plain") and not n["c"]:
        return []
    return n


def _node(n):
    t = n["t"]
    if t == "Code":
        text = n["c"][1].strip(" ")
        return {"t": t, "c": [NO_ATTR, text]} if text else []
    if t == "Link" and n["c"][1] == [{"t": "Str", "c": n["c"][2][0]}]:
        return n["c"][1][0]
    if t == "Plain":
        return {"t": "Para", "c": n["c"]}
    if t == "OrderedList":
        return {"t": t, "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], n["c"][1]]}
    if t == "CodeBlock":
        return {"t": t, "c": [["", n["c"][0][1][:1], []], n["c"][1]]}
    if t == "Table":
        _, _, specs, head, bodies, foot = n["c"]
        specs = [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}] for _ in specs]
        return {"t": t, "c": [NO_ATTR, [None, []], specs, head, bodies, foot]}
    return n


def _joined_tables(first, second):
    """Two tables on neighbouring lines are one: the rows of both, the head
    the leading rows of header cells, every row as wide as the widest."""
    rows = []
    for t in (first, second):
        _, _, _, head, bodies, foot = t["c"]
        rows += [(r, True) for r in head[1]]
        for _, _, body_head, body in bodies:
            rows += [(r, False) for r in body_head + body]
        rows += [(r, False) for r in foot[1]]
    width = max(len(first["c"][2]), len(second["c"][2]))
    empty = [NO_ATTR, {"t": "AlignDefault"}, 1, 1, []]
    rows = [([NO_ATTR, r[1] + [empty] * (width - len(r[1]))], h) for r, h in rows]
    n_head = next((i for i, (_, h) in enumerate(rows) if not h), len(rows))
    specs = [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * width
    return {"t": "Table", "c": [NO_ATTR, [None, []], specs, [NO_ATTR, [r for r, _ in rows[:n_head]]],
                                [[NO_ATTR, 0, [], [r for r, _ in rows[n_head:]]]], [NO_ATTR, []]]}


def _lines_of_one(blocks, keep_rule=False):
    """Blocks in a list item, where a blank line would end the list: its
    paragraphs are lines of one, and so are its neighbouring tables, also
    inside a quote; a rule stands only at the item's start."""
    merged = []
    for i, b in enumerate(blocks):
        if b["t"] == "HorizontalRule" and not (keep_rule and i == 0):
            continue
        if b["t"] == "BlockQuote":
            b = {"t": "BlockQuote", "c": _lines_of_one(b["c"])}
        if b["t"] == "Para" and merged and merged[-1]["t"] == "Para":
            merged[-1] = {"t": "Para", "c": merged[-1]["c"] + [{"t": "LineBreak"}] + b["c"]}
        elif b["t"] == "Table" and merged and merged[-1]["t"] == "Table":
            merged[-1] = _joined_tables(merged[-1], b)
        else:
            merged.append(b)
    return merged


def _one_paragraph_items(n):
    if n["t"] not in ("BulletList", "OrderedList"):
        return n
    items = [_lines_of_one(item, keep_rule=True) for item in (n["c"] if n["t"] == "BulletList" else n["c"][1])]
    # An item with nothing to write leaves no line.
    items = [item for item in items if item]
    if not items:
        return []
    return {"t": n["t"], "c": items if n["t"] == "BulletList" else [n["c"][0], items]}


def _contained_rules(n):
    """A rule line ends the list: one inside a quote or a division inside a
    list item is left out, even at the item's start."""
    def drop(blocks):
        out = []
        for b in blocks:
            if b["t"] == "HorizontalRule":
                continue
            if b["t"] == "BlockQuote":
                b = {"t": "BlockQuote", "c": drop(b["c"])}
            elif b["t"] in ("Div", "Figure"):
                b = {"t": b["t"], "c": b["c"][:-1] + [drop(b["c"][-1])]}
            out.append(b)
        return out

    def item(blocks):
        return [drop([b])[0] if b["t"] in ("BlockQuote", "Div", "Figure") else b for b in blocks]

    if n["t"] == "BulletList":
        return {"t": n["t"], "c": [item(i) for i in n["c"]]}
    if n["t"] == "OrderedList":
        return {"t": n["t"], "c": [n["c"][0], [item(i) for i in n["c"][1]]]}
    if n["t"] == "DefinitionList":
        return {"t": n["t"], "c": [[term, [item(d) for d in defs]] for term, defs in n["c"]]}
    return n


def _merge_neighbours(value):
    if isinstance(value, dict):
        return {k: _merge_neighbours(v) for k, v in value.items()}
    if not isinstance(value, list):
        return value
    out = []
    for x in (_merge_neighbours(v) for v in value):
        if isinstance(x, dict) and x.get("t") in WRAPPERS and out and isinstance(out[-1], dict) \
                and out[-1].get("t") == x["t"]:
            out[-1] = {"t": x["t"], "c": out[-1]["c"] + x["c"]}
        else:
            out.append(x)
    return out


def _drop_kind(value, kind):
    if isinstance(value, list):
        out = []
        for x in value:
            if isinstance(x, dict) and x.get("t") == kind:
                out.extend(_drop_kind(x["c"], kind))
            else:
                out.append(_drop_kind(x, kind))
        return out
    if isinstance(value, dict):
        return {k: _drop_kind(v, kind) for k, v in value.items()}
    return value


def _one_level(n):
    """A mark inside one of its kind cannot be read: it is its text."""
    if n["t"] in WRAPPERS:
        return {"t": n["t"], "c": _drop_kind(n["c"], n["t"])}
    return n


def _notes(blocks):
    """A note is its number in brackets, its blocks at the end of the
    document: a first paragraph after its number and a blank, any other
    block on the lines after it."""
    notes = []

    def mark(n):
        if n["t"] != "Note":
            return n
        notes.append(n["c"])
        return {"t": "Str", "c": f"[{len(notes)}]"}

    blocks = docgen.walk(blocks, mark)
    for i, body in enumerate(notes, 1):
        number = [{"t": "Str", "c": f"[{i}]"}]
        if not body or body[0]["t"] not in ("Para", "Plain"):
            blocks = blocks + [{"t": "Para", "c": number}] + body
            continue
        first = body[0]["c"]
        while first and first[0]["t"] in ("Space", "SoftBreak", "LineBreak"):
            first = first[1:]
        blocks = blocks + [{"t": "Para", "c": number + ([{"t": "Space"}] + first if first else [])}]
        blocks += body[1:]
    return blocks


def normalise(blocks):
    blocks = docgen.walk(docgen.walk(blocks, _unlinked), _contained_rules)
    blocks = _notes(docgen.walk(blocks, _unwrap))
    blocks = docgen.canonical(docgen.walk(blocks, _one_level))
    return _merge_neighbours(docgen.walk(docgen.walk(blocks, _node), _one_paragraph_items))




# Blocks one level deeper, for what list items hold: quotes and divisions
# in items, and lists in quotes and divisions.
GENERATED_ITEMS = dataclasses.replace(
    GENERATED, depth=2,
    inlines=frozenset({"Str", "Space", "Emph", "Strong", "Code", "LineBreak", "SoftBreak"}))


@docgen.examples()
@given(docgen.documents(GENERATED))
def test_generated_documents_read_back(doc_text):
    docgen.assert_round_trip(doc_text, "jira", normalise=normalise)


@docgen.examples()
@given(docgen.documents(GENERATED_ITEMS))
def test_generated_item_blocks_read_back(doc_text):
    docgen.assert_round_trip(doc_text, "jira", normalise=normalise)


# Faults the generated documents found, each as written and read back.
FOUND = [
    # A line break in a cell or a heading is the forced break.
    [{"t": "Table", "c": [NO_ATTR, [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]],
                          [NO_ATTR, []], [[NO_ATTR, 0, [], [[NO_ATTR, [[NO_ATTR, {"t": "AlignDefault"}, 1, 1,
                              [{"t": "Para", "c": words("a") + [{"t": "LineBreak"}] + words("[b | c")}]]]]]]],
                          [NO_ATTR, []]]}],
    [{"t": "Header", "c": [2, NO_ATTR, words("a") + [{"t": "LineBreak"}] + words("b")]}],
    # A code block's closer follows its text.
    [{"t": "CodeBlock", "c": [["", ["py"], []], "x = 1"]}],
    # References, image marks and markers after an item's marker are text.
    [{"t": "Para", "c": words("a&amp; x1!= b!c &#65; http://x.org&amp;")}],
    [{"t": "BulletList", "c": [[{"t": "Para", "c": words("# a")}], [{"t": "Para", "c": words("b\\*")}]]}],
    [{"t": "Para", "c": words("foo") + [{"t": "Code", "c": [NO_ATTR, "f()"]}]}],
    # A mark before punctuation inside emphasis.
    [{"t": "Para", "c": [{"t": "Strong", "c": words("a*) b_.")}]}],
    # A line that would start a table row.
    [{"t": "Para", "c": words("a") + [{"t": "LineBreak"}] + words("| a")}],
    # An address is written as it is: the reader keeps escapes in it, and
    # marks after it or closing it are braced so it ends before them.
    [{"t": "Para", "c": words("http://x.orgC++ and a:http://x.org1.-")}],
    [{"t": "Para", "c": words("http://x.org-") + [{"t": "Emph", "c": words("b")}]}],
    [{"t": "Para", "c": words("x") + [{"t": "Strong", "c": words("http://x.org-")}] + words("b")}],
    # A character ending an address that is written escaped would be read
    # as more of it: the address is written in brackets.
    [{"t": "Para", "c": words("%http://x.orgBar}--- x")}],
    # A backslash before a character the reader takes as escaped is a
    # reference.
    [{"t": "Para", "c": words("a\\# b\\. c\\,")}],
    # Inside emphasis a mark that could open one is escaped.
    [{"t": "Header", "c": [1, NO_ATTR, [{"t": "Strong", "c": words("naïve=a=_a_")}]]}],
    [{"t": "Para", "c": [{"t": "Emph", "c": words("a =*b")}]}],
    # An anchor before a block other than a paragraph stands on its own.
    [{"t": "Div", "c": [["intro", [], []], [{"t": "HorizontalRule"}]]}],
    [{"t": "Div", "c": [["intro", [], []], [{"t": "CodeBlock", "c": [["", ["c"], []], "x"]}]]}],
    # Display math stands on its own lines, sharing a break next to it; in a
    # heading or a cell it stands between forced breaks.
    [{"t": "Para", "c": words("a") + [{"t": "LineBreak"}, {"t": "Math", "c": [{"t": "DisplayMath"}, "x^2"]},
                                      {"t": "LineBreak"}] + words("b")}],
    [{"t": "Header", "c": [4, NO_ATTR, [{"t": "Math", "c": [{"t": "DisplayMath"}, "\\alpha"]}]
                           + words("a")]}],
    [{"t": "BulletList", "c": [[{"t": "Para", "c": [{"t": "Math", "c": [{"t": "DisplayMath"}, "a$b"]}]}]]}],
    [{"t": "Para", "c": [{"t": "Math", "c": [{"t": "DisplayMath"}, "x^2"]}, {"t": "Space"},
                         {"t": "Math", "c": [{"t": "DisplayMath"}, "\\alpha"]}] + words("x")}],
    # A mark inside one of its kind is left out, its text kept.
    [{"t": "Para", "c": [{"t": "Subscript", "c": [{"t": "Math", "c": [{"t": "InlineMath"}, "a_i"]},
                                                  {"t": "LineBreak"}] + words("b")}]}],
    [{"t": "Para", "c": [{"t": "Superscript", "c": [{"t": "Math", "c": [{"t": "InlineMath"}, "x^2"]}]}]}],
    # Emphasis that would open a list item at a line's start is braced.
    [{"t": "Para", "c": [{"t": "Strong", "c": words("# a")}]}],
    [{"t": "Para", "c": [{"t": "Emph", "c": words("a") + [{"t": "LineBreak"}] + words("- a")}]}],
    # Display math opening or closing emphasis keeps no break there.
    [{"t": "Header", "c": [6, NO_ATTR, [{"t": "Strong", "c": words("foo") + [
        {"t": "SoftBreak"}, {"t": "Math", "c": [{"t": "DisplayMath"}, "x"]}]}] + words("'a")]}],
    [{"t": "Para", "c": [{"t": "Emph", "c": [{"t": "Math", "c": [{"t": "DisplayMath"}, "x"]}] + words("a")}]}],
    # The reader takes only blanks for spaces: a mark between the thin
    # spaces of converted math is escaped.
    [{"t": "Para", "c": words("a") + [{"t": "LineBreak"}, {"t": "Math", "c": [{"t": "DisplayMath"}, "a+b"]},
                                      {"t": "Space"}, {"t": "Math", "c": [{"t": "InlineMath"}, "a+b"]}]}],
    # A table in a quote keeps every cell.
    [{"t": "BlockQuote", "c": [{"t": "Table", "c": [
        NO_ATTR, [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * 2, [NO_ATTR, []],
        [[NO_ATTR, 0, [], [[NO_ATTR, [[NO_ATTR, {"t": "AlignDefault"}, 1, 1, []],
                                      [NO_ATTR, {"t": "AlignDefault"}, 1, 1,
                                       [{"t": "Plain", "c": words("d")}]]]]]]],
        [NO_ATTR, []]]}]}],
    # A definition list is written as a bullet list of its terms, each term
    # strong text whose later lines are guarded like an item's.
    [{"t": "DefinitionList", "c": [[words("a") + [{"t": "LineBreak"}] + words("- foo"),
                                    [[{"t": "Para", "c": words("b")}]]]]}],
    [{"t": "DefinitionList", "c": [[[{"t": "Span", "c": [NO_ATTR, [
        {"t": "Math", "c": [{"t": "DisplayMath"}, "a_i"]}]]}] + words("w"), [[{"t": "Para", "c": words("b")}]]]]}],
    [{"t": "DefinitionList", "c": [[words("term"), [[{"t": "Para", "c": words("a")}],
                                                    [{"t": "Para", "c": words("b")}]]]]}],
    # A definition's blocks stay in its item: a rule is left out, an anchor
    # takes no blank line after it, a code block keeps its blank lines and
    # lines that look like items or rules; a rule opening an item follows
    # its marker.
    [{"t": "DefinitionList", "c": [[words("a"), [[{"t": "Para", "c": words("b")}, {"t": "HorizontalRule"},
                                                  {"t": "Para", "c": words("c")}]]],
                                   [words("d"), [[{"t": "HorizontalRule"}]]]]}],
    [{"t": "DefinitionList", "c": [[words("a"), [[{"t": "CodeBlock", "c": [["intro", ["c"], []], "x\n\n# y\n----"]},
                                                  {"t": "CodeBlock", "c": [["x", [], []], "* a\n\nb"]}]]]]}],
    [{"t": "BulletList", "c": [[{"t": "HorizontalRule"}, {"t": "Para", "c": words("a")}],
                               [{"t": "Para", "c": words("b")}, {"t": "HorizontalRule"}]]}],
    # In a list item a quote's or a division's blocks follow each other
    # without a blank line, which would end the list; a block opening an
    # item follows its marker; a rule inside a quote or a division is left
    # out, as its line ends the list.
    [{"t": "BulletList", "c": [[{"t": "Para", "c": words("a")},
                                {"t": "BlockQuote", "c": [{"t": "Para", "c": words("q")},
                                                          {"t": "CodeBlock", "c": [["", [], []], "x\n\ny"]},
                                                          {"t": "Para", "c": words("r")}]}],
                               [{"t": "Para", "c": words("b")}]]}],
    [{"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [
        [{"t": "Div", "c": [["", ["panel"], []], [{"t": "Para", "c": words("q")}, {"t": "Para", "c": words("r")}]]}],
        [{"t": "BlockQuote", "c": [{"t": "Para", "c": words("s")}, {"t": "HorizontalRule"}]},
         {"t": "Para", "c": words("b")}]]]}],
    [{"t": "BulletList", "c": [[{"t": "Header", "c": [1, NO_ATTR, words("a")]}, {"t": "Para", "c": words("b")}],
                               [{"t": "Div", "c": [NO_ATTR, [{"t": "HorizontalRule"}]]}],
                               [{"t": "Table", "c": [NO_ATTR, [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]],
                                                     [NO_ATTR, []], [[NO_ATTR, 0, [], [[NO_ATTR, [[NO_ATTR, {"t": "AlignDefault"}, 1, 1,
                                                         [{"t": "Plain", "c": words("c")}]]]]]]], [NO_ATTR, []]]}]]}],
    [{"t": "DefinitionList", "c": [[[{"t": "Strong", "c": words("a")}], [[
        {"t": "Div", "c": [NO_ATTR, [{"t": "Para", "c": words("a")}, {"t": "HorizontalRule"}]]}]]],
                                   [words("b"), [[{"t": "Div", "c": [NO_ATTR, [{"t": "HorizontalRule"}]]}]]],
                                   [words("c"), [[{"t": "Para", "c": words("d")},
                                                  {"t": "Div", "c": [["e", [], []], [{"t": "HorizontalRule"}]]},
                                                  {"t": "Para", "c": words("f")}]]]]}],
    # The closer of a code block ending a quote in an item ends its line, so
    # the item keeps the code's lines; anchors before a code block share a
    # line, which they would break after a quote.
    [{"t": "BulletList", "c": [[{"t": "Para", "c": words("a")}, {"t": "BlockQuote", "c": [
        {"t": "CodeBlock", "c": [["", ["python"], []], "# not a heading"]}]}]]}],
    [{"t": "BulletList", "c": [[{"t": "Para", "c": words("a")}, {"t": "BlockQuote", "c": [{"t": "Para", "c": words("a")}]},
                                {"t": "Div", "c": [["a", [], []], [{"t": "CodeBlock", "c": [["b", ["c"], []], "x"]}]]}]]}],
    # Display math ends or opens a term inside a mark left out of it.
    [{"t": "DefinitionList", "c": [[[{"t": "Code", "c": [NO_ATTR, "*"]}, {"t": "SoftBreak"},
                                     {"t": "SmallCaps", "c": [{"t": "Math", "c": [{"t": "DisplayMath"}, "x^2"]}]}],
                                    [[{"t": "Para", "c": words("b")}]]]]}],
    [{"t": "DefinitionList", "c": [[[{"t": "Strong", "c": [{"t": "Math", "c": [{"t": "DisplayMath"}, "x"]}]}]
                                    + words("a"), [[{"t": "Para", "c": words("b")}]]]]}],
    # Two tables of one definition read as one.
    [{"t": "DefinitionList", "c": [[words("a"), [[
        {"t": "Table", "c": [NO_ATTR, [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]],
                             [NO_ATTR, []], [[NO_ATTR, 0, [], [[NO_ATTR, [[NO_ATTR, {"t": "AlignDefault"}, 1, 1,
                                                                          [{"t": "Plain", "c": words("b")}]]]]]]],
                             [NO_ATTR, []]]},
        {"t": "Table", "c": [NO_ATTR, [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * 2,
                             [NO_ATTR, [[NO_ATTR, [[NO_ATTR, {"t": "AlignDefault"}, 1, 1,
                                                    [{"t": "Plain", "c": words("h")}]]] * 2]]],
                             [[NO_ATTR, 0, [], [[NO_ATTR, [[NO_ATTR, {"t": "AlignDefault"}, 1, 1, []]] * 2]]]],
                             [NO_ATTR, []]]}]]]]}],
    # A note's blocks other than a paragraph open the lines after its
    # number; its text is written outside the emphasis holding the note.
    [{"t": "Para", "c": words("a") + [{"t": "Note", "c": [{"t": "Header", "c": [2, NO_ATTR, words("h")]},
                                                          {"t": "Para", "c": words("b")}]}]},
     {"t": "Para", "c": words("c") + [{"t": "Note", "c": [{"t": "HorizontalRule"}]},
                                      {"t": "Note", "c": [{"t": "CodeBlock", "c": [["", ["c"], []], "x"]}]}]}],
    [{"t": "Para", "c": [{"t": "Note", "c": [{"t": "Table", "c": [
        NO_ATTR, [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]], [NO_ATTR, []],
        [[NO_ATTR, 0, [], [[NO_ATTR, [[NO_ATTR, {"t": "AlignDefault"}, 1, 1, [{"t": "Plain", "c": words("d")}]]]]]]],
        [NO_ATTR, []]]}]}]}],
    [{"t": "Para", "c": [{"t": "Strong", "c": words("a") + [
        {"t": "Note", "c": [{"t": "Para", "c": [{"t": "Strong", "c": words("b")}] + words("c")}]}]}]}],
    # A mark ending a text before the punctuation that follows it.
    [{"t": "Para", "c": [{"t": "Quoted", "c": [{"t": "SingleQuote"}, words("*a*")]}]}],
    # A bracket the text does not close is escaped, so a later link's
    # closing bracket does not end a link it opens.
    [{"t": "Para", "c": words("a[x] [y") + [{"t": "Space"},
                                            {"t": "Link", "c": [NO_ATTR, words("a"), ["http://x.org/", ""]]}]}],
    # A link's text holds escaped brackets and bars.
    [{"t": "Para", "c": [{"t": "Link", "c": [NO_ATTR, words("[x] a|b"), ["http://x.org/", ""]]}]}],
    # An image's description or title holding a mark that ends it.
    [{"t": "Para", "c": [{"t": "Image", "c": [NO_ATTR, words("!"), ["a.png", "a, b"]]}]}],
]


@pytest.mark.parametrize("blocks", FOUND)
def test_found_documents_read_back(blocks):
    docgen.assert_round_trip(doc(*blocks), "jira", normalise=normalise)
