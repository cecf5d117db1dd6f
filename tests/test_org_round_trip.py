"""Org written by the writer reads back, in Org mode itself and in our reader:
cases of content that was lost or corrupted, then generated documents."""
import json

import pytest
from hypothesis import given

import docgen
from markdown_doc import bullets, para, plain, s as S
from _ffi_wrapper import convert
from org_mode import needs_emacs, org_mode_outputs, org_mode_tagged_exports

A0 = docgen.NO_ATTR
ZWSP = "\u200b"
VERBATIM = ["", ["verbatim"], []]
SPEC = [{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]


def ordered(*items):
    return {"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}],
                                      [list(i) for i in items]]}


def cell(*blocks):
    return [A0, {"t": "AlignDefault"}, 1, 1, list(blocks)]


def table(caption, *texts):
    cap = [None, [plain(S(caption))] if caption else []]
    return {"t": "Table", "c": [A0, cap, [SPEC] * len(texts), [A0, []],
                                [[A0, 0, [], [[A0, [cell(plain(S(t))) for t in texts]]]]],
                                [A0, []]]}


SP = {"t": "Space"}


def DL(term, *blocks):
    return {"t": "DefinitionList", "c": [[list(term), [list(blocks)]]]}


def link(inlines, url):
    return {"t": "Link", "c": [A0, list(inlines), [url, ""]]}


def image(url):
    return {"t": "Image", "c": [A0, [], [url, ""]]}


def code(text, *classes):
    return {"t": "CodeBlock", "c": [["", list(classes), []], text]}


def note(*blocks):
    return {"t": "Note", "c": list(blocks)}


def quote(*blocks):
    return {"t": "BlockQuote", "c": list(blocks)}


def org(*blocks):
    return convert("json", "org", docgen.doc_json(list(blocks)))


def without_zwsp(value):
    """Org's escape character, which Org mode and our reader keep as text."""
    if isinstance(value, str):
        return value.replace(ZWSP, "")
    if isinstance(value, list):
        return [without_zwsp(v) for v in value]
    if isinstance(value, dict):
        return {k: without_zwsp(v) for k, v in value.items()}
    return value


def read(text):
    blocks = without_zwsp(json.loads(convert("org", "json", text))["blocks"])
    return docgen.walk(blocks, lambda x: [] if x == {"t": "Str", "c": ""} else x)


def kinds(blocks):
    return [b["t"] for b in blocks]


