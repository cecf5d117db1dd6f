"""reStructuredText -> HTML5 and -> JSON on a generated document (titles,
paragraphs, lists, literal and line blocks, quotes, references, targets,
footnotes, substitutions, tables, roles and directives), beside
docutils' publish_doctree and its html5 publish_string, and the reader's
scaling on hostile shapes.

    python bench/rst/bench.py [MB] [runs]
    python bench/rst/bench.py --scaling

docutils comes from PyPI (it is in the Makefile's PIP_PACKAGES).  Every tool
is called in-process on the same text (process start excluded); each runs in
its own child process, so its peak memory is its own.
"""

import json
import resource
import subprocess
import sys
import time

SECTION = """Section {n}
====================

A paragraph with *emphasis*, **strong words** and ``inline literals``,
running over several lines of text so that the paragraph is of a usual
length, with a citation [CIT{n}]_ and an escaped \\*star\\*.

Subsection {n}
------------------------

- a bullet item with *emphasis*
- a second item

  with a second paragraph

  1. a nested enumerated item
  2. and another one

#. auto-numbered
#. items

:Field: a field body
:Other field: another body
   over two lines

-a, --all     an option
--file=FILE   an option with an argument

term
    a definition with ``code``

A literal block follows::

    def f(x):
        return x

  A block quote of
  two lines.

| a line block
|     indented

.. [CIT{n}] A cited work.

References to Section {n}_, to `the docs`_, to anchor{n}_, an anonymous__
one, an `embedded <http://example.org/e{n}>`_ one, http://example.org/{n}
and mail{n}@example.org; a footnote [#]_, a labelled one [#l{n}]_ and
substitutions |word| and |phrase|.

.. _anchor{n}: http://example.org/anchor{n}
__ http://example.org/anon{n}
.. [#] An auto-numbered footnote.
.. [#l{n}] A labelled footnote with *emphasis*.

+--------------+----------+-----------+
| Grid {n}     | Header 2 | Header 3  |
+==============+==========+===========+
| a cell       | *x*      | spans     |
+--------------+----------+ two rows  |
| spanning two columns    |           |
+-------------------------+-----------+

=====  =====  ======
  A      B    A or B
=====  =====  ======
False  False  False
True          True
              more
=====  =====  ======

.. list-table:: List {n}
   :header-rows: 1

   * - Name
     - Value
   * - a
     - *b*

.. csv-table:: CSV {n}
   :header: "Name", "Quote"

   "Alpha", "said ""hi"" twice"
   Beta, plain

Roles: :emphasis:`e{n}`, :strong:`s`, :sub:`2`, :sup:`3`, :math:`x^{n}`,
`default`, :custom:`custom {n}` and `suffix`:literal:.

.. note:: A note {n} with *emphasis*.

.. code:: python

   def f{n}(x):
       return x

.. math:: E = mc^2

.. class:: marked

A classed paragraph.

----------

"""


HEAD = """.. _the docs: http://example.org/docs
.. |word| replace:: replacement
.. |phrase| replace:: a *phrase*
.. role:: custom
   :class: c

"""


def document(megabytes):
    parts, size, n = [HEAD], len(HEAD), 0
    while size < megabytes * 1_000_000:
        s = SECTION.format(n=n)
        parts.append(s)
        size += len(s.encode())
        n += 1
    return "".join(parts)


def run_one(tool, megabytes, runs):
    text = document(megabytes)
    if tool == "velto-html5":
        import _ffi_wrapper
        call = lambda: _ffi_wrapper.convert("rst", "html5", text)
    elif tool == "velto-json":
        import _ffi_wrapper
        call = lambda: _ffi_wrapper.convert("rst", "json", text)
    else:
        import docutils.core
        settings = {"report_level": 5, "halt_level": 5}
        if tool == "docutils-doctree":
            call = lambda: docutils.core.publish_doctree(text, settings_overrides=settings)
        else:
            call = lambda: docutils.core.publish_string(text, writer_name="html5",
                                                        settings_overrides=settings)
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    best = None
    for _ in range(runs):
        t = time.perf_counter()
        call()
        dt = time.perf_counter() - t
        best = dt if best is None else min(best, dt)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base
    print(json.dumps({"tool": tool, "bytes": len(text.encode()), "seconds": best, "peak_kb": peak}))


def child(args):
    out = subprocess.run([sys.executable, __file__] + args, capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout.strip().splitlines()[-1])


