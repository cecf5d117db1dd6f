"""Converts examples/demo.md into a standalone HTML5 page and an EPUB 3
book, writes both into the directory given (build/demo by default), and
prints their paths and the first lines of the page's text."""
import pathlib
import sys

from _ffi_wrapper import convert


def main():
    source = pathlib.Path(__file__).with_name("demo.md")
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/demo")
    out.mkdir(parents=True, exist_ok=True)
    text = source.read_text(encoding="utf-8")

    page = convert("markdown", "html5", text, standalone=True, toc=True,
                   highlight_style="pygments", math_method="mathjax")
    book = convert("markdown", "epub3", text, toc=True, highlight_style="pygments")
    html_path = out / "demo.html"
    epub_path = out / "demo.epub"
    html_path.write_text(page, encoding="utf-8")
    epub_path.write_bytes(book)

    print(f"HTML5 page: {html_path} ({len(page.encode())} bytes)")
    print(f"EPUB 3 book: {epub_path} ({len(book)} bytes)")
    text = page[page.index('<h1 id="'):].splitlines()
    print("\n".join(line[:100] for line in text[:10]))


if __name__ == "__main__":
    main()
