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
        if t in ("HorizontalRule", "RawBlock") or t in TEXT and not c:
            # A rule is drawn, not read back; raw HTML or TeX is not written,
            # nor a paragraph left without text.
            continue
        if t == "Figure" and fmt == "odt":
            # A picture whose file cannot be found is written as its
            # description, emphasised; a figure's caption follows it.
            alt = [i for p in c[2] for x in p["c"] for i in x["c"][1]]
            caption = [i for p in c[1][1] for i in p["c"]]
            # A picture without a description leaves nothing.
            b = [{"t": "Para", "c": [{"t": "Emph", "c": alt}]}] if alt else []
            b.append({"t": "Para", "c": caption})
            for x in _prepare_blocks(b, fmt, depth, quoted, item):
                add(x)
            continue
        if t == "DefinitionList":
            # The readers know no definition lists: a term is a paragraph,
            # its definitions follow it (in ODT indented, as a quotation).
            b = []
            for term, definitions in c:
                b.append({"t": "Para", "c": term})
                for d in definitions:
                    b += [{"t": "BlockQuote", "c": d}] if fmt == "odt" else d
            for x in _prepare_blocks(b, fmt, depth, quoted, item):
                add(x)
            continue
        if item and (t in ("Figure", "Header") or t == "Table" and fmt == "docx"):
            # Numbering belongs to paragraphs: in DOCX a table in a list
            # item ends the list, and is not part of the item; a numbered
            # heading is a heading of the outline, not a list item's.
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
        elif t == "Table" and fmt == "odt":
            # ODT writes every cell paragraph as it writes the body's.
            attr, caption, specs, head, bodies, foot = c

            def row(r):
                return [r[0], [cell[:4] + [_prepare_blocks(cell[4], fmt)] for cell in r[1]]]
            b = {"t": "Table", "c": [
                attr, caption, specs, [head[0], [row(r) for r in head[1]]],
                [[x[0], x[1], [row(r) for r in x[2]], [row(r) for r in x[3]]] for x in bodies],
                [foot[0], [row(r) for r in foot[1]]]]}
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
        if b["t"] in TEXT and any(
                x["t"] == "Math" and x["c"][0]["t"] == "DisplayMath" for x in b["c"]):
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
        if node["t"] == "RawInline":
            return []
        if node["t"] in FORMATS and not node["c"] or node["t"] in ("Span", "Link") and not node["c"][1]:
            return []
        # A link of blanks alone is read back as its blanks, in DOCX.
        if node["t"] == "Link" and fmt == "docx" and all(x["t"] in ("Space", "SoftBreak") for x in node["c"][1]):
            return node["c"][1]
        # A dollar sign in a formula is no TeX the office math converter
        # takes: such a formula is written as its text.
        if node["t"] == "Math":
            return {"t": "Math", "c": [node["c"][0], node["c"][1].replace("$", "")]}
        return node
    return _prepare_blocks(docgen.walk(blocks, note), fmt)


def _inline(node, fmt):
    t, c = node["t"], node.get("c")
    # Spans and citations carry no formatting of their own: their text stays.
    if t in ("Span", "Cite"):
        return c[1]
    # Quotation marks are characters in the text.
    if t == "Quoted":
        left, right = QUOTES[c[0]["t"]]
        return [{"t": "Str", "c": left}, *c[1], {"t": "Str", "c": right}]
    # A picture whose file cannot be found is written as its description
    # (in ODT emphasised, and in no other formatting).
    if t == "Image":
        return {"t": "Emph", "c": c[1], "alone": True} if fmt == "odt" else c[1]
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


def _block(node, fmt):
    t, c = node.get("t"), node.get("c")
    # Headings are named by the reader; code has no language; figures and
    # tables no attributes.
    if t == "Header":
        return {"t": "Header", "c": [c[0], NO_ATTR, c[2]]}
    if t == "CodeBlock":
        # ODT code lines are paragraphs: final line feeds make none.
        text = c[1].rstrip("\n") if fmt == "odt" else c[1]
        return {"t": "CodeBlock", "c": [NO_ATTR, text]}
    # An empty paragraph (a note's that held only a rule) is no text.
    if t in TEXT and not c:
        return []
    if t == "Plain" and fmt == "odt":
        return {"t": "Para", "c": c}
    if t == "Figure":
        return {"t": "Figure", "c": [NO_ATTR, _caption(c[1]), c[2]]}
    if t == "Table":
        attr, caption, specs, head, bodies, foot = c
        aligns = [s[0] for s in specs]
        # The ODT reader reads no alignment (and the writer writes none for
        # the left, the paragraphs' own).
        default = {"t": "AlignDefault"}
        if fmt == "odt":
            aligns = [default] * len(specs)
            specs = [[default, s[1]] for s in specs]

        # Column widths are always written; a cell without its own
        # alignment has its column's.
        def row(r):
            cells, col = [], 0
            for cell in r[1]:
                a = default if fmt == "odt" else cell[1]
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


