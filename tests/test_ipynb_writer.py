"""The notebook writer checked by nbformat's validator, and notebooks built
with nbformat read and written back."""
import base64
import json
import pathlib
import warnings

import pytest

from _ffi_wrapper import convert
from epub_corpus import EXAMPLES

nbformat = pytest.importorskip("nbformat")
v4 = nbformat.v4
ROOT = pathlib.Path(__file__).resolve().parent.parent
PNG_B64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="


def validated(text):
    """The notebook, after json.loads and nbformat.validate with repeated
    cell ids an error (nbformat repairs them in place and only warns)."""
    parsed = json.loads(text)
    node = nbformat.reads(text, as_version=4)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        nbformat.validate(node)
    ids = [c["id"] for c in parsed["cells"]]
    assert len(ids) == len(set(ids))
    return parsed


SAMPLES = [ROOT / "README.md", ROOT / "docs" / "ARCHITECTURE.md", ROOT / "velto-highlight/tests/samples/markdown.md",
           *sorted(ROOT.glob("bench/**/README.md"))]


@pytest.mark.parametrize("path", SAMPLES, ids=[str(p.relative_to(ROOT)) for p in SAMPLES])
def test_markdown_samples_validate(path):
    nb = validated(convert("markdown", "ipynb", path.read_text(encoding="utf-8")))
    assert len(nb["cells"]) == 1 and nb["cells"][0]["cell_type"] == "markdown"


def test_markdown_corpus_validates():
    for text in EXAMPLES:
        validated(convert("gfm+footnotes+definition_lists", "ipynb", text))


def test_cell_ids_repaired_and_numbers_mended():
    md = ("::: {.cell .code #sec.1 execution_count=1 a=1. b=-.5 c=007 d=1.50 e=3}\n```\nx\n```\n:::\n\n"
          "::: {.cell .markdown #é}\ntext\n:::\n\n::: {.cell .raw #twice}\n```{=html}\n<b>\n```\n:::\n\n"
          "::: {.cell .code #twice}\n```\ny\n```\n:::\n")
    nb = validated(convert("markdown", "ipynb", md))
    ids = [c["id"] for c in nb["cells"]]
    assert ids[2] == "twice" and ids[0] != "sec.1" and ids[1] != "é" and ids[3] != "twice"
    assert nb["cells"][0]["metadata"] == {"a": "1.", "b": "-.5", "c": "007", "d": 1.5, "e": 3}
    assert nb["cells"][2]["metadata"] == {"raw_mimetype": "text/html"}


def built_notebook():
    nb = v4.new_notebook(metadata={"kernelspec": {"name": "python3", "language": "python", "display_name": "P"},
                                   "language_info": {"name": "python", "version": "3.11"}, "count": 3})
    nb.cells = [
        v4.new_markdown_cell("# Title\n\nSome *text* and ![plot](attachment:plot.png).", id="intro",
                             attachments={"plot.png": {"image/png": PNG_B64}}),
        v4.new_code_cell("import sys\nprint(1)", id="run", execution_count=2, metadata={"tags": ["a", "b"],
                                                                                        "collapsed": True},
                         outputs=[
                             v4.new_output("stream", name="stdout", text="1\n2\n"),
                             v4.new_output("stream", name="stderr", text="\x1b[31mwarn\x1b[0m\n"),
                             v4.new_output("display_data", data={"image/png": PNG_B64, "text/plain": "<Figure>"},
                                           metadata={"image/png": {"width": 300}}),
                             v4.new_output("display_data", data={"image/svg+xml": "<svg xmlns='x'/>\n"}),
                             v4.new_output("execute_result", execution_count=2, data={"text/plain": "2"}),
                             v4.new_output("error", ename="ValueError", evalue="bad",
                                           traceback=["\x1b[0;31mValueError\x1b[0m", "bad"]),
                         ]),
        v4.new_code_cell("", id="empty", execution_count=None),
        v4.new_raw_cell("\\emph{raw}\n", id="tex", metadata={"raw_mimetype": "text/latex"}),
    ]
    nbformat.validate(nb)
    return nb


def test_round_trip():
    original = json.loads(nbformat.writes(built_notebook()))
    back = validated(convert("ipynb", "ipynb", json.dumps(original)))
    assert [c["cell_type"] for c in back["cells"]] == [c["cell_type"] for c in original["cells"]]
    assert [c["id"] for c in back["cells"]] == [c["id"] for c in original["cells"]]
    assert [c.get("execution_count") for c in back["cells"]] == [c.get("execution_count") for c in original["cells"]]
    for old, new in zip(original["cells"][1:], back["cells"][1:]):
        assert "".join(new["source"]) == "".join(old["source"])
        assert new["metadata"] == old["metadata"]
    # The Markdown cell is written by the Markdown writer, its attachment
    # under its own name again (the reader files it under the cell id).
    md = back["cells"][0]
    assert "".join(md["source"]) == "# Title\n\nSome *text* and ![plot](attachment:plot.png)."
    assert base64.b64decode(md["attachments"]["plot.png"]["image/png"]) == base64.b64decode(PNG_B64)
    outputs, before = back["cells"][1]["outputs"], original["cells"][1]["outputs"]
    assert [o["output_type"] for o in outputs] == [o["output_type"] for o in before]
    assert outputs[0]["name"] == "stdout" and "".join(outputs[0]["text"]) == "1\n2\n"
    # Escape sequences are removed on reading.
    assert outputs[1]["name"] == "stderr" and "".join(outputs[1]["text"]) == "warn\n"
    # An image output keeps only the image of its bundle (the reader picks
    # one block) and its bytes; its size comes back keyed by its MIME type.
    assert list(outputs[2]["data"]) == ["image/png"]
    assert base64.b64decode(outputs[2]["data"]["image/png"]) == base64.b64decode(PNG_B64)
    assert before[2]["metadata"] == {"image/png": {"width": 300}}
    assert outputs[2]["metadata"] == {"image/png": {"width": 300}}
    assert "".join(outputs[3]["data"]["image/svg+xml"]) == "<svg xmlns='x'/>\n"
    assert outputs[4]["execution_count"] == 2 and "".join(outputs[4]["data"]["text/plain"]) == "2"
    # Tracebacks come back as lines, their escapes removed.
    assert outputs[5]["ename"] == "ValueError" and outputs[5]["evalue"] == "bad"
    assert outputs[5]["traceback"] == ["ValueError\n", "bad\n"]
    assert back["cells"][3]["metadata"] == {"raw_mimetype": "text/latex"}
    # Notebook metadata keeps its JSON types.
    assert back["metadata"]["kernelspec"] == original["metadata"]["kernelspec"]
    assert back["metadata"]["count"] == 3


def test_markdown_cells_read_back_to_the_same_blocks():
    nb = json.loads(nbformat.writes(built_notebook()))
    first = json.loads(convert("ipynb", "json", json.dumps(nb)))
    again = json.loads(convert("ipynb", "json", convert("ipynb", "ipynb", json.dumps(nb))))
    # The attachment's name included: it is not prefixed once more.
    assert again["blocks"][0] == first["blocks"][0]
