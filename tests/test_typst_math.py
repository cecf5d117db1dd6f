"""Typst math becomes TeX; the symbol and emoji names and `lorem`.  The
judges: pdflatex compiles every TeX text the translation can emit, and the
pinned Typst release gives every symbol and emoji name the table's glyph."""
import importlib.metadata
import json
import pathlib
import re
import shutil
import subprocess

import pytest

import pins
from _ffi_wrapper import convert

ROOT = pathlib.Path(__file__).resolve().parent.parent
RELEASE = pins.pinned("typst")


def maths(source):
    """(display, TeX) of every formula of the document, in order."""
    out = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Math":
                out.append((x["c"][0]["t"] == "DisplayMath", x["c"][1]))
                return
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)

    walk(json.loads(convert("typst", "json", source))["blocks"])
    return out


def tex(formula):
    [(_, text)] = maths("$" + formula + "$")
    return text


def inline_text(source):
    """The document's first paragraph as text (Space as a blank)."""
    blocks = json.loads(convert("typst", "json", source))["blocks"]
    if not blocks:
        return ""
    out = ""
    for x in blocks[0]["c"]:
        out += x["c"] if x["t"] == "Str" else " " if x["t"] in ("Space", "SoftBreak") else "<" + x["t"] + ">"
    return out


def c_string(text):
    return re.sub(rb"\\([0-7]{3}|.)", lambda m: bytes([int(m.group(1), 8)]) if len(m.group(1)) == 3
                  else m.group(1), text.encode()).decode()


def table_rows():
    inc = (ROOT / "velto-readers/src/typst/math/tables.inc").read_text()
    symbols, emoji = inc.split("kEmoji")
    string = r'"((?:[^"\\]|\\.)*)"'
    rows = [(c_string(n), c_string(g), c_string(t), op == "true")
            for n, g, t, op in re.findall(r"\{" + string + ", " + string + ", " + string + r", (true|false)\}",
                                          symbols)]
    emojis = [(c_string(n), c_string(g)) for n, g in re.findall(r"\{" + string + ", " + string + r"\}", emoji)]
    return rows, emojis


