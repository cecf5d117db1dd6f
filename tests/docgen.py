"""Random documents in the JSON interchange form, and the round trip of a
document through a writer and back through a reader.

`documents(profile)` is a Hypothesis strategy of JSON strings.  A `Profile`
says which block and inline kinds a format's check draws from, how deep they
nest, and which odd texts appear; every format's tests share the one
generator and state per format, through a normalisation, what the format
cannot hold.  The documents are canonical, as a reader would make them:
words are `Str` without blanks, separated by one `Space`, with no space at
either end of a block's inlines; no container is empty.

`examples()` is the Hypothesis settings of a generated check: a fixed seed,
and `DOCGEN_EXAMPLES` documents (a small count by default; `make roundtrip`
asks for many).
"""
import dataclasses
import functools
import json
import os

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from _ffi_wrapper import convert

API = [1, 23, 1, 2]
NO_ATTR = ["", [], []]

ALL_BLOCKS = frozenset({
    "Plain", "Para", "LineBlock", "CodeBlock", "RawBlock", "BlockQuote", "OrderedList",
    "BulletList", "DefinitionList", "Header", "HorizontalRule", "Table", "Figure", "Div"})
ALL_INLINES = frozenset({
    "Str", "Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript", "SmallCaps",
    "Quoted", "Cite", "Code", "Space", "SoftBreak", "LineBreak", "Math", "RawInline", "Link",
    "Image", "Note", "Span"})
CONTAINERS = ("Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript", "SmallCaps")

# Words of ordinary prose, and words that look like markup in some format:
# list markers, heading and quote starts, fences, math and escape characters,
# table bars, entity and tag lookalikes.
PLAIN_WORDS = ("a", "b", "foo", "Bar", "x1", "word", "é", "漢字", "naïve", "I", "ok", "CAPS")
ODD_WORDS = (
    "-", "*", "+", "1.", "2)", "(a)", "a)", "#.", "(@)", "i.", "#", "##", "#x", ">", "|", "||",
    "~~~", "```", "~", "^", "$", "$x$", "\\", "\\*", "_", "__", "*a*", "_a_", "**", "[x]", "[",
    "]", "[^1]", "<b>", "</p>", "<!--", "&amp;", "&", "@x", "@", ":", "::", ":::", "%", "=",
    "==", "---", "--", "...", "!", ".", "a.b", "'", '"', "`", "``", "{", "}", "{x}", "!=",
    "+1", "=a=", "/a/", "''", "h1.", "bq.", ".B", "'x", "{{x}}", "%%", "\u00a0", "C++",
    "a:", "Note:", "x;;", "http://x.org", "a\\b", "*)", "(*", "<<", ">>", "----",
)
WHITESPACE_WORDS = ("\tfoo", "a\tb", "foo\n\nbar", "a\nb", "\n", "\t")
LANGUAGES = ("python", "c", "haskell", "")
URLS = ("http://x.org/", "https://example.com/a?b=c&d=e", "#sec", "a.png", "mailto:a@b.c",
        "http://x.org/a b", "http://x.org/(p)", "")


@dataclasses.dataclass(frozen=True)
class Profile:
    blocks: frozenset = ALL_BLOCKS
    inlines: frozenset = ALL_INLINES
    attributes: bool = True
    odd_words: bool = True
    whitespace_words: bool = False
    depth: int = 3
    raw_formats: tuple = ("html", "tex")
    max_blocks: int = 5
    max_inlines: int = 6
    code_text: bool = True
    # The block kinds a container may hold, for formats that cannot nest
    # every kind in every container: pairs of a container kind ("BlockQuote",
    # "BulletList", "OrderedList", "DefinitionList", "Div", "Note") and the
    # kinds allowed anywhere below it.  A container not named holds any kind.
    nesting: tuple = ()
    # Words left out of the pools, for a format's check that names an open
    # fault it cannot yet pass.
    without_words: tuple = ()

    def inside(self, container):
        """The profile of the blocks below a container of this kind."""
        for kind, allowed in self.nesting:
            if kind == container:
                return dataclasses.replace(self, blocks=self.blocks & frozenset(allowed))
        return self

    def without(self, *kinds):
        """The profile with these block or inline kinds left out."""
        return dataclasses.replace(self, blocks=self.blocks - set(kinds),
                                   inlines=self.inlines - set(kinds))


