"""Typst code in markup: evaluation through convert, its bounds, and the
Typst compiler as the judge of the common ground."""
import json
import time

import pytest

from _ffi_wrapper import convert
from test_typst_reader import typst_oracle  # noqa: F401 (the fixture)


def text(source):
    """The document's paragraphs as text, blocks other than paragraphs by kind."""
    def inlines(xs):
        out = ""
        for x in xs:
            kind = x["t"]
            if kind == "Str":
                out += x["c"]
            elif kind in ("Space", "SoftBreak"):
                out += " "
            elif kind == "Code":
                out += "`" + x["c"][1] + "`"
            elif kind in ("Emph", "Strong"):
                out += "_" + inlines(x["c"]) + "_"
            else:
                out += "<" + kind + ">"
        return out
    blocks = json.loads(convert("typst", "json", source))["blocks"]
    return " | ".join(inlines(b["c"]) if b["t"] in ("Para", "Plain") else "<" + b["t"] + ">" for b in blocks)


OPERATORS = [
    ("#(1 + 2 * 3) #((1 + 2) * 3) #(2 - 1 - 1)", "7 9 0"),
    # No short-circuit: the right operand's assignment happens.
    ("#let x = 0\n#(true or {x = 1; true}) #x", "true 1"),
    ("#(not 1 == 2) #(not (1 == 2))", "false true"),
    # One comparison only: "< 3" is left unread inside the parentheses.
    ("#(1 < 2 < 3)", "true"),
    ("#(1 == 1.0) #(0.1 + 0.2 == 0.3) #(1 == \"1\")", "true true true"),
    ('#("b" in "abc") #("bc" in "abc") #("bc" not in "abc") #(2 in (1, 2)) #("a" in (a: 1))',
     "true true false true true"),
    ('#("ab" - 1) #("ab" * 2)', "ab abab"),
    ("#(7 / 2) #(6 / 2) #(5 / 0) #(-5 / 2)", "3.5 3 5 -2.5"),
    ("#(10000000000 * 10000000000)", "100000000000000000000"),
    ("#(1pt + 2pt) #repr(-3pt) #repr(1.5em) #repr(3.foo)", "3.0pt -3.0pt 1.5em 3"),
    ("#(/* a /* nested */ comment */ 1)", "1"),
    ("#context 2 + 3 * 4", "20"),
    # Content joins with text.
    ("#([a] + \"b\") #(\"x\" + 1)", "ab x1"),
]

LITERALS = [
    ("#repr((1)) #repr(()) #repr((a: 1, 2)) #repr((none, 1))", "1 () (a: 1) (none, 1)"),
    ("#type((1,)) #type((:)) #type((1))", "array dictionary int"),
    ('#"\\u{1F600}" #"\\u{D800}" #"\\q"', "😀 \\u{D800} \\q"),
    ("#repr(1.0) #repr(0.1 + 0.2) #repr(1/3) #repr(2.5e-7) #repr(100000000000000000000.0)",
     "1.0 0.30000000000000004 0.3333333333333333 0.00000025 1.0e20"),
    ("#str(12) #repr(\"a\") #type(1) #type(1.5) #type(50%) #type(2pt) #type([x]) #type() #type(\"s\")",
     '12 "a" int float ratio length content none string'),
    ("#calc.pi #sym.arrow.r #auto", "3.141592653589793 →"),
    ("#`raw` #```py\nx\n```", "`raw` | <CodeBlock>"),
    ("#true #false #none", "true false"),
    # Not finite: shown as words and signs, written as the constants.
    ("#float.nan #float.inf #(-float.inf) #(float.inf * 0)", "NaN \u221E -\u221E NaN"),
    ("#repr(-calc.inf) #(float.nan == float.nan) #type(float.nan)", "-float.inf false float"),
]

BINDINGS = [
    ("#let x = 1 + 2\n#x", "3"),
    # The value ends with the line ...
    ("#let y = 1 +\n#repr(y)", '"1"'),
    # ... and the next line is markup again.
    ("#let x = 1\n+ 2\n#x", "<OrderedList> | 1"),
    ("#let x\n#repr(x)", "x"),
    ("#let (a, b) = (1, 2)\n#repr(a)", "a"),
    ("#let x = 1;#x", "1"),
    ("#{ let x = 1; x + 1 } #repr(x)", "2 x"),
    ("#let x = 1\n#{ x = 5 }#x", "5"),
    ("#{ let x = 1; { let x = 2 }; x }", "1"),
    ("#let x = 1\n#{ let x = 2; x = 3 }#x", "1"),
    ('#{ "a"; "b" } #{ 1; [x] }', "ab 1x"),
    # A block's let inside a loop iteration: the loop still sees the outer
    # value again, restored when the block ends, and stops once nothing changed.
    ("#let x = 1\n#let i = 0\n#while i < 3 { i += 1; { let x = i } }\n#x #i", "1 3"),
    ("#let x = 1\n#let i = 0\n#while i < 3 { x = 5; { let x = i }; i += 1 }\n#x #i", "5 3"),
    ("#let x = 1\n#let n = 0\n#while n < 5 { let x = 2; x = 3 }\n#x #n", "1 0"),
    ("#let a = (1, 2)\n#{ a += (3,) }#repr(a)", "(1, 2, 3)"),
]