# (blocks written, the Org text, the blocks read back)
WRITTEN = [
    # A caption stands before its table; after it, Org gave it to nothing
    # and our reader to the next element.
    ([table("A", "a"), table("B", "b")],
     "#+caption: A\n| a |\n\n#+caption: B\n| b |", [table("A", "a"), table("B", "b")]),
    ([table("A", "a"), para(image("p.png"))],
     "#+caption: A\n| a |\n\n[[file:p.png]]", [table("A", "a"), para(image("p.png"))]),
    # Lists one after the other are kept apart by a comment line, which ends
    # a list at any depth; blank lines alone do not.
    ([bullets([plain(S("a"))]), bullets([plain(S("b"))]), ordered([plain(S("c"))])],
     "- a\n\n#\n\n- b\n\n#\n\n1. c",
     [bullets([plain(S("a"))]), bullets([plain(S("b"))]), ordered([plain(S("c"))])]),
    # A nested list starts on a line of its own, or Org reads its marker as
    # text.
    ([bullets([bullets([plain(S("a"))]), ordered([plain(S("c"))])])],
     "-\n  - a\n\n  #\n\n  1. c", [bullets([bullets([plain(S("a"))]), ordered([plain(S("c"))])])]),
    # The counter cookie of a list's first item is read as its start.
    ([{"t": "OrderedList", "c": [[5, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}],
                                 [[plain(S("a"))], [plain(S("b"))]]]}],
     "5. [@5] a\n6. b",
     [{"t": "OrderedList", "c": [[5, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}],
                                 [[plain(S("a"))], [plain(S("b"))]]]}]),
    # A bar in a cell is the entity Org reads as one.
    ([table(None, "a|b", "c")], "| a\\vert{}b | c |", [table(None, "a|b", "c")]),
    # "]]" and "][" in a description are kept apart, as Org's own links do.
    ([para(link([S("a]]b")], "http://x.org/"))],
     "[[http://x.org/][a]" + ZWSP + "]b]]", [para(link([S("a]]b")], "http://x.org/"))]),
    ([para(link([S("a][b]")], "http://x.org/"))],
     "[[http://x.org/][a]" + ZWSP + "[b]" + ZWSP + "]]",
     [para(link([S("a][b]")], "http://x.org/"))]),
    # A marker touching a letter opens or closes nothing: a zero-width
    # space, white to Org, goes between.
    ([para(S("a"), {"t": "Strong", "c": [S("b")]}, S("c"), {"t": "Code", "c": [A0, "v"]},
           {"t": "Emph", "c": [S("x")]})],
     "a" + ZWSP + "*b*" + ZWSP + "c" + ZWSP + "=v=" + ZWSP + "/x/",
     [para(S("a"), {"t": "Strong", "c": [S("b")]}, S("c"), {"t": "Code", "c": [VERBATIM, "v"]},
           {"t": "Emph", "c": [S("x")]})]),
    # Inside emphasis the text's edges need no escape, and one would keep
    # the marker from closing.
    ([para({"t": "Strikeout", "c": [S("a+")]})], "+a" + ZWSP + "++", [para({"t": "Strikeout", "c": [S("a+")]})]),
    # A table row is one line: a break in a cell is a blank.
    ([{"t": "Table", "c": [A0, [None, []], [SPEC], [A0, []],
                           [[A0, 0, [], [[A0, [cell(plain(S("a"), {"t": "LineBreak"}, S("b")))]]]]],
                           [A0, []]]}],
     "| a b |", [{"t": "Table", "c": [A0, [None, []], [SPEC], [A0, []],
                                     [[A0, 0, [], [[A0, [cell(plain(S("a"), {"t": "Space"},
                                                                    S("b")))]]]]], [A0, []]]}]),
    # Blank lines at the edges of code are kept; the last line's newline is
    # the reader's own.
    ([{"t": "CodeBlock", "c": [A0, "\nx\n"]}], "#+begin_example\n\nx\n#+end_example",
     [{"t": "CodeBlock", "c": [A0, "\nx\n"]}]),
    # A paragraph after a Plain would continue it on the next line.
    ([bullets([plain(S("a")), para(S("b"))])], "- a\n\n  b", [bullets([para(S("a")), para(S("b"))])]),
    # After an item's marker or a term's "::" a bar would open a table.
    ([bullets([plain(S("|"))])], "- " + ZWSP + "|", [bullets([plain(S("|"))])]),
    ([DL([S("t")], plain(S("|"), SP, S("b")))], "- t :: " + ZWSP + "| b",
     [DL([S("t")], plain(S("|"), SP, S("b")))]),
    # A backslash before an entity the writer makes would pair with the
    # entity's backslash, a line break to our reader.
    ([para(S("\\<<"))], "\\" + ZWSP + "\\lt{}\\lt{}", [para(S("\\<<"))]),
    ([table(None, "a\\|", "c")], "| a\\" + ZWSP + "\\vert{} | c |", [table(None, "a\\|", "c")]),
    # A no-break space at a line's end would be trimmed with the blanks.
    ([para(S("a\u00a0"))], "a\\nbsp{}", [para(S("a\u00a0"))]),
    # A term and its "::" stand on the item's first line, however long.
    ([DL([S("word"), SP, S("w" * 80)], plain(S("d")))], "- word " + "w" * 80 + " ::\n  d",
     [DL([S("word"), SP, S("w" * 80)], plain(S("d")))]),
    # The marker of an outer emphasis at an inner one's edge would close
    # the outer one: it is its entity.
    ([para({"t": "Strong", "c": [{"t": "Underline", "c": [S("*)")]}]})], "*_\\ast{})_*",
     [para({"t": "Strong", "c": [{"t": "Underline", "c": [S("*)")]}]})]),
    ([para({"t": "Strong", "c": [{"t": "Emph", "c": [S("b\\*")]}]})], "*/b\\" + ZWSP + "\\ast{}/*",
     [para({"t": "Strong", "c": [{"t": "Emph", "c": [S("b\\*")]}]})]),
    # A marker character escaped next to another is still a marker's
    # neighbour: "C++" inside strikeout, "==" at a line's start.
    ([para({"t": "Strikeout", "c": [S("C++")]})], "+C" + ZWSP + "+" + ZWSP * 2 + "++",
     [para({"t": "Strikeout", "c": [S("C++")]})]),
    ([para(S("a"), {"t": "LineBreak"}, S("==I_"))],
     "a\\\\\n" + ZWSP + "=" + ZWSP * 2 + "=" + ZWSP + "I" + ZWSP + "_" + ZWSP,
     [para(S("a"), {"t": "LineBreak"}, S("==I_"))]),
    # Verbatim inside curly quotes, which close no marker.
    ([para({"t": "Quoted", "c": [{"t": "DoubleQuote"}, [{"t": "Code", "c": [A0, "x"]}]]})],
     "\u201c" + ZWSP + "=x=" + ZWSP + "\u201d",
     [para(S("\u201c"), {"t": "Code", "c": [VERBATIM, "x"]}, S("\u201d"))]),
    # After an item's marker or a term's "::" the text begins a line of its
    # own to our reader: a marker there would open a nested list.
    ([bullets([plain(S("1."))])], "- " + ZWSP + "1.", [bullets([plain(S("1."))])]),
    ([DL([S("a")], plain(S("1.")))], "- a :: " + ZWSP + "1.", [DL([S("a")], plain(S("1.")))]),
    # Org reads the rest of a marker's or a footnote label's line as a
    # paragraph: another block starts on the next line.
    ([bullets([code("x\n")], [plain(S("b"))])], "-\n  #+begin_example\n  x\n  #+end_example\n\n- b",
     [bullets([code("x\n")], [para(S("b"))])]),
    ([para(S("r"), note(bullets([plain(S("a"))], [plain(S("b"))])))],
     "r[fn:1]\n\n[fn:1]\n       - a\n       - b",
     [para(S("r"), note(bullets([plain(S("a"))], [plain(S("b"))])))]),
    # Two blank lines end an item or a footnote, even inside a block: there
    # code is a fixed-width area.
    ([bullets([code("a\n\n\nb", "python")])], "-\n  : a\n  :\n  :\n  : b",
     [bullets([code("a\n\n\nb\n")])]),
    ([para(S("r"), note(code("a\n \n\n\tb")))],
     "r[fn:1]\n\n[fn:1]\n       : a\n       :  \n       :\n       : \tb",
     [para(S("r"), note(code("a\n \n\n\tb\n")))]),
    # Org ends a block at the first end line of its name: a quote in a
    # quote is its content, but a note's quote is not inside the one
    # around the reference.
    ([quote(para(S("a")), quote(para(S("b"))))], "#+begin_quote\na\n\nb\n#+end_quote",
     [quote(para(S("a")), para(S("b")))]),
    ([quote(para(S("r"), note(quote(para(S("n"))))))],
     "#+begin_quote\nr[fn:1]\n#+end_quote\n\n[fn:1]\n       #+begin_quote\n       n\n       #+end_quote",
     [quote(para(S("r"), note(quote(para(S("n"))))))]),
    # A verse line that reads as the verse's end line.
    ([{"t": "LineBlock", "c": [[S("#+end_verse")], [S("x")]]}],
     "#+begin_verse\n  " + ZWSP + "#+end" + ZWSP + "_" + ZWSP + "verse\n  x\n#+end_verse",
     [{"t": "LineBlock", "c": [[S("#+end_verse")], [S("x")]]}]),
]


