#include "velto-readers/src/mediawiki/preprocess.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velto-ast/src/unicode/unicode.hpp"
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

// The end of a verbatim region opening at `i`, if one does.
std::optional<std::size_t> verbatim_end(Window w, std::size_t i) {
  if (w.next_gt(i) == kNone) return std::nullopt;
  return verbatim_region_end(w, i);
}

// The spans [from, to) a pass takes out of the text, in order.  Each is
// found on the unchanged text; the text is then closed up over them in
// place, so no pass holds a second copy of it.
using Cuts = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

void close_up(std::u32string& text, const Cuts& cuts) {
  if (cuts.empty()) return;
  std::size_t to = cuts.front().first;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const std::size_t from = cuts[k].second;
    const std::size_t stop = k + 1 < cuts.size() ? cuts[k + 1].first : text.size();
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(stop),
              text.begin() + static_cast<std::ptrdiff_t>(to));
    to += stop - from;
  }
  text.resize(to);
}

// The tabs that widen to the next column of four (those outside verbatim
// regions), one bit per code point, and the length of the text once they
// have.  A column counts the code points since the last line feed, those
// of verbatim regions and their tabs included.
struct TabPlan {
  std::vector<bool> widen;
  std::size_t length = 0;
};

TabPlan plan_tabs(Source& src) {
  const std::size_t n = src.size();
  Window w{&src, 0, n};
  TabPlan plan;
  plan.widen.assign(n, false);
  plan.length = n;
  std::size_t column = 0;
  for (std::size_t i = 0; i < n;) {
    const char32_t c = src.at(i);
    if (c == U'<') {
      if (auto end = verbatim_end(w, i)) {
        for (; i < *end; ++i) column = src.at(i) == U'\n' ? 0 : column + 1;
        continue;
      }
    }
    if (c == U'\t') {
      const std::size_t spaces = 4 - column % 4;
      plan.widen[i] = true;
      plan.length += spaces - 1;
      column += spaces;
    } else {
      column = c == U'\n' ? 0 : column + 1;
    }
    ++i;
  }
  return plan;
}

// Writes code points one by one, widening the tabs a plan marks.
class TabWriter {
 public:
  explicit TabWriter(const TabPlan& plan) : plan_(plan) { out_.reserve(plan.length); }
  void put(std::size_t i, char32_t c) {
    if (plan_.widen[i]) {
      const std::size_t spaces = 4 - column_ % 4;
      out_.append(spaces, U' ');
      column_ += spaces;
    } else {
      out_.push_back(c);
      column_ = c == U'\n' ? 0 : column_ + 1;
    }
  }
  std::u32string take() { return std::move(out_); }

 private:
  const TabPlan& plan_;
  std::u32string out_;
  std::size_t column_ = 0;
};

TabPlan plan_tabs_of(std::u32string& text) {
  Source src(std::move(text));
  TabPlan plan = plan_tabs(src);
  text = src.release();
  return plan;
}

}  // namespace

// Verbatim regions (code, math, nowiki) keep their tabs, as the wiki shows
// them.
std::u32string expand_tabs(std::u32string text) {
  if (text.find(U'\t') == std::u32string::npos) return text;
  const TabPlan plan = plan_tabs_of(text);
  TabWriter out(plan);
  for (std::size_t i = 0; i < text.size(); ++i) out.put(i, text[i]);
  return out.take();
}

// As `expand_tabs(from_utf8(input))`, but the decoded text is let go before
// the widened one is made: that one is decoded again from the input.
std::u32string decode_expanding_tabs(std::string_view input) {
  std::u32string text = from_utf8(input);
  if (text.find(U'\t') == std::u32string::npos) return text;
  TabPlan plan = plan_tabs_of(text);
  std::u32string().swap(text);
  TabWriter out(plan);
  std::size_t k = 0;
  for (std::size_t i = 0; i < input.size();) {
    auto d = velto_ast::unicode::decode(input, i);
    out.put(k++, d.code_point);
    i += d.length;
  }
  return out.take();
}

std::u32string strip_comments(std::u32string text) {
  Cuts cuts;
  {
    Source src(std::move(text));
    Window w{&src, 0, src.size()};
    const std::size_t n = src.size();
    for (std::size_t i = 0; i < n;) {
      if (src.at(i) != U'<' || w.next_gt(i) == kNone) {
        ++i;
        continue;
      }
      if (auto end = verbatim_end(w, i)) {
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
          cuts.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(after));
          i = after;
          continue;
        }
      }
      ++i;
    }
    text = src.release();
  }
  close_up(text, cuts);
  return text;
}

std::pair<std::u32string, std::vector<std::string>> extract_behavior_switches(std::u32string text) {
  Cuts cuts;
  std::vector<std::string> keys;
  {
    Source src(std::move(text));
    Window w{&src, 0, src.size()};
    const std::size_t n = src.size();
    // The last code point kept, and whether one is.
    char32_t last = 0;
    bool kept = false;
    for (std::size_t i = 0; i < n;) {
      char32_t c = src.at(i);
      if (c == U'<') {
        if (auto end = verbatim_end(w, i)) {
          last = src.at(*end - 1);
          kept = true;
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
          const std::size_t start = i;
          i = k + 2;
          if (!kept || last == U'\n') {
            while (i < n && (src.at(i) == U' ' || src.at(i) == U'\t')) ++i;
          }
          cuts.emplace_back(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i));
          continue;
        }
      }
      last = c;
      kept = true;
      ++i;
    }
    text = src.release();
  }
  close_up(text, cuts);
  return {std::move(text), std::move(keys)};
}

}  // namespace velto_readers::mediawiki
