"""The notebook reader on notebooks written as JSON text and built with
nbformat's own builders: versions, cells, Markdown cells and attachments,
outputs, and JSON errors."""
import hashlib
import json
import time

import pytest

from _ffi_wrapper import convert


def read(notebook, reader="ipynb"):
    text = notebook if isinstance(notebook, str) else json.dumps(notebook)
    return json.loads(convert(reader, "json", text))


def short(x):
    """The JSON model in brief: Str as its text, Space as "_"."""
    if isinstance(x, list):
        return [short(i) for i in x]
    if isinstance(x, dict) and "t" in x:
        if x["t"] == "Str":
            return x["c"]
        if x["t"] in ("Space", "SoftBreak"):
            return "_"
        return {x["t"]: short(x["c"])} if "c" in x else x["t"]
    if isinstance(x, dict):
        return {k: short(v) for k, v in x.items()}
    return x


def cells(*cells, **top):
    return {"nbformat": 4, "nbformat_minor": 5, "metadata": {}, "cells": list(cells), **top}


def blocks(notebook, reader="ipynb"):
    return short(read(notebook, reader)["blocks"])


@pytest.mark.parametrize("text,version,minor", [
    ("{}", "4", "0"), ("[]", "4", "0"),
    ('{"nbformat": "4"}', "4", "0"), ('{"nbformat": 4.0}', "4", "0"),
    ('{"nbformat": 5, "nbformat_minor": 1}', "5", "1"),
    ('{"nbformat": 4, "metadata": {"nbformat": "x", "nbformat_minor": 9}}', "4", "0"),
])
def test_versions_read(text, version, minor):
    doc = read(text)
    assert doc["blocks"] == []
    assert short(doc["meta"]) == {"jupyter": {"MetaMap": {"nbformat": {"MetaString": version},
                                                          "nbformat_minor": {"MetaString": minor}}}}


@pytest.mark.parametrize("version", [3, -1, 0])
def test_old_versions_refused(version):
    with pytest.raises(RuntimeError) as err:
        read({"nbformat": version})
    assert str(err.value) == (f"unsupported format: notebook format version {version} "
                              "(only nbformat 4 and later are read)")


def test_notebook_metadata():
    meta = read({"metadata": {"kernelspec": {"name": "python3", "language": "python"}, "n": 1.5,
                              "list": [None, True, 3, "s"]}})["meta"]["jupyter"]["c"]
    assert short(meta) == {
        "kernelspec": {"MetaMap": {"language": {"MetaString": "python"}, "name": {"MetaString": "python3"}}},
        # Numbers are one word of inlines, so that they are written back as numbers.
        "list": {"MetaList": [{"MetaString": ""}, {"MetaBool": True}, {"MetaInlines": ["3"]}, {"MetaString": "s"}]},
        "n": {"MetaInlines": ["1.5"]}, "nbformat": {"MetaString": "4"}, "nbformat_minor": {"MetaString": "0"}}


CELL_CASES = [
    # Skipped cells.
    ({"source": "x"}, []),
    ({"cell_type": 3, "source": "x"}, []),
    ({"cell_type": "heading", "source": "x"}, []),
    # Code: the kernel's language, the count before the metadata, attributes in key order.
    ({"cell_type": "code", "id": "c1", "execution_count": 7, "source": ["a\n", 1, "b"],
      "metadata": {"tags": ["a"], "n": 3, "s": "3", "flag": True, "name": "x"}},
     [{"Div": [["c1", ["cell", "code"], [["execution_count", "7"], ["flag", "true"], ["n", "3"], ["name", "x"],
                                         ["s", '"3"'], ["tags", '["a"]']]],
               [{"CodeBlock": [["", ["python"], []], "a\nb"]}]]}]),
    ({"cell_type": "code", "execution_count": None, "source": ""},
     [{"Div": [["", ["cell", "code"], []], [{"CodeBlock": [["", ["python"], []], ""]}]]}]),
    ({"cell_type": "raw", "id": 5, "metadata": {"raw_mimetype": "text/x-rst"}, "source": "r"},
     [{"Div": [["", ["cell", "raw"], [["raw_mimetype", "text/x-rst"]]], [{"RawBlock": ["rst", "r"]}]]}]),
]


