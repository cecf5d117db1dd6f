// Raw HTML at block level: HTML blocks, HTML containers whose content is
// Markdown, and raw HTML elements cut off a line in Markdown mode.
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/commonmark/block/parser.hpp"
#include "velto-readers/src/commonmark/html_block.hpp"
#include "velto-readers/src/commonmark/html_element.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::commonmark::block {
namespace {

using cursor::Cursor;
using velto_core::Extension;

// UTF-8 continuation bytes have the form 10xxxxxx, so a byte of another form starts a character.
// Position 0 and positions at or past the end count as boundaries and are answered before s[p] is
// read.
bool on_char_boundary(std::string_view s, std::size_t p) {
  return p == 0 || p >= s.size() || (static_cast<unsigned char>(s[p]) & 0xC0) != 0x80;
}

// `rest` with the `indent` spaces before it, where `document` holds it and
// has them there.
std::optional<std::string_view> spaced_line(std::string_view document, std::string_view rest,
                                            unsigned indent) {
  // Compared as integers because `rest` may lie in another buffer, where ordering raw pointers
  // would be unspecified.
  const auto at = reinterpret_cast<std::uintptr_t>(rest.data());
  const auto from = reinterpret_cast<std::uintptr_t>(document.data());
  // The first test also guarantees `indent` bytes before `rest`, so `start` below cannot wrap.
  // With the document at 1000, `rest` at 1002 and an indent of 3, 1002 < 1003 gives nullopt.
  if (at < from + indent || at + rest.size() > from + document.size()) return std::nullopt;
  const std::size_t start = at - from - indent;
  // A tab or a container mark among those bytes means the indentation is not written there as
  // spaces, and the caller has to build the line another way.
  if (document.substr(start, indent).find_first_not_of(' ') != std::string_view::npos)
    return std::nullopt;
  return document.substr(start, indent + rest.size());
}

// Where the attribute markdown="1" (quoted or not, any case) stands in an
// opening tag, with the white space before it: [first, second).
std::optional<std::pair<std::size_t, std::size_t>> markdown_mark(std::string_view tag) {
  // Starts at 1 because the character before the name is read. In `<div markdown="1">` the name is
  // at 5 and the closing quote at 16, so the result is [4, 17), and cutting that out leaves
  // `<div>`.
  for (std::size_t p = 1; p + 8 < tag.size(); ++p) {
    // Without this test the tail of a longer name such as data-markdown would match.
    if (tag[p - 1] != ' ' && tag[p - 1] != '\t' && tag[p - 1] != '\n') continue;
    if (html_element::ascii_lower(tag.substr(p, 8)) != "markdown") continue;
    std::size_t q = p + 8;
    if (q >= tag.size() || tag[q] != '=') continue;
    ++q;
    const char quote = q < tag.size() && (tag[q] == '"' || tag[q] == '\'') ? tag[q] : '\0';
    if (quote != '\0') ++q;
    // The first markdown= decides: with another value the search ends here, while a longer name
    // such as markdownx merely moves it on.
    if (q >= tag.size() || tag[q] != '1') return std::nullopt;
    ++q;
    if (quote != '\0') {
      if (q >= tag.size() || tag[q] != quote) return std::nullopt;
      ++q;
    }
    std::size_t from = p;
    while (from > 0 && (tag[from - 1] == ' ' || tag[from - 1] == '\t' || tag[from - 1] == '\n')) --from;
    return std::pair{from, q};
  }
  return std::nullopt;
}

}  // namespace

// Control returns once no tail is left. Each tail may leave another, so `a line of three elements`
// takes three turns of the loop rather than three nested calls.
void Parser::run_line(std::string_view line, Lines following, bool from_document,
                      std::size_t line_index) {
  // A document line has to match its containers from the root. Text from feed_now keeps the
  // current line_in, whose containers process_line then takes as matched.
  if (from_document) line_in = 0;
  process_line(line, following, from_document, line_index);
  // Text cut off the end of a line is fed here rather than recursively, so
  // a line of many elements costs no stack.
  while (pending_tail) {
    // Taken out and cleared before the call, since process_line may set the next tail. Tails get
    // no following lines, so a look-ahead from one finds nothing.
    std::string_view tail = *pending_tail;
    pending_tail.reset();
    line_in = pending_tail_in;
    process_line(tail, {}, false, line_index);
  }
}

