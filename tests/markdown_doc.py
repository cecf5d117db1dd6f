"""Builders for documents in the JSON interchange form, for the writer tests."""
import json

NO_ATTR = ["", [], []]


def doc(*blocks, meta=None):
    return json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": meta or {},
                       "blocks": list(blocks)})


def words(text):
    """Str and Space inlines for the blank-separated words of `text`."""
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append(SPACE)
        if w:
            out.append(s(w))
    return out


def s(text):
    return {"t": "Str", "c": text}


SPACE = {"t": "Space"}
SOFT = {"t": "SoftBreak"}
BR = {"t": "LineBreak"}


def attr(ident="", classes=(), pairs=()):
    return [ident, list(classes), [list(p) for p in pairs]]


def para(*inl):
    return {"t": "Para", "c": list(inl)}


def plain(*inl):
    return {"t": "Plain", "c": list(inl)}


def wrap(kind, *inl):
    return {"t": kind, "c": list(inl)}


def code(text, a=NO_ATTR):
    return {"t": "Code", "c": [a, text]}


def math(text, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, text]}


def raw(fmt, text):
    return {"t": "RawInline", "c": [fmt, text]}


def link(content, url, title="", a=NO_ATTR):
    return {"t": "Link", "c": [a, list(content), [url, title]]}


def image(content, url, title="", a=NO_ATTR):
    return {"t": "Image", "c": [a, list(content), [url, title]]}


def span(content, a=NO_ATTR):
    return {"t": "Span", "c": [a, list(content)]}


def note(*blocks):
    return {"t": "Note", "c": list(blocks)}


def quoted(content, single=False):
    return {"t": "Quoted", "c": [{"t": "SingleQuote" if single else "DoubleQuote"}, list(content)]}


def cite(citations, content):
    return {"t": "Cite", "c": [citations, list(content)]}


def citation(ident, mode="NormalCitation", prefix=(), suffix=()):
    return {"citationId": ident, "citationPrefix": list(prefix), "citationSuffix": list(suffix),
            "citationMode": {"t": mode}, "citationNoteNum": 0, "citationHash": 0}


def code_block(text, a=NO_ATTR):
    return {"t": "CodeBlock", "c": [a, text]}


def raw_block(fmt, text):
    return {"t": "RawBlock", "c": [fmt, text]}


def quote(*blocks):
    return {"t": "BlockQuote", "c": list(blocks)}


def bullets(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(*items, start=1, style="Decimal", delim="Period"):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], [list(i) for i in items]]}


def deflist(*items):
    return {"t": "DefinitionList", "c": [[list(term), [list(d) for d in defs]] for term, defs in items]}


def header(level, inl, a=NO_ATTR):
    return {"t": "Header", "c": [level, a, list(inl)]}


def line_block(*lines):
    return {"t": "LineBlock", "c": [list(l) for l in lines]}


def div(*blocks, a=NO_ATTR):
    return {"t": "Div", "c": [a, list(blocks)]}


def figure(caption_blocks, blocks, a=NO_ATTR):
    return {"t": "Figure", "c": [a, [None, list(caption_blocks)], list(blocks)]}


HR = {"t": "HorizontalRule"}
