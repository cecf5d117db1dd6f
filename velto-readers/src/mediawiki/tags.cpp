/*
 * Recognises HTML-like tags in a window of wiki text and turns the block elements among them into
 * blocks. The small parsers for opening and closing tags work on source positions and hand back
 * the position after what they read; the region finders, line_end and the reference scan use them
 * to step over elements as wholes. parse_block_tag sits on top: it picks a reader by tag name,
 * finds the element's content and has it parsed as wiki text or kept as code. A closing tag counts
 * only inside the window, so a nested parse cannot run past its own text.
 */
#include "velto-readers/src/mediawiki/tags.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/entities.hpp"
#include "velto-readers/src/mediawiki/blocks.hpp"
#include "velto-readers/src/mediawiki/inline.hpp"

namespace velto_readers::mediawiki {

namespace {

// Names are in lower case, as read_name returns them, and are compared exactly.
constexpr std::array<std::string_view, 23> kInlineNames = {
    "b",   "i",   "q",   "s",   "u",    "em",   "rb",   "rt",   "bdi",  "bdo",  "big",   "dfn",
    "ins", "rtc", "wbr", "abbr", "cite", "data", "font", "ruby", "span", "small", "strong"};
constexpr std::array<std::string_view, 26> kBlockNames = {
    "dd", "dl", "dt", "hr", "h1", "h2", "h3",  "h4",   "h5",    "h6",     "li",      "ol",       "ul",
    "rp", "td", "th", "tr", "col", "div", "time", "table", "center", "caption", "colgroup", "references"};
constexpr std::array<std::string_view, 5> kVerbatimNames = {"pre", "math", "nowiki", "source",
                                                            "syntaxhighlight"};
// The elements read into blocks: code, quotes, and the division and the
// HTML lists the wiki accepts in its text.
constexpr std::array<std::string_view, 8> kBlockTagNames = {"pre", "source", "syntaxhighlight", "blockquote",
                                                            "ul",  "ol",     "dl",              "div"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The run of ASCII letters and digits from `pos`, lower-cased, and its end.
std::pair<std::string, std::size_t> read_name(Window w, std::size_t pos) {
  std::string name;
  // Without a letter or digit at `pos` the name is empty and the end is `pos`; callers take that
  // as no tag. The cast to char loses nothing, as only ASCII gets here.
  std::size_t k = pos;
  while (k < w.end && is_ascii_alnum(w.at(k))) name.push_back(static_cast<char>(ascii_lower(w.at(k++))));
  return {std::move(name), k};
}

bool rest_of_line_spaces(Window w, std::size_t pos) {
  // The end of the window counts as the end of the line.
  for (; pos < w.end && w.at(pos) != U'\n'; ++pos)
    if (w.at(pos) != U' ' && w.at(pos) != U'\t') return false;
  return true;
}

}  // namespace

// `name` must be in lower case. A white-space character, ">" or "/" has to follow it, so "ref"
// does not match at "references". For the same reason a name that ends exactly at the window's end
// is no match.
bool tag_name_matches(Window w, std::size_t pos, std::string_view name) {
  if (pos > w.end || w.end - pos <= name.size()) return false;
  for (std::size_t k = 0; k < name.size(); ++k)
    if (ascii_lower(w.at(pos + k)) != static_cast<unsigned char>(name[k])) return false;
  char32_t after = w.at(pos + name.size());
  return is_white_space(after) || after == U'>' || after == U'/';
}

std::optional<OpenTag> open_tag_bounded(Window w, std::size_t pos) {
  // With no ">" left in the window there can be no tag, so the name is not read at all. A closing
  // tag fails further down, because "/" yields an empty name.
  if (!w.has(pos) || w.at(pos) != U'<' || w.next_gt(pos) == kNone) return std::nullopt;
  auto [name, name_end] = read_name(w, pos + 1);
  if (name.empty() || name_end >= w.end) return std::nullopt;
  // A ">" inside a quoted attribute value does not end the tag: in <ref name="a>b"> the second one
  // does.
  std::size_t gt = w.tag_gt(name_end);
  if (gt == kNone) return std::nullopt;
  OpenTag tag;
  tag.name = std::move(name);
  // The text is a view into the source and must not outlive it.
  tag.text = w.view(pos, gt + 1);
  // `gt` is at least the position after the name, so gt - 1 is always inside the tag.
  tag.self_closing = w.at(gt - 1) == U'/';
  tag.end = gt + 1;
  return tag;
}

std::optional<CloseTag> close_tag_parse(Window w, std::size_t pos) {
  if (!w.starts(pos, "</")) return std::nullopt;
  auto [name, name_end] = read_name(w, pos + 2);
  if (name.empty()) return std::nullopt;
  // Quotations have no meaning in a closing tag, so the very next ">" ends it, unlike in
  // open_tag_bounded.
  std::size_t gt = w.next_gt(name_end);
  if (gt == kNone) return std::nullopt;
  return CloseTag{std::move(name), w.view(pos, gt + 1), gt + 1};
}

std::optional<std::pair<std::size_t, std::size_t>> close_tag_bounded(Window w, std::size_t pos,
                                                                     std::string_view name) {
  if (pos >= w.end) return std::nullopt;
  // matching_close searches the whole text; within() turns a match beyond this window into none.
  // The pair returned is the "<" of the closing tag and the position after its ">", that is, where
  // the content ends and where reading resumes.
  std::size_t at = w.within(w.src->matching_close(pos, name));
  if (at == kNone) return std::nullopt;
  std::size_t gt = w.next_gt(at);
  if (gt == kNone) return std::nullopt;
  return std::pair{at, gt + 1};
}

// An element never closed holds everything up to the end of the window.
Enclosed enclosed(Window w, std::size_t start, std::string_view name) {
  if (auto close = close_tag_bounded(w, start, name)) return {w.sub(start, close->first), close->second};
  return {w.sub(std::min(start, w.end), w.end), w.end};
}

std::optional<std::size_t> verbatim_region_end(Window w, std::size_t pos) {
  auto tag = open_tag_bounded(w, pos);
  if (!tag || !among(kVerbatimNames, tag->name)) return std::nullopt;
  if (tag->self_closing) return tag->end;
  if (auto close = close_tag_bounded(w, tag->end, tag->name)) return close->second;
  // A verbatim element left open reaches to the end of the window. closed_element_end differs in
  // this case and gives nothing.
  return w.end;
}

// Also takes "ref", and demands a closing tag: otherwise one element left open would make line_end
// swallow all lines after it.
std::optional<std::size_t> closed_element_end(Window w, std::size_t pos) {
  auto tag = open_tag_bounded(w, pos);
  if (!tag || (!among(kVerbatimNames, tag->name) && tag->name != "ref")) return std::nullopt;
  if (tag->self_closing) return tag->end;
  if (auto close = close_tag_bounded(w, tag->end, tag->name)) return close->second;
  return std::nullopt;
}

// Gives the position of the line feed itself, or the window's end. In "a<nowiki>\n</nowiki>b\nc"
// the feed inside the element is passed over and the one after "b" is the result. The table scan
// and table_block_end both rely on this for what counts as a line.
std::size_t line_end(Window w, std::size_t pos) {
  while (pos < w.end && w.at(pos) != U'\n') {
    if (w.at(pos) == U'<') {
      if (auto whole = closed_element_end(w, pos); whole && *whole > pos) {
        pos = *whole;
        continue;
      }
    }
    ++pos;
  }
  return std::min(pos, w.end);
}

bool starts_block_tag(Window w, std::size_t pos) {
  // Closing tags do not count: after their "<" comes "/", which starts none of the names.
  if (!w.has(pos) || w.at(pos) != U'<') return false;
  return std::any_of(kBlockTagNames.begin(), kBlockTagNames.end(),
                     [&](std::string_view name) { return tag_name_matches(w, pos + 1, name); });
}

TagRole html_tag_role(std::string_view name) {
  if (among(kInlineNames, name)) return TagRole::Inline;
  if (among(kBlockNames, name)) return TagRole::Block;
  if (name == "p" || name == "gallery") return TagRole::ParaBreak;
  return TagRole::Other;
}

std::optional<std::pair<Tok, std::size_t>> block_tag_token(Window w, std::size_t pos) {
  std::string name;
  std::u32string_view text;
  std::size_t end = 0;
  if (w.starts(pos, "</")) {
    auto tag = close_tag_parse(w, pos);
    if (!tag) return std::nullopt;
    // tag->text views the source, not the tag, so it stays valid once the tag goes out of scope.
    name = std::move(tag->name), text = tag->text, end = tag->end;
  } else {
    auto tag = open_tag_bounded(w, pos);
    if (!tag) return std::nullopt;
    name = std::move(tag->name), text = tag->text, end = tag->end;
  }
  switch (html_tag_role(name)) {
    // A block tag is kept as written, while a paragraph-breaking one leaves only the break. Inline
    // and unknown tags give nothing here.
    case TagRole::Block: return std::pair{Tok{tok::RawHtml{to_utf8(text)}}, end};
    case TagRole::ParaBreak: return std::pair{Tok{tok::ParaBreak{}}, end};
    default: return std::nullopt;
  }
}

std::u32string decode_references(std::u32string_view all, std::size_t begin, std::size_t end) {
  std::u32string out;
  for (std::size_t i = begin; i < end;) {
    if (all[i] == U'&') {
      if (auto ref = entities::read_reference(all, i, end, true)) {
        // The reference's text is UTF-8 and may hold more than one code point, so it is decoded
        // piece by piece.
        for (std::size_t k = 0; k < ref->text.size();) {
          const auto d = velto_ast::unicode::decode(ref->text, k);
          out.push_back(d.code_point);
          k += d.length;
        }
        // Reading goes on after the reference, so its result is not decoded a second time:
        // "&amp;lt;" becomes "&lt;".
        i = ref->end;
        continue;
      }
    }
    out.push_back(all[i++]);
  }
  return out;
}

// Takes the whole tag, angle brackets included. The tag's own name is read like an attribute and
// dropped because no "=" follows; attributes without a value are dropped the same way. From <ol
// start="3"> only start with 3 is left. Names come out in lower case, values undecoded, repeated
// names all listed.
std::vector<std::pair<std::string, std::u32string>> tag_attributes(std::u32string_view tag) {
  std::vector<std::pair<std::string, std::u32string>> out;
  const std::size_t n = tag.size();
  auto letter = [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); };
  std::size_t i = 0;
  while (i < n) {
    if (!letter(tag[i])) {
      ++i;
      continue;
    }
    std::string name;
    while (i < n && (is_ascii_alnum(tag[i]) || tag[i] == U'-' || tag[i] == U'_'))
      name.push_back(static_cast<char>(ascii_lower(tag[i++])));
    std::size_t j = i;
    while (j < n && is_white_space(tag[j])) ++j;
    if (j >= n || tag[j] != U'=') {
      i = j;
      continue;
    }
    ++j;
    while (j < n && is_white_space(tag[j])) ++j;
    std::u32string value;
    if (j < n && (tag[j] == U'"' || tag[j] == U'\'')) {
      char32_t quote = tag[j++];
      std::size_t close = tag.find(quote, j);
      // A quotation left open takes the rest of the tag.
      if (close == std::u32string_view::npos) close = n;
      value = tag.substr(j, close - j);
      j = close < n ? close + 1 : n;
    } else {
      // An unquoted value also stops at "/" and ">", since the tag's end is part of the text:
      // name=a/> gives "a".
      std::size_t k = j;
      while (k < n && !is_white_space(tag[k]) && tag[k] != U'/' && tag[k] != U'>') ++k;
      value = tag.substr(j, k - j);
      j = k;
    }
    out.emplace_back(std::move(name), std::move(value));
    i = j;
  }
  return out;
}

std::optional<std::u32string> tag_attribute(std::u32string_view tag, std::string_view wanted) {
  // The first attribute of that name decides, and `wanted` must be in lower case. Nothing is
  // returned for an attribute written without a value.
  for (auto& [name, value] : tag_attributes(tag))
    if (name == wanted) return decode_references(value, 0, value.size());
  return std::nullopt;
}

// Goes on from where the last call stopped, so a series of rising positions costs one pass; a `to`
// at or before the current position changes nothing. A tag or region that begins before `to` is
// read whole, which may leave the position beyond it.
void RefScan::advance(std::size_t to) {
  to = std::min(to, w_.end);
  while (pos_ < to) {
    if (w_.at(pos_) != U'<') {
      ++pos_;
      continue;
    }
    // Tested before the ref tags, so that a ref written inside nowiki or another verbatim element
    // does not count.
    if (auto region = verbatim_region_end(w_, pos_)) {
      pos_ = *region;
      continue;
    }
    if (w_.starts(pos_, "</") && tag_name_matches(w_, pos_ + 2, "ref")) {
      // A closing tag without an open ref is ignored, which keeps the depth from wrapping below
      // zero. `bodied_` loses its entry along with it, so the two stay in step.
      if (depth_ > 0) --depth_;
      if (!bodied_.empty()) bodied_.pop_back();
      pos_ += 2;
      continue;
    }
    if (tag_name_matches(w_, pos_ + 1, "ref")) {
      if (auto tag = open_tag_bounded(w_, pos_)) {
        // A self-closing ref has no body and leaves the depth as it is.
        if (!tag->self_closing) {
          ++depth_;
          // Notes whether nothing but spaces and tabs follows the tag on its line.
          bodied_.push_back(rest_of_line_spaces(w_, tag->end));
        }
        pos_ = tag->end;
        continue;
      }
    }
    ++pos_;
  }
}

std::size_t open_ref_depth(Window w, std::size_t from, std::size_t to) {
  RefScan scan(w, from);
  scan.advance(to);
  return scan.depth();
}

bool open_ref_block_bodied(Window w, std::size_t from, std::size_t to) {
  RefScan scan(w, from);
  scan.advance(to);
  return scan.block_bodied();
}

namespace {

// The end of an item's content and the position to resume at, for the
// items of an HTML list (`items` "li" in "ul" or "ol"; "dt" and "dd" in
// "dl"): the item ends at its closing tag, at the next item or at the
// list's closing tag, lists of the same kind nested in it counted.
template <std::size_t L, std::size_t I>
std::pair<std::size_t, std::size_t> item_content_bounds(Window w, std::size_t start,
                                                        const std::array<std::string_view, L>& lists,
                                                        const std::array<std::string_view, I>& items) {
  const auto any = [&](const auto& names, std::size_t at) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return tag_name_matches(w, at, n); });
  };
  // Counts the nested lists still open. While it is above zero, item tags belong to those lists:
  // in "a<ul><li>b</li></ul></li>" the first closing li is passed over and the last one ends the
  // item.
  std::size_t inner = 0;
  std::size_t i = start;
  while (i < w.end) {
    if (w.at(i) != U'<') {
      ++i;
      continue;
    }
    if (w.starts(i, "</")) {
      if (any(lists, i + 2)) {
        // The list's closing tag is not consumed: content end and resume position are the same, so
        // the list reader sees the tag itself. The start of a next item is handled the same way
        // below.
        if (inner == 0) return {i, i};
        if (auto tag = close_tag_parse(w, i)) {
          --inner;
          i = tag->end;
          continue;
        }
      } else if (inner == 0 && any(items, i + 2)) {
        // Only here do the two positions differ, as the item's own closing tag is skipped.
        if (auto tag = close_tag_parse(w, i)) return {i, tag->end};
      }
    } else if (any(lists, i + 1)) {
      if (auto tag = open_tag_bounded(w, i)) {
        if (!tag->self_closing) ++inner;
        i = tag->end;
        continue;
      }
    } else if (inner == 0 && any(items, i + 1)) {
      return {i, i};
    }
    ++i;
  }
  // An item still open at the end of the window takes all the rest.
  return {w.end, w.end};
}

