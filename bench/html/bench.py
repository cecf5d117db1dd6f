#!/usr/bin/env python3
"""Markdown to HTML5: the library against Debian's cmark and the PyPI
packages markdown-it-py and mistune, on one 10 MB CommonMark document, in
one run.  Also times the HTML5 writer alone on a built document.

Usage: bench/html/bench.py [BUILD_DIR] [RUNS]   (default: build-bench,
configured in Release mode by this script; 3 runs).

The pipeline figure needs the Markdown reader; until the registry serves
"markdown" the script prints the writer-only figure and the others."""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SECTION = """## Installing the library {n}

Install the *library* with one command, then read the [guide](https://example.org/guide)
for details and `make install` examples.  Options are **documented** in the
manual, and each release is listed in the [changelog][log].

- build with `cmake -S . -B build`
- run the tests with *ctest*
- install with `ninja install`, or read [the notes](https://example.org/notes "Notes")
  1. nested items keep their *emphasis*
  2. and their `code`

```sh
./configure --prefix=/usr
make && make install
```

> A quoted remark with a line break  
> and a second line.

[log]: https://example.org/changelog

"""


def document(min_bytes):
    parts, size, n = [], 0, 0
    while size < min_bytes:
        s = SECTION.format(n=n)
        parts.append(s)
        size += len(s.encode())
        n += 1
    return "".join(parts)


def best(runs, fn):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def child_peak_mb(cmd):
    """Runs `cmd` in a fresh process and answers its peak resident memory."""
    out = subprocess.run(["/usr/bin/env", "python3", "-c",
                          "import resource,subprocess,sys;"
                          "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,check=True);"
                          "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)",
                          *cmd], check=True, capture_output=True, text=True).stdout
    return int(out.strip()) / 1024


def build_driver(build):
    subprocess.run(["sh", os.path.join(ROOT, "bench/build.sh"), build, "html_bench"], check=True)
    return os.path.join(build, "bench", "html_bench")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    exe = build_driver(build)
    text = document(10_000_000)
    mb = len(text.encode()) / 1e6
    print(f"document: {mb:.1f} MB of CommonMark, best of {runs}")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "doc.md")
        empty = os.path.join(tmp, "empty.md")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        open(empty, "w").close()

        out = subprocess.run([exe, "--writer-only", str(runs)], check=True, capture_output=True,
                             text=True).stdout
        fig = dict(line.split(None, 1) for line in out.splitlines())
        print(f"HTML5 writer alone      {float(fig['writer_mb_s']):8.1f} MB/s of HTML   "
              f"peak {child_peak_mb([exe, '--writer-only', '1']):.0f} MB")

        out = subprocess.run([exe, path, str(runs)], check=True, capture_output=True,
                             text=True).stdout
        fig = dict(line.split(None, 1) for line in out.splitlines())
        ours = None
        if "convert_mb_s" in fig:
            ours = float(fig["convert_mb_s"])
            print(f"library markdown->html5 {ours:8.1f} MB/s   "
                  f"peak {child_peak_mb([exe, path, '1']):.0f} MB")
        else:
            print(f"library markdown->html5 unavailable ({fig.get('unavailable', '?')})")

        rates = {}
        if shutil.which("cmark"):
            start = best(runs, lambda: subprocess.run(["cmark", empty], check=True,
                                                      stdout=subprocess.DEVNULL))
            whole = best(runs, lambda: subprocess.run(["cmark", path], check=True,
                                                      stdout=subprocess.DEVNULL))
            rates["cmark"] = mb / max(whole - start, 1e-9)
            print(f"cmark                   {rates['cmark']:8.1f} MB/s   "
                  f"peak {child_peak_mb(['cmark', path]):.0f} MB")
        for name, load in (("markdown-it-py", lambda: __import__("markdown_it").MarkdownIt()),
                           ("mistune", lambda: __import__("mistune").create_markdown())):
            try:
                md = load()
            except ImportError:
                print(f"{name:24s}not installed")
                continue
            render = md.render if hasattr(md, "render") else md
            before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            rates[name] = mb / best(runs, lambda: render(text))
            grown = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1024
            print(f"{name:24s}{rates[name]:8.1f} MB/s   peak growth {grown:.0f} MB")
        if ours:
            for name, rate in rates.items():
                print(f"ratio library / {name}: {ours / rate:.2f}")


if __name__ == "__main__":
    main()
