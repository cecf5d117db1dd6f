#!/usr/bin/env python3
"""Markdown to HTML5 by kind of text: the library through its Python module
against Debian's `cmark` command on the same text, in one run, with the
ratio per kind.

Each kind is a generated text of its own (a fixed seed), repeated to the
size asked for: prose paragraphs (one long line each, a little emphasis and
a few links), indented code, fenced code, tab-indented text, raw HTML blocks,
ATX headings holding a line of text, block quotes of prose, the project's own
documentation repeated, a mixed document weighted as ordinary documents
are, mostly prose, and a kind for each block and inline construct alone:
nested quotes, thematic rules, flat and nested lists, link references,
lines of autolinks, code spans, emphasis (plain, nested and stray),
entities, escapes, inline HTML, links (plain and nested), line breaks and
setext headings.

    python3 bench/html/kinds.py [--mb N] [--runs N] [--only KIND,...] [--json]
                                [--no-memory] [--no-md4c] [--build BUILD_DIR]

The library's figure is the best of RUNS conversions in this process,
`_ffi_wrapper.convert("commonmark", "html5", text)`; `cmark`'s the best of
RUNS runs on the same text in a file, its time on an empty file subtracted
(so process start is not counted), the two alternated conversion by
conversion.  --json adds Markdown to JSON and JSON to HTML5 per kind (the
reader and the writer apart).  Peak memory is the maximum resident size of
a fresh process that converts once, less that of the same process on an
empty text (the interpreter and the module), against `cmark`'s whole
process.

md4c's HTML renderer is timed in a process too, as the library is: its C
API (`md_html`) on the same text held in memory, the best of RUNS
conversions, by the driver `bench/html/md4c_bench.cpp`, built in BUILD_DIR
(`--build`, default `build-bench`).  Where Debian's `libmd4c-html0-dev` is
missing, the script installs it first the way `make deps` installs
packages (`.ci/deps.sh`: as root only); the ratio beside `cmark`'s is ours
over md4c's throughput."""
import argparse
import glob
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import _ffi_wrapper

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud "
         "exercitation ullamco laboris nisi aliquip ex ea commodo consequat duis aute irure "
         "in reprehenderit voluptate velit esse cillum fugiat nulla pariatur excepteur sint "
         "occaecat cupidatat non proident sunt culpa qui officia deserunt mollit anim id est "
         "laborum the library converts documents between formats and keeps every word").split()


def sentence(rng, words, markup=True):
    out = []
    for i in range(words):
        w = rng.choice(WORDS)
        r = rng.random() if markup else 1.0
        if r < 0.015:
            w = f"__{w} {rng.choice(WORDS)}__"
        elif r < 0.03:
            w = f"*{w}*"
        elif r < 0.04:
            w = f"[{w} {rng.choice(WORDS)}](https://example.org/{rng.choice(WORDS)})"
        out.append(w)
    s = " ".join(out)
    return s[0].upper() + s[1:] + rng.choice((".", ".", ".", ",", ";", "?"))


def prose_paragraph(rng):
    # One long line, as editors that wrap softly write them.
    return " ".join(sentence(rng, rng.randint(8, 24)) for _ in range(rng.randint(4, 9))) + "\n\n"


def prose(rng):
    return prose_paragraph(rng)


CODE = ("for (std::size_t i = 0; i < n; ++i) total += values[i] * weight;",
        "if (x < 0 && y > 0) return \"negative\"; // <not a tag> & no entity",
        "def convert(text, fmt='html5'):",
        "    return _module.convert('commonmark', fmt, text)",
        "SELECT name, size FROM files WHERE size > 1024 ORDER BY name;",
        "let result = items.iter().map(|x| x * 2).collect::<Vec<_>>();")


def indented_code(rng):
    lines = [("    " * rng.randint(1, 2)) + rng.choice(CODE) for _ in range(rng.randint(3, 12))]
    return "\n".join(lines) + "\n\n" + sentence(rng, 6, False) + "\n\n"


def fenced_code(rng):
    fence = rng.choice(("```", "~~~"))
    info = rng.choice(("", "python", "c++", "sql", "rust"))
    lines = [("    " * rng.randint(0, 2)) + rng.choice(CODE) for _ in range(rng.randint(3, 15))]
    return f"{fence}{info}\n" + "\n".join(lines) + f"\n{fence}\n\n"


