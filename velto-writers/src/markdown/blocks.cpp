#include <algorithm>
#include <utility>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/html_attr.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/markdown/helpers.hpp"
#include "velto-writers/src/markdown/state.hpp"
#include "velto-writers/src/markdown_common/markdown_common.hpp"
#include "velto-ast/src/plain.hpp"

namespace velto_writers::markdown {
namespace {

using E = Extension;
namespace mdc = markdown_common;

std::size_t minus(std::size_t width, std::size_t n) { return width > n ? width - n : 0; }

// The code without its blank lines at either end.
std::string_view trim_blank_lines(std::string_view code) {
  auto blank = [](std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
  };
  while (!code.empty()) {
    std::size_t nl = code.find('\n');
    if (nl == std::string_view::npos || !blank(code.substr(0, nl))) break;
    code.remove_prefix(nl + 1);
  }
  while (!code.empty()) {
    std::size_t nl = code.rfind('\n');
    std::string_view last = nl == std::string_view::npos ? code : code.substr(nl + 1);
    if (!blank(last)) break;
    code = nl == std::string_view::npos ? std::string_view() : code.substr(0, nl);
  }
  return code;
}

std::string_view strip_one_newline(std::string_view s) {
  if (s.ends_with('\n')) s.remove_suffix(1);
  return s;
}

// A second line of nothing but dashes, colons, bars and blanks would read
// as a pipe table's delimiter row under the first: its first dash or colon
// is escaped.
void keep_off_delimiter_row(std::string& out) {
  std::size_t nl = out.find('\n');
  if (nl == std::string::npos || out.compare(nl + 1, 2, "| ") != 0) return;
  std::size_t start = nl + 3;
  std::size_t end = std::min(out.find('\n', start), out.size());
  std::string_view line(out.data() + start, end - start);
  if (line.find_first_not_of("-:| ") != std::string_view::npos ||
      line.find('-') == std::string_view::npos)
    return;
  out.insert(start + line.find_first_of("-:"), 1, '\\');
}

}  // namespace

std::string State::line_block(const ast::LineBlock& lb) {
  std::string out;
  bool bars = has(E::LineBlocks);
  for (std::size_t i = 0; i < lb.lines.size(); ++i) {
    if (i > 0) {
      if (!bars) out += hard_break();
      out += '\n';
    }
    if (bars) out += "| ";
    const ast::Inlines& line = lb.lines[i];
    if (!bars || std::none_of(line.begin(), line.end(), [](const ast::Inline& x) {
          return std::holds_alternative<ast::LineBreak>(x);
        })) {
      out += inlines_oneline(line);
      continue;
    }
    // A break inside a line starts the next line of the block.
    ast::Inlines segment;
    for (const auto& x : line) {
      if (std::holds_alternative<ast::LineBreak>(x)) {
        out += inlines_oneline(segment);
        out += "\n| ";
        segment.clear();
      } else {
        segment.push_back(x);
      }
    }
    out += inlines_oneline(segment);
  }
  if (bars) keep_off_delimiter_row(out);
  return out;
}

std::string State::block(const ast::Block& b, std::size_t width) {
  const bool fence = std::exchange(fence_code, false);
  std::string out = std::visit(
      [&](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
          Pieces pieces;
          extend_pieces(x.content, pieces);
          mdc::trim_edge_breaks(pieces, hard_break());
          helpers::escape_leading_markers(pieces, extensions, commonmark);
          mdc::encode_edge_no_breaks(pieces);
          std::string text = fill_paragraph(pieces, width);
          // A paragraph of one described image is read as a figure: a
          // blank, as a reference, keeps it a paragraph.  So is plain text
          // that a blank line follows, in an item or a definition.
          if (has(E::ImplicitFigures) && x.content.size() == 1) {
            const auto* img = std::get_if<ast::Image>(&x.content[0]);
            if (img != nullptr && !img->content.empty()) text += "&#32;";
          }
          return text;
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          return line_block(x);
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          const ast::Attr& attr = *x.attr;
          bool fences = has(E::BacktickCodeBlocks) || has(E::FencedCodeBlocks);
          char fence_char = has(E::BacktickCodeBlocks) ? '`' : '~';
          // Code an indented block cannot carry (none, or blank first or
          // last lines) is fenced wherever a fence can be read, and so is
          // code after another block of a tight item, which a blank line
          // would make loose.
          bool indentable = mdc::indentable_code(x.text) && !fence;
          // Without fences the blank lines at either end cannot be held;
          // left out, the code still meets the separator it needs.
          if (!fences) return mdc::indent_code(trim_blank_lines(x.text));
          std::string info;
          if (has(E::FencedCodeAttributes)) {
            auto extended = helpers::extended_code_info(attr);
            if (!extended && indentable) return mdc::indent_code(x.text);
            if (extended) info = std::move(*extended);
          } else if (!attr.classes.empty() && !attr.classes[0].empty()) {
            info = " " + attr.classes[0];
          } else if (attr_is_empty(attr) && indentable) {
            return mdc::indent_code(x.text);
          }
          std::string fence(helpers::fence_run_len(strip_one_newline(x.text), fence_char),
                            fence_char);
          return mdc::fenced_code(x.text, fence, info);
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          const std::string& f = x.format->name;
          std::string_view raw = strip_one_newline(x.text);
          // Where the reader takes an element's content as Markdown, HTML
          // whose text would read as markup there is fenced as raw HTML.
          bool html = markdown_common::is_html_format(f) && has(E::RawHtml);
          bool fenced = html && has(E::MarkdownInHtmlBlocks) && has(E::RawAttribute) &&
                        helpers::html_text_reads_as_markup(raw);
          if (html && !fenced && !commonmark && !has(E::MarkdownInHtmlBlocks))
            return helpers::break_after_elements(raw);
          if ((html && !fenced) || ((f == "latex" || f == "tex") && has(E::RawTex)))
            return std::string(raw);
          if (!has(E::RawAttribute)) return {};
          std::string fence(helpers::fence_run_len(raw, '`'), '`');
          std::string s = fence + "{=" + f + "}\n";
          if (!raw.empty()) {
            s += raw;
            s += '\n';
          }
          s += fence;
          return s;
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          // A quote's paragraphs are no tight item's, so outside the
          // CommonMark dialects no list interrupts them.
          bool saved = std::exchange(tight, tight && commonmark);
          std::string quoted = blocks_to_string(x.content, minus(width, 2));
          tight = saved;
          return mdc::quote_block(quoted);
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          return ordered_list(x, width);
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          return bullet_list(x, width);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          return has(E::DefinitionLists) ? definition_list(x, width)
                                         : definition_list_fallback(x, width);
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          std::int64_t level = std::clamp<std::int64_t>(x.level, 1, 6);
          std::string marker(static_cast<std::size_t>(level), '#');
          const ast::Attr& attr = *x.attr;
          std::string text = inlines_oneline(mdc::one_line(x.content));
          bool implicit = helpers::header_attr_implicit(
              attr, x.content, has(E::AutoIdentifiers) || has(E::GfmAutoIdentifiers));
          std::string suffix;
          if (has(E::MmdHeaderIdentifiers)) {
            if (!implicit) suffix = " [" + attr.identifier + "]";
          } else if (has(E::HeaderAttributes) && !implicit) {
            suffix = " " + attr_braces(attr);
          }
          // These readers strip a closing run of "#" even after a backslash,
          // so a heading ending in "#" gets a closing sequence of its own.
          if (!commonmark && suffix.empty() && text.ends_with('#')) text += " #";
          // They also take a closing "[...]" for an identifier, escaped or
          // not: a final bracket of the text is a reference.
          if (!commonmark && suffix.empty() && text.ends_with("\\]") &&
              (text.size() < 3 || text[text.size() - 3] != '\\'))
            text.replace(text.size() - 2, 2, "&#93;");
          // Markup ending in a bracket (a note reference) would still be
          // taken for one, and an identifier after it is not read (it
          // would follow a "]"): a blank, as a reference, ends the text.
          if (has(E::MmdHeaderIdentifiers) && suffix.empty() && text.ends_with(']'))
            text += "&#32;";
          if (!text.empty()) return marker + " " + text + suffix;
          std::string s = marker + suffix;
          while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
            s.pop_back();
          return s;
        } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
          // A rule takes the width it is given and needs none of its own.
          return mdc::rule(measuring ? 0 : width);
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          return table(*x.table, width);
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          return figure(x);
        } else if constexpr (std::is_same_v<T, ast::Div>) {
          const ast::Attr& attr = *x.attr;
          bool html = has(E::NativeDivs) || has(E::MarkdownInHtmlBlocks) || commonmark;
          // Without a syntax for divs, a div that carries attributes (an
          // alert's kind, say) is written as HTML, where the dialect has it;
          // the divs inside go with it, each written once.
          if (!has(E::FencedDivs) && !html && !has(E::MarkdownAttribute) && has(E::RawHtml) &&
              !attr_is_empty(attr)) {
            ast::Blocks one;
            one.push_back(b);
            std::string text =
                html::render_with_flavor(one, html::HtmlFlavor::Html5, wrap, 72, false, nullptr);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            return encode_html_block_blank_lines(text);
          }
          bool saved = std::exchange(tight, tight && commonmark);
          std::string content = blocks_to_string(x.content, width);
          tight = saved;
          if (has(E::FencedDivs)) {
            std::string fence(helpers::colon_fence_len(content), ':');
            std::string s = fence + helpers::div_opener(attr, commonmark) + "\n";
            if (!content.empty()) {
              s += content;
              s += '\n';
            }
            s += fence;
            return s;
          }
          if (html || has(E::MarkdownAttribute)) {
            std::string s = "<div" + common::html_attr::render_attr_tokens(
                                         attr, &common::html_attr::escape_attr);
            if (has(E::MarkdownAttribute)) s += " markdown=\"1\"";
            s += ">\n\n";
            s += content;
            s += "\n\n</div>";
            return s;
          }
          return content;
        }
      },
      b.variant());
  velto_core::budget::charge(out.size());
  return out;
}

