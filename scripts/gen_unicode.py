#!/usr/bin/env python3
"""Generates the Unicode tables of velto-ast/src/unicode/.

usage: gen_unicode.py [REPO_ROOT]

Everything is pinned to Unicode 14.0: categories, case mappings, case folding
and East Asian widths come from Python 3.11's unicodedata and str methods
(which are exactly 14.0); the binary properties come from the Unicode data
files under /usr/share/unicode (Debian's unicode-data), cut back to the code
points assigned by 14.0 with DerivedAge.txt. The display-width tables use the
emoji data file as it stands (Emoji 15.0).

Outputs:
  velto-ast/src/unicode/tables.inc        private tables of unicode.cpp
  velto-ast/src/unicode/width_tables.hpp  display-width range tables
  velto-ast/tests/data/unicode_reference.txt  per-code-point reference dump
"""
import os
import sys
import unicodedata

UCD = "/usr/share/unicode"
N = 0x110000
PINNED = (14, 0)

assert unicodedata.unidata_version == "14.0.0", unicodedata.unidata_version

CATEGORIES = ["Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl",
              "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc",
              "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"]

CAT = [unicodedata.category(chr(c)) for c in range(N)]


def parse_ranges(path, wanted):
    """Code points per property name from a `cp[..cp] ; Prop` file."""
    found = {w: set() for w in wanted}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            if fields[1] not in found:
                continue
            lo, _, hi = fields[0].partition("..")
            lo = int(lo, 16)
            hi = int(hi, 16) if hi else lo
            found[fields[1]].update(range(lo, hi + 1))
    return found