def tabs(rng):
    # Tab-indented code, list items and paragraphs holding tabs.
    code = "\n".join("\t" + rng.choice(CODE).replace("    ", "\t")
                     for _ in range(rng.randint(2, 6)))
    items = "\n".join(f"-\t{sentence(rng, 8, False)}\n\t{sentence(rng, 6, False)}"
                      for _ in range(rng.randint(2, 4)))
    para = "\t".join(sentence(rng, 5, False) for _ in range(3))
    return f"{code}\n\n{items}\n\n{para}\n\n"


def raw_html(rng):
    pick = rng.randrange(4)
    if pick == 0:
        return (f'<div class="note" id="n{rng.randrange(10**6)}">\n<p>{sentence(rng, 12, False)}</p>\n'
                f"<span>{sentence(rng, 6, False)}</span>\n</div>\n\n")
    if pick == 1:
        rows = "\n".join(f"<tr><td>{rng.choice(WORDS)}</td><td>{rng.randrange(1000)}</td></tr>"
                         for _ in range(rng.randint(2, 6)))
        return f"<table>\n<thead><tr><th>name</th><th>size</th></tr></thead>\n{rows}\n</table>\n\n"
    if pick == 2:
        return f"<![CDATA[\n{rng.choice(CODE)}\n{rng.choice(CODE)}\n]]>\n\n"
    return f"<!-- {sentence(rng, 10, False)}\n{sentence(rng, 6, False)} -->\n\n"


def headings(rng):
    return "#" * rng.randint(1, 6) + " " + sentence(rng, rng.randint(3, 10), False)[:-1] + "\n\n"


def quotes(rng):
    paras = [sentence(rng, rng.randint(20, 60)) for _ in range(rng.randint(1, 3))]
    return "\n>\n".join("> " + p for p in paras) + "\n\n"


def nested_quotes(rng):
    # Quotes three to six deep, the depth changing within a block, with
    # lazy continuation lines.
    depth = rng.randint(3, 6)
    lines = []
    for _ in range(rng.randint(3, 8)):
        d = max(1, min(6, depth + rng.randint(-1, 1)))
        lines.append("> " * d + sentence(rng, rng.randint(4, 12), False))
        if rng.random() < 0.2:
            lines.append(sentence(rng, 5, False))
    return "\n".join(lines) + "\n\n"


def thematic_rules(rng):
    rule = rng.choice(("***", "---", "___", "* * *", "- - -", "_ _ _", "*****", " ---"))
    if rng.random() < 0.3:
        return f"{sentence(rng, 4, False)}\n\n{rule}\n\n"
    return f"{rule}\n\n"


def flat_lists(rng):
    marker = rng.choice(("-", "*", "+", "1."))
    items = []
    for i in range(rng.randint(3, 10)):
        m = f"{i + 1}." if marker == "1." else marker
        items.append(f"{m} {sentence(rng, rng.randint(3, 12))}")
    return "\n".join(items) + "\n\n"


def nested_lists(rng):
    lines = []
    for _ in range(rng.randint(2, 4)):
        lines.append("- " + sentence(rng, rng.randint(3, 8)))
        for _ in range(rng.randint(1, 3)):
            lines.append("  - " + sentence(rng, rng.randint(3, 8)))
            for j in range(rng.randint(0, 3)):
                lines.append(f"    {j + 1}. " + sentence(rng, rng.randint(3, 8)))
    return "\n".join(lines) + "\n\n"


def link_references(rng):
    n = rng.randrange(10**6)
    labels = [f"{rng.choice(WORDS)} {n}-{i}" for i in range(rng.randint(1, 3))]
    uses = " ".join(f"[{l}]" if rng.random() < 0.5 else f"[text][{l}]" for l in labels)
    defs = "\n".join(f'[{l}]: https://example.org/{rng.choice(WORDS)}/{n} "{rng.choice(WORDS)}"'
                     for l in labels)
    return f"{sentence(rng, 6, False)} {uses}.\n\n{defs}\n\n"


def inline_kind(make):
    # A paragraph of short lines, each with a few of the spans MAKE returns.
    def kind(rng):
        lines = []
        for _ in range(rng.randint(2, 6)):
            words = [rng.choice(WORDS) for _ in range(rng.randint(4, 10))]
            for _ in range(rng.randint(1, 3)):
                words.insert(rng.randrange(len(words) + 1), make(rng))
            lines.append(" ".join(words))
        return "\n".join(lines) + "\n\n"
    return kind


def w(rng):
    return rng.choice(WORDS)


