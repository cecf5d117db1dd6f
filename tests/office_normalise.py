"""What DOCX and ODT cannot hold of a generated document.

`prepare` turns a generated document into one the format holds, before it
is written (a division's blocks in its place, a quotation of paragraphs
only...); `compare_form` is what is compared of the document written and the
one read back (run formatting as a set per run, attributes the format has no
place for left out...).  Each step says what the format cannot hold."""
import docgen

NO_ATTR = docgen.NO_ATTR
QUOTES = {"DoubleQuote": ("\u201c", "\u201d"), "SingleQuote": ("\u2018", "\u2019")}
FORMATS = ("Emph", "Strong", "Underline", "Strikeout", "Superscript", "Subscript", "SmallCaps")
TEXT = ("Para", "Plain")


def _lines(lines):
    out = []
    for line in lines:
        if out:
            out.append({"t": "LineBreak"})
        out += line
    return out


def _prepare_blocks(blocks, fmt, depth=0, quoted=False, item=False):
    out = []

    def add(b):
        # A quotation is a paragraph style: what is not a paragraph stands
        # outside it, and quotations in a row, or in quotations, are one.
        # Code is a paragraph style too: code blocks in a row are one.
        if b["t"] == "BlockQuote" and out and out[-1]["t"] == "BlockQuote":
            out[-1]["c"] += b["c"]
        elif b["t"] == "CodeBlock" and out and out[-1]["t"] == "CodeBlock":
            out[-1] = {"t": "CodeBlock", "c": [out[-1]["c"][0], out[-1]["c"][1] + "\n" + b["c"][1]]}
        else:
            out.append(b)

    for b in blocks:
        t, c = b["t"], b.get("c")
        if t == "Div":
            # The formats hold no divisions: their blocks stand in their place.
            for x in _prepare_blocks(c[1], fmt, depth, quoted, item):
                add(x)
            continue
        if t == "HorizontalRule":
            # A rule is drawn, not read back.
            continue
        if item and t in ("Table", "Figure", "Header"):
            # Numbering belongs to paragraphs: a table in a list item ends
            # the list, and is not part of the item; a numbered heading is
            # a heading of the outline, not a list item's.
            continue
        if t == "BlockQuote":
            run = []
            for x in _prepare_blocks(c, fmt, depth, True, item):
                if x["t"] in TEXT:
                    run.append({"t": "Para", "c": x["c"]})
                elif x["t"] == "BlockQuote":
                    run += x["c"]
                else:
                    if run:
                        add({"t": "BlockQuote", "c": run})
                        run = []
                    add(x)
            if run:
                add({"t": "BlockQuote", "c": run})
            continue
        if t == "LineBlock":
            # Lines are a paragraph's line breaks.
            b = {"t": "Para", "c": _lines(c)}
        elif t == "BulletList":
            b = {"t": "BulletList", "c": _items(c, fmt, depth)}
        elif t == "OrderedList":
            (start, style, delim), items = c
            # A numbering's format is written out: the default is the one
            # of its level.
            if style["t"] == "DefaultStyle":
                style = {"t": ("Decimal", "LowerAlpha", "LowerRoman")[depth % 3]}
            if delim["t"] == "DefaultDelim":
                delim = {"t": "Period"}
            b = {"t": "OrderedList", "c": [[start, style, delim], _items(items, fmt, depth)]}
        if b["t"] in ("BulletList", "OrderedList") and not b["c"] or b["t"] == "OrderedList" and not b["c"][1]:
            continue
        if b["t"] in TEXT and any(x["t"] == "Math" and x["c"][0]["t"] == "DisplayMath" for x in b["c"]):
            # Display math is a paragraph of its own.
            t, part = b["t"], []
            for x in b["c"] + [None]:
                if x is None or (x["t"] == "Math" and x["c"][0]["t"] == "DisplayMath"):
                    part = docgen.canonical([{"t": t, "c": part}])[0]["c"]
                    if part:
                        out.append({"t": t, "c": part})
                    if x is not None:
                        out.append({"t": t, "c": [x]})
                    part = []
                else:
                    part.append(x)
        else:
            add(b)
    return out


def _items(items, fmt, depth):
    # An item left without blocks is no item.
    out = [_prepare_blocks(i, fmt, depth + 1, item=True) for i in items]
    return [i for i in out if i]


def prepare(blocks, fmt):
    def note(node):
        if node["t"] == "Note":
            return {"t": "Note", "c": _prepare_blocks(node["c"], fmt)}
        # A dollar sign in a formula is no TeX the office math converter
        # takes: such a formula is written as its text.
        if node["t"] == "Math":
            return {"t": "Math", "c": [node["c"][0], node["c"][1].replace("$", "")]}
        return node
    return _prepare_blocks(docgen.walk(blocks, note), fmt)


def _inline(node):
    t, c = node["t"], node.get("c")
    # Spans and citations carry no formatting of their own: their text stays.
    if t in ("Span", "Cite"):
        return c[1]
    # Quotation marks are characters in the text.
    if t == "Quoted":
        left, right = QUOTES[c[0]["t"]]
        return [{"t": "Str", "c": left}, *c[1], {"t": "Str", "c": right}]
    # A picture whose file cannot be found is written as its description.
    if t == "Image":
        return c[1]
    # A link keeps its target, not its title or attributes.
    if t == "Link":
        return {"t": "Link", "c": [NO_ATTR, c[1], [c[2][0], ""]]}
    if t == "Code":
        return {"t": "Code", "c": [NO_ATTR, c[1]]}
    # Formulas are held as office math, whose TeX spelling read back has its
    # own grouping and spacing.
    if t == "Math":
        return {"t": "Math", "c": [c[0], "".join(ch for ch in c[1] if ch not in "{} ")]}
    return node