@pytest.mark.parametrize("cell,expected", CELL_CASES)
def test_cells(cell, expected):
    assert blocks(cells(cell)) == expected


def test_kernel_language():
    code = {"cell_type": "code", "source": "x"}
    assert blocks(cells(code, metadata={"kernelspec": {"language": "julia"}}))[0]["Div"][1][0] == \
        {"CodeBlock": [["", ["julia"], []], "x"]}
    assert blocks(cells(code, metadata={"kernelspec": {"language": ""}}))[0]["Div"][1][0] == \
        {"CodeBlock": [["", [""], []], "x"]}
    assert blocks({"cells": [code]})[0]["Div"][1][0] == {"CodeBlock": [["", ["python"], []], "x"]}


@pytest.mark.parametrize("metadata,fmt", [
    ({"raw_mimetype": "text/html"}, "html"), ({"raw_mimetype": "text/latex"}, "latex"),
    ({"raw_mimetype": "text/x-rst"}, "rst"), ({"raw_mimetype": "text/restructuredtext"}, "rst"),
    ({"raw_mimetype": "text/markdown"}, "markdown"), ({"raw_mimetype": "text/asciidoc"}, "asciidoc"),
    ({"raw_mimetype": "application/pdf"}, "latex"), ({"format": "text/html"}, "html"),
    ({"raw_mimetype": "x-custom"}, "x-custom"), ({"raw_mimetype": 5, "format": "text/html"}, "ipynb"),
    ({}, "ipynb"), (None, "ipynb"),
])
def test_raw_formats(metadata, fmt):
    cell = {"cell_type": "raw", "source": "r"}
    if metadata is not None:
        cell["metadata"] = metadata
    assert blocks(cells(cell))[0]["Div"][1] == [{"RawBlock": [fmt, "r"]}]


def markdown_cell(source, **extra):
    return {"cell_type": "markdown", "source": source, **extra}


def test_markdown_cells_extensions():
    table = "| a | b |\n|---|---|\n| 1 | 2 |\n"
    assert list(blocks(cells(markdown_cell(table)))[0]["Div"][1][0]) == ["Table"]
    assert list(blocks(cells(markdown_cell(table)), "ipynb-pipe_tables")[0]["Div"][1][0]) == ["Para"]
    # Identifiers from headings, the task list and the dollar math of the name's default set.
    md = blocks(cells(markdown_cell("# A Title\n\n$x$ ~~s~~\n")))[0]["Div"][1]
    assert md[0] == {"Header": [1, ["a-title", [], []], ["A", "_", "Title"]]}
    assert md[1] == {"Para": [{"Math": ["InlineMath", "x"]}, "_", {"Strikeout": ["s"]}]}


def test_markdown_cell_bad_yaml_fails_the_read():
    nb = cells(markdown_cell("---\na: [\n---\n\ntext\n"))
    read(nb)  # without the extension the block is text
    with pytest.raises(RuntimeError) as err:
        read(nb, "ipynb+yaml_metadata_block")
    with pytest.raises(RuntimeError) as direct:
        convert("markdown", "json", "---\na: [\n---\n\ntext\n")
    assert str(err.value) == str(direct.value)


@pytest.mark.parametrize("extra,url", [
    ({"id": "x"}, "x-a.png"), ({}, "a.png"), ({"id": 5}, "-a.png"),
])
def test_attachment_urls(extra, url):
    cell = markdown_cell("![p](attachment:a.png) ![q](attachment:) ![r](b.png)",
                         attachments={"a.png": {"image/png": "aGk="}}, **extra)
    para = blocks(cells(cell))[0]["Div"][1][0]["Para"]
    urls = [i["Image"][2][0] for i in para if isinstance(i, dict)]
    prefix = url[:-len("a.png")]
    assert urls == [url, prefix, "b.png"]


