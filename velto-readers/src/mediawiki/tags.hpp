// Scanners for the HTML-like tags of MediaWiki text, the block-level
// elements they open (pre, source, syntaxhighlight, blockquote, HTML
// lists) and the bookkeeping of open ref tags.  No scanner fails: an
// incomplete tag is no tag.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-readers/src/mediawiki/parser.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {

struct OpenTag {
  std::string name;  // ASCII letters and digits, lower case
  std::u32string_view text;
  bool self_closing = false;
  std::size_t end = 0;
};

struct CloseTag {
  std::string name;
  std::u32string_view text;
  std::size_t end = 0;
};

enum class TagRole { Inline, Block, ParaBreak, Other };

bool tag_name_matches(Window w, std::size_t pos, std::string_view name);
std::optional<OpenTag> open_tag_bounded(Window w, std::size_t pos);
std::optional<CloseTag> close_tag_parse(Window w, std::size_t pos);
// The "<" of the matching closing tag of `name` and the position after it.
std::optional<std::pair<std::size_t, std::size_t>> close_tag_bounded(Window w, std::size_t pos,
                                                                     std::string_view name);

struct Enclosed {
  Window content;
  std::size_t end;
};
// The content up to the matching closing tag, or the rest of the window.
Enclosed enclosed(Window w, std::size_t start, std::string_view name);

std::optional<std::size_t> verbatim_region_end(Window w, std::size_t pos);
// The end of a verbatim or ref element at `pos` that is closed in the
// window (or self-closing): the wiki strips such elements before it reads
// lines, so their content hides line and term markup.
std::optional<std::size_t> closed_element_end(Window w, std::size_t pos);
// The end of the line at `pos`: the next line feed outside such elements.
std::size_t line_end(Window w, std::size_t pos);
bool starts_block_tag(Window w, std::size_t pos);
TagRole html_tag_role(std::string_view name);
std::optional<std::pair<Tok, std::size_t>> block_tag_token(Window w, std::size_t pos);
// The text of `all` from `begin` to `end` with its character references
// decoded, as the wiki decodes them in text it shows and in attribute values.
std::u32string decode_references(std::u32string_view all, std::size_t begin, std::size_t end);
// The attributes of a tag's text in order, names lower-cased, values as
// written; and the value of the first of one name, decoded.
std::vector<std::pair<std::string, std::u32string>> tag_attributes(std::u32string_view tag);
std::optional<std::u32string> tag_attribute(std::u32string_view tag, std::string_view wanted);
// An element's id, classes and other attributes, values decoded.
ast::Attr element_attr(std::u32string_view tag);

// The open ref tags of a range, scanned forward: a paragraph asks after each
// of its lines without rescanning from its start.
class RefScan {
 public:
  RefScan(Window w, std::size_t from) : w_(w), pos_(from) {}
  void advance(std::size_t to);
  std::size_t depth() const { return depth_; }
  // Whether the innermost open ref has its content start on the next line.
  bool block_bodied() const { return !bodied_.empty() && bodied_.back(); }

 private:
  Window w_;
  std::size_t pos_;
  std::size_t depth_ = 0;
  std::vector<bool> bodied_;
};

std::size_t open_ref_depth(Window w, std::size_t from, std::size_t to);
bool open_ref_block_bodied(Window w, std::size_t from, std::size_t to);

// The end of an li item's content and the position to resume at.
std::pair<std::size_t, std::size_t> html_li_content_bounds(Window w, std::size_t start);

std::optional<std::pair<ast::Block, std::size_t>> parse_block_tag(Parser& p, Window w,
                                                                  std::size_t pos);
std::pair<ast::Block, std::size_t> parse_html_list(Parser& p, Window w, std::size_t pos, bool ordered,
                                                   std::u32string_view tag_text, bool self_closing);

std::string trim_code(std::u32string_view text);

}  // namespace velto_readers::mediawiki
