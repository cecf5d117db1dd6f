"""Typst show rules through convert: selectors, transforms, the content a
rule governs, the order of rules, and their cost."""
import json
import time

import pytest

from _ffi_wrapper import convert
from test_typst_code import text


def blocks(source):
    return json.loads(convert("typst", "json", source))["blocks"]


RULES = [
    # Text selectors cut Str inlines; the text around each match remains.
    ('#show "cat": "dog"\nA cat and cats.', "A dog and dogs."),
    ('#show "": "x"\nab', "ab"),
    ('#show "aa": "b"\naaa', "ba"),
    # Regex selectors, with a closure transform.
    ('#show regex("\\d+"): it => [<#it>]\na 12 b 345', "a <12> b <345>"),
    ('#show regex("x*"): "-"\nab', "-a-b-"),
    # A regex that does not compile, or a missing ":", skips the line.
    ('#show regex("("): "x"\na (b', "a (b"),
    ('#show heading "x"\n= a', "<Header>"),
    ('#show 12: "x"\n12', "12"),
    # Later rules act first; earlier ones see their output, and a later
    # rule rewrites what an earlier one makes (as the compiler shows it).
    ('#show "a": "bb"\n#show "b": "c"\nab', "ccc"),
    ('#show "b": "c"\n#show "a": "bb"\nab', "ccc"),
    # Each rule rewrites a text once along the way: a cycle of rules stops
    # where it began, and what the rules made is plain text again.
    ('#show "x": "y!"\n#show "y": "x?"\nx y', "x?! y!?"),
    ('#show "a": [*b*]\n#show "b": "c"\na', "_c_"),
    # A rule that begins after other content rewrites only the text that
    # stands after it.
    ('#show "a": "b"\nx\n\n#show "x": "y"\na x', "x | b y"),
    # Transforms: none, a value, set, a built-in name, a defined function.
    ("#show heading.where(level: 2): none\n= One\n== Two\ntext", "<Header> | text"),
    ("#show heading.where(outlined: false): none\n= One\n== Two", "<Header> | <Header>"),
    ("#show heading: set text(red)\n= H", "<Header>"),
    ('#show heading: it => [P]\n= a heading', "P"),
    ('#show "x": upper\nx y', "X y"),
    ('#show "x": repr\nx', '"x"'),
    ('#let f(it) = [<#it>]\n#show "a": f\na', "<a>"),
    # A name bound to a function value calls it (not the built-in of its name).
    ('#let f = it => [<#it>]\n#show "a": f\na', "<a>"),
    ('#let g(pre, it) = [#pre#it]\n#let f = g.with("-")\n#show "a": f\na', "-a"),
    ('#show "a": [*b*]\na', "_b_"),
    # The transform is read to the end of its line only.
    ('#show ref: "R"\n<l> x @l', "<Span>x R"),
    # Raw selectors by the block field.
    ('#show raw.where(block: true): "B"\n`i` and\n```\nc\n```', "`i` and | B"),
    ('#show raw.where(block: false): "I"\n`i` and\n```\nc\n```', "I and | <CodeBlock>"),
    ('#show raw: "R"\n`i` and\n```\nc\n```', "R and | R"),
    # Links and references.
    ('#show link: "L"\n<l> https://x.org @l @knuth', "<Span>L <Link> <Cite>"),
    ('#show ref: "R"\n<l> https://x.org @l @knuth', "<Span><Link> R R"),
    ('#show emph: it => [(#it.body)]\n_x_ and *y*', "(x) and _y_"),
    ('#show strong: "S"\n_x_ and *y*', "_x_ and S"),
    ('#show quote: "Q"\n#quote[a] and\n#quote(block: true)[b]', "Q and | Q"),
    ('#show par: "P"\na\n\nb', "P | P"),
    ('#show list: "L"\n- a\n\n+ b', "L | <OrderedList>"),
    ('#show enum: "E"\n- a\n\n+ b', "<BulletList> | E"),
    ('#show terms: "T"\n/ a: b', "T"),
    ('#show math.equation: "M"\n$x$', "M"),
    ('#show text: it => [<#it>]\na b', "<a> <b>"),
    # A selected heading is replaced once: its output is not searched again.
    ('#show heading: it => [= #it.body]\n= a', "<Header>"),
    ('#show "a": it => [#it#it]\na', "aa"),
    # No selector: the rest of the sequence is the argument.
    ("#show: none\ngone\n\nalso", ""),
    ("#show: it => [X]\na\n\nb", "X"),
    ('#show: it => [#it.text!]\nab', "ab!"),
    ("#show: set text(red)\na", "a"),
]


@pytest.mark.parametrize("source, expected", RULES)
def test_show_rules(source, expected):
    assert text(source) == expected


def test_governed_content_is_the_rest_of_its_sequence():
    # In a list item the rule governs the rest of the item only.
    out = blocks('- item\n  #show "a": "X"\n  a in item\n- a next')
    items = out[0]["c"]
    assert json.dumps(items[0]).count('"X"') == 1
    assert json.dumps(items[1]).count('"X"') == 0 and '"a"' in json.dumps(items[1])
    # In a content block the rule governs the rest of that block.
    assert text('#[#show "a": "b"\na] a') == "b a"
    # A rule whose next line is indented less than its sequence governs nothing.
    out = blocks('- item\n  #show "a": "X"\na after')
    assert '"X"' not in json.dumps(out)
    # A rule in the middle of a line: the rest of the line is governed, with
    # its separating space.
    assert text('x #show "a": "b" a') == "x b"
    # The space or line break after the rule opens the governed paragraph.
    para = [{"t": "Str", "c": "("}, {"t": "SoftBreak"}, {"t": "Str", "c": "abc)"}]
    assert blocks("#show: it => [(#it)]\nabc") == [{"t": "Para", "c": para}]
    para = [{"t": "Str", "c": "q"}, {"t": "Space"}, {"t": "Str", "c": "("}, {"t": "Space"}, {"t": "Str", "c": "abc)"}]
    assert blocks("q #show: it => [(#it)] abc") == [{"t": "Para", "c": para}]


def test_doubling_rules_run_the_budget_dry():
    # (Past 60 nested rules a closure's own content is read as text at the
    # nesting bound, so the closure rule is repeated 40 times.)
    for rule, count in (('#show "a": "aa"\n', 64), ('#show "a": it => [#it#it]\n', 40)):
        start = time.monotonic()
        with pytest.raises(RuntimeError, match="evaluation limit exceeded: steps"):
            convert("typst", "json", rule * count + "a")
        assert time.monotonic() - start < 20
    # Below the budget the same rules just compound.
    assert text('#show "a": "aa"\n' * 8 + "a") == "a" * 256
