#include "velto-writers/src/html/templates.hpp"

#include <span>

#include "velto-ast/src/embedded.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::html::templates {
namespace {

// The files are part of the build, so a missing one is a packaging bug.
std::string_view embedded(std::string_view name) {
  const velto_embedded::File* file = velto_embedded::find(velto_embedded::writer_templates(), name);
  return file != nullptr ? file->data : std::string_view{};
}

}  // namespace

std::string_view html5() { return embedded("default.html5"); }
std::string_view xhtml1() { return embedded("default.html4"); }
std::string_view revealjs() { return embedded("default.revealjs"); }

}  // namespace velto_writers::html::templates
