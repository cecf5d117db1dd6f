"""reStructuredText read and written again: the project's rst documents and
the .rst files this machine ships (build tool help, Python package docs)
are converted rst -> rst -> rst.  The second and third outputs must be
equal, and the first output must keep every word the source reads as."""

import collections
import json
import os
import pathlib

import pytest

from _ffi_wrapper import convert

HERE = pathlib.Path(__file__).parent
SHIPPED_ROOTS = ("/usr/share/doc", "/usr/share/cmake", "/usr/lib/python3/dist-packages",
                 "/usr/share/texlive", "/usr/share/help")


def shipped_files():
    found = set()
    for root in SHIPPED_ROOTS:
        for base in sorted(pathlib.Path(root).parent.glob(pathlib.Path(root).name + "*")):
            if base.is_dir():
                found.update(p for p in base.rglob("*.rst") if p.is_file())
    return sorted(found)


def sample(paths, count):
    """`count` of the paths, evenly spaced in their sorted order."""
    if len(paths) <= count:
        return paths
    step = len(paths) / count
    return [paths[int(k * step)] for k in range(count)]


INLINES = ("Str", "Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript",
           "SmallCaps", "Quoted", "Cite", "Code", "Space", "SoftBreak", "LineBreak", "Math",
           "RawInline", "Link", "Image", "Note", "Span")
INLINE_TEXT = ("Str", "Code", "Math")
BREAKS = ("Space", "SoftBreak", "LineBreak")


def words(rst_text):
    """The words of the document the reader makes, with their counts: the
    text of each run of inlines, markup and all, split at blanks."""
    counter = collections.Counter()

    def inline_text(value):
        if isinstance(value, list):
            return "".join(inline_text(v) for v in value)
        if not isinstance(value, dict):
            return ""
        t, c = value.get("t"), value.get("c")
        if t == "Math":
            return " %s " % c[1]
        if t in INLINE_TEXT:
            return c if isinstance(c, str) else c[-1]
        if t in BREAKS:
            return " "
        if t == "Note":
            visit(c)
            return " "
        return inline_text(c)

    def visit(value):
        if isinstance(value, list):
            if value and all(isinstance(v, dict) and v.get("t") in INLINES for v in value):
                counter.update(inline_text(value).replace("\u00a0", " ").split())
                return
            for v in value:
                visit(v)
        elif isinstance(value, dict):
            if value.get("t") == "CodeBlock":
                counter.update(value["c"][1].split())
            else:
                for v in value.values():
                    visit(v)

    visit(json.loads(convert("rst", "json", rst_text))["blocks"])
    return counter


def verdict(text):
    """What is wrong with the text's round trips, or None."""
    first = convert("rst", "rst", text)
    second = convert("rst", "rst", first)
    third = convert("rst", "rst", second)
    problems = []
    lost = words(text) - words(first)
    if lost:
        problems.append("loses %s" % sorted(lost)[:8])
    if second != third:
        a, b = second.split("\n"), third.split("\n")
        line = next((k for k, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        problems.append("changes at line %d: %r" % (line + 1, a[line:line + 2]))
    return "; ".join(problems) or None


FIXTURES = sorted((HERE / "rst").glob("*.rst"))


@pytest.mark.parametrize("path", FIXTURES, ids=[p.stem for p in FIXTURES])
def test_project_rst_documents_are_stable(path):
    assert verdict(path.read_text(encoding="utf-8")) is None


def test_shipped_rst_files_are_stable():
    # A deterministic sample by default; DOCGEN_EXAMPLES raises the count
    # (2000 walks all of a Debian machine's, about 12 seconds).
    paths = sample(shipped_files(), int(os.environ.get("DOCGEN_EXAMPLES", 150)))
    if not paths:
        pytest.skip("no .rst files on this machine")
    failures = []
    for path in paths:
        try:
            text = path.read_text(encoding="utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        problem = verdict(text)
        if problem:
            failures.append("%s: %s" % (path, problem))
    assert failures == [], "\n".join(failures)
