import json
import os
from pathlib import Path

import pytest

from _ffi_wrapper import convert
from conftest import EMPTY_DOC, needs_pipeline

# A pure-Python function with convert's signature: the interpreter's own
# binding messages are the reference for convert's.
_reference_ns = {}
exec(
    "def convert(from_format, to_format, input_text, wrap=None, columns=None,"
    " number_sections=False, toc=False, toc_depth=None, math_method=None, math_url=None,"
    " standalone=False, template=None, template_dir=None, variables=None, metadata=None,"
    " highlight_style=None, no_highlight=False, idiomatic_highlight=False,"
    " greedy_paragraphs=False, extensions=None, epub_cover_image=None, epub_metadata_xml=None,"
    " epub_subdirectory=None, epub_split_level=None, epub_stylesheets=None,"
    " docx_reference_doc=None): pass",
    _reference_ns,
)
reference = _reference_ns["convert"]


OPTION_ERRORS = ("Invalid wrap mode", "Invalid math method", "Unknown highlight style",
                 "invalid theme")


def outcome(*args, **kwargs):
    """The output, or the pipeline's RuntimeError message: either way the
    arguments and options were accepted."""
    if not args and "from_format" not in kwargs:
        args = ("json", "json", EMPTY_DOC)
    try:
        return convert(*args, **kwargs)
    except RuntimeError as e:
        if str(e).startswith(OPTION_ERRORS):
            raise
        return f"pipeline error: {e}"


@pytest.mark.parametrize(
    "args, kwargs",
    [
        (("json", "json"), {}),
        (("json",), {}),
        ((), {}),
        ((), {"to_format": "json"}),
        (("json", "json", "x"), {"from_format": "json"}),
        (("json",), {"to_format": "json", "input_text": "x", "from_format": "json"}),
        (tuple(["x"] * 27), {}),
        (tuple(["x"] * 30), {}),
        (("json", "json", "x"), {"unknown_option": 1}),
        # Keywords are checked before the positional count and missing ones.
        (tuple(["x"] * 27), {"unknown_option": 1}),
        (tuple(["x"] * 27), {"from_format": "x"}),
        ((), {"unknown_option": 1}),
        (("json", "json", "x", None, None, False), {"number_sections": True}),
    ],
)
def test_binding_errors_match_the_interpreter(args, kwargs):
    with pytest.raises(TypeError) as expected:
        reference(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        convert(*args, **kwargs)
    assert str(got.value) == str(expected.value)
    assert not getattr(got.value, "__notes__", None)


def test_binding_messages_read_as_documented():
    with pytest.raises(TypeError, match=r"^convert\(\) missing 1 required positional argument: 'input_text'$"):
        convert("json", "json")
    with pytest.raises(TypeError, match=r"^convert\(\) takes from 3 to 26 positional arguments but 27 were given$"):
        convert(*(["x"] * 27))


def test_all_parameters_bind_by_position_and_keyword():
    positional = ["json", "json", EMPTY_DOC, "none", 60, True, True, 2, "katex", "u", True,
                  "$body$", "/nowhere", [("v", "1")], [("title", "T")], None, True, False,
                  True, ["smart"], b"img", "<x/>", "sub", 1, ["a.css"], b"doc"]
    keywords = dict(zip(reference.__code__.co_varnames, positional))
    assert outcome(*positional) == outcome(**keywords)


bad_conversions = [
    ("from_format", 1, TypeError),
    ("to_format", b"json", TypeError),
    ("wrap", 1, TypeError),
    ("columns", -1, ValueError),
    ("columns", 10**100, OverflowError),
    ("columns", 1.5, TypeError),
    ("columns", "3", TypeError),
    ("number_sections", None, TypeError),
    ("toc", 1, TypeError),
    ("standalone", "yes", TypeError),
    ("toc_depth", -2, ValueError),
    ("math_url", "\ud800", UnicodeEncodeError),
    ("template", 3, TypeError),
    ("variables", "ab", TypeError),
    ("variables", [("a",)], TypeError),
    ("variables", [["a", "b"]], TypeError),
    ("variables", 5, TypeError),
    ("metadata", [("a", 1)], TypeError),
    ("metadata", [("a", "b", "c")], TypeError),
    ("extensions", "smart", TypeError),
    ("extensions", [1], TypeError),
    ("epub_cover_image", "abc", TypeError),
    ("epub_cover_image", [256], ValueError),
    ("epub_cover_image", [-1], ValueError),
    ("epub_cover_image", [10**30], ValueError),
    ("epub_cover_image", ["a"], TypeError),
    ("epub_split_level", -3, ValueError),
    ("epub_stylesheets", ["a.css", None], TypeError),
    ("docx_reference_doc", 5, TypeError),
    ("no_highlight", None, TypeError),
]


@pytest.mark.parametrize("name, value, error", bad_conversions)
def test_conversion_failure_carries_the_parameter_note(name, value, error):
    kwargs = {"from_format": "json", "to_format": "json", "input_text": EMPTY_DOC, name: value}
    with pytest.raises(error) as got:
        convert(**kwargs)
    assert got.value.__notes__ == [f"while processing '{name}'"]


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"metadata": [("a", "b", "c")]}, "expected tuple of length 2, but got tuple of length 3"),
        ({"number_sections": None}, "'NoneType' object is not an instance of 'bool'"),
        ({"template": 3}, "'int' object is not an instance of 'str'"),
    ],
)
def test_conversion_messages(kwargs, message):
    with pytest.raises(TypeError) as got:
        convert("json", "json", "", **kwargs)
    assert str(got.value) == message