// "ul" and "ol" count as one kind, so either may be nested in the other without its items ending
// the outer one.
constexpr std::array<std::string_view, 2> kItemLists = {"ul", "ol"};
constexpr std::array<std::string_view, 1> kListItems = {"li"};
constexpr std::array<std::string_view, 1> kTermLists = {"dl"};
constexpr std::array<std::string_view, 2> kTermItems = {"dt", "dd"};

}  // namespace

std::pair<std::size_t, std::size_t> html_li_content_bounds(Window w, std::size_t start) {
  return item_content_bounds(w, start, kItemLists, kListItems);
}

namespace {

// A window's text with its character references decoded, made in UTF-8
// straight away: a pre element left open runs to the end of the page, and a
// copy of that in 32-bit code points would take four times its size again.
std::string decode_references_utf8(Window w) {
  // The view covers the whole source, so the window's positions index it directly.
  const std::u32string_view all(w.src->text());
  std::string out;
  // One byte for each code point is enough for ASCII text; other text makes the string grow.
  out.reserve(w.end - w.begin);
  for (std::size_t i = w.begin; i < w.end;) {
    if (all[i] == U'&') {
      if (auto ref = entities::read_reference(all, i, w.end, true)) {
        for (std::size_t k = 0; k < ref->text.size();) {
          const auto d = velto_ast::unicode::decode(ref->text, k);
          velto_ast::unicode::append_utf8(out, d.code_point);
          k += d.length;
        }
        i = ref->end;
        continue;
      }
    }
    velto_ast::unicode::append_utf8(out, all[i++]);
  }
  return out;
}

// trim_code for text already in UTF-8.
std::string trim_code_utf8(std::string text) {
  // Removes at most one line break at each end, so further blank lines stay part of the code:
  // "\n\nx\n" becomes "\nx". The rule must stay equal to trim_code's.
  if (text.starts_with("\r\n")) text.erase(0, 2);
  else if (text.starts_with('\n')) text.erase(0, 1);
  if (text.ends_with("\r\n")) text.resize(text.size() - 2);
  else if (text.ends_with('\n')) text.pop_back();
  return text;
}

void push_classes(std::vector<ast::Text>& classes, const std::string& all) {
  for (std::size_t i = 0; i < all.size();) {
    const std::size_t end = std::min(all.find_first_of(" \t\n", i), all.size());
    // Runs of separators give empty pieces, which are skipped.
    if (end > i) classes.push_back(all.substr(i, end - i));
    i = end + 1;
  }
}

}  // namespace

