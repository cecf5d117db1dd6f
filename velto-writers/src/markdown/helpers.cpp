/*
 * Settles the lexical questions that come up when blocks are written as Markdown: how long a fence
 * must be, what follows it, which first words need escaping, and whether raw HTML holds text that
 * would read as markup. Nothing is shared between calls; the escaping functions edit the pieces
 * they are given, and the others return new values. Escaping has to run before the pieces are
 * joined into filled text, because the boundaries between pieces show whether the first word
 * stands alone. Captions and task items are taken apart through one common view of a paragraph's
 * inlines.
 */
#include "velto-writers/src/markdown/helpers.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "velto-ast/src/plain.hpp"
#include "velto-writers/src/html/helpers.hpp"

namespace velto_writers::markdown::helpers {
namespace {

constexpr std::string_view kOpenBox = "\u2610";
constexpr std::string_view kDoneBox = "\u2612";

// The pointer refers into the block itself, so it lasts no longer than the block; null means the
// block is neither Plain nor Para.
const ast::Inlines* paragraph_inlines(const ast::Block& b) {
  if (const auto* p = std::get_if<ast::Plain>(&b)) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&b)) return &p->content;
  return nullptr;
}

// Whether the first piece is a word of its own: a blank, a break or the
// end follows it (a hard break's text, "\\" or two blanks, is no word).
bool first_word_alone(const Pieces& pieces) {
  // The pieces must not be empty, since with none the size test fails and the second piece would
  // be read out of range; the callers return early in that case.
  if (pieces.size() == 1 || !std::holds_alternative<Piece::Text>(pieces[1].kind)) return true;
  const auto& next = std::get<Piece::Text>(pieces[1].kind).text;
  // Text of blanks is a hard break written as two blanks.
  if (!next.empty() && next.find_first_not_of(' ') == std::string::npos) return true;
  return next == "\\" && pieces.size() > 2 &&
         std::holds_alternative<Piece::LineBreak>(pieces[2].kind);
}

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The result is one more than the longest run that starts a line, and at least 3, so no line of
// the text can close the fence. A line of four fence characters gives 5; a run later in a line
// does not count, and empty text gives 3.
std::size_t fence_run_len(std::string_view text, char fence) {
  std::size_t longest = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // A closing fence may be indented by up to three spaces. With a fourth, the run below starts
    // on a blank and counts as 0.
    std::size_t i = 0;
    while (i < 3 && i < line.size() && line[i] == ' ') ++i;
    std::size_t run = 0;
    while (i + run < line.size() && line[i + run] == fence) ++run;
    longest = std::max(longest, run);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return std::max<std::size_t>(longest + 1, 3);
}

std::size_t colon_fence_len(std::string_view text) { return fence_run_len(text, ':'); }

// No value means there are no attributes, which leaves the caller free to indent the code instead.
// A single class is written bare, and anything more goes in braces; both forms bring their own
// leading blank.
std::optional<std::string> extended_code_info(const ast::Attr& attr) {
  if (attr.identifier.empty() && attr.classes.empty() && attr.attributes.empty())
    return std::nullopt;
  if (attr.identifier.empty() && attr.attributes.empty() && attr.classes.size() == 1)
    return " " + attr.classes[0];
  return " " + attr_braces(attr);
}

std::string div_opener(const ast::Attr& attr, bool commonmark) {
  if (!commonmark && attr.identifier.empty() && attr.attributes.empty() &&
      attr.classes.size() == 1)
    return " " + attr.classes[0];
  return " " + attr_braces(attr);
}

// True means nothing needs writing: the heading has no attributes, or its identifier is the one a
// reader with automatic identifiers would derive from the text. A class or key-value attribute
// makes it explicit whatever the identifier is.
bool header_attr_implicit(const ast::Attr& attr, const ast::Inlines& inlines, bool auto_ids) {
  if (!attr.classes.empty() || !attr.attributes.empty()) return false;
  if (attr.identifier.empty()) return true;
  if (!auto_ids) return false;
  return attr.identifier == ast::slug(ast::to_plain_text(inlines));
}

void escape_leading_markers(Pieces& pieces) {
  if (pieces.empty()) return;
  auto* text = std::get_if<Piece::Text>(&pieces[0].kind);
  if (text == nullptr) return;
  std::string& t = text->text;
  if (t == "+" || t == "-") {
    t.insert(0, "\\");
    return;
  }
  // A first word of hyphens would be a rule or, with more of them after
  // it, make one ("-- --").
  if (t.size() >= 2 && t.find_first_not_of('-') == std::string::npos) {
    t.insert(0, "\\");
    return;
  }
  if (!first_word_alone(pieces)) return;
  if (t.size() >= 2 && (t.back() == '.' || t.back() == ')') &&
      is_digits(std::string_view(t).substr(0, t.size() - 1))) {
    // The backslash goes before the delimiter, as one before a digit escapes nothing: "12."
    // becomes "12\.".
    t.insert(t.size() - 1, "\\");
    return;
  }

}