@pytest.mark.parametrize("blocks,text,back", WRITTEN)
def test_written_org_reads_back(blocks, text, back):
    out = org(*blocks)
    assert out == text
    assert read(out) == back


# Strings that Org would read as markup: each is written so that it reads
# back as the one string it is.
MARKUP_WORDS = [
    "*a*", "/a/", "_a_", "+a+", "=a=", "~a~", "a_b", "x^2", "x^{2}", "[fn:1]", "[fn::x]",
    "[[x]]", "[[x][y]]", "[cite:@k]", "$a$", "$$a$$", "\\alpha", "\\(x\\)", "a\\\\b", "--",
    "---", "...", "----", "http://x.org", "https://x.org/a", "mailto:a@b.c", "<<t>>",
    "<http://x.org>", "<a:b>", "@@html:x@@", "*)", "(*a*)", "a*b*", "C++", "x_{i}",
]


@pytest.mark.parametrize("word", MARKUP_WORDS)
def test_markup_lookalikes_read_back_as_text(word):
    doc = [para(S("p"), {"t": "Space"}, S(word), {"t": "Space"}, S("q"))]
    assert read(org(*doc)) == doc


def test_dashes_and_ellipses_read_back_as_the_glyphs():
    doc = [para(S("1990\u20132000\u2014x\u2026-\u2014"))]
    assert read(org(*doc)) == doc


def test_a_footnote_defined_in_a_drawer_is_lifted():
    got = read(":LOG:\n[fn:1] in drawer\n:END:\n\nref[fn:1]")
    note = {"t": "Note", "c": [para(S("in"), {"t": "Space"}, S("drawer"))]}
    assert got == [{"t": "Div", "c": [["", ["LOG", "drawer"], []], []]}, para(S("ref"), note)]


def test_a_footnote_label_line_is_a_paragraph():
    # Org reads the rest of the label's line as a paragraph, so a list
    # marker there starts no list; the lines below it may.
    got = read("x[fn:1]\n\n[fn:1] - a\n       - b")
    blocks = got[0]["c"][1]["c"]
    assert blocks == [para(S("-"), {"t": "Space"}, S("a")), bullets([plain(S("b"))])]


NOTE_LIMIT = "Org footnote copies past 64 bytes per input byte plus 16 MiB"