PIECES = [
    # Fractions: groups lose their parentheses, an empty numerator at the start.
    ("a/b", r"\frac{a}{b}"),
    ("(a+b)/c", r"\frac{a + b}{c}"),
    ("a/(b+c)", r"\frac{a}{b + c}"),
    ("/b", r"\frac{}{b}"),
    ("a/b/c", r"\frac{\frac{a}{b}}{c}"),
    ("a/b^2", r"\frac{a}{b^{2}}"),
    ("x^2/y", r"\frac{x^{2}}{y}"),
    # Scripts: subscript first, one of each kind per pass, later passes nest.
    ("x^2_i", r"x_{i}^{2}"),
    ("x_a_b", r"{x_{a}}_{b}"),
    ("x^a^b^c", r"{{x^{a}}^{b}}^{c}"),
    # Blanks between attachments do not start a new base: no double superscript.
    ("x^a ^b", r"{x^{a}}^{b}"),
    ("x^a _b", r"x_{b}^{a}"),
    ("x^(a+b)", r"x^{a + b}"),
    ("x_(i^2)", r"x_{i^{2}}"),
    ("(a)^2", r"(a)^{2}"),
    ("^2", r"^{2}"),
    ("lim_(x -> 0) f", r"\lim\limits_{x \rightarrow 0}f"),
    ("max_i x", r"\max\limits_{i}x"),
    ("sum_(i=0)^n i", r"\sum_{i = 0}^{n}i"),
    # Shorthands and operator spacing.
    ("a <= b", r"a \leq b"),
    ("a:=b", "a \u2254 b"),
    ("a =: b", "a \u2255 b"),
    ("a -> b <==> c", r"a \rightarrow b \Longleftrightarrow c"),
    ("x |-> y", r"x \mapsto y"),
    ("a ~ b != c", r"a \sim b \neq c"),
    ("1, ..., n", r"1,\ldots,n"),
    ("[|x|]", "\u27E6x\u27E7"),
    ("||x||", r"\| x\|"),
    ("a >> b >>> c", r"a \gg b \ggg c"),
    ("-x", r"- x"),
    ("a+b", r"a + b"),
    ("a \u00D7 b \u2192 c", r"a \times b \rightarrow c"),
    ("\u2211 \u03B1", "\u2211\u03B1"),
    # Quoted text keeps one edge space on each side that has one.
    ('x "and" y', r"x\text{ and }y"),
    ('"a"b', r"\text{a}b"),
    ('x "a\\"b"', r'x\text{ a"b}'),
    ('"50% a_b {c}"', r"\text{50\% a\_b \{c\}}"),
    # Vertical bars.
    ("a | b", "a~|~b"),
    ("a|b", "a|b"),
    ("|x|", "|x|"),
    # Escapes.
    ("\\#", r"\#"),
    ("\\a", "a"),
    ("\\\\", r"\backslash"),
    ("\\% x", r"\% x"),
    ("\\_ ", r"\_"),
    # Embedded code is dropped, comments skipped.
    ("#x + 1", "+ 1"),
    ("a #f(b, c) d", "ad"),
    ("a // note\n b", "ab"),
    ("a /* b /* c */ d */ e", "ae"),
    # Percent signs.
    ("50%", r"50\%"),
    ("50% x", r"50\% x"),
    # Groups and closing characters.
    ("[a]", "[a]"),
    ("{a}", r"\{a\}"),
    ("f'(x)", "f'(x)"),
    ("(a", "(a)"),
    ("1.5 2x", "1.52x"),
    # Control words are kept apart from letters and digits.
    ("alpha x", r"\alpha x"),
    ("alpha 2", r"\alpha 2"),
    ("thin x", r"\, x"),
    ("x space", r"x\ "),
    ("space.nobreak x", "~x"),
    # Layout: line breaks and alignment points.
    ("a \\ b", "\\begin{array}{r}\na \\\\\nb\n\\end{array}"),
    ("a &= b \\ c &= d", "\\begin{aligned}\na & = b \\\\\nc & = d\n\\end{aligned}"),
    ("a & b & c", "\\begin{array}{rlr}\na & b & c\n\\end{array}"),
    ("a & b \\ c", "\\begin{aligned}\na & b \\\\\nc\n\\end{aligned}"),
]

