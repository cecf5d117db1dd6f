/*
 * Scans a reStructuredText input line by line and gathers what references may need before its
 * definition is reached: anonymous targets, footnotes, citations and substitutions.
 * collect_definitions drives the scan and hands substitution definitions to a helper, which turns
 * replacement text, character codes, a formatted date or an image into one map entry. The line
 * index is the scan's state: by how far it moves, each case decides whether indented text below is
 * searched for further definitions or skipped. parse_target reads a named target, and the scan
 * calls it too when an empty anonymous target leads on to the next one. The date half turns a
 * second count into calendar fields by integer arithmetic, then formats them.
 */
#include "velto-readers/src/rst/definitions.hpp"

#include <chrono>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/rst/directives.hpp"
#include "velto-readers/src/rst/inline_helpers.hpp"
#include "velto-readers/src/rst/markers.hpp"
#include "velto-readers/src/rst/parser.hpp"

namespace velto_readers::rst::definitions {

namespace unicode = velto_ast::unicode;
using markers::ExplicitKind;

namespace {

// The text after a leading ".." and the white space after it.
std::string_view after_dots(std::string_view text) {
  if (text.starts_with("..")) text = trim_start(text.substr(2));
  return text;
}

// The trimmed text of the region's lines indented more than `indent`,
// joined without separator (a destination written over several lines).
void append_continuation(std::string& out, std::span<const std::string_view> lines, std::size_t from,
                         std::size_t end, std::size_t indent) {
  for (std::size_t k = from; k < end; ++k) {
    // A line that is not indented far enough is passed over and does not end the loop, so the
    // caller's `end` has to bound the region. Pieces are glued directly: "docs/" followed by an
    // indented "page.html" gives "docs/page.html".
    if (!is_blank(lines[k]) && indent_of(lines[k]) > indent) out += trim(lines[k]);
  }
}

// A destination that names another target stays as written, because escaping could alter the name
// it has to match; anything else is escaped as a URI.
std::string stored_destination(std::string destination) {
  if (indirect_referent(destination)) return destination;
  return escape_uri(destination);
}

// Reads `|name| type:: argument` after the dots and stores the result under the normalized name. A
// missing bar or a missing "::" returns early and leaves `defs` untouched.
void substitution(Definitions& defs, std::string_view line, std::span<const std::string_view> lines,
                  std::size_t index, std::size_t end) {
  const std::string_view text = after_dots(trim_start(line));
  if (!text.starts_with("|")) return;
  const std::size_t bar = text.find('|', 1);
  if (bar == std::string_view::npos) return;
  const std::string_view name = text.substr(1, bar - 1);
  const std::string_view rest = trim_start(text.substr(bar + 1));
  const std::size_t colons = rest.find("::");
  if (colons == std::string_view::npos) return;
  std::string type(trim(rest.substr(0, colons)));
  // Lower-casing ASCII letters lets "Replace" and "replace" select the same branch below.
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string_view argument_start = trim_start(rest.substr(colons + 2));
  // The body's first line is the argument start.
  const std::size_t marker = char_count(line) - char_count(argument_start);
  const Lines body = markers::explicit_body(lines, index, end, marker);
  const directives::SplitDirective parts = directives::split_directive(body);
  const std::string_view argument = parts.argument;
  Substitution sub;
  if (type == "replace") {
    sub.text = std::string(argument);
  } else if (type == "unicode") {
    sub.text = unicode_chars(argument);
  } else if (type == "date") {
    sub.text = format_date(trim(argument), clock_seconds());
  } else if (type == "image") {
    directives::ImageParts image = directives::image_parts(argument, parts.options);
    image.attr.classes = directives::image_classes(parts.options);
    // An image without alternative text takes the substitution's name as its alt.
    if (image.alt.empty()) inline_helpers::push_text(image.alt, name);
    sub.image = SubstitutionImage{std::move(image.destination), std::move(image.attr), std::move(image.alt), {}};
    for (const auto& [key, value] : parts.options) {
      if (key != "target") continue;
      sub.image->target = value;
      break;
    }
    // An image has no replacement text to measure, so its size is estimated from the name and the
    // body lines it was written with.
    sub.size = name.size();
    for (const auto& line : body) sub.size += line.size();
  }
  // A type that matches no branch arrives here with empty text and size 0. It is still stored, and
  // so replaces an earlier definition of the same name.
  if (!sub.image) sub.size = sub.text.size();
  defs.substitutions[velto_ast::ast::normalize_name(name)] = std::move(sub);
}

// Directives whose content is text of their own, not blocks.
bool literal_content(std::string_view name) {
  static constexpr std::string_view kLiteral[] = {"code", "code-block", "sourcecode", "math", "raw",
                                                   "csv-table", "parsed-literal", "role", "include",
                                                   "highlight", "default-role"};
  for (std::string_view k : kLiteral) {
    if (name == k) return true;
  }
  return false;
}

// Where the indented literal block that follows a line of indentation
// `indent` ends: after the lines, from `from` on, indented as its first
// line is, or blank.  No block, `from`, when the text is not indented more.
std::size_t literal_block_end(std::span<const std::string_view> lines, std::size_t from, std::size_t indent) {
  // Example with `indent` 0 and the lines "", "  a", "", "  b", "c" from `from` on: the block's
  // indentation is 2, the inner blank line is passed over, "c" stops the loop, and the result is
  // the index of "c".
  std::size_t k = from;
  while (k < lines.size() && is_blank(lines[k])) ++k;
  if (k == lines.size() || indent_of(lines[k]) <= indent) return from;
  const std::size_t block = indent_of(lines[k]);
  std::size_t end = k;
  for (; k < lines.size(); ++k) {
    if (is_blank(lines[k])) continue;
    if (indent_of(lines[k]) < block) break;
    // `end` moves on non-blank lines alone, so blank lines after the block stay outside it.
    end = k + 1;
  }
  return end;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Each pass through the loop moves `i` forward by at least one line, which is what ends the scan.
Definitions collect_definitions(std::span<const std::string_view> lines) {
  Definitions defs;
  for (std::size_t i = 0; i < lines.size();) {
    if (is_blank(lines[i])) {
      ++i;
      continue;
    }
    const std::size_t indent = indent_of(lines[i]);
    auto ex = markers::classify_explicit(lines[i]);
    if (!ex && lines[i].ends_with("::") && (i + 1 == lines.size() || is_blank(lines[i + 1]))) {
      // A paragraph that ends in "::" introduces a literal block: its text
      // holds no definitions.
      i = literal_block_end(lines, i + 1, indent);
      continue;
    }
    // Stepping a single line, and not over the indented text below, keeps definitions nested in
    // lists, quotes or other indented text visible to the scan.
    if (!ex || markers::is_empty_comment(lines, i)) {
      ++i;
      continue;
    }
    // The content of a directive that parses its content as blocks is read
    // like any other indented text: definitions inside it count.
    if (ex->kind == ExplicitKind::Directive && !literal_content(ex->label)) {
      ++i;
      continue;
    }
    // The region runs to the last non-blank line indented more than the marker. Blank lines inside
    // it belong to it, trailing ones do not.
    std::size_t end = i + 1;
    for (std::size_t k = i + 1; k < lines.size(); ++k) {
      if (is_blank(lines[k])) continue;
      if (indent_of(lines[k]) <= indent) break;
      end = k + 1;
    }
    const std::string_view text = trim_start(lines[i]);
    switch (ex->kind) {
      case ExplicitKind::Anonymous: {
        // Handles both spellings: ".. __: page.html" loses its dots, underscores and colon, while
        // "__ page.html" has just the underscores to lose. Both leave "page.html".
        std::string_view t = after_dots(text);
        while (t.starts_with("_")) t.remove_prefix(1);
        while (t.starts_with(":")) t.remove_prefix(1);
        std::string destination(trim(t));
        append_continuation(destination, lines, i + 1, end, indent);
        if (destination.empty()) {
          // An empty anonymous target leads where the target after it does.
          std::size_t next = end;
          while (next < lines.size() && is_blank(lines[next])) ++next;
          if (next < lines.size()) {
            // Passing `next + 1` as the end gives parse_target an empty continuation range, which
            // is enough because the name alone is used. The result is spelled as a reference,
            // "`name`_".
            if (auto chained = parse_target(trim_start(lines[next]), lines, next, next + 1, indent_of(lines[next])))
              destination = "`" + chained->name + "`_";
          }
        }
        // An entry is added even if the destination is still empty, so the list keeps one entry
        // per anonymous target, in document order.
        defs.anonymous_targets.push_back(stored_destination(std::move(destination)));
        break;
      }
      case ExplicitKind::Footnote:
      case ExplicitKind::Citation: {
        const std::size_t close = lines[i].find(']');
        // The marker's width covers everything up to and including "]", indentation too, counted
        // in characters.
        const std::size_t marker = char_count(lines[i].substr(0, close + 1));
        // The body must be taken before `end` is pulled back below, since it needs the whole
        // region.
        Body body = markers::explicit_body(lines, i, end, marker);
        // The body is read on: definitions inside it count.
        end = i + 1;
        if (ex->kind == ExplicitKind::Citation) {
          // Citations and the "*" and "#" footnotes go into lists that keep document order and
          // duplicates; other footnotes are keyed by label.
          defs.citations.emplace_back(ex->label, std::move(body));
        } else if (ex->label == "*") {
          defs.symbol_footnotes.push_back(std::move(body));
        } else if (ex->label == "#") {
          defs.auto_footnotes.push_back(std::move(body));
        } else {
          defs.footnotes[ex->label] = std::move(body);
        }
        break;
      }
      case ExplicitKind::Substitution:
        substitution(defs, lines[i], lines, i, end);
        break;
      // Directives with literal content and the remaining kinds store nothing here, yet their
      // whole region is skipped below.
      default:
        break;
    }
    i = end;
  }
  return defs;
}

// Accepts "_name: destination" and "_`name`: destination", with or without leading dots. An empty
// destination is still a success; nullopt means the text does not have the form of a target.
std::optional<TargetDefinition> parse_target(std::string_view text, std::span<const std::string_view> lines,
                                             std::size_t index, std::size_t end, std::size_t indent) {
  text = after_dots(text);
  if (text.size() < 2 || text[0] != '_') return std::nullopt;
  TargetDefinition target;
  std::string_view rest;
  if (text[1] == '`') {
    const std::size_t close = text.find('`', 2);
    if (close == std::string_view::npos) return std::nullopt;
    // Between backquotes the name is copied untouched, so colons need no escape there.
    target.name = std::string(text.substr(2, close - 2));
    rest = trim_start(text.substr(close + 1));
    if (!rest.starts_with(":")) return std::nullopt;
    rest.remove_prefix(1);
  } else {
    std::size_t k = 1;
    for (;; ++k) {
      if (k >= text.size()) return std::nullopt;
      // An escaped colon joins the name without its backslash and cannot end it; other escapes
      // keep the backslash. "_a\:b: c" gives the name "a:b" and the destination "c".
      if (text[k] == '\\' && k + 1 < text.size()) {
        if (text[k + 1] != ':') target.name += '\\';
        target.name += text[++k];
        continue;
      }
      // A colon ends the name just when a space or the end of the text follows, so "_a:b: c" also
      // yields "a:b".
      if (text[k] == ':' && (k + 1 == text.size() || text[k + 1] == ' ')) break;
      target.name += text[k];
    }
    rest = text.substr(k + 1);
  }
  target.destination = std::string(trim(rest));
  append_continuation(target.destination, lines, index + 1, end, indent);
  return target;
}

namespace {

// Rounds toward negative infinity where C++ division truncates toward zero: -1 over 86400 gives
// -1, not 0. Times before the epoch depend on this.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// 53 ISO weeks when the year starts on a Thursday, or on a Wednesday in a
// leap year.
int iso_weeks_in(std::int64_t y) {
  // `p` gives the weekday of 31 December of year `v`, with 0 for Sunday. So p(y) == 4 means the
  // year ends on a Thursday, and p(y - 1) == 3 that it starts on one. For 2020 the sum is 2510,
  // which leaves 4, hence 53 weeks.
  auto p = [](std::int64_t v) {
    return ((v + floor_div(v, 4) - floor_div(v, 100) + floor_div(v, 400)) % 7 + 7) % 7;
  };
  return p(y) == 4 || p(y - 1) == 3 ? 53 : 52;
}

constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// `width` is a minimum: longer numbers are written in full.
void pad(std::string& out, std::int64_t v, int width, char fill) {
  std::string digits = std::to_string(v);
  for (int k = static_cast<int>(digits.size()); k < width; ++k) out += fill;
  out += digits;
}

}  // namespace

DateParts DateParts::from_seconds(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, 86400);
  // Floor division keeps this within 0..86399 even for negative input: -1 second is day -1 with
  // rest 86399, that is 23:59:59 on 31 December 1969.
  const std::int64_t rest = seconds - days * 86400;
  // Civil date of a day count (days from 1970-01-01), in eras of 400 years.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DateParts d{};
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a March-based year, so they belong to the next calendar year.
  d.year = yoe + era * 400 + (d.month <= 2 ? 1 : 0);
  d.hour = static_cast<int>(rest / 3600);
  d.minute = static_cast<int>(rest / 60 % 60);
  d.second = static_cast<int>(rest % 60);
  // 1970-01-01 was a Thursday, hence the 4; the second modulo brings negative days back into 0..6.
  d.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  d.yday = kBefore[d.month - 1] + d.day + (d.month > 2 && is_leap(d.year) ? 1 : 0);
  return d;
}

std::pair<std::int64_t, int> DateParts::iso_week() const {
  const int iso_weekday = weekday == 0 ? 7 : weekday;
  // Week 0 means the date falls in the last week of the year before. Friday 1 January 2021 gives
  // (1 - 5 + 10) / 7 = 0, hence week 53 of 2020. At the other end, Monday 31 December 2018 gives
  // 53 in a year of 52 weeks, hence week 1 of 2019.
  const int w = (yday - iso_weekday + 10) / 7;
  if (w == 0) return {year - 1, iso_weeks_in(year - 1)};
  if (w > iso_weeks_in(year)) return {year + 1, 1};
  return {year, w};
}

std::int64_t clock_seconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return seconds < 0 ? 0 : seconds;
}

std::string format_date(std::string_view format, std::int64_t seconds) {
  if (format.empty()) format = "%Y-%m-%d";
  const DateParts d = DateParts::from_seconds(seconds);
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
  const auto [iso_year, iso_week] = d.iso_week();
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A "%" at the very end has no conversion letter and is copied as it is.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char c = format[++i];
    switch (c) {
      case 'A': out += kWeekdays[d.weekday]; break;
      case 'a': out.append(kWeekdays[d.weekday], 3); break;
      case 'B': out += kMonths[d.month - 1]; break;
      case 'b':
      case 'h': out.append(kMonths[d.month - 1], 3); break;
      case 'C': pad(out, floor_div(d.year, 100), 2, '0'); break;
      case 'D':
        pad(out, d.month, 2, '0');
        out += '/';
        pad(out, d.day, 2, '0');
        out += '/';
        // The double modulo keeps the two digits in 0..99 for negative years as well.
        pad(out, ((d.year % 100) + 100) % 100, 2, '0');
        break;
      case 'd': pad(out, d.day, 2, '0'); break;
      case 'e': pad(out, d.day, 2, ' '); break;
      case 'F':
        out += std::to_string(d.year);
        out += '-';
        pad(out, d.month, 2, '0');
        out += '-';
        pad(out, d.day, 2, '0');
        break;
      case 'G': out += std::to_string(iso_year); break;
      // The week-numbering year can differ from the calendar year: on 1 January 2021 this writes
      // 20 while %y writes 21.
      case 'g': pad(out, ((iso_year % 100) + 100) % 100, 2, '0'); break;
      case 'H': pad(out, d.hour, 2, '0'); break;
      case 'I': pad(out, hour12, 2, '0'); break;
      case 'j': pad(out, d.yday, 3, '0'); break;
      case 'k': pad(out, d.hour, 2, ' '); break;
      case 'l': pad(out, hour12, 2, ' '); break;
      case 'M': pad(out, d.minute, 2, '0'); break;
      case 'm': pad(out, d.month, 2, '0'); break;
      case 'n': out += '\n'; break;
      case 'P': out += d.hour < 12 ? "am" : "pm"; break;
      case 'p': out += d.hour < 12 ? "AM" : "PM"; break;
      case 'R':
        pad(out, d.hour, 2, '0');
        out += ':';
        pad(out, d.minute, 2, '0');
        break;
      case 'r':
        pad(out, hour12, 2, '0');
        out += ':';
        pad(out, d.minute, 2, '0');
        out += ':';
        pad(out, d.second, 2, '0');
        out += d.hour < 12 ? " AM" : " PM";
        break;
      case 'S': pad(out, d.second, 2, '0'); break;
      case 'T':
        pad(out, d.hour, 2, '0');
        out += ':';
        pad(out, d.minute, 2, '0');
        out += ':';
        pad(out, d.second, 2, '0');
        break;
      case 't': out += '\t'; break;
      // Weeks start on Sunday, and days before the first Sunday are week 00. In 2021, Friday 1
      // January gives (1 + 6 - 5) / 7 = 0 and Sunday 3 January gives 9 / 7 = 1.
      case 'U': pad(out, (d.yday + 6 - d.weekday) / 7, 2, '0'); break;
      case 'u': out += std::to_string(d.weekday == 0 ? 7 : d.weekday); break;
      case 'V': pad(out, iso_week, 2, '0'); break;
      // The same count with weeks starting on Monday; (weekday + 6) % 7 renumbers Monday as 0 and
      // Sunday as 6.
      case 'W': pad(out, (d.yday + 6 - (d.weekday + 6) % 7) / 7, 2, '0'); break;
      case 'w': out += std::to_string(d.weekday); break;
      case 'Y': out += std::to_string(d.year); break;
      case 'y': pad(out, ((d.year % 100) + 100) % 100, 2, '0'); break;
      case '%': out += '%'; break;
      default:
        // Unknown conversions stay in the output with their "%".
        out += '%';
        out += c;
        break;
    }
  }
  return out;
}

