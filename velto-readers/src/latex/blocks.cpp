// Environments where a block may begin, the raw environment body and titles
// with their labels.
#include "velto-readers/src/latex/parser.hpp"
#include "velto-readers/src/latex/support.hpp"
#include "velto-readers/src/latex/tables.hpp"

namespace velto_readers::latex {

namespace {

enum class Env : std::uint8_t {
  Quote, Aligned, Minipage, Itemize, Enumerate, Description, Verbatim, Listing, Minted, Tabular,
  TabularStar, Figure, WrapFigure, TableFloat, Abstract, Document, Comment,
};

// Names match exactly and by case: "verbatim" takes no options, while "Verbatim" is a Listing,
// whose options are read. No value means the name is not built in, and parse_environment then
// tries the preamble's names and the fallbacks.
std::optional<Env> env_kind(std::string_view n) {
  struct Row {
    std::string_view name;
    Env env;
  };
  static constexpr Row kRows[] = {
      {"quote", Env::Quote},           {"quotation", Env::Quote},
      {"verse", Env::Quote},           {"center", Env::Aligned},
      {"flushleft", Env::Aligned},     {"flushright", Env::Aligned},
      {"minipage", Env::Minipage},     {"itemize", Env::Itemize},
      {"enumerate", Env::Enumerate},   {"description", Env::Description},
      {"verbatim", Env::Verbatim},     {"verbatim*", Env::Verbatim},
      {"alltt", Env::Verbatim},        {"Verbatim", Env::Listing},
      {"lstlisting", Env::Listing},    {"lstinputlisting", Env::Listing},
      {"minted", Env::Minted},         {"tabular", Env::Tabular},
      {"array", Env::Tabular},         {"longtable", Env::Tabular},
      {"supertabular", Env::Tabular},  {"tabular*", Env::TabularStar},
      {"tabularx", Env::TabularStar},  {"tabulary", Env::TabularStar},
      {"figure", Env::Figure},         {"figure*", Env::Figure},
      {"SCfigure", Env::Figure},       {"marginfigure", Env::Figure},
      {"wrapfigure", Env::WrapFigure}, {"table", Env::TableFloat},
      {"table*", Env::TableFloat},     {"abstract", Env::Abstract},
      {"document", Env::Document},     {"comment", Env::Comment},
  };
  for (const Row& r : kRows) {
    if (r.name == n) return r.env;
  }
  return std::nullopt;
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// An absent argument and an empty one both come out as the empty string.
std::string raw_text(const std::optional<Slice>& s) { return s ? s->utf8() : std::string(); }

}  // namespace

// Expects the cursor on "\begin". Each branch reads its own arguments, then the body, and has to
// leave the closing marker consumed. parse_verbatim_env and collect_float do that themselves;
// after parse_blocks, parse_list_items and read_environment_source the branch must call
// consume_end.
ast::Blocks Parser::parse_environment(const Chars& name) {
  consume_env_marker(U"\\begin");
  std::string n = encode_utf8(name);
  // Names the closing marker at which parse_blocks has to stop for this environment.
  const BlockEnd own{BlockEnd::Kind::Env, name};
  ast::Blocks out;
  auto kind = env_kind(n);
  // The preamble's names are consulted only when the built-in table has no row, so a built-in name
  // keeps its built-in handling.
  if (!kind && verbatim.environments.contains(n)) {
    // Defined in the preamble with a verbatim body: its options come first.
    if (peek() == '[') read_optional_raw();
    out.push_back(parse_verbatim_env(name, {}, {}));
    return out;
  }
  if (!kind) {
    if (has(velto_core::Extension::RawTex)) {
      // Both markers are rebuilt from the name, so the raw block is closed even if the input ends
      // first: "\begin{foo}x" at the end of the input gives "\begin{foo}x\end{foo}".
      Chars text = U"\\begin{" + name + U"}";
      while (!at_end() && !(peek() == '\\' && env_after_is(U"\\end", name))) text.push_back(bump());
      text += U"\\end{" + name + U"}";
      consume_end();
      out.emplace_back(ast::RawBlock{ast::Format{"latex"}, encode_utf8(text)});
      return out;
    }
    // Without raw TeX the body is still parsed, and the environment's name survives as the class
    // of the div.
    ast::Blocks body = parse_blocks(own);
    consume_end();
    out.emplace_back(ast::Div{ast::make_attr({}, {n}), std::move(body)});
    return out;
  }
  switch (*kind) {
    case Env::Quote: {
      ast::Blocks body = parse_blocks(own);
      consume_end();
      out.emplace_back(ast::BlockQuote{std::move(body)});
      return out;
    }
    case Env::Aligned:
    case Env::Minipage: {
      if (*kind == Env::Minipage) {
        while (peek() == '[') read_optional_raw();
        // The group must be read before the body, or its text would appear as the body's first
        // words.
        read_group_raw();
      }
      ast::Blocks body = parse_blocks(own);
      consume_end();
      out.emplace_back(ast::Div{ast::make_attr({}, {n}), std::move(body)});
      return out;
    }
    case Env::Itemize:
    case Env::Enumerate: {
      read_optional_raw();
      std::vector<ast::Blocks> items = parse_list_items(name, false).first;
      consume_end();
      if (*kind == Env::Itemize) {
        out.emplace_back(ast::BulletList{std::move(items)});
      } else {
        // The options were dropped above, so an ordered list has the default attributes whatever
        // they asked for.
        out.emplace_back(ast::OrderedList{ast::ListAttributes{}, std::move(items)});
      }
      return out;
    }
    case Env::Description: {
      read_optional_raw();
      auto [items, terms] = parse_list_items(name, true);
      consume_end();
      std::vector<ast::DefinitionItem> defs;
      defs.reserve(items.size());
      // Indexing terms by `i` relies on parse_list_items adding exactly one term, possibly empty,
      // for each item when `terms` is true.
      for (std::size_t i = 0; i < items.size(); ++i) {
        ast::DefinitionItem d;
        d.term = std::move(terms[i]);
        d.definitions.push_back(std::move(items[i]));
        defs.push_back(std::move(d));
      }
      out.emplace_back(ast::DefinitionList{std::move(defs)});
      return out;
    }
    case Env::Verbatim:
      out.push_back(parse_verbatim_env(name, {}, {}));
      return out;
    case Env::Listing: {
      std::vector<std::string> classes;
      std::vector<std::pair<std::string, std::string>> attrs;
      // Every option stays as an attribute with its value unchanged, and a language also becomes a
      // lower-case class: the pair language and "Python" gives class "python" and attribute
      // language="Python".
      for (auto& [k, v] : tables::parse_key_values(raw_text(read_optional_raw()))) {
        if (k == "language" && !v.empty()) classes.push_back(lower_ascii(v));
        attrs.emplace_back(k, v);
      }
      out.push_back(parse_verbatim_env(name, std::move(classes), std::move(attrs)));
      return out;
    }
    case Env::Minted: {
      read_optional_raw();
      // Here the language is a braced argument after the options, not one of the options.
      std::string language = lower_ascii(raw_text(read_group_raw()));
      std::vector<std::string> classes;
      if (!language.empty()) classes.push_back(std::move(language));
      out.push_back(parse_verbatim_env(name, std::move(classes), {}));
      return out;
    }
    case Env::TabularStar:
      // These forms have one more braced group ahead of the column specification. Left unread, it
      // would be taken for the specification.
      read_group_raw();
      [[fallthrough]];
    case Env::Tabular: {
      read_optional_raw();
      std::string spec = raw_text(read_group_raw());
      // The body is taken as source text for build_table to split into cells. The closing marker
      // is consumed first, so the parser already stands behind the environment when the table is
      // built.
      std::string body = read_environment_source(name);
      consume_end();
      out.push_back(tables::build_table(*this, tables::parse_column_letters(spec), body));
      return out;
    }
    case Env::WrapFigure:
    case Env::Figure: {
      read_optional_raw();
      if (*kind == Env::WrapFigure) {
        read_group_raw();
        read_group_raw();
      }
      // While the flag is set, exec_named gives images an empty description. Restoring the saved
      // value, not false, keeps it set for the rest of an outer figure.
      const bool saved = in_figure;
      in_figure = true;
      Float f = collect_float(name);
      in_figure = saved;
      ast::Blocks content;
      content.reserve(f.blocks.size());
      for (auto& b : f.blocks) content.push_back(support::demote_image_para(std::move(b)));
      ast::Caption caption;
      caption.blocks = std::move(f.caption);
      out.emplace_back(ast::Figure{ast::make_attr(f.label.value_or(std::string())), std::move(caption),
                                   std::move(content)});
      return out;
    }
    case Env::TableFloat: {
      read_optional_raw();
      Float f = collect_float(name);
      // The caption and label go to the first table among the blocks. The loop must stop there,
      // because the caption has been moved out and a second table would receive an empty one.
      if (!f.caption.empty()) {
        for (auto& b : f.blocks) {
          auto* t = std::get_if<ast::TableBlock>(&b);
          if (!t) continue;
          t->table->caption.short_caption.reset();
          t->table->caption.blocks = std::move(f.caption);
          if (f.label) t->table->attr.identifier = *f.label;
          break;
        }
      }
      // A member is not moved implicitly on return; the explicit move saves copying the blocks.
      return std::move(f.blocks);
    }
    case Env::Abstract: {
      ast::Blocks body = parse_blocks(own);
      consume_end();
      // The abstract leaves no block in the body. A later abstract replaces an earlier one in the
      // metadata.
      meta.insert_or_assign("abstract", ast::MetaValue(ast::MetaBlocks{std::move(body)}));
      return out;
    }
    case Env::Document: {
      ast::Blocks body = parse_blocks(own);
      consume_end();
      // The body is returned without a wrapper, so its blocks join the caller's directly.
      return body;
    }
    case Env::Comment:
      while (!at_end() && !(peek() == '\\' && env_after_is(U"\\end", U"comment"))) bump();
      consume_end();
      return out;
  }
  return out;
}

// Returns the items and, when `terms` is true, a term for each; otherwise the second vector is
// empty. The closing marker is left for the caller.
std::pair<std::vector<ast::Blocks>, std::vector<ast::Inlines>> Parser::parse_list_items(
    const Chars& name, bool terms) {
  std::vector<ast::Blocks> items;
  std::vector<ast::Inlines> term_list;
  // Past the nesting limit the list stays empty and its body is read by the
  // enclosing level.
  if (!blocks_fit()) return {};
  // An item's blocks end at the next "\item" or at the closing marker. "description" is the only
  // name that leads here with `terms` set, so both arms name the open environment.
  const BlockEnd item_end{BlockEnd::Kind::ItemOrEnv, terms ? Chars(U"description") : name};
  for (;;) {
    skip_block_ws();
    if (at_end() || (peek() == '\\' && env_after_is(U"\\end", name))) break;
    if (at_control_word("item")) {
      consume_control_word();
      if (terms) {
        ast::Inlines term;
        if (peek() == '[') {
          bump();
          term = parse_inlines(InlineMode::Optional);
          if (peek() == ']') bump();
        }
        // An item without brackets still adds an empty term, which keeps the two vectors the same
        // length.
        term_list.push_back(std::move(term));
      } else {
        read_optional_raw();
      }
      // Stops in front of the next "\item", which the following round of the loop picks up.
      items.push_back(parse_blocks(item_end));
      continue;
    }
    // Reached when something other than an item stands here, such as text before the first one. If
    // it cannot be passed, the loop has to end or it would spin in place.
    if (!advance_over_stray()) break;
  }
  return {std::move(items), std::move(term_list)};
}

ast::Block Parser::parse_verbatim_env(const Chars& name, std::vector<std::string> classes,
                                      std::vector<std::pair<std::string, std::string>> attrs) {
  // The marker is compared character by character and the body is copied unparsed, so commands and
  // braces inside stay as written.
  Chars marker = U"\\end{" + name + U"}";
  Chars text;
  while (!at_end() && !(peek() == '\\' && matches(marker))) text.push_back(bump());
  consume_end();
  // Only line feeds at the two ends are cut; indentation and inner empty lines stay. "\n\n
  // a\n\nb\n" becomes "  a\n\nb".
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] == '\n') ++b;
  while (e > b && text[e - 1] == '\n') --e;
  return ast::CodeBlock{ast::make_attr({}, std::move(classes), std::move(attrs)),
                        encode_utf8(CharView(text).substr(b, e - b))};
}

