/*
 * Turns a document's block tree into Markdown text for a family of dialects, each a set of
 * extensions plus a few flags. An entry point builds a fresh State from the dialect, renders the
 * top-level blocks through blocks_to_string, and then appends the notes gathered on the way. The
 * State is shared by the whole walk: the current bullet, the tight and link flags and the note
 * list live there, so code that changes one for a nested render puts the old value back. Notes
 * must be appended last, because the list fills up only while the body is rendered.
 */
#include "velto-writers/src/markdown/markdown.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <span>
#include <utility>

#include "velto-ast/src/embedded.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/html_attr.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/common/notes.hpp"
#include "velto-writers/src/html/helpers.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/markdown/helpers.hpp"
#include "velto-writers/src/markdown/yaml.hpp"
#include "velto-writers/src/markdown_common/markdown_common.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::markdown {
namespace {

using E = Extension;
namespace mdc = markdown_common;

// Nesting follows the document, so deep walks continue on a fresh segment.
constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

bool is_plain(const ast::Block& b) { return std::holds_alternative<ast::Plain>(b); }

// Every render starts from a new State, so note numbers begin at 1 and no flag carries over from
// an earlier document.
State fresh_state(Dialect dialect, std::size_t columns, velto_core::WrapMode wrap) {
  State state;
  state.extensions = dialect.extensions;
  // Where the reader takes every escape, the escaping writes backslashes
  // (a ":" after a bare URL's scheme included) rather than references.
  if (dialect.escapes_all) state.extensions.set(E::AllSymbolsEscapable);
  state.commonmark = dialect.commonmark;
  state.marker_lines_split = dialect.marker_lines_split;
  state.columns = columns;
  state.wrap = wrap;
  return state;
}

// Whether the reader would take the first line of `body` for a title or
// metadata block: "%" with the title block, or "Key: value" where keys are
// read without a fence.
bool opens_metadata(std::string_view body, const Dialect& dialect) {
  // A line counts as "Key: value" only if the part before its first colon has at least one key
  // character and nothing but key characters and blanks, and something other than blanks follows
  // the colon. "Note: see below" matches; "See (a): b" does not, because of the bracket, and
  // neither does "Note:" with no value.
  if (dialect.extensions.contains(E::RizoziTitleBlock) && body.starts_with('%')) return true;
  if (!dialect.key_value_metadata) return false;
  std::string_view line = body.substr(0, body.find('\n'));
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  bool key = false;
  for (char c : line.substr(0, colon)) {
    // The cast keeps bytes above 0x7F from reaching isalnum as negative values, which is
    // undefined. Such bytes, the parts of non-ASCII UTF-8 letters, count as key characters.
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == '-' || c == '_' || u >= 0x80) {
      key = true;
    } else if (c != ' ' && c != '\t') {
      return false;
    }
  }
  return key && line.substr(colon + 1).find_first_not_of(" \t") != std::string_view::npos;
}

std::string render_with(State& state, const ast::Blocks& blocks, const Dialect& dialect) {
  std::string body = state.blocks_to_string(blocks, state.columns);
  // An empty comment first keeps such a line in the body.
  if (opens_metadata(body, dialect)) body.insert(0, "<!-- -->\n\n");
  // The body has to be complete before this call, since rendering it is what fills state.notes.
  return common::notes::append_notes(std::move(body), state.notes);
}

// Keys the reader would take apart or read as something else.
bool writable_key(std::string_view key) {
  // The name check comes first because front() below needs a key that is not empty. A leading "#"
  // or "." would read as an identifier or a class, and "}" would end the attribute braces early.
  if (!common::html_attr::is_valid_attribute_name(key)) return false;
  if (key.find('}') != std::string_view::npos) return false;
  return key.front() != '#' && key.front() != '.';
}

}  // namespace

