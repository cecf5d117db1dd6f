#include "velto-writers/src/latex/escaping.hpp"

#include <array>
#include <optional>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/common/clean_prefix.hpp"
#include "velto-writers/src/latex/labels.hpp"

namespace velto_writers::latex::escaping {

namespace unicode = velto_ast::unicode;

namespace {

// Bytes that leave the copied run: the characters TeX treats specially,
// every byte of a non-ASCII character and, in code mode, blanks and grave
// accents.
constexpr std::array<bool, 256> flag_table(bool code) {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("#$%&'-<>[\\]^_{|}~")) t[c] = true;
  for (std::size_t c = 0x80; c < 256; ++c) t[c] = true;
  if (code) {
    t[' '] = true;
    t['`'] = true;
  }
  return t;
}

constexpr auto kTextFlags = flag_table(false);
constexpr auto kCodeFlags = flag_table(true);

bool is_curly_quote(char32_t c) { return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D; }

struct Escaper {
  std::string_view text;
  bool code;
  bool pass_through;  // typographic characters written as they are
  std::string out;

  // What ends a control word: "{}" in code mode and at the end, a blank
  // before a letter, "{}" before white space, nothing before anything else.
  void terminator(std::optional<char32_t> follower) {
    if (code || !follower) {
      out += "{}";
    } else if (unicode::is_alphabetic(*follower)) {
      out += ' ';
    } else if (unicode::is_white_space(*follower)) {
      out += "{}";
    }
  }

  void control_word(std::string_view word, std::optional<char32_t> follower) {
    out += word;
    terminator(follower);
  }

  // A thin space keeps a converted quote apart from a quote that follows.
  void quote_spacing(std::optional<char32_t> follower) {
    if (follower && (is_curly_quote(*follower) || *follower == '`')) out += "\\,";
  }

  void typographic(std::string_view original, std::string_view tex, bool spaced,
                   std::optional<char32_t> follower) {
    if (pass_through) {
      out += original;
      return;
    }
    out += tex;
    if (spaced) quote_spacing(follower);
  }

  void character(std::size_t at, const unicode::Decoded& d, std::optional<char32_t> follower) {
    std::string_view original = text.substr(at, d.length);
    switch (d.code_point) {
      case ' ': out += code ? "\\ " : " "; break;
      case '#': case '$': case '%': case '&': case '_': case '{': case '}':
        out += '\\';
        out += static_cast<char>(d.code_point);
        break;
      case '\'': control_word("\\textquotesingle", follower); break;
      case '-':
        out += follower && (*follower == '-' ||
                            (!pass_through && (*follower == 0x2013 || *follower == 0x2014)))
                   ? "-\\/"
                   : "-";
        break;
      case '<': control_word("\\textless", follower); break;
      case '>': control_word("\\textgreater", follower); break;
      case '[': out += "{[}"; break;
      case '\\': control_word("\\textbackslash", follower); break;
      case ']': out += "{]}"; break;
      case '^': out += "\\^{}"; break;
      case '`': out += code ? "\\textasciigrave{}" : "`"; break;
      case '|': control_word("\\textbar", follower); break;
      case '~': control_word("\\textasciitilde", follower); break;
      case 0x00A0: out += '~'; break;
      case 0x2013: typographic(original, "--", false, follower); break;
      case 0x2014: typographic(original, "---", false, follower); break;
      case 0x2018: typographic(original, "`", true, follower); break;
      case 0x2019: typographic(original, "'", true, follower); break;
      case 0x201C: typographic(original, "``", true, follower); break;
      case 0x201D: typographic(original, "''", true, follower); break;
      case 0x2026:
        if (pass_through) {
          out += original;
        } else {
          out += "\\ldots";
          // The terminator as in text mode, whatever the mode.
          bool saved = code;
          code = false;
          terminator(follower);
          code = saved;
        }
        break;
      default: out += original; break;
    }
  }

  void run() {
    const auto& flags = code ? kCodeFlags : kTextFlags;
    auto flagged = [&](unsigned char c) { return flags[c]; };
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t n = common::clean_prefix_len(text.substr(i), flagged);
      out.append(text.substr(i, n));
      i += n;
      if (i >= text.size()) break;
      auto d = unicode::decode(text, i);
      std::size_t next = i + d.length;
      std::optional<char32_t> follower;
      if (next < text.size()) follower = unicode::decode(text, next).code_point;
      character(i, d, follower);
      i = next;
    }
  }
};

void percent_encode_char(std::string_view text, std::size_t at, std::size_t length,
                         std::string& out) {
  percent_encode(text.substr(at, length), out);
}

}  // namespace

std::string escape_smart(std::string_view text, bool code, bool smart) {
  Escaper e{text, code, code || !smart, {}};
  e.out.reserve(text.size());
  e.run();
  return std::move(e.out);
}

void percent_encode(std::string_view bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    out += "\\%";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
}

std::string escape_url(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size();) {
    auto d = unicode::decode(url, i);
    char32_t c = d.code_point;
    switch (c) {
      case ' ': case '"': case '<': case '>': case '[': case ']': case '^': case '`':
      case '{': case '|': case '}':
        percent_encode_char(url, i, d.length, out);
        break;
      case '#': out += "\\#"; break;
      case '%': out += "\\%"; break;
      case '\\': out += '/'; break;
      default:
        if (c >= 0x20 && c <= 0x7F && d.length == 1) out += static_cast<char>(c);
        else percent_encode_char(url, i, d.length, out);
        break;
    }
    i += d.length;
  }
  return out;
}

std::string cross_reference_label(std::string_view target) {
  std::string pass;
  pass.reserve(target.size());
  for (std::size_t i = 0; i < target.size();) {
    auto d = unicode::decode(target, i);
    switch (d.code_point) {
      case '#': pass += "\\#"; break;
      case '%': pass += "\\%"; break;
      case '[': case ']': case '^': case '`': case '{': case '|': case '}':
        percent_encode_char(target, i, d.length, pass);
        break;
      case '\\': pass += '/'; break;
      default: pass.append(target.substr(i, d.length)); break;
    }
    i += d.length;
  }
  return to_label(pass);
}

}  // namespace velto_writers::latex::escaping