// There is a single slot and it holds a view: the text must outlive the loop in run_line, and a
// second call before that loop takes the tail would replace the first.
void Parser::refeed(std::string_view text, NodeId container, std::size_t line_index) {
  pending_tail = text;
  pending_tail_in = container;
  (void)line_index;
}

void Parser::feed_now(std::string_view text, std::size_t line_index) {
  // The text is processed in the containers of the line it is part of.
  std::string owned(text);
  // The nested run_line drains the slot until it is empty, so a tail waiting outside is set aside
  // and put back afterwards. The drain also means that no pending tail still points into `owned`
  // when it is destroyed.
  std::optional<std::string_view> outer = pending_tail;
  const NodeId outer_in = pending_tail_in;
  const NodeId in = line_in;
  pending_tail.reset();
  // process_line can come back here through close_html_container, so these calls nest and the
  // stack may have to grow.
  velto_core::stack::maybe_grow(64 * 1024, 1024 * 1024,
                                [&] { run_line(owned, {}, false, line_index); });
  pending_tail = outer;
  pending_tail_in = outer_in;
  line_in = in;
}

NodeId Parser::emit_raw_html_leaf(NodeId container, std::string_view line, std::size_t split,
                                  std::size_t line_index) {
  // A split past the end or inside a multi-byte character makes the whole line the leaf, so
  // neither piece holds half a character.
  if (split > line.size() || !on_char_boundary(line, split)) split = line.size();
  Node leaf;
  leaf.kind = Kind::HtmlLeaf;
  leaf.text = ir_memory::Text(line.substr(0, split));
  leaf.open = false;
  NodeId id = append_child(place(container, Kind::HtmlLeaf), std::move(leaf));
  std::string_view rest = line.substr(split);
  // The tail goes to the leaf's actual parent, which place() may have found above `container`. A
  // tail of white space alone is dropped.
  if (!scan::trim_ascii(rest).empty()) refeed(rest, nodes[id].parent, line_index);
  return id;
}

// Tells whether the element ends before its containers do. Each line is stripped of the container
// prefixes and scanned from the depth the line before it left; a line that lacks the prefixes, or
// the end of the lines, answers no.
bool Parser::raw_html_span_closes(NodeId id, unsigned depth, std::string_view tag,
                                  Lines following) const {
  std::vector<NodeId> path = container_path(id);
  for (std::string_view line : following) {
    Cursor c(line);
    if (!strip_container_path(path, c)) return false;
    auto scan = html_element::scan_depth(c.remaining(), tag, depth);
    if (scan.closed) return true;
    depth = scan.depth;
  }
  return false;
}

NodeId Parser::open_html_container(NodeId container, Cursor& c, std::string_view rest,
                                   html_element::OpenTag tag, std::string open_tag, bool as_div,
                                   std::size_t line_index) {
  Node h;
  h.kind = Kind::HtmlContainer;
  h.rare->tag = std::move(tag.name);
  h.rare->attr = std::move(tag.attr);
  h.rare->open_tag = std::move(open_tag);
  h.as_div = as_div;
  NodeId id = append_child(place(container, Kind::HtmlContainer), std::move(h));
  c.position = c.line.size();  // column no longer matters
  std::string_view after = rest.substr(tag.end);
  // The tail names the parent, yet lands inside the new element: that is the parent's open last
  // child, and try_continue matches an HtmlContainer on any line.
  if (!scan::trim_ascii(after).empty()) refeed(after, nodes[id].parent, line_index);
  // Makes process_line return without add_line, which would otherwise handle the line a second
  // time.
  line_done = true;
  return id;
}