NAMES = [
    ("alpha", r"\alpha"),
    ("epsilon.alt", r"\varepsilon"),
    ("a arrow.r.long b", r"a \longrightarrow b"),
    # The longest dotted extension that is a symbol; the rest stays unread.
    ("alpha.foo", r"\alpha.foo"),
    ("a arrow.r.foo", r"a \rightarrow .foo"),
    ("arrow.l.r.double.x", r"\Leftrightarrow .x"),
    ("quote.l.double", "``"),
    ("dif x", "dx"),
    ("RR", r"\mathbb{R}"),
    ("NN ZZ", r"\mathbb{N}\mathbb{Z}"),
    ("Rr RRR", "RrRRR"),
    ("sin x", r"\sin x"),
    ("Pr", r"\Pr"),
    ("abc", "abc"),
    ("\u03B1\u03B2", "\u03B1\u03B2"),
    # Unknown calls keep their arguments, joined without spaces.
    ("f(a, b)", "f(a,b)"),
    ("g(x; y)", "g(x;y)"),
    ("sin(x)", r"\sin(x)"),
    ("alpha(x)", r"\alpha(x)"),
    ("RR(x)", r"\mathbb{R}(x)"),
    ("f (x)", "f(x)"),
    # Built-in functions.
    ("frac(a, b)", r"\frac{a}{b}"),
    ("frac(a)", r"\frac{a}{}"),
    ("binom(n, k)", r"\binom{n}{k}"),
    ("sqrt(x)", r"\sqrt{x}"),
    ("root(3, x)", r"\sqrt[3]{x}"),
    ("root(x)", r"\sqrt{x}"),
    ("lr((a))", r"\left. (a) \right."),
    ("floor(x) ceil(x) round(x)",
     r"\left\lfloor x \right\rfloor\left\lceil x \right\rceil\left\lfloor x \right\rceil"),
    ("abs(x) norm(x)", r"|x|\left\| x \right\|"),
    ('op("arg") x', r"\arg x"),
    # Other texts do not become control words.
    ('op("tr") op("input")', r"\operatorname{tr}\operatorname{input}"),
    ('text("hi")', r"\text{hi}"),
    ("vec(1, 2)", "\\begin{pmatrix}\n1 \\\\\n2\n\\end{pmatrix}"),
    ("mat(1, 2; 3, 4)", "\\begin{pmatrix}\n1 & 2 \\\\\n3 & 4\n\\end{pmatrix}"),
    ("mat(1, 2; 3, 4;)", "\\begin{pmatrix}\n1 & 2 \\\\\n3 & 4\n\\end{pmatrix}"),
    ("cases(1 & x > 0, 0 & x <= 0)",
     "\\begin{cases}\n1 & x > 0 \\\\\n0 & x \\leq 0\n\\end{cases}"),
    ("overbrace(x, 1) underbrace(y)", r"\overset{1}{\overbrace{x}}\underbrace{y}"),
    ("underbrace(x, n)", r"\underset{n}{\underbrace{x}}"),
    ("accent(x, grave) accent(x, \\check) accent(x, zz)", r"\grave{x}\check{x}\hat{x}"),
    ("hat(x) tilde(x) arrow(v) dot(x) macron(x)", r"\hat{x}\widetilde{x}\vec{v}\dot{x}\overline{x}"),
    ("bold(x) cal(A) bb(R) frak(g) scr(L) upright(d)",
     r"\mathbf{x}\mathcal{A}\mathbb{R}\mathfrak{g}\mathscr{L}\mathrm{d}"),
    ("display(x) limits(y) cancel(z)", "xyz"),
    # attach: each combination of corners.
    ("attach(x)", "x"),
    ("attach(x, t: 1)", "x^{1}"),
    ("attach(x, b: 1)", "x_{1}"),
    ("attach(x, tr: 1)", "x^{1}"),
    ("attach(x, br: 1)", "x_{1}"),
    ("attach(x, t: 1, b: 2)", "x_{2}^{1}"),
    ("attach(x, tr: 1, br: 2)", "x_{2}^{1}"),
    ("attach(x, t: 1, tr: 2)", r"\overset{1}{x^{2}}"),
    ("attach(x, b: 1, br: 2)", r"\underset{1}{x_{2}}"),
    ("attach(x, tl: 1)", "{}^{1}x"),
    ("attach(x, bl: 1)", "{}_{1}x"),
    ("attach(x, tl: 1, bl: 2)", "{}_{2}^{1}x"),
    ("attach(x, tl: 1, tr: 2)", "{}^{1}x^{2}"),
    ("attach(x, t: 1, tr: 2, b: 3, br: 4, tl: 5, bl: 6)",
     r"{}_{6}^{5}\underset{3}{\overset{1}{x_{4}^{2}}}"),
    ("attach(x + y, t: 1)", "{x + y}^{1}"),
    ("attach(lim, b: n)", r"\lim\limits_{n}"),
]


@pytest.mark.parametrize("formula,expected", PIECES + NAMES)
def test_translation(formula, expected):
    assert tex(formula) == expected


def test_display_by_edge_spaces():
    assert maths("$x$ $ x $ $ x$ $x\n$ $\nx\n$ $  $") == [
        (False, "x"), (True, "x"), (False, "x"), (False, "x"), (True, "x"), (False, "")]


def test_hostile_math_keeps_the_document():
    # The depth limit leaves the rest of the parentheses to the enclosing level.
    [(_, deep)] = maths("$" + "(" * 100_000 + "$ after")
    assert deep.startswith("((((") and len(deep) > 50_000
    assert inline_text("$\"x$ after").endswith(" after")


