"""Org macros (#+MACRO) and plain links of Org's link types, read as Emacs'
export reads them."""
import json
import shutil
import subprocess

import pytest

from _ffi_wrapper import convert

MACROS = [
    ("#+MACRO: kbd <$1>\nPress {{{kbd(TAB)}}}.\n", "Press <TAB>."),
    # Arguments: the whole trimmed, split at commas ("\," is a comma), the
    # space after a comma kept; a missing one is empty; $0 is the first.
    ("#+MACRO: m [$1|$2]\n{{{m(a, b)}}} {{{m( x\\, y ,z )}}} {{{m}}}\n", "[a| b] [x, y |z] [|]"),
    ("#+macro: m $0-$1\n{{{m(p,q)}}}\n", "p-p"),
    # A template may call another macro; a definition anywhere counts.
    ("#+MACRO: kbd <$1>\n#+MACRO: key {{{kbd($1)}}}!\n{{{key(Q)}}}\n", "<Q>!"),
    ("Before {{{late}}}.\n#+MACRO: late done\n", "Before done."),
    # White space inside the arguments is one space.
    ("#+MACRO: m <$1>\n{{{m(a   b)}}}\n", "<a b>"),
    # A macro in a heading and in a list.
    ("#+MACRO: v 9.7\n* Version {{{v}}}\n- item {{{v}}}\n", "Version 9.7 - item 9.7"),
]

KEPT = [
    # Unknown macros, templates Emacs would evaluate, unclosed calls and
    # source blocks stay as written.
    ("#+MACRO: kbd <$1>\n{{{nope(x)}}} {{{kbd(open\n", "{{{nope(x)}}} {{{kbd(open"),
    ("#+MACRO: e (eval (+ 1 2))\n{{{e}}}\n", "{{{e}}}"),
    ("#+MACRO: v 1\n#+begin_src text\n{{{v}}}\n#+end_src\n", "{{{v}}}"),
    ("No macros here {{{v}}}\n", "No macros here {{{v}}}"),
]


def plain(text):
    return " ".join(convert("org", "plain", text).split())


@pytest.mark.parametrize("source, expected", MACROS + KEPT)
def test_macros(source, expected):
    assert plain(source) == expected


def words(text):
    # Headings come out underlined and numbered, items with a dash.
    return [w for w in text.split() if w.strip("=-1.═•")]


@pytest.mark.skipif(shutil.which("emacs") is None, reason="emacs-nox is not installed")
def test_emacs_expands_macros_alike(tmp_path):
    paths = []
    for i, (source, _) in enumerate(MACROS):
        path = tmp_path / f"m{i}.org"
        path.write_text("#+options: toc:nil author:nil title:nil\n" + source, encoding="utf-8")
        paths.append(str(path))
    elisp = ("(progn (require 'ox-ascii) (setq org-ascii-charset 'utf-8)"
             " (dolist (f command-line-args-left) (with-current-buffer (find-file-noselect f)"
             " (org-ascii-export-to-ascii))) (setq command-line-args-left nil))")
    run = subprocess.run(["emacs", "--batch", "-Q", "--eval", elisp, *paths],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr[-2000:]
    for i, (_, expected) in enumerate(MACROS):
        exported = (tmp_path / f"m{i}.txt").read_text(encoding="utf-8")
        assert words(exported) == words(expected)


def test_expansions_have_a_bound():
    # Each call makes 32 times its input.
    source = "#+MACRO: a " + "$1" * 32 + "\n" + ("{{{a(" + "x" * 1000 + ")}}}\n") * 2000
    with pytest.raises(RuntimeError, match="macro"):
        convert("org", "plain", source)


PLAIN_LINKS = [
    ("mail mailto:bzg@gnu.org, see", ["mailto:bzg@gnu.org"]),
    ("file:///home/ and file:notes.org.", ["file:///home/", "file:notes.org"]),
    ("by id:6f0d-11 or info:org#Tables", ["id:6f0d-11", "info:org#Tables"]),
    ("https://x.org/a). doi:10.1000/182", ["https://x.org/a", "doi:10.1000/182"]),
    # A type needs a path, and a word before it is no link.
    ("mailto: x, amailto:a@b.c, id:)", []),
]


@pytest.mark.parametrize("text, targets", PLAIN_LINKS)
def test_plain_links(text, targets):
    found = []

    def walk(node):
        if isinstance(node, list):
            for n in node:
                walk(n)
        elif isinstance(node, dict):
            if node.get("t") == "Link":
                found.append(node["c"][2][0])
            walk(node.get("c"))

    walk(json.loads(convert("org", "json", text))["blocks"])
    assert found == targets