// The cases are tried in order and the first that fits takes the line. Nullopt leaves the nodes
// and the cursor as they were, so the caller can try other block starts.
std::optional<NodeId> Parser::open_html(NodeId container, Cursor& c, bool paragraph_open,
                                        Lines following, std::size_t line_index) {
  const unsigned indent = c.indent;
  const std::string_view rest = c.remaining();
  const bool divs = has(Extension::NativeDivs);
  const bool in_html = has(Extension::MarkdownInHtmlBlocks);

  // An element whose content is read as Markdown.
  if (divs || in_html) {
    // With NativeDivs alone, elements other than div fall through to the HTML blocks at the end.
    if (auto tag = html_element::parse_open_tag(rest); tag && (tag->name == "div" || in_html)) {
      if (in_html) {
        NodeId t = tip(container);
        if (nodes[t].kind == Kind::Paragraph && nodes[t].open) nodes[t].plain = true;
      }
      const bool as_div = tag->name == "div" && divs;
      std::string open_tag = std::string(indent, ' ') + std::string(rest.substr(0, tag->end));
      return open_html_container(container, c, rest, std::move(*tag), std::move(open_tag), as_div,
                                 line_index);
    }
  }

  // An element marked markdown="1" holds Markdown; the mark is the
  // reader's, not the element's.
  const bool markdown_attribute = has(Extension::MarkdownAttribute);
  if (markdown_attribute && !divs && !in_html && indent < 4) {
    // A self-closing tag has no content to read as Markdown.
    if (auto tag = html_element::parse_open_tag(rest); tag && !tag->self_closing) {
      if (auto mark = markdown_mark(rest.substr(0, tag->end))) {
        if (paragraph_open) {
          NodeId t = tip(container);
          nodes[t].open = false;
        }
        std::string open_tag(indent, ' ');
        // The tag is joined from the text on both sides of the mark: `<div markdown="1" id="a">`
        // is kept as `<div id="a">`. The parsed attributes lose the mark too, so both forms agree.
        open_tag.append(rest.substr(0, mark->first));
        open_tag.append(rest.substr(mark->second, tag->end - mark->second));
        std::erase_if(tag->attr.attributes, [](const auto& kv) { return kv.first == "markdown"; });
        return open_html_container(container, c, rest, std::move(*tag), std::move(open_tag), false,
                                   line_index);
      }
    }
  }

  // Markdown mode without either: a raw element, cut off the line.
  if (greedy_paragraphs && !divs && !in_html && (!paragraph_open || markdown_attribute) &&
      (indent == 0 || markdown_attribute)) {
    auto open = html_element::parse_open_tag(rest);
    std::optional<std::size_t> close;
    if (!open) close = html_element::parse_close_tag(rest);
    if (open || close) {
      if (paragraph_open) {
        NodeId t = tip(container);
        nodes[t].open = false;
        nodes[t].plain = true;
      }
      // The cut falls right after the tag for a closing tag, a self-closing one, or an element
      // whose end is not found.
      std::size_t end = close ? *close : open->end;
      if (open && !open->self_closing) {
        auto scan = html_element::scan_depth(rest.substr(open->end), open->name, 1);
        if (scan.closed) {
          // scan.end counts from the end of the opening tag. For `<div>x</div> y` that is 5 + 7 =
          // 12, and " y" becomes the tail.
          end = open->end + scan.end;
        } else if (raw_html_span_closes(container, scan.depth, open->name, following)) {
          // The element ends on a later line, so the leaf stays open with its depth, and
          // try_continue adds lines until the depth scan reports the close.
          Node leaf;
          leaf.kind = Kind::HtmlLeaf;
          leaf.rare->tag = open->name;
          leaf.element_depth = scan.depth;
          leaf.text.assign(rest);
          leaf.text.push_back('\n');
          NodeId id = append_child(place(container, Kind::HtmlLeaf), std::move(leaf));
          c.position = c.line.size();  // column no longer matters
          line_done = true;
          return id;
        }
      }
      c.position = c.line.size();  // column no longer matters
      line_done = true;
      return emit_raw_html_leaf(container, rest, end, line_index);
    }
  }

  // The seven kinds of HTML block.
  const bool allow_6_7 = !greedy_paragraphs || divs || in_html;
  // Kinds 6 and 7 are left out exactly in the mode where the raw-element case above applies.
  if (auto kind = html_block::start_kind(rest, paragraph_open, allow_6_7)) {
    Node b;
    b.kind = Kind::HtmlBlock;
    b.html_kind = *kind;
    const NodeId parent = place(container, Kind::HtmlBlock);
    // The views are tried in turn, the document and then its expanded copy. Text copied by
    // feed_now lies in neither and is rebuilt from the indent and `rest` below.
    std::optional<std::string_view> line = spaced_line(document, rest, indent);
    if (!line) line = spaced_line(expanded, rest, indent);
    // Its indentation as written: in an expanded copy, the spaces before
    // the cursor.
    std::optional<std::string> written;
    if (line && lies_in(expanded, *line) && lies_in(c.line, *line)) {
      // Moved back to where the indentation starts, so that written_rest returns its tabs as well.
      Cursor from = c;
      from.position = static_cast<std::size_t>(line->data() - c.line.data());
      written = written_rest(from);
    }
    if (written) {
      b.text.reserve(block_room(written->size() + 1, following));
      b.text.append(*written);
      b.text.push_back('\n');
    } else if (line && parent == 0) {
      // At the root, consecutive lines can lie side by side in the text, so the block may stay a
      // view. append_text_line tries that only when the span's data is non-null, hence the empty
      // span first.
      b.span = empty_span();
      append_text_line(b, *line);
    } else {
      b.text.reserve(block_room(indent + rest.size() + 1, following));
      b.text.append(indent, ' ');
      b.text.append(rest);
      b.text.push_back('\n');
    }
    // A block whose end condition is met on its first line, such as a one-line comment, takes no
    // more lines.
    b.open = !html_block::closes(*kind, rest);
    NodeId id = append_child(parent, std::move(b));
    c.position = c.line.size();  // column no longer matters
    // line_done is not needed here: an HtmlBlock is no container, which ends the opening loop, and
    // add_line returns at once for a leaf that takes lines.
    return id;
  }
  return std::nullopt;
}

