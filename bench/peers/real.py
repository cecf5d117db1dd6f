"""Three paths on real documents at 2 and 16 MB, each beside a peer in one run.

    PYTHONPATH=build/_ffi_wrapper python3 bench/peers/real.py [ROW...] [--runs N]

Rows (all by default):

  html  html -> json against lxml.html parsing the same page
        (`lxml.html.document_fromstring`);
  json  json -> json against orjson `loads` + `dumps` of the same text;
  org   org -> html5, and html -> json, for the growth alone.

The HTML page is the HTML standard's source in the corpus
(`/work/shared/corpus/html/large-pages/html-whatwg-source.html`): its
first 2 MB, and the page repeated to 16 MB, each cut at a line end.  The
JSON text is the library's html -> json of those two pages; the Org text
the corpus' Org guide repeated to 2 and 16 MB.  Each figure is the best of
N runs (default 5), ours and the peer's taken in turn in this one process;
"ratio" is the peer's time over ours (above 1 we are faster), "growth" the
16 MB time over the 2 MB time (8 would be linear in the input).  The user
and system CPU time of the best run are printed beside it.
"""
import os
import resource
import sys
import time

import _ffi_wrapper

CORPUS = os.environ.get("VELTO_CORPUS", "/work/shared/corpus")
HTML = os.path.join(CORPUS, "html/large-pages/html-whatwg-source.html")
ORG = os.path.join(CORPUS, "org/org-mode/doc/org-guide.org")
SIZES = (2_000_000, 16_000_000)


def sized(text, size):
    """`text` repeated to `size` bytes (characters), cut after a line end."""
    out = "\n".join([text] * (size // (len(text) + 1) + 1))
    cut = out.rfind("\n", 0, size)
    return out[: cut + 1 if cut > 0 else size]


def timed(fn, arg):
    r0 = resource.getrusage(resource.RUSAGE_SELF)
    t0 = time.perf_counter()
    fn(arg)
    t = time.perf_counter() - t0
    r1 = resource.getrusage(resource.RUSAGE_SELF)
    return t, r1.ru_utime - r0.ru_utime, r1.ru_stime - r0.ru_stime


def best_of(pairs, runs):
    """Runs every (name, fn, arg) in turn, `runs` times; best wall time each."""
    best = {}
    for _ in range(runs):
        for name, fn, arg in pairs:
            t = timed(fn, arg)
            if name not in best or t[0] < best[name][0]:
                best[name] = t
    return best


def show(title, names, results, peer=None, ours=None):
    print(title)
    print(f"  {'':34} {'2 MB s':>8} {'(usr/sys)':>13} {'16 MB s':>8} {'(usr/sys)':>13} {'growth':>7}")
    for name in names:
        a, b = results[0][name], results[1][name]
        print(f"  {name:34} {a[0]:8.3f} {a[1]:6.2f}/{a[2]:<6.2f} {b[0]:8.3f} "
              f"{b[1]:6.2f}/{b[2]:<6.2f} {b[0] / a[0]:7.2f}")
    if peer:
        r = [res[peer][0] / res[ours][0] for res in results]
        print(f"  ratio {peer} / {ours}: {r[0]:.2f} at 2 MB, {r[1]:.2f} at 16 MB")
    sys.stdout.flush()


def row_html(runs):
    import lxml.html

    base = open(HTML, encoding="utf-8").read()
    results = []
    for size in SIZES:
        page = sized(base, size)
        results.append(best_of([
            ("ours: html -> json", lambda t: _ffi_wrapper.convert("html", "json", t), page),
            ("lxml.html document_fromstring", lxml.html.document_fromstring, page),
        ], runs))
    show("html -> json against lxml.html", list(results[0]), results,
         "lxml.html document_fromstring", "ours: html -> json")


def row_json(runs):
    import orjson

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "json"))
    import bench as json_bench

    base = open(HTML, encoding="utf-8").read()
    sources = {
        "the page's html -> json": lambda size: _ffi_wrapper.convert("html", "json", sized(base, size)),
        "bench/json's generated document": json_bench.generate,
    }
    for label, make in sources.items():
        results = []
        for size in SIZES:
            text = make(size)
            print(f"  {label}: {len(text.encode()) / 1e6:.1f} MB")
            results.append(best_of([
                ("ours: json -> json", lambda t: _ffi_wrapper.convert("json", "json", t), text),
                ("orjson dumps(loads)", lambda t: orjson.dumps(orjson.loads(t)), text),
            ], runs))
        show(f"json -> json against orjson, {label}", list(results[0]), results,
             "orjson dumps(loads)", "ours: json -> json")


def row_org(runs):
    org = open(ORG, encoding="utf-8").read()
    page = open(HTML, encoding="utf-8").read()
    results = []
    for size in SIZES:
        o, h = sized(org, size), sized(page, size)
        results.append(best_of([
            ("org -> html5", lambda t: _ffi_wrapper.convert("org", "html5", t), o),
            ("html -> json", lambda t: _ffi_wrapper.convert("html", "json", t), h),
        ], runs))
    show("growth 2 -> 16 MB", list(results[0]), results)


def main():
    args = sys.argv[1:]
    runs = 5
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i : i + 2]
    rows = args or ["html", "json", "org"]
    for row in rows:
        {"html": row_html, "json": row_json, "org": row_org}[row](runs)


if __name__ == "__main__":
    main()
