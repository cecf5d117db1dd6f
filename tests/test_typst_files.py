"""Typst include, import and data files read through convert, whose root is
the working directory: confinement, the bounds of one reading, and the
loaders judged by Python's own readers.  The same edge cases with a base
directory are in velto-readers/tests/typst/files_test.cpp."""
import csv
import io
import json
import os
import re
import subprocess
import sys
import tomllib
import xml.etree.ElementTree as ET

import pytest
import yaml

from _ffi_wrapper import convert


def text(source):
    """The paragraphs' text (white space runs as one space), joined by " | "."""
    def inlines(xs):
        out = ""
        for x in xs:
            if x["t"] == "Str":
                out += x["c"]
            elif x["t"] in ("Space", "SoftBreak", "LineBreak"):
                out += " "
        return out
    blocks = json.loads(convert("typst", "json", source))["blocks"]
    parts = [inlines(b["c"]) for b in blocks if b["t"] in ("Para", "Plain")]
    return " | ".join(re.sub(r"\s+", " ", p).strip() for p in parts)


@pytest.fixture
def root(tmp_path, monkeypatch):
    """tmp/root made the working directory, beside tmp/outside.typ."""
    top = tmp_path
    (top / "outside.typ").write_text("outside\n")
    inner = top / "root"
    inner.mkdir()
    monkeypatch.chdir(inner)
    return inner


def typst_repr(value):
    """What the reader's repr gives for a value read from data."""
    if value is None:
        return "none"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float, str)) and not isinstance(value, str):
        return repr(value)
    if isinstance(value, str):
        return '"' + value + '"'
    if isinstance(value, dict):
        return "(" + ", ".join(f"{k}: {typst_repr(value[k])}" for k in sorted(value)) + ")"
    return "(" + ", ".join(typst_repr(v) for v in value) + ")"


def loaded(kind, name):
    return text(f'#repr({kind}("{name}"))')


# (path, what an include of it shows); {root} and {top} are the directories.
ROOT_AND_BOUNDS = [
    ("a.typ", "in a"),
    ("sub/../a.typ", "in a"),
    ("{root}/a.typ", "in a"),
    ("in-link.typ", "in a"),
    ("../outside.typ", None),
    ("{top}/outside.typ", None),
    ("sub/../../outside.typ", None),
    ("out-link.typ", None),
    ("up-link/outside.typ", None),
    ("/dev/zero", None),
    ("dir.typ", None),
    ("bad.typ", None),
    ("missing.typ", None),
    ("", None),
]


def test_files_are_read_only_inside_the_root(root):
    top = root.parent
    (root / "a.typ").write_text("in a\n")
    (root / "sub").mkdir()
    (root / "dir.typ").mkdir()
    (root / "bad.typ").write_bytes(b"bad \xff\n")
    os.symlink(root / "a.typ", root / "in-link.typ")
    os.symlink(top / "outside.typ", root / "out-link.typ")
    os.symlink(top, root / "up-link")
    for path, shown in ROOT_AND_BOUNDS:
        path = path.format(root=root, top=top)
        source = f'#include "{path}"\nrest #type(read("{path}")) #type(json("{path}"))'
        expected = f"{shown} | rest string none" if shown else "rest none none"
        assert text(source) == expected, path


def test_image_targets_are_kept_as_written(root):
    # The reader opens no image file: the root bounds only the files it reads.
    top = root.parent
    (root / "sub").mkdir()
    os.symlink(top, root / "up-link")
    cases = [(p, p) for p in ("a.png", "sub/../missing/b.png", f"{root}/c.png", "../x.png",
                              "missing/../../x.png", "up-link/x.png", f"{top}/x.png", "/etc/passwd")]
    for path, target in cases:
        para = json.loads(convert("typst", "json", f'#image("{path}", alt: "A", width: 50%)'))["blocks"][0]
        assert para["c"] == [{"t": "Image", "c": [["", [], [["width", "50%"]]], [{"t": "Str", "c": "A"}],
                                                  [target, ""]]}], path


def test_a_fifo_is_refused_without_blocking(root):
    os.mkfifo(root / "fifo.typ")
    script = ("from _ffi_wrapper import convert; "
              "print(convert('typst', 'plain', '#include \"fifo.typ\" #type(read(\"fifo.typ\")) rest'))")
    done = subprocess.run([sys.executable, "-c", script], cwd=root, capture_output=True, text=True, timeout=120)
    assert done.stdout.strip() == "none rest"


def test_files_together_hold_at_most_64_mib(root):
    with open("big.txt", "wb") as f:
        f.truncate(40 << 20)
    with open("huge.txt", "wb") as f:
        f.truncate((64 << 20) + 1)
    (root / "small.txt").write_text("x")
    assert text('#type(read("big.txt")) #type(read("small.txt"))') == "string string"
    for source in ['#type(read("big.txt")) #type(read("big.txt"))', '#include "huge.txt"']:
        with pytest.raises(RuntimeError, match="evaluation limit exceeded: file bytes"):
            convert("typst", "json", source)


