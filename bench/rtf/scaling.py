"""RTF reader and writer scaling: each pattern at 1x, 10x and 100x.

    python3 bench/rtf/scaling.py

Prints milliseconds per size; time should grow about tenfold per step.
"""
import time

import _ffi_wrapper


def text(m):  # 10 MB of text at 100x
    return "{\\rtf1 " + "Some words {\\b in bold} and \\i italic\\i0 text.\\par\n" * (2_000 * m) + "}"


def unicode_words(m):  # 1,000,000 "\u" words at 100x
    return "{\\rtf1 \\uc2" + "\\u8216 ab" * (10_000 * m) + "}"


def list_levels(m):  # 100,000 "\ls" paragraphs, a list of 100,000 levels at 100x
    n = 1_000 * m
    return ("{\\rtf1{\\*\\listtable{\\list\\listid1" + "{\\listlevel\\levelnfc0}" * n + "}}"
            + "\\pard\\ls1\\ilvl5 x\\par" * n + "}")


def cell_definitions(m):  # 1,000,000 "\cellx" at 100x
    return "{\\rtf1 \\trowd" + "\\cellx1" * (10_000 * m) + "\\intbl a\\cell\\row}"


def code_page_text(m):  # 2,000,000 double-byte characters at 100x, font changes between them
    return ("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 M;}{\\f1\\fcharset204 C;}}"
            + "\\f0 \\'93\\'fa\\'96\\'7b\\f1 \\'d3\\'f5 " * (10_000 * m) + "}")


def nested_tables(m):  # 10,000 tables nested two deep, in 1,000 outer rows, at 100x
    inner = "\\pard\\intbl\\itap2 x\\nestcell y\\nestcell{\\*\\nesttableprops\\trowd\\cellx1\\cellx2\\nestrow}"
    row = "\\pard\\intbl\\itap1 a\\cell " + inner * 10 + "\\pard\\intbl\\itap1 \\cell{\\trowd\\cellx1\\cellx2\\row}"
    return "{\\rtf1 " + row * (10 * m) + "}"


READER = {
    "10 MB of text": text,
    "\\u words with fallbacks": unicode_words,
    "\\ls against a long level list": list_levels,
    "\\cellx definitions": cell_definitions,
    "double-byte code page text": code_page_text,
    "nested tables": nested_tables,
}

HEAD = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":'
PARA = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'


def nested_lists(m):  # 1,000,000 levels at 100x, each list the first block
    depth = 10_000 * m
    return HEAD + "[" + '{"t":"BulletList","c":[[' * depth + PARA + "]]}" * depth + "]}"


def main():
    print(f"{'pattern':36} {'1x':>9} {'10x':>9} {'100x':>9}  (ms)")
    for name, make in READER.items():
        row = []
        for mult in (1, 10, 100):
            data = make(mult).encode()
            start = time.perf_counter()
            _ffi_wrapper.convert("rtf", "json", data)
            row.append(f"{(time.perf_counter() - start) * 1000:9.1f}")
        print(f"{name:36} " + " ".join(row), flush=True)
    row = []
    for mult in (1, 10, 100):
        doc = nested_lists(mult)
        start = time.perf_counter()
        _ffi_wrapper.convert("json", "rtf", doc)
        row.append(f"{(time.perf_counter() - start) * 1000:9.1f}")
    print(f"{'writer: nested first-block lists':36} " + " ".join(row), flush=True)


if __name__ == "__main__":
    main()
