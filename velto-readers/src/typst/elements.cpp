/*
 * Builds the values of element calls in two layers. The call functions pick strings and content
 * out of the arguments; citation, reference and code_block shape them into document nodes. A lone
 * inline is wrapped by `single` so that it can be returned as a Value, while a raw block is
 * returned as Blocks.
 */
#include "velto-readers/src/typst/elements.hpp"

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/content.hpp"

namespace velto_readers::typst {

ast::Inline citation(std::string key, ast::CitationMode mode) {
  ast::Citation c;
  // Copied and not moved, because the key is read again for the bracketed text: "k1" gives "[k1]".
  c.citationId = key;
  c.citationMode = mode;
  ast::Inlines content;
  content.push_back(ast::Str{"[" + key + "]"});
  return ast::Cite{{std::move(c)}, std::move(content)};
}

ast::CitationMode citation_mode(const Value* form) {
  if (form && form->as_text() == "year") return ast::CitationMode::SuppressAuthor;
  return ast::CitationMode::NormalCitation;
}

ast::Inline reference(std::string name, ast::Inlines supplement) {
  return ast::Link{ast::make_attr({}, {"ref"}), std::move(supplement), ast::Target{"#" + name, {}}};
}

ast::Block code_block(std::string_view language, std::string text) {
  std::vector<std::string> classes;
  if (!language.empty()) classes.emplace_back(language);
  return ast::CodeBlock{ast::make_attr({}, std::move(classes)), std::move(text)};
}

// Splitting keeps empty lines: "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string> dedent(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t stop = text.find('\n', start);
    std::string_view line = text.substr(start, stop == std::string_view::npos ? text.npos : stop - start);
    std::size_t removed = 0;
    std::size_t i = 0;
    // The width is tested before a character is counted, so a tab may overshoot: with width 3, two
    // tabs are both removed, for a total of 4.
    while (i < line.size() && removed < width && (line[i] == ' ' || line[i] == '\t')) {
      removed += line[i] == ' ' ? 1 : 2;
      ++i;
    }
    lines.emplace_back(line.substr(i));
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
  return lines;
}

namespace {

bool content_like(const Value& v) { return v.is<Value::Str>() || v.is<Value::Blocks>() || v.is<Value::Inlines>(); }

std::string first_text(const std::vector<Arg>& args) {
  const Value* v = first_positional(args);
  return v ? v->as_text() : std::string();
}

Value single(ast::Inline inline_) {
  ast::Inlines out;
  out.push_back(std::move(inline_));
  return Value::Inlines{std::move(out)};
}

Value map_case(const std::vector<Arg>& args, std::string (*map)(std::string_view)) {
  ast::Inlines inlines = first_inlines(args);
  for (auto& inline_ : inlines) {
    // Only a Str at the top level is mapped; text nested in emphasis or a link keeps its case.
    if (auto* s = std::get_if<ast::Str>(&inline_)) s->text = map(s->text);
  }
  return Value::Inlines{std::move(inlines)};
}

}  // namespace

Value link_call(const std::vector<Arg>& args) {
  const Value* dest_value = first_positional(args);
  std::string destination;
  if (dest_value) {
    const auto* label = dest_value->get_if<Value::Label>();
    destination = label ? "#" + label->name : dest_value->as_text();
  }
  const Value* body = nullptr;
  // The first positional argument is the destination and can't serve as the body, even when it is
  // content.
  bool past_first = false;
  std::vector<const Value*> later;
  for (const Arg& arg : args) {
    if (arg.name) continue;
    if (past_first) later.push_back(&arg.get());
    past_first = true;
  }
  // Searched from the back, so the last content-like argument wins over earlier ones.
  for (std::size_t i = later.size(); i-- > 0;) {
    if (content_like(*later[i])) {
      body = later[i];
      break;
    }
  }
  if (body) {
    const auto* blocks = body->get_if<Value::Blocks>();
    // An empty content block counts as no body, so the link shows its destination; an empty string
    // is still taken as the body.
    if (blocks && blocks->blocks.empty()) body = nullptr;
  }
  ast::Inlines text;
  if (body) {
    text = body->clone().into_inlines();
  } else {
    text.push_back(ast::Str{destination});
  }
  return single(ast::Link{ast::Attr{}, std::move(text), ast::Target{destination, {}}});
}

Value cite_call(const std::vector<Arg>& args) {
  return single(citation(first_text(args), citation_mode(named(args, "form"))));
}

Value ref_call(const std::vector<Arg>& args) {
  const Value* supplement = named(args, "supplement");
  // Without a supplement the Link has no text of its own.
  return single(reference(first_text(args), supplement ? supplement->clone().into_inlines() : ast::Inlines{}));
}

Value raw_call(const std::vector<Arg>& args) {
  std::string text = first_text(args);
  const Value* block = named(args, "block");
  // Only a boolean true selects a block; a "block" of another kind gives inline code, where "lang"
  // is not read.
  const auto* flag = block ? block->get_if<Value::Bool>() : nullptr;
  if (flag && flag->value) {
    const Value* lang = named(args, "lang");
    ast::Blocks out;
    // The language temporary lives until this call ends, and code_block copies it into the class
    // list, so the view does not dangle.
    out.push_back(code_block(lang ? lang->as_text() : std::string(), std::move(text)));
    return Value::Blocks{std::move(out)};
  }
  return single(ast::Code{ast::Attr{}, std::move(text)});
}

Value text_call(const std::vector<Arg>& args) {
  ast::Inlines inlines = content_inlines(args);
  // Falls back to the text of the first positional argument when the content-like ones give no
  // inlines, as for a number.
  if (inlines.empty()) inlines = text_inlines(first_text(args));
  const Value* weight = named(args, "weight");
  if (weight && weight->as_text() == "bold") return single(ast::Strong{std::move(inlines)});
  return Value::Inlines{std::move(inlines)};
}

Value upper_call(const std::vector<Arg>& args) { return map_case(args, velto_ast::unicode::to_upper); }

Value lower_call(const std::vector<Arg>& args) { return map_case(args, velto_ast::unicode::to_lower); }

}  // namespace velto_readers::typst
