"""Typst method calls, fields, array/dictionary/text methods and regular
expressions, through convert; the Typst compiler judges the common ground."""
import json
import time

import pytest

from _ffi_wrapper import convert
from test_typst_code import text
from test_typst_reader import TYPST_ORACLE, typst_oracle  # noqa: F401 (the fixture)


MUTATING = [
    # Write-back on the first link only.
    ("#let x = (1, 2, 3)\n#x.push(4)#repr(x)", "(1, 2, 3, 4)"),
    ("#(1, 2, 3).pop() #(().pop() == none)", "3 true"),
    ("#let x = ((1, 2), (3, 4))\n#x.at(0).push(9)#repr(x)", "((1, 2), (3, 4))"),
    ("#let x = (1, 2)\n#x.pop().foo #repr(x)", "2.foo (1)"),
    # Index conversion of remove and insert.
    ("#let a = (1, 2, 3)\n#a.remove(-1) #repr(a)", "3 (1, 2)"),
    ("#let a = (1, 2, 3)\n#a.remove(-10) #repr(a)", "1 (2, 3)"),
    ("#let a = (1, 2, 3)\n#(a.remove(7) == none) #a.remove(\"x\") #repr(a)", "true (1, 2, 3)"),
    ("#let a = (1, 2, 3)\n#a.remove(1.9) #repr(a)", "2 (1, 3)"),
    ("#let a = (1, 2, 3)\n#a.insert(-1, 9)#repr(a)", "(1, 2, 9, 3)"),
    ("#let a = (1, 2)\n#a.insert(100, 8)#a.insert(\"s\", 7)#a.insert(0)#repr(a)", "(none, 1, 2, 8, 7)"),
    ("#let a = (1, 2)\n#a.push()#a.insert()#repr(a)", "(1, 2, none, none)"),
    # The binding changes in place: arguments see it before the change, and
    # a loop pushing many values does not copy the array per push.
    ("#let y = (1, 2)\n#y.push(y.len())#repr(y)", "(1, 2, 2)"),
    ("#let x = (1, 0)\n#let i = 0\n#while i < 3 { x.push(i); i += 1 }\n#repr(x)", "(1, 0, 0, 1, 2)"),
    ("#let x = ()\n#for i in range(50000) { x.push(i) }\n#x.len() #x.last()", "50000 49999"),
    ("#let x = 5\n#x.push(1) #x", "5 5"),
    # Dictionaries: remove with default, insert keeps an existing key's place.
    ("#let d = (a: 1, b: 2)\n#d.remove(\"z\", default: 0) #repr(d)", "0 (a: 1, b: 2)"),
    ("#let d = (a: 1, b: 2)\n#d.remove(\"a\") #d.insert(\"b\", 5)#d.insert(\"c\", 6)#repr(d)", "1 (b: 5, c: 6)"),
]

HIGHER_ORDER = [
    ("#repr((1, 2, 3).map(x => x * 2)) #repr((1, 2, 3, 4).filter(x => x > 2))",
     "(2, 4, 6) (3, 4)"),
    ("#repr((1, 2).map()) #repr((1, 2).filter()) #().all(x => false) #().any(x => true)",
     "(none, none) () true false"),
    ('#repr((1, 2, 3).find(x => x > 1)) #(4, 5, 6).position(x => x == 6) #((1, 2).find(x => false) == none)',
     "2 2 true"),
    ("#(1, 2, 3).any(x => x == 2) #(1, 2, 3).all(x => x > 0) #(1, 2, 3).all(x => none)", "true true false"),
    ("#(1, 2, 3).fold(10, (acc, x) => acc + x) #((1, 2).fold(none, (a, b) => a + b) == none)", "16 false"),
    # Truth of a result: the empty text and 0.0 are false, the text false is true.
    ('#repr((1, 2, 3).filter(x => if x == 1 { "" } else if x == 2 { 0.0 } else { "false" }))', "(3)"),
    ('#let f(a, b, c: 0) = a - b + c\n#let g = f.with(10, c: 5)\n#g(3) #repr((1).with(2))', "12 1"),
    ('#repr((3, 1, 2).sorted()) #repr((2, "10", 1.5).sorted())', '(1, 2, 3) (1.5, "10", 2)'),
    # Equal keys keep their order; keys are computed once per element.
    ('#repr(("bb", "a", "cc", "d").sorted(key: s => s.len()))', '("a", "d", "bb", "cc")'),
    ("#repr((1, 2.5, -1, 0).sorted(key: x => -x))", "(2.5, 1, 0, -1)"),
]