namespace {

// The roman numeral test looks at the letters, not their order, so a word such as "mild." passes
// too and gets an escape.
bool is_fancy_marker(std::string_view t) {
  if (t.size() < 2) return false;
  char delim = t.back();
  if (delim != '.' && delim != ')') return false;
  std::string_view body = t.substr(0, t.size() - 1);
  // An opening parenthesis is dropped only when a closing one ends the word: "(a)" is tested as
  // "a", while "(a." keeps its parenthesis and fails.
  if (delim == ')' && body.size() >= 2 && body.front() == '(') body = body.substr(1);
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (body == "#" || (body.size() == 1 && alpha(body[0]))) return true;
  if (is_digits(body)) return true;
  return !body.empty() && body.find_first_not_of("ivxlcdmIVXLCDM") == std::string_view::npos;
}

bool is_example_marker(std::string_view t) {
  if (t == "@." || t == "@)") return true;
  return t.size() >= 3 && t.starts_with("(@") && t.back() == ')';
}

}  // namespace

void escape_leading_markers(Pieces& pieces, Extensions extensions, bool commonmark) {
  // The common markers go first. A number they escaped, such as "1\.", no longer matches the tests
  // below, so it is not escaped twice.
  escape_leading_markers(pieces);
  if (pieces.empty()) return;
  auto* text = std::get_if<Piece::Text>(&pieces[0].kind);
  if (text == nullptr) return;
  std::string& t = text->text;
  bool alone = first_word_alone(pieces);
  // These readers take a backslash before any ASCII punctuation; the
  // others only before a few, so they get a character reference.
  bool backslash = commonmark || extensions.contains(Extension::AllSymbolsEscapable);
  // The reference must stand for the first character of the word, since without backslashes it
  // replaces that one byte.
  auto escape_first = [&](std::string_view reference) {
    if (backslash) {
      t.insert(0, "\\");
    } else {
      t.replace(0, 1, reference);
    }
  };
  // The non-CommonMark readers take "#." for a list marker even without
  // fancy lists.
  const bool fancy = extensions.contains(Extension::FancyLists);
  if (alone && (fancy ? is_fancy_marker(t) : !commonmark && t == "#.")) {
    if (t.front() == '(') {
      t.insert(0, "\\");
    } else {
      t.insert(t.size() - 1, "\\");
    }
  } else if (alone && extensions.contains(Extension::ExampleLists) && is_example_marker(t)) {
    if (t.front() == '(') {
      t.insert(0, "\\");
    } else {
      t.insert(t.size() - 1, "\\");
    }
  } else if (alone && extensions.contains(Extension::DefinitionLists) && (t == ":" || t == "~")) {
    escape_first(t == ":" ? "&#58;" : "&#126;");
  } else if (extensions.contains(Extension::FencedDivs) && t.starts_with(":::")) {
    // The word need not stand alone here, as an opener can have text right after its colons.
    escape_first("&#58;");
  } else if ((commonmark || extensions.contains(Extension::FencedCodeBlocks)) &&
             t.starts_with("~~~")) {
    escape_first("&#126;");
  } else if (extensions.contains(Extension::Footnotes) && t.starts_with("[^") && t.ends_with(']') &&
             pieces.size() > 1) {
    // A note's mark with a colon right after it would read as the note's
    // definition.
    auto* next = std::get_if<Piece::Text>(&pieces[1].kind);
    // The colon is escaped rather than the mark, so the mark still reads as a note reference.
    if (next != nullptr && next->text.starts_with(':')) {
      if (backslash) {
        next->text.insert(0, "\\");
      } else {
        next->text.replace(0, 1, "&#58;");
      }
    }
  }
}

namespace {

// A tag ends at the first ">" outside a quoted attribute value: its
// position, searched from `from`, or the text's size if there is none.
std::size_t tag_close(std::string_view html, std::size_t from) {
  // Holds the quote character that opened the value, so the other kind inside it does not end it.
  // In <a title="x>y"> the first ">" is passed over.
  char quote = 0;
  for (std::size_t j = from; j < html.size(); ++j) {
    if (quote != 0) {
      if (html[j] == quote) quote = 0;
    } else if (html[j] == '"' || html[j] == '\'') {
      quote = html[j];
    } else if (html[j] == '>') {
      return j;
    }
  }
  return html.size();
}

}  // namespace

