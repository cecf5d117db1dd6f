#include "velto-readers/src/commonmark/frontmatter.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <type_traits>
#include <variant>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/commonmark/fragment.hpp"
#include "velto-readers/src/commonmark/inline/parser.hpp"
#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::frontmatter {
namespace {

namespace ast = velto_ast::ast;
namespace uni = velto_ast::unicode;
using velto_core::Extension;
using velto_core::ReaderOptions;

constexpr std::size_t kNone = std::string_view::npos;

// The YAML tree nests as deep as its parser allows, and every scalar is a
// Markdown parse of its own, so each level makes sure of room first.
constexpr std::size_t kRedZone = 512 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

// One line of the text and where the next one starts (kNone after the last).
struct Line {
  std::string_view text;
  std::size_t next;
};

// The text is cut at every LF, so a final LF leaves an empty last line and
// an empty text is one empty line.  Lines are found one at a time: a body of
// any length costs nothing unless a block reaches into it.
std::optional<Line> line_at(std::string_view text, std::size_t pos) {
  if (pos == kNone) return std::nullopt;
  std::size_t lf = text.find('\n', pos);
  if (lf == kNone) return Line{text.substr(pos), kNone};
  return Line{text.substr(pos, lf - pos), lf + 1};
}

// The lines from the one starting at `pos` on, joined with LF: the exact
// bytes of the text from there.
std::string_view rest_from(std::string_view text, std::size_t pos) {
  return text.substr(pos == kNone ? text.size() : pos);
}

bool is_blank(std::string_view line) { return scan::trim_unicode(line).empty(); }

// The lines a title block keeps, each with its tabs expanded where it holds
// any (see `extract`).  Whether a line opens, continues or ends a block does
// not depend on that: a tab counts as a space there.
class TitleLines {
 public:
  std::string_view operator()(std::string_view line) {
    if (line.find('\t') == kNone) return line;
    return held_.emplace_back(scan::expand_tabs(line));
  }

 private:
  std::deque<std::string> held_;  // stable, for the views handed out
};

bool starts_indented(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

ast::MetaValue inlines(std::string_view text, const ReaderOptions& options) {
  return ast::MetaInlines{
      inline_::parse_meta_inlines(text, options.extensions, options.greedy_paragraphs)};
}

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words)
    if (text == w) return true;
  return false;
}

ast::MetaValue plain_scalar(const std::string& text, const ReaderOptions& options) {
  static constexpr std::array<std::string_view, 5> kNull = {"", "~", "null", "Null", "NULL"};
  static constexpr std::array<std::string_view, 11> kTrue = {
      "y", "Y", "yes", "Yes", "YES", "on", "On", "ON", "true", "True", "TRUE"};
  static constexpr std::array<std::string_view, 11> kFalse = {
      "n", "N", "no", "No", "NO", "off", "Off", "OFF", "false", "False", "FALSE"};
  if (one_of(text, kNull)) return ast::MetaString{};
  if (one_of(text, kTrue)) return ast::MetaBool{true};
  if (one_of(text, kFalse)) return ast::MetaBool{false};
  if (auto number = yaml::canonicalize_number(text)) return inlines(*number, options);
  return inlines(text, options);
}

// Lines `from` to `from + count` of `given` (cut at CR LF, CR and LF as the
// reader's normalisation cuts them), joined with LF.  A line of blanks only
// is left empty: its tabs indent nothing.
std::string given_lines(std::string_view given, std::size_t from, std::size_t count) {
  std::string out;
  std::size_t line = 0;
  for (std::size_t p = 0; p < given.size() && line < from + count;) {
    const std::size_t end = given.find_first_of("\r\n", p);
    const std::size_t stop = end == std::string_view::npos ? given.size() : end;
    if (line >= from) {
      if (line > from) out += '\n';
      const std::string_view text = given.substr(p, stop - p);
      if (text.find_first_not_of(" \t") != std::string_view::npos) out.append(text);
    }
    ++line;
    if (stop == given.size()) break;
    p = stop + (given[stop] == '\r' && stop + 1 < given.size() && given[stop + 1] == '\n' ? 2 : 1);
  }
  return out;
}

