"""`make demo`'s script writes a page and a book from the Markdown sample."""
import pathlib
import subprocess
import sys
import zipfile

DEMO = pathlib.Path(__file__).resolve().parent.parent / "examples" / "demo.py"


def test_demo_writes_page_and_book(tmp_path):
    result = subprocess.run([sys.executable, str(DEMO), str(tmp_path)],
                            capture_output=True, text=True, check=True)
    assert f"{tmp_path / 'demo.html'}" in result.stdout
    page = (tmp_path / "demo.html").read_text(encoding="utf-8")
    for shown in ['<h1 class="title">', "<table>", 'class="sourceCode rust"', "footnote-ref",
                  'src="data:image/png;base64,', 'class="math display"']:
        assert shown in page, shown
    with zipfile.ZipFile(tmp_path / "demo.epub") as book:
        assert book.read("mimetype") == b"application/epub+zip"
        chapters = [book.read(n).decode() for n in book.namelist() if n.startswith("EPUB/text/ch")]
    assert len(chapters) == 3
    assert any('src="data:image/png;base64,' in c for c in chapters)