std::optional<char32_t> code_point(std::string_view hex) {
  if (hex.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : hex) {
    if (!is_hex(c)) return std::nullopt;
    // Setting bit 0x20 lower-cases a letter, so "F" and "f" both count as 15.
    value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    // Checking inside the loop keeps `value` from overflowing, however many digits follow.
    if (value > 0x10FFFF) return std::nullopt;
  }
  // Surrogates are not characters and have no valid UTF-8 form.
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return static_cast<char32_t>(value);
}

// Splits at single white space characters and joins the pieces with a space, decoding those that
// are character codes: "0x41 U+42" becomes "A B". Two spaces in a row make an empty piece between
// them, so the number of spaces survives.
std::string unicode_chars(std::string_view argument) {
  std::string out;
  bool first = true;
  std::size_t i = 0;
  while (true) {
    std::size_t j = i;
    while (j < argument.size() && !unicode::is_white_space(unicode::decode(argument, j).code_point))
      j += unicode::decode(argument, j).length;
    const std::string_view piece = argument.substr(i, j - i);
    // A lone ".." starts a comment: it and the rest of the argument are dropped, along with the
    // one separator before it.
    if (piece == "..") break;
    if (!first) out += ' ';
    first = false;
    std::optional<char32_t> decoded;
    if (piece.size() > 3 && piece.starts_with("&#x") && piece.ends_with(";"))
      decoded = code_point(piece.substr(3, piece.size() - 4));
    // A piece that fails to decode, such as "unit", whose "nit" is not hexadecimal, falls through
    // and is copied as plain text.
    if (!decoded) {
      if (piece.starts_with("0x") || piece.starts_with("U+") || piece.starts_with("\\u") ||
          piece.starts_with("\\x")) {
        decoded = code_point(piece.substr(2));
      } else if (piece.starts_with("u") || piece.starts_with("x")) {
        decoded = code_point(piece.substr(1));
      }
    }
    if (decoded) {
      unicode::append_utf8(out, *decoded);
    } else {
      out += piece;
    }
    if (j >= argument.size()) break;
    i = j + unicode::decode(argument, j).length;
  }
  return out;
}

}  // namespace velto_readers::rst::definitions
