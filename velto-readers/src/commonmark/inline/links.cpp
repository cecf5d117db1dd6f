// Bracket resolution: what an open "[" or "![" becomes at its "]".
#include <algorithm>
#include <iterator>
#include <span>

#include "velto-readers/src/commonmark/attr.hpp"
#include "velto-readers/src/commonmark/emphasis.hpp"
#include "velto-readers/src/commonmark/inline/helpers.hpp"
#include "velto-readers/src/commonmark/inline/parser.hpp"
#include "velto-readers/src/commonmark/note_refs.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/uri_escape.hpp"

namespace velto_readers::commonmark::inline_ {
namespace {

namespace ast = velto_ast::ast;
using velto_core::Extension;

// Longer bracket contents are never looked up as labels.
constexpr std::size_t kMaxLabelBytes = 3996;

bool attr_empty(const ast::Attr& a) {
  return a.identifier.empty() && a.classes.empty() && a.attributes.empty();
}

}  // namespace

std::optional<std::pair<ast::Attr, std::size_t>> InlineParser::scan_attr_block() {
  attr::AttrScanMemo& memo = memos().attr;
  auto first = attr::parse_attributes_bytes_with(text_, pos_, true, memo);
  if (!first) return std::nullopt;
  ast::Attr a = std::move(first->first);
  std::size_t end = first->second;
  while (auto more = attr::parse_attributes_bytes_with(text_, end, true, memo)) {
    attr::merge(a, std::move(more->first));
    end = more->second;
  }
  if (attr_empty(a)) return std::nullopt;
  return std::pair{std::move(a), end};
}

void InlineParser::literalize_bracket(std::size_t index) {
  if (auto* d = std::get_if<Delim>(&nodes_[index])) {
    nodes_[index] = TextNode{d->image ? "![" : "["};
  }
}

// No bare URL starts while a "[" stands open, whether it closes a link
// later or not; in a link's text none is looked for anyway, so only the
// text of brackets that stay text is marked, once the last of them closes
// (or the text ends), which visits each node once.
void InlineParser::mark_bracketed(std::size_t outermost) {
  if (!has(Extension::AutolinkBareUris)) return;
  for (std::size_t i = outermost + 1; i < nodes_.size(); ++i) {
    if (auto* t = std::get_if<TextNode>(&nodes_[i]); t && t->mark_bracketed()) pieces_apart_ = true;
  }
}

void InlineParser::drop_brackets_from(std::size_t opener) {
  while (!brackets_.empty() && brackets_.back() >= opener) brackets_.pop_back();
}

ast::Inlines InlineParser::collapse_content(std::size_t opener) {
  drop_brackets_from(opener);
  const std::size_t from = opener + 1;
  if (has(Extension::Mark)) {
    // Mark pairing rebuilds the list it is given, so the content moves out.
    Nodes inner(std::make_move_iterator(nodes_.begin() + static_cast<std::ptrdiff_t>(from)),
                std::make_move_iterator(nodes_.end()));
    nodes_.resize(opener);
    emphasis::resolve_mark(inner, extensions_, ctx_.greedy);
    emphasis::process_emphasis(inner, 0, extensions_, ctx_.greedy, ctx_.text_runs);
    return collapse(inner, ctx_.text_runs);
  }
  // Pairing above `from` reads and writes nothing below it, so the content
  // is paired and collapsed where it stands.
  emphasis::process_emphasis(nodes_, from, extensions_, ctx_.greedy, ctx_.text_runs);
  ast::Inlines content = collapse(std::span(nodes_).subspan(from), ctx_.text_runs);
  nodes_.resize(opener);
  return content;
}

// The depth a wrapper around the opener's content would have; none when it
// passes the bound.  Every opener still open encloses the same content, so
// all of them turn literal then, which also keeps the check linear.
std::optional<std::uint32_t> InlineParser::content_depth(std::size_t opener) {
  std::uint32_t depth = emphasis::wrapper_depth(nodes_, opener + 1, nodes_.size());
  if (depth <= emphasis::kMaxInlineDepth) return depth;
  mark_bracketed(brackets_.front());
  for (std::size_t b : brackets_) literalize_bracket(b);
  brackets_.clear();
  push_text(nodes_, U']');
  return std::nullopt;
}

bool InlineParser::try_footnote(std::size_t opener) {
  if (!has(Extension::Footnotes) || !ctx_.note_labels || ctx_.note_labels->empty()) return false;
  const auto& d = std::get<Delim>(nodes_[opener]);
  std::string_view content = text_.substr(d.end, pos_ - 1 - d.end);
  if (content.size() < 2 || content[0] != '^') return false;
  std::string_view label = content.substr(1);
  if (label.find_first_of("[]") != std::string_view::npos) return false;
  std::string key = scan::normalize_label(label);
  if (!ctx_.note_labels->contains(key)) return false;
  bool image = d.image;
  nodes_.resize(opener);
  drop_brackets_from(opener);
  if (image) push_text(nodes_, U'!');
  if (ctx_.in_note) {
    // A reference to a note from a note's text is marked until the notes
    // are numbered.
    if (ctx_.note_in_note) *ctx_.note_in_note = true;
    push_inline(note_refs::mark(key));
    return true;
  }
  ast::Blocks blocks;
  if (ctx_.notes) {
    if (auto it = ctx_.notes->find(key); it != ctx_.notes->end()) blocks = it->second;
  }
  push_inline(ast::Note{std::move(blocks)}, 1);
  return true;
}

bool InlineParser::finish_link(std::size_t opener, ast::Target target, std::size_t end) {
  auto depth = content_depth(opener);
  if (!depth) return true;
  bool image = std::get<Delim>(nodes_[opener]).image;
  pos_ = end;
  ast::Attr attr;
  if (has(Extension::LinkAttributes) || has(Extension::Attributes)) {
    if (auto a = scan_attr_block()) {
      attr = std::move(a->first);
      pos_ = a->second;
    }
  }
  if (ctx_.greedy) target.url = uri_escape::escape_uri(target.url, uri_escape::WhiteSpace::Ascii);
  ast::Inlines content = collapse_content(opener);
  if (image) {
    push_inline(ast::Image{std::move(attr), std::move(content), std::move(target)}, *depth);
    return true;
  }
  push_inline(ast::Link{std::move(attr), std::move(content), std::move(target)}, *depth);
  for (std::size_t b : brackets_) {
    auto& d = std::get<Delim>(nodes_[b]);
    if (!d.image) d.active = false;
  }
  return true;
}

bool InlineParser::build_span(std::size_t opener) {
  auto a = scan_attr_block();
  if (!a) return false;
  auto depth = content_depth(opener);
  if (!depth) return true;
  pos_ = a->second;
  ast::Inlines content = collapse_content(opener);
  push_inline(ast::Span{std::move(a->first), std::move(content)}, *depth);
  return true;
}

void InlineParser::close_bracket() {
  ++pos_;
  if (brackets_.empty()) {
    push_text(nodes_, U']');
    return;
  }
  std::size_t opener = brackets_.back();
  const Delim& d = std::get<Delim>(nodes_[opener]);
  bool image = d.image;
  std::string_view content = text_.substr(d.end, pos_ - 1 - d.end);
  bool spans = has(Extension::BracketedSpans) && !image;
  auto literal_close = [&] {
    brackets_.pop_back();
    literalize_bracket(opener);
    if (brackets_.empty()) mark_bracketed(opener);
    push_text(nodes_, U']');
  };
  if (!d.active) {
    if (spans && build_span(opener)) return;
    if (try_citation(opener)) return;
    literal_close();
    return;
  }
  if (try_footnote(opener)) return;
  if (pos_ < text_.size() && text_[pos_] == '(') {
    auto target = ctx_.greedy ? scan_markdown_inline_target(text_, pos_, &memos().link)
                              : scan::scan_inline_target(text_, pos_, &memos().link);
    if (target && finish_link(opener, std::move(target->target), target->end)) return;
  }
  std::size_t at = pos_;
  if (has(Extension::SpacedReferenceLinks)) {
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n')) ++at;
  }
  if (auto label = scan::scan_following_label(text_, at)) {
    std::string_view key = label->first.empty() ? content : std::string_view(label->first);
    if (!defs_.empty() && (!label->first.empty() || key.size() <= kMaxLabelBytes)) {
      if (auto it = defs_.find(scan::normalize_label(key)); it != defs_.end()) {
        finish_link(opener, def_target(it->second), label->second);
        return;
      }
    }
    literal_close();
    return;
  }
  if (spans && build_span(opener)) return;
  if (!defs_.empty() && content.size() <= kMaxLabelBytes) {
    if (auto it = defs_.find(scan::normalize_label(content)); it != defs_.end()) {
      finish_link(opener, def_target(it->second), pos_);
      return;
    }
  }
  if (try_citation(opener)) return;
  literal_close();
}

void InlineParser::emit_citation(std::size_t opener, bool image, std::vector<ast::Citation> citations,
                                 ast::Inlines inlines, std::uint32_t depth) {
  nodes_.resize(opener);
  drop_brackets_from(opener);
  if (image) push_text(nodes_, U'!');
  push_inline(ast::Cite{std::move(citations), std::move(inlines)}, depth);
}

// A citation prefix or suffix, parsed one level down with the same cache;
// none when that would nest too deeply.  `depth` grows to cover the result.
std::optional<ast::Inlines> InlineParser::parse_affix(std::string_view text, std::uint32_t& depth) {
  if (text.empty()) return ast::Inlines{};
  if (level_ >= emphasis::kMaxInlineDepth) return std::nullopt;
  InlineParser inner(text, defs_, ctx_, extensions_, level_ + 1, cite_cache_);
  ast::Inlines inlines = inner.run();
  if (inner.depth() + 1 > emphasis::kMaxInlineDepth) return std::nullopt;
  depth = std::max(depth, inner.depth() + 1);
  return inlines;
}

// Whether text_[from, to) holds an "@".
bool InlineParser::has_at_sign(std::size_t from, std::size_t to) {
  Memos& m = memos();
  if (to < m.at_sign_upto) return text_.substr(from, to - from).find('@') != std::string_view::npos;
  std::size_t found = text_.substr(m.at_sign_upto, to - m.at_sign_upto).rfind('@');
  if (found != std::string_view::npos) m.last_at_sign = m.at_sign_upto + found;
  m.at_sign_upto = to;
  return m.last_at_sign != std::string_view::npos && m.last_at_sign >= from;
}

// A bracketed citation group.  First parses are charged by the content's
// length and reuses from the cache by the result's weight, both against the
// allowance shared by the whole document phase.
bool InlineParser::try_citation(std::size_t opener) {
  if (!has(Extension::Citations) || !ctx_.cite_counter || !ctx_.step_budget) return false;
  const Delim& d = std::get<Delim>(nodes_[opener]);
  const bool image = d.image;
  const std::int32_t mark = d.note_mark;
  std::string_view content = text_.substr(d.end, pos_ - 1 - d.end);
  std::size_t& budget = *ctx_.step_budget;
  std::int32_t& counter = *ctx_.cite_counter;
  const std::size_t n = content.size();
  if (n > budget || !has_at_sign(d.end, pos_ - 1)) return false;

  auto key = cite_cache_.key_for(content, mark);
  if (key) {
    if (auto hit = cite_cache_.get(*key)) {
      if (hit->weight > budget) return false;
      budget -= hit->weight;
      counter = hit->counter_after;
      emit_citation(opener, image, std::move(hit->citations), std::move(hit->inlines), hit->depth);
      return true;
    }
  }

  std::size_t& scan_budget = memos().cite_scan_budget;
  if (n > scan_budget) return false;
  auto rejected = [&] {
    scan_budget -= n;
    return false;
  };
  BacktickRuns runs(content);
  auto segments = split_citation_segments(content, &runs);
  if (!segments) return rejected();
  budget -= n;
  counter = cite_cache::next_counter(mark);

  std::vector<ast::Citation> citations;
  std::uint32_t depth = 1;
  for (auto [start, end] : *segments) {
    auto found = find_citation_key(content, start, end, &runs);
    if (!found) return rejected();
    auto prefix = parse_affix(scan::trim_unicode(content.substr(start, found->start - start)), depth);
    if (!prefix) return false;
    auto suffix = parse_affix(scan::trim_unicode_end(content.substr(found->end, end - found->end)), depth);
    if (!suffix) return false;
    citations.push_back(ast::Citation{std::move(found->key), std::move(*prefix), std::move(*suffix),
                                      found->suppress_author ? ast::CitationMode::SuppressAuthor
                                                             : ast::CitationMode::NormalCitation,
                                      0, 0});
  }
  for (ast::Citation& c : citations) c.citationNoteNum = counter;
  ast::Inlines shown = citation_fallback_inlines("[" + std::string(content) + "]");
  if (key) {
    std::size_t weight = cite_cache::saturating_add(cite_cache::replay_weight(citations, shown.size()), n);
    cite_cache_.insert(*key, cite_cache::ResolvedCitation{citations, shown, weight, counter, depth});
  }
  emit_citation(opener, image, std::move(citations), std::move(shown), depth);
  return true;
}

}  // namespace velto_readers::commonmark::inline_
