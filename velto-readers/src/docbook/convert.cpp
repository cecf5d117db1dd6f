/*
 * Turns a DocBook element tree into document blocks, inlines, tables and metadata. block() and
 * inline_() choose by an element's local name and recurse through blocks(), mixed() and inlines(),
 * while loose text gathers in a pending run that is flushed around block children. Parents read
 * titles and info themselves, so the same elements yield nothing when the walk reaches them as
 * children. Two budgets are shared by the whole conversion, one for copied reference text and one
 * for table padding, and both stay spent once exceeded. ids and has_parts must be set before
 * conversion, since cross references and section levels read them.
 */
#include "velto-readers/src/docbook/convert.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>
#include <variant>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/mathml/docbook_tree.hpp"

namespace velto_readers::docbook {

namespace {

namespace unicode = velto_ast::unicode;

// Row and column spans are clamped like those of every other format.
constexpr std::size_t kMaxSpan = 1000;

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void append_to(ast::Blocks& out, ast::Blocks more) {
  for (ast::Block& b : more) out.push_back(std::move(b));
}

// Elements that block() passes over. Titles and info are here because the enclosing element has
// its own way to read them, so walking its children with blocks() does not show them twice.
// mixed() makes an exception for anchor, which becomes an empty span in the text.
bool is_dropped(std::string_view n) {
  return one_of(n, {"colspec", "spanspec", "title", "titleabbrev", "subtitle", "index", "anchor", "info",
                    "articleinfo", "bookinfo", "chapterinfo", "appendixinfo", "glossaryinfo", "partinfo",
                    "sectioninfo", "sect1info", "sect2info", "sect3info", "sect4info", "sect5info",
                    "refsect1info", "refsect2info", "refsect3info", "refsectioninfo"});
}

bool is_list(std::string_view n) {
  return one_of(n, {"itemizedlist", "orderedlist", "calloutlist", "variablelist", "procedure", "substeps",
                    "stepalternatives", "glosslist", "glossdiv"});
}

// Names that mixed() treats as blocks breaking a paragraph. titled_list() uses the same set to
// pick what may stand before the first item, and variable_list() to decide which elements it must
// not look inside, so a name added here changes all three.
bool in_vocabulary(std::string_view n) {
  return is_list(n) ||
         one_of(n, {"para", "simpara", "biblioentry", "bibliomixed", "caution", "important", "note", "tip",
                    "warning", "example", "formalpara", "sidebar", "table", "informaltable", "programlisting",
                    "screen", "literallayout", "blockquote", "epigraph", "abstract", "figure", "informalfigure",
                    "mediaobject", "equation", "informalequation", "informalexample", "bridgehead", "question",
                    "answer", "glosssee", "glossseealso"});
}

// Elements that inline_() writes as code from their plain text, so markup nested inside them is
// flattened.
bool is_code(std::string_view n) {
  return one_of(n, {"code", "type", "envar", "markup", "option", "prompt", "symbol", "command", "literal",
                    "varname", "constant", "filename", "function", "classname", "parameter", "userinput",
                    "systemitem", "computeroutput"});
}

const Pairs& pairs_of(const ast::Attr& attr) { return attr.attributes; }

// Words of `text` joined by single spaces.
std::string collapse(std::string_view text) {
  // White space is only remembered when seen and written before the next visible character, so
  // none is left at either end: "  a \n b " becomes "a b".
  std::string out;
  std::size_t i = 0;
  bool pending_space = false;
  while (i < text.size()) {
    auto d = unicode::decode(text, i);
    // A step of at least one byte keeps the loop moving even if a decode reports no length.
    std::size_t len = std::max<std::size_t>(1, d.length);
    if (unicode::is_white_space(d.code_point)) {
      pending_space = !out.empty();
    } else {
      if (pending_space) out += ' ';
      pending_space = false;
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

// A missing attribute compares unequal to every name, so it ends at the default just as an
// unlisted value such as "justify" does.
ast::Alignment alignment_of(const Element& e) {
  auto a = e.attr("align");
  if (a == "left") return ast::Alignment::AlignLeft;
  if (a == "right") return ast::Alignment::AlignRight;
  if (a == "center") return ast::Alignment::AlignCenter;
  return ast::Alignment::AlignDefault;
}

std::vector<const Element*> children_named(const Element& e, std::string_view local) {
  std::vector<const Element*> out;
  for (const Element* c : e.elements()) {
    if (local_name(c->name) == local) out.push_back(c);
  }
  return out;
}

// Strips Unicode white space from both ends. The result is a view into the caller's text, so it
// lives no longer than that text does.
std::string_view trim_white(std::string_view s) {
  while (!s.empty()) {
    auto d = unicode::decode(s, 0);
    if (!unicode::is_white_space(d.code_point)) break;
    s.remove_prefix(std::max<std::size_t>(1, d.length));
  }
  while (!s.empty()) {
    auto d = unicode::decode_before(s, s.size());
    if (!unicode::is_white_space(d.code_point)) break;
    s.remove_suffix(std::max<std::size_t>(1, d.length));
  }
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A colwidth's leading number ("2*" is 2, "1.5in" is 1.5), or none.
std::optional<double> column_width(std::string_view value) {
  // Takes the leading run of digits, signs and points and ignores the unit after it. A sign counts
  // only at the front: "-1.5in" gives -1.5, while "1-2" is refused because the second sign is
  // still inside the run.
  value = trim_white(value);
  std::size_t run = 0;
  while (run < value.size() && (is_digit(value[run]) || value[run] == '+' ||
                                value[run] == '-' || value[run] == '.'))
    ++run;
  std::string_view num = value.substr(0, run);
  bool negative = false;
  // The sign is taken off by hand because std::from_chars does not accept a leading plus.
  if (!num.empty() && (num.front() == '+' || num.front() == '-')) {
    negative = num.front() == '-';
    num.remove_prefix(1);
  }
  std::size_t digits = 0;
  std::size_t points = 0;
  for (char c : num) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  // At least one digit and at most one point are required, so "." and "1.2.3" give no width while
  // ".5" is accepted.
  if (digits == 0 || points > 1) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  if (ec != std::errc() || end != num.data() + num.size()) return std::nullopt;
  return negative ? -v : v;
}

// A value that is missing, has trailing characters or does not fit 64 bits makes the list start at
// 1: "+5" gives 5, "5a" gives 1. A negative start is kept.
std::int64_t starting_number(std::optional<std::string_view> value) {
  if (!value) return 1;
  std::string_view v = trim_white(*value);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return 1;
  return n;
}

// morerows counts the rows beyond the entry's own, hence the added one: "2" spans 3 rows. Anything
// but digits after an optional plus means a span of 1, and the result lies between 1 and kMaxSpan.
std::size_t row_span_of(const Element& entry) {
  auto value = entry.attr("morerows");
  if (!value) return 1;
  std::string_view v = trim_white(*value);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return 1;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 1;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Limiting n inside the loop also keeps the multiplication from overflowing on a long run of
    // digits. The loop still goes on to the end, so "99999x" is rejected as a whole rather than
    // taken as the limit.
    if (n > kMaxSpan) n = kMaxSpan;  // clamped below anyway
  }
  return static_cast<std::size_t>(std::min<std::uint64_t>(n + 1, kMaxSpan));
}

ast::Cell empty_cell() { return ast::Cell{}; }

}  // namespace

// --- blocks ---------------------------------------------------------------

ast::Blocks Converter::blocks(const std::vector<Node>& nodes, SectionContext context) {
  // Text is held back in pending and flushed before each element child, so loose text keeps its
  // place between the blocks around it. The list is filled again afterwards, which relies on flush
  // leaving it empty.
  ast::Blocks out;
  ast::Inlines pending;
  for (const Node& n : nodes) {
    if (const auto* t = std::get_if<std::string>(&n)) {
      push_text(*t, pending);
    } else {
      flush(pending, false, out);
      block(std::get<Element>(n), context, out);
    }
  }
  flush(pending, false, out);
  return out;
}

// Like blocks(), but inline children join the running text instead of going to block(). A
// paragraph holding text, a list and more text therefore comes out as three blocks in that order.
// The paragraph flag is passed on to flush, and entry marks a bibliography entry.
ast::Blocks Converter::mixed(const std::vector<Node>& nodes, SectionContext context, bool paragraph, bool entry) {
  ast::Blocks out;
  ast::Inlines pending;
  for (const Node& n : nodes) {
    if (const auto* t = std::get_if<std::string>(&n)) {
      push_text(*t, pending);
      continue;
    }
    const Element& e = std::get<Element>(n);
    std::string_view local = local_name(e.name);
    // This test has to come before the vocabulary test, which also lists these names. Here they
    // stay within the running text: an equation becomes display math inside the paragraph, and a
    // sidebar's content is spliced in.
    if (local == "sidebar" || local == "equation" || local == "informalequation") {
      inline_(e, 0, false, pending);
    } else if (entry && (local == "title" || local == "subtitle")) {
      // A bibliography entry's titles are text of the entry.
      for (ast::Inline& i : inlines(e.children, 0, false)) pending.push_back(std::move(i));
    } else if (local != "anchor" && (section_level(local, {}, false) || is_dropped(local) || in_vocabulary(local))) {
      // A dropped element comes this way too: it ends the running text although block() then adds
      // nothing. section_level is called with an empty context because only the question whether
      // the name is a section matters here, not its level.
      flush(pending, paragraph, out);
      block(e, context, out);
    } else {
      inline_(e, 0, false, pending);
    }
  }
  flush(pending, paragraph, out);
  return out;
}

// A null title still gives a Div with the class "title", only with nothing in it. admonition()
// depends on this for notes and warnings that have no title.
ast::Block Converter::title_block(const Element* title) {
  ast::Blocks content;
  if (title != nullptr) {
    ast::Inlines text = inlines_trimmed(title->children, 0, false);
    content.push_back(ast::Plain{std::move(text)});
  }
  return ast::Div{ast::make_attr({}, {"title"}), std::move(content)};
}

ast::Block Converter::admonition(const Element& e, std::string_view local, ast::Attr attr,
                                 SectionContext context) {
  attr.classes.emplace_back(local);
  const Element* title = section_title_of(e);
  ast::Blocks body;
  // These five get a title block even without a title; example, formalpara and sidebar get one
  // only when a title exists.
  bool always = one_of(local, {"caution", "important", "note", "tip", "warning"});
  if (always || title != nullptr) body.push_back(title_block(title));
  for (ast::Block& b : blocks(e.children, context)) body.push_back(std::move(b));
  return ast::Div{std::move(attr), std::move(body)};
}

void Converter::block(const Element& e, SectionContext context, ast::Blocks& out) {
  std::string_view local = local_name(e.name);
  // Returning here, before any other work, is what lets callers pass all of an element's children
  // to blocks() after reading its title separately.
  if (is_dropped(local)) return;
  ast::Attr attr = attr_of(e);
  // These are the key-value attributes alone. A branch that ends in wrap_blocks(pairs, ...) does
  // not pass on the identifier that way, which is why paragraphs and figures place theirs
  // separately.
  const Pairs pairs = pairs_of(attr);
  auto append = [&out](ast::Blocks more) {
    for (ast::Block& b : more) out.push_back(std::move(b));
  };
  auto one = [](ast::Block b) {
    ast::Blocks list;
    list.push_back(std::move(b));
    return list;
  };

  // The result pairs the heading level with the context for the children. That context carries the
  // depth downwards, since sections are not nested in the output: a heading is followed by its
  // content at the same level of the block list.
  if (auto section = section_level(local, context, has_parts)) {
    if (local == "simplesect") attr.classes.emplace_back("unnumbered");
    // A book or article gets no heading here; gather_meta() puts its title and subtitle into the
    // document's metadata instead.
    if (local != "book" && local != "article") {
      const Element* title = section_title_of(e);
      ast::Inlines heading = title ? inlines_trimmed(title->children, 0, false) : ast::Inlines{};
      out.push_back(ast::Header{section->first, std::move(attr), std::move(heading)});
      // A subtitle reads as a line under the heading.
      const Element* info = e.child("info");
      const Element* subtitle = e.child("subtitle");
      // A subtitle directly under the section wins over one inside its info element.
      if (subtitle == nullptr && info != nullptr) subtitle = info->child("subtitle");
      if (subtitle != nullptr) {
        ast::Inlines text = inlines_trimmed(subtitle->children, 0, false);
        if (!text.empty()) out.push_back(ast::Para{{ast::Inline::Emph(std::move(text))}});
      }
    }
    append(blocks(e.children, section->second));
    return;
  }

  if (one_of(local, {"para", "simpara", "biblioentry", "bibliomixed"})) {
    ast::Blocks content = mixed(e.children, context, true, local == "biblioentry" || local == "bibliomixed");
    // A paragraph's identifier is what cross references point at: it is
    // kept as an anchor at the paragraph's start, or around what the
    // paragraph held when that is not text.
    if (!attr.identifier.empty()) {
      ast::Attr anchor;
      anchor.identifier = attr.identifier;
      // Stays null when the paragraph came out empty or begins with something other than text,
      // such as a list. The identifier then goes on a Div around whatever there is, so even an
      // empty paragraph remains a link target.
      ast::Inlines* first = nullptr;
      if (!content.empty()) {
        if (auto* p = std::get_if<ast::Para>(&content.front())) first = &p->content;
        if (auto* p = std::get_if<ast::Plain>(&content.front())) first = &p->content;
      }
      if (first != nullptr) {
        first->insert(first->begin(), ast::Span{std::move(anchor), {}});
      } else {
        ast::Blocks inner = std::move(content);
        content = ast::Blocks{};
        content.push_back(ast::Div{std::move(anchor), std::move(inner)});
      }
    }
    append(wrap_blocks(pairs, std::move(content)));
  } else if (one_of(local, {"caution", "important", "note", "tip", "warning", "example", "formalpara", "sidebar"})) {
    out.push_back(admonition(e, local, std::move(attr), context));
  } else if (local == "table" || local == "informaltable") {
    out.push_back(table(e, std::move(attr), context));
  } else if (local == "programlisting" || local == "screen" || local == "literallayout") {
    out.push_back(verbatim_block(e, local, std::move(attr)));
  } else if (local == "blockquote") {
    // Only the titled form hands on the whole attr, through the Div that holds title and quotation
    // together.
    if (e.child("title") != nullptr) {
      out.push_back(titled_quotation(e, std::move(attr), context));
    } else {
      append(wrap_blocks(pairs, one(quotation(e, context))));
    }
  } else if (local == "epigraph") {
    append(wrap_blocks(pairs, one(quotation(e, context))));
  } else if (local == "abstract") {
    append(wrap_blocks(pairs, one(ast::BlockQuote{blocks(e.children, context)})));
  } else if (local == "figure" || local == "informalfigure") {
    // The figure itself carries just the identifier, and the other attributes go to wrap_blocks
    // around it.
    ast::Attr figure_attr;
    figure_attr.identifier = attr.identifier;
    append(wrap_blocks(pairs, one(ast::Figure{std::move(figure_attr), caption_of(e), figure_content(e, context)})));
  } else if (local == "mediaobject") {
    ast::Inlines content;
    content.push_back(image(e));
    ast::Blocks body;
    body.push_back(ast::Para{std::move(content)});
    // The image's alternative text is its first text object (unless an
    // alt gives it); the others are longer descriptions, shown under it,
    // and a caption makes it a figure.
    const Element* alternative = e.child("alt") != nullptr ? nullptr : e.child("textobject");
    for (const Element* c : e.elements()) {
      if (local_name(c->name) == "textobject" && c != alternative) append_to(body, blocks(c->children, context));
    }
    const Element* caption = e.child("caption");
    // The body starts with the image's own paragraph, so a size above one means that some
    // description added blocks. Two textobjects without an alt show this: the first describes the
    // image, the second lands in the body, and the result is a figure even without a caption.
    if (caption != nullptr || body.size() > 1) {
      ast::Caption under;
      if (caption != nullptr) under.blocks = blocks(caption->children, context);
      out.push_back(ast::Figure{ast::Attr{}, std::move(under), std::move(body)});
    } else {
      append(std::move(body));
    }
  } else if (local == "equation") {
    ast::Blocks content;
    if (const Element* title = section_title_of(e)) content.push_back(title_block(title));
    if (math_source(e)) {
      content.push_back(ast::Para{display_math(e)});
    } else {
      // An equation drawn as an image, or written out, is what it holds.
      append_to(content, blocks(e.children, context));
    }
    // A title and its formula need a container to stay together, while a lone block is passed on
    // without the extra Div.
    if (content.size() > 1) content = one(ast::Div{ast::make_attr({}, {"equation"}), std::move(content)});
    append(wrap_blocks(pairs, std::move(content)));
  } else if (local == "informalequation") {
    attr.classes.emplace_back("informalequation");
    out.push_back(ast::Div{std::move(attr), math_source(e) ? one(ast::Para{display_math(e)}) : blocks(e.children, context)});
  } else if (local == "informalexample") {
    out.push_back(ast::Div{classed(attr, "informalexample"), blocks(e.children, context)});
  } else if (local == "bridgehead") {
    ast::Inlines content;
    content.push_back(ast::Inline::Strong(inlines_trimmed(e.children, 0, false)));
    append(wrap_blocks(pairs, one(ast::Para{std::move(content)})));
  } else if (local == "question" || local == "answer") {
    ast::Blocks content = blocks(e.children, context);
    label_first_paragraph(content, local == "question" ? "Q:" : "A:");
    append(std::move(content));
  } else if (local == "glosssee" || local == "glossseealso") {
    ast::Inlines content;
    // The parts join into one sentence, so a glosssee holding "Foo" reads "See Foo."
    push_text(local == "glosssee" ? "See " : "See also ", content);
    for (ast::Inline& i : inlines_trimmed(e.children, 0, false)) content.push_back(std::move(i));
    content.push_back(ast::Str{"."});
    out.push_back(ast::Para{normalize(std::move(content))});
  } else if (is_list(local)) {
    list_block(e, local, attr, context, out);
  } else {
    // Any other container (a group of figures, a bibliography list) shows
    // its title above what it holds.
    if (const Element* title = section_title_of(e)) out.push_back(title_block(title));
    append(blocks(e.children, context));
  }
}

// A title is preferred over a caption element, and with neither the caption stays empty. The
// source is read as inlines, so paragraphs inside a caption element are flattened into one run of
// text.
ast::Caption Converter::caption_of(const Element& e) {
  ast::Caption caption;
  const Element* source = section_title_of(e);
  if (source == nullptr) source = e.child("caption");
  if (source != nullptr) caption.blocks.push_back(ast::Plain{inlines_trimmed(source->children, 0, false)});
  return caption;
}

// Only element children are read, so loose text in a figure is not shown. The caption sources are
// skipped because caption_of() deals with them.
ast::Blocks Converter::figure_content(const Element& e, SectionContext context) {
  ast::Blocks out;
  for (const Element* c : e.elements()) {
    std::string_view local = local_name(c->name);
    if (one_of(local, {"info", "title", "caption", "titleabbrev"})) continue;
    // Media objects bypass block() here, since block() would turn one with a caption or further
    // descriptions into a second figure inside this one.
    if (local == "mediaobject" || local == "inlinemediaobject") {
      ast::Inlines content;
      content.push_back(image(*c));
      out.push_back(ast::Plain{std::move(content)});
    } else {
      block(*c, context, out);
    }
  }
  return out;
}

ast::Block Converter::verbatim_block(const Element& e, std::string_view local, ast::Attr attr) {
  // A literallayout that is not monospaced keeps its inline markup and becomes a line block.
  // Everything else continues below as a code block of plain text.
  if (local == "literallayout" && e.attr("class") != "monospaced") {
    ast::Inlines list;
    for (const Node& n : e.children) {
      if (const auto* t = std::get_if<std::string>(&n)) {
        push_verbatim(*t, list);
      } else {
        inline_(std::get<Element>(n), 0, true, list);
      }
    }
    list = normalize(std::move(list));
    ast::LineBlock lines;
    // One line is opened in advance so that back() is valid from the start. Two line breaks thus
    // give three lines, and an empty element gives a single empty line.
    lines.lines.emplace_back();
    for (ast::Inline& i : list) {
      if (std::holds_alternative<ast::LineBreak>(i)) {
        lines.lines.emplace_back();
      } else {
        lines.lines.back().push_back(std::move(i));
      }
    }
    return lines;
  }
  if (auto language = e.attr("language")) attr.classes.emplace_back(*language);
  if (e.attr("linenumbering") == "numbered") attr.classes.emplace_back("numberLines");
  std::string raw = e.text();
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Both CR LF and a lone CR become one LF, which lets the trimming below look for a single
    // character: "a\r\nb\rc" becomes "a\nb\nc".
    if (raw[i] == '\r') {
      text += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      text += raw[i];
    }
  }
  std::size_t begin = text.find_first_not_of('\n');
  // Text made of newlines alone has no first character to start from, and substr would throw on
  // npos. Otherwise only outer newlines go, and the first line keeps its indentation: "\n\n  x\n"
  // becomes "  x".
  if (begin == std::string::npos) {
    text.clear();
  } else {
    text = text.substr(begin, text.find_last_not_of('\n') - begin + 1);
  }
  return ast::CodeBlock{std::move(attr), std::move(text)};
}

// The attribution is put last wherever it stands in the source, and only the first one is used.
// Skipping it does not flush the pending text, so text before and after it stays in one run.
ast::Block Converter::quotation(const Element& e, SectionContext context) {
  ast::Blocks out;
  ast::Inlines pending;
  const Element* attribution = nullptr;
  for (const Node& n : e.children) {
    if (const auto* t = std::get_if<std::string>(&n)) {
      push_text(*t, pending);
      continue;
    }
    const Element& c = std::get<Element>(n);
    if (local_name(c.name) == "attribution") {
      if (attribution == nullptr) attribution = &c;
      continue;
    }
    flush(pending, false, out);
    block(c, context, out);
  }
  flush(pending, false, out);
  if (attribution != nullptr) {
    ast::Inlines line;
    line.push_back(ast::Str{"\u2014 "});
    for (ast::Inline& i : inlines_trimmed(attribution->children, 0, false)) line.push_back(std::move(i));
    out.push_back(ast::Para{normalize(std::move(line))});
  }
  return ast::BlockQuote{std::move(out)};
}

ast::Block Converter::titled_quotation(const Element& e, ast::Attr attr, SectionContext context) {
  ast::Blocks content;
  // The title sits in the Div, outside the quotation. It does not appear again inside, because
  // quotation() sends the same child to block(), which drops titles.
  content.push_back(title_block(e.child("title")));
  content.push_back(quotation(e, context));
  return ast::Div{std::move(attr), std::move(content)};
}

std::vector<ast::Blocks> Converter::list_items(const Element& e, std::string_view item,
                                              SectionContext context) {
  std::vector<ast::Blocks> items;
  // Compact spacing turns the paragraphs directly in each item into Plain blocks. Blocks nested
  // deeper are left alone, so an inner list follows its own spacing attribute.
  const bool tight = e.attr("spacing") == "compact";
  for (const Element* c : e.elements()) {
    if (local_name(c->name) != item) continue;
    ast::Blocks content;
    if (const Element* title = section_title_of(*c)) content.push_back(title_block(title));
    for (ast::Block& b : blocks(c->children, context)) content.push_back(std::move(b));
    if (tight) {
      for (ast::Block& b : content) {
        if (auto* p = std::get_if<ast::Para>(&b)) {
          // The content has to be moved out first: assigning the Plain to b destroys the Para that
          // p points into.
          ast::Inlines inl = std::move(p->content);
          b = ast::Plain{std::move(inl)};
        }
      }
    }
    items.push_back(std::move(content));
  }
  return items;
}

void Converter::titled_list(const Element& e, const ast::Attr& attr, ast::Block list, ast::Blocks& out,
                            SectionContext context) {
  // What a list holds before its first item (a paragraph introducing it)
  // comes before the list.
  ast::Blocks lead;
  for (const Element* c : e.elements()) {
    const std::string_view local = local_name(c->name);
    // The lead ends at the first item of whichever list kind this is, so blocks after that point
    // are not gathered here.
    if (one_of(local, {"listitem", "step", "callout", "varlistentry", "glossentry"})) break;
    if (in_vocabulary(local)) block(*c, context, lead);
  }
  ast::Blocks result;
  // With a title or a lead, everything goes into one plain Div first, so that the attributes
  // applied by wrap_blocks cover the whole group rather than the list alone.
  if (const Element* title = section_title_of(e); title != nullptr || !lead.empty()) {
    ast::Blocks content;
    if (title != nullptr) content.push_back(title_block(title));
    for (ast::Block& b : lead) content.push_back(std::move(b));
    content.push_back(std::move(list));
    result.push_back(ast::Div{ast::Attr{}, std::move(content)});
  } else {
    result.push_back(std::move(list));
  }
  for (ast::Block& b : wrap_blocks(attr.attributes, std::move(result))) out.push_back(std::move(b));
}

std::vector<ast::DefinitionItem> Converter::variable_list(const Element& e, SectionContext context) {
  std::vector<ast::DefinitionItem> items;
  // Entries count inside wrappers too (a phrase around some of them).
  std::vector<const Element*> entries;
  std::vector<const Element*> stack;
  const std::vector<const Element*> children = e.elements();
  // Children are pushed in reverse because the stack gives back the last one first. For children A
  // and B, B is pushed before A, and A with all it contains is handled before B, which keeps
  // document order.
  for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    const Element* c = stack.back();
    stack.pop_back();
    const std::string_view local = local_name(c->name);
    if (local == "varlistentry") {
      entries.push_back(c);
    } else if (!is_dropped(local) && !in_vocabulary(local)) {
      const auto inner = c->elements();
      for (auto it = inner.rbegin(); it != inner.rend(); ++it) stack.push_back(*it);
    }
  }
  for (const Element* entry : entries) {
    ast::DefinitionItem item;
    ast::Inlines term;
    bool first = true;
    for (const Element* t : children_named(*entry, "term")) {
      // Several terms of one entry share a single line, so "a" and "b" read "a; b".
      if (!first) term.push_back(ast::Str{"; "});
      first = false;
      for (ast::Inline& i : inlines_trimmed(t->children, 0, false)) term.push_back(std::move(i));
    }
    item.term = normalize(std::move(term));
    for (const Element* li : children_named(*entry, "listitem")) {
      item.definitions.push_back(blocks(li->children, context));
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Reads only entries that are direct children, unlike variable_list(). An entry without a glossdef
// still gives an item, with its term and no definitions.
std::vector<ast::DefinitionItem> Converter::glossary_entries(const Element& e, SectionContext context) {
  std::vector<ast::DefinitionItem> items;
  for (const Element* entry : children_named(e, "glossentry")) {
    ast::DefinitionItem item;
    if (const Element* term = entry->child("glossterm")) item.term = inlines_trimmed(term->children, 0, false);
    for (const Element* def : children_named(*entry, "glossdef")) {
      item.definitions.push_back(blocks(def->children, context));
    }
    items.push_back(std::move(item));
  }
  return items;
}

void Converter::list_block(const Element& e, std::string_view local, const ast::Attr& attr, SectionContext context,
                           ast::Blocks& out) {
  // The attributes, title and lead are handled the same way for every list kind, so each branch
  // below builds just the list itself.
  auto wrapped = [&](ast::Block b) { titled_list(e, attr, std::move(b), out, context); };
  if (local == "itemizedlist" || local == "calloutlist") {
    wrapped(ast::BulletList{list_items(e, local == "itemizedlist" ? "listitem" : "callout", context)});
  } else if (local == "orderedlist") {
    using S = ast::ListNumberStyle;
    auto numeration = e.attr("numeration");
    // Decimal remains when numeration is absent or names no listed style.
    S style = S::Decimal;
    if (numeration == "loweralpha") style = S::LowerAlpha;
    if (numeration == "upperalpha") style = S::UpperAlpha;
    if (numeration == "lowerroman") style = S::LowerRoman;
    if (numeration == "upperroman") style = S::UpperRoman;
    ast::ListAttributes la{starting_number(e.attr("startingnumber")), style, ast::ListNumberDelim::DefaultDelim};
    wrapped(ast::OrderedList{la, list_items(e, "listitem", context)});
  } else if (local == "procedure" || local == "substeps" || local == "stepalternatives") {
    ast::ListAttributes la{1, ast::ListNumberStyle::DefaultStyle, ast::ListNumberDelim::DefaultDelim};
    wrapped(ast::OrderedList{la, list_items(e, "step", context)});
  } else if (local == "variablelist") {
    wrapped(ast::DefinitionList{variable_list(e, context)});
  } else {
    // block() calls this only for names accepted by is_list(), so what is left here is glosslist
    // or glossdiv.
    wrapped(ast::DefinitionList{glossary_entries(e, context)});
  }
}

// --- inlines --------------------------------------------------------------

void push_verbatim(std::string_view text, ast::Inlines& out) {
  // Keeps the layout of the text: each line becomes one string, with a LineBreak between lines and
  // every space made non-breaking. "a b\n" gives the string for "a b", a break and an empty
  // string.
  std::string piece;
  // The loop runs one step past the last character so that the final line, which has no newline
  // after it, is written too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      out.push_back(ast::Str{std::move(piece)});
      piece.clear();
      if (i == text.size()) break;
      // Skips the LF of a CR LF pair, which would otherwise count as a second break.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(ast::LineBreak{});
    } else if (text[i] == ' ') {
      piece += "\u00A0";
    } else {
      piece += text[i];
    }
  }
}

// quotes is the number of quotations already open around these nodes, and verbatim says that
// spaces and line ends must be kept. Both pass down unchanged through most elements; the quote
// branch of inline_() raises the count.
ast::Inlines Converter::inlines(const std::vector<Node>& nodes, std::uint32_t quotes, bool verbatim) {
  ast::Inlines out;
  for (const Node& n : nodes) {
    if (const auto* t = std::get_if<std::string>(&n)) {
      if (verbatim) {
        push_verbatim(*t, out);
      } else {
        push_text(*t, out);
      }
    } else {
      inline_(std::get<Element>(n), quotes, verbatim, out);
    }
  }
  return normalize(std::move(out));
}

ast::Inlines Converter::inlines_trimmed(const std::vector<Node>& nodes, std::uint32_t quotes, bool verbatim) {
  return trim(inlines(nodes, quotes, verbatim));
}

void Converter::inline_(const Element& e, std::uint32_t quotes, bool verbatim, ast::Inlines& out) {
  std::string_view local = local_name(e.name);
  ast::Attr attr = attr_of(e);
  // Kept as a lambda so that children are converted only in the branches that want them.
  // Converting them is not free of effects, since references inside draw on the shared copy
  // budget.
  auto content = [&] { return inlines(e.children, quotes, verbatim); };
  if (is_code(local)) {
    std::string text = e.text();
    out.push_back(ast::Code{std::move(attr), verbatim ? std::move(text) : collapse(text)});
  } else if (local == "varargs") {
    out.push_back(ast::Code{std::move(attr), "(...)"});
  } else if (one_of(local, {"author", "editor", "othercredit", "personname"}) && !e.elements().empty()) {
    // A name of parts reads with a space between them.
    for (ast::Inline& i : person_name(e)) out.push_back(std::move(i));
  } else if (local == "citerefentry") {
    out.push_back(ast::Code{classed(attr, "citerefentry"), manual_page(e)});
  } else if (local == "emphasis") {
    auto role = e.attr("role");
    if (role == "bold" || role == "strong") {
      out.push_back(ast::Inline::Strong(content()));
    } else if (role == "underline") {
      out.push_back(ast::Inline::Underline(content()));
    } else if (role == "strikethrough") {
      out.push_back(ast::Inline::Strikeout(content()));
    } else {
      out.push_back(ast::Inline::Emph(content()));
    }
  } else if (local == "wordasword" || local == "foreignphrase") {
    out.push_back(ast::Inline::Emph(content()));
  } else if (local == "subscript") {
    out.push_back(ast::Inline::Subscript(content()));
  } else if (local == "superscript") {
    out.push_back(ast::Inline::Superscript(content()));
  } else if (local == "quote") {
    // The depth decides the kind of quotation mark: 0 gives double, 1 single, 2 double again. At
    // the largest value it stops growing instead of wrapping to zero.
    std::uint32_t inner = quotes == std::numeric_limits<std::uint32_t>::max() ? quotes : quotes + 1;
    ast::Inlines quoted;
    quoted.push_back(ast::Quoted{quotes % 2 == 0 ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote,
                                 inlines(e.children, inner, verbatim)});
    for (ast::Inline& i : wrap_inlines(attr.attributes, std::move(quoted))) out.push_back(std::move(i));
  } else if (local == "optional" || local == "replaceable") {
    out.push_back(ast::Str{local == "optional" ? "[" : "<"});
    for (ast::Inline& i : content()) out.push_back(std::move(i));
    out.push_back(ast::Str{local == "optional" ? "]" : ">"});
  } else if (local == "link") {
    if (auto role = e.attr("role")) attr.classes.emplace_back(*role);
    std::string url;
    // An external address takes precedence over a linkend, which becomes a link within the
    // document.
    if (auto href = e.attr("href")) {
      url = std::string(*href);
    } else {
      url = "#" + std::string(e.attr("linkend").value_or(""));
    }
    ast::Inlines text = content();
    // A link without content shows its own target, so that there is something to see. The string
    // copies url, which the next statement moves away.
    if (text.empty()) text.push_back(ast::Str{url});
    out.push_back(ast::Link{std::move(attr), std::move(text), ast::Target{std::move(url), {}}});
  } else if (local == "xref") {
    std::string url = "#" + std::string(e.attr("linkend").value_or(""));
    // Once the budget is spent the lookup is skipped altogether, so no further title is copied
    // just to be thrown away.
    ast::Inlines text = copies_exhausted ? ast::Inlines{} : cross_reference(e);
    // Every cross reference copies its target's title: many references to
    // one long title would multiply it.
    std::uint64_t weight = 0;
    for (const ast::Inline& i : text) {
      // Each top-level inline counts 8 and a string adds its bytes: "Intro", a space and "one"
      // come to 3 * 8 + 5 + 3 = 32.
      weight += 8;
      if (const auto* str = std::get_if<ast::Str>(&i)) weight += str->text.size();
    }
    // When the charge is refused, only the text is given up; the link and its target remain.
    if (!charge_copy(weight)) text = ast::Inlines{};
    out.push_back(ast::Link{std::move(attr), std::move(text), ast::Target{std::move(url), {}}});
  } else if (local == "uri" || local == "ulink" || local == "email") {
    std::string url;
    if (local == "uri") {
      url = e.text();
    } else if (local == "ulink") {
      url = std::string(e.attr("url").value_or(""));
    } else {
      url = "mailto:" + e.text();
    }
    // Nested uri and email elements copy the same text once per level.
    if (local != "ulink" && !charge_copy(url.size())) url.clear();
    out.push_back(ast::Link{std::move(attr), content(), ast::Target{std::move(url), {}}});
  } else if (local == "footnote") {
    // The note is converted from a fresh context, and quotation depth inside it starts again at
    // zero.
    out.push_back(ast::Note{blocks(e.children, {})});
  } else if (local == "inlineequation") {
    if (auto tex = math_source(e)) out.push_back(ast::Math{ast::MathType::InlineMath, std::move(*tex)});
  } else if (local == "equation" || local == "informalequation") {
    for (ast::Inline& i : display_math(e)) out.push_back(std::move(i));
  } else if (local == "mediaobject" || local == "inlinemediaobject") {
    out.push_back(image(e));
  } else if (one_of(local, {"anchor", "phrase", "keycombo", "menuchoice", "indexterm"})) {
    for (ast::Inline& i : inline_span(e, local, std::move(attr), quotes, verbatim)) out.push_back(std::move(i));
  } else if (one_of(local, {"info", "title", "titleabbrev", "subtitle", "index"})) {
    return;
  } else {
    // An element with no rule of its own disappears and its content is spliced into the caller's
    // list. Writing straight to out avoids a call to normalize at every level of such nesting; the
    // callers normalize the finished list.
    for (const Node& n : e.children) {
      if (const auto* t = std::get_if<std::string>(&n)) {
        if (verbatim) {
          push_verbatim(*t, out);
        } else {
          push_text(*t, out);
        }
      } else {
        inline_(std::get<Element>(n), quotes, verbatim, out);
      }
    }
  }
}

ast::Inlines Converter::inline_span(const Element& e, std::string_view local, ast::Attr attr, std::uint32_t quotes,
                                    bool verbatim) {
  ast::Inlines out;
  if (local == "anchor") {
    out.push_back(ast::Span{std::move(attr), {}});
  } else if (local == "keycombo" || local == "menuchoice") {
    attr.classes.emplace_back(local);
    ast::Inlines content;
    for (const Element* c : e.elements()) {
      if (local_name(c->name) == "shortcut") continue;
      // A separator goes in only after something has been written, so none stands in front: Ctrl
      // and C give "Ctrl+C", File and Open give "File > Open".
      if (!content.empty()) {
        if (local == "keycombo") {
          content.push_back(ast::Str{"+"});
        } else {
          content.push_back(ast::Space{});
          content.push_back(ast::Str{">"});
          content.push_back(ast::Space{});
        }
      }
      inline_(*c, quotes, verbatim, content);
    }
    out.push_back(ast::Span{std::move(attr), normalize(std::move(content))});
  } else if (local == "indexterm") {
    // An index term shows nothing in the text. Its terms and settings are stored as attributes of
    // an empty span that marks the place.
    attr.classes.emplace_back("indexterm");
    if (auto role = e.attr("role")) attr.classes.emplace_back(*role);
    for (std::string_view name : {"primary", "secondary", "tertiary", "see", "seealso"}) {
      if (const Element* c = e.child(name)) attr.attributes.emplace_back(std::string(name), c->text());
    }
    for (std::string_view name : {"significance", "startref", "scope", "class"}) {
      if (auto v = e.attr(name)) attr.attributes.emplace_back(std::string(name), std::string(*v));
    }
    out.push_back(ast::Span{std::move(attr), {}});
  } else {
    if (auto role = e.attr("role")) attr.classes.emplace_back(*role);
    ast::Inlines content = inlines(e.children, quotes, verbatim);
    // A phrase that carries no identifier, class or attribute would make a pointless span, so its
    // content is returned bare.
    if (!attr.identifier.empty() || !attr.classes.empty() || !attr.attributes.empty()) {
      out.push_back(ast::Span{std::move(attr), std::move(content)});
    } else {
      out = std::move(content);
    }
  }
  return out;
}

bool Converter::charge_copy(std::uint64_t bytes) {
  // Comparing before subtracting keeps the unsigned budget from wrapping. A refusal is final: with
  // 10 left, a charge of 4 leaves 6, a charge of 7 fails, and from then on even a charge of 0 is
  // refused.
  if (copies_exhausted || bytes > copies_left) {
    copies_exhausted = true;
    copies_left = 0;
    return false;
  }
  copies_left -= bytes;
  return true;
}

ast::Inlines Converter::cross_reference(const Element& xref) {
  if (auto endterm = xref.attr("endterm")) {
    // An endterm that names no known element is not an error; the search goes on with linkend.
    if (auto found = ids.find(*endterm); found != ids.end()) return direct_text(found->second->children);
  }
  auto found = ids.find(xref.attr("linkend").value_or(""));
  ast::Inlines out;
  if (found == ids.end()) {
    out.push_back(ast::Str{"???"});
    return out;
  }
  const Element& target = *found->second;
  // A label given by the target takes precedence over its title, and an empty label counts as
  // none.
  if (auto label = target.attr("xreflabel"); label && !label->empty()) {
    push_text(*label, out);
    return normalize(std::move(out));
  }
  std::string_view local = local_name(target.name);
  if (one_of(local, {"book", "part", "sect1", "sect2", "sect3", "sect4", "sect5", "table", "figure", "chapter",
                     "section"})) {
    if (const Element* title = section_title_of(target)) return direct_text(title->children);
    out.push_back(ast::Str{"???"});
    return out;
  }
  out.push_back(ast::Str{std::string(local) + "_title"});
  return out;
}

ast::Inline Converter::image(const Element& e) {
  ast::Attr attr = attr_of(e);
  std::string url;
  std::string title;
  const Element* object = e.child("imageobject");
  if (object != nullptr) {
    if (const Element* data = object->child("imagedata")) {
      if (auto role = data->attr("role")) attr.classes.emplace_back(*role);
      if (auto w = data->attr("width")) attr.attributes.emplace_back("width", std::string(*w));
      // The depth attribute of the source is stored under the name height, next to width.
      if (auto d = data->attr("depth")) attr.attributes.emplace_back("height", std::string(*d));
      url = std::string(data->attr("fileref").value_or(""));
    }
    if (const Element* info = object->child("objectinfo")) {
      if (const Element* t = info->child("title")) {
        // Only text directly inside the title is collected, so words within nested elements do not
        // reach the image's title.
        for (const Node& n : t->children) {
          if (const auto* s = std::get_if<std::string>(&n)) title += *s;
        }
      }
    }
  }
  ast::Inlines description;
  // The alternatives are tried in the order alt, textobject, caption. block() works out separately
  // which textobject was used up here, so the two must change together or a description would be
  // shown twice or lost.
  const Element* source = e.child("alt");
  if (source == nullptr) source = e.child("textobject");
  if (source == nullptr) source = e.child("caption");
  if (source != nullptr) {
    for (const Node& n : source->children) {
      if (const auto* t = std::get_if<std::string>(&n)) {
        push_text(*t, description);
      } else {
        inline_(std::get<Element>(n), 0, false, description);
      }
    }
    description = trim(normalize(std::move(description)));
  }
  return ast::Image{std::move(attr), std::move(description), ast::Target{std::move(url), std::move(title)}};
}

// "printf" with volume "3" gives "printf(3)", and a part that is absent is simply left out.
std::string manual_page(const Element& e) {
  std::string out;
  if (const Element* t = e.child("refentrytitle")) out = t->text();
  if (const Element* v = e.child("manvolnum")) out += "(" + v->text() + ")";
  return out;
}

// The first "math" child is read from MathML into TeX; a "mathphrase"
// child is taken as TeX already.
std::optional<std::string> math_source(const Element& e) {
  // Whichever of the two comes first among the direct children decides, and nothing deeper is
  // searched. An empty formula still counts as found, since callers test whether there is a value
  // and not whether it has text.
  for (const Element* c : e.elements()) {
    std::string_view local = local_name(c->name);
    if (local == "math") return mathml::to_tex(*c);
    if (local == "mathphrase") return c->text();
  }
  return std::nullopt;
}

ast::Inlines display_math(const Element& e) {
  ast::Inlines out;
  if (auto tex = math_source(e)) out.push_back(ast::Math{ast::MathType::DisplayMath, std::move(*tex)});
  return out;
}

// --- metadata -------------------------------------------------------------

void Converter::gather_meta(const Element& e, ast::Meta& meta) {
  // Only children of e are tested, so a book or article at the root must be reached through an
  // element that contains it. The tree below is searched as well, after this level, and later
  // values replace earlier ones: a title found in a nested article takes the place of the book's.
  for (const Element* c : e.elements()) {
    std::string_view local = local_name(c->name);
    if (local != "book" && local != "article") continue;
    for (const Element* s : c->elements()) {
      std::string_view sl = local_name(s->name);
      // Fields inside an info element and fields directly under the book or article are treated
      // alike.
      if (sl == "info" || sl == "bookinfo" || sl == "articleinfo") {
        for (const Element* f : s->elements()) meta_field(*f, meta);
      } else {
        meta_field(*s, meta);
      }
    }
  }
  for (const Element* c : e.elements()) gather_meta(*c, meta);
}

void Converter::meta_field(const Element& e, ast::Meta& meta) {
  std::string_view local = local_name(e.name);
  if (one_of(local, {"title", "subtitle", "date", "address", "copyright", "releaseinfo"})) {
    meta.insert_or_assign(std::string(local), ast::MetaInlines{inlines_trimmed(e.children, 0, false)});
  } else if (local == "author") {
    meta.insert_or_assign("author", ast::MetaInlines{person_name(e)});
  } else if (local == "authorgroup") {
    ast::MetaList list;
    for (const Element* a : children_named(e, "author")) list.items.push_back(ast::MetaInlines{person_name(*a)});
    // The whole group replaces any author stored before, because both are kept under the same key.
    meta.insert_or_assign("author", std::move(list));
  } else if (local == "abstract") {
    ast::Blocks content = blocks(e.children, {});
    // An abstract that comes out as a single Plain is stored as inlines. Anything else, including
    // an empty one, is stored as blocks.
    if (content.size() == 1 && std::holds_alternative<ast::Plain>(content.front())) {
      ast::Inlines inl = std::move(std::get<ast::Plain>(content.front()).content);
      meta.insert_or_assign("abstract", ast::MetaInlines{std::move(inl)});
    } else {
      meta.insert_or_assign("abstract", ast::MetaBlocks{std::move(content)});
    }
  }
}

// --- tables ---------------------------------------------------------------

void Converter::pad(std::vector<ast::Cell>& cells, std::size_t count) {
  // When the request is too large, no cell is added and the row stays short. The flag is what
  // makes the row loops stop, in this table and in later ones.
  if (count > padding_left) {
    padding_exhausted = true;
    padding_left = 0;
    return;
  }
  padding_left -= count;
  for (std::size_t k = 0; k < count; ++k) cells.push_back(empty_cell());
}

std::vector<ast::Row> Converter::table_section(const std::vector<const Element*>& rows,
                                               const std::vector<std::string_view>& names, std::size_t columns,
                                               SectionContext context) {
  std::map<std::string_view, std::size_t> index;
  // emplace keeps the first position if two columns share a name.
  for (std::size_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
  auto column_of = [&](std::optional<std::string_view> name) -> std::optional<std::size_t> {
    if (!name) return std::nullopt;
    auto found = index.find(*name);
    if (found == index.end()) return std::nullopt;
    return found->second;
  };
  // The row (exclusive) until which a span from above covers each column.
  std::vector<std::size_t> covered(columns, 0);
  std::vector<ast::Row> out;
  const std::size_t n = rows.size();
  for (std::size_t r = 0; r < n && !padding_exhausted; ++r) {
    ast::Row row;
    std::size_t column = 0;
    std::size_t placed = 0;
    for (const Element* entry : children_named(*rows[r], "entry")) {
      while (column < columns && covered[column] > r) ++column;
      // Entries beyond the last free column are left out, which also guarantees that at least one
      // column remains for the span below.
      if (column >= columns) break;
      std::size_t span = 1;
      auto start = column_of(entry->attr("namest"));
      auto end = column_of(entry->attr("nameend"));
      // Both ends must name known columns in order. From the second column to the fourth gives 3 -
      // 1 + 1 = 3; a reversed or unknown range leaves a span of 1.
      if (start && end && *end >= *start) span = *end - *start + 1;
      span = std::min({span, columns - column, kMaxSpan});
      // A span cannot reach past the section. In the second of three rows, morerows="5" asks for 6
      // rows and gets the 2 that are left.
      std::size_t row_span = std::min(row_span_of(*entry), n - r);
      // A cell in row 0 spanning two rows stores 2 here. Row 1 then finds the column taken, as 2 >
      // 1, and row 2 finds it free again.
      for (std::size_t k = column; k < column + span; ++k) covered[k] = r + row_span;
      ast::Cell cell;
      cell.alignment = alignment_of(*entry);
      cell.row_span = static_cast<std::int64_t>(row_span);
      cell.col_span = static_cast<std::int64_t>(span);
      cell.blocks = mixed(entry->children, context, false);
      row.cells.push_back(std::move(cell));
      column += span;
      ++placed;
    }
    // Every column this row does not start a cell in is padding or covered
    // by a span; both count against the document's bound.
    const std::size_t others = columns - std::min(placed, columns);
    // With 5 columns and two cells, one of them two wide, 3 is charged: one column for the span
    // and two for empty cells. If that is too much, the row is left out entirely.
    if (others > padding_left) {
      padding_exhausted = true;
      break;
    }
    padding_left -= others;
    for (std::size_t k = column; k < columns; ++k) {
      // A column still covered from above gets no filler, since an extra cell would push the row
      // past the table's width.
      if (covered[k] <= r) row.cells.push_back(empty_cell());
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<ast::Row> Converter::cell_rows(const std::vector<const Element*>& rows, std::size_t columns,
                                           SectionContext context) {
  std::vector<ast::Row> out;
  for (const Element* tr : rows) {
    if (padding_exhausted) break;
    ast::Row row;
    for (const Element* c : tr->elements()) {
      std::string_view local = local_name(c->name);
      if (local != "td" && local != "th") continue;
      // Surplus cells are cut off here, and this also keeps the subtraction passed to pad() from
      // wrapping below zero. Spans are not read in this form, so a cell always stands for one
      // column.
      if (row.cells.size() == columns) break;
      ast::Cell cell;
      cell.alignment = alignment_of(*c);
      cell.blocks = mixed(c->children, context, false);
      row.cells.push_back(std::move(cell));
    }
    pad(row.cells, columns - row.cells.size());
    out.push_back(std::move(row));
  }
  return out;
}

ast::Block Converter::table(const Element& e, ast::Attr attr, SectionContext context) {
  ast::Table t;
  t.attr = std::move(attr);
  t.caption = caption_of(e);
  // The one body is added up front because every path uses bodies.front() or returns early, and a
  // table returned early still has a body.
  t.bodies.emplace_back();
  auto rows_of = [](const Element* section, std::string_view row) {
    return section ? children_named(*section, row) : std::vector<const Element*>{};
  };
  auto cells_in = [](const Element* r, std::initializer_list<std::string_view> names) {
    std::size_t n = 0;
    for (const Element* c : r->elements()) n += one_of(local_name(c->name), names) ? 1 : 0;
    return n;
  };
  auto count_cells = [&](const std::vector<const Element*>& rows, std::initializer_list<std::string_view> names) {
    std::size_t most = 0;
    for (const Element* r : rows) most = std::max(most, cells_in(r, names));
    return most;
  };
  // Rows short of the column count need at least this much padding; a
  // table past the bound fails before any cell is built.
  auto fits = [&](const std::vector<const Element*>& head, const std::vector<const Element*>& body,
                  std::size_t columns, std::initializer_list<std::string_view> names) {
    // Rows wider than the column count add nothing: with 3 columns, rows of 1 and 4 cells need 2 +
    // 0. This is a check only; padding_left is reduced later, as the rows are built.
    std::uint64_t needed = 0;
    for (const auto* rows : {&head, &body}) {
      for (const Element* r : *rows) needed += columns - std::min(columns, cells_in(r, names));
    }
    if (needed <= padding_left) return true;
    padding_exhausted = true;
    return false;
  };
  if (const Element* group = e.child("tgroup")) {
    std::vector<const Element*> specs = children_named(*group, "colspec");
    std::vector<std::string_view> names;
    // A name's position in this list is its column number, so a colspec without a name must still
    // take a place.
    for (const Element* s : specs) names.push_back(s->attr("colname").value_or(""));
    std::vector<const Element*> head = rows_of(group->child("thead"), "row");
    std::vector<const Element*> body = rows_of(group->child("tbody"), "row");
    std::vector<double> widths;
    bool have_widths = !specs.empty();
    double sum = 0;
    for (const Element* s : specs) {
      auto w = s->attr("colwidth");
      auto v = w ? column_width(*w) : std::nullopt;
      // One missing or unreadable width discards them all, since shares of a total make sense only
      // when every column has one.
      if (!v) {
        have_widths = false;
        break;
      }
      widths.push_back(*v);
      sum += *v;
    }
    // A positive sum is needed for the division below. Widths of 1 and 3 become 0.25 and 0.75.
    have_widths = have_widths && sum > 0;
    // With usable widths the colspecs fix the column count, so widths has an element for each
    // index used below. Without them the widest row decides.
    std::size_t columns = have_widths ? specs.size()
                                      : std::max(count_cells(head, {"entry"}), count_cells(body, {"entry"}));
    for (std::size_t i = 0; i < columns; ++i) {
      ast::ColSpec spec;
      if (i < specs.size()) spec.alignment = alignment_of(*specs[i]);
      if (have_widths) spec.width.width = widths[i] / sum;
      t.col_specs.push_back(spec);
    }
    // The table is returned with its columns and caption but without rows, and padding_exhausted
    // tells that it is incomplete.
    if (!fits(head, body, columns, {"entry"})) return ast::TableBlock{std::move(t)};
    // Head and body are laid out by separate calls, so a row span cannot cross from one to the
    // other. Both draw on the same padding, and if the head uses it up, the body gets no rows.
    t.head.rows = table_section(head, names, columns, context);
    t.bodies.front().body = table_section(body, names, columns, context);
  } else {
    // Column elements in document order, those of a colgroup at its place.
    std::vector<const Element*> ordered;
    for (const Element* c : e.elements()) {
      std::string_view local = local_name(c->name);
      if (local == "col") ordered.push_back(c);
      if (local == "colgroup") {
        for (const Element* g : children_named(*c, "col")) ordered.push_back(g);
      }
    }
    std::vector<const Element*> head = rows_of(e.child("thead"), "tr");
    const Element* tbody = e.child("tbody");
    // Without a tbody the rows are taken from directly under the table.
    std::vector<const Element*> body = tbody ? rows_of(tbody, "tr") : children_named(e, "tr");
    std::size_t m = std::max(count_cells(head, {"td", "th"}), count_cells(body, {"td", "th"}));
    // Column elements can lower the count but not raise it. Three of them over rows of two cells
    // give 2 columns; two over rows of four also give 2, and cell_rows() cuts the rest.
    std::size_t columns = ordered.empty() ? m : std::min(ordered.size(), m);
    for (std::size_t i = 0; i < columns; ++i) {
      ast::ColSpec spec;
      if (i < ordered.size()) spec.alignment = alignment_of(*ordered[i]);
      t.col_specs.push_back(spec);
    }
    if (!fits(head, body, columns, {"td", "th"})) return ast::TableBlock{std::move(t)};
    t.head.rows = cell_rows(head, columns, context);
    t.bodies.front().body = cell_rows(body, columns, context);
  }
  return ast::TableBlock{std::move(t)};
}

// --- the tree as a whole --------------------------------------------------

void index_ids(const Element& e, Converter& c) {
  // For a repeated id the first element in document order is kept. The map stores addresses, so
  // the tree must stay in place for as long as the converter uses ids.
  c.ids.emplace(std::string(e.attr("id").value_or("")), &e);
  for (const Element* child : e.elements()) index_ids(*child, c);
}

// The element itself counts as well as everything below it, and the search ends at the first part
// found.
bool divides_into_parts(const Element& e) {
  if (local_name(e.name) == "part") return true;
  for (const Element* c : e.elements()) {
    if (divides_into_parts(*c)) return true;
  }
  return false;
}

}  // namespace velto_readers::docbook
