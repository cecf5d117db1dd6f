/*
 * Escapes a run of text for Jira markup by classifying each markup character through its
 * neighbours. Text without ASCII markup is returned at once; otherwise it is decoded into code
 * points, held in a `Text` with the characters that surround it, and walked once from left to
 * right. Faces and icons are consumed whole, so their inner characters never reach the branches
 * for single ones. The small predicates give the branches their boundary tests, with `kNoChar`
 * standing for a missing neighbour.
 */
#include "velto-writers/src/jira/escape.hpp"

#include <optional>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_writers::jira {

namespace unicode = velto_ast::unicode;

namespace {

// Order does not matter here: `icon` also requires the ")" right after the name, so "*" cannot
// match in place of "*r".
constexpr std::string_view kIcons[] = {"x", "y", "i",  "n",  "/",  "!",  "?",  "on", "off",
                                       "*", "*r", "*g", "*b", "*y", "+", "-", "flag", "flagoff"};

// The characters the reader takes literally after a backslash.
bool read_as_escape(Context c) {
  // The range test must come before the cast: U+0121 narrowed to a char would pass for "!" (0x21).
  return c < 0x80 && std::string_view("!\"#%&'()*,-./:;?@[]_{}+^|~").find(static_cast<char>(c)) !=
                         std::string_view::npos;
}

struct Text {
  std::vector<char32_t> chars;
  Context before;
  Context after;

  std::size_t size() const { return chars.size(); }
  // The character at `i`, or none past either end.
  Context at(std::ptrdiff_t i) const {
    // Signed, so that callers may look two back from index 1. Unlike `left` and `right`, it
    // ignores `before` and `after`.
    return i < 0 || static_cast<std::size_t>(i) >= chars.size() ? kNoChar : chars[static_cast<std::size_t>(i)];
  }
  Context left(std::size_t i) const { return i == 0 ? before : chars[i - 1]; }
  Context right(std::size_t i) const { return i + 1 >= chars.size() ? after : chars[i + 1]; }

  // The length of the icon name "(" at `i` opens, when one does and nothing
  // alphanumeric follows its ")".
  std::optional<std::size_t> icon(std::size_t i, Context after_text) const {
    for (std::string_view name : kIcons) {
      const std::size_t l = name.size();
      if (i + l + 1 >= chars.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < l && same; ++k) same = chars[i + 1 + k] == static_cast<unsigned char>(name[k]);
      if (!same || chars[i + l + 1] != U')') continue;
      // An icon that ends the text is judged by the character that follows the text.
      Context next = i + l + 2 < chars.size() ? chars[i + l + 2] : after_text;
      if (next == kNoChar || !is_alnum(next)) return l;
    }
    return std::nullopt;
  }

  // Whether the character before `i` belongs to a face or icon, which gets its own backslash and
  // so no longer counts as markup beside `i`. In ":(*x" the "*" sees a letter on its left, not
  // "(", and stays bare.
  bool neutralized_before(std::size_t i) const {
    if (i == 0) return false;
    const char32_t p = chars[i - 1];
    if (p == U':' || p == U';') {
      return opens_emoticon(p, chars[i], at(static_cast<std::ptrdiff_t>(i) + 1), at(static_cast<std::ptrdiff_t>(i) - 2));
    }
    if (p == U'(') {
      if (i >= 2 && chars[i - 2] == U':' && !is_alnum(chars[i])) return true;
      return icon(i - 1, kNoChar).has_value();
    }
    return false;
  }

  Context adjusted_left(std::size_t i) const { return neutralized_before(i) ? U'a' : left(i); }

  // The same idea looking forward: in "a*:)" the face is escaped as "\:)", so the "*" counts as
  // standing between two letters.
  Context adjusted_right(std::size_t i) const {
    if (i + 1 < chars.size()) {
      const char32_t n = chars[i + 1];
      const auto j = static_cast<std::ptrdiff_t>(i);
      if ((n == U':' || n == U';') && opens_emoticon(n, at(j + 2), at(j + 3), chars[i])) return U'a';
      if (n == U'(' && icon(i + 1, after)) return U'a';
    }
    return right(i);
  }
};

// Also true when nothing follows `i`.
bool all_spaces_after(const Text& t, std::size_t i) {
  for (std::size_t k = i + 1; k < t.size(); ++k) {
    if (t.chars[k] != U' ') return false;
  }
  return true;
}

}  // namespace

bool is_neutral(Context c) {
  switch (c) {
    case U'!': case U'&': case U'(': case U'*': case U'+': case U'-': case U':': case U';': case U'?':
    case U'[': case U'\\': case U']': case U'^': case U'_': case U'{': case U'|': case U'}': case U'~':
      return true;
    default:
      return false;
  }
}

// `kNoChar` lies just past the last code point, so it is ruled out before the Unicode lookup.
bool is_white(Context c) { return c != kNoChar && unicode::is_white_space(c); }
bool is_content(Context c) { return c != kNoChar && !is_white(c) && !is_neutral(c); }
bool is_alnum(Context c) { return c != kNoChar && unicode::is_alphanumeric(c); }
bool paren_boundary(Context c) { return c == kNoChar || c == U' ' || is_neutral(c); }
bool emoticon_boundary_strict(Context c) { return paren_boundary(c); }
bool opening_boundary(Context c) {
  return c == kNoChar || c == U'\n' || c == U' ' || (is_neutral(c) && c != U'\\');
}
int backslash_category(Context c) {
  if (c == kNoChar || is_neutral(c)) return 2;
  return c == U' ' ? 1 : 0;
}