// The attributes of an element's opening tag: its id, its classes and the
// other attributes in order, values decoded; the first of a name counts.
ast::Attr element_attr(std::u32string_view tag) {
  ast::Attr attr;
  std::vector<std::string> seen;
  for (auto& [name, raw] : tag_attributes(tag)) {
    // Names are already in lower case, so ID and id count as the same attribute.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    std::string value = to_utf8(decode_references(raw, 0, raw.size()));
    if (name == "id") attr.identifier = std::move(value);
    else if (name == "class") push_classes(attr.classes, value);
    else attr.attributes.emplace_back(name, std::move(value));
  }
  return attr;
}

namespace {

// A definition list's items: a dt starts an item, each dd adds a
// definition to the last one (an item of its own, with no term, when none
// came before it).
std::pair<ast::Block, std::size_t> parse_html_definition_list(Parser& p, Window w, std::size_t pos,
                                                              bool self_closing) {
  std::vector<ast::DefinitionItem> items;
  while (!self_closing) {
    while (pos < w.end && is_white_space(w.at(pos))) ++pos;
    if (pos >= w.end) break;
    if (w.starts(pos, "</")) {
      // Only the list's own closing tag is consumed. At any other closing tag the list ends before
      // it, and the returned position leaves that tag to the caller.
      if (tag_name_matches(w, pos + 2, "dl")) {
        if (auto tag = close_tag_parse(w, pos)) pos = tag->end;
      }
      break;
    }
    const bool term = tag_name_matches(w, pos + 1, "dt");
    // Anything but white space between items ends the list at that point, and the text there is
    // left for the caller to read.
    if (!term && !tag_name_matches(w, pos + 1, "dd")) break;
    auto open = open_tag_bounded(w, pos);
    if (!open) break;
    auto [content_end, resume] = item_content_bounds(w, open->end, kTermLists, kTermItems);
    Window content = w.sub(open->end, content_end);
    if (term) {
      items.push_back(ast::DefinitionItem{parse_inlines(p, trimmed(content)), {}});
    } else {
      ast::Blocks blocks = element_blocks(p, content);
      if (!blocks.empty()) {
        // A leading paragraph becomes Plain. Its content is moved into the new block before the
        // assignment destroys the paragraph that `para` points to.
        if (auto* para = std::get_if<ast::Para>(&blocks.front()))
          blocks.front() = ast::Block(ast::Plain{std::move(para->content)});
      }
      // back() below needs an item, so a dd without a dt before it gets one with an empty term.
      if (items.empty()) items.push_back(ast::DefinitionItem{{}, {}});
      items.back().definitions.push_back(std::move(blocks));
    }
    // `resume` is never before the end of the opening tag, so each turn moves forward.
    pos = resume;
  }
  return {ast::Block(ast::DefinitionList{std::move(items)}), pos};
}

}  // namespace