DEFAULT = Profile()


def doc_json(blocks, meta=None):
    return json.dumps({"rizozi-api-version": API, "meta": meta or {}, "blocks": blocks},
                      ensure_ascii=False)


def examples(default=40):
    """Settings of a generated check: fixed seed, a bounded count."""
    return settings(max_examples=int(os.environ.get("DOCGEN_EXAMPLES", default)),
                    derandomize=True, deadline=None, database=None, print_blob=False,
                    suppress_health_check=list(HealthCheck))


def sample(strategy, default=40):
    """Documents drawn with the fixed seed and the bounded count of
    `examples`, as a list: for checks that hand a whole batch to one run of
    a slow consumer (a validator, a compiler) and then name the document
    that failed."""
    out = []

    @examples(default)
    @given(strategy)
    def collect(value):
        if value not in out:
            out.append(value)

    collect()
    return out


# ---------------------------------------------------------------- text

def _words(p):
    pool = list(PLAIN_WORDS)
    if p.odd_words:
        pool += ODD_WORDS
    if p.whitespace_words:
        pool += WHITESPACE_WORDS
    pool = [w for w in pool if w not in p.without_words]
    plain = st.sampled_from(PLAIN_WORDS)
    return st.one_of(plain, plain, st.sampled_from(pool),
                     st.builds(lambda a, b: a + b, plain, st.sampled_from(pool)))


def _identifier():
    return st.sampled_from(("a", "sec-1", "x", "intro", "b2", "fig"))


def _attr(p, allow=True):
    if not (p.attributes and allow):
        return st.just(NO_ATTR)
    return st.one_of(
        st.just(NO_ATTR), st.just(NO_ATTR),
        st.builds(lambda i, c, kv: [i, c, kv],
                  st.one_of(st.just(""), _identifier()),
                  st.lists(st.sampled_from(("c", "warning", "note", "big", "x-y")), max_size=2,
                           unique=True),
                  st.lists(st.tuples(st.sampled_from(("k", "data-x", "width")),
                                     st.sampled_from(("v", "1", "a b"))).map(list),
                           max_size=1)))


def _code_text(p):
    lines = st.sampled_from(("x = 1", "  indented", "", "*not emph*", "<b>", "```", "~~~",
                             "# not a heading", "\ttab", "a $ b", "end"))
    return st.lists(lines, min_size=1, max_size=4).map("\n".join)


# ---------------------------------------------------------------- inlines

def _canonical(inls):
    """Merges neighbouring words and drops spaces at the ends and doubled
    spaces, as readers give them."""
    out = []
    for x in inls:
        t = x["t"]
        if t in ("Space", "SoftBreak", "LineBreak"):
            if not out:
                continue
            if out[-1]["t"] in ("Space", "SoftBreak"):
                if t == "LineBreak":
                    out[-1] = x
                continue
            if out[-1]["t"] == "LineBreak":
                continue
            out.append(x)
        elif t == "Str" and out and out[-1]["t"] == "Str":
            out[-1] = {"t": "Str", "c": out[-1]["c"] + x["c"]}
        else:
            out.append(x)
    while out and out[-1]["t"] in ("Space", "SoftBreak", "LineBreak"):
        out.pop()
    return out