def test_a_long_footnote_cited_a_hundred_times_reads():
    definition = "[fn:1] " + "word " * 2000 + "\n\n\n"
    got = read(definition + "r" + "[fn:1]" * 100)
    notes = got[0]["c"][1:]
    assert len(notes) == 100 and all(n["c"] == notes[0]["c"] for n in notes)
    with pytest.raises(RuntimeError, match=NOTE_LIMIT):
        convert("org", "json", definition + "r" + "[fn:1]" * 3000)


@pytest.mark.parametrize("lead", [[plain(S("a"))], []], ids=["item text", "list first"])
def test_deep_list_indentation_is_charged_as_written(lead):
    # Every level is indented under the one above it: the text grows with
    # the square of the depth (about 9 MB for 3,000 levels), which is
    # charged as it is written, so a small depth writes and a deep one ends
    # with the budget's error.
    head = '{"t":"BulletList","c":[[' + "".join(json.dumps(b) + "," for b in lead)
    leaf = json.dumps(bullets([plain(S("b"))]))

    def nested(depth):
        blocks = head * depth + leaf + "]]}" * depth
        return convert("json", "org", '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":['
                       + blocks + "]}")
    assert nested(50).splitlines()[-1] == " " * 100 + "- b"
    with pytest.raises(RuntimeError, match="far larger than the document"):
        nested(3000)


# What Org mode finds: headlines, lists, table rows and captions, code,
# quotes, object kinds that mean markup, and footnote definitions (not looked into).
EMACS_SUMMARY = r"""
(org-element-map tree '(headline plain-list table bold italic underline strike-through
                        verbatim code subscript superscript footnote-reference link
                        latex-fragment target export-snippet citation verse-block
                        src-block example-block fixed-width quote-block)
  (lambda (e)
    (let ((type (org-element-type e)))
      (princ
       (cond
        ((eq type 'headline) (format "headline %d\n" (org-element-property :level e)))
        ((eq type 'plain-list)
         (format "list %s %d\n" (org-element-property :type e)
                 (length (org-element-contents e))))
        ((eq type 'table)
         (format "table %d %s\n"
                 (length (seq-filter (lambda (r) (eq (org-element-property :type r) 'standard))
                                     (org-element-contents e)))
                 (if (org-element-property :caption e) 'captioned 'bare)))
        ((memq type '(src-block example-block fixed-width)) "code\n")
        ((eq type 'quote-block) "quote\n")
        ((eq type 'verse-block)
         (format "verse %d\n" (length (split-string (substring-no-properties
                                                     (org-element-interpret-data
                                                      (org-element-contents e)))
                                                    "\n" t))))
        (t (format "%s\n" type))))))
  nil nil 'footnote-definition)
"""


OBJECTS = {"Strong": "bold", "Emph": "italic", "Underline": "underline",
           "Strikeout": "strike-through", "Subscript": "subscript",
           "Superscript": "superscript", "Link": "link", "Image": "link",
           "Math": "latex-fragment", "Cite": "citation"}


def _summary(blocks):
    """What Org mode should find in the Org text of these blocks."""
    out = []

    def walk(value):
        if isinstance(value, list):
            for v in value:
                walk(v)
            return
        if not isinstance(value, dict) or "t" not in value:
            return
        t, c = value["t"], value.get("c")
        if t == "Note":
            out.append("footnote-reference")
            return
        if t in OBJECTS:
            out.append(OBJECTS[t])
        if t == "Code":
            out.append("verbatim")
        if t == "Header":
            out.append(f"headline {max(1, c[0])}")
        elif t in ("BulletList", "OrderedList"):
            items = c if t == "BulletList" else c[1]
            out.append(f"list {'unordered' if t == 'BulletList' else 'ordered'} {len(items)}")
        elif t == "DefinitionList":
            out.append(f"list descriptive {len(c)}")
        elif t == "Table":
            rows = len(c[3][1]) + sum(len(b[2]) + len(b[3]) for b in c[4]) + len(c[5][1])
            out.append(f"table {rows} {'captioned' if c[1][1] else 'bare'}")
        elif t == "LineBlock":
            out.append(f"verse {sum(1 for line in c if line)}")
        elif t == "CodeBlock":
            out.append("code")
        elif t == "BlockQuote" or (t == "Div" and [k.lower() for k in c[0][1]][:1] == ["quote"]):
            out.append("quote")
        walk(c)
    walk(blocks)
    return sorted(out)


@needs_emacs
def test_org_mode_reads_the_rows_as_written(tmp_path):
    texts = [org(*blocks) for blocks, _, _ in WRITTEN]
    words = [org(para(S("p"), {"t": "Space"}, S(w))) for w in MARKUP_WORDS]
    drawer = ":LOG:\n[fn:1] in drawer\n:END:\n\nref[fn:1]"
    outputs = org_mode_outputs(tmp_path, texts + words + [drawer], EMACS_SUMMARY)
    for (_, _, back), out in zip(WRITTEN, outputs):
        assert sorted(out.splitlines()) == _summary(back)
    for word, out in zip(MARKUP_WORDS, outputs[len(texts):]):
        assert out == "", word
    assert outputs[-1] == "footnote-reference\n"


