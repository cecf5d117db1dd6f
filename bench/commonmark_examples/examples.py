#!/usr/bin/env python3
"""CommonMark's own examples, read as "commonmark" and rendered as HTML
directly, and after a trip through a Markdown writer: how often the HTML
is the one the examples give.

Each example is read as commonmark and written as HTML (the direct figure);
then written as commonmark, gfm and markdown, read back (commonmark and gfm
with the reader of the same name, markdown with "markdown-smart") and
written as HTML.  Both HTML texts are compared with the example's after the
same normalisation: blanks between and around block tags, attribute order,
character references, percent-encoding in URLs, the identifiers the HTML
writer gives headings, and empty comments; and where the HTML writer and
the examples write the same document in two forms: an ordered list's
`type="1"` (HTML's default), an image's empty `alt` (the writer leaves it
out), a code block's language (`<pre class="x">` against `<code
class="language-x">`), and the line feed that ends the last line of a code
block in the examples (the writer writes the lines of the code with line
feeds between them).

The examples come as a JSON file of CommonMark's published examples, as
Debian's golang-github-yuin-goldmark-dev ships it among its test data (data
only: `apt-get install golang-github-yuin-goldmark-dev`, or unpack the
package with `dpkg-deb -x`); any JSON list of {"markdown", "html",
"example"} objects will do.

Usage: bench/commonmark_examples/examples.py [EXAMPLES_JSON] [--list WRITER]
Uses the _ffi_wrapper module of the Python running it; --list prints the
numbers of the examples a writer's trip loses while the direct reading
matches."""
import html
import html.parser
import json
import re
import sys
import urllib.parse

from _ffi_wrapper import convert

DEFAULT = "/usr/share/gocode/src/github.com/yuin/goldmark/_test/spec.json"
TRIPS = (("commonmark", "commonmark"), ("gfm", "gfm"), ("markdown", "markdown-smart"))
BLOCK = ("address|article|aside|blockquote|body|dd|details|div|dl|dt|figcaption|figure|"
         "footer|h[1-6]|head|header|hr|html|li|main|nav|ol|p|pre|section|summary|table|"
         "tbody|td|tfoot|th|thead|title|tr|ul")


class Canonical(html.parser.HTMLParser):
    """HTML as a list of tokens that ignores what renderers may differ in
    without changing the document."""

    def __init__(self, example):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.pre = 0
        self.language = None
        # The examples end every line of a code block with a line feed; the
        # HTML writer puts line feeds between the lines of the code.  The
        # examples' code blocks are a "pre" without attributes around a
        # "code" (raw HTML may hold other "pre" elements, kept as written).
        self.example = example
        self.code_block = False

    def handle_starttag(self, tag, attrs):
        if tag == "pre":
            self.pre += 1
            self.code_block = self.example and not attrs
        elif tag != "code":
            self.code_block = False
        kept = []
        for k, v in attrs:
            if k == "id" and re.fullmatch(r"h[1-6]", tag):
                continue
            if k in ("href", "src") and v is not None:
                v = urllib.parse.unquote(v)
            # Numbers are HTML's default style of an ordered list, and an
            # empty description shows as no alt text at all.
            if (tag, k, v) in (("ol", "type", "1"), ("img", "alt", "")):
                continue
            # The HTML writer puts a code block's languages on the "pre"
            # as plain classes, the examples on the "code" prefixed with
            # "language-".
            if tag == "pre" and k == "class" and v:
                self.language = " ".join("language-" + c for c in v.split())
                continue
            kept.append((k, v))
        if tag == "code" and self.language is not None:
            kept.append(("class", self.language))
        if tag != "pre":
            self.language = None
        body = "".join(f' {k}="{html.escape(v or "")}"' for k, v in sorted(kept))
        self.out.append(f"<{tag}{body}>")

    handle_startendtag = handle_starttag

    def handle_endtag(self, tag):
        if tag == "code" and self.code_block and self.out and self.out[-1].endswith("\n"):
            self.out[-1] = self.out[-1][:-1]
        self.code_block = False
        if tag == "pre":
            self.pre = max(0, self.pre - 1)
        self.out.append(f"</{tag}>")

    def handle_data(self, data):
        if not self.pre:
            data = re.sub(r"\s+", " ", data)
        self.out.append(html.escape(data, quote=False))

    def handle_comment(self, data):
        # The empty comment a writer puts between blocks that would join
        # shows nothing.
        if data.strip():
            self.out.append(f"<!--{data}-->")

    def handle_decl(self, decl):
        self.out.append(f"<!{decl}>")

    def handle_pi(self, data):
        self.out.append(f"<?{data}>")

    def unknown_decl(self, data):
        self.out.append(f"<![{data}]>")


def canonical(text, example=False):
    p = Canonical(example)
    p.feed(text)
    p.close()
    s = "".join(p.out)
    s = re.sub(r"\s*(</?(?:%s)\b[^>]*>)\s*" % BLOCK, r"\1", s)
    return s.strip()


def html_of(reader, text):
    try:
        return convert(reader, "html", text)
    except Exception as exc:  # a failed conversion counts as a mismatch
        return f"<failed {exc}>"


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    listing = argv[argv.index("--list") + 1] if "--list" in argv else None
    if listing in args:
        args.remove(listing)
    path = args[0] if args else DEFAULT
    with open(path, encoding="utf-8") as f:
        examples = json.load(f)
    direct = 0
    trips = {w: 0 for w, _ in TRIPS}
    lost = {w: [] for w, _ in TRIPS}
    for ex in examples:
        want = canonical(ex["html"], example=True)
        ok = canonical(html_of("commonmark", ex["markdown"])) == want
        direct += ok
        for writer, reader in TRIPS:
            try:
                written = convert("commonmark", writer, ex["markdown"])
            except Exception:
                written = None
            good = written is not None and canonical(html_of(reader, written)) == want
            trips[writer] += good
            if ok and not good:
                lost[writer].append(ex["example"])
    n = len(examples)
    print(f"{n} examples")
    print(f"read directly                 {direct:4d}  {100 * direct / n:5.1f}%")
    for writer, reader in TRIPS:
        k = trips[writer]
        print(f"written {writer:<10} read {reader:<15}{k:4d}  {100 * k / n:5.1f}%")
    if listing:
        print(listing, "loses", " ".join(map(str, lost[listing])))


if __name__ == "__main__":
    main(sys.argv[1:])
