#!/usr/bin/env python3
"""Markdown to HTML5: the library against Debian's cmark (CommonMark),
cmark-gfm ("gfm") and md4c, and the PyPI packages markdown-it-py and
mistune, on one 10 MB Markdown document, in one run.  Also times the HTML5
writer alone on a built document, Markdown to JSON and JSON to HTML5.

Usage: bench/html/bench.py [BUILD_DIR] [RUNS] [--scale]   (default:
build-bench, configured in Release mode by this script; 3 runs).  --scale
adds the CommonMark figures at 1, 10 and 100 MB (the 100 MB run needs about
3 GB of memory)."""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gfm  # noqa: E402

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
    # md4c's driver exists only where Debian's libmd4c-html0-dev is installed.
    subprocess.run(["ninja", "-C", build, "md4c_bench"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    md4c = os.path.join(build, "bench", "md4c_bench")
    return os.path.join(build, "bench", "html_bench"), md4c if os.path.exists(md4c) else None


def driver_rate(exe, args):
    out = subprocess.run([exe, *args], check=True, capture_output=True, text=True).stdout
    fig = dict(line.split(None, 1) for line in out.splitlines())
    if "convert_mb_s" not in fig:
        raise SystemExit(f"{exe}: {fig.get('unavailable', out)}")
    return float(fig["convert_mb_s"])


def command_rate(runs, cmd, path, empty, mb, after=()):
    """MB/s of a command on `path`, its time on an empty file subtracted."""
    start = best(runs, lambda: subprocess.run([*cmd, empty, *after], check=True,
                                              stdout=subprocess.DEVNULL))
    whole = best(runs, lambda: subprocess.run([*cmd, path, *after], check=True,
                                              stdout=subprocess.DEVNULL))
    return mb / max(whole - start, 1e-9)


# Each dialect with its peer: cmark for CommonMark, cmark-gfm with the
# extensions of the gfm dialect for "gfm".
PEERS = {
    "commonmark": ["cmark"],
    "gfm": ["cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "autolink",
            "-e", "tagfilter", "-e", "tasklist"],
}


def main():
    args = [a for a in sys.argv[1:] if a != "--scale"]
    scale = "--scale" in sys.argv[1:]
    build = args[0] if args else os.path.join(ROOT, "build-bench")
    runs = int(args[1]) if len(args) > 1 else 3
    exe, md4c = build_driver(build)
    # Half the README-like sections, half the mixed samples.
    text = document(5_000_000) + gfm.document(5_000_000)
    mb = len(text.encode()) / 1e6
    print(f"document: {mb:.1f} MB of Markdown, best of {runs}")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "doc.md")
        empty = os.path.join(tmp, "empty.md")
        as_json = os.path.join(tmp, "doc.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        open(empty, "w").close()

        out = subprocess.run([exe, "--writer-only", str(runs)], check=True, capture_output=True,
                             text=True).stdout
        fig = dict(line.split(None, 1) for line in out.splitlines())
        print(f"HTML5 writer alone           {float(fig['writer_mb_s']):8.1f} MB/s of HTML   "
              f"peak {child_peak_mb([exe, '--writer-only', '1']):.0f} MB")

        for dialect in ("commonmark", "gfm", "markdown"):
            ours = driver_rate(exe, [path, str(runs), dialect])
            peak = child_peak_mb([exe, path, "0", dialect])
            print(f"library {dialect:10s}->html5 {ours:8.1f} MB/s   peak {peak:.0f} MB")
            # The driver's figure is the best of several conversions in one
            # process, whose heap is warm after the first.  The peers run
            # once per process, so ours is also timed as they are: one
            # conversion in a fresh process, the same on an empty file
            # subtracted.
            fresh = command_rate(runs, [exe], path, empty, mb, after=("0", dialect))
            print(f"  one conversion per process {fresh:8.1f} MB/s")
            peer = PEERS.get(dialect)
            if peer and shutil.which(peer[0]):
                rate = command_rate(runs, peer, path, empty, mb)
                peer_peak = child_peak_mb([*peer, path])
                print(f"{peer[0]:29s}{rate:8.1f} MB/s   peak {peer_peak:.0f} MB   "
                      f"ratio {ours / rate:.2f} (one per process {fresh / rate:.2f}), "
                      f"memory {peak / peer_peak:.2f}")
            if md4c and dialect in PEERS:
                rate = driver_rate(md4c, [path, str(runs), dialect])
                print(f"md4c ({dialect:10s})        {rate:8.1f} MB/s   "
                      f"peak {child_peak_mb([md4c, path, '0', dialect]):.0f} MB   "
                      f"ratio {ours / rate:.2f}")

        # The model's cost apart from the reader's and the writer's.
        rate = driver_rate(exe, [path, str(runs), "commonmark", "json", as_json])
        print(f"library commonmark->json     {rate:8.1f} MB/s of Markdown   "
              f"peak {child_peak_mb([exe, path, '0', 'commonmark', 'json']):.0f} MB")
        json_mb = os.path.getsize(as_json) / 1e6
        rate = driver_rate(exe, [as_json, str(runs), "json", "html5"])
        print(f"library json->html5          {rate:8.1f} MB/s of JSON ({json_mb:.0f} MB)   "
              f"peak {child_peak_mb([exe, as_json, '0', 'json', 'html5']):.0f} MB")

        if scale:
            # Throughput per byte at 1, 10 and 100 MB (one run each above 10 MB).
            for size in (1, 10, 100):
                big = os.path.join(tmp, f"doc{size}.md")
                with open(big, "w", encoding="utf-8") as f:
                    f.write(document(size * 500_000) + gfm.document(size * 500_000))
                big_mb = os.path.getsize(big) / 1e6
                n = runs if size <= 10 else 1
                ours = driver_rate(exe, [big, str(n), "commonmark"])
                line = f"{size:4d} MB: library {ours:6.1f} MB/s"
                if shutil.which("cmark"):
                    line += f", cmark {command_rate(n, ['cmark'], big, empty, big_mb):6.1f} MB/s"
                print(line)
                os.remove(big)

        rates = {}
        for name, load in (("markdown-it-py", lambda: __import__("markdown_it").MarkdownIt()),
                           ("mistune", lambda: __import__("mistune").create_markdown())):
            try:
                md = load()
            except ImportError:
                print(f"{name:29s}not installed")
                continue
            render = md.render if hasattr(md, "render") else md
            before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            rates[name] = mb / best(runs, lambda: render(text))
            grown = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1024
            print(f"{name:29s}{rates[name]:8.1f} MB/s   peak growth {grown:.0f} MB")


if __name__ == "__main__":
    main()
