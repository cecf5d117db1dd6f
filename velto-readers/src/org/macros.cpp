/*
 * Expands macro calls in two passes over a document's lines: the first gathers the definitions
 * into a table, the second rebuilds the text, joining the lines with line feeds again. The table
 * is complete before the second pass starts, so a call may stand above its definition, and the
 * last definition of a name wins. For each call the arguments are split, filled into the template,
 * and the result is scanned for further calls. One Expander serves the whole text, so its byte
 * allowance and failure flag carry over from line to line.
 */
#include "velto-readers/src/org/macros.hpp"

#include <map>

#include "velto-readers/src/org/lines.hpp"

namespace velto_readers::org::macros {

namespace {

// Templates that call macros are expanded again, to this depth.
constexpr int kMaxDepth = 16;

bool name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

using Table = std::map<std::string, std::string, std::less<>>;

// The definition on a "#+MACRO: name template" line.
std::optional<std::pair<std::string, std::string>> definition(std::string_view line) {
  line = lines::trim_start(line);
  // Eight is the length of "#+MACRO:", so the fixed indexes up to 7 and the substr(8) below stay
  // in range.
  if (line.size() < 8 || line.substr(0, 2) != "#+") return std::nullopt;
  for (std::size_t i = 0; i < 5; ++i) {
    char c = line[2 + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != "MACRO"[i]) return std::nullopt;
  }
  if (line[7] != ':') return std::nullopt;
  std::string_view rest = lines::trim(line.substr(8));
  if (rest.empty() || !name_start(rest[0])) return std::nullopt;
  std::size_t end = 1;
  while (end < rest.size() && name_char(rest[end])) ++end;
  // The name has to end at white space or the end of the line: "a.b text" defines nothing, rather
  // than a macro "a".
  if (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') return std::nullopt;
  return std::make_pair(std::string(rest.substr(0, end)), std::string(lines::trim(rest.substr(end))));
}

// The arguments of a call: white space runs as one space, the whole
// trimmed, split at commas; "\," is a comma of the text, and each pair of
// backslashes before a comma one backslash.
std::vector<std::string> arguments(std::string_view text) {
  std::string flat;
  bool space = false;
  for (char c : lines::trim(text)) {
    if (c == ' ' || c == '\t' || c == '\n') {
      space = true;
      continue;
    }
    if (space) flat += ' ';
    space = false;
    flat += c;
  }
  // Starting with one empty argument means "()" gives one empty argument, and "a," gives "a" and
  // an empty one.
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < flat.size(); ++i) {
    if (flat[i] == '\\') {
      std::size_t run = i;
      while (run < flat.size() && flat[run] == '\\') ++run;
      if (run < flat.size() && flat[run] == ',') {
        // Half the run survives, and an odd backslash makes the comma text: one before a comma
        // gives ",", two give "\" and a split, three give "\,".
        std::size_t count = run - i;
        out.back().append(count / 2, '\\');
        if (count % 2 == 1) {
          out.back() += ',';
        } else {
          out.emplace_back();
        }
        // `run` is the index of the comma, which the loop's own increment then passes.
        i = run;
        continue;
      }
      // Backslashes with no comma after them are all kept, not halved.
      out.back().append(flat, i, run - i);
      i = run - 1;
      continue;
    }
    if (flat[i] == ',') {
      out.emplace_back();
    } else {
      out.back() += flat[i];
    }
  }
  return out;
}

// The template with "$N" replaced by argument N (none: nothing); "$0"
// stands for the first, as in Emacs.  Nothing once it grows past `cap`.
std::optional<std::string> fill(std::string_view tmpl, const std::vector<std::string>& args, std::uint64_t cap) {
  std::string out;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (out.size() > cap) return std::nullopt;
    if (tmpl[i] == '$' && i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9') {
      std::size_t j = i + 1;
      std::size_t n = 0;
      while (j < tmpl.size() && tmpl[j] >= '0' && tmpl[j] <= '9' && n < 1'000'000) n = n * 10 + (tmpl[j++] - '0');
      std::size_t index = n == 0 ? 0 : n - 1;
      if (index < args.size()) out += args[index];
      i = j - 1;
      continue;
    }
    out += tmpl[i];
  }
  if (out.size() > cap) return std::nullopt;
  return out;
}

struct Expander {
  const Table& table;
  // Bytes that filled templates may still add. Nested fills are charged at each level, even where
  // their text is replaced again.
  std::uint64_t left;
  bool failed = false;

