/*
 * Splits man page lines into requests and arguments and prepares macro text. control_parts
 * separates the request name from its raw argument text, which split_args cuts into strings with
 * their escapes still as written. Macro bodies pass through two stages: reduce_copy_mode halves
 * doubled backslashes, and substitute_macro_args then fills in the arguments of a call. No
 * function keeps state, and those that return views need the source text to outlive them.
 */
#include "velto-readers/src/man/requests.hpp"

namespace velto_readers::man::requests {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The comment escape, which ends a request's arguments wherever it stands:
// "\"" (or "\#") at `i`, its backslash not itself escaped.
bool comment_at(std::string_view text, std::size_t i) {
  return text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '#');
}

}  // namespace

// A lone "." gives an empty name rather than no result, and ".  SH  Name" gives "SH" and "Name".
std::optional<std::pair<std::string_view, std::string_view>> control_parts(std::string_view line) {
  if (line.empty() || (line[0] != '.' && line[0] != '\'')) return std::nullopt;
  std::size_t i = 1;
  while (i < line.size() && is_blank(line[i])) ++i;
  std::size_t start = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  std::string_view name = line.substr(start, i - start);
  while (i < line.size() && is_blank(line[i])) ++i;
  return std::make_pair(name, line.substr(i));
}

bool is_comment_line(std::string_view line) {
  return line.size() >= 3 && (line[0] == '.' || line[0] == '\'') && line[1] == '\\' &&
         (line[2] == '"' || line[2] == '#');
}

std::vector<std::string> split_args(std::string_view text) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i >= text.size() || comment_at(text, i)) break;
    std::string arg;
    bool comment = false;
    // A quote groups only at the start of an argument; further in, it is ordinary text. An empty
    // pair of quotes still yields an empty argument.
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (comment_at(text, i)) {
          comment = true;
          break;
        }
        // Taking the pair in one step keeps its second backslash from joining a following quote
        // into a comment mark.
        if (text[i] == '\\' && i + 1 < text.size()) {
          arg += text[i];
          arg += text[i + 1];
          i += 2;
          continue;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            arg += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        arg += text[i++];
      }
    } else {
      while (i < text.size() && !is_blank(text[i])) {
        if (comment_at(text, i)) {
          comment = true;
          break;
        }
        if (text[i] == '\\' && i + 1 < text.size()) {
          arg += text[i];
          arg += text[i + 1];
          i += 2;
          continue;
        }
        arg += text[i++];
      }
    }
    // An argument the comment cut short still counts when it holds text.
    if (!comment || !arg.empty()) args.push_back(std::move(arg));
    if (comment) break;
  }
  return args;
}

std::string joined_args(std::string_view text) {
  std::string out;
  bool first = true;
  for (auto& arg : split_args(text)) {
    // A flag is used because the text so far may be empty after an empty first argument, which
    // still earns its space.
    if (!first) out += ' ';
    first = false;
    out += arg;
  }
  return out;
}

std::pair<std::string_view, std::string_view> split_condition(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !is_blank(text[i])) ++i;
  std::string_view cond = text.substr(0, i);
  std::string_view body = i < text.size() ? text.substr(i + 1) : std::string_view{};
  return {cond, body};
}

std::string reduce_copy_mode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Skipping the second backslash keeps it from starting another pair: four become two, not one.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

std::string substitute_macro_args(std::string_view text, const std::vector<std::string>& args) {
  if (text.find("\\$") == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    char next = text[i + 1];
    // An escaped backslash is copied whole, so the "$1" in "\\$1" stays as text.
    if (next == '\\') {
      out += "\\\\";
      i += 2;
    } else if (next == '$') {
      i += 2;
      // Just one digit is read, so "\$12" is the first argument followed by "2". "\$0" and numbers
      // past the last argument produce nothing, and "\$x" leaves "x".
      if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        std::size_t n = static_cast<std::size_t>(text[i] - '0');
        // Inserted text goes straight to the output and is not scanned for further references.
        if (n >= 1 && n <= args.size()) out += args[n - 1];
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace velto_readers::man::requests
