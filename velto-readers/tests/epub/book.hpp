// Small books for the EPUB reader's tests: a container built in memory, its
// package document from parts, and a compact text form of read documents.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::epub::testing {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The entries stored, in order.
velto_core::Bytes zip(const Entries& entries);

std::string container_xml(const std::string& full_path);
std::string package_xml(const std::string& metadata, const std::string& manifest,
                        const std::string& spine);
// An XHTML page around a body.
std::string page(const std::string& body);

// A book whose package is "OEBPS/content.opf", with the chapters (file name,
// body) under "OEBPS/" in spine order, plus extra entries.
velto_core::Bytes simple_book(const Entries& chapters, const Entries& extra = {});

// The whole read with the reader's default extensions.
velto_core::Result<velto_core::ReadOutput> read(const velto_core::Bytes& book);

// Blocks and inlines in brackets, words as they stand, a space as "_":
// `Para[Span#ch1.xhtml[]] Div#x.a.b{k=v}[Para[a _ b]]`.
std::string show(const velto_ast::ast::Blocks& blocks);
std::string show(const velto_ast::ast::Inlines& inlines);

}  // namespace velto_readers::epub::testing
