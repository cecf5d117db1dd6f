"""The DocBook reader and writer on the corpus of real documents
(tests/corpus/docbook): the documents keep the words of their text, and
what the docbook5 writer makes of each validates against the DocBook 5
schema."""

import os
import re
import shutil
import subprocess

import pytest

from _ffi_wrapper import convert
from corpus_words import html_text, missing_words, rows, words

ROWS = rows("docbook")
SCHEMA = "/usr/share/xml/docbook/schema/rng/5.0/docbook.rng"


def test_corpus_keeps_the_words():
    total = missing = 0
    worst = []
    for row in ROWS:
        reference = row.reference()
        shown = html_text(convert(row.reader, "html5", row.read(), standalone=True), alt=True)
        lost = missing_words(reference, shown)
        total += len(words(reference))
        missing += sum(lost.values())
        worst.append((sum(lost.values()), row.id, lost.most_common(5)))
    assert 1 - missing / total >= 0.995, sorted(worst, reverse=True)[:10]


@pytest.mark.skipif(shutil.which("jing") is None or not os.path.exists(SCHEMA), reason="jing or the schema missing")
def test_corpus_written_as_docbook5_validates(tmp_path):
    for i, row in enumerate(ROWS):
        (tmp_path / f"{i}.xml").write_text(convert(row.reader, "docbook5", row.read(), standalone=True))
    # One jing process for the whole corpus.
    out = subprocess.run(["jing", SCHEMA] + [str(tmp_path / f"{i}.xml") for i in range(len(ROWS))],
                         capture_output=True, text=True)
    errors = {}
    for line in (out.stdout + out.stderr).splitlines():
        m = re.match(r".*/(\d+)\.xml:\d+:\d+: error: (.*?)(?:; expected .*)?$", line)
        if not m:
            continue
        row = ROWS[int(m.group(1))]
        # A document that repeats an identifier of its own (a test of
        # transclusion, which would rename them) is written as it is.
        ids = re.findall(r'xml:id="([^"]*)"', row.read())
        if len(ids) != len(set(ids)) and re.match(r'(first occurrence of )?ID "[^"]*"', m.group(2)):
            continue
        errors.setdefault(row.id, []).append(m.group(2))
    assert errors == {}, "\n".join(f"{k}: {v[:3]}" for k, v in list(errors.items())[:20]) + f"\n{len(errors)} files"