// The flags after the extension set are positional, so they must stay in the order Dialect takes
// them; those left off keep its defaults.
Dialect markdown_dialect() {
  return {Extensions{E::Smart, E::Strikeout, E::Superscript, E::Subscript, E::PipeTables,
                     E::Footnotes, E::TaskLists, E::TexMathDollars, E::FencedDivs,
                     E::BracketedSpans, E::RawHtml, E::HeaderAttributes, E::FencedCodeAttributes,
                     E::InlineCodeAttributes, E::LinkAttributes, E::DefinitionLists,
                     E::GridTables, E::MultilineTables, E::SimpleTables, E::TableCaptions,
                     E::LineBlocks, E::FancyLists, E::ExampleLists, E::Startnum,
                     E::YamlMetadataBlock, E::RizoziTitleBlock, E::AutoIdentifiers,
                     E::ImplicitHeaderReferences, E::ImplicitFigures, E::RawAttribute,
                     E::InlineNotes, E::NativeDivs, E::NativeSpans, E::MarkdownInHtmlBlocks,
                     E::RawTex, E::Citations, E::TableAttributes, E::BlankBeforeBlockquote,
                     E::BlankBeforeHeader, E::FencedCodeBlocks, E::BacktickCodeBlocks,
                     E::EscapedLineBreaks, E::IntrawordUnderscores, E::AllSymbolsEscapable,
                     E::SpaceInAtxHeader},
          false};
}

Dialect gfm_dialect() {
  return {Extensions{E::Strikeout, E::PipeTables, E::Footnotes, E::TaskLists, E::AutolinkBareUris,
                     E::TexMathDollars, E::RawHtml, E::GfmAutoIdentifiers, E::Emoji, E::Alerts,
                     E::BacktickCodeBlocks, E::TexMathGfm},
          true};
}

Dialect commonmark_x_dialect() {
  return {Extensions{E::Smart, E::Strikeout, E::Superscript, E::Subscript, E::PipeTables,
                     E::Footnotes, E::TaskLists, E::TexMathDollars, E::FencedDivs,
                     E::BracketedSpans, E::RawHtml, E::HeaderAttributes, E::FencedCodeAttributes,
                     E::InlineCodeAttributes, E::LinkAttributes, E::Attributes,
                     E::DefinitionLists, E::FancyLists, E::GfmAutoIdentifiers,
                     E::ImplicitHeaderReferences, E::RawAttribute, E::Emoji, E::Alerts,
                     E::BacktickCodeBlocks},
          true};
}

// Raw HTML is on but Markdown inside HTML blocks is not, so blocks between an element's opening
// and closing raw blocks are written as HTML by blocks_to_string. Hard breaks fall back to two
// trailing blanks, as backslash breaks are not enabled.
Dialect markdown_strict_dialect() { return {Extensions{E::RawHtml}, false}; }

Dialect markdown_github_dialect() {
  return {Extensions{E::Strikeout, E::PipeTables, E::Footnotes, E::TaskLists, E::AutolinkBareUris,
                     E::RawHtml, E::AutoIdentifiers, E::GfmAutoIdentifiers, E::Emoji, E::Alerts,
                     E::FencedCodeBlocks, E::BacktickCodeBlocks, E::IntrawordUnderscores},
          false, true, false, true};
}

Dialect markdown_phpextra_dialect() {
  return {Extensions{E::PipeTables, E::Footnotes, E::RawHtml, E::HeaderAttributes,
                     E::LinkAttributes, E::DefinitionLists, E::MarkdownAttribute,
                     E::FencedCodeBlocks, E::IntrawordUnderscores},
          false};
}

Dialect markdown_mmd_dialect() {
  return {Extensions{E::Superscript, E::Subscript, E::PipeTables, E::Footnotes,
                     E::TexMathDollars, E::RawHtml, E::DefinitionLists, E::AutoIdentifiers,
                     E::MmdHeaderIdentifiers, E::ImplicitHeaderReferences, E::ImplicitFigures,
                     E::RawAttribute, E::MarkdownAttribute, E::BacktickCodeBlocks,
                     E::IntrawordUnderscores},
          false, false, true};
}