SYMBOLS = [
    ("#sym.arrow.r", "\u2192"),
    ("#math.arrow.r", "\u2192"),
    ("#sym.space.nobreak", "\u00A0"),
    ("#sym.wide", "\u2001\u2001"),
    ("#emoji.rocket", "\U0001F680"),
    ("#emoji.face.joy", "\U0001F602"),
    # Names the tables do not hold are name strings, which show nothing.
    ("#emoji.Rocket", ""),
    ("#sym.nosuch", ""),
    # A call of a name no built-in has goes to the symbol table.
    ("#pi()", "\u03C0"),
    ("#sym.alpha()", "\u03B1"),
    # The double-struck capitals, some of them in the letterlike symbols.
    ("#sym.NN #math.AA #sym.ZZ", "\u2115 \U0001D538 \u2124"),
]


# A formula evaluated with a scope of its own: its names of two letters or
# more stand for their values; a single letter is always itself.
EVAL_SCOPES = [
    ('#eval("RR_1^NN", mode: "math", scope: (RR: math.NN, NN: math.RR))', "\u2115_{1}^{\u211D}"),
    ('#eval("xy + ab", mode: "math", scope: (xy: 5, ab: "q r"))', "5 + \\text{q r}"),
    ('#eval("x + a", mode: "math", scope: (x: 5))', "x + a"),
    ('#eval("vv^2", mode: "math", scope: (vv: $bold(v)$))', "{\\mathbf{v}}^{2}"),
    ('#eval("aa", mode: "math", scope: (aa: "#"))', "\\#"),
    # A function is no text: the name reads as it would unbound.
    ('#eval("ff(x)", mode: "math", scope: (ff: calc.abs))', "ff(x)"),
]


@pytest.mark.parametrize("source,expected", EVAL_SCOPES)
def test_eval_scope_in_math(source, expected):
    [(_, text)] = maths(source)
    assert text == expected


def test_eval_scope_copies_are_charged():
    # Every use copies the value's TeX: a long value used often runs the
    # budget dry instead of the memory.
    source = '#let s = "x" * 100000\n#eval("aa " * 100000, mode: "math", scope: (aa: s))'
    with pytest.raises(RuntimeError, match="^evaluation limit exceeded: steps$"):
        convert("typst", "json", source)


@pytest.mark.parametrize("source,expected", SYMBOLS)
def test_symbol_names(source, expected):
    assert inline_text(source) == expected


LOREM = " ".join(
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
    "et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut "
    "aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse "
    "cillum dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in "
    "culpa qui officia deserunt mollit anim id est laborum.".split())


@pytest.mark.parametrize("call,words", [
    ("lorem(3)", ["Lorem", "ipsum", "dolor"]),
    ("lorem(2.9)", ["Lorem", "ipsum"]),
    ("lorem(0)", []),
    ("lorem(-5)", []),
    ('lorem("x")', []),
    ("lorem()", []),
    ("lorem(70)", LOREM.split() + ["Lorem"]),
])
def test_lorem(call, words):
    assert inline_text("#" + call).split() == words


def test_lorem_is_bounded():
    words = inline_text("#lorem(1e9)").split()
    assert len(words) == 10_000
    assert words[:3] == ["Lorem", "ipsum", "dolor"] and words[69] == "Lorem"


# Whole formulas for the TeX judge.
FORMULAS = [
    "sum_(i=0)^n i = (n(n+1))/2",
    "integral_0^infinity e^(-x^2) dif x = sqrt(pi)/2",
    "lim_(n -> infinity) (1 + 1/n)^n = e",
    "f(x) = cases(x^2 & x >= 0, -x & x < 0)",
    "A = mat(1, 2; 3, 4) vec(x, y)",
    "x &= a + b \\ &= c",
    "a & b & c \\ d & e & f",
    "binom(n, k) = n!/(k!(n-k)!)",
    "forall epsilon > 0 exists delta > 0 : |x - a| < delta => |f(x) - f(a)| < epsilon",
    'x in RR "for all" x^2 >= 0',
    "attach(sum, t: n, b: i=1) overbrace(a + b, 2) underbrace(c, 1)",
    "norm(v) <= abs(a) root(3, x) floor(y) lr([z]) op(\"tr\") A",
    '"50% of a_b" arrow(v) hat(x) accent(x, breve)',
]

