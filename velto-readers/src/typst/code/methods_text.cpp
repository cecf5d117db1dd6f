// The text methods every value answers through its text, the date method,
// and match records.
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/code/methods.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace {

namespace unicode = velto_ast::unicode;

// What one match record costs: its dictionary, captures and texts.
constexpr std::uint64_t kRecordSteps = 8 * methods::kValueSteps;
// Charged for each span of a match sequence, and also the divisor that turns the steps left into
// the largest number of spans text_method asks for.
constexpr std::uint64_t kSpanSteps = 2;

// Named arguments are passed over without counting towards skip, so a skip of 1 gives the second
// positional argument wherever named ones stand between. Null means there were too few.
const Value* first_positional_value(const std::vector<Arg>& args, std::size_t skip = 0) {
  for (const Arg& a : args) {
    if (a.name) continue;
    if (skip == 0) return &a.get();
    --skip;
  }
  return nullptr;
}

// Clamps to the largest signed 64-bit value before the cast, so a huge count cannot turn negative.
Value int_value(std::uint64_t n) {
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Value::Int{Integer(static_cast<std::int64_t>(std::min(n, kMax)))};
}

// Byte offsets of the characters of a text, and its length at the end.
std::vector<std::size_t> char_offsets(std::string_view text) {
  // The list has one entry more than the text has characters, so entries i and i + 1 bound
  // character i. A one-byte character followed by a two-byte one gives 0, 1, 3; an empty text
  // gives just 0.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < text.size(); i += unicode::decode(text, i).length) out.push_back(i);
  out.push_back(text.size());
  return out;
}

// One pass in which start is npos between words and the byte offset of the word's first character
// inside one. Runs of white space give no empty pieces, so " ab  c " gives "ab" and "c", and a
// blank text gives an empty list.
std::vector<Value> words(std::string_view text) {
  std::vector<Value> out;
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < text.size()) {
    auto d = unicode::decode(text, i);
    bool white = unicode::is_white_space(d.code_point);
    if (white && start != std::string_view::npos) {
      out.push_back(Value::Str{std::string(text.substr(start, i - start))});
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = i;
    }
    i += d.length;
  }
  // A word that runs to the end of the text has no white space after it to close it in the loop.
  if (start != std::string_view::npos) out.push_back(Value::Str{std::string(text.substr(start))});
  return out;
}

// Moves in from both ends by whole characters, decoding forwards at the front and backwards at the
// back, so a multi-byte character is not cut.
std::string trimmed(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto d = unicode::decode(text, start);
    if (!unicode::is_white_space(d.code_point)) break;
    start += d.length;
  }
  std::size_t stop = text.size();
  // Stopping at start matters for a text of white space alone: both ends meet there and the result
  // is empty.
  while (stop > start) {
    auto d = unicode::decode_before(text, stop);
    if (!unicode::is_white_space(d.code_point)) break;
    stop -= d.length;
  }
  return std::string(text.substr(start, stop - start));
}

// Counts characters along increasing byte offsets in linear total time.
struct CharCounter {
  // Offsets must be asked for in non-decreasing order. The counter does not go back, so a smaller
  // offset would get the count already reached.
  std::string_view text;
  std::size_t byte = 0;
  std::uint64_t chars = 0;
  Value at(std::size_t offset) {
    while (byte < offset && byte < text.size()) {
      byte += unicode::decode(text, byte).length;
      ++chars;
    }
    return int_value(chars);
  }
};

// Spans are in bytes while the record's start and end are in characters. The start is asked of the
// counter before the end, and a caller that builds several records from one counter must pass them
// in text order.
Value record(std::string_view text, const regex::Span& span, const std::vector<std::optional<regex::Span>>& groups,
             CharCounter& counter) {
  Value::Dict out;
  out.entries.push_back(DictEntry{"start", counter.at(span.start)});
  out.entries.push_back(DictEntry{"end", counter.at(span.end)});
  out.entries.push_back(DictEntry{"text", Value::Str{std::string(text.substr(span.start, span.end - span.start))}});
  Value::Array captures;
  for (const auto& g : groups) {
    if (g) {
      captures.items.push_back(Value::Str{std::string(text.substr(g->start, g->end - g->start))});
    } else {
      // A group that took no part in the match still fills its place with none, so the later
      // captures keep their positions.
      captures.items.push_back(Value::None{});
    }
  }
  out.entries.push_back(DictEntry{"captures", std::move(captures)});
  return out;
}

// Searches only the old text and writes to a new one, so an inserted text that itself contains the
// searched text is not replaced again by the same call.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // An empty text is found at every position without moving past it, so the loop below would not
  // end.
  if (from.empty()) return;
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t found = text.find(from, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out.append(to);
    at = found + from.size();
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

}  // namespace