bool Parser::html_runs_on(NodeId id) const {
  const Node& n = nodes[id];
  if (n.kind != Kind::HtmlContainer) return false;
  // Index 0 is the root, which is no node's child, so it stands for "no children"; the blank line
  // is then recorded on the container itself.
  return n.last_child == 0 ? !n.blank_after : !nodes[n.last_child].blank_after;
}

// Looks for the end of the innermost open HTML container. False means nothing was changed, and
// process_line goes on with the same line.
bool Parser::close_html_container(const Cursor& c, std::size_t line_index) {
  NodeId d = tip(0);
  while (d != 0 && nodes[d].kind != Kind::HtmlContainer) d = nodes[d].parent;
  if (d == 0) return false;
  std::string_view rest = c.remaining();
  std::size_t first = rest.find_first_not_of(' ');
  if (rest.empty() || first == std::string_view::npos) return false;
  // Deeper indentation is accepted just for a closing tag that starts the line with no blank line
  // before it: five spaces and `</div>` may close, five spaces and `text </div>` do not.
  if (first > 3 && !(rest.substr(first).starts_with("</") && html_runs_on(d))) return false;
  const std::string tag = nodes[d].rare->tag;
  for (std::size_t pos = rest.find("</"); pos != std::string_view::npos; pos = rest.find("</", pos + 1)) {
    auto end = html_element::close_tag_at(rest, pos, tag);
    if (!end) continue;
    std::string_view before = rest.substr(0, pos);
    bool before_blank = scan::trim_ascii(before).empty();
    // With the marks and indentation of the containers around it, so the
    // text stays in them (a list item's, say).
    if (!before_blank) feed_now(c.line.substr(0, c.position + pos), line_index);
    // Read after feed_now, which can add the last paragraph, and before the descendants are
    // closed, since tip(d) would then be d itself.
    nodes[d].ends_in_paragraph =
        nodes[d].as_div ? !before_blank : nodes[tip(d)].kind == Kind::Paragraph;
    close_open_descendants(d);
    nodes[d].open = false;
    nodes[d].rare->close_tag = std::string(rest.substr(pos, *end - pos));
    std::string_view after = rest.substr(*end);
    // The container is closed by now, so in `a </div> b` the " b" becomes a sibling after it.
    if (!scan::trim_ascii(after).empty()) refeed(after, nodes[d].parent, line_index);
    return true;
  }
  return false;
}

}  // namespace velto_readers::commonmark::block
