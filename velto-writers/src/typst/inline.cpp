// Inlines as fragments (finished words and the gaps between them) and the
// three ways of laying them out: filled paragraphs, one-line runs, and the
// cell filler of tables.
#include <algorithm>
#include <string>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/raw_passthrough.hpp"
#include "velto-writers/src/common/uri.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/typst/render.hpp"

namespace velto_writers::typst {

namespace budget = velto_core::budget;
using Kind = Fragment::Kind;

namespace {

constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > kUnlimited - b ? kUnlimited : a + b;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

Fragment word(Kind kind, std::string text) { return Fragment{kind, std::move(text), {}, {}}; }

// The first and last Word or Markup among the fragments one call appended.
struct Words {
  std::size_t first = kUnlimited;
  std::size_t last = kUnlimited;

  void add(std::size_t index) {
    if (first == kUnlimited) first = index;
    last = index;
  }
  void add(const Words& inner) {
    if (inner.first == kUnlimited) return;
    if (first == kUnlimited) first = inner.first;
    last = inner.last;
  }
  bool empty() const { return first == kUnlimited; }
};

Words fragments_into(const ast::Inlines& inlines, const Settings& s, Fragments& out);

// The content's fragments with `open` glued to its first word and `close`
// to its last; content without words gives the two texts alone.
Words extend_wrapped(Fragments& out, const ast::Inlines& inlines, std::string_view open,
                     std::string_view close, const Settings& s) {
  const std::size_t start = out.size();
  const Words inner = fragments_into(inlines, s, out);
  Words words;
  if (inner.empty()) {
    // Content of gaps alone is written as its gaps: an empty wrapper would
    // glue the words around it.
    if (out.size() > start) return words;
    if (open.empty() && close.empty()) return words;
    out.push_back(word(Kind::Markup, std::string(open) + std::string(close)));
    words.add(out.size() - 1);
    return words;
  }
  Fragment& first = out[inner.first];
  // A content block opens a fresh markup line, where a list or heading
  // marker would take effect.
  if (open.ends_with('[') && first.kind == Kind::Word && first.open_reversed.empty()) {
    first.text = escape_open_marker(std::move(first.text));
  }
  first.open_reversed.append(open.rbegin(), open.rend());
  out[inner.last].text += close;
  budget::charge(open.size() + close.size());
  return inner;
}

std::string link(const ast::Link& l, const Settings& s) {
  const std::string url = escape_string(l.target()->url);
  if (ast::to_plain_text(l.content) == l.target()->url) return "#link(\"" + url + "\")";
  Fragments frags;
  fragments(l.content, s, frags);
  std::string text = fill_with(frags, kUnlimited, 0, 0, s.wrap == velto_core::WrapMode::Preserve, 0);
  budget::charge(text.size());
  if (budget::exhausted()) return {};
  return "#link(\"" + url + "\")[" + text + "]";
}

std::string_view span_class(const ast::Attr& attr) {
  for (const std::string_view name : {"mark", "underline", "smallcaps"}) {
    if (std::find(attr.classes.begin(), attr.classes.end(), name) != attr.classes.end()) return name;
  }
  return {};
}

Words span(Fragments& out, const ast::Span& sp, const Settings& s, bool run_start) {
  const std::string_view cls = span_class(*sp.attr);
  std::string_view open;
  if (cls == "mark") open = "#highlight[";
  if (cls == "underline") open = "#underline[";
  if (cls == "smallcaps") open = "#smallcaps[";
  const std::string_view close = open.empty() ? "" : "]";
  Words words;
  if (sp.attr->identifier.empty()) return extend_wrapped(out, sp.content, open, close, s);
  std::string text = inline_run(sp.content, s);
  budget::charge(text.size());
  if (budget::exhausted()) return words;
  std::string markup = run_start ? "\u200B" : "";
  markup += open;
  markup += text;
  markup += close;
  if (auto l = label(sp.attr->identifier)) markup += *l;
  out.push_back(word(Kind::Markup, std::move(markup)));
  words.add(out.size() - 1);
  return words;
}

// The Markup text of the inline kinds that give one, or none.
std::optional<std::string> markup_of(const ast::Inline& inl, const Settings& s) {
  if (const auto* x = std::get_if<ast::Superscript>(&inl)) {
    std::string text = inline_run(x->content, s);
    budget::charge(text.size());
    if (budget::exhausted()) return std::nullopt;
    return "#super[" + text + "]";
  }
  if (const auto* x = std::get_if<ast::Subscript>(&inl)) {
    std::string text = inline_run(x->content, s);
    budget::charge(text.size());
    if (budget::exhausted()) return std::nullopt;
    return "#sub[" + text + "]";
  }
  if (const auto* x = std::get_if<ast::Cite>(&inl); x && !s.bibliography) {
    // Without a bibliography Typst has nothing to cite: the citation's own
    // text stands, or its keys as written.
    if (!x->content.empty()) return inline_run(x->content, s);
    std::string keys;
    for (const auto& c : *x->citations) {
      if (c.citationId.empty()) continue;
      if (!keys.empty()) keys += "; ";
      keys += "@" + c.citationId;
    }
    return escape_text(keys, false, false, s.smart);
  }
  if (const auto* x = std::get_if<ast::Cite>(&inl)) {
    std::string out;
    for (const auto& c : *x->citations) {
      if (c.citationId.empty()) continue;
      // "@" takes a label name only; other keys go through the label call.
      const bool named = std::all_of(c.citationId.begin(), c.citationId.end(), label_char);
      out += named ? "@" + c.citationId : "#cite(label(\"" + escape_string(c.citationId) + "\"))";
    }
    return out;
  }
  if (const auto* x = std::get_if<ast::Code>(&inl)) return inline_code(x->text);
  if (const auto* x = std::get_if<ast::Math>(&inl)) return math(x->math_type, x->text, s.smart);
  if (const auto* x = std::get_if<ast::RawInline>(&inl)) {
    return common::raw_passthrough(*x->format, x->text, "typst", 0);
  }
  if (const auto* x = std::get_if<ast::Link>(&inl)) return link(*x, s);
  if (const auto* x = std::get_if<ast::Image>(&inl)) {
    if (remote_image(x->target()->url)) return remote_image_link(*x, s);
    return "#box(" + image_call(*x->attr(), x->content, *x->target()) + ")";
  }
  if (const auto* x = std::get_if<ast::Note>(&inl)) {
    std::string text = blocks_text(x->content, s);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    budget::charge(text.size());
    if (budget::exhausted()) return std::nullopt;
    return "#footnote[" + text + "]";
  }
  return std::nullopt;
}

// A note's text up to this size, without holes, goes into the text around
// it itself: a text grows with every level it is copied up, so it is
// copied a bounded number of times before it is kept aside.
constexpr std::size_t kInlineNote = 64;

// A note for a paragraph's filler: its text rendered once, and kept aside
// in the store unless it is short.
Words note(const ast::Note& n, const Settings& s, Fragments& out) {
  Words words;
  Out inner(s.store);
  blocks(n.content, s, inner);
  Piece p = std::move(inner).take_piece();
  while (!p.text.empty() && p.text.back() == '\n') p.text.pop_back();
  // The text in the holes was charged by the notes that made it.
  budget::charge(p.text.size());
  if (budget::exhausted()) return words;
  Fragment f{Kind::Markup, "#footnote[", {}, {}};
  if (p.holes.empty() && p.text.size() <= kInlineNote) {
    f.text += p.text;
  } else {
    // A text with holes is measured piece by piece: each hole stands
    // between two ASCII characters, so the widths add up.
    p.length = common::width::measure(p.text, false);
    for (const Hole& h : p.holes) p.length = saturating_add(p.length, (*s.store)[h.piece].length);
    f.holes.push_back({f.text.size(), s.store->size()});
    s.store->push_back(std::move(p));
  }
  f.text += ']';
  out.push_back(std::move(f));
  words.add(out.size() - 1);
  return words;
}

Words one_inline(const ast::Inline& inl, const Settings& s, Fragments& out, bool after_gap,
                 bool run_start) {
  Words words;
  if (const auto* x = std::get_if<ast::Str>(&inl)) {
    std::string text = escape_text(x->text, after_gap, run_start, s.smart);
    if (s.escape_colons) {
      std::string escaped;
      // A bracket of the term's text would be taken for a group that
      // hides the colon ending the term.
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
          escaped += c;
          escaped += text[++i];
          continue;
        }
        if (c == ':' || c == '(' || c == ')') escaped += '\\';
        escaped += c;
      }
      text = std::move(escaped);
    }
    out.push_back(word(Kind::Word, std::move(text)));
    words.add(out.size() - 1);
    return words;
  }
  if (std::holds_alternative<ast::Space>(inl)) {
    out.push_back(Fragment{Kind::Space, {}, {}, {}});
    return words;
  }
  if (std::holds_alternative<ast::SoftBreak>(inl)) {
    out.push_back(Fragment{Kind::SoftBreak, {}, {}, {}});
    return words;
  }
  if (std::holds_alternative<ast::LineBreak>(inl)) {
    out.push_back(Fragment{Kind::LineBreak, {}, {}, {}});
    return words;
  }
  if (const auto* x = std::get_if<ast::Emph>(&inl)) return extend_wrapped(out, x->content, "#emph[", "]", s);
  if (const auto* x = std::get_if<ast::Strong>(&inl)) {
    return extend_wrapped(out, x->content, "#strong[", "]", s);
  }
  if (const auto* x = std::get_if<ast::Strikeout>(&inl)) {
    return extend_wrapped(out, x->content, "#strike[", "]", s);
  }
  if (const auto* x = std::get_if<ast::Underline>(&inl)) {
    return extend_wrapped(out, x->content, "#underline[", "]", s);
  }
  if (const auto* x = std::get_if<ast::SmallCaps>(&inl)) {
    return extend_wrapped(out, x->content, "#smallcaps[", "]", s);
  }
  if (const auto* x = std::get_if<ast::Quoted>(&inl)) {
    const bool dbl = x->quote_type == ast::QuoteType::DoubleQuote;
    if (s.smart) {
      const std::string_view q = dbl ? "\"" : "'";
      return extend_wrapped(out, x->content, q, q, s);
    }
    return extend_wrapped(out, x->content, dbl ? "\u201C" : "\u2018", dbl ? "\u201D" : "\u2019", s);
  }
  if (const auto* x = std::get_if<ast::Span>(&inl)) return span(out, *x, s, run_start);
  // Typst refuses a link to the empty URL; its text stands alone.
  if (const auto* x = std::get_if<ast::Link>(&inl); x && x->target()->url.empty()) {
    return extend_wrapped(out, x->content, "", "", s);
  }
  if (const auto* x = std::get_if<ast::Note>(&inl); x && s.store != nullptr) return note(*x, s, out);
  auto text = markup_of(inl, s);
  if (text && !text->empty()) {
    out.push_back(word(Kind::Markup, std::move(*text)));
    words.add(out.size() - 1);
  }
  return words;
}