@functools.lru_cache(maxsize=None)
def inlines(p=DEFAULT, depth=None):
    """A non-empty canonical list of inlines."""
    depth = p.depth if depth is None else depth
    k = p.inlines
    word = _words(p).map(lambda w: {"t": "Str", "c": w})
    atoms = [word, word, word]
    if "Code" in k:
        atoms.append(st.builds(lambda a, t: {"t": "Code", "c": [a, t]}, _attr(p),
                               st.sampled_from(("x", "a b", "`", "a`b", "*", "$x$", "<a>", " x ",
                                                "f()", "|", "\\"))))
    if "Math" in k:
        atoms.append(st.builds(lambda d, t: {"t": "Math", "c": [{"t": d}, t]},
                               st.sampled_from(("InlineMath", "InlineMath", "DisplayMath")),
                               st.sampled_from(("x", "a+b", "x^2", "\\alpha", "a$b", "\\frac{1}{2}",
                                                "a_i", "{x}"))))
    if "RawInline" in k and p.raw_formats:
        atoms.append(st.builds(lambda f, t: {"t": "RawInline", "c": [f, t]},
                               st.sampled_from(p.raw_formats),
                               st.sampled_from(("<b>", "\\x", "<br>", "</i>"))))
    if depth > 0:
        sub = inlines(p, depth - 1)
        for kind in CONTAINERS:
            if kind in k:
                atoms.append(st.builds(lambda c, kind=kind: {"t": kind, "c": c}, sub))
        if "Quoted" in k:
            atoms.append(st.builds(lambda q, c: {"t": "Quoted", "c": [{"t": q}, c]},
                                   st.sampled_from(("SingleQuote", "DoubleQuote")), sub))
        if "Span" in k:
            atoms.append(st.builds(lambda a, c: {"t": "Span", "c": [a, c]}, _attr(p), sub))
        if "Link" in k:
            atoms.append(st.builds(lambda a, c, u, t: {"t": "Link", "c": [a, c, [u, t]]},
                                   _attr(p), sub, st.sampled_from(URLS),
                                   st.sampled_from(("", "", "title", "a \"q\""))))
        if "Image" in k:
            atoms.append(st.builds(lambda a, c, u, t: {"t": "Image", "c": [a, c, [u, t]]},
                                   _attr(p), sub, st.sampled_from(("a.png", "img/b c.jpg")),
                                   st.sampled_from(("", "fig:", "title"))))
        if "Cite" in k:
            citation = st.builds(
                lambda i, m: {"citationId": i, "citationPrefix": [], "citationSuffix": [],
                              "citationMode": {"t": m}, "citationNoteNum": 0, "citationHash": 0},
                st.sampled_from(("doe", "smith99", "a:b")),
                st.sampled_from(("NormalCitation", "AuthorInText", "SuppressAuthor")))
            atoms.append(st.builds(lambda cs, c: {"t": "Cite", "c": [cs, c]},
                                   st.lists(citation, min_size=1, max_size=2), sub))
        if "Note" in k:
            atoms.append(st.builds(lambda b: {"t": "Note", "c": b},
                                   blocks(p.inside("Note").without("Note"), depth - 1,
                                          top=False)))
    atom = st.one_of(*atoms)
    seps = [st.just({"t": "Space"})] * 4 + [st.just(None)]
    if "SoftBreak" in k:
        seps.append(st.just({"t": "SoftBreak"}))
    if "LineBreak" in k:
        seps.append(st.just({"t": "LineBreak"}))
    sep = st.one_of(*seps)

    def join(pairs):
        out = []
        for i, (a, s) in enumerate(pairs):
            if i and s is not None:
                out.append(s)
            out.append(a)
        return _canonical(out)

    return st.lists(st.tuples(atom, sep), min_size=1, max_size=p.max_inlines).map(join) \
        .filter(bool)


# ---------------------------------------------------------------- blocks