  // Appends the text with its calls expanded.
  void run(std::string_view text, int depth, std::string& out) {
    std::size_t from = 0;
    // The next ")}}}" found, searched again only past it, so that the
    // searches of one text cover it once.
    std::size_t close_at = std::string_view::npos;
    bool none_left = false;
    while (!failed) {
      std::size_t open = text.find("{{{", from);
      if (open == std::string_view::npos) break;
      std::size_t name_end = open + 3;
      if (name_end >= text.size() || !name_start(text[name_end])) {
        out.append(text, from, open + 3 - from);
        from = open + 3;
        continue;
      }
      while (name_end < text.size() && name_char(text[name_end])) ++name_end;
      std::string_view name = text.substr(open + 3, name_end - open - 3);
      std::optional<std::string_view> args;
      std::size_t after = std::string_view::npos;
      // `name_end` is at most the text's size, so this substr cannot throw.
      if (text.substr(name_end, 3) == "}}}") {
        after = name_end + 3;
      } else if (name_end < text.size() && text[name_end] == '(') {
        if (!none_left && (close_at == std::string_view::npos || close_at < name_end)) {
          close_at = text.find(")}}}", name_end);
          none_left = close_at == std::string_view::npos;
        }
        if (close_at != std::string_view::npos && close_at >= name_end) {
          args = text.substr(name_end + 1, close_at - name_end - 1);
          after = close_at + 4;
        }
      }
      auto found = table.find(name);
      if (after == std::string_view::npos || found == table.end() || found->second.starts_with("(eval")) {
        // Only the part up to the name is copied and the scan resumes right behind it, so a known
        // call inside the arguments of an unknown one is still expanded.
        out.append(text, from, name_end - from);
        from = name_end;
        continue;
      }
      out.append(text, from, open - from);
      // Arguments go in unexpanded; calls they contain are expanded with the filled template
      // below.
      auto expanded = fill(found->second, args ? arguments(*args) : std::vector<std::string>{}, left);
      if (!expanded) {
        failed = true;
        return;
      }
      std::string filled = std::move(*expanded);
      // fill returns no more than `left` bytes, so the subtraction cannot wrap.
      left -= filled.size();
      // The depth bound ends recursion: with the template "x{{{a}}}" for a, the call "{{{a}}}"
      // gives sixteen "x" and then a literal "{{{a}}}".
      if (depth + 1 < kMaxDepth && filled.find("{{{") != std::string::npos) {
        run(filled, depth + 1, out);
      } else {
        out += filled;
      }
      from = after;
    }
    if (from < text.size()) out.append(text, from);
  }
};

}  // namespace

std::optional<std::string> expand(const std::vector<std::string_view>& lines, const std::vector<bool>& verbatim,
                                  std::uint64_t allowance, bool& failed) {
  Table table;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (verbatim[i]) continue;
    if (auto d = definition(lines[i])) table.insert_or_assign(std::move(d->first), std::move(d->second));
  }
  if (table.empty()) return std::nullopt;
  Expander expander{table, allowance};
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    // Definition lines are copied as they stand, so calls in a template are expanded where the
    // macro is used and not here.
    if (verbatim[i] || lines[i].find("{{{") == std::string_view::npos || definition(lines[i])) {
      out += lines[i];
    } else {
      expander.run(lines[i], 0, out);
    }
    if (expander.failed) {
      failed = true;
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace velto_readers::org::macros
