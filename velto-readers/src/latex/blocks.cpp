// Environments where a block may begin, the raw environment body and titles
// with their labels.
#include "velto-readers/src/latex/parser.hpp"
#include "velto-readers/src/latex/support.hpp"

namespace velto_readers::latex {

ast::Blocks Parser::parse_environment(const Chars& name) {
  consume_env_marker(U"\\begin");
  std::string n = encode_utf8(name);
  ast::Blocks out;
  if (has(velto_core::Extension::RawTex)) {
    Chars text = U"\\begin{" + name + U"}";
    while (!at_end() && !(peek() == '\\' && env_after_is(U"\\end", name))) text.push_back(bump());
    text += U"\\end{" + name + U"}";
    consume_env_marker(U"\\end");
    out.emplace_back(ast::RawBlock{ast::Format{"latex"}, encode_utf8(text)});
    return out;
  }
  ast::Blocks body = parse_blocks(BlockEnd{BlockEnd::Kind::Env, name});
  consume_env_marker(U"\\end");
  out.emplace_back(ast::Div{ast::make_attr({}, {n}), std::move(body)});
  return out;
}

std::string Parser::read_environment_source(CharView name) {
  Chars marker = U"\\end{" + Chars(name) + U"}";
  Chars text;
  while (!at_end() && !(peek() == '\\' && matches(marker))) text.push_back(bump());
  return encode_utf8(text);
}

ast::Inlines Parser::parse_group_inlines_capturing_label(std::optional<std::string>& label) {
  if (peek() != '{') return {};
  bump();
  ast::Inlines inner = parse_inlines(InlineMode::Group);
  if (peek() == '}') bump();
  ast::Inlines out;
  out.reserve(inner.size());
  for (auto& i : inner) {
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