bool html_text_reads_as_markup(std::string_view html) {
  auto word = [](char c) {
    // Bytes from 0x80 up belong to UTF-8 letters and symbols, and count as word characters here.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  for (std::size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (c == '<') {
      if (html.substr(i).starts_with("<!--")) {
        std::size_t end = html.find("-->", i + 4);
        if (end == std::string_view::npos) return false;
        // This is the comment's ">"; the loop's own step moves past it.
        i = end + 2;
        continue;
      }
      i = tag_close(html, i + 1);
      continue;
    }
    char before = i > 0 ? html[i - 1] : ' ';
    char after = i + 1 < html.size() ? html[i + 1] : ' ';
    switch (c) {
      case '*': case '`': case '\\': case '[': case '~': case '^': case '$':
        return true;
      case '_':
        // An underscore inside a word, as in "a_b", is plain text; at a word's edge, as in "_a",
        // it could open or close emphasis.
        if (!word(before) || !word(after)) return true;
        break;
      case '@':
        if (!word(before) && (word(after) || after == '_' || after == '{')) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// Blanks between the end of an outermost element, or of a comment outside any element, and the
// next tag become a line feed: "<p>a</p> <p>b</p>" is split after the first "</p>". Blanks inside
// an open element stay as they are.
std::string break_after_elements(std::string_view html) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string out;
  out.reserve(html.size());
  std::vector<std::string> open;
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      out += html[i++];
      continue;
    }
    std::size_t end = std::string_view::npos;
    bool closes = false;
    if (html.substr(i).starts_with("<!--")) {
      std::size_t e = html.find("-->", i + 4);
      if (e != std::string_view::npos) end = e + 3;
      closes = open.empty();
    } else {
      bool closing = i + 1 < html.size() && html[i + 1] == '/';
      std::size_t from = i + (closing ? 2 : 1);
      std::size_t n = from;
      while (n < html.size() && (letter(html[n]) || (n > from && (std::isdigit(static_cast<unsigned char>(html[n])) || html[n] == '-'))))
        ++n;
      if (n > from) {
        const std::size_t j = tag_close(html, n);
        if (j < html.size()) {
          end = j + 1;
          std::string name;
          for (std::size_t k = from; k < n; ++k) name += lower(html[k]);
          if (closing) {
            // The nearest open element of that name is closed along with all opened after it, so
            // in "<ul><li>a</ul>" the unclosed "li" does not keep the list open. A closing tag
            // that matches nothing changes nothing.
            auto it = std::find(open.rbegin(), open.rend(), name);
            if (it != open.rend()) {
              open.erase(std::next(it).base(), open.end());
              closes = open.empty();
            }
          } else if (html[j - 1] != '/' &&
                     !html::helpers::is_void_element(name)) {
            open.push_back(std::move(name));
          }
        }
      }
    }
    // A "<" that begins no complete tag or comment, as in "a < b", is copied as text.
    if (end == std::string_view::npos) {
      out += html[i++];
      continue;
    }
    out.append(html.substr(i, end - i));
    i = end;
    if (!closes) continue;
    std::size_t k = i;
    while (k < html.size() && (html[k] == ' ' || html[k] == '\t')) ++k;
    if (k > i && k + 1 < html.size() && html[k] == '<' &&
        (letter(html[k + 1]) || html[k + 1] == '/' || html[k + 1] == '!')) {
      out += '\n';
      i = k;
    }
  }
  return out;
}

// Paragraphs are joined by line breaks. One block of another kind gives no value at all, while an
// empty caption gives an empty list.
std::optional<ast::Inlines> caption_blocks_as_inlines(const ast::Blocks& blocks) {
  ast::Inlines out;
  bool first = true;
  for (const auto& b : blocks) {
    const ast::Inlines* inl = paragraph_inlines(b);
    if (inl == nullptr) return std::nullopt;
    if (!first) out.push_back(ast::LineBreak{});
    first = false;
    out.insert(out.end(), inl->begin(), inl->end());
  }
  return out;
}

// No value means the item is no task; false is an open box and true a done one. The box must be a
// string of its own at the start of the first paragraph.
std::optional<bool> checkbox(const ast::Blocks& item) {
  if (item.empty()) return std::nullopt;
  const ast::Inlines* inl = paragraph_inlines(item[0]);
  if (inl == nullptr || inl->empty()) return std::nullopt;
  const auto* str = std::get_if<ast::Str>(&(*inl)[0]);
  if (str == nullptr) return std::nullopt;
  if (str->text == kOpenBox) return false;
  if (str->text == kDoneBox) return true;
  return std::nullopt;
}

ast::Blocks strip_checkbox(const ast::Blocks& blocks) {
  ast::Blocks out = blocks;
  // This tests whether there is a box, not its state, so an open one is stripped too. It also
  // ensures that the first block is a paragraph, so the pointer below is set before it is used.
  if (!checkbox(out)) return out;
  ast::Inlines* inl = nullptr;
  if (auto* p = std::get_if<ast::Plain>(&out[0])) inl = &p->content;
  if (auto* p = std::get_if<ast::Para>(&out[0])) inl = &p->content;
  inl->erase(inl->begin());
  if (!inl->empty() && std::holds_alternative<ast::Space>((*inl)[0])) inl->erase(inl->begin());
  return out;
}

}  // namespace velto_writers::markdown::helpers
