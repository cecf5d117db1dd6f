"""Standalone pages of the HTML and slide-show writers from Markdown, each
checked by an outside parser: html5lib for HTML5 pages and decks (no parse
errors), xmllint for XHTML pages (well-formed XML)."""
import io
import re
import shutil
import subprocess
import zipfile

import pytest

from _ffi_wrapper import convert

MARKDOWN = """# One

Text with `code` and $a<b$.

```{.python .numberLines}
if a < b: pass
```

## Two

More text.
"""

MATH = [(None, None), ("mathjax", None), ("katex", "https://k.example/")]


def page(to, math_method, math_url):
    return convert("markdown", to, MARKDOWN, standalone=True, toc=True, number_sections=True,
                   math_method=math_method, math_url=math_url, highlight_style="pygments",
                   metadata=[("title", "T & Co"), ("author", "Ann"), ("date", "2020")],
                   variables=[("toc-title", "Contents"), ("css", "s.css")])


def check_html5(text):
    html5lib = pytest.importorskip("html5lib")
    html5lib.HTMLParser(strict=True).parse(text)


def check_xml(text, tmp_path):
    if shutil.which("xmllint") is None:
        pytest.skip("xmllint is not installed")
    path = tmp_path / "page.html"
    path.write_text(text, encoding="utf-8")
    result = subprocess.run(["xmllint", "--noout", "--nonet", str(path)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr


@pytest.mark.parametrize("math_method,math_url", MATH)
@pytest.mark.parametrize("to", ["html5", "html4", "revealjs"])
def test_standalone_pages_parse(to, math_method, math_url, tmp_path):
    text = page(to, math_method, math_url)
    assert '<meta name="generator" content="velto" />' in text
    assert "<title>T &amp; Co</title>" in text
    assert '<h1 class="title">T &amp; Co</h1>' in text
    if to == "revealjs":
        assert 'theme/black.css" id="theme" />' in text
        assert "katex" not in text
    else:
        assert ">Ann</" in text
        assert ('src="https://k.example/katex.min.js"' in text) == (math_method == "katex")
    if to == "html4":
        check_xml(text, tmp_path)
    else:
        check_html5(text)


# Alert titles are <div class="title"> too; the default stylesheets' rules
# for the document title must not reach them.
ALERT = "# Alerts\n\n> [!NOTE]\n> Read this.\n"
TITLE_PROPERTIES = {"text-align", "font-size"}


def css_rules(css):
    """(selector, property names) for every selector of every rule."""
    css = re.sub(r"/\*.*?\*/", "", css, flags=re.S)
    for selectors, body in re.findall(r"([^{}]+)\{([^{}]*)\}", css):
        props = {d.split(":", 1)[0].strip() for d in body.split(";") if ":" in d}
        for selector in selectors.split(","):
            yield selector.strip(), props


def compound_matches(el, compound):
    m = re.fullmatch(r"([\w-]*|\*)((?:[.#][\w-]+)*)", compound)
    assert m, compound
    tag, rest = m.groups()
    if tag not in ("", "*") and tag != el.tag.rsplit("}", 1)[-1]:
        return False
    classes = (el.get("class") or "").split()
    for kind, name in re.findall(r"([.#])([\w-]+)", rest):
        if (kind == "." and name not in classes) or (kind == "#" and el.get("id") != name):
            return False
    return True


def selector_matches(el, selector, parents):
    """Compounds joined by descendant, child (">"), next-sibling ("+") and
    later-sibling ("~") combinators, matched right to left.  Pseudo-classes
    and attribute tests are dropped, so a selector matches at least what it
    matches in a browser."""
    selector = re.sub(r"::?[\w-]+(\([^)]*\))?|\[[^\]]*\]", "", selector)
    parts = re.sub(r"\s*([>+~])\s*", r" \1 ", selector).split()

    def earlier_siblings(el):
        parent = parents.get(el)
        if parent is None:
            return []
        siblings = [c for c in parent if isinstance(c.tag, str)]
        return siblings[:siblings.index(el)][::-1]

    def at(el, i):
        if not compound_matches(el, parts[i]):
            return False
        if i == 0:
            return True
        combinator = parts[i - 1] if parts[i - 1] in (">", "+", "~") else " "
        j = i - 1 if combinator == " " else i - 2
        if combinator == ">":
            return el in parents and at(parents[el], j)
        if combinator in ("+", "~"):
            siblings = earlier_siblings(el)
            return any(at(s, j) for s in (siblings[:1] if combinator == "+" else siblings))
        parent = parents.get(el)
        while parent is not None:
            if at(parent, j):
                return True
            parent = parents.get(parent)
        return False

    return at(el, len(parts) - 1)


def properties_set_on(tree, css, wanted):
    """The properties the stylesheet sets on each element `wanted` accepts."""
    parents = {child: parent for parent in tree.iter() for child in parent}
    found = []
    for el in tree.iter():
        if isinstance(el.tag, str) and wanted(el, parents):
            props = set()
            for selector, declared in css_rules(css):
                if selector_matches(el, selector, parents):
                    props |= declared
            found.append(props)
    assert found
    return found


def is_(tag, cls):
    return lambda el, parents: (el.tag.rsplit("}", 1)[-1] == tag
                                and (el.get("class") or "").split() == [cls])


def in_alert_title(el, parents):
    """An alert's title div or the paragraph inside it."""
    return is_("div", "title")(el, parents) or (
        el.tag.endswith("}p") and el in parents and is_("div", "title")(parents[el], parents))


def pages_and_css(to):
    """The page holding the alert, the page holding the document title and
    the default stylesheet."""
    html5lib = pytest.importorskip("html5lib")
    out = convert("gfm", to, ALERT, standalone=True, metadata=[("title", "T")])
    if to.startswith("epub"):
        book = zipfile.ZipFile(io.BytesIO(out))
        css = book.read("EPUB/styles/stylesheet1.css").decode()
        pages = [book.read("EPUB/text/ch001.xhtml").decode(),
                 book.read("EPUB/text/title_page.xhtml").decode()]
    else:
        css = "\n".join(re.findall(r"<style[^>]*>(.*?)</style>", out, flags=re.S))
        pages = [out, out]
    return [html5lib.parse(p) for p in pages], css


@pytest.mark.parametrize("to", ["html5", "html4", "epub3", "epub2"])
def test_title_rules_leave_alert_titles_alone(to):
    (chapter, title_page), css = pages_and_css(to)
    for props in properties_set_on(chapter, css, in_alert_title):
        assert not props & TITLE_PROPERTIES, props
    # The document title itself is still centred.
    for props in properties_set_on(title_page, css, is_("h1", "title")):
        assert "text-align" in props


# The script a page loads for its math: the library's public address when
# the caller names none, the caller's own where given.
@pytest.mark.parametrize("math_method,math_url,sources", [
    ("mathjax", None, ["https://cdn.jsdelivr.net/npm/mathjax@3/es5/tex-chtml-full.js"]),
    ("katex", None, ["https://cdn.jsdelivr.net/npm/katex@0.16.11/dist/katex.min.js"]),
    ("mathjax", "https://m.example/tex.js", ["https://m.example/tex.js"]),
    ("katex", "https://k.example/", ["https://k.example/katex.min.js"]),
])
def test_math_library_address(math_method, math_url, sources):
    text = convert("gfm", "html5", "$x^2$\n", standalone=True, math_method=math_method, math_url=math_url)
    assert re.findall(r'<script defer="" src="([^"]*)"', text) == sources