Words fragments_into(const ast::Inlines& inlines, const Settings& s, Fragments& out) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    Words words;
    bool after_gap = true;
    bool run_start = true;
    for (const ast::Inline& inl : inlines) {
      if (budget::exhausted()) break;
      const Words added = one_inline(inl, s, out, after_gap, run_start);
      if (!added.empty()) run_start = false;
      words.add(added);
      after_gap = std::holds_alternative<ast::Space>(inl) || std::holds_alternative<ast::SoftBreak>(inl);
    }
    return words;
  });
}

// Two raw spans glued together make one run of backticks, which Typst
// reads as the end of the first and an empty span; the empty content put
// between them is read as nothing.  Whether a span comes from a code
// inline, a plain span or a link with no target, only the written ends
// tell, so they are looked at once the wrappers are on.
void separate_raw_spans(Fragments& frags, std::size_t from) {
  bool after_backtick = false;
  for (std::size_t i = from; i < frags.size(); ++i) {
    Fragment& f = frags[i];
    if (f.is_gap()) {
      after_backtick = false;
      continue;
    }
    // An empty word leaves the join as it was.
    if (f.open_reversed.empty() && f.text.empty()) continue;
    if (after_backtick && (f.open_reversed.empty() ? f.text.front() : f.open_reversed.back()) == '`') {
      f.open_reversed += "][#";
      budget::charge(3);
    }
    after_backtick = (f.text.empty() ? f.open_reversed.front() : f.text.back()) == '`';
  }
}

}  // namespace

