/*
 * Fills text pieces into lines of limited width. Adjacent text pieces gather into one word, which
 * is written only when a space, a break or the end follows; a space is merely remembered, and
 * turns into a blank or a line break once the width of the next word is known. Filler does this
 * for a LineSink, which adds a prefix to continued lines and can hold groups that are laid out as
 * units. place_word and fill_lines follow the same scheme but collect separate lines in a
 * LineVecSink.
 */
#include "velto-writers/src/common/fill.hpp"

#include <limits>

#include "velto-writers/src/common/width.hpp"

namespace velto_writers::common::fill {
namespace {

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

std::size_t cells(std::string_view text) { return width::measure(text, true); }

// a + 1 + b > limit, without overflow when the limit is unbounded.
bool exceeds(std::size_t a, std::size_t b, std::size_t limit) {
  // Either case is too wide already once the blank is counted. Past this line a < limit, so limit
  // - a - 1 cannot wrap. With limit 10 and column 5, a word of 4 fits exactly and a word of 5 does
  // not.
  if (a >= limit || b >= limit) return true;
  return b > limit - a - 1 || a + 1 + b > limit;
}

// Calls emit on each newline-separated part of text, with `br` between them.
template <class Part, class Break>
void split_lines(std::string_view text, Part&& part, Break&& br) {
  // Text with n newlines gives n + 1 parts, empty ones included, so "a\n" gives "a" and then an
  // empty part.
  std::size_t start = 0;
  for (;;) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      part(text.substr(start));
      return;
    }
    part(text.substr(start, nl - start));
    br();
    start = nl + 1;
  }
}

// Width of text after its last newline, or nothing if it has none.
std::size_t tail_width(std::string_view s) { return cells(s.substr(s.rfind('\n') + 1)); }

// `word` holds views into the pieces, which must outlive the filler. fill_pieces initializes the
// members by position, so their order matters.
struct Filler {
  LineSink& sink;
  std::size_t width;
  bool preserve;
  std::size_t column;
  bool space_pending = false;
  bool at_line_start;
  std::vector<std::string_view> word;
  std::size_t word_width = 0;

  // Leaves at_line_start alone: after a wrap a word follows at once, while line_break_piece sets
  // the flag itself.
  void break_line() {
    sink.line_break();
    column = 0;
  }

  // Returns whether a word was written.
  bool flush() {
    if (word.empty()) return false;
    auto m = word_line_metrics(word, word_width);
    // At a line start the pending space is dropped. Otherwise, with width 10 and column 7, a word
    // of 3 needs 11 columns and moves to the next line. A word wider than the limit is never
    // split.
    if (!at_line_start && space_pending) {
      if (column > 0 && exceeds(column, m.first_width, width)) {
        break_line();
      } else {
        sink.write_segment(" ");
        ++column;
      }
    }
    for (auto frag : word) sink.write(frag);
    // space_pending is deliberately not cleared here; the code that calls flush sets it, and group
    // relies on the old value.
    column = m.multi_line ? m.last_width : column + word_width;
    at_line_start = false;
    word.clear();
    word_width = 0;
    return true;
  }

  void line_break_piece() {
    bool flushed = flush();
    // A break with nothing written since the last one is ignored, so repeated breaks leave no
    // blank line: "a", break, break, "b" gives two lines.
    if (!flushed && at_line_start) {
      space_pending = false;
      return;
    }
    break_line();
    space_pending = false;
    at_line_start = true;
  }

