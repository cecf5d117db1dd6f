// Inline conversion: text runs, spaces, links, styled spans, notes,
// bookmarks and reference marks; frames have their own file.
#include "velto-readers/src/odt/converter.hpp"

namespace velto_readers::odt {

using support::attr;
using support::local_name;

namespace {

// A single "s" element yields at most this many spaces.
constexpr std::uint64_t kMaxSpaces = 100'000;

bool dropped(std::string_view name) {
  return name == "bookmark-end" || name == "reference-mark" || name == "reference-mark-end" ||
         name == "annotation" || name == "annotation-start" || name == "annotation-end" ||
         name == "soft-page-break";
}

}  // namespace

ast::Inlines Converter::convert_inlines(std::span<const xml::Node> nodes) {
  ast::Inlines out;
  for (const xml::Node& n : nodes) {
    if (const auto* text = std::get_if<std::string>(&n)) {
      support::push_text(out, *text);
    } else {
      convert_inline_element(std::get<xml::Element>(n), out);
    }
  }
  support::coalesce_text(out);
  return out;
}

void Converter::convert_inline_element(const xml::Element& e, ast::Inlines& out) {
  std::string_view name = local_name(e.name);
  if (name == "s") {
    std::uint64_t count = 1;
    if (auto c = attr(e, "c")) {
      if (auto n = support::parse_unsigned(*c)) count = std::min(*n, kMaxSpaces);
    }
    // Spaces past the first come out of the document's allowance.
    if (count > 1 && !charge(count - 1)) count = 1;
    for (std::uint64_t i = 0; i < count; ++i) out.emplace_back(ast::Space{});
  } else if (name == "tab") {
    if (preformatted_) out.emplace_back(ast::Str{"\t"});
    else out.emplace_back(ast::Space{});
  } else if (name == "line-break") {
    out.emplace_back(ast::LineBreak{});
  } else if (name == "a") {
    std::string href(attr(e, "href").value_or(""));
    // A relative reference is resolved from inside the package: "../a.png"
    // names the file a.png beside the document.
    if (href.starts_with("../")) href.erase(0, 3);
    std::string title(attr(e, "title").value_or(""));
    out.emplace_back(ast::Link{ast::Attr{}, convert_inlines(e.children), ast::Target{std::move(href), std::move(title)}});
  } else if (name == "span") {
    const support::TextProps* props = nullptr;
    if (auto style = attr(e, "style-name")) {
      if (auto it = text_styles_.find(*style); it != text_styles_.end()) props = &it->second;
    }
    if (props && props->code) {
      out.emplace_back(ast::Code{ast::Attr{}, support::inlines_to_plain(convert_inlines(e.children))});
      return;
    }
    ast::Inlines content = convert_inlines(e.children);
    if (props) content = support::apply_wrappers(*props, std::move(content));
    for (ast::Inline& i : content) out.push_back(std::move(i));
  } else if (name == "note") {
    const xml::Element* body = support::child(e, "note-body");
    out.emplace_back(ast::Note{body ? convert_blocks(*body, 1, std::nullopt, false) : ast::Blocks{}});
  } else if (name == "frame") {
    frame(e, out);
  } else if (name == "bookmark" || name == "bookmark-start") {
    std::string_view bookmark = attr(e, "name").value_or("");
    // A bookmark named like the heading it stands in is that heading's own
    // anchor: the heading's identifier already serves it.
    if (heading_slug_ && bookmark == *heading_slug_) return;
    out.push_back(support::empty_span(support::intern_anchor(bookmarks_, ids_, bookmark, "anchor")));
  } else if (name == "reference-mark-start") {
    std::string_view mark = attr(e, "name").value_or("");
    out.push_back(support::empty_span(support::intern_anchor(reference_marks_, ids_, mark, std::string(mark))));
  } else if (name == "bookmark-ref" || name == "reference-ref") {
    std::string_view ref = attr(e, "ref-name").value_or("");
    std::string id = name == "bookmark-ref" ? support::intern_anchor(bookmarks_, ids_, ref, "anchor")
                                            : support::intern_anchor(reference_marks_, ids_, ref, std::string(ref));
    out.emplace_back(ast::Link{ast::Attr{}, convert_inlines(e.children), ast::Target{"#" + id, ""}});
  } else if (dropped(name)) {
    return;
  } else {
    for (ast::Inline& i : convert_inlines(e.children)) out.push_back(std::move(i));
  }
}

}  // namespace velto_readers::odt
