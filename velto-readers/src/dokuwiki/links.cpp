/*
 * Recognises one DokuWiki construct at a given position of the scanned text and turns it into
 * inlines plus the position just after it; an empty result means no construct was recognised
 * there. Closing markers are looked up through the scanner's shared finder. The link, media,
 * footnote and percent routines read from start + 2 without testing the opener, so the caller must
 * have matched those two characters, while the tag and macro routines compare theirs. Tag and
 * footnote bodies go back to the inline scanner or block parser one level deeper, and a link title
 * may itself be media.
 */
#include "velto-readers/src/dokuwiki/links.hpp"

#include <algorithm>
#include <utility>

#include "velto-readers/src/url_schemes.hpp"

namespace velto_readers::dokuwiki {

namespace {

struct Interwiki {
  std::string_view shortcut;
  std::string_view prefix;  // the page is appended
};
// Shortcuts match by exact, case-sensitive comparison and the page is appended unescaped: "wp>Foo"
// becomes the "wp" prefix followed by "Foo".
constexpr Interwiki kInterwiki[] = {
    {"wp", "https://en.wikipedia.org/wiki/"},   {"wpfr", "https://fr.wikipedia.org/wiki/"},
    {"wpde", "https://de.wikipedia.org/wiki/"}, {"wpes", "https://es.wikipedia.org/wiki/"},
    {"wpjp", "https://ja.wikipedia.org/wiki/"}, {"wppl", "https://pl.wikipedia.org/wiki/"},
    {"doku", "https://www.dokuwiki.org/"},      {"phpfn", "https://www.php.net/"},
    {"callto", "callto://"},
};

// Keeps a label as a single string, inner spaces included, where tokenize_text would split it into
// words.
ast::Inlines one_str(std::string text) {
  ast::Inlines out;
  out.push_back(ast::Str{std::move(text)});
  return out;
}

bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Content of `open` ... `close` at `start`, and the position after the close.
std::optional<std::pair<View, std::size_t>> tag_region(Scanner& s, std::size_t start, View open,
                                                       View close) {
  if (!starts_with(s.text.substr(start), open)) return std::nullopt;
  std::size_t from = start + open.size();
  // Positions are indices into the whole scanned text, which lets the finder's remembered answers
  // serve every opener. The first closer wins, so tags of the same name do not nest.
  std::size_t q = s.finder.find(from, close);
  if (q == npos) return std::nullopt;
  return std::make_pair(s.text.substr(from, q - from), q + close.size());
}

std::optional<Construct> angle_email(Scanner& s, std::size_t start) {
  View t = s.text;
  std::size_t e = start + 1;
  while (e < t.size() && t[e] != U'>') {
    if (is_ws(t[e]) || t[e] == U'<') return std::nullopt;
    ++e;
  }
  if (e >= t.size()) return std::nullopt;
  View address = t.substr(start + 1, e - start - 1);
  std::size_t at = address.find(U'@');
  // The order matters: an empty address has no "@" and returns before back() is called on it.
  if (at == npos || at == 0 || address.back() == U'.') return std::nullopt;
  View domain = address.substr(at + 1);
  // A domain that is empty fails the search for a dot first, so domain[0] is read only when there
  // is a character.
  if (domain.find(U'.') == npos || domain[0] == U'.') return std::nullopt;
  std::string text = to_utf8(address);
  Construct c{{}, e + 1};
  c.inlines.push_back(
      ast::Link{ast::Attr{}, one_str(text), ast::Target{"mailto:" + text, {}}});
  return c;
}

bool looks_like_address(std::string_view target) {
  const std::size_t at = target.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= target.size()) return false;
  if (target.find('@', at + 1) != std::string_view::npos) return false;
  return target.find_first_of(" \t/:?#") == std::string_view::npos &&
         target.find('.', at) != std::string_view::npos;
}

}  // namespace