STYLE_NAMES = ["bold", "italic", "upright", "serif", "sans", "mono", "cal", "scr", "bb", "frak"]
ACCENT_NAMES = ["hat", "widehat", "tilde", "dot", "diaer", "grave", "acute", "breve", "caron", "check",
                "macron", "overline", "underline", "arrow", "circle"]
FUNCTION_CALLS = [
    "lr(x)", 'op("sin")', "floor(x)", "ceil(x)", "round(x)", "sqrt(x)", "root(x)", "root(3, x)",
    "frac(a, b)", "binom(a, b)", 'text("t")', "vec(a, b)", "mat(a, b; c, d)", "cases(a & b, c)",
    "overbrace(x)", "overbrace(x, y)", "underbrace(x)", "underbrace(x, y)", "accent(x, hat)",
    "attach(x, t: a, tr: b, b: c, br: d, tl: e, bl: f)", "inline(x)", "script(x)", "limits(x)",
    "cancel(x)", "display(x)", "sscript(x)", "scripts(x)", "stretch(x)", "abs(x)", "norm(x)",
    "f(x, y; z)",
]
OPERATOR_NAMES = ["arccos", "arcsin", "arctan", "arg", "cos", "cosh", "cot", "coth", "csc", "deg", "det",
                  "dim", "exp", "gcd", "hom", "inf", "ker", "lg", "lim", "liminf", "limsup", "ln", "log",
                  "max", "min", "Pr", "sec", "sin", "sinh", "sup", "tan", "tanh"]
SHORTHANDS = ["<==>", "<-->", "|->", ">->", "->>", "<<<", ">>>", "::=", "<=>", "-->", "<--", "==>", "<==",
              "...", "->", "<-", "=>", "<=", ">=", "!=", ":=", "=:", "[|", "|]", "||", "<<", ">>", "~"]


def test_symbol_rows_are_what_math_writes():
    rows, _ = table_rows()
    assert len(rows) == 363
    got = maths("\n\n".join("$" + name + "$" for name, _, _, _ in rows))
    assert [t for _, t in got] == [tex for _, _, tex, _ in rows]


@pytest.mark.skipif(shutil.which("pdflatex") is None, reason="pdflatex is missing")
def test_pdflatex_compiles_every_text(tmp_path):
    rows, _ = table_rows()
    sources = [name for name, _, _, _ in rows]
    sources += [f"{s}(x)" for s in STYLE_NAMES + ACCENT_NAMES] + FUNCTION_CALLS
    sources += OPERATOR_NAMES + [f"{n}(x)" for n in OPERATOR_NAMES] + [f"a {s} b" for s in SHORTHANDS]
    sources += ["AA ZZ", "x \\# \\$ \\% \\& \\_ \\{ \\} \\\\", '"\\\\ ~ ^ # & _ { } %"'] + FORMULAS
    texts = [t for _, t in maths("\n\n".join("$" + s + "$" for s in sources))]
    assert len(texts) == len(sources)
    # Unicode glyphs are not the judge's concern: each gets a placeholder.
    wide = sorted({c for t in texts for c in t if ord(c) > 0x7F})
    lines = [r"\documentclass{article}", r"\usepackage{amsmath,amssymb,latexsym,mathrsfs}"]
    lines += [r"\DeclareUnicodeCharacter{%04X}{?}" % ord(c) for c in wide]
    lines += [r"\begin{document}"]
    first = len(lines) + 1
    lines += [f"${t}$\\par" if "\n" not in t else "$" + t.replace("\n", " ") + "$\\par" for t in texts]
    lines += [r"\end{document}"]
    (tmp_path / "m.tex").write_text("\n".join(lines) + "\n", encoding="utf-8")
    run = subprocess.run(["pdflatex", "-interaction=nonstopmode", "m.tex"], cwd=tmp_path,
                         capture_output=True, text=True, timeout=300)
    log = (tmp_path / "m.log").read_text(encoding="latin-1")
    errors = []
    for m in re.finditer(r"^! (.*)$(?:.|\n)*?^l\.(\d+)", log, re.M):
        line = int(m.group(2))
        errors.append((m.group(1), sources[line - first] if first <= line < first + len(sources) else line))
    assert errors == []
    assert run.returncode == 0, log[-2000:]


