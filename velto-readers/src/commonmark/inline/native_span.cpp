#include "velto-readers/src/commonmark/inline/native_span.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velto-readers/src/commonmark/inline.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"

namespace velto_readers::commonmark::inline_::native_span {
namespace {

namespace ast = velto_ast::ast;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool name_char(char c) { return is_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_'; }

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  return pos;
}

// Character references decoded; an "&" that starts none stays as it is.
std::string decode_value(std::string_view raw) {
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) amp = raw.size();
    out.append(raw.substr(i, amp - i));
    if (amp == raw.size()) break;
    if (auto e = scan::scan_entity(raw, amp)) {
      out += e->first;
      i = e->second;
    } else {
      out.push_back('&');
      i = amp + 1;
    }
  }
  return out;
}

// The value after "=" at `pos`, and the position after it.
std::optional<std::pair<std::string, std::size_t>> read_value(std::string_view text, std::size_t pos) {
  if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
    std::size_t close = text.find(text[pos], pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{decode_value(text.substr(pos + 1, close - pos - 1)), close + 1};
  }
  std::size_t end = pos;
  while (end < text.size() && !is_space(text[end]) &&
         std::string_view("\"'<=>`").find(text[end]) == std::string_view::npos) {
    ++end;
  }
  if (end == pos) return std::nullopt;
  return std::pair{decode_value(text.substr(pos, end - pos)), end};
}

std::vector<std::string> split_classes(std::string_view value) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while ((i = skip_space(value, i)) < value.size()) {
    std::size_t end = i;
    while (end < value.size() && !is_space(value[end])) ++end;
    out.emplace_back(value.substr(i, end - i));
    i = end;
  }
  return out;
}

std::optional<SpanTag> classify_open(std::string_view text, std::size_t pos) {
  if (pos < text.size() && (is_alnum(text[pos]) || text[pos] == '-')) return std::nullopt;
  SpanTag tag;
  bool id_seen = false;
  bool class_seen = false;
  while (true) {
    std::size_t after_space = skip_space(text, pos);
    bool separated = after_space > pos;
    pos = after_space;
    if (pos + 1 == text.size() && text[pos] == '>') return tag;
    if (!separated || pos >= text.size() || !name_char(text[pos])) return std::nullopt;
    std::size_t name_start = pos;
    while (pos < text.size() && name_char(text[pos])) ++pos;
    std::string_view name = text.substr(name_start, pos - name_start);
    std::string value;
    std::size_t eq = skip_space(text, pos);
    if (eq < text.size() && text[eq] == '=') {
      auto v = read_value(text, skip_space(text, eq + 1));
      if (!v) return std::nullopt;
      value = std::move(v->first);
      pos = v->second;
    }
    if (name == "id") {
      if (!id_seen) tag.attr.identifier = std::move(value);
      id_seen = true;
    } else if (name == "class") {
      if (!class_seen) tag.attr.classes = split_classes(value);
      class_seen = true;
    } else {
      tag.attr.attributes.emplace_back(std::string(name), std::move(value));
    }
  }
}

void append_escaped(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
}

// Decoded values are escaped again: a value that held "&quot;" would
// otherwise end the attribute and turn the rest into markup.
std::string rebuild_tag(const ast::Attr& attr) {
  std::string out = "<span";
  auto quoted = [&](std::string_view value) {
    out += "=\"";
    append_escaped(out, value);
    out += '"';
  };
  if (!attr.identifier.empty()) {
    out += " id";
    quoted(attr.identifier);
  }
  if (!attr.classes.empty()) {
    std::string joined;
    for (const auto& c : attr.classes) joined += (joined.empty() ? "" : " ") + c;
    out += " class";
    quoted(joined);
  }
  for (const auto& [key, value] : attr.attributes) {
    out += ' ';
    out += key;
    quoted(value);
  }
  return out + ">";
}

std::optional<SpanTag> tag_of(const ast::Inline& in) {
  auto* raw = std::get_if<ast::RawInline>(&in);
  if (!raw || raw->format->name != "html") return std::nullopt;
  return classify_span_tag(raw->text);
}