// Reads the element whose opening tag stands at `pos` and returns its block with the position
// after it. Nothing is returned when there is no complete opening tag in the window or no reader
// for its name.
std::optional<std::pair<ast::Block, std::size_t>> parse_block_tag(Parser& p, Window w,
                                                                  std::size_t pos) {
  auto tag = open_tag_bounded(w, pos);
  if (!tag) return std::nullopt;
  const std::string& name = tag->name;
  if (name == "ul" || name == "ol")
    return parse_html_list(p, w, tag->end, name == "ol", tag->text, tag->self_closing);
  if (name == "pre" || name == "source" || name == "syntaxhighlight") {
    Enclosed body = enclosed(w, tag->end, name);
    ast::Attr attr;
    if (name != "pre") {
      auto lang = tag_attribute(tag->text, "lang");
      if (lang && !lang->empty()) attr.classes.push_back(to_utf8(*lang));
      // The language becomes the only class, and character references in the code stay as written,
      // unlike in pre.
      return std::pair{ast::Block(ast::CodeBlock{std::move(attr), trim_code(body.content.all())}), body.end};
    }
    // The wiki shows character references inside pre decoded, and keeps
    // the element's classes.
    if (auto cls = tag_attribute(tag->text, "class")) push_classes(attr.classes, to_utf8(*cls));
    return std::pair{ast::Block(ast::CodeBlock{std::move(attr), trim_code_utf8(decode_references_utf8(body.content))}),
                     body.end};
  }
  if (name == "dl") return parse_html_definition_list(p, w, tag->end, tag->self_closing);
  if (name == "div") {
    // The wiki reads a division's content as wiki text.
    ast::Blocks content;
    std::size_t end = tag->end;
    if (!tag->self_closing) {
      Enclosed body = enclosed(w, tag->end, name);
      content = element_blocks(p, body.content);
      end = body.end;
    }
    ast::Attr attr = element_attr(tag->text);
    // A figure is written as a division of class "figure" around its
    // thumbnail, which reads as the figure: the division gives its
    // attributes.
    if (!attr.classes.empty() && attr.classes.front() == "figure" && content.size() == 1) {
      if (auto* figure = std::get_if<ast::Figure>(&content.front())) {
        // The Figure block already says what the class did, so only the remaining classes are
        // kept. The attributes are set before the block is moved out, as `figure` points into it.
        attr.classes.erase(attr.classes.begin());
        *figure->attr = std::move(attr);
        return std::pair{std::move(content.front()), end};
      }
    }
    return std::pair{ast::Block(ast::Div{std::move(attr), std::move(content)}), end};
  }
  if (name == "blockquote") {
    // A self-closing tag has no content to look for; without this check, enclosed() could take the
    // text after it.
    if (tag->self_closing) return std::pair{ast::Block(ast::BlockQuote{}), tag->end};
    Enclosed body = enclosed(w, tag->end, name);
    return std::pair{ast::Block(ast::BlockQuote{element_blocks(p, body.content)}), body.end};
  }
  return std::nullopt;
}

