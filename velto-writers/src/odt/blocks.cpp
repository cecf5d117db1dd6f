// Blocks as OpenDocument text elements, each paragraph with a named style:
// the block kind's own, one handed down by an enclosing block, or the body
// styles chosen by `first_paragraph`.
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/odt/builder.hpp"

namespace velto_writers::odt {

namespace ast = velto_ast::ast;
using velto_core::container::xml::escape_attribute;

namespace {

// Tells whether an inline counts as nothing when deciding if a paragraph is worth writing. Raw
// content for another format counts as blank, while a forced line break or an empty `Str` counts
// as content.
bool is_blank(const ast::Inline& in) {
  if (std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in)) return true;
  const auto* raw = std::get_if<ast::RawInline>(&in);
  return raw != nullptr && !helpers::is_opendocument(raw->format->name);
}

bool is_display_math(const ast::Inline& in) {
  const auto* m = std::get_if<ast::Math>(&in);
  return m != nullptr && m->math_type == ast::MathType::DisplayMath;
}

bool has_content(std::span<const ast::Inline> inlines) {
  return std::any_of(inlines.begin(), inlines.end(), [](const ast::Inline& in) { return !is_blank(in); });
}

// Narrower than `is_blank`, as it leaves out foreign raw inlines. It serves to trim the ends of a
// group, and `has_content` then judges what remains.
bool is_space_or_break(const ast::Inline& in) {
  return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in);
}

// Gathers the inline lists of plain blocks and paragraphs in document order, looking inside quotes
// and divs. Other kinds, such as lists, tables and code, contribute nothing.
void collect_runs(const ast::Blocks& blocks, std::vector<const ast::Inlines*>& out) {
  for (const ast::Block& block : blocks) {
    if (const auto* p = std::get_if<ast::Plain>(&block)) {
      out.push_back(&p->content);
    } else if (const auto* p = std::get_if<ast::Para>(&block)) {
      out.push_back(&p->content);
    } else if (const auto* q = std::get_if<ast::BlockQuote>(&block)) {
      grow([&] { collect_runs(q->content, out); });
    } else if (const auto* d = std::get_if<ast::Div>(&block)) {
      grow([&] { collect_runs(d->content, out); });
    }
  }
}

}  // namespace

// The pointers refer into `blocks`, which must outlive the returned vector and stay unchanged
// while it is in use.
std::vector<const ast::Inlines*> helpers::collect_caption_runs(const ast::Blocks& blocks) {
  std::vector<const ast::Inlines*> out;
  collect_runs(blocks, out);
  return out;
}

// Despite its general name, this hands the quotation style to each block. Paragraphs and line
// blocks use it and divs pass it on, while lists, tables and code blocks are rendered without it.
void Builder::render_blocks(const ast::Blocks& blocks) {
  for (const ast::Block& block : blocks) render_block(block, "Quotations");
}

void Builder::flowing_paragraph(std::span<const ast::Inline> inlines) {
  // The inlines are written first and the opening tag is supplied for this offset afterwards,
  // because its style is settled only once the walk is over.
  std::size_t start = body.size();
  Decos none;
  walk(inlines, none);
  // Taken only now: a note in the inlines renders blocks that may set it.
  bool first = first_paragraph;
  first_paragraph = false;
  insert(start, first ? kInsertFirstParagraph : kInsertBodyParagraph);
  body += "</text:p>";
}

void Builder::code_block(std::string_view text) {
  // Drops one final line break, so it does not yield an extra empty paragraph. "a\n\nb\n" gives
  // three paragraphs: "a", an empty one and "b". Empty text still gives one empty paragraph, since
  // the loop writes before it tests for the end.
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::size_t i = 0;
  while (true) {
    std::size_t j = text.find('\n', i);
    std::string_view line = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    body += R"(<text:p text:style-name="Preformatted_20_Text">)";
    push_verbatim(line);
    body += "</text:p>";
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
}

// The content comes first and the caption below it. The content has the figure style even when the
// caption is empty and left out.
void Builder::figure(const ast::Caption& caption, const ast::Blocks& blocks) {
  for (const ast::Block& block : blocks) render_block(block, "FigureWithCaption");
  if (!caption.blocks.empty()) caption_block("FigureCaption", caption.blocks);
}

// Joins all runs of the caption into one paragraph with line breaks between them; with no runs the
// paragraph is still written, but empty. `style` goes into the attribute unescaped, so it must be
// a fixed name without markup characters.
void Builder::caption_block(std::string_view style, const ast::Blocks& blocks) {
  auto runs = helpers::collect_caption_runs(blocks);
  body += "<text:p text:style-name=\"";
  body += style;
  body += "\">";
  Decos none;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i != 0) body += "<text:line-break />";
    walk(*runs[i], none);
  }
  body += "</text:p>";
}