// Spans open along the path to the list being paired, and the limit.
struct Depth {
  std::uint32_t above = 0;
  std::uint32_t max = 0;
  std::uint32_t* deepest = nullptr;
};

// An opening tag still waiting for its closer: where it stands in the
// output, and its Attr (none for an opener past the nesting limit, which
// stays raw together with the closer it takes).
struct Opener {
  std::size_t at = 0;
  std::optional<ast::Attr> attr;
};

// One pass over a list with the waiting openers on a stack: a closer takes
// the innermost, as a nested level would, and the items after the opener
// move once into the span.  Unlike a level per opener, an unclosed opener
// costs nothing more, so deep unclosed nesting stays linear.
void pair_spans_level(ast::Inlines& list, Depth depth) {
  // A level without span tags stays in place; only the lists inside it are
  // paired, at the same depth.
  if (std::none_of(list.begin(), list.end(), [](const ast::Inline& in) { return tag_of(in).has_value(); })) {
    for (ast::Inline& in : list) {
      if (ast::Inlines* content = inline_content(in)) pair_spans_level(*content, depth);
    }
    return;
  }
  ast::Inlines out;
  out.reserve(list.size());
  std::vector<Opener> open;
  std::uint32_t spans_open = 0;
  for (ast::Inline& in : list) {
    std::optional<SpanTag> tag = tag_of(in);
    if (!tag) {
      if (ast::Inlines* content = inline_content(in)) {
        pair_spans_level(*content, Depth{depth.above + spans_open, depth.max, depth.deepest});
      }
      out.push_back(std::move(in));
      continue;
    }
    if (tag->closing) {
      if (open.empty() || !open.back().attr) {
        if (!open.empty()) open.pop_back();
        out.push_back(std::move(in));
        continue;
      }
      Opener o = std::move(open.back());
      open.pop_back();
      auto first = out.begin() + static_cast<std::ptrdiff_t>(o.at + 1);
      ast::Inlines content(std::make_move_iterator(first), std::make_move_iterator(out.end()));
      out.erase(first, out.end());
      out[o.at] = ast::Span{std::move(*o.attr), std::move(content)};
      *depth.deepest = std::max(*depth.deepest, depth.above + spans_open);
      --spans_open;
      continue;
    }
    if (depth.above + spans_open >= depth.max) {
      open.push_back(Opener{out.size(), std::nullopt});
    } else {
      ++spans_open;
      open.push_back(Opener{out.size(), std::move(tag->attr)});
    }
    out.push_back(std::move(in));
  }
  for (Opener& o : open) {
    if (o.attr) out[o.at] = ast::RawInline{ast::Format{"html"}, rebuild_tag(*o.attr)};
  }
  list = std::move(out);
}

}  // namespace

ast::Inlines pair_native_spans(ast::Inlines inlines, std::uint32_t max_nesting, std::uint32_t* nesting) {
  std::uint32_t deepest = 0;
  pair_spans_level(inlines, Depth{0, max_nesting, &deepest});
  if (nesting) *nesting = deepest;
  return inlines;
}

std::optional<SpanTag> classify_span_tag(std::string_view text) {
  if (text.size() < 2 || text[0] != '<') return std::nullopt;
  std::size_t pos = 1;
  if (text[1] == '/') {
    pos = 2;
    if (!matches_name(text, pos)) return std::nullopt;
    pos = skip_space(text, pos);
    if (pos + 1 != text.size() || text[pos] != '>') return std::nullopt;
    return SpanTag{true, {}};
  }
  if (!matches_name(text, pos)) return std::nullopt;
  return classify_open(text, pos);
}

bool matches_name(std::string_view text, std::size_t& pos) {
  constexpr std::string_view kName = "span";
  if (text.size() < pos + kName.size()) return false;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    char c = text[pos + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
  }
  pos += kName.size();
  return true;
}

}  // namespace velto_readers::commonmark::inline_::native_span