WJ = "\u2060"


def C(text, attr=A0):
    return {"t": "Code", "c": [attr, text]}


def mark(kind, *inlines):
    return {"t": kind, "c": list(inlines)}


# Org reads no emphasis or verbatim whose text begins or ends with a blank,
# and verbatim has no escape inside: a word joiner goes between a marker
# and a blank at the text's edge, and after a marker character of the text
# that would close the verbatim; verbatim takes "~" where that needs fewer.
# (inline written between "a " and " b", the Org text, what our reader
# reads back, what Org mode's export shows, joiners left out)
MARKER_EDGES = [
    (C("pip install -e "), "=pip install -e " + WJ + "=", C("pip install -e ", VERBATIM),
     "<code>pip install -e </code>"),
    (C(" x"), "=" + WJ + " x=", C(" x", VERBATIM), "<code> x</code>"),
    (C(" x "), "=" + WJ + " x " + WJ + "=", C(" x ", VERBATIM), "<code> x </code>"),
    (C(" "), "=" + WJ + " " + WJ + "=", C(" ", VERBATIM), "<code> </code>"),
    (C("   "), "=" + WJ + "   " + WJ + "=", C("   ", VERBATIM), "<code>   </code>"),
    # A zero-width space is a blank to Org; a joiner of the text's own at an
    # edge takes one more, which our reader drops.
    (C(ZWSP + "x"), "=" + WJ + ZWSP + "x=", C(ZWSP + "x", VERBATIM), "<code>" + ZWSP + "x</code>"),
    (C("x" + WJ), "=x" + WJ * 2 + "=", C("x" + WJ, VERBATIM), "<code>x</code>"),
    (C(WJ), "=" + WJ * 3 + "=", C(WJ, VERBATIM), "<code></code>"),
    # Markers inside: one that cannot close stays, one before a blank or
    # punctuation would close "=" and takes "~", and where both would close
    # a joiner keeps "=" open.
    (C("a=b"), "=a=b=", C("a=b", VERBATIM), "<code>a=b</code>"),
    (C("=x="), "==x==", C("=x=", VERBATIM), "<code>=x=</code>"),
    (C("="), "===", C("=", VERBATIM), "<code>=</code>"),
    (C("x= y"), "~x= y~", C("x= y"), "<code>x= y</code>"),
    (C("a=, b"), "~a=, b~", C("a=, b"), "<code>a=, b</code>"),
    (C("a~ b"), "=a~ b=", C("a~ b", VERBATIM), "<code>a~ b</code>"),
    (C("x= y~ z"), "=x=" + WJ + " y~ z=", C("x= y~ z", VERBATIM), "<code>x= y~ z</code>"),
    (C("x=\\y~."), "=x=" + WJ + "\\y~.=", C("x=\\y~.", VERBATIM), "<code>x=\\y~.</code>"),
    (C("a= " + WJ), "~a= " + WJ * 2 + "~", C("a= " + WJ), "<code>a= </code>"),
    # Emphasis keeps its blanks inside, between joiners.
    (mark("Emph", SP, S("foo"), SP), "/" + WJ + " foo " + WJ + "/",
     mark("Emph", SP, S("foo"), SP), "<i> foo </i>"),
    (mark("Strong", SP), "*" + WJ + " " + WJ + "*", mark("Strong", SP), "<b> </b>"),
    (mark("Underline", S("x"), SP), "_x " + WJ + "_", mark("Underline", S("x"), SP), "<u>x </u>"),
    (mark("Strikeout", SP, S("x")), "+" + WJ + " x+", mark("Strikeout", SP, S("x")), "<s> x</s>"),
    (mark("Strong", mark("Emph", SP, S("x"))), "*/" + WJ + " x/*",
     mark("Strong", mark("Emph", SP, S("x"))), "<b><i> x</i></b>"),
    (mark("Emph", S(WJ + "x")), "/" + WJ * 2 + "x/", mark("Emph", S(WJ + "x")), "<i>x</i>"),
    (mark("Strikeout", S("x"), {"t": "LineBreak"}), "+x\\\\\n" + WJ + "+",
     mark("Strikeout", S("x"), {"t": "LineBreak"}), "<s>x\n</s>"),
    (mark("Emph", C(" ")), "/=" + WJ + " " + WJ + "=/", mark("Emph", C(" ", VERBATIM)),
     "<i><code> </code></i>"),
]


def _edge_para(inline):
    return para(S("a"), SP, inline, SP, S("b"))