std::string render_dialect(const ast::Blocks& blocks, const velto_core::WriterOptions& options,
                           Dialect defaults) {
  Dialect dialect = defaults;
  // A set given in the options replaces the dialect's extensions as a whole and is not merged with
  // them; the dialect's other flags stay. An empty set means "use the defaults", so a caller
  // cannot ask for no extensions this way.
  if (!options.extensions.is_empty()) dialect.extensions = options.extensions;
  State state = fresh_state(dialect, options.line_width(), options.wrap);
  return render_with(state, blocks, dialect);
}

std::string render_blocks(const ast::Blocks& blocks, Dialect dialect, std::size_t columns,
                          velto_core::WrapMode wrap) {
  State state = fresh_state(dialect, columns, wrap);
  return render_with(state, blocks, dialect);
}

velto_core::Result<std::string> MarkdownFamilyWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  return render_dialect(doc.blocks, options, dialect_);
}

// The result is a view into the embedded file's data, not a copy; with no such file there is no
// template rather than an error.
std::optional<std::string_view> MarkdownFamilyWriter::default_template() const {
  const velto_embedded::File* file =
      velto_embedded::find(velto_embedded::writer_templates(), "default.markdown");
  if (file == nullptr) return std::nullopt;
  return file->data;
}

velto_core::Result<std::optional<std::string>> MarkdownFamilyWriter::title_block(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  // With the flag off this is a success that holds no block, which callers must tell apart from a
  // failure.
  if (!yaml_title_block_) return std::optional<std::string>{};
  return yaml::yaml_metadata_block(*this, doc.meta, options);
}

// A backslash where the reader takes it as a break, otherwise two blanks at the line's end. The
// paragraph code also hands this string to trim_edge_breaks, so both places agree on how a break
// is spelled.
std::string_view State::hard_break() const {
  return commonmark || has(E::EscapedLineBreaks) ? std::string_view("\\") : std::string_view("  ");
}

namespace {

// The elements a raw HTML block leaves open (outermost first) and those it
// closes that it did not open (in the order closed), by lower-cased name.
struct TagBalance {
  std::vector<std::string> opened;
  std::vector<std::string> closed;
};

// Scans for tags and keeps the open ones as a stack: a closing tag that matches the innermost open
// element cancels it, and any other goes to `closed`. For "</b><div><p></p>" the result is
// `closed` = {b} and `opened` = {div}.
TagBalance tag_balance(std::string_view t) {
  TagBalance out;
  for (std::size_t p = t.find('<'); p != std::string_view::npos; p = t.find('<', p)) {
    ++p;
    if (p < t.size() && t[p] == '!') continue;
    const bool closing = p < t.size() && t[p] == '/';
    std::size_t from = closing ? p + 1 : p;
    std::size_t end = from;
    while (end < t.size() && (std::isalnum(static_cast<unsigned char>(t[end])) || t[end] == '-')) ++end;
    // A tag name must start with a letter, so the "<" of "a < b" or "<3" is passed over.
    if (end == from || !std::isalpha(static_cast<unsigned char>(t[from]))) continue;
    std::string name(t.substr(from, end - from));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t gt = t.find('>', end);
    // With no ">" left in the text, no later tag can be complete either, so the scan ends.
    if (gt == std::string_view::npos) break;
    p = gt + 1;
    if (closing) {
      if (!out.opened.empty() && out.opened.back() == name) {
        out.opened.pop_back();
      } else {
        out.closed.push_back(std::move(name));
      }
    } else if (t[gt - 1] != '/' && !html::helpers::is_void_element(name)) {
      out.opened.push_back(std::move(name));
    }
  }
  return out;
}

// For each raw HTML block that opens elements closed by later raw blocks of
// the same list, the index of the last of those (0 elsewhere).  One pass
// with a stack of the open elements.
std::vector<std::size_t> element_ends(const ast::Blocks& blocks) {
  // 0 can stand for "none" because an end always lies after its start: closing tags are matched
  // before the same block's opening tags are pushed, so a block never ends itself.
  std::vector<std::size_t> ends(blocks.size(), 0);
  std::vector<std::pair<std::string, std::size_t>> open;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto* raw = std::get_if<ast::RawBlock>(&blocks[i]);
    if (raw == nullptr || !markdown_common::is_html_format(raw->format->name)) continue;
    TagBalance balance = tag_balance(raw->text);
    for (const std::string& name : balance.closed) {
      auto it = std::find_if(open.rbegin(), open.rend(), [&](const auto& o) { return o.first == name; });
      if (it == open.rend()) continue;
      const std::size_t start = it->second;
      // The reverse iterator is converted to the matched element's own position, so that element
      // and all opened inside it go. With div open from block 0 and p from block 1, a "</div>" in
      // block 3 drops both and sets ends[0] to 3.
      open.erase(std::next(it).base(), open.end());
      // A later match overwrites an earlier one: if block 0 opens div and p, "</p>" in block 2
      // sets its end to 2 and "</div>" in block 4 then moves it to 4.
      ends[start] = i;
    }
    for (std::string& name : balance.opened) open.emplace_back(std::move(name), i);
  }
  return ends;
}

}  // namespace

