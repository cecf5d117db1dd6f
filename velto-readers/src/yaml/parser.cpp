/*
 * Reads a line-based YAML subset by recursive descent. The text is split into line views, and one
 * Parser walks them with a shared cursor: mappings and sequences consume their own lines and hand
 * the text after a colon or dash to parse_value, which chooses between nested block, quoted, flow,
 * block scalar and plain. Indentation decides where a block ends, and the line that ends it stays
 * unread for the caller. Flow collections and quoted scalars work on a single line and never move
 * the cursor. The first error ends the whole parse.
 */
#include <cstddef>
#include <cstdint>

#include "velto-readers/src/yaml/yaml.hpp"

namespace velto_readers::yaml {

// Defined outside the class because Map and Seq hold Yaml values, and comparing those needs Yaml
// complete.
bool Yaml::Map::operator==(const Map&) const = default;
bool Yaml::Seq::operator==(const Seq&) const = default;
bool Yaml::operator==(const Yaml&) const = default;

namespace {

// Bounds the recursion, so deeply nested input gives an error instead of exhausting the stack.
// Block and flow nesting share one count, since parse_value passes its depth on to parse_flow.
constexpr int kMaxDepth = 512;

using Fail = std::unexpected<ParseError>;
template <class T>
using Res = std::expected<T, ParseError>;

std::size_t char_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 0;  // continuation byte
}

// Appends the whole character that begins at `i`; nothing at a byte inside
// a character.  Returns the number of bytes the character spans.
std::size_t push_byte(std::string& out, std::string_view s, std::size_t i) {
  std::size_t len = char_length(static_cast<unsigned char>(s[i]));
  if (len == 0) return 1;
  // A character cut off by the end of the text contributes just the bytes that are left.
  if (i + len > s.size()) len = s.size() - i;
  out.append(s.substr(i, len));
  return len;
}

bool is_white_space_code(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length of the Unicode white-space character at `i`, or 0.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return is_white_space_code(b) ? 1 : 0;
  std::size_t len = char_length(b);
  if (len < 2 || i + len > s.size()) return 0;
  // The shift leaves the payload bits of the lead byte: 5, 4 or 3 for lengths 2, 3 and 4. For C2
  // A0 that is 2, and 2 << 6 | 0x20 gives 0xA0, a no-break space.
  char32_t c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return is_white_space_code(c) ? len : 0;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t w = white_space_at(s, i);
    if (w == 0) break;
    i += w;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > 0 && char_length(static_cast<unsigned char>(s[start])) == 0) --start;
    // The white space must reach exactly to the end; a width of 0 stops the loop as well.
    if (white_space_at(s, start) != end - start) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_quote(char c) { return c == '"' || c == '\''; }

// Counts spaces only; a tab ends the indentation and belongs to the content.
std::size_t indentation(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::string_view content(std::string_view line) { return line.substr(indentation(line)); }

// An empty line is blank, but one holding a tab is not.
bool is_blank(std::string_view line) { return indentation(line) == line.size(); }

bool is_comment(std::string_view line) {
  std::string_view t = trim_start(line);
  return !t.empty() && t[0] == '#';
}

// The dash needs a space or the line end after it, so "-5" is a scalar.
bool is_item(std::string_view c) { return c == "-" || c.starts_with("- "); }

// From `i` on, the first ":" outside quotes that is followed by a space, a
// tab or the end of the text; the scan gives up at " #", "[" and "{".
std::optional<std::size_t> scan_colon(std::string_view c, std::size_t i, char quote) {
  for (; i < c.size(); ++i) {
    char ch = c[i];
    if (quote != 0) {
      if (ch == quote) quote = 0;
    } else if (is_quote(ch)) {
      quote = ch;
    } else if ((ch == '#' && c[i - 1] == ' ') || ch == '[' || ch == '{') {
      return std::nullopt;
    } else if (ch == ':' && (i + 1 == c.size() || c[i + 1] == ' ' || c[i + 1] == '\t')) {
      return i;
    }
  }
  return std::nullopt;
}

// Position of the key colon when `c` is a mapping line.  A content that
// begins with a tab is none: tabs are never indentation, so a key behind
// one would sit at a level its line does not show.
std::optional<std::size_t> key_colon(std::string_view c) {
  if (c.empty() || is_item(c)) return std::nullopt;
  char first = c[0];
  if (first == '\t') return std::nullopt;
  if (first == '[' || first == '{') return std::nullopt;
  // A line that begins with its colon has an empty key.
  if (first == ':' && (c.size() == 1 || c[1] == ' ')) return 0;
  // Starting with the quote already open keeps colons inside a quoted key out of the search: in
  // "a: b": c, with the quotes counted, the key colon is at 6, not 2.
  return scan_colon(c, 1, is_quote(first) ? first : 0);
}

struct Quoted {
  std::string text;
  std::size_t end;  // index after the closing quote
};

// Needs a text that begins with its quote character; gives nullopt when the closing quote is
// missing. The end index lets a flow collection go on behind the scalar.
std::optional<Quoted> parse_quoted(std::string_view s) {
  Quoted q;
  char quote = s[0];
  std::size_t i = 1;
  while (i < s.size()) {
    char c = s[i];
    if (quote == '\'') {
      if (c == '\'') {
        // A doubled single quote stands for one, so 'it''s' reads as it's. Backslashes have no
        // meaning in this style.
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          q.text.push_back('\'');
          i += 2;
          continue;
        }
        q.end = i + 1;
        return q;
      }
      q.text.push_back(c);
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= s.size()) return std::nullopt;
      switch (s[i + 1]) {
        case '0': q.text.push_back('\0'); i += 2; break;
        case 'n': q.text.push_back('\n'); i += 2; break;
        case 'r': q.text.push_back('\r'); i += 2; break;
        case 't': q.text.push_back('\t'); i += 2; break;
        // Other escapes yield the character after the backslash, which covers \" and \\. It is
        // taken whole, so a multi-byte character is not split; the extra 1 is the backslash.
        default: i += 1 + push_byte(q.text, s, i + 1); break;
      }
    } else if (c == '"') {
      q.end = i + 1;
      return q;
    } else {
      q.text.push_back(c);
      ++i;
    }
  }
  return std::nullopt;
}

