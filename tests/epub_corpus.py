"""A Markdown corpus of the constructs that put EPUB books at odds with
epubcheck: empty and punctuation-only headings, empty quotes, task lists,
links and images with odd targets, fragment links, notes, definition lists
and tables.  Each example stands under its own heading."""

EXAMPLES = [
    # Headings that are empty, punctuation-only or start with punctuation.
    "#\n\n#\n\n# #\n",
    "# -foo\n\n# ...bar\n\n# 1. intro\n\n# !!!\n",
    "# foo\n\n# foo\n\n## über\n\n## 日本語\n",
    "Foo\n===\n\n   \n---\n",
    # Block quotes, empty and not.
    ">\n",
    ">\n>  \n> \n",
    "> # Foo\n> bar\n> baz\n",
    "> > nested\n>\n> >\n",
    "- >\n- > a\n",
    # Task lists.
    "- [ ] open\n- [x] done\n- [X] done too\n",
    "1. [ ] first\n2. [x] second\n\n- [ ] with *emphasis* and [a link](#example-1)\n",
    # Links with odd targets.
    "[link](foo\\bar) [link](<foo\\bar>) [link](</my uri>) [link](<foo bar>)\n",
    "[link](/url \"title\") [link](\"title\") [link](<>) [link]()\n",
    "[link](foo(and(bar))) [link](\\(foo\\)) [a](<b)c>) [link](foo\\)\\:)\n",
    "[link](foo%20b&auml;) [x](%zz) [x](a#b#c) [x](http://[::1]:80/) [x](http://exa[mple].com)\n",
    "[x](mailto:a b@c) [x](ünïcode) [x](http://example.com?foo=3#frag) [x](foo):\n",
    "[x](a:b) [x](:a) [x](1a:b) [x](http://host:port/) [x](//a b/c) [x](?q=a b)\n",
    "[link](<url with \"quotes\">) [c](\x01) [t](\ttab)\n",
    "<http://foo.bar.baz/test?q=hello&id=22&boolean> <a+b+c:d> <made-up-scheme://foo,bar>\n",
    "<http://../> <localhost:5001/foo> <https://foo.bar/baz\\bim> <foo@bar.example.com>\n",
    "[foo]\n\n[foo]: /url\\bar\\*baz \"foo\\\"bar\\baz\"\n",
    "[bar][]\n\n[bar]: <my url> 'title'\n",
    # Images with odd sources.
    "![foo](<url with space> \"title\") ![x](/url \"title\") ![x](foo\\bar.png) ![x]()\n",
    # Fragment links: to headings that exist, that are renamed, that do not exist.
    "[to one](#example-1) [to foo](#foo) [to -foo](#-foo) [to -1](#-1) [to über](#über)\n",
    "[missing](#no-such-place) [lone](#) [missing too](#-nowhere) [far](http://x.example/#a)\n",
    "[ref to section][s]\n\n[s]: #example-2\n",
    # Notes, definitions, tables, code and text.
    "Text[^1] and more[^-x].\n\n[^1]: A note with [a link](#foo).\n\n[^-x]: Odd label.\n",
    "Term\n: Definition with [link](<a b>).\n\nOther\n: > quoted\n",
    "| a | b |\n|---|---|\n|   | [x](<y z>) |\n| - [ ] no | ![i](<s p.png>) |\n",
    "```\ncode\n```\n\n    indented\n\n`inline` *em* **strong** ~~strike~~\\\nbreak &amp; &copy; &#0;\n",
    "* a\n\n  > \n* b\n\n---\n\n1) one\n2) two\n",
    # Control characters in text, targets, titles and code: XML holds none.
    "C0\x01 in\x1f text, [a](<u\x02> \"t\x03\") ![i\x04](x.png \"\x05\") `c\x06`\n\n```\nb\x07\n```\n",
    # A simple table whose dash runs are indented.
    "Name   Value\n  ----  -----\nalpha  1\n",
]

def corpus():
    return "".join(f"# Example {n}\n\n{text}\n" for n, text in enumerate(EXAMPLES, 1))
