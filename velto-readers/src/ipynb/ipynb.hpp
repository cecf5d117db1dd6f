// The notebook reader: nbformat 4 JSON to one document, each cell a `Div`
// carrying its id, type, execution count and metadata; Markdown cells read
// as Markdown, code cells followed by their outputs, images in the store.
#pragma once

#include <string_view>

#include "velto-core/src/interfaces.hpp"

namespace velto_readers::ipynb {

class IpynbReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(std::string_view input,
                                                    const velto_core::ReaderOptions& options) const override;
  velto_core::Result<velto_core::ReadOutput> read_media(std::string_view input,
                                                        const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::ipynb