// Separates a float's caption and label from its body. Each round tries the float's own commands
// first, then a block construct, then a paragraph, so a caption between blocks never becomes
// paragraph text. It consumes the closing marker, except when the nesting limit makes it return at
// once.
Parser::Float Parser::collect_float(const Chars& name) {
  Float f;
  // Floats nest without a block list between them: they count a level of
  // their own, and past the limit the body is left to the enclosing level.
  if (!blocks_fit()) return f;
  DepthGuard guard(*this);
  const bool saved = in_float;
  in_float = true;
  for (;;) {
    skip_block_ws();
    if (at_end() || (peek() == '\\' && env_after_is(U"\\end", name))) break;
    if (at_control_word("caption")) {
      consume_control_word();
      read_optional_raw();
      ast::Inlines caption = parse_group_inlines_capturing_label(f.label);
      // A later caption replaces an earlier one. A label inside the caption goes straight into
      // f.label, where a later "\label" beside it can overwrite it.
      f.caption.clear();
      f.caption.emplace_back(ast::Plain{std::move(caption)});
      continue;
    }
    if (at_control_word("centering") || at_control_word("small") || at_control_word("footnotesize")) {
      consume_control_word();
      continue;
    }
    if (at_control_word("label")) {
      consume_control_word();
      auto l = read_group_raw();
      f.label = l ? std::optional<std::string>(l->utf8()) : std::nullopt;
      continue;
    }
    // A construct that yields no blocks still counts as recognised, since the test is on the
    // optional and not on the list.
    if (auto blocks = parse_block_construct()) {
      for (auto& b : *blocks) f.blocks.push_back(std::move(b));
      continue;
    }
    // A paragraph may read only blanks and be empty once trimmed. The counter tells that progress
    // from a standstill, and only a standstill needs advance_over_stray.
    const std::uint64_t before = consumed;
    ast::Inlines para = parse_inlines(InlineMode::Paragraph);
    support::trim_inlines(para);
    if (!para.empty()) {
      f.blocks.emplace_back(ast::Para{std::move(para)});
      continue;
    }
    if (consumed != before) continue;
    if (!advance_over_stray()) break;
  }
  consume_end();
  in_float = saved;
  return f;
}

