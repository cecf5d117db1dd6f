"""The gfm documents of the Markdown corpus (real READMEs and markdown-it's
gfm fixtures) written in each Markdown dialect and read back with that
dialect's reader show as they did: their HTML compares equal under a
normaliser that leaves aside what HTML shows alike and what a dialect
cannot hold.  Files left differing are listed with the reason."""
import re
import urllib.parse

import pytest

import corpus_words
from _ffi_wrapper import convert
from test_markdown_readme_cases import tokens

ROWS = [r for r in corpus_words.rows("markdown") if r.reader == "gfm"]
EMOJI = re.compile(r'<span\s+class="emoji"\s+data-emoji="[^"]*">(.*?)</span>', re.S)


def shown(markup, dialect):
    """The tokens of an HTML page, with what shows alike made alike:
    heading identifiers (each dialect makes its own), an emoji and its
    character, <s> and <del>, strikeout inside strikeout, <ol type="1"> and
    <ol>, a URL and its percent-encoded form, the class GitHub's task lists
    carry, and a paragraph holding only tags.  Besides, markdown_strict has
    no language for code, and commonmark no notes (see notes_as_text)."""
    out = []
    for t in tokens(EMOJI.sub(r"\1", markup)):
        if t[0] in ("<", "</"):
            tag = {"s": "del", "strike": "del"}.get(t[1], t[1])
            if t[0] == "<":
                attrs = t[2]
                if re.fullmatch(r"h[1-6]", tag):
                    attrs = tuple(a for a in attrs if a[0] != "id")
                if dialect == "markdown_strict" and tag in ("pre", "code"):
                    attrs = ()
                if tag == "ul":
                    attrs = tuple(a for a in attrs if a != ("class", "task-list"))
                if tag == "ol":
                    attrs = tuple(a for a in attrs if a != ("type", "1"))
                attrs = tuple((k, urllib.parse.unquote(v)) if k in ("href", "src") else (k, v) for k, v in attrs)
                t = ("<", tag, attrs)
            else:
                t = ("</", tag)
        out.append(t)
    if dialect == "commonmark":
        out = notes_as_text(out)
    flat, depth = [], 0
    for t in out:
        if t[:2] == ("<", "del"):
            depth += 1
            if depth > 1:
                continue
        elif t[:2] == ("</", "del"):
            depth -= 1
            if depth > 0:
                continue
        if t[0] == "text" and flat and flat[-1][0] == "text":
            flat[-1] = ("text", flat[-1][1] + " " + t[1])
            continue
        flat.append(t)
    if dialect == "commonmark":
        flat = [("text", NOTE_MARK.sub(r"\1", t[1])) if t[0] == "text" else t for t in flat]
    res, i = [], 0
    while i < len(flat):
        if flat[i][:2] == ("<", "p") and not flat[i][2]:
            j = i + 1
            while j < len(flat) and flat[j][0] != "text" and flat[j][1] != "p":
                j += 1
            if j < len(flat) and flat[j][:2] == ("</", "p"):
                res.extend(flat[i + 1:j])
                i = j + 1
                continue
        res.append(flat[i])
        i += 1
    return res


# A note's mark in text, with the blanks the token join puts around it.
NOTE_MARK = re.compile(r"\s*(\[\d+\])(?:\s+(?=[.,;:!?)]))?")


def notes_as_text(tokens):
    """CommonMark has no notes: its writer writes a note's mark as "[n]" in
    the text and the note as a paragraph opening with that mark at the end.
    The HTML of notes is made that text: a mark's link and superscript
    become "[n]", the list of notes its items' paragraphs, each opening with
    its mark and without the link back."""
    out, i, in_notes, number = [], 0, False, 0
    while i < len(tokens):
        t = tokens[i]
        attrs = dict(t[2]) if t[0] == "<" else {}
        if t[:2] == ("<", "a") and attrs.get("class") == "footnote-ref":
            j = i
            while tokens[j][:2] != ("</", "a"):
                j += 1
            text = "".join(x[1] for x in tokens[i:j] if x[0] == "text")
            out.append(("text", "[" + text + "]"))
            i = j + 1
            continue
        if t[:2] == ("<", "section") and "footnotes" in attrs.get("class", ""):
            in_notes = True
            i += 1
            while tokens[i][:2] in (("<", "hr"), ("<", "ol")):
                i += 1
            continue
        if in_notes:
            if t[:2] == ("</", "section"):
                in_notes = False
            elif t[:2] == ("<", "li"):
                number = attrs.get("id", "fn")[2:]
            elif t[:2] == ("<", "p") and number:
                out.append(t)
                out.append(("text", "[" + number + "]"))
                number = 0
            elif t[:2] == ("<", "a") and attrs.get("class") == "footnote-back":
                while tokens[i][:2] != ("</", "a"):
                    i += 1
            elif t[:2] not in (("</", "li"), ("</", "ol")):
                out.append(t)
            i += 1
            continue
        out.append(t)
        i += 1
    return out