std::optional<velto_core::Result<Extracted>> yaml_block(std::string_view text,
                                                        const ReaderOptions& options,
                                                        std::string_view given) {
  // Its fences are compared with their trailing white space trimmed, and
  // with tabs its content is read from `given`: a tab left in `text` makes
  // no difference here.
  Line first = *line_at(text, 0);
  if (first.next == kNone || scan::trim_unicode_end(first.text) != "---") return std::nullopt;
  std::size_t content = first.next;
  std::size_t pos = content;
  std::optional<Line> close;
  for (; (close = line_at(text, pos)); pos = close->next) {
    std::string_view t = scan::trim_unicode_end(close->text);
    if (t == "---" || t == "...") break;
  }
  if (!close) return std::nullopt;
  // The lines strictly between the two fences, without the LF that ends
  // the last of them.
  std::string_view block = pos == content ? std::string_view() : text.substr(content, pos - 1 - content);
  std::string with_tabs;
  if (!given.empty() && !block.empty()) {
    with_tabs = given_lines(given, 1, static_cast<std::size_t>(std::ranges::count(block, '\n')) + 1);
    block = with_tabs;
  }
  auto parsed = yaml::parse(block);
  if (!parsed)
    return velto_core::Result<Extracted>(
        velto_core::fail(velto_core::Error::invalid_metadata("could not parse YAML metadata block")));
  if (!*parsed) return std::nullopt;
  Extracted out;
  std::string passed;
  for (const auto& [key, value] : **parsed) out.meta.insert_or_assign(key, yaml_to_meta(value, options, &passed));
  // Past a bound the metadata is not read short: the read fails, naming it.
  if (!passed.empty())
    return velto_core::Result<Extracted>(velto_core::fail(velto_core::Error::limit_exceeded(std::move(passed))));
  out.body = rest_from(text, close->next);
  return velto_core::Result<Extracted>(std::move(out));
}

std::optional<Extracted> percent_block(std::string_view text, const ReaderOptions& options) {
  static constexpr std::array<std::string_view, 3> kFields = {"title", "author", "date"};
  auto opens_field = [](const std::optional<Line>& l) {
    return l && !l->text.empty() && l->text[0] == '%';
  };
  std::size_t pos = 0;
  if (!opens_field(line_at(text, pos))) return std::nullopt;
  Extracted out;
  TitleLines expanded;
  for (std::string_view field : kFields) {
    std::optional<Line> line = line_at(text, pos);
    if (!opens_field(line)) break;
    std::string_view head = expanded(line->text).substr(1);
    if (!head.empty() && head[0] == ' ') head.remove_prefix(1);
    std::vector<std::string_view> pieces{head};
    pos = line->next;
    for (std::optional<Line> c; (c = line_at(text, pos)); pos = c->next) {
      if (c->text.empty() || is_blank(c->text) || c->text[0] == '%' || !starts_indented(c->text))
        break;
      pieces.push_back(scan::trim_unicode(expanded(c->text)));
    }
    if (field == "author") {
      ast::MetaList authors;
      for (std::string_view piece : pieces) {
        for (std::size_t start = 0;;) {
          std::size_t semi = piece.find(';', start);
          std::string_view segment = piece.substr(start, semi == kNone ? kNone : semi - start);
          authors.items.push_back(inlines(scan::trim_unicode(segment), options));
          if (semi == kNone) break;
          start = semi + 1;
        }
      }
      out.meta.insert_or_assign(std::string(field), std::move(authors));
    } else {
      std::string joined;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined.push_back('\n');
        joined.append(pieces[i]);
      }
      if (!is_blank(joined)) out.meta.insert_or_assign(std::string(field), inlines(joined, options));
    }
  }
  out.body = rest_from(text, pos);
  return out;
}