std::string key_text(std::string_view before_colon) {
  std::string_view k = trim(before_colon);
  if (!k.empty() && is_quote(k[0])) {
    // A key whose quotes do not parse keeps its source text, quotes included.
    if (auto q = parse_quoted(k)) return std::move(q->text);
  }
  return std::string(k);
}

// A value and the number of bytes it took from the start of the given text, so that the enclosing
// loop knows where to go on.
struct Flow {
  Yaml value;
  std::size_t consumed;
};

std::size_t skip_spaces(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

Res<Flow> parse_flow(std::string_view s, int depth);

// A flow node; stops before the separator or closing bracket that ends it.
Res<Flow> parse_flow_node(std::string_view s, int depth) {
  if (!s.empty() && (s[0] == '[' || s[0] == '{')) return parse_flow(s, depth + 1);
  if (!s.empty() && is_quote(s[0])) {
    auto q = parse_quoted(s);
    if (!q) return Fail(ParseError{});
    return Flow{Yaml{Yaml::Quoted{std::move(q->text)}}, q->end};
  }
  // A colon does not end a plain flow scalar. If no delimiter is found the rest of the text is
  // taken, and the enclosing parse_flow then fails for want of its closing bracket. In "{a:}" the
  // scalar is empty and consumes nothing.
  std::size_t end = s.find_first_of(",]}");
  if (end == std::string_view::npos) end = s.size();
  return Flow{Yaml{Yaml::Plain{std::string(trim_end(s.substr(0, end)))}}, end};
}

Res<Flow> parse_flow(std::string_view s, int depth) {
  if (depth > kMaxDepth) return Fail(ParseError{});
  bool is_seq = s[0] == '[';
  char close = is_seq ? ']' : '}';
  Yaml::Seq seq;
  Yaml::Map map;
  std::size_t i = 1;
  for (;;) {
    i = skip_spaces(s, i);
    // The collection must close within the text given, which is a single line.
    if (i >= s.size()) return Fail(ParseError{});
    // Reached right after the opening bracket or after a comma, so "[]" is empty and "[a,]" has
    // one item.
    if (s[i] == close) break;
    if (is_seq) {
      // A comma where an item should begin stands for an empty plain scalar: "[a,,b]" has three
      // items.
      if (s[i] == ',') {
        seq.items.push_back(Yaml{Yaml::Plain{}});
        ++i;
        continue;
      }
      auto item = parse_flow_node(s.substr(i), depth);
      if (!item) return item;
      seq.items.push_back(std::move(item->value));
      i += item->consumed;
    } else {
      std::string key;
      if (is_quote(s[i])) {
        auto q = parse_quoted(s.substr(i));
        if (!q) return Fail(ParseError{});
        key = std::move(q->text);
        i += q->end;
      } else {
        std::size_t end = s.find_first_of(",:[]{}", i);
        if (end == std::string_view::npos) end = s.size();
        key = std::string(trim(s.substr(i, end - i)));
        i = end;
      }
      i = skip_spaces(s, i);
      // Each key needs a colon, so "{a, b}" is an error.
      if (i >= s.size() || s[i] != ':') return Fail(ParseError{});
      i = skip_spaces(s, i + 1);
      auto value = parse_flow_node(s.substr(i), depth);
      if (!value) return value;
      map.entries.emplace_back(std::move(key), std::move(value->value));
      i += value->consumed;
    }
    i = skip_spaces(s, i);
    if (i >= s.size()) return Fail(ParseError{});
    if (s[i] == close) break;
    if (s[i] != ',') return Fail(ParseError{});
    ++i;
  }
  Yaml value = is_seq ? Yaml{std::move(seq)} : Yaml{std::move(map)};
  return Flow{std::move(value), i + 1};
}

// The lines are views into the parsed text, which must outlive the Parser; results hold their own
// strings. The cursor next names the first unread line and is shared by the methods, each of which
// leaves it on the first line it did not use.
struct Parser {
  std::vector<std::string_view> lines;
  std::size_t next = 0;

  bool at_end() const { return next >= lines.size(); }
  std::string_view line() const { return lines[next]; }

  void skip_blank_and_comments() {
    while (!at_end() && (is_blank(line()) || is_comment(line()))) ++next;
  }

  Res<Entries> parse_mapping(std::size_t indent, int depth);
  Res<Yaml> parse_sequence(std::size_t indent, int depth);
  Res<Yaml> parse_value(std::string_view text, std::size_t indent, int depth);
  Res<Yaml> parse_block_scalar(std::string_view header, bool folded, std::size_t indent);
  Yaml parse_plain(std::string_view text, std::size_t indent);
};

Res<Entries> Parser::parse_mapping(std::size_t indent, int depth) {
  // The top level starts at depth 0, and each nested block adds 1.
  if (depth > kMaxDepth) return Fail(ParseError{});
  Entries entries;
  for (;;) {
    skip_blank_and_comments();
    if (at_end()) break;
    std::size_t ind = indentation(line());
    std::string_view c = content(line());
    // A line further left, or an item at this level, ends the mapping and stays unread.
    if (ind < indent || (ind == indent && is_item(c))) break;
    // Keys of one mapping share exactly one indentation. Deeper lines that belong to a value were
    // already consumed by parse_value, so one seen here is an error.
    if (ind > indent) return Fail(ParseError{});
    auto colon = key_colon(c);
    if (!colon) return Fail(ParseError{});
    std::string key = key_text(c.substr(0, *colon));
    // Must come before parse_value, which expects the cursor on the line after the one that holds
    // its text. The view c stays valid, as it points into the source and not at the cursor.
    ++next;
    auto value = parse_value(c.substr(*colon + 1), indent, depth);
    if (!value) return Fail(value.error());
    entries.emplace_back(std::move(key), std::move(*value));
  }
  return entries;
}

Res<Yaml> Parser::parse_sequence(std::size_t indent, int depth) {
  if (depth > kMaxDepth) return Fail(ParseError{});
  Yaml::Seq seq;
  for (;;) {
    skip_blank_and_comments();
    // Any change of indentation ends the sequence; whether the line fits there is for the caller
    // to decide.
    if (at_end() || indentation(line()) != indent) break;
    std::string_view c = content(line());
    if (!is_item(c)) break;
    ++next;
    std::string_view item = c.substr(1);
    std::string_view trimmed = trim_start(item);
    // An item that opens with a key starts a compact map, whose first pair is read here and the
    // others by parse_mapping.
    if (auto colon = key_colon(trimmed)) {
      std::size_t gap = 0;
      while (gap < item.size() && (item[gap] == ' ' || item[gap] == '\t')) ++gap;
      // The column at which the first key starts. For "- a: 1" at indent 0 the gap is 1 and the
      // key indent 2, so a following line "  b: 2" joins the same map.
      std::size_t key_indent = indent + 1 + gap;
      Yaml::Map map;
      std::string key = key_text(trimmed.substr(0, *colon));
      auto value = parse_value(trimmed.substr(*colon + 1), key_indent, depth);
      if (!value) return value;
      map.entries.emplace_back(std::move(key), std::move(*value));
      auto rest = parse_mapping(key_indent, depth);
      if (!rest) return Fail(rest.error());
      for (auto& entry : *rest) map.entries.push_back(std::move(entry));
      seq.items.push_back(Yaml{std::move(map)});
    } else {
      auto value = parse_value(item, indent, depth);
      if (!value) return value;
      seq.items.push_back(std::move(*value));
    }
  }
  return Yaml{std::move(seq)};
}

Res<Yaml> Parser::parse_value(std::string_view raw, std::size_t indent, int depth) {
  std::string_view text = trim_start(raw);
  // Nothing but a comment after the colon or dash counts as no value, so the value may be a block
  // on the next lines.
  if (text.empty() || text[0] == '#') {
    skip_blank_and_comments();
    if (at_end()) return Yaml{Yaml::Plain{}};
    std::size_t m = indentation(line());
    std::string_view c = content(line());
    // Under a key, a list may start at the key's own column, so "k:" followed by "- a" at the same
    // indent gives k a sequence.
    if (is_item(c) && m >= indent) return parse_sequence(m, depth + 1);
    // Without a deeper mapping line the value is an empty plain scalar, and the line just looked
    // at stays unread.
    if (m <= indent || !key_colon(c)) return Yaml{Yaml::Plain{}};
    auto entries = parse_mapping(m, depth + 1);
    if (!entries) return Fail(entries.error());
    return Yaml{Yaml::Map{std::move(*entries)}};
  }
  char first = text[0];
  if (is_quote(first)) {
    auto q = parse_quoted(text);
    if (!q) return Fail(ParseError{});
    return Yaml{Yaml::Quoted{std::move(q->text)}};
  }
  if (first == '[' || first == '{') {
    auto flow = parse_flow(text, depth);
    if (!flow) return Fail(flow.error());
    return std::move(flow->value);
  }
  if (first == '|' || first == '>') return parse_block_scalar(text.substr(1), first == '>', indent);
  // scan_colon starts at index 1, so a colon at index 0 needs this test of its own.
  if (first == ':' && (text.size() == 1 || text[1] == ' ')) return Fail(ParseError{});
  // A plain value must not itself look like a key: "a: b: c".
  if (scan_colon(text, 1, 0)) return Fail(ParseError{});
  return parse_plain(text, indent);
}

Yaml Parser::parse_plain(std::string_view text, std::size_t indent) {
  std::size_t hash = 0;
  while ((hash = text.find('#', hash)) != std::string_view::npos) {
    // A "#" starts a comment only after a space: "a#b" is kept whole, "a #b" gives "a".
    if (hash > 0 && text[hash - 1] == ' ') break;
    ++hash;
  }
  std::string out(trim_end(text.substr(0, hash == std::string_view::npos ? text.size() : hash)));
  while (!at_end()) {
    std::string_view l = line();
    // Continuation lines must be indented deeper than the owner of the value. With "k: one" at
    // indent 0, a next line "  two" makes the text "one two".
    if (is_blank(l) || is_comment(l) || indentation(l) <= indent) break;
    std::string_view c = content(l);
    // A deeper line that looks like an item or a key is not folded into the scalar; it stays
    // unread for the caller.
    if (is_item(c) || key_colon(c)) break;
    out.push_back(' ');
    out.append(trim_end(c));
    ++next;
  }
  return Yaml{Yaml::Plain{std::move(out)}};
}

Res<Yaml> Parser::parse_block_scalar(std::string_view header, bool folded, std::size_t indent) {
  enum class Chomp { Clip, Strip, Keep } chomp = Chomp::Clip;
  std::optional<std::size_t> content_indent;
  // Chomping sign and indentation digit may come in either order; the first other character, such
  // as the "#" of a comment, ends the header.
  for (char c : header) {
    if (c == ' ' || c == '\t') continue;
    if (c == '+') {
      chomp = Chomp::Keep;
    } else if (c == '-') {
      chomp = Chomp::Strip;
    } else if (c >= '1' && c <= '9') {
      // The digit counts from the parent's indentation, so a 2 under a key at indent 2 puts the
      // content at column 4.
      content_indent = indent + static_cast<std::size_t>(c - '0');
    } else {
      break;
    }
  }
  std::vector<std::string_view> body;
  // Blank lines belong to the body whatever their length, so they do not end the scalar.
  while (!at_end() && (is_blank(line()) || indentation(line()) > indent)) {
    body.push_back(line());
    ++next;
  }
  std::size_t trailing = 0;
  // Trailing blank lines are set aside and counted, because only Keep puts them back.
  while (!body.empty() && is_blank(body.back())) {
    body.pop_back();
    ++trailing;
  }
  // Without a digit the least indented line sets the margin, and deeper lines keep their extra
  // spaces. The fallback is used when there is no body.
  if (!content_indent) {
    std::optional<std::size_t> smallest;
    for (auto l : body) {
      if (!is_blank(l) && (!smallest || indentation(l) < *smallest)) smallest = indentation(l);
    }
    content_indent = smallest ? *smallest : indent + 1;
  }
  std::vector<std::string> lines;
  lines.reserve(body.size() + trailing);
  for (auto l : body) {
    if (is_blank(l)) {
      lines.emplace_back();
    } else {
      // The minimum keeps the cut within a line's own spaces: at content indent 4, a line indented
      // by 3 loses 3 and no text.
      lines.emplace_back(l.substr(std::min(indentation(l), *content_indent)));
    }
  }
  if (chomp == Chomp::Keep) lines.resize(lines.size() + trailing);
  std::string text;
  if (folded) {
    text = fold(lines);
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text.push_back('\n');
      text += lines[i];
    }
  }
  // For the lines a and b with two blank lines after them, a literal scalar gives "a\nb" with
  // Strip, "a\nb\n" with Clip and "a\nb\n\n\n" with Keep. Under Clip an empty scalar gets no line
  // break.
  if (chomp == Chomp::Keep || (chomp == Chomp::Clip && !text.empty())) text.push_back('\n');
  return Yaml{Yaml::Block{std::move(text)}};
}