SPANS = {
    "autolinks": lambda rng: rng.choice((f"<https://example.org/{w(rng)}?q={w(rng)}>",
                                         f"<{w(rng)}@example.org>", f"<ftp://host/{w(rng)}>")),
    "code spans": lambda rng: rng.choice((f"`{w(rng)}()`", f"``a ` {w(rng)}``", f"`<{w(rng)}> & x`",
                                          "`` ` ``")),
    "emphasis": lambda rng: rng.choice((f"*{w(rng)}*", f"_{w(rng)}_", f"**{w(rng)} {w(rng)}**",
                                        f"__{w(rng)}__")),
    "nested emphasis": lambda rng: rng.choice((f"*{w(rng)} **{w(rng)} *{w(rng)}* {w(rng)}** {w(rng)}*",
                                               f"***{w(rng)}** {w(rng)}*", f"_{w(rng)} __{w(rng)}__ {w(rng)}_")),
    "stray emphasis": lambda rng: rng.choice(("*", "**", "_", "__", f"*{w(rng)}", f"{w(rng)}_",
                                              f"**{w(rng)}*", "* *", "_ *")),
    "entities": lambda rng: rng.choice(("&amp;", "&lt;", "&copy;", "&nbsp;", "&#169;", "&#x2014;",
                                        "&hellip;", "&bogus;", "&", "&#xZZ;")),
    "escapes": lambda rng: rng.choice(("\\*", "\\_", "\\\\", "\\[", "\\]", "\\<", "\\&", "\\`",
                                       "\\#", "\\q")),
    "inline html": lambda rng: rng.choice((f'<span class="{w(rng)}">', "</span>", f"<b>{w(rng)}</b>",
                                           f"<!-- {w(rng)} -->", f'<a href="/{w(rng)}">', "<br/>",
                                           "<?pi x?>")),
    "links": lambda rng: rng.choice((f"[{w(rng)}](https://example.org/{w(rng)})",
                                     f'[{w(rng)} {w(rng)}](/{w(rng)} "{w(rng)}")',
                                     f"![{w(rng)}](/img/{w(rng)}.png)", f"[{w(rng)}](<a b>)")),
    "nested links": lambda rng: rng.choice((f"[{w(rng)} [{w(rng)}] {w(rng)}](/{w(rng)})",
                                            f"[![{w(rng)}](/i.png)](/{w(rng)})",
                                            f"[[{w(rng)}](/a)](/b)", f"[a [b [c] d] e]")),
}


def line_breaks(rng):
    lines = []
    for _ in range(rng.randint(3, 10)):
        end = rng.choice(("", "", "  ", "\\"))
        lines.append(sentence(rng, rng.randint(2, 6), False) + end)
    return "\n".join(lines) + "\n\n"


def setext_headings(rng):
    under = rng.choice(("===", "---", "=========", "-------"))
    return f"{sentence(rng, rng.randint(2, 8), False)[:-1]}\n{under}\n\n"


def real_document():
    paths = ["README.md", "docs/ARCHITECTURE.md", "bench/README.md"]
    paths += sorted(glob.glob(os.path.join(ROOT, "examples/**/*.md"), recursive=True))
    texts = []
    for p in paths:
        full = os.path.join(ROOT, p)
        if os.path.exists(full):
            texts.append(open(full, encoding="utf-8").read() + "\n\n")
    return "".join(texts)


# The mixed document's weights, in bytes: mostly prose, as ordinary
# documents are, then headings, quotes and code.
MIXED = ((prose, 60), (headings, 6), (quotes, 10), (fenced_code, 10), (indented_code, 4),
         (tabs, 4), (raw_html, 3))


def mixed(rng):
    r = rng.randrange(sum(w for _, w in MIXED))
    for fn, w in MIXED:
        if r < w:
            return fn(rng)
        r -= w
    raise AssertionError


KINDS = {
    "prose": prose,
    "indented code": indented_code,
    "fenced code": fenced_code,
    "tabs": tabs,
    "raw html": raw_html,
    "headings": headings,
    "quotes": quotes,
    "docs": None,
    "mixed": mixed,
    "nested quotes": nested_quotes,
    "thematic rules": thematic_rules,
    "flat lists": flat_lists,
    "nested lists": nested_lists,
    "link references": link_references,
    **{name: inline_kind(make) for name, make in SPANS.items()},
    "line breaks": line_breaks,
    "setext headings": setext_headings,
}


