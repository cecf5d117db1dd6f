// The notebook writer: a document as nbformat 4.5 JSON.  Top-level `Div`s
// with the class "cell" are cells (code, raw or Markdown by their classes),
// their "output" `Div`s outputs; every run of other top-level blocks is one
// Markdown cell written by the Markdown writer.  Images the media store
// holds travel as attachments and output data.
#pragma once

#include <string>
#include <string_view>

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::ipynb {

class IpynbWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(const velto_core::Document& doc,
                                                  const velto_core::WriterOptions& options) const override;
};

// The MIME type of a raw block's format; other names stand for themselves.
std::string format_to_mime(std::string_view format);

}  // namespace velto_writers::ipynb