SPLIT_TASKS = ("the gfm reader parts a list where task items start; the comment that keeps "
               "the parts apart makes the item around them loose")
RAW_MIDLINE = "Markdown inside an element whose tags stand inside other HTML lines stays raw there"
INLINE_TAG = "an element GitHub takes as an HTML block (kbd, table, sup) reads as inline HTML in a paragraph"
OWN_MARK = "the file's own markdown=\"1\" marks are read here and kept by gfm"
NO_START = "the dialect has no start number for an ordered list"

PHPEXTRA_AND_MMD = {
    "readmes/KaTeX+KaTeX/docs/supported.md": RAW_MIDLINE,
    "readmes/Textualize+rich/README.md": RAW_MIDLINE,
    "readmes/fastapi+fastapi/README.md": OWN_MARK,
    "readmes/junegunn+fzf/README.md": INLINE_TAG,
    "readmes/othneildrew+Best-README-Template/README.md": RAW_MIDLINE,
    "readmes/jwasham+coding-interview-university/README.md": "the dialect has no task lists",
    "readmes/sharkdp+bat/doc/README-ko.md": NO_START,
}

# writer: (share of files that must read back equal, {file: why it differs})
WRITERS = {
    "gfm": (0.98, {}),
    "commonmark": (0.98, {
        "readmes/KaTeX+KaTeX/docs/supported.md": "commonmark has no math",
    }),
    "commonmark_x": (0.98, {}),
    "markdown": (0.92, {
        "readmes/KaTeX+KaTeX/docs/supported.md": "an empty div closes the div raw HTML opened far before it",
        "readmes/fastapi+fastapi/README.md": INLINE_TAG,
        "readmes/jesseduffield+lazygit/README.md": INLINE_TAG,
        "readmes/junegunn+fzf/README.md": "code after a paragraph line in a list item inside raw HTML",
        "readmes/othneildrew+Best-README-Template/README.md": "code after a paragraph line in a list item inside raw HTML",
        "readmes/jwasham+coding-interview-university/README.md": SPLIT_TASKS,
    }),
    "markdown_github": (0.91, {
        "readmes/KaTeX+KaTeX/docs/supported.md": RAW_MIDLINE,
        "readmes/Textualize+rich/README.md": RAW_MIDLINE,
        "readmes/junegunn+fzf/README.md": INLINE_TAG,
        "readmes/mermaid-js+mermaid/README.md": INLINE_TAG,
        "readmes/othneildrew+Best-README-Template/README.md": RAW_MIDLINE,
        "readmes/jwasham+coding-interview-university/README.md": SPLIT_TASKS,
        "readmes/sharkdp+bat/doc/README-ko.md": NO_START,
    }),
    "markdown_phpextra": (0.90, PHPEXTRA_AND_MMD),
    "markdown_mmd": (0.90, PHPEXTRA_AND_MMD),
    "markdown_strict": (0.89, {
        "readmes/KaTeX+KaTeX/docs/supported.md": RAW_MIDLINE,
        "readmes/Textualize+rich/README.md": RAW_MIDLINE,
        "readmes/ggerganov+llama.cpp/README.md": "the dialect has no notes",
        "readmes/junegunn+fzf/README.md": INLINE_TAG,
        "readmes/mermaid-js+mermaid/README.md": INLINE_TAG,
        "readmes/othneildrew+Best-README-Template/README.md": RAW_MIDLINE,
        "readmes/jwasham+coding-interview-university/README.md": "the dialect has no task lists",
        "readmes/sharkdp+bat/doc/README-ko.md": NO_START,
    }),
}


@pytest.mark.parametrize("writer", list(WRITERS))
def test_the_corpus_reads_back_through_each_writer(writer):
    share, known = WRITERS[writer]
    # "markdown" is written and read without smart punctuation, which the
    # gfm documents do not have.
    dialect = "markdown-smart" if writer == "markdown" else writer
    differing = []
    for row in ROWS:
        text = row.read()
        before = shown(convert("gfm", "html5", text), writer)
        after = shown(convert(dialect, "html5", convert("gfm", dialect, text)), writer)
        if before != after:
            differing.append(row.file)
    assert set(differing) <= set(known), sorted(set(differing) - set(known))
    assert 1 - len(differing) / len(ROWS) >= share