  void piece(const Piece& p) {
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, Piece::Text>) {
            word.push_back(k.text);
            word_width += cells(k.text);
          } else if constexpr (std::is_same_v<K, Piece::LineBreak>) {
            line_break_piece();
          } else if constexpr (std::is_same_v<K, Piece::SoftBreak>) {
            if (preserve) {
              line_break_piece();
            } else {
              flush();
              space_pending = true;
            }
          } else {
            flush();
            space_pending = true;
          }
        },
        p.kind);
  }

  // Fills into a separate string with no prefix, since the caller's sink adds its own when the
  // result is written. Passing no groups keeps the recursion one level deep.
  std::string fill_alone(std::span<const Piece> pieces, std::size_t start) const {
    std::string s;
    LineSink inner{{}, 0, &s, true, true};
    fill_pieces(inner, pieces, width, start, preserve, false, {});
    return s;
  }

  void group(std::span<const Piece> pieces) {
    // A word still waiting means the group is attached to it. The pending space then belongs
    // before that word and was used by flush, so it must not be written again in front of the
    // group.
    bool was_pending = !word.empty();
    flush();
    std::string s = fill_alone(pieces, 0);
    bool placed = false;
    if (at_line_start) {
      column = 0;
    } else {
      bool broke = false;
      if (!was_pending && space_pending) {
        // Only the group's first line has to fit after the blank; its later lines were filled to
        // the width already.
        std::size_t first = cells(std::string_view(s).substr(0, s.find('\n')));
        if (exceeds(column, first, width)) {
          break_line();
          broke = true;
        } else {
          sink.write_segment(" ");
          ++column;
        }
      }
      if (!broke && column > 0 && s.find('\n') != std::string::npos) {
        // The group's own lines would assume column 0; fill it again from here.
        std::string s2 = fill_alone(pieces, column);
        sink.write(s2);
        column = s2.find('\n') != std::string::npos ? tail_width(s2) : column + cells(s2);
        placed = true;
      }
    }
    if (!placed) {
      sink.write(s);
      column = s.find('\n') != std::string::npos ? tail_width(s) : column + cells(s);
    }
    at_line_start = false;
    space_pending = false;
  }
};

}  // namespace

void LineSink::write_segment(std::string_view text) {
  // Returning before the pending newlines are written means they appear only once text follows, so
  // trailing breaks never reach the output.
  if (text.empty()) return;
  out->append(pending_newlines, '\n');
  pending_newlines = 0;
  // The prefix is added just before text, so blank lines stay bare: with prefix "> ", "a\n\nb"
  // becomes "a\n\n> b".
  if (at_line_start && !first_line) *out += prefix;
  at_line_start = false;
  *out += text;
}

void LineSink::line_break() {
  ++pending_newlines;
  at_line_start = true;
  first_line = false;
}

void LineSink::write(std::string_view text) {
  split_lines(text, [&](std::string_view part) { write_segment(part); }, [&] { line_break(); });
}

void LineVecSink::write(std::string_view text) {
  split_lines(text, [&](std::string_view part) { current += part; }, [&] { finish_line(); });
}

void LineVecSink::finish_line() {
  lines.push_back(std::move(current));
  // A moved-from string has an unspecified value, so it is cleared before the next line is
  // collected.
  current.clear();
}

WordLineMetrics word_line_metrics(std::span<const std::string_view> fragments,
                                  std::size_t word_width) {
  bool has_newline = false;
  for (auto f : fragments)
    if (f.find('\n') != std::string_view::npos) has_newline = true;
  // Without a newline the width already summed by the caller is used and nothing is measured
  // again.
  if (!has_newline) return {word_width, false, word_width};
  // Fragments are joined first because a line can run across them: "ab\ncd" and "ef" have a first
  // width of 2 and a last width of 4.
  std::string joined;
  for (auto f : fragments) joined += f;
  std::string_view j = joined;
  return {cells(j.substr(0, j.find('\n'))), true, tail_width(j)};
}

