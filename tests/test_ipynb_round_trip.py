"""Notebooks written from notebooks: what a pass through the model must not change."""

import json
from urllib.parse import unquote

import nbformat
import pytest
from hypothesis import given

import docgen
import test_markdown_round_trip as md
from _ffi_wrapper import convert

PNG = "iVBORw0KGgo="


def notebook(metadata=None, cells=()):
    return {"nbformat": 4, "nbformat_minor": 5, "metadata": metadata or {}, "cells": list(cells)}


def passes(nb, n=3):
    text = json.dumps(nb)
    for _ in range(n):
        text = convert("ipynb", "ipynb", text)
        nbformat.validate(nbformat.reads(text, as_version=4))
    return json.loads(text)


# Notebook metadata keeps its JSON types: numbers stay numbers and strings
# that look like numbers stay strings.
METADATA_CASES = [
    ({"n": 3}, {"n": 3}),
    ({"f": 1.5, "neg": -2}, {"f": 1.5, "neg": -2}),
    ({"s": "3", "t": "true"}, {"s": "3", "t": "true"}),
    ({"b": True, "l": [1, "a", False]}, {"b": True, "l": [1, "a", False]}),
    ({"kernelspec": {"name": "python3", "display_name": "P"}, "v": {"major": 3}},
     {"kernelspec": {"name": "python3", "display_name": "P"}, "v": {"major": 3}}),
]


@pytest.mark.parametrize("metadata,expected", METADATA_CASES)
def test_metadata_keeps_its_json_types(metadata, expected):
    assert passes(notebook(metadata))["metadata"] == expected


def code_cell(outputs):
    return {"cell_type": "code", "id": "c2", "execution_count": 1, "metadata": {}, "source": "x",
            "outputs": outputs}


def display(metadata):
    return {"output_type": "display_data", "data": {"image/png": PNG}, "metadata": metadata}


# Image outputs keep their sizes under their media type.
IMAGE_CASES = [
    ({"image/png": {"width": 300, "height": 200}}, {"image/png": {"width": 300, "height": 200}}),
    ({"image/png": {"width": 300}}, {"image/png": {"width": 300}}),
    ({}, {}),
]


@pytest.mark.parametrize("metadata,expected", IMAGE_CASES)
def test_image_outputs_keep_their_sizes(metadata, expected):
    nb = passes(notebook(cells=[code_cell([display(metadata)])]))
    assert nb["cells"][0]["outputs"][0]["metadata"] == expected


# Attachment names are the same after every pass.
ATTACHMENT_CASES = [
    ("c1", "img.png"),
    ("c1", "c1-img.png"),
    ("other", "fig-1.png"),
]


@pytest.mark.parametrize("cell_id,name", ATTACHMENT_CASES)
def test_attachment_names_are_stable(cell_id, name):
    cell = {"cell_type": "markdown", "id": cell_id, "metadata": {},
            "source": f"![p](attachment:{name})", "attachments": {name: {"image/png": PNG}}}
    nb = passes(notebook(cells=[cell]))
    out = nb["cells"][0]
    assert out["id"] == cell_id
    assert list(out["attachments"]) == [name]
    assert f"attachment:{name}" in "".join(out["source"])


# Generated documents written as a notebook (one Markdown cell) read back as
# the same document, validated by nbformat, after this normalisation: the
# cell's division is taken off; then what the cell's Markdown cannot hold, as
# for the CommonMark dialect with tables and strikeout (the Markdown round
# trip's rules), and also: ordered lists are numbered "1." from 1, the blanks
# at a code span's ends are trimmed by the reader, tabs in code are expanded
# (a cell's Markdown is read with greedy paragraphs, the Markdown mode, which
# expands them), URLs carry no blanks, a bare address is its text.
# Notes are left out: the cell's Markdown has no syntax for them.
GENERATED = md.profile("gfm").without("Note")
_markdown_rules = md.normaliser("gfm", tabs_kept=False)


def _notebook_rules(n):
    t = n["t"]
    if t == "Code":
        return {"t": t, "c": [n["c"][0], n["c"][1].strip(" ")]}
    if t == "Link" and n["c"][0] == ["", ["uri"], []] and len(n["c"][1]) == 1 \
            and n["c"][1][0]["t"] == "Str" and unquote(n["c"][2][0]) == n["c"][1][0]["c"]:
        # A bare address read back is a link to its escaped text, and it
        # ends before a "]": it compares as its text.
        return n["c"][1][0]
    if t in ("Link", "Image"):
        attr, content, (url, title) = n["c"]
        return {"t": t, "c": [attr, content, [url.replace(" ", "%20"), title]]}
    if t == "OrderedList":
        return {"t": t, "c": [[1, {"t": "Decimal"}, {"t": "Period"}], n["c"][1]]}
    return n


def normalise(blocks):
    return docgen.walk(_markdown_rules(blocks), _notebook_rules)


def cell_blocks(blocks):
    out = []
    for b in blocks:
        out.extend(b["c"][1] if b["t"] == "Div" and "cell" in b["c"][0][1] else [b])
    return out


@docgen.examples()
@given(docgen.documents(GENERATED))
def test_generated_documents_read_back(doc_text):
    text = convert("json", "ipynb", doc_text)
    nbformat.validate(nbformat.reads(text, as_version=4))
    back = cell_blocks(json.loads(convert("ipynb", "json", text))["blocks"])
    expected = docgen.canonical(normalise(json.loads(doc_text)["blocks"]))
    assert docgen.canonical(normalise(back)) == expected, text


# Faults the generated documents found, each written as a notebook and read
# back.
FOUND = [
    # The cell's reader takes "#." for a list marker without fancy lists.
    [{"t": "Para", "c": [{"t": "Str", "c": "#."}, {"t": "Space"}, {"t": "Str", "c": "a"}]}],
    [{"t": "Para", "c": [{"t": "Str", "c": "#."}]}],
    [{"t": "BulletList", "c": [[{"t": "Para", "c": [{"t": "Str", "c": "#."}]}]]}],
    # A bare address ends before a "]".
    [{"t": "Para", "c": [{"t": "Str", "c": "http://x.org[x]"}]}],
]


@pytest.mark.parametrize("blocks", FOUND)
def test_found_documents_read_back(blocks):
    test_generated_documents_read_back.hypothesis.inner_test(docgen.doc_json(blocks))