PNG_B64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="


def code_with(*outputs):
    return cells({"cell_type": "code", "source": "x", "outputs": list(outputs)})


def outputs_of(*outputs):
    return blocks(code_with(*outputs))[0]["Div"][1][1:]


def sha_name(data, ext):
    return hashlib.sha1(data).hexdigest() + "." + ext


OUTPUT_CASES = [
    ({"output_type": "stream", "text": "out"}, {"Div": [["", ["output", "stream", "stdout"], []],
                                                        [{"CodeBlock": [["", [], []], "out"]}]]}),
    ({"output_type": "stream", "name": "stderr", "text": ["a\x1b[1m", "b\n"]},
     {"Div": [["", ["output", "stream", "stderr"], []], [{"CodeBlock": [["", [], []], "ab\n"]}]]}),
    ({"output_type": "error", "ename": "E", "evalue": "v", "traceback": ["\x1b[0;31ma\x1b[0m", "b"]},
     {"Div": [["", ["output", "error"], [["ename", "E"], ["evalue", "v"]]], [{"CodeBlock": [["", [], []], "a\nb\n"]}]]}),
    ({"output_type": "error", "traceback": []},
     {"Div": [["", ["output", "error"], [["ename", ""], ["evalue", ""]]], [{"CodeBlock": [["", [], []], "\n"]}]]}),
    ({"output_type": "error", "traceback": "t"},
     {"Div": [["", ["output", "error"], [["ename", ""], ["evalue", ""]]], [{"CodeBlock": [["", [], []], "t"]}]]}),
    ({"output_type": "execute_result", "execution_count": 3, "data": {"text/plain": "3", "text/html": "<b>3</b>"}},
     {"Div": [["", ["output", "execute_result"], [["execution_count", "3"]]], [{"CodeBlock": [["", [], []], "3"]}]]}),
    ({"output_type": "display_data", "execution_count": 3, "data": {"text/html": "<b>h</b>"}},
     {"Div": [["", ["output", "display_data"], []], [{"RawBlock": ["html", "<b>h</b>"]}]]}),
    ({"output_type": "display_data", "data": {"text/latex": "$x$", "text/markdown": "*m*"}},
     {"Div": [["", ["output", "display_data"], []], [{"RawBlock": ["latex", "$x$"]}]]}),
    ({"output_type": "display_data", "data": {"text/markdown": ["*m*"]}},
     {"Div": [["", ["output", "display_data"], []], [{"RawBlock": ["markdown", "*m*"]}]]}),
    ({"output_type": "display_data", "data": {"application/vnd.custom+json": {"b": [1, 2.5], "a": "s"},
                                              "text/plain": "p"}},
     {"Div": [["", ["output", "display_data"], []],
              [{"CodeBlock": [["", ["json"], []], '{"a":"s","b":[1,2.5]}']}]]}),
    ({"output_type": "display_data", "data": {"application/json": "s"}},
     {"Div": [["", ["output", "display_data"], []], [{"CodeBlock": [["", ["json"], []], '"s"']}]]}),
    ({"output_type": "display_data", "data": {"text/csv": "a,b"}}, {"Div": [["", ["output", "display_data"], []], []]}),
    ({"output_type": "execute_result"}, {"Div": [["", ["output", "execute_result"], []], []]}),
    ({"output_type": "display_data", "data": {"image/png": PNG_B64, "text/plain": "<Figure>"},
      "metadata": {"image/png": {"width": 300}, "text/plain": {"x": 1}}},
     {"Div": [["", ["output", "display_data"], []],
              [{"Para": [{"Image": [["", [], [["width", "300"]]], [],
                                    [sha_name(__import__("base64").b64decode(PNG_B64), "png"), ""]]}]}]]}),
    ({"output_type": "display_data", "data": {"image/svg+xml": ["<svg/>"], "application/json": {}}},
     {"Div": [["", ["output", "display_data"], []],
              [{"Para": [{"Image": [["", [], []], [], [sha_name(b"<svg/>", "svg"), ""]]}]}]]}),
]


