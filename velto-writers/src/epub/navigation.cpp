/*
 * Turns the section Divs of a document into a tree of contents entries and writes that tree in two
 * forms, NCX XML and an XHTML navigation page. collect fills the entries with identifier, chapter
 * file and heading inlines. toc_ncx then reduces the labels to plain text, while nav_xhtml keeps
 * their formatting after nav_label_inlines has taken out what cannot stand inside a link. Both
 * writers pass one counter by reference through their recursion, so the ids they generate stay
 * unique and follow document order across nesting levels.
 */
#include "velto-writers/src/epub/navigation.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/epub/pages.hpp"
#include "velto-writers/src/html/render.hpp"

namespace velto_writers::epub::navigation {

namespace {

using velto_core::container::xml::Element;
namespace xml = velto_core::container::xml;

// Sections and labels nest as deep as the input does; deep walks continue
// on a fresh stack segment instead of overflowing.
constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

// decltype(auto) passes the callable's result through, which outline needs to receive its inner
// blocks; the other walks write into captured references and return nothing.
template <class F>
decltype(auto) on_enough_stack(F&& f) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, std::forward<F>(f));
}

constexpr std::string_view NCX_NS = "http://www.daisy.org/z3986/2005/ncx/";
constexpr std::string_view TITLE_PAGE = "text/title_page.xhtml";

