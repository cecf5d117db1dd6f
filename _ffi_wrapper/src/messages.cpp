#include "_ffi_wrapper/src/messages.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto/src/format_spec.hpp"
#include "velto/src/registry.hpp"

namespace ffi_messages {
namespace {

using velto_core::Error;

// The base name of a format specification, as the pipeline looks it up.
std::string base_name(std::string_view spec) {
  std::string lowered = velto_ast::unicode::to_lower(spec);
  lowered.resize(std::min(lowered.size(), lowered.find_first_of("+-")));
  return lowered;
}

std::string joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Edit distance (insertions, deletions, substitutions); both texts are
// short, the caller's cut to a bound first.
std::size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// File name extensions and everyday names that callers write for a format.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kAliases = {{
    {"md", "markdown"},
    {"htm", "html"},
    {"xhtml", "html"},
    {"tex", "latex"},
    {"txt", "plain"},
    {"text", "plain"},
    {"adoc", "asciidoc"},
    {"wiki", "mediawiki"},
    {"roff", "man"},
    {"troff", "man"},
    {"typ", "typst"},
}};

// At most three names of `names` close to `given`: the one it abbreviates,
// names it begins, names a small edit away.
std::vector<std::string_view> nearest(std::string_view given,
                                      const std::vector<std::string_view>& names) {
  std::vector<std::pair<std::size_t, std::string_view>> scored;
  if (given.empty() || given.size() > 32) return {};
  if (std::ranges::find(names, given) != names.end()) return {};
  for (const auto& [alias, name] : kAliases) {
    if (alias == given && std::ranges::find(names, name) != names.end()) scored.emplace_back(0, name);
  }
  const std::size_t allowed = std::max<std::size_t>(1, given.size() / 3);
  for (std::string_view name : names) {
    std::size_t d = distance(given, name);
    if (given.size() >= 3 && name.starts_with(given)) {
      scored.emplace_back(1, name);
    } else if (d <= allowed) {
      scored.emplace_back(1 + d, name);
    }
  }
  std::ranges::stable_sort(scored, {}, &std::pair<std::size_t, std::string_view>::first);
  std::vector<std::string_view> out;
  for (const auto& [score, name] : scored) {
    if (std::ranges::find(out, name) == out.end() && out.size() < 3) out.push_back(name);
  }
  return out;
}

std::string unsupported_format(const Error& error, const Call& call) {
  const std::string from = base_name(call.from);
  const bool reader_side = !velto::registry::any_reader_for(from).has_value();
  if (reader_side && error.payload() != from) return {};
  if (!reader_side) {
    if (velto::registry::any_writer_for(base_name(call.to)).has_value()) return {};
    if (error.payload() != base_name(call.to)) return {};
  }
  const std::vector<std::string_view> names =
      reader_side ? velto::registry::reader_names() : velto::registry::writer_names();
  std::string out = "\n";
  if (!reader_side && error.payload() == "pdf") {
    out += "PDF is not written here: write latex or typst and compile that. ";
  }
  const std::vector<std::string_view> other =
      reader_side ? velto::registry::writer_names() : velto::registry::reader_names();
  if (std::ranges::find(other, error.payload()) != other.end()) {
    out += error.payload() + (reader_side ? " is an output format only. " : " is an input format only. ");
  }
  std::vector<std::string_view> close = nearest(error.payload(), names);
  if (!close.empty()) out += "Did you mean " + joined(close) + "? ";
  out += reader_side ? "The input formats are: " : "The output formats are: ";
  out += joined(names);
  out += ".";
  return out;
}

std::string unsupported_extension(const Error& error) {
  const std::string& format = error.second_payload();
  std::optional<velto_core::Extensions> accepted = velto::format_spec::supported_extensions(format);
  if (!accepted) return {};
  std::vector<std::string_view> names;
  for (std::string_view name : velto_core::extensions::kExtensionNames) {
    std::optional<velto_core::Extension> ext = velto_core::Extension::from_name(name);
    if (ext && accepted->contains(*ext)) names.push_back(name);
  }
  if (names.empty()) return "\n" + format + " takes no extensions.";
  std::ranges::sort(names);
  return "\nThe extensions " + format + " takes, each after + or - in the format name: " +
         joined(names) + ".";
}

// A package reader handed text (a str) or a file name where it reads the
// file's bytes; other bytes that are no archive are only a damaged file.
std::string not_the_bytes(const Call& call) {
  const std::string from = base_name(call.from);
  if (from != "docx" && from != "odt" && from != "epub") return {};
  if (call.input.starts_with("PK")) return {};
  const bool file_name = call.input.size() < 4096 &&
                         velto_ast::unicode::to_lower(call.input).ends_with("." + from) &&
                         call.input.find_first_of(std::string_view("\0\n", 2)) == std::string_view::npos;
  if (!call.input_is_str && !file_name) return {};
  std::string out = "\nThe " + from + " reader takes the document's bytes, as open(path, \"rb\").read() "
                    "gives them, not its file name or text";
  out += call.input_is_str ? " (input_text is a str)." : ".";
  return out;
}

}  // namespace

std::string explain(const Error& error, const Call& call) {
  std::string message = error.message();
  switch (error.kind()) {
    case Error::Kind::UnsupportedFormat: message += unsupported_format(error, call); break;
    case Error::Kind::UnsupportedExtension: message += unsupported_extension(error); break;
    case Error::Kind::Container: message += not_the_bytes(call); break;
    default: break;
  }
  return message;
}

}  // namespace ffi_messages
