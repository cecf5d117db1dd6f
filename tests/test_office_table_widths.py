"""Column widths of the DOCX and RTF writers for tables whose columns give
no widths: sized from their content within the text width."""
import io
import re
import zipfile

import pytest

from _ffi_wrapper import convert

# The text width each writer lays tables in, in twips.
TEXT_WIDTH = {"docx": 7920, "rtf": 8640}


def widths(fmt, text, source="markdown"):
    out = convert(source, fmt, text)
    if fmt == "docx":
        document = zipfile.ZipFile(io.BytesIO(out)).read("word/document.xml").decode()
        return [int(w) for w in re.findall(r'<w:gridCol w:w="(\d+)"', document)]
    edges = [int(e) for e in re.findall(r"\\cellx(\d+)", out)]
    first = edges[: edges.index(TEXT_WIDTH["rtf"]) + 1]
    return [b - a for a, b in zip([0] + first, first)]


LINKS = ("| # | Name | Topic | Docs | Home |\n|---|---|---|---|---|\n"
         "| 1 | [Intl](https://a.example/n) | [Internationalisation](https://a.example/i18n) "
         "| [Docs](https://a.example/docs) | [Home](https://a.example/) |\n")
LONG = ("| a | b |\n|---|---|\n| short | " + "many words in a long line " * 8 + "|\n"
        "| Antidisestablishmentarianism | x |\n")
CJK = "| 中文字符的列 | ab |\n|---|---|\n| x | y |\n"

CASES = [
    # Lines that fit share the width in proportion to their length: the
    # long word's column is widest, "#" narrowest.
    (LINKS, lambda w: w[2] == max(w) and w[0] == min(w) and w[2] > 3 * w[0] and max(w[1], w[3], w[4])
     - min(w[1], w[3], w[4]) <= 2),
    # A long line takes the rest of the width once every column has room
    # for its longest word.
    (LONG, lambda w: w[1] > w[0] and w[0] >= sum(w) * 30 / 72 - 2),
    # Wide characters count double.
    (CJK, lambda w: w[0] > 2 * w[1]),
]


@pytest.mark.parametrize("fmt", ["docx", "rtf"])
@pytest.mark.parametrize("markdown,holds", CASES, ids=["links", "long", "cjk"])
def test_columns_without_widths_fit_their_content(fmt, markdown, holds):
    got = widths(fmt, markdown)
    assert abs(sum(got) - TEXT_WIDTH[fmt]) <= len(got), got
    assert holds(got), got


@pytest.mark.parametrize("fmt", ["docx", "rtf"])
def test_given_widths_stay(fmt):
    html = ('<table><colgroup><col style="width: 25%"><col style="width: 75%"></colgroup>'
            "<tr><td>" + "long words " * 20 + "</td><td>b</td></tr></table>")
    got = widths(fmt, html, "html")
    assert abs(got[1] / got[0] - 3) < 0.01, got
