"""Standalone pages of the HTML and slide-show writers from Markdown, each
checked by an outside parser: html5lib for HTML5 pages and decks (no parse
errors), xmllint for XHTML pages (well-formed XML)."""
import shutil
import subprocess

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