bool remote_image(std::string_view url) {
  if (url.starts_with("//")) return true;
  const std::size_t colon = url.find(':');
  // One letter before the colon is a drive, not a scheme.
  return colon != std::string_view::npos && colon > 1 && common::uri::is_uri_scheme(url.substr(0, colon));
}

std::string remote_image_link(const ast::Image& image, const Settings& s) {
  ast::Inlines text = image.content;
  if (ast::to_plain_text(text).empty()) {
    text.clear();
    text.push_back(ast::Str{image.target()->url});
  }
  return link(ast::Link(image.attr(), std::move(text), *image.target()), s);
}

std::string Fragment::full() const {
  if (open_reversed.empty()) return text;
  std::string out(open_reversed.rbegin(), open_reversed.rend());
  out += text;
  return out;
}

void fragments(const ast::Inlines& inlines, const Settings& s, Fragments& out) {
  // These fragments go to other layouts than a paragraph's: their notes'
  // text is their own.
  Settings own = s;
  own.store = nullptr;
  const std::size_t start = out.size();
  fragments_into(inlines, own, out);
  separate_raw_spans(out, start);
}

std::string escape_open_marker(std::string text) {
  if (text.empty()) return text;
  const char c = text.front();
  // A "-" before another is a dash shorthand ("--", "---"), no list marker.
  if (c == '-' && text.size() > 1 && text[1] == '-') return text;
  if (c == '+' || c == '-' || c == '/' || c == '=') return "\\" + text;
  // "1." followed by a blank or nothing opens a numbered item.
  std::size_t digits = 0;
  while (digits < text.size() && is_digit(text[digits])) ++digits;
  if (digits > 0 && digits < text.size() && text[digits] == '.' &&
      (digits + 1 == text.size() || text[digits + 1] == ' ' || text[digits + 1] == '\n')) {
    text.insert(digits, 1, '\\');
  }
  return text;
}