ARRAYS = [
    # "at" does not count from the end and takes no default.
    ("#(1, 2, 3).at(-1) #((1, 2, 3).at(5) == none) #(1, 2, 3).at(\"x\") #(1, 2, 3).at(2)", "1 true 1 3"),
    ("#(().first() == none) #(().last() == none) #(1, 2).first() #(1, 2).last() #(1, 2, 3).len()", "true true 1 2 3"),
    ("#repr((1, 2, 3).rev()) #(1, \"1\", 2).contains(\"1\") #(1, 2).contains(3)", "(3, 2, 1) true false"),
    ("#repr((1, 2, 3, 4).slice(1, 3)) #repr((1, 2, 3, 4).slice(-2)) #repr((1, 2, 3, 4).slice(1, count: 2))",
     "(2, 3) (3, 4) (2, 3)"),
    ("#repr((1, 2, 3, 4).slice(3, 1)) #repr((1, 2, 3, 4).slice(0, 10)) #repr((1, 2, 3, 4).slice(-10, count: -1))",
     "() (1, 2, 3, 4) ()"),
    ("#repr((1, 2, 3).windows(2)) #repr((1, 2, 3).windows(4)) #repr((1, 2, 3).windows(0))",
     "((1, 2), (2, 3)) () ((), (), (), ())"),
    ('#repr((1, 2, 3).windows(3)) #repr((1, 2).windows(-1)) #repr((1, 2).windows("2"))', "((1, 2, 3)) ((), (), ()) ((), (), ())"),
    ('#repr((1, 2, 3).zip((4, 5))) #repr((1, 2, 3).zip("ab")) #repr((1, 2).zip((3, 4), (5, 6)))',
     '((1, 4), (2, 5)) ((1, "a"), (2, "b")) ((1, 3, 5), (2, 4, 6))'),
    ('#repr((1, "1", 2, 1).dedup()) #repr(((1, (2, 3)), 4).flatten()) #repr(("a", "b").enumerate())',
     '(1, 2) (1, 2, 3, 4) ((0, "a"), (1, "b"))'),
    ('#("a", "b", "c").join(", ") #(().join() == none) #(1, 2).join()', "a, b, c true 12"),
    # Exact and float sums and products.
    ("#repr(().sum()) #repr(().product()) #repr((1, 2.5).sum()) #repr((\"a\", \"b\").sum())", "0 1 3.5 -0.0"),
    ("#repr((10000000000, 10000000000).product()) #repr((2, 0.5, \"x\").product())", "100000000000000000000 1.0"),
]

DICTIONARIES = [
    ('#let d = (a: 1, b: 2)\n#d.at("b") #d.at("z", default: 0) #(d.at("z") == none) #d.len()', "2 0 true 2"),
    ('#let d = (a: 1, b: 2)\n#repr(d.keys()) #repr(d.values()) #repr(d.pairs())',
     '("a", "b") (1, 2) (("a", 1), ("b", 2))'),
    ("#let f(..args) = args.pos().len() + args.named().len()\n#f(1, 2, x: 3)", "3"),
    ("#let d = (a: 1)\n#d.a #d.key", "1 (a: 1).key"),
]

RANGES = [
    ("#repr(range(5)) #repr(range(2, 5)) #repr(range(5, 0, step: -2)) #repr(range(0, 5, 0))",
     "(0, 1, 2, 3, 4) (2, 3, 4) (5, 3, 1) ()"),
    ('#repr(range()) #repr(range("x", 3)) #repr(range(0, 10, 3)) #repr(range(0, 5, step: "2"))',
     "() (0, 1, 2) (0, 3, 6, 9) (0, 1, 2, 3, 4)"),
    ("#range(0, 10000000).len() #range(0, 10000000).last()", "1048576 1048575"),
]

FIELDS = [
    ('#let r = ```py\nx = 1\n```\n#r.block #r.lang #r.text #`y`.block #"s".text', "true py x = 1 false s"),
    ("#let h = heading(level: 3)[Hi]\n#h.level #h.depth #h.text #h.body", "3 3 Hi Hi"),
    ("#let q = quote(block: true)[a]\n#q.body", "a"),
    ('#let l = link("https://x.org")[site]\n#l.dest #l.body', "https://x.org site"),
    # Two blocks have no fields; an absent field is text again.
    ("#let c = [a\n\nb]\n#c.text", "a | b | .text"),
    ("#let x = 1\n#x. Next", "1. Next"),
]