@pytest.mark.parametrize("inline,text,back,shown", MARKER_EDGES)
def test_marker_edges_read_back(inline, text, back, shown):
    out = org(_edge_para(inline))
    assert out == "a " + text + " b"
    assert json.loads(convert("org", "json", out))["blocks"] == [_edge_para(back)]


# Markup of nothing is not written: Org would show its markers.
@pytest.mark.parametrize("inline", [C(""), mark("Emph"), mark("Strong", {"t": "Span", "c": [A0, []]})])
def test_empty_markup_is_not_written(inline):
    assert org(_edge_para(inline)) == "a  b"


@needs_emacs
def test_org_mode_shows_marker_edges_as_written(tmp_path):
    texts = [org(_edge_para(inline)) for inline, _, _, _ in MARKER_EDGES]
    shown = [out.replace(WJ, "") for out in org_mode_tagged_exports(tmp_path, texts)]
    assert shown == ["a " + row[3] + " b" for row in MARKER_EDGES]


# ---------------------------------------------------------------- generated

# What the generated documents draw from: raw blocks and inlines pass
# through by format, not as Org, so they are left out.
PROFILE = docgen.Profile(raw_formats=())
NAMED = ("tip", "note", "quote", "center", "warning", "caution", "important")


def _balanced(inlines):
    """Whether the braces of the text balance."""
    texts = []
    docgen.walk(inlines, lambda y: texts.append(y["c"]) if y["t"] == "Str" else None)
    depth = 0
    for ch in "".join(texts):
        depth += {"{": 1, "}": -1}.get(ch, 0)
        if depth < 0:
            return False
    return depth == 0


def _blank_run(code):
    """Whether two lines in a row of the code, as written between a block's
    start and end lines, are blank."""
    lines = (code[:-1] if code.endswith("\n") else code).split("\n")
    return any(not a.strip(" \t") and not b.strip(" \t") for a, b in zip(lines, lines[1:]))


