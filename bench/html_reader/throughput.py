"""HTML to Markdown on a 10 MB page, in one Python run, beside PyPI peers.

    python3 bench/html_reader/throughput.py

The library converts "html" to "commonmark"; html2text and markdownify
convert the same page to Markdown, and lxml.html only parses it, for scale.
Everything is called in-process, so process start is excluded.  Each row
is the best of three runs; each tool runs in its own interpreter, and its
peak memory is the growth of that process's peak resident size (ru_maxrss)
over the runs, the page itself excluded.
"""
import json
import resource
import subprocess
import sys
import time

import _ffi_wrapper

SECTION = """<h2 id="s{n}">Section {n}</h2>
<p>Some <em>emphasised</em> and <strong>strong</strong> text with a
<a href="https://example.org/{n}">link</a>, <code>inline code</code> and an
image <img src="img{n}.png" alt="picture {n}">. &copy; &amp; &#8212; done.</p>
<ul>
<li>first item</li>
<li>second item with <b>bold</b>
<ul><li>nested</li><li>items</li></ul></li>
</ul>
<blockquote><p>A quotation spanning
two lines.</p></blockquote>
<pre><code class="language-python">def f(x):
    return x + {n}
</code></pre>
<div class="note"><p>Inside a division.</p></div>
<ol start="3"><li>three</li><li>four</li></ol>
"""


def page(size):
    parts = ["<!DOCTYPE html><html><head><title>Bench</title></head><body>"]
    total, n = 0, 0
    while total < size:
        s = SECTION.format(n=n)
        parts.append(s)
        total += len(s)
        n += 1
    parts.append("</body></html>")
    return "".join(parts)


def peak_kb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def measure(name, fn, text):
    before = peak_kb()
    best = None
    for _ in range(3):
        start = time.perf_counter()
        fn(text)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return name, best, (peak_kb() - before) / 1024


def tools():
    import html2text
    import lxml.html
    import markdownify

    def h2t(t):
        h = html2text.HTML2Text()
        h.body_width = 0
        return h.handle(t)

    return {
        "this library (html -> commonmark)": lambda t: _ffi_wrapper.convert("html", "commonmark", t),
        "this library (html -> json)": lambda t: _ffi_wrapper.convert("html", "json", t),
        "lxml.html (parse only)": lxml.html.document_fromstring,
        "html2text": h2t,
        "markdownify": markdownify.markdownify,
    }


def run_one(name):
    text = page(10_000_000)
    fn = tools()[name]
    _, secs, peak = measure(name, fn, text)
    print(json.dumps([secs, peak]))


def main():
    # Each tool in its own interpreter, so that its peak memory is its own;
    # the timing is taken inside, around the call.
    mb = len(page(10_000_000).encode()) / 1e6
    rows = []
    for name in tools():
        out = subprocess.run([sys.executable, __file__, name], capture_output=True, text=True, check=True)
        secs, peak = json.loads(out.stdout)
        rows.append((name, secs, peak))
    ours = rows[0][1]
    print(f"page: {mb:.1f} MB")
    print(f"{'tool':36} {'s':>8} {'MB/s':>8} {'peak MB':>9} {'time / ours':>12}")
    for name, secs, peak in rows:
        print(f"{name:36} {secs:8.3f} {mb / secs:8.1f} {peak:9.0f} {secs / ours:12.2f}")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        run_one(sys.argv[1])
    else:
        main()