TEXT = [
    ('#"aé".len() #12345.len() #repr("  ".trim()) #repr(" a b ".trim(1))', '2 5 "" "a b"'),
    ('#"abcd".slice(1, 3) #"abcd".slice(-2) #"abcd".slice(1, count: 5) #"aéb".slice(1, 2)', "bc cd bcd é"),
    ('#repr("aé".codepoints()) #"e\u0301".clusters().len()', '("a", "é") 2'),
    ('#repr("a  b".split()) #repr("a,b,".split(",")) #repr("a,,b".split(",")) #repr("ab".split(""))',
     '("a", "b") ("a", "b", "") ("a", "", "b") ("ab")'),
    ('#"abc".contains("") #"abc".contains("bc") #"café".position("é") #("abc".find("x") == none)', "false true 3 true"),
    ('#"aaa".replace("a", "b", count: 2) #"aaa".replace("a", "b", count: 0) #repr("aaa".replace("a")) #"aaa".replace("", "x")',
     'bba aaa "" aaa'),
    ('#"abc".starts-with("ab") #"abc".starts-with("b") #"aaa".ends-with("aa") #"abc".ends-with(regex("c|bc"))',
     "true false true true"),
    ('#"abc".ends-with("") #"abc".starts-with("") #"".ends-with("")', "false false false"),
    ('#repr("2024-05-17".display("[day].[month].[year]")) #repr("2024".display("[year]/[month]/[day]")) #"d".display()',
     '"17.05.2024" "2024//" d'),
    ("#(1, 2).foo() #\"abc\".first()", "(1, 2) abc"),
]

PATTERNS = [
    # "^" and look-behind see the text before a later start.
    ('#"aaa".replace(regex("^a"), "b") #"abab".replace(regex("(?<=a)b"), "X")', "baa aXaX"),
    ('#repr("ab".match(regex("(?<=a)(b)")))', '(start: 1, end: 2, text: "b", captures: ("b"))'),
    ('#repr("ba".match(regex("(a)(x)?"))) #repr("ba".match("a"))',
     '(start: 1, end: 2, text: "a", captures: ("a", none)) (start: 1, end: 2, text: "a", captures: ())'),
    # Records count characters; empty matches step through non-ASCII text.
    ('#repr("é-b".match("b").start) #repr("bab".matches(regex("a*")).map(m => (m.start, m.end)))',
     "2 ((0, 0), (1, 2), (2, 2), (3, 3))"),
    ('#repr("é中".matches(regex("")).map(m => m.start)) #repr("é中".split(regex("")))',
     '(0, 1, 2) ("", "é", "中", "")'),
    ('#repr("a1b22".matches(regex("\\d+")).map(m => m.text)) #repr("x".matches("y"))', '("1", "22") ()'),
    # Unicode classes: \w, \d and \b beyond ASCII.
    ('#"é٣".contains(regex("^\\w\\d$")) #repr("日本 語".matches(regex("\\b\\w+\\b")).map(m => m.text))',
     'true ("日本", "語")'),
    # A regex that does not compile is no pattern.
    ('#("abc".find(regex("(")) == none) #repr("a b".split(regex("("))) #"abc".replace(regex("("), "x") #"a".contains(regex("("))',
     'true ("a", "b") abc false'),
]


@pytest.mark.parametrize("source, expected", MUTATING + HIGHER_ORDER + ARRAYS + DICTIONARIES + RANGES + FIELDS)
def test_array_dictionary_methods_and_fields(source, expected):
    assert text(source) == expected


@pytest.mark.parametrize("source, expected", TEXT + PATTERNS)
def test_text_methods_and_patterns(source, expected):
    assert text(source) == expected


def test_trailing_content_block_calls_a_function_value():
    assert text("#let f(x, body) = [#x: #body]\n#f.with(1)[b]") == "1: b"


# Bounded time and memory on the inputs that would run away.
RUNAWAY = [
    # Catastrophic backtracking gives up: no match.
    ('#let s = "a" * 10000 + "b"\n#repr(s.contains(regex("(a+)+$")))', "false"),
    ("#range(0, 1000000).windows(2).len()", "999999"),
    ('#let xs = (range(0, 50000) + range(0, 50000)).map(i => str(i))\n#xs.dedup().len()', "50000"),
    # Numbers, texts and NaN: no strict weak order, yet a stable sort in bounds.
    ('#let xs = range(0, 50000) + (1e400 - 1e400, "20", 2.5, "x", 100) * 10000\n#xs.sorted().len()', "100000"),
]