def _block(node):
    t, c = node.get("t"), node.get("c")
    # Headings are named by the reader; code has no language; figures and
    # tables no attributes.
    if t == "Header":
        return {"t": "Header", "c": [c[0], NO_ATTR, c[2]]}
    if t == "CodeBlock":
        return {"t": "CodeBlock", "c": [NO_ATTR, c[1]]}
    if t == "Figure":
        return {"t": "Figure", "c": [NO_ATTR, _caption(c[1]), c[2]]}
    if t == "Table":
        attr, caption, specs, head, bodies, foot = c
        aligns = [s[0] for s in specs]

        # Column widths are always written; a cell without its own
        # alignment has its column's.
        def row(r):
            cells, col = [], 0
            for cell in r[1]:
                a = cell[1]
                if a["t"] == "AlignDefault" and col < len(aligns):
                    a = aligns[col]
                cells.append([NO_ATTR, a, cell[2], cell[3], cell[4]])
                col += cell[3]
            return [NO_ATTR, cells]
        return {"t": "Table", "c": [
            NO_ATTR, _caption(caption), [[s[0], {"t": "ColWidthDefault"}] for s in specs],
            [NO_ATTR, [row(r) for r in head[1]]],
            [[NO_ATTR, b[1], [row(r) for r in b[2]], [row(r) for r in b[3]]] for b in bodies],
            [NO_ATTR, [row(r) for r in foot[1]]]]}
    return node


def _caption(caption):
    # A caption is paragraphs.
    return [None, [{"t": "Para", "c": b["c"]} if b["t"] in TEXT else b for b in caption[1]]]


def _leaves(inlines, formats=()):
    out = []
    for x in inlines:
        t = x["t"]
        if t in FORMATS:
            inner = formats
            # A run is raised or lowered, not both: the innermost counts.
            if t in ("Superscript", "Subscript"):
                inner = tuple(f for f in inner if f not in ("Superscript", "Subscript"))
            out += _leaves(x["c"], inner if t in inner else tuple(sorted(inner + (t,))))
        elif t == "Link":
            # A link's runs carry the formatting around it.
            out.append(((), {"t": "Link", "c": [x["c"][2][0], runs(x["c"][1], formats)]}))
        elif t in ("Code", "Math", "Note"):
            out.append(((), x))
        else:
            out.append((formats, x))
    return out


def runs(inlines, formats=()):
    """Run formatting is a set of properties per run, not a tree: the
    inlines as [formats, leaves] pairs, neighbours of one format grouped.
    Code and note references are styles of their own, which take the place
    of the run's, and a formula is no run."""
    out = []
    # Blanks as readers give them: one between words, none at the ends or
    # beside a line break.
    for f, x in _leaves(inlines, formats):
        if x["t"] == "SoftBreak":
            x = {"t": "Space"}
        if x["t"] in ("Space", "LineBreak"):
            if not out or out[-1][1]["t"] == "LineBreak":
                continue
            if out[-1][1]["t"] == "Space":
                if x["t"] == "LineBreak":
                    out[-1] = (f, x)
                continue
        out.append((f, x))
    while out and out[-1][1]["t"] in ("Space", "LineBreak"):
        out.pop()
    # A blank between runs of different formats may go with either: it takes
    # the formats the two share.
    for i, (f, leaf) in enumerate(out):
        if leaf["t"] == "Space" and 0 < i < len(out) - 1:
            out[i] = (tuple(x for x in f if x in out[i - 1][0] and x in out[i + 1][0]), leaf)
    grouped = []
    for f, leaf in out:
        if grouped and grouped[-1][0] == f:
            last = grouped[-1][1]
            if leaf["t"] == "Str" and last[-1]["t"] == "Str":
                last[-1] = {"t": "Str", "c": last[-1]["c"] + leaf["c"]}
            else:
                last.append(leaf)
        else:
            grouped.append((f, [leaf]))
    return [[list(f), leaves] for f, leaves in grouped]


def compare_form(blocks):
    def each(node):
        node = _inline(node)
        return node if isinstance(node, list) else _block(node)
    blocks = docgen.walk(blocks, each)

    def fix(value):
        if isinstance(value, list):
            if value and all(isinstance(x, dict) and x.get("t") in docgen.ALL_INLINES for x in value):
                return runs([fix_inline(x) for x in value])
            return [fix(x) for x in value]
        if isinstance(value, dict):
            return {k: fix(v) for k, v in value.items()}
        return value

    def fix_inline(x):
        if x["t"] == "Note":
            return {"t": "Note", "c": fix(x["c"])}
        if isinstance(x.get("c"), list) and x["t"] in FORMATS:
            return {"t": x["t"], "c": [fix_inline(y) for y in x["c"]]}
        if x["t"] == "Link":
            return {"t": "Link", "c": [x["c"][0], [fix_inline(y) for y in x["c"][1]], x["c"][2]]}
        return x
    return _tight(fix(blocks))


def _tight(blocks, item=False):
    # A tight paragraph is a style the readers know only in list items.
    out = []
    for b in blocks:
        t, c = b.get("t"), b.get("c")
        if t == "Plain" and not item:
            b = {"t": "Para", "c": c}
        elif t == "BulletList":
            b = {"t": t, "c": [_tight(i, True) for i in c]}
        elif t == "OrderedList":
            b = {"t": t, "c": [c[0], [_tight(i, True) for i in c[1]]]}
        elif t == "BlockQuote":
            b = {"t": t, "c": _tight(c, item)}
        out.append(b)
    return out