// The closing marker, when it stands here.  At the end of the input, or
// where a list past the nesting limit stopped, nothing is taken: a brace
// group of the unread body is not an environment name.
void Parser::consume_end() {
  if (matches(U"\\end")) consume_env_marker(U"\\end");
}

// Copies the source up to the closing marker but, unlike parse_verbatim_env, leaves the marker in
// place. Without a marker it returns the rest of the input.
std::string Parser::read_environment_source(CharView name) {
  Chars marker = U"\\end{" + Chars(name) + U"}";
  Chars text;
  while (!at_end() && !(peek() == '\\' && matches(marker))) text.push_back(bump());
  return encode_utf8(text);
}

// Parses a group and takes out the empty spans that exec_named creates for "\label", handing their
// identifier to the caller. With several labels the last wins; with none, or without a group,
// `label` keeps its value.
ast::Inlines Parser::parse_group_inlines_capturing_label(std::optional<std::string>& label) {
  if (peek() != '{') return {};
  bump();
  ast::Inlines inner = parse_inlines(InlineMode::Group);
  if (peek() == '}') bump();
  ast::Inlines out;
  out.reserve(inner.size());
  for (auto& i : inner) {
    // A span with content is kept even if it has a "label" attribute, because dropping it would
    // lose visible text.
    if (auto* span = std::get_if<ast::Span>(&i); span && span->content.empty()) {
      bool is_label = false;
      for (const auto& [k, v] : span->attr->attributes) {
        if (k == "label") is_label = true;
      }
      if (is_label) {
        label = span->attr->identifier;
        continue;
      }
    }
    out.push_back(std::move(i));
  }
  return out;
}

}  // namespace velto_readers::latex
