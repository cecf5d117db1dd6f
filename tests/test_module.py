import importlib.util
import inspect
import re
import tomllib
from pathlib import Path

import pytest

import _ffi_wrapper

REPO = Path(__file__).resolve().parent.parent


def test_module_imports_with_multi_phase_init():
    assert _ffi_wrapper.__name__ == "_ffi_wrapper"
    assert "convert(" in _ffi_wrapper.__doc__
    assert [n for n in dir(_ffi_wrapper) if not n.startswith("__")] == ["convert"]
    # Multi-phase initialisation: the module can be created afresh.
    spec = importlib.util.find_spec("_ffi_wrapper")
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    assert fresh is not _ffi_wrapper
    assert callable(fresh.convert)


def test_convert_signature_from_text_signature():
    params = inspect.signature(_ffi_wrapper.convert).parameters
    assert list(params)[:3] == ["from_format", "to_format", "input_text"]
    assert len(params) == 26
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in params.values())
    assert [p.default for p in list(params.values())[:3]] == [inspect.Parameter.empty] * 3
    assert params["number_sections"].default is False
    assert params["docx_reference_doc"].default is None


def test_type_stub_matches():
    import ast

    tree = ast.parse((REPO / "_ffi_wrapper" / "_ffi_wrapper.pyi").read_text())
    (func,) = [n for n in tree.body if isinstance(n, ast.FunctionDef)]
    params = inspect.signature(_ffi_wrapper.convert).parameters
    assert [a.arg for a in func.args.args] == list(params)
    defaults = [ast.literal_eval(d) for d in func.args.defaults]
    assert defaults == [p.default for p in list(params.values())[3:]]


def test_version_is_the_package_version():
    project = tomllib.loads((REPO / "pyproject.toml").read_text())["project"]
    assert _ffi_wrapper.__version__ == project["version"]


# The names the docstring lists are the names that convert (and no others).
def _listed(label):
    doc = _ffi_wrapper.convert.__doc__
    (names,) = re.findall(label + r": ([a-z0-9_,\s]+)\.", doc)
    return [n.strip() for n in names.split(",")]


def test_docstring_names_formats_options_and_errors():
    doc = _ffi_wrapper.convert.__doc__
    # The text signature still comes first, so inspect reads it and help() shows both.
    assert _ffi_wrapper.convert.__text_signature__.startswith("(from_format, to_format, input_text,")
    assert doc.startswith("Converts a document from one format to another.")
    readers, writers = _listed("Input formats"), _listed("Output formats")
    assert (len(readers), len(writers)) == (28, 35)
    # The registry's own lists, as the unknown-name messages give them.
    for args, names in ((("nosuch", "html", ""), readers), (("html", "nosuch", ""), writers)):
        with pytest.raises(RuntimeError) as err:
            _ffi_wrapper.convert(*args)
        (listed,) = re.findall(r"formats are: (.*)\.$", str(err.value))
        assert listed.split(", ") == names
    for name in readers:
        with pytest.raises(RuntimeError) as err:
            _ffi_wrapper.convert(name, "nosuch", b"")
        # Any failure of its own (empty input) or the target's: never the source name.
        assert f"unsupported format: {name}" not in str(err.value)
    for name in writers:
        out = _ffi_wrapper.convert("markdown", name, "word")
        assert out
    for param in list(inspect.signature(_ffi_wrapper.convert).parameters)[3:]:
        assert f"{param}" in doc, param
    for word in ("TypeError", "ValueError", "RuntimeError", '"preserve"', '"katex"', "breezedark"):
        assert word in doc


MARKDOWN_EXTENSIONS = "The extensions markdown takes, each after + or - in the format name: abbreviations, alerts,"
INPUTS = "The input formats are: commonmark, commonmark_x, csv, docbook, docx,"
OUTPUTS = "The output formats are: asciidoc, beamer, commonmark, commonmark_x, docbook,"
BYTES = "takes the document's bytes, as open(path, \"rb\").read() gives them, not its file name or text"
NO_EOCD = "container error: corrupt zip archive: missing end-of-central-directory record"


# A newcomer's mistakes: the library's message first, then what is accepted.
@pytest.mark.parametrize(
    "args, lines",
    [
        (("markdown+foo", "html5", "x"),
         ["The extension 'foo' is not supported for markdown.",
          "Use --list-extensions=markdown to list supported extensions.", MARKDOWN_EXTENSIONS]),
        (("markdown", "gfm+grid_tables", "x"),
         ["The extension 'grid_tables' is not supported for gfm.",
          "Use --list-extensions=gfm to list supported extensions.",
          "The extensions gfm takes, each after + or - in the format name: alerts, ascii_identifiers,"]),
        (("md", "html5", "x"), ["unsupported format: md", "Did you mean markdown? " + INPUTS]),
        (("MD+smart", "html5", "x"), ["unsupported format: md", "Did you mean markdown? " + INPUTS]),
        (("markdown", "pdf", "x"),
         ["unsupported format: pdf", "PDF is not written here: write latex or typst and compile that. " + OUTPUTS]),
        (("markdown", "txt", "x"), ["unsupported format: txt", "Did you mean plain? " + OUTPUTS]),
        (("markdown", "markdown_githu", "x"),
         ["unsupported format: markdown_githu", "Did you mean markdown_github? " + OUTPUTS]),
        (("markdown", "docbook4", "x"),
         ["unsupported format: docbook4", "Did you mean docbook, docbook5? " + OUTPUTS]),
        (("plain", "html", "x"), ["unsupported format: plain", "plain is an output format only. " + INPUTS]),
        (("markdown", "csv", "x"), ["unsupported format: csv", "csv is an input format only. " + OUTPUTS]),
        (("xyzzy", "html", "x"), ["unsupported format: xyzzy", INPUTS]),
        (("", "html", "x"), ["unsupported format: ", INPUTS]),
        (("docx", "html5", "report.docx"), [NO_EOCD, "The docx reader " + BYTES + " (input_text is a str)."]),
        (("odt", "html5", "<office:document/>"), [NO_EOCD, "The odt reader " + BYTES + " (input_text is a str)."]),
        (("epub", "html5", b"/home/me/Book.EPUB"), [NO_EOCD, "The epub reader " + BYTES + "."]),
        # Bytes that are neither an archive nor a file name: a damaged file, the message alone.
        (("docx", "json", b"not a zip archive"), [NO_EOCD]),
        (("docx", "json", b"PK\x03\x04 cut short"), None),
    ],
)
def test_mistake_messages(args, lines):
    with pytest.raises(RuntimeError) as err:
        _ffi_wrapper.convert(*args)
    message = str(err.value)
    if lines is None:
        assert "reader takes" not in message
        return
    got = message.split("\n")
    assert len(got) == len(lines)
    assert got[:-1] == lines[:-1]
    assert got[-1].startswith(lines[-1])


def test_failures_of_valid_names_keep_their_message():
    # The pipeline's own message for a known name stays alone.
    with pytest.raises(RuntimeError) as err:
        _ffi_wrapper.convert("ipynb", "html", '{"nbformat": 3, "cells": []}')
    assert str(err.value) == "unsupported format: notebook format version 3 (only nbformat 4 and later are read)"
