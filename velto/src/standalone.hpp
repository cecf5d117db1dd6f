// Standalone output: the caller's metadata merged into the document, the
// place of "$body$" in the template, the template context, and the render
// that wraps a written body in its template.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/error.hpp"
#include "velto-core/src/interfaces.hpp"
#include "velto-core/src/options.hpp"
#include "velto-core/src/template/node.hpp"

namespace velto::standalone {

// The document's metadata becomes the options' defaults, then the
// document's own entries over them, then the options' metadata over those.
void merge_metadata(velto_ast::ast::Document& doc, const velto_core::WriterOptions& options);

// Where "$body$" stands in the options' template, else in the writer's
// default one; nothing without a template, when it does not parse or has
// no plain "$body$".
std::optional<velto_core::BodySlot> body_slot(const velto_core::Writer& writer,
                                              const velto_core::WriterOptions& options);

// The table of contents as the pipeline hands it over: not built yet (the
// context builds it when asked), or built before the headings were numbered
// (none when no heading qualified).
struct TocDeferred {};
struct TocPrebuilt {
  std::optional<velto_ast::ast::Block> toc;
};
using TocSource = std::variant<TocDeferred, TocPrebuilt>;

// The standalone output for a written `body`: the writer's own standalone
// form, else the body in the options' or the writer's template (the body
// itself when there is neither).  `format` is the target's base name, the
// partials' default extension.
velto_core::Result<std::string> render(const velto_core::Writer& writer,
                                       const velto_ast::ast::Document& doc, std::string body,
                                       const velto_core::WriterOptions& options,
                                       std::string_view format, const TocSource& toc);

// The context `tmpl` is rendered against: metadata, "meta-json", computed
// variables, the table of contents, "body", "titleblock" and the caller's
// variables over all of them.
velto_core::Result<velto_core::tmpl::Value> build_context(const velto_ast::ast::Document& doc,
                                                          const velto_core::Writer& writer,
                                                          std::string body,
                                                          const velto_core::WriterOptions& options,
                                                          const TocSource& toc,
                                                          const velto_core::tmpl::Template& tmpl);

}  // namespace velto::standalone
