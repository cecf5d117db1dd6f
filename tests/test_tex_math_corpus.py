"""Real TeX formulas (tests/corpus/tex-math) through the three math outputs:
the formula objects of ODT (MathML), the Office Math of DOCX and Typst math.
Each output either writes the formula as math or falls back to its TeX
source; a command the engine does not know never shows as a variable."""
import io
import json
import re
import zipfile

import pytest

import corpus_words
from _ffi_wrapper import convert

FORMULAS = (corpus_words.CORPUS / "tex-math" / "formulas.txt").read_text(encoding="utf-8").splitlines()

# The lines (numbers of formulas.txt) that fall back in every output, and why.
KNOWN_FALLBACKS = {
    14,  # \middle after a \left whose body holds only scripts and a slash
    22,  # a line break inside a group of running math
    31,  # a matrix cell that opens with a superscript on nothing
    143,  # an empty commutative diagram
    146,  # \foo, defined nowhere
}


def document(tex):
    return json.dumps(
        {
            "rizozi-api-version": [1, 23, 1, 2],
            "meta": {},
            "blocks": [{"t": "Para", "c": [{"t": "Math", "c": [{"t": "DisplayMath"}, tex]}]}],
        }
    )


def odt_math(tex):
    package = zipfile.ZipFile(io.BytesIO(convert("json", "odt", document(tex))))
    objects = [n for n in package.namelist() if re.fullmatch(r"Formula-\d+/content\.xml", n)]
    return package.read(objects[0]).decode() if objects else None


def docx_math(tex):
    package = zipfile.ZipFile(io.BytesIO(convert("json", "docx", document(tex))))
    body = package.read("word/document.xml").decode()
    return body if "<m:oMath" in body else None


def typst_math(tex):
    out = convert("json", "typst", document(tex))
    out = out.decode() if isinstance(out, bytes) else out
    return out.strip() if out.lstrip().startswith("$") else None


OUTPUTS = {"odt": odt_math, "docx": docx_math, "typst": typst_math}


@pytest.fixture(scope="module")
def results():
    return {name: [f(tex) for tex in FORMULAS] for name, f in OUTPUTS.items()}


@pytest.mark.parametrize("output", sorted(OUTPUTS))
def test_formulas_convert_to_math(results, output):
    fallbacks = {i for i, r in enumerate(results[output], 1) if r is None}
    assert len(fallbacks) <= 0.05 * len(FORMULAS), sorted(fallbacks)
    # No formula outside the known list falls back (and line 120, \phantom,
    # which Office Math styles have no form for, in DOCX alone).
    known = KNOWN_FALLBACKS | ({120} if output == "docx" else set())
    assert fallbacks <= known, sorted(fallbacks - known)


def test_no_command_name_becomes_a_variable(results):
    # A multi-letter identifier spelled like a command of the source is the
    # command's name shown as math, unless the command is a named function.
    functions = {"sin", "lim", "mod", "limsup", "liminf", "max", "min", "log", "exp", "det", "cos"}
    for i, (tex, mathml) in enumerate(zip(FORMULAS, results["odt"]), 1):
        if mathml is None:
            continue
        names = {m for m in re.findall(r"<mi[^>]*>([A-Za-z]{2,})</mi>", mathml) if "\\" + m in tex}
        assert names <= functions, (i, tex, names)


def test_typst_output_compiles(results):
    typst = pytest.importorskip("typst")
    formulas = [r for r in results["typst"] if r is not None]
    source = "\n\n".join(formulas).encode()
    try:
        typst.compile(source, format="svg")
    except Exception:
        failing = []
        for r in formulas:
            try:
                typst.compile(r.encode(), format="svg")
            except Exception as e:  # noqa: BLE001 - the message names the fault
                failing.append((r, str(e)[:200]))
        pytest.fail(f"{len(failing)} formulas do not compile: {failing}")


@pytest.mark.parametrize(
    "tex, typst",
    [
        (r"{a \over b}", "a / b"),
        (r"\left( a \over b \right) + c", "(a / b) + c"),
        (r"\begin{matrix} 1 \over 2 & x \end{matrix}", "1 / 2 & x"),
        (r"a \atop b", "mat(delim: #none, a; b)"),
        (r"\dbinom{n}{k}+\tbinom{n}{k}", "binom(n, k) + binom(n, k)"),
        (r"\cfrac{1}{1+x}", "frac(1, 1 + x)"),
        (r"\genfrac(){0pt}{}{a}{b}", "binom(a, b)"),
        (r"\genfrac{}{}{0.8pt}{}{a}{b+c}", "frac(a, b + c)"),
        (r"\smash{x}\mathrlap{y}\mathinner{z}\mathnormal{w}", "x y z w"),
        (r"\Large x\color{red}y", "x y"),
        # A colour Typst names, or given in hex, is kept; another is dropped.
        (r"\textcolor{blue}{z}+\textcolor[HTML]{00FF00}{w}", '#text(fill: blue)[$z$] + #text(fill: rgb("#00FF00"))[$w$]'),
        (r"\textcolor{Maroon}{z}", "z"),
        (r"\kern1em x\mkern18mu y\hspace{2em}z\kern0pt w", "quad x quad y #h(2em) z w"),
        (r"\rm ab", "upright(a b)"),
        (r"\colorbox{red}{a b}", 'upright("a b")'),
        (r"\raisebox{5pt}{up}", 'upright("up")'),
        (r"\hphantom{x}\vphantom{y}", "#hide[x]"),
        (r"\underbar{X}", "underline(X)"),
        (r"\overbracket{a+b}^{n} \underbracket[1pt]{x}_y", "overbracket(a + b, n) underbracket(x, y)"),
        (r"\gdef\sq#1{#1^2}\sq{x}", "x^2"),
        (r"\text{\i\j}", 'upright("ıȷ")'),
    ],
)
def test_commands_read_as_tex_means_them(tex, typst):
    assert typst_math(tex) == f"$ {typst} $"


def test_colour_is_kept_in_mathml():
    tex = r"\textcolor{red}{x}+1"
    assert '<mstyle mathcolor="red"><mi>x</mi></mstyle>' in odt_math(tex)
    assert docx_math(tex) is not None


@pytest.mark.parametrize("tex", [r"\foo", r"x + \undefinedcommand{y}", r"\frac{a}{\nosuch}"])
def test_unknown_commands_fall_back_everywhere(tex):
    for name, f in OUTPUTS.items():
        assert f(tex) is None, name