@pytest.mark.parametrize("source, expected", RUNAWAY)
def test_runaway_inputs_stay_bounded(source, expected):
    start = time.monotonic()
    out = text(source)
    if expected is not None:
        assert out == expected
    assert time.monotonic() - start < 20


@pytest.mark.parametrize("source", [
    # A 10 MB text of empty matches: the records run the budget dry.
    '#let s = "a" * 10000000\n#s.matches(regex("")).len()',
    # Windows of every size over a large array.
    "#range(0, 100000).windows(50000).len()",
])
def test_output_past_the_budget_fails_with_steps(source):
    start = time.monotonic()
    with pytest.raises(RuntimeError, match="evaluation limit exceeded: steps"):
        convert("typst", "json", source)
    assert time.monotonic() - start < 20


# The compiler's view of the same expressions.  Common ground: integers,
# strings, arrays of two or more elements (a one-element array's repr
# differs), patterns both engines read alike.  Deliberate differences, left
# out: "at" with negative indexes or a default, "sorted" of mixed kinds,
# "dedup" of values equal only by their text, "replace" with a function,
# ends-with on overlapping literals (both say true here), look-around (the
# compiler's engine has none), and every count of a text or a match record,
# which is in characters here and in bytes there.
ORACLE = [
    '(1, 2, 3).map(x => x * 2)',
    '(1, 2, 3, 4).filter(x => x > 2)',
    '(4, 5, 6).position(x => x == 6)',
    '(1, 2, 3).fold(0, (a, x) => a + x)',
    '(3, 1, 2).sorted()',
    '("b", "a", "c").sorted()',
    '(5, -1, 3).sorted(key: x => -x)',
    '("bb", "a", "cc", "d").sorted(key: s => s.len())',
    '(1, 2, 3, 4).slice(1, 3)',
    '(1, 2, 3, 4).slice(-2)',
    '(1, 2, 3, 4).slice(1, count: 2)',
    '(1, 2, 3).windows(2)',
    '(1, 2, 3).zip((4, 5))',
    '((1, 2), (3, 4)).flatten()',
    '(1, 2, 1, 3, 2).dedup()',
    '("a", "b").enumerate()',
    '("a", "b", "c").join(", ")',
    '(1, 2, 3).sum() + (2, 3).product()',
    '(1, 2, 3).rev()',
    '(a: 1, b: 2).keys()',
    '(a: 1, b: 2).pairs()',
    '(a: 1).at("b", default: 7)',
    '{ let x = (1, 2); x.push(3); x.insert(0, 0); x }',
    '{ let d = (a: 1, b: 2); d.insert("c", 3); let v = d.remove("a"); d }',
    'range(2, 11, step: 3)',
    'range(5, 0, step: -2)',
    '"abcd".slice(1, 3)',
    '" a b ".trim()',
    '"a  b".split()',
    '"a,b,,c".split(",")',
    '"aéb".codepoints()',
    '"café".position("é")',
    '"aaa".replace("a", "b", count: 2)',
    '"abc".starts-with("ab") and "abc".ends-with("bc")',
    '"a1b22c333".find(regex("\\d+"))',
    '"a1b22c333".match(regex("(\\d)(\\d)")).captures',
    '"x1y22".matches(regex("\\d+")).map(m => (m.start, m.end, m.text))',
    '"a-b-c".matches(regex("[^-]")).map(m => m.start)',
    '"a1b2c3".split(regex("\\d"))',
    '"aaa".replace(regex("^a"), "b")',
    '"one two".replace(regex("\\w+"), "w", count: 1)',
    '"a1b2".match(regex("(b)(\\d)")).captures',
]


@pytest.mark.parametrize("expression", ORACLE)
def test_compiler_agrees_on_methods(typst_oracle, tmp_path, expression):  # noqa: F811
    reduced = f"repr({expression})"
    path = tmp_path / "main.typ"
    path.write_text(f"#metadata({reduced}) <probe>", encoding="utf-8")
    expected = json.loads(typst_oracle.query(str(path), "<probe>", field="value"))
    assert [text(f"#{reduced}")] == expected