std::string State::figure(const ast::Figure& fig) {
  if (has(E::ImplicitFigures) && attr_is_empty(*fig.attr) && fig.content.size() == 1) {
    const auto* plain = std::get_if<ast::Plain>(&fig.content[0]);
    const ast::Image* img = nullptr;
    if (plain != nullptr && plain->content.size() == 1)
      img = std::get_if<ast::Image>(&plain->content[0]);
    if (img != nullptr && img->attr()->identifier.empty() && img->attr()->classes.empty()) {
      if (auto caption = helpers::caption_blocks_as_inlines(fig.caption->blocks)) {
        std::string alt = ast::to_plain_text(img->content);
        ast::Attr attr = *img->attr();
        if (!alt.empty() && alt != ast::to_plain_text(*caption))
          attr.attributes.insert(attr.attributes.begin(), {"alt", alt});
        if (!image_renders_as_html(extensions, attr)) {
          Pieces pieces;
          image(attr, *caption, *img->target(), pieces);
          return pieces_to_string(pieces);
        }
      }
    }
  }
  ast::Blocks one;
  one.push_back(fig);
  return encode_html_block_blank_lines(
      html::render_with_flavor(one, html::HtmlFlavor::Html5, wrap, 72, false, nullptr));
}

}  // namespace velto_writers::markdown