namespace methods {

// This list is the gate to text_method, whose last branch takes whatever name is left as
// "matches". A name added here needs its own branch before that one.
bool is_text_method(std::string_view name) {
  static const char* const kNames[] = {"len", "trim", "slice", "codepoints", "clusters", "split", "contains",
                                       "find", "position", "starts-with", "ends-with", "match", "matches",
                                       "replace"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// Without a format the receiver is answered as it is. Otherwise its text is cut at the dashes and
// the pieces are put into the format.
Value display(const Value& receiver, const std::vector<Arg>& args) {
  const Value* format = first_positional_value(args);
  if (!format) return receiver.clone();
  std::string date = receiver.as_text();
  std::string pieces[3];
  std::size_t from = 0;
  // "2024-05-07" gives "2024", "05" and "07". When no dash is left, the rest becomes the last
  // piece and from passes the end, which stops the loop; pieces not reached stay empty and so
  // erase their placeholder.
  for (int i = 0; i < 3 && from <= date.size(); ++i) {
    std::size_t dash = date.find('-', from);
    if (dash == std::string::npos) dash = date.size();
    pieces[i] = date.substr(from, dash - from);
    from = dash + 1;
  }
  std::string out = format->as_text();
  replace_all(out, "[year]", pieces[0]);
  replace_all(out, "[month]", pieces[1]);
  replace_all(out, "[day]", pieces[2]);
  return Value::Str{std::move(out)};
}

}  // namespace methods

// Gives a compiled pattern for a regex value and a literal one for the text of other values. An
// empty result stands both for no positional argument and for a pattern that could not be charged
// or compiled, so the caller must look at failure before it takes the pattern as left out.
std::optional<regex::Pattern> Parser::pattern_argument(const std::vector<Arg>& args) {
  const Value* first = first_positional_value(args);
  if (!first) return std::nullopt;
  if (const auto* r = first->get_if<Value::Regex>()) {
    if (!charge(r->pattern.size())) return std::nullopt;
    auto compiled = regexes.get(r->pattern);
    if (!compiled) return std::nullopt;
    return regex::Pattern{{}, std::move(compiled)};
  }
  // A null compiled part marks the pattern as literal, which the ends-with branch tests for.
  return regex::Pattern{first->as_text(), nullptr};
}

// No value at all means the name is not a text method, while a none value is an answer: nothing
// was found or the budget ran out. Spans and offsets are in bytes throughout and are turned into
// characters only for the caller.
std::optional<Value> Parser::text_method(const std::string& text, const std::string& name,
                                         const std::vector<Arg>& args) {
  if (!methods::is_text_method(name)) return std::nullopt;
  // Every text method reads the whole text at least once.
  if (!charge(text.size())) return Value::None{};
  if (name == "len") return int_value(unicode::char_count(text));
  if (name == "trim") return Value::Str{trimmed(text)};
  if (name == "slice") {
    auto offsets = char_offsets(text);
    // The bounds count characters and are used as indexes into offsets, whose last entry is the
    // text's length. The subtraction relies on start being no greater than stop, and stop no
    // greater than the character count.
    auto [start, stop] = methods::slice_bounds(args, offsets.size() - 1);
    return Value::Str{text.substr(offsets[start], offsets[stop] - offsets[start])};
  }
  if (name == "codepoints" || name == "clusters") {
    auto offsets = char_offsets(text);
    // The result holds one value for each character, far more than the text itself takes, so it is
    // paid for before it is built.
    if (!charge((offsets.size() - 1) * methods::kValueSteps)) return Value::None{};
    Value::Array out;
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
      out.items.push_back(Value::Str{text.substr(offsets[i], offsets[i + 1] - offsets[i])});
    }
    return out;
  }
  auto pattern = pattern_argument(args);
  // Without this test a pattern that ran out of budget would look like one left out, and split
  // would go on to cut at white space.
  if (failure) return Value::None{};
  // Splitting without a pattern cuts at runs of white space and gives no empty pieces, unlike the
  // split by a pattern further down.
  if (name == "split" && !pattern) {
    auto pieces = words(text);
    if (!charge(pieces.size() * methods::kValueSteps)) return Value::None{};
    return Value::Array{std::move(pieces)};
  }
  // With no pattern to look for, the three tests answer false, replace gives the text unchanged
  // and the rest give none.
  if (!pattern) {
    if (name == "contains" || name == "starts-with" || name == "ends-with") return Value::Bool{false};
    if (name == "replace") return Value::Str{text};
    return Value::None{};
  }
  if (name == "contains") return Value::Bool{pattern->find(text, 0).has_value()};
  if (name == "find" || name == "position" || name == "match") {
    std::vector<std::optional<regex::Span>> groups;
    auto found = pattern->find(text, 0, &groups);
    if (!found) return Value::None{};
    if (name == "find") return Value::Str{text.substr(found->start, found->end - found->start)};
    CharCounter counter{text};
    // The byte offset is turned into a character count: a match at byte 3, after a one-byte and a
    // two-byte character, has position 2.
    if (name == "position") return counter.at(found->start);
    return record(text, *found, groups, counter);
  }
  if (name == "starts-with") {
    auto found = pattern->find(text, 0);
    return Value::Bool{found && found->start == 0};
  }
  // The rest walk the match sequence, whose spans are charged as they are
  // found: the sequence stops where the budget would run out, and the
  // charge then fails the reading.
  std::size_t cap = static_cast<std::size_t>(std::min<std::uint64_t>(steps_left / kSpanSteps + 1, text.size() + 2));
  if (name == "ends-with") {
    // A literal is a suffix test: the match sequence of "aa" over "aaa"
    // would miss the suffix behind the first match.
    if (!pattern->compiled) return Value::Bool{!pattern->literal.empty() && text.ends_with(pattern->literal)};
    // If the cap comes from the budget, the charge below cannot succeed: with 10 steps left the
    // cap is 6 spans, which cost 12. A sequence cut short therefore ends in failure and not in a
    // wrong answer.
    auto spans = regex::match_sequence(*pattern, text, cap);
    if (!charge(spans.size() * kSpanSteps)) return Value::None{};
    return Value::Bool{!spans.empty() && spans.back().end == text.size()};
  }
  if (name == "split") {
    auto spans = regex::match_sequence(*pattern, text, cap);
    if (!charge(spans.size() * (kSpanSteps + methods::kValueSteps) + text.size())) return Value::None{};
    Value::Array out;
    std::size_t from = 0;
    // Each span closes the piece before it and the rest of the text follows the loop, so n spans
    // give n + 1 pieces: "a,b," cut at "," gives "a", "b" and an empty text.
    for (const auto& s : spans) {
      out.items.push_back(Value::Str{text.substr(from, s.start - from)});
      from = s.end;
    }
    out.items.push_back(Value::Str{text.substr(from)});
    return out;
  }
  if (name == "replace") {
    // No count, or one that is not a number, means no limit.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    if (const Value* count = named(args, "count")) {
      if (count->is<Value::Int>() || count->is<Value::Number>()) limit = methods::saturate(*count->as_number());
    }
    // The pattern is the first positional argument and the replacement the second; without a
    // second one the matches are deleted.
    const Value* with = first_positional_value(args, 1);
    std::string replacement = with ? with->as_text() : std::string();
    if (limit == 0) return Value::Str{text};
    // When the count is the smaller bound, the sequence ends after that many spans and the last
    // append copies the rest of the text unchanged.
    auto spans = regex::match_sequence(*pattern, text, static_cast<std::size_t>(std::min<std::uint64_t>(cap, limit)));
    // The replacement is paid for once per span, since a long one put in at many matches can make
    // the result far longer than the text.
    if (!charge(spans.size() * (kSpanSteps + replacement.size()) + text.size())) return Value::None{};
    std::string out;
    std::size_t from = 0;
    for (const auto& s : spans) {
      out.append(text, from, s.start - from);
      out += replacement;
      from = s.end;
    }
    out.append(text, from, std::string::npos);
    return Value::Str{std::move(out)};
  }
  // "matches": each record is charged before it is built, and its captures
  // come from the very search that found it.
  Value::Array out;
  // One counter serves all records: matches come in text order, so the characters are counted once
  // over the whole loop and not again from the start for each match.
  CharCounter counter{text};
  std::vector<std::optional<regex::Span>> groups;
  std::size_t at = 0;
  // The end of the text is itself a valid place to search from, since an empty match can stand
  // there.
  while (at <= text.size()) {
    auto found = pattern->find(text, at, &groups);
    if (!found) break;
    if (!charge(kRecordSteps + (found->end - found->start) + groups.size() * methods::kValueSteps)) {
      return Value::None{};
    }
    out.items.push_back(record(text, *found, groups, counter));
    // An empty match leaves its end where the search began, so the next search must start one
    // character further on or it would find the same match again. At the end of the text there is
    // no further character and the loop stops.
    if (found->start == found->end) {
      if (found->end >= text.size()) break;
      at = regex::next_boundary(text, found->end);
    } else {
      at = found->end;
    }
  }
  return out;
}

}  // namespace velto_readers::typst