// An identifier without a colon is returned unchanged. Otherwise colons turn into slashes and the
// path is rooted: "wiki:syntax" gives "/wiki/syntax", and ":start" gives "/start" without a second
// slash.
std::string resolve_id(std::string_view id) {
  if (id.empty() || id.find(':') == std::string_view::npos) return std::string(id);
  std::string out;
  bool dotted = id[0] == '.';
  std::size_t i = 0;
  if (dotted) {
    while (i < id.size() && id[i] == '.') ++i;
  }
  for (; i < id.size(); ++i) out.push_back(id[i] == ':' ? '/' : id[i]);
  if (!dotted && (out.empty() || out[0] != '/')) out.insert(out.begin(), '/');
  return out;
}

// Only the part after the last colon is shown: "wiki:syntax" reads "syntax".
std::string display_id(std::string_view id) {
  std::size_t colon = id.rfind(':');
  return std::string(colon == std::string_view::npos ? id : id.substr(colon + 1));
}

bool is_external(std::string_view target) {
  std::size_t sep = target.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  std::string scheme;
  for (char c : target.substr(0, sep)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.';
    if (!ok) return false;
    scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return url_schemes::is_scheme(scheme);
}

// Splits text into words and breaks without reading any markup. White space at the ends yields
// elements too, so callers that don't want it trim first.
ast::Inlines tokenize_text(View text) {
  ast::Inlines out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t b = i;
    if (is_ws(text[i])) {
      while (i < text.size() && is_ws(text[i])) ++i;
      // The first character of a white space run decides for the whole run: "a\n b" gets a soft
      // break, "a \nb" a plain space.
      if (text[b] == U'\n') {
        out.push_back(ast::SoftBreak{});
      } else {
        out.push_back(ast::Space{});
      }
    } else {
      while (i < text.size() && !is_ws(text[i])) ++i;
      out.push_back(ast::Str{to_utf8(text.substr(b, i - b))});
    }
  }
  return out;
}

std::optional<Construct> parse_link(Scanner& s, std::size_t start) {
  std::size_t close = s.finder.find(start + 2, U"]]");
  if (close == npos) return std::nullopt;
  // The link ends at the last two brackets of a run, as in the wiki, so a
  // text may end in "]".
  while (close + 2 < s.text.size() && s.text[close + 2] == U']') ++close;
  View inner = s.text.substr(start + 2, close - start - 2);
  std::size_t bar = inner.find(U'|');
  View target_part = bar == npos ? inner : inner.substr(0, bar);
  // "[[|text]]" is a link too: the wiki sends it to the wiki's start page.
  if (bar == npos && inner.empty()) return std::nullopt;
  std::string target = to_utf8(trim(target_part));
  std::string url;
  std::string fallback;
  std::size_t gt = target.find('>');
  // Network share paths (two leading backslashes) and URLs are kept verbatim. This comes before
  // the ">" branch so that a URL containing ">" is not taken for an interwiki link.
  if (target.rfind("\\\\", 0) == 0 || is_external(target)) {
    url = target;
    fallback = target;
  } else if (looks_like_address(target)) {
    // The wiki links an address in brackets as mail.
    url = "mailto:" + target;
    fallback = target;
  } else if (gt != std::string::npos) {
    std::string_view shortcut = std::string_view(target).substr(0, gt);
    std::string page = target.substr(gt + 1);
    // An unlisted shortcut keeps the whole target, "x>page", as its URL; the label is the page
    // alone either way.
    url = target;
    for (const auto& w : kInterwiki) {
      if (w.shortcut == shortcut) url = std::string(w.prefix) + page;
    }
    fallback = page;
  } else {
    url = resolve_id(target);
    fallback = display_id(target);
  }
  Construct c{{}, close + 2};
  ast::Inlines text;
  if (bar != npos && !is_blank(inner.substr(bar + 1))) {
    // A title that is an image alone shows the image.
    const View title = inner.substr(bar + 1);
    std::size_t lead = 0;
    while (lead < title.size() && is_ws(title[lead])) ++lead;
    // parse_media takes positions in the whole text, so the title's offset is rebuilt from the
    // opener, the bar and the skipped blanks. `last` is one past the trimmed title.
    const std::size_t first = start + 2 + bar + 1 + lead;
    const std::size_t last = first + trim(title).size();
    std::optional<Construct> media;
    if (starts_with(trim(title), View(U"{{")) && trim(title).size() > 4 && s.text.substr(last - 2, 2) == U"}}") {
      media = parse_media(s, first);
    }
    // The media must fill the title exactly. In "{{a.png}} or {{b.png}}" the first image ends
    // early, so the title is shown as plain words instead.
    if (media && media->end == last) {
      text = std::move(media->inlines);
    } else {
      text = tokenize_text(trim(title));
    }
  } else {
    text = one_str(std::move(fallback));
  }
  c.inlines.push_back(ast::Link{ast::Attr{}, std::move(text), ast::Target{std::move(url), {}}});
  return c;
}

