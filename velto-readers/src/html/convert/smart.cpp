#include "velto-readers/src/html/convert/smart.hpp"

#include <string>

#include "velto-readers/src/html/convert/helpers.hpp"

namespace velto_readers::html::convert::smart {

namespace {

// Formatting, small capitals, links and spans keep their kind around
// codified content.
ast::Inlines* wrapped_content(ast::Inline& in) {
  if (ast::Inlines* c = helpers::formatting_content(in)) return c;
  if (auto* x = std::get_if<ast::SmallCaps>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Link>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Span>(&in)) return &x->content;
  return nullptr;
}

}  // namespace

void codify(ast::Inlines& out, ast::Inlines content, const ast::Attr& attr) {
  std::string buffer;
  auto emit = [&] {
    if (buffer.empty()) return;
    out.emplace_back(ast::Code{attr, std::move(buffer)});
    buffer.clear();
  };
  for (ast::Inline& in : content) {
    if (auto* s = std::get_if<ast::Str>(&in)) {
      buffer += s->text;
    } else if (std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in)) {
      buffer.push_back(' ');
    } else if (ast::Inlines* inner = wrapped_content(in)) {
      emit();
      ast::Inlines coded;
      codify(coded, std::move(*inner), attr);
      *inner = std::move(coded);
      out.push_back(std::move(in));
    } else {
      emit();
      out.push_back(std::move(in));
    }
  }
  emit();
}

}  // namespace velto_readers::html::convert::smart