# Names the pinned release does not know, with the glyph the table holds:
# spacing that release has no symbol for, and names it renamed or dropped.
UNKNOWN = {
    "dif": ("d", "a math function there, not a symbol"),
    "quad": ("\u2001", "math spacing, not a symbol"),
    "wide": ("\u2001\u2001", "math spacing, not a symbol"),
    "thin": ("\u2009", "math spacing, not a symbol"),
    "med": ("\u205F", "math spacing; the medium mathematical space"),
    "thick": ("\u2004", "math spacing; the three-per-em space"),
    "plus.circle": ("\u2295", "renamed plus.o"),
    "times.circle": ("\u2297", "renamed times.o"),
    "dot.circle": ("\u2299", "renamed dot.o"),
    "sect": ("\u2229", "renamed inter"),
    "sect.big": ("\u22C2", "renamed inter.big"),
    "sect.sq": ("\u2293", "renamed inter.sq"),
    "diff": ("\u2202", "renamed partial"),
    "planck.reduce": ("\u210F", "dropped; planck is U+0127 there"),
    "franc": ("\u20A3", "dropped"),
    "quote.angle.l": ("\u2039", "renamed quote.chevron.l.single"),
    "quote.angle.r": ("\u203A", "renamed quote.chevron.r.single"),
    "quote.angle.l.double": ("\u00AB", "renamed quote.chevron.l.double"),
    "quote.angle.r.double": ("\u00BB", "renamed quote.chevron.r.double"),
    "paren.double": ("\u2985", "renamed paren.stroked"),
    "bracket.double": ("\u27E6", "renamed bracket.stroked"),
    "bracket.double.l": ("\u27E6", "renamed bracket.stroked.l"),
    "bracket.double.r": ("\u27E7", "renamed bracket.stroked.r"),
    "angle.l": ("\u27E8", "renamed chevron.l"),
    "angle.r": ("\u27E9", "renamed chevron.r"),
    "angle.l.double": ("\u300A", "dropped; chevron.l.double is U+27EA"),
    "angle.r.double": ("\u300B", "dropped; chevron.r.double is U+27EB"),
}


def bare(text):
    return text[:-1] if text and 0xFE00 <= ord(text[-1]) <= 0xFE0F else text


def test_glyphs_are_the_pinned_release_glyphs():
    typst = pytest.importorskip("typst")
    assert importlib.metadata.version("typst") == RELEASE
    rows, emojis = table_rows()
    assert len(emojis) == 786
    # A fresh compiler per evaluation: in this release a compiler made from
    # bytes finds no source after its first evaluation, so every later one
    # would fail whatever it asks.
    def evaluate(expression):
        return typst.Compiler(b"").eval(expression)

    for module, table in (("sym", [(n, g) for n, g, _, _ in rows if n not in UNKNOWN]), ("emoji", emojis)):
        given = json.loads(evaluate("(" + ", ".join(f"str({module}.{n})" for n, _ in table) + ",)"))
        assert [(n, bare(g)) for (n, _), g in zip(table, given)] == table
    held = {n: g for n, g, _, _ in rows}
    for name, (glyph, why) in UNKNOWN.items():
        assert held[name] == glyph
        with pytest.raises(Exception, match="does not contain|unknown symbol modifier"):
            evaluate(f"str(sym.{name})")
        if why.startswith("renamed "):
            assert json.loads(evaluate(f"str(sym.{why.split()[1]})")) == glyph, name
    # The double-struck capitals, which the table leaves to a rule.
    capitals = [c * 2 for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"]
    given = json.loads(evaluate("(" + ", ".join(f"str(sym.{n})" for n in capitals) + ",)"))
    assert [inline_text(f"#sym.{n}") for n in capitals] == given
    # Each glyph is one character, but for `wide`.
    assert [n for n, g, _, _ in rows if len(g) != 1] == ["wide"]
    assert [n for n, g in emojis if len(g) != 1] == []
