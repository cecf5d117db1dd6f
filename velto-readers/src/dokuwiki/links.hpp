// Constructs the inline scanner hands over whole: links, media, tags,
// e-mail addresses, macros, footnotes and "%%" text; and the page
// identifier rules.
#pragma once

#include <optional>
#include <string>

#include "velto-readers/src/dokuwiki/inline.hpp"

namespace velto_readers::dokuwiki {

struct Construct {
  ast::Inlines inlines;
  std::size_t end;  // position just after the construct
};

std::optional<Construct> parse_link(Scanner& s, std::size_t start);
std::optional<Construct> parse_media(Scanner& s, std::size_t start);
std::optional<Construct> parse_angle(Scanner& s, std::size_t start, unsigned depth);
std::optional<Construct> parse_macro(Scanner& s, std::size_t start);
std::optional<Construct> parse_footnote(Scanner& s, std::size_t start, unsigned depth);
std::optional<Construct> parse_nowiki_pct(Scanner& s, std::size_t start);

std::string resolve_id(std::string_view id);
std::string display_id(std::string_view id);
bool is_external(std::string_view target);
ast::Inlines tokenize_text(View text);

}  // namespace velto_readers::dokuwiki
