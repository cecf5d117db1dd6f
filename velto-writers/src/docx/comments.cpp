// Comments and tracked changes, which travel as spans with agreed classes.
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "velto-writers/src/docx/document.hpp"

namespace velto_writers::docx::document::comments {

namespace {

// The first value of the key, empty when absent.
std::string_view value_of(const ast::Attr& attr, std::string_view key) {
  for (const auto& [k, v] : attr.attributes)
    if (k == key) return v;
  return {};
}

std::optional<std::string> optional_value(const ast::Attr& attr, std::string_view key) {
  const std::string_view v = value_of(attr, key);
  if (v.empty()) return std::nullopt;
  return std::string(v);
}

// A decimal integer that fits a `w:id`.
std::optional<std::uint32_t> decimal(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Comment ids must be unique integers: a span's own id is kept when it is
// one and still free, otherwise the next free number is given.
std::uint32_t assign_id(std::string_view wanted, DocxContext& cx) {
  if (auto own = decimal(wanted); own && cx.comment_ids.insert(*own).second) return *own;
  while (cx.comment_ids.contains(cx.next_comment_id) &&
         cx.next_comment_id != std::numeric_limits<std::uint32_t>::max())
    ++cx.next_comment_id;
  cx.comment_ids.insert(cx.next_comment_id);
  return cx.next_comment_id;
}

void push_end(const std::string& id, const RunProps& props, Element& parent) {
  parent.push(Element("w:commentRangeEnd").attr("w:id", id));
  parent.push(runs::run_with_props(props.with_style("CommentReference"))
                  .child(Element("w:commentReference").attr("w:id", id)));
}

}  // namespace

void open_comment(const ast::Attr& attr, const ast::Inlines& content, Element& parent, DocxContext& cx) {
  std::string wanted(value_of(attr, "id"));
  if (wanted.empty()) wanted = "0";
  const std::uint32_t id = assign_id(wanted, cx);
  cx.open_comments[wanted].push_back(id);
  const std::string text = std::to_string(id);
  parent.push(Element("w:commentRangeStart").attr("w:id", text));
  cx.comments.push_back(Comment{text, &content, optional_value(attr, "author"), optional_value(attr, "date"),
                                optional_value(attr, "initials")});
}

void close_comment(const ast::Attr& attr, const RunProps& props, Element& parent, DocxContext& cx) {
  std::string wanted(value_of(attr, "id"));
  if (wanted.empty()) wanted = "0";
  // An end without its start would refer to no comment: it writes nothing.
  // Of several open starts with the span's id, the latest is ended.
  auto it = cx.open_comments.find(wanted);
  if (it == cx.open_comments.end()) return;
  const std::string id = std::to_string(it->second.back());
  it->second.pop_back();
  if (it->second.empty()) cx.open_comments.erase(it);
  push_end(id, props, parent);
}

void close_unmatched(Element& body, DocxContext& cx) {
  std::set<std::string> unmatched;
  for (const auto& [wanted, ids] : cx.open_comments)
    for (std::uint32_t id : ids) unmatched.insert(std::to_string(id));
  cx.open_comments.clear();
  if (unmatched.empty()) return;
  // Whether a start is ever ended is known only now, and its paragraph may
  // long be written: the finished body is walked once for the paragraphs
  // of the unmatched starts, each start met in document order.
  std::vector<std::pair<Element*, std::string>> found;
  std::vector<std::pair<Element*, Element*>> work{{&body, nullptr}};
  while (!work.empty()) {
    auto [element, paragraph] = work.back();
    work.pop_back();
    if (element->name == "w:p") paragraph = element;
    if (element->name == "w:commentRangeStart" && paragraph) {
      for (const auto& [key, value] : element->attributes)
        if (key == "w:id" && unmatched.erase(value)) found.emplace_back(paragraph, value);
      continue;
    }
    // Children are pushed last first, so that they are taken in order.
    for (auto child = element->children.rbegin(); child != element->children.rend(); ++child)
      if (auto* e = std::get_if<Element>(&*child)) work.emplace_back(e, paragraph);
  }
  // Paragraphs do not nest in what this writer makes, but the latest found
  // is closed first all the same: growing a paragraph moves only what lies
  // inside it, which holds nothing found before it.
  for (auto f = found.rbegin(); f != found.rend(); ++f) push_end(f->second, RunProps{}, *f->first);
}

Element tracked_change(std::string name, std::uint32_t id, const ast::Attr& attr) {
  Element change = Element(std::move(name)).attr("w:id", std::to_string(id));
  const std::string_view author = value_of(attr, "author");
  change.attributes.emplace_back("w:author", author.empty() ? "unknown" : std::string(author));
  if (auto date = optional_value(attr, "date")) change.attributes.emplace_back("w:date", *date);
  return change;
}

Element render_comment_entry(const Comment& comment, DocxContext& cx) {
  cx.in_entry = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{cx.in_entry};
  Element entry = Element("w:comment").attr("w:id", comment.id);
  if (comment.author) entry.attributes.emplace_back("w:author", *comment.author);
  if (comment.date) entry.attributes.emplace_back("w:date", *comment.date);
  if (comment.initials) entry.attributes.emplace_back("w:initials", *comment.initials);
  Element p("w:p");
  p.push(paragraph_props("CommentText", std::nullopt, std::nullopt));
  p.push(Element("w:r")
             .child(Element("w:rPr").child(Element("w:rStyle").attr("w:val", "CommentReference")))
             .child(Element("w:annotationRef")));
  runs::render_runs(std::span<const ast::Inline>(*comment.content), RunProps{}, cx, p);
  entry.push(std::move(p));
  return entry;
}

}  // namespace velto_writers::docx::document::comments