def test_first_bad_parameter_in_order_is_reported():
    # Conversion happens in parameter order and before any option is built.
    with pytest.raises(TypeError) as got:
        convert("json", "json", 42, wrap="bogus", toc=None, columns="x")
    assert got.value.__notes__ == ["while processing 'columns'"]


@pytest.mark.parametrize(
    "kwargs",
    [
        {"columns": None, "toc_depth": None, "epub_split_level": None},
        {"columns": 0, "toc_depth": True},
        {"number_sections": True, "toc": False},
        {"variables": (("a", "b"), ("a", "c")), "metadata": []},
        {"extensions": ("smart", "+nosuch", "Smart", "", "-", "-smart")},
        {"epub_cover_image": bytearray(b"\xff\xd8"), "docx_reference_doc": range(256)},
        {"epub_stylesheets": ("a.css",), "epub_metadata_xml": "<x/>", "epub_subdirectory": "s"},
        {"math_url": "https://example.org/m.js"},
        {"math_method": "plain", "math_url": "u"},
        {"wrap": "preserve", "math_method": "mathjax"},
        {"template": "$body$", "template_dir": "/nowhere"},
    ],
)
def test_valid_arguments_reach_the_pipeline(kwargs):
    result = outcome(**kwargs)
    assert isinstance(result, (str, bytes))


def test_numpy_booleans_are_accepted():
    np = pytest.importorskip("numpy")
    assert outcome(standalone=np.bool_(False)) == outcome(standalone=False)
    with pytest.raises(TypeError):
        convert("json", "json", EMPTY_DOC, standalone=np.int64(1))


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"wrap": "Auto"}, "Invalid wrap mode: Auto"),
        ({"wrap": ""}, "Invalid wrap mode: "),
        ({"math_method": "MathJax"}, "Invalid math method: MathJax"),
        # Steps run in order: wrap, then math, then highlighting.
        ({"wrap": "x", "math_method": "y"}, "Invalid wrap mode: x"),
        ({"math_method": "y", "highlight_style": "/nonexistent/theme"}, "Invalid math method: y"),
        ({"highlight_style": "/nonexistent/theme"}, "Unknown highlight style: /nonexistent/theme"),
        ({"wrap": "a\0b"}, "Invalid wrap mode: a\0b"),
    ],
)
def test_option_errors(kwargs, message):
    with pytest.raises(RuntimeError) as got:
        convert("json", "json", EMPTY_DOC, **kwargs)
    assert got.value.args == (message,)


def test_pipeline_failure_is_a_runtime_error_with_its_message():
    with pytest.raises(RuntimeError) as got:
        convert("nosuchformat", "json", EMPTY_DOC)
    (message,) = got.value.args
    assert isinstance(message, str) and "nosuchformat" in message


def test_option_errors_come_before_the_input_check():
    with pytest.raises(RuntimeError, match="^Invalid wrap mode: w$"):
        convert("json", "json", 42, wrap="w")


THEMES = Path(__file__).resolve().parent.parent / "velto-highlight" / "data" / "themes"