def test_cycles_end(root):
    # Spellings of one file are one file: only the outermost reading counts.
    (root / "self.typ").write_text('S #include "self.typ" #include "./self.typ" #include "../root/self.typ"\n')
    assert text('#include "self.typ"') == "S"
    # A chain of files each including the next twice would double at every
    # level; the bounds of the reading end it.
    for i in range(40):
        (root / f"c{i}.typ").write_text(f'#include "c{i + 1}.typ"\n#include "./c{i + 1}.typ"\n')
    (root / "c40.typ").write_text("leaf\n")
    with pytest.raises(RuntimeError, match="evaluation limit exceeded"):
        convert("typst", "json", '#include "c0.typ"')


def test_import_inside_code_keeps_the_blocks_scope(root):
    (root / "m.typ").write_text("#let x = 1\n#let y = 2\n")
    # The module's own `let`s do not touch the importing block's bindings.
    assert text('#let y = 9\n#{ import "m.typ": x; x }\n#y') == "1 9"
    assert text('#let n = 0\n#while n < 3 { import "m.typ": x; n += x }\n#n') == "3"


def test_data_larger_than_the_document_can_be_bound(root):
    # A file widens the copy budget as the document's text does.
    (root / "big.csv").write_text("a,b\n" * 300_000)
    source = '#let rows = csv("big.csv")\n#let n = 0\n#for r in rows { n += 1 }\n#n #type(rows)'
    assert text(source) == "300000 array"


def test_json_against_python(root):
    data = {"b": [1, 2.5, "s", None, True, False], "a": {"z": [], "y": -5}, "k": {}, "c": "x"}
    (root / "d.json").write_text(json.dumps(data))
    assert loaded("json", "d.json") == typst_repr(json.loads((root / "d.json").read_text()))


def test_toml_against_python(root):
    source = """# a comment
title = "plain"
n = 1_000
neg = -17
f = 2.5
e = 1.5e3
date = 1979-05-27
lit = 'single'
list = [1, [2, 3], "x", ]
inline = {b = 2, a = {c = "d"}}

[server]
port = 8080
[server.deep]
on = true
"""
    (root / "d.toml").write_text(source)
    expected = tomllib.loads(source)
    expected["date"] = str(expected["date"])  # dates stay strings here
    assert loaded("toml", "d.toml") == typst_repr(expected)


def test_csv_against_python(root):
    source = 'a,b,c\n"x, y","say ""hi""",\n1,,3\n"multi\nline",z\n'
    (root / "d.csv").write_text(source)
    expected = list(csv.reader(io.StringIO(source)))
    assert loaded("csv", "d.csv") == re.sub(r"\s+", " ", typst_repr(expected))


def test_xml_against_python(root):
    source = '<?xml version="1.0"?>\n<!-- c --><r b="2" a="&amp;"><x>t&lt;u</x> tail <y k="v"/><z/></r>'
    (root / "d.xml").write_text(source)

    def node(e):
        children = [f'"{e.text}"'] if e.text else []
        for child in e:
            children.append(node(child))
            if child.tail:
                children.append(f'"{child.tail}"')
        attrs = ", ".join(f'{k}: "{e.attrib[k]}"' for k in sorted(e.attrib))
        return f'(tag: "{e.tag}", attrs: ({attrs}), children: ({", ".join(children)}))'

    assert loaded("xml", "d.xml") == "(" + node(ET.fromstring(source.split("\n", 1)[1])) + ")"


# (YAML text, the value here, PyYAML's SafeLoader value when it differs).
YAML_SCALARS = [
    ("a: 1\nb: [x, \"42\"]\nc:\n  - ~\n  - 1.5\n  - true\nd: {k: v}\n", None, None),
    ("- 1_000\n- -3\n- text with spaces\n- null\n", None, None),
    ("- yes\n- True\n- 0x10\n- 1e3\n", '("yes", "True", 16, 1000)', '(true, true, 16, "1e3")'),
]


@pytest.mark.parametrize("source, here, theirs", YAML_SCALARS)
def test_yaml_against_python(root, source, here, theirs):
    (root / "d.yaml").write_text(source)
    got = loaded("yaml", "d.yaml")
    expected = typst_repr(yaml.load(source, Loader=yaml.SafeLoader))
    if here is None:
        assert got == expected
    else:
        assert (got, expected) == (here, theirs)


# (file text, repr of toml of it): the subset's own rules.
TOML_RULES = [
    ('a = 1\n[t]\nb = "x" # c\n', '(a: 1, t: (b: "x"))'),
    ("it = 'it''s'\nh = \"a # b\"\n", '(h: "a # b", it: "it\'\'s")'),
    ("x = 1_000\nd = 1979-05-27\nn = [1, [2, 3], {a = 1}]\n", '(d: "1979-05-27", n: (1, (2, 3), (a: 1)), x: 1000)'),
    ('[[items]]\nname = "a"\n[[items]]\nname = "b"\n', '(items: (name: "b"))'),
    ("a = 1\n[a]\nb = 2\n", "(a: 1)"),
    ("z = 1\na = 2\nm = 3\n", "(a: 2, m: 3, z: 1)"),
    ("[a.b]\nc = 1\n[a]\nd = 2\n", "(a: (b: (c: 1), d: 2))"),
    # A header walks into an inline table.
    ("x = {b = 1}\n[x]\na = 2\n", "(x: (a: 2, b: 1))"),
    # A header alone makes no table; a line without "=" is dropped.
    ("[t]\nno equals\n", "()"),
    ('"q.k" = 1\nk = "unclosed\nv = [1, 2] x\nw = [1, 2]]\n', '(k: ""unclosed", q.k: 1, v: "[1, 2] x", w: (1, "2]"))'),
    ("a = 1\r\nb = 2\r\n", "(a: 1, b: 2)"),
]


