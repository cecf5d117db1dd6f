// The document checks of fuzz/harness.hpp, for targets that read or build
// documents of their own; brings the model, the options, the JSON codec and
// the pipeline with it.
#pragma once

#include <cstddef>

#include "fuzz/harness.hpp"
#include "velto-ast/src/codec/codec.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/json.hpp"
#include "velto/src/convert.hpp"
#include "velto/src/registry.hpp"

namespace velto_fuzz {

// Whether two documents are the same, a column width that is not finite
// counting as the default (the JSON and native forms read it back so).
bool same_document(const velto_core::Document& a, const velto_core::Document& b);

// The JSON form of a document must decode to the same document.  Gives the
// size of that form.
std::size_t check_json_round_trip(const velto_core::Document& doc);

}  // namespace velto_fuzz