std::string inline_run(const ast::Inlines& inlines, const Settings& s) {
  Fragments frags;
  fragments(inlines, s, frags);
  std::string out;
  for (const Fragment& f : frags) {
    switch (f.kind) {
      case Kind::Word:
      case Kind::Markup:
        out.append(f.open_reversed.rbegin(), f.open_reversed.rend());
        out += f.text;
        break;
      case Kind::Space:
      case Kind::SoftBreak:
        out += ' ';
        break;
      case Kind::LineBreak:
        out += " \\ ";
        break;
    }
  }
  return escape_open_marker(std::move(out));
}

std::string fill_inlines(const ast::Inlines& inlines, const Settings& s) {
  Fragments frags;
  fragments(inlines, s, frags);
  const bool auto_wrap = s.wrap == velto_core::WrapMode::Auto;
  return fill_with(frags, auto_wrap ? std::max<std::size_t>(s.columns, 1) : kUnlimited, 0, 0,
                   s.wrap == velto_core::WrapMode::Preserve, 0);
}

std::string fill_holed(const Fragments& frags, std::size_t max_width, std::size_t start_column,
                       std::size_t continuation_column, bool preserve, std::size_t tail_reserve,
                       bool escape_first, std::vector<Hole>* holes, const Store* store);

void fill_inlines_into(const ast::Inlines& inlines, const Settings& s, Out& written) {
  if (s.store == nullptr) {
    written += fill_inlines(inlines, s);
    return;
  }
  Fragments frags;
  fragments_into(inlines, s, frags);
  separate_raw_spans(frags, 0);
  const bool auto_wrap = s.wrap == velto_core::WrapMode::Auto;
  std::vector<Hole> holes;
  const std::string text = fill_holed(frags, auto_wrap ? std::max<std::size_t>(s.columns, 1) : kUnlimited, 0, 0,
                                      s.wrap == velto_core::WrapMode::Preserve, 0, false, &holes, s.store);
  written.put(text, holes);
}