// `style` is the paragraph style handed down, or empty to let `first_paragraph` choose. Kinds
// other than paragraphs, line blocks and divs set that flag after their content, since rendering
// the content may clear it; the next unstyled paragraph then opens a new run of text. A kind
// without a branch here would be dropped silently.
void Builder::render_block(const ast::Block& block, Style style) {
  grow([&] {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
            inline_block(x.content, style);
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            std::string_view name;
            // A style handed down leaves `first_paragraph` untouched, so the flag still waits for
            // the next unstyled paragraph.
            if (style) {
              name = *style;
            } else {
              name = first_paragraph ? "First_20_paragraph" : "Text_20_body";
              first_paragraph = false;
            }
            body += "<text:p text:style-name=\"";
            escape_attribute(body, name);
            body += "\">";
            Decos none;
            for (std::size_t i = 0; i < x.lines.size(); ++i) {
              if (i != 0) body += "<text:line-break />";
              walk(x.lines[i], none);
            }
            body += "</text:p>";
          } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
            code_block(x.text);
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
            // Matching raw text goes out as it stands, without escaping. Text for another format
            // is dropped, yet the paragraph after it still counts as a first one.
            if (helpers::is_opendocument(x.format->name)) body += x.text;
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
            first_paragraph = true;
            render_blocks(x.content);
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
            ordered_list(x.list_attributes, x.items);
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::BulletList>) {
            bullet_list(x.items);
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            definition_list(x.items);
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            table_between_lists(*x.table);
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::Header>) {
            // The style name stops at 6 while the outline level does not: level 9 gets the style
            // of heading 6 with outline level 9. Level 0 or below becomes 1 in both.
            std::int64_t s = std::clamp<std::int64_t>(x.level, 1, 6);
            std::int64_t o = std::max<std::int64_t>(x.level, 1);
            body += "<text:h text:style-name=\"Heading_20_" + std::to_string(s) + "\" text:outline-level=\"" +
                    std::to_string(o) + "\">";
            const std::string& id = x.attr->identifier;
            if (!id.empty()) {
              body += "<text:bookmark-start text:name=\"";
              escape_attribute(body, id);
              body += "\" />";
            }
            Decos none;
            walk(x.content, none);
            // The same test as at the start, so each bookmark that is opened around the heading's
            // text is closed under the same name.
            if (!id.empty()) {
              body += "<text:bookmark-end text:name=\"";
              escape_attribute(body, id);
              body += "\" />";
            }
            body += "</text:h>";
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
            body += R"(<text:p text:style-name="Horizontal_20_Line" />)";
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            figure(*x.caption, x.content);
            first_paragraph = true;
          } else if constexpr (std::is_same_v<T, ast::Div>) {
            const std::string& id = x.attr->identifier;
            // A list item holds no section either: the lists are closed
            // around it and go on inside it.
            if (!id.empty()) {
              std::vector<OpenList> lists = suspend_lists();
              body += "<text:section text:name=\"";
              escape_attribute(body, id);
              body += "\">";
              resume_lists(std::move(lists));
            }
            // The first `custom-style` attribute decides. If its value is empty, the inherited
            // style stays and later ones are not looked at. The view points into the document,
            // which outlives the loop below.
            Style inner = style;
            for (const auto& [k, v] : x.attr->attributes) {
              if (k == "custom-style") {
                if (!v.empty()) inner = std::string_view(v);
                break;
              }
            }
            for (const ast::Block& b : x.content) render_block(b, inner);
            if (!id.empty()) {
              // The section was opened with the lists closed, so they must be closed again before
              // its end tag, or the elements would overlap.
              std::vector<OpenList> lists = suspend_lists();
              body += "</text:section>";
              resume_lists(std::move(lists));
            }
          }
        },
        static_cast<const ast::BlockVariant&>(block));
  });
}

// Writes a block's inlines as one paragraph, or as several when display formulas are among them.
// Text, a space, a formula, a space and more text become three paragraphs, with the spaces next to
// the formula trimmed away.
void Builder::inline_block(const ast::Inlines& inlines, Style style) {
  std::span<const ast::Inline> all(inlines);
  if (std::any_of(all.begin(), all.end(), is_display_math)) {
    // Display formulas stand in paragraphs of their own, between the
    // groups of other inlines, each in the block's style (a quotation's).
    auto emit = [&](std::span<const ast::Inline> group) {
      if (!style) {
        flowing_paragraph(group);
        return;
      }
      body += "<text:p text:style-name=\"";
      escape_attribute(body, *style);
      body += "\">";
      Decos none;
      walk(group, none);
      body += "</text:p>";
    };
    std::size_t i = 0;
    while (i < all.size()) {
      bool display = is_display_math(all[i]);
      // Extends the group while the kind stays the same, so formulas that touch share a paragraph.
      // Two formulas with only a space between them form three groups, and the middle one is
      // trimmed to nothing and skipped.
      std::size_t j = i;
      while (j < all.size() && is_display_math(all[j]) == display) ++j;
      std::span<const ast::Inline> group = all.subspan(i, j - i);
      i = j;
      if (display) {
        emit(group);
        continue;
      }
      while (!group.empty() && is_space_or_break(group.front())) group = group.subspan(1);
      while (!group.empty() && is_space_or_break(group.back())) group = group.first(group.size() - 1);
      // A group holding only raw content for another format survives the trimming but is dropped
      // here, whatever `keep_empty_paragraphs` says.
      if (has_content(group)) emit(group);
    }
    return;
  }
  // A styled block is passed on even when it is empty. An unstyled one with only blanks is skipped
  // unless `keep_empty_paragraphs` is set, and skipping it leaves `first_paragraph` as it was.
  if (style) {
    paragraph(*style, inlines);
  } else if (has_content(all) || keep_empty_paragraphs) {
    flowing_paragraph(all);
  }
}

}  // namespace velto_writers::odt
