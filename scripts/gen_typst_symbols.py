#!/usr/bin/env python3
"""Generates the Typst symbol data from one pinned release of PyPI's `typst`.

usage: gen_typst_symbols.py [REPO_ROOT]

Run at development time with the release pinned in the Makefile's
PIP_PACKAGES; rerun it rather than edit its outputs.  The symbol set comes
from the compiler itself: `dictionary(sym)` gives the names (and the two
submodules), the `repr` of each symbol lists every modifier combination with
its text, and a name whose compilation warns is deprecated.

Outputs:
  velto-ast/src/typst/symbols.inc
      every name of the set with its text and deprecation, sorted by name,
      with its rank in the set's own listing order
  velto-ast/src/typst/emoji.inc
      the same for the emoji set (none of its names is deprecated)
  velto-writers/src/math/typst/commands.inc
      the TeX math command table: for each of the 520 commands (in the
      order of velto-writers/data/math/order.txt) its Typst text.  The rows
      in FIXED below are chosen by hand; every other row takes the name under
      which the set provides the command's glyph (symbols.tsv), preferring a
      name that is not deprecated, then the one the set lists first, or the
      glyph itself when no name gives it.  Glyphs are compared without a
      trailing variation selector.

The choices made for the generated rows (several names, or none) are printed.
"""
import importlib.metadata
import json
import pathlib
import re
import sys

import typst

RELEASE = "0.15.0"

# Rows whose Typst text is chosen by hand: a name other than the one the set
# matching would pick, an ASCII form, or the character itself where the set
# has no name.
FIXED = {
    # Single non-ASCII characters.
    "Aries": "\u2648", "Bbbk": "\U0001D55C", "Bumpeq": "\u224E", "DD": "\u2145",
    "Finv": "\u2132", "Game": "\u2141", "Gemini": "\u264A", "Join": "\u22C8",
    "Leo": "\u264C", "Libra": "\u264E", "Lsh": "\u21B0", "Pluto": "\u2647",
    "Rsh": "\u21B1", "Scorpio": "\u264F", "Taurus": "\u2649", "Vvdash": "\u22AA",
    "aleph": "\u2135", "anchor": "\u2693", "barwedge": "\u2305", "beth": "\u2136",
    "between": "\u226C", "biohazard": "\u2623", "blacksmiley": "\u263B",
    "bowtie": "\u22C8", "bumpeq": "\u224F", "centerdot": "\u2B1D", "circeq": "\u2257",
    "rightmoon": "\u263D", "leftmoon": "\u263E", "sun": "\u263C",
    "gtreqqless": "\u2A8C", "lesseqqgtr": "\u2A8B", "daleth": "\u2138", "dd": "\u2146",
    "doteq": "\u2250", "doublebarwedge": "\u2306", "ee": "\u2147", "eqcirc": "\u2256",
    "eqslantgtr": "\u2A96", "eqslantless": "\u2A95", "eth": "\u00F0",
    "frownie": "\u2639", "gescc": "\u2AA9", "gimel": "\u2137", "hbar": "\u210F",
    "hslash": "\u210F", "ii": "\u2148", "intercal": "\u22BA", "jj": "\u2149",
    "leadsto": "\u2933", "lescc": "\u2AA8", "nVDash": "\u22AF", "subseteqq": "\u2AC5",
    "supseteqq": "\u2AC6", "obar": "\u233D", "pencil": "\u270E", "pitchfork": "\u22D4",
    "radiation": "\u2622", "recycle": "\u267B", "skull": "\u2620", "smiley": "\u263A",
    "strictfi": "\u297C", "strictif": "\u297D", "subsetneqq": "\u2ACB",
    "supsetneqq": "\u2ACC", "varkappa": "\U0001D718", "veebar": "\u22BB",
    "wasylozenge": "\u2311", "wp": "\u2118", "yinyang": "\u262F",
    # ASCII forms.
    "{": "{", "}": "}", "%": "%", "$": "\\$", "#": "\\#", "&": "&", "_": "\\_",
    "lbrack": "\\[", "rbrack": "\\]", "lparen": "\\(", "rparen": "\\)",
    "backslash": "\\\\", "prime": "'", "colon": ":", "ast": "*",
    "lbrace": "{", "rbrace": "}", "vert": "\\|", "lvert": "\\|", "rvert": "\\|",
    # Names.
    "|": "parallel",
    "langle": "chevron.l", "rangle": "chevron.r",
    "lfloor": "floor.l", "rfloor": "floor.r", "lceil": "ceil.l", "rceil": "ceil.r",
    "Vert": "bar.v.double", "lVert": "parallel", "rVert": "parallel",
    "ulcorner": "corner.l.t", "urcorner": "corner.r.t",
    "setminus": "without", "smallsetminus": "without",
    "infty": "oo", "to": "arrow.r",
    "le": "lt.eq", "leq": "lt.eq", "ne": "eq.not", "neq": "eq.not",
    "cdot": "dot.op", "cdotp": "dot.c", "pm": "plus.minus",
    "prod": "product", "int": "integral", "iint": "integral.double",
    "oint": "integral.cont",
    "emptyset": "nothing", "varnothing": "diameter",
    "sim": "tilde.op", "simeq": "tilde.eq", "cong": "tilde.equiv", "propto": "prop",
    "ll": "lt.double", "gg": "gt.double", "mid": "divides", "circ": "compose",
    "star": "star.op",
    "bot": "tack.t", "vdash": "tack.r",
    "neg": "not", "lnot": "not", "land": "and", "wedge": "and", "lor": "or", "vee": "or",
    "cap": "inter", "cup": "union", "Cap": "inter.double", "Cup": "union.double",
    "iff": "arrow.l.r.double", "implies": "arrow.r.double.long",
    "impliedby": "arrow.l.double.long", "longmapsto": "mapsto",
    "ldots": "dots.h", "cdots": "dots.h.c", "vdots": "dots.v", "ddots": "dots.down",
    "imath": "dotless.i", "Box": "square.stroked", "CheckedBox": "ballot.check",
    "Colon": "colon.double", "Diamond": "diamond.stroked", "Doteq": "eq.dots",
}

