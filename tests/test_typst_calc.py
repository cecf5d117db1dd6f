"""Typst numbers through convert: int and float conversions, datetime and
the calc functions, exact on integers (judged by Python's int) with their
falls to floats (judged by math), their bounds, and the Typst compiler on
the common ground."""
import json
import math
import random
import sys
import time

import pytest

from _ffi_wrapper import convert
from test_typst_reader import typst_oracle  # noqa: F401 (the fixture)

STEPS = "evaluation limit exceeded: steps"

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)  # the results at the integer size cap have 22,500 digits


def plain(inlines):
    out = ""
    for x in inlines:
        if x["t"] == "Str":
            out += x["c"]
        elif x["t"] in ("Space", "SoftBreak"):
            out += " "
    return out


def values(expressions):
    """The repr of each expression, read in one document."""
    # An argument that is none is dropped, so `repr` of none is empty: the
    # type tells none from an empty text.
    source = "\n\n".join(f'#("<" + repr({e}) + "|" + type({e}) + ">")' for e in expressions)
    blocks = json.loads(convert("typst", "json", source))["blocks"]
    got = []
    for b in blocks:
        shown, kind = plain(b["c"])[1:-1].rsplit("|", 1)
        got.append("none" if kind == "none" else shown)
    assert len(got) == len(expressions), got
    return got


def one(expression):
    return values([expression])[0]


def number(text):
    """An int or float from our repr of it ("1.0e20" included)."""
    return float(text) if any(c in text for c in ".e") else int(text)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


BIG = [0, 1, -1, 7, -12, 10**18 + 9, -(3**90), 2**200 + 1, 10**40 - 33, 12345678901234567890123]