def compare(megabytes, runs):
    rows = {}
    for tool in ["velto-html5", "velto-json", "docutils-html5", "docutils-doctree"]:
        r = child(["--one", tool, str(megabytes), str(runs)])
        if r is None:
            print(f"{tool}: failed or not installed")
            continue
        rows[tool] = r
    print(f"document: {next(iter(rows.values()))['bytes'] / 1e6:.1f} MB, best of {runs}")
    print("| tool | MB/s | peak MB | time vs velto (same output) |")
    print("|---|---|---|---|")
    peer = {"docutils-html5": "velto-html5", "docutils-doctree": "velto-json"}
    for tool, r in rows.items():
        mbs = r["bytes"] / 1e6 / r["seconds"]
        ours = rows.get(peer.get(tool, tool))
        ratio = f"{r['seconds'] / ours['seconds']:.1f}x" if ours else "-"
        print(f"| {tool} | {mbs:.2f} | {r['peak_kb'] / 1024:.0f} | {ratio} |")


SHAPES = {
    # name: (text of n units, units at 1x)
    "one line of «- »": (lambda n: "- " * n, 10_000),
    "one line of «1. »": (lambda n: "1. " * n, 10_000),
    "one line of «:a: »": (lambda n: ":a: " * n, 10_000),
    "one paragraph of words": (lambda n: "word *em* ``lit`` " * n, 6_000),
    "unmatched «[»": (lambda n: "a " + "[" * n, 10_000),
    "«*a » without a close": (lambda n: "*a " * n, 3_000),
    "«``a » without a close": (lambda n: "``a " * n, 2_500),
    "«(\"a » with smart": (lambda n: '("a ' * n, 1_000),
    "nested block quotes": (lambda n: "\n\n".join(" " * k + "x" for k in range(n)), 100),
    "references through a chain of targets": (lambda n: "n0_ " * n + "\n\n" + "".join(
        f".. _n{k}: n{k + 1}_\n" for k in range(n)) + f".. _n{n}: http://end\n", 1_000),
    "anonymous references": (lambda n: "x__ " * n, 1_000),
    "a URI and «)»": (lambda n: "http://x.org/a" + ")" * n, 10_000),
    "«|x| » substitutions": (lambda n: "|x| " * n + "\n\n.. |x| replace:: y\n", 2_500),
    "lines starting with «+», no table": (lambda n: "+--+ x\n" * n, 1_000),
    "«= =» borders, no closing border": (lambda n: "= =\nx\n" * n, 1_000),
    "grid of «+-», 1,000 wide": (lambda n: ("+-" * 500 + "+\n") * n, 10),
    "grid table 200 columns wide": (lambda n: "\n".join(["+" + "---+" * 200] + ["|" + " x |" * 200 + "\n+" + "---+" * 200] * n) + "\n", 10),
    "simple table rows": (lambda n: "=  =\n" + "a  b\n" * n + "=  =\n", 1_000),
    "CSV table rows": (lambda n: ".. csv-table::\n\n" + "   a, b\n" * n, 1_000),
    "a role chain, its last role used as often": (lambda n: "".join(
        f".. role:: r{k + 1}(r{k})\n" for k in range(n)) + ".. role:: r0\n\n" + f":r{n}:`x` " * n, 100),
    "«class» directives without content, then a paragraph": (lambda n: ".. class:: c\n" * n + "\nx\n", 1_000),
}


def scaling():
    import _ffi_wrapper
    print("| shape | 1x | 10x | 100x | 100x / 1x per byte |")
    print("|---|---|---|---|---|")
    for name, (make, unit) in SHAPES.items():
        cells, per_byte = [], []
        for factor in (1, 10, 100):
            text = make(unit * factor)
            fmt = "rst+smart" if "smart" in name else "rst"
            best = None
            for _ in range(3):
                t = time.perf_counter()
                out = _ffi_wrapper.convert(fmt, "json", text)
                if "rows" in name:
                    # Read and written back.
                    _ffi_wrapper.convert("json", "rst", out)
                dt = time.perf_counter() - t
                best = dt if best is None else min(best, dt)
            cells.append(f"{best * 1000:.1f} ms ({len(text) / 1e6:.2f} MB)")
            per_byte.append(best / len(text))
        print(f"| {name} | {' | '.join(cells)} | {per_byte[2] / per_byte[0]:.2f} |", flush=True)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--one":
        run_one(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]))
    elif len(sys.argv) > 1 and sys.argv[1] == "--scaling":
        scaling()
    else:
        compare(float(sys.argv[1]) if len(sys.argv) > 1 else 5, int(sys.argv[2]) if len(sys.argv) > 2 else 3)