STRING = r'"((?:[^"\\]|\\.)*)"'
ENTRY = re.compile(r"\(\s*" + STRING + r"\s*,\s*" + STRING + r"\s*\)|" + STRING)
DEPRECATED = re.compile(r"^`([^`]+)` is deprecated")


def unescape(text):
    def one(m):
        if m.group(1):
            return chr(int(m.group(1), 16))
        return {"n": "\n", "t": "\t", "r": "\r"}.get(m.group(2), m.group(2))

    return re.sub(r"\\u\{([0-9a-fA-F]+)\}|\\(.)", one, text)


def bare(text):
    """The text without a trailing variation selector."""
    return text[:-1] if text and 0xFE00 <= ord(text[-1]) <= 0xFE0F else text


def symbol_set(compiler, module="sym"):
    """(name, text) for every name of the set, in its listing order."""
    out = []

    def walk(path):
        keys = json.loads(compiler.eval(f"dictionary({path}).keys()"))
        kinds = json.loads(compiler.eval(f"dictionary({path}).values().map(v => str(type(v)))"))
        for key, kind in zip(keys, kinds):
            full = f"{path}.{key}"
            if kind == "module":
                walk(full)
                continue
            assert kind == "symbol", (full, kind)
            shown = json.loads(compiler.eval(f"repr({full})"))
            assert shown.startswith("symbol(") and shown.endswith(")"), shown
            base = full[len(module) + 1:]
            for m in ENTRY.finditer(shown[len("symbol("):-1]):
                if m.group(3) is not None:
                    out.append((base, unescape(m.group(3))))
                else:
                    out.append((f"{base}.{unescape(m.group(1))}", unescape(m.group(2))))

    walk(module)
    return out


def warns(names):
    """Whether compiling the names in math gives a warning."""
    doc = "\n\n".join(f"$ {n} $" for n in names)
    _, warnings = typst.compile_with_warnings(doc.encode(), format="svg")
    return bool(warnings)


