// The MathML reader: the bytes as a tolerant XML tree (at the deepest
// nesting limit the tree reader's users pass), every math element through
// to_tex, then a document holding each result as inline and as display math
// through a writer the input picks.
#include <utility>
#include <vector>

#include "fuzz/checks.hpp"
#include "velto-readers/src/mathml/xml_tree.hpp"
#include "velto-readers/src/xml/tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ast = velto_ast::ast;
  namespace xml = velto_readers::xml;
  using Ops = velto_readers::mathml::TreeOps<xml::Element>;
  xml::Element root = xml::parse_tolerant(velto_core::ByteView(data, size), 3072);

  ast::Inlines para;
  std::vector<const xml::Element*> stack{&root};
  while (!stack.empty()) {
    const xml::Element* e = stack.back();
    stack.pop_back();
    if (Ops::local_name(*e) == "math") {
      std::string tex = velto_readers::mathml::to_tex(*e);
      para.push_back(ast::Math{ast::MathType::InlineMath, tex});
      para.push_back(ast::Space{});
      para.push_back(ast::Math{ast::MathType::DisplayMath, std::move(tex)});
      continue;
    }
    std::vector<const xml::Element*> kids = Ops::element_children(*e);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  if (para.empty()) return 0;

  ast::Document doc;
  doc.blocks.push_back(ast::Para{std::move(para)});
  velto_core::media::MediaBag media;
  // One writer an input, which its bytes pick: every writer over many
  // inputs, at the cost of one writing each.
  const std::string_view to = velto_fuzz::writer_for(data, size);
  if (!to.empty()) (void)velto::render_body(to, doc, media, velto_core::WriterOptions{});
  return 0;
}
