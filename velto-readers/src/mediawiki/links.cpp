/*
 * Reads links, images, categories and bare addresses into nodes. For a "[", read_bracket tries the
 * double form as an internal link, which may turn into an image or a category entry, and the
 * single form as an external link, then as a literal bracket before a bare address. A reader
 * returns nothing when the text does not hold, and the lexer then keeps the bracket as text.
 * Labels and captions go back through parse_inlines. The Parser carries the shared state: the
 * category list and the counter that numbers unlabelled links. The remaining helpers encode
 * targets, flatten titles and turn a lone image into a figure.
 */
#include "velto-readers/src/mediawiki/links.hpp"

#include <array>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/entities.hpp"
#include "velto-readers/src/mediawiki/emphasis.hpp"
#include "velto-readers/src/mediawiki/inline.hpp"
#include "velto-readers/src/mediawiki/tags.hpp"
#include "velto-readers/src/url_schemes.hpp"

namespace velto_readers::mediawiki {

namespace {

// An option that equals one of these as a whole, ignoring case and outer white space, is dropped
// instead of being taken as the caption.
constexpr std::array<std::string_view, 20> kImageKeywords = {
    "thumb",    "thumbnail", "frame", "framed", "frameless", "border",   "left",
    "right",    "center",    "centre", "none",  "baseline",  "sub",      "super",
    "top",      "text-top",  "middle", "bottom", "text-bottom", "upright"};
// These count only as keys before "=": "alt=A cat" is dropped, but a bare "alt" has no key and
// becomes the caption.
constexpr std::array<std::string_view, 4> kDroppedImageAttrs = {"alt", "link", "page", "class"};

bool is_scheme_char(char32_t c) { return is_ascii_alnum(c) || c == U'+' || c == U'-' || c == U'.'; }

bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// No registered scheme is longer; the scans stop there, so a long word is
// not read again from each of its positions.
constexpr std::size_t kMaxScheme = 64;

bool accepted_scheme(std::u32string_view scheme) {
  // The scans below stop once they have read 65 characters, one more than the limit, so an
  // overlong word arrives here at size 65 and is refused.
  if (scheme.size() > kMaxScheme) return false;
  std::string lower;
  // The cast to char loses nothing, because the callers let through only characters that pass
  // is_scheme_char, which are ASCII.
  for (char32_t c : scheme) lower.push_back(static_cast<char>(ascii_lower(c)));
  return url_schemes::is_scheme(lower) || lower == "javascript" || lower == "doi";
}

std::u32string_view trim(std::u32string_view v) {
  while (!v.empty() && is_white_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_white_space(v.back())) v.remove_suffix(1);
  return v;
}

bool blank(std::u32string_view v) { return trim(v).empty(); }

std::string ascii_lower_utf8(std::u32string_view v) {
  std::string out;
  for (char32_t c : v) velto_ast::unicode::append_utf8(out, ascii_lower(c));
  return out;
}

template <std::size_t N>
bool among_ci(const std::array<std::string_view, N>& list, std::u32string_view option) {
  std::string lower = ascii_lower_utf8(trim(option));
  return std::find(list.begin(), list.end(), lower) != list.end();
}

// The trimmed key before the first "=", or nothing without one.
std::optional<std::string> option_key(std::u32string_view option) {
  std::size_t eq = option.find(U'=');
  if (eq == std::u32string_view::npos) return std::nullopt;
  return ascii_lower_utf8(trim(option.substr(0, eq)));
}

// Tells image_embed to give up on the image. "upright=1.2" declines, while a bare "upright" is
// just a dropped keyword; "thumbtime" declines with or without a value.
bool image_param_declines(std::u32string_view option) {
  if (auto key = option_key(option)) return *key == "upright" || *key == "thumbtime";
  return ascii_lower_utf8(trim(option)) == "thumbtime";
}

bool is_recognized_image_attr(std::u32string_view option) {
  auto key = option_key(option);
  return key && std::find(kDroppedImageAttrs.begin(), kDroppedImageAttrs.end(), *key) != kDroppedImageAttrs.end();
}

// True for an empty view as well; image_size relies on that for a missing width and tests for the
// other empty cases itself.
bool all_digits(std::u32string_view v) {
  return std::all_of(v.begin(), v.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

struct Size {
  std::string width;
  std::optional<std::string> height;
};

// Reads "200px" as a width and "200x100px" as both: without the "px", the "x" at 3 splits "200"
// from "100". "x100px" gives an empty width with height 100, while "200xpx" and "px" are no sizes.
// The "px" has to be lower case and end the option.
std::optional<Size> image_size(std::u32string_view option) {
  if (option.size() < 2 || option.substr(option.size() - 2) != U"px") return std::nullopt;
  std::u32string_view s = option.substr(0, option.size() - 2);
  std::size_t x = s.find(U'x');
  if (x != std::u32string_view::npos) {
    std::u32string_view w = s.substr(0, x);
    std::u32string_view h = s.substr(x + 1);
    if (h.empty() || !all_digits(w) || !all_digits(h)) return std::nullopt;
    return Size{to_utf8(w), to_utf8(h)};
  }
  if (s.empty() || !all_digits(s)) return std::nullopt;
  return Size{to_utf8(s), std::nullopt};
}

// The namespace of a link target, lower-cased, or nothing.
std::optional<std::string> namespace_of(std::u32string_view target) {
  // A leading colon switches the namespace off, so "[[:Category:A]]" is an ordinary link and not a
  // category entry.
  if (target.empty() || target.front() == U':') return std::nullopt;
  std::size_t colon = target.find(U':');
  if (colon == std::u32string_view::npos) return std::nullopt;
  return velto_ast::unicode::to_lower(to_utf8(trim(target.substr(0, colon))));
}

// Cuts at the first colon, which may be the leading one: "File:a.png" gives "a.png", ":Category:A"
// gives "Category:A".
std::u32string_view strip_namespace(std::u32string_view target) {
  std::size_t colon = target.find(U':');
  if (colon == std::u32string_view::npos) return target;
  return trim(target.substr(colon + 1));
}

void push_title_text(const ast::Inlines& inlines, std::string& out) {
  for (const ast::Inline& in : inlines) {
    std::visit(
        [&](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Math> ||
                        std::is_same_v<T, ast::Code>) {
            out += node.text;
          } else if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak> ||
                               std::is_same_v<T, ast::LineBreak>) {
            out += ' ';
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            bool dbl = node.quote_type == ast::QuoteType::DoubleQuote;
            // A Quoted node holds no quote characters of its own, so curly ones are put back
            // around its text.
            out += dbl ? "\u201C" : "\u2018";
            velto_core::stack::maybe_grow(64 * 1024, 8 * 1024 * 1024, [&] { push_title_text(node.content, out); });
            out += dbl ? "\u201D" : "\u2019";
          } else if constexpr (std::is_same_v<T, ast::RawInline> || std::is_same_v<T, ast::Note>) {
          } else {
            // Each node type not named above reaches this branch and needs a `content` of inlines,
            // or the visitor does not compile. The recursion follows the nesting of the nodes,
            // hence the stack check at each level.
            velto_core::stack::maybe_grow(64 * 1024, 8 * 1024 * 1024, [&] { push_title_text(node.content, out); });
          }
        },
        in.variant());
  }
}

ast::Inline wikilink(ast::Inlines inlines, std::string url, std::string title) {
  return ast::Inline(ast::Link{ast::make_attr("", {"wikilink"}), std::move(inlines),
                               ast::Target{std::move(url), std::move(title)}});
}

// The first "|" of an image's options from `from`, outside links in its
// caption, whose own "|" belong to them, and outside notes and verbatim
// elements, which the wiki takes out first; or the window's end.
std::size_t option_bar(Window w, std::size_t from) {
  // In "thumb|see [[A|b]]" the first call returns 5. The next, from 6, passes the inner bar at
  // depth 1 and returns the window's end.
  std::size_t depth = 0;
  for (std::size_t i = from; i < w.end; ++i) {
    const char32_t c = w.at(i);
    const bool pair = i + 1 < w.end && w.at(i + 1) == c;
    if (c == U'[' && pair) {
      ++depth;
      // A closing pair without an opener must not lower the unsigned depth below 0, so the test
      // below asks for depth > 0.
      ++i;
    } else if (c == U']' && pair && depth > 0) {
      --depth;
      ++i;
    } else if (c == U'<') {
      // Set to one before the element's end because the loop adds one. An end that is not past i
      // is ignored, so the scan always moves forward.
      if (auto whole = closed_element_end(w, i); whole && *whole > i) i = *whole - 1;
    } else if (depth == 0 && c == U'|') {
      return i;
    }
  }
  return w.end;
}

// Gives nothing as soon as an option declines, and the link is then read as an ordinary one. That
// happens before the caption is parsed, so a declined image has not touched the Parser.
std::optional<ast::Inline> image_embed(Parser& p, std::u32string_view target, std::optional<Window> label) {
  std::u32string_view name = strip_namespace(target);
  std::string url = wikilink_url(name);
  std::vector<std::pair<std::string, std::string>> attrs;
  std::optional<std::u32string_view> caption;
  if (label) {
    for (std::size_t from = label->begin;;) {
      const std::size_t bar = option_bar(*label, from);
      std::u32string_view piece = label->view(from, bar);
      std::u32string_view option = trim(piece);
      if (image_param_declines(option)) return std::nullopt;
      if (auto size = image_size(option)) {
        // The last size wins as a whole: "200x100px|300px" leaves width 300 and no height from the
        // first.
        std::erase_if(attrs, [](const auto& kv) { return kv.first == "width" || kv.first == "height"; });
        attrs.emplace_back("width", size->width);
        if (size->height) attrs.emplace_back("height", *size->height);
      } else if (!among_ci(kImageKeywords, option) && !is_recognized_image_attr(option)) {
        // An option that is not recognised is the caption, and a later one replaces an earlier
        // one. An empty option counts too, so a trailing "|" gives an empty caption and not the
        // file name.
        caption = piece;
      }
      if (bar >= label->end) break;
      from = bar + 1;
    }
  }
  // The caption is parsed from its own copy of the text.
  std::u32string description = caption ? std::u32string(*caption) : from_utf8(url);
  Source src(std::move(description));
  ast::Inlines inlines = parse_inlines(p, Window{&src, 0, src.size()});
  std::string title = title_text(inlines);
  return ast::Inline(ast::Image{ast::make_attr("", {}, std::move(attrs)), std::move(inlines),
                                ast::Target{std::move(url), std::move(title)}});
}

std::optional<Bracket> internal_link(Parser& p, Window w, std::size_t pos) {
  if (pos + 2 >= w.end) return std::nullopt;
  std::size_t bar = w.within(w.src->next_bar(pos + 2));
  std::size_t close = w.within(w.src->next_brackets(pos + 2));
  // The "]]" takes two characters, so one whose second bracket lies outside the window does not
  // close the link.
  if (close != kNone && close + 1 >= w.end) close = kNone;
  if (bar == kNone && close == kNone) return std::nullopt;
  // A bar counts only before the first "]]": in "[[A]] b|c" it belongs to the text after the link.
  bool has_label = bar != kNone && (close == kNone || bar < close);
  std::size_t target_end = has_label ? bar : close;
  std::u32string_view target = trim(w.view(pos + 2, target_end));
  std::optional<std::u32string_view> label;
  std::size_t end = 0;
  Window label_window{};
  if (has_label) {
    // The label may hold links of its own, so the matching "]]" is asked for and not the next one.
    // The result is the index past it: in "[[A|b]]" the bar is at 3 and `after` is 7, which makes
    // the label 4 to 5.
    std::size_t after = w.src->bracket_close(bar + 1);
    if (after == kNone || after > w.end) return std::nullopt;
    label_window = w.sub(bar + 1, after - 2);
    label = label_window.all();
    end = after;
  } else {
    end = close + 2;
  }
  auto ns = namespace_of(target);
  // "[[File:]]" has no name left and falls through to an ordinary link, as does an image that
  // declines.
  if ((ns == "file" || ns == "image") && !strip_namespace(target).empty()) {
    std::optional<Window> options;
    if (label) options = label_window;
    if (auto image = image_embed(p, target, options)) return Bracket{Bracket::Inline, std::move(*image), end};
  }
  if (ns == "category") {
    bool use_label = label && !blank(*label);
    ast::Inlines inlines;
    if (use_label) {
      inlines = parse_inlines(p, label_window);
    } else {
      Source src{std::u32string(target)};
      inlines = parse_inlines(p, Window{&src, 0, src.size()});
    }
    std::string title = title_text(inlines);
    // The entry goes to the Parser's list with the full target, namespace included. The Space
    // returned below only fills the Bracket; the lexer does not emit it.
    p.categories.push_back(wikilink(std::move(inlines), wikilink_url(target), std::move(title)));
    return Bracket{Bracket::Category, ast::Inline(ast::Space{}), end};
  }
  // ASCII letters that touch the closing brackets join the link's text but not its target:
  // "[[cat]]s" shows "cats" and points to "cat".
  std::size_t trail_end = end;
  while (trail_end < w.end && ascii_letter(w.at(trail_end))) ++trail_end;
  ast::Inlines inlines;
  if (label && !blank(*label)) {
    inlines = parse_inlines(p, label_window);
  } else {
    std::u32string_view text = target;
    bool any = true;
    if (label) {
      // A bar with a blank label shows the target without its namespace: "[[Help:A|]]" reads "A".
      // If the target has no colon, the text stays empty.
      any = target.find(U':') != std::u32string_view::npos;
      text = strip_namespace(target);
    }
    if (any) {
      Source src{std::u32string(text)};
      inlines = parse_inlines(p, Window{&src, 0, src.size()});
    }
  }
  // Taken before the trailing letters are added, so the title of "[[cat]]s" is "cat".
  std::string title = title_text(inlines);
  if (trail_end > end) {
    inlines.push_back(ast::Inline(ast::Str{to_utf8(w.view(end, trail_end))}));
    inlines = coalesce(std::move(inlines));
  }
  return Bracket{Bracket::Inline, wikilink(std::move(inlines), wikilink_url(target), std::move(title)), trail_end};
}

// The "]" that closes an external link opened at `pos`: the wiki reads
// internal links and images first, so one inside the label, "[[" to its
// "]]", hides its brackets.  The characters looked at all belong to the
// link, which the lexer then steps over.
std::size_t external_close(Window w, std::size_t pos) {
  std::size_t close = w.within(w.src->next_bracket(pos + 1));
  for (std::size_t i = pos + 1; close != kNone && i + 1 < close;) {
    if (w.at(i) != U'[' || w.at(i + 1) != U'[') {
      ++i;
      continue;
    }
    const std::size_t after = w.within(w.src->bracket_close(i + 2));
    if (after == kNone) break;
    const std::size_t next = w.within(w.src->next_bracket(after));
    if (next == kNone) break;
    i = after;
    close = next;
  }
  return close;
}

std::optional<Bracket> external_link(Parser& p, Window w, std::size_t pos) {
  std::size_t close = external_close(w, pos);
  if (close == kNone) return std::nullopt;
  // The scheme is checked first, so text that is no URL costs nothing more.
  // An address may also leave it out ("//host/path"), taking the page's.
  std::size_t k = pos + 1;
  // Reading pos + 1 stays inside the window, since the closing bracket was found there or later.
  const bool relative = w.at(pos + 1) == U'/' && pos + 2 < close && w.at(pos + 2) == U'/';
  while (!relative && k < close && k - pos <= kMaxScheme && is_scheme_char(w.at(k))) ++k;
  if (!relative &&
      (k == pos + 1 || k >= close || w.at(k) != U':' || !accepted_scheme(w.view(pos + 1, k))))
    return std::nullopt;
  // The address ends at white space, at a character no address holds, or
  // at an apostrophe pair that opens emphasis in the label.
  std::size_t space = w.src->next_space(pos + 1);
  std::size_t url_end = space != kNone && space < close ? space : close;
  std::size_t stop = w.src->next_url_stop(pos + 1);
  if (stop != kNone && stop < url_end) url_end = stop;
  // Something has to follow the colon, or the "//" of a relative address. In "[http: a]" the colon
  // is at 5 and the address would end at 6, so it is refused.
  if (url_end <= (relative ? pos + 3 : k + 1)) return std::nullopt;
  std::size_t label_start = url_end;
  while (label_start < close && is_white_space(w.at(label_start)) && w.at(label_start) != U'\n') ++label_start;
  // A label holds no line break: the brackets are text then.
  std::size_t newline = w.src->next_newline(pos + 1);
  if (newline != kNone && newline < close) return std::nullopt;
  ast::Inlines inlines;
  if (label_start < close) {
    inlines = parse_inlines(p, w.sub(label_start, close));
  } else {
    // Without a label, a letter or digit right after the "]" means the brackets are text. The
    // counter is raised only after this test, so a refused link uses up no number.
    if (close + 1 < w.end && is_alphanumeric(w.at(close + 1))) return std::nullopt;
    inlines.push_back(ast::Inline(ast::Str{std::to_string(++p.link_counter)}));
  }
  ast::Inline link(ast::Link{ast::Attr{}, std::move(inlines),
                             ast::Target{encode_url_target(to_utf8(w.view(pos + 1, url_end))), ""}});
  return Bracket{Bracket::Inline, std::move(link), close + 1};
}

// Whether the text at `i` is a reference to "<", ">" or a no-break space in
// one of the forms at which the wiki ends a bare address: "&lt;", "&gt;",
// "&nbsp;", "&#60;", "&#62;", "&#160;", "&#x3C;", "&#x3E;", "&#xA0;"
// (either case in the hexadecimal digits, zeros before the digits).  The
// scan stops at the first character that is no letter, digit or "#", so
// the scans from different "&" never overlap.
bool ends_address_at(Window w, std::size_t i, std::size_t end) {
  if (w.at(i) != U'&') return false;
  std::size_t j = i + 1;
  std::u32string body;
  // The forms below are at most four characters long, so gathering up to eight is enough to tell a
  // longer name apart. Skipped zeros do not count towards the eight.
  while (j < end && body.size() < 8) {
    char32_t c = w.at(j);
    if (!(is_ascii_alnum(c) || c == U'#')) break;
    // "&#0060;" gathers "#60": both zeros after the "#" are skipped, but the last one follows a 6
    // and is kept.
    if (!(c == U'0' && (body == U"#" || body == U"#x"))) body.push_back(c);  // zeros that lead the digits
    ++j;
  }
  if (j >= end || w.at(j) != U';') return false;
  static constexpr std::u32string_view kForms[] = {U"lt",   U"gt",   U"nbsp", U"#60",  U"#62",  U"#160",
                                                   U"#x3C", U"#x3c", U"#x3E", U"#x3e", U"#xA0", U"#xa0"};
  return std::find(std::begin(kForms), std::end(kForms), body) != std::end(kForms);
}

}  // namespace

std::optional<Bracket> read_bracket(Parser& p, Window w, std::size_t pos) {
  bool double_bracket = pos + 1 < w.end && w.at(pos + 1) == U'[';
  if (double_bracket) {
    if (auto link = internal_link(p, w, pos)) return link;
  } else {
    if (auto link = external_link(p, w, pos)) return link;
    if (auto url = bare_url(w, pos + 1)) return Bracket{Bracket::BracketThenUrl, std::move(url->first), url->second};
  }
  return std::nullopt;
}

// Finds the address in steps that depend on their order: the scheme, the raw end, a cut at a
// reference that ends addresses, then trailing punctuation. The text is built only once the end is
// final.
std::optional<std::pair<ast::Inline, std::size_t>> bare_url(Window w, std::size_t s) {
  std::size_t k = s;
  while (k < w.end && k - s <= kMaxScheme && is_scheme_char(w.at(k))) ++k;
  if (k == s || k >= w.end || w.at(k) != U':' || !accepted_scheme(w.view(s, k))) return std::nullopt;
  auto ends_url = [&](std::size_t i) {
    char32_t c = w.at(i);
    // A single apostrophe may be part of an address; a pair is emphasis and ends it.
    return is_white_space(c) || c == U'<' || c == U'>' || (c == U'\'' && i + 1 < w.end && w.at(i + 1) == U'\'');
  };
  std::size_t e = k + 1;
  if (e >= w.end || ends_url(e)) return std::nullopt;
  while (e < w.end && !ends_url(e)) ++e;
  for (std::size_t i = k + 1; i < e; ++i) {
    if (ends_address_at(w, i, e)) {
      e = i;
      break;
    }
  }
  if (e <= k + 1) return std::nullopt;
  // A character reference is part of the address, whatever character it
  // stands for: the spans of those in it, in order.
  std::vector<std::pair<std::size_t, std::size_t>> references;
  const std::u32string_view all(w.src->text());
  for (std::size_t i = k + 1; i < e; ++i) {
    if (all[i] != U'&') continue;
    if (auto ref = entities::read_reference(all, i, e, true); ref && ref->end <= e) {
      references.emplace_back(i, ref->end);
      // Steps to the reference's last character, so that the loop goes on after it and the spans
      // never overlap.
      i = ref->end - 1;
    }
  }
  // Balance counts are kept as characters come off the end.
  std::size_t open_round = 0, close_round = 0, open_square = 0, close_square = 0, open_curly = 0, close_curly = 0;
  for (std::size_t i = s; i < e; ++i) {
    switch (w.at(i)) {
      case U'(': ++open_round; break;
      case U')': ++close_round; break;
      case U'[': ++open_square; break;
      case U']': ++close_square; break;
      case U'{': ++open_curly; break;
      case U'}': ++close_curly; break;
      default: break;
    }
  }
  static constexpr std::u32string_view kTrailing = U"\"!'*,.:;?|~";
  while (e > s) {
    char32_t c = w.at(e - 1);
    if (c == U')') {
      if (close_round <= open_round) break;
      --close_round;
    } else if (c == U']') {
      if (close_square <= open_square) break;
      --close_square;
    } else if (c == U'}') {
      if (close_curly <= open_curly) break;
      --close_curly;
    } else if (kTrailing.find(c) == std::u32string_view::npos) {
      break;
    } else if (c == U';' && !references.empty() && references.back().second == e) {
      // The end of a reference, not punctuation after the address.
      break;
    }
    --e;
  }
  if (e <= s) return std::nullopt;
  while (!references.empty() && references.back().second > e) references.pop_back();
  // The address as the wiki links it: references are their characters,
  // and those of them no address holds as they are are percent-encoded.
  std::string text;
  std::size_t from = s;
  for (const auto& [amp, end] : references) {
    text += to_utf8(w.view(from, amp));
    const auto ref = entities::read_reference(all, amp, end, true);
    // Goes byte by byte, unsigned so that the shift gives a valid index: "&#91;" is 0x5B and
    // becomes "%5B". The bytes of non-ASCII characters pass unchanged.
    for (unsigned char c : ref->text) {
      if (c <= 0x20 || c == 0x7F || c == '[' || c == ']' || c == '<' || c == '>' || c == '"' || c == '|') {
        static constexpr char kHex[] = "0123456789ABCDEF";
        text += '%';
        text += kHex[c >> 4];
        text += kHex[c & 0xF];
      } else {
        text += static_cast<char>(c);
      }
    }
    from = end;
  }
  text += to_utf8(w.view(from, e));
  // The percent signs written above survive, because encode_url_target leaves "%" alone. The
  // visible text is not encoded further, so a "^" shows as typed while the target holds "%5E".
  std::string url = encode_url_target(text);
  ast::Inlines inlines;
  inlines.push_back(ast::Inline(ast::Str{std::move(text)}));
  return std::pair{ast::Inline(ast::Link{ast::Attr{}, std::move(inlines), ast::Target{std::move(url), ""}}), e};
}

std::string title_text(const ast::Inlines& inlines) {
  std::string out;
  push_title_text(inlines, out);
  return out;
}

// A run of white space becomes one underscore, written only when another character follows: "a  b
// " gives "a_b". A leading run would give an underscore too, so the callers here pass trimmed
// targets.
std::string wikilink_url(std::u32string_view target) {
  std::u32string out;
  bool pending = false;
  for (char32_t c : target) {
    if (is_white_space(c)) {
      pending = true;
      continue;
    }
    if (pending) out.push_back(U'_');
    pending = false;
    out.push_back(c);
  }
  return to_utf8(out);
}

std::string encode_url_target(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '"': out += "%22"; break;
      case '[': out += "%5B"; break;
      case ']': out += "%5D"; break;
      case '^': out += "%5E"; break;
      case '`': out += "%60"; break;
      case '{': out += "%7B"; break;
      case '|': out += "%7C"; break;
      case '}': out += "%7D"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

bool is_url(std::u32string_view text) {
  std::size_t colon = text.find(U':');
  if (colon == std::u32string_view::npos || colon == 0) return false;
  std::u32string_view scheme = text.substr(0, colon);
  // The character test has to come first, because accepted_scheme narrows to char. What follows
  // the colon is not looked at.
  return std::all_of(scheme.begin(), scheme.end(), is_scheme_char) && accepted_scheme(scheme);
}

std::optional<ast::Block> lone_image_figure(const ast::Inlines& inlines) {
  auto blank_inline = [](const ast::Inline& in) {
    return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in) ||
           std::holds_alternative<ast::LineBreak>(in);
  };
  const ast::Image* image = nullptr;
  for (const ast::Inline& in : inlines) {
    if (blank_inline(in)) continue;
    if (image) return std::nullopt;
    // A node that is neither blank nor an image leaves the pointer null and ends the search; a
    // second image is caught by the test above.
    image = std::get_if<ast::Image>(&in);
    if (!image) return std::nullopt;
  }
  if (!image) return std::nullopt;
  ast::Caption caption;
  // The image's description moves into the caption, so the image inside the figure is rebuilt with
  // its attributes and target but no content. Everything is copied, which leaves the caller's
  // inlines intact.
  caption.blocks.push_back(ast::Block(ast::Plain{image->content}));
  ast::Inlines bare;
  bare.push_back(ast::Inline(ast::Image{image->attr(), {}, *image->target()}));
  ast::Blocks content;
  content.push_back(ast::Block(ast::Plain{std::move(bare)}));
  return ast::Block(ast::Figure{ast::Attr{}, std::move(caption), std::move(content)});
}

ast::Block para_or_figure(ast::Inlines inlines) {
  // Tested before the inlines are moved, as they are still needed for the paragraph when no figure
  // comes of them.
  if (auto figure = lone_image_figure(inlines)) return std::move(*figure);
  return ast::Block(ast::Para{std::move(inlines)});
}

ast::Block plain_or_figure(ast::Inlines inlines) {
  if (auto figure = lone_image_figure(inlines)) return std::move(*figure);
  return ast::Block(ast::Plain{std::move(inlines)});
}

}  // namespace velto_readers::mediawiki