def _prepare(blocks):
    """The document as Org can hold it, before it is written:
    - headlines stand only at the top level of the document;
    - a division keeps only the first class naming an Org block (its other
      classes, identifier and attributes have no place in Org);
    - a figure has no identifier of its own;
    - verbatim text in a table cell cannot hold "|";
    - an emphasis never holds the same emphasis, nor a link another link,
      nor an image beside other text;
    - a line block's lines hold no line breaks (each is a line);
    - markup spans at most two lines and a script or a term one, so a line
      break in emphasis, scripts, link text and terms is a space;
    - a script stands right after a character (a subscript not right after
      an emphasis or verbatim, whose end needs a blank after it, nor after
      a character escaped at a string's end: the writer writes such a
      subscript as its text), holds more than blanks
      and balanced braces, so any other is its content; markup left empty
      by these goes, and a term left empty (Org has no empty term) is "x";
    - in a list item or a footnote, code holding two blank lines in a row
      is a fixed-width area, without language or identifier;
    - blocks of one name do not nest (Org ends a block at the first end
      line of its name): a quote in a quote, or a division naming the block
      of one around it, is its content."""
    def inl(xs, inside=(), in_cell=False):
        out = []
        for i, x in enumerate(xs):
            t = x["t"]
            if t == "LineBreak" and any(k in docgen.CONTAINERS or k == "Link" for k in inside):
                x = {"t": "Space"}
            # A span and small capitals are written as their content: what
            # ends them is what the script follows.
            prev = out[-1] if out else None
            while prev is not None and prev["t"] in ("Span", "SmallCaps"):
                inner = prev["c"][1] if prev["t"] == "Span" else prev["c"]
                if not inner:
                    break
                prev = inner[-1]
            if t in ("Subscript", "Superscript") and (
                    prev is None or prev["t"] in ("Space", "SoftBreak", "LineBreak")
                    or (t == "Subscript" and prev["t"] in docgen.CONTAINERS + ("Code",)
                        and prev["t"] not in ("Subscript", "Superscript", "SmallCaps"))
                    or (t == "Subscript" and prev["t"] == "Str"
                        and prev["c"][-1:] in tuple("*/+_=~^\\[@"))
                    or not docgen.walk(x["c"], lambda y: y if y["t"] != "Str" or y["c"].strip()
                                       else [])):
                out += inl(x["c"], inside, in_cell)
                continue
            if t in docgen.CONTAINERS and t in inside:
                out += inl(x["c"], inside, in_cell)
                continue
            if t == "Image" and "Link" in inside and len(xs) > 1:
                continue
            if t in docgen.CONTAINERS:
                x = {"t": t, "c": docgen.canonical(inl(x["c"], inside + (t,), in_cell))}
                if not x["c"]:
                    continue
                if t in ("Subscript", "Superscript") and not _balanced(x["c"]):
                    out += x["c"]
                    continue
            elif t == "Link":
                if "Link" in inside:
                    out += inl(x["c"][1], inside, in_cell)
                    continue
                x = {"t": t, "c": [x["c"][0], inl(x["c"][1], inside + ("Link",), in_cell),
                                   x["c"][2]]}
            elif t in ("Span", "Quoted"):
                x = {"t": t, "c": [x["c"][0], inl(x["c"][1], inside, in_cell)]}
            elif t == "Cite":
                x = {"t": t, "c": [x["c"][0], inl(x["c"][1], inside, in_cell)]}
            elif t == "Code":
                text = x["c"][1]
                if in_cell:
                    text = text.replace("|", "!")
                x = {"t": t, "c": [x["c"][0], text]}
            elif t == "Note":
                around = opened[:]
                opened.clear()
                x = {"t": t, "c": blk(x["c"], False, held=True)}
                opened[:] = around
            out.append(x)
        return out

    opened = []

    def blk(bs, top, in_cell=False, held=False):
        out = []
        for b in bs:
            t, c = b["t"], b.get("c")
            if t == "CodeBlock" and held and _blank_run(c[1]):
                b = {"t": t, "c": [A0, c[1]]}
            if t == "Header" and not top:
                b = {"t": "Para", "c": c[2]}
                t, c = "Para", c[2]
            if t in ("Para", "Plain"):
                b = {"t": t, "c": inl(c, in_cell=in_cell)}
            elif t == "Header":
                b = {"t": t, "c": [c[0], c[1], inl(c[2])]}
            elif t == "LineBlock":
                b = {"t": t, "c": [docgen.canonical(
                    [x if x["t"] != "LineBreak" else {"t": "Space"} for x in inl(line)])
                    for line in c]}
            elif t in ("Div", "BlockQuote"):
                named = ["quote"] if t == "BlockQuote" else \
                    [k for k in c[0][1] if k.lower() in NAMED][:1]
                if named and named[0].lower() in opened:
                    t, named = "Div", []
                opened.extend(k.lower() for k in named)
                inner = blk(c if b["t"] == "BlockQuote" else c[1], False, held=held)
                del opened[len(opened) - len(named):]
                b = {"t": "BlockQuote", "c": inner} if t == "BlockQuote" else \
                    {"t": t, "c": [["", named, []], inner]}
            elif t in ("BulletList",):
                b = {"t": t, "c": [blk(i, False, held=True) for i in c]}
            elif t == "OrderedList":
                b = {"t": t, "c": [c[0], [blk(i, False, held=True) for i in c[1]]]}
            elif t == "DefinitionList":
                b = {"t": t, "c": [[docgen.canonical(inl(term, ("Link",))) or [{"t": "Str", "c": "x"}],
                                    [blk(d, False, held=True) for d in defs]]
                                   for term, defs in c]}
            elif t == "Figure":
                b = {"t": t, "c": [A0, [c[1][0], blk(c[1][1], False)],
                                   blk(c[2], False, held=held)]}
            elif t == "Table":
                def row(r):
                    return [r[0], [[x[0], x[1], x[2], x[3], blk(x[4], False, True)] for x in r[1]]]
                b = {"t": t, "c": [c[0], [c[1][0], blk(c[1][1], False)], c[2],
                                   [c[3][0], [row(r) for r in c[3][1]]],
                                   [[x[0], x[1], [row(r) for r in x[2]], [row(r) for r in x[3]]]
                                    for x in c[4]],
                                   [c[5][0], [row(r) for r in c[5][1]]]]}
            out.append(b)
        return out
    return docgen.canonical(blk(blocks, True))


# What the generated check compares: the elements that hold a document's
# shape (headlines, lists, tables with their captions, code, quotes) and not the
# objects in its text.
STRUCTURE = ("headline", "list", "table", "code", "quote")


def _structure(lines):
    return sorted(line for line in lines if line.split(" ")[0] in STRUCTURE)


@needs_emacs
def test_generated_org_structure_agrees_with_org_mode(tmp_path):
    # One Emacs run reads the whole sample; DOCGEN_EXAMPLES draws more.
    docs = [_prepare(json.loads(d)["blocks"])
            for d in docgen.sample(docgen.documents(PROFILE), 30)]
    texts = [convert("json", "org", docgen.doc_json(blocks)) for blocks in docs]
    outputs = org_mode_outputs(tmp_path, texts, EMACS_SUMMARY)
    for blocks, text, out in zip(docs, texts, outputs):
        assert _structure(out.splitlines()) == _structure(_summary(blocks)), text


QUOTES = {"SingleQuote": ("\u2018", "\u2019"), "DoubleQuote": ("\u201c", "\u201d")}


def _dedent(text):
    """The text without the blanks common to the starts of its lines that
    hold more than blanks, a tab counting as one."""
    lines = text.split("\n")
    leads = [len(line) - len(line.lstrip(" \t")) for line in lines if line.strip(" \t")]
    drop = min(leads, default=0)
    return "\n".join(line[drop:] if line.strip(" \t") else line for line in lines)