void fill_pieces(LineSink& sink, std::span<const Piece> pieces, std::size_t width,
                 std::size_t start_column, bool preserve, bool continuation,
                 std::span<const Group> groups) {
  if (pieces.empty()) return;
  // A nonzero start column or a continuation means text already stands on the line, so a leading
  // space counts instead of being dropped.
  Filler f{sink, width, preserve, start_column, false, start_column == 0 && !continuation, {}, 0};
  std::size_t g = 0;
  std::size_t i = 0;
  while (i < pieces.size()) {
    while (g < groups.size() && groups[g].second <= i) ++g;
    // Groups are half-open index ranges in ascending order. One that does not start exactly here,
    // or runs past the pieces, has its pieces filled singly.
    if (g < groups.size() && groups[g].first == i && groups[g].second <= pieces.size()) {
      f.group(pieces.subspan(i, groups[g].second - i));
      i = groups[g].second;
      ++g;
      continue;
    }
    f.piece(pieces[i]);
    ++i;
  }
  // The last word has no break after it to trigger writing; a space left pending at the end is
  // dropped.
  f.flush();
}

std::string fill_offset(std::span<const Piece> pieces, std::size_t columns, std::size_t offset,
                        velto_core::WrapMode mode) {
  std::string out;
  LineSink sink{{}, 0, &out, true, true};
  // Only Auto wraps by width, with at least one column. The other modes break just at line breaks,
  // and in Preserve at soft breaks too.
  std::size_t width = mode == velto_core::WrapMode::Auto ? std::max<std::size_t>(columns, 1)
                                                          : kUnbounded;
  fill_pieces(sink, pieces, width, offset, mode == velto_core::WrapMode::Preserve, false, {});
  return out;
}

// Does the work of Filler::flush with the state held by the caller, which also has to clear the
// word and set space_pending afterwards.
void place_word(LineVecSink& sink, std::size_t& column, bool& at_line_start, bool space_pending,
                std::span<const std::string_view> fragments, std::size_t word_width,
                std::size_t line_width) {
  if (fragments.empty()) return;
  auto m = word_line_metrics(fragments, word_width);
  if (!at_line_start && space_pending) {
    if (column > 0 && exceeds(column, m.first_width, line_width)) {
      sink.finish_line();
      column = 0;
    } else {
      sink.current += ' ';
      ++column;
    }
  }
  for (auto frag : fragments) sink.write(frag);
  column = m.multi_line ? m.last_width : column + word_width;
  at_line_start = false;
}

std::vector<std::string> fill_lines(std::span<const Piece> pieces, std::size_t width) {
  width = std::max<std::size_t>(width, 1);
  LineVecSink sink;
  std::size_t column = 0;
  bool at_line_start = true;
  bool space_pending = false;
  std::vector<std::string_view> word;
  std::size_t word_width = 0;
  auto place = [&] {
    place_word(sink, column, at_line_start, space_pending, word, word_width, width);
    word.clear();
    word_width = 0;
  };
  for (const auto& p : pieces) {
    if (const auto* t = std::get_if<Piece::Text>(&p.kind)) {
      word.push_back(t->text);
      word_width += cells(t->text);
    } else if (std::holds_alternative<Piece::LineBreak>(p.kind)) {
      place();
      if (!at_line_start) {
        sink.finish_line();
        column = 0;
        at_line_start = true;
      }
      space_pending = false;
    } else {
      // Soft breaks count as spaces here. With width 10, "hello", space, "world" needs 11 columns
      // and gives two lines; with width 11 it gives one.
      place();
      space_pending = true;
    }
  }
  place();
  // Closes the line in progress, so even empty input gives one empty line; further empty lines at
  // the end are then removed.
  sink.finish_line();
  while (sink.lines.size() > 1 && sink.lines.back().empty()) sink.lines.pop_back();
  return std::move(sink.lines);
}

// `first` is written even for empty text, and `rest` only before later lines that are not empty:
// "- " and two spaces turn "a\n\nb" into "- a\n\n  b".
std::string indent_block(std::string_view text, std::string_view first, std::string_view rest) {
  std::string out(first);
  bool first_part = true;
  split_lines(
      text,
      [&](std::string_view part) {
        if (!first_part && !part.empty()) out += rest;
        first_part = false;
        out += part;
      },
      [&] { out += '\n'; });
  return out;
}

}  // namespace velto_writers::common::fill