def _leaves(inlines, formats, fmt):
    out = []
    for x in inlines:
        t = x["t"]
        if t in FORMATS:
            inner = () if x.get("alone") else formats
            # A run is raised or lowered, not both: in DOCX the innermost
            # counts, in ODT raising.
            if t in ("Superscript", "Subscript"):
                if fmt == "odt" and "Superscript" in inner:
                    t = "Superscript"
                inner = tuple(f for f in inner if f not in ("Superscript", "Subscript"))
            out += _leaves(x["c"], inner if t in inner else tuple(sorted(inner + (t,))), fmt)
        elif t == "Link":
            # A link's runs carry the formatting around it.
            out.append(((), {"t": "Link", "c": [x["c"][2][0], runs(x["c"][1], fmt, formats)]}))
        elif t in ("Code", "Math", "Note"):
            out.append(((), x))
        else:
            out.append((formats, x))
    return out


def runs(inlines, fmt, formats=()):
    """Run formatting is a set of properties per run, not a tree: the
    inlines as [formats, leaves] pairs, neighbours of one format grouped.
    Code and note references are styles of their own, which take the place
    of the run's, and a formula is no run."""
    out = []
    # Blanks as readers give them: one between words, none at the ends or
    # beside a line break.
    for f, x in _leaves(inlines, formats, fmt):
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
    # A blank between two runs may be written with either, or with both:
    # it takes the formats the two share.
    for i, (f, leaf) in enumerate(out):
        if leaf["t"] == "Space" and 0 < i < len(out) - 1:
            out[i] = (tuple(x for x in out[i - 1][0] if x in out[i + 1][0]), leaf)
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


def compare_form(blocks, fmt):
    def each(node):
        node = _inline(node, fmt)
        return node if isinstance(node, list) else _block(node, fmt)
    blocks = docgen.walk(blocks, each)

    def fix(value):
        if isinstance(value, list):
            if value and all(isinstance(x, dict) and x.get("t") in docgen.ALL_INLINES for x in value):
                return runs([fix_inline(x) for x in value], fmt)
            return [fix(x) for x in value]
        if isinstance(value, dict):
            return {k: fix(v) for k, v in value.items()}
        return value

    def fix_inline(x):
        if x["t"] == "Note":
            return {"t": "Note", "c": _tight(fix(x["c"]), fmt)}
        if isinstance(x.get("c"), list) and x["t"] in FORMATS:
            return {**x, "c": [fix_inline(y) for y in x["c"]]}
        if x["t"] == "Link":
            return {"t": "Link", "c": [x["c"][0], [fix_inline(y) for y in x["c"][1]], x["c"][2]]}
        return x
    return _tight(_drop_blank(fix(blocks)), fmt)


def _drop_blank(value):
    # A paragraph of blanks alone is no text either, and a list item of
    # such paragraphs no item.
    def empty(x):
        if not isinstance(x, dict):
            return False
        if x.get("t") in TEXT:
            return x.get("c") == []
        if x.get("t") == "BulletList":
            return not x["c"]
        if x.get("t") == "OrderedList":
            return not x["c"][1]
        return False
    if isinstance(value, list):
        return [y for y in (_drop_blank(x) for x in value) if not empty(y)]
    if isinstance(value, dict):
        out = {k: _drop_blank(v) for k, v in value.items()}
        if out.get("t") == "BulletList":
            out["c"] = [i for i in out["c"] if i]
        elif out.get("t") == "OrderedList":
            out["c"][1] = [i for i in out["c"][1] if i]
        return out
    return value


def _tight(blocks, fmt, item=False):
    # A tight paragraph is a style DOCX knows only in list items; ODT has
    # none.
    out = []
    for b in blocks:
        t, c = b.get("t"), b.get("c")
        if t == "Plain" and (fmt == "odt" or not item):
            b = {"t": "Para", "c": c}
        elif t == "BulletList":
            b = {"t": t, "c": [_tight(i, fmt, True) for i in c]}
        elif t == "OrderedList":
            b = {"t": t, "c": [c[0], [_tight(i, fmt, True) for i in c[1]]]}
        elif t == "BlockQuote":
            b = {"t": t, "c": _tight(c, fmt, item)}
        out.append(b)
    return out
