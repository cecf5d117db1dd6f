// The passes that rewrite MediaWiki text before it is parsed: tabs to
// spaces, comments removed, behaviour switches taken out.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_readers::mediawiki {

std::u32string expand_tabs(std::u32string text);
// The UTF-8 input decoded with its tabs expanded, as
// `expand_tabs(from_utf8(input))`, holding one decoded copy at a time.
std::u32string decode_expanding_tabs(std::string_view input);
std::u32string strip_comments(std::u32string text);
// The text without its switches and the switch keys in order of first
// appearance.
std::pair<std::u32string, std::vector<std::string>> extract_behavior_switches(std::u32string text);

}  // namespace velto_readers::mediawiki