// Renders each block with block() and joins the non-empty results with the separator each pair
// needs. It is re-entered for nested blocks, so anything that concerns neighbours in one list is a
// local here.
std::string State::blocks_to_string(const ast::Blocks& blocks, std::size_t width) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    std::string out;
    const ast::Block* prev = nullptr;
    // The dialects whose reader takes what lies between an element's tags
    // as raw HTML get the blocks there written as HTML.
    std::vector<std::size_t> ends;
    if (!commonmark && has(E::RawHtml) && !has(E::MarkdownInHtmlBlocks)) ends = element_ends(blocks);
    char prev_bullet = '-';
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const ast::Block& b = blocks[i];
      // Set again for each block, since rendering a nested list of blocks leaves its own value
      // behind. In a tight CommonMark list no blank line sets blocks apart, and indented code
      // cannot interrupt a paragraph there.
      fence_code = commonmark && tight && prev != nullptr;
      const bool other_bullet = commonmark && tight && prev != nullptr &&
                                std::holds_alternative<ast::BulletList>(*prev) &&
                                std::holds_alternative<ast::BulletList>(b);
      // In CommonMark a change of bullet character starts a new list, so adjacent lists alternate:
      // three in a row get "-", "+" and "-".
      const char marker = other_bullet && prev_bullet == '-' ? '+' : '-';
      const char saved_bullet = std::exchange(bullet, marker);
      std::string text;
      const ast::Block* last = &b;
      // Taken only when at least one block lies between the two tags. With "<div>" at 0, a
      // paragraph at 1 and "</div>" at 2, the paragraph becomes HTML, and `i` is moved to 2 so the
      // loop goes on at 3.
      if (!ends.empty() && ends[i] > i + 1) {
        ast::Blocks inner(blocks.begin() + static_cast<std::ptrdiff_t>(i + 1),
                          blocks.begin() + static_cast<std::ptrdiff_t>(ends[i]));
        std::string html =
            html::render_with_flavor(inner, html::HtmlFlavor::Html5, wrap, 72, false, nullptr);
        while (!html.empty() && html.back() == '\n') html.pop_back();
        text = block(b, width);
        text += '\n';
        // A blank line could end the raw HTML block and let the rest be read as Markdown, so blank
        // lines inside are written as references.
        text += encode_html_block_blank_lines(html);
        text += '\n';
        text += block(blocks[ends[i]], width);
        i = ends[i];
        last = &blocks[i];
      } else {
        text = block(b, width);
      }
      bullet = saved_bullet;
      // Past the budget the write fails anyway; returning nothing keeps the
      // enclosing levels from copying ever longer prefixed texts.
      if (velto_core::budget::exhausted()) return std::string();
      // A block that renders to nothing leaves `prev` alone, so the next separator is chosen
      // against the last block actually written.
      if (text.empty()) continue;
      if (std::holds_alternative<ast::BulletList>(b)) prev_bullet = marker;
      if (prev != nullptr && other_bullet) {
        // The changed bullet already splits the two lists, so a single line break is enough and
        // the list around them stays tight.
        out += '\n';
      } else if (prev != nullptr) {
        out += mdc::block_separator(*prev, b, text, tight, commonmark);
      }
      out += text;
      // After an element written as HTML this is its closing raw block, the one the next block
      // really follows.
      prev = last;
    }
    return out;
  });
}