// "level" + optional "+" + decimal digits that fit 64 bits.
std::optional<std::uint64_t> level_of_class(std::string_view cls) {
  if (!cls.starts_with("level")) return std::nullopt;
  std::string_view digits = cls.substr(5);
  // from_chars does not accept a leading plus, so one is removed here. A second plus fails the
  // digit test below.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // A number beyond 64 bits reports an error and counts as no level at all, not as a very large
  // one.
  if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// The first class that parses as a level wins. A section without one counts as level 1, so a depth
// of 0 leaves it out.
std::uint64_t section_level(const ast::Attr& attr) {
  for (const std::string& cls : attr.classes)
    if (auto n = level_of_class(cls)) return *n;
  return 1;
}

// Appends to out in document order. Only Divs with the class "section" are entered, so a section
// wrapped in some other block is not found.
void collect_into(const ast::Blocks& blocks, const IdFiles& id_files, std::uint64_t depth,
                  std::vector<TocEntry>& out) {
  for (const ast::Block& block : blocks) {
    const auto* div = std::get_if<ast::Div>(&block);
    if (div == nullptr) continue;
    const ast::Attr& attr = *div->attr;
    if (std::ranges::find(attr.classes, "section") == attr.classes.end()) continue;
    // Compares the level stated in the classes, not the nesting reached so far. A section that is
    // too deep is dropped with everything inside it: at depth 2 a "level3" Div goes, and so does a
    // "level2" Div within it.
    if (section_level(attr) > depth) continue;
    TocEntry entry;
    entry.id = attr.identifier;
    if (auto it = id_files.find(attr.identifier); it != id_files.end()) entry.file = it->second;
    // Only a heading that is a direct child names the section. Without one the label stays empty.
    for (const ast::Block& child : div->content) {
      if (const auto* h = std::get_if<ast::Header>(&child)) {
        entry.label = h->content;
        break;
      }
    }
    on_enough_stack([&] { collect_into(div->content, id_files, depth, entry.children); });
    out.push_back(std::move(entry));
  }
}

// Builds one navPoint and, through recursion, those of its children. The label must already be
// plain text.
Element nav_point(std::size_t& counter, std::string src, std::string label,
                  const std::vector<TocEntry>& children) {
  // The number is taken before the children are built, so a parent always has a lower one than its
  // descendants.
  Element point = Element("navPoint").attr("id", "navPoint-" + std::to_string(counter++));
  point.push(Element("navLabel").child(Element("text").text(std::move(label))));
  point.push(Element("content").attr("src", std::move(src)));
  for (const TocEntry& child : children) {
    on_enough_stack([&] {
      point.push(nav_point(counter, "text/" + child.file + "#" + child.id,
                           ast::to_plain_text(child.label), child.children));
    });
  }
  return point;
}

void render_list(const std::vector<TocEntry>& entries, bool epub3, std::size_t& counter,
                 std::string& out) {
  // An empty list writes nothing, which keeps childless entries free of an empty ol and lets
  // nav_xhtml detect that there are no entries.
  if (entries.empty()) return;
  out += "<ol class=\"toc\">";
  for (const TocEntry& entry : entries) {
    // Kept in a local because the nested lists advance the shared counter. Numbering starts at 1,
    // so the first item is toc-li-1.
    const std::size_t n = ++counter;
    // The rendered label is markup and is appended as it stands, whereas the link target is raw
    // text and goes through the attribute escape.
    std::string label = html::render_epub_inlines(nav_label_inlines(entry.label), epub3);
    if (label.empty()) label = "UNTITLED";
    out += "<li id=\"toc-li-" + std::to_string(n) + "\"><a href=\"text/";
    xml::escape_attribute(out, entry.file + "#" + entry.id);
    out += "\">";
    out += label;
    out += "</a>";
    on_enough_stack([&] { render_list(entry.children, epub3, counter, out); });
    out += "</li>";
  }
  out += "</ol>";
}

std::string escaped_title(const metadata::BookMeta& meta) {
  std::string out;
  // Escaped here because nav_xhtml pastes the title directly into its markup, in the heading and
  // in the fallback entry.
  xml::escape_text(out, meta.title_text.empty() ? std::string_view("UNTITLED") : meta.title_text);
  return out;
}

std::string landmarks(bool has_cover, bool toc) {
  std::string items =
      "    <li>\n      <a href=\"text/title_page.xhtml\" epub:type=\"titlepage\">Title Page</a>\n"
      "    </li>\n";
  if (has_cover) {
    items += "    <li>\n      <a href=\"text/cover.xhtml\" epub:type=\"cover\">Cover</a>\n    </li>\n";
  }
  // The link stays within the page: "#toc" is the id nav_xhtml puts on the contents nav.
  if (toc) {
    items +=
        "    <li>\n      <a href=\"#toc\" epub:type=\"toc\">Table of Contents</a>\n    </li>\n";
  }
  return "<nav epub:type=\"landmarks\" id=\"landmarks\" hidden=\"hidden\">\n  <ol>\n" + items +
         "  </ol>\n</nav>";
}

bool is_section_number(const ast::Inline& inl) {
  const auto* span = std::get_if<ast::Span>(&inl);
  return span != nullptr &&
         std::ranges::find(span->attr->classes, "header-section-number") != span->attr->classes.end();
}

// Declared ahead because it and label_copy call each other, once for each nested inline container.
void push_label_inlines(const ast::Inlines& in, ast::Inlines& out);

ast::Inlines label_copy(const ast::Inlines& in) {
  ast::Inlines out;
  on_enough_stack([&] { push_label_inlines(in, out); });
  return out;
}

// Appends a cleaned copy of in to out: links and images are replaced by their content, notes
// vanish, and other containers are rebuilt around cleaned content. A heading of number span "1",
// Space and "Intro" becomes the span with its class renamed, a no-break space and "Intro".
void push_label_inlines(const ast::Inlines& in, ast::Inlines& out) {
  bool after_number = false;
  for (const ast::Inline& inl : in) {
    // Reads and clears the flag in one step, so only the inline directly after a number is
    // affected. A Space later in the label stays an ordinary one.
    const bool follows_number = std::exchange(after_number, false);
    std::visit(
        [&]<class T>(const T& v) {
          // A label is text: an image in a heading gives its description.
          if constexpr (std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image>) {
            // The content goes straight into the surrounding list, since the label ends up inside
            // the entry's own link and links must not nest.
            push_label_inlines(v.content, out);
          } else if constexpr (std::is_same_v<T, ast::Note>) {
          } else if constexpr (std::is_same_v<T, ast::Span>) {
            // Works on a copy of the attributes, so renaming the class leaves the source label
            // unchanged.
            ast::Attr attr = *v.attr;
            for (std::string& cls : attr.classes)
              if (cls == "header-section-number") cls = "section-header-number";
            ast::Inlines content = label_copy(v.content);
            // A navigation document allows no span without text.
            if (!content.empty()) out.push_back(ast::Span{std::move(attr), std::move(content)});
            // Tests the source inline, because the copy no longer carries the class that marks a
            // number.
            after_number = is_section_number(inl);
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            // Handled apart from the containers below because the quote type has to be carried
            // over as well.
            out.push_back(ast::Quoted{v.quote_type, label_copy(v.content)});
          } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                               std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                               std::is_same_v<T, ast::Superscript> ||
                               std::is_same_v<T, ast::Subscript> || std::is_same_v<T, ast::SmallCaps>) {
            out.push_back(T{label_copy(v.content)});
          } else if constexpr (std::is_same_v<T, ast::Space>) {
            if (follows_number) {
              out.push_back(ast::Str{"\u00a0"});
            } else {
              out.push_back(inl);
            }
          } else {
            out.push_back(inl);
          }
        },
        inl.variant());
  }
}

}  // namespace