// Yields at least one line even for an empty text, and a final empty one when the text ends in a
// line feed.
Parser split(std::string_view text) {
  Parser p;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      p.lines.push_back(text.substr(start));
      break;
    }
    p.lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return p;
}

}  // namespace

std::string fold(const std::vector<std::string>& lines) {
  std::string out;
  bool previous_non_empty = false;
  for (const auto& l : lines) {
    // Each empty line gives one line break and also suppresses the joining space: "a", "b", "",
    // "c" folds to "a b\nc".
    if (l.empty()) {
      out.push_back('\n');
      previous_non_empty = false;
    } else {
      if (previous_non_empty) out.push_back(' ');
      out += l;
      previous_non_empty = true;
    }
  }
  return out;
}

std::expected<std::optional<Entries>, ParseError> parse(std::string_view text) {
  Parser p = split(text);
  p.skip_blank_and_comments();
  // A text of only blanks and comments is an empty mapping, distinct from the nullopt below, which
  // says that the text begins with something else.
  if (p.at_end()) return Entries{};
  if (!key_colon(content(p.line()))) return std::optional<Entries>{};
  // The first line's own indentation becomes the top level, so a text indented evenly throughout
  // is accepted.
  auto entries = p.parse_mapping(indentation(p.line()), 0);
  if (!entries) return Fail(entries.error());
  return std::optional<Entries>{std::move(*entries)};
}

std::expected<Yaml, ParseError> parse_document(std::string_view text) {
  Parser p = split(text);
  p.skip_blank_and_comments();
  if (p.at_end()) return Yaml{Yaml::Map{}};
  std::size_t ind = indentation(p.line());
  std::string_view c = content(p.line());
  // Items are tested first, though key_colon also refuses them, so the two branches cannot both
  // apply.
  if (is_item(c)) return p.parse_sequence(ind, 0);
  if (key_colon(c)) {
    auto entries = p.parse_mapping(ind, 0);
    if (!entries) return Fail(entries.error());
    return Yaml{Yaml::Map{std::move(*entries)}};
  }
  // The scalar's line counts as read before parse_value runs, just as in parse_mapping; otherwise
  // a plain or block scalar would look for its continuation on its own first line.
  ++p.next;
  return p.parse_value(c, ind, 0);
}

}  // namespace velto_readers::yaml