CONTROL = [
    ("#if 1 > 2 [a] else if true [b] else [c]", "b"),
    # A taken branch skips the later conditions: f would give "called".
    ('#let f() = { "called" }\n#if true [a] else if f() [b]', "a"),
    ('#let x = ""\n#if x [a]\n#let y = "s"\n#if y [b]', "b"),
    ("#if true [a]\nelse [b]", "a else [b]"),
    ("#for x in (1, 2, 3) { x * 2 }", "246"),
    ("#for (k, v) in (a: 1) [#k]", "a"),
    ("#for x in () [z]", ""),
    ("#for x in (1, 2) {}\n#x", "2"),
    ("#let i = 0\n#while true { }\n#while i < 3 { i += 1 }\n#i", "3"),
    ("#let i = 0\n#for x in (1, 2, 3) { if x == 2 { break }; i += x }\n#i", "1"),
    ("#let i = 0\n#for x in (1, 2, 3) { if x == 2 { continue }; i += x }\n#i", "4"),
    ("#let f() = { for x in (1, 2, 3) { if x == 2 { return x * 10 } } }\n#f()", "20"),
    ("#let forx = 7\n#forx in (1,2) []", "7 in (1,2) []"),
    ('#let n = 0\n#for c in "xxxxxxxxxx" { n += 1 }\n#n', "10"),
]

FUNCTIONS = [
    ("#let f(x) = x * 2\n#f(4)", "8"),
    ("#let f = (x) => x * 2\n#f(5) #type(f)", "10 string"),
    ("#let f(x, y: x + 1) = y\n#f(1)", "2"),
    ("#let f(..args) = args\n#repr(f(1, a: 2))", "(pos: (1), named: (a: 2))"),
    ("#let f(a, b) = repr((a, b))\n#f(a: 1, 2)", "(1, 2)"),
    ("#let f(n) = if n <= 1 { 1 } else { n * f(n - 1) }\n#f(25)", "15511210043330985984000000"),
    # Parameters are restored after the call; an unbound one is unbound again.
    ("#let x = 3\n#let f(x) = x\n#f(9) #x", "9 3"),
    ("#let f(x) = x\n#f(9) #repr(x)", "9 x"),
    # A default sees the parameters before it and the outer bindings of those
    # after it; a name given twice takes the last value and is restored once.
    ('#let y = "outer"\n#let f(x: y, y: 1) = (x, y)\n#repr(f()) #y', '("outer", 1) outer'),
    ("#let f(a, b: a * 2) = b\n#f(5)", "10"),
    ("#let x = 0\n#let f(x, x) = x\n#f(1, 2) #x", "2 0"),
    ("#let rest = 7\n#let f(a, ..rest) = rest\n#repr(f(1, 2)) #rest", "(pos: (2), named: ()) 7"),
    # A call inside a loop restores its parameter before the loop compares.
    ("#let x = 1\n#let f(x) = x\n#let i = 0\n#while i < 4 { i += f(1) }\n#i #x", "4 1"),
    ("#let f(x) = { return x + 1; 5 }\n#f(1)", "2"),
    ("#let f(x, y) = x + y\n#f(..(1, 2))", "3"),
    ("#let g(a: 0, b: 0) = a - b\n#g(..(a: 5, b: 3))", "2"),
    ("#let f = strong\n#f[x] #strong[hi]", "_x_ _hi_"),
    # An unknown function passes its block content through, nothing else.
    ('#foo([= A], emph[b], "c")', "<Header>"),
    ('#eval("1 + 2") #repr(eval(""))', "3 none"),
    # Depth: the 64th level of calls gives none.
    ("#let f(n) = if n == 0 { 0 } else { 1 + f(n - 1) }\n#f(10) #type(f(70))", "10 string"),
]


@pytest.mark.parametrize("source,expected", OPERATORS + LITERALS + BINDINGS + CONTROL + FUNCTIONS)
def test_evaluation(source, expected):
    assert text(source) == expected


def test_set_document_reaches_the_metadata():
    meta = json.loads(convert("typst", "json", '#set document(title: [A], author: ("B", "C"), date: [])'))["meta"]
    assert meta["title"] == {"t": "MetaInlines", "c": [{"t": "Str", "c": "A"}]}
    assert [a["c"] for a in meta["author"]["c"]] == [[{"t": "Str", "c": "B"}], [{"t": "Str", "c": "C"}]]
    assert "date" not in meta