std::string State::fill_paragraph(const Pieces& pieces, std::size_t width, std::string_view first,
                                  std::string_view rest) const {
  std::string out(first);
  common::fill::LineSink sink{rest, 0, &out, true, true};
  // Only automatic wrapping has a limit, and it is at least 1 even if nested indentation has used
  // up the whole width. The other modes get a width no line can reach.
  std::size_t w = wrap == velto_core::WrapMode::Auto ? std::max<std::size_t>(width, 1)
                                                      : std::numeric_limits<std::size_t>::max();
  common::fill::fill_pieces(sink, pieces, w, 0, wrap == velto_core::WrapMode::Preserve, false, {});
  return out;
}

// Writes the identifier, then classes, then key-value pairs, with one blank between parts.
// Identifier a, class b and k with the value x"y give: #a .b k="x\"y". Empty classes and keys that
// fail writable_key are dropped, so the result can be empty even when the Attr is not.
std::string attr_body(const ast::Attr& attr) {
  std::string out;
  auto part = [&out] {
    if (!out.empty()) out += ' ';
  };
  if (!attr.identifier.empty()) {
    out += '#';
    out += attr.identifier;
  }
  for (const auto& c : attr.classes) {
    if (c.empty()) continue;
    part();
    out += '.';
    out += c;
  }
  for (const auto& [key, value] : attr.attributes) {
    if (!writable_key(key)) continue;
    part();
    out += key;
    out += "=\"";
    for (char c : value) {
      if (c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

// An empty body still gives "{}", so a caller that wants nothing written must test for that first.
std::string attr_braces(const ast::Attr& attr) { return "{" + attr_body(attr) + "}"; }

// Joins pieces without any filling: a line break piece becomes a newline, and a piece that is
// neither text nor a line break becomes one blank.
std::string pieces_to_string(const Pieces& pieces) {
  std::string out;
  for (const auto& p : pieces) {
    if (const auto* t = std::get_if<Piece::Text>(&p.kind)) {
      out += t->text;
    } else if (std::holds_alternative<Piece::LineBreak>(p.kind)) {
      out += '\n';
    } else {
      out += ' ';
    }
  }
  return out;
}

// Keeps the first newline of a run and encodes each one after it, so "a\n\n\nb" becomes
// "a\n&#10;&#10;b". The test looks at the input, not at the output, which is why the whole run is
// caught.
std::string encode_html_block_blank_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\n') {
      out += "&#10;";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string State::record_note(const ast::Blocks& blocks) {
  std::size_t k = notes.size();
  // The slot is taken before the note's blocks are rendered, so a note inside this one gets a
  // higher number: the outer is 1, the inner 2. The text is stored by index at the end, because
  // nested notes may have reallocated the vector.
  notes.emplace_back();
  std::string number = std::to_string(k + 1);
  std::string reference;
  std::string text;
  bool paragraph_first = !blocks.empty() && (std::holds_alternative<ast::Plain>(blocks[0]) ||
                                             std::holds_alternative<ast::Para>(blocks[0]));
  // The note's text is written after the blocks, outside any link its
  // reference stands in: there bare URLs are linked and links are links.
  const bool saved_md_link = std::exchange(md_link, false);
  const bool saved_html_link = std::exchange(html_link, false);
  if (has(E::Footnotes)) {
    reference = "[^" + number + "]";
    std::string label = reference + ":";
    // A leading paragraph goes on the label's own line and so starts unindented; any other first
    // block starts on the next line, indented like the rest.
    std::string body = paragraph_first ? note_body(blocks) : note_blocks(blocks, true);
    if (body.empty()) {
      text = label;
    } else {
      text = label + (paragraph_first ? " " : "\n") + body;
    }
  } else {
    reference = "[" + number + "]";
    // The offset is the room the label and its blank take on the first line: 4 for "[1]", 5 for
    // "[12]".
    std::string body = offset_note_body(blocks, reference.size() + 1);
    if (body.empty()) {
      text = reference;
    } else {
      text = reference + (paragraph_first ? " " : "\n") + body;
    }
  }
  md_link = saved_md_link;
  html_link = saved_html_link;
  // Note text counts against the output budget, whose exhaustion makes blocks_to_string return
  // early.
  velto_core::budget::charge(text.size());
  notes[k] = std::move(text);
  return reference;
}

std::string State::note_body(const ast::Blocks& blocks) { return note_blocks(blocks, false); }

void State::separate_from(const ast::Block* prev, const ast::Block& b, std::string& text) const {
  // Blocks of a note are joined as in a body: two lists of one kind, or a
  // list and indented text, would join without the empty comment.
  if (prev != nullptr &&
      mdc::block_separator(*prev, b, text, false, commonmark).find("<!--") != std::string_view::npos)
    text.insert(0, "<!-- -->\n\n");
}

// Renders the blocks of a footnote with four blanks of indentation, which is what keeps later
// blocks inside the note. `indent_first` tells whether the first block needs it too or stands
// after the label.
std::string State::note_blocks(const ast::Blocks& blocks, bool indent_first) {
  std::vector<common::lists::Joinable> parts;
  bool first = true;
  const ast::Block* prev = nullptr;
  for (const auto& b : blocks) {
    std::string text = block(b, columns);
    if (!text.empty()) {
      // Runs before the indentation below, so that an inserted empty comment is indented with its
      // block and stays in the note.
      separate_from(prev, b, text);
      prev = &b;
    }
    if ((!first || indent_first) && !text.empty()) {
      text = common::fill::indent_block(text, "    ", "    ");
    } else if (!text.empty()) {
      // The lines after the label's are indented too: a lazy line is read
      // outside the note when it would start a block there ("2)" after a
      // break), which no line inside a paragraph would.
      text = common::fill::indent_block(text, "", "    ");
    }
    first = false;
    parts.emplace_back(is_plain(b), std::move(text));
  }
  return common::lists::join_loose(std::move(parts));
}

// The form for dialects without footnotes: nothing is indented, as no syntax ties later blocks to
// the label. Only a paragraph in first place is filled around the label; everything else goes
// through block().
std::string State::offset_note_body(const ast::Blocks& blocks, std::size_t offset) {
  std::vector<common::lists::Joinable> parts;
  bool first = true;
  const ast::Block* prev = nullptr;
  for (const auto& b : blocks) {
    std::string text;
    const ast::Inlines* para = nullptr;
    if (const auto* p = std::get_if<ast::Plain>(&b)) para = &p->content;
    if (const auto* p = std::get_if<ast::Para>(&b)) para = &p->content;
    if (first && para != nullptr) {
      text = render_offset_paragraph(*para, offset);
    } else {
      text = block(b, columns);
    }
    if (!text.empty()) {
      separate_from(prev, b, text);
      prev = &b;
    }
    first = false;
    parts.emplace_back(is_plain(b), std::move(text));
  }
  return common::lists::join_loose(std::move(parts));
}

// Trimming comes before escaping, because only then is the first piece the one that really opens
// the line and could be read as a marker. The fill then counts `offset` columns as used on the
// first line; the label itself is added by record_note.
std::string State::render_offset_paragraph(const ast::Inlines& inlines, std::size_t offset) {
  Pieces pieces;
  extend_pieces(inlines, pieces);
  markdown_common::trim_edge_breaks(pieces, hard_break());
  helpers::escape_leading_markers(pieces, extensions, commonmark);
  markdown_common::encode_edge_no_breaks(pieces);
  return common::fill::fill_offset(pieces, columns, offset, wrap);
}

}  // namespace velto_writers::markdown
