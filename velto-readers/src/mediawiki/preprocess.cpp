#include "velto-readers/src/mediawiki/preprocess.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "velto-readers/src/mediawiki/source.hpp"
#include "velto-readers/src/mediawiki/tags.hpp"

namespace velto_readers::mediawiki {

namespace {

constexpr std::array<std::string_view, 20> kSwitches = {
    "TOC",         "NOTOC",          "FORCETOC",         "NOCC",           "NOTC",
    "INDEX",       "NOINDEX",        "DISAMBIG",         "NOGLOBAL",       "HIDDENCAT",
    "NOGALLERY",   "ARCHIVEDTALK",   "NOEDITSECTION",    "NEWSECTIONLINK", "NONEWSECTIONLINK",
    "NOTITLECONVERT", "NOCONTENTCONVERT", "STATICREDIRECT", "EXPECTUNUSEDCATEGORY",
    "EXPECTUNUSEDTEMPLATE"};

// Copies a verbatim region opening at `i`, if one does; returns its end.
std::optional<std::size_t> copy_verbatim(Window w, std::size_t i, std::u32string& out) {
  if (w.next_gt(i) == kNone) return std::nullopt;
  auto end = verbatim_region_end(w, i);
  if (!end) return std::nullopt;
  out.append(w.view(i, *end));
  return end;
}

}  // namespace

// Verbatim regions (code, math, nowiki) keep their tabs, as the wiki shows
// them.
std::u32string expand_tabs(std::u32string text) {
  if (text.find(U'\t') == std::u32string::npos) return text;
  Source src(std::move(text));
  Window w{&src, 0, src.size()};
  std::u32string out;
  out.reserve(src.size() + src.size() / 4);
  std::size_t column = 0;
  for (std::size_t i = 0; i < src.size();) {
    const char32_t c = src.at(i);
    if (c == U'<') {
      const std::size_t from = out.size();
      if (auto end = copy_verbatim(w, i, out)) {
        const std::size_t nl = out.rfind(U'\n');
        column = nl != std::u32string::npos && nl >= from ? out.size() - nl - 1 : column + (out.size() - from);
        i = *end;
        continue;
      }
    }
    if (c == U'\t') {
      std::size_t spaces = 4 - column % 4;
      out.append(spaces, U' ');
      column += spaces;
    } else {
      out.push_back(c);
      column = c == U'\n' ? 0 : column + 1;
    }
    ++i;
  }
  return out;
}

std::u32string strip_comments(std::u32string text) {
  Source src(std::move(text));
  Window w{&src, 0, src.size()};
  const std::size_t n = src.size();
  std::u32string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n;) {
    char32_t c = src.at(i);
    if (c != U'<' || w.next_gt(i) == kNone) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (auto end = copy_verbatim(w, i, out)) {
      i = *end;
      continue;
    }
    if (w.starts(i, "<!--")) {
      std::size_t close = src.next_comment_close(i + 4);
      if (close != kNone) {
        std::size_t after = close + 3;
        // A comment leaves nothing: the text on both sides joins, as the
        // wiki joins it; one filling its own line takes the line with it.
        bool line_start = i == 0 || src.at(i - 1) == U'\n';
        if (after < n && src.at(after) == U'\n' && line_start) ++after;
        i = after;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

std::pair<std::u32string, std::vector<std::string>> extract_behavior_switches(std::u32string text) {
  Source src(std::move(text));
  Window w{&src, 0, src.size()};
  const std::size_t n = src.size();
  std::u32string out;
  out.reserve(n);
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n;) {
    char32_t c = src.at(i);
    if (c == U'<') {
      if (auto end = copy_verbatim(w, i, out)) {
        i = *end;
        continue;
      }
    }
    if (c == U'_' && w.starts(i, "__")) {
      std::size_t k = i + 2;
      std::string word;
      while (k < n && src.at(k) >= U'A' && src.at(k) <= U'Z') word.push_back(static_cast<char>(src.at(k++)));
      if (!word.empty() && w.starts(k, "__") &&
          std::find(kSwitches.begin(), kSwitches.end(), word) != kSwitches.end()) {
        std::string key;
        for (char ch : word) key.push_back(static_cast<char>(ch - 'A' + 'a'));
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
        i = k + 2;
        if (out.empty() || out.back() == U'\n') {
          while (i < n && (src.at(i) == U' ' || src.at(i) == U'\t')) ++i;
        }
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return {std::move(out), std::move(keys)};
}

}  // namespace velto_readers::mediawiki