QUOTE = {"t": "Quoted", "c": [{"t": "DoubleQuote"}, [{"t": "Str", "c": "x"}]]}
HEADER = lambda level: {"t": "Header", "c": [level, ["", [], []], [{"t": "Str", "c": "T"}]]}  # noqa: E731
ELEMENTS = [
    ("#quote[ x ]", [{"t": "Para", "c": [QUOTE]}]),
    ("#quote(block: 1)[x]", [{"t": "Para", "c": [QUOTE]}]),
    ("#quote(block: true, attribution: [A])[x]",
     [{"t": "BlockQuote", "c": [{"t": "Para", "c": [{"t": "Str", "c": "x"}]},
                                {"t": "Para", "c": [{"t": "Str", "c": "\u2014\u00a0A"}]}]}]),
    ("#quote(block: true, attribution: none)[x]",
     [{"t": "BlockQuote", "c": [{"t": "Para", "c": [{"t": "Str", "c": "x"}]}]}]),
    ("#heading(level: 3)[T]", [HEADER(3)]),
    ('#heading(level: 0)[T]\n#heading(level: "x")[T]\n#heading(level: 2.9)[T]', [HEADER(1), HEADER(1), HEADER(2)]),
]


@pytest.mark.parametrize("source,expected", ELEMENTS)
def test_quote_and_heading(source, expected):
    assert json.loads(convert("typst", "json", source))["blocks"] == expected


def test_copy_budget_runs_dry_quietly():
    # Each iteration copies a bound 100-byte text: 20,000 copies exhaust the
    # budget of a short document, and from then on every copy of a bound
    # value gives none while the read goes on.
    loop = '#let s = "x" * 100\n#for c in "x" * {} {{ let t = s }}\n#s #c'
    assert text(loop.format(20000)) == ""
    assert text(loop.format(5000)) == "x" * 100 + " x"


N = 1_000_000
STEPS, NESTING = "evaluation limit exceeded: steps", "evaluation limit exceeded: nesting"
BUDGET = [
    ("nested loops", '#let s = "x" * 1048576\n#for i in s { for j in s { } }', STEPS),
    ("twice recursive", "#let f(n) = f(n) + f(n)\n#f(1)", STEPS),
    ("doubled repetition", '#(("x" * 1048576) * 1048576)', STEPS),
    ("eval in a loop", '#let i = 0\n#while i < 1048576 { i += 1; eval("1 + 1") }', STEPS),
    # The condition is read again at each iteration, its comment too.
    ("long condition", "#let i = 0\n#while i < 1048576 /* " + "x" * 100000 + " */ { i += 1 }", STEPS),
    ("nested parentheses", "#" + "(" * N + ")" * N, NESTING),
    ("nested braces", "#" + "{" * N + "}" * N, NESTING),
    ("nested minus", "#" + "-" * N, NESTING),
    ("nested emph", "#" + "emph(" * N + ")" * N, NESTING),
    # A call does not reset the counter: 64 levels of 20 parentheses.
    ("recursion in parentheses",
     "#let f(n) = if n > 0 { " + "(" * 20 + "f(n - 1)" + ")" * 20 + " } else { 0 }\n#f(70)", NESTING),
    ("1000 parentheses", "#" + "(" * 1000 + "1" + ")" * 1000, "1"),
    ("unmatched calls", "#f(" * 100000, None),
    ("short loop on one line", '#let n = 0; #for i in "x" * 100000 { n += 1 } #n', "100000"),
    # Repetitions: each value or node copied costs as much as carrying it on
    # does, counted through and through, not just the outer array.
    ("repeated content", "#([ab ] * 300000)", STEPS),
    ("repeated array", "#((1, 2, 3) * 300000)", STEPS),
    ("repeated nested arrays", "#let a = (range(1000),) * 1000\n#a.len()", STEPS),
    ("repetition of ordinary size", "#(range(10000) * 10).len()", "100000"),
    # A list marker is copied before every item.
    ("long list marker", '#set list(marker: "x" * 1000000)\n' + "- a\n" * 100000, STEPS),
    # A loop growing an array does not copy it at each iteration.
    ("loop pushing onto an array",
     "#let a = ()\n#let i = 0\n#while i < 40000 { a.push(i); i += 1 }\n#a.len()", "40000"),
]


@pytest.mark.parametrize("name,source,outcome", BUDGET, ids=[b[0] for b in BUDGET])
def test_evaluation_budget(name, source, outcome):
    start = time.monotonic()
    if outcome in (STEPS, NESTING):
        with pytest.raises(RuntimeError) as failure:
            convert("typst", "json", source)
        assert str(failure.value) == outcome
    else:
        got = text(source)
        if outcome is not None:
            assert got.split()[-1] == outcome
    # Generous: the point is that none of these runs away.
    assert time.monotonic() - start < 20