// Reads "{{source?options|caption}}" into an image, or into a link when the file type or
// "linkonly" asks for one. Without a caption the label is the URL or the last part of the
// identifier.
std::optional<Construct> parse_media(Scanner& s, std::size_t start) {
  std::size_t close = s.finder.find(start + 2, U"}}");
  if (close == npos) return std::nullopt;
  View inner = s.text.substr(start + 2, close - start - 2);
  bool lead = !inner.empty() && is_ws(inner[0]);
  std::size_t bar = inner.find(U'|');
  View source = bar == npos ? inner : inner.substr(0, bar);
  // Must precede the back() call below, which needs at least one character.
  if (source.empty()) return std::nullopt;
  bool trail = is_ws(source.back());
  ast::Attr attr;
  // Blanks push the image away from their side: "{{ a.png}}" aligns right, "{{a.png }}" left, and
  // blanks on both sides centre it. The trailing blank is looked for before the bar, not before
  // the braces.
  if (lead && trail) attr.classes.push_back("align-center");
  if (!lead && trail) attr.classes.push_back("align-left");
  if (lead && !trail) attr.classes.push_back("align-right");
  View src = trim(source);
  std::size_t q = src.find(U'?');
  std::string path = to_utf8(q == npos ? src : src.substr(0, q));
  bool external = is_external(path);
  std::string url = external ? path : resolve_id(path);
  ast::Inlines text;
  if (bar != npos && !is_blank(inner.substr(bar + 1))) {
    text = tokenize_text(trim(inner.substr(bar + 1)));
  } else {
    text = one_str(external ? path : display_id(path));
  }
  Construct c{{}, close + 2};
  // A file that is no picture, video or sound is offered as a link to it.
  std::string extension;
  // The dot counts only in the last path segment, so "v1.2/readme" has no extension. The empty
  // entry in kShown makes such names images.
  if (std::size_t dot = path.rfind('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos) {
    for (char ch : path.substr(dot + 1)) extension += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  static constexpr std::string_view kShown[] = {"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "ico", "tif",
                                                "tiff", "mp4", "webm", "ogv", "ogg", "mp3", "wav", "flac", ""};
  bool shown = external || std::find(std::begin(kShown), std::end(kShown), extension) != std::end(kShown);
  if (!shown) {
    c.inlines.push_back(ast::Link{std::move(attr), std::move(text), ast::Target{url, {}}});
    return c;
  }
  if (q != npos) {
    View options = src.substr(q + 1);
    if (options.find(U"linkonly") != npos) {
      c.inlines.push_back(ast::Link{std::move(attr), std::move(text), ast::Target{url, {}}});
      return c;
    }
    std::size_t w = 0;
    while (w < options.size() && ascii_digit(options[w])) ++w;
    // "200x100" gives width 200 and height 100, "200x" only the width. Options that don't begin
    // with a digit, such as "x100", set neither.
    if (w > 0) {
      attr.attributes.emplace_back("width", to_utf8(options.substr(0, w)));
      if (w < options.size() && (options[w] == U'x' || options[w] == U'X')) {
        std::size_t h = w + 1;
        while (h < options.size() && ascii_digit(options[h])) ++h;
        if (h > w + 1) attr.attributes.emplace_back("height", to_utf8(options.substr(w + 1, h - w - 1)));
      }
    }
    // The complete option text is kept as well, so options not interpreted above still reach the
    // output.
    attr.attributes.emplace_back("query", "?" + to_utf8(options));
  }
  c.inlines.push_back(ast::Image{std::move(attr), std::move(text), ast::Target{url, {}}});
  return c;
}

// Tries the paired tags first and an e-mail address last. The three formatting tags have their
// content scanned again, while nowiki, html and php content is never read as markup.
std::optional<Construct> parse_angle(Scanner& s, std::size_t start, unsigned depth) {
  struct Scanned {
    View open;
    View close;
    int kind;
  };
  constexpr Scanned kScanned[] = {
      {U"<sub>", U"</sub>", 0}, {U"<sup>", U"</sup>", 1}, {U"<del>", U"</del>", 2}};
  for (const auto& tag : kScanned) {
    auto region = tag_region(s, start, tag.open, tag.close);
    // A blank region yields no formatting node; the later tests then get their turn.
    if (!region || is_blank(region->first)) continue;
    // The region is scanned as a text of its own, and the raised depth is what lets the nesting
    // limit stop deep recursion.
    ast::Inlines inner = scan_content(region->first, s.flags, depth + 1);
    Construct c{{}, region->second};
    if (tag.kind == 0) c.inlines.push_back(ast::Subscript{std::move(inner)});
    if (tag.kind == 1) c.inlines.push_back(ast::Superscript{std::move(inner)});
    if (tag.kind == 2) c.inlines.push_back(ast::Strikeout{std::move(inner)});
    return c;
  }
  if (auto region = tag_region(s, start, U"<nowiki>", U"</nowiki>")) {
    return Construct{tokenize_text(region->first), region->second};
  }
  if (auto region = tag_region(s, start, U"<html>", U"</html>")) {
    Construct c{{}, region->second};
    c.inlines.push_back(ast::RawInline{ast::Format{"html"}, to_utf8(region->first)});
    return c;
  }
  if (auto region = tag_region(s, start, U"<php>", U"</php>")) {
    Construct c{{}, region->second};
    c.inlines.push_back(
        ast::RawInline{ast::Format{"html"}, "<?php " + to_utf8(region->first) + " ?>"});
    return c;
  }
  return angle_email(s, start);
}

// The macro is consumed with an empty list of inlines, so it leaves no output.
std::optional<Construct> parse_macro(Scanner& s, std::size_t start) {
  for (View macro : {View(U"~~NOTOC~~"), View(U"~~NOCACHE~~")}) {
    if (starts_with(s.text.substr(start), macro)) return Construct{{}, start + macro.size()};
  }
  return std::nullopt;
}

std::optional<Construct> parse_footnote(Scanner& s, std::size_t start, unsigned depth) {
  std::size_t close = s.finder.find(start + 2, U"))");
  if (close == npos) return std::nullopt;
  View content = s.text.substr(start + 2, close - start - 2);
  if (is_blank(content)) return std::nullopt;
  Construct c{{}, close + 2};
  // The body is parsed as blocks, so a footnote may hold lists or several paragraphs.
  c.inlines.push_back(ast::Note{parse_blocks_str(content, s.flags, depth + 1)});
  return c;
}

std::optional<Construct> parse_nowiki_pct(Scanner& s, std::size_t start) {
  View t = s.text;
  if (start + 2 >= t.size()) return std::nullopt;
  // The first "%%" after the opener, white space inside kept as the wiki
  // keeps it; the answer is remembered for the openers that follow.
  auto& memo = s.pct_closer;
  // `from` is one past the first content position and the search starts at from - 1, so "%%%%"
  // closes at index 2 with empty content and ends at 4.
  std::size_t from = start + 3;
  // A remembered answer holds for starts between its own start and the position found, or for all
  // later starts when nothing was found. A `from` of npos marks a memo not yet filled.
  if (!(memo.from != npos && from >= memo.from && (memo.at == npos || from <= memo.at))) {
    memo.from = from;
    memo.at = npos;
    memo.at = s.finder.find(from - 1, U"%%");
  }
  if (memo.at == npos) return std::nullopt;
  return Construct{tokenize_text(t.substr(start + 2, memo.at - start - 2)), memo.at + 2};
}

}  // namespace velto_readers::dokuwiki
