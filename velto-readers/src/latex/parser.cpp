// The block loop: sectioning, metadata, definitions, dropped commands,
// environments and paragraphs.
#include "velto-readers/src/latex/parser.hpp"

#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/latex/support.hpp"

namespace velto_readers::latex {

namespace {

// How parse_block_construct treats a command it knows by name: a definition is handed to the macro
// reader, metadata is stored, and a dropped command goes together with its arguments.
enum class BlockWord : std::uint8_t { Definition, Meta, Dropped };

// A word in none of the three lists gives no kind, which leaves the command to the paragraph
// reader.
std::optional<BlockWord> block_word(std::string_view w) {
  static constexpr std::string_view kDefinitions[] = {
      "def", "let", "newcommand", "renewcommand", "providecommand", "DeclareRobustCommand",
  };
  static constexpr std::string_view kMeta[] = {"title", "subtitle", "author", "date"};
  static constexpr std::string_view kDropped[] = {
      "par",           "input",          "include",        "newpage",        "clearpage",
      "cleardoublepage", "pagebreak",    "bigskip",        "medskip",        "smallskip",
      "noindent",      "centering",      "raggedleft",     "raggedright",    "appendix",
      "frontmatter",   "mainmatter",     "backmatter",     "maketitle",      "tableofcontents",
      "listoffigures", "listoftables",   "printindex",     "printbibliography", "bibliography",
      "bibliographystyle", "documentclass", "usepackage",  "RequirePackage", "geometry",
      "hypersetup",    "pagestyle",      "thispagestyle",  "pagenumbering",  "setlength",
      "setcounter",    "addtocounter",   "newtheorem",     "theoremstyle",   "definecolor",
      "graphicspath",  "captionsetup",
  };
  for (auto d : kDefinitions) {
    if (d == w) return BlockWord::Definition;
  }
  for (auto d : kMeta) {
    if (d == w) return BlockWord::Meta;
  }
  for (auto d : kDropped) {
    if (d == w) return BlockWord::Dropped;
  }
  return std::nullopt;
}

}  // namespace

ast::Blocks Parser::parse_blocks(const BlockEnd& end) {
  // A block list goes in only where its paragraphs can still be read: at the
  // last level the paragraph reader could not enter, and the list would
  // drop its text as strays.
  if (!blocks_fit()) return {};
  // The check above must come before this raise: at depth 254 the list still enters (254 + 2 =
  // 256) and leaves one level for its paragraphs, while at 255 the call returns empty with nothing
  // consumed.
  DepthGuard guard(*this);
  return parse_blocks_bounded(end);
}

// Each round tries the end conditions, then a block construct, then a paragraph, and last a stray.
// The closing marker or \item that ends the list stays unread for the caller. With kind Input no
// marker ends the list, so an \end met there falls through to the stray handling.
ast::Blocks Parser::parse_blocks_bounded(const BlockEnd& end) {
  ast::Blocks out;
  for (;;) {
    skip_block_ws();
    if (at_end()) break;
    if (end.kind != BlockEnd::Kind::Input && env_after_is(U"\\end", end.name)) break;
    if (end.kind == BlockEnd::Kind::ItemOrEnv && at_control_word("item")) break;
    // An engaged but empty list means a construct was consumed that prints nothing; only nullopt
    // sends the text on to the paragraph reader.
    if (auto blocks = parse_block_construct()) {
      for (auto& b : *blocks) out.push_back(std::move(b));
      continue;
    }
    const std::uint64_t before = consumed;
    ast::Inlines para = parse_inlines(InlineMode::Paragraph);
    support::trim_inlines(para);
    if (!para.empty()) {
      out.emplace_back(ast::Para{std::move(para)});
      continue;
    }
    // A paragraph of commands that print nothing has still moved on; what
    // stopped it (a heading, say) is the next construct, not a stray.
    if (consumed != before) continue;
    if (!advance_over_stray()) break;
  }
  return out;
}

// Keeps the block loop finite: each path that returns true has consumed input, and false comes
// back only at the end of it.
bool Parser::advance_over_stray() {
  if (at_end()) return false;
  if (peek() == '\\' && peek(1) == 'e' && peek(2) == 'n' && peek(3) == 'd' &&
      peek_env_after(U"\\end")) {
    consume_env_marker(U"\\end");
    return true;
  }
  // The name goes with its optional argument, but a braced argument stays in the input and is read
  // as ordinary content by the next round.
  if (peek() == '\\' && is_name_char(peek(1))) {
    bump();
    while (is_name_char(peek())) bump();
    read_optional_raw();
    return true;
  }
  bump();
  return true;
}

// Loops because an expansion puts new text at the reading position: a macro whose body starts with
// \section comes round again and is read as a heading.
std::optional<ast::Blocks> Parser::parse_block_construct() {
  for (;;) {
    if (peek() != '\\') return std::nullopt;
    if (peek(1) == 'b') {
      if (auto name = peek_env_after(U"\\begin")) {
        // Math environments belong to running text, so the paragraph reader takes them.
        if (support::math_env(*name)) return std::nullopt;
        return parse_environment(*name);
      }
    }
    // Macros are tried before the built-in words, so a user's redefinition of a heading or dropped
    // command wins.
    if (try_expand_macro()) continue;
    auto word = peek_control_word();
    if (!word) return std::nullopt;
    if (*word == "makeatletter" || *word == "makeatother" || *word == "ExplSyntaxOn" ||
        *word == "ExplSyntaxOff") {
      // The name is consumed under the old letters. Switched first, "\makeatletter@x" would be
      // read as one longer name.
      consume_control_word();
      apply_letters_switch(*word);
      return ast::Blocks{};
    }
    if (auto level = support::section_intrinsic(*word)) {
      ast::Blocks out;
      out.push_back(read_heading(*word, *level));
      return out;
    }
    auto kind = block_word(*word);
    if (!kind) return std::nullopt;
    switch (*kind) {
      case BlockWord::Definition:
        // Unlike the cases below, the definition word is still unread here.
        return parse_macro_definition(*word);
      case BlockWord::Meta:
        consume_control_word();
        capture_meta(*word);
        return ast::Blocks{};
      case BlockWord::Dropped:
        consume_control_word();
        skip_command_args(*word);
        return ast::Blocks{};
    }
  }
}

// A label may stand inside the title or directly after it; when both are present, the later one
// replaces the first.
ast::Block Parser::read_heading(const std::string&, std::int32_t intrinsic) {
  consume_control_word();
  bool starred = false;
  if (peek() == '*') {
    bump();
    starred = true;
    skip_spaces_tabs();
  }
  read_optional_raw();
  std::optional<std::string> label;
  ast::Inlines title = parse_group_inlines_capturing_label(label);
  skip_block_ws();
  if (at_control_word("label")) {
    consume_control_word();
    if (auto l = read_group_raw()) label = l->utf8();
  }
  // With an intrinsic level of 1, an offset of 1 gives level 1, 0 gives 2 and -1 gives 3, which
  // makes room for chapters and parts above. Results below 1 are raised to 1.
  std::int64_t level = std::int64_t{intrinsic} - level_offset + 1;
  if (level < 1) level = 1;
  std::string id;
  if (label) {
    // A label is used as the id as written, and is entered in the same registry that assign_id
    // draws its generated ids from.
    ids.reserve_native(*label);
    id = *label;
  } else {
    // Needs the title's text, so it has to run before the title is moved into the header.
    id = assign_id(ast::to_plain_text(title));
  }
  std::vector<std::string> classes;
  if (starred) classes.emplace_back("unnumbered");
  return ast::Header{level, ast::make_attr(std::move(id), std::move(classes)), std::move(title)};
}

// The GFM slug takes precedence when both extensions are on; with neither, the id is empty and the
// registry is not touched.
std::string Parser::assign_id(std::string_view text) {
  std::string base;
  if (has(velto_core::Extension::GfmAutoIdentifiers)) {
    base = ast::slug_gfm(text);
  } else if (has(velto_core::Extension::AutoIdentifiers)) {
    base = ast::slug(text);
  } else {
    return {};
  }
  return ids.assign_with_separator(std::move(base), '-');
}

// Expects the command word to be consumed already. Authors accumulate, while for the other words
// the last one read wins, so a \title in the body replaces the preamble's.
void Parser::capture_meta(const std::string& word) {
  read_optional_raw();
  if (word == "author") {
    auto raw = read_group_raw();
    std::string text = raw ? raw->utf8() : std::string();
    // Classes that take one \author per author: each adds to the list.
    ast::MetaList list;
    if (auto it = meta.find("author"); it != meta.end()) {
      // Moving the items out is fine because the entry is overwritten once the new names are
      // added.
      if (auto* earlier = std::get_if<ast::MetaList>(&it->second.variant())) list = std::move(*earlier);
    }
    // "Ann \and Bob" adds two entries; pieces that are blank after trimming add none.
    for (const std::string& piece : support::split_on_command(text, "and")) {
      std::string t = support::trim(piece);
      if (t.empty()) continue;
      list.items.emplace_back(ast::MetaInlines{parse_text_inlines(make_slice(decode_utf8(t)))});
    }
    meta.insert_or_assign("author", ast::MetaValue(std::move(list)));
    return;
  }
  meta.insert_or_assign(word, ast::MetaValue(ast::MetaInlines{parse_group_inlines()}));
}

// A child parser reads the slice, so this parser's own reading position stays where it is.
ast::Inlines Parser::parse_text_inlines(Slice text) {
  Parser c = child(std::move(text), false);
  ast::Inlines out = c.parse_inlines(InlineMode::Paragraph);
  support::trim_inlines(out);
  return out;
}

}  // namespace velto_readers::latex
