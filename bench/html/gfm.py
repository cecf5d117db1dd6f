"""A second benchmark document: samples of the kinds of text real documents
hold, one of each kind in turn (block quotes, nested lists, code, links,
emphasis, tables, entities, raw HTML, long prose), in the manner of the
sample files Markdown benchmarks usually run."""

SAMPLES = [
    # block quotes, nested and lazy
    """> A quoted paragraph that runs over
> two lines, with *emphasis* and `code`.
>
> > A nested quote
> lazy continuation line.
>
> - a list in a quote
> - with two items

""",
    # nested lists, tight and loose
    """1. First item with some words in it
2. Second item
   - nested bullet one
   - nested bullet two with **strong** text
     1. deeper ordered item
     2. and another one
3. Third item

* loose item one

* loose item two

  with a second paragraph

""",
    # indented and fenced code
    """    indented code line one
    indented code line two

~~~ python
def f(x):
    return x * 2  # <not a tag> & not an entity
~~~

```
plain fence with `backticks` inside
```

""",
    # links of every kind
    """Links: [inline](http://example.com/a "Title"), [reference][ref], [collapsed][],
[shortcut], <http://example.com/auto>, <mail@example.com> and an image
![alt text](/img/picture.png "Picture").

[ref]: http://example.com/ref
[collapsed]: http://example.com/collapsed 'Collapsed'
[shortcut]: <http://example.com/shortcut>

""",
    # emphasis of every kind
    """Emphasis *one*, _two_, **three**, __four__, ***five***, *nested **strong** in it*,
intra*word*emphasis, snake_case_words, ~~struck~~ text and a \\*literal\\* star.
A line with a hard break\\
and one with two spaces  
and a soft one.

""",
    # tables
    """| Name | Value | Notes |
|:-----|------:|:-----:|
| alpha | 1 | first *row* |
| beta | 22 | `code` cell |
| gamma | 333 | a [link](http://x.org) |
| delta \\| pipe | 4444 | last |

""",
    # entities and escapes
    """Entities: &amp; &lt; &gt; &quot; &copy; &nbsp; &mdash; &#169; &#x2014; &hellip;
and escapes \\< \\> \\& \\# \\[ \\] with a bare & and < in text.

""",
    # raw HTML, block and inline
    """<div class="note">
<p>Raw <em>HTML</em> block.</p>
</div>

Inline <span class="x">raw</span> HTML <br/> and a <!-- comment --> here.

<!--
a block comment
-->

""",
    # headings
    """Setext heading
==============

Another one
-----------

### ATX heading with `code` ###

""",
    # long prose paragraph
    """Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor
incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis
nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.
Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu
fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in
culpa qui officia deserunt mollit anim id est laborum.

---

""",
]


def document(min_bytes):
    parts, size, n = [], 0, 0
    while size < min_bytes:
        s = SAMPLES[n % len(SAMPLES)]
        parts.append(s)
        size += len(s.encode())
        n += 1
    return "".join(parts)
