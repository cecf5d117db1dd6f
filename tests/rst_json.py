"""Builders of the JSON form shared by the reStructuredText reader tests."""

import json

from _ffi_wrapper import convert

A0 = ["", [], []]
SP = {"t": "Space"}
SB = {"t": "SoftBreak"}


def read(text, fmt="rst"):
    return json.loads(convert(fmt, "json", text))


def blocks(text, fmt="rst"):
    return read(text, fmt)["blocks"]


def s(text):
    return {"t": "Str", "c": text}


def w(text):
    """Words separated by single spaces."""
    out = []
    for i, word in enumerate(text.split(" ")):
        if i:
            out.append(SP)
        if word:
            out.append(s(word))
    return out