def exact_cases():
    rng = random.Random(64)
    cases = []
    for a in BIG:
        for b in BIG:
            if b != 0:
                cases.append((f"calc.rem({a}, {b})", a - b * trunc_div(a, b)))
                cases.append((f"calc.quo({a}, {b})", trunc_div(a, b)))
            cases.append((f"calc.gcd({a}, {b})", math.gcd(a, b)))
            cases.append((f"calc.lcm({a}, {b})", abs(a * b) // math.gcd(a, b) if a and b else 0))
    # Long divisions with multi-limb quotients, remainders and divisors.
    for _ in range(40):
        a = rng.randrange(-10**300, 10**300)
        b = rng.randrange(1, 10**rng.randrange(2, 150)) * rng.choice((1, -1))
        cases.append((f"calc.rem({a}, {b})", a - b * trunc_div(a, b)))
        cases.append((f"calc.quo({a}, {b})", trunc_div(a, b)))
        cases.append((f"calc.gcd({a}, {b})", math.gcd(a, b)))
    for a, b in [(2, 100), (-3, 41), (10, 0), (0, 0), (999999999, 20), (-2, 63)]:
        cases.append((f"calc.pow({a}, {b})", a**b))
    for a in [-3, 0, 1, 20, 21, 100]:
        cases.append((f"calc.fact({a})", math.factorial(max(a, 0))))
    for a, b in [(5, 2), (5, 0), (2, 5), (30, 15), (100, 50), (10**20, 3), (-5, 2), (5, -1)]:
        perm = math.perm(a, b) if 0 <= b <= a else 0
        binom = math.comb(a, b) if 0 <= b <= a else 0
        cases += [(f"calc.perm({a}, {b})", perm), (f"calc.binom({a}, {b})", binom)]
    for x in [-7, 0, 8, 10**30 + 1]:
        for op in ("abs", "floor", "ceil", "trunc", "round", "fract"):
            cases.append((f"calc.{op}({x})", {"abs": abs(x), "fract": 0}.get(op, x)))
        cases += [(f"calc.even({x})", x % 2 == 0), (f"calc.odd({x})", x % 2 == 1)]
    cases += [("calc.clamp(5, 1, 3)", 3), ("calc.clamp(0, 1)", 1), ("calc.clamp(-5, -10, 10)", -5),
              ("calc.min(3, -2, 10**0)", -2), ("calc.max(10000000000000000000001, 10000000000000000000000)",
                                                   10000000000000000000001)]
    return cases


def test_exact_path_agrees_with_python_int():
    cases = exact_cases()
    got = values([e for e, _ in cases])
    for (expression, expected), text in zip(cases, got):
        want = str(expected).lower() if isinstance(expected, bool) else str(expected)
        assert text == want, expression


# Each way out of the exact path, and where it lands.
BIG_LITERAL = "1" * 22_600  # 2,512 limbs: past the integer size cap
FALL_THROUGH = [
    ("calc.pow(2, -1)", "0.5"),
    ("calc.pow(2, 100000)", "float.inf"),  # past the size cap: the float infinity
    ("calc.pow(2, 63)", str(2**63)),  # past 64 bits, within the cap: exact
    ("calc.rem(7, 0)", "none"),
    ("calc.quo(7, 0)", "none"),
    ("calc.fact(4294967296)", "none"),  # 2^32 and above: the float factorial overflows
    ("calc.fact(10000)", "none"),  # past the size cap
    ("calc.perm(2000000, 1048577)", "0"),  # over 2^20 factors: the float product is infinite
    ("calc.binom(10, 4294967296)", "0"),
    (f"calc.rem({BIG_LITERAL}, 7)", "0"),
    (f"calc.quo({BIG_LITERAL}, 7)", "0"),
    (f"calc.gcd({BIG_LITERAL}, {BIG_LITERAL})", "0"),
    (f"calc.lcm({BIG_LITERAL}, 3)", "0"),
    ("calc.rem(7.5, 2)", "1.5"),
    ("calc.quo(7.5, 2)", "3"),
    ("calc.gcd(12.5, 5)", "2"),
    ("calc.lcm(4.0, 6)", "12"),
    ("calc.binom(5.0, 7)", "0"),
    ("calc.binom(10.0, 3)", "120"),
    ("calc.perm(10, 3.0)", "720"),
    ("calc.fact(20.0)", "2432902008176640000"),
    ("calc.fact(21.0)", "none"),
    ("calc.fact(-3.0)", "1"),
]


@pytest.mark.parametrize("expression,expected", FALL_THROUGH, ids=[c[0][:40] for c in FALL_THROUGH])
def test_fall_through_to_floats(expression, expected):
    assert one(expression) == expected


FLOAT_PATH = [
    ("calc.sqrt(2)", math.sqrt(2)), ("calc.sqrt(4)", 2.0), ("calc.ln(10)", math.log(10)),
    ("calc.log(100)", math.log(100) / math.log(10)), ("calc.log(8, base: 2)", math.log(8) / math.log(2)),
    ("calc.exp(0.5)", math.exp(0.5)), ("calc.sin(1)", math.sin(1)), ("calc.cos(1.5)", math.cos(1.5)),
    ("calc.tan(0.5)", math.tan(0.5)), ("calc.sinh(1)", math.sinh(1)), ("calc.cosh(1)", math.cosh(1)),
    ("calc.tanh(0.3)", math.tanh(0.3)), ("calc.norm(3, 4, 12)", 13.0),
    ("calc.abs(-2.5)", 2.5), ("calc.fract(2.75)", 0.75), ("calc.fract(-2.75)", -0.75),
    ("calc.floor(-2.5)", -3), ("calc.ceil(-2.5)", -2), ("calc.trunc(-2.5)", -2),
    ("calc.rem(-7.5, 2)", math.fmod(-7.5, 2)), ("calc.quo(-7.5, 2)", -3),
    ("calc.pow(2.0, 3)", 8.0), ("calc.pow(2, 0.5)", 2**0.5), ("calc.pow(2.0, -2)", 0.25),
    ("calc.clamp(2.5, 1, 2)", 2.0), ("calc.min(3, 1.5, \"a\")", 1.5), ("calc.max(1, 2.5pt)", 2.5),
    ("calc.even(4.0)", True), ("calc.odd(3.0)", True), ("calc.even(2.5)", False),
]


def test_float_path_agrees_with_math():
    got = values([e for e, _ in FLOAT_PATH])
    for (expression, expected), text in zip(FLOAT_PATH, got):
        if isinstance(expected, bool):
            assert text == str(expected).lower(), expression
        elif expression.startswith("calc.max(1, 2.5pt"):
            assert text == "2.5pt", expression  # the chosen value keeps its unit
        else:
            value = number(text)
            assert type(value) is type(expected) and value == expected, expression


def test_angles_are_degrees():
    assert values(["calc.asin(1)", "calc.acos(0.5)", "calc.atan(1)", "type(calc.asin(1))"]) == [
        "90.0deg", f"{math.degrees(math.acos(0.5))!r}deg", "45.0deg", '"length"']
    # The ordinate comes first: the angle of the point (y, x).
    assert one("calc.atan2(1, 0)") == "90.0deg"


def test_round_halves_to_even_on_the_binary_value():
    rng = random.Random(2675)
    cases = [(2.675, 2), (0.125, 2), (2.5, 0), (3.5, 0), (-2.5, 0), (1.005, 2), (0.5, 0), (1e20 + 0.5, 3)]
    cases += [(rng.uniform(-1000, 1000), rng.randrange(0, 16)) for _ in range(150)]
    exprs = [f"calc.round({x!r}, digits: {d})" for x, d in cases]
    for (x, d), text in zip(cases, values(exprs)):
        want = round(x, d)
        if d == 0:
            assert text == str(int(want)), (x, d)
        else:
            assert float(text) == want, (x, d)
    # digits is clamped to 0 to 15, and an int is itself.
    assert values(["calc.round(2.7)", "calc.round(1.23456789012345678, digits: 20)",
                   "calc.round(2.7, digits: -1)", "calc.round(7, digits: 2)"]) == [
        "3", repr(round(1.23456789012345678, 15)), "3", "7"]


CONVERSIONS = [
    ('int(" 12 ")', "12"), ('int(" 42.9 ")', "42"), ('int("x")', "0"), ("int(3.9)", "3"), ("int(-3.9)", "-3"),
    ("int()", "0"), ("int(true)", "0"), ('int("1e3")', "1000"), ('int("-inf")', "0"), ("int(1e20)", str(10**20)),
    ('int("\u00a07\u3000")', "7"), ("int(12345678901234567891)", "12345678901234567891"),
    ('float("2.5")', "2.5"), ("float(true)", "0.0"), ("float()", "0.0"), ("float(3)", "3.0"),
    ('float("+1.5e-3")', "0.0015"), ('float("1e400")', "float.inf"), ('float("-1e-400")', "-0.0"),
    ('float("nan(1)")', "0.0"), ('float("1_0")', "0.0"), ('float("--1")', "0.0"), ('type(float("INF"))', '"float"'),
    ("float(50%)", "50.0"),
]


@pytest.mark.parametrize("expression,expected", CONVERSIONS)
def test_int_and_float(expression, expected):
    assert one(expression) == expected


DATETIMES = [
    ("datetime(year: 2024, month: 3, day: 7)", '"2024-03-07"'),
    ("datetime(year: 2024, month: 3, day: 7, hour: 9, minute: 5, second: 0)", '"2024-03-07 09:05:00"'),
    ("datetime(year: 2024, month: 3, day: 7, hour: 9, minute: 5)", '"2024-03-07"'),
    ("datetime(year: 12345, month: 13, day: 40.9)", '"12345-13-40"'),
    ("datetime(year: -5, month: 3, day: 1e12)", '"0000-03-2147483647"'),
    ("datetime(year: 2024, month: 3)", "none"),
    ('datetime(year: 2024, month: "3", day: 1)', "none"),
]


@pytest.mark.parametrize("expression,expected", DATETIMES)
def test_datetime(expression, expected):
    assert one(expression) == expected


def test_unknown_calc_names_and_missing_arguments():
    assert values(["calc.nonsense(1)", "calc.sqrt(\"4\")", "calc.pow(2)", "calc.atan2(1)", "calc.rem(1)",
                   "calc.min()", "calc.clamp(1)"]) == ["none"] * 7
    assert one("calc.pow(3, 2) + calc.gcd(4, 6)") == "11"


# Each document finishes in bounded time; the slow ones are turned away by
# the evaluation budget.
NEVER_CRASH = [
    ("binom of huge floats", "#calc.binom(1e300, 1e299)", "0"),
    ("a million perm calls", '#for c in "x" * 1000000 { calc.perm(1e6, 1e6) }', STEPS),
    ("gcd of 100,000-digit literals", f"#calc.gcd({'7' * 100000}, {'3' * 100000})", "0"),
    ("gcd within the cap", f"#calc.gcd({'7' * 22000}, {'3' * 21999})", None),
    ("rem within the cap", f"#calc.rem({'7' * 22000}, {'3' * 11000})", None),
    ("fact at the cap", "#calc.fact(6000)", None),
    ("perm at the cap", "#calc.perm(1000000, 1000000)", None),
    ("pow at the cap", "#calc.pow(999999999, 2500)", None),
    ("exact factors in a loop", '#for c in "x" * 100000 { calc.binom(100000, 50000) }', STEPS),
]


@pytest.mark.parametrize("name,source,outcome", NEVER_CRASH, ids=[c[0] for c in NEVER_CRASH])
def test_never_a_crash(name, source, outcome):
    start = time.monotonic()
    if outcome == STEPS:
        with pytest.raises(RuntimeError) as failure:
            convert("typst", "json", source)
        assert str(failure.value) == STEPS
    else:
        blocks = json.loads(convert("typst", "json", source))["blocks"]
        if outcome is not None:
            assert plain(blocks[0]["c"]) == outcome
    # Generous: the point is that none of these runs away.
    assert time.monotonic() - start < 20


def shown(expression):
    """The text of one value, in a document of its own (one evaluation)."""
    blocks = json.loads(convert("typst", "json", f"#{expression}"))["blocks"]
    return plain(blocks[0]["c"]) if blocks else ""


def test_exact_results_at_the_cap():
    # The largest exact results are still exact, and checked against Python.
    big, small = "7" * 22000, "3" * 11000
    assert shown(f"calc.rem({big}, {small})") == str(int(big) % int(small))
    assert shown(f"calc.quo({big}, {small})") == str(int(big) // int(small))
    assert shown("calc.pow(999999999, 2500)") == str(999999999**2500)
    # Consecutive Fibonacci numbers take the most steps of Euclid's.
    f0, f1, limit = 1, 1, 10**22000
    while f1 < limit:
        f0, f1 = f1, f0 + f1
    assert shown(f"calc.gcd({f1}, {f0})") == "1"
    assert shown(f"calc.gcd({f1 * 6}, {f0 * 4})") == "2"
    # The product is past the cap: the float path's infinity becomes 0.
    assert shown(f"calc.lcm({f0}, {f0 - 1})") == "0"
    rng = random.Random(1)
    for k, j in [(20000, 20000), (20000, 5000), (400, 399)]:
        a, b = rng.randrange(10**k) * 12, rng.randrange(10**j) * 18
        assert shown(f"calc.gcd({a}, {b})") == str(math.gcd(a, b)), (k, j)
        assert shown(f"calc.lcm({a % 10**9000}, {b % 10**9000})") == str(math.lcm(a % 10**9000, b % 10**9000))


def limbs(n):
    return (len(str(n)) + 8) // 9


def test_factor_products_up_to_the_cap():
    # The last factorial and arrangement computed exactly, and the first past
    # the cap, which goes to the float path (none and 0 there).
    # last - 1 is the largest k whose k! has at most 2,499 limbs: one more
    # factor still fits.
    k = int(next(n for n in range(2, 10000) if math.lgamma(n + 1) / math.log(1e9) > 2499)) - 3
    while limbs(math.factorial(k + 1)) <= 2499:
        k += 1
    last = k + 1
    assert shown(f"calc.fact({last})") == str(math.factorial(last))
    assert shown(f"calc.fact({last + 1})") == ""
    assert shown(f"calc.perm({last - 1}, {last - 1})") == str(math.factorial(last - 1))
    assert shown(f"calc.perm({last + 5}, {last})") == "0"
    # Far past the cap the result is known at once: the budget is not spent.
    assert shown('for c in "x" * 100 { calc.fact(100000); calc.perm(1000000, 10000) }') == "0" * 100


# On the common ground (integers within 64 bits, finite floats) the compiler
# gives the same values.  Deliberate differences, left out here: `quo`
# truncates toward zero (the compiler floors), `round` rounds the binary
# value half to even and gives an int without digits (the compiler rounds
# the decimal text half away from zero and gives a float), `atan2` takes
# the ordinate first, results past 64 bits stay exact (the compiler fails),
# and a missing or unusable argument gives none or 0 where the compiler
# fails.
ORACLE = [
    "calc.pow(2, 10)", "calc.pow(2.0, 3)", "calc.pow(2, -1)", "calc.fact(20)", "calc.perm(10, 3)",
    "calc.binom(10, 3)", "calc.gcd(12, 18)", "calc.lcm(4, 6)", "calc.rem(-7, 2)", "calc.rem(7.5, 2)",
    "calc.quo(7, 2)", "calc.abs(-3)", "calc.min(3, 1.5)", "calc.max(3, 1.5)", "calc.clamp(5, 1, 3)",
    "calc.even(4)", "calc.odd(4)", "calc.floor(-2.5)", "calc.ceil(2.1)", "calc.trunc(-2.7)", "calc.fract(2.75)",
    "calc.sqrt(2)", "calc.log(100)", "calc.ln(10)", "calc.norm(3, 4)", "calc.sin(1)", "int(\"12\")",
    "int(-3.9)", "float(\"2.5\")", "float(3)", "calc.round(3.14159, digits: 2)",
]


def test_compiler_agrees_on_calc(typst_oracle, tmp_path):  # noqa: F811
    ours = [number(t) if t not in ("true", "false") else t == "true" for t in values(ORACLE)]
    for expression, mine in zip(ORACLE, ours):
        path = tmp_path / "main.typ"
        path.write_text(f"#metadata({expression}) <probe>", encoding="utf-8")
        (expected,) = json.loads(typst_oracle.query(str(path), "<probe>", field="value"))
        assert type(mine) is type(expected) and mine == expected, expression