std::string fill_with(const Fragments& frags, std::size_t max_width, std::size_t start_column,
                      std::size_t continuation_column, bool preserve, std::size_t tail_reserve,
                      bool escape_first) {
  return fill_holed(frags, max_width, start_column, continuation_column, preserve, tail_reserve, escape_first,
                    nullptr, nullptr);
}

// The filler, which gives the holes of the fragments' notes their places
// in the text it returns.
std::string fill_holed(const Fragments& frags, std::size_t max_width, std::size_t start_column,
                       std::size_t continuation_column, bool preserve, std::size_t tail_reserve,
                       bool escape_first, std::vector<Hole>* holes, const Store* store) {
  std::string out;
  std::size_t column = start_column;
  bool line_start = start_column == 0;
  bool escape = line_start;
  bool pending_space = false;
  std::size_t last_word = kUnlimited;
  for (std::size_t i = frags.size(); i-- > 0;) {
    if (frags[i].is_word()) {
      last_word = i;
      break;
    }
  }
  auto push_word = [&](const Fragment& f, std::string text, bool escaped) {
    // Only a note's Markup has holes, and escaping is for Words.
    for (const Hole& h : f.holes) holes->push_back({out.size() + f.open_reversed.size() + h.at, h.piece});
    out += f.kind == Kind::Word && escaped ? escape_open_marker(std::move(text)) : text;
  };
  bool first_word = true;
  for (std::size_t i = 0; i < frags.size(); ++i) {
    const Fragment& f = frags[i];
    switch (f.kind) {
      case Kind::Word:
      case Kind::Markup: {
        std::string text = f.full();
        std::size_t w = common::width::measure(text, true);
        for (const Hole& h : f.holes) w = saturating_add(w, (*store)[h.piece].length);
        const std::size_t reserve = i == last_word ? tail_reserve : 0;
        if (line_start) {
          push_word(f, std::move(text), escape);
        } else if (pending_space) {
          if (saturating_add(saturating_add(column, reserve), saturating_add(1, w)) > max_width) {
            out += '\n';
            escape = true;
            push_word(f, std::move(text), true);
            column = continuation_column;
          } else {
            out += ' ';
            column = saturating_add(column, 1);
            push_word(f, std::move(text), first_word && escape_first);
          }
        } else {
          push_word(f, std::move(text), first_word && escape_first);
        }
        first_word = false;
        column = saturating_add(column, w);
        line_start = false;
        pending_space = false;
        break;
      }
      case Kind::Space:
        pending_space = true;
        break;
      case Kind::SoftBreak:
        if (preserve) {
          out += '\n';
          column = continuation_column;
          line_start = true;
          escape = true;
          pending_space = false;
        } else {
          pending_space = true;
        }
        break;
      case Kind::LineBreak:
        out += " \\ ";
        column = saturating_add(column, 3);
        line_start = false;
        escape = false;
        pending_space = false;
        break;
    }
  }
  return out;
}

}  // namespace velto_writers::typst