def deprecated_names(names):
    """The names whose compilation warns: families first, then each name of a
    family that warns."""
    families = {}
    for n in names:
        families.setdefault(n.split(".")[0], []).append(n)
    out = set()
    for members in families.values():
        if warns(members):
            out.update(n for n in members if warns([n]))
    return out


def cxx(text):
    return '"' + "".join(
        "\\x%02x" % b if b < 0x20 or b >= 0x7F or chr(b) in '"\\' else chr(b)
        for b in text.encode()) + '"'


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    version = importlib.metadata.version("typst")
    assert version == RELEASE, f"typst {version} installed, {RELEASE} pinned"
    compiler = typst.Compiler(b"")
    names = symbol_set(compiler)
    deprecated = deprecated_names([n for n, _ in names])

    rank = {n: i for i, (n, _) in enumerate(names)}
    assert len(rank) == len(names), "repeated name"
    header = (f"// Generated by scripts/gen_typst_symbols.py from the symbol set of Typst {RELEASE}\n"
              "// (PyPI `typst`; Typst is licensed under the Apache License 2.0); do not edit.\n\n")
    lines = [header, "inline constexpr SymbolName kSymbolNames[] = {\n"]
    for n, text in sorted(names, key=lambda x: x[0].encode()):
        lines.append(f"    {{{cxx(n)}, {cxx(text)}, {rank[n]}, {'true' if n in deprecated else 'false'}}},\n")
    lines.append("};\n")
    (root / "velto-ast/src/typst/symbols.inc").write_text("".join(lines))

    emoji = symbol_set(compiler, "emoji")
    emoji_rank = {n: i for i, (n, _) in enumerate(emoji)}
    assert len(emoji_rank) == len(emoji), "repeated emoji name"
    lines = [header.replace("symbol set", "emoji set"), "inline constexpr SymbolName kEmojiNames[] = {\n"]
    for n, text in sorted(emoji, key=lambda x: x[0].encode()):
        lines.append(f"    {{{cxx(n)}, {cxx(text)}, {emoji_rank[n]}, false}},\n")
    lines.append("};\n")
    (root / "velto-ast/src/typst/emoji.inc").write_text("".join(lines))

    glyphs = {}
    for line in (root / "velto-writers/data/math/symbols.tsv").read_text().splitlines():
        name, cp, _, _ = line.split("\t")
        glyphs[name] = chr(int(cp, 16))
    order = [n for n in (root / "velto-writers/data/math/order.txt").read_text().splitlines() if n]
    assert sorted(order) == sorted(glyphs)
    assert set(FIXED) <= set(order)

    by_glyph = {}
    for n, text in names:
        by_glyph.setdefault(bare(text), []).append(n)
    rows = []
    for command in order:
        if command in FIXED:
            rows.append((command, FIXED[command]))
            continue
        candidates = by_glyph.get(glyphs[command], [])
        ranked = sorted(candidates, key=lambda n: (n in deprecated, rank[n]))
        if not ranked:
            print(f"{command}: no name gives U+{ord(glyphs[command]):04X}; the character itself")
            rows.append((command, glyphs[command]))
            continue
        if len(ranked) > 1:
            print(f"{command}: {ranked[0]} (also {', '.join(ranked[1:])})")
        if ranked[0] in deprecated:
            print(f"{command}: only deprecated names: {ranked[0]}")
        rows.append((command, ranked[0]))
    lines = [f"// Generated by scripts/gen_typst_symbols.py with Typst {RELEASE}; do not edit.\n\n",
             "inline constexpr CommandRow kCommandRows[] = {\n"]
    lines += [f"    {{{cxx(c)}, {cxx(t)}}},\n" for c, t in rows]
    lines.append("};\n")
    (root / "velto-writers/src/math/typst/commands.inc").write_text("".join(lines))
    print(f"{len(names)} names ({len(deprecated)} deprecated), {len(emoji)} emoji names, "
          f"{len(rows)} command rows "
          f"({len(rows) - len(FIXED)} generated)")


if __name__ == "__main__":
    main()