@pytest.mark.parametrize("output,expected", OUTPUT_CASES)
def test_outputs(output, expected):
    assert outputs_of(output) == [expected]


def test_skipped_outputs():
    assert outputs_of({"output_type": "update_display_data", "data": {"text/plain": "x"}}, 5, {"text": "x"}) == []


@pytest.mark.parametrize("text,place", [
    ('{"cells": [}', "at line 1 column 12"),
    ('{\n  "a": 1,\n  "b": tru\n}', "at line 3 column 11"),  # the line feed that ends "tru"
    ("{} {}", "at line 1 column 4"),
    ("", "at line 1 column 1"),
])
def test_json_errors(text, place):
    with pytest.raises(RuntimeError) as err:
        read(text)
    assert str(err.value).startswith("JSON error: ")
    assert str(err.value).endswith(place)


def test_nesting_refused():
    read("[" * 128 + "]" * 128)
    for depth in (129, 1_000_000):
        start = time.monotonic()
        with pytest.raises(RuntimeError) as err:
            read('{"metadata": {"x": ' + "[" * depth + "]" * depth + "}}")
        assert time.monotonic() - start < 2
        assert str(err.value) == "JSON error: nesting deeper than 128 arrays or objects at line 1 column 146"


def test_nbformat_built_notebook():
    nbformat = pytest.importorskip("nbformat")
    v4 = nbformat.v4
    nb = v4.new_notebook(metadata={"kernelspec": {"name": "python3", "language": "python", "display_name": "P"}})
    nb.cells = [
        v4.new_markdown_cell("# Title\n\n![plot](attachment:plot.png)", id="intro",
                             attachments={"plot.png": {"image/png": PNG_B64}}),
        v4.new_code_cell("print(1)\n1/0", id="run", execution_count=2, outputs=[
            v4.new_output("stream", name="stdout", text="1\n"),
            v4.new_output("error", ename="ZeroDivisionError", evalue="division by zero",
                          traceback=["\x1b[0;31mZeroDivisionError\x1b[0m", "division by zero"]),
            v4.new_output("display_data", data={"image/png": PNG_B64, "image/svg+xml": "<svg/>",
                                                "text/plain": "<Figure>"}),
            v4.new_output("execute_result", execution_count=2, data={"text/plain": "2"}),
        ]),
        v4.new_raw_cell("\\emph{raw}", id="tex", metadata={"raw_mimetype": "text/latex"}),
    ]
    nbformat.validate(nb)
    doc = read(nbformat.writes(nb))
    out = short(doc["blocks"])
    assert [c["Div"][0][:2] for c in out] == [["intro", ["cell", "markdown"]], ["run", ["cell", "code"]],
                                              ["tex", ["cell", "raw"]]]
    assert out[0]["Div"][1][1] == {"Para": [{"Image": [["", [], []], ["plot"], ["intro-plot.png", ""]]}]}
    code = out[1]["Div"]
    assert code[0][2] == [["execution_count", "2"]]
    assert code[1][0] == {"CodeBlock": [["", ["python"], []], "print(1)\n1/0"]}
    assert [o["Div"][0][1] for o in code[1][1:]] == [["output", "stream", "stdout"], ["output", "error"],
                                                     ["output", "display_data"], ["output", "execute_result"]]
    assert code[1][2]["Div"][1] == [{"CodeBlock": [["", [], []], "ZeroDivisionError\ndivision by zero\n"]}]
    assert code[1][3]["Div"][1][0]["Para"][0]["Image"][2][0].endswith(".png")
    assert out[2]["Div"][1] == [{"RawBlock": ["latex", "\\emph{raw}"]}]
    assert short(doc["meta"]["jupyter"]["c"]["nbformat_minor"]) == {"MetaString": str(nb.nbformat_minor)}