std::optional<Extracted> key_value_block(std::string_view text) {
  Line first = *line_at(text, 0);
  TitleLines expanded;
  auto opening = meta_key_line(expanded(first.text));
  if (!opening || is_blank(opening->second)) return std::nullopt;
  Extracted out;
  std::string key = std::move(opening->first);
  std::vector<std::string> values{std::string(scan::trim_unicode(opening->second))};
  std::size_t rest = kNone;
  for (std::optional<Line> l = line_at(text, first.next); l; l = line_at(text, l->next)) {
    if (is_blank(l->text)) {
      rest = l->next;
      break;
    }
    const std::string_view line = expanded(l->text);
    if (auto kv = meta_key_line(line)) {
      insert_meta_field(out.meta, std::move(key), values);
      key = std::move(kv->first);
      values.assign(1, std::string(scan::trim_unicode(kv->second)));
    } else if (starts_indented(line)) {
      values.emplace_back(scan::trim_unicode(line));
    } else {
      return std::nullopt;
    }
  }
  insert_meta_field(out.meta, std::move(key), values);
  out.body = rest_from(text, rest);
  return out;
}

}  // namespace

velto_core::Result<Extracted> extract(std::string_view text, const ReaderOptions& options,
                                      std::string_view given) {
  if (options.extensions.contains(Extension::YamlMetadataBlock)) {
    if (auto found = yaml_block(text, options, given)) return std::move(*found);
  }
  if (options.extensions.contains(Extension::RizoziTitleBlock)) {
    if (auto found = percent_block(text, options)) return std::move(*found);
  }
  if (options.extensions.contains(Extension::MmdTitleBlock)) {
    if (auto found = key_value_block(text)) return std::move(*found);
  }
  return Extracted{};
}

ast::MetaValue yaml_to_meta(const yaml::Yaml& node, const ReaderOptions& options, std::string* passed_limit) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&]() -> ast::MetaValue {
    return std::visit(
        [&](const auto& v) -> ast::MetaValue {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, yaml::Yaml::Map>) {
            ast::MetaMap map;
            for (const auto& [key, value] : v.entries)
              map.entries.insert_or_assign(key, yaml_to_meta(value, options, passed_limit));
            return map;
          } else if constexpr (std::is_same_v<T, yaml::Yaml::Seq>) {
            ast::MetaList list;
            list.items.reserve(v.items.size());
            for (const auto& item : v.items) list.items.push_back(yaml_to_meta(item, options, passed_limit));
            return list;
          } else if constexpr (std::is_same_v<T, yaml::Yaml::Quoted>) {
            return inlines(v.text, options);
          } else if constexpr (std::is_same_v<T, yaml::Yaml::Block>) {
            if (!v.text.ends_with('\n')) return inlines(v.text, options);
            std::string passed;
            ast::MetaBlocks blocks{parse_meta_blocks(v.text, options.extensions, options.greedy_paragraphs, &passed)};
            if (passed_limit != nullptr && passed_limit->empty()) *passed_limit = std::move(passed);
            return blocks;
          } else {
            return plain_scalar(v.text, options);
          }
        },
        node.value);
  });
}

std::optional<std::pair<std::string, std::string>> meta_key_line(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == kNone) return std::nullopt;
  std::string key;
  for (std::size_t p = 0; p < colon;) {
    uni::Decoded d = uni::decode(line, p);
    char32_t c = d.code_point;
    if (c == ' ' || c == '\t') {
      // White space is dropped from the key.
    } else if (c == '-' || c == '_' || uni::is_alphanumeric(c)) {
      uni::append_lower(key, c);
    } else {
      return std::nullopt;
    }
    p += d.length;
  }
  // The "://" of an address is no key's colon.
  if (key.empty() || line.substr(colon + 1).starts_with("//")) return std::nullopt;
  return std::pair{std::move(key), std::string(line.substr(colon + 1))};
}

void insert_meta_field(ast::Meta& meta, std::string key, const std::vector<std::string>& lines) {
  ast::Inlines out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && !out.empty()) out.emplace_back(ast::SoftBreak{});
    std::string_view line = lines[i];
    bool first_word = true;
    std::string word;
    auto flush = [&] {
      if (word.empty()) return;
      if (!first_word) out.emplace_back(ast::Space{});
      out.emplace_back(ast::Str{std::move(word)});
      word.clear();
      first_word = false;
    };
    for (std::size_t p = 0; p < line.size();) {
      uni::Decoded d = uni::decode(line, p);
      if (uni::is_white_space(d.code_point)) flush();
      else word.append(line.substr(p, d.length));
      p += d.length;
    }
    flush();
  }
  meta.insert_or_assign(std::move(key), ast::MetaInlines{std::move(out)});
}

}  // namespace velto_readers::commonmark::frontmatter