def _read_back_node(x, in_cell=False):
    t, c = x["t"], x.get("c")
    if t == "Str":
        text = c.replace(ZWSP, "")
        return {"t": "Str", "c": text} if text else []
    if t in ("SmallCaps", "Span"):
        return c if t == "SmallCaps" else c[1]
    if t == "Quoted":
        start, end = QUOTES[c[0]["t"]]
        return [{"t": "Str", "c": start}, *c[1], {"t": "Str", "c": end}]
    if t == "Cite":
        mode = c[0][0]["citationMode"]
        return {"t": t, "c": [[dict(k, citationMode=mode) for k in c[0]], []]}
    if t == "Code":
        return {"t": t, "c": [A0, c[1]]}
    if t == "Image":
        return {"t": t, "c": [A0, [], [c[2][0], ""]]}
    if t == "Link":
        return {"t": t, "c": [A0, c[1], [c[2][0], ""]]}
    if t == "Plain":
        return {"t": "Para", "c": c}
    if t == "Header":
        return {"t": t, "c": [c[0], A0, c[2]]}
    if t == "OrderedList":
        return {"t": t, "c": [[c[0][0], {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], c[1]]}
    if t == "CodeBlock":
        text = c[1][:-1] if c[1].endswith("\n") else c[1]
        return {"t": t, "c": [[c[0][0], [k.lower() for k in c[0][1][:1]], []], _dedent(text)]}
    if t == "DefinitionList":
        return {"t": t, "c": [[term, [[b for d in defs for b in d]]] for term, defs in c]}
    if t == "Div":
        named = [k.lower() for k in c[0][1] if k.lower() in NAMED][:1]
        return {"t": t, "c": [["", named, []], c[1]]} if named else c[1]
    if t == "Table":
        def cells(row):
            return [row[0], [[A0, k[1], k[2], k[3], docgen.walk(k[4], _in_cell)] for k in row[1]]]
        return {"t": t, "c": [A0, c[1], [[{"t": "AlignDefault"}, s[1]] for s in c[2]],
                              [c[3][0], [cells(r) for r in c[3][1]]],
                              [[b[0], b[1], [cells(r) for r in b[2]], [cells(r) for r in b[3]]]
                               for b in c[4]],
                              [c[5][0], [cells(r) for r in c[5][1]]]]}
    return x


def _in_cell(x):
    return {"t": "Space"} if x["t"] == "LineBreak" else x


def _headline_ids(blocks):
    """The identifiers of the headlines Org sees: headers of the document
    and of the divisions in it."""
    ids, open_ = set(), [blocks]
    while open_:
        for b in open_.pop():
            if b["t"] == "Header" and b["c"][1][0]:
                ids.add(b["c"][1][0])
            elif b["t"] == "Div":
                open_.append(b["c"][1])
    return ids


def _without_dangling_links(blocks):
    """A link to an anchor no headline carries is its text (Org would fail
    to export it); a link around a lone image stays."""
    ids = _headline_ids(blocks)

    def f(x):
        if x["t"] != "Link":
            return x
        content, url = x["c"][1], x["c"][2][0]
        lone_image = len(content) == 1 and content[0]["t"] == "Image"
        if url.startswith("#") and url[1:] not in ids and not lone_image:
            return content
        return x
    return docgen.walk(blocks, f)


def _read_back_normal(blocks):
    """What Org cannot hold, on both sides of the read-back (after
    `_prepare` on the document written):
    - a link to an anchor no headline carries is its text;
    - the zero-width space is Org's escape character, not text;
    - small caps and spans are their content, quotes the curly quote
      characters, citations their keys and the first one's mode alone;
    - inline code, images and links keep no attributes, images no
      description and links no title;
    - a Plain is a paragraph; headings keep no attributes (the reader
      makes their identifiers);
    - a term has one definition, holding the blocks of all;
    - a numbered list keeps its start, not its style or delimiter;
    - a code block keeps its first class as its language and its
      identifier; its text ends with a newline, and Org removes the
      blanks common to the starts of its lines;
    - a division is an Org block only by a class naming one, else its
      content;
    - a table keeps no attributes or alignments, and its rows are single
      lines: a line break in a cell is a space."""
    return docgen.canonical(docgen.walk(_without_dangling_links(blocks), _read_back_node))


# What the read-back draws from: raw text passes through by format.
READ_BACK = docgen.Profile(raw_formats=())


@given(docgen.documents(READ_BACK))
@docgen.examples(30)
def test_generated_org_reads_back(doc):
    written = docgen.doc_json(_prepare(json.loads(doc)["blocks"]))
    docgen.assert_round_trip(written, "org", normalise=_read_back_normal)
