"""MediaWiki and DokuWiki constructs as the wikis' own parser tests render
them: links, tables, lists, headings, code and nowiki text."""
import pytest

from _ffi_wrapper import convert

MEDIAWIKI = [
    # Protocol-relative links; the address ends where no address goes on.
    ("[//example.com/ Test]", '<a href="//example.com/">Test</a>'),
    ("[http://www.example.com/<b>html</b> stuff]", '<a href="http://www.example.com/"><b>html</b> stuff</a>'),
    ("[http://x.org/a.htm''La'' b]", '<a href="http://x.org/a.htm"><em>La</em> b</a>'),
    # A label with a line break is no link: the brackets are text.
    ("[http://example.com/ first\nsecond]", '[<a href="http://example.com/">http://example.com/</a> first second]'),
    # A comment leaves nothing between the words it stood between.
    ("asdf<!-- comment 1 -->jkl", "asdfjkl"),
    # Table captions take their attributes apart; text outside cells is
    # fostered before the table; a long row widens the table.
    ('{|\n|+ style="color: red;" |caption1\n|-\n|foo\n|}', "<caption>caption1</caption>"),
    ("{|\n|-\nfoo\n|bar\n|}", "<p>foo</p>\n<table>"),
    ("{|\n|a\n|-\n|b||c||d\n|}", "<td><p>d</p></td>"),
    # A list item that is preformatted text holds it as a block.
    ("*<pre>foo</pre>\n*zar", "<li><pre><code>foo</code></pre></li>\n<li>zar</li>"),
]

DOKUWIKI = [
    # List items without a space after the marker.
    ("  *A\n  * B\n", "<ul>\n<li>A</li>\n<li>B</li>\n</ul>"),
    # A heading after one space; two make preformatted text.
    ("abc\n ====== Header ======\ndef", "<h1>Header</h1>"),
    ("  ====== Not ======", "<pre><code>====== Not ======"),
    # "%%" text keeps what is inside, spaces included.
    ("A %%  8-)  %% B", "<p>A 8-) B</p>"),
    # An image as a link's title; a file that is no picture is a link.
    ("[[x|{{img.gif|Some Image}}]]", '<a href="x"><img src="img.gif" alt="Some Image" /></a>'),
    ("Foo {{foo.txt?10x10|Some File}} Bar", '<a href="foo.txt">Some File</a>'),
    # The file name of code heads it.
    ("Foo <code bash script.sh>Test</code> Bar", '<div class="code">\nscript.sh\n<pre class="bash" data-filename="script.sh"><code>Test</code></pre>'),
    # A row longer than the first keeps every cell.
    ("| a |\n| b | c | d |\n", "<td>d</td>"),
    # The address of a bare link keeps an entity's name before its ";".
    ("See http://example.com/&copy; end", '<a href="http://example.com/&amp;copy">http://example.com/&amp;copy</a>;'),
]


@pytest.mark.parametrize("reader, source, expected",
                         [("mediawiki", s, e) for s, e in MEDIAWIKI] + [("dokuwiki", s, e) for s, e in DOKUWIKI])
def test_wiki_constructs(reader, source, expected):
    html = convert(reader, "html5", source, wrap="none")
    assert expected in html


def test_dokuwiki_code_file_name_reads_back():
    source = "<code bash script.sh>\nTest\n</code>\n\n  * item <file - notes.txt>\nx\n</file>\n"
    written = convert("dokuwiki", "dokuwiki", source)
    assert "<code bash script.sh>" in written and "<code - notes.txt>" in written
    back = convert("dokuwiki", "json", written)
    assert back.count('"filename"') == 2 and '"script.sh"' in back and '"notes.txt"' in back


def test_dokuwiki_image_link_reads_back():
    written = convert("dokuwiki", "dokuwiki", "[[https://x.org|{{wiki:logo.png}}]]")
    assert written.startswith("[[https://x.org|{{") and written.strip().endswith("}}]]")
    assert "<a href=\"https://x.org\"><img" in convert("dokuwiki", "html5", written)