def test_highlight_style_files(tmp_path):
    theme = tmp_path / "Tango"
    theme.write_bytes((THEMES / "tango.json").read_bytes())
    # Not a built-in name in any case: read as a file, relative to the working directory.
    assert isinstance(outcome(highlight_style=str(tmp_path / "Tango")), str)
    not_a_theme = tmp_path / "theme.json"
    not_a_theme.write_text("this is not json")
    with pytest.raises(RuntimeError, match="^invalid theme: "):
        convert("json", "json", EMPTY_DOC, highlight_style=str(not_a_theme))
    # A NUL ends the C path early: the text names no readable file.
    with pytest.raises(RuntimeError) as got:
        convert("json", "json", EMPTY_DOC, highlight_style=f"{not_a_theme}\0/x")
    assert got.value.args == (f"Unknown highlight style: {not_a_theme}\0/x",)
    # A directory opens but cannot be read.
    with pytest.raises(RuntimeError, match="^Unknown highlight style: "):
        convert("json", "json", EMPTY_DOC, highlight_style=str(tmp_path))
    missing = str(tmp_path / "Missing")
    # Highlighting off, or idiomatic, never looks at the style.
    for switch in ("no_highlight", "idiomatic_highlight"):
        assert isinstance(outcome(highlight_style=missing, **{switch: True}), str)


def _option_file(tmp_path, kind):
    path = tmp_path / "file"
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "device":
        return "/dev/zero"
    else:
        # Sparse: the size costs no disk.
        with open(path, "wb") as f:
            f.truncate(kind)
    return str(path)


@pytest.mark.parametrize("kind, message", [
    # A device or a FIFO is refused before a read that could grow or block.
    ("device", "Highlight style file is not a regular file: {}"),
    ("fifo", "Highlight style file is not a regular file: {}"),
    ((64 << 20) + 1, "Highlight style file is larger than 64 MiB: {}"),
    (64 << 20, "invalid theme: "),
])
def test_highlight_style_file_is_a_bounded_regular_file(tmp_path, kind, message):
    path = _option_file(tmp_path, kind)
    with pytest.raises(RuntimeError) as got:
        convert("json", "json", EMPTY_DOC, highlight_style=path)
    assert str(got.value).startswith(message.format(path))


@pytest.mark.parametrize("kind", ["fifo", (64 << 20) + 1])
def test_template_partial_is_a_bounded_regular_file(tmp_path, kind):
    (tmp_path / "ok.html5").write_text("kept $body$")
    assert convert("markdown", "html5", "x", template="[$ok()$]", template_dir=str(tmp_path)) == (
        "[kept <p>x</p>]")
    os.rename(_option_file(tmp_path, kind), tmp_path / "odd.html5")
    with pytest.raises(RuntimeError, match="^template error: partial `odd` could not be found$"):
        convert("markdown", "html5", "x", template="[$odd()$]", template_dir=str(tmp_path))


def _builtin_themes_available():
    try:
        convert("json", "json", EMPTY_DOC, highlight_style="tango")
    except RuntimeError as e:
        return "highlight style" not in str(e)
    return True


@pytest.mark.skipif(not _builtin_themes_available(), reason="built-in themes not available yet")
@pytest.mark.parametrize("name", ["Tango", "pygments", "BREEZEDARK", "haddock"])
def test_builtin_theme_names_are_case_insensitive(name):
    assert isinstance(outcome(highlight_style=name), str)


@pytest.mark.parametrize(
    "value",
    [42, None, [256], [-1], ["a"], [1.0], "\ud800", "a\udfffb", "\xe9" * 20 + "\udc80",
     "\U0001f600\ud83d", 3.5, object(), {1: 2}],
)
def test_input_that_is_neither_text_nor_bytes(value):
    with pytest.raises(TypeError) as got:
        convert("json", "json", value)
    assert got.value.args == ("input must be str or bytes",)
    assert not getattr(got.value, "__notes__", None)


@pytest.mark.parametrize(
    "value",
    [EMPTY_DOC.encode(), bytearray(EMPTY_DOC.encode()), list(EMPTY_DOC.encode()),
     tuple(EMPTY_DOC.encode()), memoryview(EMPTY_DOC.encode())],
)
def test_bytes_like_input_equals_text_input(value):
    assert outcome("json", "json", value) == outcome("json", "json", EMPTY_DOC)


class TextSub(str):
    pass


