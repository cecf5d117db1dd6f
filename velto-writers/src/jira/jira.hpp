// Documents written as Jira wiki markup.  Lines are never wrapped; notes
// follow the body, each led by its number.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::jira {

class JiraWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(const velto_core::Document& doc,
                                                  const velto_core::WriterOptions& options) const override;
};

}  // namespace velto_writers::jira
