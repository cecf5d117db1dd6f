"""Jira reader scaling on hostile input: each pattern at 1x, 10x and 100x.

    python3 bench/jira/scaling.py

Prints milliseconds per size; time should grow about tenfold per step.
"""
import time

import _ffi_wrapper

UNIT = 50_000  # characters at 1x


def repeat(unit):
    return lambda mult: unit * max(1, UNIT * mult // len(unit))


PATTERNS = {
    "«{code:x» with no '}'": repeat("{code:x\n"),
    "unclosed noformat and code": repeat("{noformat:a}\n{code:b}\n"),
    "«??a » repeated": repeat("??a "),
    "hyphen runs before a letter": repeat("-" * 1000 + "a "),
    "«a* » repeated": repeat("a* "),
    "«*a » n times, «a* » n times": lambda m: "*a " * (UNIT * m // 6) + "a* " * (UNIT * m // 6),
    "unmatched «[»": repeat("["),
    "unmatched «!»": repeat("!a "),
    "a line of «{{»": repeat("{{"),
    "bare tags in one line": repeat("a {code}x "),
    "«* » nested items": lambda m: "* " * (UNIT * m // 2) + "x",
    "unclosed colour blocks": repeat("{color:red}\nx\n"),
    "padding: one wide row, many short": lambda m: "|" + "a|" * (UNIT * m // 80) + "\n" + "|b|\n" * (UNIT * m // 80),
}


def main():
    print(f"{'pattern':40} {'1x':>9} {'10x':>9} {'100x':>9}  (ms)")
    for name, make in PATTERNS.items():
        row = []
        for mult in (1, 10, 100):
            text = make(mult)
            start = time.perf_counter()
            try:
                _ffi_wrapper.convert("jira", "json", text)
                mark = " "
            except RuntimeError:  # past the padding bound: the read fails
                mark = "!"
            row.append(f"{(time.perf_counter() - start) * 1000:8.1f}{mark}")
        print(f"{name:40} " + " ".join(row), flush=True)


# The writer on ladders from the interchange form, 1,000 / 10,000 / 100,000
# levels deep: quotes, emphasis and notes are written whole, lists end in the
# budget error.  Built as text, since the ladders nest deeper than Python's
# own encoder recurses.
HEAD = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":'
PARA = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'


def ladder(open_, close, depth, inner):
    return open_ * depth + inner + close * depth


WRITER_LADDERS = {
    "block quotes": lambda d: HEAD + "[" + ladder('{"t":"BlockQuote","c":[', "]}", d, PARA) + "]}",
    "bullet lists": lambda d: HEAD + "["
    + ladder('{"t":"BulletList","c":[[' + PARA + ",", "]]}", d, PARA) + "]}",
    "emphasis": lambda d: HEAD + '[{"t":"Para","c":['
    + ladder('{"t":"Emph","c":[', "]}", d, '{"t":"Str","c":"x"}') + "]}]}",
    "notes": lambda d: HEAD + '[{"t":"Para","c":['
    + ladder('{"t":"Note","c":[{"t":"Para","c":[', "]}]}", d, '{"t":"Str","c":"x"}') + "]}]}",
}


def writer_main():
    print(f"\n{'writer ladder':40} {'1,000':>9} {'10,000':>9} {'100,000':>9}  (ms)")
    for name, make in WRITER_LADDERS.items():
        row = []
        for depth in (1_000, 10_000, 100_000):
            doc = make(depth)
            start = time.perf_counter()
            try:
                _ffi_wrapper.convert("json", "jira", doc)
                mark = ""
            except RuntimeError:
                mark = "*"
            row.append(f"{(time.perf_counter() - start) * 1000:8.1f}{mark or ' '}")
        print(f"{name:40} " + " ".join(row), flush=True)
    print("(* the write ended in the budget error)")


if __name__ == "__main__":
    main()
    writer_main()
