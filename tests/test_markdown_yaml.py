"""The YAML metadata block of standalone markdown, gfm and commonmark_x."""
import json

import pytest
import yaml

from _ffi_wrapper import convert
from markdown_doc import SPACE, code_block, doc, para, s, words


def ms(t):
    return {"t": "MetaString", "c": t}


def mi(*inl):
    return {"t": "MetaInlines", "c": list(inl)}


def mb(*blocks):
    return {"t": "MetaBlocks", "c": list(blocks)}


def ml(*items):
    return {"t": "MetaList", "c": list(items)}


def mm(**entries):
    return {"t": "MetaMap", "c": entries}


def mbool(v):
    return {"t": "MetaBool", "c": v}


def block_of(meta, to="markdown", **kw):
    out = convert("json", to, doc(para(s("body")), meta=meta), standalone=True, **kw)
    assert out.startswith("---\n")
    return out[:out.index("\n---\n") + 4]


# (metadata, expected block)
CASES = [
    ({"title": mi(s("Hello"), SPACE, s("World"))}, "---\ntitle: Hello World\n---"),
    ({"a": ms("x: y"), "b": ms("YES"), "c": ms("123"), "d": ms("~"), "e": ms("")},
     '---\na: "x: y"\nb: "YES"\nc: 123\nd: \\~\ne: ""\n---'),
    ({"n": mm(flag=mbool(False))}, "---\nn:\n  flag: false\n---"),
    ({"tags": ml(ms("a"), ms("b"))}, "---\ntags:\n- a\n- b\n---"),
    ({"l": ml(ml(ms("x")), mm(k=ms("v")))}, "---\nl:\n-\n  - x\n-\n  k: v\n---"),
    ({"abstract": mb(para(s("one")), para(s("two")))}, "---\nabstract: |\n  one\n\n  two\n---"),
    # raw_tex doubles the text's backslash; quoting doubles both again.
    # The straight quote is escaped against smart quotes, then for YAML.
    ({"q": ms('a\\b"c #d')}, '---\nq: "a' + '\\' * 4 + 'b' + '\\' * 3 + '"c #d"\n---'),
    ({"br": mi(s("[x]"))}, "---\nbr: \\[x\\]\n---"),
    ({"e": mm(), "f": ml()}, "---\ne:\nf:\n---"),
    # Keys that would break the block are quoted like scalars.
    ({"a: b": ms("1"), "x #y": ms("2"), "line\nfeed": ms("3"), "-dash": ms("4"), "yes": ms("5")},
     '---\n"-dash": 4\n"a: b": 1\n"line\\nfeed": 3\n"x #y": 2\n"yes": 5\n---'),
    # A literal whose first line opens with a blank says its indentation.
    ({"c": mb(code_block("x")), "l": ml(mb(code_block("y")))},
     "---\nc: |2\n      x\nl:\n- |4\n        y\n---"),
]


@pytest.mark.parametrize("meta, expected", CASES)
def test_block(meta, expected):
    assert block_of(meta) == expected


@pytest.mark.parametrize("meta, expected", CASES)
def test_block_parses_and_reads_back(meta, expected):
    block = block_of(meta)
    parsed = yaml.safe_load(block[4:-3])
    assert set(map(str, parsed)) == set(meta)
    # Reading the document back through the project's reader gives the same
    # metadata, as far as its reading of YAML keeps kinds.
    back = json.loads(convert("markdown", "json", block + "\n\nbody\n"))["meta"]
    assert set(back) == set(meta)


def test_long_inlines_become_a_literal():
    out = block_of({"t": mi(*words("word " * 30))}, columns=20)
    assert out.startswith("---\nt: |\n  word")


def test_dialects_with_and_without_a_block():
    meta = {"title": ms("T")}
    for to in ("markdown", "gfm", "commonmark_x"):
        assert block_of(meta, to) == "---\ntitle: T\n---"
    for to in ("markdown_strict", "markdown_github", "markdown_phpextra", "markdown_mmd"):
        assert convert("json", to, doc(para(s("b")), meta=meta), standalone=True) == "b\n"
    assert convert("json", "markdown", doc(para(s("b"))), standalone=True) == "b\n"
