// Small syntax definitions for the tests, packed as the shipped ones are.
#pragma once

#include <libdeflate.h>

#include <string>
#include <string_view>
#include <vector>

#include "velto-highlight/src/highlighter/highlighter.hpp"
#include "velto-highlight/src/registry.hpp"

namespace test_defs {

inline std::string pack(std::string_view text) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::string out(libdeflate_deflate_compress_bound(c, text.size()), '\0');
  out.resize(libdeflate_deflate_compress(c, text.data(), text.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// A definition named `name`: `body` goes inside "highlighting" after the
// attribute map, which maps the attributes "Normal", "Keyword", "String",
// "Comment", "Number", "Char", "Other" and "Alert" to the kinds so named.
inline std::string language(std::string_view name, std::string_view body,
                            std::string_view general = "") {
  return "<language name=\"" + std::string(name) + "\"><highlighting>" + std::string(body) +
         "<itemDatas>"
         "<itemData name=\"Normal\" defStyleNum=\"dsNormal\"/>"
         "<itemData name=\"Keyword\" defStyleNum=\"dsKeyword\"/>"
         "<itemData name=\"String\" defStyleNum=\"dsString\"/>"
         "<itemData name=\"Comment\" defStyleNum=\"dsComment\"/>"
         "<itemData name=\"Number\" defStyleNum=\"dsDecVal\"/>"
         "<itemData name=\"Char\" defStyleNum=\"dsChar\"/>"
         "<itemData name=\"Other\" defStyleNum=\"dsOthers\"/>"
         "<itemData name=\"Alert\" defStyleNum=\"dsAlert\"/>"
         "</itemDatas></highlighting><general>" +
         std::string(general) + "</general></language>";
}

struct Def {
  std::string name;
  std::string short_name;
  std::string xml;
};

inline velto_highlight::registry::Registry registry(const std::vector<Def>& defs) {
  std::vector<velto_highlight::registry::ShippedDefinition> rows;
  for (const Def& d : defs) rows.push_back({d.name, d.short_name, {}, pack(d.xml), 0, false});
  return velto_highlight::registry::Registry(std::move(rows));
}

}  // namespace test_defs