@pytest.mark.parametrize("source, expected", TOML_RULES)
def test_toml_rules(root, source, expected):
    (root / "d.toml").write_text(source, newline="")
    assert loaded("toml", "d.toml") == expected


# (loader, file text, repr of what it gives).
DATA_RULES = [
    ("json", "[9223372036854775808, -5, 1.0]", "(9.223372036854776e18, -5, 1.0)"),
    ("json", '{"b": 1, "a": 2, "b": 3}', "(a: 2, b: 3)"),
    ("json", "[1, ", "none"),
    ("yaml", '- "42"\n- 42\n- ~\n', '("42", 42, none)'),
    ("csv", "a,b\n1,2\n", '(("a", "b"), ("1", "2"))'),
    ("xml", "<!-- c -->text<r/>tail", '((tag: "r", attrs: (), children: ()))'),
    ("read", "x\r\ny", '"x y"'),
]


@pytest.mark.parametrize("kind, source, expected", DATA_RULES)
def test_data_rules(root, kind, source, expected):
    (root / "d.txt").write_text(source, newline="")
    if expected == "none":  # none is dropped from the arguments of repr
        assert text(f'#type({kind}("d.txt"))') == expected
    else:
        assert loaded(kind, "d.txt") == expected


# (file name, text, what the document shows of its value).
DEEP = [
    ("deep.json", "[" * 10**6 + "]" * 10**6, "#type(json(\"deep.json\"))", "none"),
    ("edge.json", "[" * 512 + "]" * 512, "#type(json(\"edge.json\"))", "array"),
    ("over.json", "[" * 513 + "]" * 513, "#type(json(\"over.json\"))", "none"),
    ("deep.toml", "x = " + "[" * 10**6 + "]" * 10**6 + "\ny = [[1]]\n", "#repr(toml(\"deep.toml\"))",
     "(x: none, y: ((1)))"),
    ("keys.toml", "".join(f"k{i} = {i}\n" for i in range(10**6)) + "k7 = 0\n",
     "#type(toml(\"keys.toml\"))", "dictionary"),
    ("deep.yaml", "[" * 10**6 + "]" * 10**6, "#type(yaml(\"deep.yaml\"))", "none"),
    ("deep.xml", "<a>" * 10**6, "#type(xml(\"deep.xml\"))", "array"),
]


@pytest.mark.parametrize("name, body, source, expected", DEEP, ids=[d[0] for d in DEEP])
def test_deep_and_large_data(root, name, body, source, expected):
    (root / name).write_text(body)
    assert text(source) == expected


def reference_toml_value(t):
    """A TOML value read the straightforward way, each level rescanning its
    text: the reader matches brackets once instead and must agree."""
    def unquote(t):
        return t[1:-1] if len(t) >= 2 and t[0] in "\"'" and t[-1] == t[0] else t

    def split(t):
        items, start, quote, depth = [], 0, None, 0
        for i, c in enumerate(t):
            if quote:
                quote = None if c == quote else quote
            elif c in "\"'":
                quote = c
            elif c in "[{":
                depth += 1
            elif c in "]}":
                depth = max(0, depth - 1)
            elif c == "," and depth == 0:
                items.append(t[start:i])
                start = i + 1
        items.append(t[start:])
        return [x.strip() for x in items if x.strip()]

    t = t.strip()
    if t and t[0] in "\"'":
        return '"' + unquote(t) + '"'
    if len(t) > 1 and t[0] == "[" and t[-1] == "]":
        return "(" + ", ".join(reference_toml_value(x) for x in split(t[1:-1])) + ")"
    if len(t) > 1 and t[0] == "{" and t[-1] == "}":
        pairs = [x.split("=", 1) for x in split(t[1:-1]) if "=" in x]
        pairs = sorted(((unquote(k.strip()), reference_toml_value(v)) for k, v in pairs), key=lambda p: p[0].encode())
        return "(" + ", ".join(f"{k}: {v}" for k, v in pairs) + ")"
    return str(int(t)) if re.fullmatch(r"[0-9]+", t) else '"' + t + '"'


def test_toml_values_split_as_written(root):
    import random
    rng = random.Random(66)
    for _ in range(400):
        value = "".join(rng.choice("[[]]{}{},,\"'= a1") for _ in range(rng.randint(1, 30)))
        (root / "v.toml").write_text("x = " + value + "\n")
        expected = re.sub(r"\s+", " ", "(x: " + reference_toml_value(value) + ")").strip()
        assert loaded("toml", "v.toml") == expected, value