@functools.lru_cache(maxsize=None)
def _table(p, depth):
    cell_blocks = st.one_of(
        inlines(p, 0).map(lambda i: [{"t": "Plain", "c": i}]),
        st.just([]))

    def build(ncols, head, rows, aligns, caption, a):
        def cell(bs):
            return [NO_ATTR, {"t": "AlignDefault"}, 1, 1, bs]

        def row(cells):
            cells = (cells + [[]] * ncols)[:ncols]
            return [NO_ATTR, [cell(c) for c in cells]]

        colspecs = [[{"t": al}, {"t": "ColWidthDefault"}] for al in aligns[:ncols]]
        colspecs += [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * (ncols - len(colspecs))
        cap = [None, [{"t": "Plain", "c": caption}] if caption else []]
        return {"t": "Table", "c": [a, cap, colspecs, [NO_ATTR, [row(head)] if head else []],
                                    [[NO_ATTR, 0, [], [row(r) for r in rows]]], [NO_ATTR, []]]}

    return st.builds(
        build, st.integers(1, 3), st.lists(cell_blocks, max_size=3),
        st.lists(st.lists(cell_blocks, min_size=1, max_size=3), min_size=1, max_size=3),
        st.lists(st.sampled_from(("AlignDefault", "AlignLeft", "AlignRight", "AlignCenter")),
                 max_size=3),
        st.one_of(st.none(), inlines(p, 0)), _attr(p))


@functools.lru_cache(maxsize=None)
def block(p=DEFAULT, depth=None, top=True):
    depth = p.depth if depth is None else depth
    k = p.blocks
    inl = inlines(p, min(depth, 2))
    options = []
    if "Para" in k:
        options += [st.builds(lambda i: {"t": "Para", "c": i}, inl)] * 3
    if "Plain" in k and not top:
        options.append(st.builds(lambda i: {"t": "Plain", "c": i}, inl))
    if "Header" in k:
        options.append(st.builds(lambda n, a, i: {"t": "Header", "c": [n, a, i]},
                                 st.integers(1, 6), _attr(p), inl))
    if "CodeBlock" in k:
        options.append(st.builds(
            lambda a, lang, t: {"t": "CodeBlock", "c": [[a[0], ([lang] if lang else []) + a[1],
                                                          a[2]], t]},
            _attr(p), st.sampled_from(LANGUAGES), _code_text(p)))
    if "RawBlock" in k and p.raw_formats:
        options.append(st.builds(lambda f, t: {"t": "RawBlock", "c": [f, t]},
                                 st.sampled_from(p.raw_formats),
                                 st.sampled_from(("<div>x</div>", "\\newpage", "<hr>"))))
    if "HorizontalRule" in k:
        options.append(st.just({"t": "HorizontalRule"}))
    if "LineBlock" in k:
        options.append(st.builds(lambda ls: {"t": "LineBlock", "c": ls},
                                 st.lists(inlines(p, 0), min_size=1, max_size=3)))
    if "Table" in k:
        options.append(_table(p, depth))
    if depth > 0:
        def sub_of(kind):
            return blocks(p.inside(kind), depth - 1, top=False)
        if "BlockQuote" in k:
            options.append(st.builds(lambda b: {"t": "BlockQuote", "c": b}, sub_of("BlockQuote")))
        if "BulletList" in k:
            options.append(st.builds(lambda items: {"t": "BulletList", "c": items},
                                     st.lists(sub_of("BulletList"), min_size=1, max_size=2)))
        if "OrderedList" in k:
            options.append(st.builds(
                lambda n, style, delim, items: {"t": "OrderedList", "c": [
                    [n, {"t": style}, {"t": delim}], items]},
                st.sampled_from((1, 1, 2, 3, 10)),
                st.sampled_from(("Decimal", "DefaultStyle", "LowerAlpha", "UpperRoman")),
                st.sampled_from(("Period", "DefaultDelim", "OneParen", "TwoParens")),
                st.lists(sub_of("OrderedList"), min_size=1, max_size=2)))
        if "DefinitionList" in k:
            options.append(st.builds(
                lambda items: {"t": "DefinitionList", "c": items},
                st.lists(st.tuples(inl, st.lists(sub_of("DefinitionList"), min_size=1,
                                                 max_size=2)).map(list),
                         min_size=1, max_size=2)))
        if "Div" in k:
            options.append(st.builds(lambda a, b: {"t": "Div", "c": [a, b]}, _attr(p),
                                     sub_of("Div")))
        if "Figure" in k and "Image" in p.inlines:
            image = st.builds(lambda c: {"t": "Image", "c": [NO_ATTR, c, ["a.png", ""]]},
                              inlines(p, 0))
            options.append(st.builds(
                lambda a, cap, img: {"t": "Figure", "c": [a, [None, [{"t": "Plain", "c": cap}]],
                                                          [{"t": "Plain", "c": [img]}]]},
                _attr(p), inlines(p, 0), image))
    return st.one_of(*options)


@functools.lru_cache(maxsize=None)
def blocks(p=DEFAULT, depth=None, top=True):
    """A non-empty list of blocks."""
    # Nested lists are kept short: the size of a document grows with the
    # product of its levels' lengths.
    return st.lists(block(p, depth, top), min_size=1, max_size=p.max_blocks if top else 3)


def documents(p=DEFAULT):
    """JSON documents (text) drawn from the profile."""
    return blocks(p).map(doc_json)


# ---------------------------------------------------------------- round trips

def nodes(value):
    """Every tagged node (a dict with "t") of a JSON value, each before its
    children, in document order; no recursion, however deep it nests."""
    stack = [value]
    while stack:
        value = stack.pop()
        if isinstance(value, list):
            stack.extend(reversed(value))
        elif isinstance(value, dict) and "t" in value:
            yield value
            stack.append(value.get("c"))


def walk(value, f):
    """Rebuilds a JSON value bottom up, handing every node (a dict with "t")
    to `f`, which returns its replacement: a node, or a list of nodes to
    splice into the enclosing list."""
    if isinstance(value, list):
        out = []
        for x in value:
            y = walk(x, f)
            if isinstance(x, dict) and "t" in x and isinstance(y, list):
                out.extend(y)
            else:
                out.append(y)
        return out
    if isinstance(value, dict):
        node = {key: walk(v, f) for key, v in value.items()}
        return f(node) if "t" in node else node
    return value


def canonical(blocks_):
    """The layout-blind form of a block list: soft breaks as spaces, words
    merged, no spaces at the ends of inline lists."""
    def f(node):
        if node["t"] == "SoftBreak":
            return {"t": "Space"}
        return node

    def fix(value):
        if isinstance(value, list):
            if value and all(isinstance(x, dict) and x.get("t") in ALL_INLINES for x in value):
                return _canonical([fix(x) for x in value])
            return [fix(x) for x in value]
        if isinstance(value, dict):
            return {k: fix(v) for k, v in value.items()}
        return value

    return fix(walk(blocks_, f))


def round_trip(doc, writer, reader=None, normalise=None, **options):
    """Writes `doc` (JSON text) with `writer`, reads the text back with
    `reader` (by default the writer's name), and returns (expected, got,
    text): both block lists passed through `canonical` and `normalise`."""
    text = convert("json", writer, doc, **options)
    back = convert(reader or writer, "json", text)
    expected = json.loads(doc)["blocks"]
    got = json.loads(back)["blocks"]
    if normalise:
        expected, got = normalise(expected), normalise(got)
    return canonical(expected), canonical(got), text


def assert_round_trip(doc, writer, reader=None, normalise=None, **options):
    expected, got, text = round_trip(doc, writer, reader, normalise, **options)
    assert got == expected, (
        f"{writer} wrote:\n{text}\nexpected:\n{json.dumps(expected, ensure_ascii=False)}\n"
        f"read back:\n{json.dumps(got, ensure_ascii=False)}")