# Characters of every UTF-8 length, alone and together, at offsets within
# and across the chunks the module copies at once; the widest character of
# a str sets how wide its storage is.
@pytest.mark.parametrize(
    "chars",
    [["\xe9"], ["\xff"], ["\u0100"], ["\u20ac"], ["\uffff"], ["\U0001f600"], ["\U0010ffff"],
     ["\xe9", "\u20ac"], ["\u20ac", "\U0001f600", "\xe9"], ["\xff", "\U0010ffff"]],
)
def test_text_of_every_width_crosses_the_module_unchanged(chars):
    for lead in (0, 1, 7, 8, 15, 16, 17, 33):
        for gap in (0, 3, 16, 20):
            text = "a" * lead + ("b" * gap).join(chars) + "c" * (lead % 5)
            # A subclass's characters are stored apart from the object.
            for given in (text, text.encode(), TextSub(text)):
                assert convert("commonmark", "html5", given, wrap="none") == f"<p>{text}</p>"


# Output of a mebibyte or more is copied into its str a quarter of a
# mebibyte at a time: characters beyond ASCII first, last, on either side of
# a step's end and far from the ASCII before them, in output just under and
# over the size where that starts.  (Offsets are of the paragraph's text;
# "<p>" comes first.)
STEP = 256 << 10


def long_paragraph(size, chars):
    text = "a" * size
    for at, char in chars.items():
        at %= size
        text = text[:at] + char + text[at + 1:]
    return text


@pytest.mark.parametrize("size", [(1 << 20) - 8, (1 << 20) + 3 * STEP // 2])
@pytest.mark.parametrize("chars", [
    {},
    {0: "\xe9"},
    {STEP - 4: "\u20ac"},
    {STEP - 3: "\U0001f600"},
    {STEP - 2: "\xe9"},
    {2 * STEP + 100: "\xff", 2 * STEP + 101: "\U0010ffff"},
    {-1: "\u20ac"},
    {5: "\xe9", -2: "\U0001f600"},
])
def test_long_output_crosses_the_module_unchanged(size, chars):
    text = long_paragraph(size, chars)
    got = convert("commonmark", "html5", text, wrap="none")
    assert len(got) == len(text) + 7
    assert got == f"<p>{text}</p>"


# Output this long always has a mapping of its own, whose pages are given
# back as they are copied: the str's characters before the first one beyond
# ASCII then come from the ASCII copy made so far.
@pytest.mark.parametrize("chars", [
    {},
    {3 * STEP + 1: "\u20ac"},
    {-2: "\xe9"},
])
def test_output_given_back_as_copied_crosses_the_module_unchanged(chars):
    text = long_paragraph(33 << 20, chars)
    # Compared apart: a failure's report of two such strings would be huge.
    same = convert("commonmark", "html5", text, wrap="none") == f"<p>{text}</p>"
    assert same


class BytesSub(bytes):
    pass


@pytest.mark.parametrize(
    "value",
    [b"x" * (100 * 1024 * 1024), "[" * 200_000, b"\xff\xfe\x80", BytesSub(b"\x00"), ""],
)
def test_hostile_input_fails_cleanly(value):
    result = outcome("json", "json", value)
    assert isinstance(result, str)


# ---------------------------------------------------------------------------
# End to end, once the pipeline converts.

def doc(meta=None, blocks=None):
    return {"rizozi-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": blocks or []}


@needs_pipeline
def test_json_round_trip_with_metadata_override():
    source = doc(blocks=[{"t": "Para", "c": [{"t": "Str", "c": "hi"}]}])
    out = convert("json", "json", json.dumps(source),
                  metadata=[("title", "A"), ("title", "B"), ("author", "X")])
    got = json.loads(out)
    assert got["blocks"] == source["blocks"]
    assert got["meta"] == {"author": {"t": "MetaString", "c": "X"},
                           "title": {"t": "MetaString", "c": "B"}}
    assert list(got["meta"]) == ["author", "title"]


@needs_pipeline
@pytest.mark.parametrize("fmt, text", [("csv", "a,b\n1,2\n"), ("tsv", "a\tb\n1\t2\n")])
def test_delimited_input_becomes_one_table(fmt, text):
    got = json.loads(convert(fmt, "json", text))
    assert [b["t"] for b in got["blocks"]] == ["Table"]
    assert convert(fmt, "json", text.encode()) == convert(fmt, "json", text)


@needs_pipeline
def test_malformed_json_is_a_runtime_error():
    with pytest.raises(RuntimeError):
        convert("json", "json", "[" * 200_000)