TocEntry::TocEntry(std::string id, ast::Inlines label, std::string file,
                   std::vector<TocEntry> children)
    : id(std::move(id)), label(std::move(label)), file(std::move(file)),
      children(std::move(children)) {}

// Each entry is copied without its children first; the children lists are
// then filled from a work list of (copy, original) pairs.  A list is sized
// before any pointer into it is taken, so the pointers stay valid.
TocEntry::TocEntry(const TocEntry& other) : id(other.id), label(other.label), file(other.file) {
  std::vector<std::pair<TocEntry*, const TocEntry*>> pending{{this, &other}};
  while (!pending.empty()) {
    // The pair is copied out before pop_back, since a reference to it would dangle after the pop.
    auto [copy, original] = pending.back();
    pending.pop_back();
    copy->children.reserve(original->children.size());
    for (const TocEntry& child : original->children)
      copy->children.push_back(TocEntry(child.id, child.label, child.file, {}));
    for (std::size_t i = 0; i < original->children.size(); ++i)
      pending.emplace_back(&copy->children[i], &original->children[i]);
  }
}

TocEntry& TocEntry::operator=(const TocEntry& other) {
  // The temporary selects the move assignment, so this does not call itself. The copy is complete
  // before the old children are released, which makes it valid to assign an entry from one of its
  // own descendants.
  if (this != &other) *this = TocEntry(other);
  return *this;
}

// The children of every entry taken off the work list are moved onto it
// before the entry is dropped, so each destructor frees one childless level.
TocEntry::~TocEntry() {
  if (children.empty()) return;
  std::vector<TocEntry> pending = std::move(children);
  while (!pending.empty()) {
    // Moved out before the pop, so that the element pop_back destroys no longer has any children.
    TocEntry entry = std::move(pending.back());
    pending.pop_back();
    for (TocEntry& child : entry.children) pending.push_back(std::move(child));
    // The moved-from children have empty lists, so their destructors return at the first test.
    entry.children.clear();
  }
}

bool TocEntry::operator==(const TocEntry& other) const {
  std::vector<std::pair<const TocEntry*, const TocEntry*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    // The child counts must match before the pairs are queued, because the loop below indexes both
    // lists with the same i.
    if (a->id != b->id || a->file != b->file || a->children.size() != b->children.size() ||
        a->label != b->label)
      return false;
    for (std::size_t i = 0; i < a->children.size(); ++i)
      pending.emplace_back(&a->children[i], &b->children[i]);
  }
  return true;
}

// Applies no depth limit and keeps attributes, first heading and nested sections, so collect gives
// the same entries from the outline as from the full blocks, whatever the depth.
ast::Blocks outline(const ast::Blocks& blocks) {
  ast::Blocks out;
  for (const ast::Block& block : blocks) {
    const auto* div = std::get_if<ast::Div>(&block);
    if (div == nullptr) continue;
    if (std::ranges::find(div->attr->classes, "section") == div->attr->classes.end()) continue;
    ast::Div kept{div->attr, {}};
    for (const ast::Block& child : div->content) {
      if (const auto* h = std::get_if<ast::Header>(&child)) {
        kept.content.push_back(*h);
        break;
      }
    }
    ast::Blocks inner = on_enough_stack([&] { return outline(div->content); });
    for (ast::Block& b : inner) kept.content.push_back(std::move(b));
    out.push_back(std::move(kept));
  }
  return out;
}

