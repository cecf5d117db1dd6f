// Directives: the body cut apart and dispatched by name.  Names whose own
// builders are not written yet give the generic container, as every
// unknown name does.
#include <algorithm>
#include <iterator>
#include <limits>

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/rst/directives.hpp"
#include "velto-readers/src/rst/inline_helpers.hpp"
#include "velto-readers/src/rst/markers.hpp"
#include "velto-readers/src/rst/parser.hpp"

namespace velto_readers::rst {

namespace {

constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 16 * 1024 * 1024;
constexpr std::size_t kIncludeRedZone = 4 * 1024 * 1024;

// Builds a paragraph that holds the image, inside a link when there is a "target".
ast::Block image_block(const directives::SplitDirective& parts) {
  directives::ImageParts image = directives::image_parts(parts.argument, parts.options);
  // image_parts gathers only the "class" words; this replaces them with the list that also carries
  // the alignment class.
  image.attr.classes = directives::image_classes(parts.options);
  if (image.alt.empty()) image.alt.push_back(ast::Str{"image"});
  ast::Inlines shown;
  shown.push_back(ast::Image{std::move(image.attr), std::move(image.alt), ast::Target{std::move(image.destination), ""}});
  // The first "target" wins. The image moves into the link, and the link then takes its place in
  // `shown`, so the paragraph below is built the same way in both cases.
  for (const auto& [key, value] : parts.options) {
    if (key != "target") continue;
    ast::Inlines linked;
    linked.push_back(ast::Link{ast::Attr{}, std::move(shown), ast::Target{value, ""}});
    shown = std::move(linked);
    break;
  }
  return ast::Para{std::move(shown)};
}

}  // namespace

// The whole content becomes the caption. The image keeps the "class" words from image_parts, and
// figure_attr gives them to the figure too, along with "figclass" and the alignment, which the
// image does not get.
ast::Block Parser::figure(const directives::SplitDirective& parts) {
  directives::ImageParts image = directives::image_parts(parts.argument, parts.options);
  ast::Blocks caption = nested_blocks(parts.content);
  if (!caption.empty()) {
    // Only the first block changes from paragraph to plain text; the blocks after it stay as
    // parsed. The new `Plain` takes the content before the assignment destroys the paragraph.
    if (auto* para = std::get_if<ast::Para>(&caption.front())) caption.front() = ast::Plain{std::move(para->content)};
  }
  // Without an "alt" text the image takes a copy of the caption's first block, since the caption
  // itself still needs it. This must follow the change to `Plain` above, or a paragraph would not
  // be found here.
  if (image.alt.empty() && !caption.empty()) {
    if (const auto* plain = std::get_if<ast::Plain>(&caption.front())) image.alt = plain->content;
  }
  ast::Inlines body;
  body.push_back(ast::Image{std::move(image.attr), std::move(image.alt), ast::Target{std::move(image.destination), ""}});
  ast::Blocks content;
  content.push_back(ast::Plain{std::move(body)});
  return ast::Figure{directives::figure_attr(parts.options), ast::Caption{std::nullopt, std::move(caption)},
                     std::move(content)};
}

// Reads "name(base)" with its options and stores the role under its name: "big(strong)" gives the
// name "big" and the base "strong". Without a parenthesis, or with nothing inside it, the base
// keeps its default.
void Parser::register_role(std::string_view argument, const tables::Options& options) {
  const std::string_view text = trim(argument);
  std::string_view name = text;
  definitions::RoleDef role;
  if (const std::size_t open = text.find('('); open != std::string_view::npos) {
    name = trim(text.substr(0, open));
    std::string_view base = text.substr(open + 1);
    while (base.ends_with(")")) base.remove_suffix(1);
    base = trim(base);
    if (!base.empty()) role.base = std::string(base);
  }
  // A role without a name is dropped, leaving `roles` as it was.
  if (name.empty()) return;
  for (const auto& [key, value] : options) {
    if (key == "class") {
      for (auto& w : directives::words(value)) role.classes.push_back(std::move(w));
    } else if (key == "format" && !role.format) {
      role.format = std::string(trim(value));
    } else if (key == "language" && !role.language) {
      role.language = std::string(trim(value));
    }
  }
  // Only the first option of each counts, and an empty one gives none.
  if (role.format && role.format->empty()) role.format.reset();
  if (role.language && role.language->empty()) role.language.reset();
  // Defining a name again replaces the earlier role completely, including its classes.
  roles[std::string(name)] = std::move(role);
}

// Gathers the citations into one definition list inside a `Div` named "citations". Each term is a
// span with the label as both its text and its identifier, so a link to the label can land there.
std::optional<ast::Block> Parser::citation_block() {
  // Without citations there is no block at all, rather than an empty container.
  if (definitions.citations.empty()) return std::nullopt;
  ast::DefinitionList list;
  for (const auto& [label, body] : definitions.citations) {
    ast::Attr attr;
    attr.identifier = label;
    attr.classes.push_back("citation-label");
    ast::Inlines shown;
    shown.push_back(ast::Str{label});
    ast::Inlines term;
    term.push_back(ast::Span{std::move(attr), std::move(shown)});
    std::vector<ast::Blocks> definitions_of;
    definitions_of.push_back(nested_blocks(body));
    list.items.push_back(ast::DefinitionItem{std::move(term), std::move(definitions_of)});
  }
  ast::Attr attr;
  attr.identifier = "citations";
  ast::Blocks content;
  content.push_back(std::move(list));
  return ast::Div{std::move(attr), std::move(content)};
}

// Turns each line between the outer blank ones into one line of the block; blank lines in the
// middle are kept as empty lines.
ast::Block Parser::line_block_directive(const Lines& content) {
  std::size_t begin = 0;
  std::size_t end = content.size();
  while (begin < end && is_blank(content[begin])) ++begin;
  while (end > begin && is_blank(content[end - 1])) --end;
  // A line indented more than the least indented one keeps the difference
  // as no-break spaces, as a "| " line does.
  std::size_t common = std::numeric_limits<std::size_t>::max();
  // Blank lines do not count towards the common indent, or an empty one would pull it down to 0.
  // If all lines are blank the range is empty and `common` is not used.
  for (std::size_t k = begin; k < end; ++k) {
    if (!is_blank(content[k])) common = std::min(common, indent_of(content[k]));
  }
  ast::LineBlock block;
  for (std::size_t k = begin; k < end; ++k) {
    std::string text;
    // The test also guards the subtraction: a blank line may be indented less than `common`, and
    // the unsigned difference would wrap. With indents 2 and 4, `common` is 2 and the second line
    // gets two no-break spaces.
    if (!is_blank(content[k])) {
      for (std::size_t n = indent_of(content[k]) - common; n > 0; --n) text += "\u00A0";
    }
    text += trim(content[k]);
    block.lines.push_back(inlines(text));
  }
  return block;
}

// Parses the file as a document of its own and appends its blocks to `out`. Where the depth is
// used up or the file cannot be read, nothing is added and no error is raised here.
void Parser::include(std::string_view path, ast::Blocks& out) {
  // An included file counts one level of nesting as well as of inclusion.
  if (include_depth >= kMaxIncludeDepth || nesting >= kMaxNesting) return;
  const std::optional<std::string> text = shared.files.read(path);
  if (!text) return;
  // An included text starts with a deep stack, so that the walks over it
  // (parse, resolution) do not each take a fresh segment for every block.
  ast::Blocks blocks = velto_core::stack::maybe_grow(kIncludeRedZone, kSegment, [&] {
    // `shared` is handed on because it holds the file reader, whose totals cover nested inclusions
    // as well. Both depths go up by one, so a file that includes itself comes to an end.
    return document_blocks(*text, extensions, shared, include_depth + 1, nesting + 1, section_styles);
  });
  for (auto& b : blocks) out.push_back(std::move(b));
}

// Splits the body once, then tries the names in turn; a branch that matches returns, so the code
// at the end sees only names that no branch took. Some branches add no block and change only the
// parser's state: "default-role" and "role" affect how roles are read.
void Parser::directive(std::string_view name, Slice lines, std::size_t start, std::size_t end, ast::Blocks& out) {
  // The marker runs to the "::" after the name, whatever its letter case.
  const std::string_view line = lines[start];
  const std::size_t colons = line.find("::");
  const std::size_t marker = colons == std::string_view::npos ? line.size() : colons + 2;
  // The width is counted in characters, not bytes, so a name with non-ASCII letters does not shift
  // it. For ".. note:: Text" the colons are at 7 and the marker is 9 wide.
  const Lines body = markers::explicit_body(lines, start, end, char_count(line.substr(0, marker)));
  directives::SplitDirective parts = directives::split_directive(body);

  if (name == "default-role") {
    const std::string_view role = trim(parts.argument);
    // An empty argument puts back the standard default role.
    default_role = role.empty() ? "title-reference" : std::string(role);
    return;
  }
  if (name == "include") {
    include(trim(parts.argument), out);
    return;
  }
  if (name == "image") {
    out.push_back(image_block(parts));
    return;
  }
  if (name == "figure") {
    out.push_back(figure(parts));
    return;
  }
  // The lines after argument, options and blank lines, for the directives whose first line is an
  // argument. Those without one call directive_content on `body` instead.
  const Lines content(parts.content.begin(), parts.content.end());
  static constexpr std::string_view kAdmonitions[] = {"attention", "caution", "danger",    "error",  "hint",
                                                       "important", "note",    "tip",       "warning"};
  if (std::find(std::begin(kAdmonitions), std::end(kAdmonitions), name) != std::end(kAdmonitions)) {
    ast::Blocks blocks;
    ast::Blocks title;
    ast::Inlines word;
    word.push_back(ast::Str{directives::capitalize(name)});
    title.push_back(ast::Para{std::move(word)});
    blocks.push_back(directives::class_div({"title"}, std::move(title)));
    // An admonition may begin with text right after the marker. `parts` holds that line as the
    // argument, so the content is taken from `body` to keep it.
    for (auto& b : nested_blocks(directives::directive_content(body))) blocks.push_back(std::move(b));
    out.push_back(directives::options_div(name, parts.options, std::move(blocks)));
    return;
  }
  if (name == "admonition") {
    ast::Blocks blocks;
    // The argument, when there is one, becomes the first paragraph, ahead of the content.
    if (!is_blank(parts.argument)) blocks.push_back(ast::Para{inlines(trim(parts.argument))});
    for (auto& b : nested_blocks(content)) blocks.push_back(std::move(b));
    out.push_back(directives::class_div({"admonition"}, std::move(blocks)));
    return;
  }
  if (name == "topic" || name == "sidebar") {
    ast::Blocks blocks;
    if (!is_blank(parts.argument)) {
      std::string title(trim(parts.argument));
      if (name == "sidebar") {
        // A sidebar's first "subtitle" joins the title: "Notes" and "Part one" give "Notes: Part
        // one". Without a title it is not looked at here.
        for (const auto& [key, value] : parts.options) {
          if (key != "subtitle") continue;
          title += ": ";
          title += trim(value);
          break;
        }
      }
      ast::Inlines strong;
      strong.push_back(ast::Strong{inlines(title)});
      blocks.push_back(ast::Para{std::move(strong)});
    }
    for (auto& b : nested_blocks(content)) blocks.push_back(std::move(b));
    out.push_back(directives::options_div(name, parts.options, std::move(blocks)));
    return;
  }
  if (name == "rubric") {
    ast::Inlines strong;
    strong.push_back(ast::Strong{inlines(trim(parts.argument))});
    out.push_back(ast::Para{std::move(strong)});
    return;
  }
  // These take no argument: the text on their first line is their first
  // content line.
  if (name == "epigraph" || name == "highlights" || name == "pull-quote") {
    out.push_back(ast::BlockQuote{nested_blocks(directives::directive_content(body))});
    return;
  }
  if (name == "compound") {
    // No container is made: the blocks go straight into `out` beside their neighbours.
    for (auto& b : nested_blocks(directives::directive_content(body))) out.push_back(std::move(b));
    return;
  }
  if (name == "line-block") {
    out.push_back(line_block_directive(directives::directive_content(body)));
    return;
  }
  if (name == "container") {
    std::vector<std::string> classes{"container"};
    // The words of the argument become further classes after "container".
    for (auto& w : directives::words(parts.argument)) classes.push_back(std::move(w));
    out.push_back(directives::class_div(std::move(classes), nested_blocks(content)));
    return;
  }
  if (name == "class") {
    std::vector<std::string> classes = directives::words(parts.argument);
    // With content the classes wrap it at once. Without, an empty `Div` is left whose first class
    // is the marker, followed by the words for the next construct.
    if (!content.empty()) {
      out.push_back(directives::class_div(std::move(classes), nested_blocks(content)));
    } else {
      classes.insert(classes.begin(), std::string(directives::kPendingClass));
      out.push_back(directives::class_div(std::move(classes), {}));
    }
    return;
  }
  if (name == "role") {
    register_role(parts.argument, parts.options);
    return;
  }
  if (name == "code" || name == "code-block" || name == "sourcecode") {
    std::string text;
    // Lines are joined as they are, without parsing. Line feeds at the end are then removed, so
    // trailing blank lines do not reach the code block.
    for (std::size_t k = 0; k < content.size(); ++k) {
      if (k > 0) text += '\n';
      text += content[k];
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    out.push_back(ast::CodeBlock{directives::code_attr(parts.argument, parts.options), std::move(text)});
    return;
  }
  if (name == "math") {
    std::vector<std::string> pieces;
    // A formula on the first line comes before those of the content, where blank lines separate
    // one formula from the next. They all share a single paragraph.
    if (const std::string_view a = trim(parts.argument); !a.empty()) pieces.emplace_back(a);
    for (auto& piece : directives::blank_separated(content)) pieces.push_back(std::move(piece));
    ast::Inlines formulas;
    for (auto& piece : pieces) formulas.push_back(ast::Math{ast::MathType::DisplayMath, std::move(piece)});
    ast::Attr attr = directives::common_options(parts.options);
    // A paragraph is built from inlines alone, so a span carries the identifier, classes or
    // attributes when there are some.
    if (attr == ast::Attr{}) {
      out.push_back(ast::Para{std::move(formulas)});
    } else {
      ast::Inlines span;
      span.push_back(ast::Span{std::move(attr), std::move(formulas)});
      out.push_back(ast::Para{std::move(span)});
    }
    return;
  }
  if (name == "raw") {
    // Unlike for code, line feeds at the end are kept; the trimmed argument names the format.
    std::string text;
    for (std::size_t k = 0; k < content.size(); ++k) {
      if (k > 0) text += '\n';
      text += content[k];
    }
    out.push_back(ast::RawBlock{ast::Format{std::string(trim(parts.argument))}, std::move(text)});
    return;
  }
  if (name == "table") {
    table_directive(parts.argument, content, out);
    return;
  }
  if (name == "list-table") {
    list_table(parts.argument, parts.options, content, out);
    return;
  }
  if (name == "csv-table") {
    csv_table(parts.argument, parts.options, content, out);
    return;
  }
  // The generic container: the argument as a paragraph, then the parsed content, in a `Div` whose
  // first class is the directive's name.
  ast::Blocks blocks;
  if (!is_blank(parts.argument)) {
    ast::Inlines argument = inlines_no_trim(trim(parts.argument));
    inline_helpers::trim_spaces(argument);
    blocks.push_back(ast::Para{std::move(argument)});
  }
  for (auto& b : nested_blocks(content)) blocks.push_back(std::move(b));
  out.push_back(directives::options_div(name, parts.options, std::move(blocks)));
}

}  // namespace velto_readers::rst
