#!/usr/bin/env python3
"""Output hashes of highlighted code, to show that a speed change of the
highlighter or of the writers' code output leaves every byte as it was.

    PYTHONPATH=build/_ffi_wrapper python3 bench/highlight/identity.py > before.txt
    (change, rebuild)
    PYTHONPATH=build/_ffi_wrapper python3 bench/highlight/identity.py > after.txt
    diff before.txt after.txt

Every definition with a sample under velto-highlight/tests/samples/ (hidden
ones too) is highlighted on its whole sample, on the sample from each of
its lines on (so each run starts in another context), and on the sample's
lines as code spans; where Debian ships real code (the Tcl library of tk8.6, jQuery)
its first 300 KB are added.  Each block goes to html5, LaTeX and docx, plain
and numbered; one line "<sha256> <writer> <case>" is printed per conversion
(a failure hashes its message)."""
import glob
import hashlib
import io
import os
import sys
import zipfile

import _ffi_wrapper

from syntaxes import shipped

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLES = os.path.join(ROOT, "velto-highlight", "tests", "samples")
WRITERS = ("html5", "latex", "docx")


def definitions():
    """(short name, sample path) of every definition with a sample."""
    return shipped(hidden_too=True)


def block(short, code, numbered):
    fence = "`" * 20
    classes = f"{{.{short}{' .numberLines' if numbered else ''}}}"
    if not code.endswith("\n"):
        code += "\n"
    return f"{fence}{classes}\n{code}{fence}\n"


def spans(short, lines):
    out = []
    for line in lines:
        if "`" in line or not line.strip():
            continue
        out.append(f"`` {line} ``{{.{short}}}\n")
    return "\n".join(out)


def cases():
    for short, path in definitions():
        text = open(path, encoding="utf-8", errors="replace").read()
        lines = text.split("\n")
        name = os.path.basename(path)
        for numbered in (False, True):
            tag = "numbered" if numbered else "plain"
            yield f"{name} whole {tag}", block(short, text, numbered)
            for k in range(1, len(lines)):
                yield f"{name} from {k} {tag}", block(short, "\n".join(lines[k:]), numbered)
        yield f"{name} spans", spans(short, lines)
    real = []
    tcl = sorted(glob.glob("/usr/share/tcltk/tk8.6/*.tcl"))
    if tcl:
        real.append(("Tcl library", "tcl", "".join(open(f, errors="replace").read() for f in tcl)))
    if os.path.exists("/usr/share/javascript/jquery/jquery.js"):
        real.append(("jQuery", "javascriptreact",
                     open("/usr/share/javascript/jquery/jquery.js", errors="replace").read()))
    for label, short, text in real:
        text = text[:300_000].replace("```", "` ``")
        for numbered in (False, True):
            yield f"{label} {'numbered' if numbered else 'plain'}", block(short, text, numbered)


def digest(writer, source):
    try:
        out = _ffi_wrapper.convert("markdown", writer, source.encode(), highlight_style="pygments")
    except Exception as e:  # noqa: BLE001 - a failure is hashed too
        return hashlib.sha256(("error: " + str(e)).encode()).hexdigest()
    if writer == "docx":
        with zipfile.ZipFile(io.BytesIO(out)) as z:
            out = b"".join(z.read(n) for n in sorted(z.namelist()))
    if isinstance(out, str):
        out = out.encode()
    return hashlib.sha256(out).hexdigest()


def main():
    n = 0
    for label, source in cases():
        for writer in WRITERS:
            print(digest(writer, source), writer, label)
            n += 1
    print(f"{n} conversions", file=sys.stderr)


if __name__ == "__main__":
    main()