def ages():
    age = {}
    with open(os.path.join(UCD, "DerivedAge.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cps, ver = [x.strip() for x in line.split(";")]
            lo, _, hi = cps.partition("..")
            lo = int(lo, 16)
            hi = int(hi, 16) if hi else lo
            v = tuple(int(x) for x in ver.split("."))
            for c in range(lo, hi + 1):
                age[c] = v
    return age


AGE = ages()


def in_pinned(c):
    return c in AGE and AGE[c] <= PINNED


def to_ranges(members):
    out = []
    start = None
    prev = None
    for c in sorted(members):
        if start is None:
            start = prev = c
        elif c == prev + 1:
            prev = c
        else:
            out.append((start, prev))
            start = prev = c
    if start is not None:
        out.append((start, prev))
    return out


def is_nonchar(c):
    return (c & 0xFFFE) == 0xFFFE or 0xFDD0 <= c <= 0xFDEF


def extend_forward(members):
    """Members plus the unassigned code points that follow a member, so that
    rows separated only by unassigned code points merge."""
    out = set()
    prev = False
    for c in range(N):
        if c in members:
            out.add(c)
            prev = True
        elif prev and CAT[c] == "Cn" and not is_nonchar(c):
            out.add(c)
        else:
            prev = False
    return out


def hexcp(c):
    return "0x%04X" % c


def range_rows(rows, per_line=4):
    cells = ["{%s, %s}" % (hexcp(a), hexcp(b)) for a, b in rows]
    lines = []
    for i in range(0, len(cells), per_line):
        lines.append("    " + ", ".join(cells[i:i + per_line]) + ",")
    return "\n".join(lines)


def range_array(name, rows, comment):
    return ("// %s\ninline constexpr std::array<CodePointRange, %d> %s{{\n%s\n}};\n"
            % (comment, len(rows), name, range_rows(rows)))


# ---------------------------------------------------------------- width tables

def width_tables():
    combining = to_ranges(extend_forward(
        {c for c in range(N) if CAT[c] in ("Mn", "Me") and c != 0xFE0F}))
    comb_set = set()
    for a, b in combining:
        comb_set.update(range(a, b + 1))
    fmt = to_ranges(extend_forward(
        {c for c in range(N) if CAT[c] == "Cf" or c == 0xFE0F}))
    fmt_set = set()
    for a, b in fmt:
        fmt_set.update(range(a, b + 1))

    wide_members = {c for c in range(N)
                    if CAT[c] != "Cn" and c not in comb_set
                    and unicodedata.east_asian_width(chr(c)) in ("W", "F")}
    wide_set = extend_forward(wide_members) - comb_set - fmt_set
    # The unassigned planes 4 to 13 and U+E0000 count as wide.
    for plane in range(4, 14):
        wide_set.update(range(plane << 16, (plane << 16) + 0xFFFE))
    wide_set.add(0xE0000)
    # The hiragana row starts at the unassigned U+3040 and stops at U+3096,
    # leaving the two unassigned code points before the combining marks.
    wide_set.add(0x3040)
    wide_set.discard(0x3097)
    wide_set.discard(0x3098)
    wide = to_ranges(wide_set)

    emoji_props = parse_ranges(os.path.join(UCD, "emoji", "emoji-data.txt"),
                               ["Emoji", "Emoji_Modifier_Base"])
    emoji = to_ranges(emoji_props["Emoji"])
    modbase = to_ranges(emoji_props["Emoji_Modifier_Base"])

    assert len(combining) == 304, len(combining)
    assert len(fmt) == 20, len(fmt)
    assert len(wide) == 96, len(wide)
    assert len(emoji) == 151, len(emoji)
    # The membership is that of the data file; merged, it makes 40 rows.
    assert len(modbase) == 40, len(modbase)
    assert combining[0] == (0x300, 0x36F) and combining[-1] == (0xE0100, 0xEFFFD)
    assert wide[:3] == [(0x1100, 0x115F), (0x231A, 0x231B), (0x2329, 0x232A)]
    assert (0x3040, 0x3096) in wide and (0x16FF0, 0x1BBFF) in wide
    assert emoji[-1] == (0x1FAF0, 0x1FAF8) and modbase[0] == (0x261D, 0x261D)

    out = ["// Generated by scripts/gen_unicode.py; do not edit.",
           "// Display-width ranges: sorted, non-overlapping, inclusive.",
           "#pragma once", "", "#include <array>", "",
           '#include "velto-ast/src/unicode/range.hpp"', "",
           "namespace velto_ast::unicode::width {", ""]
    out.append(range_array(
        "combining", combining,
        "Nonspacing and enclosing marks (Mn, Me) of Unicode 14.0, without U+FE0F."))
    out.append(range_array(
        "format", fmt, "Format characters (Cf) of Unicode 14.0, and U+FE0F."))
    out.append(range_array(
        "wide", wide,
        "East Asian Wide and Fullwidth of Unicode 14.0 less the combining rows;\n"
        "// the unassigned planes 4 to 13 and U+E0000 count as wide."))
    out.append(range_array("emoji", emoji, "Emoji property of Emoji 15.0."))
    out.append(range_array("modifier_base", modbase,
                           "Emoji_Modifier_Base property of Emoji 15.0."))
    out.append("}  // namespace velto_ast::unicode::width")
    return "\n".join(out) + "\n"


# ------------------------------------------------------------ private tables

def category_runs():
    runs = []
    start = 0
    for c in range(1, N + 1):
        if c == N or CAT[c] != CAT[start]:
            if CAT[start] != "Cn":
                runs.append((start, c - 1, CAT[start]))
            start = c
    return runs


def case_map(fn):
    rows = []
    for c in range(N):
        if 0xD800 <= c <= 0xDFFF:
            continue
        s = chr(c)
        m = fn(s)
        if m != s:
            assert 1 <= len(m) <= 3
            rows.append((c, [ord(x) for x in m]))
    return rows


def case_rows(name, rows):
    lines = ["inline constexpr CaseMapping %s[] = {" % name]
    for c, m in rows:
        m = m + [0] * (3 - len(m))
        lines.append("    {%s, {%s}}," % (hexcp(c), ", ".join(hexcp(x) for x in m)))
    lines.append("};")
    return "\n".join(lines)


def pinned_property(path, name):
    return to_ranges({c for c in parse_ranges(path, [name])[name] if in_pinned(c)})


def private_tables():
    proplist = os.path.join(UCD, "PropList.txt")
    derived = os.path.join(UCD, "DerivedCoreProperties.txt")
    emoji_path = os.path.join(UCD, "emoji", "emoji-data.txt")
    white = pinned_property(proplist, "White_Space")
    alpha = pinned_property(derived, "Alphabetic")
    cased = pinned_property(derived, "Cased")
    ignorable = pinned_property(derived, "Case_Ignorable")
    names = ["Emoji", "Emoji_Presentation", "Emoji_Modifier",
             "Emoji_Modifier_Base", "Emoji_Component", "Extended_Pictographic"]
    props = parse_ranges(emoji_path, names)
    emoji = {}
    for n in names:
        if n == "Extended_Pictographic":
            # The property reserves unassigned code points on purpose; those
            # assigned after 14.0 were reserved, and so members, in 14.0 too.
            emoji[n] = to_ranges(props[n])
        else:
            emoji[n] = to_ranges({c for c in props[n] if in_pinned(c)})

    out = ["// Generated by scripts/gen_unicode.py; do not edit.",
           "// Unicode 14.0 tables private to unicode.cpp.", ""]
    out.append("inline constexpr CategoryRun category_runs[] = {")
    for a, b, cat in category_runs():
        out.append("    {%s, %s, GeneralCategory::%s}," % (hexcp(a), hexcp(b), cat))
    out.append("};")
    out.append("")
    for cname, rows in [("white_space_ranges", white), ("alphabetic_ranges", alpha),
                        ("cased_ranges", cased), ("case_ignorable_ranges", ignorable),
                        ("emoji_ranges", emoji["Emoji"]),
                        ("emoji_presentation_ranges", emoji["Emoji_Presentation"]),
                        ("emoji_modifier_ranges", emoji["Emoji_Modifier"]),
                        ("emoji_modifier_base_ranges", emoji["Emoji_Modifier_Base"]),
                        ("emoji_component_ranges", emoji["Emoji_Component"]),
                        ("extended_pictographic_ranges", emoji["Extended_Pictographic"])]:
        out.append("inline constexpr CodePointRange %s[] = {" % cname)
        out.append(range_rows(rows))
        out.append("};")
        out.append("")
    out.append(case_rows("lower_mappings", case_map(str.lower)))
    out.append("")
    out.append(case_rows("upper_mappings", case_map(str.upper)))
    out.append("")
    out.append(case_rows("fold_mappings", case_map(str.casefold)))
    out.append("")
    out.append(decomposition_ascii_rows())
    return "\n".join(out) + "\n"


def decomposition_ascii_rows():
    """Non-ASCII characters whose canonical decomposition holds an ASCII
    character (never more than one), with that character."""
    rows = []
    for c in range(0x80, N):
        if 0xD800 <= c <= 0xDFFF:
            continue
        kept = [x for x in unicodedata.normalize("NFD", chr(c)) if ord(x) < 0x80]
        assert len(kept) <= 1, hex(c)
        if kept:
            rows.append((c, kept[0]))
    out = ["inline constexpr DecompositionAscii decomposition_ascii[] = {"]
    for i in range(0, len(rows), 4):
        out.append("    " + " ".join("{%s, %s}," % (hexcp(c), "'\\''" if a == "'" else
                                                    "'\\\\'" if a == "\\" else "'%s'" % a)
                                     for c, a in rows[i:i + 4]))
    out.append("};")
    return "\n".join(out)


def reference_dump():
    """Per-code-point expectations straight from Python, for the tests:
    category runs as `C first last cat`, lower-case mappings as
    `L cp mapped...`."""
    lines = ["# Generated by scripts/gen_unicode.py from Python's unicodedata."]
    start = 0
    for c in range(1, N + 1):
        if c == N or CAT[c] != CAT[start]:
            lines.append("C %X %X %s" % (start, c - 1, CAT[start]))
            start = c
    for c in range(N):
        if 0xD800 <= c <= 0xDFFF:
            continue
        m = chr(c).lower()
        if m != chr(c):
            lines.append("L %X %s" % (c, " ".join("%X" % ord(x) for x in m)))
    return "\n".join(lines) + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..")
    base = os.path.join(root, "velto-ast", "src", "unicode")
    write(os.path.join(base, "width_tables.hpp"), width_tables())
    write(os.path.join(base, "tables.inc"), private_tables())
    write(os.path.join(root, "velto-ast", "tests", "data", "unicode_reference.txt"),
          reference_dump())


if __name__ == "__main__":
    main()
