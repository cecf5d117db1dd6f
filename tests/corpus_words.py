"""The regression corpus of real documents (tests/corpus/, see its README)
and the word comparison its tests judge conversions by.

A row of a kind's MANIFEST.tsv names a document, the reader to read it with,
and beside the document lies the text a reference tool shows for it.  A
conversion keeps a document's words when every word of that text occurs in
the output, counted as a multiset so that text given fewer times than the
reference gives it is missing too.
"""

import collections
import csv
import html.parser
import re
import unicodedata
from pathlib import Path

CORPUS = Path(__file__).parent / "corpus"

# Containers and office files are read as bytes, everything else as text.
BYTE_KINDS = {"docx", "odt", "rtf", "epub"}


class Row:
    def __init__(self, kind, fields):
        self.kind = kind
        self.file = fields["file"]
        self.reader = fields["reader"]
        self.reference_tool = fields["reference"]
        self.repository = fields["repository"]
        self.source_path = fields["path"]
        self.note = fields.get("note") or ""
        self.path = CORPUS / kind / self.file

    @property
    def id(self):
        return self.file

    def read(self):
        if self.kind in BYTE_KINDS:
            return self.path.read_bytes()
        return self.path.read_text(encoding="utf-8")

    def reference(self):
        ref = self.path.with_name(self.path.name + ".ref.txt")
        return ref.read_text(encoding="utf-8") if ref.exists() else None

    def __repr__(self):
        return f"{self.kind}/{self.file}"


def rows(kind):
    """The MANIFEST rows of one kind, in the manifest's order."""
    with open(CORPUS / kind / "MANIFEST.tsv", encoding="utf-8", newline="") as f:
        reader = csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE)
        return [Row(kind, fields) for fields in reader]


# Scripts written without spaces between words: a run of them counts as its
# pairs of neighbouring characters (a lone character as itself).
_UNSPACED = re.compile(
    "[\u0e00-\u0e7f\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af\uf900-\ufaff\uff66-\uff9f]+"
)
_LETTERS = re.compile(r"[^\W\d_]+")
_SOFT_BREAK = re.compile("\u00ad[ \t]*\n?")


def words(text):
    """The words of a text: runs of letters after NFKC and lower case, runs
    of CJK and Thai characters as pairs of neighbours."""
    # A soft hyphen marks where a word may break: a line break after one
    # leaves the word whole.
    text = _SOFT_BREAK.sub("", text)
    text = unicodedata.normalize("NFKC", text).lower()
    out = []
    for run in _LETTERS.findall(text):
        pos = 0
        for m in _UNSPACED.finditer(run):
            if m.start() > pos:
                out.append(run[pos : m.start()])
            chars = m.group()
            if len(chars) == 1:
                out.append(chars)
            else:
                out.extend(chars[i : i + 2] for i in range(len(chars) - 1))
            pos = m.end()
        if pos < len(run):
            out.append(run[pos:])
    return out


def missing_words(reference, output):
    """The words of `reference` that `output` lacks, counted as a multiset."""
    return collections.Counter(words(reference)) - collections.Counter(words(output))


def _run_of_words(word, present):
    """Whether `word` is a run of words of `present`, written together."""
    # reached[i]: word[:i] is such a run (the empty start is).
    reached = [True] + [False] * len(word)
    for i in range(len(word)):
        if reached[i]:
            for j in range(i + 1, len(word) + 1):
                reached[j] = reached[j] or word[i:j] in present
    return reached[-1]


_HYPHENATED = re.compile(r"[^\W\d_]*\u00ad[ \t]*\n?[^\W\d_]*")


def missing_distinct(reference, output, source=None):
    """The distinct words of `reference` that `output` lacks, for a reference
    read off laid-out pages: those break words at line ends, split letters
    set apart (rotated, spaced, justified) and repeat headers on every page,
    so a word also counts when it stands inside the output's words run
    together, and a repeated word needs to occur once.

    A page also sets columns, grid cells and boxes side by side, and its text
    runs the last word of one into the first of its neighbour where they
    touch.  So a word hyphenated at a line end counts when its two halves
    count (the next line may begin in the neighbouring column), and, given
    the document's `source`, a reference word the source never writes counts
    when it is a run of the output's words: one the source writes is text
    the output has to keep as it stands."""
    found = words(output)
    present = set(found)
    run = "".join(found)

    def counts(w):
        return w in present or w in run

    halves = {}
    for m in _HYPHENATED.finditer(reference):
        for w in words(m.group()):
            halves.setdefault(w, []).append(words(_SOFT_BREAK.sub(" ", m.group())))
    written = set(words(source)) if source is not None else None
    missing = []
    for w in set(words(reference)):
        if counts(w):
            continue
        if any(parts and all(counts(p) for p in parts) for parts in halves.get(w, ())):
            continue
        if written is not None and w not in written and _run_of_words(w, present):
            continue
        missing.append(w)
    return sorted(missing)


def kept(reference, output):
    """The share of the reference's words that the output holds (1.0 for a
    reference without words)."""
    total = len(words(reference))
    if total == 0:
        return 1.0
    return 1.0 - sum(missing_words(reference, output).values()) / total


class _TextOfHtml(html.parser.HTMLParser):
    SKIPPED = {"script", "style", "template", "head", "title", "noscript"}
    VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
    BLOCKS = {
        "address", "article", "aside", "blockquote", "caption", "dd", "details", "div", "dl", "dt",
        "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li",
        "main", "nav", "ol", "p", "pre", "section", "summary", "table", "td", "th", "tr", "ul", "br",
    }

    def __init__(self, alt):
        super().__init__(convert_charrefs=True)
        self.alt = alt
        self.parts = []
        self.skipping = []

    def handle_starttag(self, tag, attrs):
        if tag in self.SKIPPED and tag not in self.VOID:
            self.skipping.append(tag)
        if tag in self.BLOCKS:
            self.parts.append("\n")
        if self.alt and tag == "img" and not self.skipping:
            # Apart from the text around it, as the references give it.
            self.parts.append(" " + (dict(attrs).get("alt") or "") + " ")

    def handle_endtag(self, tag):
        if self.skipping and self.skipping[-1] == tag:
            self.skipping.pop()
        if tag in self.BLOCKS:
            self.parts.append("\n")

    def handle_data(self, data):
        if not self.skipping:
            self.parts.append(data)


def html_text(markup, alt=False):
    """The text an HTML page shows, blocks on lines of their own; with `alt`
    the alternative texts of images count as text."""
    parser = _TextOfHtml(alt)
    parser.feed(markup)
    parser.close()
    return "".join(parser.parts)