// Faces with ":" and ";)" depend on what follows them, while ";D" and ";P" also need a boundary in
// front: "a:D" is a face, "a;D" is not.
bool opens_emoticon(Context c, Context first, Context second, Context before) {
  if (first == kNoChar) return false;
  if (c == U':' && (first == U'(' || first == U')' || first == U'D' || first == U'P')) return !is_alnum(second);
  if (c == U';' && first == U')') return !is_alnum(second);
  if (c == U';' && (first == U'D' || first == U'P')) {
    return emoticon_boundary_strict(before) && emoticon_boundary_strict(second);
  }
  return false;
}

// Tabs and line feeds are kept, and a leading run still leaves one space: "  a  b " becomes " a
// b".
std::string normalize_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string escape_text_with(std::string_view text, Context before, Context after) {
  // Scanning bytes is enough, since markup is ASCII and the bytes of longer UTF-8 sequences are
  // 0x80 or above.
  bool markup = false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 && is_neutral(static_cast<unsigned char>(c))) {
      markup = true;
      break;
    }
  }
  if (!markup) return std::string(text);
  Text t{{}, before, after};
  for (std::size_t i = 0; i < text.size();) {
    auto d = unicode::decode(text, i);
    t.chars.push_back(d.code_point);
    i += d.length;
  }
  std::string out;
  out.reserve(text.size() + 8);
  const std::size_t n = t.size();
  for (std::size_t i = 0; i < n;) {
    const char32_t c = t.chars[i];
    switch (c) {
      case U'{':
      case U'}':
        out += '\\';
        unicode::append_utf8(out, c);
        ++i;
        continue;
      case U'?':
        if (t.right(i) == U'?') out += '\\';
        out += '?';
        ++i;
        continue;
      case U':':
      case U';': {
        Context second = i + 2 < n ? t.chars[i + 2] : after;
        if (opens_emoticon(c, t.right(i), second, t.left(i))) {
          out += '\\';
          unicode::append_utf8(out, c);
          // The face's second character may be `after`, which the caller writes; then just the
          // first is written here and the loop ends.
          if (i + 1 < n) unicode::append_utf8(out, t.chars[i + 1]);
          i += 2;
        } else {
          unicode::append_utf8(out, c);
          ++i;
        }
        continue;
      }
      case U'(': {
        // Copies the name and ")" unescaped behind one backslash: "(*r)" becomes "\(*r)", and `i`
        // moves on by 4.
        if (auto l = t.icon(i, after)) {
          out += "\\(";
          for (std::size_t k = i + 1; k <= i + *l + 1; ++k) unicode::append_utf8(out, t.chars[k]);
          i += *l + 2;
          continue;
        }
        const Context left = t.adjusted_left(i);
        const Context r = t.right(i);
        bool escape;
        // Between two spaces the parenthesis stays bare, unless nothing but spaces is left and no
        // space follows the text.
        if (r == U' ' && left == U' ') {
          escape = all_spaces_after(t, i) && after != U' ';
        } else if (paren_boundary(left)) {
          escape = true;
        } else if (i + 2 < n &&
                   ((t.chars[i + 1] == U':' && (t.chars[i + 2] == U'(' || t.chars[i + 2] == U')' ||
                                                t.chars[i + 2] == U'D' || t.chars[i + 2] == U'P')) ||
                    (t.chars[i + 1] == U';' && t.chars[i + 2] == U')')) &&
                   !is_alnum(t.at(static_cast<std::ptrdiff_t>(i) + 3))) {
          // The face gets its own backslash on the next step, so "a(:)" becomes "a(\:)".
          escape = false;
        } else {
          // After ordinary text the right side decides: "f(x" stays bare, "f( x" is escaped.
          escape = paren_boundary(r);
        }
        out += escape ? "\\(" : "(";
        ++i;
        continue;
      }
      case U'\\': {
        const int l = backslash_category(t.adjusted_left(i));
        // Before a character the reader takes as escaped the backslash
        // would vanish.
        if (l == 2 || backslash_category(t.adjusted_right(i)) != l || read_as_escape(t.right(i))) {
          out += "&bsol;";
        } else {
          out += '\\';
        }
        ++i;
        continue;
      }
      case U'!': case U'&': case U'*': case U'+': case U'-': case U'[': case U']': case U'^':
      case U'_': case U'|': case U'~': {
        const Context l = t.adjusted_left(i);
        const Context r = t.adjusted_right(i);
        // Bare needs two real neighbours, neither of them markup, and both white or both not:
        // "a*b" and "a * b" stay, "a *b" becomes "a \*b".
        const bool plain = l != kNoChar && r != kNoChar && !is_neutral(l) && !is_neutral(r) &&
                           is_white(l) == is_white(r);
        if (!plain) out += '\\';
        unicode::append_utf8(out, c);
        ++i;
        continue;
      }
      default:
        unicode::append_utf8(out, c);
        ++i;
    }
  }
  return out;
}

}  // namespace velto_writers::jira
