// The TeX math engine: any valid UTF-8 text through to_inlines, to OMML, to
// MathML and to Typst math (inline and display), then a document holding it
// as inline and as display math through a writer the input picks.
#include "fuzz/checks.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/math.hpp"
#include "velto-writers/src/math/mathml/mathml.hpp"
#include "velto-writers/src/math/omml/omml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ast = velto_ast::ast;
  std::string_view tex = velto_fuzz::as_text(data, size);
  if (!velto_ast::unicode::is_valid_utf8(tex)) return 0;
  (void)velto_writers::math::to_inlines(tex);
  (void)velto_writers::math::omml::to_omml(tex, false);
  (void)velto_writers::math::omml::to_omml(tex, true);
  (void)velto_writers::math::mathml::to_mathml(tex, false);
  (void)velto_writers::math::mathml::to_mathml(tex, true);
  (void)velto_writers::math::to_typst_labeled(tex, false);
  (void)velto_writers::math::to_typst_labeled(tex, true);

  ast::Document doc;
  ast::Inlines para;
  para.push_back(ast::Math{ast::MathType::InlineMath, std::string(tex)});
  para.push_back(ast::Space{});
  para.push_back(ast::Math{ast::MathType::DisplayMath, std::string(tex)});
  doc.blocks.push_back(ast::Para{std::move(para)});
  velto_core::media::MediaBag media;
  // One writer an input, which its bytes pick: every writer over many
  // inputs, at the cost of one writing each.
  const std::string_view to = velto_fuzz::writer_for(data, size);
  if (!to.empty()) (void)velto::render_body(to, doc, media, velto_core::WriterOptions{});
  return 0;
}
