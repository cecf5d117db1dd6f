// Link and image targets as a book may hold them: URI references only, and
// fragment links only to identifiers some chapter holds.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::epub::targets {

// Percent-encodes, as UTF-8 bytes, what a URI reference cannot hold: control
// characters, space, non-ASCII, '"', '<', '>', '\', '^', '`', '{', '|', '}',
// a '%' that starts no escape, every '#' after the first, and '[' and ']'
// outside an IP-literal host.  A URI reference comes back unchanged.
std::string encode_uri(std::string_view url);

// Whether `url` is a URI reference: a valid scheme before the first ':' that
// precedes any '/', '?' or '#', a numeric port, only the characters above
// left out, and well-formed escapes.
bool is_uri_reference(std::string_view url);

// Encodes every link and image target of `blocks`, then replaces by a span
// of their content (attributes kept) the links whose target is still no URI
// reference or is a fragment of the chapter itself ("#id", no file), which
// is left only when no chapter holds the identifier, and the images whose
// source is empty or no URI reference.
void settle(velto_ast::ast::Blocks& blocks);
// The same, where `held` tells whether a relative URL (without query or
// fragment) names a file of the book: links and images to other relative
// targets become spans of their content, and an image from the network
// (a scheme or "//") a link to it with its description as text.
void settle(velto_ast::ast::Blocks& blocks, const std::function<bool(std::string_view)>& held);
// The same, with `on_link` given each link's target just before it is
// encoded (in the walk that encodes them).
void settle(velto_ast::ast::Blocks& blocks, const std::function<bool(std::string_view)>& held,
            const std::function<void(velto_ast::ast::Target&)>& on_link);

}  // namespace velto_writers::epub::targets