# The compiler's view of the same expressions, on the common ground of both:
# 64-bit integers, strings, arrays, dictionaries, closures, loops,
# conditionals and scoping.  Left out on purpose: short-circuit evaluation
# (both operands are evaluated here), chained comparisons, float text,
# integers past 64 bits, `context` arithmetic (left to right here) and the
# text of negative numbers (the compiler writes a minus sign, U+2212).
ORACLE = [
    "1 + 2 * 3 - 4",
    "(17 - 10) * 3",
    '"ab" + "cd"',
    '"ab" * 3',
    '{ let x = 1; for i in (1, 2, 3) { x += i }; x }',
    '{ let s = ""; for (k, v) in (a: 1, b: 2) { s += k + str(v) }; s }',
    '{ let i = 0; while i < 10 { i += 3 }; i }',
    '{ let f(x, y: 2) = x * y; f(3) + f(1, y: 5) }',
    '{ let f = (a, b) => a - b; f(10, 4) }',
    '{ let f(n) = if n <= 1 { 1 } else { n * f(n - 1) }; f(10) }',
    '{ let x = 1; { let x = 2 }; x }',
    '{ let x = 1; { x = 2 }; x }',
    'if 1 > 2 { "a" } else if 2 > 1 { "b" } else { "c" }',
    '{ let t = 0; for x in (1, 2, 3, 4) { if x == 3 { break }; t += x }; t }',
    '"b" in "abc"',
    "3 in (1, 2, 3)",
    "not (1 == 2)",
    "(float.nan, float.inf, -float.inf, calc.inf)",
    "(str(float.nan), str(float.inf))",
]


@pytest.mark.parametrize("expression", ORACLE)
def test_compiler_agrees_on_values(typst_oracle, tmp_path, expression):  # noqa: F811
    reduced = f"repr({expression})"  # of an int, a bool or a string: the same text on both sides
    path = tmp_path / "main.typ"
    path.write_text(f"#metadata({reduced}) <probe>", encoding="utf-8")
    expected = json.loads(typst_oracle.query(str(path), "<probe>", field="value"))
    assert [text(f"#{reduced}")] == expected


def test_values_nested_by_loops():
    # Nested as deep as the copy budget of a short document allows: built
    # twice, compared, shown and written.
    n = 600
    source = ("#let a = ()\n#let b = ()\n#let i = 0\n"
              f"#while i < {n} {{ a = (a,); b = (b,); i += 1 }}\n#(a == b) #repr(a)")
    assert text(source) == "true " + "(" * (n + 1) + ")" * (n + 1)
    depth = 300
    source = ("#let c = [x]\n#let d = [x]\n#let i = 0\n"
              f"#while i < {depth} {{ c = [_#c _]; d = [_#d _]; i += 1 }}\n#(c == d)\n\n#c")
    blocks = json.loads(convert("typst", "json", source))["blocks"]
    assert blocks[0]["c"] == [{"t": "Str", "c": "true"}]
    node, levels = blocks[1]["c"], 0
    while node[0]["t"] == "Emph":
        node, levels = node[0]["c"], levels + 1
    assert (levels, node[0]) == (depth, {"t": "Str", "c": "x"})


def _long_lists():
    # Past sixteen entries dictionaries and named arguments are indexed by
    # name: the results must not change with that.
    keys = [f"k{i}" for i in range(20)]
    entries = ", ".join(f"{k}: {i}" for i, k in enumerate(keys))
    dict_repr = "(" + ", ".join(f"{k}: {50 if k == 'k2' else 60 if k == 'k19' else i}"
                                for i, k in enumerate(keys)) + ")"
    call = ", ".join(f"{k}: {i}" for i, k in reversed(list(enumerate(keys))))
    return [
        (f"#repr(({entries}, k2: 50, k19: 60))", dict_repr),
        (f"#let a = ({entries})\n#let b = (k2: 50, z: 1, k19: 60)\n#repr(a + b)", dict_repr[:-1] + ", z: 1)"),
        (f"#let b = (z: 1, k19: 7)\n#repr(b + ({entries}))", "(z: 1, k19: 19, " + entries.rsplit(", k19", 1)[0] + ")"),
        # The first of two arguments of one name binds; the other stays unused.
        ("#let f(" + ", ".join(f"{k}: -1" for k in keys) + ", ..rest) = (" + ", ".join(keys) + ", rest)\n"
         f"#repr(f({call}, k3: 99, 5))",
         "(" + ", ".join(str(i) for i in range(20)) + ", (pos: (5), named: (k3: 99)))"),
    ]


@pytest.mark.parametrize("source,expected", _long_lists())
def test_long_dictionaries_and_argument_lists(source, expected):
    assert text(source) == expected