std::pair<ast::Block, std::size_t> parse_html_list(Parser& p, Window w, std::size_t pos, bool ordered,
                                                   std::u32string_view tag_text, bool self_closing) {
  std::vector<ast::Blocks> items;
  // A "ul" list is ended by its own closing tag only; a closing "ol" stops the loop but is left
  // unread.
  const std::string_view own = ordered ? "ol" : "ul";
  if (!self_closing) {
    while (true) {
      while (pos < w.end && is_white_space(w.at(pos))) ++pos;
      if (pos >= w.end) break;
      if (w.starts(pos, "</")) {
        if (tag_name_matches(w, pos + 2, own)) {
          if (auto tag = close_tag_parse(w, pos)) pos = tag->end;
        }
        break;
      }
      // As in a definition list, text outside an item ends the list at that position.
      if (!tag_name_matches(w, pos + 1, "li")) break;
      auto li = open_tag_bounded(w, pos);
      if (!li) break;
      // The bounds give both the item's content and the place to look for the next item, which may
      // be the list's closing tag.
      auto [content_end, resume] = html_li_content_bounds(w, li->end);
      ast::Blocks blocks = element_blocks(p, w.sub(li->end, content_end));
      if (!blocks.empty()) {
        if (auto* para = std::get_if<ast::Para>(&blocks.front()))
          blocks.front() = ast::Block(ast::Plain{std::move(para->content)});
      }
      items.push_back(std::move(blocks));
      pos = resume;
    }
  }
  if (!ordered) return {ast::Block(ast::BulletList{std::move(items)}), pos};
  ast::ListAttributes attrs;
  // A start that is missing, is no number or does not fit 32 bits leaves the default of
  // ListAttributes.
  if (auto start = tag_attribute(tag_text, "start")) {
    if (auto value = parse_int32(*start)) attrs.start = *value;
  }
  return {ast::Block(ast::OrderedList{attrs, std::move(items)}), pos};
}

std::string trim_code(std::u32string_view text) {
  // At most one line break goes from each end. substr(0, 2) copes with short text, but at the
  // other end size() - 2 would wrap for a text shorter than two, hence the size check there.
  if (text.substr(0, 2) == U"\r\n") text.remove_prefix(2);
  else if (!text.empty() && text.front() == U'\n') text.remove_prefix(1);
  if (text.size() >= 2 && text.substr(text.size() - 2) == U"\r\n") text.remove_suffix(2);
  else if (!text.empty() && text.back() == U'\n') text.remove_suffix(1);
  return to_utf8(text);
}

}  // namespace velto_readers::mediawiki