std::vector<TocEntry> collect(const ast::Blocks& blocks, const IdFiles& id_files,
                              std::uint64_t depth) {
  std::vector<TocEntry> out;
  collect_into(blocks, id_files, depth, out);
  return out;
}

ast::Inlines nav_label_inlines(const ast::Inlines& inlines) { return label_copy(inlines); }

std::string toc_ncx(const metadata::BookMeta& meta, const metadata::BookMeta& doc_meta,
                    const std::vector<TocEntry>& entries, const std::optional<std::string>& cover_id) {
  Element head("head");
  auto meta_el = [&](std::string name, std::string content) {
    head.push(Element("meta").attr("name", std::move(name)).attr("content", std::move(content)));
  };
  // The first identifier is also the one content_opf numbers epub-id-1 and names as the unique
  // one, so both documents carry the same id when given the same meta. With no identifiers the
  // content is empty.
  meta_el("dtb:uid", meta.identifiers.empty() ? std::string() : meta.identifiers.front().text);
  meta_el("dtb:depth", "1");
  meta_el("dtb:totalPageCount", "0");
  meta_el("dtb:maxPageNumber", "0");
  if (cover_id) meta_el("cover", *cover_id);

  Element nav_map("navMap");
  std::size_t counter = 0;
  // The title page comes first and takes navPoint-0, so the sections start at navPoint-1. Its
  // label is the document's own title, while docTitle below uses the one from meta.
  nav_map.push(nav_point(counter, std::string(TITLE_PAGE), doc_meta.title_text, {}));
  for (const TocEntry& entry : entries) {
    nav_map.push(nav_point(counter, "text/" + entry.file + "#" + entry.id,
                           ast::to_plain_text(entry.label), entry.children));
  }

  Element root = Element("ncx").attr("version", "2005-1").attr("xmlns", std::string(NCX_NS));
  root.push(std::move(head));
  root.push(Element("docTitle").child(
      Element("text").text(meta.title_text.empty() ? std::string("UNTITLED") : meta.title_text)));
  root.push(std::move(nav_map));
  return root.render_document_pretty();
}

std::string nav_xhtml(bool epub3, const metadata::BookMeta& meta,
                      const metadata::BookMeta& doc_meta, const std::vector<TocEntry>& entries,
                      bool has_cover, bool toc, const std::vector<std::string>& stylesheets,
                      const std::optional<std::string>& title_fallback) {
  const std::string title = escaped_title(meta);
  std::string list;
  std::size_t counter = 0;
  render_list(entries, epub3, counter, list);
  // With no entries the page still gets one link, to the title page, so the contents list is never
  // empty.
  if (list.empty()) {
    list = "<ol class=\"toc\"><li id=\"toc-li-1\"><a href=\"text/title_page.xhtml\">" + title +
           "</a></li></ol>";
  }
  const std::string heading = "<h1 id=\"toc-title\">" + title + "</h1>";
  // The nav element and the landmarks belong to EPUB 3; the EPUB 2 page holds the same heading and
  // list in a plain div.
  const std::string body =
      epub3 ? "<nav epub:type=\"toc\" role=\"doc-toc\" id=\"toc\">" + heading + list + "</nav>\n" +
                  landmarks(has_cover, toc)
            : "<div id=\"toc\">" + heading + list + "</div>";

  std::string page_title = doc_meta.title_text;
  // The page title comes from the document, then from the fallback. A fallback of "-" is not used
  // as a title and gives "UNTITLED", as a missing one does.
  if (page_title.empty()) {
    page_title = (title_fallback && *title_fallback != "-") ? *title_fallback : "UNTITLED";
  }
  return pages::xhtml_page(epub3, meta.language, page_title, "", pages::PageKind::Front,
                           stylesheets, "", body);
}

}  // namespace velto_writers::epub::navigation
