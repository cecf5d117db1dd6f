/*
 * Reads files named by a document while holding them to one directory tree and to totals of files
 * and bytes. The constructor fixes the canonical root, confined_path checks a name against it, and
 * read_bytes reads and charges the totals; read adds the UTF-8 test. Once a total is passed, later
 * reads give nothing.
 */
#include "velto-readers/src/rst/include.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/files.hpp"

namespace velto_readers::rst::include {

namespace fs = std::filesystem;

std::optional<fs::path> confined_path(const fs::path& canonical_root, std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path relative(path);
  // Joining an absolute path would replace the root instead of extending it.
  if (relative.has_root_path()) return std::nullopt;
  std::error_code error;
  fs::path resolved = fs::canonical(canonical_root / relative, error);
  if (error) return std::nullopt;
  // Inside when the root's components begin the resolved path's.
  auto [r, p] = std::mismatch(canonical_root.begin(), canonical_root.end(), resolved.begin(), resolved.end());
  // Whole components are compared, so "/a/docs" is not taken to be inside "/a/doc".
  if (r != canonical_root.end()) return std::nullopt;
  return resolved;
}

Files::Files(std::string_view root, std::string what) : what_(std::move(what)) {
  std::error_code error;
  fs::path base = root.empty() ? fs::current_path(error) : fs::path(root);
  // On failure `root_` stays empty and later reads are refused.
  if (error) return;
  fs::path canonical = fs::canonical(base, error);
  if (!error) root_ = std::move(canonical);
}

std::optional<std::string> Files::read(std::string_view path) {
  std::optional<std::string> text = read_bytes(path);
  // Text that fails this test has already been charged to the totals.
  if (!text || !velto_ast::unicode::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> Files::read_bytes(std::string_view path) {
  if (!root_ || passed()) return std::nullopt;
  const std::optional<fs::path> file = confined_path(*root_, path);
  if (!file) return std::nullopt;
  // Never blocks (a FIFO without writer) and never follows a link put in
  // place since the path was resolved.
  auto text = velto_core::files::read_regular(*file, bytes_left_, velto_core::files::Links::no_follow);
  // A missing or refused file costs nothing; one that is too large goes on and counts.
  if (!text && text.error() != velto_core::files::Refusal::TooLarge) return std::nullopt;
  if (files_left_ == 0) {
    passed_ = what_ + " read more than 1,000 files";
    return std::nullopt;
  }
  --files_left_;
  if (!text) {
    passed_ = what_ + " read more than 64 MiB";
    return std::nullopt;
  }
  bytes_left_ -= text->size();
  return std::move(*text);
}

}  // namespace velto_readers::rst::include
