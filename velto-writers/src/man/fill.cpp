/*
 * Turns a run of escaped fragments into roff source lines. The filler gathers text pieces into one
 * word, and a space, request, display or the end of input flushes that word to the output. What
 * separates a word from the one before it is settled only at the flush, when its full width is
 * known, from flags that the preceding space or request left behind. A sentence check on the
 * finished word can force the next one onto a new line.
 */
#include "velto-writers/src/man/fill.hpp"

#include <limits>

namespace velto_writers::man {

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

class Filler {
 public:
  // Without auto wrap the limit is out of reach, but sentence breaks still start new lines.
  Filler(std::size_t columns, bool sentence_breaks, velto_core::WrapMode wrap)
      : limit_(wrap == velto_core::WrapMode::Auto ? columns
                                                  : std::numeric_limits<std::size_t>::max()),
        sentence_breaks_(sentence_breaks) {}

  void add(const Fragment& f) {
    switch (f.kind) {
      case Fragment::Kind::Text:
        word_.push_back(f.text);
        word_width_ += f.width;
        break;
      case Fragment::Kind::Space: {
        // Judged before the flush empties the word, and stored after it, because the flush also
        // clears the break flag.
        const bool sentence = sentence_breaks_ && !word_.empty() && ends_sentence(word_);
        // A repeated space is written at once, so that a run of spaces keeps its length; at a line
        // start it is dropped.
        if (word_.empty() && pending_space_ && !at_line_start_) {
          out_ += ' ';
          line_width_ += 1;
        }
        flush_word();
        pending_space_ = true;
        break_before_ = sentence;
        break;
      }
      case Fragment::Kind::Request: {
        // Read before the flush, which clears both: a space pending with no word after it stands
        // right before this request.
        const bool glued = !word_.empty() || !pending_space_;
        flush_word();
        if (!out_.empty() && out_.back() != '\n') {
          // Text that opens with \c stays on the current line, so a space before it must be
          // written here; other requests need their own line.
          if (f.text.rfind("\\c", 0) == 0) {
            if (!glued && out_.back() != ' ') out_ += ' ';
          } else {
            out_ += '\n';
          }
        }
        out_ += f.text;
        out_ += '\n';
        line_start();
        // Set after line_start(), which clears it.
        after_continuation_ = ends_with(f.text, "\\c");
        break;
      }
      case Fragment::Kind::Display:
        flush_word();
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
        out_ += ".RS\n" + f.text + "\n.RE";
        out_ += '\n';
        line_start();
        break;
    }
  }

  std::string finish() {
    flush_word();
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    return std::move(out_);
  }

 private:
  std::string out_;
  std::vector<std::string_view> word_;
  std::size_t word_width_ = 0;
  std::size_t line_width_ = 0;
  std::size_t limit_;
  bool at_line_start_ = true;
  bool pending_space_ = false;
  bool break_before_ = false;
  bool after_continuation_ = false;
  bool sentence_breaks_;

  void line_start() {
    line_width_ = 0;
    at_line_start_ = true;
    pending_space_ = false;
    break_before_ = false;
    after_continuation_ = false;
  }

  void flush_word() {
    if (word_.empty()) return;
    bool starts_line = false;
    if (pending_space_ && after_continuation_) {
      out_ += "\\ ";
      line_width_ = 2;
      starts_line = true;
      at_line_start_ = false;
    } else if (at_line_start_) {
      at_line_start_ = false;
      starts_line = true;
    } else if (break_before_) {
      out_ += '\n';
      line_width_ = 0;
      starts_line = true;
    } else if (pending_space_) {
      // With a limit of 72 and 68 cells used, a word of 3 fits after its space and one of 4 moves
      // down. The first test keeps the unsigned subtraction from wrapping.
      const bool over = line_width_ >= limit_ || word_width_ > limit_ - line_width_ - 1;
      if (over) {
        out_ += '\n';
        line_width_ = 0;
        starts_line = true;
      } else {
        out_ += ' ';
        line_width_ += 1;
      }
    }
    // roff reads a leading dot or apostrophe as a request, so a full stop right after a link
    // becomes "\&.".
    if (starts_line && !word_[0].empty() && (word_[0][0] == '.' || word_[0][0] == '\'')) {
      out_ += "\\&";
    }
    for (std::string_view piece : word_) out_ += piece;
    line_width_ = word_width_ > std::numeric_limits<std::size_t>::max() - line_width_
                      ? std::numeric_limits<std::size_t>::max()
                      : line_width_ + word_width_;
    word_.clear();
    word_width_ = 0;
    pending_space_ = false;
    break_before_ = false;
    after_continuation_ = false;
  }
};

}  // namespace

bool ends_sentence(const std::vector<std::string_view>& pieces) {
  std::string visible;
  for (std::string_view p : pieces) {
    std::size_t i = 0;
    while (i < p.size()) {
      if (p[i] != '\\') {
        visible += p[i++];
        continue;
      }
      if (i + 1 >= p.size()) break;
      const char next = p[i + 1];
      if (next == ' ') {
        visible += ' ';
        i += 2;
      } else if (next == '&') {
        i += 2;
      } else if (next == '(') {
        // A named glyph counts as one character that is no end mark, so a word closing with \(rq
        // does not end a sentence.
        visible += '\x01';
        i = std::min(p.size(), i + 4);
      } else if (next == 'f' && i + 2 < p.size() && p[i + 2] == '[') {
        const std::size_t close = p.find(']', i + 3);
        i = close == std::string_view::npos ? p.size() : close + 1;
      } else if (next == 'f') {
        i = std::min(p.size(), i + 3);
      } else {
        visible += next;
        i += 2;
      }
    }
  }
  if (visible.empty()) return false;
  const char last = visible.back();
  if (last != '.' && last != '!' && last != '?') return false;
  // A lone capital with a dot, such as "J.", is taken as an initial; "AB." does end a sentence.
  return !(visible.size() == 2 && visible[0] >= 'A' && visible[0] <= 'Z');
}

std::string fill(const Fragments& fragments, std::size_t columns, bool sentence_breaks,
                 velto_core::WrapMode wrap) {
  Filler filler(columns, sentence_breaks, wrap);
  for (const Fragment& f : fragments) filler.add(f);
  return filler.finish();
}

}  // namespace velto_writers::man