def text_of(kind, min_bytes, seed=107):
    rng = random.Random(seed)
    parts, size = [], 0
    if kind == "docs":
        doc = real_document()
        n = max(1, -(-min_bytes // len(doc.encode())))
        return doc * n
    # A kind is built from a pool of blocks, repeated: a pool keeps the
    # generator quick at 100 MB and the text as varied as a real one.
    pool = [KINDS[kind](rng) for _ in range(2000)]
    i = 0
    while size < min_bytes:
        s = pool[i % len(pool)]
        parts.append(s)
        size += len(s.encode())
        i += 1
    return "".join(parts)


def cmark_time(path, empty):
    def run(p):
        t0 = time.perf_counter()
        subprocess.run(["cmark", p], check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - t0
    return run(path) - run(empty)


def in_process(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def peak_kb(*cmd):
    """Peak resident memory of a fresh process (through /usr/bin/time, whose
    own small image is what the process starts from: a child forked from
    this interpreter would count the interpreter's pages)."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], check=True, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr
    return int(out.split()[-1])


# md4c's library and its HTML renderer, a peer installed at bench time only.
MD4C_PACKAGES = "libmd4c-dev libmd4c-html0-dev"


def md4c_driver(build):
    """The md4c timing driver, the packages installed and the driver built
    when missing; None (with the reason on stderr) where neither can be."""
    subprocess.run(["sh", os.path.join(ROOT, ".ci/deps.sh"), MD4C_PACKAGES, ""], check=True)
    made = subprocess.run(["sh", os.path.join(ROOT, "bench/build.sh"), build, "md4c_bench"],
                          capture_output=True, text=True)
    exe = os.path.join(build, "bench", "md4c_bench")
    if made.returncode != 0 or not os.path.exists(exe):
        print(f"md4c_bench not built (is {MD4C_PACKAGES} installed?)", file=sys.stderr)
        return None
    return exe


def md4c_rate(exe, path, runs):
    out = subprocess.run([exe, path, str(runs), "commonmark"], check=True, capture_output=True,
                         text=True).stdout
    return float(dict(line.split(None, 1) for line in out.splitlines())["convert_mb_s"])


PEAK = ("import sys,_ffi_wrapper;"
        "_ffi_wrapper.convert('commonmark','html5',open(sys.argv[1],encoding='utf-8').read())")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=4.0)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", default="")
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--no-memory", action="store_true")
    ap.add_argument("--no-md4c", action="store_true")
    ap.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    a = ap.parse_args()
    kinds = [k.strip() for k in a.only.split(",") if k.strip()] or list(KINDS)
    have_cmark = shutil.which("cmark") is not None
    md4c = None if a.no_md4c else md4c_driver(a.build)
    print(f"{a.mb:g} MB per kind, best of {a.runs}; MB/s of Markdown")
    head = f"{'kind':14s} {'library':>8s} {'cmark':>8s} {'ratio':>6s} {'md4c':>8s} {'ratio':>6s}"
    if a.json:
        head += f" {'md->json':>9s} {'json->html5':>12s}"
    if not a.no_memory:
        head += f" {'peak MB':>8s} {'cmark MB':>9s}"
    print(head)
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "empty.md")
        open(empty, "w").close()
        for kind in kinds:
            text = text_of(kind, int(a.mb * 1e6))
            mb = len(text.encode()) / 1e6
            path = os.path.join(tmp, "doc.md")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            ours, theirs = [], []
            for _ in range(a.runs):
                ours.append(in_process(lambda: _ffi_wrapper.convert("commonmark", "html5", text)))
                if have_cmark:
                    theirs.append(cmark_time(path, empty))
            rate = mb / min(ours)
            line = f"{kind:14s} {rate:8.1f}"
            if have_cmark:
                peer = mb / max(min(theirs), 1e-9)
                line += f" {peer:8.1f} {rate / peer:6.2f}"
            else:
                line += f" {'-':>8s} {'-':>6s}"
            if md4c:
                peer = md4c_rate(md4c, path, a.runs)
                line += f" {peer:8.1f} {rate / peer:6.2f}"
            else:
                line += f" {'-':>8s} {'-':>6s}"
            if a.json:
                as_json = _ffi_wrapper.convert("commonmark", "json", text)
                r1 = mb / min(in_process(lambda: _ffi_wrapper.convert("commonmark", "json", text))
                              for _ in range(a.runs))
                r2 = mb / min(in_process(lambda: _ffi_wrapper.convert("json", "html5", as_json))
                              for _ in range(a.runs))
                line += f" {r1:9.1f} {r2:12.1f}"
            if not a.no_memory:
                base = peak_kb(sys.executable, "-c", PEAK, empty)
                ours_kb = peak_kb(sys.executable, "-c", PEAK, path) - base
                line += f" {ours_kb / 1024:8.0f}"
                if have_cmark:
                    line += f" {peak_kb('cmark', path) / 1024:9.0f}"
            print(line, flush=True)


if __name__ == "__main__":
    main()
